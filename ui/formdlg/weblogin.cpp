/*
 * Runs the administrator login against the printer's web server and the form buttons that depend
 * on it. A login looks up the printer's web address, opens one HTTPS request and repeats it with a
 * fresh password until the server answers 200 or the prompts run out. Each password comes from a
 * modal dialog whose OK button fills a LoginPassword owned by the login, so the buffer must
 * outlive the dialog. The register and delete buttons open their own dialog only after that login
 * succeeds. The two registration functions must have run before the dialog and the controls can be
 * created by their factories.
 */
#include "ui/formdlg/weblogin.h"

#include <cstdlib>
#include <cstring>
#include <string.h>

#include "platform/base/dialog_results.h"
#include "platform/base/strings.h"
#include "platform/inet/inet.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/factory.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/portclass.h"
#include "ui/forms/portnames.h"
#include "ui/forms/webfile.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/waitdialog.h"

namespace UIProc {

namespace {

// Closes what a login opened, in reverse order.
struct Handles {
    // Null until opened, so a login that stops halfway closes just what it got. The request goes
    // before its connection and the connection before the session it came from.
    HINTERNET internet = nullptr, connect = nullptr, request = nullptr;
    ~Handles() {
        if (request) InternetCloseHandle(request);
        if (connect) InternetCloseHandle(connect);
        if (internet) InternetCloseHandle(internet);
    }
};

// The wait window, destroyed when the object goes.
struct WaitWindow {
    HWND window = nullptr;
    // Clearing the handle makes a second call harmless, so the destructor can follow an explicit
    // Close.
    void Close() {
        if (window) DestroyWindow(window);
        window = nullptr;
    }
    ~WaitWindow() { Close(); }
};

// Wipes a string's bytes before it is freed.
void WipeString(std::string& s) {
    // explicit_bzero is used because a plain memset on memory about to be freed may be optimised
    // away.
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// Widens byte by byte without a code page: 0xE9 becomes U+00E9. Going through unsigned char avoids
// sign extension to U+FFE9.
std::u16string Wide(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

// Accepts "C:\lib" and "/usr/lib"; "C:lib", "lib.so", a path starting with a backslash and an
// empty string are refused.
bool IsFullPath(const std::u16string& p) {
    return (p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) && p[1] == u':' &&
            p[2] == u'\\') ||
           (!p.empty() && p[0] == u'/');
}

}  // namespace

// Clears the whole array, not just the text up to its terminator.
void LoginPassword::Wipe() {
    explicit_bzero(text, sizeof text);
    given = false;
}

bool AuthenticateWebAdministrator(CComCtrl* control, CPsDlgObj* owner, const WCHAR* printer,
                                  const char16_t* libraryPath, int* prompts) {
    if (prompts) *prompts = 0;
    CUIProcMgr* manager = owner ? owner->Manager() : nullptr;
    if (!control || !manager || !manager->Core() || !printer) return false;
    std::string name;
    for (const WCHAR* p = printer; *p; ++p) name += *p < 0x80 ? char(*p) : '?';
    Forms::PrinterWeb web;
    if (!Forms::GetPrinterWeb(name.c_str(), libraryPath, web)) return false;

    // Always HTTPS with the server verified, whatever the model's capability
    // bit says: the password must never travel in clear text.
    constexpr DWORD kFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE;
    // Declared before the first open, so every return below closes the handles through the
    // destructor.
    Handles h;
    h.internet = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!h.internet) return false;
    h.connect = InternetConnectW(h.internet, Wide(web.address).c_str(), web.port, nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0, 0);
    if (!h.connect) return false;
    // This one request is sent again for each prompt, with a new Authorization header.
    h.request = HttpOpenRequestW(h.connect, u"GET", kLoginObject, u"HTTP/1.1", nullptr, nullptr, kFlags, 0);
    if (!h.request) return false;

