// Paths, scan conversion, clipping and fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/batching.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/core/path.h"
#include "engine/core/scan.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

// ---------------------------------------------------------- scan conversion

std::vector<PixelSpan> RowSpans(const SpanRegion& r, int32_t row) {
  std::vector<PixelSpan> out;
  if (r.rect && r.spans.size() == 1 && row >= r.top && row <= r.bottom) return {r.spans[0]};
  uint32_t n = 0;
  const PixelSpan* s = r.Row(row, &n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(s[i]);
  return out;
}

TEST(ImmdScan, SquareFollowsThePixelRuleOfTheOrientation) {
  struct Case {
    int32_t orientation;
    int32_t x0, x1, y0, y1;
  } cases[] = {{0, 0, 9, 0, 9}, {1, 1, 10, 0, 9}, {2, 1, 10, 1, 10}, {3, 0, 9, 1, 10}};
  for (const Case& c : cases) {
    ScanConverter sc(c.orientation);
    // The square (0, 0)-(10, 10) in 1/16 pixel, clockwise.
    sc.Add16(0, 0, 160, 0);
    sc.Add16(160, 0, 160, 160);
    sc.Add16(160, 160, 0, 160);
    sc.Add16(0, 160, 0, 0);
    SpanRegion r;
    sc.Rasterize(0, -5, 20, &r);
    EXPECT_EQ(r.top, c.y0) << c.orientation;
    EXPECT_EQ(r.bottom, c.y1);
    EXPECT_EQ(r.minX, c.x0);
    EXPECT_EQ(r.maxX, c.x1);
    EXPECT_TRUE(r.rect);
  }
}

TEST(ImmdScan, SixteenthCellsAndDegenerateEdges) {
  ScanConverter a(0);
  a.AddFixed(655, 0, 3276, 5 << 16);  // (0.01, 0) to (0.05, 5): one cell in x only
  EXPECT_FALSE(a.Empty());
  ScanConverter b(0);
  b.AddFixed(655, 655, 3276, 3276);  // within one 1/16 cell
  EXPECT_TRUE(b.Empty());
  ScanConverter c(0);
  c.Add16(0, 32, 320, 32);  // horizontal: no rows
  EXPECT_TRUE(c.Empty());
  // A square left of column 0 (exclusive end 0) paints nothing.
  ScanConverter d(0);
  d.Add16(-160, 0, 0, 0);
  d.Add16(0, 0, 0, 160);
  d.Add16(0, 160, -160, 160);
  d.Add16(-160, 160, -160, 0);
  SpanRegion r, page, out;
  d.Rasterize(0, 0, 20, &r);
  RectRegion(0, 99, 0, 99, &page);
  IntersectRegions(r, page, 100, &out);
  EXPECT_TRUE(out.Empty());
}

TEST(ImmdScan, SlopedEdgesStepExactly) {
  // A triangle (0,0)-(100,0)-(0,30) in pixels: row r covers columns 0 up to
  // the last column below x = 100 - 100 r / 30 (left edge in, right edge out).
  ScanConverter sc(0);
  sc.Add16(0, 0, 1600, 0);
  sc.Add16(1600, 0, 0, 480);
  sc.Add16(0, 480, 0, 0);
  SpanRegion r;
  sc.Rasterize(1, 0, 40, &r);
  for (int32_t row = 0; row < 30; ++row) {
    const auto spans = RowSpans(r, row);
    ASSERT_EQ(spans.size(), 1u) << row;
    const int64_t num = 100 * (30 - row);  // x = num / 30
    const int32_t lastCol = static_cast<int32_t>((num + 29) / 30) - 1;
    EXPECT_EQ(spans[0].x0, 0);
    EXPECT_EQ(spans[0].x1, lastCol) << row;
  }
  EXPECT_EQ(r.bottom, 29);
}

TEST(ImmdScan, HugeCoordinatesStayExact) {
  // An edge from far left: x crosses row 50 exactly at 1/2 of the way.
  ScanConverter sc(0);
  const int32_t far = -2000000000;
  sc.Add16(far, 0, 1600, 1600);     // (−125000000, 0) to (100, 100)
  sc.Add16(1600, 1600, far, 1600);  // back along the bottom
  sc.Add16(far, 1600, far, 0);
  SpanRegion r;
  sc.Rasterize(0, 0, 200, &r);
  // The right edge at row r: x = far16 + (1600 - far16) * r / 100, in 1/16.
  for (int32_t row : {1, 50, 99}) {
    const auto spans = RowSpans(r, row);
    ASSERT_FALSE(spans.empty()) << row;
    const double x16 = far + (1600.0 - far) * row / 100.0;
    EXPECT_EQ(spans.back().x1, static_cast<int32_t>(std::ceil(x16 / 16.0)) - 1) << row;
  }
}

// ------------------------------------------------------------------- paths

struct PageFixture {
  std::vector<std::vector<uint32_t>> bands;
  ImmdInitInfo info{};
  ImmdPageGeometry geom{199, 127, 64};
  ImmdEngine* e = nullptr;
  static int32_t Cb(uint16_t, uint16_t, void* bits, uint32_t len, void* user, int32_t*) {
    auto* self = static_cast<PageFixture*>(user);
    self->bands.emplace_back(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + len / 4);
    return 0;
  }
  explicit PageFixture(uint16_t kind = 9, bool orient = true) {
    info.callback = Cb;
    info.userData = this;
    e = CreateEngine(&info, &geom, &zvband::kBandKernels);
    EXPECT_EQ(IMMDNewPage(kind, e), 0);
    if (orient) {
      const int32_t m[6] = {1, 0, 0, 1, 0, 0};
      EXPECT_EQ(IMMDSetMatrix(m, e), 0);
    }
  }
  ~PageFixture() {
    if (e) IMMDEnd(e);
  }
  ImmdPathNodeRec* Head() { return e->page->path->head; }
  std::vector<int> Kinds() {
    std::vector<int> k;
    for (ImmdPathNodeRec* n = Head(); n; n = n->next)
      for (ImmdPathSegment* s = n->first; s; s = s->next) k.push_back(s->kind);
    return k;
  }
  bool Painted(int x, int y) {
    for (size_t b = 0; b < bands.size(); ++b) (void)b;
    const int band = y / 64;
    if (band >= static_cast<int>(bands.size())) return false;
    return (bands[band][static_cast<size_t>(y % 64) * 200 + x] & 0xFFFFFF) != 0xFFFFFF;
  }
};

TEST(ImmdPath, CurrentPointAndStatuses) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const int32_t pts[4] = {10, 10, 20, 5};
  EXPECT_EQ(IMMDLinesTo(pts, 2, e), IMMD_NO_CURRENT_POINT);
  EXPECT_EQ(IMMDBezier3To(nullptr, e), IMMD_NO_CURRENT_POINT);
  EXPECT_EQ(IMMDLinesTo(nullptr, 2, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDMoveTo(1, 2, e), 0);
  EXPECT_EQ(IMMDLinesTo(pts, 0, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDLinesTo(pts, 2, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{3, 3}));  // integer mode under the first matrix
  EXPECT_EQ(IMMDClosePath(e), 0);
  EXPECT_EQ(e->page->top->curX, 1.0f);
  // After a closed subpath the next lines start a new one at its start point.
  EXPECT_EQ(IMMDLinesTo(pts, 1, e), 0);
  ASSERT_NE(f.Head()->next, nullptr);
  EXPECT_EQ(f.Head()->next->sx, 1.0f);
  EXPECT_EQ(f.Head()->next->sy, 2.0f);
  // After a scale the points are stored as floats.
  EXPECT_EQ(IMMDSetScale(1.5f, e), 0);
  EXPECT_EQ(IMMDLinesTo(pts, 1, e), 0);
  EXPECT_EQ(f.Kinds().back(), 0);
  const int32_t three[6] = {1, 1, 2, 2, 3, 3};
  EXPECT_EQ(IMMDGroupBezier3To(three, 3, e), 0);
  EXPECT_EQ(f.Kinds().back(), 1);
  EXPECT_EQ(IMMDGroupBezier3To(three, 2, e), IMMD_BAD_ARGUMENT);  // would read past the points
  EXPECT_EQ(IMMDGroupBezier3To(three, 0, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(f.Head(), nullptr);
}

TEST(ImmdPath, RectanglesAndRoundedRectangles) {
  PageFixture f;
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDRectPath(10, 10, 0, 5, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDRectPath(50, 10, -20, 5, e), 0);
  ImmdPathSegment* s = f.Head()->first;
  EXPECT_EQ(s->kind, 3);
  EXPECT_EQ(s->i[0], 30);  // to the left of x
  EXPECT_EQ(f.Head()->closed, 1);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(IMMDRoundRectPath(0, 0, 21, 10, 10, 5, e), 0);  // rx = integer half of 21
  EXPECT_EQ(IMMDRoundRectPath(0, 0, 21, 10, 11, 5, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDRoundRectPath(0, 0, 21, 10, 0, 5, e), IMMD_BAD_ARGUMENT);
  // The current point is where the fourth line ends: (x, y + ry).
  EXPECT_EQ(e->page->top->curX, 0.0f);
  EXPECT_EQ(e->page->top->curY, 5.0f);
}

TEST(ImmdPath, ArcsAndEllipses) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const int32_t box[4] = {0, 0, 100, 100};
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{2, 2, 2, 2}));  // four quadrants as arc pieces
  EXPECT_EQ(f.Head()->first->sweep, 0x5A0000);
  EXPECT_EQ(f.Head()->first->radius, 50 << 16);
  EXPECT_EQ(IMMDNewPath(e), 0);
  // 135 degrees: one quadrant and a 45-degree piece (towards decreasing angles
  // from 180 to 45).
  const ImmdArcSpec arc{0, 0, 100, 100, 0, 50, 100, 100};  // 180 down to 45 degrees
  EXPECT_EQ(IMMDMoveTo(0, 50, e), 0);
  EXPECT_EQ(IMMDArcTo(&arc, e), 0);
  // (A line to the arc's start comes first when the float start point differs
  // from the current point in the last bit.)
  const std::vector<int> kinds = f.Kinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(std::vector<int>(kinds.end() - 2, kinds.end()), (std::vector<int>{2, 2}));
  EXPECT_EQ(f.Head()->last->sweep, 45 << 16);
  // Same start and end angle: only the line to the start.
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(IMMDMoveTo(10, 10, e), 0);
  const ImmdArcSpec none{0, 0, 100, 100, 100, 50, 90, 50};
  EXPECT_EQ(IMMDArcTo(&none, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{0}));
  const ImmdArcSpec flat{0, 0, 0, 100, 100, 50, 90, 50};
  EXPECT_EQ(IMMDArcTo(&flat, e), 0);
  EXPECT_EQ(f.Kinds().size(), 1u);
  // Under a general matrix the pieces are plain cubics.
  EXPECT_EQ(IMMDSetScale(2.0f, e), 0);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{1, 1, 1, 1}));
}

