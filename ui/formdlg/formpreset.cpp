/*
 * Stores named form choices (pages, and the form names, files and colours of both sides) and puts
 * them back into the UI core. The combo reads the records for the current folder and kind, and
 * picking one writes its fields to the current items and refreshes the dialog. The preset dialog
 * keeps its own block of records on the dialog object, read when its list is initialised and then
 * shared by the list, Save and Delete. List, edit and buttons meet through the text of function
 * 623, which must therefore be current before a refresh.
 */
#include "ui/formdlg/formpreset.h"

#include <cstddef>
#include <cstring>

#include "platform/base/dialog_results.h"
#include "platform/base/memory.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "ui/controls/factory.h"
#include "ui/controls/text.h"
#include "ui/controls/uidata.h"
#include "ui/core/uicore.h"
#include "ui/formdlg/formcreate.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/formselect.h"
#include "ui/forms/formfile.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// A packed record's text field copied out (at most `units` - 1 characters).
std::u16string FieldText(const Forms::FormPresetRecord& r, size_t offset, size_t units) {
    // Copied bytewise because a field of a packed record need not be aligned for WCHAR. Zeroing
    // the last unit ends a field that fills its whole width: with units 42, at most 41 characters
    // come back.
    std::vector<WCHAR> copy(units + 1, 0);
    std::memcpy(copy.data(), reinterpret_cast<const char*>(&r) + offset, units * sizeof(WCHAR));
    copy[units - 1] = 0;
    return copy.data();
}

// Copies at most `max` characters of text into a zeroed field.
template <size_t N>
void Put(WCHAR (&field)[N], const std::u16string& text, size_t max) {
    // The smallest of the three limits wins, which leaves room for the null: a 50-character text
    // with max 41 copies 41 characters into a field of 42.
    const size_t n = std::min({text.size(), max, N - 1});
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

// Reads the edit window itself, not function 623, so Save takes what is on screen. The count
// passed includes the null, so a longer text is cut to 41 characters.
std::u16string NameEditText(CPsDlgObj* owner) {
    WCHAR text[kMaxPresetName + 1] = {};
    GetDlgItemTextW(owner->GetHwnd(), kSdpNameText, text, int(kMaxPresetName + 1));
    return text;
}

// Null when the owner is some other dialog; the callers test for that before they touch the preset
// block.
CFormPresetDlg* PresetDialog(CPsDlgObj* owner) { return dynamic_cast<CFormPresetDlg*>(owner); }

// The preset dialog's records: those of the kind in the folder (none when
// the folder text is empty).
void ReadDialogPresets(CFormPresetDlg* dialog) {
    // Pointer and count are cleared together right after the free, so every early return below
    // leaves the dialog with no presets and not with a freed pointer.
    if (dialog->presets) GlobalFree(dialog->presets);
    dialog->presets = nullptr;
    dialog->presetCount = 0;
    UICore::IUICore* core = dialog->Core();
    const std::u16string folder = FunctionTextOf(core, 622);
    if (folder.empty()) return;
    const auto records = Forms::ReadFormPresets(folder.c_str(), PresetKind(core));
    if (records.empty()) return;
    // The block must come from GlobalAlloc, because the next read releases it with GlobalFree. If
    // the allocation fails, the count stays 0.
    auto* block =
        static_cast<Forms::FormPresetRecord*>(GlobalAlloc(GPTR, records.size() * sizeof(Forms::FormPresetRecord)));
    if (!block) return;
    std::memcpy(static_cast<void*>(block), records.data(), records.size() * sizeof(Forms::FormPresetRecord));
    dialog->presets = block;
    dialog->presetCount = DWORD(records.size());
}

// Ends the dialog as its OK does: what it changed in the UI core is kept
// (its snapshot dropped).
int EndPresetDialog(CPsDlgObj* owner) {
    // Only a slot of 0 or more names a snapshot to drop; the dialog ends with IDOK either way.
    if (owner->SnapshotSlot() >= 0)
        if (auto* core = dynamic_cast<UICore::CUICore*>(DialogCore(owner))) core->DeleteSnapshot(owner->SnapshotSlot());
    EndDialog(owner->GetHwnd(), IDOK);
    return 1;
}

}  // namespace

// Reading, saving and deleting all take the kind from here, so they work on the same set of
// presets as long as the form source does not change in between.
int PresetKind(UICore::IUICore* core) {
    return IsPrinterFormSource(core) ? Forms::kPresetPrinter : Forms::kPresetFiles;
}

std::u16string PresetName(const Forms::FormPresetRecord& record) {
    // The width 42 is kMaxPresetName plus the null and has to match the width of the record's
    // field.
    return FieldText(record, offsetof(Forms::FormPresetRecord, presetName), 42);
}

