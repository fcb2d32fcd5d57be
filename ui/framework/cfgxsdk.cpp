// The configuration tools' interface: the handle, its work folder, the
// control and function states and the version strings.
#include "ui/framework/cfgxsdk.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <system_error>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "ui/core/inireader.h"
#include "ui/core/livehandles.h"
#include "ui/core/uicore.h"
#include "ui/framework/modaldlg.h"

namespace UIProc {

namespace fs = std::filesystem;
using UICore::CCoreBaseInfo;

namespace {

// One row per state code. The last two columns are the values for "h" and "i": code 2 gives "l"
// and "m", code 3 gives "m" to both. CfgxElementState must read each row back as the same code.
constexpr CfgxStateRow kStates[] = {
    {1, kPageShown, 0, u"l", u"l"},
    {2, kPageDisabled, 2, u"l", u"m"},
    {3, kPageHidden, 1, u"m", u"m"},
};

// The handles this module handed out and that have not ended.
CLiveHandles<CCfgxApiSubBody>& CfgxHandles() {
    // Made on first use and shared by all calls; it is what decides whether a caller's pointer is
    // still a handle.
    static CLiveHandles<CCfgxApiSubBody> handles;
    return handles;
}

// Reads at most limit characters, so a text without a terminator can't run on. A text of 2000
// characters with limit 1024 gives 1024, which the callers then refuse as too long.
size_t CfgxBoundedLength(const WCHAR* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

bool CfgxEndsInSeparator(const std::u16string& path) {
    return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

// A module name of the INI: one plain file name.
bool IsPlainModuleName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c == u'\\' || c == u'/' || c == u':' || c == 0) return false;
    // Two dots in a row are refused anywhere in the name, so "a..b.dll" fails too.
    return name.find(u"..") == std::u16string::npos;
}

// The folder part of a Windows path, ending in a backslash.
std::u16string CfgxFolderOf(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"\\/");
    // A bare file name has no folder part; TakeIni refuses the empty result.
    if (cut == std::u16string::npos) return {};
    return path.substr(0, cut + 1);
}

// A new folder, owner-only, with a unique name in the user's temporary
// folder; its Windows-form path ending in a backslash, or empty.
std::u16string MakeWorkFolder() {
    WCHAR temp[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, temp) == 0) return {};
    const fs::path base = zv::MapPath(std::u16string_view(temp));
    if (base.empty()) return {};
    std::error_code ec;
    // The error is not looked at here: without the base folder mkdtemp fails and the result is
    // empty.
    fs::create_directories(base, ec);
    std::string pattern = (base / "zvcfgx-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    ::chmod(pattern.c_str(), 0700);
    std::u16string folder = zv::ToWindowsPath(fs::path(pattern));
    if (!CfgxEndsInSeparator(folder)) folder += u'\\';
    return folder;
}

// Ends the manager first, since it was initialized with the INI inside this folder, and then
// deletes the folder. Clearing the name makes a second call do nothing, which matters because the
// destructor calls this again after a failed start.
void RemoveWorkFolder(CCfgxApiSubBody* body) {
    body->manager.reset();
    if (!body->workFolder.empty()) {
        const fs::path host = zv::MapPath(std::u16string_view(body->workFolder));
        std::error_code ec;
        if (!host.empty()) fs::remove_all(host, ec);
        body->workFolder.clear();
    }
}

// Reads a module name of the caller's INI; empty when it is missing, is
// "ERROR" or is not a plain file name.
std::u16string CfgxModuleName(const WCHAR* iniPath, const WCHAR* key) {
    WCHAR value[MAX_PATH + 1] = {};
    // The default "ERROR" makes a missing key and a key set to that word look the same.
    GetPrivateProfileStringW(kDriverIniSection, key, u"ERROR", value, MAX_PATH + 1, iniPath);
    std::u16string name(value);
    if (name == u"ERROR" || !IsPlainModuleName(name)) return {};
    return name;
}

// Makes the work folder with the INI copy rewritten for the handle.  0 or
// kCfgxModelData (and then nothing is left behind).
int TakeIni(CCfgxApiSubBody* body, const WCHAR* iniPath) {
    // Both module names come from the caller's INI and are checked before anything is created, so
    // the early returns leave nothing to remove.
    const std::u16string module = CfgxModuleName(iniPath, u"CFGXSDKSubModule");
    const std::u16string resource = CfgxModuleName(iniPath, u"CFGXSDKSubResource");
    const std::u16string callerFolder = CfgxFolderOf(iniPath);
    const std::u16string path(iniPath);
    // The rest after the folder: "C:\drv\model.ini" splits into "C:\drv\" and "model.ini". The
    // copy keeps that file name.
    const std::u16string fileName = path.substr(callerFolder.size());
    if (module.empty() || resource.empty() || callerFolder.empty() || !IsPlainModuleName(fileName))
        return kCfgxModelData;
    const fs::path source = zv::MapPath(std::u16string_view(path));
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec)) return kCfgxModelData;

    body->workFolder = MakeWorkFolder();
    if (body->workFolder.empty()) return kCfgxModelData;
    body->iniPath = body->workFolder + fileName;
    const fs::path copy = zv::MapPath(std::u16string_view(body->iniPath));
    // The chain stops at the first failure. All three writes go to the copy, so the caller's INI
    // stays as it was; ModuleFolder records the caller's folder because the copy now lies
    // elsewhere.
    const bool ok = !copy.empty() && fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec) &&
                    WritePrivateProfileStringW(kDriverIniSection, u"UserIFModule", module.c_str(),
                                               body->iniPath.c_str()) &&
                    WritePrivateProfileStringW(kDriverIniSection, u"UIResourceModule", resource.c_str(),
                                               body->iniPath.c_str()) &&
                    WritePrivateProfileStringW(kDriverIniSection, u"ModuleFolder", callerFolder.c_str(),
                                               body->iniPath.c_str());
    if (!ok) {
        RemoveWorkFolder(body);
        return kCfgxModelData;
    }
    return kCfgxOk;
}

