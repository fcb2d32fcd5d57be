// A printer DC's graphics module: loading, enabling, the document calls and
// the device capabilities.
#include <cstring>
#include <list>

#include "platform/base/proc_cast.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/internal.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

namespace zv::gdi {

// Binds a printer DC to the graphics module named by its printer driver, and answers device
// capability queries for printer and other DCs. Enabling a DC finds the driver path, loads or
// reuses the module, creates its PDEV and then its surface; disabling undoes this in reverse. The
// document and page calls, and a reset in mid-document, go through the hook table kept with each
// module. Modules are shared per process and counted by DC, so the last DC to leave unloads the
// library. ModuleLock guards the module list, DdiLock the device and surface objects, and Lock the
// DC table.
struct GraphicsModule {
  std::u16string path;
  HMODULE module = nullptr;
  // Indexed by the INDEX_ constants; a null entry means the module did not supply that hook.
  PFN hooks[INDEX_LAST] = {};
  int dcs = 0;
};

namespace {

// Modules enabled in this process, with the number of DCs on each. Guarded by
// ModuleLock, which is never held while a hook runs.
std::mutex& ModuleLock() {
  static std::mutex m;
  return m;
}
// A list, because DCs keep pointers to its elements and these must stay valid while other modules
// are added or removed.
std::list<GraphicsModule>& Modules() {
  static std::list<GraphicsModule> m;
  return m;
}

// The index must be below INDEX_LAST and d.module set, as neither is checked here. The result is
// null for a hook the module left out, so callers test the optional ones before calling.
template <class F>
F Hook(const DriverDc& d, ULONG index) {
  return zv::ProcCast<F>(d.module->hooks[index]);
}

// A spooler query that sizes its buffer first.
template <class Call>
std::vector<BYTE> Query(Call call) {
  DWORD need = 0;
  call(nullptr, 0, &need);
  // A size of zero means there is nothing to fetch, and more than 16 MiB is refused rather than
  // allocated. Either way the caller sees an empty buffer.
  if (need == 0 || need > (1u << 24)) return {};
  std::vector<BYTE> buf(need);
  if (!call(buf.data(), need, &need)) return {};
  return buf;
}

std::u16string DriverPath(HANDLE printer) {
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(printer, nullptr, 2, b, cb, n); });
  if (buf.empty()) return {};
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  // The path pointer refers to memory owned by the query's result, so the text is copied into the
  // returned string before the buffer goes.
  return info->pDriverPath ? info->pDriverPath : u"";
}

// The module, loaded and its driver enabled, with one more DC counted; null
// when the file is no graphics module (*notModule) or enabling failed.
GraphicsModule* AcquireModule(const std::u16string& path, bool* notModule) {
  std::lock_guard<std::mutex> g(ModuleLock());
  for (auto& m : Modules())
    if (m.path == path) {
      // DrvEnableDriver has already run for this path, so a further DC only raises the count.
      ++m.dcs;
      return &m;
    }
  HMODULE h = LoadLibraryW(path.c_str());
  // *notModule tells a file that cannot serve as a graphics module from one that is a module but
  // refused to start; the latter leaves the flag alone and sets the last error.
  if (!h) return *notModule = true, nullptr;
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(h, "DrvEnableDriver"));
  if (!enable) {
    FreeLibrary(h);
    return *notModule = true, nullptr;
  }
  // Only user-mode modules run here.
  auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(h, "DrvQueryDriverInfo"));
  DWORD mode = 0, need = 0;
  if (!query || !query(DRVQUERY_USERMODE, &mode, sizeof mode, &need) || mode != 1) {
    FreeLibrary(h);
    return SetLastError(ERROR_BAD_DRIVER_LEVEL), nullptr;
  }
  DRVENABLEDATA ded{};
  if (!enable(DDI_DRIVER_VERSION_NT5, sizeof ded, &ded) || !ded.pdrvfn) {
    FreeLibrary(h);
    return SetLastError(ERROR_BAD_DRIVER_LEVEL), nullptr;
  }
  GraphicsModule m;
  m.path = path;
  m.module = h;
  // At most 1024 entries are read and function numbers outside the table are skipped. If a number
  // appears twice, the later entry wins.
  for (ULONG i = 0; i < ded.c && i < 1024; ++i)
    if (ded.pdrvfn[i].iFunc < INDEX_LAST) m.hooks[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  // These five are called without a null test when a DC is enabled, reset or disabled, so a module
  // lacking one of them is turned away here.
  if (!m.hooks[INDEX_DrvEnablePDEV] || !m.hooks[INDEX_DrvCompletePDEV] || !m.hooks[INDEX_DrvDisablePDEV] ||
      !m.hooks[INDEX_DrvEnableSurface] || !m.hooks[INDEX_DrvDisableSurface]) {
    // The driver was enabled above, so it is disabled before its code is unloaded.
    if (auto disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(h, "DrvDisableDriver"))) disable();
    FreeLibrary(h);
    return SetLastError(ERROR_BAD_DRIVER_LEVEL), nullptr;
  }
  m.dcs = 1;
  // The entry is added only after every check has passed, so a failed load leaves nothing in the
  // list.
  Modules().push_back(std::move(m));
  return &Modules().back();
}

