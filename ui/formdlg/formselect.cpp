/*
 * Runs the form selection dialog's controls, which share their state through the dialog object
 * (the current form list, preview windows and viewers) and through the UI core's function texts. A
 * new source or folder empties the chosen forms, has the dialog provide its form list again, and
 * marks both list boxes, which then refill in their next ShowValue. Picking a list entry writes
 * the form's name and file name into the core, fetches the preview for a printer form, and
 * refreshes the dialog. The order matters: the old list has to be dropped before a new one is
 * asked for, and the boxes are marked after that. RegisterFormSelectControls ties control ids to
 * the classes here.
 */
#include "ui/formdlg/formselect.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/gdi/icon.h"
#include "platform/inet/inet.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "ui/controls/factory.h"
#include "ui/controls/uidata.h"
#include "ui/formdlg/formcreate.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/weblogin.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/forms/printerforms.h"
#include "ui/forms/webfile.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/waitdialog.h"

namespace UIProc {

namespace {

// Gives null when the owner is some other kind of dialog, so callers test the result before they
// use it.
CFormSelectDlg* SelectDialog(CPsDlgObj* owner) { return dynamic_cast<CFormSelectDlg*>(owner); }

// The side of a list or image control: 0 front, 1 back, -1 neither.
int SideOf(int controlId) {
    switch (controlId) {
    case kSelFrontList:
    case kSelFrontImage: return 0;
    case kSelBackList:
    case kSelBackImage: return 1;
    default: return -1;
    }
}

// The core functions that hold one side's choice. kSides is indexed by the result of SideOf, so -1
// must be ruled out before the lookup.
struct SideFunctions {
    DWORD name, file, colour;
};
constexpr SideFunctions kSides[2] = {{kFunctionFrontName, kFunctionFrontFile, kFunctionFrontColour},
                                     {kFunctionBackName, kFunctionBackFile, kFunctionBackColour}};

void ResetPresetText(CPsDlgObj* owner) {
    if (CFormSelectDlg* dialog = SelectDialog(owner)) dialog->ResetSourceInfoText();
}

// Both lists fill themselves again at entry 0.
void ReloadLists(CPsDlgObj* owner) {
    // Reload only sets a mark; the entries are replaced when ShowValue next runs. An id without a
    // control, or with one of another class, is passed over.
    for (WORD id : {kSelFrontList, kSelBackList})
        if (auto* list = dynamic_cast<CEmbedFormListBase*>(owner->FindControl(id))) list->Reload(0);
}

// Masks the capability word down to the colour bit, so the result is either 0 or kModelColourFlag.
BYTE ModelFlagsOf(CUIProcMgr* manager) {
    return (manager->LogPrinter().wCapabilities2 & Forms::kModelColourFlag) ? Forms::kModelColourFlag : 0;
}

}  // namespace

std::u16string FormFolderOrDefault(UICore::IUICore* core) {
    std::u16string folder = FunctionTextOf(core, 622);
    if (!folder.empty()) return folder;
    // Zero-filled, so the result is an empty string if nothing is written into the buffer.
    WCHAR buffer[Forms::kMaxPath] = {};
    Forms::GetFormDataFolder(buffer);
    return buffer;
}

bool IsWholeJpeg(const BYTE* bytes, size_t size) {
    // The size test comes before the reads at size - 2 and size - 1, which would wrap for shorter
    // data. Only the two markers are compared, not what lies between them. The shortest data that
    // passes is the four bytes FF D8 FF D9, since byte 1 cannot be both D8 and D9.
    return bytes && size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[size - 2] == 0xFF &&
           bytes[size - 1] == 0xD9;
}

void ResetFormSelection(CFormSelectDlg* dialog, UICore::IUICore* core) {
    // The list is dropped even without a core; only the texts below need one.
    if (dialog) dialog->DropCurrentList(false);
    if (!core) return;
    for (DWORD fid : {kFunctionPresetName, kFunctionFrontName, kFunctionBackName, kFunctionFrontFile, kFunctionBackFile})
        core->SetCurrentItemText(fid, u"");
}

int CEmbedFormSelCurSourceCombo::Initialize() {
    if (CFormSelectDlg* dialog = SelectDialog(owner_)) dialog->EnsureFormList();
    return Refresh(1);
}

int CEmbedFormSelCurSourceCombo::StoreValue(int propagate) {
    // The base class stores the choice first. If it returns 0, the forms chosen so far and their
    // list stay as they are.
    const int stored = CCombo::StoreValue(propagate);
    CFormSelectDlg* dialog = SelectDialog(owner_);
    if (!stored || !dialog) return stored;
    dialog->ResetSourceInfoText();
    // Has to come before EnsureFormList, because it drops the list that belongs to the earlier
    // source.
    ResetFormSelection(dialog, dialog->Core());
    dialog->EnsureFormList();
    ReloadLists(dialog);
    return stored;
}

// The incoming state is ignored: the source alone decides, with 2 for printer forms and 0
// otherwise.
int CEmbedFormSelBrowseButton::MapState(int) { return IsPrinterFormSource(DialogCore(owner_)) ? 2 : 0; }

int CEmbedFormSelBrowseButton::OnClicked() {
    CFormSelectDlg* dialog = SelectDialog(owner_);
    UICore::IUICore* core = DialogCore(owner_);
    if (!dialog || !core) return 0;
    // Kept to compare with the text after the sub-dialog, so that confirming the same folder does
    // not throw away the chosen forms.
    const std::u16string before = FunctionTextOf(core, kFunctionChosenFolder);
    INT_PTR result = 0;
    // A sub-dialog that fails or closes with anything but IDOK ends here, without the base class's
    // click handling.
    if (!RunSubDialog(1, &result, 0, 0, nullptr) || result != IDOK) return 0;
    const std::u16string after = FunctionTextOf(core, kFunctionChosenFolder);
    if (after != before) {
        // The new folder goes into 622 first, since FormFolderOrDefault reads it from there.
        // ResetFormSelection then empties the names but keeps the folder list, which is why
        // DropCurrentList(true) follows before EnsureFormList. Marking the boxes comes before
        // RefreshAll, so that a ShowValue during the refresh finds the mark set.
        SetFunctionString(dialog->Manager(), 622, after.c_str());
        ResetFormSelection(dialog, core);
        dialog->DropCurrentList(true);
        dialog->EnsureFormList();
        dialog->ResetSourceInfoText();
        ReloadLists(dialog);
        dialog->RefreshAll(1);
    }
    return CButton::OnClicked();
}

int CEmbedFormSelSourceInfoText::ShowValue() {
    CText::ShowValue();
    UICore::IUICore* core = DialogCore(owner_);
    if (!core) return 1;
    // Unbound (the form functions are hidden ones): the edit shows the folder.
    if (!Binding() || Binding()->FunctionId() == 0)
        SetWindowTextW(GetCtrlHwnd(), FormFolderOrDefault(core).c_str());
    // Writes back the text of 622 itself, not the default folder. With 622 empty, an unbound edit
    // shows the forms data folder while 622 stays empty.
    const std::u16string folder = FunctionTextOf(core, 622);
    SetFunctionString(owner_->Manager(), 622, folder.c_str());
    return 1;
}

int CEmbedFormSelSourceInfoText::MapState(int state) {
    // A state other than 0 is passed on unchanged; only a 0 is replaced, by 1 for printer forms or
    // without a core.
    if (state != 0) return state;
    UICore::IUICore* core = DialogCore(owner_);
    return !core || IsPrinterFormSource(core) ? 1 : 0;
}

int CEmbedFormSelSaveDelButton::OnClicked() {
    UICore::IUICore* core = DialogCore(owner_);
    // Cleared before the sub-dialog opens, so that no earlier preset name is waiting in the edit.
    if (core) core->SetCurrentItemText(kFunctionPresetEdit, u"");
    if (!RunSubDialog(1, nullptr, 0, 0, nullptr)) return 0;
    return owner_->RefreshAll(1);
}

int CCustomSettingsRadio::OnClicked() {
    // Stays false without a binding or a function id. The 0 in `current` is then not taken for a
    // real item, and the click counts as a change even for a control whose value is 0.
    bool present = false;
    CUIData* binding = Binding();
    const DWORD fid = binding ? binding->FunctionId() : 0;
    const DWORD current = fid ? CurrentItemOf(owner_, fid, &present) : 0;
    if (present && current == GetCtrlValue()) return 1;
    ResetPresetText(owner_);
    return CRadio::OnClicked();
}

int CEmbedFormSelPageRadio::ShowValue() {
    CRadio::ShowValue();
    // The page radios write to the same two label controls, so only the checked one may do it;
    // otherwise the last radio shown would decide the labels.
    if (!IsChecked() || !owner_ || !owner_->Manager()) return 1;
    auto label = [this](DWORD id) {
        std::u16string text;
        // Id 0 leaves the text empty, which clears the label. The all-pages radio passes 0 for the
        // back and so blanks that label.
        if (id) owner_->Manager()->Resources().GetString(id, &text);
        return text;
    };
    SetDlgItemTextW(OwnerHwnd(), kSelFrontLabel, label(frontLabel_).c_str());
    SetDlgItemTextW(OwnerHwnd(), kSelBackLabel, label(backLabel_).c_str());
    return 1;
}

CFormPageIcon::~CFormPageIcon() {
    if (icon_) DestroyIcon(icon_);
}

int CFormPageIcon::Initialize() {
    HICON icon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(iconId_));
    // A missing icon is not a failure: the dialog still gets 1 and the control is left as it was.
    if (!icon) return 1;
    SetIcon(icon);
    if (icon_) DestroyIcon(icon_);
    icon_ = icon;
    return 1;
}

