/*
 * Puts the page-specific steps around the generic dialog object's create, activate and apply
 * calls. Creating a base page raises a flag on the manager, and the first activation that finds a
 * status item and a printer client uses it up. Applying runs the page's own step first, a
 * form-text check or a registry write, and then goes on to the generic apply unless the check
 * refuses. Linking controls has to follow the plain page's InitDialog, because no control object
 * exists before it.
 */
#include "ui/framework/pages.h"

#include "ui/core/settingsvalues.h"

#include <memory>

#include "common/audf.h"
#include "platform/base/dialog_results.h"
#include "platform/sync/sync.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/core/settingsvalues.h"
#include "ui/ddi/bidiclient.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/formservices.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

CNormalPs::CNormalPs(CUIProcMgr* manager, PFNCOMPROPSHEET callback, HANDLE comPropSheet, WORD templateId)
    : CPsDlgObj(manager, callback, comPropSheet, templateId) {}

// The base call marks the page as not yet applied. The result is that of CreateControls: 0 when
// the template has no control table or making a control threw.
int CNormalPs::InitDialog() {
    CPsDlgObj::InitDialog();
    return CreateControls();
}

// ---- the base page ---------------------------------------------------------------

int CBasePs::InitDialog() {
    if (manager_ != nullptr) manager_->SetFlags(manager_->Flags() | kMgrAcquireOnActivate);
    return CNormalPs::InitDialog();
}

int CBasePs::OnSetActive() {
    // All conditions must hold before the flag is used up. A page without either status item
    // leaves it raised, so another page of the same manager can still do the acquiring.
    if (manager_ != nullptr && hwnd_ != nullptr &&
        (GetDlgItem(hwnd_, kStatusItemA) != nullptr || GetDlgItem(hwnd_, kStatusItemB) != nullptr) &&
        manager_->BidiClient() != nullptr && (manager_->Flags() & kMgrAcquireOnActivate)) {
        if (manager_->Flags() & kMgrUsbMemoryPort)
            manager_->BidiClient()->DiscardStoredStatus(manager_);
        else
            manager_->BidiClient()->AutoAcquire(hwnd_, manager_);
        manager_->SetFlags(manager_->Flags() & ~kMgrAcquireOnActivate);
    }
    // Runs at each activation, not just the first, so the controls follow settings changed on
    // another page in the meantime.
    RefreshAll(1);
    return 1;
}

int CBasePs::CheckFormTexts() {
    if (manager_ == nullptr || manager_->Core() == nullptr) return 0;
    UICore::IUICore* core = manager_->Core();
    auto refuse = [this] {
        // The sheet reads the answer to a notification from DWLP_MSGRESULT; the 1 returned here
        // becomes CheckFormTexts' own result.
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
        return 1;
    };
    if (manager_->LogPrinter().wLangID == 0x411) {
        if (manager_->FormLibrary() != nullptr && GetFunctionValue(core, 511) == 1 &&
            SetFormConfirm(manager_, hwnd_) == 0)
            return refuse();
        return 0;
    }
    if (GetFunctionValue(core, 511) != 1 || GetFunctionValue(core, 822) != 1) return 0;
    auto text = [this](DWORD function) {
        std::u16string s;
        GetFunctionString(manager_, function, &s);
        return !s.empty();
    };
    // Modes 2 to 4 accept two more texts than mode 1: with just text 633 filled, mode 3 passes and
    // mode 1 does not. Any other mode leaves passed false and ends in the warning.
    const DWORD mode = GetFunctionValue(core, 827);
    bool passed = false;
    if (mode == 1)
        passed = text(632) || text(698);
    else if (mode >= 2 && mode <= 4)
        passed = text(632) || text(698) || text(633) || text(699);
    if (passed) {
        // Slot 0 makes DoModal save a snapshot of the settings first. A dialog that can't be made
        // or shown gives no IDOK, so the page goes on to apply.
        std::unique_ptr<CPsDlgObj> dialog(CreateModalDialog(manager_, kFormConfirmDialog, 0, 0));
        if (dialog && dialog->DoModal(hwnd_) == IDOK) return refuse();
        return 0;
    }
    if (MessageBoxByID(hwnd_, manager_, kFormTextMissingMessage, kFormTextCaption, MB_ICONWARNING | MB_YESNO) ==
        IDYES)
        return refuse();
    return 0;
}

int CBasePs::OnApply() {
    // A refusal returns before the generic apply, so the applied flag stays 0 and the host gets no
    // result.
    if (CheckFormTexts()) return 1;
    return CNormalPs::OnApply();
}

// ---- the layout page -------------------------------------------------------------

int CLayoutPs::InitDialog() {
    const int made = CNormalPs::InitDialog();
    if (!made) return made;
    IComCtrl* preview = FindControl(kLayoutPreview);
    IComCtrl* choice = FindControl(kLayoutChoice);
    if (preview != nullptr && choice != nullptr)
        if (auto* link = dynamic_cast<ILinkedBinding*>(preview)) link->LinkSecondBinding(choice);
    return 1;
}

// ---- the favourites page ---------------------------------------------------------

int CFavoritePs::OnApply() {
    if (FindControl(kShowFirstCheck) != nullptr) {
        std::u16string path;
        if (GetFavoriteDataKey(manager_, &path)) {
            HKEY key = nullptr;
            // An existing key is opened, a missing one created. When both fail the choice is not
            // stored, yet the page still applies.
            if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ | KEY_WRITE, &key, nullptr) == 0 ||
                ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ | KEY_WRITE, &key, nullptr) == 0) {
                const DWORD value = IsDlgButtonChecked(hwnd_, kShowFirstCheck) == BST_CHECKED ? 1 : 0;
                ZVAUDFSetValueEx(key, kShowFirstValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value);
                ZVAUDFCloseKey(key);
            }
        }
    }
    return CNormalPs::OnApply();
}

int GetFavoriteDataKey(CUIMgr* manager, std::u16string* key) {
    if (manager == nullptr || key == nullptr) return 0;
    const PRINTER_INFO_2W* printer = manager->PrinterInfo();
    const DRIVER_INFO_2W* driver = manager->DriverInfo();
    if (printer == nullptr || driver == nullptr) return 0;
    std::u16string driverName;
    // The spooler's name is a fallback; when neither source has one, the key is built with an
    // empty driver name.
    if (!GetDriverNameForInstall(manager, &driverName) && driver->pName != nullptr) driverName = driver->pName;
    WCHAR user[257] = {};
    // The size goes in as the buffer's capacity in characters, terminator included.
    DWORD size = 257;
    if (!GetUserNameW(user, &size)) user[0] = 0;
    std::u16string printerName = printer->pPrinterName != nullptr ? printer->pPrinterName : u"";
    *key = GetFavoriteDataKey(driverName, user, printerName);
    return 1;
}

}  // namespace UIProc