void ReleaseModule(GraphicsModule* m) {
  HMODULE h = nullptr;
  {
    std::lock_guard<std::mutex> g(ModuleLock());
    if (--m->dcs > 0) return;
    h = m->module;
    // Destroys *m, which is why the library handle was copied out first. Comparing addresses
    // removes exactly this entry.
    Modules().remove_if([&](const GraphicsModule& x) { return &x == m; });
  }
  if (auto disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(h, "DrvDisableDriver"))) disable();
  FreeLibrary(h);
}

// The printer's stored DEVMODE (empty when it has none).
std::vector<BYTE> StoredDevmode(HANDLE printer) {
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); });
  if (buf.empty()) return {};
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  const DEVMODEW* dm = info->pDevMode;
  // The structure must reach at least to dmFields, so that dmSize and dmDriverExtra, which lie
  // before it, are part of it.
  if (!dm || dm->dmSize < offsetof(DEVMODEW, dmFields)) return {};
  const BYTE* p = reinterpret_cast<const BYTE*>(dm);
  // The module's private bytes follow the public part: a dmSize of 220 with 100 extra bytes gives
  // a 320-byte copy.
  size_t size = size_t(dm->dmSize) + dm->dmDriverExtra;
  if (p < buf.data() || p + size > buf.data() + buf.size()) return {};
  return std::vector<BYTE>(p, p + size);
}

// DdiLock is held only for the lookup, so callers can pass the object to a hook without holding
// the lock.
SURFOBJ* LockedSurface(const DriverDc& d) {
  std::lock_guard<std::mutex> g(DdiLock());
  return FindSurfaceObject(d.surface);
}

}  // namespace

