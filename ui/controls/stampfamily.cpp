/*
 * Supplies the two constant tables that let one set of control classes serve both the stamp and
 * the tint dialog, with the queries those controls derive their states from. The queries that take
 * an owner read its mode or current items afresh, so an answer holds only until the next
 * selection. The mode goes by the owner's real type: any other dialog counts as not adding.
 */
#include "ui/controls/stampfamily.h"

#include "ui/controls/ctrltemplates.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/stampdialogs.h"
#include "ui/core/uicore.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

const StampTintFamily kStampFamily = {210, 238, 249, 516, 620, 5010, 60081, 16703, 16756, 16711, 16713,
                                      kStampDialog, 0};
const StampTintFamily kTintFamily = {211, 239, 250, 515, 614, 5011, 60082, 16780, 16815, 16787, 16788,
                                     kTintDialog, 1};


UICore::CUICore* XmlCoreOfOwner(CPsDlgObj* owner) {
    CUIProcMgr* manager = OwnerManager(owner);
    return manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
}

bool IsAddMode(CPsDlgObj* owner) {
    auto* dialog = dynamic_cast<CStampTintDlg*>(owner);
    return dialog != nullptr && dialog->Mode() != 0;
}

bool IsAddModeOf(CPsDlgObj* owner, WORD templateId) {
    return IsAddMode(owner) && owner->GetDialogTemplateID() == templateId;
}

DWORD CurrentMark(CPsDlgObj* owner, const StampTintFamily& family) {
    return CurrentItemOf(owner, family.markFunction);
}

LONG MarkIdOf(const UICore::CCoreBaseInfo* item) {
    LONG id = -1;
    // The -1 is set again in case a failing GetId has written to id.
    if (item != nullptr && !item->GetId(&id)) id = -1;
    return id;
}

int ApplyLockRule(CPsDlgObj* owner, const StampTintFamily& family, int state, bool rightsCheck) {
    if (state != kStateShown) return state;
    if (CurrentItemOf(owner, family.lockFunction) == 1) return kStateDisabled;
    if (rightsCheck && CurrentItemOf(owner, kAdminFunction) != 1) return kStateDisabled;
    return kStateShown;
}

bool IsBlankName(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u' ' || c == u'\u3000') continue;
        // Only the full pair counts as blank: a lone \r or \n makes the name non-blank, while an
        // empty text is blank.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace UIProc
