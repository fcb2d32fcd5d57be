// Writes 8-bit RGB rows as a PNG file for the host tool's picture commands;
// a file that cannot be written fails the command.
#pragma once

#include <cstdint>
#include <string>

namespace zvhost {

// `h` rows of `w` RGB pixels, each row `stride` bytes after the one before.
void WriteRgbPng(const std::string& path, int32_t w, int32_t h, const uint8_t* rows, int64_t stride);

}  // namespace zvhost
