// The controls of the form deletion dialog (1256) and of the browse dialog
// (1257) that lists the forms the printer holds.  Function 626 holds the
// typed form names (separated by blanks or tabs), 837 the target (1 every
// form, 2 the named ones).  Deletion, sample and list jobs go to the
// dialog's printer; the preview button opens the printer's preview page.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/radio.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"

namespace UIProc {

inline constexpr WORD kFormDeleteDialog = 1256, kFormBrowseDialog = 1257;
inline constexpr WORD kRmvAllRadio = 19400, kRmvSelectRadio = 19401, kRmvBrowseButton = 19402, kRmvNameText = 19404,
                      kRmvDeleteButton = 19405, kRmvSampleButton = 19406, kRmvPrintListButton = 19407,
                      kRmvThumbnailButton = 19408, kBrwSingleList = 19500, kBrwMultipleList = 19501,
                      kBrwOkButton = 19502;
inline constexpr DWORD kFunctionDeleteNames = 626, kFunctionDeleteTarget = 837;
inline constexpr DWORD kSampleQuestion = 5015, kDeleteQuestion = 5017;
// Ours: a form the deletion could not be sent for (its name for "%s").
inline constexpr DWORD kDeleteFailed = 7041;

// The names of a typed text: the runs between blanks and tabs, in order.
std::vector<std::string> SplitFormNames(const std::string& text);
// The text up to its first blank or tab.
std::string FirstFormName(const std::string& text);

class CEmbedFormRmvAllRadio : public CRadio {
public:
    using CRadio::CRadio;
};
class CEmbedFormRmvSelectRadio : public CRadio {
public:
    using CRadio::CRadio;
};

class CEmbedFormRmvBrowseButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// The names edit: every change goes into 626 as typed and refreshes the
// buttons; the edit's own text is left alone meanwhile.
class CEmbedFormRmvNameText : public CText {
public:
    CEmbedFormRmvNameText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int ShowValue() override;
    int OnChange() override;
};

class CEmbedFormRmvDeleteButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CEmbedFormRmvPrintSampleButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CEmbedFormRmvPrintListButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// Enabled as the sample button is.
class CEmbedFormRmvThumbnailButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CEmbedFormBrwSingleTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
};

// The printer's forms, read when the dialog starts.
class CEmbedFormBrwMultipleTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
    int Initialize() override;
    // The entries are the printer's, not a function's items: kept as read.
    int ShowValue() override { return 1; }
};

// OK: the chosen forms' names, joined by blanks, into 626.
class CEmbedFormBrwOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int OnClicked() override;
};

void RegisterFormDeleteControls(bool on = true);

}  // namespace UIProc
