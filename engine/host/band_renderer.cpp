// Run and rectangle painting on 32-bit and 8-bit bands.
#include "engine/host/band_renderer.h"

#include "engine/core/image_scale.h"
#include "engine/core/span_paint.h"

namespace zvband {

using namespace immd::paint;

// Supplies the painting functions for 32-bit and 8-bit bands and gathers them in one constant
// table, kBandKernels. Each wrapper passes the band surface and paint state to Dispatch for its
// pixel depth, together with a generic lambda that runs the matching painting template on the
// painter it receives. MakeKernels then stores these wrappers beside the image, alpha and
// quantizing functions, so callers can reach them all through the table.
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
// The entries are passed on with firstRow, the row argument that the other wrappers do not have.
void cmplsetRopDispatch32(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e,
                          uint32_t count) {
  Dispatch<Painter32>(s, p, [&](auto& painter) { CmplsetWith(painter, p, firstRow, e, count); });
}
// The 8-bit wrappers differ from the 32-bit ones only in the painter family. The lambda captures
// by reference, so it must not be kept beyond the call.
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

// Made at compile time: the table is constant from the start.
constexpr immd::BandKernels MakeKernels() {
  // The braces initialize every member, so an entry that is not assigned below keeps its default
  // value rather than garbage.
  immd::BandKernels k{};
  k.rectset32 = rectsetRopDispatch32;
  k.rectangle32 = rectangleRopDispatch32;
  k.lset32 = lsetRopDispatch32;
  k.vset32 = vsetRopDispatch32;
  k.cmplset32 = cmplsetRopDispatch32;
  // These two 8-bit entries come straight from immd, while the other three in this group use the
  // wrappers above.
  k.rectset8 = immd::rectsetRopDispatch8;
  k.rectangle8 = immd::rectangleRopDispatch8;
  k.lset8 = lsetRopDispatch8;
  k.vset8 = vsetRopDispatch8;
  k.cmplset8 = cmplsetRopDispatch8;
  k.image1Bit32 = image1Bit32;
  k.imageRgb32 = imageRgb32;
  k.imageIndexed32 = imageIndexed32;
  k.imageRgbSmooth32 = imageRgbSmooth32;
  k.bitmap32 = bitmap32;
  k.image1Bit8 = image1Bit8;
  k.imageGray8 = imageGray8;
  k.imageIndexed8 = imageIndexed8;
  k.imageGraySmooth8 = imageGraySmooth8;
  k.bitmapRows8 = bitmapRows8;
  k.rectsetAlpha32 = execRectset32;
  k.rectangleAlpha32 = execRectangle32;
  k.lsetAlpha32 = execLset32;
  k.vsetAlpha32 = execVset32;
  k.cmplsetAlpha32 = execCMPLset32;
  k.rectsetAlpha8 = execRectset8;
  k.rectangleAlpha8 = execRectangle8;
  k.lsetAlpha8 = execLset8;
  k.vsetAlpha8 = execVset8;
  k.cmplsetAlpha8 = execCMPLset8;
  k.image1BitBlend32 = image1BitBlend32;
  k.imageRgbBlend32 = imageRgbBlend32;
  k.imageIndexedBlend32 = imageIndexedBlend32;
  k.imageIndexedAlpha32 = imageIndexedAlpha32;
  k.imageRgbaAlpha32 = imageRgbaAlpha32;
  k.execBitmap32 = execBitmap32;
  k.image1BitBlend8 = image1BitBlend8;
  k.imageGrayBlend8 = imageGrayBlend8;
  k.imageIndexedBlend8 = imageIndexedBlend8;
  k.imageIndexedAlpha8 = imageIndexedAlpha8;
  k.imageGrayAlpha8 = imageGrayAlpha8;
  k.execBitmap8 = execBitmap8;
  k.quantize32 = immd::QuantizeBand32;
  k.quantize8 = immd::QuantizeBand8;
  return k;
}

// With constinit the build fails if the table ever needs run-time initialization, so static
// initializers elsewhere can read it whatever their order.
constinit const immd::BandKernels kBandKernels = MakeKernels();

}  // namespace zvband
