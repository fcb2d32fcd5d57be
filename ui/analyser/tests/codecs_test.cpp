// The compressed forms of image data: the difference codes, the decoders on
// hand-made vectors, bad data, and round trips of the two page-image
// encoders, also through a second decoder written here from the format
// description alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ui/analyser/codecs.h"

namespace zv::analyser {
namespace {

// Bits in sending order ("0110 1..."; spaces ignored) packed LSB first.
struct Bits {
  std::vector<uint8_t> bytes;
  size_t count = 0;
  Bits& Add(const std::string& s) {
    for (char c : s) {
      if (c != '0' && c != '1') continue;
      if (count % 8 == 0) bytes.push_back(0);
      if (c == '1') bytes.back() = static_cast<uint8_t>(bytes.back() | (1u << (count % 8)));
      ++count;
    }
    return *this;
  }
  // n bits of v, least significant first.
  Bits& Number(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Add((v >> i) & 1 ? "1" : "0");
    return *this;
  }
  Bits& Word(const DiffCodeWord& w) { return Number(w.bits, w.length); }
  Bits& Align() {
    count = (count + 7) / 8 * 8;
    return *this;
  }
};

std::string WordText(const DiffCodeWord& w) {
  std::string s;
  for (int i = 0; i < w.length; ++i) s += (w.bits >> i) & 1 ? '1' : '0';
  return s;
}

TEST(DiffCodes, WordsAndCompleteness) {
  const DiffCodeWord* a = DiffCodeATable();
  const DiffCodeWord* b = DiffCodeBTable();
  const struct {
    const DiffCodeWord* table;
    int difference;
    const char* word;
  } cases[] = {
      {a, 0, "00"},    {a, 1, "01"},    {a, -1, "100"},   {a, 2, "1010"}, {a, -2, "10110"},
      {a, 3, "10111"}, {a, -128, "111111111111"},          {b, 0, "00"},   {b, 1, "010"},
      {b, -1, "011"},  {b, 2, "1000"},  {b, -128, "111111111111"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WordText(c.table[static_cast<uint8_t>(c.difference)]), c.word)
        << (c.table == a ? "A " : "B ") << c.difference;
  // Both codes are complete: their words fill the code space exactly.
  for (const DiffCodeWord* t : {a, b}) {
    uint32_t space = 0;
    for (int v = 0; v < 256; ++v) {
      ASSERT_GE(t[v].length, 2);
      ASSERT_LE(t[v].length, 12);
      space += 1u << (12 - t[v].length);
    }
    EXPECT_EQ(space, 4096u);
  }
  // The table for the encoders holds the same words.
  DiffCodeWord built[256];
  BuildDiffCodeATable(built);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(built[v].bits, a[v].bits) << v;
    EXPECT_EQ(built[v].length, a[v].length) << v;
  }
}

TEST(Codecs, RepeatCoding) {
  const struct {
    std::vector<uint8_t> in, out;
  } cases[] = {
      {{7, 7, 0, 5}, {7, 7, 5}},
      {{7, 7, 2, 7}, {7, 7, 7, 7, 7}},
      {{7, 7, 0, 7, 7, 1}, {7, 7, 7, 7, 7}},  // the byte after a count is literal
      {{1, 2, 2, 3, 4}, {1, 2, 2, 2, 2, 2, 4}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(16, 0xEE);
    const size_t n = DecodeRepeatBytes(c.in.data(), c.in.size(), out.data(), out.size());
    out.resize(n);
    EXPECT_EQ(out, c.out);
  }
  // Writing stops at the output size.
  const uint8_t many[] = {9, 9, 200};
  uint8_t small[5];
  EXPECT_EQ(DecodeRepeatBytes(many, 3, small, 5), 5u);
}

TEST(Codecs, Type5) {
  // Row 1: a literal 5, then a copy from one back with a long length of 0
  // (to the end of the row). Row 2: a skip of a long length 0 keeps row 1.
  Bits in;
  in.Add("01").Number(5, 8).Add("110").Add("1110").Number(0, 7);
  in.Add("10").Add("1110").Number(0, 7);
  Bytes out;
  ASSERT_EQ(DecodeCompType5(in.bytes.data(), in.bytes.size(), 8, 2, 8, out), 16u);
  EXPECT_EQ(out, Bytes(16, 5));

  // Seventeen new literals, then cache entries 0 and 1: the 17th literal
  // replaced entry 0.
  Bits lit;
  for (int i = 0; i < 17; ++i) lit.Add("01").Number(100 + i, 8);
  lit.Add("00").Number(0, 4).Add("00").Number(1, 4);
  ASSERT_EQ(DecodeCompType5(lit.bytes.data(), lit.bytes.size(), 19, 1, 8, out), 19u);
  EXPECT_EQ(out[16], 116);
  EXPECT_EQ(out[17], 116);
  EXPECT_EQ(out[18], 101);

  // Lengths 2 to 7 with a copy from two back repeat a pattern of two.
  Bits copy;
  copy.Add("01").Number(1, 8).Add("01").Number(2, 8).Add("1110").Add("111111");  // 7 from 2 back
  ASSERT_EQ(DecodeCompType5(copy.bytes.data(), copy.bytes.size(), 9, 1, 8, out), 9u);
  EXPECT_EQ(out, (Bytes{1, 2, 1, 2, 1, 2, 1, 2, 1}));

  // Row lengths of the depths; another depth is refused.
  EXPECT_EQ(DecodeCompType5(nullptr, 0, 9, 2, 1, out), 4u);
  EXPECT_EQ(DecodeCompType5(nullptr, 0, 9, 2, 4, out), 10u);
  EXPECT_EQ(DecodeCompType5(nullptr, 0, 9, 2, 2, out), 0u);
  // A copy from before the row's start is bad data.
  Bits early;
  early.Add("01").Number(1, 8).Add("1111").Add("0");  // 3 back at column 1
  EXPECT_EQ(DecodeCompType5(early.bytes.data(), early.bytes.size(), 4, 1, 8, out), 0u);
}

// The reference encoder of type 5: per row, runs equal to the row above as
// skips, runs equal to the byte 1 or 2 back as copies, then cached and new
// literals; lengths by the length code (long lengths for 8 and more).
Bits RefEncode5(const Bytes& px, int w, int h) {
  Bits b;
  const auto length = [&b](int64_t n, int64_t left) {
    if (n == left && n > 200) {
      b.Add("1110").Number(0, 7);  // to the end of the row (shorter ones as counts)
      return;
    }
    switch (n) {
      case 1: b.Add("0"); return;
      case 2: b.Add("10"); return;
      case 3: b.Add("1100"); return;
      case 4: b.Add("1101"); return;
      case 5: b.Add("11110"); return;
      case 6: b.Add("111110"); return;
      case 7: b.Add("111111"); return;
      default:
        b.Add("1110");
        for (; n >= 127; n -= 127) b.Number(127, 7);
        b.Number(static_cast<uint32_t>(n), 7);
    }
  };
  uint8_t cache[16];
  for (int i = 0; i < 16; ++i) cache[i] = static_cast<uint8_t>(i);
  int cachePos = 0;
  Bytes above(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &px[static_cast<size_t>(y) * w];
    for (int x = 0; x < w;) {
      const auto run = [&](auto same) {
        int n = 0;
        while (x + n < w && same(x + n)) ++n;
        return n;
      };
      const int skip = run([&](int i) { return row[i] == above[i]; });
      const int back1 = x >= 1 ? run([&](int i) { return row[i] == row[i - 1]; }) : 0;
      const int back2 = x >= 2 ? run([&](int i) { return row[i] == row[i - 2]; }) : 0;
      const int best = std::max({skip, back1, back2});
      if (best >= 2) {
        if (best == skip)
          b.Add("10");
        else if (best == back1)
          b.Add("110");
        else
          b.Add("1110");
        length(best, w - x);
        x += best;
        continue;
      }
      int slot = -1;
      for (int i = 0; i < 16; ++i)
        if (cache[i] == row[x]) slot = i;
      if (slot >= 0) {
        b.Add("00").Number(static_cast<uint32_t>(slot), 4);
      } else {
        b.Add("01").Number(row[x], 8);
        cache[cachePos] = row[x];
        cachePos = (cachePos + 1) & 15;
      }
      ++x;
    }
    above.assign(row, row + w);
  }
  return b;
}

TEST(Codecs, Type5FromTheReferenceEncoder) {
  std::mt19937 rng(5);
  for (int w : {1, 3, 8, 40, 127, 300}) {
    const int h = 6;
    Bytes px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t& v = px[static_cast<size_t>(y) * w + x];
        switch ((x / 7 + y) % 4) {
          case 0: v = static_cast<uint8_t>(rng() % 6); break;            // cached literals
          case 1: v = static_cast<uint8_t>(rng()); break;                // new literals
          case 2: v = x % 2 ? 9 : 200; break;                            // a pattern of two
          default: v = y ? px[static_cast<size_t>(y - 1) * w + x] : 0;  // the row above
        }
      }
    const Bits coded = RefEncode5(px, w, h);
    Bytes out;
    ASSERT_EQ(DecodeCompType5(coded.bytes.data(), coded.bytes.size(), w, h, 8, out), px.size()) << w;
    EXPECT_EQ(out, px) << w;
  }
  // A skip of a whole row of 127: the long length 127, then 0.
  Bytes rows(2 * 127);
  for (int x = 0; x < 127; ++x) rows[x] = rows[127 + x] = static_cast<uint8_t>(x * 3);
  const Bits coded = RefEncode5(rows, 127, 2);
  Bytes out;
  ASSERT_EQ(DecodeCompType5(coded.bytes.data(), coded.bytes.size(), 127, 2, 8, out), rows.size());
  EXPECT_EQ(out, rows);
}

// The second decoder of type 10, below.
Bytes RefDecode10(const uint8_t* data, size_t n, int w, int h);

TEST(Codecs, Type10) {
  Bytes out;
  const uint8_t zeros[8] = {};
  ASSERT_EQ(DecodeCompType10(zeros, sizeof zeros, 5, 3, out), 1);
  EXPECT_EQ(out, Bytes(15, 0));
  // Each row starts from 0 again: +1 +1 / +1 0 gives 1 2 / 1 1.
  Bits in;
  in.Add("01 01 01 00");
  ASSERT_EQ(DecodeCompType10(in.bytes.data(), in.bytes.size(), 2, 2, out), 1);
  EXPECT_EQ(out, (Bytes{1, 2, 1, 1}));
  // Into a bitmap's rows: each row padded with zeros to 4 bytes.
  Bytes dib(8, 0xEE);
  ASSERT_EQ(DecodeCompType10(in.bytes.data(), in.bytes.size(), 2, 2, dib, true), 1);
  EXPECT_EQ(dib, (Bytes{1, 2, 0, 0, 1, 1, 0, 0}));
  // Input that runs out: zero bits follow, so every later difference is 0,
  // across rows too (each row from 0 again); the same after a long input
  // whose last byte ends inside a word.
  Bits cut;
  cut.Add("01 01 100");  // +1 +1 -1
  ASSERT_EQ(DecodeCompType10(cut.bytes.data(), cut.bytes.size(), 40, 3, out), 1);
  Bytes want(120, 0);
  want[0] = 1;
  std::fill(want.begin() + 1, want.begin() + 2, 2);
  std::fill(want.begin() + 2, want.begin() + 40, 1);
  EXPECT_EQ(out, want);
  Bits longer;
  for (int i = 0; i < 30; ++i) longer.Add("01 00 00 00 100");  // +1 0 0 0 -1, ten bits
  longer.Add("01 1");                                        // +1, then the first bit of -1
  ASSERT_EQ(DecodeCompType10(longer.bytes.data(), longer.bytes.size(), 200, 2, out), 1);
  Bytes expect(400, 0);
  uint8_t v = 0;
  for (int i = 0; i < 150; ++i) expect[i] = v = static_cast<uint8_t>(v + (i % 5 == 0 ? 1 : i % 5 == 4 ? -1 : 0));
  expect[150] = 1;
  // "1" then zeros is the word 100 of -1 cut short: read as -1, then zeros.
  for (int i = 151; i < 200; ++i) expect[i] = 0;
  EXPECT_EQ(out, expect);
  EXPECT_EQ(RefDecode10(longer.bytes.data(), longer.bytes.size(), 200, 2), expect);
}

TEST(Codecs, Type11) {
  const DiffCodeWord* a = DiffCodeATable();
  const auto sym = [a](int d) { return a[static_cast<uint8_t>(d)]; };
  Bytes out;
  for (int first : {5, -3}) {
    Bits in;
    in.Word(sym(1)).Word(sym(first));
    ASSERT_EQ(DecodeCompType11(in.bytes.data(), in.bytes.size(), 4, 4, out), 1);
    EXPECT_EQ(out, Bytes(16, static_cast<uint8_t>(first)));
  }
  // A block of count 0 is all 0 and keeps the first coefficient for the
  // next block; a narrower image keeps only its columns.
  Bits in;
  in.Word(sym(1)).Word(sym(5));   // count 1, first 5
  in.Word(sym(-1));               // count 0
  in.Word(sym(1)).Word(sym(0));   // count 1, first 5 + 0
  ASSERT_EQ(DecodeCompType11(in.bytes.data(), in.bytes.size(), 10, 2, out), 1);
  const Bytes row = {5, 5, 5, 5, 0, 0, 0, 0, 5, 5};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), row);
  EXPECT_EQ(Bytes(out.begin() + 10, out.end()), row);
  // Two coefficients: C[0] = 4, C[1] = 2 (the second of the scan). D(y, x) =
  // 4 + 2 W_y[1] W_x[0] = 6 in rows 0 and 1, 2 in rows 2 and 3.
  Bits two;
  two.Word(sym(2)).Word(sym(4)).Word(sym(2));
  ASSERT_EQ(DecodeCompType11(two.bytes.data(), two.bytes.size(), 4, 4, out), 1);
  EXPECT_EQ(out, (Bytes{6, 6, 6, 6, 6, 6, 6, 6, 2, 2, 2, 2, 2, 2, 2, 2}));
  // A count above the 16 coefficients is bad data.
  Bits many;
  many.Word(sym(17)).Word(sym(1));
  EXPECT_EQ(DecodeCompType11(many.bytes.data(), many.bytes.size(), 4, 4, out), 0);
}

