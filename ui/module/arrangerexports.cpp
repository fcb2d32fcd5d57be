/*
 * Both Init functions build an object, enter its address in one locked table under a kind and give
 * the address out as an opaque handle; later calls turn it back into an object when the table
 * holds it under the kind they expect. A resource handle joins two string sources: the arranger's
 * texts come first and may point on to the driver's. A dialog handle keeps its settings between
 * calls, so a caller opens it, shows dialogs and then reads the DEVMODE from the same handle.
 */
#include "ui/module/arrangerexports.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/base/endian.h"
#include "platform/com/com.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/datamgr/datamgr.h"
#include "ui/ddi/xmltostl.h"
#include "ui/framework/helpfiles.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

// The base class reads the attribute, then the prefix decides: "##12" becomes string 12 of the
// arranger, while "#12" and plain text go back to the base class with the caller's resource. A
// missing arranger string gives an empty text and still 1, so the attribute counts as read.
int COrleskDlgTmpl::ReadAttrText(const WCHAR* name, CUIPageResource* resource, std::u16string* out,
                                 LANGID language) {
    if (out == nullptr) return 0;
    // The attribute as it stands (no resource: a "#" text is not looked up).
    std::u16string raw;
    if (!CConvDlgTmpl::ReadAttrText(name, nullptr, &raw, language)) return 0;
    if (raw.size() >= 2 && raw[0] == u'#' && raw[1] == u'#' && arranger_ != nullptr) {
        const DWORD id = CXmlToSTL::ParseNumber(raw.substr(2));
        std::u16string text;
        const LANGID l = language != 0 ? language : arranger_->GetLangID();
        *out = arranger_->GetString(id, &text, l) ? text : std::u16string();
        return 1;
    }
    return CConvDlgTmpl::ReadAttrText(name, resource, out, language);
}

// The templates hold a bare pointer to the arranger strings, so they go first. Left to the
// members' own destruction, all three would be destroyed after CoUninitialize.
COrleskResMgr::~COrleskResMgr() {
    templates_.reset();
    arranger_.reset();
    driver_.reset();
    if (com_) CoUninitialize();
}

int COrleskResMgr::Initialize(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* dataFile) {
    if (printerName == nullptr || driverName == nullptr || dataFile == nullptr) return 0;
    // Recorded so that the destructor balances just a CoInitialize that succeeded, which includes
    // S_FALSE on a thread already initialized. A failure here does not stop the setup.
    com_ = SUCCEEDED(CoInitialize(nullptr));
    DDI::CIFAUDF settings;
    const LANGID language = static_cast<LANGID>(settings.ReadUserLangID(driverName, printerName));

    CFilePagePath paths;
    paths.BindPrinter(printerName, dataFile);
    WCHAR path[2 * MAX_PATH] = {};
    // The path buffer is shared by the lookups, so it is emptied before each one; null means that
    // no path was found.
    auto resourceOf = [&](int kind) -> std::unique_ptr<CUIPageResource> {
        path[0] = 0;
        if (!paths.GetFilePath(kind, path, 2 * MAX_PATH, 1, 0) || path[0] == 0) return nullptr;
        auto r = std::make_unique<CUIPageResource>();
        r->SetStringXmlPath(path);
        if (language != 0) r->SetLanguage(language);
        return r;
    };
    driver_ = resourceOf(kFileKindStringData);
    arranger_ = resourceOf(kFileKindStringDataZVMI);
    if (!driver_ || !arranger_) return 0;

    templates_ = std::make_unique<COrleskDlgTmpl>();
    templates_->SetArrangerStrings(arranger_.get());
    if (!templates_->SetSource(printerName, dataFile, nullptr, arranger_->GetLangID())) return 0;

    // The help path: the arranger's help file from its cabinet when the INI
    // names one that is there, else the arranger's help file of the INI.
    WCHAR cabinet[MAX_PATH] = {};
    WCHAR folder[MAX_PATH] = {};
    if (paths.GetFilePath(kFileKindHelpCabZVMI, cabinet, MAX_PATH, 0, 0) && cabinet[0] != 0 &&
        paths.GetFilePath(kFileKindHelpCabZVMI, path, 2 * MAX_PATH, 1, 0) &&
        GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES &&
        paths.GetFolder(kFileKindHelpCabZVMI, folder, MAX_PATH)) {
        std::u16string extracted;
        // Once the cabinet is known to exist, a failed extraction fails the whole setup; it does
        // not fall back to the plain help file.
        if (!ExtractHelpFile(driverName, folder, cabinet, driver_->GetLangID(), 1, &extracted)) return 0;
        help_ = extracted;
        return 1;
    }
    path[0] = 0;
    if (!paths.GetFilePath(kFileKindPreviewJobEditHelp, path, 2 * MAX_PATH, 1, 0) || path[0] == 0) return 0;
    help_ = path;
    return 1;
}

