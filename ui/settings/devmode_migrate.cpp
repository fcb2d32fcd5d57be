// The migration of a DEVMODE of the driver's older layouts (V3, V3.5, V4) or
// of another driver into the converter's 7,000-byte image.
#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/devmode_migrate.h"
#include "ui/settings/stamprecord.h"

namespace le = zv::le;
using namespace DriverDevmode;

namespace {

struct Range {
    size_t target, source, size;
};

// Target, source and length (inclusive ranges of the layout table).
constexpr Range kV4Map[] = {
    {222, 222, 14},    {238, 238, 54},   {292, 4144, 4},   {296, 4152, 32},  {344, 4184, 32},
    {392, 4216, 4},    {396, 4426, 4},   {400, 380, 904},  {1304, 1284, 904}, {2208, 2188, 44},
    {2284, 2232, 32},  {2316, 2264, 4},  {2320, 2270, 2},  {2322, 2320, 6},  {2328, 2324, 4},
    {2332, 2328, 8},   {2340, 2340, 28}, {2368, 2372, 6},  {2374, 4140, 4},  {2378, 4342, 4},
    {2384, 292, 88},   {3112, 2380, 1760}, {4872, 4148, 4}, {4876, 4220, 122}, {5320, 4346, 48},
    {5368, 4394, 32},
};

// The V3 stamp has its own field order, so it is rebuilt piece by piece into the record at 380.
// The intermediate must be zeroed beforehand: a kind other than 0 or 1 writes no content, and
// unmatched values leave their fields at zero.
void MigrateStampFromV3(BYTE* inter, const BYTE* src) {
    BYTE* rec = inter + 380;
    const WORD kind = le::get16(src, 382);
    if (kind == 0) {
        std::memcpy(rec + 200, src + 388, 260);
        le::put16(rec, StampRecord::kContentKind, 4);
    } else if (kind == 1) {
        // At most 63 characters and a zero.
        for (size_t i = 0; i < 63; ++i) {
            WORD c = le::get16(src, 388 + 2 * i);
            if (c == 0) break;
            // The 63rd character lands at 72 + 124 = 196 and its zero at 198, just below the block
            // at 200 that kind 0 fills. The terminator is the zero already in the record.
            le::put16(rec, 72 + 2 * i, c);
        }
        DWORD checks = 0;
        if (src[650] & 0x1) checks |= 0x1;
        if (src[650] & 0x2) checks |= 0x2;
        le::put32(rec, StampRecord::kStyleFlags, checks);
        if (le::get16(src, 238) & 0x2) {
            const WORD which = le::get16(src, 386);
            if (which == 1 || which == 2) {
                le::put16(rec, StampRecord::kContentKind, 2);
                le::put16(rec, StampRecord::kId, which);
            } else {
                le::put16(rec, StampRecord::kContentKind, 3);
            }
        }
    }
    le::put16(rec, StampRecord::kRecordClass, 1);
    DWORD flags = 0;
    if (src[384] & 0x1) flags |= 0x2;
    if (le::get16(src, 238) & 0x100) flags |= 0x1;
    if (le::get16(src, 238) & 0x200) flags |= 0x4;
    le::put32(rec, StampRecord::kOptionFlags, flags);
    static constexpr WORD kPlace[] = {2, 3, 5, 4, 5, 7, 8, 9, 10};
    const WORD place = le::get16(src, 660);
    // Codes 0 to 8 are translated through the table, for example 3 to 4; a larger code is skipped.
    if (place < 9) le::put16(rec, 742, kPlace[place]);
    le::put16(rec, 756, le::get16(src, 656));
    le::put16(rec, 758, le::get16(src, 658));
    le::put16(rec, 754, le::get16(src, 662));
    rec[826] = src[652];
    rec[825] = src[653];
    rec[824] = src[654];
    rec[827] = 0;
}

// Here a V3 source supplies one stamp, so the second record gets fixed values over a cleared 904
// bytes.
void DefaultSecondStamp(BYTE* rec) {
    std::memset(rec, 0, StampRecord::kSize);
    le::put32(rec, StampRecord::kRecordSizeOff, StampRecord::kSize);
    for (size_t o : {738, 740, 742, 836, 846, 866}) le::put16(rec, o, 2);
    le::put16(rec, 752, 1);
    le::put32(rec, 828, 1);
}

}  // namespace

