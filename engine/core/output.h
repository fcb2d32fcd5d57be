// Band output helpers shared with the band renderer and the tests.
#pragma once

#include <cstdint>

namespace immd {

// Tags the runs of a finished 32-bit band in its attribute bytes; -1 when the
// box {x0..x1, y0..y1} holds a pixel that is not white, else 0.
int32_t tagAttributeRuns(int32_t rowWords, int32_t rows, uint32_t* bits, int32_t y0, int32_t y1, int32_t x0,
                         int32_t x1);

// Compositing arithmetic of the blend kernels.
uint8_t blendValue8(uint8_t* outAlpha, uint32_t s, uint32_t sa, uint32_t d, uint32_t da);
uint32_t blendPixel32(uint8_t* outAlpha, uint32_t src, uint32_t sa, uint32_t dst, uint32_t da, uint32_t attribute);

}  // namespace immd
