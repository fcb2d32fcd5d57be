// Writes 8-bit RGB rows as a PNG file for the host tool's picture commands;
// a file that cannot be written fails the command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/zvhost/host.h"

struct png_struct_def;

namespace zvhost {

// The writer's settings of every picture the host tool writes: quick to
// write rather than smallest.
void SetQuickCompression(png_struct_def* png);

// `h` rows of `w` pixels, `fill(y, row)` putting row y (top first, 3 w bytes,
// red first) into `row`. False with *error when the file cannot be written.
bool WriteRgbPngRows(const std::string& path, int32_t w, int32_t h,
                     const std::function<void(int32_t y, uint8_t* row)>& fill, std::string* error);

// `h` rows of `w` pixels, each row `stride` bytes after the one before, red
// first (or blue first with `bgr`). False with *error when the file cannot be
// written.
bool WriteRgbPngFile(const std::string& path, int32_t w, int32_t h, const uint8_t* rows, int64_t stride, bool bgr,
                     std::string* error);

// The same for RGB rows; a file that cannot be written fails the command.
inline void WriteRgbPng(const std::string& path, int32_t w, int32_t h, const uint8_t* rows, int64_t stride) {
  std::string error;
  if (!WriteRgbPngFile(path, w, h, rows, stride, false, &error)) Fail(2, error);
}

}  // namespace zvhost
