/*
 * Wraps the driver's entry points: each wrapper writes its trace output, then passes the same
 * arguments to the zvrender function of the same name and returns that function's result. Because
 * tracing comes first, a call that fails or does not return has still left its line. EnablePDEV
 * stores the mode in the new PDEV twice; lifecycle wrappers go by one copy, which StartDoc
 * refreshes, and drawing wrappers by the other, which stays as set. The zvrender:: qualification
 * is needed, since the bare name would find the wrapper itself and recurse.
 */
#include "render/zvrender/trace_hooks.h"

#include <cstdint>
#include <string>

#include "render/zvrender/banding.h"
#include "render/zvrender/blit.h"
#include "render/zvrender/devtext.h"
#include "render/zvrender/document.h"
#include "render/zvrender/lifecycle.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/text.h"
#include "render/zvrender/trace.h"

namespace zvrender::traced {

namespace {

// The handle is the RenderPDEV pointer itself, so the cast involves no lookup and a null handle
// gives a null pointer.
RenderPDEV* Pdev(DHPDEV d) { return reinterpret_cast<RenderPDEV*>(d); }
// A null surface, or one without a device handle, gives a null PDEV. Lifecycle lines then go by
// the store, while drawing lines and dumps are left out.
RenderPDEV* Pdev(const SURFOBJ* so) { return so ? Pdev(so->dhpdev) : nullptr; }
// Cuts to the low 32 bits just as the dumps do, so a handle in an entry line can be matched with
// one in a dump.
unsigned Handle(const void* h) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)); }

// The dump follows the entry line when the PDEV's copy asks for it.
template <class MakeDump>
void Dump(const RenderPDEV* p, MakeDump make) {
  // The callable runs only past this test, so no dump text is built when dumps are off. It is
  // called right here and not stored, which is why the wrappers can capture their parameters by
  // reference.
  if (!TraceDumps(p)) return;
  std::string text = make();
  // The null message leaves out a second trace line; the block is appended on its own after the
  // entry line.
  WriteTrace(nullptr, text.c_str());
}

}  // namespace

// ---- Lifecycle and page hooks: the PDEV's lifecycle copy ----------------------------
// The store is read at enable (the line of DrvEnablePDEV, and both of the
// PDEV's copies) and again at every StartDoc; the other hooks of the PDEV
// take its lifecycle copy rather than opening the store once a band.

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR logAddress, ULONG cPat, HSURF* patterns, ULONG cjCaps, ULONG* caps,
                  ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName, HANDLE printer) {
  // Read once and used for the line and both copies, so the three cannot disagree if the store
  // changes meanwhile.
  const DWORD mode = GetTraceMode();
  // No PDEV exists yet, so the mode is passed directly and the line names the hdev argument
  // instead.
  TraceModeOutF(mode, "ENTRY DrvEnablePDEV:%x", Handle(hdev));
  DHPDEV d = zvrender::EnablePDEV(pdm, logAddress, cPat, patterns, cjCaps, caps, cjDevInfo, devInfo, hdev,
                                  deviceName, printer);
  // A failed enable returns null and has nowhere to keep the mode; its entry line is already
  // written by then.
  if (d) Pdev(d)->traceMode = Pdev(d)->lifecycleTraceMode = mode;
  return d;
}

void CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  TracePdevOutF(Pdev(dhpdev), "ENTRY DrvCompletePDEV");
  zvrender::CompletePDEV(dhpdev, hdev);
}

void DisablePDEV(DHPDEV dhpdev) {
  // The device is read before the call and this order must stay, because disabling ends the life
  // of the PDEV. A null handle prints 0.
  TracePdevOutF(Pdev(dhpdev), "ENTRY DrvDisablePDEV:%x", dhpdev ? Handle(Pdev(dhpdev)->device) : 0u);
  zvrender::DisablePDEV(dhpdev);
}

HSURF EnableSurface(DHPDEV dhpdev) {
  TracePdevOutF(Pdev(dhpdev), "ENTRY DrvEnableSurface:%x", dhpdev ? Handle(Pdev(dhpdev)->device) : 0u);
  return zvrender::EnableSurface(dhpdev);
}

