// The drawing objects handed to graphics modules: path pieces, clip
// enumeration and regions, brush realisation on demand, translations and
// transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <set>
#include <string>
#include <utility>

#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/draw.h"

namespace {

using namespace zv::ddi;

std::string Text(const RECTL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::vector<PATHDATA> Pieces(Path& p) {
  std::vector<PATHDATA> out;
  PATHOBJ_vEnumStart(&p);
  PATHDATA pd{};
  BOOL more;
  do {
    more = PATHOBJ_bEnum(&p, &pd);
    if (pd.count) out.push_back(pd);
  } while (more);
  return out;
}

TEST(DdiObjects, PathPiecesFollowSubPathsRunsAndTheSplit) {
  Path p;
  p.MoveTo({0, 0});
  p.LineTo({160, 0});
  p.BezierTo({160, 16}, {176, 32}, {192, 48});
  p.LineTo({0, 48});
  p.Close();
  p.MoveTo({320, 320});
  p.LineTo({336, 336});
  auto pc = Pieces(p);
  ASSERT_EQ(4u, pc.size());
  EXPECT_EQ(PD_BEGINSUBPATH | PD_RESETSTYLE, pc[0].flags);
  EXPECT_EQ(2u, pc[0].count);
  EXPECT_EQ(PD_BEZIERS, pc[1].flags);
  EXPECT_EQ(3u, pc[1].count);
  EXPECT_EQ(PD_ENDSUBPATH | PD_CLOSEFIGURE, pc[2].flags);
  EXPECT_EQ(PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH, pc[3].flags);
  RECTFX b;
  PATHOBJ_vGetBounds(&p, &b);
  EXPECT_EQ(0, b.xLeft);
  EXPECT_EQ(336, b.xRight);
  EXPECT_EQ(336, b.yBottom);
  // Cut into pieces of at most three points: no point is repeated.
  Path q;
  q.MoveTo({0, 0});
  for (int i = 1; i < 8; ++i) q.LineTo({i * 16, 0});
  q.SetSplit(3);
  auto qc = Pieces(q);
  ASSERT_EQ(3u, qc.size());
  EXPECT_EQ(3u, qc[0].count);
  EXPECT_EQ(3u, qc[1].count);
  EXPECT_EQ(2u, qc[2].count);
  EXPECT_EQ(48, qc[1].pptfx[0].x);
  // A foreign object is not followed.
  PATHOBJ foreign{};
  PATHDATA pd{};
  EXPECT_FALSE(PATHOBJ_bEnum(&foreign, &pd));
}

// A path read whole through its enumeration, as a service of the
// interface reads a module's path: a MoveTo where a piece begins a sub-path
// (or follows a closed one), its lines or Beziers, Close where it closes.
Path ReadBack(Path& p) {
  Path out;
  bool open = false;
  for (const PATHDATA& pd : Pieces(p)) {
    ULONG i = 0;
    if ((pd.flags & PD_BEGINSUBPATH) || !open) {
      out.MoveTo(pd.pptfx[0]);
      open = true;
      i = 1;
    }
    if (pd.flags & PD_BEZIERS)
      for (; i + 3 <= pd.count; i += 3) out.BezierTo(pd.pptfx[i], pd.pptfx[i + 1], pd.pptfx[i + 2]);
    else
      for (; i < pd.count; ++i) out.LineTo(pd.pptfx[i]);
    if (pd.flags & PD_CLOSEFIGURE) out.Close();
    if (pd.flags & (PD_ENDSUBPATH | PD_CLOSEFIGURE)) open = false;
  }
  return out;
}

bool SameSubPaths(const Path& a, const Path& b) {
  if (a.SubPaths().size() != b.SubPaths().size()) return false;
  for (size_t k = 0; k < a.SubPaths().size(); ++k) {
    const auto &x = a.SubPaths()[k], &y = b.SubPaths()[k];
    if (x.closed != y.closed || x.bezier != y.bezier || x.points.size() != y.points.size()) return false;
    for (size_t i = 0; i < x.points.size(); ++i)
      if (x.points[i].x != y.points[i].x || x.points[i].y != y.points[i].y) return false;
  }
  return true;
}

// A path whose pieces are not made yet reads as itself: its sub-paths are
// what a reading of its whole enumeration gives back (lines, Beziers after
// lines and lines after Beziers, closed figures and a line after one, a lone
// point, a run split into pieces), and the enumeration is left at its end as
// that reading leaves it. Once enumerated (a module may have written into
// the pieces) it does not, until its points are set again; nor does a path
// of pieces of its own.
TEST(DdiObjects, PathsReadAsThemselvesOnlyWhileTheirPiecesAreUnmade) {
  auto lines = [](Path& p) {
    p.MoveTo({0, 0});
    p.LineTo({160, 8});
    p.LineTo({40, 300});
  };
  auto mixed = [](Path& p) {
    p.MoveTo({0, 0});
    p.LineTo({160, 0});
    p.BezierTo({160, 16}, {176, 32}, {192, 48});
    p.BezierTo({200, 60}, {210, 70}, {230, 90});
    p.LineTo({0, 48});
    p.Close();
  };
  auto afterClose = [](Path& p) {
    p.MoveTo({16, 16});
    p.LineTo({64, 16});
    p.LineTo({64, 64});
    p.Close();
    p.LineTo({-32, 80});  // starts again at the closed figure's first point
    p.BezierTo({0, 0}, {5, 5}, {9, 1});
  };
  auto lonePoint = [](Path& p) {
    p.MoveTo({48, 48});
    p.MoveTo({64, 64});
    p.LineTo({80, 96});
  };
  auto split = [](Path& p) {
    p.MoveTo({0, 0});
    for (int i = 1; i < 9; ++i) p.LineTo({i * 16, (i % 3) * 16});
    p.BezierTo({200, 0}, {210, 10}, {220, 0});
    p.SetSplit(3);
  };
  const std::vector<void (*)(Path&)> makers = {+lines, +mixed, +afterClose, +lonePoint, +split};
  for (size_t m = 0; m < makers.size(); ++m) {
    SCOPED_TRACE("path " + std::to_string(m));
    Path p;
    makers[m](p);
    Path copy;
    makers[m](copy);
    const Path read = ReadBack(copy);
    EXPECT_TRUE(SameSubPaths(read, p));
    ASSERT_TRUE(p.ReadsAsItself());
    PATHDATA pd{1, 1, nullptr};
    EXPECT_FALSE(PATHOBJ_bEnum(&p, &pd));  // at the end, as after the reading
    EXPECT_EQ(0u, pd.count);
    EXPECT_FALSE(Pieces(p).empty());  // and from the start again
    EXPECT_FALSE(p.ReadsAsItself());
    Path moved;
    makers[m](moved);
    ASSERT_TRUE(p.TakeMovedPoints(moved, 16, -32));
    EXPECT_TRUE(p.ReadsAsItself());
  }
  Path pieces;
  pieces.AddPiece(PD_BEGINSUBPATH, {{0, 0}, {16, 0}});
  EXPECT_FALSE(pieces.ReadsAsItself());
  EXPECT_EQ(1u, Pieces(pieces).size());
}

TEST(DdiObjects, ClipEnumerationAndRegions) {
  std::vector<RECTL> bands;
  for (LONG i = 0; i < 80; ++i) bands.push_back({i, i, i + 5, i + 1});
  Clip c = Clip::Region(bands, 9);
  EXPECT_EQ(DC_COMPLEX, c.iDComplexity);
  EXPECT_EQ("0,0,84,80", Text(c.rclBounds));
  EXPECT_EQ(0xFFFFFFFFu, CLIPOBJ_cEnumStart(&c, FALSE, CT_RECTANGLES, CD_LEFTUP, 30));
  union {
    ENUMRECTS e;
    BYTE raw[600];
  } buf;
  std::vector<RECTL> got;
  BOOL more;
  int calls = 0;
  do {
    more = CLIPOBJ_bEnum(&c, sizeof buf, reinterpret_cast<ULONG*>(buf.raw));
    EXPECT_LE(buf.e.c, 37u);
    const RECTL* r = reinterpret_cast<const RECTL*>(buf.raw + offsetof(ENUMRECTS, arcl));
    got.insert(got.end(), r, r + buf.e.c);
    ++calls;
  } while (more);
  EXPECT_EQ(3, calls);
  ASSERT_EQ(80u, got.size());
  EXPECT_EQ(79, got[0].top);  // bottom band first
  EXPECT_EQ(0, got[79].top);
  // A small buffer takes as many as fit.
  CLIPOBJ_cEnumStart(&c, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  CLIPOBJ_bEnum(&c, 4 + 2 * sizeof(RECTL), reinterpret_cast<ULONG*>(buf.raw));
  EXPECT_EQ(2u, buf.e.c);
  // Bands: overlapping rectangles become non-overlapping rows, equal rows merge.
  auto b = BandRects({{0, 0, 10, 10}, {5, 0, 20, 10}, {0, 10, 20, 20}, {30, 5, 40, 8}});
  std::vector<RECTL> want = {{0, 0, 20, 5}, {0, 5, 20, 8}, {30, 5, 40, 8}, {0, 8, 20, 20}};
  ASSERT_EQ(want.size(), b.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(Text(want[i]), Text(b[i])) << i;
  // The path of a region without an outline is its rectangles' union.
  PATHOBJ* path = CLIPOBJ_ppoGetPath(&c);
  ASSERT_NE(nullptr, path);
  RECTFX bounds;
  PATHOBJ_vGetBounds(path, &bounds);
  EXPECT_EQ(84 * 16, bounds.xRight);
  EngDeletePath(path);
}

TEST(DdiObjects, BrushesTranslationsAndTransforms) {
  Brush b;
  int calls = 0;
  b.realize = [&](BRUSHOBJ* o) {
    ++calls;
    return BRUSHOBJ_pvAllocRbrush(o, 12) != nullptr;
  };
  void* r = BRUSHOBJ_pvGetRbrush(&b);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(r, BRUSHOBJ_pvGetRbrush(&b));
  EXPECT_EQ(1, calls);
  Brush refused;
  refused.realize = [](BRUSHOBJ*) { return FALSE; };
  EXPECT_EQ(nullptr, BRUSHOBJ_pvGetRbrush(&refused));
  auto t = Xlate::Table({0x112233, 0x445566});
  EXPECT_EQ(0x445566u, XLATEOBJ_iXlate(t.get(), 1));
  EXPECT_EQ(0u, XLATEOBJ_iXlate(t.get(), 7));  // outside the table
  Xlate trivial;
  EXPECT_EQ(0xABCDEFu, XLATEOBJ_iXlate(&trivial, 0xABCDEF));
  auto bf = Xlate::BitFields(0xF800, 0x07E0, 0x001F);
  ULONG masks[3];
  EXPECT_EQ(3u, XLATEOBJ_cGetPalette(bf.get(), XO_SRCPALETTE, 3, masks));
  EXPECT_EQ(0x07E0u, masks[1]);
  Xform x({2, 0, 0, 3, 10, 20});
  XFORML m;
  EXPECT_EQ(GX_SCALE, XFORMOBJ_iGetXform(&x, &m));
  POINTL in{5, 7}, out{};
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x, XF_LTOL, 1, &in, &out));
  EXPECT_EQ(20, out.x);
  EXPECT_EQ(41, out.y);
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x, XF_LTOFX, 1, &in, &out));
  EXPECT_EQ(320, out.x);
  Xform huge({1e9f, 0, 0, 1, 0, 0});
  EXPECT_FALSE(XFORMOBJ_bApplyXform(&huge, XF_LTOFX, 1, &in, &out));
}

