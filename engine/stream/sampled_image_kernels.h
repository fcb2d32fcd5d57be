// Kernel pairs of grey (one byte a pixel), word (two bytes a pixel) and
// colour (32-bit) images drawn under free scaling: each device row is
// sampled from the source by the row samplers and sent as an Image command
// already in device space. Colour images under the unit upright transform on
// 32-bit bands are sent as they are (whole rows referenced in place).
#pragma once

#include "engine/core/batching.h"
#include "engine/core/engine.h"

namespace zvstream {

// Format 255: Image 0x20, coded with method 1 on page kinds 0 and 1.
extern const immd::SpanSinks kSampleGreyImageKernels;
extern const immd::SpanSinks kSampleGreyImageLongKernels;
// Format 254: Image 0xD0, coded with the page's image method when it codes
// two-byte pixels.
extern const immd::SpanSinks kSampleWordImageKernels;
extern const immd::SpanSinks kSampleWordImageLongKernels;
// Formats 24 and 124, output form by band space and format: 32-bit bands the
// source word (0x40, 0xB0 with alpha), 8-bit bands byte 0 (0x20) or byte 0
// and the alpha byte (0xD0).
extern const immd::SpanSinks kSampleColourImageKernels;
extern const immd::SpanSinks kSampleColourImageLongKernels;
// Formats 24 and 124 under the unit upright transform on 32-bit bands.
extern const immd::SpanSinks kCopyColourImageKernels;

}  // namespace zvstream
