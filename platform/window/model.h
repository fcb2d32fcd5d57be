// The window table behind the window system's calls (internal to
// platform/window): the state of every window, the lock that guards it and
// the helpers the classes share.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/text.h"
#include "platform/window/window.h"

namespace zv::win {

// The state of a built-in control; each class uses the members it needs.
struct Ctl {
  // Buttons and statics.
  UINT check = 0;
  HANDLE image = nullptr;
  // Edits.
  size_t selStart = 0, selEnd = 0;
  size_t limit = 30000;
  char16_t passwordChar = 0;
  bool modified = false;
  int firstLine = 0;
  // List and combo boxes.
  struct Entry {
    std::u16string text;
    LPARAM data = 0;
    bool selected = false;
  };
  std::vector<Entry> entries;
  int cur = -1;
  int top = 0;
  UINT itemHeight = 0;
  int droppedWidth = 0;
  int columnWidth = 0;
  bool measured = false;
  // Track bars and up-down controls.
  int min = 0, max = 100, pos = 0, pageSize = 20, lineSize = 1, ticFreq = 1;
  HWND buddy = nullptr;
  // Tooltips.
  struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    bool callback = false;
    std::u16string text;
    LPARAM param = 0;
  };
  std::vector<Tool> tools;
  std::u16string shown;
  bool active = true;
};

struct Wnd {
  HWND h = nullptr;
  DWORD thread = 0;
  std::u16string cls;  // lower case
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  DWORD style = 0, exStyle = 0;
  UINT id = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;
  // The first child of each id, in the children's order, built on the first
  // look-up after the children or one of their ids changed (ChildrenChanged).
  std::unordered_map<UINT, HWND> childById;
  bool childByIdStale = true;
  std::u16string text;
  RECT rect{};  // in the parent's client coordinates (screen for a top-level window)
  bool visible = false;
  bool enabled = true;
  HFONT font = nullptr;
  std::map<std::u16string, HANDLE, std::less<>> props;
  LONG_PTR userData = 0;
  // Dialogs.
  bool dialog = false;
  DLGPROC dlgProc = nullptr;
  LONG_PTR msgResult = 0, dlgUser = 0;
  bool ended = false;
  INT_PTR endResult = 0;
  UINT templateId = 0;
  SIZE baseUnits{0, 0};
  HFONT ownFont = nullptr;  // made from the template, deleted with the dialog
  // Drawing.
  HBITMAP surface = nullptr;
  COLORREF fill = 0;
  bool testWindow = false;
  std::vector<HDC> dcs;
  std::shared_ptr<Ctl> ctl;
  bool destroying = false;
};

// The one lock of the table. Window procedures run without it.
std::recursive_mutex& Mu();
// The window, or null with ERROR_INVALID_WINDOW_HANDLE (the caller holds
// the lock).
Wnd* Find(HWND h);
// The window's children or the id of one of them changed: its look-up of
// children by id is made again when next asked (the caller holds the lock).
void ChildrenChanged(Wnd* parent);
// A copy of the control state pointer (null for a bad handle).
std::shared_ptr<Ctl> CtlOf(HWND h);

// Sends WM_COMMAND (id, code) from a control to its parent.
void NotifyParent(HWND control, WORD code);
// The text of a window without taking the lock twice.
std::u16string TextOf(HWND h);

// The class procedures of the built-in classes (controls.cpp) and the
// dialog class (dialog.cpp).
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogClassProc(HWND, UINT, WPARAM, LPARAM);

// Lower case of the ASCII letters.
std::u16string Lower(std::u16string_view s);
// A text from a pointer that may be null.
std::u16string Text(LPCWSTR s);
// Copies a text into a caller's buffer of max characters with its
// terminator; the characters copied.
int CopyOut(const std::u16string& s, LPWSTR buf, int max);

}  // namespace zv::win
