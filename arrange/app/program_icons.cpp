#include "arrange/app/program_icons.h"

#include <map>
#include <mutex>

#include "platform/module/module.h"

namespace zv::arr {

namespace {

// The handle of the resource id from the program's module, loaded by load
// at the first request and kept. A missing resource is looked for again
// next time, as a load would be.
template <typename Handle, typename Load>
Handle Kept(UINT id, Load load) {
  static std::mutex lock;
  static std::map<UINT, Handle> kept;
  std::lock_guard<std::mutex> hold(lock);
  const auto found = kept.find(id);
  if (found != kept.end()) return found->second;
  Handle h = load(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
  if (h) kept.emplace(id, h);
  return h;
}

}  // namespace

HICON ProgramIcon(UINT id) {
  return Kept<HICON>(id, [](HMODULE m, LPCWSTR name) { return LoadIconW(m, name); });
}

HBITMAP ProgramBitmap(UINT id) {
  return Kept<HBITMAP>(id, [](HMODULE m, LPCWSTR name) { return LoadBitmapW(m, name); });
}

}  // namespace zv::arr