// The reference encoder of type 11, from the format text: its own code A
// (canonical, from the word counts a length), and per band of 4 rows the
// blocks' coefficient counts and first coefficients sent as differences from
// the block before (0 at a band's start), the further coefficients in the
// zig-zag scan. Blocks are given as coefficients; the pixels they stand for
// come from RefPixels11, the reconstruction written from the same text.
using Block11 = std::array<int8_t, 16>;
constexpr int kScan11[16] = {0, 1, 4, 2, 8, 5, 3, 12, 9, 6, 7, 13, 10, 11, 14, 15};

Bits RefEncode11(const std::vector<Block11>& blocks, int w, int h) {
  static const int counts[13] = {0, 0, 2, 1, 1, 3, 4, 5, 6, 12, 14, 24, 184};
  struct Word {
    uint32_t code;
    int length;
  };
  std::vector<Word> words;  // by symbol index: 0, +1, -1, +2, -2, ..., -128
  uint32_t code = 0;
  for (int len = 1; len <= 12; ++len) {
    for (int i = 0; i < counts[len]; ++i) words.push_back({code++, len});
    code <<= 1;
  }
  const auto send = [&words](Bits& b, int d) {
    const int8_t v = static_cast<int8_t>(d);
    const int index = v == 0 ? 0 : v > 0 ? 2 * v - 1 : (v == -128 ? 255 : -2 * v);
    const Word& wd = words[static_cast<size_t>(index)];
    for (int i = wd.length - 1; i >= 0; --i) b.Add((wd.code >> i) & 1 ? "1" : "0");  // first bit first
  };
  Bits b;
  const int across = (w + 3) / 4;
  size_t k = 0;
  for (int band = 0; band < (h + 3) / 4; ++band) {
    int count = 0, first = 0;
    for (int bx = 0; bx < across; ++bx) {
      const Block11& c = blocks[k++];
      int n = 0;
      for (int i = 0; i < 16; ++i)
        if (c[kScan11[i]] != 0) n = i + 1;
      send(b, n - count);
      count = n;
      if (n == 0) continue;
      send(b, c[0] - first);
      first = c[0];
      for (int i = 1; i < n; ++i) send(b, c[kScan11[i]]);
    }
  }
  return b;
}

