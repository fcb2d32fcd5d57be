// A decoder of zvoutf's compressed planes, written for the tests from the
// stream's description (not from the coder): it reads the row-length header
// and each row's bit stream token by token and rebuilds the plane's values
// (the reduced values t = b >> (8 - depth) for depths below 8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zvtest {

class PlaneBits {
 public:
  PlaneBits(const uint8_t* p, size_t bytes) : p_(p), bits_(bytes * 8) {}
  bool Bit(int& b) {
    if (at_ >= bits_) return false;
    b = (p_[at_ >> 3] >> (at_ & 7)) & 1;
    ++at_;
    return true;
  }
  // Counts leading one bits up to `max`, consuming the terminating zero.
  bool Ones(int max, int& count) {
    count = 0;
    int b;
    while (count < max) {
      if (!Bit(b)) return false;
      if (b == 0) return true;
      ++count;
    }
    return true;
  }
  bool Peek7Ones() const {
    if (at_ + 7 > bits_) return false;
    for (size_t i = 0; i < 7; ++i)
      if (!((p_[(at_ + i) >> 3] >> ((at_ + i) & 7)) & 1)) return false;
    return true;
  }
  void Skip(size_t n) { at_ += n; }

 private:
  const uint8_t* p_;
  size_t bits_;
  size_t at_ = 0;
};

struct DecodedPlane {
  std::vector<uint8_t> values;  // n rows of w values
  std::string error;            // empty when decoded
};

// Reads one difference code; false on a broken stream or the end mark.
inline bool ReadDifference(PlaneBits& in, int& v) {
  int b0, b1;
  if (!in.Bit(b0)) return false;
  if (b0 == 0) {  // 00 s or 01 m s
    if (!in.Bit(b1)) return false;
    int m = 0, s;
    if (b1 == 1 && !in.Bit(m)) return false;
    if (!in.Bit(s)) return false;
    const int k = b1;
    const int a = s ? (1 << k) + m : (2 << k) - 1 - m;
    v = s ? a : -a;
    return true;
  }
  if (!in.Bit(b1)) return false;
  int k;
  if (b1 == 0) {
    int b2;
    if (!in.Bit(b2)) return false;
    if (b2 == 1) {  // 101
      v = 0;
      return true;
    }
    k = 2;  // 100
  } else {
    int b2;
    if (!in.Bit(b2)) return false;
    if (b2 == 0) {
      k = 3;  // 110
    } else {
      int more;  // 111 then up to four more ones
      if (!in.Ones(4, more)) return false;
      if (more == 4) return false;  // 1111111: the end mark
      if (more == 3) {
        v = -128;  // 1111110
        return true;
      }
      k = 4 + more;
    }
  }
  int m = 0;
  for (int i = 0; i < k; ++i) {
    int b;
    if (!in.Bit(b)) return false;
    m |= b << i;
  }
  int s;
  if (!in.Bit(s)) return false;
  const int a = s ? (1 << k) + m : (2 << k) - 1 - m;
  v = s ? a : -a;
  return true;
}

