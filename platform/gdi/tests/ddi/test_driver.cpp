// A graphics module for the tests of printer DCs: it records every call with
// its arguments in a log the test reads (TestDriverLog) and answers with
// fixed capabilities. A DEVMODE with dmCopies 13 makes DrvEnableSurface fail,
// none at all makes DrvEnablePDEV fail; with dmCopies 14 DrvEndDoc succeeds but
// leaves ERROR_PRINT_CANCELLED, as a driver whose job could not be printed;
// a document named "asks" makes DrvStartDoc make a font through the interface.
#include <string>

#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

namespace {

std::string g_log;

struct Pdev {
  HDEV hdev;
  HSURF surface;
  HSURF band;
  HPALETTE palette;
  short copies;
};

void Log(const std::string& s) { g_log += s + "\n"; }

// The hooks check that the surface hands their own device back.
bool Mine(SURFOBJ* pso) { return pso && pso->dhpdev && reinterpret_cast<Pdev*>(pso->dhpdev)->surface == pso->hsurf; }

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* pats, ULONG cjCaps, ULONG* caps, ULONG cjDev,
                  DEVINFO* di, HDEV hdev, LPWSTR name, HANDLE printer) {
  std::string n;
  for (const WCHAR* p = name; p && *p; ++p) n += char(*p);
  Log("EnablePDEV " + n + " caps " + std::to_string(cjCaps) + " devinfo " + std::to_string(cjDev) + " patterns " +
      std::to_string(cPat) + (printer ? " printer" : " no-printer") + (pdm ? " devmode " + std::to_string(pdm->dmCopies) : " no-devmode"));
  if (!pdm || !pats) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  auto* gi = reinterpret_cast<GDIINFO*>(caps);
  gi->ulVersion = 0x500;
  gi->ulTechnology = DT_RASPRINTER;
  gi->ulHorzSize = 200;
  gi->ulVertSize = 287;
  gi->ulHorzRes = 4760;
  gi->ulVertRes = 6814;
  gi->cBitsPixel = 24;
  gi->cPlanes = 1;
  gi->ulNumColors = 0xFFFFFF;
  gi->ulLogPixelsX = 600;
  gi->ulLogPixelsY = 600;
  gi->flTextCaps = 0x1BD5;
  gi->ulAspectX = 60;
  gi->ulAspectY = 60;
  gi->ulAspectXY = 84;
  gi->ptlPhysOffset = {100, 120};
  gi->szlPhysSize = {4960, 7014};
  di->flGraphicsCaps = GCAPS_BEZIERS;
  auto* p = new Pdev{hdev, nullptr, nullptr, EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0), pdm->dmCopies};
  return reinterpret_cast<DHPDEV>(p);
}

void CompletePDEV(DHPDEV d, HDEV hdev) {
  Log(std::string("CompletePDEV ") + (reinterpret_cast<Pdev*>(d)->hdev == hdev ? "same-hdev" : "other-hdev"));
}

HSURF EnableSurface(DHPDEV d) {
  auto* p = reinterpret_cast<Pdev*>(d);
  Log("EnableSurface");
  if (p->copies == 13) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  p->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), SIZEL{4760, 6814}, BMF_24BPP);
  if (!p->surface || !EngAssociateSurface(p->surface, p->hdev, HOOK_BITBLT | HOOK_TEXTOUT)) return nullptr;
  p->band = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{64, 8}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  EngMarkBandingSurface(p->surface);
  return p->surface;
}

void DisableSurface(DHPDEV d) {
  auto* p = reinterpret_cast<Pdev*>(d);
  Log("DisableSurface");
  EngDeleteSurface(p->surface);
  EngDeleteSurface(p->band);
  p->surface = p->band = nullptr;
}

void DisablePDEV(DHPDEV d) {
  auto* p = reinterpret_cast<Pdev*>(d);
  Log("DisablePDEV");
  EngDeletePalette(p->palette);
  delete p;
}

BOOL StartDoc(SURFOBJ* pso, LPWSTR doc, DWORD job) {
  std::string n;
  for (const WCHAR* c = doc; c && *c; ++c) n += char(*c);
  Log("StartDoc " + n + " job " + std::to_string(job) + (Mine(pso) ? " mine" : " foreign"));
  // A driver whose start of a document asks the user (a dialog, its fonts)
  // uses the interface from inside the call.
  if (n == "asks") {
    LOGFONTW lf{};
    lf.lfHeight = -12;
    HFONT f = CreateFontIndirectW(&lf);
    Log(f && DeleteObject(f) ? "font made" : "no font");
  }
  return n != "refuse";
}
BOOL StartPage(SURFOBJ* pso) { return Log(std::string("StartPage") + (Mine(pso) ? " mine" : " foreign")), TRUE; }
BOOL SendPage(SURFOBJ* pso) { return Log(std::string("SendPage") + (Mine(pso) ? " mine" : " foreign")), TRUE; }
BOOL EndDoc(SURFOBJ* pso, FLONG fl) {
  Log("EndDoc " + std::to_string(fl) + (Mine(pso) ? " mine" : " foreign"));
  if (Mine(pso) && reinterpret_cast<Pdev*>(pso->dhpdev)->copies == 14) SetLastError(ERROR_PRINT_CANCELLED);
  return TRUE;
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
  Log("EnableDriver " + std::to_string(version));
  if (version < DDI_DRIVER_VERSION_NT5 || cj < sizeof(DRVENABLEDATA) || !ded) return FALSE;
  ded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  ded->c = sizeof g_hooks / sizeof g_hooks[0];
  ded->pdrvfn = g_hooks;
  return TRUE;
}