std::shared_ptr<DriverDc> EnablePrinterDriver(HANDLE printer, const std::vector<BYTE>& devmodeIn, LPCWSTR device,
                                              bool* notModule) {
  *notModule = false;
  std::u16string path = DriverPath(printer);
  if (path.empty()) return *notModule = true, nullptr;
  GraphicsModule* m = AcquireModule(path, notModule);
  if (!m) return nullptr;
  auto d = std::make_shared<DriverDc>();
  d->module = m;
  // The caller's DEVMODE takes precedence over the printer's stored one; if both are empty the
  // module receives null.
  std::vector<BYTE> devmode = devmodeIn.empty() ? StoredDevmode(printer) : devmodeIn;
  {
    std::lock_guard<std::mutex> g(DdiLock());
    // The device handle must exist before DrvEnablePDEV, which receives it. DdiLock is released
    // before the hook runs, so a service that takes the lock can be called from inside it.
    d->hdev = NewDevice();
  }
  std::u16string name = device ? device : u"";
  DHPDEV pdev = Hook<PFN_DrvEnablePDEV>(*d, INDEX_DrvEnablePDEV)(
      devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()), nullptr, HS_DDI_MAX, d->patterns,
      sizeof(GDIINFO), reinterpret_cast<ULONG*>(&d->gdiInfo), sizeof(DEVINFO), &d->devInfo, d->hdev, name.data(),
      printer);
  // Read at once, before the cleanup calls below can change it.
  DWORD error = GetLastError();
  if (!pdev) {
    std::lock_guard<std::mutex> g(DdiLock());
    RemoveDevice(d->hdev);
  } else {
    {
      std::lock_guard<std::mutex> g(DdiLock());
      DdiDevice* dev = FindDevice(d->hdev);
      // The device entry gets the PDEV and the blit hooks before DrvCompletePDEV and
      // DrvEnableSurface run, so it is already filled in when they do.
      dev->dhpdev = pdev;
      dev->copyBits = d->module->hooks[INDEX_DrvCopyBits];
      dev->bitBlt = d->module->hooks[INDEX_DrvBitBlt];
      dev->halftoneFormat = d->gdiInfo.ulHTOutputFormat;
    }
    d->dhpdev = pdev;
    Hook<PFN_DrvCompletePDEV>(*d, INDEX_DrvCompletePDEV)(pdev, d->hdev);
    d->surface = Hook<PFN_DrvEnableSurface>(*d, INDEX_DrvEnableSurface)(pdev);
    error = GetLastError();
    if (d->surface) {
      // A surface the module did not associate still carries its device.
      std::lock_guard<std::mutex> g(DdiLock());
      SURFOBJ* so = FindSurfaceObject(d->surface);
      if (!so) {
        // A handle with no surface object behind it counts as a failure; clearing it leads into
        // the teardown below.
        d->surface = nullptr;
        error = ERROR_INVALID_HANDLE;
      } else if (!so->hdev) {
        so->hdev = d->hdev;
        so->dhpdev = pdev;
      }
    }
    if (!d->surface) {
      Hook<PFN_DrvDisablePDEV>(*d, INDEX_DrvDisablePDEV)(pdev);
      std::lock_guard<std::mutex> g(DdiLock());
      RemoveDevice(d->hdev);
    }
  }
  // Both failure paths have removed the device by now, so only the module count is left to give
  // back. The error is set last because unloading may overwrite it.
  if (!d->surface) {
    ReleaseModule(m);
    SetLastError(error ? error : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return d;
}

void DisablePrinterDriver(DriverDc& d) {
  // The module pointer is cleared at the end, which makes a second call do nothing.
  if (!d.module) return;
  Hook<PFN_DrvDisableSurface>(d, INDEX_DrvDisableSurface)(d.dhpdev);
  Hook<PFN_DrvDisablePDEV>(d, INDEX_DrvDisablePDEV)(d.dhpdev);
  {
    std::lock_guard<std::mutex> g(DdiLock());
    RemoveDevice(d.hdev);
  }
  ReleaseModule(d.module);
  d.module = nullptr;
  d.dhpdev = nullptr;
  d.surface = nullptr;
}

// With a hookBit, the module's function is returned only if the surface also has that bit among
// its hooks; with 0 the table entry alone decides. Null means the module does not handle the call.
PFN DriverHook(const DriverDc& d, ULONG index, FLONG hookBit) {
  if (!d.module || index >= INDEX_LAST) return nullptr;
  if (hookBit) {
    FLONG hooks = 0;
    bool banding = false;
    if (!zv::SurfaceState(d.surface, &hooks, &banding) || !(hooks & hookBit)) return nullptr;
  }
  return d.module->hooks[index];
}

SURFOBJ* DriverSurfaceObject(const DriverDc& d) { return LockedSurface(d); }

bool ResetPrinterDriver(DriverDc& d, HANDLE printer, const std::vector<BYTE>& devmode, LPCWSTR device) {
  if (!d.module) return SetLastError(ERROR_INVALID_HANDLE), false;
  auto reset = Hook<PFN_DrvResetPDEV>(d, INDEX_DrvResetPDEV);
  HDEV hdev;
  {
    std::lock_guard<std::mutex> g(DdiLock());
    hdev = NewDevice();
  }
  std::vector<BYTE> dm = devmode;
  std::u16string name = device ? device : u"";
  // The new PDEV's data goes into locals, so a failure in DrvEnablePDEV or DrvResetPDEV leaves the
  // DC on its old PDEV, unchanged.
  GDIINFO gi{};
  DEVINFO di{};
  HSURF patterns[HS_DDI_MAX] = {};
  DHPDEV pdev = Hook<PFN_DrvEnablePDEV>(d, INDEX_DrvEnablePDEV)(
      dm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, HS_DDI_MAX, patterns, sizeof gi,
      reinterpret_cast<ULONG*>(&gi), sizeof di, &di, hdev, name.data(), printer);
  // DrvResetPDEV is optional. It runs while both PDEVs exist, so the module can carry state from
  // the old one to the new.
  if (!pdev || (reset && !reset(d.dhpdev, pdev))) {
    DWORD e = GetLastError();
    if (pdev) Hook<PFN_DrvDisablePDEV>(d, INDEX_DrvDisablePDEV)(pdev);
    std::lock_guard<std::mutex> g(DdiLock());
    RemoveDevice(hdev);
    SetLastError(e ? e : ERROR_INVALID_PARAMETER);
    return false;
  }
  // The old PDEV goes; the new one takes its place.
  Hook<PFN_DrvDisableSurface>(d, INDEX_DrvDisableSurface)(d.dhpdev);
  Hook<PFN_DrvDisablePDEV>(d, INDEX_DrvDisablePDEV)(d.dhpdev);
  {
    std::lock_guard<std::mutex> g(DdiLock());
    RemoveDevice(d.hdev);
    DdiDevice* dev = FindDevice(hdev);
    dev->dhpdev = pdev;
    dev->copyBits = d.module->hooks[INDEX_DrvCopyBits];
    dev->bitBlt = d.module->hooks[INDEX_DrvBitBlt];
    dev->halftoneFormat = gi.ulHTOutputFormat;
  }
  d.hdev = hdev;
  d.dhpdev = pdev;
  d.gdiInfo = gi;
  d.devInfo = di;
  std::memcpy(d.patterns, patterns, sizeof patterns);
  Hook<PFN_DrvCompletePDEV>(d, INDEX_DrvCompletePDEV)(pdev, hdev);
  d.surface = Hook<PFN_DrvEnableSurface>(d, INDEX_DrvEnableSurface)(pdev);
  if (!d.surface) return false;
  // Inside a document the new PDEV takes the document over.
  if (d.documentOpen)
    if (auto f = Hook<PFN_DrvStartDoc>(d, INDEX_DrvStartDoc)) {
      SURFOBJ* so = LockedSurface(d);
      std::u16string doc = d.documentName;
      if (!so || !f(so, doc.data(), d.jobId)) return false;
    }
  return true;
}

// A module without DrvStartDoc succeeds without marking a document open, so DriverEndDoc then has
// nothing to do. The name and job number are kept so that a reset can start the document again on
// the new PDEV.
BOOL DriverStartDoc(DriverDc& d, LPCWSTR docName, DWORD jobId) {
  auto f = Hook<PFN_DrvStartDoc>(d, INDEX_DrvStartDoc);
  SURFOBJ* so = LockedSurface(d);
  if (!f) return TRUE;
  std::u16string doc = docName ? docName : u"";
  BOOL ok = so && f(so, doc.data(), jobId);
  d.documentOpen = ok;
  d.documentName = docName ? docName : u"";
  d.jobId = jobId;
  return ok;
}

BOOL DriverEndDoc(DriverDc& d, FLONG fl) {
  if (!d.documentOpen) return TRUE;
  // Cleared before the hook runs, so the document is closed even if DrvEndDoc fails, and a
  // repeated call just returns TRUE.
  d.documentOpen = false;
  auto f = Hook<PFN_DrvEndDoc>(d, INDEX_DrvEndDoc);
  SURFOBJ* so = LockedSurface(d);
  return !f || (so && f(so, fl));
}

// A missing hook counts as success, but a hook without a surface to give it is a failure.
// DriverSendPage follows the same rule.
BOOL DriverStartPage(DriverDc& d) {
  auto f = Hook<PFN_DrvStartPage>(d, INDEX_DrvStartPage);
  SURFOBJ* so = LockedSurface(d);
  return !f || (so && f(so));
}

BOOL DriverSendPage(DriverDc& d) {
  auto f = Hook<PFN_DrvSendPage>(d, INDEX_DrvSendPage);
  SURFOBJ* so = LockedSurface(d);
  return !f || (so && f(so));
}

}  // namespace zv::gdi