// Finds the form's record and image address, downloads the image and keeps it as this list's
// current one. The old image is freed first, so every early return leaves hasImage_ false and
// CurrentFormImage gives null.
void CEmbedFormListBase::LoadPreview(const std::u16string& name) {
    FreePreview();
    CFormSelectDlg* dialog = SelectDialog(owner_);
    UICore::IUICore* core = DialogCore(owner_);
    if (!dialog || !IsPrinterFormSource(core)) return;
    CUIProcMgr* manager = dialog->Manager();
    std::u16string library;
    if (!manager->PrinterInfo() || !StatusUtilityLibrary(manager, &library)) return;
    const std::string printer = AnsiText(manager->PrinterName()), form = AnsiText(name);
    HWND wait = DDI::ShowWaitWindow(manager, kFetchingPreviewMessage);
    BYTE record[Forms::kFormInfoMax] = {};
    DWORD length = 0;
    char address[Forms::kMaxImageAddress] = {};
    // The dialog's own printer form data is tried first; the printer is asked only when the form
    // is not found there.
    const bool found =
        dialog->FindPrinterFormData(name.c_str(), record, &length, address) ||
        Forms::GetPrinterFormInfo(printer.c_str(), library.c_str(), form.c_str(), record, &length, address, core,
                                  ModelFlagsOf(manager), false);
    if (!found) {
        // The wait window goes before the message box appears, so the two are not on screen
        // together.
        if (wait) DestroyWindow(wait);
        MessageBoxByID(dialog->GetHwnd(), manager, kFormsUnreadableMessage, kFormsUnreadableCaption, MB_OK);
        return;
    }
    // Only from the printer's own address, over HTTPS, within the bound.
    std::vector<BYTE> data;
    // Stays false when the web details or the internet session cannot be had, so those cases end
    // in the same message as a failed download.
    bool got = false;
    Forms::PrinterWeb web;
    if (Forms::GetPrinterWeb(printer.c_str(), library.c_str(), web)) {
        HINTERNET internet = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (internet) {
            got = Forms::HttpGetFile(internet, WideText(address).c_str(), web, data, nullptr);
            InternetCloseHandle(internet);
        }
    }
    if (wait) DestroyWindow(wait);
    if (!got) {
        MessageBoxByID(dialog->GetHwnd(), manager, kFormsUnreadableMessage, kFormsUnreadableCaption, MB_OK);
        return;
    }
    // Data that is not a whole JPEG is dropped without a message; the list then simply has no
    // image.
    if (!IsWholeJpeg(data.data(), data.size())) return;
    image_.jpeg = std::move(data);
    // The rotation comes from the form's record, not from the JPEG. hasImage_ is set last, once
    // image_ is complete.
    image_.rotation = GetFormImageRotation(core, record, length);
    hasImage_ = true;
}

