// The help engine's stand-in: HtmlHelpW records what it is asked (help
// path, topic, window type, rectangle, caller: zv::TakeWindowEvents, kind
// Help) and shows a topic as a window of the model that holds the topic's
// path, when the help file (a CHM file, read with chmlib) has the topic; a
// missing file or topic shows nothing. Window types set with
// HH_SET_WIN_TYPE are kept per help file and name; a topic shown in a type
// reuses the type's window and takes its rectangle.
#pragma once

#include <string>

#include "platform/window/window.h"

constexpr UINT HH_DISPLAY_TOPIC = 0x0000, HH_DISPLAY_TOC = 0x0001, HH_SET_WIN_TYPE = 0x0004, HH_GET_WIN_TYPE = 0x0005,
               HH_CLOSE_ALL = 0x0012;
constexpr int HH_MAX_TABS = 19;

struct HH_WINTYPE {
  int cbStruct;
  BOOL fUniCodeStrings;
  LPCWSTR pszType;
  DWORD fsValidMembers;
  DWORD fsWinProperties;
  LPCWSTR pszCaption;
  DWORD dwStyles;
  DWORD dwExStyles;
  RECT rcWindowPos;
  int nShowState;
  HWND hwndHelp;
  HWND hwndCaller;
  void* paInfoTypes;
  HWND hwndToolBar;
  HWND hwndNavigation;
  HWND hwndHTML;
  int iNavWidth;
  RECT rcHTML;
  LPCWSTR pszToc;
  LPCWSTR pszIndex;
  LPCWSTR pszFile;
  LPCWSTR pszHome;
  DWORD fsToolBarFlags;
  BOOL fNotExpanded;
  int curNavType;
  int tabpos;
  int idNotify;
  BYTE tabOrder[HH_MAX_TABS + 1];
  int cHistory;
  LPCWSTR pszJump1;
  LPCWSTR pszJump2;
  LPCWSTR pszUrlJump1;
  LPCWSTR pszUrlJump2;
  RECT rcMinSize;
  int cbInfoTypes;
  LPCWSTR pszCustomTabs;
};
static_assert(sizeof(void*) != 8 || sizeof(HH_WINTYPE) == 280, "HH_WINTYPE has the Windows x64 layout");

// HH_DISPLAY_TOC is recorded (kind Help, the command as style) and shows
// nothing (NULL).
// "file.chm::/topic.htm>type" for HH_DISPLAY_TOPIC, "file.chm>type" for
// HH_GET_WIN_TYPE (dwData: HH_WINTYPE** that receives the kept type) and
// "file.chm" for HH_SET_WIN_TYPE (dwData: the HH_WINTYPE*). NULL when
// nothing is shown or the type is unknown. Bound by name at run time, so
// it has C linkage.
extern "C" HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);

namespace zv {
// The topic path a help window shows ("" for another window).
std::u16string HelpWindowTopic(HWND help);
// The bytes of a topic of a CHM file; false for a missing file or topic
// (or a build without chmlib).
bool ReadHelpTopic(const std::string& chmFile, const std::string& topic, std::string* bytes);
}  // namespace zv
