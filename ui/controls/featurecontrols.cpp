/*
 * Ties page controls to numbered functions of the UI core, adding to the generic combo, check box,
 * radio and slider classes the effects that one choice has on other functions, notices and
 * sub-dialogs. A control compares what it shows (GetCtrlValue) with what the core holds
 * (CurrentItemId, or CurrentItemOf for another function), and its overrides wrap the base-class
 * step that does the ordinary work. Whether the extra work stands before or after that step
 * matters: notices follow a successful store, while dependent functions are set first. The helpers
 * at the top lead from the owner dialog to its manager, core and resource module, and give null
 * when a link is missing.
 */
#include "ui/controls/featurecontrols.h"

#include <vector>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/paperbinding.h"
#include "ui/controls/textformat.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/corequestions.h"
#include "ui/core/coreservices.h"
#include "ui/core/uicore.h"
#include "ui/datamgr/residentforms.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kFeatureCaption = 2002;

CUIProcMgr* FeatureManager(CPsDlgObj* owner) { return owner != nullptr ? owner->Manager() : nullptr; }

// Null without an owner or manager, and also when the manager's core is not the XML kind, so
// callers need only one test.
UICore::CUICore* FeatureXml(CPsDlgObj* owner) {
    CUIProcMgr* manager = FeatureManager(owner);
    return manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
}

HINSTANCE FeatureModule(CPsDlgObj* owner) {
    CUIProcMgr* manager = FeatureManager(owner);
    return manager != nullptr ? reinterpret_cast<HINSTANCE>(manager->Resources().Module()) : nullptr;
}

// The model language of the owner's logical printer is Japanese.
bool IsJapaneseModel(CPsDlgObj* owner) {
    CUIProcMgr* manager = FeatureManager(owner);
    if (manager == nullptr) return false;
    // The logical printer is loaded from the core before its language is read; otherwise the
    // answer would rest on whatever an earlier load had left.
    manager->LogPrinter().Load(manager->Core());
    return manager->LogPrinter().wLangID == kJapanese;
}

}  // namespace

// ---- Paper size --------------------------------------------------------------

std::unique_ptr<CUIData> CPaperSizeCombo::MakeBinding() { return std::make_unique<CUILogicalPaperSizeData>(); }

CUILogicalPaperSizeData* CPaperSizeCombo::Paper() const { return dynamic_cast<CUILogicalPaperSizeData*>(Binding()); }

// Renumbering works on the bound items, so it has to follow the base class. The base result is
// returned with or without a paper binding.
int CPaperSizeCombo::BindItem() {
    const int bound = CCombo::BindItem();
    if (CUILogicalPaperSizeData* paper = Paper()) paper->Renumber();
    return bound;
}

// Static because SelectPaper takes it as a callback with an untyped context. That context must be
// a CPaperSizeCombo pointer, as the calls here pass with this. A dialog that fails to run counts
// the same as one that was cancelled.
int CPaperSizeCombo::AskOutputPaper(void* control) {
    auto* self = static_cast<CPaperSizeCombo*>(control);
    INT_PTR result = 0;
    return self->RunSubDialog(1, &result, 0, 0, nullptr) && result == IDOK ? 1 : 0;
}

int CPaperSizeCombo::Initialize() {
    CUIProcMgr* manager = FeatureManager(owner_);
    CUILogicalPaperSizeData* paper = Paper();
    // The paper is already the current one, so the final argument 1 is what forces the follow-up.
    // Clearing the mark keeps the next Initialize from asking again, and the Refresh below then
    // shows whatever the selection left.
    if (manager != nullptr && paper != nullptr && manager->DevmodeConverter().PaperFollowUp()) {
        paper->SelectPaper(OwnerHwnd(), CurrentItemId(), &AskOutputPaper, this, 1);
        manager->DevmodeConverter().ClearPaperFollowUp();
    }
    return Refresh(1);
}

// An ordinary paper goes straight to SelectPaper, which may call back for an output paper. Custom
// paper is left to the user paper-size dialog, which gets the binding to work on; any ending other
// than IDOK or 1001 reports that nothing was stored.
int CPaperSizeCombo::StoreValue(int) {
    CUILogicalPaperSizeData* paper = Paper();
    if (paper == nullptr) return 0;
    const DWORD value = GetCtrlValue();
    if (value != kCustomPaper) return paper->SelectPaper(OwnerHwnd(), value, &AskOutputPaper, this, 0);
    INT_PTR result = 0;
    // The binding is converted to its base class before it becomes an LPARAM, because the address
    // may differ between the two types. The dialog must cast it back to exactly
    // CUIBasePaperSizeData.
    if (!RunSubDialog(1, &result, reinterpret_cast<LPARAM>(static_cast<CUIBasePaperSizeData*>(paper)), 1, nullptr))
        return 0;
    // On 1001 the paper current after the dialog is selected again with the follow-up forced, and
    // the store counts as done whatever that selection answers.
    if (result == 1001) {
        paper->SelectPaper(OwnerHwnd(), CurrentItemId(), &AskOutputPaper, this, 1);
        return 1;
    }
    return result == IDOK ? 1 : 0;
}

