// A graphics module for the tests of the banding loop. Its device surface is
// 90 x 70 pixels, 24 bits. dmCopies picks how it draws:
//   1  straight onto its page bitmap (no banding),
//   2  horizontal bands of 16 rows from the top,
//   3  vertical bands of 20 columns from the right edge to the left.
// Its drawing hooks hand the calls to the interface's services on the page
// bitmap or the band bitmap, the brush origin moved back by the band's
// origin so that patterns lie on the page as drawn in one piece; paths and
// text are declined, so the interface sends them as blits, unless dmScale is
// 1: then they too go to the services (EngStrokePath, EngFillPath,
// EngStrokeAndFillPath, EngTextOut; in bands the text hook then writes over
// the clip's bounds, the opaque and the first extra rectangle it was
// handed). Each finished band is copied into the page bitmap at
// its origin; BandDriverPage hands the page and BandDriverLog the calls.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_engpath.h"
#include "platform/gdi/ddi_engtext.h"
#include "platform/gdi/ddi_objects.h"

namespace {

constexpr LONG kWidth = 90, kHeight = 70;

std::string g_log;
bool g_logDrawing = false;  // the drawing hooks too, with their arguments
std::vector<BYTE> g_page;  // the last page sent, rows of kWidth x 3 bytes

struct Pdev {
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  HSURF page = nullptr;
  HSURF band = nullptr;
  int mode = 1;
  bool services = false;  // paths and text drawn by the services
  POINTL origin{0, 0};
};

void Log(const std::string& s) { g_log += s + "\n"; }
Pdev* Of(SURFOBJ* pso) { return reinterpret_cast<Pdev*>(pso->dhpdev); }

// The bitmap the hooks draw on.
struct Target {
  SURFOBJ* so;
  explicit Target(Pdev* p) : so(EngLockSurface(p->mode == 1 ? p->page : p->band)) {}
  ~Target() { EngUnlockSurface(so); }
};

void White(HSURF s) {
  SURFOBJ* so = EngLockSurface(s);
  RECTL r{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  EngEraseSurface(so, &r, 0xFFFFFF);
  EngUnlockSurface(so);
}

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG, HSURF*, ULONG, ULONG* caps, ULONG, DEVINFO* di, HDEV hdev, LPWSTR,
                  HANDLE) {
  auto* gi = reinterpret_cast<GDIINFO*>(caps);
  gi->ulVersion = 0x500;
  gi->ulTechnology = DT_RASPRINTER;
  gi->ulHorzRes = kWidth;
  gi->ulVertRes = kHeight;
  gi->cBitsPixel = 24;
  gi->cPlanes = 1;
  gi->ulLogPixelsX = gi->ulLogPixelsY = 96;
  di->flGraphicsCaps = GCAPS_BEZIERS;
  auto* p = new Pdev;
  p->hdev = hdev;
  p->mode = pdm ? pdm->dmCopies : 1;
  p->services = pdm && pdm->dmScale == 1;
  return reinterpret_cast<DHPDEV>(p);
}
void CompletePDEV(DHPDEV, HDEV) {}
void DisablePDEV(DHPDEV d) { delete reinterpret_cast<Pdev*>(d); }

HSURF EnableSurface(DHPDEV d) {
  auto* p = reinterpret_cast<Pdev*>(d);
  p->page = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  const SIZEL band = p->mode == 3 ? SIZEL{20, kHeight} : SIZEL{kWidth, 16};
  p->band = reinterpret_cast<HSURF>(EngCreateBitmap(band, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  // A banding device surface has the band's size, as the band bitmap.
  p->surface =
      EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), p->mode == 1 ? SIZEL{kWidth, kHeight} : band, BMF_24BPP);
  EngAssociateSurface(p->surface, p->hdev,
                      HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                          HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP);
  if (p->mode != 1) EngMarkBandingSurface(p->surface);
  return p->surface;
}
void DisableSurface(DHPDEV d) {
  auto* p = reinterpret_cast<Pdev*>(d);
  EngDeleteSurface(p->surface);
  EngDeleteSurface(p->page);
  EngDeleteSurface(p->band);
}

BOOL StartDoc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }
BOOL EndDoc(SURFOBJ*, FLONG) { return TRUE; }
BOOL StartPage(SURFOBJ* pso) {
  Pdev* p = Of(pso);
  White(p->page);
  White(p->band);
  return TRUE;
}
BOOL SendPage(SURFOBJ* pso) {
  Log("SendPage");
  SURFOBJ* so = EngLockSurface(Of(pso)->page);
  g_page.assign(size_t(kWidth) * 3 * kHeight, 0);
  for (LONG y = 0; y < kHeight; ++y)
    std::memcpy(&g_page[size_t(y) * kWidth * 3], static_cast<BYTE*>(so->pvScan0) + ptrdiff_t(y) * so->lDelta,
                size_t(kWidth) * 3);
  EngUnlockSurface(so);
  return TRUE;
}

