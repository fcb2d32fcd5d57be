// UIProc::CAutoCheckString: the check list of the text-fit check. Its window
// ("Check List") is a modeless dialog made from a template in memory: a list
// box (4096) of the report lines and the buttons "Log" (4097: save the list,
// asking for the file) and "Clean" (4098: empty it). The private message
// kSaveListMessage saves the list to the path in wParam (asking when it is
// null). The list is saved as its entries, each ended by CR LF, in the ANSI
// code page, replacing the file as a whole. The holder's destructor saves
// the list to the log path (asking when no path was set) and closes the
// window.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace UIProc {

inline constexpr WORD kCheckListBox = 4096, kCheckListLog = 4097, kCheckListClean = 4098;
inline constexpr UINT kSaveListMessage = 0x0400 + 1;  // WM_USER + 1

// The check-list window's template: 300 x 200 dialog units, three items.
std::vector<BYTE> CheckListTemplate();
// One report line: "LangID:0x%04x DialogID:%04d ControlID:%05d String:%s",
// at most 255 characters.
std::u16string CheckReportLine(LANGID language, DWORD dialogId, DWORD controlId, const std::u16string& text);

class CAutoCheckString {
public:
    CAutoCheckString() = default;
    virtual ~CAutoCheckString();  // slot 0
    CAutoCheckString(const CAutoCheckString&) = delete;
    CAutoCheckString& operator=(const CAutoCheckString&) = delete;

    // Makes the check-list window (modeless, no owner); 1 when made.
    int Create(HINSTANCE instance);
    HWND Window() const { return window_; }
    void SetLogPath(const std::u16string& path) { logPath_ = path; }
    const std::u16string& LogPath() const { return logPath_; }
    void AddLine(const std::u16string& line);

private:
    HWND window_ = nullptr;
    std::u16string logPath_;
};

}  // namespace UIProc
