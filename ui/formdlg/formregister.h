// The controls of the form registration dialog (1255): the list of the form
// files of the chosen folder (function 628; several may be selected, the
// caret's form is described in the information fields), the folder browse
// button, Select all, Register (one registration job per selected form, in
// list order) and the button that makes the printer print its form list.
#pragma once

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/textarea.h"

namespace UIProc {

inline constexpr WORD kRegFormList = 19301, kRegPrintListButton = 19303, kRegBrowseButton = 19323,
                      kRegSelectAllButton = 19324, kRegRegisterButton = 19325;
inline constexpr DWORD kRegisterQuestion = 5016, kFormListDocumentString = 50951;
// Ours: a form the printer could not be sent (its name for "%s").
inline constexpr DWORD kRegisterFailed = 7040;

class CEmbedFormRegFormTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
    int ShowValue() override;
    int OnSelChange() override;
};

class CEmbedFormRegPrintListButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

class CEmbedFormRegBrowseButton : public CButton {
public:
    CEmbedFormRegBrowseButton(CPsDlgObj* owner, int controlId);
    int OnClicked() override;
};

class CEmbedFormRegSelectAllButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CEmbedFormRegRegisterButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

void RegisterFormRegisterControls(bool on = true);

}  // namespace UIProc
