// Buttons of the printer-utility and option pages that act outside the
// settings: the status sheets the printer prints of itself, the driver-update
// program, the job arranger, and three buttons that open sub-dialogs under
// display rules of their own (reserved jobs, consumables, optional settings).
//
// The programs are started without a shell, each value one argument of the
// command line (the platform's quoting), and only from the driver's folder:
// an INI value naming another folder starts nothing.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/button.h"
#include "ui/controls/dlgbuttons.h"

namespace UIProc {

// The byte of the DEVMODE that carries the sheet kind to the spooler side.
inline constexpr size_t kStatusSheetOffset = 254;

class CStsSheet2007Button : public CButton {
public:
    CStsSheet2007Button(CPsDlgObj* owner, int controlId, int kind) : CButton(owner, controlId), kind_(WORD(kind)) {}
    int OnClicked() override;
    WORD Kind() const { return kind_; }
    // The document name of a kind (empty for an unknown one).
    static std::u16string DocumentName(WORD kind);

private:
    WORD kind_;
};

class CDriverUpdateButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

// Whether an INI value names a plain file of the driver's folder (no folder
// part, no drive, not "." or "..").
bool IsPlainFileName(const std::u16string& name);

// The driver-update program and its arguments for the button's printer:
// /P the install name, /D the driver INI, /W the top-level window (8 hex
// digits), /U "0", /L the UI language (4 hex digits).  False when something
// is missing or UpdateEXE is not a plain file name.
bool DriverUpdateCommand(CComCtrl* button, HANDLE printer, HWND window, std::u16string* program,
                         std::vector<std::u16string>* arguments);
// Starts it; nothing is reported.
void StartDriverUpdate(CComCtrl* button, HANDLE printer, HWND window);

class CExecuteJobConPrvButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};
// The job arranger's command line for the button's printer; false when a
// name or the program is missing.
bool JobArrangerCommandLine(CComCtrl* button, std::u16string* commandLine);

class CReserveJobsButton : public CShowDialogButton {
public:
    using CShowDialogButton::CShowDialogButton;
    int MapState(int state) override;
};

class CConsumablesInfoButton : public CShowDialogButton {
public:
    using CShowDialogButton::CShowDialogButton;
    int MapState(int state) override;
};

// Ctrl+Alt with F11 or Z opens the printer-command dialog (1226) in place of
// the optional settings (1205) when the resources define it.
class CExOptionSetButton : public CShowDialogButton {
public:
    using CShowDialogButton::CShowDialogButton;
    int OnClicked() override;
};

}  // namespace UIProc
