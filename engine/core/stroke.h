// Stroking: the outline of the current path drawn with the pen of the
// graphics state. Every stroke is broken into small convex polygons (segment
// bodies, dash pieces, joins, caps, round dots and thin-line corner
// triangles) that are rasterised under the current clip, one by one or, for
// the pieces of a flattened curve, as one set painting the union of their
// pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/batching.h"
#include "engine/core/engine.h"
#include "engine/core/scan.h"

namespace immd {

struct ImmdPathNodeRec;
struct ImmdPathSegment;

// The length of a 16.16 vector by sixteen vectoring steps (no square root).
uint32_t fixedVectorLength(int32_t x, int32_t y);
// fixedVectorLength(x, y) < limit, mostly without the vectoring steps.
bool fixedVectorLengthBelow(int32_t x, int32_t y, uint32_t limit);

// v in 16.16 as an integer of type I, held at I's ends where it lies past
// them and 0 for not a number (the corners of pens or scales far beyond any
// page, a path point that is no number, reach there).
template <class I>
inline I FixedHeld(double v) {
  constexpr double kTop = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;  // 2^31, 2^63
  const double f = v * 65536.0;
  if (f >= -kTop && f < kTop) return static_cast<I>(f);
  return f > 0 ? std::numeric_limits<I>::max() : (f < 0 ? std::numeric_limits<I>::min() : I{0});
}

// std::llround(v), at once where v is a whole number within 2^63 (a 16.16
// value or a difference of two, times 65536, always is).
inline int64_t RoundWhole(double v) {
  if (std::fabs(v) < 9.2e18) {
    const int64_t i = static_cast<int64_t>(v);
    if (static_cast<double>(i) == v) return i;
  }
  return std::llround(v);
}

// Cuts a polygon (x, y pairs) to the rectangle [x0, x1] x [y0, y1], all
// sides in turn.
void ClipPolygon(std::vector<double>& pts, double x0, double x1, double y0, double y1);
// The same cut working in out (its content on entry is not read): once the
// two lists have grown to the polygon's size a cut allocates nothing.
void ClipPolygon(std::vector<double>& pts, std::vector<double>& out, double x0, double x1, double y0, double y1);
// The n vertices xy without the inner vertices of each run of vertices (in
// order, from the first) that the cut to [x0, x1] x [y0, y1] first finds
// beyond the same side, into out: the cut of what is left is the polygon's
// cut, vertex for vertex, since every pass keeps such a run whole until
// the pass of that side, which drops it and keeps only the crossings of
// the edges into and out of it. Empty when fewer than three vertices are
// left (the cut is then empty too).
void DropRunsBeyondOneSide(const double* xy, int n, double x0, double x1, double y0, double y1,
                           std::vector<double>& out);
// True when every one of the n vertices xy lies in [x0, x1] x [y0, y1]
// (sides included): cut to that rectangle the polygon is left as it is.
bool PolygonInsideBox(const double* xy, int n, double x0, double x1, double y0, double y1);
// True when the n vertices xy (finite) all lie beyond one line that the
// rectangle [x0, x1] x [y0, y1] lies wholly on the other side of, by more
// than rounding: cut to the rectangle, the polygon is then left with no
// vertex. False when that is not shown.
bool PolygonMissesBox(const double* xy, int n, double x0, double x1, double y0, double y1);

// True when the round pen's polygon of count vertices (px, py) + M (h c,
// h s) for the pairs (c, s) of trig (M = a, b, c, d: x = a ux + c uy, y =
// b ux + d uy), each made as the dot makes it, lies wholly beyond a line
// that the rectangle [x0, x1] x [y0, y1] lies on the other side of, by
// more than rounding. False when that is not shown.
bool DotMissesBox(double px, double py, double h, const double M[4], const double* trig, int32_t count, double x0,
                  double x1, double y0, double y1);

// True when the same pen polygon cut to the rectangle [x0, x1] x [y0, y1]
// is the fan of its centre and the run of *many vertices from vertex
// *first on (indices taken modulo count) cut to it: the centre lies
// outside the rectangle, and the rectangle lies within the angle the run
// spans about the centre (less than half a turn), by more than rounding,
// as checked on the page with the vertices made as the dot makes them.
// False when that is not shown.
bool DotFanHoldsBox(double px, double py, double h, const double M[4], const double* trig, int32_t count, double x0,
                    double x1, double y0, double y1, int32_t* first, int32_t* many);
// That polygon's vertices from vertex 0 in order, made as the dot makes
// them, into out, without the inner vertices of the runs shown (from the
// pen's ellipse, with few vertices made) to lie left of x0 or right of x1:
// cut to a box of those sides, what is left cuts as the whole polygon does,
// vertex for vertex (see DropRunsBeyondOneSide).
void DotWithoutFarRuns(double px, double py, double h, const double M[4], const double* trig, int32_t count,
                       double x0, double x1, std::vector<double>& out);
// Vertex k (modulo count) of that polygon, made as the dot makes it.
void DotVertex(double px, double py, double h, const double M[4], const double* trig, int32_t count, int32_t k,
               double* x, double* y);

// ------------------------------------------------------------------ round pen

// A circle of the device half width as slices: (x, y) pairs in 1/16 pixel from
// the top of the circle (y = radius) to the bottom (y = -radius), x being the
// half width of the circle at that y.
struct DotShapes;
struct CircleTable {
  CircleTable* next;
  DotShapes* shapes;  // the dots' rows by the centre's fraction, made as needed
  int32_t key;     // device half width, 16.16
  int32_t widest;  // widest half row, 1/16 pixel
  int32_t top;     // top y, 1/16 pixel
  int32_t count;
  int32_t capacity;
  int32_t* entries;
};

// Bresenham's circle of radius R eighths of a pixel into entries (capacity
// pairs); returns the entry count and the widest half row.
int32_t buildCircleSpans(int32_t R, int32_t* entries, int32_t capacity, int32_t* widest);
// Releases the tables kept in the paint context (end of the page).
void FreeCircleTables(Heap& heap, ImmdPaintContext* pc);

// The rows of a round dot of the circle table whose centre lies at
// (fx, fy) sixteenths into a pixel: rows first .. first + count - 1 from
// the centre's pixel row, each with its spans (offsets into spans, x from
// the centre's pixel column) and whether it had two crossings or more. A
// dot whose centre is whole pixels away paints the same rows and columns
// moved by those pixels, so one shape serves every dot at that fraction.
struct DotShape {
  bool seen = false;  // asked for once
  bool built = false;
  int32_t first = 0, count = 0;
  std::vector<uint32_t> offsets;
  std::vector<PixelSpan> spans;
  std::vector<uint8_t> crossed;
};
// The shapes of one circle table's dots under one orientation, kept with
// the table for the page (256 fractions, made as they are needed).
struct DotShapes {
  int32_t orientation;
  DotShape shape[256];
};
// Dots up to this height (sixteenths of a pixel) take shapes.
constexpr int32_t kDotShapeTop = 128 * 16;

// ---------------------------------------------------------------- the stroker

// The outline of one segment or dash piece: P0, P1 and the normal offset n,
// in device pixels. In 16.16 mode every value is a whole multiple of 1/65536.
struct SegmentOutline {
  int32_t mode;  // 0 16.16, 1 float
  int32_t thin;  // thin corner code 0 to 4
  double p0x, p0y, p1x, p1y;
  double nx, ny;
};

// Spans of the merged-span mode: rows sorted by y, spans of a row sorted by x,
// never overlapping or touching.
struct RowSpan {
  RowSpan* next;
  uint16_t x0, x1;
};
struct RowRecord {
  RowRecord* next;
  RowSpan* first;
  int32_t y;
  int32_t count;
};

// The nodes of the merged-span rows, kept by the engine from stroke to
// stroke: a node taken counts one allocation of the engine's budget (the
// failures fall where a node of its own would fail), the chunks are taken
// outside it. Every node is given back by the end of each stroke.
class RowNodePool {
 public:
  RowNodePool() = default;
  ~RowNodePool() { Release(); }
  RowNodePool(const RowNodePool&) = delete;
  RowNodePool& operator=(const RowNodePool&) = delete;
  // A zeroed node of at least sizeof(RowRecord) bytes, or nullptr.
  void* Take(Heap& heap);
  void Give(void* node);
  // The chunks freed (no node may be in use); `above`: only when they hold
  // more than that many bytes.
  void Release(size_t above = 0);

