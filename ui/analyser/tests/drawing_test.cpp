// The engine build and the drawing commands: set-up, span painters, fills
// and strokes on the page raster, paths, line attributes, colours, patterns
// and logical functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/scan.h"
#include "platform/base/endian.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/tests/analyser_test_util.h"

namespace zv::analyser {
namespace {

using test::Frame;
using test::Gs;
using test::RunBytes;

// A started colour page of 400 x 300 dots with the offsets 20;20.
std::string Page(const std::string& body, const std::string& frame = "") {
  return Frame(frame + Gs("-1;400;300psE") + Gs("0poE") + Gs("20;20loE") + body);
}
std::string MonoPage(const std::string& body) {
  return std::string("\x1B\x01@RKP EN LA=VKX/PAGE\n") + Gs("-1;400;300psE") + Gs("0poE") + Gs("20;20loE") + body;
}

uint32_t Pixel(const CPrintDataAnalyzer& a, int32_t x, int32_t y) {
  const PageRaster& r = *a.pageRaster;
  const int64_t at = (int64_t{y} + r.pageOriginY) * r.rowWords + x + r.pageOriginX;
  return le::get32(r.pixels.data(), static_cast<size_t>(at) * 4);
}
// The device pixels that differ from white, as (x, y) pairs.
std::set<std::pair<int32_t, int32_t>> Painted(const CPrintDataAnalyzer& a) {
  std::set<std::pair<int32_t, int32_t>> out;
  const PageRaster& r = *a.pageRaster;
  for (int32_t y = 0; y < r.rows; ++y)
    for (int32_t x = 0; x < r.rowWords; ++x)
      if (le::get32(r.pixels.data(), (static_cast<size_t>(y) * r.rowWords + x) * 4) != kRasterWhite)
        out.insert({x - r.pageOriginX, y - r.pageOriginY});
  return out;
}
// Whether two rasters hold the same bytes.
bool SamePixels(const PageRaster& a, const PageRaster& b) {
  return a.pixels.size() == b.pixels.size() && std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}
immd::ImmdGState& State(CPrintDataAnalyzer& a) { return *immd::Top(a.engine.engine()); }

// ---- set-up

TEST(AnalyserEngineSetup, ResolutionCommandStartsImplicitPages) {
  struct Case {
    const char* name;
    std::string body;
    bool started;
    int32_t origin;
  } cases[] = {
      {"600 dpi", Gs("-1;400;300psE") + Gs("2pcsO"), true, 120},
      {"300 dpi", Gs("0;.24muE") + Gs("-1;400;300psE") + Gs("2pcsO"), true, 60},
      {"400 dpi", Gs("0;.18muE") + Gs("-1;400;300psE") + Gs("2pcsO"), false, 0},
      // The raster of page 1 already has the x offset 240: page 2 is not
      // started by the resolution command.
      {"1200 dpi, offset there", Gs("0;.06muE") + Gs("-1;400;300psE") + Gs("240;240loE") + "\x0c" + Gs("2pcsO"),
       false, 240},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Frame(c.body));
    EXPECT_EQ(a.lastStartedPage == a.pageNumber, c.started) << c.name;
    EXPECT_EQ(a.CanDraw(), c.started) << c.name;
    if (c.origin) {
      ASSERT_TRUE(a.pageRaster) << c.name;
      EXPECT_EQ(a.pageRaster->pageOriginX, c.origin) << c.name;
      EXPECT_EQ(a.pageRaster->pageOriginY, c.origin) << c.name;
    }
  }
  // In the monochrome language "Pflc" does it too once a paper size is set.
  CPrintDataAnalyzer a;
  RunBytes(a, std::string("\x1B\x01@RKP EN LA=VKX/PAGE\n") + Gs("-1;400;300psE") + Gs("clfP"));
  EXPECT_TRUE(a.CanDraw());
  EXPECT_EQ(a.pageRaster->pageOriginX, 120);
}

TEST(AnalyserEngineSetup, RecordsOfAPage) {
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("7;0;2lwG") + Gs("10;10mvpG")));
  ASSERT_TRUE(a.CanDraw());
  ImmdEngine* e = a.engine.engine();
  EXPECT_EQ(e->pageWidth, 401);
  EXPECT_EQ(e->pageHeight, 301);
  EXPECT_EQ(e->bandHeight, 64);
  EXPECT_EQ(a.engine.bandCount(), (a.pageRaster->rows + 63) / 64);
  EXPECT_EQ(e->page->ctx.pageKind, 9);
  EXPECT_EQ(e->page->ctx.orientation, 0);  // the identity matrix is set
  EXPECT_EQ(State(a).halfWidth, 3.5f);
  // A second set-up starts from the page's defaults: width 1, cap 0, join
  // 2, an empty path and the whole-page clip.
  a.InitRasterEngine();
  ASSERT_TRUE(a.CanDraw());
  immd::ImmdGState& g = State(a);
  EXPECT_EQ(g.halfWidth, 0.5f);
  EXPECT_EQ(g.lineCap, 0);
  EXPECT_EQ(g.lineJoin, 2);
  EXPECT_EQ(g.miterLimit, 10.0f);
  EXPECT_EQ(g.dashCount, 0u);
  EXPECT_EQ(a.engine.engine()->page->path->head, nullptr);
  EXPECT_EQ(g.clip.box[0], 0);
  EXPECT_EQ(g.clip.box[2], 0);
}

TEST(AnalyserEngineSetup, NothingIsDrawnBeforeAPageStarts) {
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("-1;400;300psE") + Gs("1dmG") + Gs("0;0;100;100rG") + Gs("20;20loE")));
  ASSERT_TRUE(a.CanDraw());
  EXPECT_TRUE(Painted(a).empty());
  // After the page end until the next start neither.
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Gs("1dmG") + "\x0c" + Gs("0;0;100;100rG")));
  EXPECT_FALSE(b.CanDraw());
}

// ---- the engine build and its painters

TEST(AnalyserEngineBuild, FillsPaintAtOnceInsideThePage) {
  // A rectangle larger than the page paints the page's pixels only.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("1dmG") + Gs("-500;-500;9000;9000rG")));
  ASSERT_TRUE(a.CanDraw());
  const auto painted = Painted(a);
  EXPECT_EQ(painted.size(), 401u * 301u);
  EXPECT_TRUE(painted.count({0, 0}) && painted.count({400, 300}));
  EXPECT_FALSE(painted.count({-1, 0}) || painted.count({401, 300}) || painted.count({0, 301}));

  // A 10 x 5 rectangle is one span-run call of exactly 50 pixels, with the
  // raster operation in force (0x5A: the red fill colour XORed in).
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Gs("1;0;0;255;0;0fpE") + Gs("3;0;1cpE") + Gs("2;90wfE") + Gs("1dmG") + Gs("10;20;19;24rG")));
  ASSERT_TRUE(b.CanDraw());
  EXPECT_EQ(b.engine.counts.spanRun, 1u);
  const auto p = Painted(b);
  EXPECT_EQ(p.size(), 50u);
  for (const auto& [x, y] : p) {
    EXPECT_TRUE(x >= 10 && x <= 19 && y >= 20 && y <= 24);
    EXPECT_EQ(Pixel(b, x, y), 0x0100FFFFu);
  }
}

