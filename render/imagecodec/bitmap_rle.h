// Method 240's output as a bitmap file: the method writes its RLE rows from
// the top of the picture, a bitmap file holds them from the bottom, so the
// rows are put in the opposite order and given a grey-ramp palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The same RLE data with its rows in the opposite order (empty when the data
// is not well formed for `height` rows).
std::vector<uint8_t> ReverseBitmapRleRows(const std::vector<uint8_t>& data, int32_t height, int32_t bpp);

// A complete bitmap file (RLE8 for 8 bits, RLE4 for 4 bits) with `palette`
// (blue, green, red, 0 entries; empty: the grey ramp of the depth).
std::vector<uint8_t> RleBitmapFile(const std::vector<uint8_t>& data, int32_t width, int32_t height, int32_t bpp,
                                   const std::vector<uint8_t>& palette = {});

// A bitmap file of uncompressed top-down rows (negative height): 1, 4, 8, 16,
// 24 or 32 bits, `palette` entries of 4 bytes for the indexed depths (empty:
// grey ramp), `masks` (red, green, blue) for 16 and 32 bits when not empty.
std::vector<uint8_t> PlainBitmapFile(const uint8_t* rows, size_t stride, int32_t width, int32_t height, int32_t bpp,
                                     const std::vector<uint8_t>& palette = {},
                                     const std::vector<uint32_t>& masks = {});