Forms::FormPreset MakePresetFromCore(UICore::IUICore* core, const std::u16string& name) {
    Forms::FormPreset p;
    p.kind = PresetKind(core);
    // Only a preset of form files carries its folder; a printer preset leaves the field as
    // FormPreset initialises it.
    if (p.kind == Forms::kPresetFiles) Put(p.folder, FunctionTextOf(core, 622), 259);
    // The casts narrow to the widths kept in the preset: a page value above 65535, or a colour
    // value above 255, would lose its high bits.
    p.value827 = WORD(GetFunctionValue(core, kFunctionPages));
    Put(p.firstName, FunctionTextOf(core, kFunctionFrontName), 25);
    p.value828 = BYTE(GetFunctionValue(core, kFunctionFrontColour));
    // An empty file text is not written, so the field keeps its initial content. The limits 25 and
    // 29 are one less than the 26 and 30 units with which the combo reads these fields back.
    if (const std::u16string f = FunctionTextOf(core, kFunctionFrontFile); !f.empty()) Put(p.firstFile, f, 29);
    Put(p.secondName, FunctionTextOf(core, kFunctionBackName), 25);
    p.value829 = BYTE(GetFunctionValue(core, kFunctionBackColour));
    if (const std::u16string f = FunctionTextOf(core, kFunctionBackFile); !f.empty()) Put(p.secondFile, f, 29);
    Put(p.presetName, name, kMaxPresetName);
    return p;
}

void ShowFormFailure(CPsDlgObj* owner, DWORD textId, const std::u16string& name) {
    CUIProcMgr* manager = owner ? owner->Manager() : nullptr;
    if (!manager) return;
    std::u16string text, caption;
    manager->Resources().GetString(textId, &text);
    manager->Resources().GetString(kFormMessageCaption, &caption);
    // Only the first "%s" is replaced, by plain text search, so a percent sign in the name is not
    // taken for a format. A string without "%s" is shown as it stands.
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, name);
    MessageBoxW(owner->GetHwnd(), text.c_str(), caption.c_str(), MB_ICONWARNING | MB_OK);
}

int CEmbedFormPresetCombo::ShowValue() {
    UICore::IUICore* core = DialogCore(owner_);
    if (!core) return 1;
    SendMessageW(GetCtrlHwnd(), CB_RESETCONTENT, 0, 0);
    LONG none = 0;
    std::u16string text;
    if (core->GetCurrentItemAttributeInt(kFunctionPresetName, u"aq", &none, 0) && none > 0)
        owner_->Manager()->Resources().GetString(DWORD(none), &text);
    // This first entry stands for no preset; its text comes from the string id in the item's
    // attribute. It is added even when that text is empty, because OnSelChange treats index 0 as
    // no preset and record i has to sit at entry i + 1.
    AddString(text);
    const std::u16string folder = FormFolderOrDefault(core), current = FunctionTextOf(core, kFunctionPresetName);
    auto records = Forms::ReadFormPresets(folder.c_str(), PresetKind(core));
    int chosen = 0;
    if (!records.empty()) {
        records_ = std::move(records);
        for (size_t i = 0; i < records_.size(); ++i) {
            std::u16string name = PresetName(records_[i]);
            if (name.size() > kMaxPresetName) name.resize(kMaxPresetName);
            AddString(name);
            // Entry 0 is taken, so a match at records_[2] chooses entry 3. Without a match the
            // choice stays 0, and among equal names the last one wins.
            if (name == current) chosen = int(i) + 1;
        }
    }
    SendMessageW(GetCtrlHwnd(), CB_SETCURSEL, WPARAM(chosen), 0);
    FitDroppedWidth();
    return 1;
}

