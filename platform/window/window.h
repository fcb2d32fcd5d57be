// The window system: a headless model of windows and messages. Windows are
// entries of one table per process, their handles never reused (a stale or
// foreign handle fails with ERROR_INVALID_WINDOW_HANDLE); each has a class
// with a window procedure, a style, an id, a parent and ordered children,
// a text, a rectangle in its parent's client coordinates (the window has no
// frame: its client rectangle is its whole rectangle), visibility, enabling,
// a font, properties, window longs and a pixel surface for drawing.
// SendMessageW calls the procedure at once; PostMessageW queues the message
// for the thread that made the window; GetMessageW / PeekMessageW take the
// calling thread's queue and pass each message to the thread's
// WH_GETMESSAGE hooks first.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

// ---- Messages -------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(DWORD(lo) | (DWORD(hi) << 16)); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return LPARAM(DWORD(lo) | (DWORD(hi) << 16)); }

// ---- Styles ---------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;

// ---- Window procedures, classes ------------------------------------------
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using HMENU = struct ZvMenu*;
using HICON_W = HANDLE;

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

// Registers a window class of this process (names compare without case);
// 0 with ERROR_CLASS_ALREADY_EXISTS for a name taken, ERROR_INVALID_PARAMETER
// without a name or procedure. The built-in classes (dialog "#32770",
// Button, Edit, Static, ListBox, ScrollBar, ComboBox and the common
// controls) exist from the start.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE hInstance);
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_INVALID_HOOK_HANDLE = 1404;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;

// Makes a window: WM_NCCREATE then WM_CREATE (a FALSE / -1 answer destroys
// it again and gives NULL). x, y in the parent's client coordinates. The
// class is a name or an atom (MAKEINTRESOURCEW); for a child, hMenu is its id.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);

// ---- Handles, tree, attributes -------------------------------------------
// The parent, or NULL for a top-level window or a bad handle (then with
// ERROR_INVALID_WINDOW_HANDLE).
HWND GetParent(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsChild(HWND parent, HWND hWnd);
BOOL GetClientRect(HWND hWnd, RECT* lpRect);
// The window's rectangle in screen coordinates (a top-level window's
// position is its screen position).
BOOL GetWindowRect(HWND hWnd, RECT* lpRect);
BOOL ScreenToClient(HWND hWnd, POINT* pt);
BOOL ClientToScreen(HWND hWnd, POINT* pt);
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
BOOL SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags);
// A DC on the window's client surface; release it with ReleaseDC. GetDC(NULL)
// is a DC on the virtual screen (zv::SetScreenSize). NULL for a bad handle.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// WM_DESTROY to the window, then its children are destroyed, then
// WM_NCDESTROY; the handle is dead afterwards.
BOOL DestroyWindow(HWND hWnd);

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

int GetWindowTextW(HWND hWnd, LPWSTR buf, int max);
int GetWindowTextLengthW(HWND hWnd);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
int GetClassNameW(HWND hWnd, LPWSTR buf, int max);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
// The previous visibility.
BOOL ShowWindow(HWND hWnd, int cmd);
BOOL IsWindowVisible(HWND hWnd);
// The previous state: TRUE when the window was disabled.
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
// WM_KILLFOCUS to the window that had the focus, then WM_SETFOCUS to the new
// one; the focus is per thread. The window that had it.
HWND SetFocus(HWND hWnd);
HWND GetFocus();
BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hWnd);

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
constexpr int GWLP_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
// The longs of a window; the DWLP_ ones only on dialogs.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value);
inline LONG GetWindowLongW(HWND hWnd, int index) { return LONG(GetWindowLongPtrW(hWnd, index)); }

// Properties of a window of the model (a name per value, compared exactly);
// on a shared top-level window of toplevel.h that the model does not hold,
// the properties other processes see (SetPropA and its kin, names in UTF-8).
BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hWnd, LPCWSTR name);
HANDLE RemovePropW(HWND hWnd, LPCWSTR name);

using WNDENUMPROC_CHILD = BOOL (*)(HWND, LPARAM);
// Every descendant in creation order, depth first.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC_CHILD proc, LPARAM lParam);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hWnd);
// The visible child whose rectangle holds the point (parent client
// coordinates), a group box only when nothing else does; the parent itself
// when no child does.
HWND RealChildWindowFromPoint(HWND parent, POINT pt);
// The window a mouse message at the screen point goes to: the newest
// visible top-level window holding it, and in it the visible child holding
// it, down to the deepest; a group box lets the point through to the
// siblings below it, and a disabled child gives it to its parent (NULL when
// no top-level window holds the point, or the one that does is disabled).
HWND WindowFromPoint(POINT pt);
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND hWnd, UINT cmd);

