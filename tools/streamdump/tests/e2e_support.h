// What the reader's end-to-end tests share: the programs they run, and the
// eight unit turns with the ImageMagick operations that give the same copy
// of a picture placed under them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "tools/enginehost/tests/host_util.h"

namespace streamdump_test {

inline std::filesystem::path Dump() { return hosttest::BinaryDir() / "tools" / "streamdump" / "zvstreamdump"; }
inline std::filesystem::path Module(const char* name) { return hosttest::BinaryDir() / "modules" / name; }

struct Turn {
  int a, b, c, d;
  const char* op;
};
inline constexpr Turn kTurns[] = {{1, 0, 0, 1, ""},           {0, 1, -1, 0, "-rotate 90"},
                                  {-1, 0, 0, -1, "-rotate 180"}, {0, -1, 1, 0, "-rotate 270"},
                                  {1, 0, 0, -1, "-flip"},      {-1, 0, 0, 1, "-flop"},
                                  {0, 1, 1, 0, "-transpose"},  {0, -1, -1, 0, "-transverse"}};

// Where a w x h picture placed at (tx, ty) under turn t at a whole scale
// lands on the page, and the ImageMagick operations that make that copy.
struct PlacedCopy {
  int x, y, w, h;
  std::string op;
};
inline PlacedCopy Placed(const Turn& t, int scale, int w, int h, int tx, int ty) {
  const int W = w * scale, H = h * scale;
  const int xs[4] = {0, W * t.a, H * t.c, W * t.a + H * t.c}, ys[4] = {0, W * t.b, H * t.d, W * t.b + H * t.d};
  const int x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const int y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  std::ostringstream op;
  op << "-sample " << scale * 100 << "% " << t.op;
  return {tx + x0, ty + y0, x1 - x0, y1 - y0, op.str()};
}

}  // namespace streamdump_test
