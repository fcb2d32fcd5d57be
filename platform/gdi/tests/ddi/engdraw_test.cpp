// The interface's own path and text services drawing into 24-bit and 8-bit
// grey bitmaps under a clip: pixels worked out by hand from the shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_engpath.h"
#include "platform/gdi/ddi_engtext.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/font.h"
#include "platform/gdi/raster.h"

namespace {

class Bitmap {
 public:
  Bitmap(LONG w, LONG h, ULONG format) {
    hbm_ = EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(hbm_));
    RECTL all{0, 0, w, h};
    EngEraseSurface(so, &all, format == BMF_8BPP ? 0xFF : 0xFFFFFF);
  }
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm_));
  }
  // Pixel (x, y) as a device colour (a grey level in all three bytes).
  uint32_t At(LONG x, LONG y) const {
    const uint8_t* r = static_cast<const uint8_t*>(so->pvScan0) + ptrdiff_t(y) * so->lDelta;
    if (so->iBitmapFormat == BMF_8BPP) return r[x] * 0x010101u;
    return uint32_t(r[3 * x + 2]) << 16 | uint32_t(r[3 * x + 1]) << 8 | r[3 * x];
  }
  // The pixels as a picture: one character a pixel from `key` (colour ->
  // character), '?' for others.
  std::string Picture(LONG x0, LONG y0, LONG x1, LONG y1, const std::vector<std::pair<uint32_t, char>>& key) const {
    std::string s;
    for (LONG y = y0; y < y1; ++y) {
      for (LONG x = x0; x < x1; ++x) {
        char c = '?';
        for (auto [colour, ch] : key)
          if (At(x, y) == colour) c = ch;
        s += c;
      }
      s += '\n';
    }
    return s;
  }
  SURFOBJ* so = nullptr;

 private:
  HBITMAP hbm_ = nullptr;
};

POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }
void Box(zv::ddi::Path& p, LONG l, LONG t, LONG r, LONG b) {
  p.MoveTo(Fx(l, t));
  p.LineTo(Fx(r, t));
  p.LineTo(Fx(r, b));
  p.LineTo(Fx(l, b));
  p.Close();
}
uint32_t Grey(uint32_t c) { return ((38 * (c >> 16 & 255) + 76 * (c >> 8 & 255) + 14 * (c & 255)) >> 7) * 0x010101u; }

#if ZV_DDI_RASTER  // paths need the rasteriser, which the 32-bit build has not

