// The pictures of zvbmp, drawn with cairo: every bitmap and icon with its
// size, stored depth and the colour behind what is drawn.
#pragma once

#include <string>
#include <vector>

#include "tools/zvresgen/images.h"

namespace zvresgen {

struct BitmapArt {
  std::string name;  // the id as a number, or IDB_ZAVRO_BITMAP
  Image image;
  DibOptions dib;
};

struct IconArt {
  int id;
  Image image;
  int bpp;
};

std::vector<BitmapArt> Bitmaps();
std::vector<IconArt> Icons();

}  // namespace zvresgen