ZV_EXPORT void DrvDisableDriver() { Log("DisableDriver"); }

// The log so far, emptied.
ZV_EXPORT void TestDriverLog(std::string* out) {
  *out = g_log;
  g_log.clear();
}

// Document events, for a driver that names this module as its configuration
// module too. TestDriverEvents sets the answer to a PRE event: 0 hands back a
// new DEVMODE whose dmCopies is the caller's plus 40 (40 without one), 1 hands
// one back and fails the event, 2 answers "not handled". The POST events free
// what was handed out; TestDriverLiveDevmodes counts what is not freed yet.
namespace {
int g_eventMode = 0;
int g_liveDevmodes = 0;
}  // namespace

ZV_EXPORT void TestDriverEvents(int mode) { g_eventMode = mode; }
ZV_EXPORT int TestDriverLiveDevmodes() { return g_liveDevmodes; }

ZV_EXPORT INT DrvDocumentEvent(HANDLE, HDC, INT event, ULONG, PVOID pvIn, ULONG, PVOID pvOut) {
  if (event == DOCUMENTEVENT_CREATEDCPRE || event == DOCUMENTEVENT_RESETDCPRE) {
    const DEVMODEW* in = nullptr;
    if (pvIn)
      in = event == DOCUMENTEVENT_CREATEDCPRE ? static_cast<DOCEVENT_CREATEDCPRE*>(pvIn)->pdm
                                              : *static_cast<PDEVMODEW*>(pvIn);
    Log(std::string(event == DOCUMENTEVENT_CREATEDCPRE ? "Event CreateDCPre" : "Event ResetDCPre") +
        (in ? " copies " + std::to_string(in->dmCopies) : " no-devmode"));
    if (g_eventMode == 2) return DOCUMENTEVENT_UNSUPPORTED;
    BYTE* b = new BYTE[sizeof(DEVMODEW) + 8]();
    auto* dm = reinterpret_cast<DEVMODEW*>(b);
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 8;
    dm->dmCopies = short((in ? in->dmCopies : 0) + 40);
    ++g_liveDevmodes;
    *static_cast<PDEVMODEW*>(pvOut) = dm;
    return g_eventMode == 1 ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_SUCCESS;
  }
  if (event == DOCUMENTEVENT_CREATEDCPOST || event == DOCUMENTEVENT_RESETDCPOST) {
    auto* handed = static_cast<PDEVMODEW*>(pvIn);
    const bool any = handed && *handed;
    Log(std::string(event == DOCUMENTEVENT_CREATEDCPOST ? "Event CreateDCPost" : "Event ResetDCPost") +
        (any ? " frees" : " nothing"));
    if (any) {
      delete[] reinterpret_cast<BYTE*>(*handed);
      *handed = nullptr;
      --g_liveDevmodes;
    }
    return DOCUMENTEVENT_SUCCESS;
  }
  // Mode 3: a filter without STARTPAGE; mode 4: a filter too long for what
  // was allocated (not honoured).
  if (event == DOCUMENTEVENT_QUERYFILTER && (g_eventMode == 3 || g_eventMode == 4) && pvOut) {
    auto* filter = static_cast<DOCEVENT_FILTER*>(pvOut);
    UINT n = 0;
    for (DWORD e = 1; e <= 14; ++e)
      if (e != DOCUMENTEVENT_STARTPAGE && n < filter->cElementsAllocated) filter->aDocEventCall[n++] = e;
    filter->cElementsReturned = g_eventMode == 4 ? filter->cElementsAllocated + 1 : n;
  }
  if (event == DOCUMENTEVENT_ESCAPE && pvIn) {
    const auto* e = static_cast<const DOCEVENT_ESCAPE*>(pvIn);
    Log("Event 11 escape " + std::to_string(e->iEscape) + " input " + std::to_string(e->cjInput));
    return DOCUMENTEVENT_SUCCESS;
  }
  Log("Event " + std::to_string(event));
  return DOCUMENTEVENT_SUCCESS;
}
