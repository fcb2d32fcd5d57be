/*
 * Carries a value between the check mark and the core: ShowValue sets the mark from the current
 * item, StoreValue selects the item read from the mark, and both return 0 without a binding.
 */
#include "ui/controls/checkbox.h"

#include "platform/window/controls.h"
#include "ui/controls/uidata.h"

namespace UIProc {

int CCheckBox::GetCheck() { return int(SendMessageW(GetCtrlHwnd(), BM_GETCHECK, 0, 0)); }

// An indeterminate box also counts as 2.
DWORD CCheckBox::GetCtrlValue() { return GetCheck() == BST_CHECKED ? 1 : 2; }

int CCheckBox::ShowValue() {
    if (binding_ == nullptr) return 0;
    const DWORD current = CurrentItemId();
    if (current == 1) SendMessageW(GetCtrlHwnd(), BM_SETCHECK, BST_CHECKED, 0);
    if (current == 2) SendMessageW(GetCtrlHwnd(), BM_SETCHECK, BST_UNCHECKED, 0);
    return 1;
}

int CCheckBox::StoreValue(int propagate) {
    return binding_ != nullptr ? binding_->SelectItemById(GetCtrlValue(), propagate) : 0;
}

}  // namespace UIProc