void DisableSurface(DHPDEV dhpdev) {
  TracePdevOutF(Pdev(dhpdev), "ENTRY DrvDisableSurface:%x", dhpdev ? Handle(Pdev(dhpdev)->device) : 0u);
  zvrender::DisableSurface(dhpdev);
}

BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  // Two PDEVs are involved and their copies may differ, so this line goes by the store instead of
  // either. Neither copy is changed here.
  TraceOutF("ENTRY DrvResetPDEV old:%x new:%x", oldPdev ? Handle(Pdev(oldPdev)->device) : 0u,
            newPdev ? Handle(Pdev(newPdev)->device) : 0u);
  return zvrender::ResetPDEV(oldPdev, newPdev);
}

BOOL StartDoc(SURFOBJ* pso, LPWSTR docName, DWORD jobId) {
  // A job reads the switch anew: a change made since the last job is seen.
  if (RenderPDEV* p = Pdev(pso)) p->lifecycleTraceMode = GetTraceMode();
  TracePdevOutF(Pdev(pso), "ENTRY DrvStartDoc");
  return zvrender::StartDoc(pso, docName, jobId);
}

BOOL EndDoc(SURFOBJ* pso, FLONG fl) {
  TracePdevOutF(Pdev(pso), "ENTRY DrvEndDoc");
  return zvrender::EndDoc(pso, fl);
}

BOOL StartPage(SURFOBJ* pso) {
  TracePdevOutF(Pdev(pso), "ENTRY DrvStartPage");
  return zvrender::StartPage(pso);
}

BOOL SendPage(SURFOBJ* pso) {
  TracePdevOutF(Pdev(pso), "ENTRY DrvSendPage");
  return zvrender::SendPage(pso);
}

BOOL StartBanding(SURFOBJ* pso, POINTL* origin) {
  TracePdevOutF(Pdev(pso), "ENTRY DrvStartBanding");
  return zvrender::StartBanding(pso, origin);
}

BOOL NextBand(SURFOBJ* pso, POINTL* origin) {
  // Runs once per band, so it relies on the PDEV's copy; asking the store would cost at least a
  // file check each time.
  TracePdevOutF(Pdev(pso), "ENTRY DrvNextBand");
  return zvrender::NextBand(pso, origin);
}

// ---- Drawing hooks: the PDEV's copy ---------------------------------------------------

BOOL BitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint,
            POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
  // The PDEV comes from the destination alone. A blit from a device surface into one without a
  // device handle is therefore not traced.
  RenderPDEV* p = Pdev(dst);
  TraceDrawingF(p, "ENTRY DrvBitBlt:%x", static_cast<unsigned>(rop4));
  // Built before the blit runs, so it shows the objects as they were handed in.
  Dump(p, [&] { return DumpBitBlt(dst, src, mask, pco, pxlo, dstRect, srcPoint, maskPoint, pbo, brushOrg, rop4); });
  return zvrender::BitBlt(dst, src, mask, pco, pxlo, dstRect, srcPoint, maskPoint, pbo, brushOrg, rop4);
}

BOOL CopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint) {
  RenderPDEV* p = Pdev(dst);
  TraceDrawingF(p, "ENTRY DrvCopyBits");
  Dump(p, [&] { return DumpCopyBits(dst, src, pco, pxlo, dstRect, srcPoint); });
  return zvrender::CopyBits(dst, src, pco, pxlo, dstRect, srcPoint);
}

BOOL StretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
  RenderPDEV* p = Pdev(dst);
  // The line carries no raster code or mode here; the mode appears only in the dump.
  TraceDrawingF(p, "ENTRY DrvStretchBlt");
  Dump(p, [&] { return DumpStretchBlt(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode); });
  return zvrender::StretchBlt(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode);
}

BOOL StretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* pbo,
                   DWORD rop4) {
  RenderPDEV* p = Pdev(dst);
  // The raster code stands in the entry line, so it can be seen with mode 0x11, without dumps.
  TraceDrawingF(p, "ENTRY DrvStretchBltROP:%x", static_cast<unsigned>(rop4));
  Dump(p, [&] {
    return DumpStretchBltROP(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode, pbo, rop4);
  });
  return zvrender::StretchBltROP(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode, pbo,
                                 rop4);
}

