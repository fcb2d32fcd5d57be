// Printer device contexts: a spooler job per document.
#include <cstddef>
#include <cstring>

#include "platform/gdi/internal.h"
#include "platform/spool/spool.h"

namespace zv::gdi {

namespace {

// The finished page goes to the printer's graphics module here. No module
// renders for a printer yet, so a page adds nothing to the job but its count.
void RenderPage(PrintJob& /*job*/) {}

PrintJob* Job(HDC hdc) {
  Dc* d = FindDc(hdc);
  if (!d || d->kind != Dc::Printer) return Fail(ERROR_INVALID_HANDLE), nullptr;
  return d->print.get();
}

}  // namespace

void ClosePrinterDc(PrintJob& job) {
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
  j->inPage = true;
  return 1;
}

int EndPage(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job || !j->inPage) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  RenderPage(*j);
  j->inPage = false;
  return EndPagePrinter(j->printer) ? 1 : SP_ERROR;
}

int EndDoc(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  if (j->inPage) {
    RenderPage(*j);
    EndPagePrinter(j->printer);
    j->inPage = false;
  }
  j->job = 0;
  return EndDocPrinter(j->printer) ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  PrintJob* j = Job(hdc);
  if (!j) return SP_ERROR;
  if (!j->job) return Fail(ERROR_INVALID_PARAMETER), SP_ERROR;
  j->job = 0;
  j->inPage = false;
  return AbortPrinter(j->printer) ? 1 : SP_ERROR;
}