// Gets the root by a visitor that the core fills in. Null when there is no core, the visit fails
// or it yields no root.
CCoreBaseInfo* CfgxModelRoot(UICore::IUICore* core) {
    CVersionData version;
    if (core == nullptr || !core->VisitRootInfo(&version)) return nullptr;
    return version.root;
}

// Writes "h" and "i" of an element by a state row.
int CfgxWriteStates(CCoreBaseInfo* element, const CfgxStateRow* row) {
    // A null row is accepted and reported here, so callers can pass the result of CfgxStateOf
    // without checking it.
    if (row == nullptr) return kCfgxBadArgument;
    if (!element->SetAttribute(nullptr, u"h", row->shown) || !element->SetAttribute(nullptr, u"i", row->enabled))
        return kCfgxModelData;
    return kCfgxOk;
}

// The order matters: a hidden element has "m" in both attributes, so "h" must be tested before
// "i". An element with neither counts as state 1.
int CfgxElementState(const CCoreBaseInfo* element) {
    if (element->AttributeEquals(u"h", u"m")) return 3;
    if (element->AttributeEquals(u"i", u"m")) return 2;
    return 1;
}

// Carries a state from a control, or from all controls of a dialog, to the bound model functions
// and on into the sub-dialogs those controls open. Dialog and Control call each other, and the set
// of visited dialogs ends the recursion. One object serves one request.
class CFunctionStateWalk {
public:
    CFunctionStateWalk(CUIMgr* manager, int state) : manager_(manager), state_(state) {}

    int Dialog(DWORD dialogId) {
        // A dialog reached again (sub-dialogs may open one another) is done.
        if (!visited_.insert(dialogId).second) return kCfgxOk;
        const ControlTableEntry* table = FindDialogResource(dialogId, manager_);
        if (table == nullptr) return kCfgxOk;
        // The table ends with an entry whose control id is 0. A dialog without a table is no
        // failure.
        for (const ControlTableEntry* entry = table; entry->controlId != 0; ++entry) {
            const DWORD id = entry->controlId;
            // These controls are left out of a walk over their dialog, along with whatever they
            // open. A direct call of Control still handles them.
            if ((dialogId == 1208 && (id == 17111 || id == 17134)) || (dialogId == 1206 && id == 15602)) continue;
            if (const int r = Control(id)) return r;
        }
        return kCfgxOk;
    }

