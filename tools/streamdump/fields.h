// The byte fields of what the reader takes (transcript records are
// little-endian, band code big-endian) and the failure its checks report:
// the message into `error` when given, false back.
#pragma once

#include <cstdint>
#include <string>

namespace streamdump {

inline uint32_t LE16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t LE32(const uint8_t* p) { return LE16(p) | (LE16(p + 2) << 16); }
inline uint32_t BE16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t BE32(const uint8_t* p) { return (BE16(p) << 16) | BE16(p + 2); }

inline bool Fail(std::string* error, const std::string& m) {
  if (error) *error = m;
  return false;
}

}  // namespace streamdump