 private:
  union Node {
    Node* next;
    RowRecord record;
    RowSpan span;
  };
  static constexpr size_t kChunkNodes = 1024;  // the first links the chunks
  Node* free_ = nullptr;
  Node* chunks_ = nullptr;
  size_t bytes_ = 0;
};

// One piece of a dash walk: its length along the segment (user units, 16.16
// or float), whether it is drawn and its cap code (0 start cap only, 1 end cap
// only, 2 both, 3 none).
struct DashPiece {
  double length;
  int64_t lengthFixed;
  int16_t on;
  int16_t caps;
};

struct StrokeWork;

class Stroker {
 public:
  explicit Stroker(ImmdEngine* e);
  ~Stroker();
  Stroker(const Stroker&) = delete;
  Stroker& operator=(const Stroker&) = delete;

  // Strokes the current path; 0 or the first failing status.
  ImmdStatus StrokePath();
  // The merged-span rows into band commands; the lists are empty afterwards.
  ImmdStatus FlushRowSpans();
  void DiscardRowSpans();

  bool merged = false;

  // ---- internals, used by the three stroke source files
  ImmdEngine* e;
  ImmdGState& g;
  ImmdPaintContext& pc;
  const MatrixBlock& m;

  bool fixedPath = false;   // the whole path in 16.16
  bool overlapping = false; // the path box overlaps the fixed range: choose per subpath
  bool subFixed = false;    // handler set of the current subpath
  bool nonOrtho = false;
  bool wide = false;
  bool fixedPen = false;    // 16.16 pen values (and dash lengths) usable
  bool dashed = false;
  int16_t startOn = 1;
  int32_t capCode = 0;
  int16_t joinFlag = 0;
  float ext[4] = {0, 0, 0, 0};  // pen extents: min x, min y, max x, max y
  // Dash cursor.
  uint32_t dashIndex = 0;
  int16_t dashOn = 1;
  uint32_t dashCount = 0;
  double dashRem = 0;
  int64_t dashRemFixed = 0;
  CircleTable* circle = nullptr;
  double curX = 0, curY = 0;  // current point, device
  int16_t closing = 0;
  int16_t firstPending = 0;
  SegmentOutline first{}, prev{};
  double halfWidth = 0;        // user units
  double deviceHalfWidth = 0;  // pixels
  // Scan conversion of one polygon.
  ScanConverter sc;
  SpanRegion shape, painted;
  const SpanRegion* clipRegion = nullptr;
  double clipBox[4] = {0, 0, 0, 0};  // min x, max x, min y, max y in pixels
  std::vector<double> poly, polyCut;  // a polygon being cut, and the cut's working list
  // cos and sin of the round pen polygon's vertex angles (of dotCount
  // vertices), made once for all the dots of a stroke.
  std::vector<double> dotTrig;
  int32_t dotCount = 0;
  // The sides of a round cap's dot polygon (each a unit direction and the
  // polygon's reach against it) and the polygon's largest coordinate, the
  // same for every piece of a pen: made once for the pen they were made of
  // (its half width, matrix and vertex count), for the pieces' reach.
  struct DotSide {
    double w0, w1, pen;
  };
  std::vector<DotSide> dotSides;
  double dotSidesOf[6] = {__builtin_nan(""), 0, 0, 0, 0, 0};
  double dotSidesMax = 0;
  // The last corner whose angle a round join took, and that angle (none
  // yet: not a number matches nothing).
  double angleX = __builtin_nan(""), angleY = 0, angleOf = 0;
  // cos and sin of the last round join's chord angle.
  bool arcTrig = false;
  float arcStep = 0;
  double arcCos = 1, arcSin = 0;
  // The edges of the polygon being drawn (1/16 pixel, y0 < y1) and its rows.
  struct PolyEdge {
    // Left unset (every maker writes each field): a polygon's room for its
    // edges is made without clearing it.
    PolyEdge() {}
    int32_t x0, y0, x1, y1;
    int32_t firstRow, lastRow;
  };
  std::vector<PolyEdge> edges;
  bool bigEdges = false;
  // A polygon set: the pieces of a flattened curve are gathered and painted
  // as the union of their pixels, each piece under its own even-odd rule
  // (only where painting a pixel twice is painting it once).
  bool setAllowed = false;   // the paint makes a union of pieces exact
  bool gathering = false;    // pieces go into the set
  uint32_t polyCount = 0;    // polygons in the set, the open one excluded
  size_t polyStart = 0;      // first edge of the open polygon
  // The end of each polygon's edges and the rows they cover.
  struct PolyEnd {
    uint32_t end;
    int32_t firstRow, lastRow;
  };
  std::vector<PolyEnd> polyEnds;
  std::vector<PolyEdge> held;      // a polygon drawn on its own while a set waits
  // Working lists of a set: the spans of every row of the set.
  static constexpr uint32_t kRowRoom = 6;
  // Sets are kept small enough to stay in the cache.
  static constexpr uint32_t kSetPolygons = 256;
  static constexpr size_t kSetEdges = 4096;
  struct RowSpanEntry {
    int32_t row, x0, x1;
  };
  std::vector<PixelSpan> rowSpans;  // kRowRoom per row of the set
  std::vector<uint8_t> rowCounts;
  std::vector<RowSpanEntry> overflow;
  bool covered = false;  // a piece covered the whole (rectangular) clip
  std::vector<int32_t> xs;
  // The rasteriser's active edges: x at the row's sample line as a floored
  // quotient q and remainder rem of D, stepped by the slope's quotient and
  // remainder (qStep, rStep) per row, kept as qStep + 1 and rStep - D for
  // the step's carry. Edges of the small path (ends within 2^24 sixteenths)
  // keep every value within 32 bits: D = 16 dy < 2^30, 0 <= rem, rStep < D,
  // |q|, |qStep| < 2^26.
  struct ActiveEdge {
    int32_t q, rem, D, qStep1, rStepLessD;
    int32_t lastRow, x;
  };
  static void SetUpEdge(const PolyEdge& e, int32_t ra, bool stepped, ActiveEdge* a);
  static void StepEdge(ActiveEdge& v);
  static void OrderByCrossing(ActiveEdge* a, size_t n);
  std::vector<ActiveEdge> active;
  std::vector<uint32_t> order, sorted;
  std::vector<int32_t> rowCount;
  std::vector<PixelSpan> spans;
  struct DotPiece {
    const DotShape* shape;
    int32_t x, y;  // the centre's pixel
  };
  std::vector<DotPiece> dots;  // dots gathered in the open set
  const DotShape* DotAt(int32_t fx, int32_t fy);
  std::vector<PolyEdge> dotEdges;  // working lists of DotAt
  std::vector<int32_t> dotRowStart, dotRowFill, dotCross;
  ImmdStatus PaintDot(const DotShape& d, int32_t x, int32_t y);
  std::vector<DashPiece> pieces;  // the walk's pieces, kept when recordPieces is set
  bool recordPieces = false;
  RowRecord* rows = nullptr;
  RowRecord* finger = nullptr;
  // The engine's working lists, lent to this stroke and given back whole.
  StrokeWork* work = nullptr;
  void SwapWork(StrokeWork& w);

