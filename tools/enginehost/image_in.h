// Reading pictures for scripts: a PNG (when libpng is available) or a PNM
// file (P1-P6) becomes an image record of a given format byte, in rows from
// malloc, the memory the engine releases when it takes a buffer over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/immd_api.h"

namespace enginehost {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // 4 bytes a pixel
};

// false (and *error) when the file cannot be read.
bool ReadPicture(const std::string& path, Picture* out, std::string* error);

// The picture as a record of the format: 1 (dark pixels are 1 bits), 4 and
// 104 (grey / 16, two pixels a byte), 8 and 255 (grey), 108 (grey), 24 and
// 124 (red, green, blue, then 0 or the alpha), 254 (grey, alpha). Row
// lengths are packed rows rounded up to 4 bytes. false for another format.
bool MakeRecord(const Picture& p, uint8_t format, ImmdImageRecord* out, std::string* error);

}  // namespace enginehost
