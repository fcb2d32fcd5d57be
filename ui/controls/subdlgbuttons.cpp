/*
 * Adds the checks and settings changes that particular sub-dialogs need around the common OK
 * button. The click handlers reach the core through the owner's manager, do their own step first
 * and then hand over to COKButton::OnClicked. Returning before that call means the common OK
 * handling does not run.
 */
#include "ui/controls/subdlgbuttons.h"

#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/core/corequestions.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

UICore::IUICore* CoreOf(CPsDlgObj* owner) {
    CUIProcMgr* manager = owner != nullptr ? owner->Manager() : nullptr;
    return manager != nullptr ? manager->Core() : nullptr;
}

// The text of the function's current item; empty when it has none.
std::u16string TextOf(CPsDlgObj* owner, DWORD functionId) {
    std::u16string text;
    // A failed read clears the text, so callers see it as an empty one.
    if (owner == nullptr || !GetFunctionString(owner->Manager(), functionId, &text)) text.clear();
    return text;
}

}  // namespace

int CAboutOKButton::Initialize() {
    SetFocus(GetCtrlHwnd());
    return Refresh(1);
}

int CExtSetOKButton::OnClicked() {
    UICore::IUICore* core = CoreOf(owner_);
    if (core == nullptr) return 0;
    // A refused selection leaves the favorite the user chose.
    core->SelectItemById(kFavorites, 0, 1, 0);
    return COKButton::OnClicked();
}

int CSecurityOKButton::OnClicked() {
    if (owner_ == nullptr) return 0;
    if (owner_->FindControl(kPasswordEdit) != nullptr && CurrentItemOf(owner_, kPasswordOn) == 1) {
        const std::u16string password = TextOf(owner_, kPassword);
        // An empty password is let through here: "" and "1234" pass, "123" is refused. The refusal
        // puts the focus back into the edit.
        if (!password.empty() && password.size() != 4) {
            MessageBoxByID(owner_->GetHwnd(), owner_->Manager(), kLengthMessage, kCaption, MB_ICONWARNING);
            SetFocus(GetDlgItem(owner_->GetHwnd(), kPasswordEdit));
            return 1;
        }
    }
    UICore::IUICore* core = CoreOf(owner_);
    if (core == nullptr) return 0;
    // Comes after the password check, so a refused click leaves 502 unchanged.
    if (::IsFunction210And591On(core)) core->SelectItemById(kCollate, 1, 1, 0);
    return COKButton::OnClicked();
}

int CPasswordOKButton::MapState(int state) {
    if (state != kStateShown) return state;
    if (owner_ == nullptr || owner_->Manager() == nullptr || CoreOf(owner_) == nullptr) return kStateHidden;
    // Item 2 of 564 lifts the text requirements below.
    if (CurrentItemOf(owner_, kPrinterMode) == 2) return kStateShown;
    int result = kStateShown;
    if (TextOf(owner_, kUserName).empty() || TextOf(owner_, kJobName).empty()) result = kStateDisabled;
    bool present = false;
    const DWORD kind = CurrentItemOf(owner_, kPasswordKind, &present);
    // The password counts when 826 is absent or at item 3, and then an empty one disables the
    // button too.
    if ((!present || kind == 3) && TextOf(owner_, kPassword).size() != 4) result = kStateDisabled;
    return result;
}

int COptionOKButton::OnClicked() {
    auto* xml = dynamic_cast<UICore::CUICore*>(CoreOf(owner_));
    if (xml == nullptr) return 0;
    std::vector<UICore::CCoreItemInfo*> items;
    xml->GetItems(kPaperSource, items);
    for (UICore::CCoreItemInfo* item : items) {
        LONG id = 0;
        if (item == nullptr || !item->GetAttributeInt(nullptr, u"a", &id)) continue;
        // Items are written by id, which is why one without "a" is skipped above.
        for (const WCHAR* name : {u"bl", u"bm", u"bn"}) xml->SetItemAttributeInt(kPaperSource, DWORD(id), name, 0);
    }
    return COKButton::OnClicked();
}

}  // namespace UIProc
