/*
 * Runs the dialog in which a paper size is chosen, named, saved or deleted. CFreeSizeDlg holds one
 * working size (name, id, unit, and width and height in both units); the controls read it in
 * ShowValue and write it in StoreValue, while the paper binding reaches the items in the UI core.
 * An id of -1 means that the name belongs to no item yet, which decides whether Save registers or
 * updates and holds OK back. Deleting a paper leaves marks on the OK and Cancel buttons that take
 * effect when the dialog closes.
 */
#include "ui/controls/freesize.h"

#include <cstdio>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/core/convunit.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kWarningCaptionId = 2001;
constexpr DWORD kQuestionCaptionId = 2002;
constexpr int kPaperCombo = 10101;

// Gives null for a null owner or a dialog of another class, which is why the controls test the
// result before using it.
CFreeSizeDlg* DialogOf(CPsDlgObj* owner) { return dynamic_cast<CFreeSizeDlg*>(owner); }

// A missing owner or manager counts as no rights, so the controls that ask fall to their
// restricted state.
bool IsAdmin(CPsDlgObj* owner) {
    CUIProcMgr* manager = owner != nullptr ? owner->Manager() : nullptr;
    return manager != nullptr && manager->HasAdminRights();
}

int Warn(CPsDlgObj* owner, DWORD text) {
    return MessageBoxByID(owner->GetHwnd(), owner->Manager(), text, kWarningCaptionId, MB_ICONWARNING);
}
bool Ask(CPsDlgObj* owner, DWORD text) {
    return MessageBoxByID(owner->GetHwnd(), owner->Manager(), text, kQuestionCaptionId, MB_ICONWARNING | MB_YESNO) ==
           IDYES;
}

UICore::CUICore* XmlOf(CUIBasePaperSizeData* binding) { return binding != nullptr ? binding->XmlCore() : nullptr; }

// A null item gives -1, the same id the dialog uses for a name without an item.
LONG IdOf(const UICore::CCoreBaseInfo* item) {
    LONG id = -1;
    if (item != nullptr) item->GetId(&id);
    return id;
}

}  // namespace

// --- The dialog ----------------------------------------------------------------

CFreeSizeDlg::CFreeSizeDlg(CUIProcMgr* manager, LONG snapshotSlot, CUIBasePaperSizeData* binding)
    : CNormalDlg(manager, kTemplate, snapshotSlot), binding_(binding) {
    // Without a binding from the caller the dialog makes one on function 200. own_ keeps it alive
    // for as long as the dialog, and binding_ points to it. With no manager either, binding_ stays
    // null, so its users test for that.
    if (binding_ == nullptr && manager != nullptr) {
        own_ = std::make_unique<CUILogicalPaperSizeData>();
        own_->BindFunction(manager->Core(), &manager->Resources(), 200);
        binding_ = own_.get();
    }
}

PaperMargins CFreeSizeDlg::Margins() const {
    PaperMargins m;
    if (CUIProcMgr* manager = Manager()) {
        const CLogPrinter& lp = manager->LogPrinter();
        m = {lp.wMargin4mm[0], lp.wMargin4mm[1], lp.wMargin4mm[2], lp.wMargin4mm[3]};
    }
    return m;
}

// The custom size is loaded before CreateControls because the controls take their values from the
// dialog. Without a custom item the dialog fails with 0 and no controls are made.
int CFreeSizeDlg::InitDialog() {
    CPsDlgObj::InitDialog();
    UICore::CUICore* xml = XmlOf(binding_);
    UICore::CCoreItemInfo* custom = xml != nullptr ? xml->FindItem(binding_->FunctionId(), kCustomPaper) : nullptr;
    if (custom == nullptr) return 0;
    LoadItem(custom);
    return CreateControls();
}

// A null item leaves the working size as it was. The name, id and unit are replaced together with
// the size, so edits not yet saved are lost when another item is loaded.
void CFreeSizeDlg::LoadItem(UICore::CCoreBaseInfo* item) {
    if (item == nullptr || binding_ == nullptr) return;
    std::u16string text;
    binding_->GetItemText(item, &text);
    name_ = text;
    itemId_ = IdOf(item);
    LONG unit = 1, c = 0, d = 0;
    item->GetAttributeInt(nullptr, u"an", &unit);
    // Any unit but 1 is treated as 0, hundredths of an inch.
    SetUnit(unit == 1 ? 1 : 0);
    const UserIF::CConvUnit convert(600);
    // The item's size is in tenths of a millimetre whatever its unit, and the inch value is
    // derived from it: 2100 becomes about 827. A width or height that cannot be read keeps its
    // earlier value.
    if (item->GetAttributeInt(nullptr, u"c", &c)) widthMm_ = DWORD(c);
    widthInch_ = convert.TenthsMmToHundredthsInch(widthMm_);
    if (item->GetAttributeInt(nullptr, u"D", &d)) heightMm_ = DWORD(d);
    heightInch_ = convert.TenthsMmToHundredthsInch(heightMm_);
}

