/*
 * Runs the driver's property sheet, or one of its dialogs, modally outside the spooler's own host.
 * Both sheet paths end in RunStandaloneSheet, which needs a manager that is already initialised
 * and switched to inspection mode: one builds it from an opened printer, the other from a template
 * path and a temporary INI. The single-dialog path uses no manager and feeds the template bytes
 * straight to the window system. In the preview functions the INI object is declared before
 * whatever reads it, so its folder is deleted last.
 */
#include "ui/module/standalonesheets.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/window/commdlg.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/propsheet.h"
#include "ui/core/uicore.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/logprinter.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/module/docsheets.h"

namespace DDI {

namespace {

namespace fs = std::filesystem;

constexpr DWORD kInspectionMode = 2;
constexpr LONG kBackupSlot = 9999;
constexpr DWORD kWantsStatusUtility = 0x20;
constexpr DWORD kStatusUtilityMissingText = 5008, kStatusUtilityMissingCaption = 12002;
constexpr DWORD kPreviewSelector = 3;
// Pairs of label and pattern, each ended by a null. The explicit null at the end and the literal's
// own terminator together form the double null that closes the list.
constexpr WCHAR kPreviewFilter[] = u"cfx files(*x4.cfx)\0*x4.cfx\0xml files(*.xml)\0*.xml\0all files(*.*)\0*.*\0";

struct PageSpec {
    WORD id;
    PageKind kind;
};
// The order here is the order in which the pages are added to the sheet.
constexpr PageSpec kPages[] = {{1008, PageKind::Favorite}, {1000, PageKind::Base},   {1001, PageKind::Layout},
                               {1003, PageKind::Normal},   {1004, PageKind::Normal}, {1101, PageKind::Normal},
                               {1103, PageKind::Normal}};

HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)); }

// The previews' own folder in the user's temporary folder, with the driver
// INI; removed with its content when the preview ends.
class PreviewIni {
public:
    PreviewIni() = default;
    PreviewIni(const PreviewIni&) = delete;
    PreviewIni& operator=(const PreviewIni&) = delete;
    // Runs on every way out of a preview, early returns included. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    ~PreviewIni() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    bool Write(const std::u16string& templateName) {
        WCHAR temp[MAX_PATH] = {};
        const DWORD n = GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns 0 on failure and the needed length when the buffer is too small, so
        // both cases stop here.
        if (n == 0 || n >= MAX_PATH) return false;
        const fs::path base = zv::MapPath(std::u16string_view(temp));
        if (base.empty() || !zv::CreateDirectories(base, 0700)) return false;
        std::string pattern = (base / "zvpreview-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern then holds the real folder name. dir_ is
        // set only after success, so the destructor never removes a folder that was not created
        // here.
        if (mkdtemp(pattern.data()) == nullptr) return false;  // a new folder, owner-only
        dir_ = pattern;
        const fs::path ini = dir_ / zv::ToUtf8(templateName.substr(0, 5) + u"0CC.DAT");
        if (!zv::ReplaceFileAtomic(ini, PreviewIniText(templateName), 0600)) return false;
        // The host path is turned back into a Windows path because the INI's readers take it in
        // that form.
        path_ = zv::ToWindowsPath(ini);
        return true;
    }
    const std::u16string& Path() const { return path_; }

private:
    fs::path dir_;
    std::u16string path_;
};

// Null when the manager has no core or its creator is in core-2 mode; the inspection sheet then
// runs without a snapshot.
UICore::CUICore* XmlCore(UIProc::CUIProcMgr& manager) {
    if (manager.Core() == nullptr) return nullptr;
    UserIF::CCreateUICoreMgr& creator = manager.Manager().Creator();
    return creator.Core2Mode() ? nullptr : creator.XmlCore();
}