// A text such as "#120" is replaced by string 120 of the driver, which is taken as it is and not
// followed further. A missing string gives an empty text, not null. The pointer stays good until
// the next GetString or GetDynamicData on this object, as both reuse result_.
const WCHAR* COrleskResMgr::GetString(UINT id) {
    result_.clear();
    if (!driver_ || !arranger_) return result_.c_str();
    std::u16string text;
    if (!arranger_->GetString(id, &text)) return result_.c_str();
    if (!text.empty() && text[0] == u'#') {
        std::u16string driverText;
        if (!driver_->GetString(CXmlToSTL::ParseNumber(text.substr(1)), &driverText)) return result_.c_str();
        text = std::move(driverText);
    }
    result_ = std::move(text);
    return result_.c_str();
}

const WCHAR* COrleskResMgr::GetDynamicData(UINT id) {
    result_.clear();
    if (!driver_ || !arranger_) return result_.c_str();
    std::u16string text;
    if (arranger_->GetDynamicData(id, &text, driver_->GetLangID())) result_ = std::move(text);
    return result_.c_str();
}

const void* COrleskResMgr::GetDlgTemplate(UINT id) {
    if (!templates_ || !driver_) return nullptr;
    const BYTE* block = nullptr;
    // The high word of the id is dropped: 0x10065 asks for template 0x65. The driver resource goes
    // along for the "#n" texts; the templates already hold the arranger strings for "##n".
    if (!templates_->GetDlgTemplate(driver_.get(), id & 0xFFFF, &block)) return nullptr;
    return block;
}

}  // namespace UIProc

