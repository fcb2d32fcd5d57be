/*
 * Deletes forms from the printer, prints or previews a sample of one, and offers a list to pick
 * names from. The names travel as one blank-separated text in function 626: the name edit and the
 * OK button of the list dialog write it, and the delete, sample and preview buttons read it.
 * Delete works through all the names, or clears everything when the target function is 1, while
 * sample and preview take the first name only. After acting, the buttons refresh the whole dialog
 * so that the control states follow the functions.
 */
#include "ui/formdlg/formdelete.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/base/dialog_results.h"
#include "platform/gdi/gdi.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "ui/controls/factory.h"
#include "ui/controls/uidata.h"
#include "ui/formdlg/formcreate.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/formjobs.h"
#include "ui/formdlg/formpreset.h"
#include "ui/formdlg/formregjobs.h"
#include "ui/formdlg/weblogin.h"
#include "ui/forms/formlist.h"
#include "ui/forms/formnames.h"
#include "ui/forms/printerforms.h"
#include "ui/forms/webfile.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

// Only space and tab separate names; a line break would count as part of one.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The names text of 626; false when the function has no current item.
bool NamesText(UICore::IUICore* core, std::u16string* text) {
    DWORD item = 0;
    text->clear();
    if (!core || !core->GetCurrentItemId(kFunctionDeleteNames, &item)) return false;
    // A failed read counts as an empty text and still returns true. Callers can so tell "no
    // current item" (false) from "no names entered" (true and empty).
    if (!core->GetCurrentItemYString(kFunctionDeleteNames, text, 0)) text->clear();
    return true;
}

// The job colour of the DEVMODE made from the UI core now: the DEVMODE's
// dmColor (1 monochrome, 2 colour) in the jobs' own values (1 colour, 2
// monochrome); 0 when no DEVMODE can be made.
BYTE JobColour(CUIProcMgr* manager, UICore::IUICore* core) {
    // The buffer has the driver's full size. The public DEVMODEW lies at its start, so the field's
    // standard offset applies.
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    if (!manager->DevmodeConverter().GetDEVMODE(devmode.data(), core, 0)) return 0;
    short dmColor = 0;
    // Copied bytewise because the buffer is plain bytes and not a DEVMODEW object.
    std::memcpy(&dmColor, devmode.data() + offsetof(DEVMODEW, dmColor), sizeof dmColor);
    return DeleteJobColourOf(short(dmColor & 0xFF));
}

// What the sample and preview buttons need: the printer's name and the
// status utility's library.
struct PrinterSide {
    // Manager and core are borrowed from the owner dialog and are not freed here.
    CUIProcMgr* manager = nullptr;
    UICore::IUICore* core = nullptr;
    std::string printer;
    std::u16string library;
};
// The fields are filled while the checks run, so after a false result the structure may be half
// filled and must not be used. The printer name is converted to ANSI because the form functions
// take char strings.
bool GetPrinterSide(CPsDlgObj* owner, PrinterSide* side) {
    side->manager = owner ? owner->Manager() : nullptr;
    side->core = DialogCore(owner);
    if (!side->manager || !side->core || !side->manager->PrinterInfo() || side->manager->PrinterName().empty() ||
        !StatusUtilityLibrary(side->manager, &side->library))
        return false;
    side->printer = AnsiText(side->manager->PrinterName());
    return true;
}

// Shared by the sample and preview buttons. State 0 needs both a name and target 2; either one
// missing gives 2, and no current item gives 1.
int SampleState(CPsDlgObj* owner) {
    UICore::IUICore* core = DialogCore(owner);
    std::u16string text;
    if (!NamesText(core, &text)) return 1;
    return !text.empty() && GetFunctionValue(core, kFunctionDeleteTarget) == 2 ? 0 : 2;
}

}  // namespace

// Runs of blanks, also at the start or end, produce no empty names: " A1  B2 " gives "A1" and
// "B2".
std::vector<std::string> SplitFormNames(const std::string& text) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        // After trailing blanks both positions are at the end of the text, and nothing is added.
        if (i > start) names.push_back(text.substr(start, i - start));
    }
    return names;
}

// Stops at the first blank and skips none before it: "A1 B2" gives "A1", while a text that starts
// with a blank gives an empty name.
std::string FirstFormName(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    return text.substr(0, i);
}

int CEmbedFormRmvBrowseButton::OnClicked() {
    // When the sub-dialog does not report success, the base class's click handling is left out.
    if (!RunSubDialog(1, nullptr, 0, 0, nullptr)) return 0;
    return CButton::OnClicked();
}

int CEmbedFormRmvNameText::ShowValue() {
    // Set while OnChange refreshes the dialog. Writing the text back then would disturb the user's
    // typing and could raise another change.
    if (busy_) return 1;
    std::u16string text;
    // The result can be ignored because the text is cleared in every case; without a current item
    // the edit simply becomes empty.
    NamesText(DialogCore(owner_), &text);
    SetWindowTextW(GetCtrlHwnd(), text.c_str());
    return 1;
}

