/*
 * Draws an icon, a bitmap or a caller's own drawing, either as it is or in an embossed, disabled
 * look. DrawStateW settles the size first, measuring the image if needed, and draws enabled icons
 * and bitmaps straight to the target. The other cases go through a white work bitmap, which is
 * then copied or traced pixel by pixel.
 */
#include "platform/window/drawstate.h"

#include "platform/gdi/icon.h"

namespace {

// On a scale of 0 to 255, so mid grey (128) is embossed and the white background is not.
constexpr int kDarkBelow = 0xC0;

bool ImageSize(UINT kind, LPARAM data, int* cx, int* cy) {
  // If either size is missing, both are taken from the image.
  if (*cx > 0 && *cy > 0) return true;
  if (kind == DST_BITMAP) {
    BITMAP bm{};
    if (!data || !GetObjectW(reinterpret_cast<HANDLE>(data), sizeof bm, &bm)) return false;
    *cx = bm.bmWidth;
    *cy = bm.bmHeight;
    return true;
  }
  if (kind == DST_ICON) {
    ICONINFO ii{};
    if (!data || !GetIconInfo(reinterpret_cast<HICON>(data), &ii)) return false;
    BITMAP bm{};
    const bool ok = GetObjectW(ii.hbmColor, sizeof bm, &bm) != 0;
    // GetIconInfo hands the caller new bitmaps, which must be deleted whether or not the measuring
    // worked.
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    if (!ok) return false;
    *cx = bm.bmWidth;
    *cy = bm.bmHeight;
    return true;
  }
  return false;
}

// The image drawn into dc at (x, y), cx by cy.
bool DrawImage(HDC dc, UINT kind, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx, int cy) {
  if (kind == DST_ICON) return DrawIconEx(dc, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
  if (kind == DST_BITMAP) {
    HDC src = CreateCompatibleDC(dc);
    if (!src) return false;
    HGDIOBJ old = SelectObject(src, reinterpret_cast<HGDIOBJ>(data));
    const bool ok = BitBlt(dc, x, y, cx, cy, src, 0, 0, SRCCOPY);
    // The caller's bitmap must leave the DC so that it can be selected elsewhere again.
    SelectObject(src, old);
    DeleteDC(src);
    return ok;
  }
  // The caller's drawing is made on a work bitmap at (0, 0) only.
  return proc && x == 0 && y == 0 && proc(dc, data, wData, cx, cy);
}

}  // namespace

BOOL DrawStateW(HDC hdc, HBRUSH, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags) {
  const UINT kind = flags & 0xF;
  if (!hdc || (kind != DST_ICON && kind != DST_BITMAP && kind != DST_COMPLEX) || (flags & DSS_MONO)) return FALSE;
  // A caller's drawing has no image to measure, so its size must be given.
  if (kind == DST_COMPLEX ? (cx <= 0 || cy <= 0) : !ImageSize(kind, lData, &cx, &cy)) return FALSE;
  const bool disabled = (flags & DSS_DISABLED) != 0;
  if (!disabled && kind != DST_COMPLEX) return DrawImage(hdc, kind, proc, lData, wData, x, y, cx, cy) ? TRUE : FALSE;
  // The image on a white work bitmap; copied, or its dark pixels embossed.
  HDC work = CreateCompatibleDC(hdc);
  HBITMAP bits = work ? CreateCompatibleBitmap(hdc, cx, cy) : nullptr;
  if (!bits) {
    if (work) DeleteDC(work);
    return FALSE;
  }
  HGDIOBJ old = SelectObject(work, bits);
  RECT all{0, 0, cx, cy};
  FillRect(work, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const bool drawn = DrawImage(work, kind, proc, lData, wData, 0, 0, cx, cy);
  if (drawn && !disabled) BitBlt(hdc, x, y, cx, cy, work, 0, 0, SRCCOPY);
  if (drawn && disabled) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    // The highlight goes first, one pixel right and down, so the shadow wins where they overlap.
    for (const auto& [dx, colour] : {std::pair{1, light}, std::pair{0, shadow}})
      for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
          const COLORREF c = GetPixel(work, i, j);
          // The weights add up to 100: pure red gives 76 and is traced, yellow gives 226 and
          // leaves the target untouched.
          const int bright = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
          if (c != CLR_INVALID && bright < kDarkBelow) SetPixel(hdc, x + i + dx, y + j + dx, colour);
        }
  }
  // A bitmap cannot be deleted while it is selected into a DC.
  SelectObject(work, old);
  DeleteObject(bits);
  DeleteDC(work);
  return drawn ? TRUE : FALSE;
}
