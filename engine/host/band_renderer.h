// The band renderer: pixel kernels that paint band commands into the band
// bitmap of a 32-bit or an 8-bit band.
#pragma once

#include "engine/core/band_surface.h"

namespace zvband {

using immd::BandPaintState;
using immd::BandSurface;

// Run and rectangle painting through the band's raster operation and tile.
void rectsetRopDispatch32(BandSurface& s, BandPaintState& p, const immd::RectsetEntry* r, uint32_t count);
void rectangleRopDispatch32(BandSurface& s, BandPaintState& p, const immd::RectangleOperand& o);
void lsetRopDispatch32(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count);
void vsetRopDispatch32(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count);
void cmplsetRopDispatch32(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e,
                          uint32_t count);
void lsetRopDispatch8(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count);
void vsetRopDispatch8(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count);
void cmplsetRopDispatch8(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e,
                         uint32_t count);

// Image painters (alpha mode 0): one-bit, colour, grey and indexed images,
// Bitmap commands and smooth scaling.
void image1Bit32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void image1Bit8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageRgb32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
// Whether imageRgb32 paints p's pixels as plain copies of the source
// (attribute byte | colour): the copy operation and no tile it paints by.
bool imageRgb32Copies(const BandPaintState& p);
void imageIndexed32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageGray8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageIndexed8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void bitmap32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void bitmapRows8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageRgbSmooth32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a, void* work);
void imageGraySmooth8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a, void* work);

// Alpha entries (alpha mode not 0): blending of runs and rectangles ...
void execRectset32(BandSurface& s, BandPaintState& p, const immd::RectsetEntry* r, uint32_t count);
void execRectangle32(BandSurface& s, BandPaintState& p, const immd::RectangleOperand& o);
void execLset32(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count);
void execVset32(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count);
void execCMPLset32(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e, uint32_t count);
void execRectset8(BandSurface& s, BandPaintState& p, const immd::RectsetEntry* r, uint32_t count);
void execRectangle8(BandSurface& s, BandPaintState& p, const immd::RectangleOperand& o);
void execLset8(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count);
void execVset8(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count);
void execCMPLset8(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e, uint32_t count);
// ... and of images and bitmaps.
void image1BitBlend32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void image1BitBlend8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void execBitmap32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void execBitmap8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageRgbBlend32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageRgbaAlpha32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageIndexedBlend32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageIndexedAlpha32(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageGrayBlend8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageGrayAlpha8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageIndexedBlend8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);
void imageIndexedAlpha8(BandSurface& s, BandPaintState& p, const immd::ImagePaintArgs& a);

// The kernel table that the engine core calls.
extern const immd::BandKernels kBandKernels;

}  // namespace zvband
