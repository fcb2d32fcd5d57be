/*
 * Prepares a printer when it is created or connected to, and answers TRUE to the remaining events
 * after a trace line. Both working events open the printer by name, copy the user files into
 * printer data, probe the settings store, find the driver's data file and install name, and hand
 * these to RegisterModel. They differ in how the driver information is read: one uses a plain
 * handle reader, the other a UI process manager. They also differ in what an exception means for
 * the result. No state is kept between events.
 */
#include "ui/module/printerevent.h"

#include <string>

#include "common/audf.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/framework/elevation.h"
#include "ui/framework/installservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace DDI {

namespace {

constexpr DWORD kConnectionAccess = 0x20002;
constexpr int kIniArranger = 8;

// Gives null both for a null name and for a failed open, and the callers treat the two alike. The
// name is tested first because OpenPrinterW takes a null name as the local print server. The
// caller closes the handle.
HANDLE Open(LPWSTR name, DWORD access) {
    if (name == nullptr) return nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    return OpenPrinterW(name, &h, &defaults) ? h : nullptr;
}

// The model's key (made when missing) and the arranger's entry.
void RegisterModel(const WCHAR* printerName, const WCHAR* dataFile, const std::u16string& installName) {
    HKEY key = nullptr;
    // Only the key's existence matters here, so the handle is closed at once. When the key does
    // not open, the elevation entry is still registered.
    if (OpenModelKey(installName.c_str(), &key)) ZVAUDFCloseKey(key);
    UIProc::RegisterElevationPolicy(printerName, dataFile, installName.c_str(), kIniArranger,
                                    UIProc::kElevationPolicy);
}

}  // namespace

BOOL CZVPageDrvPrinterEventImp::Initialize(LPWSTR printerName, ULONG) {
    WriteTraceLog("DrvPrinterEvent::Initialize", nullptr);
    HANDLE printer = Open(printerName, PRINTER_ALL_ACCESS);
    if (printer == nullptr) return TRUE;
    BOOL result = TRUE;
    try {
        CopyUserFilesToPrinterData(printer);
        RefreshDeviceProperties(printer);
        CIFAUDF().ProbeStore();
        // Declared inside the try block, so it is gone before ClosePrinter closes the handle it
        // was loaded from.
        UserIF::CPrinterHandleInfo info;
        const DRIVER_INFO_2W* driver = info.Load(printer) ? info.DriverInfo() : nullptr;
        if (info.PrinterInfo() == nullptr || driver == nullptr || driver->pDataFile == nullptr) {
            result = FALSE;
        } else {
            const std::u16string install = DriverNameForInstall(printerName, driver->pDataFile);
            if (install.empty())
                result = FALSE;
            else
                RegisterModel(printerName, driver->pDataFile, install);
        }
    } catch (...) {
        // An exception from any step above counts as success, and the handle is still closed
        // below.
        result = TRUE;
    }
    ClosePrinter(printer);
    return result;
}

BOOL CZVPageDrvPrinterEventImp::AddConnection(LPWSTR printerName, ULONG) {
    WriteTraceLog("DrvPrinterEvent::AddConnection", nullptr);
    HANDLE printer = Open(printerName, kConnectionAccess);
    if (printer == nullptr) return TRUE;
    BOOL result = TRUE;
    try {
        CopyUserFilesToPrinterData(printer);
        UIProc::CUIProcMgr manager(u"", printer, 0, 0);
        if (!manager.Initialize(nullptr, 0)) {
            result = FALSE;
        } else {
            // From here on the manager is up, and an exception gives TRUE. One thrown earlier,
            // while the files are copied or the manager is made, reaches the outer handler and
            // gives FALSE.
            try {
                CIFAUDF().ProbeStore();
                const DRIVER_INFO_2W* driver = manager.DriverInfo();
                std::u16string install;
                // The order matters: the driver pointer is tested before it is read, and the
                // install name is asked for last.
                if (manager.PrinterInfo() == nullptr || driver == nullptr || driver->pDataFile == nullptr ||
                    !UIProc::GetDriverNameForInstall(&manager, &install))
                    result = FALSE;
                else
                    RegisterModel(printerName, driver->pDataFile, install);
            } catch (...) {
                result = TRUE;
            }
        }
    } catch (...) {
        result = FALSE;
    }
    ClosePrinter(printer);
    return result;
}

// The variable part carries extra parameters together with their comma: AttributesChanged passes
// an empty argument and then LPARAM, which expands to "ULONG , LPARAM". The other events pass
// nothing and keep two parameters.
#define ZV_TRIVIAL_EVENT(name, ...)                                     \
    BOOL CZVPageDrvPrinterEventImp::name(LPWSTR, ULONG __VA_ARGS__) {   \
        WriteTraceLog("DrvPrinterEvent::" #name, nullptr);              \
        return TRUE;                                                    \
    }
ZV_TRIVIAL_EVENT(Delete)
ZV_TRIVIAL_EVENT(DeleteConnection)
ZV_TRIVIAL_EVENT(AttributesChanged, , LPARAM)
ZV_TRIVIAL_EVENT(CacheDelete)
ZV_TRIVIAL_EVENT(CacheRefresh)
ZV_TRIVIAL_EVENT(ConfigurationChange)
ZV_TRIVIAL_EVENT(ConfigurationUpdate)
#undef ZV_TRIVIAL_EVENT

}  // namespace DDI
