// Colour-row coders: round trips through decoders written here from the code
// tables, and the worked examples bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/image_compress.h"
#include "engine/core/immd.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

// Checks the two row coders by decoding their output with a separate bit reader, and compares the
// bits of a few small rows with codes worked out by hand. Reader turns packed bits into residuals;
// DecodeMethod2 adds them to a prediction, while DecodeMethod4 passes each plane of each row to
// DecodeSegment, which expands run and literal codes. Plane state carries over from row to row, so
// rows must be decoded in order and one misread code spoils what follows. Rows supplies the
// pixels, and the last test checks which method chooseImageCompression picks.
constexpr int kTerm = 1000;

// Bits come from the low end of each byte upwards, and a field has its lowest bit first. No length
// is held, so the caller must supply a buffer that covers the codes.
struct Reader {
  const uint8_t* d;
  size_t pos = 0;  // bits
  int Bit() {
    const int b = (d[pos >> 3] >> (pos & 7)) & 1;
    ++pos;
    return b;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(Bit()) << i;
    return v;
  }
  void Align() { pos = (pos + 7) & ~size_t(7); }
  // A set top bit means the field is the value itself; a clear one means the field minus 2^k - 1.
  // For k = 2 the fields 2 and 3 stay as they are, while 0 and 1 become -3 and -2.
  int Signed(int k) {
    const int e = static_cast<int>(Bits(k));
    return (e >> (k - 1)) ? e : e - (1 << k) + 1;
  }
  // Code A: 00 zero, 01 one bit, then ones and a zero; seven ones -128.
  int A() {
    if (!Bit()) return Bit() ? Signed(1) : 0;
    int ones = 1;
    while (ones < 7 && Bit()) ++ones;
    if (ones == 7) return -128;
    return Signed(ones + 1);
  }
  // Code B: 00, 01, 100, 101 (zero), 110, 1110, 11110, 111110, 1111110
  // (-128), 1111111 (terminator).
  int B() {
    if (!Bit()) return Signed(Bit() ? 2 : 1);
    if (!Bit()) return Bit() ? 0 : Signed(3);
    if (!Bit()) return Signed(4);
    int ones = 3;
    while (ones < 7 && Bit()) ++ones;
    // The terminator lies outside the residual range of -128 to 127, so DecodeSegment can tell it
    // from data.
    if (ones == 7) return kTerm;
    if (ones == 6) return -128;
    return Signed(ones + 2);
  }
  int Ones(int max) {
    int n = 0;
    while (n < max && Bit()) ++n;
    return n;
  }
};

std::vector<uint8_t> DecodeMethod2(const std::vector<uint8_t>& in, int32_t length, int32_t rows) {
  std::vector<uint8_t> out(static_cast<size_t>(length) * rows * 4);
  Reader r{in.data()};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < length; ++x)
      for (int b = 0; b < 3; ++b) {
        const int left = x ? out[(y * length + x - 1) * 4 + b] : 0;
        // At the left edge of later rows left counts as 0, so 200 above predicts 100.
        // DecodeSegment differs there and predicts the full value above.
        const int pred = y ? (left + out[((y - 1) * length + x) * 4 + b]) >> 1 : left;
        out[(y * length + x) * 4 + b] = static_cast<uint8_t>(pred + r.A());
      }
  return out;
}

// State of one plane. B is the value that repeat runs write, A the different value held before it,
// m selects the prefix table, and R1 and R2 remember run lengths. The starting values are part of
// the format: with B at 255, a white first row needs no literal in plane 1.
struct Plane {
  int m = 2;
  int B = 255, A = 0;
  int R1 = 1, R2 = 1;
  void Update(int c) {
    if (c != B) {
      A = B;
      B = c;
    }
  }
  // R2 holds the latest length, and R1 takes a length that matches it. Runs of 5 and 5 set R2 and
  // then R1 to 5; a 7 after them changes R2 alone.
  void History(int L) {
    if (L == R2) {
      R1 = L;
    } else {
      R2 = L;
    }
  }
};

