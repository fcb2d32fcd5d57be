#include "tools/zvhost/rgb_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace zvhost {

// Pages are large and mostly paper: the fastest deflate level with the
// cheap left-neighbour filter writes them several times faster than the
// defaults (every filter tried on every row, level 6), in files a little
// larger.
void SetQuickCompression(png_structp png) {
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
}

bool WriteRgbPngRows(const std::string& path, int32_t w, int32_t h,
                     const std::function<void(int32_t y, uint8_t* row)>& fill, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  // libpng reports its errors by a long jump back to here: after it only png,
  // info and f are used, and they do not change after setjmp.
  std::vector<uint8_t> row(size_t(w) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *error = "PNG writer failed for " + path;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  SetQuickCompression(png);
  png_write_info(png, info);
  for (int32_t y = 0; y < h; ++y) {
    fill(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteRgbPngFile(const std::string& path, int32_t w, int32_t h, const uint8_t* rows, int64_t stride, bool bgr,
                     std::string* error) {
  return WriteRgbPngRows(
      path, w, h,
      [&](int32_t y, uint8_t* row) {
        const uint8_t* src = rows + y * stride;
        if (!bgr) {
          std::memcpy(row, src, size_t(w) * 3);
          return;
        }
        for (int32_t x = 0; x < w; ++x) {
          row[3 * x] = src[3 * x + 2];
          row[3 * x + 1] = src[3 * x + 1];
          row[3 * x + 2] = src[3 * x];
        }
      },
      error);
}

}  // namespace zvhost
