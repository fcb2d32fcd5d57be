// The controls of the form creation dialog: the folder, the form name and
// the description of a new form file in the UI core (functions 622, 619 and
// 621), the save-as browse button, and the OK button that checks the name,
// asks before a form is overwritten and derives the file name (697).  The
// form file itself is written later, when the job is printed.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/text.h"

namespace UIProc {

class CPsDlgObj;

inline constexpr WORD kFormCreateDialog = 1252;
inline constexpr WORD kCreFolderText = 19151, kCreNameText = 19153, kCreBrowseButton = 19154,
                      kCreDescriptText = 19157, kCreOkButton = 19164;
inline constexpr DWORD kFunctionFormName = 619, kFunctionFormDescription = 621, kFunctionFormFolder = 622,
                       kFunctionFormFileName = 697;
// The path buffers of the form dialogs, in characters.
inline constexpr size_t kFormPathUnits = 260;
// The longest form name and the longest description the edits take.
inline constexpr int kMaxFormNameEdit = 24, kMaxCreateDescription = 250;
// The file dialogs' filter (pairs separated by '%') and title, and the
// messages of the form dialogs.
inline constexpr DWORD kFormFileFilter = 60179, kFormFileDialogTitle = 60178;
inline constexpr DWORD kFormNameTooLong = 5028, kFormNameMissing = 7015, kFormOverwrite = 5019,
                       kFormMessageCaption = 2002;

// The parts of a Windows-form path: "C:", "\Forms\", "Report-2024", ".zfp".
struct PathParts {
    std::u16string drive, folder, name, extension;
};
PathParts SplitPath(const std::u16string& path);
// A filter string with every '%' made a NUL (the text ends with two NULs).
std::u16string FileDialogFilter(const std::u16string& text);
// The save-as (save true) or open dialog of the form dialogs: the filter of
// string 60179 with index 1, the title 60178, the initial folder of function
// 622, default extension "zfp"; file holds the proposal and the chosen path.
// TRUE when a file was chosen.
BOOL ShowFormFileDialog(CPsDlgObj* owner, std::vector<WCHAR>& file, DWORD flags, bool save);

class CEmbedFormCreFolderText : public CText {
public:
    CEmbedFormCreFolderText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int ShowValue() override;
};

class CEmbedFormCreNameText : public CText {
public:
    CEmbedFormCreNameText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int Initialize() override;
    int ShowValue() override;
};

class CEmbedFormCreDescriptText : public CText {
public:
    CEmbedFormCreDescriptText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int Initialize() override;
    int ShowValue() override;
};

class CEmbedFormCreBrowseButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

class CEmbedFormCreOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int OnClicked() override;
};

// Whether the dialog's folder (622) already holds a form of the name in the
// name edit's function, or a file of that name and ".zfp" (letter case
// ignored).  A listing that fails counts as no such form.
bool FormNameExists(CPsDlgObj* dialog);

void RegisterFormCreateControls(bool on = true);

}  // namespace UIProc
