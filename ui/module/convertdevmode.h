// DDI::CZVPageDrvConvertDevModeImp: DrvConvertDevMode of the printer
// interface.  zvui has one DEVMODE format, the driver's 7,000-byte DEVMODE;
// both requests run through a data manager and its UI core.
#pragma once

#include "platform/base/types.h"

namespace DDI {

inline constexpr DWORD kCdmConvert = 1;
inline constexpr DWORD kCdmDriverDefault = 2;
inline constexpr DWORD kCdmConvert351 = 4;

class CZVPageDrvConvertDevModeImp {
public:
    // The dispatch by mode: CDM_CONVERT converts, CDM_DRIVER_DEFAULT and
    // CDM_CONVERT351 give the driver default, any other mode (and a null
    // pcbNeeded) ERROR_INVALID_PARAMETER.
    BOOL ConvertDevMode(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);
    // A caller's DEVMODE into the driver's current DEVMODE (call type 25).
    BOOL CDMConvert(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed);
    // The driver's default DEVMODE (call type 26, the model's defaults).
    BOOL CDMDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed);
    BOOL ForwardDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) {
        return CDMDriverDefault(printerName, in, out, needed);
    }
};

}  // namespace DDI
