// Picture files of picture stamps: reading a named file safely, the colour
// table of a bitmap file, the picture itself with its size in HIMETRIC
// units, and the fading of colour values by the stamp's density.
//
// The picture named in a job's stamp record is read inside the printing
// process: it is opened read-only, only when it is a regular file (a device
// or a pipe would hang the job; a link is not followed), and only up to
// kMaxPictureFileBytes.  Bitmap files are decoded by the graphics
// interface's own DIB reader, PNG and JPEG files by its picture reader (at
// 96 dots per inch); a file of another format is a picture that does not
// load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"

namespace Stamp {

inline constexpr size_t kMaxPictureFileBytes = size_t{16} << 20;
// The most pixels a picture may state before it is decoded.
inline constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 26;

// The whole file named by a path of the system (as the record stores it);
// false for a missing file, a link, anything but a regular file, or a file
// above kMaxPictureFileBytes.
bool ReadPictureFile(const std::u16string& path, std::vector<BYTE>* out);

// The colour table of a bitmap file's bytes: the entries (core entries
// widened to four bytes, at most 256 kept), the bit count and the colour
// count (0: no palette).  False (bit count 0, count -1) for a file that is
// not a bitmap file or whose header and table are cut short.
bool ReadBitmapColourTable(const BYTE* data, size_t size, RGBQUAD table[256], uint16_t* bitCount, int32_t* count);

// A loaded picture: the bitmap and its size in HIMETRIC units (0.01 mm)
// from its resolution, 96 dots per inch when it states none.
struct StampPicture {
    HBITMAP bitmap = nullptr;
    SIZE pixels{0, 0};
    SIZE himetric{0, 0};
    StampPicture() = default;
    StampPicture(const StampPicture&) = delete;
    StampPicture& operator=(const StampPicture&) = delete;
    ~StampPicture() {
        if (bitmap) DeleteObject(bitmap);
    }
};

// The picture of a file's bytes; false when it does not load.
bool LoadPictureBytes(const BYTE* data, size_t size, StampPicture* picture);

// v moved towards white so that d per cent of its distance remains.
inline BYTE FadeValue(int v, int d) { return BYTE(255 - ((255 - v) * d + 50) / 100); }

}  // namespace Stamp
