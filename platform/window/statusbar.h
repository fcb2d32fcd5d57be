// The status bar (class "msctls_statusbar32"): parts with texts, kept at
// the bottom of its parent's client area, kStatusBarHeight pixels high
// across the whole width (CCS_TOP puts it at the top instead). Each part's
// rectangle runs from the previous part's right edge (0 for the first) to its
// own (-1: the bar's right edge), kStatusPartTop pixels below the bar's top,
// to the bar's bottom. SB_SIMPLE shows one part over the whole bar.
#pragma once

#include "platform/window/window.h"

constexpr DWORD CCS_TOP = 0x1, CCS_NOMOVEY = 0x2, CCS_BOTTOM = 0x3, CCS_NORESIZE = 0x4, CCS_NOPARENTALIGN = 0x8;
constexpr DWORD SBARS_SIZEGRIP = 0x100;
constexpr UINT SB_SETTEXTW = WM_USER + 11, SB_GETTEXTW = WM_USER + 13, SB_GETTEXTLENGTHW = WM_USER + 12,
               SB_SETPARTS = WM_USER + 4, SB_GETPARTS = WM_USER + 6, SB_GETRECT = WM_USER + 10,
               SB_SIMPLE = WM_USER + 9, SB_ISSIMPLE = WM_USER + 14;
constexpr UINT SBT_NOBORDERS = 0x100, SBT_POPOUT = 0x200;
constexpr int kStatusBarHeight = 22, kStatusPartTop = 2;
// The part number in the low byte of wParam (255 the simple part); at most
// 256 parts. SB_SETTEXTW: TRUE; SB_GETTEXTW: the length in the low word (the
// buffer is taken to hold the text); SB_GETTEXTLENGTHW: the length.
// SB_SETPARTS: wParam parts, lParam their right edges; SB_GETPARTS: the
// count, the edges copied for at most wParam parts. SB_GETRECT: the part's
// rectangle in the bar's client coordinates; FALSE for a part that does not
// exist.

namespace zv::win {
LRESULT StatusBarProc(HWND, UINT, WPARAM, LPARAM);
// Keeps a bar along its parent's bottom (or top, CCS_TOP), the parent's
// width, that high; nothing with CCS_NORESIZE or CCS_NOPARENTALIGN.
void AlignBarToParent(HWND bar, int height);
}
