// Rectset and Rectangle on 8-bit and black-and-white bands.
#include "engine/core/span_paint.h"

namespace immd {

void rectsetRopDispatch8(BandSurface& s, BandPaintState& ps, const RectsetEntry* r, uint32_t count) {
  paint::Dispatch<paint::Painter8>(s, ps, [&](auto& p) { paint::RectsetWith(p, ps, r, count); });
}

void rectangleRopDispatch8(BandSurface& s, BandPaintState& ps, const RectangleOperand& o) {
  paint::Dispatch<paint::Painter8>(s, ps, [&](auto& p) { paint::RectangleWith(p, ps, o); });
}

}  // namespace immd