int CEmbedFormRmvNameText::OnChange() {
    UICore::IUICore* core = DialogCore(owner_);
    std::u16string ignored;
    if (!Binding() || !NamesText(core, &ignored)) return 0;
    HWND edit = GetCtrlHwnd();
    const int n = GetWindowTextLengthW(edit);
    // One unit more than the length leaves room for the NUL: for "A1", n is 2, the buffer holds 3,
    // and the text is cut back to the 2 characters received.
    std::u16string text(size_t(std::max(n, 0)) + 1, u'\0');
    const int got = GetWindowTextW(edit, text.data(), n + 1);
    text.resize(size_t(std::max(got, 0)));
    core->SetCurrentItemText(kFunctionDeleteNames, text.c_str());
    // The text must be in the core before the refresh, since the buttons take their state from it.
    // busy_ covers exactly this call and must be cleared afterwards, or the edit would stop
    // showing new values.
    busy_ = 1;
    owner_->RefreshAll(1);
    busy_ = 0;
    return 1;
}

// Unlike the sample and preview buttons, target 1 is enough here without a name, because it
// deletes all forms.
int CEmbedFormRmvDeleteButton::MapState(int) {
    UICore::IUICore* core = DialogCore(owner_);
    std::u16string text;
    if (!NamesText(core, &text)) return 1;
    return !text.empty() || GetFunctionValue(core, kFunctionDeleteTarget) == 1 ? 0 : 2;
}

int CEmbedFormRmvDeleteButton::OnClicked() {
    CUIProcMgr* manager = owner_ ? owner_->Manager() : nullptr;
    UICore::IUICore* core = DialogCore(owner_);
    if (!manager || !core) return 0;
    // Read once before the question, so all jobs of this click use the same colour.
    const BYTE colour = JobColour(manager, core);
    if (MessageBoxByID(owner_->GetHwnd(), manager, kDeleteQuestion, kFormMessageCaption, MB_ICONWARNING | MB_YESNO) != IDYES)
        return 1;
    std::u16string text;
    if (!NamesText(core, &text)) return 0;
    if (GetFunctionValue(core, kFunctionDeleteTarget) == 1) {
        // A null name stands for all forms, and a failure is reported with "*" in place of a name.
        if (!SendFormDeleteJob(this, nullptr, colour)) ShowFormFailure(owner_, kDeleteFailed, u"*");
    } else {
        // Invalid names are passed over without a message. For "A1 B2 C3" with B2's job failing,
        // A1's has already been sent and C3's is not tried.
        for (const std::string& name : SplitFormNames(AnsiText(text))) {
            if (!Forms::IsValidFormName(name.c_str())) continue;
            if (SendFormDeleteJob(this, name.c_str(), colour)) continue;
            // The walk ends here; the user learns which form is left.
            ShowFormFailure(owner_, kDeleteFailed, WideText(name.c_str()));
            break;
        }
    }
    // Reached after a failure as well, so the dialog is refreshed either way.
    return owner_->RefreshAll(1);
}

int CEmbedFormRmvPrintSampleButton::MapState(int) { return SampleState(owner_); }

int CEmbedFormRmvPrintSampleButton::OnClicked() {
    PrinterSide side;
    if (!GetPrinterSide(owner_, &side)) return 0;
    BYTE colour = JobColour(side.manager, side.core);
    std::u16string text;
    if (!NamesText(side.core, &text)) return 0;
    // With no name nothing is asked or printed; only the refresh at the end runs.
    if (!text.empty()) {
        const std::string name = FirstFormName(AnsiText(text));
        if (!Forms::IsValidFormName(name.c_str())) {
            MessageBoxByID(owner_->GetHwnd(), side.manager, kSampleQuestion, kFormMessageCaption, MB_ICONWARNING | MB_YESNO);
            return 0;
        }
        if (MessageBoxByID(owner_->GetHwnd(), side.manager, kSampleQuestion, kFormMessageCaption, MB_ICONWARNING | MB_YESNO) !=
            IDYES)
            return 1;
        // The DEVMODE's colour is only a starting value. It is replaced by the form's own when the
        // status utility is available and the printer returns a valid record; if the lookup fails,
        // it stays.
        if (colour != 0 && (side.manager->Flags() & kMgrStatusUtility)) {
            BYTE record[Forms::kFormInfoMax] = {};
            DWORD length = 0;
            // Only the one capability bit is passed on, or 0, so other bits of wCapabilities2 do
            // not reach the form query.
            const BYTE model = (side.manager->LogPrinter().wCapabilities2 & Forms::kModelColourFlag)
                                   ? Forms::kModelColourFlag
                                   : 0;
            // The printer's record: its attribute block's colour byte is
            // already in the jobs' values.
            if (Forms::GetPrinterFormInfo(side.printer.c_str(), side.library.c_str(), name.c_str(), record, &length,
                                          nullptr, side.core, model, true) &&
                Forms::IsFormInfo(record, length))
                colour = record[Forms::kFormInfoAttrOffset + 2];
        }
        PrintFormSamplePages(owner_, WideText(name.c_str()).c_str(), colour);
    }
    return owner_->RefreshAll(1);
}