// Folds a residual into a run chunk so that small magnitudes give short runs: 0, -1, 1, -2 become
// 1, 2, 3, 4, and 127 becomes 255. The value -128 is left for 0.
int Chunk(int v) {
  const int r = v & 0xFF;
  return r == 128 ? 0 : r < 128 ? 2 * r + 1 : 2 * (256 - r);
}

// Chunks add up until one is below 255, so 300 is 255 and 45. The callers have at least one pixel
// left when they call, so a leading 0 still yields a run.
int Length(Reader& r, int remaining) {
  int c = Chunk(r.B());
  if (c == 0) return remaining;  // to the end of the row
  int total = c;
  while (c == 255) {
    c = Chunk(r.B());
    total += c;  // a 0 after 255: no more
  }
  return total;
}

// Must return void because ASSERT_LT does a plain return on failure; in that case r is left
// unaligned and the row unfinished.
void DecodeSegment(Reader& r, Plane& s, std::vector<int>& v, const std::vector<int>& up, bool first) {
  const int n = static_cast<int>(v.size());
  auto value = [&](int j, int res) {
    int pred;
    if (first) {
      pred = j ? v[j - 1] : 0;
    } else {
      pred = j ? (v[j - 1] + up[j]) >> 1 : up[0];
    }
    return (pred + res) & 0xFF;
  };
  auto repeat = [&](int& j, int L) {
    for (int k = 0; k < L && j < n; ++k) v[j++] = s.B;
  };
  int j = 0;
  while (j < n) {
    const int c = r.Ones(5);
    enum { kVert, kSwap, kRepeat, kSingle, kSingleR1, kGroup } t;
    // Each mode gives the shortest prefix to another operation: a lone 0 is a vertical run in mode
    // 2, a group in mode 3 and a literal with a remembered run in mode 4. Five ones are a code in
    // mode 4 alone, hence the asserts.
    if (s.m == 2) {
      t = c == 0 ? kVert : c == 1 ? kSwap : c == 2 ? kRepeat : c == 3 ? kSingle : kGroup;
      ASSERT_LT(c, 5);
    } else if (s.m == 3) {
      t = c == 0 ? kGroup : c == 1 ? kSingle : c == 2 ? kVert : c == 3 ? kRepeat : kSwap;
      ASSERT_LT(c, 5);
    } else {
      t = c == 0 ? kSingleR1 : c == 1 ? kSingle : c == 2 ? kVert : c == 3 ? kRepeat : c == 4 ? kSwap : kGroup;
    }
    switch (t) {
      case kVert: {
        const int L = Length(r, n - j);
        for (int k = 0; k < L; ++k, ++j) v[j] = up[j];
        // Just the last copied value enters the colour state; others passed over in the run are
        // not remembered. Mode and run history stay unchanged.
        s.Update(v[j - 1]);
        break;
      }
      case kRepeat: {
        const int L = Length(r, n - j);
        s.History(L);
        repeat(j, L);
        break;
      }
      case kSwap: {
        // Swapping before the run makes the earlier colour the repeat colour, so two alternating
        // colours need no literals.
        std::swap(s.A, s.B);
        s.m = 2;
        const int L = Length(r, n - j);
        s.History(L);
        repeat(j, L);
        break;
      }
      case kSingle:
      case kSingleR1: {
        s.m = 4;
        v[j] = value(j, r.B());
        s.Update(v[j]);
        ++j;
        // This length has no bits in the stream and can reach past the row, so the clamp in repeat
        // matters. With R1 = 5 and 3 pixels left, 3 are written, yet R2 becomes 5.
        if (t == kSingleR1) {
          const int L = s.R1;
          s.R2 = L;
          repeat(j, L);
        } else if (j < n) {
          const int L = Length(r, n - j);
          s.History(L);
          repeat(j, L);
        }
        break;
      }
      case kGroup: {
        v[j] = value(j, r.B());
        s.Update(v[j]);
        ++j;
        s.m = 3;
        bool term = false;
        // A group that fills the row has neither terminator nor run length after it, so reading on
        // would take bits of the next segment.
        while (j < n) {
          const int res = r.B();
          if (res == kTerm) {
            term = true;
            break;
          }
          v[j] = value(j, res);
          s.Update(v[j]);
          ++j;
        }
        if (term) {
          const int L = Length(r, n - j);
          s.History(L);
          repeat(j, L);
        }
        break;
      }
    }
  }
  r.Align();
}

