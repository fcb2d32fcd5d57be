// Arbitrary 904-byte stamp records (any angle, size, position, flags, text
// and face name) with field values and custom keywords made from the rest of
// the input, through the placement, the keyword expansion and the text
// stamp's measurement and drawing on a small one-bit bitmap.  Every call
// answers 0 or 1, and nothing is drawn outside the bitmap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampcalc.h"
#include "ui/stamp/stampfields.h"
#include "ui/stamp/stampfont.h"

namespace {

// The system's values without the system: fixed texts, and a failure for
// the address now and then.
class Fields : public Stamp::CStampFields {
public:
    bool failAddress = false;
    int GetFieldValue(std::u16string* out, int id, const SYSTEMTIME*) override {
        out->clear();
        if (id < 0 || id > 6 || (id == Stamp::kFieldAddress && failAddress)) return 0;
        *out = u"v" + std::u16string(1, char16_t(u'0' + id));
        return 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        return true;
    }();
    (void)once;
    BYTE record[904] = {};
    if (size != 0) std::memcpy(record, data, size < 904 ? size : 904);
    const uint8_t* rest = size > 904 ? data + 904 : nullptr;
    size_t restSize = size > 904 ? size - 904 : 0, at = 0;
    auto next = [&]() -> uint32_t {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | (at < restSize ? rest[at++] : 0);
        return v;
    };
    auto text = [&]() {
        std::u16string s;
        const uint32_t n = next() % 12;
        for (uint32_t i = 0; i < n; ++i) s.push_back(char16_t(next() & 0xFFFF));
        return s;
    };

    // Placement on a page and with sizes from the input (small, and
    // occasionally not positive).
    const int pageW = int(next() % 5000) - 10, pageH = int(next() % 5000) - 10;
    const SIZE frame{LONG(next() % 3000) - 5, LONG(next() % 3000) - 5};
    const SIZE textSize{LONG(next() % 3000) - 5, LONG(next() % 3000) - 5};
    Stamp::CStampCalc calc(record, pageW, pageH);
    Stamp::StampPlacement placement;
    if (calc.CalcLayout(placement, frame, textSize) > 1) __builtin_trap();
    int64_t position = 0;
    for (int preset = 0; preset <= 11; ++preset)
        if (calc.PositionFromPreset(placement, preset, &position) > 1) __builtin_trap();

    // Keywords and values.
    Fields fields;
    fields.failAddress = (next() & 1) != 0;
    Stamp::FieldMap keywords, values;
    for (uint32_t n = next() % 4; n > 0; --n) keywords[int(next() % 12)] = text();
    for (uint32_t n = next() % 4; n > 0; --n) values[int(next() % 12)] = text();
    fields.SetFields(keywords, values);
    Stamp::COwnedStamp stamp(record);
    std::u16string expanded;
    if (fields.Expand(stamp, &expanded) > 1) __builtin_trap();

    // The text stamp, measured and drawn at a reference width from the
    // input into a 64 x 64 bitmap (drawing beyond it is clipped).
    const int reference = int(next() % 1600);
    Stamp::CStampFont font(record, reference);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(64, 64, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SIZE outer{}, measured{};
    if (font.MeasureTextStamp(&outer, &measured, expanded, dc) > 1) __builtin_trap();
    if (font.DrawTextStamp(expanded, dc) > 1) __builtin_trap();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
