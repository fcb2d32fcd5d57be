/*
 * Runs the dialog that edits the attributes of a form file: a form is picked in the combo box or
 * with the browse button, its stored values are loaded into core functions, and OK writes those
 * values back to the file and adjusts the list of printable forms. The dialog's editValue0 is the
 * combo position, where 0 means no form and position n means entry n - 1 of the form list. Its
 * editValue1 asks for the combo box to be refilled at the next refresh. The folder comes from
 * function 622, so it must be set before the form list is read.
 */
#include "ui/formdlg/formedit.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/memory.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/factory.h"
#include "ui/controls/radio.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/formdlg/formcreate.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/forms/formfile.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// Null when the owner is another kind of dialog; the handlers then do nothing.
CFormEditDlg* EditDialog(CPsDlgObj* owner) { return dynamic_cast<CFormEditDlg*>(owner); }

// The handlers need operations of the concrete core, such as ReapplySelectedItem and FindItem.
// With another implementation of the interface the cast gives null and they stop.
UICore::CUICore* XmlCoreOf(CPsDlgObj* owner) {
    return owner && owner->Manager() ? dynamic_cast<UICore::CUICore*>(owner->Manager()->Core()) : nullptr;
}

std::u16string DataFolder() {
    WCHAR folder[kFormPathUnits] = {};
    Forms::GetFormDataFolder(folder);
    return folder;
}

// The folder of function 622, the forms data folder when it is empty.
std::u16string EditFolder(UICore::IUICore* core) {
    std::u16string folder;
    if (core) core->GetCurrentItemYString(kFunctionFormFolder, &folder, 0);
    return folder.empty() ? DataFolder() : folder;
}

// Emptying the edited form's name also makes EditedFormChosen answer false.
void ClearForm(UICore::CUICore* core) {
    core->SetCurrentItemText(kFunctionEditedForm, u"");
    core->SetCurrentItemText(kFunctionEditDescription, u"");
    for (DWORD fid : {kFunctionFormKind, kFunctionFormValue, kFunctionFormListed}) core->ReapplySelectedItem(fid);
}

// Clears pointer and count together, so the next GetFormList reads the folder again instead of
// returning a freed block.
void DropFormList(CFormEditDlg* dialog) {
    if (dialog->formList) GlobalFree(dialog->formList);
    dialog->formList = nullptr;
    dialog->formCount = 0;
}

int RefreshDialog(CPsDlgObj* owner) { return owner->RefreshAll(1); }

}  // namespace

// Loads what the file stores into the functions the controls show. Each part stands alone: if the
// attributes or the header can't be read, the functions they feed keep their items and the rest is
// still loaded.
void ReadFormIntoCore(UICore::IUICore* core, const std::u16string& folder, const std::u16string& file) {
    if (!core) return;
    DWORD flags = 0;
    // Only bit 0 of the flags counts: flags of 3 select item 2, flags of 2 select item 1. The OK
    // button writes the reverse, 1 for item 2 and 0 otherwise.
    if (Forms::ReadFormFileAttributes(folder.c_str(), file.c_str(), &flags))
        core->SelectItemById(kFunctionFormKind, (flags & 1) ? 2 : 1, 0, 0, 0);
    BYTE listed = 0;
    WORD value = 0;
    if (Forms::ReadFormFileHeader(folder.c_str(), file.c_str(), &listed, &value)) {
        core->SelectItemById(kFunctionFormValue, value, 0, 0, 0);
        // The yes/no choice uses item 1 for listed and 2 for not listed, not the raw byte.
        core->SelectItemById(kFunctionFormListed, listed ? 1 : 2, 0, 0, 0);
    }
    // The buffer starts zeroed and is stored whatever the read returned, so a form without a
    // description doesn't keep the text of the one before.
    WCHAR text[kMaxWrittenDescription + 1] = {};
    Forms::ReadFormDescription(folder.c_str(), file.c_str(), text, kMaxWrittenDescription + 1);
    core->SetCurrentItemText(kFunctionEditDescription, text);
}

int CEmbedFormEdtFolderText::ShowValue() {
    UICore::IUICore* core = owner_ && owner_->Manager() ? owner_->Manager()->Core() : nullptr;
    SetDlgItemTextW(OwnerHwnd(), kEdtFolderText, EditFolder(core).c_str());
    return 1;
}

