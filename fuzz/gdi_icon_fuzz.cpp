// Fuzzes icon loading: a group directory and an icon image as a module holds
// them. Input: u16 length of the directory, the directory, the image bytes.
// Invariant: an icon that loads has its size, draws and gives its bitmaps.
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "platform/gdi/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t groupSize = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  const uint8_t* group = data + 2;
  const uint8_t* image = group + groupSize;
  const size_t imageSize = size - 2 - groupSize;
  (void)zv::ChooseIconImage(group, groupSize, 32, 32);
  (void)zv::ChooseIconImage(group, groupSize, 0, 0);
  for (int want : {0, 32}) {
    HICON icon = zv::IconFromImage(image, imageSize, want, want);
    if (!icon) continue;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) std::abort();
    BITMAP bm{};
    if (GetObjectW(info.hbmColor, sizeof bm, &bm) != static_cast<int>(sizeof bm) || bm.bmWidth <= 0) std::abort();
    if (want && (bm.bmWidth != want || bm.bmHeight != want)) std::abort();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    if (!DrawIconEx(dc, -2, -3, icon, 0, 0, 0, nullptr, DI_NORMAL)) std::abort();
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (!DestroyIcon(icon)) std::abort();
  }
  return 0;
}
