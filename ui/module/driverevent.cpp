#include "ui/module/driverevent.h"

#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/manager/uicoremgr.h"

namespace DDI {

BOOL CZVPageDrvDriverEventImp::DriverEvent(DWORD event, DWORD level, LPBYTE info, LPARAM) {
    if (event == kDriverEventInitialize) return Initialize(level, reinterpret_cast<const DRIVER_INFO_3W*>(info));
    return TRUE;
}

BOOL CZVPageDrvDriverEventImp::Initialize(DWORD level, const DRIVER_INFO_3W* info) {
    if (level != 3) return TRUE;
    if (!info || !info->pName || !info->pDataFile) return FALSE;
    WriteTraceLog("DrvDriverEvent Initialize", nullptr);
    // The settings store: extended folders of an older configuration go, and
    // every printer of the driver is told that its configuration changed.
    CIFAUDF store;
    store.ClearStaleExtFilePaths(info->pName, info->pDataFile);
    store.MarkConfigUpdated(info->pName);
    store.ProbeStore();
    // The UI cores of the driver's data file, the CFGX file's check, and the
    // model configuration's install (there are no help files to install).
    const int installed = UserIF::InstallModelAtDriverEvent(info->pName, info->pDataFile);
    if (installed < 0) return FALSE;
    if (!installed) WriteTraceLog("DrvDriverEvent Initialize: no model configuration installed", nullptr);
    return TRUE;
}

}  // namespace DDI
