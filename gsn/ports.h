// Which kind of port a print queue is on, and where a network printer is:
// the port's name from the spooler, the local-port prefixes, the port
// monitors' registry keys and the user's network connections.
#pragma once

#include <optional>
#include <string>

namespace zv::gsn {

constexpr size_t kMaxPortName = 259;
constexpr size_t kMaxPrinterName = 260;
constexpr size_t kAddressSize = 128;

inline constexpr char kMonitorsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
inline constexpr char kTcpMonitorPorts[] = "Standard TCP/IP Port\\Ports";
inline constexpr char kZavroNetMonitor[] = "ZavroNet Print Port";

// The queue's port name (at most 259 characters); none when the printer
// cannot be opened or read, or has no port.
std::optional<std::string> GetPrinterPortName(const char* printer);
// True when the upper-cased name begins with a local-port prefix
// ("ZVUSB", "USB", "ZV1394_", "ZVS_LPT", "ZV1394D3_", "LPT").
bool IsLocalPortName(const char* port);
// True when the Standard TCP/IP monitor has a port of exactly this name (case-sensitive).
bool IsStandardTcpIpPort(const char* port);
// True when the port begins with "LPT", is connected to a remote name, and
// that name is not the remote-desktop client's own LPT port.
bool IsNetLptPort(const char* port);

enum _tagPORTCHECK_STATUS : int {
  PORTCHECK_KNOWN = 0,       // a port of a known network monitor (address read when asked)
  PORTCHECK_NOT_USABLE = 1,  // not a usable network port
  PORTCHECK_NO_LIST = 2,     // the spooler's port list could not be read
};
// address: null, or kAddressSize bytes that get the printer's address
// (at most 127 characters and a NUL).
int LookupPortAddress(const char* port, char* address);

}  // namespace zv::gsn
