// A module for the loader's tests: functions exported by name and by ordinal,
// resources, and a static initializer that shows whether its code ran.
#include <cstdlib>
#include <cstring>

#include "platform/base/memory.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace {

struct MarkLoaded {
  MarkLoaded() { setenv("ZV_TESTMOD_CONSTRUCTED", "1", 1); }
} g_mark;

int Hidden(int a) { return a * 1000; }

}  // namespace

ZV_EXPORT int ZvTestAdd(int a, int b) { return a + b; }
ZV_EXPORT int ZvTestMul(int a, int b) { return a * b; }

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {1, reinterpret_cast<void*>(&ZvTestAdd)},
    {7, reinterpret_cast<void*>(&ZvTestMul)},
    {1002, reinterpret_cast<void*>(&Hidden)},
    {0, nullptr},
};

// The module's own handle, as a module finds it from inside.
ZV_EXPORT HMODULE ZvTestSelf() { return zv::ModuleFromAddress(reinterpret_cast<const void*>(&ZvTestSelf)); }
ZV_EXPORT HMODULE ZvTestHandleByName(const char* name) { return GetModuleHandleA(name); }

// Calls that leave state behind in the platform: the program must see it.
ZV_EXPORT void ZvTestSetLastError(DWORD code) { SetLastError(code); }
ZV_EXPORT HGLOBAL ZvTestAllocText(const char* text) {
  size_t n = strlen(text) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!h) return nullptr;
  memcpy(GlobalLock(h), text, n);
  GlobalUnlock(h);
  return h;
}

// The module's copy of the resource calls, on a handle made elsewhere.
ZV_EXPORT DWORD ZvTestResourceSize(HMODULE h, unsigned type, unsigned id) {
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  return r ? SizeofResource(h, r) : 0xFFFFFFFFu;
}
