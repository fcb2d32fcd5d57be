// Persistent network connections read from the user's registry.
#include "platform/registry/wnet.h"

#include <cstring>
#include <string>

#include "platform/base/strings.h"
#include "platform/registry/registry.h"

namespace {

// The remote path of a local name, or an error.
DWORD RemotePath(std::u16string local, std::u16string& remote) {
  // Only one colon is dropped: "LPT2:" becomes "LPT2", while "Z::" keeps one and is refused by the
  // next test.
  if (!local.empty() && local.back() == u':') local.pop_back();
  // The name has to be a single key component, since a backslash in it would open a key other than
  // a direct child of Network.
  if (local.empty() || local.size() > 64 ||
      local.find_first_of(u"\\/:") != std::u16string::npos)
    return ERROR_BAD_DEVICE;
  for (char16_t c : local)
    if (c < 0x20) return ERROR_BAD_DEVICE;
  HKEY k = nullptr;
  std::u16string key = u"Network\\" + local;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return ERROR_NOT_CONNECTED;
  DWORD type = 0, cb = 0;
  // Asks for type and size only. A missing value or one that is not a string leaves value empty,
  // which ends as ERROR_NOT_CONNECTED.
  LONG rc = RegQueryValueExW(k, u"RemotePath", nullptr, &type, nullptr, &cb);
  std::u16string value;
  if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && cb >= 2) {
    // cb counts bytes, so 10 bytes make five characters; the second read updates cb and the string
    // is cut to what was read.
    value.resize(cb / 2);
    rc = RegQueryValueExW(k, u"RemotePath", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &cb);
    value.resize(rc == ERROR_SUCCESS ? cb / 2 : 0);
  }
  RegCloseKey(k);
  // The value may or may not carry its terminator: the name ends at the first NUL.
  value = value.substr(0, value.find(u'\0'));
  if (value.empty()) return ERROR_NOT_CONNECTED;
  remote = value;
  return NO_ERROR;
}

}  // namespace

DWORD WNetGetConnectionW(LPCWSTR lpLocalName, LPWSTR lpRemoteName, LPDWORD lpnLength) {
  if (!lpLocalName || !lpnLength) return ERROR_INVALID_ADDRESS;
  std::u16string remote;
  // NO_ERROR is 0, so any other code leaves here with *lpnLength as it was.
  if (DWORD rc = RemotePath(lpLocalName, remote)) return rc;
  DWORD need = DWORD(remote.size() + 1);
  if (!lpRemoteName || *lpnLength < need) {
    *lpnLength = need;
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpRemoteName, remote.c_str(), need * sizeof(char16_t));
  return NO_ERROR;
}

DWORD WNetGetConnectionA(LPCSTR lpLocalName, LPSTR lpRemoteName, LPDWORD lpnLength) {
  if (!lpLocalName || !lpnLength) return ERROR_INVALID_ADDRESS;
  std::u16string remote;
  if (DWORD rc = RemotePath(zv::MbToU16(lpLocalName), remote)) return rc;
  // Converted before measuring, because the buffer must hold the narrow text and its length can
  // differ from the count of UTF-16 units.
  std::string text = zv::U16ToMb(remote);
  DWORD need = DWORD(text.size() + 1);
  if (!lpRemoteName || *lpnLength < need) {
    *lpnLength = need;
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpRemoteName, text.c_str(), need);
  return NO_ERROR;
}