  // Segments (stroke.cpp).
  ImmdStatus Subpath(const ImmdPathNodeRec& n);
  ImmdStatus Segment(const ImmdPathSegment& s);
  ImmdStatus LineFixed(int32_t x, int32_t y, double fx, double fy);
  ImmdStatus LineFloat(double x, double y);
  ImmdStatus LineOutline(const SegmentOutline& o, double endX, double endY);
  void MakeOutline(SegmentOutline& o, int32_t mode, double x0, double y0, double x1, double y1) const;
  ImmdStatus FinishSubpath(const ImmdPathNodeRec& n);
  bool EndFits(double x, double y) const;
  // Polygons.
  ImmdStatus Polygon(const double* xy, int n, int32_t mode);
  // The polygon (edges cleared, the clip known and not covered) cut to the
  // clip's box grown by two pixels, then drawn.
  ImmdStatus CutPolygon(const double* xy, int n);
  ImmdStatus Quad(const SegmentOutline& o);
  ImmdStatus ThinCorner(const SegmentOutline& o);
  void ClearEdges();
  void Edge16(int32_t x0, int32_t y0, int32_t x1, int32_t y1);     // 1/16-pixel ends
  // The edge of 1/16-pixel ends within 2^24 of 0 (not far out).
  void AddEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The same, in line, with the rows' rule of the orientation given (low: 1
  // for orientations 2 and 3, else 0).
  void AddEdgeRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t low) {
    PolyEdge e;
    if (MakeEdge(x0, y0, x1, y1, low, &e)) edges.push_back(e);
  }
  // The edge from (x0, y0) to (x1, y1) taken downwards with the rows it
  // covers by that rule; false when it covers none.
  static bool MakeEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t low, PolyEdge* e) {
    if (y0 == y1) return false;
    const bool down = y0 < y1;
    e->x0 = down ? x0 : x1;
    e->y0 = down ? y0 : y1;
    e->x1 = down ? x1 : x0;
    e->y1 = down ? y1 : y0;
    e->firstRow = (e->y0 + 15 + low) >> 4;
    e->lastRow = (e->y1 - 1 + low) >> 4;
    return e->firstRow <= e->lastRow;
  }
  // A rasterising pass's rows cut to the clip's, the orientation's column
  // rule (upper sample), a clip of one rectangle, and whether the rows are
  // all the clip's (the pass may cover it).
  struct PassRows {
    int32_t r0, r1;
    bool upperRule, clipRect, mayCover;
  };
  PassRows ClipRows(int32_t r0, int32_t r1) const;
  ImmdStatus RasterizeEdges();
  // The same with the rows the open polygon's edges cover (first, last)
  // already found (read only while gathering).
  ImmdStatus RasterizeEdges(int32_t first, int32_t last);
  ImmdStatus RasterizeSet(uint32_t polys);
  ImmdStatus RasterizePolygon();
  // The edges begin to end that cross rows pa to pb by the row where they
  // enter: in `few` (room for eight) when at most eight cross them, else in
  // `order`; *count of them.
  const uint32_t* OrderEdges(size_t begin, size_t end, int32_t pa, int32_t pb, uint32_t* few, size_t* count);
  struct RowRuns;
  template <bool upperRule>
  ImmdStatus TwoEdgeRows(RowRuns& runs, int32_t r0, int32_t end, bool clipRect, bool* fullRows);
  ImmdStatus FlushSet();
  bool BeginSet();
  ImmdStatus EndSet(bool began, ImmdStatus st);
  ImmdStatus PaintPainted();
  ImmdStatus AddRowSpan(int32_t x0, int32_t x1, int32_t y);
  // Nodes of the merged-span rows: from the engine's pool (from the heap
  // when the engine has no stroke lists), zeroed.
  template <class T>
  T* NewRowNode();
  void FreeRowNode(void* node);
  // The spans a rasterising pass sends, cut to the page's width: equal single
  // spans of consecutive rows go out as one rectangle (row by row in the
  // merged-span mode).
  // Where the paint's span sink is the band run buffer, single spans wait
  // in `pending` and go to it together (in their order, before any other
  // call of the sinks): one band-record look-up per band, not per row.
  struct RowRuns {
    static constexpr uint32_t kPending = 64;
    // (`pending` is left unset: it is read only up to `waiting`.)
    RowRuns(Stroker& stroker, int32_t pageWidth) : s(stroker), width(pageWidth) {}
    Stroker& s;
    int32_t width;
    int32_t x0 = 0, x1 = -1, top = 0, rows = 0;
    bool batch = !s.merged && s.pc.sinks && s.pc.sinks->span == addHorizontalRun;
    // The runs' rectangles go to the band lists beside the waiting spans
    // (addStackRectangle), which may stay waiting; `known` is the band
    // whose fill state this pass brought up to date last.
    bool stacks = batch && s.pc.sinks->rect == addPaintRectangle;
    StackBand known;
    uint32_t waiting = 0;
    RowRun pending[kPending];
    // The run so far to the paint (a single row in line to the waiting list).
    ImmdStatus Flush() {
      if (rows == 1 && batch) {
        rows = 0;
        return Wait(x0, x1, top);
      }
      return FlushRun();
    }
    ImmdStatus FlushRun();
    // The waiting spans to the band run buffer.
    ImmdStatus Drain();
    // The last run and the waiting spans: the end of a pass.
    ImmdStatus Finish();
    ImmdStatus Wait(int32_t a, int32_t b, int32_t row) {
      pending[waiting++] = RowRun{a, b, row};
      return waiting == kPending ? Drain() : IMMD_OK;
    }
    ImmdStatus Emit(int32_t x0, int32_t x1, int32_t row, bool single);
    // A span that is not part of a run (no run open), cut already: to the
    // merged rows, the waiting list or the span sink.
    ImmdStatus Put(int32_t a, int32_t b, int32_t row) {
      if (s.merged) return s.AddRowSpan(a, b, row);
      if (batch) return Wait(a, b, row);
      return s.pc.sinks->span(a, b, row, &s.pc);
    }
    // The spans of row r (ordered, touching ones joined) through the clip;
    // *fullRows stays true while every clip span of the rows so far lies
    // inside one of them.
    ImmdStatus Row(int32_t r, const std::vector<PixelSpan>& spans, bool clipRect, bool* fullRows);
  };
  // Joins, caps and the round pen (stroke_pen.cpp).
  ImmdStatus Join(const SegmentOutline& a, const SegmentOutline& b);
  ImmdStatus Cap(const SegmentOutline& o, int end);
  ImmdStatus RoundDot(const SegmentOutline& o, int end);
  // The vertex count of the round pen's polygon dot (the dots drawn without
  // a circle table), its angles' cos and sin made in dotTrig; 0 when the
  // pen has no such dot.
  int32_t DotVertices();
  ImmdStatus GetCircleTable();
  // Dashes and curves (stroke_dash.cpp).
  ImmdStatus DashWalk(const SegmentOutline& o);
  // The stretch [*u0, *u1] of the segment (as fractions of it from P0)
  // outside which no dash piece of a wide pen, its body, its caps or its
  // dots, can paint a pixel of the clip, when the pieces' ends lie within
  // slack pixels of their places on the segment. False when not shown (the
  // whole segment may paint); *u0 > *u1 when no piece can paint.
  bool PieceReach(const SegmentOutline& o, double slack, double* u0, double* u1);
  ImmdStatus FinePattern(const SegmentOutline& o);
  ImmdStatus DashPieceDraw(const SegmentOutline& o, double x0, double y0, double x1, double y1, int caps);
  ImmdStatus CubicFixed(const int32_t p[8], int depth);
  ImmdStatus CubicFloat(const double p[8], int depth);
  ImmdStatus Cubic(double x1, double y1, double x2, double y2, double x3, double y3);
  ImmdStatus CubicTo(double x1, double y1, double x2, double y2, double x3, double y3, bool fixedSet);
  ImmdStatus Arc(const ImmdPathSegment& s);
};

