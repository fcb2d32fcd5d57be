// Printer device contexts: a spooler job per document.
#include <cstddef>
#include <cstring>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/docevent_internal.h"
#include "platform/gdi/internal.h"
#include "platform/spool/spool.h"

namespace zv::gdi {

namespace {

// The finished page goes to the printer's graphics module (DrvSendPage; on a
// banding surface the page's calls are played band by band, and the module
// sends the page with its last band); a printer without one adds nothing to
// the job but the page count.
BOOL RenderPage(PrintJob& job) {
  if (!job.driver) return TRUE;
  return DriverBanding(*job.driver) ? DriverPlayBands(*job.driver) : DriverSendPage(*job.driver);
}

// A document event for the DC's configuration module, when it has one; its
// answer (DOCUMENTEVENT_UNSUPPORTED without a module).
INT Event(const PrintJob& job, HDC hdc, INT event, ULONG cbIn = 0, PVOID pvIn = nullptr) {
  return job.events ? job.events->Send(job.printer, hdc, event, cbIn, pvIn, 0, nullptr) : DOCUMENTEVENT_UNSUPPORTED;
}

// Opens the printer with the DEVMODE as the default of its jobs.
BOOL OpenWithDevmode(LPCWSTR device, std::vector<BYTE>& devmode, HANDLE* printer) {
  PRINTER_DEFAULTSW defaults{nullptr, devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()),
                             PRINTER_ACCESS_USE};
  return OpenPrinterW(const_cast<LPWSTR>(device), printer, &defaults);
}

PrintJob* Job(HDC hdc) {
  Dc* d = FindDc(hdc);
  if (!d || d->kind != Dc::Printer) return Fail(ERROR_INVALID_HANDLE), nullptr;
  return d->print.get();
}

}  // namespace

void ClosePrinterDc(PrintJob& job) {
  if (job.driver) {
    if (job.job) DriverEndDoc(*job.driver, ED_ABORTDOC);
    DisablePrinterDriver(*job.driver);
    job.driver.reset();
  }
  if (job.job) AbortPrinter(job.printer);
  job.job = 0;
  ClosePrinter(job.printer);
  job.printer = nullptr;
  job.events.reset();
}

}  // namespace zv::gdi

using namespace zv::gdi;

HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR /*pszPort*/, const DEVMODEW* pdm) {
  if (IsDisplayName(pwszDriver) || IsDisplayName(pwszDevice)) return CreateDisplayDc();
  if (!pwszDevice || !*pwszDevice) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  auto job = std::make_unique<PrintJob>();
  if (pdm) {
    if (pdm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    job->devmode.resize(static_cast<size_t>(pdm->dmSize) + pdm->dmDriverExtra);
    std::memcpy(job->devmode.data(), pdm, job->devmode.size());
  }
  // The DEVMODE goes with the printer handle, so the jobs carry it.
  if (!OpenWithDevmode(pwszDevice, job->devmode, &job->printer)) return nullptr;
  // The driver's configuration module may put a DEVMODE of its own in place
  // of the caller's; it keeps that DEVMODE until the DC is made.
  job->events = DocumentEvents::Load(job->printer);
  PDEVMODEW handed = nullptr, take = nullptr;
  auto post = [&] {
    if (job->events) job->events->Post(job->printer, nullptr, false, &handed);
  };
  auto fail = [&] {
    DWORD e = GetLastError();
    post();
    ClosePrinter(job->printer);
    SetLastError(e);
    return nullptr;
  };
  if (job->events && !job->events->Pre(job->printer, nullptr, false, pwszDevice, job->devmode, &handed, &take))
    return fail();
  if (take) {
    std::vector<BYTE> replaced = DocumentEvents::Copy(take);
    if (replaced.empty()) return Fail(ERROR_INVALID_PARAMETER), fail();
    HANDLE reopened = nullptr;
    if (!OpenWithDevmode(pwszDevice, replaced, &reopened)) return fail();
    ClosePrinter(job->printer);
    job->printer = reopened;
    job->devmode = std::move(replaced);
  }
  // The printer's graphics module, when its driver file is one, renders for the DC.
  bool notModule = false;
  job->driver = EnablePrinterDriver(job->printer, job->devmode, pwszDevice, &notModule);
  if (!job->driver && !notModule) return fail();
  post();
  std::lock_guard<std::mutex> g(Lock());
  auto d = std::make_unique<Dc>();
  d->kind = Dc::Printer;
  d->print = std::move(job);
  return AddDc(std::move(d));
}

// The driver's start and end of a document run without the interface's lock:
// its spooler side may show a dialog there (the job password of a
// confidential job), which makes fonts and windows with the interface, or wait
// for a worker of its own that draws with it (the players make their stamp
// bitmaps on a display DC); either would wait for the lock for ever. The
// driver object is held for the call.
template <class Call>
static BOOL DriverCallUnlocked(std::unique_lock<std::mutex>& g, const std::shared_ptr<DriverDc>& driver, Call call) {
  const std::shared_ptr<DriverDc> held = driver;
  g.unlock();
  const BOOL ok = call(*held);
  const DWORD e = GetLastError();
  g.lock();
  SetLastError(e);
  return ok;
}

static BOOL DriverEndDocUnlocked(std::unique_lock<std::mutex>& g, const std::shared_ptr<DriverDc>& driver, FLONG fl) {
  return DriverCallUnlocked(g, driver, [fl](DriverDc& d) { return DriverEndDoc(d, fl); });
}

int StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  std::unique_lock<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!lpdi || lpdi->cbSize < static_cast<int>(sizeof(DOCINFOW)) || j->job)
    return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  DOC_INFO_1W di{const_cast<LPWSTR>(lpdi->lpszDocName), const_cast<LPWSTR>(lpdi->lpszOutput), nullptr};
  DOCINFOW docInfo = *lpdi;
  if (Event(*j, hdc, DOCUMENTEVENT_STARTDOC, sizeof docInfo, &docInfo) == DOCUMENTEVENT_FAILURE) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  DWORD id = StartDocPrinterW(j->printer, 1, reinterpret_cast<LPBYTE>(&di));
  if (id == 0 || id > static_cast<DWORD>(INT32_MAX)) {
    if (id) AbortPrinter(j->printer);
    return SP_ERROR;
  }
  // The DC's document is under way (a second StartDoc is refused) while
  // the driver starts it.
  j->job = id;
  if (j->driver) {
    const std::u16string name = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
    const BOOL started = DriverCallUnlocked(
        g, j->driver, [&](DriverDc& d) { return DriverStartDoc(d, lpdi->lpszDocName ? name.c_str() : nullptr, id); });
    const DWORD e = GetLastError();
    j = Job(hdc);  // the DC may have gone meanwhile
    if (!j) return SetLastError(ERROR_INVALID_HANDLE), SP_ERROR;
    if (!started) {
      j->job = 0;
      AbortPrinter(j->printer);
      SetLastError(e ? e : ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
  }
  j->inPage = false;
  Event(*j, hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof id, &id);
  return static_cast<int>(id);
}

int StartPage(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job || j->inPage) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  Event(*j, hdc, DOCUMENTEVENT_STARTPAGE);
  if (!StartPagePrinter(j->printer)) return SP_ERROR;
  if (j->driver) DriverDropJournal(*j->driver);
  if (j->driver && !DriverStartPage(*j->driver)) {
    EndPagePrinter(j->printer);
    return SP_ERROR;
  }
  j->inPage = true;
  return 1;
}

