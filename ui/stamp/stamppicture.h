// Picture files of picture stamps: reading a named file safely, the colour
// table of a bitmap file, and the fading of colour values by the stamp's
// density.
//
// The picture named in a job's stamp record is read inside the printing
// process: it is opened read-only, only when it is a regular file (a device
// or a pipe would hang the job; a link is not followed), and only up to
// kMaxPictureFileBytes.  The picture itself is loaded through the
// platform's picture loader (platform/com/olepicture.h), which reads the
// file under the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/olepicture.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"

namespace Stamp {

inline constexpr size_t kMaxPictureFileBytes = kMaxOlePictureFileBytes;

// The whole file named by a path of the system (as the record stores it);
// false for a missing file, a link, anything but a regular file, or a file
// above kMaxPictureFileBytes.
bool ReadPictureFile(const std::u16string& path, std::vector<BYTE>* out);

// The colour table of a bitmap file's bytes: the entries (core entries
// widened to four bytes, at most 256 kept), the bit count and the colour
// count (0: no palette).  False (bit count 0, count -1) for a file that is
// not a bitmap file or whose header and table are cut short.
bool ReadBitmapColourTable(const BYTE* data, size_t size, RGBQUAD table[256], uint16_t* bitCount, int32_t* count);

// v moved towards white so that d per cent of its distance remains.
inline BYTE FadeValue(int v, int d) { return BYTE(255 - ((255 - v) * d + 50) / 100); }

}  // namespace Stamp