// Closes with 0 on OK or on the window's close command, which keeps a normal end distinct from the
// -1 that PreviewDialog treats as failure. Other commands are left unhandled, so the preview's
// controls trigger nothing here.
INT_PTR CALLBACK_PreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_MOVE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_CLOSE:
        EndDialog(hwnd, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(hwnd, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

// The template path split at its last separator: the folder without it and
// the file name (at least the five characters of the prefix).
bool AskForTemplateFile(const WCHAR* filter, std::u16string* path) {
    // Zero-filled because the dialog reads the buffer as the initial file name; an empty one means
    // no preselection.
    WCHAR buffer[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = u"Select CFX File";
    ofn.lpstrDefExt = u"xml";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return false;
    *path = buffer;
    return true;
}

// For "C:\set\ZV0000X4.E.CFX" the folder is "C:\set" and the name "ZV0000X4.E.CFX". The length
// check lets callers take the five-character prefix without testing again.
bool SplitFileSet(const char* templatePath, std::u16string* folder, std::u16string* name) {
    std::u16string path;
    if (templatePath != nullptr) path = zv::MbToU16(templatePath);
    else if (!AskForTemplateFile(kPreviewFilter, &path)) return false;
    const size_t sep = path.find_last_of(u"\\/");
    if (sep == std::u16string::npos) return false;
    *folder = path.substr(0, sep);
    *name = path.substr(sep + 1);
    return name->size() >= 5;
}

// Only DlgTmpl carries the full file name; the other entries are built from the prefix.
// "ZV0000X4.E.CFX" has the prefix "ZV000", which gives "ZV0000bc.dll" and "ZV0000XS.CFX".
std::string PreviewIniText(const std::u16string& templateName) {
    const std::u16string prefix = templateName.substr(0, 5);
    const std::u16string text = u"[User Mode Printer Driver Information]\r\n"
                                u"UIResourceModule=" + prefix + u"0bc.dll\r\n"
                                u"UIDepend=" + prefix + u"0X9.CFX\r\n"
                                u"HelpCab=" + prefix + u"0HC.CAB\r\n"
                                u"CFGX=" + prefix + u"0XC.CFX\r\n"
                                u"DlgTmpl=" + templateName + u"\r\n"
                                u"StringData=" + prefix + u"0XS.CFX\r\n";
    return zv::U16ToMb(text);
}

INT_PTR RunStandaloneSheet(UIProc::CUIProcMgr& manager, HWND owner, HINSTANCE instance, const std::u16string& caption) {
    PROPSHEETUI_INFO info{};
    std::vector<HPROPSHEETPAGE> pages;
    INT_PTR result = -1;
    try {
        for (const PageSpec& spec : kPages) {
            const BYTE* bytes = nullptr;
            // The lookup only tests that the template exists; the bytes are not used here. A
            // missing template skips its page instead of failing the sheet.
            if (!manager.Templates().GetDlgTemplate(&manager.Resources(), spec.id, &bytes)) continue;
            if (HPROPSHEETPAGE page = AddSheetPage(spec.kind, spec.id, &manager, &info, false)) pages.push_back(page);
        }
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_NOAPPLYNOW;
        header.hwndParent = owner;
        header.hInstance = instance;
        header.pszCaption = caption.c_str();
        header.nPages = UINT(pages.size());
        header.phpage = pages.data();
        result = PropertySheetW(&header);
    } catch (...) {
        // The listed dialog objects are destroyed on the throwing path too, before the caller sees
        // the exception.
        DestroyListedPages(&manager);
        throw;
    }
    DestroyListedPages(&manager);
    return result;
}

HANDLE OpenForSheet(const WCHAR* printerName, bool* fullAccess) {
    *fullAccess = false;
    // OpenPrinterW takes a null name as the local print server, so null is refused before the
    // call.
    if (printerName == nullptr) return nullptr;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &all)) {
        *fullAccess = true;
        return printer;
    }
    return OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr) ? printer : nullptr;
}

int RunInspectionSheet(UIProc::CUIProcMgr& manager, HWND parent) {
    manager.SetUIMode(kInspectionMode);
    // The model's UI record, read from the UI core.
    UIProc::CUIInfo model;
    if (manager.Core() != nullptr && manager.Core()->VisitRootInfo(&model) &&
        (model.dwUICapabilities1 & kWantsStatusUtility) != 0 && (manager.Flags() & UIProc::kMgrStatusUtility) == 0) {
        std::u16string text, caption;
        manager.Resources().GetString(kStatusUtilityMissingText, &text);
        manager.Resources().GetString(kStatusUtilityMissingCaption, &caption);
        // MB_SERVICE_NOTIFICATION requires a null owner window, which is why parent is not passed.
        MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_SERVICE_NOTIFICATION | MB_ICONWARNING);
    }
    HINSTANCE instance =
        parent != nullptr ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)) : nullptr;
    try {
        UICore::CUICore* core = XmlCore(manager);
        // The snapshot must be taken before the pages can change any setting. Without a core, or
        // when saving fails, backup is false and nothing is restored later.
        const bool backup = core != nullptr && core->SaveSnapshot(kBackupSlot);
        const int result = int(RunStandaloneSheet(manager, parent, instance, manager.PrinterName()));
        if (backup) {
            // Only 1 keeps the changes: a cancelled sheet (0) or a failed one (-1) puts the saved
            // settings back. The restore has to come before the slot is deleted.
            if (result != 1) core->RestoreSnapshot(kBackupSlot);
            core->DeleteSnapshot(kBackupSlot);
        }
        return result;
    } catch (...) {
        return -11;
    }
}

