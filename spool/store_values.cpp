/*
 * Reads and writes typed values under HKEY_LOCAL_MACHINE through the ZVAUDF calls. The free
 * functions open the key, handle one value and close the key again, while StoreReading and
 * StoreWriting spread a single open over several values. Reads end in Query, which applies the
 * type and size limits, and the raw bytes are then turned into a number or text. Failures come
 * back as nullopt or false, with no reason given.
 */
#include "spool/store_values.h"

#include "common/audf.h"

namespace zv::spl {

namespace {
HKEY OpenRead(const std::string& key) {
  HKEY h = nullptr;
  if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ, &h) != 0) return nullptr;
  return h;
}
// Unlike OpenRead, this makes a missing key, so even a write that then fails can leave a new key
// behind.
HKEY OpenWrite(const std::string& key) {
  HKEY h = nullptr;
  if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &h, nullptr) != 0) return nullptr;
  return h;
}
// The value of an open key when it has the type (any type: 0) and at most
// 4096 bytes; its type goes to *typeOut.
std::optional<std::vector<uint8_t>> Query(HKEY h, const char* name, DWORD wantType, DWORD* typeOut = nullptr) {
  DWORD type = 0, size = 0;
  std::optional<std::vector<uint8_t>> out;
  // The first call only asks for type and size, so a value of the wrong type or over 4096 bytes is
  // turned down before a buffer is made.
  if (ZVAUDFQueryValueEx(h, name, nullptr, &type, nullptr, &size) == 0 && (wantType == 0 || type == wantType) &&
      size <= 4096) {
    std::vector<uint8_t> buf(size);
    if (ZVAUDFQueryValueEx(h, name, nullptr, &type, buf.data(), &size) == 0) {
      buf.resize(size);
      out = std::move(buf);
      if (typeOut) *typeOut = type;
    }
  }
  return out;
}
std::optional<std::vector<uint8_t>> Read(const std::string& key, const char* name, DWORD wantType) {
  HKEY h = OpenRead(key);
  if (!h) return std::nullopt;
  std::optional<std::vector<uint8_t>> out = Query(h, name, wantType);
  ZVAUDFCloseKey(h);
  return out;
}
std::optional<DWORD> AsDword(const std::vector<uint8_t>& v) {
  if (v.size() != 4) return std::nullopt;
  // Lowest byte first: 00 02 00 00 gives 2 << 8 = 512. The top byte is widened to DWORD before its
  // shift, as 0x80 or more would not fit a signed int.
  return static_cast<DWORD>(v[0] | (v[1] << 8) | (v[2] << 16) | (static_cast<DWORD>(v[3]) << 24));
}
std::string AsText(const std::vector<uint8_t>& v) {
  std::string s(v.begin(), v.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}
bool Write(const std::string& key, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY h = OpenWrite(key);
  if (!h) return false;
  bool ok = ZVAUDFSetValueEx(h, name, 0, type, static_cast<const BYTE*>(data), size) == 0;
  // The close stands left of && so that it runs even when the set failed; a failed close also
  // makes the write fail.
  return ZVAUDFCloseKey(h) == 0 && ok;
}
}  // namespace

std::optional<DWORD> StoreReadDword(const std::string& key, const char* name) {
  auto v = Read(key, name, REG_DWORD);
  if (!v) return std::nullopt;
  return AsDword(*v);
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
  return AsText(*v);
}

StoreReading::StoreReading(const std::string& key, std::initializer_list<const char*> names) {
  HKEY h = OpenRead(key);
  if (!h) return;
  for (const char* name : names) {
    DWORD type = 0;
    // Type 0 takes any type, because the wanted one is known only when Dword or Text asks; names
    // that cannot be read are left out.
    if (auto v = Query(h, name, 0, &type)) values_.push_back(Value{name, type, std::move(*v)});
  }
  ZVAUDFCloseKey(h);
}

const StoreReading::Value* StoreReading::Find(const char* name, DWORD type) const {
  // The first entry of that name decides: with another type the answer is nullptr, the same as for
  // a missing value.
  for (const Value& v : values_)
    if (v.name == name) return v.type == type ? &v : nullptr;
  return nullptr;
}

std::optional<DWORD> StoreReading::Dword(const char* name) const {
  const Value* v = Find(name, REG_DWORD);
  if (!v) return std::nullopt;
  return AsDword(v->bytes);
}

std::optional<std::string> StoreReading::Text(const char* name) const {
  const Value* v = Find(name, REG_SZ);
  if (!v) return std::nullopt;
  return AsText(v->bytes);
}

StoreWriting::StoreWriting(const std::string& key) : key_(OpenWrite(key)) {}

// The result of the close is lost here, so a caller that must know whether it succeeded calls
// Close() first.
StoreWriting::~StoreWriting() { Close(); }

std::optional<std::vector<uint8_t>> StoreWriting::Binary(const char* name) const {
  if (!key_) return std::nullopt;
  return Query(key_, name, REG_BINARY);
}

bool StoreWriting::WriteBinary(const char* name, const void* data, DWORD size) {
  return key_ && ZVAUDFSetValueEx(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) == 0;
}

bool StoreWriting::Close() {
  if (!key_) return false;
  HKEY h = key_;
  // Cleared before the close, so the destructor or a second Close() cannot close the handle twice;
  // that second call returns false.
  key_ = nullptr;
  return ZVAUDFCloseKey(h) == 0;
}

}  // namespace zv::spl