BOOL StartBanding(SURFOBJ* pso, POINTL* origin) {
  Pdev* p = Of(pso);
  p->origin = p->mode == 3 ? POINTL{kWidth - 20, 0} : POINTL{0, 0};
  *origin = p->origin;
  Log("StartBanding " + std::to_string(origin->x) + "," + std::to_string(origin->y));
  return TRUE;
}

BOOL NextBand(SURFOBJ* pso, POINTL* origin) {
  Pdev* p = Of(pso);
  // The finished band goes into the page at its origin, cut to the page.
  SURFOBJ* band = EngLockSurface(p->band);
  SURFOBJ* page = EngLockSurface(p->page);
  for (LONG y = 0; y < band->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < band->sizlBitmap.cx; ++x) {
      const LONG px = p->origin.x + x, py = p->origin.y + y;
      if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
      std::memcpy(static_cast<BYTE*>(page->pvScan0) + ptrdiff_t(py) * page->lDelta + 3 * px,
                  static_cast<BYTE*>(band->pvScan0) + ptrdiff_t(y) * band->lDelta + 3 * x, 3);
    }
  EngUnlockSurface(page);
  EngUnlockSurface(band);
  White(p->band);
  if (p->mode == 3)
    p->origin.x -= 20;
  else
    p->origin.y += 16;
  const bool done = p->mode == 3 ? p->origin.x + 20 <= 0 : p->origin.y >= kHeight;
  if (done) p->origin = POINTL{-1, -1};
  *origin = p->origin;
  Log("NextBand " + std::to_string(origin->x) + "," + std::to_string(origin->y));
  // The module sends the page with its last band.
  return done ? SendPage(pso) : TRUE;
}

std::string Hex(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "%lx", static_cast<unsigned long>(v));
  return b;
}
void LogDrawing(const char* hook, SURFOBJ* src, SURFOBJ* mask, BRUSHOBJ* brush, const RECTL* dst, ULONG rop) {
  if (!g_logDrawing) return;
  std::string s = std::string(hook) + " " + std::to_string(dst->left) + "," + std::to_string(dst->top) + "," +
                  std::to_string(dst->right) + "," + std::to_string(dst->bottom);
  if (rop) s += " rop " + Hex(rop);
  if (src) s += " src " + std::to_string(src->iBitmapFormat);
  if (mask) s += " mask";
  if (brush) s += " brush " + Hex(brush->iSolidColor);
  Log(s);
}

// The brush origin in the bitmap drawn on: the caller's moved back by the
// band's origin.
POINTL Aligned(Pdev* p, const POINTL* org) {
  POINTL o = org ? *org : POINTL{0, 0};
  if (p->mode != 1) o.x -= p->origin.x, o.y -= p->origin.y;
  return o;
}

BOOL BitBlt(SURFOBJ* pso, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* x, RECTL* dst, POINTL* at,
            POINTL* maskAt, BRUSHOBJ* brush, POINTL* org, ROP4 rop) {
  LogDrawing("BitBlt", src, mask, brush, dst, rop);
  Target t(Of(pso));
  POINTL o = Aligned(Of(pso), org);
  return EngBitBlt(t.so, src, mask, clip, x, dst, at, maskAt, brush, &o, rop);
}
BOOL StrokePath(SURFOBJ* pso, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xo, BRUSHOBJ* brush, POINTL* org,
                LINEATTRS* la, MIX mix) {
  if (!Of(pso)->services) return FALSE;
  Target t(Of(pso));
  POINTL o = Aligned(Of(pso), org);
  return EngStrokePath(t.so, path, clip, xo, brush, &o, la, mix);
}
BOOL FillPath(SURFOBJ* pso, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* org, MIX mix, FLONG options) {
  if (!Of(pso)->services) return FALSE;
  Target t(Of(pso));
  POINTL o = Aligned(Of(pso), org);
  return EngFillPath(t.so, path, clip, brush, &o, mix, options);
}
BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xo, BRUSHOBJ* stroke, LINEATTRS* la,
                       BRUSHOBJ* fill, POINTL* org, MIX mix, FLONG options) {
  if (!Of(pso)->services) return FALSE;
  Target t(Of(pso));
  POINTL o = Aligned(Of(pso), org);
  return EngStrokeAndFillPath(t.so, path, clip, xo, stroke, la, fill, &o, mix, options);
}
BOOL TextOut(SURFOBJ* pso, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* fore,
             BRUSHOBJ* back, POINTL* org, MIX mix) {
  if (!Of(pso)->services) return FALSE;
  Target t(Of(pso));
  POINTL o = Aligned(Of(pso), org);
  const BOOL drawn = EngTextOut(t.so, str, font, clip, extra, opaque, fore, back, &o, mix);
  // In bands, what it was handed is written over after drawing, as a
  // module may: a band's call that saw it would paint the whole band.
  if (Of(pso)->mode != 1) {
    if (clip) clip->rclBounds = RECTL{0, 0, 1, 1};
    if (opaque) *opaque = RECTL{0, 0, kWidth, kHeight};
    if (extra && (extra[0].left || extra[0].top || extra[0].right || extra[0].bottom))
      extra[0] = RECTL{0, 0, kWidth, kHeight};
  }
  return drawn;
}
BOOL CopyBits(SURFOBJ* pso, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* x, RECTL* dst, POINTL* at) {
  LogDrawing("CopyBits", src, nullptr, nullptr, dst, 0);
  Target t(Of(pso));
  return EngCopyBits(t.so, src, clip, x, dst, at);
}
BOOL StretchBlt(SURFOBJ* pso, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* x, COLORADJUSTMENT* ca,
                POINTL* org, RECTL* dst, RECTL* srcRect, POINTL* maskAt, ULONG mode) {
  LogDrawing("StretchBlt", src, mask, nullptr, dst, 0);
  Target t(Of(pso));
  return EngStretchBlt(t.so, src, mask, clip, x, ca, org, dst, srcRect, maskAt, mode);
}
BOOL StretchBltROP(SURFOBJ* pso, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* x, COLORADJUSTMENT* ca,
                   POINTL* org, RECTL* dst, RECTL* srcRect, POINTL* maskAt, ULONG mode, BRUSHOBJ* brush, ROP4 rop) {
  LogDrawing("StretchBltROP", src, mask, brush, dst, rop);
  Target t(Of(pso));
  POINTL o = Aligned(Of(pso), org);
  return EngStretchBltROP(t.so, src, mask, clip, x, ca, &o, dst, srcRect, maskAt, mode, brush, rop);
}