int CopyStandardDevmodeFields(BYTE* target, const BYTE* source) {
    if (target == nullptr || source == nullptr) return 0;
    const DWORD fields = le::get32(source, kFields);
    const WORD size = le::get16(source, kDmSize);
    DWORD out = fields;
    // The third argument is the end of the two-byte field: orientation at 76 needs a dmSize of at
    // least 78.
    auto copy = [&](DWORD bit, size_t offset, size_t needed) {
        if ((fields & bit) && size >= needed) std::memcpy(target + offset, source + offset, 2);
    };
    copy(kDmOrientation, kOrientation, 78);
    copy(kDmPaperSize, kPaperSize, 80);
    // Length and width are neighbours and travel as one four-byte pair, so either bit brings both
    // values and sets both bits.
    if ((fields & (kDmPaperLength | kDmPaperWidth)) && size >= 84) {
        std::memcpy(target + kPaperLength, source + kPaperLength, 4);
        out |= kDmPaperLength | kDmPaperWidth;
    }
    copy(kDmCopies, kCopies, 88);
    copy(kDmDefaultSource, kDefaultSource, 90);
    copy(kDmPrintQuality, kPrintQuality, 92);
    copy(kDmColor, kColor, 94);
    copy(kDmDuplex, kDuplex, 96);
    copy(kDmCollate, kCollate, 102);
    le::put32(target, kFields, out);
    return 1;
}

void MigrateFromV4(BYTE* target, const BYTE* v4) {
    for (const Range& r : kV4Map) std::memmove(target + r.target, v4 + r.source, r.size);
    // The map leaves out the word at 236 (222 + 14 ends there, the next range starts at 238)
    // because its codes changed: the listed ones move up by 256, so 8 becomes 264 and 28 becomes
    // 284.
    const WORD media = le::get16(v4, 236);
    switch (media) {
    case 8: case 9: case 11: case 13: case 14: case 15: case 18: case 20: case 28:
        le::put16(target, 236, media + 256);
        break;
    default:
        le::put16(target, 236, media);
    }
}

// The pieces meet at the stamp records: plain copies end at 380, the two stamps of 904 bytes
// follow at 380 and 1284, and the tail starts at 2188.
void MigrateFromV3(BYTE* inter, const BYTE* v3) {
    std::memcpy(inter + 222, v3 + 222, 144);
    std::memcpy(inter + 368, v3 + 368, 12);
    MigrateStampFromV3(inter, v3);
    DefaultSecondStamp(inter + 1284);
    std::memcpy(inter + 2188, v3 + 668, 172);
}

void MigrateFromV35(BYTE* image, const BYTE* v35) {
    std::vector<BYTE> inter(kV4Size, 0);
    MigrateFromV3(inter.data(), v35);
    // V3.5 extends V3 by this block; the V4 map then moves it from 2380 to 3112.
    std::memcpy(inter.data() + 2380, v35 + 860, 1760);
    MigrateFromV4(image, inter.data());
}

// The figures are the ends of the furthest ranges read: 668 + 172 = 840, 860 + 1760 = 2620 and
// 4426 + 4 = 4430. Changing a map means changing its figure here.
size_t MigrationSourceNeed(WORD version) {
    switch (version) {
    case 0x0300: return 840;    // bytes up to 839
    case 0x0332: return 2620;   // bytes up to 2,619
    case 0x0400: return 4430;   // bytes up to 4,429
    default: return 0;
    }
}

int CConvPageDev::MigrateDevmode(BYTE* image, const BYTE* source) {
    if (image == nullptr || source == nullptr) return 0;
    const WORD size = le::get16(source, kDmSize);
    // dmFields occupies bytes 72 to 75, so a shorter source cannot say which fields it has.
    if (size < 76) return 0;
    CopyStandardDevmodeFields(image, source);
    const WORD version = le::get16(source, kDriverVersionOff);
    const WORD extra = le::get16(source, kDmDriverExtra);
    const size_t declared = size_t(size) + extra;
    const bool whole = declared >= MigrationSourceNeed(version);
    switch (version) {
    case 0x0300:
        // A private size other than the exact one keeps the standard fields alone, yet the header
        // is still stamped below.
        if (extra == 672 && whole) {
            std::vector<BYTE> inter(kV4Size, 0);
            MigrateFromV3(inter.data(), source);
            MigrateFromV4(image, inter.data());
        }
        break;
    case 0x0332:
        if (extra == 3000 && whole) MigrateFromV35(image, source);
        break;
    case 0x0400:
        if (extra == 4520 && whole) MigrateFromV4(image, source);
        break;
    default:
        // An unknown version contributes its standard fields only, and this exit bypasses the
        // header words.
        functionList_ = true;
        return 1;
    }
    // These are the five words that IsValidDEVMODE compares.
    le::put16(image, kDmSize, kStandardSize);
    le::put16(image, kDmDriverExtra, kPrivateSize);
    le::put16(image, kSpecVersionOff, kSpecVersion);
    le::put16(image, kDriverVersionOff, kDriverVersion);
    le::put16(image, kPrivateSizeWord, kPrivateSize);
    return 1;
}
