// Hand-worked outputs of the image methods, refusals, capacity and source
// orientation.
#include "render/imagecodec/tests/codec_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/imagecodec/internal.h"

using namespace zvimgtest;

namespace {

using Bytes = std::vector<uint8_t>;

// A single row of 1-bit pixels holding exactly `bytes` (padded to 4).
Bytes OneBitRow(const Bytes& bytes) {
  Bytes row(ImageRowStride(int32_t(bytes.size() * 8), 1), 0);
  std::copy(bytes.begin(), bytes.end(), row.begin());
  return row;
}

Bytes Rows1(const std::vector<Bytes>& rows) {
  Bytes all;
  for (const Bytes& r : rows) {
    Bytes p = OneBitRow(r);
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

Bytes Same(size_t n, uint8_t v) { return Bytes(n, v); }

struct Case {
  const char* what;
  uint32_t code;
  int32_t bpp, width;
  std::vector<Bytes> rows;  // each row's pixel bytes (8-bit) or packed bytes (1-bit)
  Bytes expected;
};

Bytes Source(const Case& c) {
  Bytes all;
  const size_t stride = ImageRowStride(c.width, c.bpp);
  for (const Bytes& r : c.rows) {
    Bytes p(stride, 0);
    std::copy(r.begin(), r.end(), p.begin());
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

}  // namespace

TEST(ImageMethodExamples, OutputsWorkedOutByHand) {
  const Case cases[] = {
      {"3: a byte repeated twice more", ImageMethodCode(3), 1, 32, {{0xAA, 0xAA, 0xAA, 0x00}}, {0xAA, 0xAA, 0x01, 0x00}},
      {"3: a pair at the end keeps its count", ImageMethodCode(3), 1, 16, {{0xAA, 0xAA}}, {0xAA, 0xAA, 0x00}},
      {"3: 258 zeros split after 255 counted copies", ImageMethodCode(3), 1, 258 * 8, {Same(258, 0)}, {0x00, 0x00, 0xFF, 0x00}},
      {"3: rows are joined", ImageMethodCode(3), 1, 16, {{0x11, 0x22}, {0x22, 0x33}}, {0x11, 0x22, 0x22, 0x00, 0x33}},
      // Row 1: a fill run of three zeros, a one-byte group; row 2 equals row 1
      // (implied); row 3: a group whose first byte is new and the rest equal above.
      {"4: fill run, group, implied copy", ImageMethodCode(4), 1, 32,
       {{0, 0, 0, 5}, {0, 0, 0, 5}, {1, 0, 0, 5}}, {0xC3, 0x00, 0x00, 0x05, 0x80, 0x80, 0x00, 0x01, 0x80}},
      {"4: a count of 63 and more takes extension bytes", ImageMethodCode(4), 1, 800, {Same(100, 0xFF)}, {0xFF, 37, 0xFF, 0x80}},
      // Mode 0 (bits 1, 0) and the count of three (1100).
      {"5: a row equal to the row above", ImageMethodCode(5), 1, 24, {{0, 0, 0}}, {0x0D}},
      // Mode 0, then the long count: 1110 and the 7-bit number 10.
      {"5: ten bytes equal to the row above", ImageMethodCode(5), 1, 80, {Same(10, 0)}, {0x9D, 0x02}},
      // Differences 5, 0, 0: 110100 00 00.
      {"10: a row 5, 5, 5", ImageMethodCode(10), 8, 3, {{5, 5, 5}}, {0x0B, 0x00}},
      // Count token for n = 1 (01) and the DC token: 0 -> 00, 1 -> 01, 255 -> 100.
      {"11: a flat block of 0", ImageMethodCode(11), 8, 4, {Same(4, 0), Same(4, 0), Same(4, 0), Same(4, 0)}, {0x02}},
      {"11: a flat block of 1", ImageMethodCode(11), 8, 4, {Same(4, 1), Same(4, 1), Same(4, 1), Same(4, 1)}, {0x0A}},
      {"11: a flat block of 255", ImageMethodCode(11), 8, 4, {Same(4, 255), Same(4, 255), Same(4, 255), Same(4, 255)}, {0x06}},
      {"240: absolute run, encoded run, end of bitmap", ImageMethodCode(240), 8, 6, {{1, 2, 3, 4, 4, 4}},
       {0, 3, 1, 2, 3, 0, 3, 4, 0, 1}},
      {"240: two rows, fewer than three between runs", ImageMethodCode(240), 8, 4, {{7, 7, 1, 2}, {9, 9, 9, 9}},
       {2, 7, 1, 1, 1, 2, 0, 0, 4, 9, 0, 1}},
      // 4-bit: 1 2 1 2 1 alternate (a run of five), then 3 and 4 as a pair.
      {"240: 4-bit alternating run", ImageMethodCode(240), 4, 7, {{0x12, 0x12, 0x13, 0x40}}, {5, 0x12, 2, 0x34, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes src = Source(c);
    const int32_t h = int32_t(c.rows.size());
    Bytes got = Compress(c.code, src, c.width, h, c.bpp, 0, 0, c.width, h, 4096);
    EXPECT_EQ(got, c.expected);
    // The decoder gives the rows back.
    Bytes decoded;
    size_t stride = 0;
    ASSERT_EQ(Decode(c.code, c.width, h, c.bpp, got, &decoded, &stride), ImageDecodeResult::Ok);
    if (c.code >> 16 != 11) { EXPECT_EQ(decoded, src); }
  }
}

TEST(ImageMethodExamples, MethodFiveRefusesRowsOfTwoBytes) {
  const Bytes src = Rows1({{0x12, 0x34}});
  EXPECT_TRUE(Compress(ImageMethodCode(5), src, 16, 1, 1, 0, 0, 16, 1, 4096).empty());
  EXPECT_FALSE(Compress(ImageMethodCode(5), src, 17, 1, 1, 0, 0, 17, 1, 4096).empty());
}

TEST(ImageMethodExamples, WorkAreaSizes) {
  ImageSource s{1000, -10, 8, nullptr};
  const struct { uint32_t method; size_t bytes; } table[] = {
      {3, 125 + 76}, {4, 2 * 125 + 78}, {5, 2 * 1000 + 96}, {10, 846}, {11, 942}, {20, 864}, {21, 1034},
      {22, 1326}, {30, 60}, {240, 60}, {241, 60}, {242, 60}, {6, 0}, {0, 0}};
  for (const auto& row : table)
    EXPECT_EQ(GetCompressedSizeBound(ImageMethodCode(row.method), 0, 0, 1000, 10, s), row.bytes) << row.method;
}

namespace {
struct MethodDepth {
  uint32_t code;
  int32_t bpp;
};
const MethodDepth kEveryMethod[] = {
    {ImageMethodCode(3), 1},   {ImageMethodCode(4), 1},   {ImageMethodCode(5), 1},
    {ImageMethodCode(5, kImageInvertFlag), 1},            {ImageMethodCode(5), 4},
    {ImageMethodCode(5), 8},   {ImageMethodCode(10), 8},  {ImageMethodCode(11), 8},
    {ImageMethodCode(11, 1), 8}, {ImageMethodCode(20), 24}, {ImageMethodCode(20), 32},
    {ImageMethodCode(21), 24}, {ImageMethodCode(21), 32}, {ImageMethodCode(22), 24},
    {ImageMethodCode(22, 2), 32}, {ImageMethodCode(30), 24}, {ImageMethodCode(240), 4},
    {ImageMethodCode(240), 8}, {ImageMethodCode(241), 8}, {ImageMethodCode(242), 32}};
}  // namespace

TEST(ImageMethodExamples, CapacityOneByteShortFailsWithoutWritingPastIt) {
  for (const MethodDepth& m : kEveryMethod) {
    for (const Picture& p : PictureSet(45, 13, m.bpp)) {
      SCOPED_TRACE(p.name + " method " + std::to_string(m.code >> 16));
      const Bytes full = Compress(m.code, p, Roomy(p));
      ASSERT_FALSE(full.empty());
      bool guard = false;
      EXPECT_TRUE(Compress(m.code, p, full.size() - 1, &guard).empty());
      EXPECT_TRUE(guard);
    }
  }
}

TEST(ImageMethodExamples, BottomUpSourceGivesTheOutputOfTheSamePictureTopDown) {
  for (const MethodDepth& m : kEveryMethod) {
    const Picture p = MakePicture(Kind::Photo, 37, 21, m.bpp);
    const Bytes up = BottomUp(p);
    SCOPED_TRACE(p.name + " method " + std::to_string(m.code >> 16));
    // The whole picture, and a rectangle at (3, 5) of 30 x 9 (visual rows 5-13,
    // which bottom-up are memory rows 7-15).
    EXPECT_EQ(Compress(m.code, p.rows, 37, 21, m.bpp, 0, 0, 37, 21, Roomy(p)),
              Compress(m.code, up, 37, 21, m.bpp, 0, 0, 37, 21, Roomy(p), true));
    const Bytes top = Compress(m.code, p.rows, 37, 21, m.bpp, 3, 5, 30, 9, Roomy(p));
    EXPECT_FALSE(top.empty());
    EXPECT_EQ(top, Compress(m.code, up, 37, 21, m.bpp, 3, 7, 30, 9, Roomy(p), true));
  }
}

TEST(ImageMethodExamples, RefusedRequests) {
  const Picture grey = MakePicture(Kind::Scan, 20, 8, 8);
  const uint32_t m10 = ImageMethodCode(10);
  // Depths the methods do not take.
  const MethodDepth wrongDepth[] = {{ImageMethodCode(3), 8},  {ImageMethodCode(4), 4},  {ImageMethodCode(5), 24},
                                    {ImageMethodCode(10), 1}, {ImageMethodCode(11), 24}, {ImageMethodCode(11, 2), 8},
                                    {ImageMethodCode(20), 8}, {ImageMethodCode(21), 16}, {ImageMethodCode(22, 3), 24},
                                    {ImageMethodCode(30), 32}, {ImageMethodCode(240), 1}, {ImageMethodCode(241), 24},
                                    {ImageMethodCode(242), 24}, {ImageMethodCode(7), 8}};
  for (const MethodDepth& m : wrongDepth) {
    const Picture p = MakePicture(Kind::Scan, 20, 8, m.bpp);
    EXPECT_TRUE(Compress(m.code, p, Roomy(p)).empty()) << (m.code >> 16) << "/" << m.bpp;
  }
  const size_t cap = Roomy(grey);
  EXPECT_TRUE(Compress(m10, grey.rows, 20, 8, 8, 0, 0, 20, 0, cap).empty());   // height 0
  EXPECT_TRUE(Compress(m10, grey.rows, 20, 8, 8, 1, 0, 20, 8, cap).empty());   // past the row
  EXPECT_TRUE(Compress(m10, grey.rows, 20, 8, 8, 0, 1, 20, 8, cap).empty());   // past the rows
  EXPECT_TRUE(Compress(m10, grey.rows, 0, 8, 8, 0, 0, 0, 8, cap).empty());     // no width
  EXPECT_TRUE(Compress(m10, grey.rows, 20, 0, 8, 0, 0, 20, 0, cap).empty());   // no rows
  EXPECT_FALSE(Compress(m10, grey.rows, 20, 8, 8, 0, 0, 20, 8, cap).empty());
  // A work area smaller than the bound.
  ImageCompressRequest q;
  q.methodCode = m10;
  q.width = 20;
  q.height = 8;
  q.source = {20, -8, 8, grey.rows.data()};
  Bytes out(cap), work(845);
  q.output = out.data();
  q.capacity = out.size();
  q.work = work.data();
  q.workSize = work.size();
  EXPECT_EQ(CompressImageRows(q), 0u);
  work.resize(846);
  q.work = work.data();
  q.workSize = work.size();
  EXPECT_GT(CompressImageRows(q), 0u);
}

TEST(ImageMethodExamples, MethodTwentyFallsBackToRawPlanes) {
  // Noise codes longer than its raw bytes: every plane is sent raw (codes 0-2);
  // a flat picture is coded (codes 32-34). Each plane block has a 10-byte head.
  Picture noise = MakePicture(Kind::Photo, 5, 2, 24);
  uint32_t s = 99;
  for (uint8_t& b : noise.rows) b = uint8_t((s = s * 1103515245u + 12345u) >> 16);
  Picture flat = noise;
  std::fill(flat.rows.begin(), flat.rows.end(), 0x40);
  const Bytes raw = Compress(ImageMethodCode(20), noise, 4096);
  ASSERT_EQ(raw.size(), 3u * (10 + 10));
  for (int plane = 0; plane < 3; ++plane) {
    const uint8_t* h = raw.data() + plane * 20;
    EXPECT_EQ(Bytes(h, h + 10), (Bytes{0, 0, 0, 20, 0, 5, 0, 2, 0, uint8_t(plane)}));
    for (int i = 0; i < 10; ++i) {
      const int row = i / 5, x = i % 5;
      EXPECT_EQ(h[10 + i], noise.rows[noise.stride * size_t(row) + size_t(x) * 3 + size_t(plane)]);
    }
  }
  const Bytes coded = Compress(ImageMethodCode(20), flat, 4096);
  size_t pos = 0;
  for (int plane = 0; plane < 3; ++plane) {
    ASSERT_LT(pos + 10, coded.size());
    EXPECT_EQ(coded[pos + 9], 32 + plane);
    pos += (size_t(coded[pos + 2]) << 8) | coded[pos + 3];
  }
  EXPECT_EQ(pos, coded.size());
}

// The 4 x 4 block transform of the lossy methods against its definition:
// coefficient k sums the block's pixels times the product of a vertical and a
// horizontal vector out of {1,1,1,1}, {1,1,-1,-1}, {1,-1,-1,1}, {1,-1,1,-1}
// in the methods' coefficient order; the pixels come back as the rounded
// sixteenth of the shifted coefficients times the same basis.
TEST(ImageMethodExamples, BlockTransformFollowsItsBasis) {
  constexpr int vec[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  constexpr int hor[16] = {0, 0, 1, 0, 2, 1, 0, 3, 2, 1, 1, 3, 2, 2, 3, 3};
  constexpr int ver[16] = {0, 1, 0, 2, 0, 1, 3, 0, 1, 2, 3, 1, 3, 2, 2, 3};
  std::mt19937 rng(4);
  for (int n = 0; n < 5000; ++n) {
    int x[16], y[16], shift[16], back[16];
    for (int& v : x) v = n % 3 == 0 ? int(rng() % 1021) : int(rng() % 256) - (n % 3 == 1 ? 0 : 128);
    zvcodec::ForwardBlock(x, y);
    for (int k = 0; k < 16; ++k) {
      int want = 0;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) want += vec[ver[k]][r] * vec[hor[k]][c] * x[r * 4 + c];
      ASSERT_EQ(y[k], want) << "block " << n << " coefficient " << k;
      shift[k] = int(rng() % 5);
      y[k] = int(rng() % 256) - 128;
    }
    zvcodec::InverseBlock(y, shift, back);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        int s = 0;
        for (int k = 0; k < 16; ++k) s += vec[ver[k]][r] * vec[hor[k]][c] * (y[k] * (1 << shift[k]));
        ASSERT_EQ(back[r * 4 + c], (s + 8) >> 4) << "block " << n << " pixel " << r * 4 + c;
      }
  }
}

// The whole-code tables the block coders put values from hold, for every
// byte, the bits the one-value writers put.
TEST(ImageMethodExamples, ByteCodeTablesPutWhatTheValueWritersPut) {
  struct Table {
    const char* name;
    const zvcodec::ByteCodes& codes;
    void (*put)(zvcodec::BitWriter&, int);
  };
  const Table tables[] = {
      {"block categories", zvcodec::BlockCategoryCodes(),
       [](zvcodec::BitWriter& w, int v) { zvcodec::PutCategory(w, zvcodec::CategoryTable::Block, int8_t(v)); }},
      {"grey bytes", zvcodec::CanonicalCodes(zvcodec::CanonicalTable::Grey),
       [](zvcodec::BitWriter& w, int v) { zvcodec::PutCanonical(w, zvcodec::CanonicalTable::Grey, uint8_t(v)); }},
      {"colour bytes", zvcodec::CanonicalCodes(zvcodec::CanonicalTable::Colour),
       [](zvcodec::BitWriter& w, int v) { zvcodec::PutCanonical(w, zvcodec::CanonicalTable::Colour, uint8_t(v)); }},
  };
  for (const Table& t : tables)
    for (int v = 0; v < 256; ++v) {
      // A 1 bit after the code shows where it ends.
      uint8_t want[4] = {}, got[4] = {};
      zvcodec::BitWriter a(want, sizeof want), b(got, sizeof got);
      t.put(a, v);
      a.put(1, 1);
      a.flush();
      b.put(t.codes.bits[v], t.codes.length[v]);
      b.put(1, 1);
      b.flush();
      ASSERT_GT(int(t.codes.length[v]), 0) << t.name << " " << v;
      ASSERT_EQ(0, std::memcmp(want, got, sizeof want)) << t.name << " " << v;
    }
}

namespace {

// A reader that takes one bit at a time, as the codes are defined: after
// each bit the codes of that length are compared in table order.
struct BitByBit {
  const Bytes& in;
  size_t pos = 0;
  bool failed = false;
  unsigned Bit() {
    if (pos >= in.size() * 8) return failed = true, 0u;
    const unsigned b = (in[pos / 8] >> (pos % 8)) & 1u;
    ++pos;
    return b;
  }
  int Prefix(const zvcodec::Prefix* codes, int count) {
    int maxLen = 0;
    for (int i = 0; i < count; ++i) maxLen = std::max(maxLen, codes[i].length);
    uint32_t bits = 0;
    for (int len = 1; len <= maxLen; ++len) {
      bits |= Bit() << (len - 1);
      if (failed) return -1;
      for (int i = 0; i < count; ++i)
        if (codes[i].length == len && codes[i].bits == bits) return i;
    }
    return -1;
  }
};

}  // namespace

// Prefix codes read from every input of up to two bytes, at every bit
// offset and three times running, give the code, the bits taken and the
// end-of-data mark that reading bit by bit gives; tables that are not
// complete, and one where a shorter code and an equal one come later,
// included.
TEST(ImageMethodExamples, PrefixCodesReadAsBitByBit) {
  using zvcodec::P;
  const zvcodec::Prefix complete[] = {P("0"), P("10"), P("1100"), P("1101"), P("11110"), P("111110"), P("111111"), P("1110")};
  const zvcodec::Prefix gaps[] = {P("110"), P("1110"), P("11110"), P("10")};
  const zvcodec::Prefix overlapping[] = {P("1011"), P("101"), P("10"), P("10"), P("0111")};
  struct Table {
    const zvcodec::Prefix* codes;
    int count;
  } tables[] = {{complete, 8}, {gaps, 4}, {overlapping, 5}};
  std::vector<Bytes> inputs{{}};
  for (int v = 0; v < 256; ++v) inputs.push_back({uint8_t(v)});
  for (int v = 0; v < 65536; v += 7) inputs.push_back({uint8_t(v), uint8_t(v >> 8)});
  int mismatches = 0;
  for (const Table& t : tables) {
    for (const Bytes& in : inputs) {
      for (size_t skip = 0; skip < 8 && skip <= in.size() * 8; ++skip) {
        zvcodec::BitReader fast(in.data(), in.size());
        BitByBit slow{in};
        for (size_t i = 0; i < skip; ++i) fast.bit(), slow.Bit();
        for (int round = 0; round < 3; ++round) {
          const int a = zvcodec::ReadPrefix(fast, t.codes, t.count), b = slow.Prefix(t.codes, t.count);
          const size_t taken = slow.pos;
          if (a != b || fast.failed() != slow.failed ||
              (!slow.failed && fast.available() != in.size() * 8 - taken))
            ++mismatches;
        }
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}

// Canonical byte codes: every value of both tables reads back what was
// written, after a bit offset, and a code cut short reads as the end of the
// data.
TEST(ImageMethodExamples, CanonicalCodesReadBackAndStopAtTheEnd) {
  for (auto table : {zvcodec::CanonicalTable::Grey, zvcodec::CanonicalTable::Colour}) {
    for (int v = 0; v < 256; ++v) {
      for (int lead = 0; lead < 3; ++lead) {
        uint8_t out[8] = {};
        zvcodec::BitWriter w(out, sizeof out);
        w.put(0x5, lead);
        zvcodec::PutCanonical(w, table, uint8_t(v));
        w.put(0, 7);
        w.flush();
        zvcodec::BitReader r(out, w.pos());
        r.get(lead);
        EXPECT_EQ(v, zvcodec::ReadCanonical(r, table)) << v;
        EXPECT_FALSE(r.failed());
      }
      // The code alone, then cut by one bit at a time.
      uint8_t one[4] = {};
      zvcodec::BitWriter w(one, sizeof one);
      zvcodec::PutCanonical(w, table, uint8_t(v));
      w.flush();
      zvcodec::BitReader whole(one, w.pos());
      ASSERT_EQ(v, zvcodec::ReadCanonical(whole, table));
      const size_t length = w.pos() * 8 - whole.available();
      for (size_t cut = 0; cut < length; ++cut) {
        uint8_t part[4] = {};
        for (size_t b = 0; b < cut; ++b) part[b / 8] |= uint8_t(((one[b / 8] >> (b % 8)) & 1u) << (b % 8));
        zvcodec::BitReader r(part, (cut + 7) / 8);
        // Bits beyond the cut inside the last byte are zeros, which may
        // complete another code; only a byte-aligned cut must end the data.
        const int got = zvcodec::ReadCanonical(r, table);
        if (cut % 8 == 0) {
          EXPECT_EQ(-1, got) << v << " cut at " << cut;
          EXPECT_TRUE(r.failed());
        }
      }
    }
  }
}

// The bit writer, whose flush sends its last bits as a word where there is
// room and whose repeat copies bytes already written, against a list of bits
// packed one at a time: pieces of 1-32 bits and runs of 0-300 zero bits
// flushed with 0-31 bits waiting, whole bytes after a flush, outputs that run
// out at every byte near the end, and repeats that fit, just fit or do not.
TEST(ImageMethodExamples, BitWriterBytesAreThoseOfBitsPackedOneAtATime) {
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  int mismatches = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // Groups of pieces, each group flushed and then repeated or not.
    struct Piece {
      uint32_t v;
      int n;
      bool zeros;  // n zero bits (zeros), else n bits of v (put)
    };
    struct Step {
      std::vector<Piece> pieces;
      uint64_t bytes;
      size_t byteCount;  // whole bytes after the flush (bytes)
      bool repeat;
    };
    std::vector<Step> steps(1 + next() % 4);
    for (Step& s : steps) {
      s.pieces.resize(next() % 6);
      for (Piece& p : s.pieces) {
        p.zeros = next() % 4 == 0;
        p.v = next() * 2654435761u;
        p.n = p.zeros ? int(next() % 301) : 1 + int(next() % 32);
      }
      s.bytes = uint64_t(next()) << 32 | next();
      s.byteCount = next() % 3 == 0 ? next() % 9 : 0;
      s.repeat = next() % 2;
    }
    // The bytes of one bit at a time, without a limit.
    std::vector<uint8_t> want;
    size_t bit = 0;
    for (const Step& s : steps) {
      const size_t from = want.size();
      for (const Piece& p : s.pieces)
        for (int k = 0; k < p.n; ++k, ++bit) {
          if (bit % 8 == 0) want.push_back(0);
          if (!p.zeros) want.back() |= uint8_t(((p.v >> k) & 1u) << (bit % 8));
        }
      bit = 0;  // the flush: the next bits start a byte
      for (size_t k = 0; k < s.byteCount; ++k) want.push_back(uint8_t(s.bytes >> (8 * k)));
      if (s.repeat) {
        const std::vector<uint8_t> copy(want.begin() + std::ptrdiff_t(from), want.end());
        want.insert(want.end(), copy.begin(), copy.end());
      }
    }
    // Every room from none to four bytes more than the bytes need.
    for (size_t cap = 0; cap <= want.size() + 4; ++cap) {
      std::vector<uint8_t> out(cap + 8, 0xEE);
      zvcodec::BitWriter w(out.data(), cap);
      for (const Step& s : steps) {
        const size_t from = w.pos();
        for (const Piece& p : s.pieces) {
          if (p.zeros) {
            w.zeros(size_t(p.n));
          } else {
            w.put(p.v, p.n);
          }
        }
        w.flush();
        if (s.byteCount) w.bytes(s.bytes, s.byteCount);
        if (s.repeat) w.repeat(from, w.pos() - from);
      }
      const bool fits = cap >= want.size();
      if (w.failed() == fits) ++mismatches;
      if (fits && (w.pos() != want.size() || !std::equal(want.begin(), want.end(), out.begin()))) ++mismatches;
      // Nothing beyond the room is touched.
      for (size_t i = cap; i < out.size(); ++i) mismatches += out[i] != 0xEE;
    }
  }
  EXPECT_EQ(0, mismatches);
}
