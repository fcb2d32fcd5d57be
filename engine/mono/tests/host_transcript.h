// The engine's host calls recorded as the engine host's transcript (the
// file the stream reader takes), for tests and fuzz targets of the
// monochrome engine. A data call can be made to answer failure.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/immd_api.h"

namespace zvmono_test {

struct Transcript {
  std::vector<uint8_t> out{'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
  int fail = -1;  // index of a data call that answers failure
  int dataCalls = 0;
  void record(uint16_t kind, uint16_t sub, const void* data, uint32_t length, uint32_t flags) {
    for (uint32_t v : {uint32_t{kind}, uint32_t{sub}, length & 0xFFFF, length >> 16, flags & 0xFFFF, flags >> 16}) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
    if (flags & 1) out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }
  void note(uint16_t code, std::vector<int32_t> values) {
    std::vector<uint8_t> b;
    for (int32_t v : values)
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    record(0xFFFF, code, b.data(), static_cast<uint32_t>(b.size()), 1);
  }
  static int32_t callback(uint16_t kind, uint16_t band, void* bits, uint32_t length, void* user, int32_t*) {
    auto* t = static_cast<Transcript*>(user);
    t->record(kind, band, bits, length, bits ? 1 : 0);
    if (bits && t->dataCalls++ == t->fail) return IMMD_HOST_FAILURE;
    return 0;
  }
};

}  // namespace zvmono_test
