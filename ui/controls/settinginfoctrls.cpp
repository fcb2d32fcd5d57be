/*
 * Builds the setting-information text and sends it to one of two places, an edit control or a
 * printed sheet, and opens the dialog that goes with it. Edits and print button both get their
 * text from BuildSettingInfoText, where a mode picks the content. Printing borrows the live UI
 * core: it takes a snapshot, puts defaults in, reads a DEVMODE and restores the snapshot before a
 * device context is created. The print quality in that DEVMODE then fixes one scale, which the
 * header and the columns share.
 */
#include "ui/controls/settinginfoctrls.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/input.h"
#include "platform/base/files.h"
#include "ui/controls/settinginfo.h"
#include "ui/controls/textformat.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

constexpr DWORD kSheetFace = 60066, kSheetHeader = 60078;
// Longest run of one line handed to GDI; measuring and drawing both cut there, and the rest of a
// longer line is not printed.
constexpr size_t kSheetLineChars = 259;

// A positive height asks GDI for the cell height, not the character height. The caller owns the
// font and must delete it once it is no longer selected.
HFONT SheetFont(int height, const std::u16string& face) {
    return CreateFontW(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, face.c_str());
}

}  // namespace

// Only the base class can make this fail: when the text cannot be built, the edit keeps what it
// had and still counts as initialised.
int CSetInfoText::Initialize() {
    const int made = CText::Initialize();
    if (!made) return made;
    ShowInfoText();
    return 1;
}

int CSetInfoText::ShowInfoText() {
    std::u16string text;
    if (owner_ == nullptr || !BuildSettingInfoText(owner_->Manager(), &text, mode_)) return 0;
    SetWindowTextW(GetCtrlHwnd(), text.c_str());
    return 1;
}

// Builds the text afresh in mode 1 instead of reading an edit, so no edit needs to exist. The
// answer 1 tells that the text was built, not that the sheet came out.
int CSetInfoPrintButton::OnClicked() {
    const int refreshed = CButton::OnClicked();
    if (refreshed == 0) return 0;
    std::u16string text;
    if (owner_ == nullptr || !BuildSettingInfoText(owner_->Manager(), &text, 1)) return 0;
    PrintSettingInfoSheet(owner_, text);
    return 1;
}

int CSetInfoButton::OnClicked() {
    if (owner_ == nullptr) return 0;
    CUIProcMgr* manager = owner_->Manager();
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    int variant = 0;
    if (ctrl && GetKeyState('1') < 0) {
        UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
        if (core == nullptr) return 0;
        // The two selections below are the starting point and the tests after them override one of
        // the two, so they must come first. Trace mode 3 ends with 555 at 1 and 838 at 3; mode 0
        // ends with 555 at 2 and 838 at 2.
        const LONG mode = DDI::CIFAUDF().GetTraceMode();
        core->SelectItemById(555, 1, 0, 0);
        core->SelectItemById(838, 2, 0, 0);
        if (mode == 0) core->SelectItemById(555, 2, 0, 0);
        if (mode == 3) core->SelectItemById(838, 3, 0, 0);
        if (mode == 19) core->SelectItemById(838, 1, 0, 0);
        variant = 1;
    } else if (ctrl && GetKeyState('2') < 0) {
        // The save dialog opens in the capture folder, the only folder the
        // capture may be written to.
        WCHAR common[MAX_PATH] = {};
        SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE);
        std::u16string folder = std::u16string(common) + DDI::kCaptureFolderTail;
        folder.pop_back();
        // The zero fill matters: the dialog reads this buffer as the name to propose, and an empty
        // string proposes none.
        WCHAR path[520] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner_->GetHwnd();
        ofn.lpstrFilter = u"rsn files(*.rsn)\0*.rsn\0all files(*.*)\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = path;
        ofn.nMaxFile = 520;
        ofn.lpstrInitialDir = folder.c_str();
        ofn.lpstrDefExt = u"rsn";
        ofn.Flags = OFN_OVERWRITEPROMPT;
        if (!GetSaveFileNameW(&ofn)) return 0;
        // The path is checked before the capture is armed. This branch returns without opening the
        // information dialog.
        if (!IsDebugCapturePathAccepted(path) || !DDI::CIFAUDF().SetDebugCapture(path)) return 0;
        owner_->RefreshAll(1);
        return 1;
    }
    if (!RunSubDialog(0, nullptr, 0, variant, nullptr)) return 0;
    owner_->RefreshAll(1);
    return 1;
}

SettingInfoSheetLayout SettingInfoSheetAt(int printQuality) {
    // Below 300 (or a negative DMRES value) the sheet is laid out as at 300:
    // a scale of 0 would ask for fonts of height 0 and put every line at 0.
    const int s = std::max(1, printQuality / 300);
    // At quality 600 the scale is 2: the header stands at (200, 400) with height 128, the body
    // starts at (200, 850) with height 68, and columns are 1560 apart.
    return {s, 100 * s, 200 * s, 64 * s, 100 * s, 425 * s, 34 * s, 780 * s};
}