// The stroker's working lists (edges, a set's rows and spans, the active
// list, the dots' working lists), kept by the engine from one stroke to the
// next: each stroke takes them over and gives them back, so that a page of
// many strokes neither allocates nor clears them stroke by stroke. Made on
// the first stroke, released with the engine.
struct StrokeWork {
  std::vector<double> poly, polyCut;
  std::vector<Stroker::PolyEdge> edges, held, dotEdges;
  std::vector<Stroker::PolyEnd> polyEnds;
  std::vector<uint32_t> order, sorted;
  std::vector<PixelSpan> rowSpans, spans;
  std::vector<uint8_t> rowCounts;
  std::vector<Stroker::RowSpanEntry> overflow;
  std::vector<int32_t> xs, rowCount, dotRowStart, dotRowFill, dotCross;
  std::vector<Stroker::ActiveEdge> active;
  std::vector<Stroker::DotPiece> dots;
  std::vector<DashPiece> pieces;
  RowNodePool rowNodes;
  // The dash pieces walked by the strokes of this engine (on and off, drawn
  // or passed over one by one; whole cycles passed over at once not
  // counted): the dash walk's work.
  uint64_t dashPiecesWalked = 0;
};
// The engine's lists, made when missing (nullptr when memory fails).
StrokeWork* EngineStrokeWork(ImmdEngine* e);
void DeleteStrokeWork(StrokeWork* w);

