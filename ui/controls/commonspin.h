// UIProc::CCommonSpinText: a spin edit whose UI function is the one its
// up-down control's control-table entry binds (the factory makes it for the
// up-down control's entry).  With the administrator flag it is disabled for
// a user who may not administer the printer.
#pragma once

#include "ui/controls/spintext.h"

namespace UIProc {

class CCommonSpinText : public CSpinText {
public:
    CCommonSpinText(CPsDlgObj* owner, int editId, int upDownId, int adminFlag)
        : CSpinText(owner, editId, WORD(upDownId)), admin_(adminFlag) {}
    int BindItem() override;
    int MapState(int state) override;

private:
    int admin_;
};

}  // namespace UIProc
