// A band sink for tests: records every host call and can fail chosen calls.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/immd_api.h"

namespace zvmono_test {

struct HostCall {
  uint16_t id;
  bool announce;
  uint32_t length;
  std::vector<uint8_t> bytes;
};

struct HostRecord {
  std::vector<HostCall> calls;
  std::set<size_t> failCalls;  // indexes of calls that answer failure

  static int32_t callback(uint16_t kind, uint16_t band, void* bits, uint32_t length, void* user, int32_t*) {
    auto* self = static_cast<HostRecord*>(user);
    if (kind != 0) return IMMD_HOST_FAILURE;
    HostCall c{band, bits == nullptr, length, {}};
    if (bits) c.bytes.assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + length);
    size_t index = self->calls.size();
    self->calls.push_back(std::move(c));
    return self->failCalls.count(index) ? IMMD_HOST_FAILURE : 0;
  }

  // Data bytes of every section joined, after checking that each section's
  // data calls add up to its announce and end with the byte sum.
  std::vector<std::vector<uint8_t>> sections(bool* ok) const {
    std::vector<std::vector<uint8_t>> out;
    *ok = true;
    size_t i = 0;
    while (i < calls.size()) {
      if (!calls[i].announce) {
        *ok = false;
        return out;
      }
      uint32_t want = calls[i].length, got = 0;
      std::vector<uint8_t> s;
      ++i;
      while (got < want && i < calls.size() && !calls[i].announce) {
        if (calls[i].length > 2052) *ok = false;
        s.insert(s.end(), calls[i].bytes.begin(), calls[i].bytes.end());
        got += calls[i].length;
        ++i;
      }
      if (got != want || s.size() < 4) {
        *ok = false;
        return out;
      }
      uint32_t sum = 0;
      for (size_t k = 0; k + 4 < s.size(); ++k) sum += s[k];
      size_t n = s.size();
      uint32_t stored = (uint32_t(s[n - 4]) << 24) | (uint32_t(s[n - 3]) << 16) | (uint32_t(s[n - 2]) << 8) | s[n - 1];
      if (sum != stored) *ok = false;
      s.resize(n - 4);
      out.push_back(std::move(s));
    }
    return out;
  }
};

}  // namespace zvmono_test
