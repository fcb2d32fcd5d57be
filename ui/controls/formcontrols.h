// The overlay-form controls: the combo of the forms the overlay-form
// library knows (230) and the three buttons that open the library's own
// dialogs to show, create or edit a form, and the OK button of the overlay
// dialog, which asks the library to confirm the form settings.
//
// Every call into the library gets a form request of the current settings
// (formrequest.h).  A C++ exception from the library ends the click with 0
// and the UI core unchanged; a library that crashes takes the process with
// it.
#pragma once

#include <memory>

#include "ui/controls/combo.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/dlgbuttons.h"

namespace UIProc {

class CFormNameCombo : public CCombo {
public:
    using CCombo::CCombo;
    // The name binding, and the no-form item 5000 made unnamed.
    int BindItem() override;
    // 230 rebuilt from the library, then every form but 5000 listed; the
    // current form selected, else the last form with an id below 1 (the
    // first entry when there is none).
    int ShowValue() override;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

// Enabled while 822 is 1.
class CFormDetailsButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

// Hidden without the library or when its service says so; enabled while 822
// is 2.
class CFormSettingButton : public CFormCreateCtrlTmpl<CButton> {
public:
    using CFormCreateCtrlTmpl<CButton>::CFormCreateCtrlTmpl;
    int MapState(int state) override;
    int OnClicked() override;
};

class CFormEditButton : public CFormCreateCtrlTmpl<CButton> {
public:
    using CFormCreateCtrlTmpl<CButton>::CFormCreateCtrlTmpl;
    int OnClicked() override;
};

// OK of the overlay dialog: with the library and 511 at 1 the library must
// confirm (answer 1), else the dialog stays open.
class CDecorOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int OnClicked() override;
};

}  // namespace UIProc