// A filled rectangle covers exactly its pixels, cut to the clip; on a grey
// bitmap the brush is its grey level. Nested squares of one direction: the
// alternate rule leaves the inner one open, the winding rule fills it.
TEST(EngPaths, FillsFollowTheFillRuleUnderTheClip) {
  for (ULONG format : {BMF_24BPP, BMF_8BPP}) {
    SCOPED_TRACE(format == BMF_8BPP ? "8 bits" : "24 bits");
    const uint32_t red = format == BMF_8BPP ? Grey(0xFF0000) : 0xFF0000;
    Bitmap b(30, 30, format);
    zv::ddi::Path rect;
    Box(rect, 2, 3, 8, 6);
    zv::ddi::Clip clip = zv::ddi::Clip::Rect(RECTL{4, 0, 30, 30}, 1);
    zv::ddi::Brush brush(0xFF0000);
    ASSERT_TRUE(EngFillPath(b.so, &rect, &clip, &brush, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    EXPECT_EQ(b.Picture(0, 2, 10, 7, {{red, '#'}, {0xFFFFFF, '.'}}),
              "..........\n"
              "....####..\n"
              "....####..\n"
              "....####..\n"
              "..........\n");
  }
  for (bool winding : {false, true}) {
    Bitmap b(30, 30, BMF_24BPP);
    zv::ddi::Path nested;
    Box(nested, 10, 10, 20, 20);
    Box(nested, 13, 13, 17, 17);
    zv::ddi::Brush blue(0x0000FF);
    ASSERT_TRUE(EngFillPath(b.so, &nested, nullptr, &blue, nullptr, 0x0D0D, winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
    EXPECT_EQ(b.At(11, 11), 0x0000FFu);
    EXPECT_EQ(b.At(15, 15), winding ? 0x0000FFu : 0xFFFFFFu);
    EXPECT_EQ(b.At(20, 20), 0xFFFFFFu);
  }
}

// Under every mix a solid fill is the mix of the brush and each destination
// pixel, worked out per pixel here from the binary raster operations; pixels
// outside the shape keep their colours. The destination holds varied colours
// (grey levels on the 8-bit bitmap), the shape's rows cross eight-pixel
// words of the rasteriser's coverage and a clip of two pieces cuts it.
TEST(EngPaths, SolidFillsUnderEveryMixCombineBrushAndDestination) {
  auto mixed = [](int rop2, uint32_t p, uint32_t d) -> uint32_t {
    switch (rop2) {
      case 1: return 0;
      case 2: return ~(p | d);
      case 3: return ~p & d;
      case 4: return ~p;
      case 5: return p & ~d;
      case 6: return ~d;
      case 7: return p ^ d;
      case 8: return ~(p & d);
      case 9: return p & d;
      case 10: return ~(p ^ d);
      case 11: return d;
      case 12: return ~p | d;
      case 13: return p;
      case 14: return p | ~d;
      case 15: return p | d;
      default: return ~0u;
    }
  };
  constexpr LONG kW = 48, kH = 9;
  for (ULONG format : {BMF_24BPP, BMF_8BPP}) {
    SCOPED_TRACE(format == BMF_8BPP ? "8 bits" : "24 bits");
    for (int rop2 = 1; rop2 <= 16; ++rop2) {
      SCOPED_TRACE("mix " + std::to_string(rop2));
      Bitmap b(kW, kH, format);
      std::mt19937 rnd{uint32_t(rop2)};
      std::vector<uint32_t> before(size_t(kW) * kH);
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) {
          uint8_t* r = static_cast<uint8_t*>(b.so->pvScan0) + ptrdiff_t(y) * b.so->lDelta;
          const uint32_t c = rnd() & 0xFFFFFF;
          if (format == BMF_8BPP) r[x] = uint8_t(c);
          else r[3 * x] = uint8_t(c), r[3 * x + 1] = uint8_t(c >> 8), r[3 * x + 2] = uint8_t(c >> 16);
          before[size_t(y) * kW + x] = b.At(x, y);
        }
      zv::ddi::Path rect;
      Box(rect, 3, 1, 45, 8);
      zv::ddi::Clip clip = zv::ddi::Clip::Region({RECTL{0, 0, 20, 2}, RECTL{0, 2, 20, kH}, RECTL{21, 2, kW, kH}}, 1);
      zv::ddi::Brush brush(0x3A9C5E);
      const uint32_t pen = format == BMF_8BPP ? Grey(0x3A9C5E) : 0x3A9C5E;
      const MIX mix = MIX(rop2 | rop2 << 8);
      ASSERT_TRUE(EngFillPath(b.so, &rect, &clip, &brush, nullptr, mix, FP_ALTERNATEMODE));
      int differ = 0;
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) {
          const bool inside = x >= 3 && x < 45 && y >= 1 && y < 8 && (x < 20 || (x >= 21 && y >= 2));
          const uint32_t d = before[size_t(y) * kW + x];
          const uint32_t want = inside ? mixed(rop2, pen, d) & 0xFFFFFF : d;
          differ += b.At(x, y) != want;
        }
      EXPECT_EQ(differ, 0);
    }
  }
}

// A geometric pen's width goes through the transform (2 x 2 = 4 pixels):
// a butt-capped line from x 4 to 12 on y 5 covers rows 3-6; the mix XOR
// (R2_XORPEN) turns white under a red pen into cyan. Stroke and fill: the
// fill first, the stroke over it.
TEST(EngPaths, StrokesTakeTheTransformedPenAndTheMix) {
  Bitmap b(16, 10, BMF_24BPP);
  zv::ddi::Path line;
  line.MoveTo(Fx(4, 5));
  line.LineTo(Fx(12, 5));
  zv::ddi::Xform scale(XFORML{2, 0, 0, 2, 0, 0});
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.iEndCap = ENDCAP_BUTT;
  la.iJoin = JOIN_MITER;
  la.elWidth.e = 2;
  la.eMiterLimit = 10;
  zv::ddi::Brush red(0xFF0000);
  ASSERT_TRUE(EngStrokePath(b.so, &line, nullptr, &scale, &red, nullptr, &la, 0x0707));
  EXPECT_EQ(b.Picture(2, 2, 14, 8, {{0x00FFFF, 'c'}, {0xFFFFFF, '.'}}),
            "............\n"
            "..cccccccc..\n"
            "..cccccccc..\n"
            "..cccccccc..\n"
            "..cccccccc..\n"
            "............\n");

  Bitmap both(16, 16, BMF_24BPP);
  zv::ddi::Path square;
  Box(square, 3, 3, 13, 13);
  LINEATTRS thin{};
  thin.fl = LA_GEOMETRIC;
  thin.iEndCap = ENDCAP_BUTT;
  thin.iJoin = JOIN_MITER;
  thin.elWidth.e = 2;
  thin.eMiterLimit = 10;
  zv::ddi::Xform identity;
  zv::ddi::Brush black(0x000000), green(0x00FF00);
  ASSERT_TRUE(EngStrokeAndFillPath(both.so, &square, nullptr, &identity, &black, &thin, &green, nullptr, 0x0D0D,
                                   FP_ALTERNATEMODE));
  EXPECT_EQ(both.At(8, 8), 0x00FF00u);   // inside
  EXPECT_EQ(both.At(8, 3), 0x000000u);   // on the edge: the stroke over the fill
  EXPECT_EQ(both.At(8, 2), 0x000000u);   // the pen's outer half
  EXPECT_EQ(both.At(8, 1), 0xFFFFFFu);   // outside
}

// Pixel (x, y) is painted when the point (x, y) lies in the shape, as the
// engines paint the same path: a butt-capped line of width w along y = 10
// covers the rows 10 - w/2 <= y < 10 + w/2 (odd widths centred on row 10,
// even ones one row more above), and x 4 to 20 the columns 4 to 19; the
// same turned for a vertical line.
TEST(EngPaths, GeometricPensCoverTheRowsOfTheirWidthAboutTheLine) {
  for (int width = 1; width <= 7; ++width) {
    for (bool vertical : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (vertical ? ", vertical" : ", horizontal"));
      Bitmap b(24, 24, BMF_24BPP);
      zv::ddi::Path line;
      line.MoveTo(vertical ? Fx(10, 4) : Fx(4, 10));
      line.LineTo(vertical ? Fx(10, 20) : Fx(20, 10));
      zv::ddi::Xform identity;
      LINEATTRS la{};
      la.fl = LA_GEOMETRIC;
      la.iEndCap = ENDCAP_BUTT;
      la.iJoin = JOIN_MITER;
      la.elWidth.e = float(width);
      la.eMiterLimit = 10;
      zv::ddi::Brush black(0x000000);
      ASSERT_TRUE(EngStrokePath(b.so, &line, nullptr, &identity, &black, nullptr, &la, 0x0D0D));
      const int first = 10 - width / 2, last = 10 + (width - 1) / 2;  // across the line
      for (LONG y = 0; y < 24; ++y)
        for (LONG x = 0; x < 24; ++x) {
          const LONG along = vertical ? y : x, across = vertical ? x : y;
          const bool in = along >= 4 && along < 20 && across >= first && across <= last;
          ASSERT_EQ(b.At(x, y), in ? 0x000000u : 0xFFFFFFu) << x << "," << y;
        }
    }
  }
}

// A path filled in bands (the band's bitmap, the path moved by the band's
// origin, as the banding mode draws) paints the pixels of the path filled
// in one piece wherever the bands' edges fall: glyph-like outlines (an "N"
// with slanted strokes, an "o" of Beziers) at fractions of a pixel, in
// bands of 64 columns and of 64 rows whose first edge moves through 64
// places.
TEST(EngPaths, FillsInBandsAreTheFillInOnePieceWhereverTheBandsFall) {
  constexpr LONG kW = 150, kH = 120, kBand = 64;
  // The outlines moved by (-dx, -dy) pixels.
  auto outlines = [](LONG dx, LONG dy) {
    auto at = [&](double x, double y) { return POINTFIX{FIX(std::lround(x * 16)) - dx * 16, FIX(std::lround(y * 16)) - dy * 16}; };
    zv::ddi::Path p;
    const double n[][2] = {{20.3125, 10},   {25.5, 10},   {70.25, 90.0625}, {70.25, 10},  {75.4375, 10},
                           {75.4375, 100}, {70.1875, 100}, {25.5, 19.9375}, {25.5, 100}, {20.3125, 100}};
    p.MoveTo(at(n[0][0], n[0][1]));
    for (int i = 1; i < 10; ++i) p.LineTo(at(n[i][0], n[i][1]));
    p.Close();
    p.MoveTo(at(110.5, 30.25));
    p.BezierTo(at(131.75, 30.25), at(140.0625, 50), at(140.0625, 70.5));
    p.BezierTo(at(140.0625, 91), at(131.75, 110.8125), at(110.5, 110.8125));
    p.BezierTo(at(89.25, 110.8125), at(81.125, 91), at(81.125, 70.5));
    p.BezierTo(at(81.125, 50), at(89.25, 30.25), at(110.5, 30.25));
    p.Close();
    p.MoveTo(at(110.5, 40.125));
    p.BezierTo(at(97.3125, 40.125), at(92.0625, 55), at(92.0625, 70.5));
    p.BezierTo(at(92.0625, 86), at(97.3125, 100.9375), at(110.5, 100.9375));
    p.BezierTo(at(123.6875, 100.9375), at(129.125, 86), at(129.125, 70.5));
    p.BezierTo(at(129.125, 55), at(123.6875, 40.125), at(110.5, 40.125));
    p.Close();
    return p;
  };
  zv::ddi::Brush black(0x000000);
  Bitmap whole(kW, kH, BMF_24BPP);
  zv::ddi::Path all = outlines(0, 0);
  ASSERT_TRUE(EngFillPath(whole.so, &all, nullptr, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  for (bool columns : {true, false}) {
    for (LONG shift = 0; shift < kBand; ++shift) {
      std::vector<uint32_t> page(size_t(kW) * kH, 0xFFFFFF);
      for (LONG edge = shift - kBand; edge < (columns ? kW : kH); edge += kBand) {
        Bitmap band(columns ? kBand : kW, columns ? kH : kBand, BMF_24BPP);
        zv::ddi::Path moved = outlines(columns ? edge : 0, columns ? 0 : edge);
        ASSERT_TRUE(EngFillPath(band.so, &moved, nullptr, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE));
        for (LONG y = 0; y < band.so->sizlBitmap.cy; ++y)
          for (LONG x = 0; x < band.so->sizlBitmap.cx; ++x) {
            const LONG px = columns ? x + edge : x, py = columns ? y : y + edge;
            if (px >= 0 && px < kW && py >= 0 && py < kH) page[size_t(py) * kW + px] = band.At(x, y);
          }
      }
      int differ = 0;
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) differ += page[size_t(y) * kW + x] != whole.At(x, y);
      EXPECT_EQ(differ, 0) << (columns ? "columns" : "rows") << " from " << shift;
    }
  }
}

// The rasteriser hands its pixels as the bands BandRects makes of their
// rows' runs: rows of equal runs grow one band, a row of other runs or
// after an empty row starts one. Two boxes side by side (a band of two
// rectangles), the same boxes again below an empty row, a diamond with a
// hole and a slanted stroke (runs changing every row), whole and in limits
// of 64 columns and of 64 rows.
TEST(EngPaths, RasterisedPathsAreTheBandsOfTheirRows) {
  zv::ddi::Path shapes;
  Box(shapes, 2, 2, 10, 12);
  Box(shapes, 14, 2, 20, 12);
  Box(shapes, 2, 13, 10, 20);
  Box(shapes, 14, 13, 20, 20);
  Box(shapes, 30, 50, 34, 54);
  shapes.MoveTo(Fx(110, 30));  // a diamond
  shapes.LineTo(Fx(140, 70));
  shapes.LineTo(Fx(110, 111));
  shapes.LineTo(Fx(81, 70));
  shapes.Close();
  Box(shapes, 100, 60, 120, 80);  // a hole in it (even-odd)
  zv::ddi::Path line;
  line.MoveTo(POINTFIX{40 * 16 + 5, 100 * 16});
  line.LineTo(POINTFIX{170 * 16, 5 * 16 + 9});
  zv::gdi::StrokeStyle pen;
  pen.width = 7;
  pen.cap = ENDCAP_BUTT;
  int cases = 0;
  for (const zv::ddi::Path* p : {&shapes, &line})
    for (int limitKind = 0; limitKind < 3; ++limitKind)
      for (LONG edge = -30; edge < 180; edge += limitKind ? 37 : 1000) {
        const RECTL limit = limitKind == 1 ? RECTL{edge, -5, edge + 64, 200} : RECTL{-5, edge, 200, edge + 64};
        std::vector<RECT> out;
        ASSERT_TRUE(zv::gdi::RasterizePath(*p, false, p == &line ? &pen : nullptr, &out, limitKind ? &limit : nullptr));
        std::vector<RECTL> rows;
        for (const RECT& r : out)
          for (LONG y = r.top; y < r.bottom; ++y) rows.push_back(RECTL{r.left, y, r.right, y + 1});
        const std::vector<RECTL> want = zv::ddi::BandRects(rows);
        ASSERT_EQ(want.size(), out.size()) << "limit " << limitKind << " at " << edge;
        for (size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(want[i].left, out[i].left) << i;
          EXPECT_EQ(want[i].top, out[i].top) << i;
          EXPECT_EQ(want[i].right, out[i].right) << i;
          EXPECT_EQ(want[i].bottom, out[i].bottom) << i;
        }
        cases += !out.empty();
      }
  EXPECT_GT(cases, 12);
  // The boxes: the two side by side are one band of two rectangles 10 rows
  // high; the pair below the empty row 12 is a band of its own.
  std::vector<RECT> out;
  ASSERT_TRUE(zv::gdi::RasterizePath(shapes, false, nullptr, &out, nullptr));
  ASSERT_GE(out.size(), 4u);
  const std::array<std::array<LONG, 4>, 4> boxes{{{2, 2, 10, 12}, {14, 2, 20, 12}, {2, 13, 10, 20}, {14, 13, 20, 20}}};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(boxes[i], (std::array<LONG, 4>{out[i].left, out[i].top, out[i].right, out[i].bottom})) << i;
}

// A filled rectangle along the axes is rasterised without cairo: its pixels
// are the ones cairo gives the same rectangle drawn with a fifth point on
// its top side (which cairo draws), for every sixteenth of a pixel of each
// side, above and left of the origin too, sides under one pixel apart, both
// directions, the first corner repeated or not, and in limits that cut it.
TEST(EngPaths, RectanglesAlongTheAxesAreThePixelsCairoGives) {
  auto pixels = [](const std::vector<RECT>& bands) {
    std::set<std::pair<LONG, LONG>> set;
    for (const RECT& r : bands)
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) set.insert({x, y});
    return set;
  };
  const RECTL limits[] = {{-1000, -1000, 1000, 1000}, {5, -1000, 69, 1000}, {-1000, -22, 1000, 42}};
  int compared = 0;
  for (const LONG at : {3, -9})
    for (int across = 0; across < 2; ++across)
      for (FIX a = 0; a < 16; ++a)
        for (FIX b = 0; b < 16; ++b)
          for (const LONG size : {0, 1, 7}) {
            // The sides moved by sixteenths: across, the left and right; else the top and bottom.
            const FIX l = at * 16 + (across ? a : 5), r = (at + size) * 16 + (across ? b : 11);
            const FIX t = -at * 16 + (across ? 3 : a), bt = (-at + size) * 16 + (across ? 14 : b);
            if (r <= l || bt <= t) continue;
            const bool reversed = (a + b) % 2 == 1, repeated = (a + b) % 4 < 2;
            zv::ddi::Path box, drawn;
            const POINTFIX c[4] = {{l, t}, {r, t}, {r, bt}, {l, bt}};
            const int order[4] = {0, reversed ? 3 : 1, 2, reversed ? 1 : 3};
            box.MoveTo(c[order[0]]);
            for (int k = 1; k < 4; ++k) box.LineTo(c[order[k]]);
            if (repeated) box.LineTo(c[0]);
            box.Close();
            drawn.MoveTo(c[0]);
            drawn.LineTo(POINTFIX{(l + r) / 2, t});
            for (int k = 1; k < 4; ++k) drawn.LineTo(c[k]);
            drawn.Close();
            for (const RECTL& limit : limits) {
              std::vector<RECT> fast, slow;
              ASSERT_TRUE(zv::gdi::RasterizePath(box, (a & 1) != 0, nullptr, &fast, &limit));
              ASSERT_TRUE(zv::gdi::RasterizePath(drawn, (a & 1) != 0, nullptr, &slow, &limit));
              EXPECT_EQ(pixels(slow), pixels(fast)) << l << " " << t << " " << r << " " << bt << " in " << limit.left;
              ASSERT_LE(fast.size(), 1u);
              ++compared;
            }
          }
  EXPECT_GT(compared, 4000);
}

// Strokes drawn in bands are the strokes drawn in one piece wherever the
// bands' edges fall: long slanted lines of widths 1, 8 and 30 (flat caps),
// Bezier curves 6 wide (round joins and caps), a zigzag with miter joins
// and square caps and a spike with a long miter, in bands of 64 columns as tall as the page (the
// rasteriser takes only the rows a band's piece of a stroke reaches) and
// of 64 rows, whose first edge moves through 16 places.
TEST(EngPaths, StrokesInBandsAreTheStrokesInOnePieceWhereverTheBandsFall) {
  constexpr LONG kW = 400, kH = 220, kBand = 64;
  struct Stroke {
    std::vector<std::array<double, 2>> points;
    bool bezier;
    float width;
    ULONG cap, join;
  };
  const std::vector<Stroke> strokes = {
      {{{10.25, 20}, {290.5, 60.0625}}, false, 1, ENDCAP_BUTT, JOIN_MITER},
      {{{12, 40.5}, {288.0625, 110}}, false, 8, ENDCAP_BUTT, JOIN_MITER},
      {{{15.5, 70}, {285, 170.25}}, false, 30, ENDCAP_BUTT, JOIN_MITER},
      {{{20, 200}, {100.5, 120}, {200, 230}, {280.25, 150.5}}, true, 6, ENDCAP_ROUND, JOIN_ROUND},
      {{{30, 10}, {90.0625, 60}, {150, 12.5}, {210.5, 58}, {270, 14}}, false, 5, ENDCAP_SQUARE, JOIN_MITER},
      // A spike whose miter (9.1 times half the width) reaches 23 pixels below its corner.
      {{{340, 20}, {351, 120}, {362, 20}}, false, 5, ENDCAP_BUTT, JOIN_MITER},
  };
  auto paths = [&](LONG dx, LONG dy) {
    std::vector<zv::ddi::Path> out(strokes.size());
    for (size_t k = 0; k < strokes.size(); ++k) {
      auto at = [&](const std::array<double, 2>& q) {
        return POINTFIX{FIX(std::lround(q[0] * 16)) - dx * 16, FIX(std::lround(q[1] * 16)) - dy * 16};
      };
      const auto& pts = strokes[k].points;
      out[k].MoveTo(at(pts[0]));
      if (strokes[k].bezier)
        out[k].BezierTo(at(pts[1]), at(pts[2]), at(pts[3]));
      else
        for (size_t i = 1; i < pts.size(); ++i) out[k].LineTo(at(pts[i]));
    }
    return out;
  };
  auto draw = [&](SURFOBJ* so, std::vector<zv::ddi::Path>& ps) {
    zv::ddi::Xform identity;
    zv::ddi::Brush black(0x000000);
    for (size_t k = 0; k < ps.size(); ++k) {
      LINEATTRS la{};
      la.fl = LA_GEOMETRIC;
      la.iEndCap = strokes[k].cap;
      la.iJoin = strokes[k].join;
      la.elWidth.e = strokes[k].width;
      la.eMiterLimit = 10;
      if (!EngStrokePath(so, &ps[k], nullptr, &identity, &black, nullptr, &la, 0x0D0D)) return false;
    }
    return true;
  };
  Bitmap whole(kW, kH, BMF_24BPP);
  std::vector<zv::ddi::Path> all = paths(0, 0);
  ASSERT_TRUE(draw(whole.so, all));
  int tip = 0;  // the spike's miter below its corner's pen
  for (LONG y = 130; y < 150; ++y) tip += whole.At(351, y) == 0;
  EXPECT_GT(tip, 5);
  // The 30-wide line's flat cap reaches left of its first point (15.5, 70)
  // to (10.3, 84.1): a stroke in one piece is cut by nothing either.
  EXPECT_EQ(whole.At(11, 83), 0u);
  EXPECT_EQ(whole.At(9, 84), 0xFFFFFFu);
  for (bool columns : {true, false}) {
    for (LONG shift = 0; shift < kBand; shift += 4) {
      std::vector<uint32_t> page(size_t(kW) * kH, 0xFFFFFF);
      for (LONG edge = shift - kBand; edge < (columns ? kW : kH); edge += kBand) {
        Bitmap band(columns ? kBand : kW, columns ? kH : kBand, BMF_24BPP);
        std::vector<zv::ddi::Path> moved = paths(columns ? edge : 0, columns ? 0 : edge);
        ASSERT_TRUE(draw(band.so, moved));
        for (LONG y = 0; y < band.so->sizlBitmap.cy; ++y)
          for (LONG x = 0; x < band.so->sizlBitmap.cx; ++x) {
            const LONG px = columns ? x + edge : x, py = columns ? y : y + edge;
            if (px >= 0 && px < kW && py >= 0 && py < kH) page[size_t(py) * kW + px] = band.At(x, y);
          }
      }
      int differ = 0, black = 0;
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) {
          differ += page[size_t(y) * kW + x] != whole.At(x, y);
          black += whole.At(x, y) == 0;
        }
      EXPECT_EQ(differ, 0) << (columns ? "columns" : "rows") << " from " << shift;
      EXPECT_GT(black, 10000);
    }
  }
}