// Decodes `n` rows of `w` values. `data` is the stream after the header,
// `capacity` the coder's capacity (it fixes where the filler stopped).
inline DecodedPlane DecodePlane(const uint8_t* header, const uint8_t* data, size_t dataBytes, uint32_t w, uint32_t n,
                                uint32_t capacity) {
  DecodedPlane out;
  out.values.assign(static_cast<size_t>(w) * n, 0);
  std::vector<uint8_t> zeros(w, 0);
  const size_t limit = capacity - (static_cast<size_t>(w) + 1) * 14 / 8;
  int mode = 2;
  int L = 255, P = 0;
  uint32_t f = 1, g = 1;
  size_t at = 0;
  auto fail = [&](const std::string& why, uint32_t row) {
    out.error = why + " in row " + std::to_string(row);
    return out;
  };
  for (uint32_t r = 0; r < n; ++r) {
    const uint32_t count = static_cast<uint32_t>(header[2 * r]) << 8 | header[2 * r + 1];
    if (at + count > dataBytes) return fail("row past the data", r);
    PlaneBits in(data + at, count);
    uint8_t* cur = out.values.data() + static_cast<size_t>(r) * w;
    const uint8_t* above = r == 0 ? zeros.data() : cur - w;
    auto predicted = [&](uint32_t i) -> int {
      if (r == 0) return i == 0 ? 0 : cur[i - 1];
      return i == 0 ? above[0] : (cur[i - 1] + above[i]) >> 1;
    };
    auto literal = [&](uint32_t i, int& x) {
      int d;
      if (!ReadDifference(in, d)) return false;
      x = (predicted(i) + d) & 0xFF;
      cur[i] = static_cast<uint8_t>(x);
      return true;
    };
    // A run length; true length when the code says "to the end of the row".
    auto length = [&](uint32_t j, uint32_t& u) {
      int k;
      if (!ReadDifference(in, k)) return false;
      if (k == -128) {
        u = w - j;
        return true;
      }
      u = 0;
      for (;;) {
        const uint32_t c = k == -128 ? 0 : (k >= 0 ? 2 * k + 1 : -2 * k);
        u += c;
        if (c != 255) break;
        if (!ReadDifference(in, k)) return false;
      }
      return j + u <= w && u > 0;
    };
    auto counted = [&](uint32_t u) {
      if (u == f)
        g = u;
      else
        f = u;
    };
    auto fill = [&](uint32_t j, uint32_t u, int v) {
      for (uint32_t i = 0; i < u; ++i) cur[j + i] = static_cast<uint8_t>(v);
    };
    uint32_t j = 0;
    while (j < w) {
      int ones;
      // Longest kind code is six ones and a zero (mode 4's literal run).
      if (!in.Ones(6, ones)) return fail("no kind code", r);
      enum { Copy, Second, Repeat, Single, Implied, LitRun, Bad } kind = Bad;
      if (mode == 2) {
        const int table[] = {Copy, Second, Repeat, Single, LitRun};
        if (ones <= 4) kind = static_cast<decltype(kind)>(table[ones]);
      } else if (mode == 3) {
        const int table[] = {LitRun, Single, Copy, Repeat, Second};
        if (ones <= 4) kind = static_cast<decltype(kind)>(table[ones]);
      } else {
        const int table[] = {Implied, Single, Copy, Repeat, Second, LitRun};
        if (ones <= 5) kind = static_cast<decltype(kind)>(table[ones]);
      }
      uint32_t u = 0;
      switch (kind) {
        case Copy: {
          if (!length(j, u)) return fail("bad copy length", r);
          for (uint32_t i = 0; i < u; ++i) cur[j + i] = above[j + i];
          const int end = cur[j + u - 1];
          if (end != L) {
            P = L;
            L = end;
          }
          j += u;
          break;
        }
        case Repeat:
          if (!length(j, u)) return fail("bad repeat length", r);
          fill(j, u, L);
          counted(u);
          j += u;
          break;
        case Second: {
          if (!length(j, u)) return fail("bad second-value length", r);
          fill(j, u, P);
          std::swap(L, P);
          mode = 2;
          counted(u);
          j += u;
          break;
        }
        case Single:
        case Implied: {
          int x;
          P = L;
          if (!literal(j, x)) return fail("bad literal", r);
          L = x;
          ++j;
          if (kind == Implied) {
            if (j + g > w) return fail("implied run past the row", r);
            fill(j, g, L);
            f = g;
            j += g;
          } else {
            mode = 4;
            if (j < w) {
              if (!length(j, u)) return fail("bad run after a literal", r);
              fill(j, u, L);
              counted(u);
              j += u;
            }
          }
          break;
        }
        case LitRun: {
          int x;
          P = L;
          if (!literal(j, x)) return fail("bad literal", r);
          int h = x;
          ++j;
          while (j < w) {
            if (in.Peek7Ones()) {
              in.Skip(7);
              break;
            }
            if (!literal(j, x)) return fail("bad literal", r);
            if (x != h) {
              P = h;
              h = x;
            }
            ++j;
          }
          L = h;
          mode = 3;
          if (j < w) {
            if (!length(j, u)) return fail("bad run after a literal run", r);
            fill(j, u, L);
            counted(u);
            j += u;
          }
          break;
        }
        default:
          return fail("unknown kind code", r);
      }
    }
    at += count;
    while ((at & 7) != 0 && at < limit) ++at;
  }
  return out;
}

}  // namespace zvtest
