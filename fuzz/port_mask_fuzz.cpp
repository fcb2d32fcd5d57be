// Fuzzes the masking of dump-port. Invariant: after each PASSWORD=", AUID="
// or TITLE=" of the output come "***" and then a quote or the line's end,
// and nothing else of the line is changed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/zvhost/port_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string out = zvhost::MaskPortSecrets(line);
  for (const char* key : {" PASSWORD=\"", " AUID=\"", " TITLE=\""}) {
    const std::string k(key);
    for (size_t at = out.find(k); at != std::string::npos; at = out.find(k, at + 1)) {
      const size_t v = at + k.size();
      if (out.compare(v, 3, "***") != 0) std::abort();
      if (v + 3 != out.size() && out[v + 3] != '"') std::abort();
    }
  }
  if (line.find('"') == std::string::npos && out != line) std::abort();
  return 0;
}
