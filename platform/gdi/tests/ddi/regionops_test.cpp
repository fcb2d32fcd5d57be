// Region arithmetic, clips of regions and paths, figures continued from the
// current position, the miter limit and the brush origin, on the band
// module's 90 x 70 page:
// every result is checked pixel by pixel against a predicate worked out from
// the shapes by hand, drawn straight and in bands of rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/brushorg.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/figures.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/regionops.h"
#include "platform/gdi/text.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/gdi/tests/ddi/test_machine.h"

namespace {

using PagePixelsFn = void (*)(std::vector<BYTE>*);
constexpr int kPageW = 90, kPageH = 70;

std::vector<RECT> Rects(HRGN r) {
  std::vector<RECT> v;
  EXPECT_TRUE(zv::RegionRects(r, &v));
  return v;
}

std::string Show(const std::vector<RECT>& v) {
  std::string s;
  for (const RECT& r : v)
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  return s;
}

// Two overlapping squares combined by every mode: the banded rectangles as
// worked out on paper.
TEST(RegionOps, CombinedSquaresAreBandedAsWorkedOut) {
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
  const struct {
    int mode;
    int kind;
    const char* rects;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, "(5,5,10,10)"},
      {RGN_OR, COMPLEXREGION, "(0,0,10,5)(0,5,15,10)(5,10,15,15)"},
      {RGN_XOR, COMPLEXREGION, "(0,0,10,5)(0,5,5,10)(10,5,15,10)(5,10,15,15)"},
      {RGN_DIFF, COMPLEXREGION, "(0,0,10,5)(0,5,5,10)"},
      {RGN_COPY, SIMPLEREGION, "(0,0,10,10)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.kind, CombineRgn(out, a, b, c.mode)) << c.mode;
    EXPECT_EQ(c.rects, Show(Rects(out))) << c.mode;
  }
  // Apart squares: nothing in common; their union keeps both, bands merged
  // where the spans agree.
  HRGN far = CreateRectRgn(20, 0, 30, 10);
  EXPECT_EQ(NULLREGION, CombineRgn(out, a, far, RGN_AND));
  EXPECT_EQ(COMPLEXREGION, CombineRgn(out, a, far, RGN_OR));
  EXPECT_EQ("(0,0,10,10)(20,0,30,10)", Show(Rects(out)));
  // A region combined with itself in place.
  EXPECT_EQ(NULLREGION, CombineRgn(a, a, a, RGN_XOR));
  EXPECT_EQ(RGN_ERROR, CombineRgn(out, b, far, 6));
  EXPECT_EQ(RGN_ERROR, CombineRgn(out, b, nullptr, RGN_OR));
  EXPECT_EQ(RGN_ERROR, CombineRgn(nullptr, b, far, RGN_OR));
#if ZV_DDI_RASTER
  // A ring of two squares, one inside the other: alternate leaves the hole,
  // winding (both drawn the same way round) fills it.
  const POINT ring[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
  const INT counts[] = {4, 4};
  HRGN holed = CreatePolyPolygonRgn(ring, counts, 2, ALTERNATE), full = CreatePolyPolygonRgn(ring, counts, 2, WINDING);
  ASSERT_TRUE(holed && full);
  EXPECT_EQ("(0,0,20,5)(0,5,5,15)(15,5,20,15)(0,15,20,20)", Show(Rects(holed)));
  EXPECT_EQ("(0,0,20,20)", Show(Rects(full)));
  const INT tooFew[] = {4, 2};
  EXPECT_EQ(nullptr, CreatePolyPolygonRgn(ring, tooFew, 2, ALTERNATE));
  DeleteObject(holed);
  DeleteObject(full);
#endif
  for (HRGN r : {a, b, out, far}) DeleteObject(r);
}

class ClipDrawing : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Band Driver";
  static constexpr const char16_t* kPrinter = u"ZV Band Printer";
  HMODULE held_ = nullptr;
  PagePixelsFn page_ = nullptr;

  void SetUp() override {
    ddi_test::FreshMachine();
    ASSERT_NO_FATAL_FAILURE(ddi_test::InstallTestDriver(kDriver, ZV_DDI_BAND_DRIVER, u"zvbanddrv.so"));
    ASSERT_NO_FATAL_FAILURE(ddi_test::AddNulPrinter(kPrinter, kDriver));
    held_ = LoadLibraryW((zv::spool::DriverFolderWindows(kDriver) + u"\\zvbanddrv.so").c_str());
    ASSERT_NE(nullptr, held_);
    page_ = reinterpret_cast<PagePixelsFn>(GetProcAddress(held_, "BandDriverPage"));
    ASSERT_TRUE(page_);
  }
  void TearDown() override {
    if (held_) FreeLibrary(held_);
  }
  // The page `draw` makes, drawn straight (mode 1) or in bands of rows (2).
  std::vector<BYTE> Draw(short mode, const std::function<void(HDC)>& draw) {
    std::vector<BYTE> b(sizeof(DEVMODEW), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(b.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmCopies = mode;
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, dm);
    EXPECT_NE(nullptr, dc);
    DOCINFOW di{sizeof(DOCINFOW), u"clips", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    EXPECT_GT(StartPage(dc), 0);
    draw(dc);
    EXPECT_EQ(1, EndPage(dc));
    std::vector<BYTE> page;
    page_(&page);
    EndDoc(dc);
    DeleteDC(dc);
    return page;
  }
  static COLORREF At(const std::vector<BYTE>& page, int x, int y) {
    const BYTE* p = &page[(size_t(y) * kPageW + x) * 3];
    return RGB(p[2], p[1], p[0]);
  }
  // Pixels where the page is red and the predicate says it is not, or the
  // other way round.
  static int Wrong(const std::vector<BYTE>& page, const std::function<bool(int, int)>& red) {
    if (page.size() != size_t(kPageW) * kPageH * 3) return -1;
    int wrong = 0;
    for (int y = 0; y < kPageH; ++y)
      for (int x = 0; x < kPageW; ++x) wrong += (At(page, x, y) == RGB(255, 0, 0)) != red(x, y);
    return wrong;
  }
  // The whole page filled red through the clip.
  static void FillPage(HDC dc) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, red), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Rectangle(dc, 0, 0, kPageW + 1, kPageH + 1));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(red);
  }
};

