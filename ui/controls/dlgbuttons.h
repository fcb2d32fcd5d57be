// The buttons that end or serve a dialog of the settings UI: OK keeps what
// was changed in the dialog (the dialog's UI-core snapshot is dropped) and
// marks the property page below it changed; Cancel puts the UI core back
// from the snapshot; Help shows the dialog's help topic; Default resets the
// restorable functions (on a page) or the dialog's own functions; a
// show-dialog button opens the sub-dialog its id names, one snapshot level
// deeper when it is nested.  The buttons of particular sub-dialogs
// (subdlgbuttons.h) add one rule each over these.
//
// The control-table entry picks the class of an OK, Cancel or Default
// button (the password dialog's OK is entry 17011, say); the button itself
// is always the window of the base's id: OK 1, Cancel 2, Default 10004.
#pragma once

#include "platform/base/dialog_results.h"
#include "ui/controls/button.h"

namespace UIProc {

inline constexpr int kDefaultButtonId = 10004;

class COKButton : public CButton {
public:
    COKButton(CPsDlgObj* owner, int /*entryId*/) : CButton(owner, IDOK) {}
    int OnClicked() override;
};

class CCancelButton : public CButton {
public:
    CCancelButton(CPsDlgObj* owner, int /*entryId*/) : CButton(owner, IDCANCEL) {}
    int OnClicked() override;
};

class CHelpButton : public CButton {
public:
    CHelpButton(CPsDlgObj* owner, int controlId) : CButton(owner, controlId) {}
    int OnClicked() override;
};

class CDefaultButton : public CButton {
public:
    CDefaultButton(CPsDlgObj* owner, int /*entryId*/) : CButton(owner, kDefaultButtonId) {}
    int OnClicked() override;
};

// The Default button of the header dialog: disabled while the header lock
// (517) is on.
class CHeaderDefaultButton : public CDefaultButton {
public:
    static constexpr DWORD kLockFunction = 517;
    CHeaderDefaultButton(CPsDlgObj* owner, int controlId) : CDefaultButton(owner, controlId) {}
    int MapState(int state) override;
};

class CShowDialogButton : public CButton {
public:
    CShowDialogButton(CPsDlgObj* owner, int controlId, int nested)
        : CButton(owner, controlId), nested_(nested) {}
    int OnClicked() override;
    int Nested() const { return nested_; }

private:
    int nested_;
};

// The current item id of a function of the owner's UI core, 0 when it has
// none (shared by the rules of the dialog buttons and the templates).
DWORD CurrentItemOf(CPsDlgObj* owner, DWORD functionId, bool* present = nullptr);

}  // namespace UIProc