TEST(DdiObjects, DrawingNeedsAPrinterDcOfAModule) {
  SetLastError(0);
  EXPECT_FALSE(LineTo(nullptr, 1, 1));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  HDC mem = CreateCompatibleDC(nullptr);
  ASSERT_NE(nullptr, mem);
  SetLastError(0);
  EXPECT_FALSE(Rectangle(mem, 0, 0, 5, 5));
  EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
  // The DC's state calls work on any DC.
  EXPECT_EQ(R2_COPYPEN, SetROP2(mem, R2_XORPEN));
  EXPECT_EQ(0, SetROP2(mem, 17));
  EXPECT_EQ(GM_COMPATIBLE, SetGraphicsMode(mem, GM_ADVANCED));
  XFORM singular{1, 2, 2, 4, 0, 0};
  EXPECT_FALSE(SetWorldTransform(mem, &singular));
  DeleteDC(mem);
  // Regions: a polygon region is banded; bad input is refused.
  const POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
  SetLastError(0);
  HRGN r = CreatePolygonRgn(tri, 3, ALTERNATE);
  if (!r) {
    // A build without the rasteriser (32-bit) has no polygon regions.
    EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
  } else {
    std::vector<RECT> rects;
    ASSERT_TRUE(zv::RegionRects(r, &rects));
    EXPECT_GT(rects.size(), 5u);
    long area = 0;
    for (auto& x : rects) area += (x.right - x.left) * (x.bottom - x.top);
    EXPECT_NEAR(50, area, 6);
    DeleteObject(r);
  }
  EXPECT_EQ(nullptr, CreatePolygonRgn(tri, 2, ALTERNATE));
  EXPECT_EQ(nullptr, CreateHatchBrush(6, 0));
  EXPECT_EQ(nullptr, CreatePen(9, 1, 0));
  LOGBRUSH lb{BS_SOLID, 0, 0};
  EXPECT_EQ(nullptr, ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr));  // cosmetic pens are 1 wide
  DWORD dashes[2] = {4, 2};
  EXPECT_EQ(nullptr, ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &lb, 2, dashes));  // dashes only with PS_USERSTYLE
  HPEN ok = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &lb, 2, dashes);
  EXPECT_NE(nullptr, ok);
  DeleteObject(ok);
}