TEST(AnalyserEngineBuild, LargeFillsPaintStripByStripAsWhole) {
  // A zigzag of 600 thin spikes over 600 rows (350,000 row crossings: the
  // core's active edge list) is painted strip by strip; the pixels equal
  // those of the region made whole, under both rules, in the whole page
  // and under a clip that is no rectangle.
  std::string zigzag = "1;601;10;5";
  for (int32_t i = 1; i <= 600; ++i)
    zigzag += ";" + std::to_string(10 + i) + ";" + std::to_string(i % 2 ? 600 : 5 + i % 7);
  const std::string diamond = Gs("7bgpG") + Gs("0;500;0mvpG") + Gs("0;3;1000;310;500;620;0;310lnpG") + Gs("clpG") +
                              Gs("7;0;0capG");
  for (const bool clipped : {false, true})
    for (int rule = 0; rule < 2; ++rule) {
      const std::string data = Frame(Gs("-1;1000;620psE") + Gs("0poE") + Gs("20;20loE") + Gs("1;0;0;0;0;255fpE") +
                                     Gs("2;0;1cpE") + Gs("3;0;1cpE") + Gs("1dmG") + (clipped ? diamond : "") +
                                     Gs(std::to_string(rule) + "irG") + Gs(zigzag + "pG"));
      CPrintDataAnalyzer strips, whole;
      RunBytes(strips, data);
      whole.itemObserver = [&whole](const ItemTrace&) {
        if (ImmdEngine* e = whole.engine.engine()) immd::EngineFillWork(e)->stripSpans = 0;
      };
      whole.AnalyzeBuffer(data, u"C:\\work\\input.prn");
      ASSERT_TRUE(strips.CanDraw() && whole.CanDraw());
      // The fill's buffer holds its last strip only.
      const immd::FillWork* w = strips.engine.engine()->fillWork;
      ASSERT_NE(w, nullptr);
      EXPECT_GT(w->shape.top, 100) << "rule " << rule;
      EXPECT_EQ(whole.engine.engine()->fillWork->stripSpans, 0u);
      const PageRaster& r = *strips.pageRaster;
      size_t painted = 0;
      for (size_t i = 0; i < r.pixels.size() / 4; ++i) painted += le::get32(r.pixels.data(), i * 4) != kRasterWhite;
      EXPECT_GT(painted, 20000u) << "rule " << rule;
      EXPECT_TRUE(SamePixels(*strips.pageRaster, *whole.pageRaster)) << "rule " << rule << " clipped " << clipped;
    }
}

TEST(AnalyserEngineBuild, SpanPaintersAimAtTheBandRowAddress) {
  CPrintDataAnalyzer a;
  RunBytes(a, Page(""));
  ASSERT_TRUE(a.CanDraw());
  ImmdPaintContext* pc = &a.engine.engine()->page->ctx;
  a.pageRaster->paint32.patternColor = 0x123456;
  a.pageRaster->paint32.rop = immd::ropTable32[0xF0];
  a.pageRaster->paint32.ropCode = 0xF0;
  a.pageRaster->bandIndex = 3;  // painters count rows from device row 0 whatever the band
  // A one-pixel span paints one pixel.
  EXPECT_EQ(paintSpan(7, 7, 9, pc), 0);
  EXPECT_EQ(Painted(a), (std::set<std::pair<int32_t, int32_t>>{{7, 9}}));
  EXPECT_EQ(Pixel(a, 7, 9), 0x01123456u);
  // Rows 0 to 63 of band 2 are device rows 128 to 191.
  EXPECT_EQ(paintRectset(30, 31, 0, 63, 2, pc), 0);
  EXPECT_EQ(Pixel(a, 30, 127), kRasterWhite);
  EXPECT_EQ(Pixel(a, 30, 128), 0x01123456u);
  EXPECT_EQ(Pixel(a, 31, 191), 0x01123456u);
  EXPECT_EQ(Pixel(a, 30, 192), kRasterWhite);
  // One run a row from the band's row on; runs outside the pixels are cut.
  const immd::CmplsetEntry runs[3] = {{50, 2}, {51, 1}, {60000, 9}};
  EXPECT_EQ(paintCmplset(1, 10, runs, 3, pc), 0);
  EXPECT_EQ(Pixel(a, 50, 74), 0x01123456u);
  EXPECT_EQ(Pixel(a, 51, 74), 0x01123456u);
  EXPECT_EQ(Pixel(a, 50, 75), kRasterWhite);
  EXPECT_EQ(Pixel(a, 51, 75), 0x01123456u);
  EXPECT_EQ(paintRowSpan(100, 104, 200, pc), 0);
  EXPECT_EQ(Painted(a).size(), 1u + 128u + 3u + 5u);
  // Spans beyond the raster are cut off, never written outside it.
  const size_t before = Painted(a).size();
  EXPECT_EQ(paintSpanRun(-50, 70000, 290, 70000, pc), 0);
  EXPECT_EQ(Painted(a).size(), before + static_cast<size_t>(a.engine.target().width) *
                                            static_cast<size_t>(a.engine.target().height - 290) -
                                            5u * 0);
}

TEST(AnalyserEngineBuild, StrokesPaintEachPixelOnce) {
  // Under 0x5A a polyline that goes back over itself changes its pixels
  // as the single line does: every pixel is painted once.
  const std::string setup = Gs("1;0;0;255;0;0fpE") + Gs("2;0;1cpE") + Gs("2;90wfE") + Gs("5;0;0;0;0lwG");
  CPrintDataAnalyzer once, twice;
  RunBytes(once, Page(setup + Gs("10;10;80;30lG")));
  RunBytes(twice, Page(setup + Gs("10;10;80;30;10;10;80;30lG")));
  ASSERT_TRUE(once.CanDraw() && twice.CanDraw());
  EXPECT_FALSE(Painted(once).empty());
  EXPECT_EQ(Painted(once), Painted(twice));
  EXPECT_EQ(twice.engine.counts.spanRun, 0u);
  EXPECT_GT(twice.engine.counts.rowSpan, 0u);
  // A zigzag over the page's height (four legs, more than a thousand merged
  // spans, painted in several calls) inverts exactly the pixels that the
  // copying operation paints: none twice, none left out.
  const std::string zigzag = Gs("5;0;0;0;0lwG") + Gs("20;10;30;290;40;10;50;290;60;20lG");
  CPrintDataAnalyzer inverted, copied;
  RunBytes(inverted, Page(Gs("1;0;0;255;0;0fpE") + Gs("2;0;1cpE") + Gs("2;90wfE") + zigzag));
  RunBytes(copied, Page(Gs("1;0;0;255;0;0fpE") + Gs("2;0;1cpE") + Gs("2;240wfE") + zigzag));
  ASSERT_TRUE(inverted.CanDraw() && copied.CanDraw());
  EXPECT_GT(Painted(copied).size(), 4u * 280u * 4u);
  EXPECT_EQ(Painted(inverted), Painted(copied));
  EXPECT_GT(inverted.engine.counts.rowSpan, 1u);
}

