/*
 * Puts a progress control into a pane of the main window's status bar, to the right of a caption.
 * Create finds the bar, makes the control as its child, hooks its window procedure and saves the
 * pane's text; Resize writes and measures the caption to place the control, and the destructor
 * undoes it all. The control's window data points back to the object for as long as the window
 * lives. When Create fails, the stepping, range and position calls do nothing, so callers need not
 * check.
 */
#include "arrange/app/progress_bar.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/measure.h"
#include "platform/window/progress.h"
#include "platform/window/statusbar.h"

namespace zv::arr {

namespace {

struct Found {
  HWND window = nullptr;
};
// EnumChildWindows visits descendants at every depth; FALSE ends the walk at the first match.
BOOL FindStatusBar(HWND h, LPARAM lParam) {
  if (GetDlgCtrlID(h) != static_cast<int>(kStatusBarId)) return TRUE;
  reinterpret_cast<Found*>(lParam)->window = h;
  return FALSE;
}

std::u16string PaneText(HWND bar, int pane) {
  // The low word is the length, the high word the pane's drawing style. The buffer has one more
  // character for the terminator.
  const LRESULT n = SendMessageW(bar, SB_GETTEXTLENGTHW, WPARAM(pane), 0) & 0xFFFF;
  std::vector<WCHAR> buffer(size_t(n) + 1, 0);
  SendMessageW(bar, SB_GETTEXTW, WPARAM(pane), reinterpret_cast<LPARAM>(buffer.data()));
  return buffer.data();
}

int TextWidth(HDC dc, const std::u16string& text) {
  SIZE size{};
  if (!GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) return 0;
  return size.cx;
}

}  // namespace

HWND GetMainStatusBar(HWND mainWindow) {
  if (!mainWindow || !IsWindow(mainWindow)) return nullptr;
  Found f;
  EnumChildWindows(mainWindow, FindStatusBar, reinterpret_cast<LPARAM>(&f));
  return f.window;
}

CProgressBar::CProgressBar(HWND mainWindow, const char16_t* caption, int range, int step, bool smooth, int pane,
                           int percent) {
  Create(mainWindow, caption, range, step, smooth, pane, percent);
}

CProgressBar::~CProgressBar() {
  // If the status bar was destroyed first, the control went with it and there is nothing to
  // restore.
  if (!window_ || !IsWindow(window_)) return;
  // Hidden before the text is restored, because Resize writes the caption again as long as the
  // control is visible.
  ShowWindow(window_, SW_HIDE);
  if (IsWindow(statusBar_)) {
    SendMessageW(statusBar_, SB_SETTEXTW, WPARAM(pane_), reinterpret_cast<LPARAM>(saved_.c_str()));
    UpdateWindow(statusBar_);
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  // The control's own procedure back, so that it sees its destruction and
  // drops its record.
  if (base_) SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base_));
  DestroyWindow(window_);
}

bool CProgressBar::Create(HWND mainWindow, const char16_t* caption, int range, int step, bool smooth, int pane,
                          int percent) {
  statusBar_ = GetMainStatusBar(mainWindow);
  if (!statusBar_) return false;
  RECT p{};
  if (!SendMessageW(statusBar_, SB_GETRECT, WPARAM(pane), reinterpret_cast<LPARAM>(&p))) return false;
  // As a child of the status bar the control can use the pane's rectangle without converting
  // coordinates.
  window_ = CreateWindowExW(0, u"msctls_progress32", u"", WS_CHILD | WS_VISIBLE | (smooth ? PBS_SMOOTH : 0), p.left,
                            p.top, p.right - p.left, p.bottom - p.top, statusBar_,
                            reinterpret_cast<HMENU>(uintptr_t(1)), nullptr, nullptr);
  if (!window_) return false;
  // Kept beside the control's own procedure: the erase request re-places it.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Installed after the window data is set, since Proc finds the object, and through it base_,
  // there.
  base_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CProgressBar::Proc)));
  // This message packs both limits into 16 bits each, so 70000 is clamped to 65535 and a negative
  // range to 0; SetRange has the full 32 bits.
  SendMessageW(window_, PBM_SETRANGE, 0, MAKELPARAM(0, WORD(std::clamp(range, 0, 0xFFFF))));
  SendMessageW(window_, PBM_SETSTEP, WPARAM(step), 0);
  caption_ = caption ? std::u16string(caption) : u" ";
  percent_ = percent;
  pane_ = pane;
  // Has to come before Resize, which overwrites the pane's text with the caption.
  saved_ = PaneText(statusBar_, pane);
  Resize();
  return true;
}