// The default goes through SelectPaper instead of the base class, so a default paper that needs an
// output paper asks for it too. Without a selected item or its "a" number nothing changes and the
// answer is 0.
int CPaperSizeCombo::ApplyDefault() {
    CUILogicalPaperSizeData* paper = Paper();
    UICore::CUICore* xml = paper != nullptr ? paper->XmlCore() : nullptr;
    UICore::CCoreItemInfo* item = xml != nullptr ? xml->GetSelectedItem(paper->FunctionId()) : nullptr;
    LONG id = 0;
    if (item == nullptr || !item->GetAttributeInt(nullptr, u"a", &id)) return 0;
    return paper->SelectPaper(OwnerHwnd(), DWORD(id), &AskOutputPaper, this, 0) ? 1 : 0;
}

// Custom paper always counts as changed: its number stays the same while the size behind it can
// differ, and choosing it again has to open the dialog again.
int CPaperSizeCombo::IsChanged() { return CurrentItemId() == kCustomPaper ? 1 : CCombo::IsChanged(); }

int CPaperSizeCombo::GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) {
    if (!CCombo::GetVisibleItemText(item, out)) return 0;
    LONG id = 0;
    if (item->GetAttributeInt(nullptr, u"a", &id) && DWORD(id) == kCustomPaper) *out += u"...";
    return 1;
}

// ---- Paper source, manual feed, output tray -------------------------------------

std::unique_ptr<CUIData> CPaperSourceCombo::MakeBinding() { return std::make_unique<CUIDataForPaperSource>(); }

std::unique_ptr<CUIData> CManualCombo::MakeBinding() { return std::make_unique<CUINameRegistData>(); }

// Each row carries its item number as item data, which GetCtrlValue reads back, so indexMap_ is
// left empty here. With items 0, 3 and 5 and 3 current, item 0 is skipped, 3 becomes row 0 and 5
// row 1, and row 0 is selected. If the current item is not listed, row 0 is selected as well.
int CManualCombo::ShowValue() {
    if (binding_ == nullptr) return 0;
    HWND combo = GetCtrlHwnd();
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    indexMap_.clear();
    const DWORD current = CurrentItemId();
    int selected = 0;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        LONG id = 0;
        if (!item->GetAttributeInt(nullptr, u"a", &id)) continue;
        if (id == 0 && current != 0) continue;
        if (!IsVisibleItem(item)) continue;
        std::u16string text;
        binding_->GetItemText(item, &text);
        CUIMgr::RemoveMnemonic(text);
        const int index = int(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
        // A negative answer is CB_ERR or CB_ERRSPACE; there is no row to attach a number to.
        if (index < 0) continue;
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(index), LPARAM(id));
        if (DWORD(id) == current) selected = index;
    }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
    FitDroppedWidth();
    return 1;
}

// No selection and a failed read both give 0, which a caller cannot tell from item 0.
DWORD CManualCombo::GetCtrlValue() {
    const int index = GetCurSel();
    if (index < 0) return 0;
    const LRESULT data = SendMessageW(GetCtrlHwnd(), CB_GETITEMDATA, WPARAM(index), 0);
    return data == CB_ERR ? 0 : DWORD(data);
}

int COutputTrayCombo::StoreValue(int propagate) {
    const int stored = CCombo::StoreValue(propagate);
    // The notice comes only after the tray was really stored, so a refused choice shows nothing.
    if (stored && GetCtrlValue() == kOutputTrayWithNotice) ShowNextHideMessage(owner_, kOutputTrayNotice, nullptr);
    return stored;
}

// ---- Collate -------------------------------------------------------------------

