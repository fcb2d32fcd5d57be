#include "arrange/app/plain_view.h"

#include "arrange/app/main_frame.h"

namespace zv::arr {

bool CPlainView::CreateIn(HWND frame) {
  // At the form's own size; the frame places it.
  if (!Create(frame, RECT{}, kViewId, WS_CHILD | WS_VISIBLE)) return false;
  RECT r{};
  GetWindowRect(Hwnd(), &r);
  formSize_ = SIZE{r.right - r.left, r.bottom - r.top};
  if (HWND tree = GetDlgItem(Hwnd(), int(kJobListTree))) tree_.Attach(tree);
  return true;
}

}  // namespace zv::arr
