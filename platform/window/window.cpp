#include "platform/window/window.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Window {
  HWND parent = nullptr;
  int width = 0;
  int height = 0;
  HBITMAP surface = nullptr;
  std::vector<HDC> dcs;  // DCs handed out by GetDC
};

struct Windows {
  std::mutex m;
  uintptr_t next = 0x20000;
  std::unordered_map<uintptr_t, Window> all;
};

Windows& W() {
  static Windows* w = new Windows;
  return *w;
}

Window* Find(HWND h) {
  auto it = W().all.find(reinterpret_cast<uintptr_t>(h));
  if (it == W().all.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return &it->second;
}

void Destroy(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  std::vector<HWND> children;
  for (auto& [k, c] : W().all)
    if (c.parent == h) children.push_back(reinterpret_cast<HWND>(k));
  for (HWND c : children) Destroy(c);
  w = Find(h);
  for (HDC dc : w->dcs) DeleteDC(dc);
  DeleteObject(w->surface);
  W().all.erase(reinterpret_cast<uintptr_t>(h));
}

}  // namespace

HWND zv::CreateTestWindow(HWND parent, int width, int height, COLORREF fill) {
  std::lock_guard<std::mutex> g(W().m);
  if (parent && !Find(parent)) return nullptr;
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bm = CreateBitmap(width, height, 1, 32, nullptr);
  if (!bm) return nullptr;
  HDC dc = CreateSurfaceDC(bm);
  HBRUSH br = CreateSolidBrush(fill);
  RECT r{0, 0, width, height};
  FillRect(dc, &r, br);
  DeleteObject(br);
  DeleteDC(dc);
  uintptr_t k = W().next;
  W().next += 4;
  Window w;
  w.parent = parent;
  w.width = width;
  w.height = height;
  w.surface = bm;
  W().all.emplace(k, std::move(w));
  return reinterpret_cast<HWND>(k);
}

HWND GetParent(HWND hWnd) {
  std::lock_guard<std::mutex> g(W().m);
  Window* w = Find(hWnd);
  return w ? w->parent : nullptr;
}

BOOL IsWindow(HWND hWnd) {
  std::lock_guard<std::mutex> g(W().m);
  return W().all.count(reinterpret_cast<uintptr_t>(hWnd)) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
  std::lock_guard<std::mutex> g(W().m);
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpRect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

HDC GetDC(HWND hWnd) {
  std::lock_guard<std::mutex> g(W().m);
  Window* w = Find(hWnd);
  if (!w) return nullptr;
  HDC dc = zv::CreateSurfaceDC(w->surface);
  if (dc) w->dcs.push_back(dc);
  return dc;
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  std::lock_guard<std::mutex> g(W().m);
  Window* w = Find(hWnd);
  if (!w) return 0;
  auto it = std::find(w->dcs.begin(), w->dcs.end(), hDC);
  if (it == w->dcs.end()) return 0;
  w->dcs.erase(it);
  DeleteDC(hDC);
  return 1;
}

BOOL DestroyWindow(HWND hWnd) {
  std::lock_guard<std::mutex> g(W().m);
  if (!Find(hWnd)) return FALSE;
  Destroy(hWnd);
  return TRUE;
}
