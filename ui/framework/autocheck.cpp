/*
 * Builds the check-list dialog from bytes in memory, fills its list box with report lines and
 * writes that list to a text file. The holder class owns only the window handle and the log path;
 * the lines themselves live in the list box, so saving has to come before the window goes. Every
 * save runs through the dialog procedure, whether it starts from the button or from the holder's
 * private message.
 */
#include "ui/framework/autocheck.h"

#include <cstdio>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/tmplwriter.h"

namespace UIProc {

namespace {

using zv::dlg::Align4;
using zv::dlg::Put16;
using zv::dlg::Put32;
using zv::dlg::PutText;

// Appends one DLGITEMTEMPLATE record. Each item must start on a 4-byte boundary, hence the
// alignment before the style; the fields must follow in just this order.
void PutItem(std::vector<BYTE>& b, DWORD style, int x, int y, int cx, int cy, WORD id, WORD atom,
             const std::u16string& text) {
    Align4(b);
    Put32(b, style);
    Put32(b, 0);
    Put16(b, DWORD(x));
    Put16(b, DWORD(y));
    Put16(b, DWORD(cx));
    Put16(b, DWORD(cy));
    Put16(b, id);
    // 0xFFFF tells the dialog manager that a predefined class atom follows instead of a class
    // name.
    Put16(b, 0xFFFF);
    Put16(b, atom);
    PutText(b, text);
    Put16(b, 0);  // no creation data
}

// The list's entries, each ended by CR LF, in the ANSI code page.
std::string ListText(HWND list) {
    std::string out;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT len = SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0);
        // LB_ERR is negative, so an entry that can't be measured is skipped.
        if (len < 0) continue;
        // One character more than the length, for the null that LB_GETTEXT writes; the resize
        // drops it again.
        std::u16string entry(size_t(len) + 1, u'\0');
        SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(size_t(len));
        out += zv::U16ToMb(entry) + "\r\n";
    }
    return out;
}

bool AskForLogName(HWND window, std::u16string* path) {
    WCHAR buffer[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window;
    // Pairs of label and pattern; the literal's own closing null supplies the second null that
    // ends the list.
    ofn.lpstrFilter = u"txt files(*.txt)\0*.txt\0all files(*.*)\0*.*\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = u"Save";
    ofn.lpstrDefExt = u"txt";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&ofn)) return false;
    *path = buffer;
    return true;
}

// A null or empty path brings up the file dialog, and cancelling it leaves without writing.
void SaveList(HWND window, const WCHAR* path) {
    std::u16string file = path != nullptr ? path : u"";
    if (file.empty() && !AskForLogName(window, &file)) return;
    zv::ReplaceFileAtomic(zv::MapPath(std::u16string_view(file)), ListText(GetDlgItem(window, kCheckListBox)));
}

INT_PTR CALLBACK_CheckListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == kCheckListLog) {
            SaveList(hwnd, nullptr);
            return TRUE;
        }
        if (LOWORD(wParam) == kCheckListClean) {
            SendDlgItemMessageW(hwnd, kCheckListBox, LB_RESETCONTENT, 0, 0);
            return TRUE;
        }
        return FALSE;
    case kSaveListMessage:
        SaveList(hwnd, reinterpret_cast<const WCHAR*>(wParam));
        return TRUE;
    case WM_MOVE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_CLOSE:
        // The dialog is modeless, so it is ended by DestroyWindow and not by EndDialog.
        DestroyWindow(hwnd);
        return TRUE;
    }
    (void)lParam;
    return FALSE;
}

}  // namespace

std::vector<BYTE> CheckListTemplate() {
    std::vector<BYTE> b;
    Put32(b, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    Put32(b, 0);
    // The item count; it must match the number of PutItem calls below.
    Put16(b, 3);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 300);
    Put16(b, 200);
    Put16(b, 0);  // menu
    Put16(b, 0);  // class
    PutText(b, u"Check List");
    // Point size and face name are present because DS_SETFONT is set.
    Put16(b, 9);
    PutText(b, u"MS Shell Dlg");
    constexpr DWORD kLbsNoIntegralHeight = 0x100;
    PutItem(b, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL |
                   kLbsNoIntegralHeight,
            10, 10, 240, 180, kCheckListBox, 0x0083, u"");
    PutItem(b, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 260, 40, 30, 14, kCheckListLog, 0x0080, u"Log");
    PutItem(b, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 260, 60, 30, 14, kCheckListClean, 0x0080, u"Clean");
    Align4(b);
    return b;
}

// The head counts towards the 255 characters: language 0x0409, dialog 1208 and control 17111 give
// a head of 51, leaving 204 for the text.
std::u16string CheckReportLine(LANGID language, DWORD dialogId, DWORD controlId, const std::u16string& text) {
    char head[96];
    std::snprintf(head, sizeof head, "LangID:0x%04x DialogID:%04u ControlID:%05u String:", unsigned(language),
                  unsigned(dialogId), unsigned(controlId));
    std::u16string line = zv::ToU16(head) + text;
    if (line.size() > 255) line.resize(255);
    return line;
}

// A user may have closed the window already, and then nothing is saved. SendMessageW returns only
// after the save, so the path pointer stays valid and the list is still there.
CAutoCheckString::~CAutoCheckString() {
    if (window_ == nullptr || !IsWindow(window_)) return;
    SendMessageW(window_, kSaveListMessage, logPath_.empty() ? 0 : reinterpret_cast<WPARAM>(logPath_.c_str()), 0);
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

int CAutoCheckString::Create(HINSTANCE instance) {
    const std::vector<BYTE> t = CheckListTemplate();
    window_ = zv::CreateDialogFromBytes(instance, t.data(), t.size(), nullptr, CALLBACK_CheckListProc, 0);
    return window_ != nullptr ? 1 : 0;
}

// The list box has no LBS_SORT style, so lines keep the order of adding; without a window the line
// is dropped.
void CAutoCheckString::AddLine(const std::u16string& line) {
    if (window_ != nullptr) SendDlgItemMessageW(window_, kCheckListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

}  // namespace UIProc
