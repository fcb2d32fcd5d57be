// DDI::CZVPageDrvDeviceCapabilitiesImp: capabilities read from the printer's
// UI core, after its stored device properties are applied.
#include "ui/ddi/devcaps.h"

#include <vector>

#include "ui/manager/uicoremgr.h"
#include "ui/settings/convpageprop.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

namespace {
constexpr int kCapabilitiesCallType = 20;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCFields(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW* devmode) {
    if (printer == nullptr) return 0;
    try {
        const std::vector<DWORD> functions = {200, 800, 300, 801, 201, 534};
        UserIF::CUICoreManager manager;
        if (!manager.Open(printer, &functions, kCapabilitiesCallType, 1)) return 0;
        UICore::IUICore* core = manager.Core();
        if (core == nullptr) return 0;
        LoadDevicePropertyToCore(core, printer);
        DWORD fields = 0;
        if (core->IsFunctionVisible(200, 0)) {
            fields |= kDmPaperSize;
            if (devmode != nullptr && devmode->dmPaperSize >= 256) fields |= kDmPaperLength | kDmPaperWidth;
        }
        if (core->IsFunctionVisible(800, 0)) fields |= kDmOrientation;
        if (core->IsFunctionVisible(300, 0)) fields |= kDmCopies;
        if (core->IsFunctionVisible(801, 0)) fields |= kDmColor;
        if (core->IsFunctionVisible(201, 0)) fields |= kDmDefaultSource;
        DWORD duplexUnit = 0;
        if (core->GetCurrentItemId(534, &duplexUnit) && duplexUnit == 1) fields |= kDmDuplex;
        return fields | kDmPrintQuality | kDmCollate;
    } catch (...) {
        return 0;
    }
}

}  // namespace DDI
