// dump-stream --images: each image record's picture as a bitmap file.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace zvhost {

// Writes "image-<offset>.bmp" into `dir` for every image record with a
// source part: uncompressed parts as they stand (top-down, negative height),
// method 240 as an RLE bitmap (rows put bottom-up), every other method
// decoded by the image library. Returns the number of parts that could not be
// written (each named on `log`). With an empty `dir` the pictures are made
// and not written.
int WriteStreamImages(std::span<const uint8_t> stream, const std::string& dir, std::ostream& log);

}  // namespace zvhost
