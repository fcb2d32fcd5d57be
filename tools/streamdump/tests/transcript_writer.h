// Writes an engine's host calls as the engine host's transcript records (the
// file the band code reader takes), for the reader's tests: a record of a
// call, a note of the host, and the host callback that records each call.
#pragma once

#include <cstdint>
#include <vector>

namespace streamdump_test {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Record(Bytes& b, uint16_t kind, uint16_t sub, const void* data, uint32_t length, uint32_t flags) {
  Put32(b, kind | (uint32_t{sub} << 16));
  Put32(b, length);
  Put32(b, flags);
  if (flags & 1) b.insert(b.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}
inline void Note(Bytes& b, uint16_t code, std::vector<int32_t> v) {
  Bytes d;
  for (int32_t x : v) Put32(d, static_cast<uint32_t>(x));
  Record(b, 0xFFFF, code, d.data(), static_cast<uint32_t>(d.size()), 1);
}
// The host callback: `user` is the transcript's Bytes.
inline int32_t Callback(uint16_t kind, uint16_t sub, void* data, uint32_t length, void* user, int32_t*) {
  Record(*static_cast<Bytes*>(user), kind, sub, data, length, data ? 1 : 0);
  return 0;
}

}  // namespace streamdump_test
