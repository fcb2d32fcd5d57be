/*
 * Answers frame questions from a window's rectangle and style bits alone. Both calls check the
 * pointer first and let GetWindowRect find a bad handle before anything is written, so a failed
 * call leaves the caller's struct as it was.
 */
#include "platform/window/frameinfo.h"

BOOL GetWindowInfo(HWND hwnd, WINDOWINFO* pwi) {
  if (pwi == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return FALSE;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const UINT border = (style & (WS_CAPTION | WS_BORDER)) ? kFrameBorder : 0;
  pwi->rcWindow = r;
  pwi->rcClient = r;
  pwi->dwStyle = style;
  pwi->dwExStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  pwi->dwWindowStatus = 0;
  pwi->cxWindowBorders = border;
  pwi->cyWindowBorders = border;
  pwi->atomWindowType = 0;
  pwi->wCreatorVersion = 0x0500;
  return TRUE;
}

BOOL GetTitleBarInfo(HWND hwnd, TITLEBARINFO* pti) {
  if (pti == nullptr || pti->cbSize != sizeof(TITLEBARINFO)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return FALSE;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  for (DWORD& s : pti->rgstate) s = 0;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. A window with just one of them has no title
  // bar, so both are tested.
  if ((style & WS_CAPTION) != WS_CAPTION) {
    pti->rcTitleBar = RECT{r.left, r.top, r.left, r.top};
    pti->rgstate[0] = STATE_SYSTEM_INVISIBLE;
    return TRUE;
  }
  pti->rcTitleBar = RECT{r.left, r.top, r.right, r.top + kTitleBarHeight};
  return TRUE;
}