// Applies the chosen record to the UI core. Entry 0, no selection, or a text that no record
// carries instead empties the four form texts and sets pages and colours to item 1.
int CEmbedFormPresetCombo::OnSelChange() {
    const int index = GetCurSel();
    const std::u16string text = index >= 0 ? GetLBText(index) : std::u16string();
    UICore::IUICore* core = DialogCore(owner_);
    if (!core) return 0;
    const Forms::FormPresetRecord* record = nullptr;
    if (index > 0)
        for (const auto& r : records_)
            if (PresetName(r) == text) {
                // The record is looked up by name and not by index, so the first of two equal
                // names is applied.
                record = &r;
                break;
            }
    std::u16string name;
    if (record) {
        using R = Forms::FormPresetRecord;
        // The file names are kept in locals because the colour fallback further down needs them
        // again.
        const std::u16string front = FieldText(*record, offsetof(R, firstFile), 30);
        const std::u16string back = FieldText(*record, offsetof(R, secondFile), 30);
        core->SetCurrentItemText(kFunctionFrontName, FieldText(*record, offsetof(R, firstName), 26).c_str());
        core->SetCurrentItemText(kFunctionBackName, FieldText(*record, offsetof(R, secondName), 26).c_str());
        core->SetCurrentItemText(kFunctionFrontFile, front.c_str());
        core->SetCurrentItemText(kFunctionBackFile, back.c_str());
        // Words in the packed record may be unaligned, hence the copies. The flag word decides
        // whether the stored colours are used.
        WORD pages = 0, flag = 0;
        std::memcpy(&pages, reinterpret_cast<const char*>(record) + offsetof(R, value827), 2);
        std::memcpy(&flag, reinterpret_cast<const char*>(record) + offsetof(R, one318), 2);
        core->SelectItemById(kFunctionPages, pages, 0, 0, 0);
        if (flag) {
            core->SelectItemById(kFunctionFrontColour, record->value828, 0, 0, 0);
            core->SelectItemById(kFunctionBackColour, record->value829, 0, 0, 0);
        } else {
            // Written without its flag word: the colours of the form files.
            const std::u16string folder = FunctionTextOf(core, 622);
            const std::pair<DWORD, const std::u16string*> sides[] = {{kFunctionFrontColour, &front},
                                                                     {kFunctionBackColour, &back}};
            // Bit 0 of the file's attributes chooses colour item 2, a clear bit item 1: flags of 3
            // give 2, flags of 4 give 1. If the attributes cannot be read, that side keeps the
            // colour it had.
            for (const auto& [fid, file] : sides) {
                DWORD flags = 0;
                if (Forms::ReadFormFileAttributes(folder.c_str(), file->c_str(), &flags))
                    core->SelectItemById(fid, (flags & 1) ? 2 : 1, 0, 0, 0);
            }
        }
        name = text;
    } else {
        // Together the two loops cover the same seven functions that applying a record can write,
        // so nothing of an earlier preset stays behind.
        for (DWORD fid : {kFunctionFrontName, kFunctionBackName, kFunctionFrontFile, kFunctionBackFile})
            core->SetCurrentItemText(fid, u"");
        for (DWORD fid : {kFunctionPages, kFunctionFrontColour, kFunctionBackColour})
            core->SelectItemById(fid, 1, 0, 0, 0);
    }
    core->SetCurrentItemText(kFunctionPresetName, name.c_str());
    // An owner in which an id is not a form list is passed over. The lists are moved to the new
    // forms before the whole dialog is refreshed.
    for (WORD id : {kSelFrontList, kSelBackList})
        if (auto* list = dynamic_cast<CEmbedFormListBase*>(owner_->FindControl(id))) list->SelectCurrentForm();
    return owner_->RefreshAll(1);
}

// The only place where the dialog's records are read; ShowValue later refills the list from that
// block without going back to the folder.
int CEmbedFormSdpPresetTextArea::Initialize() {
    CFormPresetDlg* dialog = PresetDialog(owner_);
    if (!dialog) return 0;
    ReadDialogPresets(dialog);
    Send(LB_RESETCONTENT, 0, 0);
    for (DWORD i = 0; i < dialog->presetCount; ++i) AddString(PresetName(dialog->presets[i]));
    return Refresh(1);
}

int CEmbedFormSdpPresetTextArea::ShowValue() {
    CFormPresetDlg* dialog = PresetDialog(owner_);
    if (!dialog) return 0;
    if (dialog->presets) {
        Send(LB_RESETCONTENT, 0, 0);
        for (DWORD i = 0; i < dialog->presetCount; ++i) AddString(PresetName(dialog->presets[i]));
        SetCurSel(-1);
    }
    // Refilling dropped the selection, so it is found again by comparing the rows with the
    // committed name. Typing the name of an existing preset thus selects its row, which is the row
    // Delete acts on; a name that matches nothing leaves a refilled list without a selection.
    const std::u16string typed = FunctionTextOf(DialogCore(owner_), kFunctionPresetEdit);
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (GetText(i) == typed) SetCurSel(i);
    return 1;
}

int CEmbedFormSdpPresetTextArea::OnSelChange() {
    UICore::IUICore* core = DialogCore(owner_);
    const int index = GetCurSel();
    if (!core || index < 0) return 0;
    // Function 623 has to be set before the refresh, because ShowValue selects the row whose text
    // equals it. The edit window is set too, since Save reads the name from there.
    core->SetCurrentItemText(kFunctionPresetEdit, GetText(index).c_str());
    SetDlgItemTextW(OwnerHwnd(), kSdpNameText, GetText(index).c_str());
    return owner_->RefreshAll(1);
}

