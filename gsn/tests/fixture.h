// A simulated machine for the serial-number library's tests: a driver, its
// printers on ports of every kind, the monitors' registry keys, the library's
// settings key and the user's network connections, all under the test's root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/spool/spool.h"

namespace gsntest {

// Starts from an empty spooler and registry and installs the driver "GSN Test"
// whose INI names zvGSN.dll under SmallQKAPIModule.
void FreshMachine();

void AddPrinterOn(const std::string& printer, const std::string& port);
void AddFilePort(const std::string& winPath);
void AddNulPort();
// A Standard TCP/IP port: "IPAddress" and "HostName" as given (either may be empty).
void AddTcpPort(const std::string& port, const std::string& ipAddress, const std::string& hostName);
void AddNamedPort(const std::string& port, const std::string& monitor,
                  std::vector<zv::spool::MonitorValue> values = {});
void ConnectUserDevice(const std::string& local, const std::string& remote);

// Values of the library's settings key.
void SetEnvDword(const char* name, DWORD value);
void SetEnvText(const char* name, const std::string& value);
void ClearEnv();

std::string ReadFile(const std::string& hostPath);

}  // namespace gsntest