// Paths of a page's bands rasterised once in whole (a page scope) hand each
// band the rectangles the path rasterised for that band alone gives.
// Strokes of widths 1, 3 and 12, flat, square and round caps, miter, bevel
// and round joins, dashes, Bezier curves, a closed figure, a spike with a
// long miter, rules along the rows and the columns and lines all but down
// the columns (their caps all but along the rows); fills of a star under both rules, a curved outline with a
// hole and a sliver; each crossing about 1, 2 or 5 band edges, in bands of
// 64 and of 37 columns the page's height and of rows the page's width,
// their first edge at odd and even places. Each path is drawn a second time
// moved by whole pixels, which finds the first one's raster; a line whose
// box is too large to hold is rasterised for each band.
TEST(EngPaths, PathsRasterisedOnceForAPageAreThePathsOfEachBand) {
  constexpr LONG kW = 700, kH = 420;
  enum Kind { kStroke, kWinding, kAlternate };
  struct Shape {
    Kind kind;
    std::vector<std::vector<std::array<double, 2>>> figures;  // a fill's figures are closed
    bool bezier, closed;
    double width;
    int cap, join;
    std::vector<double> dashes;
  };
  const std::vector<Shape> shapes = {
      {kStroke, {{{40.25, 20}, {80.5, 31.0625}}}, false, false, 1, ENDCAP_BUTT, JOIN_MITER, {}},
      {kStroke, {{{30, 60.5}, {150.0625, 85}}}, false, false, 3, ENDCAP_SQUARE, JOIN_MITER, {}},
      {kStroke, {{{20.5, 100}, {350, 170.25}}}, false, false, 12, ENDCAP_BUTT, JOIN_ROUND, {}},
      {kStroke, {{{25, 380}, {300.5, 190}, {480, 400}, {620.25, 230.5}}}, true, false, 6, ENDCAP_ROUND, JOIN_ROUND, {}},
      {kStroke, {{{15, 300}, {200, 120.5}, {300, 410}, {335.75, 280}}}, true, false, 1, ENDCAP_BUTT, JOIN_BEVEL, {}},
      {kStroke, {{{30, 10}, {90.0625, 60}, {150, 12.5}, {210.5, 58}, {270, 14}}}, false, false, 3, ENDCAP_SQUARE,
       JOIN_MITER, {}},
      {kStroke, {{{380, 40}, {520, 60}, {470.5, 150}, {400, 130.25}}}, false, true, 12, ENDCAP_ROUND, JOIN_BEVEL, {}},
      {kStroke, {{{20, 230}, {690, 260.5}}}, false, false, 3, ENDCAP_BUTT, JOIN_ROUND, {9, 4, 1, 4}},
      {kStroke, {{{100, 300}, {160, 280}, {230, 405}}}, false, false, 12, ENDCAP_SQUARE, JOIN_MITER, {20, 7}},
      {kStroke, {{{60, 330}, {110, 390.5}, {170, 330}, {230, 400.25}}}, true, false, 1, ENDCAP_ROUND, JOIN_ROUND, {3, 3}},
      // A spike whose miter reaches 23 pixels below its corner.
      {kStroke, {{{640, 20}, {651, 120}, {662, 20}}}, false, false, 5, ENDCAP_BUTT, JOIN_MITER, {}},
      // A rule along the rows and one down the columns.
      {kStroke, {{{10.5, 205}, {690, 205}}}, false, false, 3, ENDCAP_BUTT, JOIN_MITER, {5, 2}},
      {kStroke, {{{333.5, 5}, {333.5, 415}}}, false, false, 12, ENDCAP_SQUARE, JOIN_MITER, {}},
      // Lines all but down the columns, their flat caps all but along the rows.
      {kStroke, {{{200, 12}, {200.0625, 400}}}, false, false, 12, ENDCAP_BUTT, JOIN_MITER, {}},
      {kStroke, {{{450.25, 407}, {450, 180}}}, false, false, 30, ENDCAP_SQUARE, JOIN_MITER, {}},
      // Five-pointed stars: the pentagon's points taken every second one.
      {kWinding, {{{250, 200.5}, {367.5, 362}, {60, 262}, {440, 262.25}, {132.5, 362}}}, false, true, 0, 0, 0, {}},
      {kAlternate, {{{250, 200.5}, {367.5, 362}, {60, 262}, {440, 262.25}, {132.5, 362}}}, false, true, 0, 0, 0, {}},
      // An outline of curves with a hole in it, and a sliver under a pixel high.
      {kAlternate,
       {{{300, 20}, {420, 10.5}, {500, 90}, {380, 120}, {340, 130}, {250, 100.25}, {300, 20}},
        {{340, 50}, {380, 50}, {380.5, 80}, {340, 80}, {340, 50}}},
       true, true, 0, 0, 0, {}},
      {kWinding, {{{10, 150.25}, {600.5, 152}, {600, 152.75}}}, false, true, 0, 0, 0, {}},
      // A box of 5,000 x 5,000 pixels: too large to hold.
      {kStroke, {{{-2000, -2000}, {3000, 3000}}}, false, false, 1, ENDCAP_BUTT, JOIN_MITER, {}},
  };
  auto path = [&](const Shape& s, LONG dx, LONG dy) {
    zv::ddi::Path p;
    auto at = [&](const std::array<double, 2>& q) {
      return POINTFIX{FIX(std::lround(q[0] * 16)) + dx * 16, FIX(std::lround(q[1] * 16)) + dy * 16};
    };
    for (const auto& f : s.figures) {
      p.MoveTo(at(f[0]));
      if (s.bezier && f.size() % 3 == 1)
        for (size_t i = 1; i + 2 < f.size(); i += 3) p.BezierTo(at(f[i]), at(f[i + 1]), at(f[i + 2]));
      else
        for (size_t i = 1; i < f.size(); ++i) p.LineTo(at(f[i]));
      if (s.closed) p.Close();
    }
    return p;
  };
  auto pen = [](const Shape& s) {
    zv::gdi::StrokeStyle st;
    st.width = s.width;
    st.cap = s.cap;
    st.join = s.join;
    st.miterLimit = 10;
    st.dashes = s.dashes;
    return st;
  };
  auto same = [](const std::vector<RECT>& a, const std::vector<RECT>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
        return false;
    return true;
  };
  int drawn = 0;
  for (bool columns : {true, false})
    for (LONG band : {64, 37})
      for (LONG shift : {0, 1, 3, 30, 63}) {
        zv::gdi::RasterPageScope scope;
        for (LONG edge = shift - band; edge < (columns ? kW : kH); edge += band) {
          const RECTL limit = columns ? RECTL{0, 0, band, kH} : RECTL{0, 0, kW, band};
          const LONG bx = columns ? edge : 0, by = columns ? 0 : edge;
          for (size_t k = 0; k < shapes.size(); ++k)
            for (const auto& [dx, dy] : {std::pair<LONG, LONG>{0, 0}, {5, -11}}) {
              const zv::ddi::Path moved = path(shapes[k], dx - bx, dy - by);
              const zv::gdi::StrokeStyle st = pen(shapes[k]);
              const zv::gdi::StrokeStyle* stroke = shapes[k].kind == kStroke ? &st : nullptr;
              const bool winding = shapes[k].kind == kWinding;
              std::vector<RECT> held, alone;
              ASSERT_TRUE(zv::gdi::RasterizePath(moved, winding, stroke, &held, &limit));
              // The same path without the store: another thread's call.
              bool ok = false;
              std::thread([&] { ok = zv::gdi::RasterizePath(moved, winding, stroke, &alone, &limit); }).join();
              ASSERT_TRUE(ok);
              EXPECT_TRUE(same(held, alone)) << "shape " << k << (columns ? " columns " : " rows ") << band
                                             << " from " << shift << " at " << edge << " moved " << dx;
              drawn += !held.empty();
            }
        }
        // Bands of rows are cut at their top and bottom only: every path
        // but the large one is held. Bands of columns are cut at their
        // sides too, and paths whose edges there run flat along the rows
        // are rasterised for each band (the stars' near-flat edges, the
        // curves' crests, round ends, corners): the rest are held.
        if (columns)
          EXPECT_GE(scope.PathsHeld(), 10u) << band << " from " << shift;
        else
          EXPECT_EQ(scope.PathsHeld(), shapes.size() - 1) << band << " from " << shift;
      }
  EXPECT_GT(drawn, 2000);
}

