#include "ui/module/driverevent.h"

#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/framework/installservices.h"
#include "ui/manager/uicoremgr.h"

namespace DDI {

BOOL CZVPageDrvDriverEventImp::Initialize(DWORD level, LPBYTE driverInfo) {
    WriteTraceLog("DrvDriverEvent::Initialize", nullptr);
    if (level != 3) return TRUE;
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(driverInfo);
    if (!info || !info->pName || !info->pDataFile) return FALSE;
    // The settings store: extended folders of an older configuration go, and
    // every printer of the driver is told that its configuration changed.
    CIFAUDF store;
    store.ClearStaleExtFilePaths(info->pName, info->pDataFile);
    store.MarkConfigUpdated(info->pName);
    store.ProbeStore();
    // The UI cores of the driver's data file, the CFGX file's check, and the
    // model configuration's install.
    const int installed = UserIF::InstallModelAtDriverEvent(info->pName, info->pDataFile);
    if (installed < 0) return FALSE;
    if (!installed) WriteTraceLog("DrvDriverEvent Initialize: no model configuration installed", nullptr);
    // The help files of every language of the string data, and the
    // installer's language choice.
    UserIF::CCreateUICoreMgr creator;
    if (creator.Prepare(nullptr, 27, 0, info->pDataFile, nullptr, 0) && creator.CreateUICores(nullptr))
        InstallHelpFiles(info->pName, creator.Core(), &creator.FilePaths());
    return TRUE;
}

BOOL CZVPageDrvDriverEventImp::Delete(DWORD, LPBYTE, LPARAM) {
    WriteTraceLog("DrvDriverEvent::Delete", nullptr);
    return TRUE;
}

}  // namespace DDI