// The crossing of an edge with the sample line of its row ra: x as a floored
// quotient q and remainder rem of D = 16 dy; with the exact quotient and
// remainder of its slope (16 dx over D, that is dx over dy with the remainder
// times 16) when it covers more rows. Edges of this path (ends within 2^24
// sixteenths) keep every value within 32 bits: D < 2^30, 0 <= rem,
// rStep < D, |q|, |qStep| < 2^26; the first row's numerator mostly too, and
// then divides in 32 bits.
inline void Stroker::SetUpEdge(const PolyEdge& e, int32_t ra, bool stepped, ActiveEdge* a) {
  const int32_t dx = e.x1 - e.x0, dy = e.y1 - e.y0;
  const int32_t D = 16 * dy;
  const int64_t Q = (16 * static_cast<int64_t>(ra) - e.y0) * dx + static_cast<int64_t>(e.x0) * dy;
  int64_t q, rem;
  if (Q >= INT32_MIN && Q <= INT32_MAX) {
    const int32_t q32 = static_cast<int32_t>(Q) / D;
    q = q32;
    rem = static_cast<int32_t>(Q) - q32 * D;
  } else {
    q = Q / D;
    rem = Q - q * D;
  }
  if (rem < 0) {
    --q;
    rem += D;
  }
  a->q = static_cast<int32_t>(q);
  a->rem = static_cast<int32_t>(rem);
  a->D = D;
  a->lastRow = e.lastRow;
  // (A step of no slope: rem + 0 - D < 0, so q and rem stay.)
  a->qStep1 = 1;
  a->rStepLessD = -D;
  if (!stepped) return;
  int32_t qStep = dx / dy, rStep = dx - qStep * dy;
  if (rStep < 0) {
    --qStep;
    rStep += dy;
  }
  a->qStep1 = qStep + 1;
  a->rStepLessD = 16 * rStep - D;
}

// One row down: rem + rStep - D lies in [-D, D) (D < 2^30, no overflow); it
// is negative when the step does not carry, and then D goes back and the
// quotient takes qStep, else qStep + 1. No branch.
inline void Stroker::StepEdge(ActiveEdge& v) {
  const int32_t t = v.rem + v.rStepLessD;
  const int32_t keep = t >> 31;  // -1 without a carry, else 0
  v.q += v.qStep1 + keep;
  v.rem = t + (v.D & keep);
}


}  // namespace immd