// Random strokes and fills on bands of rows and of columns, each band drawing
// every path under one page store: every band's
// rectangles from the page's store are the rows of the whole path rasterised
// at once, or, where the cut at the band's sides could move a pixel, the
// band rasterised alone. (Cairo's rasterisation of a stroke cut to a band
// can differ from the whole path's by a pixel at a span's end, rarely: the
// count is printed.)
TEST(EngPaths, RandomPathsOnBandsAreTheWholePathsRows) {
  constexpr LONG kW = 700, kH = 420;
  std::mt19937 rng(getenv("ZV_SEED") ? unsigned(atoi(getenv("ZV_SEED"))) : 20261221u);
  const int kShapes = getenv("ZV_SHAPES") ? atoi(getenv("ZV_SHAPES")) : 300;
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  // Each rectangle as its rows' spans, moved by (dx, dy) and cut to [y0, y1).
  auto rows = [](const std::vector<RECT>& rects, LONG dx, LONG dy, LONG y0, LONG y1) {
    std::vector<std::array<LONG, 3>> spans;
    for (const RECT& r : rects)
      for (LONG y = std::max<LONG>(r.top + dy, y0); y < std::min<LONG>(r.bottom + dy, y1); ++y)
        spans.push_back({y, r.left + dx, r.right + dx});
    std::sort(spans.begin(), spans.end());
    return spans;
  };
  struct Shape {
    int kind;  // a stroke, a winding fill, an alternate fill
    bool bezier, closed;
    std::vector<POINTFIX> pts;
    zv::gdi::StrokeStyle pen;
    std::vector<RECT> whole;  // the whole path at once, kRoom from the page's corner
    zv::ddi::Path At(LONG dx, LONG dy) const {
      zv::ddi::Path p;
      auto at = [&](POINTFIX q) { return POINTFIX{q.x + dx * 16, q.y + dy * 16}; };
      p.MoveTo(at(pts[0]));
      if (bezier)
        for (size_t i = 1; i + 2 < pts.size(); i += 3) p.BezierTo(at(pts[i]), at(pts[i + 1]), at(pts[i + 2]));
      else
        for (size_t i = 1; i < pts.size(); ++i) p.LineTo(at(pts[i]));
      if (closed) p.Close();
      return p;
    }
    const zv::gdi::StrokeStyle* Stroke() const { return kind == 0 ? &pen : nullptr; }
  };
  // Room round the page for the bands that reach past it.
  constexpr LONG kRoom = 400;
  std::vector<Shape> shapes(static_cast<size_t>(kShapes));
  for (Shape& sh : shapes) {
    sh.kind = pick(3);
    sh.bezier = pick(3) == 0;
    const int points = sh.bezier ? (pick(2) ? 4 : 7) : 2 + pick(5);
    double x = uni(0, kW), y = uni(0, kH);
    for (int i = 0; i < points; ++i) {
      if (i > 0) {
        const int style = pick(4);
        if (style == 0) {  // all but along the rows
          x = uni(0, kW);
          y += uni(-3, 3);
        } else if (style == 1) {  // all but down the columns
          x += uni(-3, 3);
          y = uni(0, kH);
        } else {
          x = uni(-20, kW + 20);
          y = uni(-20, kH + 20);
        }
      }
      sh.pts.push_back(POINTFIX{FIX(std::lround(x * 16)), FIX(std::lround(y * 16))});
    }
    const double widths[] = {1, 1.5, 2, 3, 4.25, 6, 9, 12, 20, 30};
    const int caps[] = {ENDCAP_BUTT, ENDCAP_SQUARE, ENDCAP_ROUND};
    const int joins[] = {JOIN_MITER, JOIN_BEVEL, JOIN_ROUND};
    sh.pen.width = widths[pick(10)];
    sh.pen.cap = caps[pick(3)];
    sh.pen.join = joins[pick(3)];
    sh.pen.miterLimit = 10;
    if (pick(4) == 0) sh.pen.dashes = {uni(1, 20), uni(1, 10)};
    sh.closed = sh.kind != 0 || pick(4) == 0;
    // On another thread, which has no store.
    bool ok = false;
    const RECTL page{0, 0, kW + 2 * kRoom, kH + 2 * kRoom};
    std::thread([&] { ok = zv::gdi::RasterizePath(sh.At(kRoom, kRoom), sh.kind == 1, sh.Stroke(), &sh.whole, &page); })
        .join();
    ASSERT_TRUE(ok);
  }
  // As a page's bands are played: each band draws every path in turn, all
  // of them held by one page store.
  int failures = 0, drawn = 0, bands = 0, cutDiffers = 0, wholeRows = 0;
  for (bool columns : {false, true})
    for (LONG band : {64, 37}) {
      const LONG shift = LONG(pick(int(band)));
      zv::gdi::RasterPageScope scope;
      for (LONG edge = shift - band; edge < (columns ? kW : kH); edge += band)
        for (size_t k = 0; k < shapes.size(); ++k) {
          const Shape& sh = shapes[k];
          const RECTL limit = columns ? RECTL{0, 0, band, kH} : RECTL{0, 0, kW, band};
          const LONG bx = columns ? edge : 0, by = columns ? 0 : edge;
          const zv::ddi::Path moved = sh.At(-bx, -by);
          std::vector<RECT> held, alone;
          ASSERT_TRUE(zv::gdi::RasterizePath(moved, sh.kind == 1, sh.Stroke(), &held, &limit));
          bool ok = false;
          std::thread([&] { ok = zv::gdi::RasterizePath(moved, sh.kind == 1, sh.Stroke(), &alone, &limit); }).join();
          ASSERT_TRUE(ok);
          // The whole path's pixels within the band, in the band's places.
          std::vector<std::array<LONG, 3>> want;
          for (auto sp : rows(sh.whole, -bx - kRoom, -by - kRoom, 0, columns ? kH : band)) {
            sp[1] = std::max<LONG>(sp[1], 0);
            sp[2] = std::min<LONG>(sp[2], columns ? band : kW);
            if (sp[1] < sp[2]) want.push_back(sp);
          }
          const auto got = rows(held, 0, 0, 0, kH), cut = rows(alone, 0, 0, 0, kH);
          cutDiffers += cut != want;
          wholeRows += got == want;
          ++bands;
          if (got != want && got != cut && ++failures <= 5) {
            ADD_FAILURE() << "shape " << k << " kind " << sh.kind << (columns ? " columns " : " rows ") << band
                          << " from " << shift << " at " << edge;
          }
          drawn += !held.empty();
        }
      EXPECT_GT(scope.PathsHeld(), shapes.size() / 2) << (columns ? "columns " : "rows ") << band;
    }
  EXPECT_GT(drawn, 5000);
  // Most bands take the whole path's rows.
  EXPECT_GT(wholeRows, bands / 2);
  std::printf("%d bands (%d drawn on), %d of them the whole path's rows; the band alone differed from them in %d\n",
              bands, drawn, wholeRows, cutDiffers);
}

