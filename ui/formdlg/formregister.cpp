/*
 * Lets the user pick form files from a folder and sends them to the printer, one job for each
 * selected row. The dialog object holds the shared state: the form list, its count, and
 * registerValue, which marks that the list box must be refilled. Browsing to another folder drops
 * the old form list, asks for a new one and sets the mark before refreshing; the list control then
 * fills its rows and clears the mark. Row numbers double as indexes into the form list, so both
 * must keep the same order.
 */
#include "ui/formdlg/formregister.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/base/memory.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "ui/controls/factory.h"
#include "ui/formdlg/formcreate.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/formjobs.h"
#include "ui/formdlg/formpreset.h"
#include "ui/formdlg/formregjobs.h"
#include "ui/forms/formfolder.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// Null for any other kind of owner, so callers test the result first.
CEmbedFormRegDlg* RegDialog(CPsDlgObj* owner) { return dynamic_cast<CEmbedFormRegDlg*>(owner); }

std::u16string FolderText(UICore::IUICore* core) {
    std::u16string text;
    // A null core and a failed read both give an empty text, so the browse button can compare
    // folders without handling errors apart.
    if (core && !core->GetCurrentItemYString(628, &text, 0)) text.clear();
    return text;
}

HWND FormList(CPsDlgObj* owner) { return owner ? GetDlgItem(owner->GetHwnd(), kRegFormList) : nullptr; }

}  // namespace

int CEmbedFormRegFormTextArea::ShowValue() {
    CEmbedFormRegDlg* dialog = RegDialog(owner_);
    if (!dialog) return 0;
    dialog->EnsureFormList();
    // Without the mark the rows are left alone. A refill empties the list box and with it the
    // user's selection and caret, and OnSelChange asks for a refresh after every change.
    if (!dialog->registerValue) return 1;
    Send(LB_RESETCONTENT, 0, 0);
    for (DWORD i = 0; dialog->formList && i < dialog->formCount; ++i) {
        std::u16string name = EntryName(dialog->formList[i]);
        // Only the row text is cut; the entry in formList keeps its full name.
        if (name.size() > 25) name.resize(25);
        AddString(name);
    }
    dialog->registerValue = 0;
    return 1;
}

int CEmbedFormRegFormTextArea::OnSelChange() {
    CEmbedFormRegDlg* dialog = RegDialog(owner_);
    if (!dialog) return 0;
    // Several rows may be selected at once, so the caret decides which form is described. A
    // negative caret leaves the information fields as they are.
    const LRESULT caret = Send(LB_GETCARETINDEX, 0, 0);
    if (!dialog->EnsureFormList()) return 1;
    if (caret >= 0) dialog->ShowFormInfo(DWORD(caret));
    return dialog->RefreshAll(1);
}

// Creating the button sets function 628 to the form data folder, replacing whatever folder the
// core held before. Without a manager or a core nothing is set.
CEmbedFormRegBrowseButton::CEmbedFormRegBrowseButton(CPsDlgObj* owner, int controlId) : CButton(owner, controlId) {
    UICore::IUICore* core = owner && owner->Manager() ? owner->Manager()->Core() : nullptr;
    if (!core) return;
    WCHAR folder[Forms::kMaxPath] = {};
    Forms::GetFormDataFolder(folder);
    core->SetCurrentItemText(628, folder);
}

int CEmbedFormRegBrowseButton::OnClicked() {
    CEmbedFormRegDlg* dialog = RegDialog(owner_);
    if (!dialog) return 0;
    // Kept to tell whether the sub-dialog really changed the folder; if it did not, the list, the
    // selection and the information stay.
    const std::u16string before = FolderText(dialog->Core());
    if (!RunSubDialog(1, nullptr, 0, 0, nullptr)) return 0;
    if (FolderText(dialog->Core()) != before) {
        dialog->ClearFormInfo();
        // Pointer and count are reset after the free so that nothing reads the released block.
        // registerValue has to be set before RefreshAll, or ShowValue would leave the old folder's
        // rows in the box.
        if (dialog->formList) GlobalFree(dialog->formList);
        dialog->formList = nullptr;
        dialog->formCount = 0;
        dialog->EnsureFormList();
        dialog->registerValue = 1;
        dialog->RefreshAll(1);
    }
    return CButton::OnClicked();
}