TEST(AnalyserEngineBuild, PaintersByTileKind) {
  // An 8 x 2 one-bit pattern 0xAA / 0x55 (rows padded to 4 bytes) and a 2 x
  // 1 colour pattern of red and blue (BGR).
  const std::string bits("\xAA\0\0\0\x55\0\0\0", 8);
  const std::string colours("\0\0\xFF\xFF\0\0", 6);
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("8;7;0;8;2;0sp{E") + bits + Gs("1;0;0;0;255;0fpE") + Gs("0;0;0;0;0;255bpE") +
                   Gs("3;0;1cpE") + Gs("3;0;2;7cpE") + Gs("1dmG") + Gs("0;0;7;1rG")));
  ASSERT_TRUE(a.CanDraw());
  EXPECT_GT(a.engine.counts.byKind[2], 0u);  // the opaque one-bit tile
  EXPECT_EQ(Pixel(a, 0, 0), 0x0100FF00u);     // a 1 bit: foreground green
  EXPECT_EQ(Pixel(a, 1, 0), 0x010000FFu);     // a 0 bit: background blue
  EXPECT_EQ(Pixel(a, 0, 1), 0x010000FFu);
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Gs("6;9;0;2;1;1cp{E") + colours + Gs("3;0;3;9cpE") + Gs("1dmG") + Gs("0;0;3;0rG")));
  ASSERT_TRUE(b.CanDraw());
  EXPECT_GT(b.engine.counts.byKind[3], 0u);
  EXPECT_EQ(Pixel(b, 0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(b, 1, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Pixel(b, 2, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST(AnalyserEngineBuild, FailedAllocationsLeaveAUsablePage) {
  // A small page's fill and dashed stroke with every allocation failing in
  // turn: 0xFF01 or success, and afterwards the same page draws as a fresh
  // one does.
  auto draw = [](CPrintDataAnalyzer& a) {
    ImmdEngine* e = a.engine.engine();
    ImmdStatus worst = 0;
    const int32_t star[] = {150, 20, 60, 200, 250, 80, 50, 80, 240, 200};
    auto take = [&](ImmdStatus s) {
      if (s) worst = s;
    };
    take(immd::IMMDMoveTo(150, 20, e));
    take(immd::IMMDLinesTo(star + 2, 4, e));
    take(immd::IMMDClosePath(e));
    take(immd::IMMDFill(1, e));
    const int32_t dash[] = {7, 3};
    take(immd::IMMDSetLineDash(dash, 2, 0, e));
    take(immd::IMMDSetLineWidth(9, e));
    const int32_t box[] = {20, 20, 200, 120};
    take(immd::IMMDEllipsePath(box, e));
    take(immd::IMMDStroke(e));
    return worst;
  };
  CPrintDataAnalyzer a;
  RunBytes(a, Page(""));
  ASSERT_TRUE(a.CanDraw());
  ASSERT_EQ(draw(a), 0);
  const std::vector<uint8_t> expected(a.pageRaster->pixels.data(),
                                      a.pageRaster->pixels.data() + a.pageRaster->pixels.size());
  EXPECT_GT(Painted(a).size(), 1000u);
  int failures = 0;
  for (int64_t n = 0;; ++n) {
    a.engine.SetAllocationBudget(-1);
    a.InitRasterEngine();
    a.pageRaster->Clear();
    a.engine.SetAllocationBudget(n);
    const ImmdStatus st = draw(a);
    if (st == 0) break;
    ++failures;
    EXPECT_EQ(st, 0xFF01) << n;
    // The page goes on.
    a.engine.SetAllocationBudget(-1);
    a.pageRaster->Clear();
    ASSERT_EQ(draw(a), 0) << n;
    EXPECT_EQ(std::memcmp(a.pageRaster->pixels.data(), expected.data(), expected.size()), 0) << n;
    ASSERT_LT(n, 2000);
  }
  EXPECT_GT(failures, 3);
  // Records of a page that cannot be had end the run, wherever the set-up
  // fails.
  for (int64_t n : {0, 2, 5, 8, 12}) {
    a.stopRequested = 0;
    a.engine.SetAllocationBudget(n);
    a.InitRasterEngine();
    EXPECT_FALSE(a.CanDraw()) << n;
    EXPECT_EQ(a.stopRequested, 1) << n;
  }
  a.engine.SetAllocationBudget(-1);
  a.stopRequested = 0;
  a.InitRasterEngine();
  EXPECT_TRUE(a.CanDraw());
}

TEST(AnalyserEngineBuild, AFailedStrokeLeavesNothingForTheNext) {
  // A wide stroke on the left failing at every allocation in turn, then a
  // stroke on the right: nothing of the failed one is ever painted.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(""));
  ASSERT_TRUE(a.CanDraw());
  ImmdEngine* e = a.engine.engine();
  int failures = 0;
  // The failure points from the first on, ever more sparsely (the stroke
  // has one for each row it collects).
  for (int64_t n = 0; n < 5000; n += 1 + n / 6) {
    a.pageRaster->Clear();
    immd::IMMDSetLineWidth(15, e);
    const int32_t left[] = {20, 20, 60, 250, 90, 30};
    a.engine.SetAllocationBudget(n);
    ImmdStatus st = immd::IMMDMoveTo(left[0], left[1], e);
    if (!st) st = immd::IMMDLinesTo(left + 2, 2, e);
    if (!st) st = immd::IMMDStroke(e);
    a.engine.SetAllocationBudget(-1);
    if (st == 0) break;
    ++failures;
    EXPECT_EQ(st, 0xFF01);
    immd::IMMDNewPath(e);
    const int32_t right[] = {300, 20, 380, 280};
    ASSERT_EQ(immd::IMMDMoveTo(right[0], right[1], e), 0);
    ASSERT_EQ(immd::IMMDLinesTo(right + 2, 1, e), 0);
    ASSERT_EQ(immd::IMMDStroke(e), 0);
    EXPECT_NE(Pixel(a, 340, 150), kRasterWhite) << n;
    for (int32_t y = 0; y <= 300; ++y)
      for (int32_t x = 0; x <= 200; ++x) ASSERT_EQ(Pixel(a, x, y), kRasterWhite) << n << ": (" << x << ", " << y << ")";
  }
  EXPECT_GT(failures, 0);
}

// ---- paths

const PathRecord& PathOf(const CPrintDataAnalyzer& a, int n) { return a.pathTable[static_cast<size_t>(n)]; }

TEST(AnalyserPaths, RegisteredPathCommands) {
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("3bgpG") + Gs("0;100;100mvpG") + Gs("1;2;10;0;10;0lnpG") + Gs("clpG") + Gs("0;5;5mvpG") +
                   Gs("0;1;9;9lnpG")));
  const PathRecord& p = PathOf(a, 3);
  EXPECT_EQ(a.currentPath, 3);
  EXPECT_EQ(p.subpathCount, 1);
  ASSERT_EQ(p.subpaths[0].segmentCount, 1);
  EXPECT_EQ(p.subpaths[0].segments[0].kind, 5);
  EXPECT_EQ(p.subpaths[0].segments[0].points, (std::vector<int32_t>{110, 100, 120, 100}));
  EXPECT_EQ(p.subpaths[0].closed, 1);
  EXPECT_EQ(p.subpaths[1].startX, 5);
  EXPECT_EQ(p.subpaths[1].segmentCount, 1);

  // "Gpne" after an unclosed subpath makes it count; after "Gplc" it leaves
  // the count alone. "Gpgb" on a used path empties it, on an empty one it
  // resets the indexes.
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Gs("2bgpG") + Gs("0;1;2mvpG") + Gs("0;1;3;4lnpG") + Gs("enpG")));
  EXPECT_EQ(PathOf(b, 2).subpathCount, 1);
  CPrintDataAnalyzer c;
  RunBytes(c, Page(Gs("2bgpG") + Gs("0;1;2mvpG") + Gs("0;1;3;4lnpG") + Gs("clpG") + Gs("0;1;2mvpG") +
                   Gs("0;1;3;4lnpG") + Gs("clpG") + Gs("enpG") + Gs("5bgpG") + Gs("2bgpG")));
  EXPECT_EQ(PathOf(c, 2).subpathCount, 0);
  EXPECT_EQ(PathOf(c, 2).subpaths[0].segmentCount, 0);
  EXPECT_EQ(c.currentPath, 2);
  EXPECT_EQ(c.currentSubpath, 0);
  EXPECT_EQ(c.currentSegment, 0);

  // The 33rd segment grows the subpath's array to 64; ellipses without
  // vectors are kind 2, with them kind 0; rounded rectangles kind 7.
  std::string segs = Gs("1bgpG") + Gs("0;0;0mvpG");
  for (int i = 0; i < 33; ++i) segs += Gs("1;1;1;1lnpG");
  segs += Gs("0;50;50;10;10;7;0;0;0;0;0eavpG") + Gs("0;50;50;10;10;1;1;2;2;0;0eavpG") + Gs("0;0;0;9;9;2;3rrpG");
  CPrintDataAnalyzer d;
  RunBytes(d, Page(segs));
  const Subpath& s = PathOf(d, 1).subpaths[0];
  EXPECT_EQ(s.segmentCapacity, 64);
  ASSERT_EQ(s.segmentCount, 36);
  EXPECT_EQ(s.segments[32].points, (std::vector<int32_t>{33, 33}));
  EXPECT_EQ(s.segments[33].kind, 2);
  EXPECT_EQ(s.segments[34].kind, 0);
  EXPECT_EQ(s.segments[35].kind, 7);
  EXPECT_EQ(s.segments[35].points, (std::vector<int32_t>{0, 0, 10, 10, 2, 3}));
}

