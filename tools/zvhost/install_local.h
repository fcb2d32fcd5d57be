// The sample's printer on a local port: the port monitor stand-in installed
// (its module and registry key), its port, the printer and the port's reply script.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zvhost {

// Nothing when sample.ini has no [LocalPrinter]. Paths it creates are added to `created`.
void InstallLocalPrinter(const std::filesystem::path& samples, const std::filesystem::path& modules,
                         const std::u16string& driver,
                         const std::function<void(const std::filesystem::path&)>& willCreate, bool quiet);

}  // namespace zvhost