std::vector<uint8_t> DecodeMethod4(const std::vector<uint8_t>& in, int32_t length, int32_t rows) {
  std::vector<uint8_t> out(static_cast<size_t>(length) * rows * 4);
  Reader r{in.data()};
  Plane s[3];
  std::vector<int> up[3], cur[3];
  for (auto& u : up) u.assign(length, 0);
  for (int y = 0; y < rows; ++y) {
    for (int p = 0; p < 3; ++p) {
      cur[p].assign(length, 0);
      DecodeSegment(r, s[p], cur[p], up[p], y == 0);
    }
    for (int x = 0; x < length; ++x) {
      const int g = cur[1][x];
      uint8_t* px = &out[(static_cast<size_t>(y) * length + x) * 4];
      // Planes 0 and 2 hold the difference from plane 1 plus 0x80, modulo 256, so the three planes
      // must be decoded before a pixel can be rebuilt.
      px[0] = static_cast<uint8_t>(cur[0][x] + g - 0x80);
      px[1] = static_cast<uint8_t>(g);
      px[2] = static_cast<uint8_t>(cur[2][x] + g - 0x80);
    }
    for (int p = 0; p < 3; ++p) up[p] = cur[p];
  }
  return out;
}

bool SameColours(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3 && a[i] != b[i]) return false;
  return true;
}

// Rows of a kind: 0 flat, 1 gradient, 2 noise, 3 photographic, 4 runs and
// repeats of earlier rows (vertical runs, swaps, long runs).
std::vector<uint8_t> Rows(int kind, int32_t length, int32_t rows, std::mt19937& rng) {
  std::vector<uint8_t> px(static_cast<size_t>(length) * rows * 4);
  int r = 120, g = 80, b = 200;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < length; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * length + x) * 4];
      switch (kind) {
        case 0: p[0] = 200, p[1] = 10, p[2] = 77; break;
        case 1: p[0] = static_cast<uint8_t>(x + y), p[1] = static_cast<uint8_t>(2 * x), p[2] = static_cast<uint8_t>(255 - x); break;
        case 2: p[0] = static_cast<uint8_t>(rng()), p[1] = static_cast<uint8_t>(rng()), p[2] = static_cast<uint8_t>(rng()); break;
        case 3:
          r = std::clamp(r + static_cast<int>(rng() % 7) - 3, 0, 255);
          g = std::clamp(g + static_cast<int>(rng() % 7) - 3, 0, 255);
          b = std::clamp(b + static_cast<int>(rng() % 9) - 4, 0, 255);
          p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
          break;
        default: {
          const int seg = (x / (1 + static_cast<int>(rng() % 300 == 0 ? 1 : (x % 97 + 1)))) % 4;
          static const uint8_t colours[4][3] = {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {40, 90, 160}};
          if (y > 0 && rng() % 3 == 0) {
            // The y test above comes first because row 0 has nothing to copy from.
            std::memcpy(p, p - static_cast<size_t>(length) * 4, 4);
          } else if (rng() % 40 == 0) {
            p[0] = static_cast<uint8_t>(rng()), p[1] = static_cast<uint8_t>(rng()), p[2] = static_cast<uint8_t>(rng());
          } else {
            p[0] = colours[seg][0], p[1] = colours[seg][1], p[2] = colours[seg][2];
          }
        }
      }
      p[3] = static_cast<uint8_t>(rng());  // ignored
    }
  return px;
}

