// The scroll positions of windows with scroll bars: what GetScrollPos reads
// and SetScrollPos sets (controls that scroll keep theirs here; a window
// that never set one reads 0).
#pragma once

#include "platform/window/window.h"

constexpr int SB_HORZ = 0, SB_VERT = 1;
constexpr WORD SB_LINELEFT = 0, SB_LINERIGHT = 1;
// The previous position.
int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hWnd, int bar);

namespace zv::win {
// Drops a destroyed window's positions.
void ForgetScrollPositions(HWND hWnd);
}
