// Picture files of picture stamps.
#include "ui/stamp/stamppicture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/gdi/picturefile.h"

namespace Stamp {
namespace {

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

// Pixels per metre as HIMETRIC units of `pixels`; 96 dots per inch for 0.
LONG Himetric(int64_t pixels, int64_t perMetre) {
    if (perMetre <= 0) return LONG((pixels * 2540 + 48) / 96);
    return LONG(std::min<int64_t>((pixels * 100000 + perMetre / 2) / perMetre, INT32_MAX));
}

}  // namespace

bool ReadPictureFile(const std::u16string& path, std::vector<BYTE>* out) {
    out->clear();
    if (path.empty()) return false;
    const std::filesystem::path host = zv::MapPath(std::u16string_view(path));
    if (host.empty()) return false;
    // Not following a link and not waiting on a pipe's writer.
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              uint64_t(st.st_size) <= kMaxPictureFileBytes;
    if (ok) {
        out->resize(size_t(st.st_size));
        size_t done = 0;
        while (done < out->size()) {
            const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ok = done == out->size();
        if (!ok) out->clear();
    }
    ::close(fd);
    return ok;
}

bool ReadBitmapColourTable(const BYTE* data, size_t size, RGBQUAD table[256], uint16_t* bitCount, int32_t* count) {
    std::memset(table, 0, 256 * sizeof(RGBQUAD));
    *bitCount = 0;
    *count = -1;
    if (!data || size < 14 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = zv::le::get32(data, 10);
    if (offset < 14 + 4 || offset > size) return false;
    const BYTE* info = data + 14;
    const size_t block = offset - 14;
    const uint32_t headerSize = zv::le::get32(info, 0);
    if (headerSize > block) return false;
    const bool core = headerSize == 12;
    if (!core && headerSize < 40) return false;
    const int bits = core ? zv::le::get16(info, 10) : zv::le::get16(info, 14);
    int entries = EntriesOfBitCount(bits);
    if (!core && bits <= 8) {
        const uint32_t used = zv::le::get32(info, 32);
        if (used != 0) entries = used > 0x7FFFFFFF ? -1 : int(used);
    }
    if (entries < 0) return false;
    const size_t entrySize = core ? 3 : 4;
    if ((block - headerSize) < uint64_t(entries) * entrySize) return false;
    // A stated count above the 256 a table holds keeps the first 256.
    const int kept = std::min(entries, 256);
    const BYTE* p = info + headerSize;
    for (int i = 0; i < kept; ++i, p += entrySize) table[i] = RGBQUAD{p[0], p[1], p[2], 0};
    *bitCount = uint16_t(bits);
    *count = kept;
    return true;
}

namespace {

// A PNG or JPEG file's picture, decoded by the graphics interface's picture
// reader (its own bounds: 16,384 pixels a side, 2^26 pixels), at 96 dots
// per inch.
bool LoadOtherPicture(const BYTE* data, size_t size, StampPicture* picture) {
    zv::DibImage image;
    std::string error;
    if (!zv::ReadImageBytes(std::string(reinterpret_cast<const char*>(data), size), &image, &error)) return false;
    if (uint64_t(image.width) * uint64_t(image.height) > kMaxPicturePixels) return false;
    std::vector<BYTE> packed(image.info.begin(), image.info.end());
    packed.insert(packed.end(), image.bits.begin(), image.bits.end());
    HBITMAP b = zv::BitmapFromDib(packed.data(), packed.size());
    if (!b) return false;
    picture->bitmap = b;
    picture->pixels = SIZE{LONG(image.width), LONG(image.height)};
    picture->himetric = SIZE{Himetric(image.width, 0), Himetric(image.height, 0)};
    return true;
}

}  // namespace

bool LoadPictureBytes(const BYTE* data, size_t size, StampPicture* picture) {
    if (!data || size < 14 + 12) return false;
    if (data[0] != 'B' || data[1] != 'M') return LoadOtherPicture(data, size, picture);
    const BYTE* info = data + 14;
    const uint32_t headerSize = zv::le::get32(info, 0);
    int64_t width = 0, height = 0, perMetreX = 0, perMetreY = 0;
    if (headerSize == 12) {
        width = zv::le::get16(info, 4);
        height = zv::le::get16(info, 6);
    } else if (headerSize >= 40 && size >= 14 + 40) {
        width = zv::le::geti32(info, 4);
        height = zv::le::geti32(info, 8);
        perMetreX = zv::le::geti32(info, 24);
        perMetreY = zv::le::geti32(info, 28);
    } else {
        return false;
    }
    height = height < 0 ? -height : height;
    // The stated size within the bound before anything is decoded.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPicturePixels) return false;
    HBITMAP b = zv::BitmapFromDib(info, size - 14);
    if (!b) return false;
    picture->bitmap = b;
    picture->pixels = SIZE{LONG(width), LONG(height)};
    picture->himetric = SIZE{Himetric(width, perMetreX), Himetric(height, perMetreY)};
    return true;
}

}  // namespace Stamp
