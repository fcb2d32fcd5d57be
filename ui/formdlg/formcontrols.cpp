/*
 * Draws the picture for the form view dialog, fills the list that sets the current settings
 * against those stored in the chosen forms, and enters the form dialogs' controls in the factory
 * by control id. Both controls take form names, files and the folder from the UI core, reached
 * through their owner's manager. Both split on IsPrinterFormSource: forms on the printer are
 * handled by name, the others by folder and file. The list decides while it initializes whether
 * its dialog stays open at all.
 */
#include "ui/formdlg/formcontrols.h"

#include <memory>
#include <new>

#include "platform/base/dialog_results.h"
#include "platform/gdi/gdi.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/factory.h"
#include "ui/controls/radio.h"
#include "ui/controls/text.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/folderdialog.h"
#include "ui/formdlg/formcreate.h"
#include "ui/formdlg/formdelete.h"
#include "ui/formdlg/formedit.h"
#include "ui/formdlg/formpreset.h"
#include "ui/formdlg/formregister.h"
#include "ui/formdlg/formselect.h"
#include "ui/formdlg/weblogin.h"
#include "ui/forms/formlist.h"
#include "ui/forms/formnames.h"
#include "ui/forms/printerforms.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/waitdialog.h"

namespace UIProc {

namespace {

// Ties the control that opened the view dialog to the functions with that side's form name and
// file name, and to the list in the parent dialog that serves as image holder.
struct ImageAreaRow {
    int32_t opener;
    DWORD nameFunction, fileFunction;
    WORD listControl;
};
// Opener 19026, for example, reads name 633 and file 699 and uses list 19025. An opener without a
// row draws nothing.
constexpr ImageAreaRow kImageAreas[] = {{19021, 632, 698, 19020}, {19026, 633, 699, 19025}};

// A null core gives an empty text, so callers need no check of their own.
std::u16string Text(UICore::IUICore* core, DWORD fid) {
    std::u16string t;
    if (core) core->GetCurrentItemYString(fid, &t, 0);
    return t;
}

// Lets ConfirmRows fetch strings through IFormStrings without knowing the manager. The pointer is
// borrowed, so the manager must outlive this object; with a null manager every lookup returns 0.
class ManagerStrings : public IFormStrings {
public:
    explicit ManagerStrings(CUIProcMgr* manager) : manager_(manager) {}
    int GetString(DWORD id, std::u16string* out) override {
        return manager_ ? manager_->Resources().GetString(id, out) : 0;
    }

private:
    CUIProcMgr* manager_;
};

}  // namespace

// The draw item is ignored: Redraw works from the control's own window, so it does not depend on a
// paint message.
int CEmbedFormVimImageTextArea::Draw(DRAWITEMSTRUCT*) { return Redraw(); }

int CEmbedFormVimImageTextArea::Redraw() {
    auto* view = dynamic_cast<CFormViewDlg*>(owner_);
    if (!view) return 0;
    const ImageAreaRow* row = nullptr;
    for (const ImageAreaRow& r : kImageAreas)
        if (r.opener == view->parameter) row = &r;
    if (!row) return 0;
    // The form lists belong to the dialog that opened this one, so they are looked up in the
    // parent.
    CPsDlgObj* parent = view->FindParentDlg();
    UICore::IUICore* core = view->Manager() ? view->Manager()->Core() : nullptr;
    if (!parent || !core) return 0;
    const std::u16string name = Text(core, row->nameFunction), file = Text(core, row->fileFunction);
    HWND window = GetCtrlHwnd();
    // No form is chosen for this side. The area is painted white so that no earlier picture stays
    // visible, and this comes before the list lookup because it needs no list.
    if (name.empty()) {
        RECT client{};
        GetClientRect(window, &client);
        if (HDC dc = GetDC(window)) {
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            ReleaseDC(window, dc);
        }
        return 1;
    }
    IComCtrl* list = parent->FindControl(row->listControl);
    if (!list) return 0;
    const auto* holder = dynamic_cast<const IFormImageHolder*>(list);
    // A form on the printer has no file path, so null is passed in its place and the last argument
    // tells the viewer which kind it is.
    if (IsPrinterFormSource(core)) {
        ShowFormImage(view->viewer, window, holder, nullptr, true);
        return 1;
    }
    const std::u16string folder = Text(core, 622);
    // Without a folder no path can be built; the area is left as it is and the call still counts
    // as done.
    if (folder.empty()) return 1;
    const std::u16string path = JoinPreviewPath(folder.c_str(), file.c_str());
    ShowFormImage(view->viewer, window, holder, path.c_str(), false);
    return 1;
}

// Both results are reset first, so a side without a form, or an early return, leaves default
// settings and not the caller's old values.
int CEmbedFormCnfListView::ReadFormSettings(FormSettings* front, FormSettings* back) {
    *front = FormSettings();
    *back = FormSettings();
    CUIProcMgr* manager = owner_ ? owner_->Manager() : nullptr;
    UICore::IUICore* core = manager ? manager->Core() : nullptr;
    if (!core) return 0;
    if (!IsPrinterFormSource(core)) {
        const std::u16string folder = Text(core, 622);
        const DWORD files[2] = {698, 699};
        FormSettings* out[2] = {front, back};
        for (int i = 0; i < 2; ++i) {
            const std::u16string file = Text(core, files[i]);
            BYTE block[34] = {};
            // A file that cannot be read leaves its side at the defaults without a message, and
            // the result is still 1. The printer branch below is stricter.
            if (!file.empty() && Forms::ReadFormAttributeBlock(folder.c_str(), file.c_str(), block))
                *out[i] = ReadFormSettingsBlock(block);
        }
        return 1;
    }
    const std::u16string library = FormLibraryPath(manager);
    // This return and the next come before the wait window exists and show no message; only
    // failures inside the loop lead to the message box at the end.
    if (!manager->PrinterInfo() || library.empty()) return 0;
    std::unique_ptr<char[]> printer(Forms::WideToAnsiAlloc(manager->PrinterName().c_str()));
    if (!printer) return 0;
    HWND wait = nullptr;
    bool ok = true;
    const DWORD names[2] = {632, 633};
    FormSettings* out[2] = {front, back};
    for (int i = 0; i < 2; ++i) {
        const std::u16string name = Text(core, names[i]);
        if (name.empty()) continue;
        // Made at the first name found and kept for both sides, so it does not appear when neither
        // side names a form.
        if (!wait) wait = DDI::ShowWaitWindow(manager, kReadingFormsMessage);
        std::vector<Forms::FormListEntry> entries;
        std::unique_ptr<char[]> ansi(Forms::WideToAnsiAlloc(name.c_str()));
        BYTE record[Forms::kFormInfoMax] = {};
        DWORD length = 0;
        if (!ansi || !Forms::GetPrinterFormList(printer.get(), library.c_str(), entries, 0, 0) ||
            !Forms::FindFormInfoByName(ansi.get(), record, &length, entries.data(), int(entries.size()))) {
            ok = false;
            // The loop goes on so that the other side is still read and the wait window is
            // destroyed in one place.
            continue;
        }
        BYTE block[34] = {};
        // The attributes are brought into the same 34-byte block that a form file gives, so one
        // reader serves both sources.
        Forms::CopyFormAttributes(block, record, length);
        *out[i] = ReadFormSettingsBlock(block);
    }
    // Must come before the message box, which would otherwise wait with the reading notice still
    // on screen.
    if (wait) DestroyWindow(wait);
    if (ok) return 1;
    MessageBoxByID(OwnerHwnd(), manager, kFormsUnreadableMessage, kFormsUnreadableCaption, MB_OK);
    return 0;
}

// Works in a fixed order: choose the sides to compare, read their settings, compare, and only then
// build columns and rows. Either early exit ends the dialog before anything is inserted.
int CEmbedFormCnfListView::Initialize() {
    CUIProcMgr* manager = owner_ ? owner_->Manager() : nullptr;
    UICore::IUICore* core = manager ? manager->Core() : nullptr;
    HWND dialog = OwnerHwnd();
    CurrentFormSettings current;
    ReadCurrentSettings(core, &current);
    bool compareFront = true, compareBack = false;
    DWORD backMode = 0;
    // When function 827 is 1, the front is compared whatever 698 holds and the back is left out.
    // Otherwise a side takes part only if its file function has text: 698 set and 699 empty
    // compares the front alone.
    if (!(core && core->GetCurrentItemId(827, &backMode) && backMode == 1)) {
        compareFront = !Text(core, 698).empty();
        compareBack = !Text(core, 699).empty();
    }
    FormSettings front, back;
    if (!ReadFormSettings(&front, &back)) return EndDialog(dialog, IDCANCEL);
    // A side left out gets 0 bits, the same as a side without differences, so the test below needs
    // no further case.
    const DWORD frontBits = compareFront ? CompareSettings(current, front) : 0;
    const DWORD backBits = compareBack ? CompareSettings(current, back) : 0;
    if (frontBits == 0 && backBits == 0) return EndDialog(dialog, IDCANCEL);
    ManagerStrings strings(manager);
    for (int c = 0; c < 4; ++c) {
        std::u16string title;
        strings.GetString(kConfirmColumnTitles[c], &title);
        InsertColumn(c, title.c_str(), kConfirmColumnWidths[c]);
    }
    int index = 0;
    // Cell 0 is the item's own text, so the item must be inserted before cells 1 to 3 can be set.
    // A cell not marked present is skipped and stays empty.
    for (const ConfirmRow& row : ConfirmRows(core, &strings, current, front, frontBits, back, backBits)) {
        InsertItem(index, row.cells[0].c_str());
        for (int c = 1; c < 4; ++c)
            if (row.present[c]) SetItemText(index, c, row.cells[c].c_str());
        ++index;
    }
    return Refresh(1);
}

// Turning the controls off walks the same ids with a null creator. An id added here is therefore
// covered in both directions. The explicit EmbedFormCreator(nullptr) gives both arms of the
// conditional a common type.
void RegisterFormControls(bool on) {
    RegisterEmbedFormCreator(kFormViewImageArea,
                             on ? [](CPsDlgObj* owner, WORD id) -> CComCtrl* {
                                 return new CEmbedFormVimImageTextArea(owner, id);
                             }
                                : EmbedFormCreator(nullptr));
    RegisterEmbedFormCreator(kFormConfirmList, on ? [](CPsDlgObj* owner, WORD id) -> CComCtrl* {
        return new CEmbedFormCnfListView(owner, id);
    }
                                                  : EmbedFormCreator(nullptr));
    // The plain controls of the overlay page and of the creation dialog.
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    for (WORD id : {10611, 19161})
        reg(id, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CCheckBox(o, i); });
    for (WORD id : {10612, 10613, 19159, 19160})
        reg(id, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CRadio(o, i); });
    reg(19163, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CCombo(o, i); });
    reg(19532, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CText(o, i, 0); });
    // The registrars of the single dialogs get the same flag, so one call switches the whole set.
    RegisterLoginControls(on);
    RegisterFormCreateControls(on);
    RegisterFormEditControls(on);
    RegisterFolderDialogControls(on);
    RegisterFormSelectControls(on);
    RegisterFormPresetControls(on);
    RegisterFormRegisterControls(on);
    RegisterFormDeleteControls(on);
}

}  // namespace UIProc