    // Only a starting value; the loop replaces it with the server's answer before it is tested.
    DWORD status = 401;
    int count = 0;
    LoginPassword password;
    while (count < kMaxLoginPrompts) {
        INT_PTR result = 0;
        password.Wipe();
        // The dialog must both end with IDOK and have set given. Cancelling leaves without a
        // message.
        if (!control->RunSubDialog(1, &result, reinterpret_cast<LPARAM>(&password), 0, nullptr) || result != IDOK ||
            !password.given)
            return false;
        // Lives for one round, so the early returns below also destroy the window.
        WaitWindow wait;
        wait.window = DDI::ShowWaitWindow(manager, kLoginWaitMessage);
        // The password passes through text, value, line and header; each is wiped as soon as the
        // next form exists, and header after the send. Keep that order when adding a step.
        std::string value = Forms::MakeBasicAuthorization(password.text);
        password.Wipe();
        if (value.empty()) return false;
        std::string line = "Authorization: Basic " + value;
        WipeString(value);
        std::u16string header = Wide(line);
        WipeString(line);
        // A length of -1 lets the call measure the zero-terminated header itself.
        const BOOL sent = HttpSendRequestW(h.request, header.c_str(), DWORD(-1), nullptr, 0);
        explicit_bzero(header.data(), header.size() * sizeof(char16_t));
        if (!sent) return false;
        WCHAR text[128] = {};
        // The size is in bytes and leaves out the last unit, which stays zero and terminates the
        // text.
        DWORD size = sizeof text - sizeof(WCHAR);
        if (!HttpQueryInfoW(h.request, HTTP_QUERY_STATUS_CODE, text, &size, nullptr)) return false;
        std::string digits;
        for (const WCHAR* p = text; *p && digits.size() < 16; ++p) digits += char(*p);
        status = DWORD(std::strtoul(digits.c_str(), nullptr, 10));
        // Counted only once a status was read: a 401 followed by a cancelled dialog leaves
        // *prompts at 1.
        ++count;
        if (prompts) *prompts = count;
        // Taken down before the next password dialog or the failure message appears.
        wait.Close();
        if (status == 200) break;
    }
    // Reached with another status only after kMaxLoginPrompts answers.
    if (status != 200) {
        MessageBoxByID(owner->GetHwnd(), manager, kLoginFailedMessage, kLoginFailedCaption, MB_ICONWARNING | MB_OK);
        return false;
    }
    return true;
}

// path may be null when only the answer matters; it is written only on success.
bool StatusUtilityLibrary(CUIProcMgr* manager, std::u16string* path) {
    COstrel* utility = manager ? manager->StatusUtility() : nullptr;
    std::string ansi;
    if (!utility || !utility->Available() || !utility->GetBidiLibraryPath(ansi) || ansi.empty()) return false;
    std::u16string wide = Wide(ansi);
    if (!IsFullPath(wide)) return false;
    if (path) *path = std::move(wide);
    return true;
}

// Without a CAdminPasswordDlg and its buffer the click returns 0 and never reaches the common OK.
int CAuthenticationOKButton::OnClicked() {
    auto* dialog = dynamic_cast<CAdminPasswordDlg*>(owner_);
    if (!dialog || !dialog->target) return 0;
    // Room for 20 characters and the terminator.
    WCHAR text[kMaxAdminPassword + 1] = {};
    GetDlgItemTextW(dialog->GetHwnd(), kPasswordText, text, kMaxAdminPassword + 1);
    LoginPassword& target = *dialog->target;
    target.Wipe();
    // The password in the ANSI code page (a character it lacks becomes "?").
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, target.text, int(sizeof target.text), "?", nullptr);
    // The UTF-16 copy is wiped as well, right after the conversion.
    explicit_bzero(text, sizeof text);
    // A failed conversion yields an empty password, yet given is still set and the login goes on
    // with it.
    if (n <= 0) target.text[0] = 0;
    target.text[sizeof target.text - 1] = 0;
    target.given = true;
    return COKButton::OnClicked();
}

