/*
 * Checks an init record's geometry and threshold matrix and returns the first reason for refusal,
 * or kInitOk.
 */
#include "engine/mono/frame_params.h"

#include <numeric>

namespace zvmono {

int32_t checkInit(const MonoGeometry& g, int32_t planeMode, uint32_t matrixWidth, uint32_t matrixHeight,
                  bool haveCells) {
  if (g.lastX <= 0 || g.lastY <= 0 || g.bandHeight <= 0) return kBadGeometry;
  if (g.bandHeight > 255) return kBandTooHigh;
  if (planeMode == 1 && (g.bandHeight & 1)) return kOddTwoPlaneBand;
  if (matrixWidth == 0 || matrixHeight == 0 || !haveCells) return kEmptyMatrix;
  // Cells across one grey tile: a two-plane matrix spends three cells a pixel.
  uint32_t cellsAcross = matrixWidth;
  if (planeMode == 1) {
    if (matrixWidth < 3 || matrixWidth % 3 != 0) return kTwoPlaneMatrixWidth;
    cellsAcross = matrixWidth / 3;
  }
  // The tile must be a whole number of matrix periods and of 32-bit words. 512 cells give 16 words
  // and pass; 257 cells give 8224 bits, 257 words, and are refused.
  uint64_t tileWidth = std::lcm(uint64_t{cellsAcross}, uint64_t{32});
  if (tileWidth / 32 > 255) return kMatrixTileTooWide;
  return kInitOk;
}

}  // namespace zvmono
