/*
 * Stores two integers per window, indexed by SB_HORZ (0) or SB_VERT (1), and reads and swaps them
 * under the table's lock.
 */
#include "platform/window/scroll.h"

#include "platform/window/ctlstate.h"

namespace zv::win {
namespace {
struct ScrollPositions {
  int pos[2] = {0, 0};
};
using ScrollStates = ControlStates<ScrollPositions>;
}  // namespace

void ForgetScrollPositions(HWND hWnd) { ScrollStates::Table().Drop(hWnd); }

}  // namespace zv::win

int SetScrollPos(HWND hWnd, int bar, int pos, BOOL) {
  // The bar becomes an index into a two-entry array, so other values must stop here.
  if ((bar != SB_HORZ && bar != SB_VERT) || !IsWindow(hWnd)) return 0;
  auto& t = zv::win::ScrollStates::Table();
  std::lock_guard g(t.Lock());
  int& p = t.Of(hWnd).pos[bar];
  const int old = p;
  p = pos;
  return old;
}

int GetScrollPos(HWND hWnd, int bar) {
  if ((bar != SB_HORZ && bar != SB_VERT) || !IsWindow(hWnd)) return 0;
  auto& t = zv::win::ScrollStates::Table();
  std::lock_guard g(t.Lock());
  return t.Of(hWnd).pos[bar];
}
