/*
 * Delays storing an output paper until the dialog is confirmed. The combo ignores selection
 * changes, and OK calls its CommitSelection, which asks about warnings, stores the value and
 * reports failure so that the dialog stays open. Cancel may first have to change function 503, and
 * it too keeps the dialog open when that is refused.
 */
#include "ui/controls/outpaper.h"

#include "ui/controls/paperbinding.h"
#include "ui/core/uicore.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {
int BindPaper(CComCtrl& control, int bound) {
    // The base BindItem has already run as the argument, so the free id is sought after binding.
    if (auto* paper = dynamic_cast<CUIBasePaperSizeData*>(control.Binding())) paper->Renumber();
    return bound;
}
}  // namespace

std::unique_ptr<CUIData> COutPaperCombo::MakeBinding() { return std::make_unique<CUIBasePaperSizeData>(); }
int COutPaperCombo::BindItem() { return BindPaper(*this, CCombo::BindItem()); }

int COutPaperCombo::Initialize() {
    // Called by its qualified name because this class's own override fills nothing.
    CCombo::ShowValue();
    return Refresh(1);
}

int COutPaperCombo::CommitSelection() {
    CUIData* binding = Binding();
    if (binding == nullptr) return 0;
    const DWORD value = GetCtrlValue();
    int propagate = 0;
    // Nonzero means the user declined; nothing has been stored yet.
    if (binding->CheckMessages(OwnerHwnd(), 1, value, &propagate) != 0) return 0;
    if (CCombo::StoreValue(propagate)) return 1;
    binding->CheckMessages(OwnerHwnd(), 0, value, nullptr);
    return 0;
}

std::unique_ptr<CUIData> COutSizeCombo::MakeBinding() { return std::make_unique<CUIBasePaperSizeData>(); }
int COutSizeCombo::BindItem() { return BindPaper(*this, CCombo::BindItem()); }

int CZoomOutPaperOKButton::OnClicked() {
    auto* combo = owner_ != nullptr ? dynamic_cast<COutPaperCombo*>(owner_->FindControl(COutPaperCombo::kControlId))
                                    : nullptr;
    // A dialog without the combo has nothing to commit and goes on to the normal OK handling.
    if (combo != nullptr && !combo->CommitSelection()) return 0;
    return COKButton::OnClicked();
}

int CZoomOutPaperCancelButton::OnClicked() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    auto* xml = manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
    if (xml != nullptr && manager->DevmodeConverter().PaperFollowUp()) {
        UICore::CCoreBaseInfo* message = nullptr;
        if (!xml->SelectItemById(503, 2, &message, 1, 0, 1, 1)) {
            if (message != nullptr && Binding() != nullptr) Binding()->ShowMessage(OwnerHwnd(), message);
            return 0;
        }
    }
    return CCancelButton::OnClicked();
}

}  // namespace UIProc
