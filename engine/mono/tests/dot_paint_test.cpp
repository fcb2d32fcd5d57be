// Dots in the monochrome engine: the point mapped through the current
// matrix, the core's dot (a 2 x 2 pixel square at the mapped point, as in
// the band-renderer engines) painted with the fill's brush and raster
// operation through the band records, nothing outside the clip or the page.
// Pages are read back and painted by the transcript reader.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/mono_paint.h"
#include "engine/mono/tests/mono_page.h"

using namespace zvmono;
using zvmono_test::Page;

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Inked(const streamdump::MonoPageImage& img) {
  Pixels s;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.levels[static_cast<size_t>(y) * img.width + x]) s.insert({x, y});
  return s;
}

Pixels Square(int x, int y) { return {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}}; }

TEST(DotPaint, MappedThroughTheMatrixAndClipped) {
  struct Case {
    const char* name;
    int32_t matrix[6];
    bool clip;  // clip to the rectangle (0, 0)-(49, 49) first
    int32_t x, y;
    Pixels want;
  } cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, false, 10, 20, Square(10, 20)},
      {"translated", {1, 0, 0, 1, 30, 40}, false, 5, 5, Square(35, 45)},
      {"scaled", {2, 0, 0, 2, 0, 0}, false, 10, 10, Square(20, 20)},
      {"across a band edge", {1, 0, 0, 1, 0, 0}, false, 10, 63, Square(10, 63)},
      {"last column: the half beyond the page is cut", {1, 0, 0, 1, 0, 0}, false, 127, 5, {{127, 5}, {127, 6}}},
      {"left of the page", {1, 0, 0, 1, 0, 0}, false, -1, 40, {}},
      {"below the page", {1, 0, 0, 1, 0, 0}, false, 10, 200, {}},
      {"translated off the page", {1, 0, 0, 1, -100, 0}, false, 10, 10, {}},
      {"inside the clip", {1, 0, 0, 1, 0, 0}, true, 20, 20, Square(20, 20)},
      {"outside the clip", {1, 0, 0, 1, 0, 0}, true, 60, 10, {}},
      {"right half cut by the clip", {1, 0, 0, 1, 0, 0}, true, 49, 10, {{49, 10}, {49, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p(128, 128, 64, 64);
    p.Open();
    p.Rop(0xF0);
    p.Grey(0);
    if (c.clip) {
      ASSERT_EQ(immd::IMMDRectPath(0, 0, 50, 50, p.e), 0);
      ASSERT_EQ(immd::IMMDClip(1, 0, p.e), 0);
    }
    ASSERT_EQ(immd::IMMDSetMatrix(c.matrix, p.e), 0);
    EXPECT_EQ(MonoDotPaint(c.x, c.y, p.e), 0);
    EXPECT_EQ(p.Close(), 0);
    std::string error;
    auto pages = p.Read(&error);
    ASSERT_EQ(pages.size(), 1u) << error;
    EXPECT_EQ(Inked(pages[0]), c.want);
  }
}

// A dot takes the fill's halftone brush (anchored to the page) and raster
// operation: dots over a square inks what a fill of that square inks, white
// and inverting dots open holes in black.
TEST(DotPaint, BrushAndRasterOperationOfAFill) {
  for (uint8_t grey : {0, 64, 128, 200}) {
    SCOPED_TRACE(int(grey));
    std::vector<uint8_t> filled, dotted;
    for (bool dots : {false, true}) {
      Page p(64, 64, 32, 64);
      p.Open();
      p.Rop(0xF0);
      p.Grey(grey);
      if (dots) {
        for (int y = 8; y < 24; y += 2)
          for (int x = 4; x < 20; x += 2) ASSERT_EQ(MonoDotPaint(x, y, p.e), 0);
      } else {
        ASSERT_EQ(immd::IMMDRectPath(4, 8, 16, 16, p.e), 0);
        ASSERT_EQ(MonoFill(1, p.e), 0);
      }
      ASSERT_EQ(p.Close(), 0);
      std::string error;
      auto pages = p.Read(&error);
      ASSERT_EQ(pages.size(), 1u) << error;
      (dots ? dotted : filled) = pages[0].levels;
    }
    EXPECT_EQ(dotted, filled);
  }
  // Holes in a black square: a white dot (grey 255) and an inverting one.
  for (uint8_t rop : {0xF0, 0x5A}) {
    SCOPED_TRACE(int(rop));
    Page p(64, 64, 32, 64);
    p.Open();
    p.Rop(0xF0);
    p.Grey(0);
    ASSERT_EQ(immd::IMMDRectPath(0, 0, 64, 64, p.e), 0);
    ASSERT_EQ(MonoFill(1, p.e), 0);
    p.Rop(rop);
    p.Grey(rop == 0xF0 ? 255 : 0);
    ASSERT_EQ(MonoDotPaint(30, 31, p.e), 0);  // across the band edge at row 32
    ASSERT_EQ(p.Close(), 0);
    std::string error;
    auto pages = p.Read(&error);
    ASSERT_EQ(pages.size(), 1u) << error;
    Pixels all;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (!Square(30, 31).count({x, y})) all.insert({x, y});
    EXPECT_EQ(Inked(pages[0]), all);
  }
}

TEST(DotPaint, StatusesAndMemory) {
  {
    Page p(64, 64, 32, 64);
    EXPECT_EQ(MonoDotPaint(1, 1, p.e), IMMD_BAD_ARGUMENT);  // no page
    EXPECT_EQ(MonoDotPaint(1, 1, nullptr), IMMD_BAD_ARGUMENT);
    // Raster operation 0xAA (destination unchanged): nothing, no list made.
    p.Open();
    p.Rop(0xAA);
    EXPECT_EQ(MonoDotPaint(1, 1, p.e), 0);
    EXPECT_FALSE(pageTouched(p.e));
    EXPECT_EQ(p.Close(), 0);
  }
  // With the heap failing after n allocations a dot answers 0xFF01 or is
  // complete; the page is always readable.
  bool complete = false;
  for (int64_t budget = 0; !complete && budget < 200; ++budget) {
    Page p(64, 64, 32, 64);
    p.Open();
    p.Rop(0xF0);
    p.Grey(0);
    p.e->heap.FailAfter(budget);
    const ImmdStatus st = MonoDotPaint(7, 31, p.e);
    ASSERT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << budget << ": " << st;
    const ImmdStatus closed = p.Close();
    ASSERT_TRUE(closed == 0 || closed == IMMD_NO_MEMORY) << budget;
    p.e->heap.FailAfter(-1);
    std::string error;
    auto pages = p.Read(&error);
    ASSERT_EQ(pages.size(), 1u) << budget << ": " << error;
    if (st == 0 && closed == 0) {
      EXPECT_EQ(Inked(pages[0]), Square(7, 31)) << budget;
      complete = true;
    }
  }
  EXPECT_TRUE(complete);
}

}  // namespace