// Changing the unit rewrites both range labels but converts no size, since each size is kept in
// both units. Without a binding the limits show as 0.
void CFreeSizeDlg::SetUnit(int unit) {
    unit_ = unit;
    DWORD maxW = 0, maxH = 0, minW = 0, minH = 0;
    if (binding_ != nullptr) binding_->GetSizeLimits(unit, &maxW, &maxH, &minW, &minH);
    char text[256];
    std::snprintf(text, sizeof text, "(%5u ... %5u)", unsigned(minW), unsigned(maxW));
    // The text is plain ASCII, so widening it char by char gives valid UTF-16. The numbers are
    // padded to five places: 100 and 2000 give "(  100 ...  2000)".
    SetDlgItemTextW(GetHwnd(), kWidthRange, std::u16string(text, text + std::char_traits<char>::length(text)).c_str());
    std::snprintf(text, sizeof text, "(%5u ... %5u)", unsigned(minH), unsigned(maxH));
    SetDlgItemTextW(GetHwnd(), kHeightRange, std::u16string(text, text + std::char_traits<char>::length(text)).c_str());
}

// The value is read in the current unit, so SetUnit has to come first when both change. The number
// entered is kept as it is and only the other unit is computed, so entry in inches is not rounded
// by a trip through millimetres: 850 stays 850 and gives 2159 tenths of a millimetre.
void CFreeSizeDlg::SetWidth(DWORD value) {
    const UserIF::CConvUnit convert(600);
    if (unit_ == 1) {
        widthMm_ = value;
        widthInch_ = convert.TenthsMmToHundredthsInch(value);
    } else {
        widthInch_ = value;
        widthMm_ = convert.HundredthsInchToTenthsMm(value);
    }
}

void CFreeSizeDlg::SetHeight(DWORD value) {
    const UserIF::CConvUnit convert(600);
    if (unit_ == 1) {
        heightMm_ = value;
        heightInch_ = convert.TenthsMmToHundredthsInch(value);
    } else {
        heightInch_ = value;
        heightMm_ = convert.HundredthsInchToTenthsMm(value);
    }
}

// The id drops to -1 before the search. If no item has exactly this text, the new name stands with
// the old unit and size, ready to be registered by Save. The first match is loaded whole, unit and
// size included.
void CFreeSizeDlg::SelectByName(const std::u16string& name) {
    name_ = name;
    itemId_ = -1;
    UICore::CUICore* xml = XmlOf(binding_);
    if (xml == nullptr) return;
    std::vector<UICore::CCoreItemInfo*> items;
    xml->GetItems(binding_->FunctionId(), items);
    for (UICore::CCoreItemInfo* item : items) {
        std::u16string text;
        if (binding_->GetItemText(item, &text) && text == name) {
            LoadItem(item);
            return;
        }
    }
}

void InstallFreeSizeDialog() {
    RegisterModalDialogClass(CFreeSizeDlg::kTemplate,
                             [](CUIProcMgr* manager, WORD, LONG slot, LPARAM parameter) -> CPsDlgObj* {
                                 // The parameter must have been made from a CUIData pointer,
                                 // because the reinterpret_cast adjusts nothing; the dynamic_cast
                                 // then finds the paper binding. Null or another kind of binding
                                 // becomes null, and the constructor makes its own.
                                 auto* binding = dynamic_cast<CUIBasePaperSizeData*>(
                                     reinterpret_cast<CUIData*>(parameter));
                                 return new CFreeSizeDlg(manager, slot, binding);
                             });
}

// --- Unit radios -----------------------------------------------------------------

int CUnitRadio::MapState(int state) {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog != nullptr && dialog->ItemId() == LONG(kCustomPaper)) return 0;
    if (state != 0) return state;
    return IsAdmin(owner_) ? 0 : 2;
}

int CUnitRadio::ShowValue() {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog == nullptr) return 0;
    const bool checked = controlId_ == 15701 ? dialog->Unit() == 1 : dialog->Unit() == 0;
    CheckDlgButton(OwnerHwnd(), controlId_, checked ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

int CUnitRadio::StoreValue(int) {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog == nullptr) return 0;
    // An unchecked radio stores the opposite unit, so both radios agree whichever of them is
    // stored: 15701 checked and 15702 unchecked each give unit 1.
    const bool checked = IsDlgButtonChecked(OwnerHwnd(), controlId_) == BST_CHECKED;
    if (controlId_ == 15701)
        dialog->SetUnit(checked ? 1 : 0);
    else if (controlId_ == 15702)
        dialog->SetUnit(checked ? 0 : 1);
    else
        return 0;
    return 1;
}