TEST(ImmdPath, PoolBlocksAndFailureRollBack) {
  PageFixture f;
  ImmdEngine* e = f.e;
  std::vector<int32_t> pts;
  for (int i = 0; i < 100; ++i) {
    pts.push_back(i);
    pts.push_back(i * 2 % 50);
  }
  EXPECT_EQ(IMMDMoveTo(0, 0, e), 0);
  EXPECT_EQ(IMMDLinesTo(pts.data(), 100, e), 0);
  ImmdNodePool* pool = e->page->path->pool;
  EXPECT_NE(pool->current, pool->first);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(pool->current, pool->first);
  EXPECT_EQ(pool->current->next, nullptr);
  // A failing call leaves the path as it was.
  EXPECT_EQ(IMMDMoveTo(0, 0, e), 0);
  const size_t before = f.Kinds().size();
  SetAllocationBudget(e, 0);
  EXPECT_EQ(IMMDLinesTo(pts.data(), 100, e), IMMD_NO_MEMORY);
  SetAllocationBudget(e, -1);
  EXPECT_EQ(f.Kinds().size(), before);
}

TEST(ImmdFill, ArcChordCounts) {
  EXPECT_EQ(arcSegmentCount(0x10000, 0x5A0000, 0x10000), 2);   // flatness = radius
  EXPECT_EQ(arcSegmentCount(100 << 16, 0x5A0000, 0x10000), 8);  // q = 655
  EXPECT_EQ(arcSegmentCount(100 << 16, 30 << 16, 0x10000), 2);
  EXPECT_EQ(arcSegmentCount(0, 0x5A0000, 0x10000), -1);
  EXPECT_EQ(arcSegmentCount(10000 << 16, 0x5A0000, 0x10000), -1);  // q = 6 < 18
  EXPECT_EQ(arcSegmentCount(static_cast<int32_t>(0x10000LL * 65536 / 446), 0x5A0000, 0x10000), 8);  // exact threshold
}

