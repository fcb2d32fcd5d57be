// UIProc::CButton: the push button of the settings dialogs.  It has no value
// of its own; its default click shows the UI core's state again in every
// control of the dialog.  Nearly every button class derives from it.
#pragma once

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CButton : public CComCtrl, public IButton {
public:
    CButton(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    int GetCtrlType() override { return kCtrlButton; }
    int Initialize() override { return Refresh(1); }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
    int OnClicked() override;
};

}  // namespace UIProc