// --- Size spin edits ------------------------------------------------------------

int CPaperSizeSpinText::MapState(int state) {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog != nullptr && dialog->ItemId() == LONG(kCustomPaper)) return 0;
    if (state != 0) return state;
    return IsAdmin(owner_) ? 0 : 2;
}

int CPaperSizeSpinText::ShowValue() {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog == nullptr || dialog->PaperBinding() == nullptr) return 0;
    DWORD maxW = 0, maxH = 0, minW = 0, minH = 0;
    dialog->PaperBinding()->GetSizeLimits(dialog->Unit(), &maxW, &maxH, &minW, &minH);
    const bool mm = dialog->Unit() == 1;
    // 15709 is the width and 15712 the height. The range is set before the position so that the
    // position is placed within the limits of the current unit, not those of the unit shown
    // before.
    if (upDownId_ == 15709) {
        SetRange(int(minW), int(maxW));
        SetPosition(int(mm ? dialog->WidthMm() : dialog->WidthInch()));
    } else if (upDownId_ == 15712) {
        SetRange(int(minH), int(maxH));
        SetPosition(int(mm ? dialog->HeightMm() : dialog->HeightInch()));
    }
    return 1;
}

int CPaperSizeSpinText::StoreValue(int) {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog == nullptr) return 0;
    const int position = GetPosition();
    // A negative position becomes 0 here; cast directly, -1 would turn into 4294967295.
    const DWORD value = position > 0 ? DWORD(position) : 0;
    if (upDownId_ == 15709)
        dialog->SetWidth(value);
    else if (upDownId_ == 15712)
        dialog->SetHeight(value);
    else
        return 0;
    return 1;
}

// --- The list of sizes -----------------------------------------------------------

int CPaperSizeTextArea::ShowValue() {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    CUIBasePaperSizeData* binding = dialog != nullptr ? dialog->PaperBinding() : nullptr;
    UICore::CUICore* xml = XmlOf(binding);
    // The list is emptied before the core is tested, so without a core it shows nothing rather
    // than old entries.
    Send(LB_RESETCONTENT, 0, 0);
    if (xml == nullptr) return 0;
    // Stays -1 when the working size is not in the list, for instance while a new name is typed,
    // and SetCurSel then clears the selection.
    int select = -1;
    auto add = [&](UICore::CCoreItemInfo* item, LONG id) {
        std::u16string text;
        if (!binding->GetItemText(item, &text)) return;
        const int at = AddString(text);
        if (at < 0) return;
        // The id travels with the entry, so StoreValue finds the paper by id and does not depend
        // on the position in the list.
        SetItemData(at, LPARAM(id));
        if (id == dialog->ItemId()) select = at;
    };
    // The custom size is added first, then the items with ids from kFirstUserPaper up; papers in
    // between are left out.
    if (UICore::CCoreItemInfo* custom = xml->FindItem(binding->FunctionId(), kCustomPaper)) add(custom, kCustomPaper);
    std::vector<UICore::CCoreItemInfo*> items;
    xml->GetItems(binding->FunctionId(), items);
    for (UICore::CCoreItemInfo* item : items)
        if (IdOf(item) >= LONG(kFirstUserPaper)) add(item, IdOf(item));
    SetCurSel(select);
    return 1;
}

int CPaperSizeTextArea::StoreValue(int) {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    UICore::CUICore* xml = XmlOf(dialog != nullptr ? dialog->PaperBinding() : nullptr);
    const int at = GetCurSel();
    if (xml == nullptr || at < 0) return 0;
    UICore::CCoreItemInfo* item = xml->FindItem(dialog->PaperBinding()->FunctionId(), DWORD(GetItemData(at)));
    // If the item no longer exists, the working size stays as it was and the call still answers 1.
    if (item != nullptr) dialog->LoadItem(item);
    return 1;
}

// --- The name edit ---------------------------------------------------------------

int CPaperNameText::Initialize() {
    // Without administrator rights the name can be read but not typed over.
    if (!IsAdmin(owner_)) SendMessageW(GetCtrlHwnd(), EM_SETREADONLY, TRUE, 0);
    return CText::Initialize();
}