int EndPage(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job || !j->inPage) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  Event(*j, hdc, DOCUMENTEVENT_ENDPAGE);
  BOOL sent = RenderPage(*j);
  j->inPage = false;
  return EndPagePrinter(j->printer) && sent ? 1 : SP_ERROR;
}

int EndDoc(HDC hdc) {
  std::unique_lock<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  Event(*j, hdc, DOCUMENTEVENT_ENDDOC);
  BOOL ok = TRUE;
  if (j->inPage) {
    ok = RenderPage(*j);
    EndPagePrinter(j->printer);
    j->inPage = false;
  }
  // The driver's spooler side ends the job without a result of its own and
  // tells a job it could not print by ERROR_PRINT_CANCELLED: the document
  // then fails, though its end went through.
  DWORD failure = 0;
  if (j->driver) {
    SetLastError(0);
    if (!DriverEndDocUnlocked(g, j->driver, 0)) ok = FALSE, failure = GetLastError();
    else if (GetLastError() == ERROR_PRINT_CANCELLED) ok = FALSE, failure = ERROR_PRINT_CANCELLED;
    j = Job(hdc);  // the DC may have gone meanwhile
    if (!j) return SP_ERROR;
  }
  j->job = 0;
  if (!EndDocPrinter(j->printer)) ok = FALSE, failure = failure ? failure : GetLastError();
  Event(*j, hdc, DOCUMENTEVENT_ENDDOCPOST);
  if (!ok && failure) SetLastError(failure);
  return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
  std::unique_lock<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  Event(*j, hdc, DOCUMENTEVENT_ABORTDOC);
  if (j->driver) {
    DriverDropJournal(*j->driver);
    DriverEndDocUnlocked(g, j->driver, ED_ABORTDOC);
    j = Job(hdc);
    if (!j) return SP_ERROR;
  }
  j->job = 0;
  j->inPage = false;
  return AbortPrinter(j->printer) ? 1 : SP_ERROR;
}

HDC ResetDCW(HDC hdc, const DEVMODEW* pdm) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return nullptr;
  if (!pdm || pdm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || j->inPage)
    return Fail(ERROR_INVALID_PARAMETER), nullptr;
  std::vector<BYTE> dm(static_cast<size_t>(pdm->dmSize) + pdm->dmDriverExtra);
  std::memcpy(dm.data(), pdm, dm.size());
  // As at creation, the configuration module may hand a DEVMODE of its own.
  PDEVMODEW handed = nullptr, take = nullptr;
  if (j->events && !j->events->Pre(j->printer, hdc, true, nullptr, dm, &handed, &take)) {
    const DWORD e = GetLastError();
    j->events->Post(j->printer, hdc, true, &handed);
    return SetLastError(e), nullptr;
  }
  if (take) {
    std::vector<BYTE> replaced = DocumentEvents::Copy(take);
    if (replaced.empty()) {
      j->events->Post(j->printer, hdc, true, &handed);
      return Fail(ERROR_INVALID_PARAMETER), nullptr;
    }
    dm = std::move(replaced);
  }
  bool ok = !j->driver || ResetPrinterDriver(*j->driver, j->printer, dm, nullptr);
  DWORD e = GetLastError();
  if (j->events) j->events->Post(j->printer, hdc, true, &handed);
  if (!ok) return SetLastError(e), nullptr;
  j->devmode = std::move(dm);
  return hdc;
}