TEST(AnalyserPaths, ImmediateFigures) {
  // "Gr" with x1 = x2 is one dot wide.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("1dmG") + Gs("30;10;30;19rG")));
  const auto p = Painted(a);
  EXPECT_EQ(p.size(), 10u);
  for (const auto& [x, y] : p) EXPECT_EQ(x, 30);

  // A corner at the least 32-bit value: the extent wraps as the printer's
  // arithmetic does (no undefined negation; the sanitizer build checks),
  // for the immediate rectangle and the path's.
  CPrintDataAnalyzer w;
  RunBytes(w, Page(Gs("1dmG") + Gs("-2147483648;-2147483648;30;19rG") + Gs("0;-2147483648;0;10;10;0;0rrpG")));
  EXPECT_TRUE(w.CanDraw());

  // "Gvae" with both vector y values 0 is a full ellipse, as "Ge" draws it.
  CPrintDataAnalyzer b, c;
  RunBytes(b, Page(Gs("1dmG") + Gs("100;100;40;30;25;0;-25;0;0;0eavG")));
  RunBytes(c, Page(Gs("1dmG") + Gs("100;100;40;30;0;0eG")));
  EXPECT_EQ(PathOf(b, 0).subpaths[0].segments[0].kind, 2);
  EXPECT_FALSE(Painted(c).empty());
  EXPECT_EQ(Painted(b), Painted(c));

  // "Gl" always strokes, whatever the drawing mode.
  CPrintDataAnalyzer d;
  RunBytes(d, Page(Gs("1dmG") + Gs("10;10;60;10;60;40lG")));
  EXPECT_GT(d.engine.counts.rowSpan, 0u);
  EXPECT_EQ(d.engine.counts.spanRun, 0u);
  EXPECT_TRUE(Painted(d).count({35, 10}));
  EXPECT_FALSE(Painted(d).count({50, 20}));

  // "Gp" with relative coordinates from the current position, and "Gb"
  // with a line run and a Bézier run.
  CPrintDataAnalyzer e, f;
  RunBytes(e, Page(Gs("1dmG") + Gs("1sarG") + Gs("50X") + Gs("50Y") + Gs("1;4;0;0;40;0;0;40;-40;0pG")));
  RunBytes(f, Page(Gs("1dmG") + Gs("1;4;50;50;50;90;90;90;90;50pG")));
  EXPECT_EQ(Painted(e), Painted(f));
  CPrintDataAnalyzer g;
  RunBytes(g, Page(Gs("1dmG") + Gs("1;0;0;5;10;10;1;1;100;10;2;3;100;100;10;100;10;10bG")));
  EXPECT_TRUE(Painted(g).count({50, 50}));
}

TEST(AnalyserPaths, DrawingKindsOfRegisteredPaths) {
  // Two nested squares of the same direction: even-odd leaves the hole,
  // non-zero fills it; kinds 3 and 4 also stroke (column 80, the outer
  // square's right edge, is the outline's only).
  const std::string path = Gs("4bgpG") + Gs("0;0;0mvpG") + Gs("0;3;80;0;80;80;0;80lnpG") + Gs("clpG") +
                           Gs("0;20;20mvpG") + Gs("0;3;60;20;60;60;20;60lnpG") + Gs("clpG");
  struct Case {
    int kind;
    bool hole, outline;
  } cases[] = {{1, false, false}, {2, true, false}, {3, false, true}, {4, true, true}, {9, false, true}};
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(path + Gs("4;" + std::to_string(c.kind) + "drpG")));
    const auto p = Painted(a);
    EXPECT_EQ(!p.count({40, 40}), c.hole) << c.kind;
    EXPECT_EQ(p.count({80, 40}) != 0, c.outline) << c.kind;
    EXPECT_TRUE(p.count({10, 10})) << c.kind;
  }
  // Kind 0 only strokes.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(path + Gs("4;0drpG")));
  EXPECT_FALSE(Painted(a).count({10, 10}));
  EXPECT_TRUE(Painted(a).count({80, 40}));
}

TEST(AnalyserPaths, BadCountsAndNumbersHaveNoEffect) {
  struct Case {
    const char* name;
    std::string commands;
  } cases[] = {
      {"Gpnl count past the parameters", Gs("0;40;1;1lnpG")},
      {"Gpzb count of 0", Gs("0;0bzpG")},
      {"Gp count past the parameters", Gs("1;90;0;0;5;5pG")},
      {"Gb run count 0", Gs("1;0;0;3;0;0;1;0;1;1bG")},
      {"Gb run count negative", Gs("1;0;0;3;0;0;1;-5;1;1bG")},
      {"Gb points past the parameters", Gs("1;0;0;3;0;0;1;2;100;100bG")},
      {"Gb subpaths past the parameters", Gs("9;0;0;3;0;0;1;2;100;100;5;5bG")},
      {"Gprd path 8", Gs("8;1drpG")},
      {"Gprd path -1", Gs("-1;1drpG")},
      {"Gpac path 8", Gs("8;1;0capG")},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(Gs("1dmG") + c.commands));
    ASSERT_TRUE(a.CanDraw()) << c.name;
    EXPECT_TRUE(Painted(a).empty()) << c.name;
  }
  // Path numbers outside the table leave the current path; a close past
  // the 2,048th subpath changes nothing.
  CPrintDataAnalyzer a;
  std::string closes = Gs("6bgpG") + Gs("8bgpG") + Gs("-1bgpG");
  for (int i = 0; i < 2050; ++i) closes += Gs("clpG");
  closes += Gs("0;1;2;3lnpG");
  RunBytes(a, Page(closes));
  EXPECT_EQ(a.currentPath, 6);
  EXPECT_EQ(PathOf(a, 6).subpathCount, 2048);
  EXPECT_EQ(a.currentSubpath, 2048);
  EXPECT_LE(PathOf(a, 6).subpaths.size(), 2048u);
}

// ---- line attributes

TEST(AnalyserLineAttributes, Commands) {
  struct Case {
    const char* name;
    std::string commands;
    float halfWidth;
    int cap, join;
    float miter;
    uint32_t dashes;
  } cases[] = {
      {"width, cap and join", Gs("6;1;4lwG"), 3.0f, 1, 3, 10.0f, 0},
      {"cap 3, join 0", Gs("1;2;2lwG") + Gs("8;3;0lwG"), 4.0f, 2, 1, 10.0f, 0},
      {"join 5", Gs("4;0;5lwG"), 2.0f, 0, 2, 10.0f, 0},
      {"miter mode 1 limit 0", Gs("1;4lmG") + Gs("1;0lmG"), 0.5f, 0, 2, 4.0f, 0},
      {"miter mode 0", Gs("1;4lmG") + Gs("0;2lmG"), 0.5f, 0, 2, 10.0f, 0},
      {"registered line type", Gs("3;4;2;1dlG") + Gs("1;3;0lpG"), 0.5f, 0, 2, 10.0f, 3},
      {"built-in 0 with offset 7", Gs("3;4;2;1dlG") + Gs("1;3;0lpG") + Gs("0;0;7lpG"), 0.5f, 0, 2, 10.0f, 0},
      {"deleted line type", Gs("3;4;2dlG") + Gs("1;3;0lpG") + Gs("3dlG") + Gs("1;3;0lpG"), 0.5f, 0, 2, 10.0f, 2},
      {"built-in other number", Gs("3;4;2dlG") + Gs("1;3;0lpG") + Gs("0;2;0lpG"), 0.5f, 0, 2, 10.0f, 2},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(c.commands));
    ASSERT_TRUE(a.CanDraw()) << c.name;
    const immd::ImmdGState& g = State(a);
    EXPECT_EQ(g.halfWidth, c.halfWidth) << c.name;
    EXPECT_EQ(g.lineCap, c.cap) << c.name;
    EXPECT_EQ(g.lineJoin, c.join) << c.name;
    EXPECT_EQ(g.miterLimit, c.miter) << c.name;
    EXPECT_EQ(g.dashCount, c.dashes) << c.name;
  }
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("3;4;2dlG") + Gs("3dlG") + Gs("7dmG") + Gs("5sarG") + Gs("1irG")));
  EXPECT_FALSE(a.lineTypes.count(3));
  EXPECT_EQ(a.drawingMode, 7);
  EXPECT_EQ(a.coordinateMode, 5);
  EXPECT_EQ(a.fillRule, 1);
}

