// Reading the library's settings key.
#include "gsn/settings.h"

#include <cstring>
#include <vector>

#include "platform/registry/registry.h"

namespace zv::gsn {

namespace {

// A value's bytes whatever its type; false when it is missing.
bool ReadValue(HKEY k, const char* name, std::vector<char>& out, DWORD& type) {
  DWORD cb = 0;
  if (RegQueryValueExA(k, name, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) return false;
  out.assign(cb, 0);
  if (RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &cb) != ERROR_SUCCESS)
    return false;
  out.resize(cb);
  return true;
}

// Text of a value: up to its first NUL, whether it has one or not.
std::string Text(const std::vector<char>& v) {
  return v.empty() ? std::string() : std::string(v.data(), strnlen(v.data(), v.size()));
}

}  // namespace

void ReadSettings(GSNLogSettings& log, GSNSnmpSettings& snmp) {
  log = GSNLogSettings{};
  snmp = GSNSnmpSettings{};
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return;
  std::vector<char> v;
  DWORD type = 0;
  if (ReadValue(k, "GSN_LogFlag", v, type) && v.size() == 4) std::memcpy(&log.flagMask, v.data(), 4);
  if (ReadValue(k, "GSN_LogPath", v, type) && v.size() <= kMaxLogPathPrefix) {
    log.hasPath = true;
    log.pathPrefix = Text(v);
  }
  if (ReadValue(k, "ReadCommunity", v, type)) snmp.community = Text(v).substr(0, kMaxCommunity);
  DWORD port = 0;
  if (ReadValue(k, "SnmpPort", v, type) && type == REG_DWORD && v.size() == 4) {
    std::memcpy(&port, v.data(), 4);
    if (port >= 1 && port <= 65535) snmp.port = uint16_t(port);
  }
  RegCloseKey(k);
}

}  // namespace zv::gsn
