// The few settings-store values the hook reads and writes, through the
// common library's narrow store interface.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zv::spl {

std::optional<DWORD> StoreReadDword(const std::string& key, const char* name);
bool StoreWriteDword(const std::string& key, const char* name, DWORD value);
std::optional<std::vector<uint8_t>> StoreReadBinary(const std::string& key, const char* name);
bool StoreWriteBinary(const std::string& key, const char* name, const void* data, DWORD size);
std::optional<std::string> StoreReadText(const std::string& key, const char* name);

// Several values of one key read in one open of the store (each open maps the
// store's path, checks its folders and reads the whole file). A value is
// taken as the single reads above take it: of the asked type and at most
// 4096 bytes.
class StoreReading {
 public:
  StoreReading(const std::string& key, std::initializer_list<const char*> names);
  std::optional<DWORD> Dword(const char* name) const;
  std::optional<std::string> Text(const char* name) const;

 private:
  struct Value {
    std::string name;
    DWORD type;
    std::vector<uint8_t> bytes;
  };
  const Value* Find(const char* name, DWORD type) const;
  std::vector<Value> values_;
};

// One open of the store for writing at `key` (made when missing), closed
// with the object or by Close(); the values read and written through it.
class StoreWriting {
 public:
  explicit StoreWriting(const std::string& key);
  ~StoreWriting();
  StoreWriting(const StoreWriting&) = delete;
  StoreWriting& operator=(const StoreWriting&) = delete;
  // False when the store cannot be opened for writing at the key.
  bool ok() const { return key_ != nullptr; }
  std::optional<std::vector<uint8_t>> Binary(const char* name) const;
  bool WriteBinary(const char* name, const void* data, DWORD size);
  // Closes the open (writing the changes); true when it was open and closed.
  bool Close();

 private:
  HKEY key_ = nullptr;
};

inline constexpr char kDebugKey[] = "SOFTWARE\\WOW6432Node\\ZAVRO\\PRINTER\\ZVCLUE";

}  // namespace zv::spl