int CEmbedFormEdtNameCombo::ShowValue() {
    CFormEditDlg* dialog = EditDialog(owner_);
    UICore::IUICore* core = dialog ? dialog->Core() : nullptr;
    // Refills only on request. A selection change refreshes the whole dialog, and without this
    // test the combo box would be emptied and filled each time.
    if (!core || !dialog->editValue1) return 1;
    SendMessageW(GetCtrlHwnd(), CB_RESETCONTENT, 0, 0);
    LONG none = 0;
    std::u16string text;
    if (core->GetCurrentItemAttributeInt(kFunctionEditedForm, u"aq", &none, 0) && none > 0)
        dialog->Manager()->Resources().GetString(DWORD(none), &text);
    // The entry for no form is added even when its text is empty, because it holds position 0 and
    // shifts the forms by one: list[2] stands at position 3. This also relies on the combo box
    // keeping the order of insertion.
    AddString(text);
    if (FormEntries list = dialog->GetFormList())
        for (DWORD i = 0; i < dialog->formCount; ++i) {
            std::u16string name = EntryName(list[i]);
            if (name.size() > 25) name.resize(25);
            AddString(name);
        }
    // Restores the selection by position, since the reset above removed it.
    SendMessageW(GetCtrlHwnd(), CB_SETCURSEL, WPARAM(dialog->editValue0), 0);
    dialog->editValue1 = 0;
    FitDroppedWidth();
    return 1;
}

int CEmbedFormEdtNameCombo::OnSelChange() {
    CFormEditDlg* dialog = EditDialog(owner_);
    UICore::CUICore* core = XmlCoreOf(owner_);
    if (!dialog || !core) return 0;
    const int index = GetCurSel();
    // A negative index means that nothing is selected.
    if (index < 0) return 0;
    dialog->editValue0 = DWORD(index);
    if (index > 0) {
        core->SetCurrentItemText(kFunctionEditedForm, GetLBText(index).c_str());
        FormEntries list = dialog->GetFormList();
        // Positions run from 1 to formCount, so equality is still valid and the entry is at index
        // - 1.
        if (!list || DWORD(index) > dialog->formCount) return 0;
        ReadFormIntoCore(core, EditFolder(core), EntryFileName(list[index - 1]));
        dialog->editValue1 = 0;
    } else {
        // Position 0 is the entry for no form, so the values of the previous form are cleared.
        ClearForm(core);
    }
    return RefreshDialog(owner_);
}

int CEmbedFormEdtBrowseButton::OnClicked() {
    CFormEditDlg* dialog = EditDialog(owner_);
    UICore::CUICore* core = XmlCoreOf(owner_);
    if (!dialog || !core) return 0;
    CUIProcMgr* manager = dialog->Manager();
    std::vector<WCHAR> file(kFormPathUnits, 0);
    // A cancelled file dialog changes nothing and only refreshes.
    if (!ShowFormFileDialog(dialog, file, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, false))
        return RefreshDialog(owner_);
    const PathParts parts = SplitPath(file.data());
    // Measures the name without its extension, and does so before anything is changed: a name that
    // is too long leaves folder, list and selection as they were.
    if (parts.name.size() > size_t(kMaxFormNameEdit)) {
        MessageBoxByID(dialog->GetHwnd(), manager, kFormNameTooLong, kFormMessageCaption, MB_ICONWARNING | MB_OK);
        return 0;
    }
    std::u16string chosen = parts.drive + parts.folder;
    if (chosen.size() > kFormPathUnits) chosen.resize(kFormPathUnits);
    // The folder has to be stored first, as the reload below reads it from this function. The old
    // form and list are then dropped because they belong to the previous folder.
    SetFunctionString(manager, kFunctionFormFolder, chosen.c_str());
    ClearForm(core);
    // Stays 0 if the chosen file isn't among the forms of the folder, so the dialog then shows no
    // form as selected.
    dialog->editValue0 = 0;
    DropFormList(dialog);
    const std::u16string wanted = parts.name + parts.extension;
    if (FormEntries list = dialog->GetFormList())
        for (DWORD i = 0; i < dialog->formCount; ++i)
            if (wanted == EntryFileName(list[i])) {
                core->SetCurrentItemText(kFunctionEditedForm, EntryName(list[i]).c_str());
                ReadFormIntoCore(core, EditFolder(core), EntryFileName(list[i]));
                // Turns the list index into a combo position: a match at list[0] gives 1.
                dialog->editValue0 = i + 1;
            }
    // Must be set before the refresh, or the combo box would go on showing the forms of the old
    // folder. The first refresh refills it and clears the request, so the second finds it filled.
    dialog->editValue1 = 1;
    RefreshDialog(owner_);
    return RefreshDialog(owner_);
}

