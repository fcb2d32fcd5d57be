// Windows, as far as drawing needs them: a window has a parent, a client
// rectangle and a pixel surface; GetDC gives a DC drawing on that surface.
// The message-driven window system grows here later; until then windows are
// made with zv::CreateTestWindow.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

// The parent, or NULL for a top-level window or a bad handle (then with
// ERROR_INVALID_WINDOW_HANDLE).
HWND GetParent(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL GetClientRect(HWND hWnd, RECT* lpRect);
// A DC on the window's client surface; release it with ReleaseDC. NULL for a
// bad handle.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
BOOL DestroyWindow(HWND hWnd);

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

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

namespace zv {

// A window of the given client size under the parent (NULL: top level), its
// surface filled with the colour. NULL when the size is not possible.
HWND CreateTestWindow(HWND parent, int width, int height, COLORREF fill);

}  // namespace zv
