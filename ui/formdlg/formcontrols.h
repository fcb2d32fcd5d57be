// The controls of the form dialogs that this library makes: the image area
// of the form view dialog and the confirmation list.  RegisterFormControls
// puts their classes into the resident-form control factory.
#pragma once

#include "ui/controls/button.h"
#include "ui/controls/listview.h"
#include "ui/formdlg/formconfirm.h"

namespace UIProc {

inline constexpr WORD kFormViewImageArea = 19510;
inline constexpr WORD kFormConfirmList = 19201;

// The picture of the form the view dialog was opened for (the opener's id,
// 19021 front or 19026 back, is the dialog's parameter), drawn when the
// owner-drawn button paints.
class CEmbedFormVimImageTextArea : public CButton {
public:
    using CButton::CButton;
    int Draw(DRAWITEMSTRUCT* item) override;  // IButton slot 1
    int OnClicked() override { return 1; }
    int Redraw();
};

// The confirmation list: ends the dialog with Cancel when nothing differs
// or the forms cannot be read, else lists what differs.
class CEmbedFormCnfListView : public CListView {
public:
    using CListView::CListView;
    int Initialize() override;  // slot 5
    // The forms' blocks: 1, or 0 when a printer form could not be read (the
    // message was shown).
    int ReadFormSettings(FormSettings* front, FormSettings* back);
};

void RegisterFormControls(bool on = true);

}  // namespace UIProc
