// DDI::CZVPageDrvConvertDevModeImp: DrvConvertDevMode of the printer
// interface.  zvui has one DEVMODE format, the driver's 7,000-byte DEVMODE;
// both requests run through a data manager and its UI core.
#pragma once

#include "platform/base/types.h"
#include "ui/module/ddiimps.h"

namespace DDI {

inline constexpr DWORD kCdmConvert = CDM_CONVERT;
inline constexpr DWORD kCdmDriverDefault = CDM_DRIVER_DEFAULT;
inline constexpr DWORD kCdmConvert351 = CDM_CONVERT351;

// Family 1.  The entry object dispatches by mode: CDM_CONVERT converts,
// CDM_DRIVER_DEFAULT goes through the forwarder to the driver default,
// CDM_CONVERT351 straight to it.
class CZVPageDrvConvertDevModeImp : public IDrvConvertDevModeImp {
public:
    // A caller's DEVMODE into the driver's current DEVMODE (call type 25).
    BOOL CDMConvert(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) override;
    // Writes the driver default's trace line, then the driver default.
    BOOL ForwardDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) override;
    // The driver's default DEVMODE (call type 26, the model's defaults).
    BOOL CDMDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) override;
};

}  // namespace DDI
