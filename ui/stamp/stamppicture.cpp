// Picture files of picture stamps.
#include "ui/stamp/stamppicture.h"

#include <algorithm>
#include <cstring>

#include "platform/base/endian.h"

namespace Stamp {
namespace {

// Extracts the colour table from a bitmap file's bytes, measuring the header and table against the
// pixel offset before reading entries. The bit count gives the default table length, 0 for depths
// without a palette and -1 for unknown ones, which ReadBitmapColourTable refuses.
int EntriesOfBitCount(int bits) {
    switch (bits) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        case 16:
        case 24:
        case 32: return 0;
        default: return -1;
    }
}

}  // namespace

bool ReadPictureFile(const std::u16string& path, std::vector<BYTE>* out) {
    return SUCCEEDED(zv::ReadPictureFileBytes(path.c_str(), out));
}

bool ReadBitmapColourTable(const BYTE* data, size_t size, RGBQUAD table[256], uint16_t* bitCount, int32_t* count) {
    std::memset(table, 0, 256 * sizeof(RGBQUAD));
    *bitCount = 0;
    *count = -1;
    if (!data || size < 14 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = zv::le::get32(data, 10);
    // The four bytes after the 14-byte file header must exist, since the header size is read from
    // them.
    if (offset < 14 + 4 || offset > size) return false;
    const BYTE* info = data + 14;
    const size_t block = offset - 14;
    const uint32_t headerSize = zv::le::get32(info, 0);
    if (headerSize > block) return false;
    const bool core = headerSize == 12;
    if (!core && headerSize < 40) return false;
    const int bits = core ? zv::le::get16(info, 10) : zv::le::get16(info, 14);
    int entries = EntriesOfBitCount(bits);
    // Above 8 bits a stated colour count is ignored and the table stays empty.
    if (!core && bits <= 8) {
        const uint32_t used = zv::le::get32(info, 32);
        if (used != 0) entries = used > 0x7FFFFFFF ? -1 : int(used);
    }
    if (entries < 0) return false;
    const size_t entrySize = core ? 3 : 4;
    // A two-colour file with pixels at 62 has a block of 48; less the 40-byte header, 8 bytes
    // remain for two 4-byte entries.
    if ((block - headerSize) < uint64_t(entries) * entrySize) return false;
    // A stated count above the 256 a table holds keeps the first 256.
    const int kept = std::min(entries, 256);
    const BYTE* p = info + headerSize;
    for (int i = 0; i < kept; ++i, p += entrySize) table[i] = RGBQUAD{p[0], p[1], p[2], 0};
    *bitCount = uint16_t(bits);
    *count = kept;
    return true;
}

}  // namespace Stamp
