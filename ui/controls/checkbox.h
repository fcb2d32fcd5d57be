// UIProc::CCheckBox: a check box over an on/off function (item 1 on, item 2
// off).  A current item other than 1 and 2 leaves the check as it is.
#pragma once

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CCheckBox : public CComCtrl, public ICheckBox {
public:
    CCheckBox(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    int GetCtrlType() override { return kCtrlCheckBox; }
    int Initialize() override { return Refresh(1); }
    // 1 when checked, else 2.
    DWORD GetCtrlValue() override;
    int ShowValue() override;
    int StoreValue(int propagate) override;
    int OnClicked() override { return OnValueChanged(1); }
    int GetCheck();
};

}  // namespace UIProc