// The erase request serves as the sign that the pane may have moved or lost its caption. Without
// an object the message gets default handling.
LRESULT CProgressBar::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CProgressBar*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  WNDPROC base = self ? self->base_ : nullptr;
  if (self && msg == WM_ERASEBKGND) self->Resize();
  return base ? CallWindowProcW(base, h, msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

void CProgressBar::StepIt() {
  if (!window_ || !IsWindow(window_)) return;
  if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOW);
  SendMessageW(window_, PBM_STEPIT, 0, 0);
}

void CProgressBar::SetText(const char16_t* caption) {
  caption_ = caption ? std::u16string(caption) : u" ";
  Resize();
}

void CProgressBar::Resize() {
  if (!window_ || !IsWindow(window_) || !statusBar_ || !IsWindow(statusBar_)) return;
  if (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) {
    SendMessageW(statusBar_, SB_SETTEXTW, WPARAM(pane_), reinterpret_cast<LPARAM>(caption_.c_str()));
    UpdateWindow(statusBar_);
  }
  HDC dc = GetDC(statusBar_);
  if (!dc) return;
  HGDIOBJ old = nullptr;
  // Measured in the bar's own font, as the device context starts with a different one and the
  // widths would not match the drawn caption.
  if (auto font = reinterpret_cast<HFONT>(SendMessageW(statusBar_, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
  const int captionWidth = TextWidth(dc, caption_);
  const int blank = TextWidth(dc, u" ");
  if (old) SelectObject(dc, old);
  ReleaseDC(statusBar_, dc);

  RECT p{};
  if (!SendMessageW(statusBar_, SB_GETRECT, WPARAM(pane_), reinterpret_cast<LPARAM>(&p))) return;
  RECT r{};
  // An empty caption starts the control at the pane's left edge, while the single blank that
  // stands for null still takes five blanks' width.
  r.left = caption_.empty() ? p.left : p.left + captionWidth + 4 * blank;
  const int64_t span = int64_t(p.right) - r.left;
  // With a pane from 0 to 400, a caption of 80 and blanks of 5, left is 100 and the span 300; at
  // 18 percent, 82 percent (246) goes off the right, leaving 100 to 154. A caption wider than the
  // pane makes the span negative, and the maximum then holds the width at 0.
  r.right = static_cast<LONG>(std::max<int64_t>(p.right - (100 - int64_t(percent_)) * span / 100, r.left));
  const LONG d = (p.bottom - p.top) / 10;
  r.top = p.top + d;
  r.bottom = p.bottom - d;
  // An unchanged place stops here: MoveWindow repaints the control, and its erase request calls
  // Resize again.
  if (r.left == rect_.left && r.top == rect_.top && r.right == rect_.right && r.bottom == rect_.bottom) return;
  MoveWindow(window_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  rect_ = r;
}

void CProgressBar::SetRange(int low, int high) {
  if (window_) SendMessageW(window_, PBM_SETRANGE32, WPARAM(low), LPARAM(high));
}

void CProgressBar::SetPosition(int position) {
  if (window_) SendMessageW(window_, PBM_SETPOS, WPARAM(position), 0);
}

}  // namespace zv::arr
