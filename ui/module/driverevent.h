// DDI::CZVPageDrvDriverEventImp: DrvDriverEvent of the configuration module.
// When the driver is installed (the initialize event with a DRIVER_INFO_3) the
// settings store is brought in line with the new configuration and the model
// configuration is installed: the cached tables that the UI core 2 and the
// graphics module read in place of the model's XML.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/spool.h"

namespace DDI {

inline constexpr DWORD kDriverEventInitialize = 1;
inline constexpr DWORD kDriverEventDelete = 2;

class CZVPageDrvDriverEventImp {
public:
    // The dispatch by event. Events other than the initialize event answer
    // TRUE with nothing done.
    BOOL DriverEvent(DWORD event, DWORD level, LPBYTE info, LPARAM param);
    // Level 3 only (any other level: TRUE at once). FALSE when the UI cores
    // for the driver's data file cannot be made; otherwise TRUE, also when no
    // configuration could be installed.
    BOOL Initialize(DWORD level, const DRIVER_INFO_3W* info);
};

}  // namespace DDI
