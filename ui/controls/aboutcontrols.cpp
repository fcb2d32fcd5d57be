/*
 * These controls each replace one step of the CComCtrl cycle: the about lines fill their text in
 * Initialize, the password box acts on the click, and the zoom boxes change how a default or a
 * value is stored. The rest of each step goes back to the base class through Refresh,
 * OnValueChanged or the CCheckBox methods. CZoomCheckBox also writes through a second binding,
 * which LinkSecondBinding has to supply beforehand; without it the box stores like a plain check
 * box.
 */
#include "ui/controls/aboutcontrols.h"

#include <string>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/uidata.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kAboutCaption = 2002;
constexpr DWORD kZoomDocumentPaper = 200;

CUIProcMgr* AboutManager(CPsDlgObj* owner) { return owner != nullptr ? owner->Manager() : nullptr; }

// The record belongs to the manager and is loaded from its present core on every call, so callers
// must not free it.
CLogPrinter* AboutLogPrinter(CPsDlgObj* owner) {
    CUIProcMgr* manager = AboutManager(owner);
    if (manager == nullptr) return nullptr;
    manager->LogPrinter().Load(manager->Core());
    return &manager->LogPrinter();
}

}  // namespace

int CVersionStatic::Initialize() {
    std::u16string text;
    if (CUIProcMgr* manager = AboutManager(owner_)) {
        // A string that cannot be read leaves the blank and the version text; without a manager
        // the whole line is empty.
        if (!manager->Resources().GetString(kVersionString, &text)) text.clear();
        text += u" ";
        // No null check is needed: AboutLogPrinter returns null just when there is no manager, and
        // this branch has one.
        text += AboutLogPrinter(owner_)->versionText;
    }
    SetWindowTextW(GetCtrlHwnd(), text.c_str());
    return Refresh(1);
}

int CCopyrightStatic::Initialize() {
    CLogPrinter* record = AboutLogPrinter(owner_);
    SetWindowTextW(GetCtrlHwnd(), record != nullptr ? record->secondName.c_str() : u"");
    return Refresh(1);
}

int CVersionOstrelButton::Initialize() {
    CUIProcMgr* manager = AboutManager(owner_);
    // Set before Refresh, which asks MapState for the state and gets display_ back.
    if (manager != nullptr && (manager->Flags() & kMgrStatusUtility) != 0) display_ = kStateShown;
    return Refresh(1);
}

int CPasswordCheckBox::OnClicked() {
    if (GetCheck() == BST_CHECKED)
        MessageBoxByID(OwnerHwnd(), AboutManager(owner_), kPasswordNotice, kAboutCaption, MB_ICONWARNING);
    return OnValueChanged(1);
}

int CZoomCheckBox::LinkSecondBinding(IComCtrl* source) {
    auto* control = dynamic_cast<CComCtrl*>(source);
    // A borrowed pointer: the other control owns the binding and destroys it in BindItem, so the
    // link must be made again after a rebind.
    partner_ = control != nullptr ? control->Binding() : nullptr;
    return partner_ != nullptr ? 1 : 0;
}

int CZoomCheckBox::ApplyDefault() {
    if (binding_ == nullptr || !CCheckBox::ApplyDefault()) return 0;
    if (partner_ == nullptr) return 1;
    // With zoom off (item 2) the output size takes the document paper; otherwise its own selected
    // item is applied again.
    if (CurrentItemId() == 2)
        partner_->SelectItemById(GetFunctionValue(binding_->Core(), kZoomDocumentPaper), 1);
    else if (UICore::CUICore* xml = partner_->XmlCore())
        xml->ReapplySelectedItem(partner_->FunctionId());
    return 1;
}

int CZoomCheckBox::StoreValue(int propagate) {
    // Switching off moves the output size first. A paper that is not listed or not visible is
    // skipped, and the box is still stored.
    if (GetCheck() != BST_CHECKED && partner_ != nullptr && partner_->Core() != nullptr) {
        UICore::IUICore* core = partner_->Core();
        const DWORD paper = GetFunctionValue(core, kZoomDocumentPaper);
        UICore::CUICore* xml = partner_->XmlCore();
        const bool listed = xml == nullptr || xml->FindItem(partner_->FunctionId(), paper) != nullptr;
        if (listed && core->IsItemVisible(partner_->FunctionId(), paper, 1, 0)) {
            int follow = 1;
            if (partner_->CheckMessages(OwnerHwnd(), 1, paper, &follow) != 0) {
                // Declined: the core still holds the old item, so ShowValue puts the check mark
                // back.
                ShowValue();
                return 0;
            }
            partner_->SelectItemById(paper, follow);
        }
    }
    return CCheckBox::StoreValue(propagate);
}

int CZoomRateCheckBox::StoreValue(int propagate) {
    // The off state goes into the core before the rate is fitted to the paper sizes.
    if (!CCheckBox::StoreValue(propagate)) return 0;
    if (GetCheck() == BST_CHECKED) return 1;
    return binding_ != nullptr ? SetZoomRateToFit(binding_->Core()) : 0;
}

}  // namespace UIProc
