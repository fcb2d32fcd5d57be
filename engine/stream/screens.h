// Screens of the command-stream engine: IMMDSetScreen turns the caller's
// tile into device orientation on the host (one-bit tiles also widened to
// whole 32-bit words), anchors it to the page when asked, and stores it in
// the pattern table, whose id band code names with PutPattern.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zvstream {

// tile: none removes the screen (background mode = mode, pattern kind 2,
// pattern id 0). 0xFF02 for a tile the engine cannot take or describe
// (graphics state unchanged), 0xFF01 without memory or for a one-bit tile
// under a matrix with no device form. The caller keeps its buffer.
ImmdStatus StreamSetScreen(const ImmdImageRecord* tile, int16_t mode, ImmdEngine* e);

// The widest and tallest pattern the stream can describe for the option
// flags: the short header's 8-bit width and the 8-bit phase of PutPattern,
// or with the compact forms (0x4) the long header's 16-bit width.
int32_t MaxPatternWidth(uint32_t optionFlags);
int32_t MaxPatternHeight(uint32_t optionFlags);

}  // namespace zvstream
