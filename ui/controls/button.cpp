/*
 * A click has the owning dialog refresh its controls; without an owner it still returns 1.
 */
#include "ui/controls/button.h"

#include "ui/framework/psdlgobj.h"

namespace UIProc {

int CButton::OnClicked() {
    if (owner_ != nullptr) owner_->RefreshAll(1);
    return 1;
}

}  // namespace UIProc
