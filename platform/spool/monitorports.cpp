// Ports of named port monitors.
#include "platform/spool/monitorports.h"

#include <algorithm>

#include "platform/base/strings.h"
#include "platform/registry/filelock.h"
#include "platform/registry/registry.h"
#include "platform/spool/internal.h"

namespace zv::spool {

// Keeps the registry values of ports that belong to named monitors, names the file their jobs go
// to and takes ports off the spooler's list. TextValue and DwordValue encode values as registry
// bytes, and StoreMonitorValues writes them under the key built here. The key is plain
// concatenation, so names must be checked before it is used, as StoreMonitorValues does.
std::u16string MonitorPortKey(std::u16string_view monitor, std::u16string_view port) {
  return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + std::u16string(monitor) + u"\\Ports\\" +
         std::u16string(port);
}

MonitorValue TextValue(std::u16string name, std::u16string_view text) {
  MonitorValue v{std::move(name), REG_SZ, {}};
  // Low byte first, then a two-byte terminator that counts in the size: "AB" becomes 41 00 42 00
  // 00 00, and an empty text 00 00.
  for (char16_t c : text) {
    v.data.push_back(uint8_t(c & 0xFF));
    v.data.push_back(uint8_t(c >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

MonitorValue DwordValue(std::u16string name, DWORD value) {
  MonitorValue v{std::move(name), REG_DWORD, {}};
  // Little-endian whatever the host's byte order: 0x1234 becomes 34 12 00 00.
  for (int i = 0; i < 4; ++i) v.data.push_back(uint8_t(value >> (8 * i)));
  return v;
}

bool ValidMonitorName(std::u16string_view name) {
  // The name becomes a registry key: no separators, no climbing.
  return ValidPortName(name) && name.find(u'\\') == std::u16string_view::npos && name != u"." && name != u"..";
}

DWORD StoreMonitorValues(const PortSpec& spec) {
  if (!ValidMonitorName(spec.monitor)) return ERROR_INVALID_PARAMETER;
  // A port without values of its own needs no key ("ZAVRO\USBMemory:").
  if (spec.monitorValues.empty()) return ERROR_SUCCESS;
  // The port's name is a key below the monitor's Ports key: one key, no separators.
  if (spec.name.find(u'\\') != std::u16string::npos) return ERROR_INVALID_PARAMETER;
  HKEY k = nullptr;
  std::u16string key = MonitorPortKey(spec.monitor, spec.name);
  // Opens the key if it exists, so storing again overwrites values of the same name and leaves
  // others in place.
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (rc) return static_cast<DWORD>(rc);
  for (auto& v : spec.monitorValues) {
    rc = RegSetValueExW(k, v.name.c_str(), 0, v.type, v.data.data(), DWORD(v.data.size()));
    // The first failure ends the loop and is returned; values already written stay.
    if (rc) break;
  }
  RegCloseKey(k);
  return static_cast<DWORD>(rc);
}

std::filesystem::path MonitorPortTarget(std::u16string_view port) {
  // FolderName folds case, so "USB001" and "usb001" share one file.
  return SpoolDir() / "monitorports" / (FolderName(port) + ".out");
}

DWORD DeletePort(std::u16string_view name) {
  zv::FileLock lock(LockDir() / "spool.lock", true);
  std::vector<PortRecord> ports;
  if (DWORD rc = ReadPorts(ports)) return rc;
  auto it = std::find_if(ports.begin(), ports.end(), [&](auto& p) { return zv::EqualsNoCase(p.name, name); });
  if (it == ports.end()) return ERROR_UNKNOWN_PORT;
  // Only the first entry that matches without regard to case goes; the remaining list is then
  // written whole.
  ports.erase(it);
  return WritePorts(ports);
}

}  // namespace zv::spool
