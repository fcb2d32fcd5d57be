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
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL DestroyMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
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
