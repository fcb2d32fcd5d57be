// The sample's printer on a local port: the port monitor stand-in installed
// (its module and registry key), its port, the printer and the port's reply script.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zvhost {

// What sample.ini's [LocalPrinter] asks for, checked before the install
// changes anything.
struct LocalPrinterPlan {
  std::u16string printer, port, monitor, module;
  std::filesystem::path built;   // the monitor's module, when the build made it
  std::filesystem::path script;  // the reply script of the sample; empty: none
};

// Nothing when sample.ini has no [LocalPrinter]; fails (exit 2) when it is
// incomplete or names a script that is not a file of the sample.
std::optional<LocalPrinterPlan> CheckLocalPrinter(const std::filesystem::path& samples,
                                                  const std::filesystem::path& modules);

// Installs it. Paths it creates are given to `willCreate` first.
void InstallLocalPrinter(const LocalPrinterPlan& plan, const std::u16string& driver,
                         const std::function<void(const std::filesystem::path&)>& willCreate, bool quiet);

}  // namespace zvhost
