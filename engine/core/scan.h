// Scan conversion: straight edges in 1/16 pixel, stepped row by row with an
// exact integer error term, turned into the pixel spans of each row by the
// even-odd or non-zero winding rule, with the pixel-inclusion rule of the
// page's orientation code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/engine.h"

namespace immd {

struct ScanEdge {
  // The line that gives x per row (1/16 pixel; ly0 < ly1).
  int32_t lx0, ly0, lx1, ly1;
  // The part of it that is covered (1/16 pixel), top and bottom y.
  int32_t top, bottom;
  int16_t dir;  // +1 downward in path order, -1 upward
  // Pixel rows covered.
  int32_t firstRow, lastRow;
};

// An edge with its row stepper (the active edge list of large fills): x on
// the current row as q + rem / D, stepped by s + t / D a row; in 32 bits for
// the edges of pages, in 64 bits for any.
template <class T>
struct ActiveEdgeOf {
  T q, rem, D, s, t;
  int32_t col;      // column of the current row
  int32_t lastRow;  // the last row it covers
  int32_t dir;      // +1 downward in path order, -1 upward
};
using SteppedEdge = ActiveEdgeOf<int64_t>;

// The active edges of the active edge list's 32-bit path, one array a
// field, so that a row's step goes four edges at a time: the column of the
// current row (x = col + err / den with -den < err <= 0, so that col is the
// row's crossing column under either inclusion rule), the step a row
// (step + frac / den), the last row and the direction. Each array has room
// for `room` edges, `size` of them in use.
struct ActiveColumns {
  std::vector<int32_t> fields[7];
  size_t size = 0, room = 0;
  int32_t* col() { return fields[0].data(); }
  int32_t* err() { return fields[1].data(); }
  int32_t* den() { return fields[2].data(); }
  int32_t* step() { return fields[3].data(); }
  int32_t* frac() { return fields[4].data(); }
  int32_t* last() { return fields[5].data(); }
  int32_t* dir() { return fields[6].data(); }
};

struct PixelSpan {
  int32_t x0, x1;  // inclusive
};

// Per-row spans of a painted region (a clip, or a fill's result).
struct SpanRegion {
  int32_t top = 0, bottom = -1;           // rows, inclusive
  std::vector<uint32_t> offsets;          // rows + 1 entries into spans
  std::vector<PixelSpan> spans;
  int32_t minX = 0, maxX = -1;            // pixel box
  bool rect = false;                      // one span on every row, all equal
  bool Empty() const { return bottom < top || spans.empty(); }
  const PixelSpan* Row(int32_t r, uint32_t* n) const {
    if (r < top || r > bottom || spans.empty()) {
      *n = 0;
      return nullptr;
    }
    if (rect && spans.size() == 1) {  // a rectangle shares one span
      *n = 1;
      return spans.data();
    }
    const uint32_t a = offsets[static_cast<size_t>(r - top)], b = offsets[static_cast<size_t>(r - top) + 1];
    *n = b - a;
    return spans.data() + a;
  }
};

void FinishRegion(SpanRegion* r);  // box and rectangle flag

// The box and rectangle flag of a region written row by row (each row's
// spans in order and apart), as FinishRegion gives them.
struct RegionRows {
  int32_t minX = INT32_MAX, maxX = INT32_MIN;
  size_t rows, firstFull, lastFull = 0;
  bool rect = true;
  explicit RegionRows(size_t n) : rows(n), firstFull(n) {}
  // Row i's spans start..end of the region's spans from base.
  void Row(size_t i, const PixelSpan* start, const PixelSpan* end, const PixelSpan* base) {
    if (end != start) {
      minX = std::min(minX, start->x0);
      maxX = std::max(maxX, end[-1].x1);
      if (firstFull == rows) firstFull = i;
      lastFull = i;
      rect = rect && end - start == 1 && start->x0 == base->x0 && start->x1 == base->x1;
    } else {
      rect = rect && firstFull == rows;  // an empty row inside the region
    }
  }
  // Empty rows at an end (or no spans at all) are trimmed by FinishRegion.
  void Finish(SpanRegion* out) const {
    if (firstFull != 0 || lastFull != rows - 1) {
      FinishRegion(out);
      return;
    }
    out->minX = minX;
    out->maxX = maxX;
    out->rect = rect;
  }
};

// The rows of a region held elsewhere (a kept region's room), read moved by
// dx columns: row r (top..bottom) holds the spans offsets[r - top] up to
// offsets[r - top + 1], or, when shared, the one span on every row.
struct RegionPiece {
  int32_t top = 0, bottom = -1, dx = 0;
  bool shared = false;
  const uint32_t* offsets = nullptr;
  const PixelSpan* spans = nullptr;
};

// Strips of a large region: `paint` receives the rows rasterized so far
// whenever they hold `spans` spans or more (and the last rows at the end), so
// that a fill of millions of spans never holds them all; its first failing
// status ends the rasterizing.
struct RegionStrips {
  size_t spans;
  ImmdStatus (*paint)(const SpanRegion& part, void* ctx);
  void* ctx;
};

class ScanConverter {
 public:
  explicit ScanConverter(int32_t orientation) : orientation_(orientation) {}
  // Edges from 16.16 points (nothing when both fall in one 1/16 cell).
  void AddFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // Edges from 1/16-pixel points.
  void Add16(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The part (x0, y0)-(x1, y1) of the line (lx0, ly0)-(lx1, ly1), all in 1/16
  // pixel: covers the rows of the part with the x of the whole line.
  void AddPart16(int32_t lx0, int32_t ly0, int32_t lx1, int32_t ly1, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // Edges already made (1/16 pixel, rows; covering firstRow..lastRow),
  // moved by dx, dy pixels and appended in their order.
  void AddMoved(const ScanEdge* from, size_t n, int32_t dx, int32_t dy, int32_t firstRow, int32_t lastRow);
  int32_t Orientation() const { return orientation_; }
  bool Empty() const { return edges_.empty(); }
  void Clear() {
    edges_.clear();
    rowMin_ = INT32_MAX;
    rowMax_ = INT32_MIN;
  }
  // Empty, for the orientation code given (the buffers are kept).
  void Restart(int32_t orientation) {
    orientation_ = orientation;
    Clear();
  }
  // Gives up buffers grown beyond about a megabyte.
  void Trim();
  // The edges that cover rows, in the order they were added.
  const std::vector<ScanEdge>& Edges() const { return edges_; }
  // Pixel rows the edges can cover.
  void RowRange(int32_t* first, int32_t* last) const;
  // Runs the edges through the rule (0 even-odd, 1 non-zero) over rows
  // rowLo..rowHi; out receives the region.
  void Rasterize(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out);
  // The same rows strip by strip: out holds one strip at a time, each handed
  // to strips.paint; the first failing status.
  ImmdStatus RasterizeInStrips(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out, const RegionStrips& strips);

 private:
  void Setup(const ScanEdge& from, int32_t row, SteppedEdge* e) const;
  bool NextEntering(size_t* next, int32_t row, SteppedEdge* e) const;
  // Rasterize over the list of active edges, the edges in pending_ (strip
  // by strip when strips is given).
  template <class T>
  ImmdStatus ActiveRows(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out,
                        std::vector<ActiveEdgeOf<T>>* lists, const RegionStrips* strips);
  // The same for edges whose stepped values all fit 32 bits, the active
  // edges held as columns of their fields (ActiveColumns).
  ImmdStatus ActiveRowsNarrow(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out, const RegionStrips* strips);
  ImmdStatus RasterizeWith(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out, const RegionStrips* strips);
  // Rasterize for edges that cross the rows at most `limit` times in all:
  // false (nothing written) when they cross them more often.
  bool RasterizeByRows(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out, size_t limit);
  int32_t orientation_;
  std::vector<ScanEdge> edges_;
  int32_t rowMin_ = INT32_MAX, rowMax_ = INT32_MIN;  // rows the edges cover
  // Working lists of Rasterize, kept between calls.
  std::vector<const ScanEdge*> pending_;
  ActiveColumns narrow_, narrowMerged_;
  std::vector<ActiveEdgeOf<int32_t>> narrowEntering_;
  std::vector<uint32_t> narrowDropped_;
  std::vector<SteppedEdge> wideLists_[3];
  std::vector<int32_t> rowCross_;
  std::vector<int32_t> cross_;
};

// Edges are added inline: fills add one for every piece of their outlines.
inline void ScanConverter::AddFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 == x1 && y0 == y1) return;
  const int32_t a = x0 >> 12, b = y0 >> 12, c = x1 >> 12, d = y1 >> 12;
  if (a == c && b == d) return;
  Add16(a, b, c, d);
}

inline void ScanConverter::Add16(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  AddPart16(x0, y0, x1, y1, x0, y0, x1, y1);
}

inline void ScanConverter::AddPart16(int32_t lx0, int32_t ly0, int32_t lx1, int32_t ly1, int32_t x0, int32_t y0, int32_t x1,
                                     int32_t y1) {
  (void)x0;
  (void)x1;
  if (y0 == y1 || ly0 == ly1) return;  // horizontal edges cover no rows
  ScanEdge e{};
  e.dir = y1 > y0 ? 1 : -1;
  if (ly0 < ly1) {
    e.lx0 = lx0; e.ly0 = ly0; e.lx1 = lx1; e.ly1 = ly1;
  } else {
    e.lx0 = lx1; e.ly0 = ly1; e.lx1 = lx0; e.ly1 = ly0;
  }
  e.top = std::min(y0, y1);
  e.bottom = std::max(y0, y1);
  // Rows by the orientation code.
  // (Floored divisions by 16, as arithmetic shifts.)
  if (orientation_ == 2 || orientation_ == 3) {
    e.firstRow = static_cast<int32_t>((static_cast<int64_t>(e.top) + 16) >> 4);
    e.lastRow = e.bottom >> 4;
  } else {
    e.firstRow = static_cast<int32_t>((static_cast<int64_t>(e.top) + 15) >> 4);
    e.lastRow = static_cast<int32_t>((static_cast<int64_t>(e.bottom) - 1) >> 4);
  }
  if (e.firstRow > e.lastRow) return;
  rowMin_ = std::min(rowMin_, e.firstRow);
  rowMax_ = std::max(rowMax_, e.lastRow);
  edges_.push_back(e);
}

inline void ScanConverter::AddMoved(const ScanEdge* from, size_t n, int32_t dx, int32_t dy, int32_t firstRow,
                                    int32_t lastRow) {
  const size_t at = edges_.size();
  edges_.resize(at + n);
  ScanEdge* to = edges_.data() + at;
  const int32_t x16 = dx * 16, y16 = dy * 16;
  for (size_t i = 0; i < n; ++i) {
    ScanEdge e = from[i];
    e.lx0 += x16;
    e.lx1 += x16;
    e.ly0 += y16;
    e.ly1 += y16;
    e.top += y16;
    e.bottom += y16;
    e.firstRow += dy;
    e.lastRow += dy;
    to[i] = e;
  }
  if (n) {
    rowMin_ = std::min(rowMin_, firstRow + dy);
    rowMax_ = std::max(rowMax_, lastRow + dy);
  }
}

// The buffers of an engine's fills (edges, the shape and the painted region),
// reused by every fill; made on the first fill, released with the engine.
struct FillWork {
  ScanConverter sc{0};
  SpanRegion shape, painted;
  // Spans of a fill's strip (0: a fill's region is made whole, then
  // painted). An engine that paints at once (the sinks' order makes no
  // output) may set it, so that large fills are painted strip by strip.
  size_t stripSpans = 0;
  // A fill of many glyphs: its groups of subpaths apart in x, the kept
  // regions of those taken whole, the edges and region of one group.
  struct Group {
    const ImmdPathNodeRec* from;
    const ImmdPathNodeRec* to;
    float minX, maxX;
    bool alone;  // apart in x from every other group
  };
  std::vector<Group> groups;
  std::vector<RegionPiece> pieces;
  ScanConverter part{0};
  SpanRegion partShape;
  bool grouped = false;  // a grouped fill used them since the last trim
};
// The engine's buffers, made when missing (nullptr when memory fails).
FillWork* EngineFillWork(ImmdEngine* e);
// After a fill: buffers grown beyond about a megabyte are given up.
void TrimFillWork(FillWork* w);
void DeleteFillWork(FillWork* w);

// The current path of the page as edges (curves and arcs flattened, lines cut
// at the outer range); box: the float box (pixels) that limits curve
// subdivision and drops subpaths; outlines (if any) gives and keeps the edges
// of whole-pixel curved subpaths by their shape. 0, or 0xFF01.
ImmdStatus fillPath(ImmdEngine* e, const float box[4], ScanConverter& sc, OutlineEdgeStore* outlines = nullptr);
// The line P -> Q (float device pixels) as edges in 1/16 pixel: parts beyond
// +-2^27 pixels run along the border of that square.
void addSegmentEdge(ScanConverter& sc, FPoint P, FPoint Q);

// Intersects region a with b (either may be a band window rectangle) and the
// page columns 0..width-1.
void IntersectRegions(const SpanRegion& a, const SpanRegion& b, int32_t width, SpanRegion* out);
void RectRegion(int32_t x0, int32_t x1, int32_t y0, int32_t y1, SpanRegion* out);

// Sends a region to the paint's sinks: equal rows as rectangles, others as
// spans. Returns the first failing status.
ImmdStatus PaintRegion(const SpanRegion& r, ImmdPaintContext* pc);

}  // namespace immd
