// Curved strokes keep their pixels: cubics, arcs and ellipses stroked with
// every join and cap, thin and wide, dashed, under inverting and other raster
// operations, alpha, rotated and scaled matrices, clips, coordinates beyond
// the 16.16 range and pens wider than the clip. Each case has one digest of
// every pixel of its page, the same in every build; the pixels were checked
// when the digests were taken, and a change of any of them is a change of
// what a curve paints.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/tests/stroke_page.h"

namespace {

constexpr int W = 240, H = 180, B = 64;

using stroke_page::Page;

struct Pen {
  int32_t width;
  uint16_t cap, join;
  std::vector<int32_t> dash = {};
  uint32_t offset = 0;
};

using stroke_page::kUnit;

// A page with a light grey ground (so that inverting operations show), then
// the case's strokes; the page's first matrix fixes its orientation.
Page Render(uint32_t options, const std::function<void(ImmdEngine*)>& draw, const int32_t* first = kUnit) {
  Page page{W, H, B};
  ImmdEngine* e = stroke_page::OpenPage(&page, options, first);
  if (!e) return page;
  const uint32_t ground = 0xC8D2DC;
  EXPECT_EQ(immd::IMMDSetColor(&ground, 0, e), 0);
  EXPECT_EQ(immd::IMMDRectPath(0, 90, W, 90, e), 0);
  EXPECT_EQ(immd::IMMDFill(0, e), 0);
  const uint32_t ink = 0x204080;
  EXPECT_EQ(immd::IMMDSetColor(&ink, 0, e), 0);
  draw(e);
  EXPECT_EQ(immd::IMMDClosePage(e), 0);
  immd::IMMDEnd(e);
  return page;
}

void SetPen(ImmdEngine* e, const Pen& p) {
  EXPECT_EQ(immd::IMMDSetLineWidth(p.width, e), 0);
  EXPECT_EQ(immd::IMMDSetLineCap(p.cap, e), 0);
  EXPECT_EQ(immd::IMMDSetLineJoin(p.join, e), 0);
  EXPECT_EQ(immd::IMMDSetMiterLimit(10, e), 0);
  EXPECT_EQ(immd::IMMDSetLineDash(p.dash.empty() ? nullptr : p.dash.data(), static_cast<uint32_t>(p.dash.size()),
                                  p.offset, e),
            0);
}

// An S-shaped chain of two cubics with a sharp turn between them, a line
// into it and one out of it, and a loop.
void Curves(ImmdEngine* e, int32_t dx = 0, int32_t dy = 0, bool close = false) {
  EXPECT_EQ(immd::IMMDMoveTo(20 + dx, 150 + dy, e), 0);
  const int32_t in[2] = {30 + dx, 120 + dy};
  EXPECT_EQ(immd::IMMDLinesTo(in, 1, e), 0);
  const int32_t s[12] = {60 + dx,  10 + dy, 110 + dx, 170 + dy, 140 + dx, 60 + dy,
                         150 + dx, 20 + dy, 230 + dx, 40 + dy,  200 + dx, 100 + dy};
  EXPECT_EQ(immd::IMMDGroupBezier3To(s, 6, e), 0);
  const int32_t loop[6] = {120 + dx, 190 + dy, 260 + dx, 170 + dy, 150 + dx, 120 + dy};
  EXPECT_EQ(immd::IMMDBezier3To(loop, e), 0);
  const int32_t out[2] = {100 + dx, 160 + dy};
  EXPECT_EQ(immd::IMMDLinesTo(out, 1, e), 0);
  if (close) {
    EXPECT_EQ(immd::IMMDClosePath(e), 0);
  }
}

void Stroke(ImmdEngine* e, const Pen& p, int32_t dx = 0, int32_t dy = 0, bool close = false) {
  SetPen(e, p);
  Curves(e, dx, dy, close);
  EXPECT_EQ(immd::IMMDStroke(e), 0);
}

struct Case {
  const char* name;
  uint32_t options;
  std::function<void(ImmdEngine*)> draw;
  uint64_t digest;
};

TEST(StrokeCurves, SamePixelsInEveryBuild) {
  const std::vector<Case> cases = {
      {"thin", 0,
       [](ImmdEngine* e) {
         Stroke(e, {1, 0, 3});
       },
       0xf72c187b9e30df42u},
      {"width 2 butt miter", 0,
       [](ImmdEngine* e) {
         Stroke(e, {2, 0, 2});
       },
       0xeb23eba96da270f5u},
      {"round joins and caps", 0,
       [](ImmdEngine* e) {
         Stroke(e, {9, 1, 3});
       },
       0xd2169f04ce3490cfu},
      {"miter joins square caps closed", 0,
       [](ImmdEngine* e) {
         Stroke(e, {14, 2, 2}, 0, 0, true);
       },
       0x72009b018436022au},
      {"bevel joins", 0,
       [](ImmdEngine* e) {
         Stroke(e, {17, 0, 1});
       },
       0xc08302553c0ee520u},
      {"wide round", 0,
       [](ImmdEngine* e) {
         Stroke(e, {41, 1, 0});
       },
       0xed9fc4f4863542c1u},
      {"dashed round", 0,
       [](ImmdEngine* e) {
         Stroke(e, {7, 1, 3, {12, 7}, 5});
       },
       0x8c95ddaf69eb0afdu},
      {"dashed square bevel", 0,
       [](ImmdEngine* e) {
         Stroke(e, {11, 2, 1, {25, 4, 3, 9}, 0});
       },
       0xbf423b82f9ad0bfdu},
      {"dashed thin", 0,
       [](ImmdEngine* e) {
         Stroke(e, {1, 0, 3, {6, 3}, 2});
       },
       0x3049a3884d40b311u},
      {"inverting operation", 0,
       [](ImmdEngine* e) {
         EXPECT_EQ(immd::IMMDSetLogicalFunc(0x5A, e), 0);
         Stroke(e, {13, 1, 3});
       },
       0xff639dc18f8f14c3u},
      {"operation that inverts after its reduction", 0,
       [](ImmdEngine* e) {
         EXPECT_EQ(immd::IMMDSetLogicalFunc(0x69, e), 0);
         Stroke(e, {13, 2, 2});
       },
       0xe679c87619a18c61u},
      {"operation and", 0,
       [](ImmdEngine* e) {
         EXPECT_EQ(immd::IMMDSetLogicalFunc(0xA0, e), 0);
         Stroke(e, {13, 1, 3, {30, 8}, 0});
       },
       0x97b4c46b7b861b4eu},
      {"constant alpha", IMMD_OPT_ALPHA,
       [](ImmdEngine* e) {
         EXPECT_EQ(immd::IMMDAlphaBlend(1, e), 0);
         EXPECT_EQ(immd::IMMDSetConstAlphaBlend(100, e), 0);
         const uint32_t ink = 0xFF204080u;
         EXPECT_EQ(immd::IMMDSetColor(&ink, 0, e), 0);
         Stroke(e, {15, 1, 3});
       },
       0x2d8bd419df8f5504u},
      {"alpha mode 2", IMMD_OPT_ALPHA,
       [](ImmdEngine* e) {
         EXPECT_EQ(immd::IMMDAlphaBlend(2, e), 0);
         EXPECT_EQ(immd::IMMDSetConstAlphaBlend(100, e), 0);
         const uint32_t ink = 0xFF204080u;
         EXPECT_EQ(immd::IMMDSetColor(&ink, 0, e), 0);
         Stroke(e, {15, 1, 3});
       },
       0x696c5049464a14b5u},
      {"rotated matrix", 0,
       [](ImmdEngine* e) {
         const int32_t m[6] = {3, 4, -4, 3, 150, -40};
         EXPECT_EQ(immd::IMMDSetMatrix(m, e), 0);
         EXPECT_EQ(immd::IMMDSetScale(0.2f, e), 0);
         Stroke(e, {30, 1, 3});
         Stroke(e, {20, 2, 2, {40, 20}, 0});
       },
       0x7adab227a2e7cfb0u},
      {"scaled matrix", 0,
       [](ImmdEngine* e) {
         const int32_t m[6] = {2, 0, 0, 1, -100, 0};
         EXPECT_EQ(immd::IMMDSetMatrix(m, e), 0);
         Stroke(e, {8, 1, 3});
       },
       0xf3f54d333c5174fcu},
      {"elliptic clip", 0,
       [](ImmdEngine* e) {
         const int32_t box[4] = {30, 20, 210, 160};
         EXPECT_EQ(immd::IMMDEllipsePath(box, e), 0);
         EXPECT_EQ(immd::IMMDClip(0, 0, e), 0);
         Stroke(e, {19, 1, 3});
         Stroke(e, {5, 2, 2, {9, 9}, 0}, 7, -9);
       },
       0x435f04232ee7201cu},
      {"far coordinates", 0,
       [](ImmdEngine* e) {
         SetPen(e, {12, 1, 3});
         EXPECT_EQ(immd::IMMDMoveTo(-20000, 40, e), 0);
         const int32_t c[6] = {120, 300, 120, -100, 20000, 150};
         EXPECT_EQ(immd::IMMDBezier3To(c, e), 0);
         EXPECT_EQ(immd::IMMDStroke(e), 0);
       },
       0x6f398b6f22ef3f8du},
      {"pen over the whole clip", 0,
       [](ImmdEngine* e) {
         EXPECT_EQ(immd::IMMDRectPath(40, 30, 60, 50, e), 0);
         EXPECT_EQ(immd::IMMDClip(0, 0, e), 0);
         Stroke(e, {400, 1, 3, {50, 3}, 0});
       },
       0x1c449dc646c5cccbu},
      {"arcs and ellipses", 0,
       [](ImmdEngine* e) {
         SetPen(e, {9, 1, 3});
         const int32_t box[4] = {20, 20, 140, 100};
         EXPECT_EQ(immd::IMMDEllipsePath(box, e), 0);
         EXPECT_EQ(immd::IMMDStroke(e), 0);
         SetPen(e, {6, 2, 2, {10, 5}, 0});
         EXPECT_EQ(immd::IMMDMoveTo(200, 170, e), 0);
         const ImmdArcSpec arc{100, 60, 230, 175, 230, 120, 120, 70};
         EXPECT_EQ(immd::IMMDArcTo(&arc, e), 0);
         EXPECT_EQ(immd::IMMDStroke(e), 0);
       },
       0xfcc0a712028ba68eu},
  };
  for (const Case& c : cases) {
    const Page page = Render(c.options, c.draw);
    EXPECT_GT(page.Count(), 0) << c.name;
    const uint64_t d = page.Digest();
    EXPECT_EQ(d, c.digest) << c.name << ": 0x" << std::hex << d;
  }
}

// 0x69 without a source reduces to 0xA5 (the ink's colour inverted into the
// ground): it paints like 0xA5 asked for, each pixel inverted once where
// the pieces of the stroke (bodies, joins, caps) overlap.
TEST(StrokeCurves, AnOperationThatInvertsOnceReducedPaintsLikeTheReducedOne) {
  for (const Pen& pen : {Pen{13, 2, 2}, Pen{9, 1, 3, {14, 16}, 3}, Pen{1, 0, 3}}) {
    auto draw = [&](uint32_t rop) {
      return Render(0, [&](ImmdEngine* e) {
        EXPECT_EQ(immd::IMMDSetLogicalFunc(rop, e), 0);
        Stroke(e, pen);
      });
    };
    const Page reduced = draw(0xA5), asked = draw(0x69);
    EXPECT_GT(reduced.Count(), 0);
    EXPECT_TRUE(asked.px == reduced.px) << "pen width " << pen.width;
  }
}

// The stroker's working lists are the engine's, lent to one stroke after
// the other: a stroke paints the same after wide, round, dashed and thin
// curves on the same engine (whose pixels a covering fill then removes) as
// on an engine that drew nothing before.
TEST(StrokeCurves, AStrokePaintsTheSameAfterOtherStrokesOnItsEngine) {
  const Pen later[] = {{1, 0, 3}, {9, 1, 3, {14, 16}, 3}, {13, 2, 2}};
  for (const Pen& pen : later) {
    auto draw = [&](bool before) {
      return Render(0, [&](ImmdEngine* e) {
        if (before) {
          Stroke(e, {40, 1, 1}, 5, -20);
          Stroke(e, {23, 1, 1, {30, 9, 2, 9}, 0}, -40, 10, true);
          Stroke(e, {1, 0, 3}, 30, 15);
          const uint32_t white = 0xFFFFFF, ground = 0xC8D2DC, ink = 0x204080;
          EXPECT_EQ(immd::IMMDSetColor(&white, 0, e), 0);
          EXPECT_EQ(immd::IMMDRectPath(0, 0, W, H, e), 0);
          EXPECT_EQ(immd::IMMDFill(0, e), 0);
          EXPECT_EQ(immd::IMMDSetColor(&ground, 0, e), 0);
          EXPECT_EQ(immd::IMMDRectPath(0, 90, W, 90, e), 0);
          EXPECT_EQ(immd::IMMDFill(0, e), 0);
          EXPECT_EQ(immd::IMMDSetColor(&ink, 0, e), 0);
        }
        Stroke(e, pen, 3, 4);
      });
    };
    const Page fresh = draw(false), after = draw(true);
    EXPECT_GT(fresh.Count(), 0);
    EXPECT_TRUE(after.px == fresh.px) << "pen width " << pen.width;
  }
}

// Pages whose first matrix turns them take their rows and columns by other
// rules at sample ties: round caps and joins, dashes and thin lines on each.
TEST(StrokeCurves, SamePixelsOnTurnedPages) {
  struct Turned {
    const char* name;
    int32_t first[6];
    uint64_t digest;
  };
  const Turned pages[] = {
      {"quarter turn", {0, 1, -1, 0, 200, -40}, 0xb00b6b3abc7f4b05u},
      {"half turn", {-1, 0, 0, -1, 250, 190}, 0x178ff33ce61e0517u},
      {"three quarter turn", {0, -1, 1, 0, 20, 230}, 0xf78aa82ef2f65c2fu},
  };
  for (const Turned& t : pages) {
    const Page page = Render(
        0,
        [](ImmdEngine* e) {
          Stroke(e, {9, 1, 3, {14, 16}, 3});
          Stroke(e, {1, 0, 3}, 11, -13);
          Stroke(e, {13, 2, 2}, -70, 35);
        },
        t.first);
    EXPECT_GT(page.Count(), 0) << t.name;
    const uint64_t d = page.Digest();
    EXPECT_EQ(d, t.digest) << t.name << ": 0x" << std::hex << d;
  }
}

}  // namespace
