// Port classification.
#include "gsn/ports.h"

#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "platform/registry/wnet.h"
#include "platform/spool/spool.h"

namespace zv::gsn {

namespace {

// Sorts a queue's port into local or network and finds a network printer's address. The spooler
// turns the queue name into a port name, which is then tested against these prefixes, the registry
// or the user's connections. LookupPortAddress starts from the spooler's port list instead: the
// matching entry names the monitor, and the monitor decides which registry key holds the address.
// Nothing is kept between calls, so an answer reflects the system at that moment.
const char* const kLocalPrefixes[] = {"ZVUSB", "USB", "ZV1394_", "ZVS_LPT", "ZV1394D3_", "LPT"};

// Reads a value of any type into `out` (kAddressSize bytes): a value that
// does not fit leaves it as it was; one without a terminator is cut to
// kAddressSize - 1 characters and terminated.
void ReadAddressValue(const std::string& key, const char* name, char* out) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return;
  char buf[kAddressSize];
  DWORD cb = sizeof(buf), type = 0;
  if (RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb) == ERROR_SUCCESS) {
    // Registry strings may lack a terminator, so the scan is bounded by the bytes received; a full
    // 128-byte value without one gives n = 127, which leaves room for the NUL.
    size_t n = strnlen(buf, cb < kAddressSize ? cb : kAddressSize - 1);
    std::memcpy(out, buf, n);
    out[n] = 0;
  }
  RegCloseKey(k);
}

bool ReadDword(const std::string& key, const char* name, DWORD& out) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD v = 0, cb = sizeof(v), type = 0;
  // The size test refuses a shorter value, which would fill only part of v.
  bool ok = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb) == ERROR_SUCCESS && cb == 4;
  RegCloseKey(k);
  if (ok) out = v;
  return ok;
}

}  // namespace

std::optional<std::string> GetPrinterPortName(const char* printer) {
  if (!printer || strnlen(printer, kMaxPrinterName + 1) > kMaxPrinterName) return std::nullopt;
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printer), &h, nullptr)) return std::nullopt;
  std::optional<std::string> port;
  DWORD need = 0;
  GetPrinterA(h, 2, nullptr, 0, &need);
  if (need >= sizeof(PRINTER_INFO_2A)) {
    // Eight-byte elements keep the structure and its pointers aligned; rounding up turns a need of
    // 130 into 17 elements, or 136 bytes. The strings lie in this block too, so the name is copied
    // out before it is freed.
    std::vector<uint64_t> buf((need + 7) / 8);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
    if (GetPrinterA(h, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need) && info->pPortName &&
        *info->pPortName)
      port = std::string(info->pPortName, strnlen(info->pPortName, kMaxPortName));
  }
  ClosePrinter(h);
  return port;
}

bool IsLocalPortName(const char* port) {
  if (!port) return false;
  char copy[kMaxPortName + 1];
  size_t n = strnlen(port, kMaxPortName);
  std::memcpy(copy, port, n);
  copy[n] = 0;
  // CharUpperA changes its argument in place, hence the copy; usb001 becomes USB001 and matches.
  CharUpperA(copy);
  for (const char* p : kLocalPrefixes)
    if (std::strncmp(copy, p, std::strlen(p)) == 0) return true;
  return false;
}

bool IsStandardTcpIpPort(const char* port) {
  if (!port) return false;
  HKEY k = nullptr;
  std::string key = std::string(kMonitorsKey) + kTcpMonitorPorts;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  size_t len = strnlen(port, kMaxPortName + 1);
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    char name[kMaxPortName + 2];
    // The call overwrites cch with the name's length, so it is set anew for every index.
    DWORD cch = sizeof(name);
    LONG rc = RegEnumKeyExA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    found = cch == len && std::memcmp(name, port, len) == 0;
  }
  RegCloseKey(k);
  return found;
}

bool IsNetLptPort(const char* port) {
  if (!port || std::strncmp(port, "LPT", 3) != 0) return false;
  char remote[260];
  DWORD len = sizeof(remote);
  // A port with no network connection makes this fail, so a plain LPT1 answers false.
  if (WNetGetConnectionA(port, remote, &len) != NO_ERROR) return false;
  remote[sizeof(remote) - 1] = 0;
  bool client = std::strncmp(remote, "\\\\Client", 8) == 0 && std::strstr(remote, "\\LPT") != nullptr;
  return !client;
}

int LookupPortAddress(const char* port, char* address) {
  if (!port) return PORTCHECK_NOT_USABLE;
  DWORD need = 0, count = 0;
  if (EnumPortsA(nullptr, 2, nullptr, 0, &need, &count)) return PORTCHECK_NOT_USABLE;  // no ports at all
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || !need) return PORTCHECK_NO_LIST;
  std::vector<uint64_t> buf((need + 7) / 8);
  // A list that grew after its size was taken fails here and counts as unreadable.
  if (!EnumPortsA(nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count)) return PORTCHECK_NO_LIST;
  auto* ports = reinterpret_cast<PORT_INFO_2A*>(buf.data());
  std::string monitor;
  bool found = false;
  for (DWORD i = 0; i < count && !found; ++i) {
    if (!ports[i].pPortName) continue;
    if (CompareStringA(LOCALE_SYSTEM_DEFAULT, 0, ports[i].pPortName, -1, port, -1) == CSTR_EQUAL) {
      found = true;
      const char* m = ports[i].pMonitorName ? ports[i].pMonitorName : "";
      monitor.assign(m, strnlen(m, kMaxPortName));
    }
  }
  if (!found) return PORTCHECK_NOT_USABLE;
  std::string portName(port, strnlen(port, kMaxPortName));
  if (monitor == "TCPMON.DLL") {
    if (!address) return PORTCHECK_KNOWN;
    std::string key = std::string(kMonitorsKey) + kTcpMonitorPorts + "\\" + portName;
    ReadAddressValue(key, "IPAddress", address);
    // Relies on the caller's buffer starting with a NUL, because a failed read leaves it
    // untouched; the host name is tried only while the buffer is still empty.
    if (!*address) ReadAddressValue(key, "HostName", address);
    return PORTCHECK_KNOWN;
  }
  if (monitor == kZavroNetMonitor) {
    std::string key = std::string(kMonitorsKey) + kZavroNetMonitor + "\\Ports\\" + portName;
    DWORD type = 0;
    // Tested before the null-address return, so both forms of the call agree. A missing value does
    // not rule the port out.
    if (ReadDword(key, "PrinterAddressType", type) && type == 4) return PORTCHECK_NOT_USABLE;
    if (!address) return PORTCHECK_KNOWN;
    ReadAddressValue(key, "IpAddress", address);
    if (!*address) ReadAddressValue(key, "PrinterAddress", address);
    return PORTCHECK_KNOWN;
  }
  return PORTCHECK_NOT_USABLE;
}

}  // namespace zv::gsn
