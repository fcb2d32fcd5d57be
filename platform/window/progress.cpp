/*
 * Runs a progress bar's window procedure over a range, position and step kept per window in a
 * shared table. Messages that change the range or position pass the result through Hold, under the
 * table's lock. The state is dropped at WM_NCDESTROY, and unhandled messages go to DefWindowProcW
 * after the lock is released.
 */
#include "platform/window/progress.h"

#include <algorithm>

#include "platform/window/ctlstate.h"

namespace zv::win {
namespace {

struct Progress {
  int low = 0, high = 100, pos = 0, step = 10;
};

using ProgressStates = ControlStates<Progress>;

int Hold(const Progress& p, int64_t v) {
  // Answered first because std::clamp requires its lower bound not to exceed the upper.
  if (p.high <= p.low) return p.low;
  return static_cast<int>(std::clamp<int64_t>(v, p.low, p.high));
}

}  // namespace

LRESULT ProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    ProgressStates::Table().Drop(h);
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  std::unique_lock g(ProgressStates::Table().Lock());
  Progress& p = ProgressStates::Table().Of(h);
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELPARAM(WORD(p.low), WORD(p.high));
      if (msg == PBM_SETRANGE) {
        p.low = int(WORD(lParam & 0xFFFF));
        p.high = int(WORD((lParam >> 16) & 0xFFFF));
      } else {
        p.low = int(wParam);
        p.high = int(lParam);
      }
      p.pos = Hold(p, p.pos);
      return old;
    }
    case PBM_SETPOS: {
      const int old = p.pos;
      p.pos = Hold(p, int(wParam));
      return old;
    }
    case PBM_DELTAPOS: {
      const int old = p.pos;
      // Added in 64 bits so the sum cannot overflow before it is clamped.
      p.pos = Hold(p, int64_t(p.pos) + int(wParam));
      return old;
    }
    case PBM_SETSTEP: {
      const int old = p.step;
      p.step = int(wParam);
      return old;
    }
    case PBM_STEPIT: {
      const int old = p.pos;
      int64_t v = int64_t(p.pos) + p.step;
      // With range 0 to 100, position 95 and step 10, 105 wraps to 5.
      if (p.high > p.low && v > p.high) v = p.low + (v - p.low) % (int64_t(p.high) - p.low);
      p.pos = Hold(p, v);
      return old;
    }
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{p.low, p.high};
      return wParam ? p.low : p.high;
    case PBM_GETPOS:
      return p.pos;
  }
  g.unlock();
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zv::win
