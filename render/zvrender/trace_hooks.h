// The hooks as the entry layer's table hands them to the graphics interface:
// each writes its trace line (and, for the drawing hooks, its object dumps)
// and then runs the hook itself. Tracing never changes a hook's result.
#pragma once

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/font.h"

namespace zvrender::traced {

// Declares one traced entry per graphics driver hook, in the shapes the Windows printer DDI uses,
// so a hook table can point here instead of at the plain hooks. The device handle that EnablePDEV
// returns is what the later device and surface calls take. By the DDI's order CompletePDEV follows
// EnablePDEV, a surface is enabled before it is drawn on, and DisableSurface comes before
// DisablePDEV. Document, page and band calls bracket the drawing hooks, which share the surface,
// clip and brush objects passed in.
DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR logAddress, ULONG cPat, HSURF* patterns, ULONG cjCaps, ULONG* caps,
                  ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName, HANDLE printer);
void CompletePDEV(DHPDEV dhpdev, HDEV hdev);
void DisablePDEV(DHPDEV dhpdev);
HSURF EnableSurface(DHPDEV dhpdev);
void DisableSurface(DHPDEV dhpdev);
// Takes both devices because a mode change in mid-document creates a new one while the old still
// holds the job's state.
BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
BOOL StartDoc(SURFOBJ* pso, LPWSTR docName, DWORD jobId);
BOOL EndDoc(SURFOBJ* pso, FLONG fl);
BOOL StartPage(SURFOBJ* pso);
BOOL SendPage(SURFOBJ* pso);
// The origin is an output: the hook reports where the band to be drawn lies on the page.
BOOL StartBanding(SURFOBJ* pso, POINTL* origin);
// Ends the current band and reports the next origin; the DDI marks the end of the page with an
// origin of (-1, -1).
BOOL NextBand(SURFOBJ* pso, POINTL* origin);

// A ROP4 packs two ternary operations, the low byte for pixels where the mask is set and the next
// byte for the others.
BOOL BitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint,
            POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
BOOL CopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint);
BOOL StretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode);
BOOL StretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* pbo,
                   DWORD rop4);
ULONG DitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG* pul);
BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
             BRUSHOBJ* fore, BRUSHOBJ* opaque, POINTL* org, MIX mix);
BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* org, LINEATTRS* pla,
                MIX mix);
BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix, FLONG options);
BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* stroke, LINEATTRS* pla,
                       BRUSHOBJ* fill, POINTL* org, MIX mix, FLONG options);
BOOL LineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds, MIX mix);
BOOL QueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs);
BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* pxlo, ULONG hatch);
ULONG GetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);

}  // namespace zvrender::traced
