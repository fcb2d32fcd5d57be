// Loader internals shared by the module and resource calls.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/file_identity.h"
#include "platform/base/types.h"
#include "platform/module/rescontainer.h"

// One resource of a module: what an HRSRC points at.
struct ZvResourceRef {
  ZvModule* owner;
  uint32_t index;
};

struct ZvModule {
  bool data = false;      // loaded as a data file: no code, resources only
  void* dl = nullptr;     // dlopen handle of a code module
  void* linkMap = nullptr;  // the image's link map (identifies a code module)
  std::filesystem::path path;  // host path (absolute)
  unsigned loads = 0;     // LoadLibrary references not yet freed
  bool external = false;  // known without LoadLibrary: never unloaded by us

  // Resources, read on first use for code modules and at load for data modules.
  bool resRead = false;
  bool resOk = false;
  DWORD resError = 0;
  std::string resErrorText;
  std::vector<uint8_t> resBytes;
  // A data module's file as it was when its bytes were read, and whether it
  // had settled (unchanged for more than a second before the read): the
  // bytes of a settled file are kept when the module is freed, for a later
  // load of the same file (module.cpp).
  bool resSettled = false;
  zv::FileIdentity resIdentity;
  zv::res::Container res;
  std::vector<ZvResourceRef> refs;  // one per directory entry
};

namespace zv::detail {

struct LoaderState;
// The process-wide anchor of the loader's state (a GNU unique symbol; see module.cpp).
__attribute__((visibility("default"))) inline std::atomic<LoaderState*> g_loaderAnchor{nullptr};
#define ZV_LOADER_ANCHOR_SYMBOL "_ZN2zv6detail14g_loaderAnchorE"

// The loader's lock: held while the set of modules or a module's resources change.
std::mutex& LoaderLock();

// Every live module (caller holds the loader lock).
const std::vector<ZvModule*>& LiveModules();

// Whether h is a live module (caller holds the loader lock).
bool IsLiveModule(HMODULE h);

// Validates a handle (caller holds the loader lock): NULL result with
// ERROR_INVALID_HANDLE set when it is not a live module.
ZvModule* CheckModule(HMODULE h);

// The program's own module (takes the loader lock itself: call it unlocked).
HMODULE ProgramModuleHandle();

// Reads the module's resources when not done yet (caller holds the lock).
// False when the module has none or they are damaged; resError tells.
bool EnsureResources(ZvModule* m);

// Reads a resource section from a module file (ELF with ".zvres", or a bare
// container). kNoSection-like outcome: true with empty bytes.
bool ReadResourceFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes, DWORD& err,
                      std::string& text);

void SetModuleError(DWORD err, const std::string& text);

}  // namespace zv::detail
