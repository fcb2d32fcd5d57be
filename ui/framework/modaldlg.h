// The modal dialogs of the settings UI: the plain modal dialog class, the
// dialog of the printer command, the factory that makes the dialog object
// for a sub-dialog template, and the table of which sub-dialog a control
// opens.
//
// Dialog classes that live with the settings controls and the form dialogs
// register their constructors with the factory (RegisterModalDialogClass)
// when they are linked in; until then the factory makes a plain CNormalDlg
// for their templates and keeps the extra state the class would take
// (ModalDialogExtra) on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "ui/framework/psdlgobj.h"

namespace UIProc {

class CUIMgr;

// A modal dialog: its InitDialog makes the controls.
class CNormalDlg : public CPsDlgObj {
public:
    CNormalDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot);
    int InitDialog() override;  // 19

    // What CreateModalDialog took from its parameter for the class of the
    // template (see ModalDialogExtra).
    struct Extra {
        bool present = false;
        uintptr_t pointer = 0;       // 1207: the parameter
        std::u16string text;         // 1207: empty
        DWORD values[2] = {0, 0};    // 1207: 0 and 1; 1218, 1219, 1258: the mode; 1242: the pair
        BYTE zeros[16] = {};         // 1207
    };
    const Extra& ExtraState() const { return extra_; }
    void SetExtraState(const Extra& extra) { extra_ = extra; }

private:
    Extra extra_;
};

// The printer-command dialog (1226).
class CRkpCmdDlg : public CNormalDlg {
public:
    using CNormalDlg::CNormalDlg;
};

// The confidential job's password dialog (1238): the password, user-name and
// job-name texts of the functions 602, 600 and 601.  Its texts are secrets:
// the object's destructor wipes nothing of its own, the texts live in the UI
// core.
class CPasswordDlg : public CNormalDlg {
public:
    static constexpr WORD kTemplate = 1238;
    static constexpr LONG kSnapshotSlot = 1;
    explicit CPasswordDlg(CUIProcMgr* manager) : CNormalDlg(manager, kTemplate, kSnapshotSlot) {}
    ~CPasswordDlg() override = default;
};

// The extra state of the class of a template as CreateModalDialog takes it
// from the parameter: none for templates without one.
CNormalDlg::Extra ModalDialogExtra(WORD templateId, LPARAM parameter);

// A registered dialog class: makes the object (owned by the caller) for the
// manager, template, snapshot slot and the factory's parameter.
using ModalDialogMaker = std::function<CPsDlgObj*(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot,
                                                  LPARAM parameter)>;
// Registers (or, with an empty maker, removes) the class of a template.
void RegisterModalDialogClass(WORD templateId, ModalDialogMaker maker);

// The dialog object for a sub-dialog template: the registered class, the
// printer-command dialog for 1226, else a CNormalDlg carrying the extra
// state of the template's class.  Null when memory runs out.
CPsDlgObj* CreateModalDialog(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot, LPARAM parameter);

// The template of the sub-dialog a control opens (the variant flag chooses
// the second form where there is one), 0 for a control without one.
WORD GetSubDialogID(CUIMgr* manager, DWORD controlId, int variant);

}  // namespace UIProc
