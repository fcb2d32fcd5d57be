// The monochrome engine's page geometry and the checks its init record must
// pass before an engine is made.
#pragma once

#include <cstdint>

namespace zvmono {

struct MonoGeometry {
  int32_t lastX, lastY, bandHeight;
};

// Why an init record is refused (0: usable).
enum InitRefusal : int32_t {
  kInitOk = 0,
  kBadGeometry = 1,         // a value of 0 or less
  kBandTooHigh = 2,         // rows are 8-bit: at most 255 rows a band
  kOddTwoPlaneBand = 3,     // two planes split a band at half its rows
  kEmptyMatrix = 4,         // width or height 0, or no cells
  kTwoPlaneMatrixWidth = 5, // two planes need a width of a multiple of 3
  kMatrixTileTooWide = 6,   // grey tiles would not fit a pattern definition
};

int32_t checkInit(const MonoGeometry& g, int32_t planeMode, uint32_t matrixWidth, uint32_t matrixHeight,
                  bool haveCells);

// Cells of a threshold matrix, computed in 32 bits.
inline uint32_t matrixCells(uint16_t width, uint16_t height) { return uint32_t{width} * height; }

// Band bitmap row bytes: 64-bit words with alignment 8, else 32-bit words.
inline int32_t bandRowBytes(int32_t width, int32_t alignment) {
  return alignment == 8 ? (width + 63) / 64 * 8 : (width + 31) / 32 * 4;
}

inline int32_t bandCountFor(int32_t height, int32_t bandHeight) { return (height + bandHeight - 1) / bandHeight; }

}  // namespace zvmono
