#include "ui/controls/utilbuttons.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/spool/spool.h"
#include "platform/sync/process.h"
#include "platform/window/window.h"
#include "ui/core/coreservices.h"
#include "ui/core/inireader.h"
#include "ui/core/traceservices.h"
#include "ui/core/uicore.h"
#include "ui/datamgr/datamgr.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/convpagedev.h"

namespace UIProc {

namespace {

constexpr int kVirtualKeyF11 = 0x7A;
constexpr int kIniUpdateProgram = 13;
constexpr int kFileKindJobArranger = 14;
constexpr DWORD kExternalMode = 2;


std::u16string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return std::u16string(text, text + std::strlen(text));
}

HWND RootWindow(HWND window) {
    for (HWND parent = window; parent != nullptr; parent = GetParent(parent)) window = parent;
    return window;
}

bool StartProgram(const std::u16string& program, const std::u16string& commandLine) {
    std::u16string line = commandLine;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

// --- Status sheets ------------------------------------------------------------

std::u16string CStsSheet2007Button::DocumentName(WORD kind) {
    switch (kind) {
    case 1: return u"Configuration Status Sheet";
    case 2: return u"Supplies Status Sheet";
    case 3: return u"Usage History Sheet";
    default: return {};
    }
}

int CStsSheet2007Button::OnClicked() {
    CUIProcMgr* manager = OwnerManager(owner_);
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    auto* xml = dynamic_cast<UICore::CUICore*>(core);
    if (xml == nullptr) return 0;
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    {
        CBackupUICore backup(core);
        const LONG slot = owner_->SnapshotSlot() + 1;
        if (!backup.Backup(slot)) return 0;
        const bool filled = manager->DevmodeConverter().GetDEVMODE(devmode.data(), core, 0) != 0;
        xml->RestoreSnapshot(slot);
        if (!filled) return 0;
    }
    std::memcpy(devmode.data() + kStatusSheetOffset, &kind_, sizeof kind_);
    const std::u16string name = DocumentName(kind_);
    if (name.empty()) return 0;
    const PRINTER_INFO_2W* pi = manager->PrinterInfo();
    if (pi == nullptr || pi->pPrinterName == nullptr) return 0;
    HDC dc = CreateDCW(u"WINSPOOL", pi->pPrinterName, nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
    if (dc == nullptr) return 0;
    return PrintEmptyDocument(name.c_str(), dc) ? 1 : 0;
}

// --- Driver update --------------------------------------------------------------

bool IsPlainFileName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

int CDriverUpdateButton::MapState(int state) {
    if (state != kStateShown) return state;
    CUIProcMgr* manager = OwnerManager(owner_);
    const PRINTER_INFO_2W* pi = manager != nullptr ? manager->PrinterInfo() : nullptr;
    return pi != nullptr && (pi->Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0 ? kStateDisabled : kStateShown;
}

bool DriverUpdateCommand(CComCtrl* button, HANDLE printer, HWND window, std::u16string* program,
                         std::vector<std::u16string>* arguments) {
    CPsDlgObj* owner = button != nullptr ? button->GetOwner() : nullptr;
    CUIProcMgr* manager = OwnerManager(owner);
    if (manager == nullptr || manager->Core() == nullptr) return false;
    std::u16string installName;
    if (!GetDriverNameForInstall(manager, &installName) || installName.empty()) return false;
    DWORD need = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
    if (need == 0) return false;
    std::vector<BYTE> buffer(need + 16);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), DWORD(buffer.size()), &need)) return false;
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    if (info->pDataFile == nullptr) return false;
    const std::u16string dataFile = info->pDataFile;
    WCHAR value[260] = {};
    if (manager->Ini() == nullptr || !manager->Ini()->GetAnswer(kIniUpdateProgram, value, 260)) return false;
    const std::u16string exe = value;
    // Only a program of the driver's own folder.
    if (!IsPlainFileName(exe)) return false;
    const size_t cut = dataFile.find_last_of(u'\\');
    if (cut == std::u16string::npos) return false;
    *program = dataFile.substr(0, cut + 1) + exe;
    const unsigned handle = unsigned(reinterpret_cast<uintptr_t>(RootWindow(window)) & 0xFFFFFFFFu);
    const unsigned language = manager->Resources().GetLangID();
    *arguments = {u"/P", installName, u"/D", dataFile, u"/W", Hex(handle, 8), u"/U", u"0", u"/L", Hex(language, 4)};
    return true;
}

void StartDriverUpdate(CComCtrl* button, HANDLE printer, HWND window) {
    std::u16string program, line;
    std::vector<std::u16string> arguments;
    if (!DriverUpdateCommand(button, printer, window, &program, &arguments)) return;
    if (!zv::BuildCommandLine(program, arguments, line)) return;
    StartProgram(program, line);
}

int CDriverUpdateButton::OnClicked() {
    CUIProcMgr* manager = OwnerManager(owner_);
    StartDriverUpdate(this, manager != nullptr ? manager->Printer() : nullptr, GetCtrlHwnd());
    return CButton::OnClicked();
}

// --- Job arranger -----------------------------------------------------------------

int CExecuteJobConPrvButton::MapState(int) {
    CUIProcMgr* manager = OwnerManager(owner_);
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    const PRINTER_INFO_2W* pi = manager != nullptr ? manager->PrinterInfo() : nullptr;
    int state = pi != nullptr && !IsPrinterNameShort(pi->pPrinterName) ? kStateDisabled : kStateShown;
    if (core == nullptr) return state;
    std::vector<DWORD> ids;
    core->GetFunctionIds(ids);
    auto has = [&ids](DWORD f) { return std::find(ids.begin(), ids.end(), f) != ids.end(); };
    for (DWORD f : {515u, 516u, 517u})
        if (has(f) && GetFunctionValue(core, f) == 1) state = kStateDisabled;
    if (has(518) && core->IsFunctionEnabled(518, 0) && GetFunctionValue(core, 518) == 1) state = kStateDisabled;
    return state;
}

bool JobArrangerCommandLine(CComCtrl* button, std::u16string* commandLine) {
    CUIProcMgr* manager = OwnerManager(button != nullptr ? button->GetOwner() : nullptr);
    const PRINTER_INFO_2W* pi = manager != nullptr ? manager->PrinterInfo() : nullptr;
    if (pi == nullptr) return false;
    auto clean = [](const WCHAR* text) {
        std::u16string out = text != nullptr ? std::u16string(text).substr(0, 259) : std::u16string();
        for (char16_t& c : out)
            if (c == u'"') c = u'!';
        return out;
    };
    const std::u16string driver = clean(pi->pDriverName), printer = clean(pi->pPrinterName);
    std::u16string user;
    if (!GetCurrentUserName(&user)) user.clear();
    user = clean(user.c_str());
    if (driver.empty() || printer.empty() || user.empty()) return false;
    WCHAR name[MAX_PATH] = {}, path[MAX_PATH] = {};
    // Only a program of the driver's own folder.
    if (!manager->FilePaths().GetFilePath(kFileKindJobArranger, name, MAX_PATH, 0, 0) || !IsPlainFileName(name) ||
        !manager->FilePaths().GetFilePath(kFileKindJobArranger, path, MAX_PATH, 1, 0))
        return false;
    std::u16string names = driver + u"," + printer + u"," + user;
    if (manager->UIMode() == kExternalMode) names += u",Eazfnfdfi";  // the arranger's id display keyword
    return zv::BuildCommandLine(path, {names}, *commandLine);
}

int CExecuteJobConPrvButton::OnClicked() {
    std::u16string line;
    if (!JobArrangerCommandLine(this, &line) || !StartProgram(u"", line)) return 0;
    return CButton::OnClicked();
}

// --- Sub-dialog buttons -------------------------------------------------------------

int CReserveJobsButton::MapState(int state) {
    if (state != kStateShown) return state;
    if (owner_ == nullptr) return kStateDisabled;
    UICore::IUICore* core = OwnerManager(owner_) != nullptr ? OwnerManager(owner_)->Core() : nullptr;
    auto value = [core](DWORD f) { return GetFunctionValue(core, f); };
    if (value(518) == 1 || (value(514) != 1 && value(541) != 1)) return kStateDisabled;
    return value(834) == 2 ? kStateDisabled : kStateShown;
}

int CConsumablesInfoButton::MapState(int) {
    CUIProcMgr* manager = OwnerManager(owner_);
    const DWORD flags = manager != nullptr ? manager->Flags() : 0;
    const bool utility = (flags & kMgrStatusUtility) != 0;
    if (utility && (flags & (kMgrUsbMemoryPort | kMgrFilePort | kMgrNulPort)) == 0) return kStateShown;
    return !utility && (flags & kMgrUsbMemoryPort) != 0 ? kStateHidden : kStateDisabled;
}

int CExOptionSetButton::OnClicked() {
    const bool held = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) < 0 &&
                      (GetKeyState(kVirtualKeyF11) < 0 || GetKeyState('Z') < 0);
    if (!held) return CShowDialogButton::OnClicked();
    if (!RunSubDialog(1, nullptr, 0, 1, nullptr)) return 0;
    return CButton::OnClicked();
}

}  // namespace UIProc