// ---- colours, patterns and logical functions

TEST(AnalyserColours, LogicalFunctionAcceptance) {
  struct Case {
    bool mono;
    std::string command;
    int slot;
    uint8_t expected;
  } cases[] = {
      {false, "1;240wfE", 1, 0xF0}, {false, "1;204wfE", 1, 0xF0},  // 0xCC ignored: slot 1 keeps its reset value
      {false, "5;102wfE", 5, 0x66}, {false, "3;102wfE", 3, 0xCC},  {true, "3;102wfE", 3, 0x66},
      {false, "2;90wfE", 2, 0x5A},  {false, "2;204wfE", 2, 0xF0}, {false, "3;226wfE", 3, 0xE2},
      {true, "1;168wfE", 1, 0xA8},  {true, "1;102wfE", 1, 0xA8},  {true, "4;136wfE", 4, 0x88},
      {true, "4;240wfE", 4, 0xA8},  {false, "4;0wfE", 4, 0x00},   {true, "5;240wfE", 5, 0x00},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, c.mono ? MonoPage(Gs(c.command)) : Page(Gs(c.command)));
    EXPECT_EQ(a.logicalFunctions[static_cast<size_t>(c.slot)], c.expected) << c.command << (c.mono ? " mono" : "");
  }
  // Slots 0 and 6 change nothing.
  CPrintDataAnalyzer a;
  const auto before = a.logicalFunctions;
  RunBytes(a, Page(Gs("0;240wfE") + Gs("6;240wfE")));
  EXPECT_EQ(a.logicalFunctions, before);
  EXPECT_EQ(LogicalFunctionSlot(DrawKind::FigureFill, true), 1);
  EXPECT_EQ(LogicalFunctionSlot(DrawKind::FigureFill, false), 2);
  EXPECT_EQ(LogicalFunctionSlot(DrawKind::Image, false), 5);
  EXPECT_EQ(LogicalFunctionSlot(DrawKind::DirectBitImage, true), 4);
}

TEST(AnalyserColours, ColourCommands) {
  using Rgb = std::array<uint8_t, 3>;
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("0;0;0;255;0;0fpE")));
  EXPECT_EQ(a.patternBackground, (Rgb{255, 0, 0}));
  EXPECT_EQ(a.patternForeground, (Rgb{0, 0, 0}));

  CPrintDataAnalyzer b;
  RunBytes(b, MonoPage(Gs("0;1;128ccE")));
  for (int k : {1, 2, 5}) EXPECT_EQ(b.objectForeground[static_cast<size_t>(k)], (Rgb{128, 128, 128})) << k;
  EXPECT_EQ(b.objectForeground[3], (Rgb{0, 0, 0}));
  CPrintDataAnalyzer b2;
  RunBytes(b2, MonoPage(Gs("0;0;77bcE")));
  EXPECT_EQ(b2.objectBackground[3], (Rgb{77, 77, 77}));
  EXPECT_EQ(b2.objectBackground[1], (Rgb{255, 255, 255}));

  // "Eps" 1;0;50: characters, lines and images black on white with the
  // default pattern; 0;0;50 only slot 0.
  CPrintDataAnalyzer c;
  RunBytes(c, MonoPage(Gs("0;1;128ccE") + Gs("1;0;50spE")));
  EXPECT_EQ(c.objectForeground[1], (Rgb{0, 0, 0}));
  EXPECT_EQ(c.objectBackground[1], (Rgb{255, 255, 255}));
  EXPECT_EQ(c.pageRaster->paint32.tileKind, 0u);
  CPrintDataAnalyzer d;
  RunBytes(d, MonoPage(Gs("0;1;128ccE") + Gs("0;0;50spE")));
  EXPECT_EQ(d.objectForeground[1], (Rgb{128, 128, 128}));
  EXPECT_EQ(d.objectForeground[0], (Rgb{0, 0, 0}));

  // "Epc" solid copies the pattern colours into the kind's slots; kinds
  // outside 1 to 5 are ignored.
  CPrintDataAnalyzer e;
  RunBytes(e, Page(Gs("1;0;0;1;2;3fpE") + Gs("0;0;0;4;5;6bpE") + Gs("4;0;1cpE") + Gs("0;0;1cpE") + Gs("6;0;1cpE")));
  EXPECT_EQ(e.objectForeground[4], (Rgb{1, 2, 3}));
  EXPECT_EQ(e.objectBackground[4], (Rgb{4, 5, 6}));
  EXPECT_EQ(e.objectForeground[0], (Rgb{0, 0, 0}));
  // "Eps" with a kind outside 0 and 1 is ignored.
  CPrintDataAnalyzer f;
  RunBytes(f, MonoPage(Gs("0;1;128ccE") + Gs("2;0;50spE") + Gs("-1;0;50spE")));
  EXPECT_EQ(f.objectForeground[1], (Rgb{128, 128, 128}));
  EXPECT_EQ(f.patternForeground, (Rgb{128, 128, 128}));
}

TEST(AnalyserColours, PatternsAndTiles) {
  // "E{pc" with arrangement 11 stores the pattern at 8 bits per pixel and
  // makes the palette current.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("4;5;0;2;2;11;3cp{E") + std::string("\1\2\3\4", 4)));
  ASSERT_TRUE(a.patterns.count(5));
  EXPECT_EQ(a.patterns[5].bitsPerPixel, 8);
  EXPECT_EQ(a.currentPaletteId, 3);

  // A pattern number that is not registered leaves the tile as it was.
  const std::string bits("\xAA\0\0\0\x55\0\0\0", 8);
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Gs("8;7;0;8;2;0sp{E") + bits + Gs("3;0;2;7cpE") + Gs("3;0;2;99cpE")));
  EXPECT_EQ(b.pageRaster->paint32.tileKind, 1u);
  // (The 8-dot pattern is tiled repeated across 32 dots.)
  EXPECT_EQ(b.pageRaster->paint32.tileBits, b.paletteTile.data());
  EXPECT_EQ(b.pageRaster->paint32.tileWidth, 32);
  const Bytes& stored = b.patterns[7].data;  // rows of 4 bytes, 8 dots used
  ASSERT_EQ(stored.size(), 8u);
  EXPECT_EQ(b.paletteTile, Bytes({stored[0], stored[0], stored[0], stored[0], stored[4], stored[4], stored[4], stored[4]}));

  // In the monochrome language a registered two-level pattern is the tile
  // at once.
  CPrintDataAnalyzer c;
  RunBytes(c, MonoPage(Gs("8;7;8;2;0sp{E") + bits));
  EXPECT_EQ(c.pageRaster->paint32.tileKind, 1u);
  // The outline colours make the default pattern current again.
  c.ApplyObjectColours(2);
  EXPECT_EQ(c.pageRaster->paint32.tileKind, 0u);
  c.ApplyImageColours();
  EXPECT_EQ(c.pageRaster->paint32.imageColor, 0u);
  EXPECT_EQ(c.pageRaster->paint32.imageBackColor, 0xFFFFFFu);
}

// ---- clips

// The painted pixels' bounding box {x0, y0, x1, y1} (inclusive) and count.
struct Box {
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  size_t count = 0;
  bool operator==(const Box&) const = default;
};
Box BoxOf(const std::set<std::pair<int32_t, int32_t>>& p) {
  Box b;
  for (const auto& [x, y] : p) {
    b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
  }
  b.count = p.size();
  return b;
}
Box Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return {x0, y0, x1, y1, static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(y1 - y0 + 1)};
}

