// The bidirectional library's configuration file of the sample: the file the
// library (its stand-in zvqkapi) plays the sample's printers from, installed
// into the driver's folder under the name the driver INI gives it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zvhost {

struct QkapiConfigPlan {
  std::filesystem::path from;  // the file of the sample
  std::u16string name;         // its name in the driver's folder
};

// Nothing when sample.ini's [Qkapi] names no File. Fails (exit 2) when the
// file is not a file of the sample folder, when the driver INI `driverIni`
// gives no plain name under QKAPIConfigFile, or when that name is already
// taken by another file of the driver's folder (`isDriverFile`).
std::optional<QkapiConfigPlan> CheckQkapiConfig(const std::filesystem::path& samples,
                                                const std::filesystem::path& driverIni,
                                                const std::function<bool(const std::u16string&)>& isDriverFile);

}  // namespace zvhost
