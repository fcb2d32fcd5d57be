// The colour conversion data of the package's type-525 table: RGB to CMYK
// lookup tables of grid 17 computed from a stated ink model, the LUT and tone
// directories and the object data, placed behind the screens.
#pragma once

#include <cstdint>

#include "tools/zvresgen/bytes.h"

namespace zvresgen {

// Ink (0 cyan, 1 magenta, 2 yellow, 3 black) of the colour (r, g, b), each
// 0-255, by the ink model: c0 = 1 - r, m0 = 1 - g, y0 = 1 - b (as fractions),
// black K = min(c0, m0, y0)^2, and each colour ink such that
// (1 - C)(1 - K) = 1 - c0, i.e. C = (c0 - K) / (1 - K) (0 where K = 1).
// Rounded half up to 0-255.
uint8_t InkOf(int ink, int r, int g, int b);

// The input value of grid index i of a 17-point grid: 0, 15, 31, ... 255.
int GridInput17(int i);

// Appends the colour data to `table` (the screens, whose data block starts at
// resource offset 80) and links it from the data block's u32 at +16.
void AddColourData(Bytes& table);

}  // namespace zvresgen