TEST(ImmdCompression, RoundTripsThroughIndependentDecoders) {
  std::mt19937 rng(11);
  for (int kind = 0; kind < 5; ++kind)
    for (int32_t length : {1, 2, 3, 7, 255, 256, 300, 600})
      for (int32_t rows : {1, 2, 5}) {
        const std::vector<uint8_t> px = Rows(kind, length, rows, rng);
        // Eight bytes a pixel exceed the worst case of method 2: the longest code A word is 14
        // bits, so three channels take 42 of the 64 bits.
        const int32_t cap = length * rows * 8 + 64;
        std::vector<uint8_t> out(static_cast<size_t>(cap)), work(static_cast<size_t>(length) * 8);
        const int32_t n2 = compressRowsPredictive(px.data(), length, rows, out.data(), cap);
        ASSERT_GT(n2, 0);
        EXPECT_TRUE(SameColours(DecodeMethod2({out.begin(), out.begin() + n2}, length, rows), px))
            << "method 2 kind " << kind << " length " << length;
        const int32_t n4 = compressRowsCodec2(px.data(), length, rows, out.data(), cap, work.data());
        ASSERT_GT(n4, 0);
        std::vector<uint8_t> in(out.begin(), out.begin() + n4);
        in.resize(in.size() + 8, 0);
        EXPECT_TRUE(SameColours(DecodeMethod4(in, length, rows), px))
            << "method 4 kind " << kind << " length " << length << " rows " << rows;
      }
}

