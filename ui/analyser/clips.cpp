// The clip commands: the clip rectangle "Eac" and the clip source "Emc".
#include "engine/core/immd.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/dispatch.h"

namespace zv::analyser {

void CPrintDataAnalyzer::ApplyClipRect(const std::array<int32_t, 5>& rect) {
  // Path 0 is the scratch path: an immediate figure's path goes with it.
  ClearPath(0);
  if (pathTable.empty()) return;
  PathRecord& p = pathTable[0];
  Subpath& s = p.At(0);
  s.startX = rect[0];
  s.startY = rect[1];
  if (s.segmentCapacity == 0) {
    s.segments.resize(kSegmentStep);
    s.segmentCapacity = kSegmentStep;
  }
  // The clip's width is x2 - x1 (not the figure's x2 - x1 + 1): equal
  // corners give an empty clip region.
  const auto minus = [](int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  };
  s.segments[0] = PathSegment{6, {rect[0], rect[1], minus(rect[2], rect[0]), minus(rect[3], rect[1])}};
  s.segmentCount = 1;
  p.subpathCount = 1;
  if (!CanDraw()) return;
  ImmdEngine* e = engine.engine();
  if (rect[0] == rect[2] || rect[1] == rect[3]) {
    // A rectangle without an inside is an empty clip region. The engine
    // takes no rectangle of width or height 0 (and keeps its clip for an
    // empty path), so the clip is made from a dot's square outside the
    // page, which leaves no pixel inside.
    immd::IMMDNewPath(e);
    immd::IMMDRectPath(-2, -2, 1, 1, e);
  } else {
    ReplayPath(0);
  }
  immd::IMMDClip(1, rect[4] != 0 ? 1 : 0, e);
}

int HandleClip(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, 'c');
  if (m == "Eac") {
    if (!a.interpreting) return 0;
    a.clipRect = {a.Param(0), a.Param(1), a.Param(2), a.Param(3), 0};
    a.ApplyClipRect(a.clipRect);
    return 1;
  }
  // "Emc": only a change from the path clip back to the rectangle touches
  // the engine's clip region.
  const int32_t mode = a.Param(0);
  if (mode == 1 && a.clipMode == 2) a.ApplyClipRect(a.clipRect);
  a.clipMode = mode;
  return 1;
}

}  // namespace zv::analyser
