// Reads a fuzz input front to back as fixed-size values in the machine's byte
// order; past the end a value is zero (a partial value keeps the bytes left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz_input {

struct Reader {
  const uint8_t* p;
  size_t n;
  template <class T>
  T get() {
    T v{};
    const size_t k = n < sizeof(T) ? n : sizeof(T);
    if (k == 0) return v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

}  // namespace fuzz_input
