// What a view's editing command holds while it runs: the tree's redrawing
// suspended (WM_SETREDRAW FALSE, TRUE again at the end) and the view's
// wait-cursor mark.
#pragma once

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

// The wait cursor for a command: the view's mark of it (as it was before
// afterwards), and with `count` the number of commands that set it. The
// mark is the state the view's cursor shows.
class WaitMark {
 public:
  explicit WaitMark(bool* mark, int* count = nullptr) : mark_(mark), before_(*mark) {
    *mark_ = true;
    if (count) ++*count;
  }
  ~WaitMark() { *mark_ = before_; }
  WaitMark(const WaitMark&) = delete;
  WaitMark& operator=(const WaitMark&) = delete;

 private:
  bool* mark_;
  bool before_;
};

}  // namespace zv::arr