namespace {

// The name the edit holds: the text it commits to 623 (the buttons may be
// refreshed before the edit shows it).
std::u16string CommittedName(CPsDlgObj* owner) {
    // Cut to the same 41 characters as NameEditText, so both ways of reading the name obey one
    // limit.
    std::u16string name = FunctionTextOf(DialogCore(owner), kFunctionPresetEdit);
    if (name.size() > kMaxPresetName) name.resize(kMaxPresetName);
    return name;
}

}  // namespace

// State 2 as long as no name is committed, otherwise 0; the state passed in plays no part.
int CEmbedFormSdpSaveButton::MapState(int) { return CommittedName(owner_).empty() ? 2 : 0; }

// Writes the UI core's current choice under the name in the edit, as an update if the name is in
// use and as a new preset if not. A failed write shows a message and returns 0 with the dialog
// still open. The current preset name is set only after a successful write, so a failure does not
// change it.
int CEmbedFormSdpSaveButton::OnClicked() {
    CFormPresetDlg* dialog = PresetDialog(owner_);
    UICore::IUICore* core = DialogCore(owner_);
    if (!dialog || !core) return 0;
    const std::u16string name = NameEditText(owner_);
    const Forms::FormPreset preset = MakePresetFromCore(core, name);
    const std::u16string folder = FormFolderOrDefault(core);
    CUIProcMgr* manager = dialog->Manager();
    if (dialog->IsPresetNameUsed(name.c_str())) {
        if (MessageBoxByID(dialog->GetHwnd(), manager, kPresetOverwriteQuestion, kFormMessageCaption,
                           MB_ICONWARNING | MB_YESNO) == IDYES) {
            if (!Forms::UpdateFormPreset(folder.c_str(), preset)) {
                ShowFormFailure(dialog, kPresetWriteFailed, name);
                return 0;
            }
            core->SetCurrentItemText(kFunctionPresetName, name.c_str());
        }
        return EndPresetDialog(dialog);
    }
    // Tested only for a new name, after the overwrite branch, so presets can still be replaced
    // when the limit is reached. With 19 stored a new one is added, with 20 it is refused.
    if (dialog->presetCount >= kMaxPresets) {
        MessageBoxByID(dialog->GetHwnd(), manager, kPresetLimitMessage, kFormMessageCaption, MB_ICONWARNING | MB_OK);
        return 0;
    }
    if (!Forms::AddFormPreset(folder.c_str(), preset)) {
        ShowFormFailure(dialog, kPresetWriteFailed, name);
        return 0;
    }
    core->SetCurrentItemText(kFunctionPresetName, name.c_str());
    return EndPresetDialog(dialog);
}

// State 0 needs both the preset dialog as owner and a committed name that a stored preset already
// uses; otherwise the state is 2.
int CEmbedFormSdpDeleteButton::MapState(int) {
    CFormPresetDlg* dialog = PresetDialog(owner_);
    return dialog && dialog->IsPresetNameUsed(CommittedName(owner_).c_str()) ? 0 : 2;
}

int CEmbedFormSdpDeleteButton::OnClicked() {
    CFormPresetDlg* dialog = PresetDialog(owner_);
    UICore::IUICore* core = DialogCore(owner_);
    if (!dialog || !core) return 0;
    HWND list = GetDlgItem(dialog->GetHwnd(), kSdpPresetList);
    const LRESULT index = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
    // LB_ERR is -1, so a missing list or selection stops here, as does a row beyond the records.
    // Row i is taken as presets[i], which holds only while the list keeps the order in which the
    // records were added.
    if (index < 0 || DWORD(index) >= dialog->presetCount) return 1;
    const std::u16string name = PresetName(dialog->presets[index]);
    // The second half of the condition runs only after a Yes, so the failure message appears only
    // when a deletion was tried and did not succeed.
    if (MessageBoxByID(dialog->GetHwnd(), dialog->Manager(), kPresetDeleteQuestion, kFormMessageCaption,
                       MB_ICONWARNING | MB_YESNO) == IDYES &&
        !Forms::DeleteFormPreset(FormFolderOrDefault(core).c_str(), PresetKind(core), name.c_str())) {
        ShowFormFailure(dialog, kPresetWriteFailed, name);
        return 0;
    }
    return EndPresetDialog(dialog);
}

// With `on` false the same ids are registered again with a null creator. A control added here
// should go through `reg` so that both directions cover it.
void RegisterFormPresetControls(bool on) {
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    for (WORD id : {kPagePresetCombo, kSelPresetCombo})
        reg(id, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CEmbedFormPresetCombo(o, i); });
    reg(kSdpPresetList, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSdpPresetTextArea(o, id); });
    reg(kSdpNameText, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CText(o, id, 1); });
    reg(kSdpSaveButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSdpSaveButton(o, id); });
    reg(kSdpDeleteButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSdpDeleteButton(o, id); });
}

}  // namespace UIProc