int ShowUIfromCFGX(HWND parent, const WCHAR* printerName) {
    bool fullAccess = false;
    HANDLE printer = OpenForSheet(printerName, &fullAccess);
    if (printer == nullptr) return -1;
    int result = -1;
    {
        UIProc::CUIProcMgr manager(printerName, printer, fullAccess ? 1 : 0, 0);
        if (manager.Initialize(nullptr, 0)) result = RunInspectionSheet(manager, parent);
    }
    ClosePrinter(printer);
    return result;
}

int PreviewUI(const char* templatePath, LANGID language) {
    std::u16string folder, name;
    if (!SplitFileSet(templatePath, &folder, &name)) return 0;
    PreviewIni ini;
    if (!ini.Write(name)) return 0;
    UIProc::CUIProcMgr manager(u"", nullptr, 1, 0);
    // With no printer handle, the manager takes its file set from the INI and the folder. The mode
    // is set only once this has succeeded.
    if (!manager.Initialize(nullptr, 0, ini.Path().c_str(), folder.c_str(), kPreviewSelector, language)) return 0;
    manager.SetUIMode(kInspectionMode);
    try {
        // Shown whatever the user does; a sheet the window system could not
        // run was not shown.
        return RunStandaloneSheet(manager, nullptr, ProgramInstance(), u"Preview") == -1 ? 0 : 1;
    } catch (...) {
        return 0;
    }
}

int PreviewDialog(const char* templatePath, LANGID language, DWORD dialogId) {
    std::u16string folder, name;
    if (!SplitFileSet(templatePath, &folder, &name)) return 0;
    PreviewIni ini;
    if (!ini.Write(name)) return 0;
    UIProc::CConvDlgTmpl templates;
    templates.SetSource(nullptr, ini.Path().c_str(), folder.c_str(), language);
    const std::u16string prefix = name.substr(0, 5);
    UIProc::CUIPageResource resource;
    // Only the module's resources are used: it is read as a data file, and
    // without it the dialog runs on the string data.
    resource.Load((folder + u"\\" + prefix + u"0bc.dll").c_str(), 1);
    resource.SetStringData(folder + u"\\" + prefix + u"0XS.CFX", language);
    const BYTE* bytes = nullptr;
    size_t size = 0;
    // Dialog ids are 16 bits wide, so the upper half is dropped: 0x103E8 becomes 0x3E8, which is
    // 1000.
    const WORD id = WORD(dialogId & 0xFFFF);
    if (!templates.GetDlgTemplate(&resource, id, &bytes, &size) || bytes == nullptr || size < 4) return 0;
    // A private copy, because the template bytes are const and the style has to be patched. The
    // size check above guarantees the four style bytes exist.
    std::vector<BYTE> block(bytes, bytes + size);
    DWORD style = DWORD(block[0]) | DWORD(block[1]) << 8 | DWORD(block[2]) << 16 | DWORD(block[3]) << 24;
    // A page template is normally a child window, which cannot run as a modal dialog on its own.
    // Swapping the bits turns 0x40C80080 into 0x80C80080 and leaves the other styles alone; the
    // result is stored back low byte first, as it was read.
    style = (style & ~(WS_CHILD | WS_POPUP)) | WS_POPUP;
    for (int i = 0; i < 4; ++i) block[size_t(i)] = BYTE(style >> (8 * i));
    // Applies to the next dialog created, so it must come directly before the call that shows this
    // one.
    zv::SetNextDialogId(id);
    const INT_PTR shown =
        zv::DialogBoxFromBytes(ProgramInstance(), block.data(), block.size(), nullptr, CALLBACK_PreviewProc, 0);
    return shown == -1 ? 0 : 1;
}

}  // namespace DDI
