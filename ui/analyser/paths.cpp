// Paths and figures: the path table, the registered-path commands, the
// immediate figures, and their replay into the engine build.
#include <new>

#include "engine/core/immd.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/dispatch.h"

namespace zv::analyser {

namespace {

// Adds in unsigned arithmetic so that a sum past 32 bits wraps, where a signed overflow would be
// undefined: 2147483647 + 1 gives -2147483648. Job coordinates are arbitrary, so point sums in
// this code go through here or Sub32.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// A point moved as a relative or absolute point moves the running point.
void Chain(int32_t& x, int32_t& y, bool relative, int32_t px, int32_t py) {
  if (relative) {
    x = Add32(x, px);
    y = Add32(y, py);
  } else {
    x = px;
    y = py;
  }
}

// The four points of an ellipse, arc, fan or bow: the box (divided by d)
// and the two vector points (undivided); with `chain` every point moves
// the running point (pathX, pathY) as the relative flag says.
std::vector<int32_t> ArcPoints(const CPrintDataAnalyzer& a, int32_t first, bool hundredths, bool withVectors) {
  const int32_t cx = a.Param(first), cy = a.Param(first + 1), rx = a.Param(first + 2), ry = a.Param(first + 3);
  const int64_t d = hundredths ? 100 : 1;
  // The box is centre minus and plus radius, worked in 64 bits and then divided, truncating toward
  // zero: cx 1000 and rx 250 in hundredths give 750 / 100 = 7 and 1250 / 100 = 12.
  std::vector<int32_t> p = {static_cast<int32_t>((int64_t{cx} - rx) / d), static_cast<int32_t>((int64_t{cy} - ry) / d),
                            static_cast<int32_t>((int64_t{cx} + rx) / d), static_cast<int32_t>((int64_t{cy} + ry) / d)};
  if (withVectors) {
    p.push_back(Add32(cx, a.Param(first + 4)));
    p.push_back(Add32(cy, a.Param(first + 5)));
    p.push_back(Add32(cx, a.Param(first + 6)));
    p.push_back(Add32(cy, a.Param(first + 7)));
  }
  return p;
}

// Fewer than eight values give a spec of zeros rather than a read past the end of the vector.
ImmdArcSpec SpecOf(const std::vector<int32_t>& p) {
  ImmdArcSpec s{};
  if (p.size() >= 8) s = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
  return s;
}

// The immediate figures' drawing: mode and rule from the drawing state.
int DrawFigure(CPrintDataAnalyzer& a) {
  const int32_t mode = a.drawingMode;
  // An unknown mode still counts as handled: the figure stays built in path 0 and nothing is
  // painted.
  if (mode < 0 || mode > 2) return 1;  // neither fill nor outline
  return a.DrawPath(0, mode, a.fillRule != 0 ? 1 : 0);
}

// Path 0 made anew with one subpath starting at (x, y).
Subpath& StartFigure(CPrintDataAnalyzer& a, int32_t x, int32_t y) {
  // Path 0 is the scratch path of the immediate figures, so whatever it held is lost. The table
  // must already be allocated, as it is indexed here without a check.
  a.ClearPath(0);
  PathRecord& p = a.pathTable[0];
  Subpath& s = p.At(0);
  s.startX = x;
  s.startY = y;
  // ReplayPath walks the subpaths below this count, so without it the new figure would not reach
  // the engine.
  p.subpathCount = 1;
  return s;
}

// Appends a segment to subpath s (grown by 32 records at a time).
void Append(Subpath& s, uint8_t kind, std::vector<int32_t> points) {
  // ClearPath sets the count back to 0 but keeps the records and the capacity, so a reused subpath
  // overwrites its old slots before it grows again.
  if (s.segmentCount == s.segmentCapacity) {
    s.segmentCapacity += kSegmentStep;
    s.segments.resize(static_cast<size_t>(s.segmentCapacity));
  }
  s.segments[static_cast<size_t>(s.segmentCount)] = PathSegment{kind, std::move(points)};
  ++s.segmentCount;
}

}  // namespace

// ---------------------------------------------------------------- the table

void CPrintDataAnalyzer::AllocPathTable() {
  pathTable.assign(kPathCount, PathRecord{});
  currentPath = currentSubpath = currentSegment = 0;
}

void CPrintDataAnalyzer::ClearPath(int32_t path) {
  // The engine's own path is dropped first, even when the number is out of range or the table is
  // empty. ReplayPath does not start a new engine path itself; it adds its segments to what the
  // engine holds.
  if (engine.Ready()) immd::IMMDNewPath(engine.engine());
  if (path < 0 || path >= kPathCount || pathTable.empty()) return;
  PathRecord& p = pathTable[static_cast<size_t>(path)];
  for (int32_t i = 0; i < p.subpathCount && static_cast<size_t>(i) < p.subpaths.size(); ++i) {
    Subpath& s = p.subpaths[static_cast<size_t>(i)];
    // Swapping with an empty vector gives the point memory back, which clear() need not do. The
    // segment records themselves stay for reuse.
    for (PathSegment& g : s.segments) std::vector<int32_t>().swap(g.points);
    s.closed = 0;
    s.segmentCount = 0;
  }
  // A subpath being built past the count (before its close) goes too.
  if (static_cast<size_t>(p.subpathCount) < p.subpaths.size()) {
    // Segments are stored without raising subpathCount; Gplc and Gpne do that. With two closed
    // subpaths the loop above clears 0 and 1, and the open one at index 2 is cleared here.
    Subpath& s = p.subpaths[static_cast<size_t>(p.subpathCount)];
    for (PathSegment& g : s.segments) std::vector<int32_t>().swap(g.points);
    s.closed = 0;
    s.segmentCount = 0;
  }
  p.subpathCount = 0;
}

bool CPrintDataAnalyzer::ReserveSegment() {
  if (currentPath < 0 || currentPath >= kPathCount || currentSubpath < 0 ||
      currentSubpath >= PathRecord::kSubpaths || pathTable.empty())
    return false;
  Subpath& s = pathTable[static_cast<size_t>(currentPath)].At(currentSubpath);
  // An index beyond the capacity would leave a gap of unset segments, so it is refused; an index
  // equal to the capacity is the next free slot and grows the list.
  if (currentSegment > s.segmentCapacity) return false;
  if (currentSegment == s.segmentCapacity) {
    // The resize comes before the capacity is raised: if it throws, the capacity still tells the
    // true number of records.
    s.segments.resize(static_cast<size_t>(s.segmentCapacity) + kSegmentStep);
    s.segmentCapacity += kSegmentStep;
  }
  return true;
}

// Sends the stored segments to the engine in order, one engine call for each kind: 0 arc, 1 bow, 2
// ellipse, 3 fan, 4 Bezier curves, 5 lines, 6 rectangle, 7 round rectangle. The kinds are given by
// HandlePath, so a new one must be added in both places. Too few values for kinds 2, 6 and 7 skip
// the segment.
void CPrintDataAnalyzer::ReplayPath(int32_t path) {
  if (path < 0 || path >= kPathCount || !engine.Ready() || pathTable.empty()) return;
  ImmdEngine* e = engine.engine();
  PathRecord& p = pathTable[static_cast<size_t>(path)];
  for (int32_t i = 0; i < p.subpathCount && static_cast<size_t>(i) < p.subpaths.size(); ++i) {
    const Subpath& s = p.subpaths[static_cast<size_t>(i)];
    for (int32_t j = 0; j < s.segmentCount; ++j) {
      const PathSegment& g = s.segments[static_cast<size_t>(j)];
      const std::vector<int32_t>& v = g.points;
      const uint32_t n = static_cast<uint32_t>(v.size() / 2);
      switch (g.kind) {
        case 0: {
          const ImmdArcSpec spec = SpecOf(v);
          immd::IMMDArcTo(&spec, e);
          break;
        }
        case 1: {
          const ImmdArcSpec spec = SpecOf(v);
          immd::IMMDBowPath(&spec, e);
          break;
        }
        case 3: {
          const ImmdArcSpec spec = SpecOf(v);
          immd::IMMDFanPath(&spec, e);
          break;
        }
        case 2:
          if (v.size() >= 4) immd::IMMDEllipsePath(v.data(), e);
          break;
        case 4:
        case 5:
          // The start point is sent just for a first segment of curves or lines; later ones go on
          // from the engine's current point. It comes before the test for no points, so a polygon
          // of one point still makes its move.
          if (j == 0) immd::IMMDMoveTo(s.startX, s.startY, e);
          if (n == 0) break;
          if (g.kind == 4)
            immd::IMMDGroupBezier3To(v.data(), n, e);
          else
            immd::IMMDLinesTo(v.data(), n, e);
          break;
        case 6:
          if (v.size() >= 4) immd::IMMDRectPath(v[0], v[1], v[2], v[3], e);
          break;
        case 7:
          if (v.size() >= 6) immd::IMMDRoundRectPath(v[0], v[1], v[2], v[3], v[4], v[5], e);
          break;
        default: break;
      }
    }
    if (s.closed) immd::IMMDClosePath(e);
  }
}

// Mode 0 strokes, 1 fills and 2 fills and then strokes. Returns 0 when the engine reports an
// error, and 1 otherwise, also when nothing can be drawn at present.
int CPrintDataAnalyzer::DrawPath(int32_t path, int32_t mode, int32_t winding) {
  if (!CanDraw()) return 1;
  ImmdEngine* e = engine.engine();
  ReplayPath(path);
  const bool monoOrNegative = monoLanguage || path < 0;
  // For a mono language or a negative path the fill runs under function 1, and function 2 is put
  // back below before the stroke. In the other case function 2 serves both, so no second selection
  // is needed.
  SelectLogicalFunction(monoOrNegative ? 1 : 2);
  if (mode == 1 || mode == 2) {
    if (mode == 2) immd::IMMDSealedPath(e);
    ApplyObjectColours(3);
    // A failed fill ends the command, so the outline of mode 2 is not tried.
    if (immd::IMMDFill(static_cast<uint16_t>(winding), e) != 0) return 0;
  }
  if (mode == 0 || mode == 2) {
    ApplyObjectColours(2);
    if (monoOrNegative) SelectLogicalFunction(2);
    if (immd::IMMDStroke(e) != 0) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- commands

int HandlePath(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  // The mnemonic's last letter is handed to the parser as the end of the parameters, 'b' for Gpgb.
  // Gplc and Gpne read no parameters and skip the parse.
  if (m != "Gplc" && m != "Gpne") a.ParseParams(item, m.back());
  const int32_t count = a.paramCount;
  // The vectors built below may run out of memory; the handler at the end turns that into a
  // refused command (0), so the exception does not leave this function.
  try {
    // ------------------------------------------------ registered paths
    if (m == "Gpgb") {
      const int32_t n = a.Param(0);
      if (n < 0 || n >= kPathCount) return 0;
      a.currentPath = n;
      if (a.pathTable[static_cast<size_t>(n)].subpathCount > 0) a.ClearPath(n);
      // Building starts again at the first subpath and segment. The running point pathX, pathY is
      // not reset here, so a relative Gpvm that follows counts from where it was left.
      a.currentSubpath = a.currentSegment = 0;
      return 1;
    }
    if (m == "Gpvm") {
      if (a.currentSubpath < 0 || a.currentSubpath >= PathRecord::kSubpaths) return 0;
      Chain(a.pathX, a.pathY, a.Param(0) != 0, a.Param(1), a.Param(2));
      Subpath& s = a.pathTable[static_cast<size_t>(a.currentPath)].At(a.currentSubpath);
      s.startX = a.pathX;
      s.startY = a.pathY;
      a.currentSegment = 0;
      return 1;
    }
    // A segment of the current subpath at currentSegment.
    auto put = [&](uint8_t kind, std::vector<int32_t> points) {
      // Must succeed before the slot is indexed: it checks the path and subpath numbers and makes
      // room at currentSegment.
      if (!a.ReserveSegment()) return 0;
      Subpath& s = a.pathTable[static_cast<size_t>(a.currentPath)].At(a.currentSubpath);
      s.segments[static_cast<size_t>(a.currentSegment)] = PathSegment{kind, std::move(points)};
      ++a.currentSegment;
      // The count follows the write position, so old segments beyond it, left from an earlier use
      // of the subpath, are no longer replayed.
      s.segmentCount = a.currentSegment;
      return 1;
    };
    if (m == "Gpnl" || m == "Gpzb") {
      const int32_t n = a.Param(1);
      // The flag, the number n and n pairs must all be present: n = 3 needs 8 parameters. The sum
      // is 64-bit so that a huge n cannot wrap past the test.
      if (n < 1 || int64_t{n} * 2 + 2 > count) return 0;
      const bool rel = a.Param(0) != 0;
      std::vector<int32_t> pts(static_cast<size_t>(n) * 2);
      int32_t x = a.pathX, y = a.pathY;
      for (int32_t i = 0; i < n; ++i) {
        // Each relative point counts from the one before it, not from the start: from x = 100,
        // steps 5 and 5 give 105 and 110.
        Chain(x, y, rel, a.Param(2 + 2 * i), a.Param(3 + 2 * i));
        pts[2 * static_cast<size_t>(i)] = x;
        pts[2 * static_cast<size_t>(i) + 1] = y;
      }
      if (!put(m == "Gpnl" ? 5 : 4, std::move(pts))) return 0;
      // The running point moves once the segment is stored; a refused command leaves it where it
      // was.
      a.pathX = x;
      a.pathY = y;
      return 1;
    }
    if (m == "Gprr") {
      const int32_t x1 = a.Param(1), y1 = a.Param(2), x2 = a.Param(3), y2 = a.Param(4);
      const int32_t rx = a.Param(5), ry = a.Param(6);
      // Both corners belong to the rectangle, hence the 1 added to each side: x from 10 to 19 is
      // stored as x 10, width 10.
      std::vector<int32_t> v = {x1, y1, Add32(Sub32(x2, x1), 1), Add32(Sub32(y2, y1), 1)};
      // Both radii must be nonzero for round corners; with either at 0 a plain rectangle is
      // stored.
      if (rx != 0 && ry != 0) {
        v.push_back(rx);
        v.push_back(ry);
        return put(7, std::move(v));
      }
      return put(6, std::move(v));
    }
    if (m == "Gpvae" || m == "Gpvfe") {
      const bool fan = m == "Gpvfe";
      const bool hundredths = a.Param(fan ? 11 : 10) != 0;
      std::vector<int32_t> pts = ArcPoints(a, 1, hundredths, true);
      const bool rel = a.Param(0) != 0;
      int32_t x = a.pathX, y = a.pathY;
      // All four points are chained before an ellipse is cut down to its box, so the running point
      // ends after the last vector point even when the vectors are then dropped.
      for (size_t i = 0; i < pts.size(); i += 2) {
        Chain(x, y, rel, pts[i], pts[i + 1]);
        pts[i] = x;
        pts[i + 1] = y;
      }
      uint8_t kind;
      if (fan) {
        kind = a.Param(10) != 0 ? 1 : 3;
      } else if (a.Param(6) == 0 && a.Param(8) == 0) {
        kind = 2;
        pts.resize(4);
      } else {
        kind = 0;
      }
      if (!put(kind, std::move(pts))) return 0;
      a.pathX = x;
      a.pathY = y;
      return 1;
    }
    if (m == "Gplc") {
      PathRecord& p = a.pathTable[static_cast<size_t>(a.currentPath)];
      // After the last subpath slot is closed currentSubpath equals kSubpaths, and further closes
      // are refused here.
      if (a.currentSubpath < 0 || a.currentSubpath >= PathRecord::kSubpaths) return 0;
      p.At(a.currentSubpath).closed = 1;
      ++a.currentSubpath;
      p.subpathCount = a.currentSubpath;
      return 1;
    }
    if (m == "Gpne") {
      PathRecord& p = a.pathTable[static_cast<size_t>(a.currentPath)];
      // A path in which no subpath was closed would have a count of 0 and not be replayed; this
      // lets its first subpath count although it is open.
      if (p.subpathCount == 0) p.subpathCount = 1;
      return 1;
    }
    if (m == "Gpac") {
      const int32_t n = a.Param(0);
      // The path number is checked before CanDraw, so a bad number is refused even when nothing
      // can be drawn.
      if (n < 0 || n >= kPathCount) return 0;
      if (!a.CanDraw()) return 1;
      a.ReplayPath(n);
      return immd::IMMDClip(a.Param(1) == 1 ? 1 : 0, a.Param(2) != 0 ? 1 : 0, a.engine.engine()) == 0 ? 1 : 0;
    }
    if (m == "Gprd") {
      const int32_t n = a.Param(0), kind = a.Param(1);
      if (n < 0 || n >= kPathCount) return 0;
      // With the winding below, kind 0 strokes, 1 and 2 fill with winding 1 and 0, and 3 and 4
      // fill and stroke with winding 1 and 0. Any other kind acts as 3.
      const int32_t mode = kind == 0 ? 0 : (kind == 1 || kind == 2) ? 1 : 2;
      const int32_t winding = (kind == 2 || kind == 4) ? 0 : 1;
      return a.DrawPath(n, mode, winding);
    }

    // ------------------------------------------------ immediate figures
    if (m == "Gr") {
      const int32_t x1 = a.Param(0), y1 = a.Param(1), x2 = a.Param(2), y2 = a.Param(3), r = a.Param(4);
      Subpath& s = StartFigure(a, x1, y1);
      std::vector<int32_t> v = {x1, y1, Add32(Sub32(x2, x1), 1), Add32(Sub32(y2, y1), 1)};
      if (r != 0) {
        v.push_back(r);
        v.push_back(r);
        Append(s, 7, std::move(v));
      } else {
        Append(s, 6, std::move(v));
      }
      return DrawFigure(a);
    }
    if (m == "Gl") {
      // An odd parameter at the end is ignored: 5 parameters make 2 points.
      const int32_t n = count / 2;
      if (n < 1) return 0;
      const int32_t mode = a.coordinateMode;
      if (mode < 0 || mode > 2) return 0;
      int32_t x = a.Param(0), y = a.Param(1);
      // Mode 0 takes all points as absolute; 1 counts the first from the current position and the
      // rest from the point before; 2 has an absolute first point and relative others. With
      // currentX 100 and x values 10 and 5, the line runs 10 to 5, 110 to 115, or 10 to 15.
      if (mode == 1) {
        x = Add32(a.currentX, x);
        y = Add32(a.currentY, y);
      }
      Subpath& s = StartFigure(a, x, y);
      std::vector<int32_t> pts;
      pts.reserve(static_cast<size_t>(n - 1) * 2);
      for (int32_t i = 1; i < n; ++i) {
        Chain(x, y, mode != 0, a.Param(2 * i), a.Param(2 * i + 1));
        pts.push_back(x);
        pts.push_back(y);
      }
      if (!pts.empty()) Append(s, 5, std::move(pts));
      if (!a.CanDraw()) return 1;
      a.ReplayPath(0);
      // A polyline is stroked whatever the drawing mode, so it goes past DrawFigure and makes the
      // stroke settings of DrawPath itself.
      a.SelectLogicalFunction(2);
      a.ApplyObjectColours(2);
      return immd::IMMDStroke(a.engine.engine()) == 0 ? 1 : 0;
    }
    if (m == "Gb") {
      // Every count is checked against the parameters: a command that runs
      // past them has no effect.
      const int32_t subpaths = a.Param(0);
      if (subpaths < 0 || subpaths > PathRecord::kSubpaths) return 0;
      struct Run {
        uint8_t kind;
        std::vector<int32_t> pts;
      };
      struct Built {
        int32_t x, y;
        std::vector<Run> runs;
      };
      // The whole command is read into this list before path 0 is touched, so a refusal halfway
      // leaves the earlier path as it was.
      std::vector<Built> built;
      int64_t i = 3;
      for (int32_t k = 0; k < subpaths; ++k) {
        if (i + 3 > count) return 0;
        const int32_t total = a.Param(static_cast<int32_t>(i));
        Built b{a.Param(static_cast<int32_t>(i + 1)), a.Param(static_cast<int32_t>(i + 2)), {}};
        i += 3;
        if (total < 1 || total - 1 > count) return 0;
        // The total includes the start point, which is not in the runs: a total of 4 with one run
        // of 3 takes 3 + 2 + 6 = 11 parameters.
        int64_t left = int64_t{total} - 1;
        while (left > 0) {
          if (i + 2 > count) return 0;
          const int32_t runKind = a.Param(static_cast<int32_t>(i));
          const int32_t c = a.Param(static_cast<int32_t>(i + 1));
          i += 2;
          if (c < 1 || i + 2 * int64_t{c} > count) return 0;
          Run r{static_cast<uint8_t>(runKind == 1 ? 5 : 4), {}};
          // Run coordinates are copied as given; coordinateMode plays no part in this command.
          r.pts.assign(a.params.begin() + i, a.params.begin() + i + 2 * int64_t{c});
          i += 2 * int64_t{c};
          left -= c;
          b.runs.push_back(std::move(r));
        }
        built.push_back(std::move(b));
      }
      a.ClearPath(0);
      PathRecord& p = a.pathTable[0];
      for (int32_t k = 0; k < subpaths; ++k) {
        Subpath& s = p.At(k);
        s.startX = built[static_cast<size_t>(k)].x;
        s.startY = built[static_cast<size_t>(k)].y;
        for (Run& r : built[static_cast<size_t>(k)].runs) Append(s, r.kind, std::move(r.pts));
      }
      p.subpathCount = subpaths;
      return DrawFigure(a);
    }
    if (m == "Gp") {
      const int32_t subpaths = a.Param(0);
      if (subpaths < 0 || subpaths > PathRecord::kSubpaths) return 0;
      const int32_t mode = a.coordinateMode;
      if (mode < 0 || mode > 2) return 0;
      // Counts checked first: a polygon set that runs past its parameters
      // has no effect.
      int64_t i = 1;
      // Walks the same steps as the building loop below, 1 + 2 x points at a time (7 for a
      // triangle), so that loop can read without further checks.
      for (int32_t k = 0; k < subpaths; ++k) {
        if (i + 3 > count) return 0;
        const int32_t points = a.Param(static_cast<int32_t>(i));
        if (points < 1 || i + 1 + 2 * int64_t{points} > count) return 0;
        i += 1 + 2 * int64_t{points};
      }
      a.ClearPath(0);
      PathRecord& p = a.pathTable[0];
      i = 1;
      for (int32_t k = 0; k < subpaths; ++k) {
        const int32_t points = a.Param(static_cast<int32_t>(i));
        int32_t x = a.Param(static_cast<int32_t>(i + 1)), y = a.Param(static_cast<int32_t>(i + 2));
        // Every polygon in mode 1 starts from the current position again, not from the end of the
        // polygon before.
        if (mode == 1) {
          x = Add32(a.currentX, x);
          y = Add32(a.currentY, y);
        }
        Subpath& s = p.At(k);
        s.startX = x;
        s.startY = y;
        std::vector<int32_t> pts;
        for (int32_t j = 1; j < points; ++j) {
          const int32_t at = static_cast<int32_t>(i + 1 + 2 * int64_t{j});
          Chain(x, y, mode != 0, a.Param(at), a.Param(at + 1));
          pts.push_back(x);
          pts.push_back(y);
        }
        // A polygon of one point stores an empty segment, which ReplayPath turns into a bare move.
        Append(s, 5, std::move(pts));
        i += 1 + 2 * int64_t{points};
      }
      p.subpathCount = subpaths;
      return DrawFigure(a);
    }
    if (m == "Ge" || m == "Gvae" || m == "Gvfe") {
      uint8_t kind;
      std::vector<int32_t> pts;
      if (m == "Ge") {
        pts = ArcPoints(a, 0, a.Param(5) != 0, false);
        kind = 2;
      } else if (m == "Gvae") {
        pts = ArcPoints(a, 0, a.Param(9) != 0, true);
        kind = (a.Param(5) == 0 && a.Param(7) == 0) ? 2 : 0;
        if (kind == 2) pts.resize(4);
      } else {
        pts = ArcPoints(a, 0, a.Param(10) != 0, true);
        kind = a.Param(9) != 0 ? 1 : 3;
      }
      // The start is read from pts before the next line moves the vector away. These figures use
      // their points as they come, without chaining them to a running point.
      Subpath& s = StartFigure(a, pts[0], pts[1]);
      Append(s, kind, std::move(pts));
      return DrawFigure(a);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 0;
}

}  // namespace zv::analyser
