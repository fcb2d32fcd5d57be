// The fill scenes through the engine's drawing calls: the operations of a
// scene between the start and the end of a page, the same for every engine
// that takes the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/engine/fill_scenes.h"
#include "engine/core/immd.h"

namespace zvbench::fills {

inline void EnginePolygon(ImmdEngine* e, const std::vector<int32_t>& p) {
  immd::IMMDMoveTo(p[0], p[1], e);
  immd::IMMDLinesTo(p.data() + 2, static_cast<uint32_t>(p.size() / 2 - 1), e);
  immd::IMMDClosePath(e);
}

// The scene's operations on an open page, device coordinates, copy mode.
inline void EngineOps(ImmdEngine* e, const Scene& s) {
  const int32_t m[6] = {1, 0, 0, 1, 0, 0};
  immd::IMMDSetMatrix(m, e);
  immd::IMMDSetLogicalFunc(0xF0, e);
  for (const Op& op : s.ops) {
    switch (op.kind) {
      case Op::kPolygons:
        for (const auto& p : op.polys) EnginePolygon(e, p);
        break;
      case Op::kEllipse: immd::IMMDEllipsePath(op.box, e); break;
      case Op::kPie: {
        const ImmdArcSpec a{op.box[0], op.box[1], op.box[2], op.box[3], op.box[4], op.box[5], op.box[6], op.box[7]};
        immd::IMMDFanPath(&a, e);
        break;
      }
      case Op::kChord: {
        const ImmdArcSpec a{op.box[0], op.box[1], op.box[2], op.box[3], op.box[4], op.box[5], op.box[6], op.box[7]};
        immd::IMMDBowPath(&a, e);
        break;
      }
      case Op::kClipPolygon:
        for (const auto& p : op.polys) EnginePolygon(e, p);
        immd::IMMDClip(static_cast<uint16_t>(op.rule), 0, e);
        continue;
      case Op::kClipRect:
        immd::IMMDRectPath(op.box[0], op.box[1], op.box[2], op.box[3], e);
        immd::IMMDClip(0, 0, e);
        continue;
      case Op::kClearClip: immd::IMMDClearClip(e); continue;
    }
    immd::IMMDSetColor(&op.color, 0, e);
    immd::IMMDFill(static_cast<uint16_t>(op.rule), e);
  }
}

}  // namespace zvbench::fills
