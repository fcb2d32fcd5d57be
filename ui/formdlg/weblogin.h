// The printer's web administrator login that guards the form registration
// and deletion dialogs, the two controls of its password dialog, and the
// form buttons of the property pages around it.
//
// The password never enters the UI core: the password dialog's OK writes it
// into the login's own buffer (LoginPassword, handed to the dialog as its
// parameter), the request takes it from there and the buffer is wiped after
// the request.  The request always goes over HTTPS with verification to the
// printer's web port; a printer that serves no HTTPS fails the login.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/text.h"
#include "ui/formdlg/formdialogs.h"

namespace UIProc {

class CPsDlgObj;
class CUIProcMgr;

inline constexpr WORD kPasswordDialog = 1259;
inline constexpr WORD kPasswordText = 19523, kPasswordOkButton = 19525;
inline constexpr WORD kFormRegisterButton = 10413, kFormDeleteButton = 10414;
inline constexpr WORD kFormSettingButton = 10614, kFormEditButton = 10615, kFormSourceRadio = 10612;
// The longest password the edit takes.
inline constexpr int kMaxAdminPassword = 20;
// The most password prompts of one login.
inline constexpr int kMaxLoginPrompts = 4;
inline constexpr int kLoginWaitMessage = 5009;
inline constexpr DWORD kLoginFailedMessage = 7029, kLoginFailedCaption = 2001;
// The printer's page that asks for the administrator.
inline constexpr const char16_t* kLoginObject = u"/external0.htm";

// The password between the dialog's OK and the request: ANSI bytes, wiped
// when the object goes and after every request.
struct LoginPassword {
    char text[kMaxAdminPassword * 2 + 1] = {};
    bool given = false;
    ~LoginPassword() { Wipe(); }
    void Wipe();
};

// The password dialog's object: holds the login's buffer.
class CAdminPasswordDlg : public CFormDlgBase {
public:
    CAdminPasswordDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot, LoginPassword* target)
        : CFormDlgBase(manager, templateId, snapshotSlot), target(target) {}
    LoginPassword* target;
};

// Asks for the password (at most four times) and sends it to the printer's
// web server: true only after an answer 200.  A printer that is not a
// network printer with an address, a cancelled dialog, a failed send or an
// unreadable status give false without a message; four answers other than
// 200 show message 7029.  The wait window is destroyed on every path.
// prompts (may be null) gives the number of password prompts made.
bool AuthenticateWebAdministrator(CComCtrl* control, CPsDlgObj* owner, const WCHAR* printer,
                                  const char16_t* libraryPath, int* prompts = nullptr);

// The bidirectional library both form buttons pass to the port probe: the
// one the status utility's information names, when it is a full path.
// False without a status utility or with a relative name.
bool StatusUtilityLibrary(CUIProcMgr* manager, std::u16string* path);

// The password edit: at most 20 characters, never shown from or stored into
// the UI core.
class CEmbedFormAutPasswordText : public CText {
public:
    CEmbedFormAutPasswordText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int GetMaxLength() override { return kMaxAdminPassword; }
    int ShowValue() override { return 1; }
    int StoreValue(int) override { return 1; }
    int IsChanged() override { return 0; }
};

// The password dialog's OK: the edit's text into the login's buffer, then
// the common OK.
class CAuthenticationOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int OnClicked() override;
};

// The register (10413) and delete (10414) buttons: the login, then the
// registration or deletion dialog.
class CEmbedFormRegisterButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;  // slot 10
    int OnClicked() override;
};
class CEmbedFormDeleteButton : public CEmbedFormRegisterButton {
public:
    using CEmbedFormRegisterButton::CEmbedFormRegisterButton;
};

// The form setting button (10614): the selection dialog when the source
// radio's function (10612) is 1, else the creation dialog.
class CEmbedFormSettingButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};
// The form edit button (10615): the edit dialog.
class CEmbedFormEditButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// Puts the password dialog's class into the dialog factory, and the
// controls into the resident-form control factory (false removes them).
void RegisterLoginDialog(bool on = true);
void RegisterLoginControls(bool on = true);

}  // namespace UIProc
