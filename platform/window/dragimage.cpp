// The drag image: a copy of the dragged list and the drag's state, under a
// lock of its own.
#include "platform/window/dragimage.h"

#include <mutex>

namespace {

// A null list means that no drag runs, which is also the default state.
struct Drag {
  HIMAGELIST list = nullptr;  // a duplicate of the dragged list
  int index = 0;
  POINT hot{};
  HWND lock = nullptr;
  bool entered = false;
  // Can be true only while entered is; DragShowNolock changes it without losing the lock window.
  bool shown = false;
  POINT at{};  // relative to the locked window's frame, or on the screen
};

std::mutex& Mu() {
  static std::mutex m;
  return m;
}

Drag& D() {
  static Drag d;
  return d;
}

// The caller must hold Mu(). With no drag running it merely resets the state.
void End(Drag& d) {
  if (d.list) ImageList_Destroy(d.list);
  d = Drag{};
}

}  // namespace

BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot) {
  if (iTrack < 0 || iTrack >= ImageList_GetImageCount(himlTrack)) return FALSE;
  // The copy is made before the running drag is ended, so a failure here leaves that drag as it
  // was.
  HIMAGELIST copy = ImageList_Duplicate(himlTrack);
  if (!copy) return FALSE;
  // Set on the copy, so the caller's list keeps its own background colour.
  ImageList_SetBkColor(copy, CLR_NONE);
  std::lock_guard g(Mu());
  End(D());
  D().list = copy;
  D().index = iTrack;
  D().hot = POINT{dxHotspot, dyHotspot};
  return TRUE;
}

BOOL ImageList_DragEnter(HWND hwndLock, int x, int y) {
  if (hwndLock && !IsWindow(hwndLock)) return FALSE;
  std::lock_guard g(Mu());
  Drag& d = D();
  if (!d.list) return FALSE;
  d.lock = hwndLock;
  d.entered = d.shown = true;
  d.at = POINT{x, y};
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  std::lock_guard g(Mu());
  if (!D().list) return FALSE;
  D().at = POINT{x, y};
  return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
  std::lock_guard g(Mu());
  Drag& d = D();
  if (!d.list) return FALSE;
  d.entered = d.shown = false;
  d.lock = nullptr;
  return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL fShow) {
  std::lock_guard g(Mu());
  Drag& d = D();
  if (!d.list) return FALSE;
  d.shown = d.entered && fShow;
  return TRUE;
}

void ImageList_EndDrag() {
  std::lock_guard g(Mu());
  End(D());
}

// The list still belongs to the drag: EndDrag or the next BeginDrag destroys it.
HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot) {
  std::lock_guard g(Mu());
  const Drag& d = D();
  if (!d.list) return nullptr;
  if (ppt) *ppt = d.at;
  if (pptHotspot) *pptHotspot = d.hot;
  return d.list;
}

void zv::PaintDragImage(HWND hWnd, HDC dc) {
  std::lock_guard g(Mu());
  const Drag& d = D();
  if (!d.list || !d.shown) return;
  // A drag locked to the screen passes for any window.
  if (d.lock && d.lock != hWnd && !IsChild(hWnd, d.lock)) return;
  POINT at = d.at;
  if (d.lock) {
    RECT frame{};
    if (!GetWindowRect(d.lock, &frame)) return;
    // With the frame's left edge at 100, a position of 20 is 120 on the screen. If the client area
    // starts at 105 that becomes 15, and a hot spot of 4 puts the image at 11.
    at = POINT{frame.left + at.x, frame.top + at.y};
  }
  ScreenToClient(hWnd, &at);
  ImageList_Draw(d.list, d.index, dc, at.x - d.hot.x, at.y - d.hot.y, ILD_TRANSPARENT);
}
