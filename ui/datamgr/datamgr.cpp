// UIProc::CDataMgr: one printer's settings brought into a UI core.
#include "ui/datamgr/datamgr.h"

#include <cstring>
#include <string>

#include "platform/base/strings.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/traceservices.h"
#include "ui/datamgr/residentforms.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

bool IsPrinterNameShort(const WCHAR* printerName) {
    if (printerName == nullptr) return true;
    int bytes = WideCharToMultiByte(CP_ACP, 0, printerName, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator.
    return bytes <= 0 || size_t(bytes - 1) <= kShortPrinterNameBytes;
}

int CDataMgr::Initialize(HANDLE printer, const DEVMODEW* devmode, int callType, int keepDeviceProperties) {
    initialized_ = 0;
    hadDeviceProperties_ = false;
    try {
        if (!manager_.Open(printer, nullptr, callType, 0)) return 0;
        UICore::IUICore* core = manager_.Core();
        if (core == nullptr) return 0;
        UserIF::CCreateUICoreMgr& creator = manager_.Creator();
        const PRINTER_INFO_2W* pi = creator.PrinterInfo();
        const DRIVER_INFO_2W* di = creator.DriverInfo();

        if (callType == 25) core->SelectItemById(587, 2, 1, 0);

        // The printer's overlay forms as paper sources, for the driver's own
        // DEVMODE (or none) only.
        if (keepDeviceProperties == 0 && (devmode == nullptr || IsValidDEVMODE(devmode)))
            RefreshResidentFormItems(reinterpret_cast<const BYTE*>(devmode), core, callType, pi,
                                     &creator.FilePaths());

        // The user's UI language as the item of 251.
        if (manager_.Resources().language != 0) core->SelectItemById(251, manager_.Resources().language, 1, 0);

        BYTE record[kDevicePropertySize];
        const BYTE* properties = nullptr;
        if (pi != nullptr && di != nullptr) {
            DWORD size = sizeof record;
            if (GetDeviceProperty(printer, record, &size) == ERROR_SUCCESS && size == sizeof record) {
                properties = record;
                hadDeviceProperties_ = true;
            }
        }

        ConvPageDevSource source;
        source.callType = callType;
        if (pi != nullptr) {
            if (pi->pPrinterName != nullptr) source.printerName = pi->pPrinterName;
            source.storedDevmode = reinterpret_cast<const BYTE*>(pi->pDevMode);
        }
        if (di != nullptr) {
            if (di->pName != nullptr) source.driverName = di->pName;
            if (di->pDataFile != nullptr) source.dataFile = di->pDataFile;
        }
        ini_.Bind(&creator.FilePaths());
        source.ini = &ini_;
        conv_.SetStringSource(&manager_.Resources().resource);
        const BYTE* caller = reinterpret_cast<const BYTE*>(devmode);
        if (!conv_.Initialize(printer, caller, source, &manager_.Resources().logPrinter, 1, properties)) return 0;
        if (!prop_.SetDevicePropertyToUICore(properties, core)) return 0;
        if (!conv_.SetDEVMODEtoUICore(caller, core)) return 0;

        if (pi != nullptr && !IsPrinterNameShort(pi->pPrinterName)) core->SelectItemById(551, 2, 1, 0);
        initialized_ = 1;
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace UIProc