int CEmbedFormListBase::Initialize() {
    if (!Refresh(1)) return 0;
    const int side = SideOf(controlId_);
    if (side < 0) return 1;
    const std::u16string name = FunctionTextOf(DialogCore(owner_), kSides[side].name);
    if (!name.empty()) LoadPreview(name);
    SelectCurrentForm();
    return 1;
}

int CEmbedFormListBase::ShowValue() {
    CFormSelectDlg* dialog = SelectDialog(owner_);
    UICore::IUICore* core = DialogCore(owner_);
    const int side = SideOf(controlId_);
    if (!dialog || !core || side < 0) return 1;
    // The preview is refreshed on every show, while the entries below are rebuilt only when
    // reload_ is set.
    dialog->RefreshSidePreview(FormFolderOrDefault(core).c_str(), side);
    if (!IsPrinterFormSource(core)) FreePreview();
    if (!reload_) return 1;
    Send(LB_RESETCONTENT, 0, 0);
    LONG none = 0;
    std::u16string text;
    if (core->GetCurrentItemAttributeInt(kSides[side].name, u"aq", &none, 0) && none > 0)
        dialog->Manager()->Resources().GetString(DWORD(none), &text);
    // Entry 0 is added even when its text is empty. Without it every form would move up one place
    // and the index - 1 lookup in OnSelChange would pick the wrong one.
    AddString(text);
    for (DWORD i = 0; dialog->currentList && i < dialog->currentCount; ++i) {
        std::u16string name = EntryName(dialog->currentList[i]);
        // Shortens only the displayed text. The other methods take names from currentList, so a
        // form with a longer name is still found and stored in full.
        if (name.size() > 25) name.resize(25);
        AddString(name);
    }
    SetCurSel(lastIndex_);
    reload_ = 0;
    return 1;
}