    int Control(DWORD controlId) {
        // Function id 0 means the control is bound to nothing in the model; only its sub-dialogs
        // are then followed.
        const ControlBinding binding = manager_->PageData().GetControlData(controlId);
        if (binding.functionId != 0) {
            auto* core = dynamic_cast<UICore::CUICore*>(manager_->Core());
            if (core == nullptr) return kCfgxModelData;
            const LONG itemValue = LONG(binding.itemValue);
            UICore::CCoreFunction* fn = core->FindFunction(binding.functionId);
            // The state goes to the function as a whole when the binding names no item (a negative
            // value) or the function is not of kind 0. Otherwise it goes to the one item.
            if (itemValue < 0 || fn == nullptr || fn->Kind() != 0) {
                if (fn == nullptr) return kCfgxModelData;
                if (const int r = CfgxWriteStates(fn, CfgxStateOf(state_))) return r;
            } else {
                CCoreBaseInfo* item = core->FindItem(binding.functionId, DWORD(itemValue));
                if (item == nullptr) return kCfgxModelData;
                if (const int r = CfgxWriteStates(item, CfgxStateOf(state_))) return r;
                std::vector<UICore::CCoreItemInfo*> items;
                core->GetItems(binding.functionId, items);
                // The function takes the state only when all its items have it. With three items
                // and two of them hidden, "h" and "i" are removed from the function; once the
                // third is hidden as well, the function gets "m" in both.
                bool same = true;
                for (const UICore::CCoreItemInfo* other : items) same = same && CfgxElementState(other) == state_;
                if (same) {
                    if (const int r = CfgxWriteStates(fn, CfgxStateOf(state_))) return r;
                } else {
                    fn->RemoveAttribute(u"h");
                    fn->RemoveAttribute(u"i");
                }
            }
        }
        // A control can open up to two sub-dialogs here; the second is asked for only when there
        // is a first.
        const WORD first = GetSubDialogID(manager_, controlId, 0);
        if (first != 0) {
            if (const int r = Dialog(first)) return r;
            const WORD second = GetSubDialogID(manager_, controlId, 1);
            if (second != 0 && second != first)
                if (const int r = Dialog(second)) return r;
        }
        return kCfgxOk;
    }

private:
    CUIMgr* manager_;
    int state_;
    std::set<DWORD> visited_;
};

}  // namespace

// Null for a code outside the table, which is how a bad state from the caller is noticed.
const CfgxStateRow* CfgxStateOf(int code) {
    for (const CfgxStateRow& row : kStates)
        if (row.code == code) return &row;
    return nullptr;
}

// Ending the body also deletes its work folder, so each way of dropping it cleans up the disk.
CCfgxApiSubBody::~CCfgxApiSubBody() { RemoveWorkFolder(this); }

// Turns a caller's pointer into a body by way of the register; the calls below treat null as a bad
// argument.
CCfgxApiSubBody* CfgxLiveHandle(void* handle) {
    return CfgxHandles().Find(handle);
}

bool CfgxFolderExists(const WCHAR* folder) {
    if (folder == nullptr || *folder == 0) return false;
    const size_t length = CfgxBoundedLength(folder, 1024);
    // The name must leave room for its terminator within MAX_PATH, so 259 characters is the
    // longest accepted.
    if (length >= MAX_PATH) return false;
    const std::u16string name(folder, length);
    // A trailing separator is refused: "C:\cfg" can pass, "C:\cfg\" can't.
    if (CfgxEndsInSeparator(name)) return false;
    const fs::path host = zv::MapPath(std::u16string_view(name));
    std::error_code ec;
    return !host.empty() && fs::is_directory(host, ec);
}

