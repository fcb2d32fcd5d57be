/*
 * Ties one radio button's check mark to a choice: showing checks it when the current item is its
 * own, and storing selects that item.
 */
#include "ui/controls/radio.h"

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/uidata.h"

namespace UIProc {

int CRadio::IsChecked() { return IsDlgButtonChecked(OwnerHwnd(), controlId_) == BST_CHECKED ? 1 : 0; }

int CRadio::SetCheck(UINT check) { return CheckDlgButton(OwnerHwnd(), controlId_, check); }

int CRadio::ShowValue() {
    if (binding_ == nullptr) return 0;
    SetCheck(CurrentItemId() == GetCtrlValue() ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

// Only a checked, bound button compares its item with the current one; an unbound or unchecked
// button answers 1.
int CRadio::IsChanged() {
    if (binding_ == nullptr || binding_->FunctionId() == 0) return 1;
    if (!IsChecked()) return 1;
    return GetCtrlValue() != CurrentItemId() ? 1 : 0;
}

int CRadio::StoreValue(int propagate) {
    return binding_ != nullptr ? binding_->SelectItemById(GetCtrlValue(), propagate) : 0;
}

int CRadio::OnClicked() { return IsChecked() ? OnValueChanged(1) : 0; }

}  // namespace UIProc
