// The controls of the form edit dialog (1253) that read a form file's
// properties into the UI core and write the changed ones back: the folder
// text, the form combo, the open-file browse button, the description edit
// and the OK button, which also keeps the list of printable forms (201) in
// step when a form of the forms data folder is listed or unlisted.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/combo.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/text.h"

namespace UIProc {

class CFormEditDlg;

inline constexpr WORD kEdtFolderText = 19171, kEdtNameCombo = 19173, kEdtBrowseButton = 19174,
                      kEdtDescriptText = 19177, kEdtOkButton = 19184;
inline constexpr DWORD kFunctionEditedForm = 635, kFunctionEditDescription = 624, kFunctionFormKind = 833,
                       kFunctionFormListed = 550, kFunctionFormValue = 247, kFunctionPrintableForms = 201;
inline constexpr DWORD kFormEditQuestion = 5021;
// The description edit's limit, and the most characters the OK writes (the
// form file keeps at most 251).
inline constexpr int kMaxEditDescription = 250, kMaxWrittenDescription = 251;

// Reads the kind, header and description of form file `file` of `folder`
// into functions 833, 247, 550 and 624 (selections without recording).
void ReadFormIntoCore(UICore::IUICore* core, const std::u16string& folder, const std::u16string& file);

class CEmbedFormEdtFolderText : public CText {
public:
    CEmbedFormEdtFolderText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int ShowValue() override;
};

class CEmbedFormEdtNameCombo : public CCombo {
public:
    using CCombo::CCombo;
    int ShowValue() override;
    int OnSelChange() override;
};

class CEmbedFormEdtBrowseButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

class CEmbedFormEdtDescriptText : public CText {
public:
    CEmbedFormEdtDescriptText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int Initialize() override;
};

class CEmbedFormEdtOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int OnClicked() override;
};

void RegisterFormEditControls(bool on = true);

}  // namespace UIProc
