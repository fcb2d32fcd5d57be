// zvrender's C entry layer: the exported driver entry points and the table of
// 26 hooks. The hooks whose work is not built yet (blits, escapes, banding) fail cleanly (ERROR_NOT_SUPPORTED).
#include "platform/base/types.h"
#include "platform/gdi/ddi.h"
#include "render/zvrender/banding.h"
#include "render/zvrender/blit.h"
#include "render/zvrender/document.h"
#include "render/zvrender/lifecycle.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/devtext.h"
#include "render/zvrender/text.h"

namespace {

// A hook that is not built yet: it does nothing and reports failure.
BOOL NotBuilt() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

template <class F>
PFN Fn(F f) {
  return reinterpret_cast<PFN>(f);
}

const DRVFN kHooks[] = {
    {INDEX_DrvEnablePDEV, Fn(&zvrender::EnablePDEV)},
    {INDEX_DrvCompletePDEV, Fn(&zvrender::CompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&zvrender::DisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&zvrender::EnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&zvrender::DisableSurface)},
    {INDEX_DrvResetPDEV, Fn(&zvrender::ResetPDEV)},
    {INDEX_DrvRealizeBrush, Fn(&zvrender::RealizeBrush)},
    {INDEX_DrvDitherColor, Fn(&zvrender::DitherColor)},
    {INDEX_DrvLineTo, Fn(&zvrender::LineTo)},
    {INDEX_DrvStrokePath, Fn(&zvrender::StrokePath)},
    {INDEX_DrvFillPath, Fn(&zvrender::FillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&zvrender::StrokeAndFillPath)},
    {INDEX_DrvBitBlt, Fn(&zvrender::BitBlt)},
    {INDEX_DrvCopyBits, Fn(&zvrender::CopyBits)},
    {INDEX_DrvStretchBlt, Fn(&zvrender::StretchBlt)},
    {INDEX_DrvTextOut, Fn(&zvrender::TextOut)},
    {INDEX_DrvEscape, Fn(&NotBuilt)},
    {INDEX_DrvSendPage, Fn(&zvrender::SendPage)},
    {INDEX_DrvStartPage, Fn(&zvrender::StartPage)},
    {INDEX_DrvEndDoc, Fn(&zvrender::EndDoc)},
    {INDEX_DrvStartDoc, Fn(&zvrender::StartDoc)},
    {INDEX_DrvGetGlyphMode, Fn(&zvrender::GetGlyphMode)},
    {INDEX_DrvStartBanding, Fn(&zvrender::StartBanding)},
    {INDEX_DrvNextBand, Fn(&zvrender::NextBand)},
    {INDEX_DrvStretchBltROP, Fn(&zvrender::StretchBltROP)},
    {INDEX_DrvQueryAdvanceWidths, Fn(&zvrender::QueryAdvanceWidths)},
};
static_assert(sizeof kHooks / sizeof kHooks[0] == 26);

}  // namespace

ZV_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < DDI_DRIVER_VERSION_NT5 || cj < 16 || !pded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  pded->c = sizeof kHooks / sizeof kHooks[0];
  pded->pdrvfn = const_cast<DRVFN*>(kHooks);
  return TRUE;
}

ZV_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) return FALSE;
  if (pcbNeeded) *pcbNeeded = 4;
  if (cbBuf < 4 || !pBuffer) return FALSE;
  *static_cast<DWORD*>(pBuffer) = 1;
  return TRUE;
}

ZV_EXPORT void DrvDisableDriver() {}
