// Writing band bitmaps as pictures: PNG when libpng is available, otherwise
// PPM/PGM (both read by ImageMagick).
#pragma once

#include <cstdint>
#include <string>

namespace enginehost {

// Writes width x rows pixels; channels 1 (grey) or 3 (RGB), rows stride bytes
// apart. Returns the file name written (extension added), empty on failure.
std::string WritePicture(const std::string& base, const uint8_t* pixels, int width, int rows, int stride,
                         int channels);

}  // namespace enginehost
