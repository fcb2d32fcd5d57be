// UIProc::CFormDll: the binding of the overlay-form library, the outside
// module that holds the printer's overlay forms.  The driver INI names it
// (file kind 105); it is loaded as code, so only a bare file name is taken,
// from the driver's module folder like every module the INI names.  The
// binding holds only when the library has all nine of its exports; the
// library is freed with the binding.
//
// A library is trusted code: what it throws (a C++ exception) is caught at
// the call and read as a refusal, but a library that crashes brings down its
// caller; no signal handler turns a crash into a value.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/inireader.h"
#include "ui/ddi/dllmodule.h"
#include "ui/ddi/formlib_exports.h"

namespace UIProc {

class CFormDll : public CDllModule {
public:
    // The library's exports, as ui/ddi/formlib_exports.h types them.
    using GetFormListNumFn = PFN_ZVGetFormListNum;
    using GetFormListFn = PFN_ZVGetFormList;
    using SearchFormFn = PFN_ZVSearchForm;
    using SetFormConfirmFn = PFN_ZVSetFormConfirm;
    using SetDevOverlayFn = PFN_ZVSetDevOverlay;
    using DriverFormServiceFn = PFN_ZVDriverFormService;
    using FormDetailsDlgFn = PFN_ZVFormDetailsDlg;
    using CreateFormDlgFn = PFN_ZVCreateFormDlg;
    using EntryFormEditDlgFn = PFN_ZVEntryFormEditDlg;

    // Bytes of one form name in the library's list.
    static constexpr size_t kNameBytes = 25;

    CFormDll() = default;
    ~CFormDll() override;
    CFormDll(const CFormDll&) = delete;
    CFormDll& operator=(const CFormDll&) = delete;

    // Loads the library from a path and binds its nine exports: 1, or 0
    // (with nothing kept) when it cannot be loaded or lacks one.
    // A library is always loaded as code: asData is ignored.
    int Load(const WCHAR* path, int asData = 0) override;
    // Loads the library the INI names as file kind 105: 1, or 0 when the INI
    // names none, names it with a folder, a drive or as "." / "..", or the
    // library cannot be bound.
    int LoadFromIni(CFilePagePath& paths);
    // Loads the library and keeps the path of the UI library (ANSI) that the
    // library is told of: 1, or 0 as Load.
    int Bind(const WCHAR* libraryPath, const WCHAR* zvuiPath);
    // The UI library's path as the library is told it (empty when unknown).
    const std::string& ZvuiPath() const { return zvuiPath_; }
    bool Loaded() const { return module_ != nullptr; }

    struct Form {
        LONG id = 0;
        std::u16string name;  // from the library's ANSI name
    };
    // The library's form list, in its order, up to the first empty name:
    // 1, or 0 when the library is not bound or answers no list.  The window
    // and the current form are handed to the library.
    int FormList(std::vector<Form>& out, HWND window = nullptr, LONG current = 0);

    GetFormListNumFn getFormListNum = nullptr;
    GetFormListFn getFormList = nullptr;
    SearchFormFn searchForm = nullptr;
    SetFormConfirmFn setFormConfirm = nullptr;
    SetDevOverlayFn setDevOverlay = nullptr;
    DriverFormServiceFn driverFormService = nullptr;
    FormDetailsDlgFn formDetailsDlg = nullptr;
    CreateFormDlgFn createFormDlg = nullptr;
    EntryFormEditDlgFn entryFormEditDlg = nullptr;

private:
    void Free();
    std::string zvuiPath_;
};

}  // namespace UIProc
