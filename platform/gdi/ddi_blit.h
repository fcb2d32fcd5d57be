// The module hooks of stretched blits, as the interface calls them.
#pragma once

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
// pixels written. FALSE with ERROR_INVALID_PARAMETER for a device surface, an
// RLE source or another destination depth; ERROR_NOT_SUPPORTED for what is not
// built yet (pattern brushes, masks whose ROP3s differ).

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
// The ROP4's foreground ROP3 (both bytes equal) on pattern (a solid brush),
// source and destination, bit by bit on the device colour.
BOOL EngBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
               POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