int CEmbedFormEdtDescriptText::Initialize() {
    // Set before the base class initializes, so that the limit is already in place then.
    maxLength_ = kMaxEditDescription;
    return CText::Initialize();
}

// Judges by the text of the edited form's function, not by the combo position, and answers false
// when the owner, manager or core is missing.
bool EditedFormChosen(CPsDlgObj* owner) {
    std::u16string name;
    UICore::IUICore* core = owner && owner->Manager() ? owner->Manager()->Core() : nullptr;
    return core && core->GetCurrentItemYString(kFunctionEditedForm, &name, 0) && !name.empty();
}

CEmbedFormEdtOKButton::CEmbedFormEdtOKButton(CPsDlgObj* owner, int controlId) : COKButton(owner, controlId) {
    UICore::IUICore* core = owner && owner->Manager() ? owner->Manager()->Core() : nullptr;
    DWORD item = 0;
    if (!core || !core->GetCurrentItemId(kFunctionFormFolder, &item)) return;
    folder_ = EditFolder(core);
}

// Asks for confirmation, applies the change, takes the snapshot back and closes. The dialog closes
// even if the change stopped early; the result, 0 or 1, is the only sign of that.
int CEmbedFormEdtOKButton::OnClicked() {
    CFormEditDlg* dialog = EditDialog(owner_);
    UICore::CUICore* core = XmlCoreOf(owner_);
    if (!dialog || !core) return 0;
    CUIProcMgr* manager = dialog->Manager();
    int result = 0;
    // The whole change; false ends it with the result as it stands.
    auto change = [&]() {
        const DWORD chosen = dialog->editValue0;
        if (chosen == 0) return;
        std::u16string folder = EditFolder(core), name;
        if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
        core->GetCurrentItemYString(kFunctionEditedForm, &name, 0);
        FormEntries list = dialog->GetFormList();
        if (!list || dialog->formCount < chosen) return;
        const Forms::FormFileEntry& entry = list[chosen - 1];
        const std::u16string file = EntryFileName(entry);
        // The name in the core must still match the entry at the chosen position; otherwise the
        // values could go into another form's file.
        if (name != EntryName(entry) || file.empty()) return;
        BYTE wasListed = 0;
        WORD value = 0;
        // The old listed flag is read before the header is written, because the steps on the
        // printable forms compare it with the new choice.
        if (!Forms::ReadFormFileHeader(folder.c_str(), file.c_str(), &wasListed, &value)) return;
        const DWORD listed = GetFunctionValue(core, kFunctionFormListed);
        DWORD successor = 0;
        // Looks for the next listed form after the chosen one; as positions are one ahead of
        // indexes, starting at chosen already skips it. With chosen 2 and five forms it tests
        // list[2] to list[4], and if list[3] is the first one listed, its id becomes the
        // successor. A result of 0 means there is none.
        for (DWORD i = chosen; i < dialog->formCount && !successor; ++i) {
            BYTE bit = 0;
            if (Forms::ReadFormFileHeader(folder.c_str(), EntryFileName(list[i]).c_str(), &bit, nullptr) && bit) {
                WORD id = 0;
                // Copied bytewise because the record is packed and the id may not be aligned.
                std::memcpy(&id, reinterpret_cast<const char*>(&list[i]) + offsetof(Forms::FormFileEntry, listId), 2);
                successor = id;
            }
        }
        // The file: a failed write is not reported, the next one still runs.
        WCHAR description[kMaxWrittenDescription + 1] = {};
        // Taken from the edit control itself, not from the core's description function.
        GetDlgItemTextW(dialog->GetHwnd(), kEdtDescriptText, description, kMaxWrittenDescription + 1);
        Forms::WriteFormDescription(folder.c_str(), file.c_str(), description);
        Forms::WriteFormFileAttributes(folder.c_str(), file.c_str(),
                                       GetFunctionValue(core, kFunctionFormKind) == 2 ? 1 : 0);
        // A listed form is stored as 2 and an unlisted one as 0; ReadFormIntoCore treats any
        // nonzero value as listed.
        Forms::WriteFormFileHeader(folder.c_str(), file.c_str(), listed == 1 ? 2 : 0,
                                   WORD(GetFunctionValue(core, kFunctionFormValue)));
        const PRINTER_INFO_2W* printer = manager->PrinterInfo();
        // The printable forms are kept in step only for the forms data folder and a printer
        // without the network attribute. In other cases the file is already written, but the
        // result stays 0.
        if (folder != DataFolder() || (printer && (printer->Attributes & PRINTER_ATTRIBUTE_NETWORK))) return;
        WORD listId = 0;
        std::memcpy(&listId, reinterpret_cast<const char*>(&entry) + offsetof(Forms::FormFileEntry, listId), 2);
        const DWORD n = listId;
        // The form was listed and no longer is: its item is found by the form's id and removed
        // only if its text "z" still carries the form's name, so another form under that id isn't
        // taken out.
        if (wasListed && listed == 2) {
            UICore::CCoreItemInfo* item = core->FindItem(kFunctionPrintableForms, n);
            if (!item) return;
            if (const UICore::CCoreBaseInfo* z = item->FindChild(u"z")) {
                if (z->Text() != name) return;
                core->RemoveItem(kFunctionPrintableForms, item, 0);
            }
        } else if (!wasListed && listed == 1) {
            // A newly listed form is made from the item whose id is the form's value. The copy
            // takes over the settings of that item and then gets its own id, a "j" of 0 and the
            // form's name.
            UICore::CCoreItemInfo* model =
                core->FindItem(kFunctionPrintableForms, GetFunctionValue(core, kFunctionFormValue));
            if (!model) return;
            auto copy = std::make_unique<UICore::CCoreItemInfo>();
            if (!copy->CopyFrom(model)) return;
            copy->SetAttributeInt(nullptr, u"a", LONG(n));
            copy->SetAttributeInt(nullptr, u"j", 0);
            copy->SetText(u"z", name.c_str());
            // The successor's id gives the place of the new item; without a successor the item
            // goes to the end.
            const int added = successor ? core->InsertItemAt(kFunctionPrintableForms, successor, copy.get(), 0, 0)
                                        : core->AddItem(kFunctionPrintableForms, copy.get(), 0, 0);
            // Once added, the item belongs to the core, so the pointer is released; if adding
            // fails, it is deleted here.
            if (added) copy.release();
        }
        // Also reached when the listed state didn't change, as the file alone was to be updated
        // then.
        result = 1;
    };
    // The question comes only when a form is chosen. Any answer but yes returns before the change
    // and leaves the dialog open with its snapshot.
    if (dialog->editValue0 != 0 &&
        MessageBoxByID(dialog->GetHwnd(), manager, kFormEditQuestion, kFormMessageCaption,
                       MB_ICONWARNING | MB_YESNO) != IDYES)
        return 1;
    // Has to run before the snapshot is restored, because it reads the edited values from the
    // core.
    change();
    // A negative slot means the dialog has no snapshot. The restore must come before the deletion,
    // which gives the slot up.
    if (dialog->SnapshotSlot() >= 0) {
        core->RestoreSnapshot(dialog->SnapshotSlot());
        core->DeleteSnapshot(dialog->SnapshotSlot());
    }
    EndDialog(dialog->GetHwnd(), IDOK);
    return result;
}

