// The progress window of long operations: a progress control in a pane of
// the main frame's status bar, to the right of the operation's caption,
// which stands as the pane's text while the control is visible. The pane's
// earlier text comes back when the control goes.
#pragma once

#include <string>

#include "arrange/engine/context.h"
#include "platform/window/window.h"

namespace zv::arr {

constexpr UINT kStatusBarId = 59393;

// The status bar of the main window: its descendant with id 59393; none
// without a main window.
HWND GetMainStatusBar(HWND mainWindow);

class CProgressBar : public IProgress {
 public:
  // Creates the control at once (Create). caption null: none (a single
  // blank); the callers pass pane 0, percent 18, smooth false, step 1.
  CProgressBar(HWND mainWindow, const char16_t* caption, int range, int step = 1, bool smooth = false, int pane = 0,
               int percent = 18);
  ~CProgressBar() override;
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  // True when the control exists; without a status bar nothing is made.
  bool Create(HWND mainWindow, const char16_t* caption, int range, int step, bool smooth, int pane, int percent);
  // Shows the control (when hidden) and advances it by one step.
  void StepIt();
  // A new caption (null: a single blank), then Resize.
  void SetText(const char16_t* caption);
  // The control's place in the pane: right of the caption (and four blanks)
  // when there is one, the given percent of the width left, a tenth of the
  // height off at the top and the bottom.
  void Resize();

  HWND Window() const { return window_; }
  RECT Rect() const { return rect_; }
  const std::u16string& Caption() const { return caption_; }

  // IProgress.
  void SetRange(int low, int high) override;
  void Step() override { StepIt(); }
  void SetText(const std::u16string& text) override { SetText(text.c_str()); }
  void SetPosition(int position) override;

 private:
  static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  HWND statusBar_ = nullptr;
  WNDPROC base_ = nullptr;
  int percent_ = 18;
  int pane_ = 0;
  std::u16string caption_ = u" ";
  std::u16string saved_;
  RECT rect_{};
};

}  // namespace zv::arr
