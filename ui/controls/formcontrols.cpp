/*
 * Lists the forms in a combo and opens the form library's dialogs for the buttons beside it. Each
 * form button takes the same path: find the library entry, collect the printer names, build a
 * request from the current settings, call the dialog with the current form number, then select the
 * number it leaves behind before the base class handles the click. A missing library or entry ends
 * the click with 1 and no change, while unusable names, a failed request or an exception end it
 * with 0.
 */
#include "ui/controls/formcontrols.h"

#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "ui/controls/formrequest.h"
#include "ui/controls/paperbinding.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/formservices.h"
#include "ui/framework/uicoreaccess.h"

namespace UIProc {

namespace {


CFormDll* Library(CPsDlgObj* owner) { return LoadedFormLibrary(owner); }

// A request for one call into the library, freed on every path.
class CRequest {
public:
    explicit CRequest(CUIProcMgr* manager) {
        UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
        if (core == nullptr) return;
        // Byte 0 is filled in before BuildFormRequest, which is handed the same buffer: 1 when 800
        // is at 1, otherwise 2.
        bytes_[0] = GetFunctionValue(core, 800) == 1 ? 1 : 2;
        ok_ = BuildFormRequest(bytes_, manager) != 0;
    }
    // Runs even when no request was built, so FreeFormRequest must accept a buffer that is still
    // all zero.
    ~CRequest() { FreeFormRequest(bytes_); }
    // A copy would hand the same contents to FreeFormRequest a second time.
    CRequest(const CRequest&) = delete;
    CRequest& operator=(const CRequest&) = delete;
    bool ok() const { return ok_; }
    const BYTE* data() const { return bytes_; }

private:
    BYTE bytes_[kFormRequestBytes] = {};
    bool ok_ = false;
};

// The printer's and the port's names (empty without printer information)
// and whether the manager holds printer information.
struct PrinterNames {
    // Separates missing printer information, where the dialogs are still called with empty names,
    // from information whose name is empty, where the click is refused.
    bool known = false;
    std::string printer, port;
};
PrinterNames NamesOf(CUIProcMgr* manager) {
    PrinterNames n;
    const PRINTER_INFO_2W* info = manager != nullptr ? manager->PrinterInfo() : nullptr;
    if (info == nullptr) return n;
    n.known = true;
    if (info->pPrinterName != nullptr) n.printer = zv::U16ToMb(info->pPrinterName);
    if (info->pPortName != nullptr) n.port = zv::U16ToMb(info->pPortName);
    return n;
}

LONG CurrentForm(CUIProcMgr* manager) {
    return manager != nullptr ? LONG(GetFunctionValue(manager->Core(), kFormFunction)) : 0;
}

// A form the library made under a new id: added again unnamed.
int ReAddUnnamed(CUIProcMgr* manager, LONG form) {
    // The old item goes first so that the number is not listed twice. The manager must not be null
    // here.
    if (UICore::CUICore* xml = dynamic_cast<UICore::CUICore*>(manager->Core()))
        xml->RemoveItemById(kFormFunction, DWORD(form), 0);
    return AddFormItem(manager, form, nullptr);
}

}  // namespace

// --- The form combo ------------------------------------------------------------

std::unique_ptr<CUIData> CFormNameCombo::MakeBinding() { return std::make_unique<CUINameRegistData>(); }

int CFormNameCombo::BindItem() {
    const int bound = CCombo::BindItem();
    CUIProcMgr* manager = OwnerManager(owner_);
    if (auto* xml = manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr) {
        // Removing before adding leaves a single empty kNoForm item however often the combo is
        // bound; ShowValue keeps it out of the visible rows.
        xml->RemoveItemById(kFormFunction, kNoForm, 0);
        AddFormItem(manager, LONG(kNoForm), u"");
    }
    return bound;
}

int CFormNameCombo::ShowValue() {
    CUIData* binding = Binding();
    if (binding == nullptr) return 1;
    // The items are refreshed before BoundItems is read, so the rows come from the updated list.
    RefreshFormItems(OwnerManager(owner_), OwnerHwnd());
    HWND combo = GetCtrlHwnd();
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    indexMap_.clear();
    int index = 0, fallback = 0;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        LONG id = 0;
        item->GetId(&id);
        if (DWORD(id) == kNoForm) continue;
        std::u16string text;
        binding->GetItemText(item, &text);
        SendMessageW(combo, CB_INSERTSTRING, WPARAM(index), LPARAM(text.c_str()));
        indexMap_[index] = DWORD(id);
        // The last item numbered below 1 is the fallback. With items 0, 5 and 7, current 7 selects
        // row 2, while a current 9 that is not listed selects row 0.
        if (id < 1) fallback = index;
        // Counts listed rows only, so a skipped item leaves no gap between the combo's rows and
        // indexMap_.
        ++index;
    }
    const DWORD current = CurrentItemId();
    int select = fallback;
    for (const auto& [at, id] : indexMap_)
        if (id == current) select = at;
    SendMessageW(combo, CB_SETCURSEL, WPARAM(select), 0);
    FitDroppedWidth();
    return 1;
}

