// The messages the arranger's dialogs and views handle alike in their
// dialog procedures: tooltip text requests, owner-drawn buttons and the
// right double-click of the control-id display.
#pragma once

#include "arrange/app/buttons.h"
#include "platform/window/dialog.h"

namespace zv::arr {

// True when the message was one of them; *result is the dialog procedure's
// answer. T has OnToolTipText(NMHDR*) and OnRButtonDblClk(UINT, POINT).
template <class T>
bool RouteFormMessage(T* self, HWND h, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  switch (msg) {
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      *result = FALSE;
      if (nm && self->OnToolTipText(nm)) {
        SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
        *result = TRUE;
      }
      return true;
    }
    case WM_DRAWITEM:
      *result = DrawOwnerButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
      return true;
    case WM_RBUTTONDBLCLK:
      self->OnRButtonDblClk(UINT(wParam), POINT{LONG(short(LOWORD(lParam))), LONG(short(HIWORD(lParam)))});
      *result = FALSE;  // the default handling goes on
      return true;
  }
  return false;
}

}  // namespace zv::arr
