// The frame a window would have on the desktop, for code that sizes a
// window around its client area.  The windows of this system have no frame
// (their client area is their whole rectangle); these calls answer fixed
// sizes for a caption window: borders of kFrameBorder pixels and a title
// bar of kTitleBarHeight pixels along the window's top edge.
#pragma once

#include "platform/window/window.h"

inline constexpr UINT kFrameBorder = 3;
inline constexpr int kTitleBarHeight = 22;

struct WINDOWINFO {
  DWORD cbSize;
  RECT rcWindow;
  RECT rcClient;
  DWORD dwStyle;
  DWORD dwExStyle;
  DWORD dwWindowStatus;
  UINT cxWindowBorders;
  UINT cyWindowBorders;
  WORD atomWindowType;
  WORD wCreatorVersion;
};

constexpr int CCHILDREN_TITLEBAR = 5;
struct TITLEBARINFO {
  DWORD cbSize;
  RECT rcTitleBar;
  DWORD rgstate[CCHILDREN_TITLEBAR + 1];
};
constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x00008000;

// rcWindow and rcClient are the window's rectangle (screen coordinates);
// the borders are kFrameBorder for a window with WS_CAPTION or WS_BORDER,
// else 0.  FALSE for a bad handle or a null pointer.
BOOL GetWindowInfo(HWND hwnd, WINDOWINFO* pwi);
// The title bar along the top of the window's rectangle, kTitleBarHeight
// high (screen coordinates); for a window without WS_CAPTION its state
// word 0 says STATE_SYSTEM_INVISIBLE and the rectangle is empty.  FALSE for
// a bad handle, a null pointer or a wrong cbSize.
BOOL GetTitleBarInfo(HWND hwnd, TITLEBARINFO* pti);