// A pattern brush fills from its origin; a path the module made through the
// pieces (a Bezier piece after lines) reads back whole.
// The services take a path the interface made as it stands while its
// pieces are unmade, and read it through its pieces once they are made: the
// pixels are the same either way, for fills under both rules and strokes
// (lines, a curve, a closed figure, in a band's limit and on the whole
// surface), and a point a module wrote into an enumerated piece is drawn
// where it was written.
TEST(EngPaths, PathsAsTheyStandDrawAsReadThroughTheirPieces) {
  auto shape = [](zv::ddi::Path& p) {
    p.MoveTo(POINTFIX{40, 30});
    p.LineTo(POINTFIX{400, 90});
    p.BezierTo(POINTFIX{520, 300}, POINTFIX{100, 500}, POINTFIX{300, 620});
    p.LineTo(POINTFIX{60, 380});
    p.Close();
    p.MoveTo(POINTFIX{600, 40});
    p.LineTo(POINTFIX{700, 600});
  };
  auto enumerate = [](zv::ddi::Path& p) {
    PATHOBJ_vEnumStart(&p);
    PATHDATA pd{};
    while (PATHOBJ_bEnum(&p, &pd)) {
    }
  };
  zv::ddi::Brush red(0xFF0000);
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.iJoin = JOIN_MITER;
  la.iEndCap = ENDCAP_SQUARE;
  la.elWidth.e = 5;
  la.eMiterLimit = 4;
  zv::ddi::Xform identity;
  for (int op = 0; op < 3; ++op)
    for (bool clipped : {false, true}) {
      SCOPED_TRACE(std::to_string(op) + (clipped ? " in a band" : ""));
      Bitmap a(50, 45, BMF_24BPP), b(50, 45, BMF_24BPP);
      zv::ddi::Clip band = zv::ddi::Clip::Rect(RECTL{11, 0, 27, 45}, 0);
      zv::ddi::Clip* clip = clipped ? &band : nullptr;
      zv::ddi::Path asItStands, enumerated;
      shape(asItStands);
      shape(enumerated);
      enumerate(enumerated);
      auto draw = [&](Bitmap& on, zv::ddi::Path& path) {
        if (op == 2) return EngStrokePath(on.so, &path, clip, &identity, &red, nullptr, &la, 0x0D0D);
        return EngFillPath(on.so, &path, clip, &red, nullptr, 0x0D0D, op ? FP_WINDINGMODE : FP_ALTERNATEMODE);
      };
      ASSERT_TRUE(draw(a, asItStands));
      ASSERT_TRUE(draw(b, enumerated));
      const std::vector<std::pair<uint32_t, char>> key = {{0xFF0000, '#'}, {0xFFFFFF, '.'}};
      EXPECT_EQ(a.Picture(0, 0, 50, 45, key), b.Picture(0, 0, 50, 45, key));
      EXPECT_NE(a.Picture(0, 0, 50, 45, key).find('#'), std::string::npos);
    }
  // A module writes the second sub-path's end far off in its piece: the
  // service draws the line to where it was written.
  Bitmap a(50, 45, BMF_24BPP), b(50, 45, BMF_24BPP);
  zv::ddi::Path written, moved;
  written.MoveTo(Fx(2, 2));
  written.LineTo(Fx(40, 2));
  moved.MoveTo(Fx(2, 2));
  moved.LineTo(Fx(40, 30));
  PATHOBJ_vEnumStart(&written);
  PATHDATA pd{};
  PATHOBJ_bEnum(&written, &pd);
  ASSERT_EQ(2u, pd.count);
  pd.pptfx[1] = Fx(40, 30);
  ASSERT_TRUE(EngStrokePath(a.so, &written, nullptr, &identity, &red, nullptr, &la, 0x0D0D));
  ASSERT_TRUE(EngStrokePath(b.so, &moved, nullptr, &identity, &red, nullptr, &la, 0x0D0D));
  const std::vector<std::pair<uint32_t, char>> key = {{0xFF0000, '#'}, {0xFFFFFF, '.'}};
  EXPECT_EQ(a.Picture(0, 0, 50, 45, key), b.Picture(0, 0, 50, 45, key));
}

