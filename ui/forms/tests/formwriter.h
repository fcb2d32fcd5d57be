// The tests' own writer of form files: a header of 319 bytes or one with the
// 640-byte extension block (and then, optionally, a page image after the
// header whose offset the extension keeps at file offset 877), written from
// the layout of the file, not from the code under test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"

namespace formtest {

struct FormFileSpec {
    std::string name = "FORM1";
    uint16_t number = 1;       // list id number + 1000
    bool listed = true;        // bit 0 of the flags word
    uint16_t value = 258;      // the paper source it is fed from
    bool extended = false;     // the extension block (and UTF-16 name)
    // The attribute block (offsets of the block).
    uint8_t attrFlag = 1;
    uint16_t paperWidth = 2100, paperLength = 2970;
    uint16_t printableWidth = 2000, printableLength = 2870;
    uint16_t paperSizeId = 9;
    uint8_t orientation = 1;
    uint16_t resolution = 600;
    uint8_t colour = 2;  // 1 colour, 2 monochrome
    uint8_t colourMode = 0;
    uint8_t pagesPerSheet = 0;
    uint16_t outputWidth = 2100, outputLength = 2970;
    uint16_t outputSizeId = 9;
    uint16_t zoom = 100;
    std::vector<uint8_t> pageImage;  // a BMP file image, kept after the header
};

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v & 0xFF);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t((v >> (8 * i)) & 0xFF);
}

inline std::vector<uint8_t> FormFileBytes(const FormFileSpec& f) {
    const bool ext = f.extended || !f.pageImage.empty();
    const size_t header = ext ? 960 : 319;
    std::vector<uint8_t> b(header, 0);
    Put32(b, 0, uint32_t(header));
    std::memcpy(&b[4], f.name.data(), std::min<size_t>(f.name.size(), 24));
    Put16(b, 279, f.number);
    Put16(b, 281, f.listed ? 1 : 0);
    Put16(b, 283, f.value);
    const size_t a = 285;
    b[a + 2] = f.attrFlag;
    Put16(b, a + 6, f.paperWidth);
    Put16(b, a + 8, f.paperLength);
    Put16(b, a + 10, f.printableWidth);
    Put16(b, a + 12, f.printableLength);
    Put16(b, a + 14, f.paperSizeId);
    b[a + 16] = f.orientation;
    Put16(b, a + 17, f.resolution);
    b[a + 19] = f.colour;
    b[a + 20] = f.colourMode;
    b[a + 21] = f.pagesPerSheet;
    Put16(b, a + 22, f.outputWidth);
    Put16(b, a + 24, f.outputLength);
    Put16(b, a + 30, f.outputSizeId);
    Put16(b, a + 32, f.zoom);
    if (ext) {
        b[319] = 1;
        for (size_t i = 0; i < f.name.size() && i < 25; ++i) Put16(b, 321 + 2 * i, uint8_t(f.name[i]));
        if (!f.pageImage.empty()) {
            Put32(b, 877, uint32_t(b.size()));
            b.insert(b.end(), f.pageImage.begin(), f.pageImage.end());
        }
    }
    // A little page-language data after the header.
    static const char kData[] = "\x1b\x01@RKP EN LA=VKX/PAGE\n\x0c\x1b\x01";
    b.insert(b.end(), kData, kData + sizeof kData - 1);
    return b;
}

// Writes the form file into a folder given by its host path.
inline bool WriteFormFile(const std::filesystem::path& folder, const std::string& file, const FormFileSpec& f) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t> b = FormFileBytes(f);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

// A 32-bit bottom-up BMP file image of w x h pixels of one colour (0xRRGGBB),
// with the pixel at (x, y) from the top left in another.
inline std::vector<uint8_t> BmpImage(int w, int h, uint32_t rgb, int x = -1, int y = -1, uint32_t other = 0) {
    const size_t stride = size_t(w) * 4;
    std::vector<uint8_t> b(54 + stride * size_t(h), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(w));
    Put32(b, 22, uint32_t(h));
    Put16(b, 26, 1);
    Put16(b, 28, 32);
    Put32(b, 34, uint32_t(stride * size_t(h)));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const uint32_t c = (col == x && (h - 1 - row) == y) ? other : rgb;
            uint8_t* p = &b[54 + size_t(row) * stride + size_t(col) * 4];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    return b;
}

}  // namespace formtest