int CPaperNameText::GetMaxLength() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    LONG r = 0;
    if (manager == nullptr || manager->Core() == nullptr || !manager->Core()->GetItemAttributeInt(605, 0, u"r", &r))
        return 0;
    // The limit comes from "r" of item 0 of function 605, capped at kLongestName; it is 0 when the
    // attribute cannot be read.
    return r > kLongestName ? kLongestName : int(r);
}

int CPaperNameText::ShowValue() {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog == nullptr) return 0;
    // While busy_ is set the user is typing in this very edit, and writing the text back would
    // move the caret.
    if (!busy_) SetDlgItemTextW(OwnerHwnd(), controlId_, dialog->Name().c_str());
    return 1;
}

int CPaperNameText::StoreValue(int) {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    if (dialog == nullptr) return 0;
    const std::u16string& text = ValidText();
    // An unchanged name is not looked up again, since that would reload the item and discard a
    // width or height just edited. An empty name is looked up every time.
    if (text.empty() || text != dialog->Name()) dialog->SelectByName(text);
    return 1;
}

int CPaperNameText::OnChange() {
    if (busy_) return 1;
    const int changed = CText::OnChange();
    if (changed && owner_ != nullptr) {
        // busy_ spans the refresh, so the other controls follow the new name while this edit is
        // left alone, and a change notice raised meanwhile returns at once. It must be cleared
        // afterwards or later typing would be ignored.
        busy_ = 1;
        owner_->RefreshAll(0);
        busy_ = 0;
    }
    return changed;
}

// --- Save and delete --------------------------------------------------------------

int CPaperSaveButton::MapState(int) {
    if (!IsAdmin(owner_)) return 1;
    CFreeSizeDlg* dialog = DialogOf(owner_);
    const LONG id = dialog != nullptr ? dialog->ItemId() : 0;
    // 0 is for a new name or a user's paper; ids from 0 up to kFirstUserPaper, and a missing
    // dialog, give 2.
    return id < 0 || id >= LONG(kFirstUserPaper) ? 0 : 2;
}

int CPaperSaveButton::OnClicked() {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    CUIBasePaperSizeData* binding = dialog != nullptr ? dialog->PaperBinding() : nullptr;
    UICore::CUICore* xml = XmlOf(binding);
    if (xml == nullptr) return 0;
    if (dialog->ItemId() < 0) {
        LONG limit = 0;
        // The number of user papers allowed comes from "bc" of the entry of control 10101. With a
        // limit of 20, the twentieth paper is still registered and the next one gets warning 7001.
        GetControlEntryAttrInt(owner_->Manager(), kPaperCombo, u"bc", &limit);
        std::vector<UICore::CCoreItemInfo*> items;
        xml->GetItems(binding->FunctionId(), items);
        LONG users = 0;
        for (UICore::CCoreItemInfo* item : items)
            if (IdOf(item) >= LONG(kFirstUserPaper)) ++users;
        if (users >= limit) {
            Warn(owner_, 7001);
            return 0;
        }
        if (dialog->Name().empty()) {
            Warn(owner_, 7002);
            return 0;
        }
        // A copy of the name, because SelectByName rewrites the dialog's own name while it
        // searches.
        const std::u16string name = dialog->Name();
        switch (binding->RegisterPaper(dialog->Margins(), name, dialog->Unit(), dialog->WidthMm(), dialog->HeightMm())) {
            case 0:
                // Loading the new item gives the dialog its id, so another click on Save takes the
                // update path below. Result 1 from RegisterPaper is reported with 7003; other
                // failures end the click without a message.
                dialog->SelectByName(name);
                return CButton::OnClicked();
            case 1: Warn(owner_, 7003); return 0;
            default: return 0;
        }
    }
    // Answering no counts as a handled click and changes nothing.
    if (!Ask(owner_, 5003)) return 1;
    if (!binding->UpdatePaper(dialog->Margins(), DWORD(dialog->ItemId()), dialog->Name(), dialog->Unit(),
                              dialog->WidthMm(), dialog->HeightMm()))
        return 0;
    return CButton::OnClicked();
}

// Stricter than Save: a name without an item gives 2 here, as there is nothing to delete.
int CPaperDeleteButton::MapState(int) {
    if (!IsAdmin(owner_)) return 1;
    CFreeSizeDlg* dialog = DialogOf(owner_);
    return dialog != nullptr && dialog->ItemId() >= LONG(kFirstUserPaper) ? 0 : 2;
}

