/*
 * Moves a number between a bound item and an up-down control or, without one, a plain edit. UpDown
 * looks the window up on each call, which leaves three cases: the window exists and holds position
 * and range; an id is set but the window is missing, and position and bounds read as 0; or there
 * is no id, and the edit's text and min_ and max_ serve instead. ShowValue carries the item's
 * number to the control, StoreValue carries it back and IsChanged compares the two.
 */
#include "ui/controls/spintext.h"

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/framework/uicoreaccess.h"

namespace UIProc {

HWND CSpinText::UpDown() const { return upDownId_ != 0 ? GetDlgItem(OwnerHwnd(), upDownId_) : nullptr; }

int CSpinText::Initialize() {
    HWND upDown = UpDown();
    if (upDownId_ == 0) return CNumericText::Initialize();
    if (owner_ != nullptr && upDown != nullptr) {
        SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetCtrlHwnd()), 0);
        SetWindowLongPtrW(upDown, GWL_STYLE, GetWindowLongPtrW(upDown, GWL_STYLE) | LONG_PTR(UDS_SETBUDDYINT));
        // The up-down starts with the numeric edit's range.
        SendMessageW(upDown, UDM_SETRANGE32, WPARAM(min_), LPARAM(max_));
        AddCharRange(u'0', u'9');
        SetRangeMode(1);
    }
    // Goes past CNumericText::Initialize to CText, which is why the digit filter and the range
    // mode are set above.
    return CText::Initialize();
}

int CSpinText::SetRange(int minimum, int maximum) {
    if (HWND upDown = UpDown()) SendMessageW(upDown, UDM_SETRANGE32, WPARAM(minimum), LPARAM(maximum));
    // Called in each case, since without an up-down the numeric edit's own bounds are the range.
    return CNumericText::SetRange(minimum, maximum);
}

int CSpinText::GetMin() {
    HWND upDown = UpDown();
    if (upDown == nullptr) return upDownId_ != 0 ? 0 : min_;
    int low = 0, high = 0;
    SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    return low;
}

int CSpinText::GetMax() {
    HWND upDown = UpDown();
    if (upDown == nullptr) return upDownId_ != 0 ? 0 : max_;
    int low = 0, high = 0;
    SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    return high;
}

int CSpinText::GetPosition() {
    if (HWND upDown = UpDown()) return int(SendMessageW(upDown, UDM_GETPOS32, 0, 0));
    if (upDownId_ != 0) return 0;
    // Text that is not a number reads as 0, as no success flag is asked for.
    return int(GetDlgItemInt(OwnerHwnd(), controlId_, nullptr, TRUE));
}

// The answer differs by case: the up-down gives its previous position, the plain edit a success
// flag.
int CSpinText::SetPosition(int value) {
    if (HWND upDown = UpDown()) return int(SendMessageW(upDown, UDM_SETPOS32, 0, value));
    if (upDownId_ != 0) return 0;
    return SetDlgItemInt(OwnerHwnd(), controlId_, UINT(value), TRUE);
}

int CSpinText::ShowValue() {
    UICore::CCoreItemInfo* item = BoundItem(GetCtrlValue());
    if (item == nullptr) return 0;
    LONG low = 0, high = 0;
    const bool hasLow = item->GetAttributeInt(u"x", u"s", &low) != 0;
    const bool hasHigh = item->GetAttributeInt(u"x", u"ak", &high) != 0;
    // A missing bound leaves the range as it was.
    if (hasLow || hasHigh) SetRange(hasLow ? int(low) : GetMin(), hasHigh ? int(high) : GetMax());
    LONG value = 0;
    if (!item->GetXValue(&value)) return 0;
    // Must follow the range: with an old range of 0 to 10 still set, the up-down would clamp a
    // value of 40 to 10.
    SetPosition(int(value));
    return 1;
}

// With nothing to compare against, the number counts as changed.
int CSpinText::IsChanged() {
    if (binding_ == nullptr || binding_->FunctionId() == 0) return 1;
    UICore::CCoreItemInfo* item = BoundItem(GetCtrlValue());
    LONG value = 0;
    if (item == nullptr || !item->GetXValue(&value)) return 1;
    return GetPosition() != int(value) ? 1 : 0;
}

int CSpinText::StoreValue(int propagate) {
    UICore::CCoreItemInfo* item = binding_ != nullptr ? BoundItem(GetCtrlValue()) : nullptr;
    if (item == nullptr) return 0;
    // The number goes into the item before the selection, so the core sees the new value when it
    // handles the item.
    item->SetXValue(GetPosition());
    return binding_->SelectItem(item, propagate);
}

int CSpinText::ApplyDefault() {
    if (binding_ == nullptr) return 0;
    CInstallDefaultValue defaults;
    LONG value = 0;
    if (!defaults.Load(binding_->Core(), binding_->FunctionId()) || defaults.Item() == nullptr ||
        !defaults.Item()->GetXValue(&value))
        return 0;
    UICore::CCoreBaseInfo* current = binding_->GetCurrentItem();
    if (current == nullptr) return 0;
    current->SetXValue(value);
    return binding_->SelectItem(current, 1);
}

// The up-down is a window of its own and does not follow the edit, so without this its arrows
// would stay live beside a disabled edit.
int CSpinText::ShowAndEnable(int showCommand, BOOL enable) {
    CComCtrl::ShowAndEnable(showCommand, enable);
    if (HWND upDown = UpDown()) {
        ShowWindow(upDown, showCommand);
        EnableWindow(upDown, enable);
        UpdateWindow(upDown);
    }
    return 1;
}

}  // namespace UIProc