int CCollateCheckBox::ApplyDefault() {
    auto is = [this](DWORD f, DWORD v) { return CurrentItemOf(owner_, f) == v; };
    bool six = false;
    // One of the functions 204 to 209 standing at item 6 is enough.
    for (DWORD f = 204; f <= 209; ++f) six = six || is(f, 6);
    // In this combination the collate setting is left as it is and the default still reports
    // success.
    if (is(508, 1) && six && is(517, 1)) return 1;
    UICore::IUICore* core = binding_ != nullptr ? binding_->Core() : nullptr;
    if (core == nullptr) return 0;
    const bool forced = IsFunction210And591On(core) != 0;
    if (forced && is(516, 1)) return 1;
    // Taken before the base class applies the default, since the test below compares both sides of
    // that step.
    const DWORD before = CurrentItemId();
    if (!CCheckBox::ApplyDefault()) return 0;
    const DWORD after = CurrentItemId();
    // For example, a change from 1 to 2 while 210 and 591 were on sets 210 to 0. Starting from 2,
    // or ending at 1, leaves 210 alone.
    if (before != 2 && after != 1 && forced) return SetFunctionValue(FeatureManager(owner_), 210, 0, 1);
    return 1;
}

// Only a shown box is ever changed to disabled; other states pass through. Without a core it stays
// shown.
int CCollateCheckBox::MapState(int state) {
    if (state != kStateShown) return state;
    UICore::IUICore* core = binding_ != nullptr ? binding_->Core() : nullptr;
    if (core != nullptr && CurrentItemOf(owner_, 516) != 2 && IsFunction210And591On(core)) return kStateDisabled;
    return kStateShown;
}

// ---- Colour ----------------------------------------------------------------------

CColorMonoRadio::CColorMonoRadio(CPsDlgObj* owner, int controlId)
    : CRadio(owner, controlId), japanese_(IsJapaneseModel(owner)) {}

// Clicking the radio that is already current ends early, so the form sources are not rebuilt for
// nothing. Otherwise the rebuild gets the colour from the control, because the core still holds
// the old one until the base class handles the click.
int CColorMonoRadio::OnClicked() {
    if (binding_ == nullptr) return 0;
    if (GetCtrlValue() == CurrentItemId()) return 1;
    CUIProcMgr* manager = FeatureManager(owner_);
    if (japanese_) SetFunctionValue(manager, 1000, 0, 1);
    if (manager != nullptr)
        RefreshResidentFormItems(nullptr, binding_->Core(), 0, manager->PrinterInfo(), &manager->LogPrinter(),
                                 LONG(GetCtrlValue()));
    return CRadio::OnClicked();
}

int CMonoRadioExtSet::OnClicked() {
    if (binding_ == nullptr) return 0;
    if (GetCtrlValue() == CurrentItemId()) return 1;
    UICore::CUICore* xml = binding_->XmlCore();
    if (xml == nullptr) return 0;
    UICore::CCoreItemInfo* colour = xml->GetCurrentItem(801);
    if (colour == nullptr) return 0;
    const DWORD mono = GetFunctionValue(xml, 816);
    UICore::CCoreBaseInfo* rule = colour->FindChild(u"R");
    WCHAR kind[8] = {};
    UICore::CCoreBaseInfo* entry = rule != nullptr ? rule->FindChild(u"E") : nullptr;
    // A rule of kind "l" that already has an entry is updated in place with the 816 value; in any
    // other case ApplyItemList is called for 816 on the colour item.
    if (rule != nullptr && rule->GetAttribute(nullptr, u"k", kind, 8) && std::u16string(kind) == u"l" &&
        entry != nullptr)
        entry->SetAttributeInt(nullptr, u"a", LONG(mono));
    else
        xml->ApplyItemList(801, {816}, colour, 0);
    return CRadio::OnClicked();
}

// ---- Extended settings ------------------------------------------------------------

int CExtSetButton::OnClicked() {
    CUIProcMgr* manager = FeatureManager(owner_);
    const bool has565 = manager != nullptr && UserIF::CExistFunction(manager->Core()).Exists(565);
    if (has565) SetFunctionValue(manager, 565, 1, 1);
    const int ran = RunSubDialog(1, nullptr, 0, 0, nullptr);
    if (has565) SetFunctionValue(manager, 565, 2, 1);
    return ran ? CButton::OnClicked() : 0;
}

// The slider is looked up by id among the owner's controls, so it must be registered there first.
// It is attached before the base class initializes; without one the edit initializes unattached.
int CExtSetSliderText::Initialize() {
    auto* slider = owner_ != nullptr ? dynamic_cast<CSlider*>(owner_->FindControl(DWORD(slider_))) : nullptr;
    if (slider != nullptr) AttachSlider(slider);
    return CNumericText::Initialize();
}

int CExtResSlider::StoreValue(int propagate) {
    const int stored = CSlider::StoreValue(propagate);
    if (!stored) return stored;
    if (!IsJapaneseModel(owner_) && GetCtrlValue() == 2)
        MessageBoxByID(OwnerHwnd(), FeatureManager(owner_), DWORD(kHighResolutionNotice), kFeatureCaption, MB_ICONWARNING);
    return 1;
}

