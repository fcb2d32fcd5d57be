// UIProc::CDataMgr: one printer's settings brought into a UI core.
#include "ui/datamgr/datamgr.h"

#include <cstring>
#include <string>

#include "platform/base/strings.h"
#include "ui/core/corequestions.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/uicore.h"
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

CDataMgr::~CDataMgr() {
    DropStampObjects();
    if (UICore::CUICore* xml = manager_.Creator().XmlCore()) {
        if (xml->Listener() == &listener_) xml->SetListener(nullptr);
    }
}

void CDataMgr::DropStampObjects() {
    if (UICore::CUICore* xml = manager_.Creator().XmlCore()) {
        if (xml->StampPage() == stampPage_.get()) xml->SetStampPage(nullptr);
    }
    stampPage_.reset();
    stampManagers_[0].reset();
    stampManagers_[1].reset();
}

int CDataMgr::IsPrinterNameShort() const {
    const PRINTER_INFO_2W* pi = const_cast<UserIF::CUICoreManager&>(manager_).Creator().PrinterInfo();
    if (pi == nullptr || pi->pPrinterName == nullptr) return 0;
    const int bytes = WideCharToMultiByte(CP_ACP, 0, pi->pPrinterName, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator.
    if (bytes <= 0) return 0;
    return size_t(bytes - 1) <= kShortPrinterNameBytes ? 1 : 0;
}

int CDataMgr::Initialize(HANDLE printer, const DEVMODEW* devmode, int callType, int keepDeviceProperties,
                         const WCHAR* dataFile, const WCHAR* templateFile, DWORD selector, LANGID language,
                         int attachVisit, int attachAsData) {
    initialized_ = 0;
    hadDeviceProperties_ = false;
    readDeviceProperties_ = false;
    try {
        // The UI cores of the printer (or of the data file) for the call type.
        UserIF::CCreateUICoreMgr& creator = manager_.Creator();
        if (!creator.Prepare(printer, callType, 1, dataFile, templateFile, selector)) return 0;
        if (!creator.CreateUICores(nullptr)) return 0;
        UICore::IUICore* core = creator.Core();
        if (core == nullptr) return 0;
        const PRINTER_INFO_2W* pi = creator.PrinterInfo();
        const DRIVER_INFO_2W* di = creator.DriverInfo();

        if (callType == 25) core->SelectItemById(587, 2, 1, 0);

        // The user's UI language for this printer, unless one is given.
        if (language == 0 && pi != nullptr && di != nullptr) {
            DDI::CIFAUDF settings;
            language = static_cast<LANGID>(settings.ReadUserLangID(di->pName, pi->pPrinterName));
        }

        // The UI resources: the logical-printer record, the strings, the
        // resource module; they answer the core's strings and hear of its
        // selections.
        UserIF::CNeedUICoreMgr& resources = manager_.Resources();
        int asData = attachAsData;
        if (!UserIF::AttachUIResources(&resources, core, &creator.FilePaths(), language, attachVisit, &asData))
            return 0;
        core->SetStringSource(&resources.resource);
        listener_.resources = &resources.resource;
        UICore::CUICore* xml = creator.Core2Mode() ? nullptr : creator.XmlCore();
        if (xml != nullptr) xml->SetListener(&listener_);

        // The form files of the forms folder as paper sources, for the driver's own
        // DEVMODE (or none) only; call type 23 loads no logical-printer
        // record, so it gives none.
        if (keepDeviceProperties == 0 && (devmode == nullptr || IsValidDEVMODE(devmode)))
            RefreshResidentFormItems(reinterpret_cast<const BYTE*>(devmode), core, callType, pi,
                                     callType == 23 ? nullptr : &resources.logPrinter, 0);

        const UserIF::CExistFunction functions(core);

        // The stamp objects of the stamp dialogs, and the stamp lists of the
        // job (211, 210) from the model's (239, 238).
        if ((callType == 0 || callType == 24) &&
            (printer == nullptr || (functions.Exists(210) && functions.Exists(211)))) {
            DropStampObjects();
            for (int mode : {kStampManagerStamps, kStampManagerTints})
                stampManagers_[mode] = std::make_unique<IStampManager>(&creator.FilePaths(), creator.UserFile(),
                                                                       &resources.resource, mode);
            stampPage_ = std::make_unique<IStampPage>();
            // The page registers itself with the XML UI core (UI core 2 has no
            // stamp page).
            stampPage_->Initialize(xml, &resources.resource, stampManagers_[0].get(), stampManagers_[1].get());
            if (functions.Exists(211) && (xml == nullptr || !xml->CopyItems(239, 211))) return 0;
            if (functions.Exists(210) && (xml == nullptr || !xml->CopyItems(238, 210))) return 0;
        }

        // The user's UI language as the item of 251.
        if (resources.language != 0) core->SelectItemById(251, resources.language, 1, 0);

        // The device properties, unless the caller keeps the printer's and
        // the store says they were just updated.
        BYTE record[kDevicePropertySize];
        const BYTE* properties = nullptr;
        if (pi != nullptr && di != nullptr) {
            bool skip = false;
            if (keepDeviceProperties != 0) {
                DDI::CIFAUDF settings;
                skip = settings.ReadConfigUpdateFlag(pi->pPrinterName, di->pName, 1) != FALSE;
            }
            DWORD size = sizeof record;
            if (!skip) {
                readDeviceProperties_ = true;
                if (GetDeviceProperty(printer, record, &size) == ERROR_SUCCESS && size == sizeof record) {
                    properties = record;
                    hadDeviceProperties_ = true;
                }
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
        conv_.SetStringSource(&resources.resource);
        const BYTE* caller = reinterpret_cast<const BYTE*>(devmode);
        if (!conv_.Initialize(printer, caller, source, &resources.logPrinter, 1, properties)) return 0;
        if (!prop_.SetDevicePropertyToUICore(properties, core)) return 0;
        if (!conv_.SetDEVMODEtoUICore(caller, core)) return 0;

        if (pi != nullptr && !IsPrinterNameShort()) core->SelectItemById(551, 2, 1, 0);
        initialized_ = 1;
        return 1;
    } catch (...) {
        DropStampObjects();
        return 0;
    }
}

}  // namespace UIProc
