// The PDEV, its surface and the spooler hook binding.
#include "render/zvrender/lifecycle.h"

#include "platform/base/proc_cast.h"
#include "render/zvrender/banding.h"

#include <cstring>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "render/zvrender/devfonts.h"
#include "render/zvrender/geometry.h"
#include "render/zvrender/modeldata.h"
#include "render/zvrender/recorder.h"
#include "ui/module/printexports.h"

namespace zvrender {

namespace {

// The records surface hooks everything the banding surface does, plus HOOK_LINETO and
// HOOK_STRETCHBLTROP. EnableSurface picks the mask by render mode when it associates the surface.
constexpr FLONG kRecordsHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
constexpr FLONG kBandingHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
// Pins both masks: 0x25eb less 0x100 (LINETO) and 0x2000 (STRETCHBLTROP) is 0x4eb. A hook added
// above stops the build until the value here is changed too.
static_assert(kRecordsHooks == 0x25eb && kBandingHooks == 0x4eb);

// EnableSurface casts an untyped entry of spoolEntries to the stream's callback, so the compiler
// cannot compare the signatures there; this comparison stands in for it.
static_assert(std::is_same_v<OutputStreamCallback, PFN_DrvSplWritePrinter>,
              "the spooler hook's write slot is the output stream's sink");

RenderPDEV* Pdev(DHPDEV d) { return reinterpret_cast<RenderPDEV*>(d); }

// A spooler query into a buffer of the size it asks for, plus 16 bytes.
template <class Call>
std::vector<BYTE> Query(Call call, DWORD* error) {
  DWORD need = 0;
  *error = 0;
  // The size probe is expected to fail with ERROR_INSUFFICIENT_BUFFER; another error ends the
  // query. An empty vector means failure, since a good answer holds at least 17 bytes.
  if (!call(nullptr, 0, &need) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return *error = GetLastError(), std::vector<BYTE>{};
  if (need == 0 || need > (1u << 24)) return *error = ERROR_INVALID_DATA, std::vector<BYTE>{};
  std::vector<BYTE> buf(need + 16);
  // The call is told only `need`, not the 16 extra bytes, which stay zero behind the data.
  if (!call(buf.data(), need, &need)) return *error = GetLastError(), std::vector<BYTE>{};
  return buf;
}

// Fills iniPath first, as the module lookups that follow in EnablePDEV depend on it. *network is
// written only on success.
bool GetPrinterNames(RenderPDEV* p, bool* network) {
  if (!GetDriverIniPath(p->printer, p->iniPath)) return false;
  DWORD e;
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterA(p->printer, 2, b, cb, n); }, &e);
  if (buf.empty()) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
  // A name as long as the buffer is refused too, because strcpy adds the terminator.
  if (!info->pPrinterName || std::strlen(info->pPrinterName) >= sizeof p->printerName) return false;
  std::strcpy(p->printerName, info->pPrinterName);
  *network = info->pServerName && (info->Attributes & PRINTER_ATTRIBUTE_NETWORK);
  return true;
}

// The wide-character query for the port, handed to FixUpDevmode as a callback. *out is assigned
// before the buffer its text lies in goes away, and is left alone on failure.
bool PortName(HANDLE printer, std::u16string* out) {
  DWORD need = 0;
  if (!GetPrinterW(printer, 2, nullptr, 0, &need) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  if (need == 0 || need > (1u << 24)) return false;
  std::vector<BYTE> buf(need + 16);
  if (!GetPrinterW(printer, 2, buf.data(), need, &need)) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  *out = info->pPortName ? info->pPortName : u"";
  return true;
}

// Frees only the resource module and the PDEV block itself. Palette, fonts and mode state hang off
// the block, so callers must free those first and not touch p afterwards.
void Release(RenderPDEV* p) {
  if (p->resourceModule) FreeLibrary(p->resourceModule);
  GlobalFree(p);
}

// The drawing mode's share of the set-up: palette, colour depth, dither format.
void CompleteModeSetup(RenderPDEV* p, ULONG cjCaps, GDIINFO* gi, ULONG cjDevInfo, DEVINFO* di) {
  // The PDEV keeps the handle that DEVINFO also receives; DisablePDEV and the failure paths of
  // EnablePDEV delete it.
  p->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  GDIINFO g{};
  // The structures are edited in a local copy and clipped to the caller's size both ways, so a
  // short buffer is not overrun and fields beyond its end are dropped. FillGdiInfo and FillDevInfo
  // must have run before, as the other fields are carried through.
  std::memcpy(&g, gi, std::min<size_t>(cjCaps, sizeof g));
  g.cBitsPixel = 24;
  g.cPlanes = 1;
  g.ulNumColors = 0xFFFFFFFF;
  g.ulDevicePelsDPI = p->page.resolutionX;
  std::memcpy(gi, &g, std::min<size_t>(cjCaps, sizeof g));
  DEVINFO d{};
  std::memcpy(&d, di, std::min<size_t>(cjDevInfo, sizeof d));
  d.iDitherFormat = BMF_24BPP;
  d.hpalDefault = p->palette;
  std::memcpy(di, &d, std::min<size_t>(cjDevInfo, sizeof d));
}

}  // namespace

bool ReadDeviceProperty(HANDLE printer, const char* iniPath, BYTE out[kDevicePropertySize]) {
  DWORD type = 0, need = 0;
  BYTE probe[4];
  WCHAR name[] = u"ZVDeviceProperty";
  // The 4-byte probe only learns the stored size: a 953-byte value gives ERROR_MORE_DATA with need
  // = 953. The size is compared again after the real read, in case the value changed between the
  // two calls.
  DWORD rc = GetPrinterDataW(printer, name, &type, probe, sizeof probe, &need);
  if ((rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS) && need == kDevicePropertySize &&
      GetPrinterDataW(printer, name, &type, out, kDevicePropertySize, &need) == ERROR_SUCCESS &&
      need == kDevicePropertySize)
    return true;
  // The UI module's default for the printer.
  char path[260];
  if (!GetModulePathFromIni(kCodeUserIFModule, iniPath, path)) return false;
  HMODULE ui = LoadLibraryA(path);
  if (!ui) return false;
  auto get = reinterpret_cast<PFN_ZVGetDefaultProperty>(GetProcAddress(ui, "ZVGetDefaultProperty"));
  // Clears whatever a failed second read may have left, so the default starts from zeros.
  std::memset(out, 0, kDevicePropertySize);
  // The function lives in the UI module, so it must be called before FreeLibrary.
  bool ok = get && get(printer, out);
  FreeLibrary(ui);
  return ok;
}

// Builds the PDEV in numbered steps, each relying on the ones before; a failure undoes what exists
// so far, sets the last error and gives null. GPTR zeroes the block, so the undo code can test
// handles that were not set yet.
DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* patterns, ULONG cjCaps, ULONG* caps, ULONG cjDevInfo,
                  DEVINFO* devInfo, HDEV hdev, LPWSTR, HANDLE printer) {
  // 1.
  auto* p = static_cast<RenderPDEV*>(GlobalAlloc(GPTR, sizeof(RenderPDEV)));
  if (!p) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  // Both start as the handle given here; CompletePDEV later replaces only `device`.
  p->enableDevice = p->device = hdev;
  p->printer = printer;
  // 2.
  bool network = false;
  if (!GetPrinterNames(p, &network)) {
    GlobalFree(p);
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  // 3.
  char path[260];
  if (GetModulePathFromIni(kCodeResourceModule, p->iniPath, path))
    p->resourceModule = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!p->resourceModule) {
    Release(p);
    return SetLastError(ERROR_MOD_NOT_FOUND), nullptr;
  }
  // 4.
  BYTE block[kDeviceBlockSize];
  BYTE property[kDevicePropertySize];
  if (!ReadDeviceProperty(printer, p->iniPath, property)) {
    Release(p);
    return SetLastError(ERROR_FILE_NOT_FOUND), nullptr;
  }
  // 5. Only the driver's own DEVMODE, with a scale and a resolution.
  if (CheckDevmode(pdm) != 0) {
    Release(p);
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  // 6.
  std::vector<BYTE> dm(reinterpret_cast<const BYTE*>(pdm), reinterpret_cast<const BYTE*>(pdm) + kDevmodeSize);
  // From here on work is done on copies; the caller's DEVMODE is not changed. The block is taken
  // out before the fix-up, which gets both.
  std::memcpy(block, dm.data() + kDeviceBlockOffset, kDeviceBlockSize);
  if (!FixUpDevmode(dm.data(), block, network, [&](std::u16string* port) { return PortName(printer, port); })) {
    Release(p);
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  // 7, 8.
  if (!SetupPDEVFromDevmode(p, block, property, dm.data()) ||
      ((p->renderMode & kModeDeviceFonts) && !SetupDeviceFonts(p, block))) {
    FreeDeviceFonts(p);
    Release(p);
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  // 9.
  auto* gi = reinterpret_cast<GDIINFO*>(caps);
  FillGdiInfo(p, cjCaps, gi);
  FillDevInfo(devInfo, cjDevInfo, p);
  // Runs after the two fills, so they see the PDEV before the paper codes and rotation flag are
  // settled.
  MapPaperSource(p, block, property);
  if (patterns) std::memset(patterns, 0, size_t(cPat) * sizeof(HSURF));
  // 10.
  if (gi && devInfo) CompleteModeSetup(p, cjCaps, gi, cjDevInfo, devInfo);
  // The mode's own set-up comes after CompleteModeSetup and gets the completed structures. The
  // palette is tested on failure because it is not created when caps or devInfo is null.
  if (Mode(p) == RenderModeBanding && !EnableBandingPDEV(p, cjCaps, gi, cjDevInfo, devInfo)) {
    if (p->palette) EngDeletePalette(p->palette);
    FreeDeviceFonts(p);
    Release(p);
    return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  if (Mode(p) == RenderModeRecords && !EnableVectorPDEV(p, cjCaps, gi, cjDevInfo, devInfo)) {
    if (p->palette) EngDeletePalette(p->palette);
    FreeDeviceFonts(p);
    Release(p);
    return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  return reinterpret_cast<DHPDEV>(p);
}

// EnableSurface associates the surface with this handle, so it must be set before then.
void CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  if (dhpdev) Pdev(dhpdev)->device = hdev;
}

// Release comes last because it frees the block the other calls still use. The stream, spool job
// and hook module are given back by DisableSurface, which therefore has to run first.
void DisablePDEV(DHPDEV dhpdev) {
  RenderPDEV* p = Pdev(dhpdev);
  if (!p) return;
  if (p->palette) EngDeletePalette(p->palette);
  DisableVectorPDEV(p);
  DisableBandingPDEV(p);
  FreeDeviceFonts(p);
  FreeBarcodeFontList(p->barcodeFonts);
  p->barcodeFonts = nullptr;
  Release(p);
}

// A second call returns at once, which also keeps a module taken over by ResetPDEV. spoolModule is
// set only after ZvEnable has succeeded, so a non-null handle means the entries are filled.
int BindSpoolModule(RenderPDEV* p) {
  if (p->spoolModule) return 1;
  char path[260];
  if (!GetModulePathFromIni(kCodeUMDModule, p->iniPath, path)) return 0;
  HMODULE h = LoadLibraryA(path);
  if (!h) return 0;
  auto enable = reinterpret_cast<PFN_ZvEnable>(GetProcAddress(h, "ZvEnable"));
  if (!enable || !enable(p->spoolEntries)) {
    // Drops entries ZvEnable may have written, which would point into the library unloaded next.
    std::memset(p->spoolEntries, 0, sizeof p->spoolEntries);
    FreeLibrary(h);
    return 0;
  }
  p->spoolModule = h;
  return 1;
}

HSURF EnableSurface(DHPDEV dhpdev) {
  RenderPDEV* p = Pdev(dhpdev);
  if (!p || !BindSpoolModule(p)) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  // The stream is created once per PDEV and needs the bound module, whose entry 6 is its write
  // callback.
  if (p->printer && !p->stream) {
    OutputStreamOptions o{};
    const BYTE* dm = p->devmode;
    if ((PW(dm, 18) & (1u << 14)) && Public(dm)->dmCopies > 1) o.flags = 1;
    o.sink = p->printer;
    o.callback = zv::ProcCast<OutputStreamCallback>(p->spoolEntries[6]);
    if (OutputStreamCreate(&o, &p->stream) != kOutputStreamOk) {
      p->stream = nullptr;
      return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    }
  }
  const DWORD mode = Mode(p);
  if (mode != RenderModeRecords && mode != RenderModeBanding) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (mode == RenderModeBanding && p->band) return EnableBandingSurface(p);
  HSURF s = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p),
                                   SIZEL{LONG(p->page.printableWidth), LONG(p->page.printableHeight)}, BMF_24BPP);
  if (!s) return nullptr;
  // A banding surface is marked only after the association succeeded. On failure the surface is
  // deleted here, while stream and module stay in the PDEV for DisableSurface.
  if (!EngAssociateSurface(s, p->device, mode == RenderModeRecords ? kRecordsHooks : kBandingHooks) ||
      (mode == RenderModeBanding && !EngMarkBandingSurface(s))) {
    EngDeleteSurface(s);
    return nullptr;
  }
  p->surface = s;
  return s;
}

void DisableSurface(DHPDEV dhpdev) {
  RenderPDEV* p = Pdev(dhpdev);
  if (!p) return;
  const DWORD mode = Mode(p);
  if (mode != RenderModeRecords && mode != RenderModeBanding) return SetLastError(ERROR_INVALID_PARAMETER);
  if (p->surface) EngDeleteSurface(p->surface);
  if (p->bandSurface) EngDeleteSurface(p->bandSurface);
  p->surface = p->bandSurface = nullptr;
  // The stream goes even when its last flush fails: the flush reported it.
  if (p->stream) OutputStreamClose(p->stream);
  p->stream = nullptr;
  // The close entry is code of the module, so the job must end before FreeLibrary below.
  if (p->spoolJob && p->spoolEntries[1]) zv::ProcCast<PFN_DrvSplClose>(p->spoolEntries[1])(p->spoolJob);
  p->spoolJob = nullptr;
  if (p->spoolModule) FreeLibrary(p->spoolModule);
  p->spoolModule = nullptr;
}

// Hands a running job from the old PDEV to the new one: flags that must not change within the
// document are copied, and ownership of job and module moves.
BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  RenderPDEV* o = Pdev(oldPdev);
  RenderPDEV* n = Pdev(newPdev);
  if (!o || !n) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  if (o->renderFlags & kFlagDocumentStarted) n->renderFlags |= kFlagDocumentStarted;
  n->renderFlags |= kFlagReset;
  // Only this bit comes from the old PDEV, set or clear; the new one's other mode bits stay. The
  // devmode flag below is merged the same way.
  n->renderMode = (n->renderMode & ~kModeSelfContainedPages) | (o->renderMode & kModeSelfContainedPages);
  SetPD(n->devmode, 2128, (PD(n->devmode, 2128) & ~kJobForArranger) | (PD(o->devmode, 2128) & kJobForArranger));
  n->spoolJob = o->spoolJob;
  // Cleared so that DisableSurface on the old PDEV does not close the job the new one now uses;
  // spoolModule is cleared below for the same reason.
  o->spoolJob = nullptr;
  if (n->spoolModule && n->spoolModule != o->spoolModule) FreeLibrary(n->spoolModule);
  n->spoolModule = o->spoolModule;
  // The entries point into the module and so must travel with it.
  std::memcpy(n->spoolEntries, o->spoolEntries, sizeof n->spoolEntries);
  o->spoolModule = nullptr;
  return TRUE;
}

}  // namespace zvrender