// Needs a started page and the body font already selected, because the line height is measured
// with the font the DC holds. The last page is left open for the caller to end.
int DrawSettingInfoColumns(HDC dc, const std::u16string& text, int printQuality) {
    const SettingInfoSheetLayout l = SettingInfoSheetAt(printQuality);
    const int height = GetDeviceCaps(dc, VERTRES), width = GetDeviceCaps(dc, HORZRES);
    // The lines of the text, cut at CR (LF after it dropped).
    std::vector<std::u16string> lines;
    // The bound includes text.size(), so "A" CR LF gives "A" and a final empty line, and an empty
    // text gives one empty line. An LF without a CR before it stays inside its line.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(u'\r', at);
        if (end == std::u16string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
        if (at < text.size() && text[at] == u'\n') ++at;
        if (end == text.size()) break;
    }
    SIZE first{};
    const std::u16string& head = lines.empty() ? text : lines[0];
    GetTextExtentPoint32W(dc, head.c_str(), int(std::min(head.size(), kSheetLineChars)), &first);
    // One height serves all lines. Should the measuring fail, the minimum of 1 still moves y down.
    const int h = std::max<int>(1, first.cy);
    int x = l.bodyX, y = l.bodyY, pages = 1;
    size_t i = 0;
    // A block cannot start with an empty line, so two empty lines in a row end the output. It also
    // means n is at least 1 below and i always advances.
    while (i < lines.size() && !lines[i].empty()) {
        size_t n = 0;
        while (i + n < lines.size() && !lines[i + n].empty()) ++n;
        // A block at the top of a column is drawn there even when it is too tall, since moving it
        // on would gain no room. With h 40 and height 3000, five lines at y 2900 would reach 3100
        // and move on.
        if (y + int(n) * h > height && y != l.bodyY) {
            // The next column starts one step on and needs a further step of width. At scale 1 and
            // width 2400, x goes from 100 to 880, but from 880 the sum is 2440 and a new page
            // starts.
            if (x + 2 * l.columnStep <= width) {
                x += l.columnStep;
            } else {
                // The next column would leave the paper: a new page.
                EndPage(dc);
                StartPage(dc);
                ++pages;
                x = l.bodyX;
            }
            y = l.bodyY;
        }
        for (size_t k = 0; k < n; ++k, y += h) {
            const std::u16string& line = lines[i + k];
            TextOutW(dc, x, y, line.c_str(), int(std::min(line.size(), kSheetLineChars)));
        }
        i += n;
        if (i < lines.size()) ++i;  // the empty line that ends the block
        y += h;
    }
    return pages;
}

// Whatever can fail without a device context is fetched first, so those early returns have no GDI
// object to release.
int PrintSettingInfoSheet(CPsDlgObj* dialog, const std::u16string& text) {
    CUIProcMgr* manager = dialog != nullptr ? dialog->Manager() : nullptr;
    if (manager == nullptr) return 0;
    std::u16string face, format;
    if (!manager->Resources().GetString(kSheetFace, &face)) return 0;
    WCHAR model[260] = {};
    CNamePageAnswer ini(&manager->FilePaths());
    if (!ini.GetAnswer(kIniModelName, model, 260)) model[0] = 0;
    if (!manager->Resources().GetString(kSheetHeader, &format)) return 0;
    std::u16string header = FormatOneText(format, model);
    if (header.size() > 259) header.resize(259);
    const PRINTER_INFO_2W* pi = manager->PrinterInfo();
    if (pi == nullptr) return 0;
    // Null names become empty strings, as a string cannot be built from a null pointer.
    const std::u16string driver = pi->pDriverName ? pi->pDriverName : u"", printer = pi->pPrinterName ? pi->pPrinterName : u"",
                         port = pi->pPortName ? pi->pPortName : u"";
    auto* core = dynamic_cast<UICore::CUICore*>(manager->Core());
    if (core == nullptr) return 0;
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    {
        CBackupUICore backup(core);
        // The slot after the dialog's own, so the dialog's snapshot is not overwritten.
        const LONG slot = dialog->SnapshotSlot() + 1;
        if (!backup.Backup(slot)) return 0;
        // The converter must read the core while the defaults are in it. The restore that follows
        // runs whether or not this worked, ahead of the return on failure.
        bool filled = RestoreDefaultFunctions(dialog) != 0;
        filled = filled && manager->DevmodeConverter().GetDEVMODE(devmode.data(), core, 0) != 0;
        core->RestoreSnapshot(slot);
        if (!filled) return 0;
    }
    const int quality = int(reinterpret_cast<const DEVMODEW*>(devmode.data())->dmPrintQuality);
    const SettingInfoSheetLayout l = SettingInfoSheetAt(quality);
    // The job goes to the printer: no output file (the port's name as one
    // would make the spooler write the job into a file of that name).
    DOCINFOW di{sizeof(DOCINFOW), u"SETTING_INFO", nullptr, nullptr, 0};
    HDC dc = CreateDCW(driver.c_str(), printer.c_str(), port.c_str(), reinterpret_cast<const DEVMODEW*>(devmode.data()));
    if (dc == nullptr) return 0;
    if (StartDocW(dc, &di) > 0) {
        if (StartPage(dc) > 0) {
            HFONT headerFont = SheetFont(l.headerHeight, face);
            HGDIOBJ before = SelectObject(dc, headerFont);
            TextOutW(dc, l.headerX, l.headerY, header.c_str(), int(header.size()));
            HFONT bodyFont = SheetFont(l.bodyHeight, face);
            // Selected before the columns are drawn, because their line height is measured from
            // it.
            SelectObject(dc, bodyFont);
            DrawSettingInfoColumns(dc, text, quality);
            // GDI objects must not be deleted while selected, so the DC's first font goes back in
            // before both fonts are deleted.
            SelectObject(dc, before);
            EndPage(dc);
            DeleteObject(headerFont);
            DeleteObject(bodyFont);
        }
        EndDoc(dc);
    }
    DeleteDC(dc);
    return 1;
}

}  // namespace UIProc
