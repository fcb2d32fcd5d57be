// The wait cursor while a handler runs: shown from its construction, the
// cursor shown before it back at its end; a view's mark of it (for views
// that tell it) set for as long and put back as it was.
#pragma once

#include "platform/window/cursor.h"

namespace zv::arr {

class CWaitCursor {
 public:
  explicit CWaitCursor(bool* mark = nullptr)
      : mark_(mark), markBefore_(mark && *mark), before_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
    if (mark_) *mark_ = true;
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