int CEmbedFormRmvPrintListButton::OnClicked() {
    PrintFormOverlayList(owner_);
    return owner_->RefreshAll(1);
}

int CEmbedFormRmvThumbnailButton::MapState(int) { return SampleState(owner_); }

int CEmbedFormRmvThumbnailButton::OnClicked() {
    PrinterSide side;
    if (!GetPrinterSide(owner_, &side)) return 0;
    std::u16string text;
    // A missing current item is no error here, unlike in the sample button: the preview is skipped
    // and the refresh still runs.
    if (NamesText(side.core, &text) && !text.empty()) {
        const std::string name = FirstFormName(AnsiText(text));
        Forms::ShowFormPreviewPage(owner_->GetHwnd(), side.printer.c_str(), side.library.c_str(), name.c_str());
    }
    return owner_->RefreshAll(1);
}

// Fills the list with the printer's forms. If the printer side or the form list cannot be had, it
// returns 0 before a string is added.
int CEmbedFormBrwMultipleTextArea::Initialize() {
    PrinterSide side;
    if (!GetPrinterSide(owner_, &side)) return 0;
    std::vector<Forms::FormListEntry> entries;
    const BYTE model =
        (side.manager->LogPrinter().wCapabilities2 & Forms::kModelColourFlag) ? Forms::kModelColourFlag : 0;
    if (!Forms::GetFilteredPrinterForms(side.printer.c_str(), side.library.c_str(), entries, side.core, model, true))
        return 0;
    for (const Forms::FormListEntry& e : entries) {
        // One byte longer than the field and zeroed, so the copy ends in a NUL even when the name
        // fills the whole field.
        char name[sizeof e.name + 1] = {};
        std::memcpy(name, e.name, sizeof e.name);
        AddString(WideText(name));
    }
    return Refresh(1);
}

// Joins the selected entries into the text of function 626 before the base class handles OK.
int CEmbedFormBrwOKButton::OnClicked() {
    HWND list = owner_ ? GetDlgItem(owner_->GetHwnd(), kBrwMultipleList) : nullptr;
    const LRESULT n = list ? SendMessageW(list, LB_GETSELCOUNT, 0, 0) : 0;
    // Covers a missing list, an empty selection and LB_ERR (-1), which a single-selection list box
    // returns. The names already in the function are then kept.
    if (n <= 0) return COKButton::OnClicked();
    std::vector<int> selected(size_t(n), 0);
    const LRESULT got = SendMessageW(list, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(selected.data()));
    std::string joined;
    for (LRESULT i = 0; i < got; ++i) {
        const LRESULT len = SendMessageW(list, LB_GETTEXTLEN, WPARAM(selected[size_t(i)]), 0);
        // LB_ERR for one entry skips that entry only.
        if (len < 0) continue;
        // LB_GETTEXT also writes the closing NUL, so the buffer needs one unit more; it is then
        // cut back to the text.
        std::u16string entry(size_t(len) + 1, u'\0');
        SendMessageW(list, LB_GETTEXT, WPARAM(selected[size_t(i)]), reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(size_t(len));
        joined += AnsiText(entry) + " ";
    }
    // "A1" and "B2" have become "A1 B2 "; the last blank is removed, which leaves the form that
    // SplitFormNames and FirstFormName read.
    if (!joined.empty()) joined.pop_back();
    UICore::IUICore* core = DialogCore(owner_);
    std::u16string ignored;
    if (!NamesText(core, &ignored)) return 0;
    core->SetCurrentItemText(kFunctionDeleteNames, WideText(joined.c_str()).c_str());
    // Comes last because the names must be in the core before the base class acts on the click.
    return COKButton::OnClicked();
}

void RegisterFormDeleteControls(bool on) {
    // Turning off passes a null creator for the same ids, so a control added below is covered both
    // ways.
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    reg(kRmvAllRadio, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvAllRadio(o, id); });
    reg(kRmvSelectRadio, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvSelectRadio(o, id); });
    reg(kRmvBrowseButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvBrowseButton(o, id); });
    reg(kRmvNameText, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvNameText(o, id); });
    reg(kRmvDeleteButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvDeleteButton(o, id); });
    reg(kRmvSampleButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvPrintSampleButton(o, id); });
    reg(kRmvPrintListButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvPrintListButton(o, id); });
    reg(kRmvThumbnailButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRmvThumbnailButton(o, id); });
    reg(kBrwSingleList, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormBrwSingleTextArea(o, id); });
    reg(kBrwMultipleList, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormBrwMultipleTextArea(o, id); });
    reg(kBrwOkButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormBrwOKButton(o, id); });
}

}  // namespace UIProc