int CPaperDeleteButton::OnClicked() {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    CUIBasePaperSizeData* binding = dialog != nullptr ? dialog->PaperBinding() : nullptr;
    UICore::CUICore* xml = XmlOf(binding);
    if (xml == nullptr) return 0;
    UICore::IUICore* core = binding->Core();
    const LONG id = dialog->ItemId();
    // Worked out before the deletion, while 203 can still point to this paper. A paper that is the
    // output paper while 503 is 1 gets question 5002 in place of 5000.
    const bool output = GetFunctionValue(core, 503) == 1 && LONG(GetFunctionValue(core, 203)) == id;
    if (!Ask(owner_, output ? 5002 : 5000)) return 0;
    int was = 0, needs = 0;
    if (id >= LONG(kFirstUserPaper)) binding->DeletePaper(DWORD(id), &was, &needs);
    auto* ok = dynamic_cast<CFreeSizeOKButton*>(owner_->FindControl(IDOK));
    auto* cancel = dynamic_cast<CFreeSizeCancelButton*>(owner_->FindControl(IDCANCEL));
    // The outcome is left with the closing buttons: needs makes OK reset the zoom settings and
    // Cancel end with 1001, while was alone makes Cancel end with 1. A deletion that reports
    // neither keeps what an earlier one set.
    if (ok != nullptr && cancel != nullptr) {
        if (needs) {
            ok->resetFlag = 1;
            cancel->result = 1001;
        } else if (was) {
            cancel->result = 1;
        }
    }
    // The deleted item can no longer be shown, so the dialog goes back to the custom size.
    dialog->LoadItem(xml->FindItem(binding->FunctionId(), kCustomPaper));
    // With the custom size loaded, this button's state becomes 2. The default style and the focus
    // move to OK first, so the keyboard is not left on a button that can no longer be used.
    if (dialog->ItemId() < LONG(kFirstUserPaper)) {
        SendMessageW(GetCtrlHwnd(), BM_SETSTYLE, 0, TRUE);
        SendMessageW(OwnerHwnd(), DM_SETDEFID, IDOK, 0);
        SetFocus(GetDlgItem(OwnerHwnd(), IDOK));
    }
    return CButton::OnClicked();
}

// --- OK and Cancel ----------------------------------------------------------------

int CFreeSizeOKButton::MapState(int state) {
    if (state != 0) return state;
    CFreeSizeDlg* dialog = DialogOf(owner_);
    // A typed name without an item has no id to select, so it must be saved before OK is
    // available.
    return dialog != nullptr && dialog->ItemId() < 0 ? 2 : 0;
}

int CFreeSizeOKButton::OnClicked() {
    CFreeSizeDlg* dialog = DialogOf(owner_);
    CUIBasePaperSizeData* binding = dialog != nullptr ? dialog->PaperBinding() : nullptr;
    UICore::CUICore* xml = XmlOf(binding);
    if (xml == nullptr) return 0;
    const DWORD id = DWORD(dialog->ItemId());
    // A size the rules refuse is shown and not taken.
    if (!binding->SelectPaper(OwnerHwnd(), id, nullptr, nullptr, 0)) {
        binding->CheckMessages(OwnerHwnd(), 0, id, nullptr);
        return 0;
    }
    // The custom size is stored on its items, both in the bound function and in 203, so that the
    // two agree. For a user's paper nothing is written here: an edited size reaches the item only
    // through Save.
    if (id == kCustomPaper) {
        const PaperMargins margins = dialog->Margins();
        // The sizes are passed in tenths of a millimetre in either case; this flag alone carries
        // the chosen unit.
        const int metric = dialog->Unit() == 1;
        binding->SetPaperSizeAttributes(xml->FindItem(binding->FunctionId(), kCustomPaper), margins, dialog->WidthMm(),
                                        dialog->HeightMm(), metric);
        binding->SetPaperSizeAttributes(xml->FindItem(203, kCustomPaper), margins, dialog->WidthMm(),
                                        dialog->HeightMm(), metric);
    }
    // Runs only when a deletion set the flag and 503 is still 1. 503 is set to 2, the output paper
    // 203 takes the paper just chosen, 504 is set to 2 and the zoom rate is reset.
    if (resetFlag && GetFunctionValue(binding->Core(), 503) == 1) {
        CUIProcMgr* manager = owner_->Manager();
        SetFunctionValue(manager, 503, 2, 1);
        SetFunctionValue(manager, 203, id, 1);
        SetFunctionValue(manager, 504, 2, 1);
        ResetZoomRate(binding->Core());
    }
    return COKButton::OnClicked();
}

int CFreeSizeCancelButton::OnClicked() {
    if (owner_ == nullptr) return 0;
    // Ends the dialog with the code CPaperDeleteButton may have left in result, so the caller can
    // tell a cancel after a deletion from a plain one.
    EndDialog(owner_->GetHwnd(), result);
    return 1;
}

}  // namespace UIProc