// --- The form buttons ----------------------------------------------------------

int CFormDetailsButton::MapState(int state) {
    // Answers 0 only while 822 is at 1, whereas CFormSettingButton needs 2 there, so one setting
    // switches between the two buttons.
    if (state != 0) return state;
    return CurrentItemOf(owner_, 822) == 1 ? 0 : 2;
}

int CFormDetailsButton::OnClicked() {
    CFormDll* library = Library(owner_);
    if (library == nullptr || library->formDetailsDlg == nullptr) return 1;
    CUIProcMgr* manager = OwnerManager(owner_);
    const PrinterNames names = NamesOf(manager);
    // This dialog is also given the port, so both names are required when printer information
    // exists.
    if (names.known && (names.printer.empty() || names.port.empty())) return 0;
    CRequest request(manager);
    if (!request.ok()) return 0;
    // The mask clears bits 11 and 12: 0x1FFF becomes 0x07FF. The manager can be used without a
    // test because a request is only ok when there is one.
    const WORD option = CurrentItemOf(owner_, 834) == 2 ? 0 : WORD(manager->FormOption() & 0xE7FF);
    LONG form = CurrentForm(manager);
    LONG answer = 0;
    // An exception from the library must not leave the click handler; the selection then stays as
    // it was and the request is still freed.
    try {
        answer = library->formDetailsDlg(OwnerHwnd(), request.data(), option, names.printer.c_str(),
                                         library->ZvuiPath().c_str(), names.port.c_str(), &form, 0);
    } catch (...) {
        return 0;
    }
    if (answer == 0) return CButton::OnClicked();
    // A negative number marks a form that has to be listed again before it can be selected. The
    // search runs last, on the new selection.
    if (form < 0 && !ReAddUnnamed(manager, form)) return 0;
    SelectForm(manager, form);
    SearchForm(manager);
    return CButton::OnClicked();
}

int CFormSettingButton::MapState(int state) {
    // The template's answer counts only when it hides the button; otherwise 822 alone decides.
    const int shown = CFormCreateCtrlTmpl<CButton>::MapState(state);
    if (shown == kStateHidden || state == kStateHidden) return kStateHidden;
    return CurrentItemOf(owner_, 822) == 2 ? 0 : 2;
}

int CFormSettingButton::OnClicked() {
    CFormDll* library = Library(owner_);
    if (library == nullptr || library->createFormDlg == nullptr) return 1;
    CUIProcMgr* manager = OwnerManager(owner_);
    const PrinterNames names = NamesOf(manager);
    if (names.known && names.printer.empty()) return 0;
    CRequest request(manager);
    if (!request.ok()) return 0;
    LONG form = CurrentForm(manager), out = 0, inOut = 0;
    LONG answer = 0;
    try {
        answer = library->createFormDlg(OwnerHwnd(), request.data(), names.printer.c_str(),
                                        library->ZvuiPath().c_str(), &form, &out, &inOut, 0);
    } catch (...) {
        return 0;
    }
    if (answer != 0) {
        // Unlike the details dialog, any accepted form is listed again here, whatever its sign.
        if (!ReAddUnnamed(manager, form)) return 0;
        SelectForm(manager, form);
    }
    return CButton::OnClicked();
}

int CFormEditButton::OnClicked() {
    CFormDll* library = Library(owner_);
    if (library == nullptr || library->entryFormEditDlg == nullptr) return 1;
    CUIProcMgr* manager = OwnerManager(owner_);
    const PrinterNames names = NamesOf(manager);
    if (names.known && names.printer.empty()) return 0;
    CRequest request(manager);
    if (!request.ok()) return 0;
    LONG form = CurrentForm(manager);
    try {
        library->entryFormEditDlg(OwnerHwnd(), request.data(), names.printer.c_str(), library->ZvuiPath().c_str(),
                                  &form, 0);
    } catch (...) {
        return 0;
    }
    // The dialog's answer is not looked at: the number in form is selected either way, and it is
    // still the current form if the library left it alone.
    SelectForm(manager, form);
    return CButton::OnClicked();
}

int CDecorOKButton::OnClicked() {
    // With a library loaded and 511 at 1, the form must be confirmed with 1 before the base class
    // sees the click. Without a library the confirmation is skipped.
    if (Library(owner_) != nullptr && CurrentItemOf(owner_, 511) == 1 &&
        SetFormConfirm(OwnerManager(owner_), OwnerHwnd()) != 1)
        return 0;
    return COKButton::OnClicked();
}

}  // namespace UIProc