using namespace zv::gdi;

int GetDeviceCaps(HDC hdc, int index) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc) return Fail(ERROR_INVALID_HANDLE), 0;
  if (dc->kind == Dc::Printer && dc->print && dc->print->driver) {
    const GDIINFO& gi = dc->print->driver->gdiInfo;
    switch (index) {
      case DRIVERVERSION: return int(gi.ulVersion);
      case TECHNOLOGY: return int(gi.ulTechnology);
      case HORZSIZE: return int(gi.ulHorzSize);
      case VERTSIZE: return int(gi.ulVertSize);
      case HORZRES: return int(gi.ulHorzRes);
      case VERTRES: return int(gi.ulVertRes);
      case BITSPIXEL: return int(gi.cBitsPixel);
      case PLANES: return int(gi.cPlanes);
      // Above 8 bits per pixel the colours are not counted.
      case NUMCOLORS: return gi.cBitsPixel * gi.cPlanes > 8 ? -1 : int(gi.ulNumColors);
      case TEXTCAPS: return int(gi.flTextCaps);
      case ASPECTX: return int(gi.ulAspectX);
      case ASPECTY: return int(gi.ulAspectY);
      case ASPECTXY: return int(gi.ulAspectXY);
      case LOGPIXELSX: return int(gi.ulLogPixelsX);
      case LOGPIXELSY: return int(gi.ulLogPixelsY);
      case PHYSICALWIDTH: return int(gi.szlPhysSize.cx);
      case PHYSICALHEIGHT: return int(gi.szlPhysSize.cy);
      case PHYSICALOFFSETX: return int(gi.ptlPhysOffset.x);
      case PHYSICALOFFSETY: return int(gi.ptlPhysOffset.y);
      default: return 0;
    }
  }
  int w = dc->surface ? dc->surface->width : 0, h = dc->surface ? dc->surface->height : 0;
  // A display DC reports the fixed display size whatever surface it holds.
  if (dc->display) w = kDisplayWidth, h = kDisplayHeight;
  int bpp = dc->surface ? dc->surface->bpp : 32;
  switch (index) {
    case TECHNOLOGY: return int(DT_RASDISPLAY);
    case HORZRES: return w;
    case VERTRES: return h;
    // Millimetres at 96 pixels per inch, in whole numbers: 1920 pixels give 1920 * 254 / 960 =
    // 508.
    case HORZSIZE: return w * 254 / 960;
    case VERTSIZE: return h * 254 / 960;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMCOLORS: return bpp == 1 ? 2 : -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the 36 by 36 aspect, about 50.9, rounded.
    case ASPECTXY: return 51;
    default: return 0;
  }
}

namespace zv {
// Either output may be null. False, for a DC without a graphics module, leaves both untouched.
bool PrinterDcDriver(HDC hdc, DHPDEV* dhpdev, HSURF* surface) {
  std::lock_guard<std::mutex> g(gdi::Lock());
  gdi::Dc* dc = gdi::FindDc(hdc);
  if (!dc || !dc->print || !dc->print->driver) return false;
  if (dhpdev) *dhpdev = dc->print->driver->dhpdev;
  if (surface) *surface = dc->print->driver->surface;
  return true;
}
bool PrinterDcInfo(HDC hdc, GDIINFO* gdiInfo, DEVINFO* devInfo) {
  std::lock_guard<std::mutex> g(gdi::Lock());
  gdi::Dc* dc = gdi::FindDc(hdc);
  if (!dc || !dc->print || !dc->print->driver) return false;
  if (gdiInfo) *gdiInfo = dc->print->driver->gdiInfo;
  if (devInfo) *devInfo = dc->print->driver->devInfo;
  return true;
}
// Counts modules, not DCs: two DCs on the same driver path count as one.
int EnabledGraphicsModules() {
  std::lock_guard<std::mutex> g(gdi::ModuleLock());
  return int(gdi::Modules().size());
}
}  // namespace zv
