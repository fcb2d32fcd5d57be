// The controls that show or print the setting-information text: the
// read-only edit of every shown setting (17700), the changed-settings edit
// of the favourites page (10701, its text rebuilt on every refresh) and the
// button that prints the list on the printer as a job "SETTING_INFO"
// (17701): a header naming the model and the text in columns.
#pragma once

#include <string>

#include "ui/controls/button.h"
#include "ui/controls/text.h"

namespace UIProc {

class CSetInfoText : public CText {
public:
    CSetInfoText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    // The edit's own initialisation, then the text.
    int Initialize() override;
    int ShowValue() override { return 1; }
    int StoreValue(int) override { return 1; }
    int IsChanged() override { return 0; }
    // Builds the text in the control's mode into the edit; 0 when it cannot.
    int ShowInfoText();
    int Mode() const { return mode_; }

protected:
    int mode_ = 1;
};

class CChangedInfoText : public CSetInfoText {
public:
    CChangedInfoText(CPsDlgObj* owner, int controlId) : CSetInfoText(owner, controlId) { mode_ = 2; }
    int ShowValue() override { return ShowInfoText(); }
};

class CSetInfoPrintButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// Opens the setting-information dialog; Ctrl+1 opens its other variant with
// the trace switches (555, 838) set from "TraceMode"; Ctrl+2 arms the
// capture of the next job into a file the user names in the capture folder
// (any other choice arms nothing and answers 0).
class CSetInfoButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// The sheet's layout at a print quality: s = quality / 300, at least 1.
struct SettingInfoSheetLayout {
    int scale, headerX, headerY, headerHeight, bodyX, bodyY, bodyHeight, columnStep;
};
SettingInfoSheetLayout SettingInfoSheetAt(int printQuality);

// Prints the text on the dialog's printer with the current settings but the
// functions marked "bg" bit 1 at their installation defaults (the UI core
// is left as it was).  1 when a device context was made.
int PrintSettingInfoSheet(CPsDlgObj* dialog, const std::u16string& text);
// Writes the text's blocks (runs of lines up to an empty line) in columns
// from the body position; a block never splits across columns, and a
// column that would not fit on the page starts a new page.  The number of
// pages used.
int DrawSettingInfoColumns(HDC dc, const std::u16string& text, int printQuality);

}  // namespace UIProc