// ---- Messages -------------------------------------------------------------
LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
// GetMessageW waits for a message of the calling thread's queue; FALSE for
// WM_QUIT.
BOOL GetMessageW(MSG* msg, HWND hWnd, UINT first, UINT last);
BOOL PeekMessageW(MSG* msg, HWND hWnd, UINT first, UINT last, UINT remove);
LRESULT DispatchMessageW(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

using HHOOK = struct ZvHook*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
constexpr int WH_GETMESSAGE = 3;
constexpr int HC_ACTION = 0;
// Hooks of one thread (threadId 0 means the caller's); only WH_GETMESSAGE.
// The hook sees every message its thread takes from its queue, lParam
// pointing to the MSG.
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE hmod, DWORD threadId);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

// ---- Input state, screen --------------------------------------------------
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;  // Alt
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_F1 = 0x70;
// Negative while the key is down (keys are pressed by the input source).
SHORT GetKeyState(int vk);
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// The key flags of a mouse message's wParam.
constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXDRAG = 68;  // the distance a press must move to start a drag
constexpr int SM_CYDRAG = 69;
int GetSystemMetrics(int index);
constexpr UINT MB_OK = 0x0;
// Recorded (zv::TakeWindowEvents).
BOOL MessageBeep(UINT type);

// What an owner-drawn control is asked to draw.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  uintptr_t itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  uintptr_t itemData;
};
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  uintptr_t dwContextId;
  POINT MousePos;
};
constexpr int HELPINFO_WINDOW = 1;

namespace zv {

// A window of the given client size under the parent (NULL: top level), its
// surface filled with the colour. NULL when the size is not possible.
HWND CreateTestWindow(HWND parent, int width, int height, COLORREF fill);

// A top-level window of the model that this program also shares with other
// processes (toplevel.h): one handle for both, listed by EnumWindows, its
// properties (SetPropW and SetPropA alike) seen by GetPropA of any process,
// taken out of the list by DestroyWindow. Made as CreateWindowExW makes a
// window without WS_CHILD (owner may be null); NULL when the list refuses it.
HWND CreateSharedWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND owner, HINSTANCE instance, LPVOID param);

// Mouse input as a person's hand gives it (the input source's clicks and
// drags): msg (WM_MOUSEMOVE or a button message) at a screen point, with the
// key flags, queued for the thread of `top`. Where it goes is settled when a
// message loop takes it, as the desktop does: to the window holding the
// capture then, else to the window under the point inside `top` (searched
// as WindowFromPoint searches, `top` taken as shown on the screen), with the
// point in that window's client coordinates; the cursor moves to the point
// as it is taken. Input whose `top` is gone by then is dropped.
BOOL PostMouseInput(HWND top, UINT msg, WPARAM keys, POINT screen);
// The window that mouse input at the screen point inside `top` would go to
// now without a capture (`top` itself when no child takes it).
HWND MouseTargetAt(HWND top, POINT screen);

// The virtual screen's size in pixels (1920 x 1080 unless set).
void SetScreenSize(int width, int height);
SIZE ScreenSize();

// What the window system records for a person or a test to see: message
// boxes, menus, beeps, help requests, file dialogs and folder browsers,
// with what they were answered.
struct WindowEvent {
  enum Kind { MessageBox, Menu, Beep, Help, Step, OpenFile, SaveFile, Folder } kind = Beep;
  HWND owner = nullptr;
  std::u16string text, caption;   // box text and caption; help path and topic
  UINT style = 0;                 // box style; menu flags; beep type; help command
  std::vector<std::u16string> items;  // menu items ("id text"); help: window type name
  RECT rect{};                    // help window rectangle
  INT_PTR result = 0;
  std::u16string extension;       // file dialog: the default extension
  DWORD size = 0;                 // file dialog: the caller's buffer in characters
};
std::vector<WindowEvent> TakeWindowEvents();
void RecordWindowEvent(WindowEvent e);

// The surface a window draws on (null for a bad handle), for rendering.
HBITMAP WindowSurface(HWND hWnd);
// The window's class name in lower case (empty for a bad handle).
std::u16string WindowClass(HWND hWnd);
// Key states the input source sets while it presses a key.
void SetKeyDown(int vk, bool down);

}  // namespace zv