// Reads the "bg" attribute. On 0 the flags must not be used, and a null function is answered with
// 0 as well.
int CfgxFunctionFlags(CCoreBaseInfo* function, LONG* flags) {
    return function != nullptr && function->GetAttributeInt(nullptr, u"bg", flags) ? 1 : 0;
}

// Makes a handle in fixed steps: check the arguments, copy the INI, start the manager on that
// copy, then register the body. The caller's handle is written only at the very end, so it is
// untouched on failure.
int CfgxInitSub(void** handle, const WCHAR* iniPath, const WCHAR* configFolder) {
    if (handle == nullptr) return kCfgxBadArgument;
    // The unique_ptr holds the body until the release, so each early return frees it and its work
    // folder.
    std::unique_ptr<CCfgxApiSubBody> body(new (std::nothrow) CCfgxApiSubBody());
    if (!body) return kCfgxNoMemory;
    if (iniPath == nullptr || *iniPath == 0 || configFolder == nullptr || *configFolder == 0)
        return kCfgxBadArgument;
    if (!CfgxFolderExists(configFolder)) return kCfgxNoFolder;
    if (CfgxBoundedLength(iniPath, 1024) >= MAX_PATH) return kCfgxModelData;
    if (const int r = TakeIni(body.get(), iniPath)) return r;
    body->manager.reset(new (std::nothrow) CUIMgr(nullptr));
    // A manager that can't be allocated and one that fails to initialize give the same code.
    if (!body->manager || !body->manager->Initialize(nullptr, 0, body->iniPath.c_str(), configFolder, 0, 0)) {
        RemoveWorkFolder(body.get());
        return kCfgxNoMemory;
    }
    body->manager->SetUIMode(2);
    body->configFolder = configFolder;
    // Registered only when complete, so no other call can find a half-made body.
    CfgxHandles().Add(body.get());
    *handle = body.release();
    return kCfgxOk;
}

void CfgxExitSub(void* handle) {
    // Leaving the register comes before the delete. An unknown pointer or a second exit finds no
    // entry and does nothing.
    if (!CfgxHandles().Remove(handle)) return;
    delete static_cast<CCfgxApiSubBody*>(handle);
}

// Answers 3 for hidden, 2 for disabled and 1 for shown, or an error code. Hidden is tested first
// and so wins over disabled.
int CfgxGetControlStateSub(void* handle, int dialogId, int controlId) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (!body->manager) return kCfgxNoManager;
    CUIPageData& page = body->manager->PageData();
    if (page.Root() == nullptr) return kCfgxModelData;
    if (!page.IsVisible(DWORD(dialogId), DWORD(controlId))) return 3;
    // Control id 0 stands for the dialog itself, which has no disabled state; the setter refuses
    // that combination.
    if (controlId != 0 && !page.IsEnabled(DWORD(dialogId), DWORD(controlId))) return 2;
    return 1;
}

// Changes only the page data and leaves the model's functions alone.
int CfgxSetControlStateOnlySub(void* handle, int dialogId, int controlId, int state) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (dialogId <= 0 || controlId < 0) return kCfgxBadArgument;
    if (controlId == 0 && state == 2) return kCfgxDialogDisabled;
    if (!body->manager) return kCfgxNoManager;
    CUIPageData& page = body->manager->PageData();
    if (page.Root() == nullptr) return kCfgxModelData;
    const CfgxStateRow* row = CfgxStateOf(state);
    if (row == nullptr) return kCfgxBadArgument;
    return page.SetState(DWORD(dialogId), DWORD(controlId), row->pageState) ? kCfgxOk : kCfgxNoMemory;
}

// With control id 0 the whole dialog is walked. With a positive one only that control and its
// sub-dialogs are handled, and dialogId plays no part.
int CfgxSetFunctionStateSub(void* handle, int dialogId, int controlId, int state) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (!body->manager) return kCfgxNoManager;
    if (body->manager->PageData().Root() == nullptr || body->manager->IDData() == nullptr) return kCfgxModelData;
    // A new walk for each call, so the set of visited dialogs starts empty.
    CFunctionStateWalk walk(body->manager.get(), state);
    if (controlId <= 0) {
        if (controlId != 0 || dialogId <= 0) return kCfgxBadArgument;
        return walk.Dialog(DWORD(dialogId));
    }
    return walk.Control(DWORD(controlId));
}

