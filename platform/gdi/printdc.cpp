// Printer device contexts: a spooler job per document.
#include <cstddef>
#include <cstring>

#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/internal.h"
#include "platform/spool/spool.h"

namespace zv::gdi {

namespace {

// The finished page goes to the printer's graphics module (DrvSendPage); a
// printer without one adds nothing to the job but the page count.
BOOL RenderPage(PrintJob& job) { return job.driver ? DriverSendPage(*job.driver) : TRUE; }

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
}

}  // namespace zv::gdi

using namespace zv::gdi;

HDC CreateDCW(LPCWSTR /*pwszDriver*/, LPCWSTR pwszDevice, LPCWSTR /*pszPort*/, const DEVMODEW* pdm) {
  if (!pwszDevice || !*pwszDevice) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  auto job = std::make_unique<PrintJob>();
  if (pdm) {
    if (pdm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    job->devmode.resize(static_cast<size_t>(pdm->dmSize) + pdm->dmDriverExtra);
    std::memcpy(job->devmode.data(), pdm, job->devmode.size());
  }
  // The DEVMODE goes with the printer handle, so the jobs carry it.
  PRINTER_DEFAULTSW defaults{nullptr, pdm ? reinterpret_cast<DEVMODEW*>(job->devmode.data()) : nullptr,
                             PRINTER_ACCESS_USE};
  if (!OpenPrinterW(const_cast<LPWSTR>(pwszDevice), &job->printer, &defaults)) return nullptr;
  // The printer's graphics module, when its driver file is one, renders for the DC.
  bool notModule = false;
  job->driver = EnablePrinterDriver(job->printer, job->devmode, pwszDevice, &notModule);
  if (!job->driver && !notModule) {
    DWORD e = GetLastError();
    ClosePrinter(job->printer);
    SetLastError(e);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(Lock());
  auto d = std::make_unique<Dc>();
  d->kind = Dc::Printer;
  d->print = std::move(job);
  return AddDc(std::move(d));
}

int StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!lpdi || lpdi->cbSize < static_cast<int>(sizeof(DOCINFOW)) || j->job)
    return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  DOC_INFO_1W di{const_cast<LPWSTR>(lpdi->lpszDocName), const_cast<LPWSTR>(lpdi->lpszOutput), nullptr};
  DWORD id = StartDocPrinterW(j->printer, 1, reinterpret_cast<LPBYTE>(&di));
  if (id == 0 || id > static_cast<DWORD>(INT32_MAX)) {
    if (id) AbortPrinter(j->printer);
    return SP_ERROR;
  }
  if (j->driver && !DriverStartDoc(*j->driver, lpdi->lpszDocName, id)) {
    DWORD e = GetLastError();
    AbortPrinter(j->printer);
    SetLastError(e ? e : ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  j->job = id;
  j->inPage = false;
  return static_cast<int>(id);
}

int StartPage(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job || j->inPage) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  if (!StartPagePrinter(j->printer)) return SP_ERROR;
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
  BOOL sent = RenderPage(*j);
  j->inPage = false;
  return EndPagePrinter(j->printer) && sent ? 1 : SP_ERROR;
}

int EndDoc(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  BOOL ok = TRUE;
  if (j->inPage) {
    ok = RenderPage(*j);
    EndPagePrinter(j->printer);
    j->inPage = false;
  }
  if (j->driver && !DriverEndDoc(*j->driver, 0)) ok = FALSE;
  j->job = 0;
  return EndDocPrinter(j->printer) && ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  if (j->driver) DriverEndDoc(*j->driver, ED_ABORTDOC);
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
  if (j->driver && !ResetPrinterDriver(*j->driver, j->printer, dm, nullptr)) return nullptr;
  j->devmode = std::move(dm);
  return hdc;
}
