// Run and rectangle painting on 32-bit and 8-bit bands.
#include "engine/host/band_renderer.h"

#include "engine/core/span_paint.h"

namespace zvband {

using namespace immd::paint;

void rectsetRopDispatch32(BandSurface& s, BandPaintState& p, const immd::RectsetEntry* r, uint32_t count) {
  Dispatch<Painter32>(s, p, [&](auto& painter) { RectsetWith(painter, p, r, count); });
}
void rectangleRopDispatch32(BandSurface& s, BandPaintState& p, const immd::RectangleOperand& o) {
  Dispatch<Painter32>(s, p, [&](auto& painter) { RectangleWith(painter, p, o); });
}
void lsetRopDispatch32(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count) {
  Dispatch<Painter32>(s, p, [&](auto& painter) { LsetWith(painter, p, r, count); });
}
void vsetRopDispatch32(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count) {
  Dispatch<Painter32>(s, p, [&](auto& painter) { VsetWith(painter, p, r, count); });
}
void cmplsetRopDispatch32(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e,
                          uint32_t count) {
  Dispatch<Painter32>(s, p, [&](auto& painter) { CmplsetWith(painter, p, firstRow, e, count); });
}
void lsetRopDispatch8(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count) {
  Dispatch<Painter8>(s, p, [&](auto& painter) { LsetWith(painter, p, r, count); });
}
void vsetRopDispatch8(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count) {
  Dispatch<Painter8>(s, p, [&](auto& painter) { VsetWith(painter, p, r, count); });
}
void cmplsetRopDispatch8(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e,
                         uint32_t count) {
  Dispatch<Painter8>(s, p, [&](auto& painter) { CmplsetWith(painter, p, firstRow, e, count); });
}

const immd::BandKernels kBandKernels = {
    rectsetRopDispatch32, rectangleRopDispatch32, lsetRopDispatch32, vsetRopDispatch32,
    cmplsetRopDispatch32, immd::rectsetRopDispatch8, immd::rectangleRopDispatch8, lsetRopDispatch8,
    vsetRopDispatch8, cmplsetRopDispatch8,
    // Alpha entries: blending of runs and rectangles is not part of this
    // renderer yet; with an alpha mode the plain painters run.
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace zvband