DRVFN g_hooks[] = {
    {INDEX_DrvEnablePDEV, zv::ProcCast<PFN>(&EnablePDEV)},
    {INDEX_DrvCompletePDEV, zv::ProcCast<PFN>(&CompletePDEV)},
    {INDEX_DrvDisablePDEV, zv::ProcCast<PFN>(&DisablePDEV)},
    {INDEX_DrvEnableSurface, zv::ProcCast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, zv::ProcCast<PFN>(&DisableSurface)},
    {INDEX_DrvStartDoc, zv::ProcCast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, zv::ProcCast<PFN>(&EndDoc)},
    {INDEX_DrvStartPage, zv::ProcCast<PFN>(&StartPage)},
    {INDEX_DrvSendPage, zv::ProcCast<PFN>(&SendPage)},
    {INDEX_DrvStartBanding, zv::ProcCast<PFN>(&StartBanding)},
    {INDEX_DrvNextBand, zv::ProcCast<PFN>(&NextBand)},
    {INDEX_DrvBitBlt, zv::ProcCast<PFN>(&BitBlt)},
    {INDEX_DrvCopyBits, zv::ProcCast<PFN>(&CopyBits)},
    {INDEX_DrvStretchBlt, zv::ProcCast<PFN>(&StretchBlt)},
    {INDEX_DrvStretchBltROP, zv::ProcCast<PFN>(&StretchBltROP)},
    {INDEX_DrvStrokePath, zv::ProcCast<PFN>(&StrokePath)},
    {INDEX_DrvFillPath, zv::ProcCast<PFN>(&FillPath)},
    {INDEX_DrvStrokeAndFillPath, zv::ProcCast<PFN>(&StrokeAndFillPath)},
    {INDEX_DrvTextOut, zv::ProcCast<PFN>(&TextOut)},
};

}  // namespace

ZV_EXPORT BOOL DrvQueryDriverInfo(DWORD mode, PVOID buf, DWORD cb, LPDWORD needed) {
  if (mode != DRVQUERY_USERMODE) return FALSE;
  *needed = 4;
  if (cb < 4) return FALSE;
  *static_cast<DWORD*>(buf) = 1;
  return TRUE;
}

ZV_EXPORT BOOL DrvEnableDriver(ULONG version, ULONG cj, DRVENABLEDATA* ded) {
  if (version < DDI_DRIVER_VERSION_NT5 || cj < sizeof(DRVENABLEDATA) || !ded) return FALSE;
  ded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  ded->c = sizeof g_hooks / sizeof g_hooks[0];
  ded->pdrvfn = g_hooks;
  return TRUE;
}

ZV_EXPORT void BandDriverLog(std::string* out) {
  *out = g_log;
  g_log.clear();
}
ZV_EXPORT void BandDriverLogDrawing(bool on) { g_logDrawing = on; }
ZV_EXPORT void BandDriverPage(std::vector<BYTE>* out) { *out = g_page; }
