// The registry's file reader over arbitrary bytes (a damaged registry file).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registry/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::reg::ParseHiveText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
