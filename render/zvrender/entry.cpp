// zvrender's C entry layer: the exported driver entry points and the table of
// 26 hooks. Each hook of the table writes its trace line first (trace_hooks.h).
#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "platform/gdi/ddi.h"
#include "render/zvrender/escape.h"
#include "render/zvrender/trace.h"
#include "render/zvrender/trace_hooks.h"

namespace {

// Turns a typed hook pointer into the PFN a DRVFN entry holds. The signature is lost here, so a
// hook paired with the wrong index still compiles.
template <class F>
PFN Fn(F f) {
  return zv::ProcCast<PFN>(f);
}

// DrvEnableDriver hands out a pointer to this table, so it needs static storage. Escape is entered
// directly, not through traced, because it writes its own trace line with the escape number.
const DRVFN kHooks[] = {
    {INDEX_DrvEnablePDEV, Fn(&zvrender::traced::EnablePDEV)},
    {INDEX_DrvCompletePDEV, Fn(&zvrender::traced::CompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&zvrender::traced::DisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&zvrender::traced::EnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&zvrender::traced::DisableSurface)},
    {INDEX_DrvResetPDEV, Fn(&zvrender::traced::ResetPDEV)},
    {INDEX_DrvRealizeBrush, Fn(&zvrender::traced::RealizeBrush)},
    {INDEX_DrvDitherColor, Fn(&zvrender::traced::DitherColor)},
    {INDEX_DrvLineTo, Fn(&zvrender::traced::LineTo)},
    {INDEX_DrvStrokePath, Fn(&zvrender::traced::StrokePath)},
    {INDEX_DrvFillPath, Fn(&zvrender::traced::FillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&zvrender::traced::StrokeAndFillPath)},
    {INDEX_DrvBitBlt, Fn(&zvrender::traced::BitBlt)},
    {INDEX_DrvCopyBits, Fn(&zvrender::traced::CopyBits)},
    {INDEX_DrvStretchBlt, Fn(&zvrender::traced::StretchBlt)},
    {INDEX_DrvTextOut, Fn(&zvrender::traced::TextOut)},
    {INDEX_DrvEscape, Fn(&zvrender::Escape)},
    {INDEX_DrvSendPage, Fn(&zvrender::traced::SendPage)},
    {INDEX_DrvStartPage, Fn(&zvrender::traced::StartPage)},
    {INDEX_DrvEndDoc, Fn(&zvrender::traced::EndDoc)},
    {INDEX_DrvStartDoc, Fn(&zvrender::traced::StartDoc)},
    {INDEX_DrvGetGlyphMode, Fn(&zvrender::traced::GetGlyphMode)},
    {INDEX_DrvStartBanding, Fn(&zvrender::traced::StartBanding)},
    {INDEX_DrvNextBand, Fn(&zvrender::traced::NextBand)},
    {INDEX_DrvStretchBltROP, Fn(&zvrender::traced::StretchBltROP)},
    {INDEX_DrvQueryAdvanceWidths, Fn(&zvrender::traced::QueryAdvanceWidths)},
};
// Adding or removing a hook means changing this number too.
static_assert(sizeof kHooks / sizeof kHooks[0] == 26);

}  // namespace

ZV_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  zvrender::TraceOut("ENTRY DrvEnableDriver");
  // 16 bytes is the 64-bit layout of DRVENABLEDATA: two 4-byte numbers and an 8-byte pointer, all
  // filled below.
  if (iEngineVersion < DDI_DRIVER_VERSION_NT5 || cj < 16 || !pded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  pded->c = sizeof kHooks / sizeof kHooks[0];
  // The cast is there because the structure's field is not const; the table itself is const and
  // must not be written through it.
  pded->pdrvfn = const_cast<DRVFN*>(kHooks);
  return TRUE;
}

// The needed size is stored before the buffer is checked, so a call with a null buffer returns
// FALSE but still learns that 4 bytes are needed. The answer 1 reports a user-mode driver.
ZV_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) return FALSE;
  if (pcbNeeded) *pcbNeeded = 4;
  if (cbBuf < 4 || !pBuffer) return FALSE;
  *static_cast<DWORD*>(pBuffer) = 1;
  return TRUE;
}

ZV_EXPORT void DrvDisableDriver() { zvrender::TraceOut("ENTRY DrvDisableDriver"); }
