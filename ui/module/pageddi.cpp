// DDI::CZVPageDDI: the driver variant of the entry object (see pageddi.h).
#include "ui/module/pageddi.h"

#include <exception>
#include <new>

#include "platform/module/module.h"
#include "ui/module/convertdevmode.h"
#include "ui/module/devsheets.h"
#include "ui/module/docevent.h"
#include "ui/module/docsheets.h"
#include "ui/module/driverevent.h"
#include "ui/module/printerevent.h"
#include "ui/module/queries.h"
#include "ui/module/upgradeprinter.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

// Fails only on a null size. The driver is not opened and no other state is read, so the answer is
// the same for each printer.
HRESULT CZVPageDDI::GetDevmodeSize(DWORD* size) {
    if (size == nullptr) return E_INVALIDARG;
    *size = static_cast<DWORD>(DriverDevmode::kSize);
    return S_OK;
}

// Clears *out before the switch, so an unknown id or a constructor that throws leaves null beside
// the error code. On S_OK the caller holds the only pointer to a new object, since nothing here
// keeps a copy.
HRESULT CZVPageDDI::CreateImplementation(DWORD id, IDDIImplementation** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    try {
        switch (id) {
        case kImpConvertDevMode: *out = new CZVPageDrvConvertDevModeImp; break;
        case kImpDeviceCapabilities: *out = new CZVPageDrvDeviceCapabilitiesImp; break;
        case kImpDevQueryPrintEx: *out = new CZVPageDevQueryPrintExImp; break;
        case kImpSplDeviceCaps: *out = new CZVPageDrvSplDeviceCapsImp; break;
        case kImpDocumentEvent: *out = new CZVPageDrvDocumentEventImp; break;
        case kImpDriverEvent: *out = new CZVPageDrvDriverEventImp; break;
        case kImpQueryColorProfile: *out = new CZVPageDrvQueryColorProfileImp; break;
        case kImpQueryJobAttributes: *out = new CZVPageDrvQueryJobAttributesImp; break;
        case kImpDevicePropertySheets: *out = new CZVPageDrvDevicePropertySheetsImp; break;
        case kImpDocumentPropertySheets: *out = new CZVPageDrvDocumentPropertySheetsImp; break;
        case kImpUpgradePrinter: *out = new CZVPageDrvUpgradePrinterImp; break;
        case kImpPrinterEvent: *out = new CZVPageDrvPrinterEventImp; break;
        default: return E_INVALIDARG;
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation keeps its own code; whatever else a constructor throws becomes
        // E_FAIL, so no exception crosses the interface.
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

// The function's own address lies inside this module, so the lookup finds zvui and not the process
// that loaded it. The static is set on the first call and reused after that.
HMODULE ModuleInstance() {
    static HMODULE self = zv::ModuleFromAddress(reinterpret_cast<const void*>(&ModuleInstance));
    return self;
}

}  // namespace DDI
