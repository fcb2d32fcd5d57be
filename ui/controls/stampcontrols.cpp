/*
 * Runs the stamp dialog's controls: the choice between text and picture, the texts, the picture
 * path and the drawing of the colour list. The controls meet in numbered functions reached through
 * the dialog's manager, such as 813 for the kind and 607 for the path. A text is stored by the
 * base class first and then copied into its mirror function. Display states depend on add mode,
 * the current mark and the lock rule.
 */
#include "ui/controls/stampcontrols.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/uidata.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kCtlStampLine = 620;
constexpr DWORD kCtlStampLines = 603;
constexpr DWORD kCtlStampKind = 813;
// While the current item of this function is nonzero, the security-string add button is not
// offered as shown.
constexpr DWORD kCtlNoSecurityAdd = 212;
constexpr WORD kCtlStampPreview = 16703;
constexpr WORD kCtlStampTop = 16733;
constexpr DWORD kCtlChooserTitle = 60084;

bool IsTextKind(CPsDlgObj* owner) {
    return CurrentItemOf(owner, kCtlStampKind) == GetControlItemValue(OwnerManager(owner), kTextKindRadio);
}

// Copies the control's own string into the mirror function.
int Mirror(CComCtrl& control, DWORD mirror) {
    CUIData* binding = control.Binding();
    CPsDlgObj* owner = control.GetOwner();
    if (binding == nullptr || owner == nullptr) return 0;
    std::u16string text;
    // The string is read from the bound function, not from the window, so the base class must have
    // stored it before this runs.
    GetFunctionString(owner->Manager(), binding->FunctionId(), &text);
    return SetFunctionString(owner->Manager(), mirror, text.c_str());
}

}  // namespace

int ChooseStampBitmap(CPsDlgObj* owner) {
    CUIProcMgr* manager = OwnerManager(owner);
    if (manager == nullptr) return 0;
    WCHAR path[kPicturePathBuffer] = {};
    std::u16string initial;
    GetFunctionString(manager, kPicturePath, &initial);
    // copy() adds no terminator; the zeroed buffer and the limit of 259 characters leave one in
    // place.
    initial.copy(path, kPicturePathBuffer - 1);
    std::u16string title;
    manager->Resources().GetString(kCtlChooserTitle, &title);
    // Pairs of label and pattern, each ended by a null; the literal's own final null supplies the
    // second one that ends the list.
    static const WCHAR kFilter[] = u"BMP Files(*.bmp)\0*.bmp\0DIB Files(*.dib)\0*.dib\0All Files(*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner->GetHwnd();
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = DWORD(kPicturePathBuffer);
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = u"bmp";
    if (!GetOpenFileNameW(&ofn)) return 0;
    path[kPicturePathBuffer - 1] = 0;
    return SetFunctionString(manager, kPicturePath, path);
}

// --- Kind radios -----------------------------------------------------------------

int CTextRadio::OnClicked() {
    if (binding_ == nullptr) return 0;
    if (CurrentItemId() == GetCtrlValue()) return 1;
    return CRadio::OnClicked();
}

// Outside add mode, a current mark below kCustomMark disables the bitmap kind; a state other than
// shown passes through unchanged.
int CBitmapRadio::MapState(int state) {
    if (state != kStateShown) return state;
    if (IsAddModeOf(owner_, kStampDialog)) return kStateShown;
    return CurrentMark(owner_, kStampFamily) < kCustomMark ? kStateDisabled : kStateShown;
}

int CBitmapRadio::OnClicked() {
    if (binding_ == nullptr || !IsChecked()) return 0;
    if (CurrentItemId() == GetCtrlValue()) return 1;
    std::u16string path;
    GetFunctionString(owner_->Manager(), kPicturePath, &path);
    // A stored path is enough to switch; the chooser opens only when there is none, and the switch
    // then waits until a path is stored.
    if (!path.empty() || ChooseStampBitmap(owner_)) return CRadio::OnClicked();
    // Cancelled without a picture: the text kind stays.
    owner_->RefreshControl(kTextKindRadio, 1);
    owner_->RefreshControl(kBitmapKindRadio, 1);
    SetFocus(GetDlgItem(OwnerHwnd(), kTextKindRadio));
    return 1;
}

// --- Texts -----------------------------------------------------------------------

int CTextTextStamp::ShowValue() {
    UICore::CCoreItemInfo* item = TextItem();
    if (item == nullptr) return 0;
    std::u16string text;
    item->GetYString(&text);
    CutAtLineBreak(&text);
    SetDlgItemTextW(OwnerHwnd(), controlId_, text.c_str());
    return 1;
}

