// One export of a printer's UserIFModule, bound by name as the driver's
// peers (the spooler hook, the renderer, the form-overlay product) bind it.
#pragma once

#include <string>

#include "common/module_table.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "tools/zvhost/host.h"

namespace zvhost {

// The module is freed with the object. A missing module or export fails the
// command (exit 3).
template <class Fn>
struct UiExport {
  UiExport(HANDLE printer, const char* name) {
    const std::string ini = zv::U16ToMb(DataFileOf(printer));
    char path[MAX_PATH] = {};
    if (!GetModulePath(kUserIFModule, path, ini.c_str())) Fail(3, "the driver INI names no UserIFModule");
    module = LoadLibraryA(path);
    if (module == nullptr) Fail(3, std::string("cannot load ") + path);
    fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
    if (fn == nullptr) {
      FreeLibrary(module);
      Fail(3, std::string(path) + " does not export " + name);
    }
  }
  ~UiExport() { FreeLibrary(module); }
  UiExport(const UiExport&) = delete;
  UiExport& operator=(const UiExport&) = delete;
  HMODULE module = nullptr;
  Fn fn = nullptr;
};

}  // namespace zvhost