// The page state goes first, and its checks also refuse an unknown state or a disabled dialog
// before any function is touched.
int CfgxSetControlStateSub(void* handle, int dialogId, int controlId, int state) {
    const int r = CfgxSetControlStateOnlySub(handle, dialogId, controlId, state);
    if (r != kCfgxOk) return r;
    return CfgxSetFunctionStateSub(handle, dialogId, controlId, state);
}

// Both strings are attributes of the element "V" under "a": index 0 is "ap", index 1 is "y". The
// output is assigned only on success.
int CfgxReadVersion(CCoreBaseInfo* root, int index, std::u16string* out) {
    if (root == nullptr) return kCfgxModelData;
    if (index != 0 && index != 1) return kCfgxBadArgument;
    CCoreBaseInfo* a = root->FindChild(u"a");
    CCoreBaseInfo* v = a != nullptr ? a->FindChild(u"V") : nullptr;
    if (v == nullptr) return kCfgxModelData;
    WCHAR text[kCfgxVersionMax + 1] = {};
    if (!v->GetAttribute(nullptr, index == 0 ? u"ap" : u"y", text, int(kCfgxVersionMax + 1))) return kCfgxModelData;
    *out = text;
    return kCfgxOk;
}

// The counterpart of CfgxReadVersion. It doesn't create "a" or "V" when they are absent, and it
// leaves the length limit to the caller.
int CfgxWriteVersion(CCoreBaseInfo* root, int index, const std::u16string& text) {
    if (root == nullptr) return kCfgxModelData;
    if (index != 0 && index != 1) return kCfgxBadArgument;
    CCoreBaseInfo* a = root->FindChild(u"a");
    if (a == nullptr) return kCfgxModelData;
    CCoreBaseInfo* v = a->FindChild(u"V");
    if (v == nullptr) return kCfgxModelData;
    return v->SetAttribute(nullptr, index == 0 ? u"ap" : u"y", text.c_str()) ? kCfgxOk : kCfgxModelData;
}

int CfgxGetVersionStringSub(void* handle, WCHAR* buffer, int size, int index) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (!body->manager) return kCfgxNoManager;
    CCoreBaseInfo* root = CfgxModelRoot(body->manager->Core());
    if (root == nullptr) return kCfgxModelData;
    std::u16string text;
    if (const int r = CfgxReadVersion(root, index, &text)) return r;
    // The length is returned without the terminator, even when nothing was copied, so a caller can
    // pass a null buffer first to learn the size. A text of 4 characters returns 4 and needs a
    // size of at least 5.
    const int length = int(text.size());
    if (buffer != nullptr && size > length) std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return length;
}

int CfgxSetVersionStringSub(void* handle, const WCHAR* text, int index) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (text == nullptr || *text == 0) return kCfgxBadArgument;
    // The limit is tested before the text is copied; the copy below then takes exactly this many
    // characters.
    const size_t length = CfgxBoundedLength(text, 1024);
    if (length > kCfgxVersionMax) return kCfgxTextTooLong;
    if (!body->manager) return kCfgxNoManager;
    UICore::IUICore* core = body->manager->Core();
    CCoreBaseInfo* root = CfgxModelRoot(core);
    if (root == nullptr) return kCfgxModelData;
    if (index != 0 && index != 1) return kCfgxBadArgument;
    if (root->FindChild(u"a") == nullptr) return kCfgxModelData;
    if (const int r = CfgxWriteVersion(root, index, std::u16string(text, length))) return r;
    // The manager's logical-printer record takes its module name from here.
    core->VisitRootInfo(&body->manager->LogPrinter());
    return kCfgxOk;
}

}  // namespace UIProc
