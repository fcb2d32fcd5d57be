// The sample's network printer: a Standard TCP/IP port at a loopback address
// and a printer of the driver on it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zvhost {

// What sample.ini's [NetPrinter] asks for, checked before the install
// changes anything.
struct NetPrinterPlan {
  std::u16string printer, port, address;
  DWORD portNumber = 9100;  // the printer's raw-data port
};

// Nothing when sample.ini has no [NetPrinter]; fails (exit 2) when the
// section is incomplete, its address is not a loopback address, its port
// number is not one from 1 to 65535, or its printer or port takes the name of
// another printer or port of the sample (`otherPrinters`, `otherPorts`).
std::optional<NetPrinterPlan> CheckNetPrinter(const std::filesystem::path& samples,
                                              const std::vector<std::u16string>& otherPrinters,
                                              const std::vector<std::u16string>& otherPorts);

// Adds the port and the printer of `driver` on it (a second install replaces
// both).
void InstallNetPrinter(const NetPrinterPlan& plan, const std::u16string& driver, bool quiet);

}  // namespace zvhost
