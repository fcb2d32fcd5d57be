/*
 * Settles a dialog's edits on a click and closes it, and serves the reset, help and sub-dialog
 * buttons. The owner's SnapshotSlot links OK and Cancel: both read it, and a negative slot means
 * there is no snapshot to settle. Snapshot work needs a CUICore; with another core it is skipped,
 * yet the dialog still closes.
 */
#include "ui/controls/dlgbuttons.h"

#include "platform/window/dialog.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

UICore::CUICore* XmlCore(CPsDlgObj* owner) {
    CUIProcMgr* manager = owner != nullptr ? owner->Manager() : nullptr;
    return manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
}

}  // namespace

// Returns 0 both for a function without a current item and for an item whose id is 0; pass present
// to tell the two apart.
DWORD CurrentItemOf(CPsDlgObj* owner, DWORD functionId, bool* present) {
    CUIProcMgr* manager = owner != nullptr ? owner->Manager() : nullptr;
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    DWORD item = 0;
    const bool found = core != nullptr && core->GetCurrentItemId(functionId, &item) != 0;
    if (present != nullptr) *present = found;
    return found ? item : 0;
}

int COKButton::OnClicked() {
    if (owner_ == nullptr) return 0;
    if (owner_->SnapshotSlot() >= 0)
        if (UICore::CUICore* core = XmlCore(owner_)) core->DeleteSnapshot(owner_->SnapshotSlot());
    if (CPsDlgObj* parent = owner_->FindParentDlg(); parent != nullptr && parent->IsPage())
        NotifyPageChanged(GetParent(parent->GetHwnd()), parent->GetHwnd());
    EndDialog(owner_->GetHwnd(), IDOK);
    return 1;
}

int CCancelButton::OnClicked() {
    if (owner_ == nullptr) return 0;
    if (owner_->SnapshotSlot() >= 0)
        if (UICore::CUICore* core = XmlCore(owner_)) {
            // Restore has to come before delete, because the slot holds the values to go back to.
            core->RestoreSnapshot(owner_->SnapshotSlot());
            core->DeleteSnapshot(owner_->SnapshotSlot());
        }
    EndDialog(owner_->GetHwnd(), IDCANCEL);
    return 1;
}

int CHelpButton::OnClicked() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    if (manager == nullptr) return 0;
    manager->Help().Show(owner_->GetHwnd(), &manager->Resources(), kHelpTopic,
                         owner_->GetHelpID(owner_->GetDialogTemplateID()), manager->GetContextMenuStringID());
    return 1;
}

int CDefaultButton::OnClicked() {
    if (owner_ == nullptr) return 0;
    if (!owner_->IsPage()) {
        owner_->RestoreDefaults();
        return 1;
    }
    // Only a page gets this far. A failed reset returns 0 before the controls are refreshed or the
    // sheet is told of a change.
    if (!RestoreDefaultFunctions(owner_)) return 0;
    owner_->RefreshAll(1);
    NotifyPageChanged(GetParent(owner_->GetHwnd()), owner_->GetHwnd());
    return 1;
}

int CHeaderDefaultButton::MapState(int state) {
    if (state != kStateShown) return state;
    return CurrentItemOf(owner_, kLockFunction) == 1 ? kStateDisabled : kStateShown;
}

int CShowDialogButton::OnClicked() {
    // The base click handling runs only after the sub-dialog could be made.
    if (!RunSubDialog(nested_, nullptr, 0, 0, nullptr)) return 0;
    return CButton::OnClicked();
}

}  // namespace UIProc
