// Pop-up menus and message boxes. Both are recorded (zv::TakeWindowEvents:
// owner, texts, style, items, answer) and answered by the input source: the
// next answer queued (zv::QueueMenuAnswer, zv::QueueBoxAnswer, or an
// "answer" step of a dialog's script); without one a menu is dismissed (0)
// and a message box answers with its default button.
#pragma once

#include "platform/window/window.h"

constexpr UINT MF_STRING = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10,
               MF_SEPARATOR = 0x800;
constexpr UINT TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100;

HMENU CreatePopupMenu();
HMENU CreateMenu();
// A menu from menu resource `name` of the module (RT_MENU, 4: the standard
// template, a header of version 0 then items of a flags word (MF_POPUP
// 0x10: a pop-up whose items follow; MF_END 0x80: the last item of its
// level), a command word unless a pop-up, and a NUL-terminated text). NULL
// with ERROR_RESOURCE_NAME_NOT_FOUND (or the resource call's error) when
// missing, ERROR_INVALID_DATA when malformed or nested deeper than 8.
constexpr UINT MF_END = 0x80;
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
// A menu from template bytes (what LoadMenuW reads); NULL when malformed.
namespace zv {
HMENU LoadMenuFromBytes(const void* data, size_t size);
}
// The window's menu bar (the window system keeps the handle until the window
// is destroyed; a menu a window still has is destroyed with DestroyMenu by
// its owner).
BOOL SetMenu(HWND hWnd, HMENU menu);
HMENU GetMenu(HWND hWnd);
namespace zv::win {
// Drops a destroyed window's menu bar record.
void ForgetMenuBar(HWND hWnd);
}
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
// The menu and, as its items' pop-ups belong to it, every pop-up in it.
BOOL DestroyMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// By position: the pop-up of an MF_POPUP item (null otherwise), the command
// id (-1 for a pop-up, 0 for a separator), the text (characters copied).
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuItemID(HMENU menu, int position);
constexpr UINT MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400;
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int max, UINT flags);
// Menu item information: only the text (MIIM_STRING, or MIIM_TYPE with
// MFT_STRING) is set or read; FALSE for an item that does not exist.
constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_TYPE = 0x10, MIIM_STRING = 0x40,
               MIIM_FTYPE = 0x100, MFT_STRING = 0x0;
struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HANDLE hbmpChecked;
  HANDLE hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HANDLE hbmpItem;
};
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// With TPM_RETURNCMD the chosen item's id (0: dismissed); otherwise TRUE and
// the id goes to the window as WM_COMMAND.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hWnd, const RECT* rect);

constexpr UINT MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
               MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10,
               MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
               MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
               MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000,
               MB_TOPMOST = 0x40000, MB_SERVICE_NOTIFICATION = 0x200000;
constexpr int IDTRYAGAIN = 10, IDCONTINUE = 11;
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace zv {
// Answers for the next menus (the 1-based item position, 0 to dismiss) and
// message boxes (a button id); each is taken once, in order.
void QueueMenuAnswer(int position);
void QueueBoxAnswer(int id);
void ClearAnswers();
// The buttons a message box style shows, in order.
std::vector<int> MessageBoxButtons(UINT type);
}  // namespace zv
