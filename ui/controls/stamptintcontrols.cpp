/*
 * Runs the controls of the stamp and tint dialogs: what they show, when they can be used and what
 * they store. A user's change arrives in OnScroll, OnChange or OnClicked, goes into the core's
 * items, mostly through the control's binding, and is followed by a refresh of the controls that
 * depend on it, above all the preview. The MapState methods work out the state from the dialog's
 * mode, the current mark and the family's locks, so a change to one of these shows only after a
 * refresh. The family table supplies the ids in which the stamp and tint versions differ.
 */
#include "ui/controls/stamptintcontrols.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/text.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/paperbinding.h"
#include "ui/controls/uidata.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kSharedCamouflage = 229;
constexpr WORD kSharedTintPreview = 16780;
constexpr WORD kSharedTintAdd = 16788;
constexpr WORD kSharedTintTop = 16819;
constexpr DWORD kSharedTintText = 614;

std::u16string UiString(CPsDlgObj* owner, DWORD id) {
    std::u16string text;
    if (CUIProcMgr* manager = OwnerManager(owner)) manager->Resources().GetString(id, &text);
    return text;
}

// A common limit of zero or less means none is set, so the control's own applies. With a longest
// of 50, 0 gives 50, 80 gives 50 and 20 gives 20.
int Capped(int common, int longest) { return common <= 0 || common > longest ? longest : common; }

}  // namespace

// --- Sliders ---------------------------------------------------------------------

int CStampTintSlider::StoreValue(int propagate) {
    const int stored = CSlider::StoreValue(propagate);
    // The control's value doubles as the id of the item to select; the result returned is still
    // the base class's.
    if (binding_ != nullptr) binding_->SelectItemById(GetCtrlValue(), propagate);
    return stored;
}

int CStampTintSlider::OnScroll() {
    const int done = CSlider::OnScroll();
    // The preview is redrawn only for a scroll the base class has handled.
    if (done && owner_ != nullptr) owner_->RefreshControl(family_.preview, 1);
    return done;
}

// --- Mark names ------------------------------------------------------------------

int CStampTintMarkNameCombo::GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) {
    // The mark with id 0 gives no text here; the others take the base class's.
    if (MarkIdOf(item) == 0) return 0;
    return CCombo::GetVisibleItemText(item, out);
}

// The counterpart of the name edit: the combo is hidden in add mode and the edit outside it, so
// the two never show together.
int CStampTintMarkNameCombo::MapState(int state) { return IsAddMode(owner_) ? kStateHidden : state; }

std::unique_ptr<CUIData> CStampTintMarkNameCombo::MakeBinding() {
    return std::make_unique<CUINameRegistDataForStamp>();
}

int CStampTintMarkNameText::Initialize() {
    // The default name is in the window before the base class starts, so its start-up code already
    // finds a text there.
    SetWindowTextW(GetCtrlHwnd(), UiString(owner_, family_.defaultName).c_str());
    return CText::Initialize();
}

int CStampTintMarkNameText::GetMaxLength() { return Capped(CText::GetMaxLength(), kLongest); }

int CStampTintMarkNameText::MapState(int state) { return IsAddMode(owner_) ? state : kStateHidden; }

// --- Delete ----------------------------------------------------------------------

int CStampTintDeleteButton::MapState(int) {
    if (IsAddMode(owner_)) return kStateHidden;
    if (CurrentItemOf(owner_, kColourLock) == 1) return kStateDisabled;
    if (CurrentMark(owner_, family_) < kFirstUserMark) return kStateDisabled;
    return ApplyLockRule(owner_, family_, kStateShown, true);
}

