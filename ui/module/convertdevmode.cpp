#include "ui/module/convertdevmode.h"

#include "platform/base/endian.h"
#include "platform/spool/spool.h"
#include "ui/core/traceservices.h"
#include "ui/datamgr/datamgr.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

namespace {

constexpr LONG kDevmodeSize = static_cast<LONG>(DriverDevmode::kSize);

// Opens the printer, fills a data manager for the call type and writes its
// UI core into out with the given mode.  FALSE when the printer, the data
// manager or the conversion fails.
BOOL Run(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, int callType, int mode) {
    HANDLE printer = nullptr;
    if (OpenPrinterW(printerName, &printer, nullptr) != TRUE) return FALSE;
    BOOL ok = FALSE;
    {
        UIProc::CDataMgr data;
        if (data.Initialize(printer, in, callType, 0) && data.Core() != nullptr)
            ok = data.DevmodeConverter().GetDEVMODE(reinterpret_cast<BYTE*>(out), data.Core(), mode) ? TRUE : FALSE;
    }
    ClosePrinter(printer);
    return ok;
}

}  // namespace

BOOL CZVPageDrvConvertDevModeImp::ForwardDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out,
                                                       LONG* needed) {
    WriteTraceLog("DrvConvertDevMode::CDMDriverDefault", nullptr);
    return CDMDriverDefault(printerName, in, out, needed);
}

BOOL CZVPageDrvConvertDevModeImp::CDMConvert(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) {
    WriteTraceLog("DrvConvertDevMode::CDMConvert", nullptr);
    if (in == nullptr || out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The output buffer must be a whole driver DEVMODE by its own size fields
    // and by the size the spooler states for it.
    const LONG declared = LONG(out->dmSize) + LONG(out->dmDriverExtra);
    if (declared != kDevmodeSize || (needed != nullptr && *needed < kDevmodeSize)) {
        if (needed != nullptr) *needed = kDevmodeSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return Run(printerName, in, out, 25, 0);
}

BOOL CZVPageDrvConvertDevModeImp::CDMDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out,
                                                   LONG* needed) {
    WriteTraceLog("DrvConvertDevMode::CDMDriverDefault", nullptr);
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (*needed < kDevmodeSize || out == nullptr) {
        *needed = kDevmodeSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return Run(printerName, in, out, 26, 1);
}

}  // namespace DDI
