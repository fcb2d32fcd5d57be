// Arbitrary 904-byte stamp records through every attribute: each read and
// written with values made from the rest of the input (strings without a
// terminator included).  Nothing is read or written outside the record,
// strings never run past their field, and text fields stay terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ui/stamp/stampdata.h"

namespace {

// Capacity in characters of the text attributes (0 for the others).
size_t TextChars(int attribute) {
    switch (attribute) {
        case 0:
        case 21: return 32;
        case 5: return 64;
        case 6: return 264;
        default: return 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly 904 bytes on the heap: a read or write beyond is caught.
    auto record = std::make_unique<BYTE[]>(904);
    std::memset(record.get(), 0, 904);
    if (size != 0) std::memcpy(record.get(), data, size < 904 ? size : 904);
    const uint8_t* rest = size > 904 ? data + 904 : nullptr;
    const size_t restSize = size > 904 ? size - 904 : 0;

    Stamp::CStampWrapper stamp(record.get(), 904);
    size_t at = 0;
    auto next = [&]() -> uint32_t {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | (at < restSize ? rest[at++] : 0);
        return v;
    };
    for (int attribute = -1; attribute <= Stamp::kMostAttribute + 1; ++attribute) {
        const Stamp::CStampDataValue got = stamp.GetValue(attribute);
        const size_t chars = TextChars(attribute);
        if (chars && got.StringValue().size() > chars) __builtin_trap();
        // A value of every kind, chosen by the input.
        const uint32_t choice = next();
        Stamp::CStampDataValue value;
        switch (choice % 6) {
            case 0: value = Stamp::CStampDataValue(int32_t(next())); break;
            case 1: {
                const size_t n = next() % 400;
                std::u16string text(n, u'\0');
                for (size_t i = 0; i < n; ++i) text[i] = char16_t(next() & 0xFFFF);
                value = Stamp::CStampDataValue(text);
                break;
            }
            case 2: value = Stamp::CStampDataValue::Pair(int32_t(next()), int32_t(next())); break;
            case 3:
                value = Stamp::CStampDataValue::Rect(int32_t(next()), int32_t(next()), int32_t(next()), int32_t(next()));
                break;
            case 4: {
                BYTE bytes[4];
                const uint32_t v = next();
                std::memcpy(bytes, &v, 4);
                value = Stamp::CStampDataValue::ColourBytes(bytes);
                break;
            }
            default: break;  // empty: refused
        }
        const int set = stamp.SetValue(value, attribute);
        const bool refusable = attribute < 0 || attribute > Stamp::kMostAttribute || attribute == 8 || value.IsEmpty();
        if (set != (refusable ? 0 : 1)) __builtin_trap();
        if (chars && set) {
            const std::u16string back = stamp.GetValue(attribute).StringValue();
            const std::u16string want = value.StringValue().substr(0, chars - 1);
            // The text up to its first NUL, cut to the field less one.
            if (back != want.substr(0, want.find(u'\0'))) __builtin_trap();
        }
    }
    (void)Stamp::FoldAngle(int(next()));
    (void)Stamp::IsInvisible(stamp);
    (void)Stamp::TextAngle(stamp);
    return 0;
}
