#include "ui/module/printexports.h"

#include "ui/datamgr/datamgr.h"
#include "ui/ddi/portkind.h"
#include "ui/module/docevent.h"

namespace DDI {

WORD ExecuteOstrel(HANDLE printer, DWORD jobId) {
    try {
        NotifyJobToStatusUtility(printer, jobId, UIProc::UsbMemoryRule::Prefix, false);
    } catch (...) {
    }
    return 1;
}

BOOL ZVGetDefaultProperty(HANDLE printer, BYTE* block) {
    if (printer == nullptr || block == nullptr) return FALSE;
    try {
        UIProc::CDataMgr data;
        if (!data.Initialize(printer, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 1)) return FALSE;
        UICore::IUICore* core = data.Core();
        if (core == nullptr) return FALSE;
        return data.PropertyConverter().GetDeviceProperty(block, core, 0) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace DDI
