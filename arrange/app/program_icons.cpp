#include "arrange/app/program_icons.h"

#include <map>
#include <mutex>

#include "platform/module/module.h"

namespace zv::arr {

HICON ProgramIcon(UINT id) {
  static std::mutex lock;
  static std::map<UINT, HICON> icons;
  std::lock_guard<std::mutex> hold(lock);
  const auto found = icons.find(id);
  if (found != icons.end()) return found->second;
  // A missing icon is looked for again next time, as a load would be.
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
  if (icon) icons.emplace(id, icon);
  return icon;
}

HBITMAP ProgramBitmap(UINT id) {
  static std::mutex lock;
  static std::map<UINT, HBITMAP> bitmaps;
  std::lock_guard<std::mutex> hold(lock);
  const auto found = bitmaps.find(id);
  if (found != bitmaps.end()) return found->second;
  HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
  if (bitmap) bitmaps.emplace(id, bitmap);
  return bitmap;
}

}  // namespace zv::arr
