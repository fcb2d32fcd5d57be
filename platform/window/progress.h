// The progress control (class "msctls_progress32"): a range, a position and
// a step, with the messages of the desktop's control.
#pragma once

#include "platform/window/window.h"

constexpr DWORD PBS_SMOOTH = 0x01, PBS_VERTICAL = 0x04;
constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2, PBM_DELTAPOS = WM_USER + 3,
               PBM_SETSTEP = WM_USER + 4, PBM_STEPIT = WM_USER + 5, PBM_SETRANGE32 = WM_USER + 6,
               PBM_GETRANGE = WM_USER + 7, PBM_GETPOS = WM_USER + 8;
constexpr UINT WM_ERASEBKGND = 0x0014;
struct PBRANGE {
  int iLow;
  int iHigh;
};

// PBM_SETRANGE: 16-bit bounds in lParam's words; the previous range as
//   MAKELPARAM(low, high). PBM_SETRANGE32: wParam low, lParam high.
// PBM_SETPOS, PBM_DELTAPOS: the position (held within the range); the
//   previous position. PBM_SETSTEP: the previous step.
// PBM_STEPIT: the position advanced by the step; past the upper bound it
//   starts over from the lower one. The previous position.
// PBM_GETRANGE: the low (wParam TRUE) or high bound; lParam, when given, a
//   PBRANGE filled with both. PBM_GETPOS: the position.
// A range whose upper bound is not above its lower one is taken as empty:
// the position stays at the lower bound.
namespace zv::win {
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
}
