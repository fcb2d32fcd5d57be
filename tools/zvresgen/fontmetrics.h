// Font metrics blocks (type 517) and font descriptions (type 519) from free
// fonts read with FreeType.
#pragma once

#include <string>
#include <vector>

#include "tools/zvresgen/bytes.h"
#include "tools/zvresgen/faces.h"

namespace zvresgen {

// What the generator takes from a font file, in the face's master units.
struct FontData {
  int ascent = 0, descent = 0, lineGap = 0;
  int avgWidth = 0, maxWidth = 0;
  int capHeight = 0, xHeight = 0;
  int box[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int underlinePos = 0, underlineSize = 0;
  std::vector<int> widths;    // codes first..255, then one more (the default character's)
};

// Reads `file` for the resource; on failure returns false with `error` set.
bool ReadFont(const FontResource& r, const std::string& file, FontData& out, std::string& error);

Bytes BuildMetrics(const FontResource& r, const FontData& d);      // type 517
Bytes BuildDescription(const FontResource& r, const FontData& d);  // type 519

// The five-sequence selection command of the resource.
std::string SelectionCommand(const FontResource& r);

}  // namespace zvresgen