std::string BitString(const uint8_t* d, size_t bytes) {
  std::string s;
  for (size_t i = 0; i < bytes * 8; ++i) s += ((d[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
  return s;
}
std::string Padded(std::string s) {
  while (s.size() % 8) s += '0';
  return s;
}

TEST(ImmdCompression, WorkedExamples) {
  // Residual 0x80: 1111111 in code A, 1111110 in code B.
  EXPECT_EQ(kCodeA[0x80].length, 7);
  EXPECT_EQ(kCodeA[0x80].bits, 0x7F);
  EXPECT_EQ(kCodeB[0x80].length, 7);
  EXPECT_EQ(kCodeB[0x80].bits, 0x3F);
  const std::string zero = "1111110";  // the chunk 0
  std::vector<uint8_t> out(1024), work(8 * 50);
  // A first row of white pixels in method 4: plane 1 is one repeat run to
  // the row end; planes 0 and 2 a single literal 0x80 and a repeat run.
  std::vector<uint8_t> white(4 * 4, 0xFF);
  int32_t n = compressRowsCodec2(white.data(), 4, 1, out.data(), 256, work.data());
  // In plane 0 white is 0xFF - 0xFF + 0x80 = 0x80; predicted from 0 this is residual -128, which
  // has the same bits as the chunk 0. The 4 + 7 + 7 = 18 bits are padded to 24.
  const std::string p0 = Padded("1110" + zero + zero), p1 = Padded("110" + zero);
  EXPECT_EQ(BitString(out.data(), n), p0 + p1 + p0);
  // The same row again: plane 1 is one vertical run (mode 2) to the row end.
  std::vector<uint8_t> two(4 * 4 * 2, 0xFF);
  n = compressRowsCodec2(two.data(), 4, 2, out.data(), 256, work.data());
  const std::string bits = BitString(out.data(), n);
  const size_t row1 = 2 * p0.size() + p1.size();
  EXPECT_EQ(bits.substr(row1, 16), Padded("110" + zero));  // plane 0 is in mode 4 by now
  EXPECT_EQ(bits.substr(row1 + 16, 8), Padded("0" + zero));
  // A run of exactly 255 before the row end: the chunks 255 and 0.
  std::vector<uint8_t> run(4 * 300, 0xFF);
  // Plane 1 climbs from 155 at x = 255, which ends its white run after exactly 255 pixels.
  for (int x = 255; x < 300; ++x) run[4 * x + 1] = static_cast<uint8_t>(x - 100);
  std::vector<uint8_t> big(4096), bigWork(300 * 8);
  n = compressRowsCodec2(run.data(), 300, 1, big.data(), 4096, bigWork.data());
  ASSERT_GT(n, 0);
  // Plane 1 starts after plane 0's segment; find it by decoding plane 0.
  {
    Reader r{big.data()};
    Plane s;
    std::vector<int> v(300), up(300, 0);
    DecodeSegment(r, s, v, up, true);
    const std::string plane1 = BitString(big.data() + r.pos / 8, 8);
    // Chunk 255 is residual 127, coded as 111110 and seven ones, 13 bits.
    EXPECT_EQ(plane1.substr(0, 3 + 13 + 7), "110" + std::string("111110") + "1111111" + zero);
  }
  // Method 2: after the first pixel, 2 bits per byte.
  std::vector<uint8_t> same(4 * 50);
  for (int x = 0; x < 50; ++x) same[4 * x] = 9, same[4 * x + 1] = 200, same[4 * x + 2] = 0;
  n = compressRowsPredictive(same.data(), 50, 1, out.data(), 1024);
  // The residuals 9, 200 (that is, -56) and 0 take 8, 12 and 2 bits. With 294 bits for the other
  // 49 pixels that makes 316, or 40 bytes.
  const int first = kCodeA[9].length + kCodeA[200].length + kCodeA[0].length;
  EXPECT_EQ(n, (first + 49 * 3 * 2 + 7) / 8);
  // Capacity and degenerate input.
  EXPECT_EQ(compressRowsPredictive(same.data(), 50, 1, out.data(), 10), -1);
  // Coded as literals with runs to the row end, the planes would take 22, 22 and 24 bits, nine
  // bytes after padding. The -1 at capacity 10 therefore does not prove that the output is larger
  // than the buffer.
  EXPECT_EQ(compressRowsCodec2(same.data(), 50, 1, out.data(), 10, work.data()), -1);
  EXPECT_EQ(compressRowsCodec2(same.data(), 0, 1, out.data(), 256, work.data()), -1);
  EXPECT_EQ(compressRowsCodec2(same.data(), 5, 0, out.data(), 256, work.data()), 0);
  EXPECT_EQ(compressRowsPredictive(same.data(), 5, 0, out.data(), 256), 0);
}

// The chooser samples the middle rows: 39 rows are never sampled, 40 rows
// sample rows 19 and 20.
TEST(ImmdCompression, ChooserSamplesTheMiddleRows) {
  ImmdInitInfo info{};
  ImmdPageGeometry geom{99, 99, 50};
  ImmdEngine* e = CreateEngine(&info, &geom, &zvband::kBandKernels);
  ASSERT_EQ(IMMDNewPage(9, e), 0);
  std::mt19937 rng(3);
  // Builds noise rows and whitens either rows 19 and 20 or all the others. Flat middle rows must
  // give 4, and noisy ones 2 even though the remaining 38 rows are flat.
  auto choose = [&](int32_t rows, bool middleFlat) {
    std::vector<uint8_t> px = Rows(2, 64, rows, rng);
    for (int y = 0; y < rows; ++y) {
      const bool flat = (y == 19 || y == 20) == middleFlat;
      if (flat) std::fill(px.begin() + y * 256, px.begin() + (y + 1) * 256, 0xFF);
    }
    ImmdPaintContext& pc = e->page->ctx;
    pc.image = ImmdImageRecord{px.data(), 64, rows, 256, 24};
    const int32_t m = chooseImageCompression(&pc);
    // The record points into px, which is destroyed on return, so it must be cleared first.
    pc.image = ImmdImageRecord{};
    return m;
  };
  EXPECT_EQ(choose(39, true), 2);
  EXPECT_EQ(choose(40, true), 4);
  EXPECT_EQ(choose(40, false), 2);
  SetAllocationBudget(e, 0);
  EXPECT_EQ(choose(40, true), 2);  // no memory: method 2
  SetAllocationBudget(e, -1);
  IMMDEnd(e);
}

}  // namespace
