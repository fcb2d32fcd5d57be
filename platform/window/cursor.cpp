// The standard cursors and the one shown, under no lock: the shown cursor
// is one atomic handle.
#include "platform/window/cursor.h"

#include <atomic>
#include <cstdlib>

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/window/timer.h"

struct ZvCursor {
  int id;
};

namespace {

ZvCursor kArrow{32512}, kWait{32514}, kNo{32648};

std::atomic<HCURSOR>& Shown() {
  static std::atomic<HCURSOR> shown{&kArrow};
  return shown;
}

void Span(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const RECT r{left, top, right, bottom};
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// A circle with a slash from its upper left to its lower right, black with
// white inside, centred on the point.
void PaintNo(HDC dc, POINT c) {
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, white);
  Ellipse(dc, c.x - 9, c.y - 9, c.x + 10, c.y + 10);
  MoveToEx(dc, c.x - 5, c.y - 5, nullptr);
  LineTo(dc, c.x + 6, c.y + 6);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(white);
}

// An hourglass 13 pixels wide and 21 high centred on the point: black bars
// at top and bottom, black sides, white inside.
void PaintWait(HDC dc, POINT c) {
  Span(dc, c.x - 7, c.y - 10, c.x + 8, c.y - 8, RGB(0, 0, 0));
  Span(dc, c.x - 7, c.y + 9, c.x + 8, c.y + 11, RGB(0, 0, 0));
  for (int dy = -8; dy <= 8; ++dy) {
    const int half = 1 + 5 * std::abs(dy) / 8;
    Span(dc, c.x - half, c.y + dy, c.x + half + 1, c.y + dy + 1, RGB(0, 0, 0));
    if (half > 1) Span(dc, c.x - half + 1, c.y + dy, c.x + half, c.y + dy + 1, RGB(255, 255, 255));
  }
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  if (hInstance) return nullptr;
  if (lpCursorName == IDC_ARROW) return &kArrow;
  if (lpCursorName == IDC_WAIT) return &kWait;
  if (lpCursorName == IDC_NO) return &kNo;
  return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) { return Shown().exchange(hCursor); }

HCURSOR GetCursor() { return Shown().load(); }

int zv::CursorId(HCURSOR cursor) { return cursor ? cursor->id : 0; }

void zv::ShowClassCursorForInput() {
  if (!GetCapture()) Shown().store(&kArrow);
}

void zv::PaintCursor(HWND hWnd, HDC dc) {
  const HCURSOR shown = GetCursor();
  if (shown != &kWait && shown != &kNo) return;
  POINT at{};
  RECT client{};
  if (!GetCursorPos(&at) || !ScreenToClient(hWnd, &at) || !GetClientRect(hWnd, &client)) return;
  if (at.x < client.left || at.x >= client.right || at.y < client.top || at.y >= client.bottom) return;
  if (shown == &kNo)
    PaintNo(dc, at);
  else
    PaintWait(dc, at);
}