int CMaskBitmapIcon::Draw(DRAWITEMSTRUCT* item) {
    DrawTransparentBitmap(item, FeatureModule(owner_), UINT(bitmap_), UINT(mask_));
    return 1;
}

// ---- Quality pictures --------------------------------------------------------------

int CPrnQualityImage::PictureIds(DWORD* bitmap, DWORD* mask) {
    // Pictures sit at even offsets, the ids between them being the radios. In monochrome, id 10141
    // has offset 2 and picture 2403: drawn as 2403 with mask 2429 when plain, 2404 with 2430 when
    // selected. In colour, 10151 gives 2423 or 2424. On 0 the outputs are untouched.
    const bool colour = CurrentItemOf(owner_, 801) == 1;
    const WORD id = GetCtrlId();
    DWORD picture = 0, valueFunction = 0;
    if (!colour && id >= 10139 && id <= 10147 && (id - 10139) % 2 == 0) {
        picture = 2401 + (id - 10139);
        valueFunction = 830;
    } else if (colour && id >= 10149 && id <= 10153 && (id - 10149) % 2 == 0) {
        picture = 2421 + (id - 10149);
        valueFunction = 824;
    } else {
        return 0;
    }
    const DWORD s = CurrentItemOf(owner_, valueFunction) == GetControlItemValue(FeatureManager(owner_), DWORD(radio_)) ? 1 : 0;
    *bitmap = picture + s;
    *mask = 2429 + s;
    return 1;
}

int CPrnQualityImage::Draw(DRAWITEMSTRUCT* item) {
    DWORD bitmap = 0, mask = 0;
    if (!PictureIds(&bitmap, &mask)) return 0;
    DrawTransparentBitmap(item, FeatureModule(owner_), UINT(bitmap), UINT(mask));
    return 1;
}

// The picture stores nothing itself; it passes the click to its radio as a value change.
int CPrnQualityImage::OnClicked() {
    auto* radio = owner_ != nullptr ? dynamic_cast<CComCtrl*>(owner_->FindControl(DWORD(radio_))) : nullptr;
    return radio != nullptr ? radio->OnValueChanged(1) : 0;
}

// ---- Job arranger and stamps ---------------------------------------------------------

int COrleskCheckBox::MapState(int state) {
    if (state != kStateShown) return state;
    CUIProcMgr* manager = FeatureManager(owner_);
    return manager != nullptr && manager->IsPrinterNameShort() ? kStateShown : kStateDisabled;
}

std::u16string COrleskCheckBox::NoticeText() {
    CUIProcMgr* manager = FeatureManager(owner_);
    UICore::CUICore* xml = FeatureXml(owner_);
    if (manager == nullptr || xml == nullptr) return {};
    std::u16string list;
    for (DWORD source : {8u, 9u, 12u, 13u}) {
        UICore::CCoreItemInfo* item = xml->FindItem(203, source);
        if (item == nullptr) continue;
        LONG j = 0;
        std::u16string name;
        if (item->GetAttributeInt(nullptr, u"j", &j) && j != 0) manager->Resources().GetString(DWORD(j), &name);
        // Only the first word is kept: "Tray A" becomes "Tray". A name without a space stays
        // whole, because substr then runs to the end.
        name = name.substr(0, name.find(u' '));
        if (!list.empty()) list += u',';
        list += name;
    }
    std::u16string pattern;
    manager->Resources().GetString(DWORD(kJobArrangerNotice), &pattern);
    std::u16string text = FormatOneText(pattern, list);
    constexpr size_t kBuffer = 1024;
    // Cut to 1023 characters, leaving room for the terminator in a buffer of 1024.
    if (text.size() >= kBuffer) text.resize(kBuffer - 1);
    return text;
}

int COrleskCheckBox::OnClicked() {
    if (GetCheck() == BST_CHECKED) {
        const std::u16string text = NoticeText();
        ShowNextHideMessage(owner_, kJobArrangerNotice, text.c_str());
    }
    return OnValueChanged(1);
}

std::unique_ptr<CUIData> CStampMarkCombo::MakeBinding() { return std::make_unique<CUINameRegistDataForStamp>(); }

int CStampMarkCombo::StoreValue(int propagate) {
    // While 586 is at 1, choosing a stamp first switches 801 to 2, so the store below already runs
    // with that setting.
    if (CurrentItemOf(owner_, 586) == 1) SetFunctionValue(FeatureManager(owner_), 801, 2, 1);
    return CCombo::StoreValue(propagate);
}

std::unique_ptr<CUIData> CBlockCopyCombo::MakeBinding() { return std::make_unique<CUINameRegistDataForStamp>(); }

}  // namespace UIProc
