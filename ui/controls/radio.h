// UIProc::CRadio: one radio button per item of a choice function; the item
// it stands for is the item value of its binding record.  A click stores it
// only when the button is checked, so the button that loses its check
// stores nothing.
#pragma once

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CRadio : public CComCtrl, public IRadio {
public:
    CRadio(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    int GetCtrlType() override { return kCtrlRadio; }
    int Initialize() override { return Refresh(1); }
    int ShowValue() override;
    int IsChanged() override;
    int StoreValue(int propagate) override;
    int OnClicked() override;
    int IsChecked();
    int SetCheck(UINT check);
};

}  // namespace UIProc
