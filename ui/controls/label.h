// UIProc::CStatic and UIProc::CLabel: static texts.  A static waits for the
// dialog's first refresh; a label refreshes when the dialog opens.  Both
// follow their bound function's visibility and enabling.
#pragma once

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CStatic : public CComCtrl, public IStatic {
public:
    CStatic(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    int GetCtrlType() override { return kCtrlStatic; }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
};

class CLabel : public CStatic {
public:
    CLabel(CPsDlgObj* owner, int controlId) : CStatic(owner, controlId) {}
    int Initialize() override { return Refresh(1); }
};

}  // namespace UIProc