Bytes RefPixels11(const std::vector<Block11>& blocks, int w, int h) {
  static const int W[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  Bytes px(static_cast<size_t>(w) * h);
  const int across = (w + 3) / 4;
  for (int band = 0; band * 4 < h; ++band)
    for (int bx = 0; bx < across; ++bx) {
      const Block11& c = blocks[static_cast<size_t>(band * across + bx)];
      for (int y = 0; y < 4 && band * 4 + y < h; ++y)
        for (int x = 0; x < 4 && bx * 4 + x < w; ++x) {
          int16_t d = 0;
          for (int u = 0; u < 4; ++u)
            for (int v = 0; v < 4; ++v) d = static_cast<int16_t>(d + c[4 * u + v] * W[y][v] * W[x][u]);
          if ((c[0] < 0) != (d < 0)) d = static_cast<int16_t>(~d);
          px[static_cast<size_t>(band * 4 + y) * w + bx * 4 + x] = static_cast<uint8_t>(d);
        }
    }
  return px;
}

TEST(Codecs, Type11FromTheReferenceEncoder) {
  // By hand first: C[0] = 4 and C[4] (second row of the coefficients, u = 1)
  // = 2: D = 4 + 2 W_x[1], so 6 in columns 0 and 1 and 2 in columns 2 and 3,
  // in every row. A negative C[0] = -8 with C[4] = 10 gives D = 2 or -18; the
  // 2 is folded to ~2 = -3, so 0xFD, and -18 is 0xEE.
  {
    Block11 c{};
    c[0] = 4;
    c[4] = 2;
    Bytes out;
    const Bits coded = RefEncode11({c}, 4, 4);
    ASSERT_EQ(DecodeCompType11(coded.bytes.data(), coded.bytes.size(), 4, 4, out), 1);
    Bytes row = {6, 6, 2, 2};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Bytes(out.begin() + 4 * y, out.begin() + 4 * y + 4), row) << y;
    EXPECT_EQ(RefPixels11({c}, 4, 4), out);
    c[0] = -8;
    c[4] = 10;
    const Bits folded = RefEncode11({c}, 4, 4);
    ASSERT_EQ(DecodeCompType11(folded.bytes.data(), folded.bytes.size(), 4, 4, out), 1);
    row = {0xFD, 0xFD, 0xEE, 0xEE};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Bytes(out.begin() + 4 * y, out.begin() + 4 * y + 4), row) << y;
  }
  // Random blocks: counts 0 to 16 (runs of empty blocks among them, which
  // keep the predicted first coefficient), coefficients over the whole signed
  // range, so sums past a byte and folds on both sides occur; sizes that cut
  // the last blocks of a row and the last band.
  std::mt19937 rng(11);
  const std::pair<int, int> sizes[] = {{4, 4}, {1, 1}, {3, 5}, {8, 4}, {13, 7}, {64, 9}, {257, 6}, {1001, 3}};
  for (const auto& [w, h] : sizes) {
    const size_t n = static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4);
    std::vector<Block11> blocks(n);
    for (Block11& c : blocks) {
      c.fill(0);
      const int kind = static_cast<int>(rng() % 5);
      const int count = kind == 0 ? 0 : kind == 1 ? 1 : static_cast<int>(rng() % 17);
      for (int i = 0; i < count; ++i) {
        const int range = kind == 4 ? 256 : 16;  // small values and the whole range
        c[kScan11[i]] = static_cast<int8_t>(static_cast<int>(rng() % range) - range / 2);
      }
    }
    const Bits coded = RefEncode11(blocks, w, h);
    Bytes out;
    ASSERT_EQ(DecodeCompType11(coded.bytes.data(), coded.bytes.size(), w, h, out), 1) << w << "x" << h;
    EXPECT_EQ(out, RefPixels11(blocks, w, h)) << w << "x" << h;
  }
}