TEST(AnalyserClips, RectangleAndModes) {
  // Path 4 (the square 100..149) as the path clip; the rectangle 10..59 x
  // 20..39 as "Eac"; then a filled square over the whole page window.
  const std::string pathClip = Gs("4bgpG") + Gs("0;100;100mvpG") + Gs("0;3;150;100;150;150;100;150lnpG") +
                               Gs("clpG") + Gs("4;1;0capG");
  const std::string rect = Gs("10;20;60;40caE");
  const std::string fill = Gs("1dmG") + Gs("0;0;299;249rG");
  struct Case {
    const char* name;
    std::string commands;
    Box painted;
  } cases[] = {
      // The width is x2 - x1: the rectangle's right and bottom edges are
      // not inside.
      {"rectangle", rect, Rect(10, 20, 59, 39)},
      {"x1 = x2 is empty", Gs("10;20;10;40caE"), Box{}},
      {"y1 = y2 is empty", Gs("10;20;60;20caE"), Box{}},
      {"path clip replaces it", rect + pathClip, Rect(100, 100, 149, 149)},
      {"mode 1 after 2 applies the rectangle again", rect + pathClip + Gs("2cmE") + Gs("1cmE"),
       Rect(10, 20, 59, 39)},
      {"mode 1 after 0 does not", rect + pathClip + Gs("0cmE") + Gs("1cmE"), Rect(100, 100, 149, 149)},
      {"mode 1 after 3 does not", rect + pathClip + Gs("3cmE") + Gs("1cmE"), Rect(100, 100, 149, 149)},
      {"mode 0 changes no clip", rect + Gs("0cmE"), Rect(10, 20, 59, 39)},
      {"mode 2 changes no clip", rect + Gs("2cmE"), Rect(10, 20, 59, 39)},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(c.commands + fill));
    EXPECT_EQ(BoxOf(Painted(a)), c.painted) << c.name;
  }

  // The rectangle and the mode are kept; the reset gives zeros and mode 1.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(rect + pathClip + Gs("2cmE")));
  EXPECT_EQ(a.clipRect, (std::array<int32_t, 5>{10, 20, 60, 40, 0}));
  EXPECT_EQ(a.clipMode, 2);
  a.ResetDeviceState();
  EXPECT_EQ(a.clipRect, (std::array<int32_t, 5>{}));
  EXPECT_EQ(a.clipMode, 1);
}

TEST(AnalyserClips, ScratchPathAndInterpreting) {
  // Path 0 is the scratch path: the rectangle figure's path is replaced by
  // the clip rectangle; registered path 4 stays.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("4bgpG") + Gs("0;5;5mvpG") + Gs("0;1;50;50lnpG") + Gs("1dmG") + Gs("0;0;9;9rG") +
                   Gs("10;20;60;40caE")));
  const PathRecord& p0 = a.pathTable[0];
  ASSERT_EQ(p0.subpathCount, 1);
  ASSERT_EQ(p0.subpaths[0].segmentCount, 1);
  EXPECT_EQ(p0.subpaths[0].segments[0].kind, 6);
  EXPECT_EQ(p0.subpaths[0].segments[0].points, (std::vector<int32_t>{10, 20, 50, 20}));
  EXPECT_EQ(a.pathTable[4].subpaths[0].segments[0].points, (std::vector<int32_t>{50, 50}));

  // Before a page start the rectangle is kept (and clips nothing yet);
  // after "Emm" has stopped the interpretation it is not taken.
  CPrintDataAnalyzer b;
  RunBytes(b, Frame(Gs("1;2;3;4caE")));
  EXPECT_EQ(b.clipRect, (std::array<int32_t, 5>{1, 2, 3, 4, 0}));
  CPrintDataAnalyzer c;
  RunBytes(c, Page(Gs("1mmE") + Gs("1;2;3;4caE")));
  EXPECT_EQ(c.clipRect, (std::array<int32_t, 5>{}));
  // A new page starts with the whole page as the clip region.
  CPrintDataAnalyzer d;
  RunBytes(d, Page(Gs("10;20;60;40caE") + "\x0c" + Gs("20;20loE") + Gs("1dmG") + Gs("0;0;299;249rG")));
  EXPECT_EQ(BoxOf(Painted(d)), Rect(0, 0, 299, 249));
}

// ---- palettes and patterns through them

TEST(AnalyserPalettes, Store) {
  const std::string four("\x01\x02\x03\x00\x11\x12\x13\x00\x21\x22\x23\x00\x31\x32\x33\x00", 16);
  const auto entries = [](const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); };
  struct Case {
    const char* name;
    std::string commands;
    bool registered;
    Bytes table;
  } cases[] = {
      {"all given", Gs("16;3;0;4;4plr{E") + four, true, entries(four)},
      {"fewer given: the rest zero", Gs("16;3;0;4;2plr{E") + four, true,
       entries(four.substr(0, 8) + std::string(8, '\0'))},
      {"more given than the table holds", Gs("16;3;0;2;9plr{E") + four, true, entries(four.substr(0, 8))},
      // The block holds two entries: no more are copied.
      {"more given than the block holds", Gs("8;3;0;4;4plr{E") + four.substr(0, 8), true,
       entries(four.substr(0, 8) + std::string(8, '\0'))},
      {"a registered number keeps its table",
       Gs("4;3;0;1;1plr{E") + four.substr(0, 4) + Gs("16;3;0;4;4plr{E") + four, true, entries(four.substr(0, 4))},
      {"deleted", Gs("16;3;0;4;4plr{E") + four + Gs("0;3;0;4;0plr{E"), false, {}},
      {"a negative table", Gs("16;3;0;-4;4plr{E") + four, false, {}},
      {"a table beyond its limit", Gs("16;3;0;65537;4plr{E") + four, false, {}},
      {"a negative block", Gs("-16;3;0;4;4plr{E"), false, {}},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Frame(c.commands));
    const Bytes* t = a.FindPalette(3);
    ASSERT_EQ(t != nullptr, c.registered) << c.name;
    if (t) {
      EXPECT_EQ(*t, c.table) << c.name;
    }
  }
  // A deletion reads no block: what follows is the next command.
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("16;3;0;4;0plr{E") + Gs("5X")));
  EXPECT_EQ(a.currentX, 5);
  // The page resources of the reset go with them.
  CPrintDataAnalyzer b;
  RunBytes(b, Frame(Gs("16;3;0;4;4plr{E") + four + Gs("rhE")));
  EXPECT_EQ(b.FindPalette(3), nullptr);
}

