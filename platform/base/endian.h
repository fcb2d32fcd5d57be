// Byte-order helpers for binary records.
//
// zv::le / zv::be read and write fixed-width integers at a byte offset of a
// buffer, independent of host byte order and alignment. The caller is
// responsible for the offset being inside the buffer; where the data comes from
// outside, use zv::ByteReader / zv::ByteWriter, which check every access against
// the span they cover and report an overrun instead of touching memory past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zv {

namespace le {
inline uint8_t get8(const void* base, size_t off = 0) { return static_cast<const uint8_t*>(base)[off]; }
inline uint16_t get16(const void* base, size_t off = 0) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + off;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get32(const void* base, size_t off = 0) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + off;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t get64(const void* base, size_t off = 0) {
  return static_cast<uint64_t>(get32(base, off)) | (static_cast<uint64_t>(get32(base, off + 4)) << 32);
}
inline int16_t geti16(const void* base, size_t off = 0) { return static_cast<int16_t>(get16(base, off)); }
inline int32_t geti32(const void* base, size_t off = 0) { return static_cast<int32_t>(get32(base, off)); }
inline int64_t geti64(const void* base, size_t off = 0) { return static_cast<int64_t>(get64(base, off)); }

inline void put8(void* base, size_t off, uint8_t v) { static_cast<uint8_t*>(base)[off] = v; }
inline void put16(void* base, size_t off, uint16_t v) {
  uint8_t* p = static_cast<uint8_t*>(base) + off;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(void* base, size_t off, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(base) + off;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(void* base, size_t off, uint64_t v) {
  put32(base, off, static_cast<uint32_t>(v));
  put32(base, off + 4, static_cast<uint32_t>(v >> 32));
}
}  // namespace le

namespace be {
inline uint8_t get8(const void* base, size_t off = 0) { return static_cast<const uint8_t*>(base)[off]; }
inline uint16_t get16(const void* base, size_t off = 0) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + off;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t get32(const void* base, size_t off = 0) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + off;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t get64(const void* base, size_t off = 0) {
  return (static_cast<uint64_t>(get32(base, off)) << 32) | static_cast<uint64_t>(get32(base, off + 4));
}
inline int16_t geti16(const void* base, size_t off = 0) { return static_cast<int16_t>(get16(base, off)); }
inline int32_t geti32(const void* base, size_t off = 0) { return static_cast<int32_t>(get32(base, off)); }
inline int64_t geti64(const void* base, size_t off = 0) { return static_cast<int64_t>(get64(base, off)); }

inline void put8(void* base, size_t off, uint8_t v) { static_cast<uint8_t*>(base)[off] = v; }
inline void put16(void* base, size_t off, uint16_t v) {
  uint8_t* p = static_cast<uint8_t*>(base) + off;
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void put32(void* base, size_t off, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(base) + off;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
inline void put64(void* base, size_t off, uint64_t v) {
  put32(base, off, static_cast<uint32_t>(v >> 32));
  put32(base, off + 4, static_cast<uint32_t>(v));
}
}  // namespace be

// True when [off, off + len) lies inside a buffer of `size` bytes, without
// overflowing on huge offsets.
constexpr bool InBounds(size_t size, size_t off, size_t len) { return off <= size && len <= size - off; }

// Sequential and random-access reads over a byte span. Every read is checked:
// a read that would pass the end returns zero (or false), leaves the position
// where it was and sets the overrun flag, which stays set.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), n_(size) {}
  explicit ByteReader(std::span<const uint8_t> s) : p_(s.data()), n_(s.size()) {}

  size_t size() const { return n_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return n_ - pos_; }
  bool overrun() const { return overrun_; }
  bool ok() const { return !overrun_; }
  const uint8_t* data() const { return p_; }

  bool seek(size_t off) {
    if (off > n_) return fail();
    pos_ = off;
    return true;
  }
  bool skip(size_t len) {
    if (!InBounds(n_, pos_, len)) return fail();
    pos_ += len;
    return true;
  }
  bool has(size_t len) const { return InBounds(n_, pos_, len); }

  uint8_t u8() { return take<uint8_t>(1, [](const uint8_t* q) { return q[0]; }); }
  uint16_t u16le() { return take<uint16_t>(2, [](const uint8_t* q) { return le::get16(q); }); }
  uint32_t u32le() { return take<uint32_t>(4, [](const uint8_t* q) { return le::get32(q); }); }
  uint64_t u64le() { return take<uint64_t>(8, [](const uint8_t* q) { return le::get64(q); }); }
  uint16_t u16be() { return take<uint16_t>(2, [](const uint8_t* q) { return be::get16(q); }); }
  uint32_t u32be() { return take<uint32_t>(4, [](const uint8_t* q) { return be::get32(q); }); }
  uint64_t u64be() { return take<uint64_t>(8, [](const uint8_t* q) { return be::get64(q); }); }
  int16_t i16le() { return static_cast<int16_t>(u16le()); }
  int32_t i32le() { return static_cast<int32_t>(u32le()); }
  int16_t i16be() { return static_cast<int16_t>(u16be()); }
  int32_t i32be() { return static_cast<int32_t>(u32be()); }

  // Copies len bytes to out; on overrun copies nothing.
  bool bytes(void* out, size_t len) {
    if (!InBounds(n_, pos_, len)) return fail();
    if (len) std::memcpy(out, p_ + pos_, len);
    pos_ += len;
    return true;
  }
  // A view of the next len bytes (empty span and overrun when they are not there).
  std::span<const uint8_t> view(size_t len) {
    if (!InBounds(n_, pos_, len)) {
      fail();
      return {};
    }
    std::span<const uint8_t> s(p_ + pos_, len);
    pos_ += len;
    return s;
  }

  // Random access at an absolute offset; the position does not move.
  bool check(size_t off, size_t len) {
    if (InBounds(n_, off, len)) return true;
    return fail();
  }
  uint8_t at8(size_t off) { return check(off, 1) ? p_[off] : 0; }
  uint16_t at16le(size_t off) { return check(off, 2) ? le::get16(p_, off) : 0; }
  uint32_t at32le(size_t off) { return check(off, 4) ? le::get32(p_, off) : 0; }
  uint64_t at64le(size_t off) { return check(off, 8) ? le::get64(p_, off) : 0; }
  uint16_t at16be(size_t off) { return check(off, 2) ? be::get16(p_, off) : 0; }
  uint32_t at32be(size_t off) { return check(off, 4) ? be::get32(p_, off) : 0; }

 private:
  template <class T, class F>
  T take(size_t len, F f) {
    if (!InBounds(n_, pos_, len)) {
      fail();
      return T{};
    }
    T v = f(p_ + pos_);
    pos_ += len;
    return v;
  }
  bool fail() {
    overrun_ = true;
    return false;
  }
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// Sequential and random-access writes into a fixed byte span, checked the same
// way: a write that would pass the end writes nothing and sets the overrun flag.
class ByteWriter {
 public:
  ByteWriter(void* data, size_t size) : p_(static_cast<uint8_t*>(data)), n_(size) {}
  explicit ByteWriter(std::span<uint8_t> s) : p_(s.data()), n_(s.size()) {}

  size_t size() const { return n_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return n_ - pos_; }
  bool overrun() const { return overrun_; }
  bool ok() const { return !overrun_; }

  bool seek(size_t off) {
    if (off > n_) return fail();
    pos_ = off;
    return true;
  }
  bool u8(uint8_t v) { return put(1, [&](uint8_t* q) { q[0] = v; }); }
  bool u16le(uint16_t v) { return put(2, [&](uint8_t* q) { le::put16(q, 0, v); }); }
  bool u32le(uint32_t v) { return put(4, [&](uint8_t* q) { le::put32(q, 0, v); }); }
  bool u64le(uint64_t v) { return put(8, [&](uint8_t* q) { le::put64(q, 0, v); }); }
  bool u16be(uint16_t v) { return put(2, [&](uint8_t* q) { be::put16(q, 0, v); }); }
  bool u32be(uint32_t v) { return put(4, [&](uint8_t* q) { be::put32(q, 0, v); }); }
  bool u64be(uint64_t v) { return put(8, [&](uint8_t* q) { be::put64(q, 0, v); }); }
  bool bytes(const void* src, size_t len) {
    return put(len, [&](uint8_t* q) {
      if (len) std::memcpy(q, src, len);
    });
  }
  bool fill(uint8_t v, size_t len) {
    return put(len, [&](uint8_t* q) {
      if (len) std::memset(q, v, len);
    });
  }

  bool check(size_t off, size_t len) {
    if (InBounds(n_, off, len)) return true;
    return fail();
  }
  bool at8(size_t off, uint8_t v) { return check(off, 1) && (p_[off] = v, true); }
  bool at16le(size_t off, uint16_t v) { return check(off, 2) && (le::put16(p_, off, v), true); }
  bool at32le(size_t off, uint32_t v) { return check(off, 4) && (le::put32(p_, off, v), true); }
  bool at64le(size_t off, uint64_t v) { return check(off, 8) && (le::put64(p_, off, v), true); }
  bool at16be(size_t off, uint16_t v) { return check(off, 2) && (be::put16(p_, off, v), true); }
  bool at32be(size_t off, uint32_t v) { return check(off, 4) && (be::put32(p_, off, v), true); }

 private:
  template <class F>
  bool put(size_t len, F f) {
    if (!InBounds(n_, pos_, len)) return fail();
    f(p_ + pos_);
    pos_ += len;
    return true;
  }
  bool fail() {
    overrun_ = true;
    return false;
  }
  uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// Appending writer over a growable byte vector (building records and streams).
class ByteBuffer {
 public:
  std::vector<uint8_t>& bytes() { return b_; }
  const std::vector<uint8_t>& bytes() const { return b_; }
  size_t size() const { return b_.size(); }
  void u8(uint8_t v) { b_.push_back(v); }
  void u16le(uint16_t v) { grow(2, [&](uint8_t* q) { le::put16(q, 0, v); }); }
  void u32le(uint32_t v) { grow(4, [&](uint8_t* q) { le::put32(q, 0, v); }); }
  void u64le(uint64_t v) { grow(8, [&](uint8_t* q) { le::put64(q, 0, v); }); }
  void u16be(uint16_t v) { grow(2, [&](uint8_t* q) { be::put16(q, 0, v); }); }
  void u32be(uint32_t v) { grow(4, [&](uint8_t* q) { be::put32(q, 0, v); }); }
  void u64be(uint64_t v) { grow(8, [&](uint8_t* q) { be::put64(q, 0, v); }); }
  void append(const void* src, size_t len) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    b_.insert(b_.end(), s, s + len);
  }
  void fill(uint8_t v, size_t len) { b_.insert(b_.end(), len, v); }

 private:
  template <class F>
  void grow(size_t len, F f) {
    size_t at = b_.size();
    b_.resize(at + len);
    f(b_.data() + at);
  }
  std::vector<uint8_t> b_;
};

}  // namespace zv