// Ignores the incoming state and answers 0 only when every condition holds, otherwise 2. The port
// is classified last, after the checks on the manager and the core. The delete button inherits
// this.
int CEmbedFormRegisterButton::MapState(int) {
    CUIProcMgr* manager = owner_ ? owner_->Manager() : nullptr;
    if (!manager || !(manager->Flags() & kMgrStatusUtility)) return 2;
    std::u16string library;
    UICore::IUICore* core = manager->Core();
    if (!core || manager->PrinterName().empty() || !StatusUtilityLibrary(manager, &library)) return 2;
    if (!manager->DeviceSheet() || !manager->Permission()) return 2;
    bool any = false;
    // One of these four functions standing at item 1 is enough; one that cannot be read is passed
    // over.
    for (DWORD fid : {538u, 541u, 539u, 540u}) {
        DWORD value = 0;
        if (core->GetCurrentItemId(fid, &value) && value == 1) {
            any = true;
            break;
        }
    }
    DWORD value = 0;
    // Function 298 only has to be readable; its value is not looked at.
    if (!any || !core->GetCurrentItemId(298, &value)) return 2;
    std::string name;
    for (char16_t c : manager->PrinterName()) name += c < 0x80 ? char(c) : '?';
    return Forms::ClassifyPrinterPort(name.c_str(), library.c_str(), nullptr, 0, Forms::GetPlatformKind()) ==
                   Forms::kPortNetwork
               ? 0
               : 2;
}

// The login comes first, and a failed login or a sub-dialog returning 0 ends the click before
// CButton sees it.
int CEmbedFormRegisterButton::OnClicked() {
    CUIProcMgr* manager = owner_ ? owner_->Manager() : nullptr;
    if (!manager || manager->PrinterName().empty()) return 0;
    std::u16string library;
    if (!StatusUtilityLibrary(manager, &library)) return 0;
    if (!AuthenticateWebAdministrator(this, owner_, manager->PrinterName().c_str(), library.c_str())) return 0;
    // The fourth argument is 1 here, while the login runs its password dialog with 0.
    if (!RunSubDialog(1, nullptr, 0, 1, nullptr)) return 0;
    return CButton::OnClicked();
}

int CEmbedFormSettingButton::OnClicked() {
    CUIProcMgr* manager = owner_ ? owner_->Manager() : nullptr;
    UICore::IUICore* core = manager ? manager->Core() : nullptr;
    if (!core) return 0;
    // The function is taken from the radio's binding on the current page; an id of 0 means none is
    // bound and the click does nothing.
    const ControlBinding binding = manager->PageData().GetControlData(kFormSourceRadio);
    DWORD value = 0;
    if (binding.functionId == 0 || !core->GetCurrentItemId(binding.functionId, &value)) return 0;
    // Item 1 passes 0 and any other item passes 1, which picks the dialog.
    if (!RunSubDialog(1, nullptr, 0, value == 1 ? 0 : 1, nullptr)) return 0;
    return CButton::OnClicked();
}

int CEmbedFormEditButton::OnClicked() {
    if (!RunSubDialog(1, nullptr, 0, 0, nullptr)) return 0;
    return CButton::OnClicked();
}

void RegisterLoginDialog(bool on) {
    RegisterModalDialogClass(kPasswordDialog,
                             on ? ModalDialogMaker([](CUIProcMgr* m, WORD t, LONG s, LPARAM p) -> CPsDlgObj* {
                                 // The dialog parameter must be a LoginPassword pointer, as
                                 // AuthenticateWebAdministrator passes; the dialog borrows it and
                                 // does not free it.
                                 return new CAdminPasswordDlg(m, t, s, reinterpret_cast<LoginPassword*>(p));
                             })
                                : nullptr);
}

void RegisterLoginControls(bool on) {
    // Switching off registers null for the same six ids, so a control added below is removed too.
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    reg(kPasswordText, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormAutPasswordText(o, id); });
    reg(kPasswordOkButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CAuthenticationOKButton(o, id); });
    reg(kFormRegisterButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormRegisterButton(o, id); });
    reg(kFormDeleteButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormDeleteButton(o, id); });
    reg(kFormSettingButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormSettingButton(o, id); });
    reg(kFormEditButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormEditButton(o, id); });
}

}  // namespace UIProc