// The union of rectangles as bands, against the covered pixels counted one
// by one: every pixel covered by some rectangle lies in exactly one band,
// bands are sorted by top then left, do not overlap, and two bands of a row
// do not touch (they would have been one). Fixed cases and random ones.
TEST(DdiObjects, BandsAreTheUnionOfTheRectangles) {
  auto check = [](const std::vector<RECTL>& in, const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<RECTL> out = BandRects(in);
    std::set<std::pair<LONG, LONG>> covered, banded;
    for (const RECTL& r : in)
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) covered.insert({x, y});
    size_t area = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const RECTL& b = out[i];
      ASSERT_TRUE(b.left < b.right && b.top < b.bottom) << Text(b);
      area += size_t(b.right - b.left) * size_t(b.bottom - b.top);
      for (LONG y = b.top; y < b.bottom; ++y)
        for (LONG x = b.left; x < b.right; ++x) banded.insert({x, y});
      if (i == 0) continue;
      const RECTL& a = out[i - 1];
      EXPECT_TRUE(a.top < b.top || (a.top == b.top && a.bottom == b.bottom && a.right < b.left))
          << Text(a) << " then " << Text(b);
    }
    EXPECT_EQ(area, banded.size()) << "bands overlap";
    EXPECT_EQ(covered, banded);
  };
  check({}, "none");
  check({{0, 0, 0, 5}, {3, 3, 2, 4}}, "empty ones only");
  check({{0, 0, 10, 10}, {5, 5, 15, 15}}, "two overlapping");
  check({{0, 0, 4, 1}, {0, 1, 4, 2}, {0, 2, 4, 3}}, "rows of one span grow one band");
  check({{0, 0, 4, 2}, {4, 0, 8, 2}, {10, 1, 12, 3}}, "touching and apart");
  check({{-5, -7, 4, -2}, {-9, -3, 0, 1}}, "above and left of the origin");
  // Few rows for their number are counted over, many are sorted: a
  // rectangle far below the others must leave their bands as they were.
  auto sameWithOneFarBelow = [](const std::vector<RECTL>& in, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<RECTL> far = in;
    far.push_back({0, 50000000, 3, 50000001});
    std::vector<RECTL> want = BandRects(in);
    want.push_back(far.back());
    const std::vector<RECTL> got = BandRects(far);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(Text(want[i]), Text(got[i])) << "band " << i;
  };
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<RECTL> in;
    const int n = 1 + int(random() % 30);
    for (int k = 0; k < n; ++k) {
      const LONG x = LONG(random() % 40), y = LONG(random() % 40);
      in.push_back({x, y, x + LONG(random() % 12), y + LONG(random() % 12)});
    }
    check(in, "random " + std::to_string(round));
    sameWithOneFarBelow(in, "random " + std::to_string(round));
  }
  // Rectangles of one row each (glyph runs) take a way of their own: the
  // same bands as the sweep of rectangles of any height, which a rectangle
  // of two rows far below makes them take. Rows repeat (bands grow), leave
  // gaps, overlap and come in any order.
  for (int round = 0; round < 40; ++round) {
    std::vector<RECTL> in;
    const int rows = 1 + int(random() % 12);
    for (int k = 0; k < rows; ++k) {
      const LONG y = LONG(random() % 16);
      for (int runs = 1 + int(random() % 3); runs > 0; --runs) {
        const LONG x = LONG(random() % 30);
        in.push_back({x, y, x + 1 + LONG(random() % 8), y + 1});
        if (random() % 3 == 0) in.push_back({x, y + 1, in.back().right, y + 2});  // the row below the same
      }
    }
    std::shuffle(in.begin(), in.end(), random);
    const std::string what = "one-row runs " + std::to_string(round);
    check(in, what);
    std::vector<RECTL> far = in;
    far.push_back({0, 50000000, 3, 50000002});
    std::vector<RECTL> want = BandRects(in);
    want.push_back(far.back());
    const std::vector<RECTL> got = BandRects(far);
    SCOPED_TRACE(what);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(Text(want[i]), Text(got[i])) << "band " << i;
  }
}

}  // namespace