#if ZV_DDI_RASTER
// The clip of square A combined with square B by each mode, and B alone
// combined with no clip (the page): the red fill covers what the mode keeps.
TEST_F(ClipDrawing, RegionClipsCombineByEveryMode) {
  auto inA = [](int x, int y) { return x >= 10 && x < 50 && y >= 10 && y < 40; };
  auto inB = [](int x, int y) { return x >= 30 && x < 70 && y >= 25 && y < 60; };
  const struct {
    int mode;
    std::function<bool(bool, bool)> keep;
  } modes[] = {
      {RGN_AND, [](bool a, bool b) { return a && b; }},   {RGN_OR, [](bool a, bool b) { return a || b; }},
      {RGN_XOR, [](bool a, bool b) { return a != b; }},   {RGN_DIFF, [](bool a, bool b) { return a && !b; }},
      {RGN_COPY, [](bool, bool b) { return b; }},
  };
  for (short band : {1, 2})
    for (const auto& m : modes)
      for (bool startWithA : {true, false}) {
        SCOPED_TRACE("mode " + std::to_string(m.mode) + " band " + std::to_string(band) + (startWithA ? " A" : " page"));
        auto page = Draw(band, [&](HDC dc) {
          HRGN a = CreateRectRgn(10, 10, 50, 40), b = CreateRectRgn(30, 25, 70, 60);
          if (startWithA) {
            EXPECT_NE(RGN_ERROR, SelectClipRgn(dc, a));
          }
          EXPECT_NE(RGN_ERROR, ExtSelectClipRgn(dc, b, m.mode));
          FillPage(dc);
          DeleteObject(a);
          DeleteObject(b);
        });
        EXPECT_EQ(0, Wrong(page, [&](int x, int y) { return m.keep(startWithA ? inA(x, y) : true, inB(x, y)); }));
      }
}

