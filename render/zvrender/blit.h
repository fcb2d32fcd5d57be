// Image and blit recording of the records mode: bit-block transfers, copies
// and stretches with a source bitmap become image records (0x41/0x42) with the
// used part of the source, its palette or masks, rows in blue-green-red order,
// mirrored rows for inverted destinations, and in monochrome jobs grey rows,
// compressed when that makes them smaller.
#pragma once

#include "platform/gdi/ddi_blit.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// RecorderFlags of an image being mirrored (left-right, top-bottom).
constexpr DWORD kRecMirrorX = 0x8000;
constexpr DWORD kRecMirrorY = 0x10000;

// Clips a source rectangle to a bitmap of `size`, moving the destination edges
// in proportion; false when the source or the destination becomes empty.
bool ClipSourceToBitmap(SIZEL size, RECTL* src, RECTL* dst);

// Writes one image record (head, source rectangle, image part) or, without a
// source, the head painted with the brush; 0 on failure.
BOOL WriteImageRecord(RenderPDEV* p, SURFOBJ* src, SURFOBJ* mask, BRUSHOBJ* pbo, XLATEOBJ* pxlo, const RECTL* srcRect,
                      const POINTL* maskOrigin, const POINTL* brushOrg, const RECTL* dstRect, ROP4 rop4);

// The hooks (DrvBitBlt with a source or a mask comes here from the recorder).
BOOL BitBltWithSource(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
                      POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
BOOL CopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint);
BOOL StretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode);
BOOL StretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* pbo,
                   DWORD rop4);

}  // namespace zvrender