int CEmbedFormListBase::OnSelChange() {
    CFormSelectDlg* dialog = SelectDialog(owner_);
    UICore::IUICore* core = DialogCore(owner_);
    const int side = SideOf(controlId_);
    if (!dialog || !core || side < 0) return 0;
    const SideFunctions& f = kSides[side];
    const int index = GetCurSel();
    const bool change = index != lastIndex_;
    DWORD item = 0;
    // Both functions must have a current item before anything is changed; the ids themselves are
    // not used.
    if (!core->GetCurrentItemId(f.name, &item) || !core->GetCurrentItemId(f.file, &item)) return 0;
    if (change) dialog->ResetSourceInfoText();
    lastIndex_ = index;
    // Box entry n is currentList[n - 1], so index 3 means currentList[2] and the last valid index
    // equals currentCount. An index of -1, no selection, takes neither branch.
    if (index > 0 && dialog->currentList && DWORD(index) <= dialog->currentCount) {
        const Forms::FormFileEntry& entry = dialog->currentList[index - 1];
        const std::u16string name = EntryName(entry);
        core->SetCurrentItemText(f.name, name.c_str());
        core->SetCurrentItemText(f.file, EntryFileName(entry).c_str());
        LoadPreview(name);
        // The colour choice follows the form only when the entry really changed, so picking the
        // same entry again keeps what the user set. A flag of 2 selects item 2, anything else item
        // 1.
        if (change) {
            const BYTE flag = reinterpret_cast<const BYTE*>(&entry)[offsetof(Forms::FormFileEntry, attributeFlag)];
            core->SelectItemById(f.colour, flag == 2 ? 2 : 1, 0, 0, 0);
        }
        dialog->RefreshSidePreview(FormFolderOrDefault(core).c_str(), side);
    } else if (index == 0) {
        // Empty texts stand for no form on this side. The preview window, the downloaded image and
        // the side's viewer are cleared along with them.
        core->SetCurrentItemText(f.name, u"");
        core->SetCurrentItemText(f.file, u"");
        if (HWND window = side ? dialog->backPreview : dialog->frontPreview)
            dialog->ShowFormPreview(window, nullptr, nullptr, side);
        FreePreview();
        ForgetLoadedForm(side ? dialog->backViewer : dialog->frontViewer);
    }
    // Cleared before RefreshAll, so that a ShowValue during the refresh does not rebuild the box
    // the user is working in.
    reload_ = 0;
    dialog->RefreshAll(1);
    return 1;
}