void RegisterFormEditControls(bool on) {
    // With on false each id gets a null creator, so the list below serves for removal as well.
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    reg(kEdtFolderText, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormEdtFolderText(o, id); });
    reg(kEdtNameCombo, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormEdtNameCombo(o, id); });
    reg(kEdtBrowseButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormEdtBrowseButton(o, id); });
    reg(19176, [](CPsDlgObj* o, WORD id) -> CComCtrl* {
        return new CEmbedFormEditCtrlTmpl<CEmbedFormDescriptStatic>(o, id);
    });
    reg(kEdtDescriptText, [](CPsDlgObj* o, WORD id) -> CComCtrl* {
        return new CEmbedFormEditCtrlTmpl<CEmbedFormEdtDescriptText>(o, id);
    });
    reg(19178, [](CPsDlgObj* o, WORD id) -> CComCtrl* {
        return new CEmbedFormEditCtrlTmpl<CEmbedFormPositionStatic>(o, id);
    });
    // Both radio buttons share one creator and are told apart by the id it receives.
    for (WORD id : {19179, 19180})
        reg(id, [](CPsDlgObj* o, WORD i) -> CComCtrl* { return new CEmbedFormEditCtrlTmpl<CRadio>(o, i); });
    reg(19181, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormEditCtrlTmpl<CCheckBox>(o, id); });
    reg(19183, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormEditCtrlTmpl<CCombo>(o, id); });
    reg(kEdtOkButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* {
        return new CEmbedFormEditCtrlTmpl<CEmbedFormEdtOKButton>(o, id);
    });
}

}  // namespace UIProc