// A path of two figures, a square ring drawn with lines and a curve closed
// by closefigure, made the clip: alternate keeps the ring's hole out, and the
// curve's top (at t = 1/2: y = (60 + 3 * 10 + 3 * 10 + 60) / 8 = 22.5) bounds
// the second figure.
TEST_F(ClipDrawing, PathClipsOfMixedFiguresKeepTheirHolesAndCurves) {
  for (short band : {1, 2}) {
    SCOPED_TRACE(band);
    auto page = Draw(band, [&](HDC dc) {
      ASSERT_TRUE(BeginPath(dc));
      const POINT square[] = {{40, 5}, {40, 45}, {5, 45}};
      MoveToEx(dc, 5, 5, nullptr);
      ASSERT_TRUE(PolylineTo(dc, square, 3));
      CloseFigure(dc);
      MoveToEx(dc, 15, 15, nullptr);
      LineTo(dc, 30, 15);
      LineTo(dc, 30, 35);
      LineTo(dc, 15, 35);
      CloseFigure(dc);
      MoveToEx(dc, 50, 60, nullptr);
      const POINT curve[] = {{50, 10}, {85, 10}, {85, 60}};
      ASSERT_TRUE(PolyBezierTo(dc, curve, 3));
      CloseFigure(dc);
      ASSERT_TRUE(EndPath(dc));
      SetPolyFillMode(dc, ALTERNATE);
      ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
      EXPECT_FALSE(SelectClipPath(dc, RGN_AND)) << "the path is used up";
      FillPage(dc);
    });
    ASSERT_EQ(page.size(), size_t(kPageW) * kPageH * 3);
    EXPECT_EQ(RGB(255, 0, 0), At(page, 8, 8));      // the ring
    EXPECT_EQ(RGB(255, 0, 0), At(page, 35, 40));
    EXPECT_NE(RGB(255, 0, 0), At(page, 22, 25));    // its hole
    EXPECT_NE(RGB(255, 0, 0), At(page, 45, 25));    // between the figures
    EXPECT_EQ(RGB(255, 0, 0), At(page, 67, 25));    // below the curve's top
    EXPECT_NE(RGB(255, 0, 0), At(page, 67, 20));    // above it
    EXPECT_NE(RGB(255, 0, 0), At(page, 67, 65));    // below the closing line
  }
}

// A miter join of two strokes 70 degrees apart reaches 3 / sin(35 deg) =
// 5.2 pixels above the corner at (45, 10), past the bevel's 1.7: the pixel
// at (45, 6) is drawn under the limit 10 and not under 1.5.
TEST_F(ClipDrawing, TheMiterLimitDecidesBetweenMiterAndBevel) {
  for (float limit : {10.0f, 1.5f}) {
    SCOPED_TRACE(limit);
    auto page = Draw(1, [&](HDC dc) {
      FLOAT old = 0;
      EXPECT_TRUE(SetMiterLimit(dc, limit, &old));
      EXPECT_EQ(10.0f, old);
      LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER | PS_ENDCAP_FLAT, 6, &lb, 0, nullptr);
      HGDIOBJ old2 = SelectObject(dc, pen);
      const POINT v[] = {{10, 60}, {45, 10}, {80, 60}};
      EXPECT_TRUE(Polyline(dc, v, 3));
      SelectObject(dc, old2);
      DeleteObject(pen);
    });
    ASSERT_EQ(page.size(), size_t(kPageW) * kPageH * 3);
    EXPECT_EQ(limit > 2 ? RGB(0, 0, 0) : RGB(255, 255, 255), At(page, 45, 6));
    EXPECT_EQ(RGB(0, 0, 0), At(page, 45, 11));
  }
  HDC mem = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(SetMiterLimit(mem, 0.5f, nullptr));
  FLOAT now = 0;
  EXPECT_TRUE(GetMiterLimit(mem, &now));
  EXPECT_EQ(10.0f, now);
  DeleteDC(mem);
}
#endif