void CEmbedFormListBase::SelectCurrentForm() {
    CFormSelectDlg* dialog = SelectDialog(owner_);
    UICore::IUICore* core = DialogCore(owner_);
    const int side = SideOf(controlId_);
    if (!dialog || !core || side < 0) return;
    const std::u16string name = FunctionTextOf(core, kSides[side].name), file = FunctionTextOf(core, kSides[side].file);
    const bool printer = IsPrinterFormSource(core);
    if (!name.empty() && dialog->currentList) {
        for (DWORD i = 0; i < dialog->currentCount; ++i) {
            const Forms::FormFileEntry& entry = dialog->currentList[i];
            // In the folder source the name alone decides. Printer forms must also match by file
            // name, which keeps entries with the same name apart. The first match wins: a hit at i
            // = 4 selects box entry 5.
            if (EntryName(entry) != name || (printer && EntryFileName(entry) != file)) continue;
            SetCurSel(int(i) + 1);
            lastIndex_ = int(i) + 1;
            LoadPreview(name);
            return;
        }
    }
    // Reached with no name, no list or no match. Only the box changes here; the core keeps its
    // texts.
    SetCurSel(0);
    lastIndex_ = 0;
}

CEmbedFormSelFormImageTextArea::CEmbedFormSelFormImageTextArea(CPsDlgObj* owner, int controlId)
    : CButton(owner, controlId) {
    CFormSelectDlg* dialog = SelectDialog(owner);
    if (!dialog) return;
    // The dialog keeps the window handle, which lets the form lists clear the preview without
    // knowing this control.
    if (controlId == kSelFrontImage) dialog->frontPreview = GetCtrlHwnd();
    if (controlId == kSelBackImage) dialog->backPreview = GetCtrlHwnd();
}

int CEmbedFormSelFormImageTextArea::Draw(DRAWITEMSTRUCT*) {
    CFormSelectDlg* dialog = SelectDialog(owner_);
    if (!dialog || (controlId_ != kSelFrontImage && controlId_ != kSelBackImage)) return 0;
    const int side = SideOf(controlId_);
    UICore::IUICore* core = DialogCore(owner_);
    // Printer forms do not come from a folder, so an empty path is passed for them.
    const std::u16string folder = IsPrinterFormSource(core) ? std::u16string() : FormFolderOrDefault(core);
    dialog->RefreshSidePreview(folder.c_str(), side);
    return 1;
}

int CEmbedFormSelFormImageTextArea::OnClicked() {
    // The control id travels as the parameter, so the opened view can tell front from back.
    return RunSubDialog(1, nullptr, LPARAM(controlId_), 0, nullptr) ? 1 : 0;
}

void RegisterFormSelectControls(bool on) {
    // Switching off registers a null creator under the same ids, so one list of calls serves both
    // directions.
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    reg(kSelSourceCombo, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelCurSourceCombo(o, id); });
    reg(kSelBrowseButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelBrowseButton(o, id); });
    reg(kSelSourceText, [](CPsDlgObj* o, WORD id) -> CComCtrl* {
        // Held by the unique_ptr while the folder items are set up, so the control is freed if
        // that throws; release then hands it to the caller.
        std::unique_ptr<CEmbedFormSelSourceInfoText> text(new CEmbedFormSelSourceInfoText(o, id));
        InitFormFolderItems(o);
        return text.release();
    });
    reg(kSelSaveDelButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelSaveDelButton(o, id); });
    reg(kSelAllPagesRadio, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelAllPagesRadio(o, id); });
    reg(kSelFirstPageRadio, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelFirstPageRadio(o, id); });
    reg(kSelOddEvenRadio, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelOddEvenRadio(o, id); });
    reg(kSelLastPageRadio, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelLastPageRadio(o, id); });
    reg(19012, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CAllPagesIcon(o, id); });
    reg(19013, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CFirstPageIcon(o, id); });
    reg(19014, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new COtherPages1Icon(o, id); });
    reg(19015, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new COddPagesIcon(o, id); });
    reg(19016, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEvenPagesIcon(o, id); });
    reg(19017, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CLastPageIcon(o, id); });
    reg(19018, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new COtherPages2Icon(o, id); });
    for (WORD id : {kSelFrontList, kSelBackList})
        reg(id, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CEmbedFormListBase(o, i); });
    for (WORD id : {kSelFrontImage, kSelBackImage})
        reg(id, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CEmbedFormSelFormImageTextArea(o, i); });
    for (WORD id : {19022, 19023, 19027, 19028})
        reg(id, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CCustomSettingsRadio(o, i); });
    reg(kSelOkButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSelOKButton(o, id); });
}

}  // namespace UIProc