TEST(EngPaths, PatternFillsAndPathsInPieces) {
  Bitmap b(12, 6, BMF_24BPP);
  zv::ddi::Path rect;
  Box(rect, 0, 0, 12, 6);
  zv::ddi::Brush stripes;
  auto tile = std::make_shared<zv::ddi::BrushTile>();
  tile->cx = 4;
  tile->cy = 1;
  tile->colours = {0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF};
  stripes.tile = tile;
  POINTL org{1, 0};
  ASSERT_TRUE(EngFillPath(b.so, &rect, nullptr, &stripes, &org, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(b.Picture(0, 0, 12, 1, {{0, '#'}, {0xFFFFFF, '.'}}), ".##..##..##.\n");

  // The same square as two pieces: lines, then a closing piece.
  Bitmap c(12, 12, BMF_24BPP);
  zv::ddi::Path pieces;
  pieces.AddPiece(PD_BEGINSUBPATH, {Fx(2, 2), Fx(10, 2), Fx(10, 10)});
  pieces.AddPiece(PD_ENDSUBPATH | PD_CLOSEFIGURE, {Fx(2, 10)});
  zv::ddi::Brush red(0xFF0000);
  ASSERT_TRUE(EngFillPath(c.so, &pieces, nullptr, &red, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(c.At(2, 2), 0xFF0000u);
  EXPECT_EQ(c.At(9, 9), 0xFF0000u);
  EXPECT_EQ(c.At(10, 10), 0xFFFFFFu);
  // Refusals: no path, no brush.
  SetLastError(0);
  EXPECT_FALSE(EngFillPath(c.so, nullptr, nullptr, &red, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EngFillPath(c.so, &pieces, nullptr, nullptr, nullptr, 0x0D0D, FP_ALTERNATEMODE));
}

#else

TEST(EngPaths, RefusedWithoutARasteriser) {
  Bitmap b(4, 4, BMF_24BPP);
  zv::ddi::Path rect;
  Box(rect, 0, 0, 2, 2);
  zv::ddi::Brush red(0xFF0000);
  SetLastError(0);
  EXPECT_FALSE(EngFillPath(b.so, &rect, nullptr, &red, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

#endif

// Text: a font whose glyph 1 is a 3 x 2 block with a hole and glyph 2 a
// 2 x 1 bar, placed at their positions; the opaque rectangle first in the
// opaque brush, then the glyphs and the extra rectangle in the fore brush,
// all cut to the clip. Glyphs handed out in batches of one.
TEST(EngText, GlyphsOpaqueAndExtraRectanglesUnderTheClip) {
  auto source = std::make_shared<zv::ddi::FunctionGlyphSource>();
  source->image = [](HGLYPH hg, zv::ddi::GlyphImage* g) {
    if (hg == 1) {
      g->origin = POINTL{0, -2};
      g->width = 3;
      g->height = 2;
      g->rows = {0xE0, 0xA0};  // ###, #.#
    } else if (hg == 2) {
      g->origin = POINTL{0, -1};
      g->width = 2;
      g->height = 1;
      g->rows = {0xC0};
    } else {
      return false;
    }
    g->advance = 4 * 16;
    return true;
  };
  IFIMETRICS base{};
  zv::ddi::Font font(source, zv::ddi::BuildIfiMetrics(base, u"Blocks"), XFORML{1, 0, 0, 1, 0, 0});
  for (ULONG format : {BMF_24BPP, BMF_8BPP}) {
    SCOPED_TRACE(format == BMF_8BPP ? "8 bits" : "24 bits");
    Bitmap b(14, 6, format);
    std::vector<GLYPHPOS> pos = {{1, nullptr, POINTL{1, 3}}, {2, nullptr, POINTL{5, 3}}, {1, nullptr, POINTL{9, 3}}};
    zv::ddi::Str str(pos, u"aba", 1);
    RECTL opaque{0, 0, 13, 4};
    RECTL extra[2] = {{1, 4, 12, 5}, {0, 0, 0, 0}};
    zv::ddi::Clip clip = zv::ddi::Clip::Rect(RECTL{0, 0, 11, 6}, 1);
    zv::ddi::Brush fore(0x000000), back(0x00FFFF);
    ASSERT_TRUE(EngTextOut(b.so, &str, &font, &clip, extra, &opaque, &fore, &back, nullptr, 0x0D0D));
    const uint32_t cyan = format == BMF_8BPP ? Grey(0x00FFFF) : 0x00FFFF;
    EXPECT_EQ(b.Picture(0, 0, 14, 6, {{0, '#'}, {cyan, 'o'}, {0xFFFFFF, '.'}}),
              "ooooooooooo...\n"
              "o###ooooo##...\n"
              "o#o#o##oo#o...\n"
              "ooooooooooo...\n"
              ".##########...\n"
              "..............\n");
  }
}


// Glyphs 1-24 pixels wide with random bits (set bits past the width among
// them, which draw nothing), placed so that they overlap, and the pixels
// they set counted one by one.
struct RandomGlyphs {
  struct Image {
    LONG width = 0, height = 0;
    std::vector<BYTE> rows;
  };
  RandomGlyphs() : random(11), images(24), source(std::make_shared<zv::ddi::FunctionGlyphSource>()) {
    for (size_t k = 0; k < images.size(); ++k) {
      Image& g = images[k];
      g.width = LONG(k + 1);
      g.height = 1 + LONG(random() % 5);
      g.rows.resize(size_t((g.width + 7) / 8 * g.height));
      for (BYTE& b : g.rows) b = BYTE(k % 3 == 0 ? 0xFF : random() & 0xFF);
    }
    source->image = [this](HGLYPH hg, zv::ddi::GlyphImage* g) {
      if (hg < 1 || hg > images.size()) return false;
      const Image& im = images[hg - 1];
      g->origin = POINTL{0, -im.height};
      g->width = im.width;
      g->height = im.height;
      g->rows = im.rows;
      g->advance = 16;
      return true;
    };
    IFIMETRICS base{};
    font = std::make_unique<zv::ddi::Font>(source, zv::ddi::BuildIfiMetrics(base, u"Random"), XFORML{1, 0, 0, 1, 0, 0});
    for (HGLYPH hg = 1; hg <= images.size(); ++hg)
      pos.push_back({hg, nullptr, POINTL{LONG(random() % 40), LONG(6 + random() % 6)}});
    // Images shown again elsewhere (a string's index finds an image's runs
    // once for all its places).
    for (int k = 0; k < 12; ++k)
      pos.push_back({HGLYPH(1 + random() % images.size()), nullptr, POINTL{LONG(random() % 40), LONG(6 + random() % 6)}});
    want.assign(12, std::vector<int>(64, 0));
    for (const GLYPHPOS& p : pos) {
      const Image& im = images[p.hg - 1];
      const LONG stride = (im.width + 7) / 8;
      for (LONG y = 0; y < im.height; ++y)
        for (LONG x = 0; x < im.width; ++x)
          if (im.rows[size_t(y * stride + x / 8)] & (0x80 >> (x % 8)))
            want[size_t(p.ptl.y - im.height + y)][size_t(p.ptl.x + x)] = 1;
    }
  }
  // The 64 x 12 picture of the set pixels inside the area.
  std::string Expected(const RECTL& area) const {
    std::string expected;
    for (LONG y = 0; y < 12; ++y) {
      for (LONG x = 0; x < 64; ++x)
        expected += want[size_t(y)][size_t(x)] && x >= area.left && x < area.right && y >= area.top && y < area.bottom
                        ? '#'
                        : '.';
      expected += '\n';
    }
    return expected;
  }
  std::mt19937 random;
  std::vector<Image> images;
  std::shared_ptr<zv::ddi::FunctionGlyphSource> source;
  std::unique_ptr<zv::ddi::Font> font;
  std::vector<GLYPHPOS> pos;
  std::vector<std::vector<int>> want;
};

// Glyph rows are read as runs of set bits across byte boundaries: the
// random glyphs drawn with an exclusive-or mix. Every pixel set in some
// glyph is inverted once, as the bits counted one by one give it.
TEST(EngText, GlyphRunsAcrossBytesAreTheirSetBitsPaintedOnce) {
  RandomGlyphs g;
  // The whole bitmap, and a clip that cuts glyphs (and leaves some wholly
  // outside).
  for (const RECTL area : {RECTL{0, 0, 64, 12}, RECTL{13, 3, 41, 9}}) {
    SCOPED_TRACE(area.left);
    Bitmap b(64, 12, BMF_24BPP);
    zv::ddi::Str str(g.pos, std::u16string(g.pos.size(), u'x'), 5);
    zv::ddi::Clip clip = zv::ddi::Clip::Rect(area, 1);
    zv::ddi::Brush fore(0xFFFFFF);
    ASSERT_TRUE(EngTextOut(b.so, &str, g.font.get(), &clip, nullptr, nullptr, &fore, nullptr, nullptr, 0x0707));
    EXPECT_EQ(b.Picture(0, 0, 64, 12, {{0, '#'}, {0xFFFFFF, '.'}}), g.Expected(area));
  }
}

// A string drawn band by band as the interface draws it: each band's
// string holds the positions moved by the band origin and the index shared
// by all bands (made by the first). Bands of 1-9 columns and of 1-5 rows,
// the exclusive-or mix (overlapping glyphs painted once) and the copy mix
// (painted as they come, in black and in a colour whose three bytes
// differ, on 24-bit and 8-bit bitmaps), each band's pixels put back in one
// picture, are the bits counted one by one; a band under a clip that cuts
// the string too. Bands of rows above and below the glyphs hold none of
// them.
TEST(EngText, AStringInBandsFindsItsGlyphsThroughItsIndex) {
  RandomGlyphs g;
  struct Ink {
    MIX mix;
    uint32_t colour;
  };
  // The glyphs' images from the font, or carried by the positions
  // themselves (the index finds the runs of those on its own).
  for (const ULONG format : {ULONG(BMF_24BPP), ULONG(BMF_8BPP)})
    for (const bool carried : {false, true})
      for (const bool columns : {true, false})
        for (const LONG size : {1, 3, 7, 9})
          for (const Ink ink : {Ink{0x0707, 0xFFFFFF}, Ink{0x0D0D, 0x000000}, Ink{0x0D0D, 0x3C5A96}})
            for (const RECTL area : {RECTL{0, 0, 64, 12}, RECTL{13, 3, 41, 9}}) {
              const MIX mix = ink.mix;
              // The exclusive-or of white with white makes black.
              const uint32_t set = mix == 0x0707 ? 0 : format == BMF_8BPP ? Grey(ink.colour) : ink.colour;
              SCOPED_TRACE(testing::Message() << (format == BMF_8BPP ? "8 bits, " : "") << (carried ? "carried, " : "")
                                              << (columns ? "columns " : "rows ") << size << " mix " << mix << " ink "
                                              << ink.colour << " left " << area.left);
              auto index = std::make_shared<zv::ddi::GlyphIndex>();
              std::vector<std::string> picture(12, std::string(64, '?'));
              const LONG step = columns ? size : std::min<LONG>(size, 5);
              for (LONG at = 0; at < (columns ? 64 : 12); at += step) {
                const LONG w = columns ? std::min<LONG>(step, 64 - at) : 64;
                const LONG h = columns ? 12 : std::min<LONG>(step, 12 - at);
                const POINTL origin{columns ? at : 0, columns ? 0 : at};
                Bitmap b(w, h, format);
                std::vector<GLYPHPOS> moved = g.pos;
                for (GLYPHPOS& p : moved) {
                  p.ptl = POINTL{p.ptl.x - origin.x, p.ptl.y - origin.y};
                  if (carried) p.pgdf = &g.font->Glyph(p.hg, FO_GLYPHBITS)->gdf;
                }
                zv::ddi::Str str(moved, std::u16string(moved.size(), u'x'));
                str.index = index;
                str.shift = POINTL{-origin.x, -origin.y};
                const RECTL cut{std::max<LONG>(area.left - origin.x, 0), std::max<LONG>(area.top - origin.y, 0),
                                std::min<LONG>(area.right - origin.x, w), std::min<LONG>(area.bottom - origin.y, h)};
                if (cut.left < cut.right && cut.top < cut.bottom) {
                  zv::ddi::Clip clip = zv::ddi::Clip::Rect(cut, 1);
                  zv::ddi::Brush fore(ink.colour);
                  ASSERT_TRUE(
                      EngTextOut(b.so, &str, g.font.get(), &clip, nullptr, nullptr, &fore, nullptr, nullptr, mix));
                }
                for (LONG y = 0; y < h; ++y)
                  for (LONG x = 0; x < w; ++x)
                    picture[size_t(origin.y + y)][size_t(origin.x + x)] =
                        b.At(x, y) == set ? '#' : b.At(x, y) == 0xFFFFFF ? '.' : '?';
              }
              std::string got;
              for (const std::string& row : picture) got += row + "\n";
              EXPECT_EQ(got, g.Expected(area));
              EXPECT_EQ(index->count, g.pos.size());
            }
}

}  // namespace