// A failed count is LB_ERR, which is negative, so it gives state 2 just as an empty list does.
int CEmbedFormRegSelectAllButton::MapState(int state) {
    HWND list = FormList(owner_);
    return !list || SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0 ? 2 : state;
}

int CEmbedFormRegSelectAllButton::OnClicked() {
    HWND list = FormList(owner_);
    if (!list) return 0;
    // Index -1 in LB_SETSEL selects every row. The caret is saved and put back so that it stays on
    // the form described in the information fields.
    const LRESULT caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
    SendMessageW(list, LB_SETSEL, TRUE, -1);
    SendMessageW(list, LB_SETCARETINDEX, WPARAM(caret), 0);
    SetFocus(list);
    return owner_->RefreshAll(1);
}

// LB_GETSELCOUNT answers LB_ERR for a single-selection list, which gives state 2 like an empty
// selection.
int CEmbedFormRegRegisterButton::MapState(int state) {
    HWND list = FormList(owner_);
    return !list || SendMessageW(list, LB_GETSELCOUNT, 0, 0) <= 0 ? 2 : state;
}

int CEmbedFormRegRegisterButton::OnClicked() {
    CEmbedFormRegDlg* dialog = RegDialog(owner_);
    HWND list = FormList(owner_);
    if (!dialog || !list) return 1;
    const LRESULT n = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (n <= 0) return 1;
    if (MessageBoxByID(dialog->GetHwnd(), dialog->Manager(), kRegisterQuestion, kFormMessageCaption, MB_ICONWARNING | MB_YESNO) !=
        IDYES)
        return 1;
    std::vector<int> selected(size_t(n), 0);
    // The list box returns how many indexes it wrote. Cutting the vector to that number keeps
    // unused zeros from being taken for row 0; an error of -1 becomes 0 and sends no job.
    const LRESULT got = SendMessageW(list, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(selected.data()));
    selected.resize(size_t(std::max<LRESULT>(got, 0)));
    for (int index : selected) {
        // Each row is a job of its own, so forms before a failed one have already been sent and
        // stay sent.
        if (PrintFormRegistrationJob(this, DWORD(index))) continue;
        // The forms after it are not tried; the user learns which one failed.
        const std::u16string name =
            dialog->formList && DWORD(index) < dialog->formCount ? EntryName(dialog->formList[index]) : u"";
        ShowFormFailure(dialog, kRegisterFailed, name);
        break;
    }
    return 1;
}

int CEmbedFormRegPrintListButton::OnClicked() {
    CPsDlgObj* dialog = owner_;
    CUIProcMgr* manager = dialog ? dialog->Manager() : nullptr;
    // The job is addressed by printer name, so without one, or without printer information,
    // nothing is asked or sent.
    if (!manager || !manager->PrinterInfo() || manager->PrinterName().empty()) return 0;
    if (MessageBoxByID(dialog->GetHwnd(), manager, kOverlayListQuestion, kFormMessageCaption, MB_ICONWARNING | MB_YESNO) != IDYES)
        return 1;
    std::u16string document;
    manager->Resources().GetString(kFormListDocumentString, &document);
    const std::string job = FormOverlayListJob();
    PrintRawData(manager->PrinterName().c_str(), document.c_str(), reinterpret_cast<const BYTE*>(job.data()),
                 DWORD(job.size()));
    return 1;
}

// With `on` false each of the five ids gets a null creator instead.
void RegisterFormRegisterControls(bool on) {
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    reg(kRegFormList, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRegFormTextArea(o, id); });
    reg(kRegPrintListButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRegPrintListButton(o, id); });
    reg(kRegBrowseButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRegBrowseButton(o, id); });
    reg(kRegSelectAllButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRegSelectAllButton(o, id); });
    reg(kRegRegisterButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRegRegisterButton(o, id); });
}

}  // namespace UIProc