namespace DDI {

namespace {

using UIProc::COrleskResMgr;
using UIProc::CUIProcMgr;

// A handle is a bare void pointer, so the kind stored with it is what makes the cast back, and the
// delete, use the right class.
enum class HandleKind { Resource, Dialog };

// The live handles handed to the arranger, by kind.
std::mutex& HandleLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<void*, HandleKind>& Handles() {
    static std::unordered_map<void*, HandleKind> table;
    return table;
}
void Register(void* h, HandleKind k) {
    std::lock_guard<std::mutex> lock(HandleLock());
    Handles()[h] = k;
}
bool IsLive(void* h, HandleKind k) {
    if (h == nullptr) return false;
    // The address is compared and not followed, so a pointer to a destroyed object can be asked
    // about. The lock covers the table, not the object: a handle must not be closed while another
    // call still uses it.
    std::lock_guard<std::mutex> lock(HandleLock());
    auto it = Handles().find(h);
    return it != Handles().end() && it->second == k;
}
COrleskResMgr* Resource(void* h) { return IsLive(h, HandleKind::Resource) ? static_cast<COrleskResMgr*>(h) : nullptr; }
CUIProcMgr* Dialog(void* h) { return IsLive(h, HandleKind::Dialog) ? static_cast<CUIProcMgr*>(h) : nullptr; }

// Writes the UI core's DEVMODE into out (7,000 bytes); 1 when written.
int WriteDevmode(UIProc::CDataMgr& data, void* out) {
    UICore::IUICore* core = data.Core();
    if (core == nullptr) return 0;
    return data.DevmodeConverter().GetDEVMODE(static_cast<BYTE*>(out), core, 0) ? 1 : 0;
}

}  // namespace

void* ZVMIResourceInit(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* dataFile) {
    try {
        auto handle = std::unique_ptr<COrleskResMgr>(new (std::nothrow) COrleskResMgr);
        if (!handle || !handle->Initialize(printerName, driverName, dataFile)) return nullptr;
        // Registered while the smart pointer still owns the object: if the table cannot grow, the
        // exception frees the object and the caller gets null.
        Register(handle.get(), HandleKind::Resource);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

const void* ZVMIGetDlgTemplate(void* handle, UINT id) {
    try {
        COrleskResMgr* r = Resource(handle);
        return r != nullptr ? r->GetDlgTemplate(id) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

const WCHAR* ZVMIGetString(void* handle, UINT id) {
    try {
        COrleskResMgr* r = Resource(handle);
        return r != nullptr ? r->GetString(id) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

const WCHAR* ZVMIGetDynamicData(void* handle, UINT id) {
    try {
        COrleskResMgr* r = Resource(handle);
        return r != nullptr ? r->GetDynamicData(id) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

const WCHAR* ZVMIGetHelpPath(void* handle) {
    COrleskResMgr* r = Resource(handle);
    return r != nullptr ? r->HelpPath() : nullptr;
}

void ZVMIResourceExit(void* handle) {
    if (handle == nullptr) return;
    HandleKind kind;
    {
        // The entry is taken out under the lock and the object deleted afterwards, so of two calls
        // closing the same handle just one finds the entry and deletes.
        std::lock_guard<std::mutex> lock(HandleLock());
        auto it = Handles().find(handle);
        if (it == Handles().end()) return;
        kind = it->second;
        Handles().erase(it);
    }
    try {
        if (kind == HandleKind::Resource)
            delete static_cast<COrleskResMgr*>(handle);
        else
            delete static_cast<CUIProcMgr*>(handle);
    } catch (...) {
    }
}

void* ExternalDlgInit(const WCHAR* printerName, HANDLE printer, const DEVMODEW* devmode, BOOL inspection) {
    if (printer == nullptr) return nullptr;
    try {
        auto manager = std::unique_ptr<CUIProcMgr>(new (std::nothrow) CUIProcMgr(printerName, printer, 0, 0));
        if (!manager || !manager->Initialize(devmode, 1)) return nullptr;
        if (inspection) manager->SetUIMode(2);
        UICore::IUICore* core = manager->Core();
        if (core == nullptr) return nullptr;
        // Done after Initialize, so the selection lies on top of the passed DEVMODE, and before
        // the handle goes out. The result is not looked at.
        core->SelectItemById(586, 1, 1, 0);
        Register(manager.get(), HandleKind::Dialog);
        return manager.release();
    } catch (...) {
        return nullptr;
    }
}

// IDCANCEL also stands for a dead handle, a dialog that could not be made and an exception, so the
// caller cannot tell these from the user's cancel. The manager outlives the dialog, and
// ExternalDlgGetDevmode reads from it.
int ExternalDlgShow(void* handle, HWND parent, int templateId) {
    try {
        CUIProcMgr* manager = Dialog(handle);
        if (manager == nullptr) return IDCANCEL;
        std::unique_ptr<UIProc::CPsDlgObj> dialog(
            UIProc::CreateModalDialog(manager, static_cast<WORD>(templateId), 0, 0));
        if (!dialog) return IDCANCEL;
        return static_cast<int>(dialog->DoModal(parent));
    } catch (...) {
        return IDCANCEL;
    }
}

int ExternalDlgGetDevmode(void* handle, void* devmode) {
    try {
        CUIProcMgr* manager = Dialog(handle);
        if (manager == nullptr || devmode == nullptr) return 0;
        if (!WriteDevmode(*manager, devmode)) return 0;
        auto* b = static_cast<uint8_t*>(devmode);
        // The flags are changed in place in the finished DEVMODE; bits outside the mask stay.
        // ValidateZVMIPrint leaves them as the converter wrote them.
        zv::le::put32(b, DriverDevmode::kJobFlags,
                      zv::le::get32(b, DriverDevmode::kJobFlags) & ~DriverDevmode::kHandedOutClearedJobFlags);
        return 1;
    } catch (...) {
        return 0;
    }
}

BOOL ValidateZVMIPrint(HANDLE printer, const DEVMODEW* devmodeIn, void* devmodeOut, int callType) {
    if (printer == nullptr || devmodeOut == nullptr) return FALSE;
    try {
        // The data manager lives for this call alone; no handle is registered, so there is nothing
        // to close.
        UIProc::CDataMgr data;
        if (!data.Initialize(printer, devmodeIn, callType, 0)) return FALSE;
        return WriteDevmode(data, devmodeOut) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace DDI