int CTextTextStamp::OnChange() {
    WCHAR typed[256] = {};
    GetWindowTextW(GetCtrlHwnd(), typed, 256);
    std::u16string first;
    if (UICore::CCoreItemInfo* item = TextItem()) item->GetYString(&first);
    CutAtLineBreak(&first);
    // Text equal to the shown first line is no edit: with "A\r\nB" stored the field shows "A", and
    // going on would let the base class treat that shortened text as a change.
    if (first == typed) return 1;
    const int done = CText::OnChange();
    if (done) RefreshFollowers({kCtlStampPreview, kCtlStampTop});
    return done;
}

int CTextTextStamp::StoreValue(int propagate) {
    if (!CText::StoreValue(propagate)) return 0;
    return Mirror(*this, kCtlStampLine);
}

int CMultiTextText::OnChange() {
    const int done = CText::OnChange();
    if (done) RefreshFollowers({kCtlStampPreview, kCtlStampTop});
    return done;
}

int CMultiTextText::StoreValue(int propagate) {
    if (!CText::StoreValue(propagate)) return 0;
    return Mirror(*this, kCtlStampLines);
}

// Ignores the incoming state: hidden unless the text kind is chosen, then disabled, and shown only
// in add mode or for a mark from kFirstUserMark up while 212 is 0. The lock rule is applied last.
int CSecurityStrAddButtonStamp::MapState(int) {
    int state = kStateHidden;
    if (IsTextKind(owner_)) {
        state = kStateDisabled;
        if (IsAddModeOf(owner_, kStampDialog) || CurrentMark(owner_, family_) >= kFirstUserMark)
            state = CurrentItemOf(owner_, kCtlNoSecurityAdd) == 0 ? kStateShown : kStateDisabled;
    }
    return ApplyLockRule(owner_, family_, state, true);
}

// --- Picture file ----------------------------------------------------------------

int CFileNameStatic::MapState(int state) {
    if (state != kStateShown) return state;
    if (!IsAddModeOf(owner_, kStampDialog) && CurrentMark(owner_, kStampFamily) <= kCustomMark) return kStateDisabled;
    return ApplyLockRule(owner_, kStampFamily, kStateShown, true);
}

int CFileNameText::Initialize() {
    maxLength_ = int(kPicturePathBuffer);
    return CText::Initialize();
}

int COpenFileButton::MapState(int) {
    const int state = CurrentItemOf(owner_, kCtlStampKind) != GetControlItemValue(OwnerManager(owner_), kBitmapKindRadio)
                          ? kStateHidden
                          : kStateShown;
    return ApplyLockRule(owner_, kStampFamily, state, true);
}

int COpenFileButton::OnClicked() {
    if (!ChooseStampBitmap(owner_)) return 0;
    return CButton::OnClicked();
}

// --- Colour combo ----------------------------------------------------------------

COLORREF CColorCombo::SwatchColour(DWORD itemId) {
    // COLORREF holds blue in the high byte and red in the low one (0x00BBGGRR), the reverse of the
    // usual RGB notation.
    switch (itemId) {
    case 1: return 0xFF0000;  // blue
    case 2: return 0x00FF00;  // green
    case 3: return 0xFFFF00;  // cyan
    case 4: return 0x0000FF;  // red
    case 5: return 0xFF00FF;  // magenta
    case 6: return 0x00FFFF;  // yellow
    default: return 0x000000;
    }
}

int CColorCombo::Draw(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->hDC == nullptr) return 0;
    const LRESULT count = SendMessageW(GetCtrlHwnd(), CB_GETCOUNT, 0, 0);
    // An empty combo is drawn with item -1; that and an index past the list return as handled
    // without touching the DC.
    if (LONG(item->itemID) < 0 || LRESULT(item->itemID) >= count) return 1;
    HDC dc = item->hDC;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF oldText = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const LONG h = metrics.tmHeight;
    const LONG u = zv::DialogBaseUnits(OwnerHwnd()).cx;
    const RECT& r = item->rcItem;
    // The text starts after a square swatch of the font height: with h 16, u 8 and left 0 the
    // swatch spans 5 to 21 and the text begins at 25.
    const int x = r.left + h + 2 * (u / 4) + 5;
    const int y = (r.top + r.bottom - h) / 2;
    const std::u16string text = GetLBText(int(item->itemID));
    // ETO_OPAQUE fills the whole item rectangle, so the swatch has to be painted afterwards or it
    // would be covered.
    ExtTextOutW(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(), UINT(text.size()), nullptr);
    auto at = indexMap_.find(int(item->itemID));
    HBRUSH brush = CreateSolidBrush(SwatchColour(at != indexMap_.end() ? at->second : 0));
    const RECT swatch{r.left + 5, y, r.left + 5 + h, y + h};
    if (brush != nullptr) {
        FillRect(dc, &swatch, brush);
        DeleteObject(brush);
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    return 1;
}

}  // namespace UIProc
