/*
 * Binds the spin edit through its up-down control's id and limits its state by administrator
 * rights.
 */
#include "ui/controls/commonspin.h"

#include "ui/controls/uidata.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

int CCommonSpinText::BindItem() {
    CSpinText::BindItem();
    // Follows the base call, so that the up-down's id is set last.
    return binding_ != nullptr ? binding_->Initialize(upDownId_, owner_) : 0;
}

int CCommonSpinText::MapState(int state) {
    if (admin_ == 0 || state != kStateShown) return state;
    // A missing manager counts as no rights.
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    return manager != nullptr && manager->HasAdminRights() ? kStateShown : kStateDisabled;
}

}  // namespace UIProc