int CStampTintDeleteButton::OnClicked() {
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    if (core == nullptr) return 0;
    if (MessageBoxByID(OwnerHwnd(), owner_->Manager(), family_.deleteMessage, kMarkConfirmCaption,
                       MB_YESNO | MB_ICONWARNING) != IDYES)
        return 1;
    // Read before another mark is selected below; the removals would otherwise hit the neighbour.
    const DWORD mark = CurrentMark(owner_, family_);
    std::vector<UICore::CCoreItemInfo*> items;
    core->GetItems(family_.markFunction, items);
    // Moves the selection to the entry in front of the one to be deleted, so that the current item
    // is not removed from under the dialog. With marks 768, 769 and 770, deleting 770 selects 769.
    // The search starts at 1 because the first entry has none in front of it.
    for (size_t i = 1; i < items.size(); ++i)
        if (MarkIdOf(items[i]) == LONG(mark)) {
            core->SelectItemById(family_.markFunction, DWORD(MarkIdOf(items[i - 1])), 1, 0);
            break;
        }
    core->RemoveItemById(family_.listFunction, mark, 0);
    if (mark >= kFirstUserMark) core->RemoveItemById(family_.userListFunction, mark, 1);
    core->RemoveItemById(family_.markFunction, mark, 0);
    owner_->RefreshAll(1);
    // With a built-in or unsaved mark now current, the refresh has disabled this button. The
    // default style and the focus therefore go to OK, since a disabled window that keeps the focus
    // would leave the keyboard without effect.
    if (CurrentMark(owner_, family_) < kFirstUserMark) {
        SendMessageW(GetCtrlHwnd(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendMessageW(OwnerHwnd(), DM_SETDEFID, IDOK, 0);
        SetFocus(GetDlgItem(OwnerHwnd(), IDOK));
    }
    return CButton::OnClicked();
}

// --- Text label and edits --------------------------------------------------------

int CStampTintTextStatic::MapState(int state) {
    if (state != kStateShown) return state;
    if (!IsAddMode(owner_) && CurrentMark(owner_, family_) <= kCustomMark) return kStateDisabled;
    return ApplyLockRule(owner_, family_, kStateShown, true);
}

int CStampTintTextText::Initialize() {
    if (IsAddMode(owner_))
        if (UICore::CCoreItemInfo* item = TextItem()) {
            // A new mark starts from the family's default text: it is written into the item and
            // the item selected, before the base class starts the control.
            item->SetText(u"y", UiString(owner_, family_.defaultName).c_str());
            if (binding_ != nullptr) binding_->SelectItem(item, 1);
        }
    return CText::Initialize();
}

int CStampTintTextText::GetMaxLength() { return Capped(CText::GetMaxLength(), kLongest); }

int CStampTintTextText::MapState(int state) {
    if (state != kStateShown) return state;
    // In add mode the text can be edited whatever mark happens to be current.
    if (IsAddMode(owner_)) return kStateShown;
    return CurrentMark(owner_, family_) < kCustomMark ? kStateDisabled : kStateShown;
}

void CStampTintTextText::RefreshFollowers(std::initializer_list<WORD> ids) {
    if (owner_ == nullptr) return;
    for (WORD id : ids) owner_->RefreshControl(id, 1);
}

int CTextTextTint::GetMaxLines() {
    // The item carries two line limits, and the tint placement decides which one holds.
    return int(ItemAttribute(CurrentItemOf(owner_, kTintPlacement) == 2 ? u"ba" : u"az"));
}

int CTextTextTint::ShowValue() {
    // The limit is read again at each display because the placement may have changed since; a
    // value of zero or less leaves the earlier limit in force.
    const int lines = GetMaxLines();
    if (lines > 0) maxLines_ = lines;
    UICore::CCoreItemInfo* item = TextItem();
    if (item == nullptr) return 0;
    std::u16string text;
    item->GetYString(&text);
    // Only the copy on display is cut; the item keeps its full text.
    if (CurrentItemOf(owner_, kTintPlacement) == 2) KeepThreeLines(&text);
    SetDlgItemTextW(OwnerHwnd(), controlId_, text.c_str());
    return 1;
}

// Keeps the display cut of ShowValue from becoming the stored text. At placement 2, a window that
// shows just the first three lines of a longer stored text counts as unchanged and nothing is
// stored; once the user edits those lines, the base class handles the change as usual.
int CTextTextTint::OnChange() {
    if (CurrentItemOf(owner_, kTintPlacement) == 2) {
        std::u16string stored;
        GetFunctionString(owner_->Manager(), kSharedTintText, &stored);
        KeepThreeLines(&stored);
        const int length = GetWindowTextLengthW(GetCtrlHwnd());
        // One character more than the length for the terminating null, which the second resize
        // drops again.
        std::u16string shown(size_t(std::max(length, 0)) + 1, u'\0');
        shown.resize(size_t(std::max(GetWindowTextW(GetCtrlHwnd(), shown.data(), int(shown.size())), 0)));
        if (shown == stored) return 1;
    }
    const int done = CText::OnChange();
    if (done) RefreshFollowers({kSharedTintPreview, kSharedTintAdd, kSharedTintTop});
    return done;
}

// --- Security-string add button --------------------------------------------------

int CSecurityStrAddButton::OnClicked() {
    if (owner_ == nullptr) return 0;
    auto* text = dynamic_cast<CComCtrl*>(owner_->FindControl(family_.securityText));
    LONG point = -1;
    if (focusFlag_ && text != nullptr) {
        DWORD start = 0, end = 0;
        SendMessageW(text->GetCtrlHwnd(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        // The end of a selection serves as the point, so selected text is not replaced. Without
        // the focus flag the point stays -1.
        point = LONG(end);
    }
    // Same order and sizes as SecurityStringRequest: the function first, then the point, whose -1
    // survives the cast to DWORD and back to LONG.
    DWORD request[2] = {text != nullptr && text->Binding() != nullptr ? text->Binding()->FunctionId() : 0,
                        DWORD(point)};
    CPsDlgObj* made = nullptr;
    INT_PTR result = 0;
    if (!RunSubDialog(0, &result, reinterpret_cast<LPARAM>(request), 0, &made)) return 0;
    // Owns the dialog object beyond the end of its window, because the insertion point is read
    // from it further down.
    std::unique_ptr<CPsDlgObj> dialog(made);
    if (result != IDOK) return 1;
    if (!CButton::OnClicked()) return 0;
    auto* added = dynamic_cast<CAddSecurityStringDlg*>(dialog.get());
    if (text != nullptr && added != nullptr) {
        HWND edit = text->GetCtrlHwnd();
        const LONG at = added->InsertionPoint();
        SendMessageW(edit, EM_SETSEL, WPARAM(at), LPARAM(at));
        const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, WPARAM(-1), 0);
        const LRESULT first = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
        if (line - first > 2) SendMessageW(edit, EM_LINESCROLL, 0, LPARAM(line - first - 2));
        SetFocus(edit);
    }
    return 1;
}

int CSecurityStrAddButtonTint::MapState(int state) {
    if (state != kStateShown) return state;
    // Outside the tint dialog's add mode, a security string can be added only to a registered
    // mark.
    if (!IsAddModeOf(owner_, kTintDialog) && CurrentMark(owner_, family_) < kFirstUserMark) return kStateDisabled;
    return ApplyLockRule(owner_, family_, kStateShown, true);
}

// --- Font combo ------------------------------------------------------------------

namespace {

int AddFontFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
    auto* combo = reinterpret_cast<CFontCombo*>(data);
    // Bitmap fonts are left out. Returning 1 keeps the enumeration going; 0 would end it at this
    // font.
    if (font == nullptr || (type & RASTER_FONTTYPE) != 0) return 1;
    // The family's name as the enumeration gives it (no copy per family).
    HWND box = combo->GetCtrlHwnd();
    const LPARAM name = reinterpret_cast<LPARAM>(font->lfFaceName);
    // With DEFAULT_CHARSET a family is reported once for each character set it supports, so a name
    // already in the box is not added again.
    if (SendMessageW(box, CB_FINDSTRINGEXACT, WPARAM(-1), name) < 0) SendMessageW(box, CB_ADDSTRING, 0, name);
    return 1;
}

}  // namespace

int CFontCombo::Initialize() {
    // The system's font families, listed on a screen device context: the
    // box's own would first make its drawing surface, and the list does not
    // depend on the device.
    HDC dc = GetDC(nullptr);
    LOGFONTW all{};
    // Together with the empty face name this asks for the fonts of all families and character
    // sets.
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &all, &AddFontFamily, reinterpret_cast<LPARAM>(this), 0);
    if (dc != nullptr) ReleaseDC(nullptr, dc);
    FitDroppedWidth();
    return Refresh(1);
}

int CFontCombo::ShowValue() {
    UICore::CCoreBaseInfo* item = binding_ != nullptr ? binding_->GetCurrentItem() : nullptr;
    if (item == nullptr) return 0;
    std::u16string face;
    item->GetYString(&face);
    const LRESULT at = SendMessageW(GetCtrlHwnd(), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(face.c_str()));
    // A face that is not in the list gives -1, which clears the selection. IsChanged and
    // StoreValue then both return 0, so a font missing from this system keeps its name in the
    // item.
    SendMessageW(GetCtrlHwnd(), CB_SETCURSEL, WPARAM(at), 0);
    return 1;
}

int CFontCombo::IsChanged() {
    UICore::CCoreBaseInfo* item = binding_ != nullptr ? binding_->GetCurrentItem() : nullptr;
    const int selected = GetCurSel();
    if (item == nullptr || selected < 0) return 0;
    std::u16string face;
    item->GetYString(&face);
    return GetLBText(selected) != face ? 1 : 0;
}

int CFontCombo::StoreValue(int propagate) {
    UICore::CCoreBaseInfo* item = binding_ != nullptr ? binding_->GetCurrentItem() : nullptr;
    const int selected = GetCurSel();
    if (item == nullptr || selected < 0) return 0;
    // The face is written into the current item itself, and selecting that same item again passes
    // the change on through the binding.
    item->SetText(u"y", GetLBText(selected).c_str());
    return binding_->SelectItem(item, propagate);
}

int CFontCombo::ApplyDefault() {
    if (binding_ == nullptr) return 0;
    CInstallDefaultValue defaults;
    std::u16string face;
    // Without a default text, or without a current item below, the font stays as it is.
    if (!defaults.GetDefaultText(binding_->Core(), binding_->FunctionId(), &face)) return 0;
    UICore::CCoreBaseInfo* item = binding_->GetCurrentItem();
    if (item == nullptr) return 0;
    item->SetText(u"y", face.c_str());
    return binding_->SelectItem(item, 1);
}

// --- Angle edit ------------------------------------------------------------------

int CAngleText::Initialize() {
    if (owner_ != nullptr)
        if (auto* slider = dynamic_cast<CSlider*>(owner_->FindControl(family_.angleSlider))) AttachSlider(slider);
    return CNumericText::Initialize();
}

int CAngleText::OnChange() {
    // busy_ marks the edit's own correction of its text; without it SetWindowTextW would lead back
    // into this method. Changes made while the dialog is being set up are ignored as well.
    if (busy_ || owner_ == nullptr || owner_->IsInitializing()) return 1;
    int valid = 0;
    if (!ValidateText(&valid) || !valid) return 0;
    const std::u16string text = ValidText();
    std::string narrow(text.begin(), text.end());
    const long long typed = std::strtoll(narrow.c_str(), nullptr, 10);
    const long long value = std::clamp<long long>(typed, GetMin(), GetMax());
    const std::string printed = std::to_string(typed);
    // Rewrites a number that is out of range or not in plain form: 007 becomes 7, and 120 becomes
    // 90 if the maximum is 90. An empty text and a single minus sign are left alone, so that the
    // user can go on typing; they count as 0, brought into the range.
    if (!text.empty() && text != u"-" && (narrow != printed || value != typed)) {
        const std::string shown = std::to_string(value);
        busy_ = 1;
        SetWindowTextW(GetCtrlHwnd(), std::u16string(shown.begin(), shown.end()).c_str());
        SendMessageW(GetCtrlHwnd(), EM_SETSEL, shown.size(), shown.size());
        busy_ = 0;
        // Needed here because the change notification during the correction returned early without
        // validating.
        ValidateText(nullptr);
    }
    // An attached slider does the storing, after it has been moved to the new value; the edit
    // stores for itself only when it has none.
    if (partner_ != nullptr) {
        SendMessageW(partner_->GetCtrlHwnd(), TBM_SETPOS, TRUE, LPARAM(value));
        partner_->StoreValue(0);
        partner_->Refresh(1);
    } else {
        StoreValue(1);
    }
    owner_->RefreshControl(family_.preview, 1);
    return 1;
}

// --- Change-top check box --------------------------------------------------------

int CChgTopStrCheckBox::MapState(int state) {
    if (state != kStateShown) return state;
    std::u16string text;
    GetFunctionString(OwnerManager(owner_), family_.topTextFunction, &text);
    // Trailing breaks do not count as another line: A\r\n leaves the box disabled, while A\r\nB
    // enables it.
    TrimTrailingLineBreaks(&text);
    return text.find(u"\r\n") == std::u16string::npos ? kStateDisabled : kStateShown;
}

// --- Camouflage icon -------------------------------------------------------------

CCamouflageIcon::~CCamouflageIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
}

int CCamouflageIcon::MapState(int) {
    // The icon resources have to be numbered in the order of the function's items, since the
    // current item is added to the first icon's id.
    const DWORD id = WORD(kFirstIcon + CurrentItemOf(owner_, kSharedCamouflage));
    HICON icon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(id));
    shown_ = id;
    SetIcon(icon);
    if (icon_ != nullptr) DestroyIcon(icon_);
    icon_ = icon;
    return kStateShown;
}

}  // namespace UIProc