TEST(AnalyserPalettes, PatternsTakeTheirColours) {
  // Palette 4: entry 0 blue, entry 1 red (blue, green, red, 0 each).
  const std::string palette = Gs("8;4;0;2;2plr{E") + std::string("\xFF\0\0\0\0\0\xFF\0", 8);
  const uint32_t blue = 0x0000FF, red = 0xFF0000;
  const std::string fill = Gs("1dmG") + Gs("0;0;99;99rG");
  struct Case {
    const char* name;
    std::string pattern;  // registers pattern 9 with palette 4 current
  } cases[] = {
      {"two-level, colours from entries 0 and 1",
       Gs("8;9;0;32;2;10;4cp{E") + std::string("\xAA\xAA\xAA\xAA\x55\x55\x55\x55", 8)},
      // Narrower than 32 dots: repeated at its own width.
      {"two-level, 8 dots wide", Gs("2;9;0;8;2;10;4cp{E") + std::string("\xAA\x55", 2)},
      {"two-level, 6 dots wide", Gs("2;9;0;6;2;10;4cp{E") + std::string("\xA8\x54", 2)},
      {"8-bit indexed", Gs("4;9;0;2;2;11;4cp{E") + std::string("\0\1\1\0", 4)},
      {"4-bit indexed", Gs("2;9;0;2;2;12;4cp{E") + std::string("\x01\x10", 2)},
  };
  for (const Case& c : cases) {
    // A checkerboard of the two entries: neighbours differ both ways.
    CPrintDataAnalyzer a;
    RunBytes(a, Page(palette + c.pattern + Gs("3;0;3;9cpE") + fill));
    for (int32_t y = 10; y < 14; ++y)
      for (int32_t x = 10; x < 14; ++x) {
        const uint32_t p = Pixel(a, x, y) & 0xFFFFFF;
        EXPECT_TRUE(p == blue || p == red) << c.name << " " << std::hex << p;
        EXPECT_NE(p, Pixel(a, x + 1, y) & 0xFFFFFF) << c.name;
        EXPECT_NE(p, Pixel(a, x, y + 1) & 0xFFFFFF) << c.name;
      }
    // Without the palette: no palette colours; the indexed patterns are
    // painted plain in the object colour (black).
    CPrintDataAnalyzer b;
    RunBytes(b, Page(c.pattern + Gs("3;0;3;9cpE") + fill));
    std::set<uint32_t> colours;
    for (int32_t x = 10; x < 18; ++x) colours.insert(Pixel(b, x, 10) & 0xFFFFFF);
    EXPECT_FALSE(colours.count(blue) || colours.count(red)) << c.name;
  }
  // The two-level pattern's colours become the kind's object colours.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(palette + cases[0].pattern + Gs("3;0;3;9cpE")));
  EXPECT_EQ(a.objectForeground[3], (std::array<uint8_t, 3>{0xFF, 0, 0}));
  EXPECT_EQ(a.objectBackground[3], (std::array<uint8_t, 3>{0, 0, 0xFF}));
  EXPECT_EQ(a.patternForeground, (std::array<uint8_t, 3>{0xFF, 0, 0}));
  // Pattern kind 2 keeps the colours.
  CPrintDataAnalyzer b;
  RunBytes(b, Page(palette + cases[0].pattern + Gs("3;0;2;9cpE")));
  EXPECT_EQ(b.objectForeground[3], (std::array<uint8_t, 3>{}));
}

// ---- encoded vectors

// An encoded stream of commands {code, parameters...}, written from the
// format: a number as a head (sign, nibbles - 1) and its nibbles (0 as head
// 0x5), a command as head 0x7 and its code, the rest of its byte unused;
// the end as head 0x4.
std::string Encode(const std::vector<std::vector<int32_t>>& commands) {
  std::string out;
  std::vector<uint8_t> nibbles;
  for (const auto& c : commands) {
    for (size_t i = 1; i < c.size(); ++i) {
      const int32_t v = c[i];
      if (v == 0) {
        nibbles.push_back(5);
        continue;
      }
      const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
      int n = 1;
      while (n < 4 && (m >> (4 * n)) != 0) ++n;
      nibbles.push_back(static_cast<uint8_t>((v < 0 ? 8 : 0) | (n - 1)));
      for (int k = n - 1; k >= 0; --k) nibbles.push_back(static_cast<uint8_t>((m >> (4 * k)) & 15));
    }
    nibbles.push_back(7);
    nibbles.push_back(static_cast<uint8_t>(c[0]));
    if (nibbles.size() % 2) nibbles.push_back(0);
  }
  nibbles.push_back(4);
  nibbles.push_back(0);
  for (size_t i = 0; i < nibbles.size(); i += 2) out.push_back(static_cast<char>(nibbles[i] << 4 | nibbles[i + 1]));
  return out;
}

TEST(AnalyserEncodedVectors, NibbleStreams) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<int32_t> params;  // the first parameters afterwards
    size_t consumed;              // bytes the stream took
    int32_t path;                 // the current path afterwards
  } cases[] = {
      {"two nibbles, then the end", std::string("\x12\x34\x99", 3), {0x23}, 2, 4},
      {"head 0x8: one negative nibble", std::string("\x85\x40", 2), {-5}, 2, 4},
      {"head 0x9: two negative nibbles", std::string("\x90\x54", 2), {-5}, 2, 4},
      {"four nibbles", std::string("\x3F\xFF\xF4", 3), {0xFFFF}, 3, 4},
      {"0xD nothing, 0x5 a zero", std::string("\xD5\x31\x23\x44", 4), {0, 0x1234}, 4, 4},
      // Code 1 ("Gpgb") with no parameter begins path 0.
      {"a command without parameters", std::string("\x71\x40", 2), {}, 2, 0},
      // Head 0x5 (0), code 1 from the high nibble of 0x1F; the 0xF is dropped.
      {"a command ending mid-byte", std::string("\x57\x1F\x40", 3), {0}, 3, 0},
      {"head 0x6: an 8-bit code", std::string("\x02\x60\x1F\x40", 4), {2}, 4, 2},
      {"code 0 ends", std::string("\x70\x99", 2), {}, 1, 4},
      {"a code beyond the table consumes only", std::string("\x03\x6F\xF0\x40", 4), {3}, 4, 4},
      {"an undefined code consumes only", std::string("\x02\x79\x40", 3), {2}, 3, 4},
      {"the input ends inside a number", std::string("\x1F", 1), {}, 1, 4},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Frame(Gs("12;1ec{E") + "bgpGmvpGdrpG" + Gs("4bgpG")));
    ASSERT_EQ(a.currentPath, 4) << c.name;
    a.inputKind = 1;
    Cursor cur{c.stream.data(), c.stream.data() + c.stream.size()};
    a.DecodeVectors(cur);
    EXPECT_EQ(static_cast<size_t>(cur.p - c.stream.data()), c.consumed) << c.name;
    for (size_t i = 0; i < c.params.size(); ++i) EXPECT_EQ(a.params[i], c.params[i]) << c.name << " " << i;
    EXPECT_EQ(a.currentPath, c.path) << c.name;
    EXPECT_EQ(a.commandPending, 0) << c.name;
  }
  // The mid-byte command had one parameter.
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("12;1ec{E") + "bgpGmvpGdrpG"));
  a.inputKind = 1;
  const std::string s("\x57\x1F\x40", 3);
  Cursor cur{s.data(), s.data() + s.size()};
  a.DecodeVectors(cur);
  EXPECT_EQ(a.paramCount, 1);
  // More numbers than parameters: read to the end, the room never passed.
  const std::string many = std::string(40000, '\x55') + "\x40";
  Cursor more{many.data(), many.data() + many.size()};
  a.DecodeVectors(more);
  EXPECT_EQ(more.p, many.data() + many.size());
}

TEST(AnalyserEncodedVectors, CodeTables) {
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("12;1ec{E") + "bgpGmvpGdrpG"));
  EXPECT_STREQ(a.commandCodes[1].data(), "Gpgb");
  EXPECT_STREQ(a.commandCodes[2].data(), "Gpvm");
  EXPECT_STREQ(a.commandCodes[3].data(), "Gprd");
  EXPECT_STREQ(a.commandCodes[4].data(), "");
  EXPECT_STREQ(a.commandCodes[0].data(), "");

  // A name longer than 7 letters leaves its code empty; names past code 31
  // are not taken.
  std::string names = "abcdefgGbgpG";
  for (int i = 0; i < 40; ++i) names += "mvpG";
  CPrintDataAnalyzer b;
  RunBytes(b, Frame(Gs(std::to_string(names.size()) + ";1ec{E") + names));
  EXPECT_STREQ(b.commandCodes[1].data(), "");
  EXPECT_STREQ(b.commandCodes[2].data(), "Gpgb");
  EXPECT_STREQ(b.commandCodes[31].data(), "Gpvm");

  // Another table kind leaves the block to the reader; "Ece" 0 leaves the
  // bytes after it to the reader.
  CPrintDataAnalyzer c;
  RunBytes(c, Frame(Gs("4;2ec{E") + Gs("5X")));
  EXPECT_STREQ(c.commandCodes[1].data(), "");
  EXPECT_EQ(c.currentX, 5);
  CPrintDataAnalyzer d;
  RunBytes(d, Frame(Gs("0ecE") + Gs("7X")));
  EXPECT_EQ(d.currentX, 7);
}

