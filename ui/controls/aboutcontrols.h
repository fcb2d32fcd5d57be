// Small controls with one rule each: the about dialog's version and
// copyright lines and its button that starts the status utility's version
// display, the password check box of the confidential job, and the two zoom
// check boxes of the layout page, which keep the output paper size (the
// binding of the output-size combo 10203, linked by the page) and the zoom
// rate consistent with the document paper when zooming is switched off.
#pragma once

#include "ui/controls/button.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/label.h"
#include "ui/controls/statusimages.h"

namespace UIProc {

inline constexpr DWORD kVersionString = 60083;
inline constexpr DWORD kPasswordNotice = 5007;
inline constexpr DWORD kPasswordLock = 518;

// The version line: string 60083, a blank and the driver's version text.
class CVersionStatic : public CLabel {
public:
    using CLabel::CLabel;
    int Initialize() override;
};

class CCopyrightStatic : public CLabel {
public:
    using CLabel::CLabel;
    int Initialize() override;
};

// The version display of the status utility: disabled without the utility,
// whatever the rules say.
class CVersionOstrelButton : public COstrelExecButton {
public:
    CVersionOstrelButton(CPsDlgObj* owner, int controlId) : COstrelExecButton(owner, controlId, 2) {}
    int Initialize() override;
    int MapState(int) override { return display_; }

private:
    int display_ = kStateDisabled;
};

// Warns when the box is checked; the change is kept either way.
class CPasswordCheckBox : public CAdLockNotSetDefaultCtrlTmpl<CCheckBox> {
public:
    CPasswordCheckBox(CPsDlgObj* owner, int controlId)
        : CAdLockNotSetDefaultCtrlTmpl<CCheckBox>(owner, controlId, kPasswordLock) {}
    int OnClicked() override;
};

// Zoom on or off (503); off selects the document paper as output paper.
class CZoomCheckBox : public CCheckBox, public ILinkedBinding {
public:
    using CCheckBox::CCheckBox;
    int ApplyDefault() override;
    int StoreValue(int propagate) override;
    // Takes the binding of the output-size combo.
    int LinkSecondBinding(IComCtrl* source) override;
    CUIData* Partner() const { return partner_; }

private:
    CUIData* partner_ = nullptr;
};

// Zoom rate on or off: off fits the zoom to the two paper sizes.
class CZoomRateCheckBox : public CCheckBox {
public:
    using CCheckBox::CCheckBox;
    int StoreValue(int propagate) override;
};

}  // namespace UIProc
