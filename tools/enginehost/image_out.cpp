/*
 * Encodes 8-bit grey or RGB rows into one picture file, through libpng when ZV_ENGINEHOST_PNG is
 * defined and otherwise as a binary PGM or PPM. Both branches step through the source by its own
 * stride, so padded rows need no repacking first.
 */
#include "tools/enginehost/image_out.h"

#include <cstdio>
#include <vector>

#ifdef ZV_ENGINEHOST_PNG
#include <png.h>
#endif

namespace enginehost {

std::string WritePicture(const std::string& base, const uint8_t* pixels, int width, int rows, int stride,
                         int channels) {
#ifdef ZV_ENGINEHOST_PNG
  const std::string name = base + ".png";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return {};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp with a non-zero value, so a failure in
  // the calls below also ends in this cleanup.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return {};
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows), 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < rows; ++y) png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return name;
#else
  const std::string name = base + (channels == 1 ? ".pgm" : ".ppm");
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return {};
  std::fprintf(f, "P%d\n%d %d\n255\n", channels == 1 ? 5 : 6, width, rows);
  for (int y = 0; y < rows; ++y)
    std::fwrite(pixels + static_cast<size_t>(y) * stride, 1, static_cast<size_t>(width) * channels, f);
  // fclose writes out what is still buffered; if that fails, the caller gets the empty name.
  const bool ok = std::fclose(f) == 0;
  return ok ? name : std::string();
#endif
}

}  // namespace enginehost
