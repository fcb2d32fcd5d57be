// The UI process manager's printer-side services.
#include "ui/framework/uiprocmgr.h"

#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/uicore.h"
#include "ui/ddi/dllmodule.h"
#include "ui/ddi/portkind.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/formservices.h"

namespace UIProc {

namespace {

// A UI function exists when the core lists items for it.
bool HasFunction(UICore::IUICore* core, DWORD fid) {
    std::vector<DWORD> items;
    // The null test comes first, so callers may pass Core() unchecked and use it freely after a
    // true result.
    return core != nullptr && core->GetItemIds(fid, items) && !items.empty();
}

}  // namespace

// Opens no service yet; that is left to Initialize. A null printer name is kept as an empty
// string, which makes ClassifyPort skip the administrator check.
CUIProcMgr::CUIProcMgr(const WCHAR* printerName, HANDLE printer, DWORD permission, DWORD deviceSheet)
    : CUIMgr(printer),
      permission_(permission),
      deviceSheet_(deviceSheet),
      printerName_(printerName != nullptr ? printerName : u"") {
    // The XML UI core's paper defaults follow the user's locale.
    InstallLocalePaperService();
}

// The release is explicit because the members' own destruction would run in reverse order of
// declaration, beginning with ostrel_, which has to go last.
CUIProcMgr::~CUIProcMgr() { ReleaseServices(); }

// Each reset leaves a null pointer, so running this after a failed Initialize and again in the
// destructor does no harm.
void CUIProcMgr::ReleaseServices() {
    ini_.reset();
    bidi_.reset();
    qkapi_.reset();
    for (int list : {1, 2, 4, 3, 5}) images_[list - 1].reset();
    formDll_.reset();
    ostrel_.reset();
}

bool CUIProcMgr::HoldsServices() const {
    if (ini_ || bidi_ || qkapi_ || formDll_ || ostrel_) return true;
    for (const auto& list : images_)
        if (list) return true;
    return false;
}

int CUIProcMgr::Initialize(const DEVMODEW* devmode, int noPictures, const WCHAR* dataFile,
                           const WCHAR* templateFile, DWORD selector, LANGID language) {
    // The services below need the file paths, resources and core that the first layer sets up.
    if (!CUIMgr::Initialize(devmode, int(deviceSheet_), dataFile, templateFile, selector, language)) {
        ReleaseServices();
        return 0;
    }
    // A service that cannot be loaded is left out and does not fail Initialize; from here on only
    // an exception does, and it releases whatever was already made.
    try {
        ini_ = std::make_unique<CNamePageAnswer>(&FilePaths());
        LoadStatusUtility(dataFile);
        ClassifyPort();
        if (deviceSheet_ == 0 && noPictures == 0) LoadImageLists();
        LoadFormLibrary();
        // The client starts empty; it prepares the library on demand.
        bidi_ = DDI::CreateBidiClient();
        if (deviceSheet_ == 0) LoadTonerInterval();
        UICore::IUICore* core = Core();
        if (core != nullptr) {
            core->SelectItemById(562, 1, 1, 0);
            CLogPrinter& model = LogPrinter();
            model.Load(core);
            // 0x411 is the Japanese language id. The test follows Load so that it sees the loaded
            // model, and it is skipped when there is no XML core.
            if (model.wLangID != 0x411) {
                if (UICore::CUICore* xml = Manager().Creator().XmlCore()) xml->SetLocalePaperFlag(1);
            }
        }
    } catch (...) {
        ReleaseServices();
        return 0;
    }
    return 1;
}

// The launcher object is made in any case but initialized only with a printer. Without one the
// utility counts as unavailable: the flag is cleared and 583 gets item 2.
void CUIProcMgr::LoadStatusUtility(const WCHAR* dataFile) {
    UICore::IUICore* core = Core();
    ostrel_ = std::make_unique<COstrel>();
    const PRINTER_INFO_2W* printer = PrinterInfo();
    bool available = false;
    if (printer != nullptr) {
        const DRIVER_INFO_2W* driver = DriverInfo();
        const WCHAR* data = driver != nullptr && driver->pDataFile != nullptr ? driver->pDataFile : dataFile;
        ostrel_->Initialize(printer->pPrinterName, driver != nullptr ? driver->pName : nullptr, printer->pPortName,
                            data);
        available = ostrel_->Available();
        std::u16string path;
        qkapi_ = std::make_unique<CQkapiDll>();
        // The library is kept only when its path is found and it loads, so BidiLibrary() is null
        // otherwise. 584 is selected on success and left as it was on failure.
        if (ModulePathFromIni(FilePaths(), 109, path) && qkapi_->Load(path.c_str(), 0)) {
            if (core != nullptr) core->SelectItemById(584, 1, 1, 0);
        } else {
            qkapi_.reset();
        }
    }
    if (available) flags_ |= kMgrStatusUtility;
    else flags_ &= ~kMgrStatusUtility;
    if (core != nullptr) core->SelectItemById(583, available ? 1 : 2, 1, 0);
}

void CUIProcMgr::ClassifyPort() {
    const PRINTER_INFO_2W* printer = PrinterInfo();
    // Without a printer neither the flags nor the selections of 594 and 582 are touched.
    if (printer == nullptr) return;
    UICore::IUICore* core = Core();
    if (!printerName_.empty()) {
        bool administrator = false;
        // The flag and the selection differ here: a network printer gets kMgrAdministrator, yet
        // the local variable stays false, so 594 gets item 2 and HasAdminRights answers 0.
        if ((printer->Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0) {
            flags_ |= kMgrAdministrator;  // a network printer: never the administrator check
        } else if ((flags_ & kMgrAdministrator) == 0) {
            // Asking for administer access is the check itself: the open succeeds only for a user
            // who has that right, and the handle is closed at once.
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
            HANDLE admin = nullptr;
            if (OpenPrinterW(const_cast<LPWSTR>(printerName_.c_str()), &admin, &defaults) && admin != nullptr) {
                ClosePrinter(admin);
                administrator = true;
                flags_ |= kMgrAdministrator;
            }
        } else {
            // The flag was already set before this call, so the printer is not opened again.
            administrator = true;
        }
        if (core != nullptr) core->SelectItemById(594, administrator ? 1 : 2, 1, 0);
    }
    const WCHAR* port = printer->pPortName;
    // The three port flags are set or cleared on every run, so no old port's state remains. 582 is
    // only ever selected here, not reset.
    if (IsUsbMemoryPort(port, UsbMemoryRule::Exact)) {
        flags_ |= kMgrUsbMemoryPort;
        if (core != nullptr) core->SelectItemById(582, 1, 1, 0);
    } else {
        flags_ &= ~kMgrUsbMemoryPort;
    }
    if (IsFilePort(port)) flags_ |= kMgrFilePort;
    else flags_ &= ~kMgrFilePort;
    if (IsNulPort(port)) flags_ |= kMgrNulPort;
    else flags_ &= ~kMgrNulPort;
}

void CUIProcMgr::LoadImageLists() {
    HMODULE module = Resources().Module();
    UICore::IUICore* core = Core();
    for (int list = 1; list <= 5; ++list) {
        // A copy, because list 3 has no fixed count or first id in the table and gets them at run
        // time.
        ImageListShape shape = kImageListShapes[list - 1];
        if (list == 3) {
            std::vector<DWORD> items;
            LONG first = 0;
            // The number of items of 834 gives the count and attribute "ar" of item 2 the first
            // bitmap id: with 5 items and 3000, five bitmaps from 3000 on. If either is missing,
            // list 3 stays null and the loop goes on.
            if (core == nullptr || !core->GetItemIds(834, items) || items.empty() ||
                !core->GetItemAttributeInt(834, 2, u"ar", &first))
                continue;
            shape.count = int(items.size());
            shape.first = DWORD(first);
        }
        auto images = std::make_unique<CImageList>();
        // Only a loaded list is stored, at index list - 1, so ImageList(4) returns images_[3].
        if (images->Load(module, shape.width, shape.height, shape.count, shape.first)) images_[list - 1] = std::move(images);
    }
}

void CUIProcMgr::LoadFormLibrary() {
    std::u16string library, zvui;
    if (!ModulePathFromIni(FilePaths(), 105, library)) return;
    // This second path is optional: when it is not found, Bind gets null for it.
    ModulePathFromIni(FilePaths(), 101, zvui);
    formDll_ = std::make_unique<CFormDll>();
    if (!formDll_->Bind(library.c_str(), zvui.empty() ? nullptr : zvui.c_str())) {
        formDll_.reset();
        return;
    }
    // Runs after formDll_ is bound, since the search receives the manager and can reach the
    // library through it.
    SearchForm(this);
}

void CUIProcMgr::LoadTonerInterval() {
    UICore::IUICore* core = Core();
    // Both functions must have items, because the stored interval is spread over the two.
    if (!HasFunction(core, 245) || !HasFunction(core, 831)) return;
    const DRIVER_INFO_2W* driver = DriverInfo();
    DDI::CIFAUDF store;
    store.SetNames(printerName_.c_str(), driver != nullptr ? driver->pName : nullptr);
    DWORD interval = 0;
    if (!store.ReadTonerInterval(&interval)) return;
    // This value selects item 1 of 831 and leaves 245 alone. Any other selects item 0 of 831 and
    // serves itself as the item id of 245: a stored 30 selects item 30.
    if (interval == 0xFFFFFFFFu) {
        core->SelectItemById(831, 1, 1, 0);
        return;
    }
    core->SelectItemById(831, 0, 1, 0);
    core->SelectItemById(245, interval, 1, 0);
}

}  // namespace UIProc
