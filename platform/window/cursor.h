// Cursors: the standard shapes by id, and the one cursor the screen shows.
//
// LoadCursorW with a null instance gives the standard cursor of an id
// (IDC_ARROW, IDC_WAIT, IDC_NO; any other id, or a module's own cursor,
// gives NULL: no program carries cursor resources here). SetCursor shows a
// cursor (NULL hides it) and answers the one shown before; GetCursor
// answers the one shown. The screen starts with the arrow. Mouse input that
// a message loop takes while no window holds the capture shows the arrow
// again, the class cursor of every window class here (what the desktop's
// WM_SETCURSOR default handling does); under a capture the cursor stays
// what its holder set.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

using HCURSOR = struct ZvCursor*;

inline LPCWSTR const IDC_ARROW = MAKEINTRESOURCEW(32512);
inline LPCWSTR const IDC_WAIT = MAKEINTRESOURCEW(32514);
inline LPCWSTR const IDC_NO = MAKEINTRESOURCEW(32648);

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();

namespace zv {

// The standard id of a cursor (32512, 32514, 32648), 0 for none.
int CursorId(HCURSOR cursor);
// Mouse input taken by a message loop: the arrow unless a window holds the
// capture.
void ShowClassCursorForInput();
// For rendering: draws the shown cursor at the cursor position over a
// window's client picture in dc, when it is the wait or the "no" cursor
// (the arrow, which tells nothing of the program's state, is not drawn, so
// that pictures do not depend on where the mouse was last).
void PaintCursor(HWND hWnd, HDC dc);

}  // namespace zv
