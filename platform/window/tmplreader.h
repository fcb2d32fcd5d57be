// Reading the little-endian words and texts of an in-memory dialog
// template without ever reading past its length: a read that would run past
// the end gives 0 and clears `ok`, and every later read fails too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::dlg {

struct Reader {
  const uint8_t* p;
  size_t size;
  size_t pos = 0;
  bool ok = true;
  bool Need(size_t n) {
    if (!ok || n > size || pos > size - n) ok = false;
    return ok;
  }
  uint16_t u16() {
    if (!Need(2)) return 0;
    const uint16_t v = uint16_t(p[pos] | (p[pos + 1] << 8));
    pos += 2;
    return v;
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | (uint32_t(u16()) << 16);
  }
  uint8_t u8() {
    if (!Need(1)) return 0;
    return p[pos++];
  }
  std::u16string sz() {
    std::u16string s;
    for (;;) {
      const uint16_t c = u16();
      if (!ok || c == 0) return s;
      s.push_back(char16_t(c));
    }
  }
  // A name or an ordinal (0xFFFF then the number, kept as "#n" with the
  // number in *ord).
  std::u16string szOrOrd(uint16_t* ord = nullptr) {
    if (!Need(2)) return {};
    const uint16_t first = uint16_t(p[pos] | (p[pos + 1] << 8));
    if (first == 0xFFFF) {
      pos += 2;
      const uint16_t n = u16();
      if (ord) *ord = n;
      std::string d = "#" + std::to_string(n);
      return std::u16string(d.begin(), d.end());
    }
    return sz();
  }
  void Align4() { pos = (pos + 3) & ~size_t(3); }
};

}  // namespace zv::dlg
