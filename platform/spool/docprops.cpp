// The document and printer properties through the configuration module.
#include "platform/spool/docprops.h"

#include <string>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/module/module.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"

namespace {

using PFN_DrvPropertySheets = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);

struct PrinterInfo {
  std::u16string name, config;
};

// Each structure is fetched in two calls: the first, with no buffer, reports the size in need, and
// the second fills a buffer of that size. The strings are copied out because the pointers in the
// structure refer to buf, which is gone once its block ends. If a query fails, its field stays
// empty and the other is still tried.
PrinterInfo Describe(HANDLE printer) {
  PrinterInfo out;
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
  // A size of zero or above 16 MiB (1 << 24 = 16777216 bytes) counts as no answer, so a wild size
  // never becomes an allocation.
  if (need != 0 && need <= (1u << 24)) {
    std::vector<BYTE> buf(need);
    if (GetPrinterDriverW(printer, nullptr, 2, buf.data(), need, &need)) {
      const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
      if (info->pConfigFile) out.config = info->pConfigFile;
    }
  }
  // Cleared so that the driver query's size is not taken for this one's if the call leaves need
  // alone.
  need = 0;
  GetPrinterW(printer, 2, nullptr, 0, &need);
  if (need != 0 && need <= (1u << 24)) {
    std::vector<BYTE> buf(need);
    if (GetPrinterW(printer, 2, buf.data(), need, &need)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
      if (info->pPrinterName) out.name = info->pPrinterName;
    }
  }
  return out;
}

// The printer's configuration module with one of its sheet exports, loaded
// for the call; the handle opened by name when the caller gave none.
class Driver {
 public:
  // Each early return leaves fn_ null. Callers test Printer() first and Fn() second, which tells a
  // printer that did not open from a driver without the module or the export.
  Driver(HANDLE printer, LPWSTR device, const char* entry) : printer_(printer) {
    if (!printer_ && device && *device) {
      std::u16string name = device;
      // Only a handle opened here is closed by the destructor; one passed in stays the caller's.
      if (OpenPrinterW(name.data(), &printer_, nullptr)) owned_ = true;
    }
    if (!printer_) return;
    info_ = Describe(printer_);
    if (info_.config.empty()) return;
    module_ = LoadLibraryW(info_.config.c_str());
    if (module_) fn_ = reinterpret_cast<PFN_DrvPropertySheets>(GetProcAddress(module_, entry));
  }
  // The pointer from Fn() dies with the module, so a Driver must outlive every call through it.
  ~Driver() {
    if (module_) FreeLibrary(module_);
    if (owned_) ClosePrinter(printer_);
  }
  // A copy would free the module and close the handle a second time.
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  PFN_DrvPropertySheets Fn() const { return fn_; }
  HANDLE Printer() const { return printer_; }
  // A reference to the member, so that a header may hold its data() for as long as the Driver
  // lives.
  std::u16string& Name() { return info_.name; }

 private:
  HANDLE printer_ = nullptr;
  bool owned_ = false;
  PrinterInfo info_;
  HMODULE module_ = nullptr;
  PFN_DrvPropertySheets fn_ = nullptr;
};

// The common property-sheet UI over the driver's sheet function: its
// answer and the result it stored.
LONG RunSheet(HWND owner, PFN_DrvPropertySheets fn, LPARAM header, DWORD* result) {
  HMODULE host = LoadLibraryW(u"compstui.dll");
  if (!host) return -1;
  // Stays -1 when the host lacks the export, the same answer as for a host that does not load.
  LONG rc = -1;
  if (auto run = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(GetProcAddress(host, "CommonPropertySheetUIW")))
    rc = run(owner, fn, header, result);
  FreeLibrary(host);
  return rc;
}

}  // namespace

LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode) {
  Driver driver(hPrinter, pDeviceName, "DrvDocumentPropertySheets");
  if (!driver.Printer()) return SetLastError(ERROR_INVALID_PRINTER_NAME), -1;
  if (!driver.Fn()) return SetLastError(ERROR_NOT_SUPPORTED), -1;
  // Zeroed, so the size query below goes out with no DEVMODEs, cbOut 0 and fMode 0.
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = driver.Printer();
  header.pszPrinterName = pDeviceName && *pDeviceName ? pDeviceName : driver.Name().data();
  // The size first: the caller sized its buffer by this answer.
  const LONG size = driver.Fn()(nullptr, reinterpret_cast<LPARAM>(&header));
  if (size <= 0) return -1;
  if (fMode == 0 || !pDevModeOutput) return size;
  header.pdmIn = pDevModeInput;
  header.pdmOut = pDevModeOutput;
  header.cbOut = DWORD(size);
  header.fMode = fMode;
  // Without a prompt the sheet function is called directly with a null info, as in the size query.
  // Only a positive answer is success: 1 gives IDOK, 0 gives -1.
  if (!(fMode & DM_IN_PROMPT)) return driver.Fn()(nullptr, reinterpret_cast<LPARAM>(&header)) > 0 ? IDOK : -1;
  DWORD result = 0;
  const LONG rc = RunSheet(hWnd, driver.Fn(), reinterpret_cast<LPARAM>(&header), &result);
  if (rc < 0) return -1;
  // Any result but 1 counts as Cancel, including the 0 it starts with if the host stores nothing.
  return result == 1 ? IDOK : IDCANCEL;
}

LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                 PDEVMODEW pDevModeInput) {
  // With both buffers the mode is 8 | 4 | 2 = 14; without an input DEVMODE bit 8 is dropped,
  // leaving 6. A null output gives 0, which makes the call a size query.
  const DWORD mode = pDevModeOutput ? (DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) : 0;
  return DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput,
                             pDevModeInput ? mode : mode & ~DM_IN_BUFFER);
}

BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  Driver driver(hPrinter, nullptr, "DrvDevicePropertySheets");
  if (!driver.Printer()) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (!driver.Fn()) return SetLastError(ERROR_NOT_SUPPORTED), FALSE;
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.Flags = (zv::spool::HandleAccess(hPrinter) & PRINTER_ACCESS_ADMINISTER) ? 0 : DPS_NOPERMISSION;
  header.hPrinter = hPrinter;
  header.pszPrinterName = driver.Name().data();
  DWORD result = 0;
  // Only the host's return value counts, so a sheet that ran and was cancelled is TRUE as well.
  return RunSheet(hWnd, driver.Fn(), reinterpret_cast<LPARAM>(&header), &result) >= 0 ? TRUE : FALSE;
}