// The marks' registry: a mark is live with its kind from its construction to
// its destruction and never otherwise, whatever else is registered or
// removed around it (the registry's tables grow, and removing a mark moves
// others), and for checks from other threads while marks come and go.
TEST(DdiObjects, MarksAreLiveWithTheirKindExactlyWhileTheyLive) {
  constexpr size_t kMarks = 5000;
  struct alignas(LiveMark) Place {
    unsigned char bytes[sizeof(LiveMark)];
  };
  std::vector<Place> places(kMarks);
  auto at = [&](size_t i) { return reinterpret_cast<LiveMark*>(places[i].bytes); };
  auto kindOf = [](size_t i) { return int(1 + i % 7); };
  std::vector<bool> live(kMarks, false);
  auto check = [&](const char* stage) {
    SCOPED_TRACE(stage);
    size_t wrong = 0;
    for (size_t i = 0; i < kMarks; ++i) {
      if (LiveMark::Alive(at(i), kindOf(i)) != live[i]) ++wrong;
      if (LiveMark::Alive(at(i), 1 + kindOf(i) % 7)) ++wrong;  // another kind
    }
    EXPECT_EQ(0u, wrong);
  };
  check("none yet");
  for (size_t i = 0; i < kMarks; ++i) new (at(i)) LiveMark(kindOf(i)), live[i] = true;
  check("all");
  std::mt19937 rng(7);
  std::vector<size_t> order(kMarks);
  for (size_t i = 0; i < kMarks; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (size_t k = 0; k < kMarks / 2; ++k) at(order[k])->~LiveMark(), live[order[k]] = false;
  check("half removed in a random order");
  for (size_t k = 0; k < kMarks / 4; ++k) new (at(order[k])) LiveMark(kindOf(order[k])), live[order[k]] = true;
  check("a quarter back");
  {
    const LiveMark copy(*at(order[kMarks - 1]));
    EXPECT_TRUE(LiveMark::Alive(&copy, kindOf(order[kMarks - 1])));
  }
  for (size_t i = 0; i < kMarks; ++i)
    if (live[i]) at(i)->~LiveMark(), live[i] = false;
  check("all removed");
  EXPECT_FALSE(LiveMark::Alive(nullptr, 1));
}

TEST(DdiObjects, MarksCheckedFromOtherThreadsWhileOthersComeAndGo) {
  // Marks that stay, checked by every thread while each thread registers
  // and removes marks of its own.
  std::vector<Xform> steady(64);
  std::atomic<size_t> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        std::vector<std::unique_ptr<Brush>> mine;
        for (int k = 0; k < 20 + t; ++k) mine.push_back(std::make_unique<Brush>());
        for (const auto& b : mine)
          if (!LiveMark::Alive(&b->mark, 3) || LiveMark::Alive(&b->mark, 5)) ++wrong;
        for (const Xform& x : steady)
          if (!LiveMark::Alive(&x.mark, 5)) ++wrong;
        // Half of them go before the rest are checked again.
        mine.erase(mine.begin(), mine.begin() + long(mine.size() / 2));
        for (const auto& b : mine)
          if (!LiveMark::Alive(&b->mark, 3)) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(0u, wrong.load());
}