// A type-20 block: head and payload.
std::vector<uint8_t> Block20(int width, int height, int mode, const std::vector<uint8_t>& payload,
                             int sizeAdjust = 0) {
  const uint32_t size = static_cast<uint32_t>(payload.size() + 10 + sizeAdjust);
  std::vector<uint8_t> b = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                            uint8_t(width >> 8), uint8_t(width),      uint8_t(height >> 8), uint8_t(height),
                            uint8_t(mode >> 8),  uint8_t(mode)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// The reference encoder of difference blocks: plane `plane` of w x h
// three-byte pixels.
std::vector<uint8_t> DiffPayload(const Bytes& px, int w, int h, int plane) {
  const DiffCodeWord* code = DiffCodeBTable();
  Bits bits;
  for (int y = 0; y < h; ++y) {
    int left = 0;
    for (int x = 0; x < w; ++x) {
      const int v = px[(y * w + x) * 3 + plane];
      const int predicted = y ? (left + px[((y - 1) * w + x) * 3 + plane]) / 2 : left;
      bits.Word(code[static_cast<uint8_t>(v - predicted)]);
      left = v;
    }
  }
  return bits.bytes;
}

TEST(Codecs, Type20) {
  // Plane 0 by differences: the second row's first pixel comes from half the
  // value above (60 = 10 + 100 / 2); planes 1 and 2 raw.
  const DiffCodeWord* b = DiffCodeBTable();
  Bits p0;
  p0.Word(b[100]).Word(b[static_cast<uint8_t>(-50)]).Word(b[10]).Word(b[15]);
  std::vector<uint8_t> data = Block20(2, 2, 0x20, p0.bytes);
  for (int plane : {1, 2}) {
    const auto blk = Block20(2, 2, plane, {uint8_t(plane), uint8_t(plane + 10), uint8_t(plane + 20), uint8_t(plane + 30)});
    data.insert(data.end(), blk.begin(), blk.end());
  }
  Bytes out;
  ASSERT_EQ(DecodeCompType20(data.data(), 2, 2, data.size(), out), 2);
  EXPECT_EQ(out, (Bytes{100, 1, 2, 50, 11, 12, 60, 21, 22, 70, 31, 32}));

  // Bad heads: each makes the whole decode fail.
  const struct {
    const char* what;
    int width, mode, sizeAdjust;
  } bad[] = {
      {"width field", 3, 0x20, 0},
      {"coding nibble", 2, 0x10, 0},
      {"plane 3", 2, 0x23, 0},
      {"size beyond the data", 2, 0x20, 1},
      {"size below the head", 2, 0x20, -100},
  };
  for (const auto& c : bad) {
    const int adjust = c.sizeAdjust == -100 ? -static_cast<int>(p0.bytes.size()) - 5 : c.sizeAdjust;
    std::vector<uint8_t> d = Block20(c.width, 2, c.mode, p0.bytes, adjust);
    for (int plane : {1, 2}) {
      const auto blk = Block20(2, 2, plane, {1, 2, 3, 4});
      d.insert(d.end(), blk.begin(), blk.end());
    }
    EXPECT_EQ(DecodeCompType20(d.data(), 2, 2, d.size(), out), 0) << c.what;
  }
  // A strip past the image's last row is bad data.
  EXPECT_EQ(DecodeCompType20(data.data(), 2, 1, data.size(), out), 0);

  // What the reference encoder writes: two strips of 3 and 2 rows.
  std::mt19937 rng(20);
  const int w = 7, h = 5;
  Bytes px(static_cast<size_t>(w * h * 3));
  for (auto& v : px) v = static_cast<uint8_t>(rng() % 40 + 100);
  std::vector<uint8_t> two;
  for (const auto& [top, rows] : {std::pair{0, 3}, std::pair{3, 2}}) {
    const Bytes strip(px.begin() + top * w * 3, px.begin() + (top + rows) * w * 3);
    for (int plane = 0; plane < 3; ++plane) {
      const auto blk = Block20(w, rows, 0x20 | plane, DiffPayload(strip, w, rows, plane));
      two.insert(two.end(), blk.begin(), blk.end());
    }
  }
  ASSERT_EQ(DecodeCompType20(two.data(), w, h, two.size(), out), h);
  EXPECT_EQ(out, px);
}

// ---- type 30

// One channel row of copy-above to the end (the other channels of a test).
Bits& CopyToEnd(Bits& b) { return b.Add("0").Add("1111110").Align(); }

TEST(Codecs, Type30Vectors) {
  Bytes out;
  {
    // Channel 0: a last-colour run of category 0 (one pixel of 255), then a
    // second-colour run to the end (category 8) of 0s.
    Bits in;
    in.Add("110 101").Add("10 1111110").Align();
    CopyToEnd(in);
    CopyToEnd(in);
    ASSERT_EQ(DecodeCompType30(in.bytes.data(), in.bytes.size(), 4, 1, out, 3), 12);
    EXPECT_EQ(out, (Bytes{255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  {
    // 255 followed by 3: a run of 258, then 0s to the end of 300.
    Bits in;
    in.Add("110").Add("111110").Number(127, 7).Add("00 1").Add("10 1111110").Align();
    CopyToEnd(in);
    CopyToEnd(in);
    ASSERT_EQ(DecodeCompType30(in.bytes.data(), in.bytes.size(), 300, 1, out, 4), 1200);
    for (int x = 0; x < 300; ++x) ASSERT_EQ(out[x * 4], x < 258 ? 255 : 0) << x;
  }
}

// Two colours alternating in runs, coded by hand: a single literal 10 with
// its run, the repeat form of a single literal (200), a second-colour run of
// 10 and, in mode 2 again, a second-colour run of 200 to the end.
Bits AlternatingChannel() {
  Bits b;
  b.Add("1110").Add("110").Number(10, 4).Add("101");
  b.Add("0").Add("111110").Number(61, 7);
  b.Add("11110").Add("00 0");
  b.Add("10").Add("1111110").Align();
  return b;
}

TEST(Codecs, Type30AlternatingRuns) {
  const uint8_t row[8] = {10, 10, 200, 200, 10, 10, 200, 200};
  Bits in = AlternatingChannel();
  CopyToEnd(in);
  CopyToEnd(in);
  Bytes out;
  ASSERT_EQ(DecodeCompType30(in.bytes.data(), in.bytes.size(), 8, 1, out, 4), 32);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(out[x * 4], row[x]) << x;
    EXPECT_EQ(out[x * 4 + 1], 0);
  }
  // The encoder writes exactly those bits.
  Bytes px(32, 0);
  for (int x = 0; x < 8; ++x) px[x * 4] = row[x];
  uint8_t coded[64];
  size_t size = 0;
  ASSERT_TRUE(EncodeCompType30(px.data(), 8, 1, coded, sizeof coded, &size));
  EXPECT_EQ(Bytes(coded, coded + size), in.bytes);
}

TEST(Codecs, Type30BadData) {
  Bytes out;
  const struct {
    const char* what;
    Bits bits;
  } cases[] = {
      {"prefix 11111 in mode 2", Bits().Add("11111")},
      {"the end mark as a run length", Bits().Add("110 1111111")},
      {"a run past the row", Bits().Add("110 110").Number(15, 4)},
      {"the end mark as a single literal", Bits().Add("1110 1111111")},
  };
  for (const auto& c : cases) {
    Bits b = c.bits;
    b.Align();
    EXPECT_EQ(DecodeCompType30(b.bytes.data(), b.bytes.size(), 4, 1, out, 3), -1) << c.what;
  }
  EXPECT_EQ(DecodeCompType30(nullptr, 0, 0, 1, out, 3), -1);
  EXPECT_EQ(DecodeCompType30(nullptr, 0, 1, 0, out, 3), -1);
  // An output beyond the budget is refused before anything is allocated.
  EXPECT_EQ(DecodeCompType30(nullptr, 0, 65535, 65535, out, 4), -1);
}

// ---- a second decoder of types 10 and 30, written from the format text

class RefBits {
 public:
  RefBits(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  int Bit() {
    const size_t byte = pos_ / 8;
    const int b = byte < n_ ? (p_[byte] >> (pos_ % 8)) & 1 : 0;
    ++pos_;
    return b;
  }
  uint32_t Number(int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i) v |= static_cast<uint32_t>(Bit()) << i;
    return v;
  }
  void Align() { pos_ = (pos_ + 7) / 8 * 8; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// Category-coded value: 0..255 as a byte, 256 for category 8 (-128 / rest of
// row), -1 for the end mark.
int RefCategory(RefBits& in, bool* category8) {
  *category8 = false;
  int k;
  if (!in.Bit()) {
    k = in.Bit() ? 2 : 1;
  } else if (!in.Bit()) {
    if (in.Bit()) return 0;
    k = 3;
  } else {
    int ones = 2;
    while (ones < 7 && in.Bit()) ++ones;
    if (ones == 7) return -1;
    if (ones == 6) {
      *category8 = true;
      return 0x80;
    }
    k = ones + 2;
  }
  const int a = static_cast<int>(in.Number(k));
  const int v = (a >> (k - 1)) & 1 ? a : a - ((1 << k) - 1);
  return v & 0xFF;
}

Bytes RefDecode30(const uint8_t* data, size_t n, int w, int h) {
  Bytes out(static_cast<size_t>(w * h * 4), 0);
  struct S {
    int mode = 2, last = 255, second = 0, r1 = 1, r2 = 1;
  } st[3];
  RefBits in(data, n);
  std::vector<int> prev(static_cast<size_t>(w) * 3, 0);
  for (int y = 0; y < h; ++y) {
    for (int c = 0; c < 3; ++c) {
      S& s = st[c];
      std::vector<int> row(prev.begin() + c * w, prev.begin() + (c + 1) * w);
      const auto remember = [&](int v) {
        if (v != s.last) s.second = s.last, s.last = v;
      };
      const auto literal = [&](int x) {
        bool c8;
        const int v = RefCategory(in, &c8);
        if (v < 0) throw 1;
        const int pred = y == 0 ? (x ? row[x - 1] : 0) : (x ? (row[x - 1] + row[x]) / 2 : row[0]);
        row[x] = (pred + v) & 0xFF;
        remember(row[x]);
      };
      const auto length = [&](int x) {
        int total = 0;
        for (bool first = true;; first = false) {
          bool c8;
          const int v = RefCategory(in, &c8);
          if (v < 0) throw 1;
          if (c8) {
            if (first) return w - x;
            break;
          }
          const int hh = v < 128 ? v : v - 256;
          const int l = hh == 0 ? 1 : hh > 0 ? 2 * hh + 1 : -2 * hh;
          total += l;
          if (l != 255) break;
        }
        if (x + total > w) throw 1;
        return total;
      };
      const auto fill = [&](int& x, int l, int v) {
        for (int i = 0; i < l; ++i) row[x++] = v;
        if (l == s.r1)
          s.r2 = l;
        else
          s.r1 = l;
        remember(v);
      };
      int x = 0;
      bool runNext = false;
      while (x < w) {
        if (runNext) {
          runNext = false;
          fill(x, length(x), s.last);
          continue;
        }
        int ones = 0;
        while (ones < 5 && in.Bit()) ++ones;
        // Operation names: C copy, S second, L last, 1 single, R literal run, Q mode-4 literal and repeat.
        char op;
        if (s.mode == 2)
          op = "CSL1R?"[ones];
        else
          op = ones == 0 ? (s.mode == 3 ? 'R' : 'Q') : "?1CLSR"[ones];
        if (op == '?') throw 1;
        if (op == 'C') {
          x += length(x);
          remember(row[x - 1]);
        } else if (op == 'S' || op == 'L') {
          const int v = op == 'S' ? s.second : s.last;
          fill(x, length(x), v);
          if (op == 'S') s.mode = 2;
        } else if (op == '1') {
          literal(x++);
          s.mode = 4;
          runNext = true;
        } else if (op == 'Q') {
          literal(x++);
          if (x + s.r2 > w) throw 1;
          for (int i = 0; i < s.r2; ++i) row[x++] = s.last;
          s.r1 = s.r2;
        } else {
          for (;;) {
            if (x == w) break;
            // Peek for the end mark: seven 1 bits.
            RefBits probe = in;
            if (probe.Number(7) == 0x7F) {
              in.Number(7);
              break;
            }
            literal(x++);
          }
          s.mode = 3;
          runNext = true;
        }
      }
      in.Align();
      std::copy(row.begin(), row.end(), prev.begin() + c * w);
      for (int i = 0; i < w; ++i) out[static_cast<size_t>((y * w + i) * 4 + c)] = static_cast<uint8_t>(row[i]);
    }
  }
  return out;
}

Bytes RefDecode10(const uint8_t* data, size_t n, int w, int h) {
  // Code A from its word counts, read bit by bit (canonical code).
  static const int counts[13] = {0, 0, 2, 1, 1, 3, 4, 5, 6, 12, 14, 24, 184};
  RefBits in(data, n);
  Bytes out;
  for (int y = 0; y < h; ++y) {
    int value = 0;
    for (int x = 0; x < w; ++x) {
      int code = 0, first = 0, index = 0;
      for (int len = 1; len <= 12; ++len) {
        code = (code << 1) | in.Bit();
        if (code - first < counts[len]) {
          const int i = index + code - first;
          const int k = (i + 1) / 2;
          const int d = i == 0 ? 0 : (i % 2 ? k : -k);
          value = (value + d) & 0xFF;
          break;
        }
        index += counts[len];
        first = (first + counts[len]) << 1;
      }
      out.push_back(static_cast<uint8_t>(value));
    }
  }
  return out;
}

// Rasters of the round trips: 32-bit pixels, width words a row.
enum class Fill { random, flat, zero, white, text, photo };
Bytes MakeRaster(Fill f, int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes px(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      for (int c = 0; c < 3; ++c) {
        switch (f) {
          case Fill::random: p[c] = static_cast<uint8_t>(rng()); break;
          case Fill::flat: p[c] = static_cast<uint8_t>(37 * (c + 1)); break;
          case Fill::zero: p[c] = 0; break;
          case Fill::white: p[c] = 255; break;
          case Fill::text: p[c] = ((x / 3 + y / 5) % 7 == 0 || rng() % 50 == 0) ? 0 : 255; break;
          case Fill::photo: p[c] = static_cast<uint8_t>((x * (c + 1) + y * 2 + static_cast<int>(rng() % 6))); break;
        }
      }
      p[3] = f == Fill::random ? static_cast<uint8_t>(rng()) : 0;  // the fourth byte is not coded
    }
  return px;
}

TEST(Codecs, RoundTrips) {
  const int widths[] = {1, 2, 3, 7, 8, 63, 255, 256, 257, 600, 5000};
  const Fill fills[] = {Fill::random, Fill::flat, Fill::zero, Fill::white, Fill::text, Fill::photo};
  uint32_t seed = 1;
  for (int w : widths)
    for (Fill f : fills) {
      const int h = w >= 600 ? 3 : 9;
      const Bytes px = MakeRaster(f, w, h, seed++);
      const std::string where = "width " + std::to_string(w) + " fill " + std::to_string(static_cast<int>(f));
      // Type 30, with room for the longest code of every row (random bytes
      // need more than the image size; the page store then keeps them raw).
      Bytes coded(static_cast<size_t>((w * 14 + 14) / 8 * 3 * h + 64));
      size_t size = 0;
      ASSERT_TRUE(EncodeCompType30(px.data(), w, h, coded.data(), coded.size(), &size)) << where;
      Bytes expect = px;
      for (size_t i = 3; i < expect.size(); i += 4) expect[i] = 0;
      Bytes out;
      ASSERT_EQ(DecodeCompType30(coded.data(), size, w, h, out, 4), static_cast<int64_t>(px.size())) << where;
      ASSERT_EQ(out, expect) << where;
      ASSERT_EQ(RefDecode30(coded.data(), size, w, h), expect) << where;

      // Type 10 over the grey rows (padded to 4) made from channel 1.
      const size_t stride = (static_cast<size_t>(w) + 3) / 4 * 4;
      Bytes grey(stride * h, 0xAB), plain;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          grey[y * stride + x] = px[(static_cast<size_t>(y) * w + x) * 4 + 1];
          plain.push_back(grey[y * stride + x]);
        }
      Bytes coded10;
      const size_t n10 = EncodeCompType10(grey.data(), w, h, coded10);
      ASSERT_GT(n10, 0u) << where;
      Bytes out10;
      ASSERT_EQ(DecodeCompType10(coded10.data(), n10, w, h, out10), 1) << where;
      ASSERT_EQ(out10, plain) << where;
      ASSERT_EQ(RefDecode10(coded10.data(), n10, w, h), plain) << where;
    }
}

TEST(Codecs, Type30RowsCopiedUpToOneChangedValue) {
  // Each row the row above with one value of one channel changed, at every
  // column of widths around the copy scan's steps of eight and two values:
  // the runs copied from above end at the change and no read passes the
  // raster (exactly w x rows words).
  for (int w = 8; w <= 41; ++w) {
    const int h = w + 1;
    Bytes px = MakeRaster(Fill::text, w, 1, static_cast<uint32_t>(w));
    px.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 1; y < h; ++y) {
      std::memcpy(&px[static_cast<size_t>(y) * w * 4], &px[static_cast<size_t>(y - 1) * w * 4], static_cast<size_t>(w) * 4);
      px[(static_cast<size_t>(y) * w + static_cast<size_t>(y - 1)) * 4 + static_cast<size_t>(y % 3)] ^= 0x40;
    }
    Bytes coded(static_cast<size_t>((w * 14 + 14) / 8 * 3 * h + 64));
    size_t size = 0;
    ASSERT_TRUE(EncodeCompType30(px.data(), w, h, coded.data(), coded.size(), &size)) << w;
    Bytes expect = px;
    for (size_t i = 3; i < expect.size(); i += 4) expect[i] = 0;
    ASSERT_EQ(RefDecode30(coded.data(), size, w, h), expect) << w;
  }
}

TEST(Codecs, EncoderFailsWhenTheOutputIsShort) {
  const Bytes px = MakeRaster(Fill::random, 64, 4, 9);
  uint8_t small[100];
  size_t size = 0;
  EXPECT_FALSE(EncodeCompType30(px.data(), 64, 4, small, sizeof small, &size));
  // Random bytes do not fit in the image's own size (three channels of up
  // to 13 bits a pixel).
  Bytes raw(px.size());
  EXPECT_FALSE(EncodeCompType30(px.data(), 64, 4, raw.data(), raw.size(), &size));
}

}  // namespace
}  // namespace zv::analyser
