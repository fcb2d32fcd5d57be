// UIProc::CSpinText: a numeric edit whose number lives in an up-down
// control (the edit is its buddy, UDS_SETBUDDYINT keeps the two in step).
// The range and the number are those of the bound function's item ("x"
// with its "s" and "ak"); a scroll of the up-down commits at once.  Only
// digits can be typed.
//
// A spin edit without its up-down window (the generic kind gives it no
// up-down id) acts as a numeric edit over the item's limits: the edit's own
// number is the position and the stored bounds are the range.
#pragma once

#include "ui/controls/numerictext.h"

namespace UIProc {

class CSpinText : public CNumericText, public ISpin {
public:
    CSpinText(CPsDlgObj* owner, int controlId) : CNumericText(owner, controlId) {}
    int GetCtrlType() override { return kCtrlSpinText; }
    int Initialize() override;
    int ApplyDefault() override;
    int ShowValue() override;
    int IsChanged() override;
    int StoreValue(int propagate) override;
    int ShowAndEnable(int showCommand, BOOL enable) override;

    int SetRange(int minimum, int maximum) override;
    int GetMin() override;
    int GetMax() override;

    int GetPosition();
    int SetPosition(int value);

    // ISpin.
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
    int OnScroll() override { return OnValueChanged(1); }
    WORD GetSpinId() override { return upDownId_; }

protected:
    // For the spin edits that name their up-down control.
    CSpinText(CPsDlgObj* owner, int controlId, WORD upDownId) : CNumericText(owner, controlId), upDownId_(upDownId) {}
    HWND UpDown() const;

    WORD upDownId_ = 0;
};

}  // namespace UIProc
