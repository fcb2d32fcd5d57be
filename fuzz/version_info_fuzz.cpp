// Version blocks from any bytes: the lookups the programs make, over the
// block's own length and over the bytes given. Invariant: a value found lies
// inside the block.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/module/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> block(data, data + size);  // an exact-size copy for the sanitizers
  for (const char16_t* path : {u"\\", u"\\StringFileInfo\\000004e4\\ProductVersion",
                               u"\\StringFileInfo\\000004e4\\LegalCopyright", u"\\VarFileInfo\\Translation"}) {
    const void* v = nullptr;
    UINT len = 0;
    if (zv::QueryVersionValue(block.data(), block.size(), path, &v, &len)) {
      const auto* p = static_cast<const uint8_t*>(v);
      if (p < block.data() || p + len > block.data() + block.size()) std::abort();
    }
  }
  return 0;
}
