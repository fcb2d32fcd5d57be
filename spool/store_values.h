// The few settings-store values the hook reads and writes, through the
// common library's narrow store interface.
#pragma once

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
// True when the store can be opened for writing at `key`.
bool StoreWritable(const std::string& key);

inline constexpr char kDebugKey[] = "SOFTWARE\\WOW6432Node\\ZAVRO\\PRINTER\\ZVCLUE";

}  // namespace zv::spl
