// BitBlt, StretchBlt, PatBlt and MaskBlt on printer DCs driven by a graphics
// module: the source DC's bitmap (and the mask) reach the module as SURFOBJs
// with their translation, the DC's brush as a BRUSHOBJ, through DrvCopyBits,
// DrvBitBlt, DrvStretchBlt or DrvStretchBltROP as the sizes and the raster
// operation ask. Internal to the interface: callers hold its lock.
#pragma once

#include "platform/gdi/gdi.h"

namespace zv::gdi {

struct Dc;

// A blit onto the printer DC `d` (its rectangle in logical units; negative
// extents mirror). `src` null for an operation without source; `mask` a
// monochrome bitmap or null. rop4: the background ROP3 in bits 8-15, the
// foreground ROP3 (mask bits 1, or everywhere without a mask) in bits 0-7.
BOOL PrinterBlt(Dc* d, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, HBITMAP mask, int xm,
                int ym, ULONG rop4);

}  // namespace zv::gdi

// Blits of the interface that are not in gdi.h. Other DCs than printer DCs:
// PatBlt is BitBlt without a source; StretchBlt of equal extents is BitBlt,
// of other sizes SRCCOPY or NOTSRCCOPY in the DC's stretch mode (another ROP
// ERROR_NOT_SUPPORTED); MaskBlt ERROR_NOT_SUPPORTED.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop);
BOOL MaskBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, HBITMAP mask, int xm, int ym,
             DWORD rop);
constexpr DWORD MakeRop4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }
