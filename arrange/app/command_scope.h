// What a view's editing command holds while it runs: the tree's redrawing
// suspended (WM_SETREDRAW FALSE, TRUE again at the end) and the wait
// cursor.
#pragma once

#include "platform/window/cursor.h"
#include "platform/window/listview.h"
#include "platform/window/window.h"

namespace zv::arr {

// The tree's redrawing held for a command; with `invalidate` the tree is
// repainted whole afterwards.
class DelayDraw {
 public:
  explicit DelayDraw(HWND tree, bool invalidate = true) : tree_(tree), invalidate_(invalidate) {
    if (tree_) SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
  }
  ~DelayDraw() {
    if (!tree_) return;
    SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
    if (invalidate_) InvalidateRect(tree_, nullptr, TRUE);
  }
  DelayDraw(const DelayDraw&) = delete;
  DelayDraw& operator=(const DelayDraw&) = delete;

 private:
  HWND tree_;
  bool invalidate_;
};

// The wait cursor while a command runs: shown from its construction, the
// cursor shown before it back at its end; a view's mark of it (for views
// that tell it) set for as long and put back as it was, and with `count` the
// number of commands that showed it.
class CWaitCursor {
 public:
  explicit CWaitCursor(bool* mark = nullptr, int* count = nullptr)
      : mark_(mark), markBefore_(mark && *mark), before_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
    if (mark_) *mark_ = true;
    if (count) ++*count;
  }
  ~CWaitCursor() {
    SetCursor(before_);
    if (mark_) *mark_ = markBefore_;
  }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  bool* mark_;
  bool markBefore_;
  HCURSOR before_;
};

}  // namespace zv::arr
