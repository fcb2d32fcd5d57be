// The module hooks of stretched blits, as the interface calls them.
#pragma once

#include <vector>

#include "platform/gdi/ddi_objects.h"

struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma, caGreenGamma, caBlueGamma;
  WORD caReferenceBlack, caReferenceWhite;
  SHORT caContrast, caBrightness, caColorfulness, caRedGreenTint;
};

using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*,
                                      COLORADJUSTMENT*, POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect,
                                      POINTL* maskPoint, ULONG iMode, BRUSHOBJ*, DWORD rop4);

// ---- The interface's own blits into bitmap surfaces ----------------------------------
// Destinations are 24-bit (blue, green, red) or 8-bit (grey level) bitmap
// surfaces; sources are bitmaps of 1, 4, 8, 16, 24 or 32 bits whose pixels the
// translation turns into device colours (blue in the low byte; a red-first
// translation exchanged). The clip's rectangles (CLIPOBJ_cEnumStart) limit the
// pixels written. Brushes are solid device colours (red in bits 16-23) or
// hatch and pattern brushes the interface made, whose tile repeats from the
// brush origin. On an 8-bit destination every operand (source, pattern) is
// first turned into its grey level (38 R + 76 G + 14 B) >> 7. A ROP4 takes its
// low byte (foreground) where a 1-bit mask is set and its high byte
// (background) where it is clear. FALSE with ERROR_INVALID_PARAMETER for an RLE
// source, another destination depth, a source or mask smaller than the
// rectangle, a brush with nothing to paint.
//
// On a module's device surface (which holds no pixels of the interface's)
// only what can be handed back is drawn: a masked blit whose two operations
// differ goes to the module's DrvBitBlt as one blit per operation under the
// part of the clip where the mask selects it; a stretch is drawn into a
// 24-bit bitmap of the destination's size and given to DrvCopyBits (a copy)
// or DrvBitBlt (another ROP4, a mask as before). Anything else there is
// ERROR_NOT_SUPPORTED.

// Each destination pixel takes the source pixel its centre falls on
// (COLORONCOLOR); an inverted destination rectangle mirrors the image.
// HALFTONE (SRCCOPY only) makes each pixel black or white by an 8 x 8 ordered
// dither of the grey (38 R + 76 G + 14 B) >> 7, the cell anchored at the
// destination's 0, 0. Its destination may also be a module's device surface
// whose halftone format is HT_FORMAT_1BPP: the interface then draws a 1-bit
// bitmap of the destination rectangle's size (index 0 black, 1 white) and
// hands it to the module's DrvCopyBits with the caller's clip.
BOOL EngStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode);
BOOL EngStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                      POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* pbo,
                      DWORD rop4);
BOOL EngCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint);
// The ROP4 on pattern, source and destination, bit by bit on the device colour.
BOOL EngBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
               POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);

namespace zv::gdi {
// The pattern ROP3 of a mix's foreground raster operation (its low byte,
// R2_BLACK .. R2_WHITE).
BYTE Rop3OfMix(MIX mix);
// Paints the rectangles with the brush through the pattern ROP3 under the
// clip: into a bitmap surface, or on a module's device surface as one
// DrvBitBlt a rectangle. The spans of the path and text services.
BOOL EngPaintRects(SURFOBJ* dst, CLIPOBJ* pco, const std::vector<RECTL>& rects, BRUSHOBJ* pbo, POINTL* brushOrg,
                   BYTE rop3);
// Paints the union of the rectangles (which may overlap) once, as
// EngPaintRects paints them banded (BandRects): a pixel they share is painted
// once. Where the painting does not read the destination (a solid brush
// under such an operation) into a bitmap, painting a pixel again changes
// nothing, and the rectangles are painted as they are.
BOOL EngPaintUnion(SURFOBJ* dst, CLIPOBJ* pco, std::vector<RECTL> rects, BRUSHOBJ* pbo, POINTL* brushOrg, BYTE rop3);
// Whether painting with the brush through the ROP3 into the bitmap surface
// gives one colour whatever the destination holds (a solid brush under an
// operation that does not read the destination, EngPaintRects' test for
// its whole-row writes), and that colour as the bitmap holds it.
bool SolidPaint(SURFOBJ* dst, BRUSHOBJ* pbo, POINTL* brushOrg, BYTE rop3, uint32_t* colour);
// Sets the pixels of `a` (inside the bitmap surface) to the colour
// SolidPaint gave, as EngPaintRects writes them.
void FillSolid(SURFOBJ* dst, const RECTL& a, uint32_t colour);
}  // namespace zv::gdi
