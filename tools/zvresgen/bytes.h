// A growing little-endian byte buffer for the generated resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvresgen {

class Bytes {
 public:
  std::vector<uint8_t> v;

  size_t size() const { return v.size(); }
  void u8(unsigned x) { v.push_back(static_cast<uint8_t>(x)); }
  void u16(unsigned x) {
    u8(x & 0xFF);
    u8((x >> 8) & 0xFF);
  }
  void u32(uint32_t x) {
    u16(x & 0xFFFF);
    u16(x >> 16);
  }
  void str(const std::string& s) { v.insert(v.end(), s.begin(), s.end()); }
  // UTF-16 of an ASCII text, with its terminating zero.
  void wstr(const std::string& s) {
    for (unsigned char c : s) u16(c);
    u16(0);
  }
  void zeros(size_t n) { v.insert(v.end(), n, 0); }
  void align(size_t a) {
    while (v.size() % a) u8(0);
  }
  void put16(size_t at, unsigned x) {
    v.at(at) = static_cast<uint8_t>(x & 0xFF);
    v.at(at + 1) = static_cast<uint8_t>((x >> 8) & 0xFF);
  }
  void put32(size_t at, uint32_t x) {
    put16(at, x & 0xFFFF);
    put16(at + 2, x >> 16);
  }
};

}  // namespace zvresgen
