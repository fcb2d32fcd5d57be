/*
 * Serves print-time calls: notifying the status utility of a job, completing a job password block,
 * and writing default device properties. The password path copies the block's texts into the UI
 * core, runs the dialog on that core, and reads the texts back into a private copy that replaces
 * the caller's block only on success. When the dialog cannot be shown, the block is completed from
 * the user's name and the stored default password instead. Each exported function catches all
 * exceptions and turns them into its plain return value.
 */
#include "ui/module/printexports.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/job_password_block.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "ui/core/traceservices.h"
#include "ui/datamgr/datamgr.h"
#include "ui/ddi/jobtextrules.h"
#include "ui/ddi/portkind.h"
#include "ui/framework/jobpassword.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/module/docevent.h"

namespace DDI {

// An exception is swallowed and the answer is 1 all the same, so a caller cannot learn from it
// whether the notification went out.
WORD ExecuteOstrel(HANDLE printer, DWORD jobId) {
    try {
        NotifyJobToStatusUtility(printer, jobId, UIProc::UsbMemoryRule::Prefix, false);
    } catch (...) {
    }
    return 1;
}

namespace {

namespace jpb = zv::jpb;

constexpr DWORD kFunctionJobSettings = 509;
constexpr DWORD kFunctionUserName = 600;
constexpr DWORD kFunctionJobName = 601;
constexpr DWORD kFunctionPassword = 602;
constexpr char kFallbackUserName[] = "ZAVROUser";
constexpr DWORD kUserNameChars = 256;

// The ANSI form of a text; false when it cannot be converted.
bool WideToAnsi(const std::u16string& text, std::string* out) {
    out->clear();
    // Empty text is answered here because WideCharToMultiByte fails on a length of 0, which would
    // look like a conversion error.
    if (text.empty()) return true;
    const int n = static_cast<int>(text.size());
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted, and the second call must produce exactly the measured number of bytes.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    out->assign(static_cast<size_t>(bytes), '\0');
    return WideCharToMultiByte(CP_ACP, 0, text.c_str(), n, out->data(), bytes, nullptr, nullptr) == bytes;
}

bool HasItemZero(UICore::IUICore* core, DWORD function) {
    std::vector<DWORD> items;
    core->GetItemIds(function, items);
    for (DWORD id : items)
        if (id == 0) return true;
    return false;
}

// The block's text of a field as the y text of item 0 of its function, made
// current; false when the function has no item 0.
bool PutText(UICore::IUICore* core, DWORD function, const BYTE* block, jpb::Field field) {
    std::string ansi = jpb::ReadField(block, field);
    // An empty field succeeds without touching the core, even when the function has no item 0. The
    // core then keeps the text it already had.
    if (ansi.empty()) return true;
    bool ok = HasItemZero(core, function);
    if (ok) {
        std::u16string wide;
        // Item 0 has to be selected first, because the text is set on whichever item is current.
        ok = AnsiToWide(ansi.c_str(), wide) && core->SelectItemById(function, 0, 1, 0) &&
             core->SetCurrentItemText(function, wide.c_str());
        jpb::Wipe(wide);
    }
    jpb::Wipe(ansi);
    return ok;
}

// The y text of a function's item into a field (cut to fit).
void TakeText(UICore::IUICore* core, DWORD function, BYTE* block, jpb::Field field) {
    std::u16string wide;
    std::string ansi;
    // When the core gives no text, ansi stays empty and the field is written empty; its former
    // content is not kept.
    if (core->GetCurrentItemYString(function, &wide, 0)) WideToAnsi(wide, &ansi);
    jpb::WriteField(block, field, ansi);
    jpb::Wipe(wide);
    jpb::Wipe(ansi);
}

// The calling user's name as the user-name rules let it through: shortened
// from its end to the length limit; "ZAVROUser" when it cannot be read, has
// a character the rules refuse, or comes out empty.
std::string CallerUserName(UICore::IUICore* core) {
    WCHAR buffer[kUserNameChars + 1] = {};
    // The size passed includes the terminating zero, so names of up to 255 characters fit. A
    // longer one makes the call fail and yields the fallback name.
    DWORD size = kUserNameChars;
    if (!GetUserNameW(buffer, &size)) return kFallbackUserName;
    std::u16string name(buffer);
    UIProc::JobTextRules rules;
    if (!UIProc::ReadJobTextRules(core, kFunctionUserName, &rules)) rules = UIProc::JobTextRules{};
    // The characters are tested before the name is shortened, so one refused character rejects the
    // whole name even if it stands in the part that would be cut.
    if (!UIProc::UserJobTextCharsPass(rules, name)) return kFallbackUserName;
    while (!name.empty() && !UIProc::JobTextFits(rules, name)) name.pop_back();
    std::string ansi;
    if (name.empty() || !WideToAnsi(name, &ansi) || ansi.empty()) return kFallbackUserName;
    return ansi;
}

// Completes the block without asking: 1, or 2 when it has no password and
// the installation sets no default.
int CompleteWithoutDialog(UIProc::CUIProcMgr& manager, BYTE* block) {
    // The user name is filled in only when it is empty, and the job name is never touched.
    UICore::IUICore* core = manager.Core();
    std::string password = jpb::ReadField(block, jpb::kPasswordField);
    const bool needPassword = password.empty();
    jpb::Wipe(password);
    if (needPassword) {
        std::u16string install;
        // This return comes before the first write, so a missing default password leaves the block
        // as it was.
        if (!UIProc::GetDriverNameForInstall(&manager, &install) ||
            !UIProc::ReadDefaultJobPassword(install.c_str(), &password))
            return IDCANCEL;
    }
    if (jpb::ReadField(block, jpb::kUserNameField).empty())
        jpb::WriteField(block, jpb::kUserNameField, CallerUserName(core));
    if (needPassword) jpb::WriteField(block, jpb::kPasswordField, password);
    jpb::Wipe(password);
    return IDOK;
}

// Runs the dialog on a manager made for this call. IDOK means that block was rewritten; every
// other answer leaves it alone, because all changes are made in a local copy first.
int RunPasswordDialog(HANDLE printer, BYTE* block, HWND parent) {
    UIProc::CUIProcMgr manager(u"", printer, 0, 0);
    if (!manager.Initialize(nullptr, 1)) return IDCANCEL;
    UICore::IUICore* core = manager.Core();
    if (core == nullptr) return IDCANCEL;
    // The result is not tested: the dialog goes ahead even if this item cannot be selected.
    core->SelectItemById(kFunctionJobSettings, 1, 1, 0);
    if (!PutText(core, kFunctionUserName, block, jpb::kUserNameField) ||
        !PutText(core, kFunctionJobName, block, jpb::kJobNameField) ||
        !PutText(core, kFunctionPassword, block, jpb::kPasswordField))
        return IDCANCEL;
    INT_PTR result = 0;
    {
        // The inner scope destroys the dialog before the texts are read back; the manager and its
        // core outlive it.
        auto dialog = std::unique_ptr<UIProc::CPasswordDlg>(new (std::nothrow) UIProc::CPasswordDlg(&manager));
        if (!dialog) return IDCANCEL;
        result = dialog->DoModal(parent);
    }
    if (result == IDOK) {
        // Into a copy first: the caller's block changes only when all is read.
        BYTE texts[jpb::kSize];
        std::memcpy(texts, block, jpb::kSize);
        TakeText(core, kFunctionUserName, texts, jpb::kUserNameField);
        TakeText(core, kFunctionJobName, texts, jpb::kJobNameField);
        TakeText(core, kFunctionPassword, texts, jpb::kPasswordField);
        std::memcpy(block, texts, jpb::kSize);
        jpb::Wipe(texts, sizeof texts);
        return IDOK;
    }
    // DoModal gives -1 when the dialog could not be run. The core's texts are then ignored and the
    // caller's own block is completed.
    if (result == -1) {
        BYTE texts[jpb::kSize];
        std::memcpy(texts, block, jpb::kSize);
        const int answer = CompleteWithoutDialog(manager, texts);
        if (answer == IDOK) std::memcpy(block, texts, jpb::kSize);
        jpb::Wipe(texts, sizeof texts);
        return answer;
    }
    // What remains is a cancel or 0, passed on unchanged.
    return static_cast<int>(result);
}

}  // namespace

int DispPasswordDialog(HANDLE printer, void* block, HWND parent) {
    WriteTraceLog("DispPasswordDialog", nullptr);
    if (block == nullptr) return IDCANCEL;
    try {
        return RunPasswordDialog(printer, static_cast<BYTE*>(block), parent);
    } catch (...) {
        return IDCANCEL;
    }
}

BOOL ZVGetDefaultProperty(HANDLE printer, BYTE* block) {
    if (printer == nullptr || block == nullptr) return FALSE;
    try {
        UIProc::CDataMgr data;
        // The data manager lives only for this call. Failing to initialize, or having no core,
        // returns before block is written.
        if (!data.Initialize(printer, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 1)) return FALSE;
        UICore::IUICore* core = data.Core();
        if (core == nullptr) return FALSE;
        return data.PropertyConverter().GetDeviceProperty(block, core, 0) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace DDI