TEST(AnalyserEncodedVectors, StreamsDrawAsTheirCommands) {
  // A filled square of path 4 encoded and the same commands as text.
  const std::string table = "bgpGmvpGlnpGclpGdrpG";  // codes 1 to 5
  const std::string encoded = Gs("20;1ec{E") + table + Gs("1ecE") +
                              Encode({{1, 4}, {2, 0, 10, 10}, {3, 0, 3, 50, 10, 50, 50, 10, 50}, {4}, {5, 4, 1}}) +
                              Gs("3X");
  const std::string plain =
      Gs("4bgpG") + Gs("0;10;10mvpG") + Gs("0;3;50;10;50;50;10;50lnpG") + Gs("clpG") + Gs("4;1drpG");
  CPrintDataAnalyzer a, b;
  RunBytes(a, Page(encoded));
  RunBytes(b, Page(plain));
  EXPECT_EQ(BoxOf(Painted(b)), Rect(10, 10, 49, 49));
  EXPECT_EQ(Painted(a), Painted(b));
  // The reader goes on after the stream's end.
  EXPECT_EQ(a.currentX, 3);
}

// ---- bit images and image headers

TEST(AnalyserBitImages, Store) {
  const std::string rows("\xF0\x0F\xAA\x55\x11\x22", 6);  // 12 x 3: two bytes a row
  struct Case {
    const char* name;
    std::string commands;
    bool registered;
    std::string data;
  } cases[] = {
      {"stored", Gs("6;7;12;3db{F") + rows, true, rows},
      {"the other name", Gs("6;7;12;3db{I") + rows, true, rows},
      {"replaced", Gs("6;7;12;3db{F") + rows + Gs("2;7;8;2db{F") + "\x81\x42", true, "\x81\x42"},
      {"width 0 deletes", Gs("6;7;12;3db{F") + rows + Gs("0;7;0;3db{F"), false, ""},
      {"a block short of the rows", Gs("5;7;12;3db{F") + rows.substr(0, 5), false, ""},
      {"a negative width", Gs("6;7;-12;3db{F") + rows, false, ""},
      {"a side beyond the raster's", Gs("6;7;70000;1db{F") + rows, false, ""},
      // Repeat coding: 0xF0 twice, then a count of 3 more.
      {"repeat coded", Gs("3bcF") + Gs("3;7;12;3db{F") + std::string("\xF0\xF0\x03", 3), true,
       std::string(5, '\xF0') + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Frame(c.commands));
    const auto it = a.bitImages.find(7);
    ASSERT_EQ(it != a.bitImages.end(), c.registered) << c.name;
    if (it != a.bitImages.end()) {
      EXPECT_EQ(std::string(it->second.data.begin(), it->second.data.end()), c.data) << c.name;
      EXPECT_EQ(it->second.rowLength, (it->second.width + 7) / 8) << c.name;
    }
  }
  // Width 0 reads no block: what follows is the next command.
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("6;7;0;3db{F") + Gs("9X")));
  EXPECT_EQ(a.currentX, 9);
  // The glyph bit image: rows padded to 32 bits, replaced by each glyph;
  // the data's numbers never reach it.
  CPrintDataAnalyzer g;
  g.StoreGlyphBitmap(CPrintDataAnalyzer::kGlyphBitImage, 9, 2, reinterpret_cast<const uint8_t*>("\xFF\x80\0\0\x01\x02\0\0"), 8);
  EXPECT_EQ(g.bitImages[CPrintDataAnalyzer::kGlyphBitImage].rowLength, 4);
  g.StoreGlyphBitmap(CPrintDataAnalyzer::kGlyphBitImage, 40, 1, reinterpret_cast<const uint8_t*>("\1\2\3\4\5\0\0\0"), 8);
  EXPECT_EQ(g.bitImages[CPrintDataAnalyzer::kGlyphBitImage].width, 40);
  EXPECT_EQ(g.bitImages[CPrintDataAnalyzer::kGlyphBitImage].rowLength, 8);
  RunBytes(g, Frame(Gs("1;65536;8;1db{F") + "\x55"));
  EXPECT_EQ(g.bitImages[CPrintDataAnalyzer::kGlyphBitImage].width, 40);
}

TEST(AnalyserBitImages, ImageHeaders) {
  struct Case {
    const char* name;
    std::string command;
    ImageSettings settings;
    int32_t palette;
  } cases[] = {
      // The monochrome form ignores params[1] to params[3].
      {"monochrome form", Gs("1;101;9;5;10;20;30;40;50scrI"), {10, 8, 20, 30, 40, 50, 0}, 0},
      {"101: BGR", Gs("0;101;3;30;20;10;40;50scrI"), {30, 24, 20, 10, 40, 50, 1}, 3},
      {"102: RGB", Gs("0;102;3;0;20;10;40;50scrI"), {0, 24, 20, 10, 40, 50, 0}, 3},
      {"103: BGRA", Gs("0;103;3;0;20;10;40;50scrI"), {0, 32, 20, 10, 40, 50, 1}, 3},
      {"104: RGBA", Gs("0;104;3;0;20;10;40;50scrI"), {0, 32, 20, 10, 40, 50, 0}, 3},
      {"201 to 204: indexed", Gs("0;203;4;5;20;10;40;50scrI"), {5, 4, 20, 10, 40, 50, 0}, 4},
      {"204", Gs("0;204;4;5;20;10;40;50scrI"), {5, 8, 20, 10, 40, 50, 0}, 4},
      {"another hundreds digit keeps the depth", Gs("0;301;4;5;20;10;40;50scrI"), {5, 0, 20, 10, 40, 50, 0}, 4},
      {"one-bit header", Gs("5;20;10;40;50srI"), {5, 1, 20, 10, 40, 50, 0}, 0},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Frame(c.command));
    const ImageSettings& s = a.image;
    EXPECT_EQ(s.compression, c.settings.compression) << c.name;
    EXPECT_EQ(s.depth, c.settings.depth) << c.name;
    EXPECT_EQ(s.sourceWidth, c.settings.sourceWidth) << c.name;
    EXPECT_EQ(s.sourceHeight, c.settings.sourceHeight) << c.name;
    EXPECT_EQ(s.width, c.settings.width) << c.name;
    EXPECT_EQ(s.height, c.settings.height) << c.name;
    EXPECT_EQ(s.bgrOrder, c.settings.bgrOrder) << c.name;
    EXPECT_EQ(a.currentPaletteId, c.palette) << c.name;
  }
  // A registered palette becomes the raster's; deleting it gives the grey
  // one back. The compression table's block is read and dropped.
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("-1;400;300psE") + Gs("0poE") + Gs("20;20loE") + Gs("8;4;0;2;2plr{E") +
                    std::string("\1\2\3\0\4\5\6\0", 8) + Gs("0;204;4;5;20;10;40;50scrI")));
  ASSERT_TRUE(a.pageRaster);
  EXPECT_EQ(a.pageRaster->palette, a.FindPalette(4)->data());
  CPrintDataAnalyzer b;
  RunBytes(b, Frame(Gs("-1;400;300psE") + Gs("0poE") + Gs("20;20loE") + Gs("8;4;0;2;2plr{E") +
                    std::string("\1\2\3\0\4\5\6\0", 8) + Gs("0;204;4;5;20;10;40;50scrI") + Gs("0;4;0;2;0plr{E") +
                    Gs("3;10bct{I") + "XYZ" + Gs("6X")));
  ASSERT_TRUE(b.pageRaster);
  EXPECT_EQ(b.pageRaster->palette, b.greyPalette.data());
  EXPECT_EQ(b.currentX, 6);
}

}  // namespace
}  // namespace zv::analyser
