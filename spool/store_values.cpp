#include "spool/store_values.h"

#include "common/audf.h"

namespace zv::spl {

namespace {
HKEY OpenRead(const std::string& key) {
  HKEY h = nullptr;
  if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ, &h) != 0) return nullptr;
  return h;
}
HKEY OpenWrite(const std::string& key) {
  HKEY h = nullptr;
  if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &h, nullptr) != 0) return nullptr;
  return h;
}
std::optional<std::vector<uint8_t>> Read(const std::string& key, const char* name, DWORD wantType) {
  HKEY h = OpenRead(key);
  if (!h) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::vector<uint8_t>> out;
  if (ZVAUDFQueryValueEx(h, name, nullptr, &type, nullptr, &size) == 0 && type == wantType && size <= 4096) {
    std::vector<uint8_t> buf(size);
    if (ZVAUDFQueryValueEx(h, name, nullptr, &type, buf.data(), &size) == 0) {
      buf.resize(size);
      out = std::move(buf);
    }
  }
  ZVAUDFCloseKey(h);
  return out;
}
bool Write(const std::string& key, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY h = OpenWrite(key);
  if (!h) return false;
  bool ok = ZVAUDFSetValueEx(h, name, 0, type, static_cast<const BYTE*>(data), size) == 0;
  return ZVAUDFCloseKey(h) == 0 && ok;
}
}  // namespace

std::optional<DWORD> StoreReadDword(const std::string& key, const char* name) {
  auto v = Read(key, name, REG_DWORD);
  if (!v || v->size() != 4) return std::nullopt;
  return static_cast<DWORD>((*v)[0] | ((*v)[1] << 8) | ((*v)[2] << 16) | (static_cast<DWORD>((*v)[3]) << 24));
}

bool StoreWriteDword(const std::string& key, const char* name, DWORD value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 24)};
  return Write(key, name, REG_DWORD, b, 4);
}

std::optional<std::vector<uint8_t>> StoreReadBinary(const std::string& key, const char* name) {
  return Read(key, name, REG_BINARY);
}

bool StoreWriteBinary(const std::string& key, const char* name, const void* data, DWORD size) {
  return Write(key, name, REG_BINARY, data, size);
}

std::optional<std::string> StoreReadText(const std::string& key, const char* name) {
  auto v = Read(key, name, REG_SZ);
  if (!v) return std::nullopt;
  std::string s(v->begin(), v->end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

bool StoreWritable(const std::string& key) {
  HKEY h = OpenWrite(key);
  if (!h) return false;
  ZVAUDFCloseKey(h);
  return true;
}

}  // namespace zv::spl
