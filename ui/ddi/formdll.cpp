// UIProc::CFormDll: the overlay-form library's binding.
#include "ui/ddi/formdll.h"

#include <algorithm>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/module/module.h"

namespace UIProc {

namespace {

// The library's form count is a peer's answer: a list longer than this is
// not read.
constexpr LONG kMostForms = 4096;

}  // namespace

CFormDll::~CFormDll() { Free(); }

// The entry pointers lead into the library's code, so they are cleared together with the handle;
// FormList tests its two for null before calling. The path kept by Bind is left alone.
void CFormDll::Free() {
    FreeModule();
    getFormListNum = nullptr;
    getFormList = nullptr;
    searchForm = nullptr;
    setFormConfirm = nullptr;
    setDevOverlay = nullptr;
    driverFormService = nullptr;
    formDetailsDlg = nullptr;
    createFormDlg = nullptr;
    entryFormEditDlg = nullptr;
}

// An earlier binding is dropped first, so a failed load leaves nothing bound. The 0 handed to the
// base picks its LoadLibraryW branch, so the handle belongs to this object alone.
int CFormDll::Load(const WCHAR* path, int /*asData*/) {
    Free();
    if (!CDllModule::Load(path, 0)) return 0;
    static const char* const kNames[] = {"ZVGetFormListNum", "ZVGetFormList",       "ZVFormDetailsDlg",
                                         "ZVCreateFormDlg",  "ZVEntryFormEditDlg",  "ZVDriverFormService",
                                         "ZVSetFormConfirm", "ZVSearchForm",        "ZVSetDevOverlay"};
    // Every name is looked up before a pointer is set, so the binding is whole or absent.
    for (const char* name : kNames)
        if (GetProcAddress(module_, name) == nullptr) {
            Free();
            return 0;
        }
    getFormListNum = reinterpret_cast<GetFormListNumFn>(GetProcAddress(module_, "ZVGetFormListNum"));
    getFormList = reinterpret_cast<GetFormListFn>(GetProcAddress(module_, "ZVGetFormList"));
    searchForm = reinterpret_cast<SearchFormFn>(GetProcAddress(module_, "ZVSearchForm"));
    setFormConfirm = reinterpret_cast<SetFormConfirmFn>(GetProcAddress(module_, "ZVSetFormConfirm"));
    setDevOverlay = reinterpret_cast<SetDevOverlayFn>(GetProcAddress(module_, "ZVSetDevOverlay"));
    driverFormService = reinterpret_cast<DriverFormServiceFn>(GetProcAddress(module_, "ZVDriverFormService"));
    formDetailsDlg = reinterpret_cast<FormDetailsDlgFn>(GetProcAddress(module_, "ZVFormDetailsDlg"));
    createFormDlg = reinterpret_cast<CreateFormDlgFn>(GetProcAddress(module_, "ZVCreateFormDlg"));
    entryFormEditDlg = reinterpret_cast<EntryFormEditDlgFn>(GetProcAddress(module_, "ZVEntryFormEditDlg"));
    return 1;
}

int CFormDll::LoadFromIni(CFilePagePath& paths) {
    std::u16string path;
    if (!ModulePathFromIni(paths, 105, path)) return 0;
    return Load(path.c_str());
}

// When the load fails the kept path is not touched; a null zvuiPath stores an empty one.
int CFormDll::Bind(const WCHAR* libraryPath, const WCHAR* zvuiPath) {
    if (!Load(libraryPath)) return 0;
    zvuiPath_ = zvuiPath != nullptr ? zv::U16ToMb(zvuiPath) : std::string();
    return 1;
}

// The list is emptied first, so each return of 0 leaves it empty.
int CFormDll::FormList(std::vector<Form>& out, HWND window, LONG current) {
    out.clear();
    if (getFormListNum == nullptr || getFormList == nullptr) return 0;
    // What the library throws ends the list, as a refusal does.
    LONG n = 0, count = 0;
    std::vector<LONG> ids;
    std::vector<char> names;
    try {
        n = getFormListNum();
        // Checked before the buffers are sized from it: at most 4096 names of 25 bytes, 102,400
        // bytes.
        if (n <= 0 || n > kMostForms) return 0;
        ids.assign(size_t(n), 0);
        names.assign(size_t(n) * kNameBytes, 0);
        count = n;
        // The range is inclusive: for n = 3 the last index is 2, while count goes in as 3.
        if (getFormList(window, 0, n - 1, current, &count, ids.data(), names.data()) == 0) return 0;
    } catch (...) {
        return 0;
    }
    // The library may shorten the list, never lengthen it.
    count = std::clamp<LONG>(count, 0, n);
    for (LONG i = 0; i < count; ++i) {
        // Names lie at fixed 25-byte steps, so entry 2 starts at byte 50. A name may fill its
        // field with no terminator, hence strnlen.
        const char* raw = names.data() + size_t(i) * kNameBytes;
        const size_t len = strnlen(raw, kNameBytes);
        // The buffer was zeroed, so an entry the library left unfilled also ends the list.
        if (len == 0) break;
        Form f;
        f.id = ids[size_t(i)];
        WCHAR wide[kNameBytes + 1] = {};
        // The length is explicit, so no terminator is counted in w. A failed conversion gives an
        // empty name, and the form keeps its id.
        int w = MultiByteToWideChar(CP_ACP, 0, raw, int(len), wide, int(kNameBytes));
        f.name.assign(wide, wide + std::max(w, 0));
        out.push_back(std::move(f));
    }
    return 1;
}

}  // namespace UIProc
