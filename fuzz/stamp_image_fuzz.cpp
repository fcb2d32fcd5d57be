// Arbitrary 904-byte stamp records through the stamp image: the rest of the
// input gives the mode, the requested bit count, small image and page
// sizes, field values and custom keywords, and a few attribute changes
// between calls of CreateBitmap whole and cut, on the display's information
// context or a memory DC.  Every call answers 0 or 1, a result is a bitmap
// of the image's size (or of the stamp's box within it) and the image is
// freed whole.
// A printed text pattern is drawn on a tile of 2,048 to 4,096 pixels a side,
// the printer's own size: a minute and more per call in this build, so the
// harness draws patterns in the preview mode only (the tests draw printed
// ones).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reader.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampimage.h"

namespace {

// The system's values without the system: fixed texts, and a failure for
// the address now and then.
class Image : public Stamp::CStampImage {
public:
    using CStampImage::CStampImage;
    bool failAddress = false;
    int GetFieldValue(std::u16string* out, int id, const SYSTEMTIME*) override {
        out->clear();
        if (id < 0 || id > 6 || (id == Stamp::kFieldAddress && failAddress)) return 0;
        *out = u"v" + std::u16string(1, char16_t(u'0' + id));
        return 1;
    }
};

using fuzz_check::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        return true;
    }();
    (void)once;
    BYTE record[904] = {};
    if (size != 0) std::memcpy(record, data, size < 904 ? size : 904);
    fuzz_input::Reader in{size > 904 ? data + 904 : nullptr, size > 904 ? size - 904 : 0};
    auto text = [&]() {
        std::u16string s;
        for (uint32_t n = in.get<uint8_t>() % 12; n > 0; --n) s.push_back(in.get<char16_t>());
        return s;
    };
    static const int kBits[] = {0, 1, 4, 8, 16, 24, 32, 2};
    const uint8_t flags = in.get<uint8_t>();
    int mode = flags & 1 ? Stamp::kPreviewMode : Stamp::kPrintMode;
    // A printed security tile is 2,048 to 4,096 pixels a side whatever the
    // image's size; the harness draws such records in preview, at a tenth
    // (the printed tile is covered by the tests and the export's target).
    {
        Stamp::CStampWrapper wrapper(record, 904);
        if (!(flags & 0x10) && wrapper.GetValue(37).IntValue() == Stamp::kSecurityText &&
            wrapper.GetValue(10).IntValue() == 3)
            mode = Stamp::kPreviewMode;
    }
    const int bits = kBits[(flags >> 1) & 7];
    Image image(flags & 0x10 ? nullptr : record, 904, nullptr, mode, bits);
    image.failAddress = (flags & 0x20) != 0;
    // Sizes up to 192 pixels, and now and then not positive.
    const int w = int(in.get<uint8_t>()) - 8, h = int(in.get<uint8_t>()) - 8;
    const int set = image.SetImageSize(w, h);
    Require(set == (w > 0 && h > 0 ? 1 : 0));
    Require(image.SetPageSize(int(in.get<uint8_t>()) + 1, int(in.get<uint8_t>()) + 1) == 1);
    Stamp::FieldMap keywords, values;
    for (uint32_t n = in.get<uint8_t>() % 4; n > 0; --n) keywords[int(in.get<uint8_t>() % 12)] = text();
    for (uint32_t n = in.get<uint8_t>() % 4; n > 0; --n) values[int(in.get<uint8_t>() % 12)] = text();
    Require(image.SetFieldValues(keywords, values) == 1);

    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    Require(display && memory);
    for (int round = 0; round < 3; ++round) {
        const uint8_t step = in.get<uint8_t>();
        HDC dc = step & 1 ? memory : display;
        const int cut = (step >> 1) & 1;
        const bool printedPattern =
            mode == Stamp::kPrintMode && Stamp::IsPatternLayout(image) && Stamp::IsTextStamp(image);
        HBITMAP result = reinterpret_cast<HBITMAP>(1);
        // A change below may make a printed image a security tile, or a
        // printed text pattern: neither is drawn.
        const bool tile = mode == Stamp::kPrintMode && image.GetValue(37).IntValue() == Stamp::kSecurityText &&
                          image.GetValue(10).IntValue() == 3;
        const int ok = tile || printedPattern ? 0 : image.CreateBitmap(&result, dc, cut);
        if (tile || printedPattern) result = nullptr;
        Require(ok == 0 || ok == 1);
        if (!ok) Require(result == nullptr);
        if (ok && result) {
            BITMAP bm{};
            Require(GetObjectW(result, sizeof bm, &bm) != 0);
            Require(bm.bmWidth >= 1 && bm.bmHeight >= 1 && bm.bmWidth <= w && bm.bmHeight <= h);
            if (!cut) Require(bm.bmWidth == w && bm.bmHeight == h);
        }
        if (ok && !cut && set) Require(result != nullptr);
        POINT corners[4];
        RECT box;
        Require(image.GetPlacement(corners, &box, dc) <= 1);
        int64_t position = 0;
        Require(image.PositionFromPreset(&position, int(in.get<uint8_t>() % 12)) <= 1);
        // An attribute change of any kind of value.
        const int attribute = int(in.get<uint8_t>() % 50) - 2;
        Stamp::CStampDataValue value;
        switch (in.get<uint8_t>() % 4) {
            case 0: value = Stamp::CStampDataValue(in.get<int32_t>()); break;
            case 1: value = Stamp::CStampDataValue::Pair(in.get<int32_t>(), in.get<int32_t>()); break;
            case 2: value = Stamp::CStampDataValue(text()); break;
            default: break;  // empty: refused
        }
        Require(image.SetValue(value, attribute) <= 1);
        Require(image.CacheLevel() >= Stamp::kRebuildAll && image.CacheLevel() <= Stamp::kUpToDate);
    }
    if (in.get<uint8_t>() & 1) Require(image.SetRecord(record) == 1);
    DeleteDC(memory);
    DeleteDC(display);
    return 0;
}