#if ZV_DDI_RASTER && ZV_DDI_FONTS
// Text inside a path bracket becomes its glyphs' outlines: filled, they
// cover the pixels the same text draws as glyph images, but along the
// glyphs' edges (two rasterisers); made the clip, a fill shows through the
// letters only.
TEST_F(ClipDrawing, TextInAPathIsItsGlyphsOutlines) {
  auto text = [](HDC dc, bool path, bool clip) {
    HFONT font = CreateFontW(-48, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    ASSERT_NE(nullptr, font);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // In the path the text colour must not show: the outlines are filled red.
    SetTextColor(dc, path ? RGB(0, 0, 255) : RGB(255, 0, 0));
    if (path) {
      ASSERT_TRUE(BeginPath(dc));
    }
    EXPECT_TRUE(TextOutW(dc, 6, 8, u"HIO", 3));
    if (path) {
      ASSERT_TRUE(EndPath(dc));
      SetPolyFillMode(dc, WINDING);
      if (clip) {
        ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
        FillPage(dc);
      } else {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HGDIOBJ oldBrush = SelectObject(dc, red), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        EXPECT_TRUE(FillPath(dc));
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(red);
      }
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
  };
  const auto drawn = Draw(1, [&](HDC dc) { text(dc, false, false); });
  ASSERT_EQ(drawn.size(), size_t(kPageW) * kPageH * 3);
  int inked = 0;
  for (int y = 0; y < kPageH; ++y)
    for (int x = 0; x < kPageW; ++x) inked += At(drawn, x, y) == RGB(255, 0, 0);
  ASSERT_GT(inked, 400);
  for (bool clip : {false, true})
    for (short band : {1, 2}) {
      SCOPED_TRACE(std::string(clip ? "clip" : "fill") + " band " + std::to_string(band));
      const auto outlined = Draw(band, [&](HDC dc) { text(dc, true, clip); });
      ASSERT_EQ(outlined.size(), drawn.size());
      int differ = 0, far = 0, blue = 0;
      for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; ++x) {
          blue += At(outlined, x, y) == RGB(0, 0, 255);
          const bool a = At(drawn, x, y) == RGB(255, 0, 0), b = At(outlined, x, y) == RGB(255, 0, 0);
          if (a == b) continue;
          ++differ;
          // An edge pixel: the other page has the same colour beside it.
          bool near = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int X = x + dx, Y = y + dy;
              if (X >= 0 && Y >= 0 && X < kPageW && Y < kPageH) near |= (At(drawn, X, Y) == RGB(255, 0, 0)) == b;
            }
          far += !near;
        }
      EXPECT_EQ(0, blue) << "text drawn as text inside the path";
      EXPECT_EQ(0, far);
      EXPECT_LT(differ, inked / 5);
    }
}
#endif

// The diagonal cross hatch (rows 81 42 24 18 18 24 42 81 of its 8 x 8 tile)
// anchored at the brush origin (3, 5): in a filled rectangle and in a
// pattern blit, drawn straight and in bands.
TEST_F(ClipDrawing, TheBrushOriginAnchorsHatchTiles) {
  static const uint8_t kCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  for (short band : {1, 2}) {
    SCOPED_TRACE(band);
    auto page = Draw(band, [&](HDC dc) {
      POINT old{-1, -1};
      EXPECT_TRUE(SetBrushOrgEx(dc, 3, 5, &old));
      EXPECT_EQ(0, old.x);
      EXPECT_EQ(0, old.y);
      HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
      HGDIOBJ oldBrush = SelectObject(dc, hatch), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
      SetBkColor(dc, RGB(255, 255, 255));
#if ZV_DDI_RASTER
      EXPECT_TRUE(Rectangle(dc, 0, 0, 41, 71));
#endif
      EXPECT_TRUE(PatBlt(dc, 45, 0, 45, 70, PATCOPY));
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(hatch);
    });
    ASSERT_EQ(page.size(), size_t(kPageW) * kPageH * 3);
    int wrong = 0;
    for (int y = 0; y < kPageH; ++y)
      for (int x = 0; x < kPageW; ++x) {
        if (x >= 40 && x < 45) continue;
#if !ZV_DDI_RASTER
        if (x < 40) continue;
#endif
        const bool ink = kCross[(y - 5 + 8) % 8] & (0x80 >> ((x - 3 + 8) % 8));
        wrong += At(page, x, y) != (ink ? RGB(255, 0, 0) : RGB(255, 255, 255));
      }
    EXPECT_EQ(0, wrong);
  }
  POINT org{};
  HDC mem = CreateCompatibleDC(nullptr);
  EXPECT_TRUE(GetBrushOrgEx(mem, &org));
  EXPECT_EQ(0, org.x);
  EXPECT_FALSE(GetBrushOrgEx(nullptr, &org));
  DeleteDC(mem);
}

}  // namespace
