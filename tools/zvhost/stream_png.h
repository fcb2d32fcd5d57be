// A preview of the pages of a SpoolStream as PNG files: glyph bitmaps (kept
// ones resolved through the reader's 2,001-slot table), solid rectangles and
// filled outline paths in their colours on white. For checking what a
// recorded page shows; not the print path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zvhost {

// Writes page-N.png (N from 1) into `dir` for every page of the stream. The
// number of pages written, or -1 with *error.
int WriteStreamPngs(std::span<const uint8_t> stream, const std::filesystem::path& dir, std::string* error);

}  // namespace zvhost