ULONG DitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG* pul) {
  RenderPDEV* p = Pdev(dhpdev);
  TraceDrawingF(p, "ENTRY DrvDitherColor");
  // The output pointer pul is left out of the dump, since the result is not there before the call.
  Dump(p, [&] { return DumpDitherColor(dhpdev, mode, rgb); });
  return zvrender::DitherColor(dhpdev, mode, rgb, pul);
}

BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
             BRUSHOBJ* fore, BRUSHOBJ* opaque, POINTL* org, MIX mix) {
  RenderPDEV* p = Pdev(pso);
  // Names neither font nor text; the mix is found only in the dump.
  TraceDrawingF(p, "ENTRY DrvTextOut");
  Dump(p, [&] { return DumpTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, fore, opaque, org, mix); });
  return zvrender::TextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, fore, opaque, org, mix);
}

BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* org, LINEATTRS* pla,
                MIX mix) {
  RenderPDEV* p = Pdev(pso);
  TraceDrawingF(p, "ENTRY DrvStrokePath:%x", static_cast<unsigned>(mix));
  // A null transform, brush or line attribute pointer needs no test here, because the dump skips
  // missing objects.
  Dump(p, [&] { return DumpStrokePath(pso, ppo, pco, pxo, pbo, org, pla, mix); });
  return zvrender::StrokePath(pso, ppo, pco, pxo, pbo, org, pla, mix);
}

BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix, FLONG options) {
  RenderPDEV* p = Pdev(pso);
  TraceDrawingF(p, "ENTRY DrvFillPath:%x", static_cast<unsigned>(mix));
  Dump(p, [&] { return DumpFillPath(pso, ppo, pco, pbo, org, mix, options); });
  return zvrender::FillPath(pso, ppo, pco, pbo, org, mix, options);
}

BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* stroke, LINEATTRS* pla,
                       BRUSHOBJ* fill, POINTL* org, MIX mix, FLONG options) {
  RenderPDEV* p = Pdev(pso);
  TraceDrawingF(p, "ENTRY DrvStrokeAndFillPath:%x", static_cast<unsigned>(mix));
  // Stroke brush and attributes go ahead of the fill brush, in the hook's own parameter order, and
  // both brushes have the same type, so swapping them would compile unnoticed.
  Dump(p, [&] { return DumpStrokeAndFillPath(pso, ppo, pco, pxo, stroke, pla, fill, org, mix, options); });
  return zvrender::StrokeAndFillPath(pso, ppo, pco, pxo, stroke, pla, fill, org, mix, options);
}

BOOL LineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds, MIX mix) {
  RenderPDEV* p = Pdev(pso);
  TraceDrawingF(p, "ENTRY DrvLineTo:%x", static_cast<unsigned>(mix));
  Dump(p, [&] { return DumpLineTo(pso, pco, pbo, x1, y1, x2, y2, bounds, mix); });
  return zvrender::LineTo(pso, pco, pbo, x1, y1, x2, y2, bounds, mix);
}

BOOL QueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
  RenderPDEV* p = Pdev(dhpdev);
  TraceDrawingF(p, "ENTRY DrvQueryAdvanceWidths");
  // The dump precedes the query, so the widths buffer holds no results yet and only its address is
  // written.
  Dump(p, [&] { return DumpQueryAdvanceWidths(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs); });
  return zvrender::QueryAdvanceWidths(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs);
}

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* pxlo, ULONG hatch) {
  // The target surface decides, not the pattern or mask; with a null target nothing is traced, but
  // the brush is still realized.
  RenderPDEV* p = Pdev(target);
  TraceDrawingF(p, "ENTRY DrvRealizeBrush");
  Dump(p, [&] { return DumpRealizeBrush(pbo, target, pattern, mask, pxlo, hatch); });
  return zvrender::RealizeBrush(pbo, target, pattern, mask, pxlo, hatch);
}

ULONG GetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  RenderPDEV* p = Pdev(dhpdev);
  // The handle is given directly here, so the mode is found without a surface.
  TraceDrawingF(p, "ENTRY DrvGetGlyphMode");
  Dump(p, [&] { return DumpGetGlyphMode(dhpdev, pfo); });
  return zvrender::GetGlyphMode(dhpdev, pfo);
}

}  // namespace zvrender::traced