TEST(ImmdFill, StatusesWhiteSealedAndInvisiblePaint) {
  PageFixture f;
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDFill(2, e), 0);  // empty path
  EXPECT_EQ(IMMDRectPath(10, 10, 20, 20, e), 0);
  EXPECT_EQ(IMMDFill(2, e), IMMD_BAD_ARGUMENT);
  EXPECT_NE(f.Head(), nullptr);
  // White before anything is painted: nothing, and the path is consumed.
  const uint32_t white = 0xFFFFFF, red = 0x0000FF;
  EXPECT_EQ(IMMDSetLogicalFunc(0xFF, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(f.Head(), nullptr);
  EXPECT_EQ(e->page->ctx.touchedLast, -1);
  // 0xAA paints nothing but consumes the path.
  EXPECT_EQ(IMMDSetLogicalFunc(0xAA, e), 0);
  EXPECT_EQ(IMMDRectPath(10, 10, 20, 20, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(f.Head(), nullptr);
  EXPECT_EQ(e->page->ctx.touchedLast, -1);
  // A sealed path survives one fill.
  EXPECT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
  EXPECT_EQ(IMMDSetColor(&red, 0, e), 0);
  EXPECT_EQ(IMMDRectPath(10, 10, 20, 20, e), 0);
  EXPECT_EQ(IMMDSealedPath(e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_NE(f.Head(), nullptr);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(f.Head(), nullptr);
  // White now paints over the red.
  EXPECT_EQ(IMMDSetColor(&white, 0, e), 0);
  EXPECT_EQ(IMMDRectPath(15, 15, 5, 5, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(IMMDDotPaint(100, 100, e), 0);
  EXPECT_EQ(IMMDSetColor(&red, 0, e), 0);
  EXPECT_EQ(IMMDDotPaint(50, 60, e), 0);
  EXPECT_EQ(IMMDClosePage(e), 0);
  EXPECT_TRUE(f.Painted(10, 10));
  EXPECT_TRUE(f.Painted(29, 29));
  EXPECT_FALSE(f.Painted(30, 29));
  EXPECT_FALSE(f.Painted(16, 16));
  // The dot covers (50..51, 60..61).
  EXPECT_TRUE(f.Painted(50, 60));
  EXPECT_TRUE(f.Painted(51, 61));
  EXPECT_FALSE(f.Painted(52, 61));
  EXPECT_FALSE(f.Painted(51, 62));
  EXPECT_FALSE(f.Painted(49, 60));
}

TEST(ImmdFill, HugeAndDegenerateCoordinates) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const uint32_t black = 0;
  EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
  EXPECT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
  const int32_t big[6] = {2147483647, 2147483647, -2147483647, 50, 100, 100};
  EXPECT_EQ(IMMDMoveTo(-2147483647, 0, e), 0);
  EXPECT_EQ(IMMDLinesTo(big, 3, e), 0);
  EXPECT_EQ(IMMDFill(1, e), 0);
  EXPECT_EQ(IMMDSetScale(1e30f, e), 0);
  EXPECT_EQ(IMMDRectPath(-2147483647, -2147483647, 2147483647, 2147483647, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  const int32_t box[4] = {-2147483647, -2147483647, 2147483647, 2147483647};
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(IMMDSetScale(1e-30f, e), 0);
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(IMMDClosePage(e), 0);
}

// ------------------------------------------------------------------- clips

TEST(ImmdClip, RectangleClipPaintsTheIntersection) {
  for (int turned = 0; turned < 2; ++turned) {
    PageFixture f(9, false);
    ImmdEngine* e = f.e;
    const int32_t up[6] = {1, 0, 0, 1, 0, 0}, half[6] = {-1, 0, 0, -1, 199, 127};
    ASSERT_EQ(IMMDSetMatrix(turned ? half : up, e), 0);
    const uint32_t black = 0;
    EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
    EXPECT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
    EXPECT_EQ(IMMDRectPath(20, 30, 40, 50, e), 0);
    EXPECT_EQ(IMMDClip(0, 0, e), 0);
    EXPECT_EQ(IMMDRectPath(0, 0, 100, 100, e), 0);
    EXPECT_EQ(IMMDFill(0, e), 0);
    EXPECT_EQ(IMMDClosePage(e), 0);
    int count = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 200; ++x) count += f.Painted(x, y);
    EXPECT_EQ(count, 40 * 50);
    // Upright: x 20..59, y 30..79; half turn: the device rectangle of
    // x 139..179 and y 47..97, taken with right and bottom edges in.
    EXPECT_TRUE(f.Painted(turned ? 179 : 20, turned ? 97 : 30));
    EXPECT_FALSE(f.Painted(turned ? 139 : 60, turned ? 47 : 80));
  }
}

TEST(ImmdClip, StackBuffersAndBandSteps) {
  PageFixture f(2, true);
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDClip(7, 0, e), 0);  // empty path: 0 whatever the rule
  // Before the first band step nothing on this kind of page is painted.
  EXPECT_EQ(e->page->top->clip.region->Empty(), true);
  EXPECT_EQ(IMMDNextBand(1, e), 0);
  EXPECT_FALSE(e->page->top->clip.region->Empty());
  // The window ends at row (l + 1) x B: row 64 is inside too.
  EXPECT_EQ(e->page->top->clip.region->bottom, 64);
  // Ten pushes of ten different clips fill the stack.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(IMMDRectPath(i, 0, 50, 50, e), 0);
    EXPECT_EQ(IMMDClip(0, 0, e), 0);
    EXPECT_EQ(IMMDPushClip(e), 0);
  }
  EXPECT_EQ(IMMDPushClip(e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(e->page->clips->count, 10);
  int busy = 0;
  for (auto& b : e->page->clips->cache->buffers) busy += b.state != 0;
  EXPECT_EQ(busy, 10);  // the saved clips; the current one is the tenth
  // Every buffer busy: the next clip is refused and the path stays.
  for (auto& b : e->page->clips->cache->buffers)
    if (b.state == 0) b.state = 1;
  EXPECT_EQ(IMMDRectPath(1, 1, 10, 10, e), 0);
  EXPECT_EQ(IMMDClip(0, 0, e), IMMD_BAD_ARGUMENT);
  EXPECT_NE(f.Head(), nullptr);
  // A band step frees everything and makes the clip the new window.
  EXPECT_EQ(IMMDNextBand(1, e), 0);
  EXPECT_EQ(e->page->clips->count, 0);
  for (auto& b : e->page->clips->cache->buffers) EXPECT_EQ(b.state, 0);
  EXPECT_EQ(e->page->top->clip.region->top, 64);
  // Two pushes of the same clip share one entry; two pops empty the stack.
  EXPECT_EQ(IMMDPushClip(e), 0);
  EXPECT_EQ(IMMDPushClip(e), 0);
  EXPECT_EQ(e->page->clips->count, 1);
  EXPECT_EQ(e->page->clips->entries[0].repeat, 1);
  EXPECT_EQ(IMMDPopClip(e), 0);
  EXPECT_EQ(IMMDPopClip(e), 0);
  EXPECT_EQ(e->page->clips->count, 0);
  EXPECT_EQ(IMMDPopClip(e), 0);
  // Intersecting with a disjoint path leaves an empty clip until cleared.
  EXPECT_EQ(IMMDRectPath(0, 0, 10, 10, e), 0);
  EXPECT_EQ(IMMDClip(0, 1, e), 0);
  EXPECT_TRUE(e->page->top->clip.region == nullptr || e->page->top->clip.region->Empty());
  EXPECT_EQ(IMMDRectPath(0, 70, 10, 10, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(e->page->ctx.touchedLast, -1);
  EXPECT_EQ(IMMDClearClip(e), 0);
  EXPECT_FALSE(e->page->top->clip.region->Empty());
  // A popped graphics state takes the clip on top of the stack.
  EXPECT_EQ(IMMDRectPath(5, 70, 10, 10, e), 0);
  EXPECT_EQ(IMMDClip(0, 0, e), 0);
  EXPECT_EQ(IMMDPushClip(e), 0);
  EXPECT_EQ(IMMDPushGState(e), 0);
  EXPECT_EQ(IMMDClearClip(e), 0);
  EXPECT_EQ(IMMDPopGState(e), 0);
  EXPECT_EQ(e->page->top->clip.region->minX, 5);
}

}  // namespace
