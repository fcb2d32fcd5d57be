// DDI::CZVPageDrvDriverEventImp: DrvDriverEvent of the configuration module.
// When the driver is installed (the initialize event with a DRIVER_INFO_3) the
// settings store is brought in line with the new configuration and the model
// configuration is installed: the cached tables that the UI core 2 and the
// graphics module read in place of the model's XML.  The delete event removes
// nothing yet.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/spool.h"
#include "ui/module/ddiimps.h"

namespace DDI {

inline constexpr DWORD kDriverEventInitialize = DRIVER_EVENT_INITIALIZE;
inline constexpr DWORD kDriverEventDelete = DRIVER_EVENT_DELETE;

// Family 12; the entry object dispatches the events.
class CZVPageDrvDriverEventImp : public IDrvDriverEventImp {
public:
    // Level 3 only (any other level: TRUE at once); info is a DRIVER_INFO_3W.
    // FALSE when the UI cores for the driver's data file cannot be made;
    // otherwise TRUE, also when no configuration could be installed.
    BOOL Initialize(DWORD level, LPBYTE info) override;
    // Level 3 only; info is a DRIVER_INFO_3W.  Best effort, always TRUE.  The
    // folders are removed only for a driver name that is one plain path
    // component, by paths of at most 259 characters (never cut), and a link
    // in a folder's place is removed without touching its target.
    BOOL Delete(DWORD level, LPBYTE info, LPARAM param) override;
};

}  // namespace DDI
