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
#include "ui/controls/label.h"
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

// OK (window id 1): holds the folder the dialog opened with (622, else the
// forms data folder); its click writes into the folder 622 names then.
class CEmbedFormEdtOKButton : public COKButton {
public:
    CEmbedFormEdtOKButton(CPsDlgObj* owner, int controlId);
    int OnClicked() override;
    const std::u16string& Folder() const { return folder_; }

private:
    std::u16string folder_;
};

// The statics of the description and position labels.
class CEmbedFormDescriptStatic : public CStatic {
public:
    using CStatic::CStatic;
};
class CEmbedFormPositionStatic : public CStatic {
public:
    using CStatic::CStatic;
};

// A control of the edit dialog that stays disabled until a form is chosen
// for editing (635 not empty); a state the rules set stays as they set it.
template <class T>
class CEmbedFormEditCtrlTmpl : public T {
public:
    CEmbedFormEditCtrlTmpl(CPsDlgObj* owner, int controlId) : T(owner, controlId) {}
    int MapState(int state) override {
        state = T::MapState(state);
        if (state != 0) return state;
        return EditedFormChosen(this->GetOwner()) ? 0 : 2;
    }
};
// Whether function 635 of the dialog's UI core holds a name.
bool EditedFormChosen(CPsDlgObj* owner);

void RegisterFormEditControls(bool on = true);

}  // namespace UIProc
