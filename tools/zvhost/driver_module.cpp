// The configuration module of a printer's driver, for the commands that call
// into it.
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "tools/zvhost/host.h"

namespace zvhost {

HMODULE ConfigModule(const std::string& printer) {
  Printer pr(ToU16(printer));
  DWORD err = 0;
  auto drv = QueryDriverInfo2(pr.get(), err);
  if (err) Fail(3, "the printer's driver: " + Win32Text(err));
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(drv.data());
  if (di->pConfigFile == nullptr) Fail(3, "the printer's driver names no configuration module");
  HMODULE module = LoadLibraryW(di->pConfigFile);
  if (module == nullptr) Fail(3, "the configuration module " + ToUtf8(di->pConfigFile) + " cannot be loaded");
  return module;
}

}  // namespace zvhost
