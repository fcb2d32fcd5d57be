// What the reader's end-to-end tests share: the programs they run, and the
// eight unit turns with the ImageMagick operations that give the same copy
// of a picture placed under them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "tools/enginehost/tests/host_util.h"

namespace streamdump_test {

inline std::filesystem::path Dump() { return hosttest::BinaryDir() / "tools" / "streamdump" / "zvstreamdump"; }
inline std::filesystem::path Module(const char* name) { return hosttest::BinaryDir() / "modules" / name; }

// Draws `script` with the banded engine into dir/C with its host calls
// recorded there, the engine reporting no failed call, and has the reader
// write the recorded pages as PNGs beside them. A failing program is a fatal
// failure of the calling test.
inline void DrawBandedPages(const std::filesystem::path& script, const std::filesystem::path& dir) {
  const std::filesystem::path c = dir / "C";
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastc.so").string(), "--script",
                           script.string(), "--out", c.string(), "--calls", (c / "calls.bin").string()},
                          dir / "host.txt"),
            0)
      << hosttest::ReadFile(dir / "host.txt");
  const std::string host = hosttest::ReadFile(dir / "host.txt");
  EXPECT_EQ(host.find("0xff0"), std::string::npos) << host;
  ASSERT_EQ(hosttest::Run({Dump().string(), (c / "calls.bin").string(), "--png", c.string()}, dir / "dump.txt"), 0)
      << hosttest::ReadFile(dir / "dump.txt");
}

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
