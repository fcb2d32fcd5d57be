// What a command of the job list view's tree holds while it runs: the
// tree's redrawing suspended (redrawn once at the end), and the view's wait
// mark set (as it was before afterwards) and counted. The window system has
// no cursors yet: the mark is the state a cursor change would show.
#pragma once

#include "platform/window/window.h"

namespace zv::arr {

class DelayDraw {
 public:
  explicit DelayDraw(HWND tree) : tree_(tree) {
    if (tree_) SendMessageW(tree_, kSetRedraw, FALSE, 0);
  }
  ~DelayDraw() {
    if (!tree_) return;
    SendMessageW(tree_, kSetRedraw, TRUE, 0);
    InvalidateRect(tree_, nullptr, TRUE);
  }
  DelayDraw(const DelayDraw&) = delete;
  DelayDraw& operator=(const DelayDraw&) = delete;

 private:
  static constexpr UINT kSetRedraw = 0x000B;  // WM_SETREDRAW
  HWND tree_;
};

class WaitMark {
 public:
  WaitMark(bool* mark, int* count) : mark_(mark), before_(*mark) {
    *mark_ = true;
    ++*count;
  }
  ~WaitMark() { *mark_ = before_; }
  WaitMark(const WaitMark&) = delete;
  WaitMark& operator=(const WaitMark&) = delete;

 private:
  bool* mark_;
  bool before_;
};

}  // namespace zv::arr
