// RLF images written by a small writer from a source picture: colour types
// 0-3, sample sizes 1-16 bits, subsampling codes 1, 4, 16 and 64, raw and
// run-length packed lines, against the pixels computed from the source.
#include <gtest/gtest.h>

#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

using test::Bytes;

// The code is the number of pixels one sample covers, so the factor per axis is its square root:
// 16 gives 4. Whatever is not 1, 4 or 16 falls through to 8, so callers have to pass one of the
// four valid codes.
int FactorOf(int code) { return code == 1 ? 1 : code == 4 ? 2 : code == 16 ? 4 : 8; }

// Packs one line by itself. A control byte of 129 to 254 repeats the next byte 257 - control
// times, and one of 1 to 127 announces that many literal bytes. For example 5 6 7 7 7 becomes 2 5
// 6 254 7.
Bytes Pack(const Bytes& line) {
  Bytes out;
  size_t i = 0;
  while (i < line.size()) {
    size_t run = 1;
    while (i + run < line.size() && line[i + run] == line[i] && run < 128) ++run;
    if (run >= 3) {
      out.push_back(uint8_t(257 - run));
      out.push_back(line[i]);
      i += run;
      continue;
    }
    // Runs of one or two bytes join the literals. The run test above has already failed at i, so
    // the first byte is taken here for certain: lit ends at 1 or more and the outer loop moves on.
    size_t lit = 0;
    while (i + lit < line.size() && lit < 127) {
      size_t r = 1;
      while (i + lit + r < line.size() && line[i + lit + r] == line[i + lit] && r < 3) ++r;
      if (r >= 3) break;
      ++lit;
    }
    out.push_back(uint8_t(lit));
    out.insert(out.end(), line.begin() + long(i), line.begin() + long(i + lit));
    i += lit;
  }
  return out;
}

// The stored sample code of component c at source pixel (x, y).
uint32_t Code(const test::Picture& p, int c, int x, int y, int bits) {
  // The fourth component has a pattern of its own, x * y modulo 256. Expected puts it in no pixel,
  // so a reader that mixed it into the colours would differ.
  const uint8_t v = c < 3 ? p.at(x, y)[c] : uint8_t(x * y);
  // At 16 bits the picture's value is the high byte and x + 3 the low one, so using the wrong byte
  // shows. Smaller sizes keep the top bits: 0xB7 at 4 bits is 0xB.
  return bits == 16 ? uint32_t(v) << 8 | uint8_t(x + 3) : uint32_t(v) >> (8 - bits);
}

struct RlfSpec {
  int type, bits;
  std::vector<int> codes;  // per component
  bool packed;
};

// After the header come the picture's lines, and within each line one stored line per component in
// turn. s.codes needs an entry for every component of the type.
Bytes WriteRlf(const test::Picture& p, const RlfSpec& s) {
  const int comps = s.type == 2 ? 1 : s.type == 3 ? 4 : 3;
  Bytes b = {'R', 'L', 'F', 0};
  test::Be32(b, uint32_t(p.w));
  test::Be32(b, uint32_t(p.h));
  b.push_back(uint8_t(s.type));
  b.push_back(uint8_t(s.bits));
  for (int c = 0; c < comps; ++c) {
    b.push_back(uint8_t(s.codes[c]));
    b.push_back(s.packed ? 1 : 0);
  }
  for (int y = 0; y < p.h; ++y)
    for (int c = 0; c < comps; ++c) {
      const int f = FactorOf(s.codes[c]);
      // A component stores a line only where y is a multiple of its factor: 13 lines with factor 8
      // leave two, y = 0 and y = 8.
      if (y % f) continue;
      // Rounded up so that the right edge has a sample: width 21 and factor 8 give 3 samples,
      // taken at x = 0, 8 and 16.
      const int n = (p.w + f - 1) / f;
      Bytes line((size_t(n) * s.bits + 7) / 8, 0);
      for (int i = 0; i < n; ++i) {
        const uint32_t v = Code(p, c, i * f, y, s.bits);
        // 16-bit samples are stored high byte first. Samples below 8 bits fill a byte from its
        // lowest bit upwards: 2-bit sample 5 lands in byte 1, shifted left by 2.
        if (s.bits == 16) line[2 * i] = uint8_t(v >> 8), line[2 * i + 1] = uint8_t(v);
        else if (s.bits == 8) line[i] = uint8_t(v);
        else line[size_t(i) * s.bits / 8] |= uint8_t(v << (i * s.bits % 8));
      }
      if (s.packed) line = Pack(line);
      b.insert(b.end(), line.begin(), line.end());
    }
  return b;
}

int Clamp(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// The model: sample value by kind, then the pixel.
Bytes Expected(const test::Picture& p, const RlfSpec& s) {
  const int comps = s.type == 2 ? 1 : s.type == 3 ? 4 : 3;
  const bool isSigned = s.type == 1 || s.type == 2;
  Bytes out;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      int v[4] = {};
      for (int c = 0; c < comps; ++c) {
        const int f = FactorOf(s.codes[c]);
        // Dividing and multiplying back finds the pixel the sample was taken from: with f = 4, x =
        // 12 to 15 all use the sample at 12, without interpolation.
        const uint32_t q = Code(p, c, x / f * f, y / f * f, s.bits);
        switch (s.bits) {
          case 1: v[c] = isSigned ? (q ? 255 : -255) : q * 255; break;
          case 2: v[c] = isSigned ? std::vector<int>{-255, -127, 127, 255}[q] : int(q) * 85; break;
          // Signed 4-bit codes leave a gap around zero: 0 to 7 give -255 to -31, and 8 to 15 give
          // 31 to 255.
          case 4: v[c] = isSigned ? (q < 8 ? -255 + 32 * int(q) : 31 + 32 * (int(q) - 8)) : int(q) * 17; break;
          case 8: v[c] = isSigned ? int(int8_t(q)) : int(q); break;
          default: v[c] = isSigned ? int(int8_t(q >> 8)) : int(q >> 8); break;
        }
      }
      if (!isSigned) {
        out.insert(out.end(), {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])});
        continue;
      }
      const double Y = v[0] - 128, cb = s.type == 1 ? v[1] : 0, cr = s.type == 1 ? v[2] : 0;
      auto ch = [](double sum) {
        // The limits are -128 and 127 times 16384, so after the shift and the added 128 the result
        // already lies in 0 to 255.
        const int64_t t = int64_t(sum);
        return Clamp((std::clamp<int64_t>(t, -2097152, 2080768) >> 14) + 128);
      };
      out.push_back(uint8_t(ch(Y * 16384 + 22970 * cr)));
      out.push_back(uint8_t(ch(Y * 16384 - 5637 * cb - 11699 * cr)));
      out.push_back(uint8_t(ch(Y * 16384 + 29032 * cb)));
    }
  return out;
}

TEST(RlfImage, EveryTypeSampleSizeSubsamplingAndPacking) {
  const test::Picture pic = test::Pattern(21, 13, 9);
  int cases = 0;
  for (int type = 0; type <= 3; ++type)
    for (int bits : {1, 2, 4, 8, 16})
      for (int code : {1, 4, 16, 64})
        for (bool packed : {false, true}) {
          RlfSpec s{type, bits, std::vector<int>(4, code), packed};
          // A uniform factor of 2 is therefore run for grey alone, and "code 4" in a failure
          // message means the mixed factors for the other types.
          if (code == 4 && type != 2) s.codes = {1, 4, 16, 64};  // mixed factors
          test::Session ses(WriteRlf(pic, s));
          ASSERT_EQ(ses.Open(), 0);
          ASSERT_EQ(ses.Setup(), 0);
          int32_t code2 = -1;
          Bytes out = ses.ReadAll(&code2);
          ASSERT_EQ(code2, 0);
          EXPECT_EQ(out, Expected(pic, s)) << "type " << type << " bits " << bits << " code " << code
                                           << " packed " << packed;
          ++cases;
        }
  EXPECT_EQ(cases, 160);
}

TEST(RlfImage, GreyByHand) {
  // Grey, 8-bit signed samples, code 4: each sample serves two pixels and
  // each line two lines. Sample 0x7F is Y = -1 (grey 127), 0x00 is black.
  Bytes b = {'R', 'L', 'F', 0};
  test::Be32(b, 4);
  test::Be32(b, 4);
  b.insert(b.end(), {2, 8, 4, 0});
  b.insert(b.end(), {0x7F, 0x00, 0x00, 0x7F});
  test::Session s(b);
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(s.Setup(), 0);
  int32_t code;
  Bytes out = s.ReadAll(&code);
  ASSERT_EQ(code, 0);
  const Bytes line0 = {127, 127, 127, 127, 127, 127, 0, 0, 0, 0, 0, 0};
  const Bytes line2 = {0, 0, 0, 0, 0, 0, 127, 127, 127, 127, 127, 127};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), line0);
  EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 24), line0);
  EXPECT_EQ(Bytes(out.begin() + 24, out.begin() + 36), line2);
  EXPECT_EQ(Bytes(out.begin() + 36, out.end()), line2);
}

TEST(RlfImage, RefusalsAndCutRuns) {
  auto header = [](int type, int bits, std::vector<uint8_t> comps) {
    Bytes b = {'R', 'L', 'F', 0};
    test::Be32(b, 10);
    test::Be32(b, 2);
    b.push_back(uint8_t(type));
    b.push_back(uint8_t(bits));
    b.insert(b.end(), comps.begin(), comps.end());
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
    int32_t code;
  } cases[] = {
      {"colour type 4", header(4, 8, {1, 0}), IMG_E_RLF_HEADER},
      {"colour type 255", header(255, 8, {1, 0}), IMG_E_RLF_HEADER},
      {"3-bit samples", header(2, 3, {1, 0}), IMG_E_RLF_HEADER},
      {"first component without a factor", header(2, 8, {5, 0}), IMG_E_RLF_HEADER},
      {"header cut", header(0, 8, {1, 0, 1}), IMG_E_DATA_END},
  };
  for (const auto& c : cases) {
    test::Session s(c.file);
    EXPECT_EQ(s.Open(), c.code) << c.name;
  }
  // A later component with an undefined code keeps the factor before it.
  {
    Bytes b = header(0, 8, {4, 0, 7, 0, 1, 0});
    test::Session s(b);
    ASSERT_EQ(s.Open(), 0);
    EXPECT_EQ(s.dec.factor[1], 2);
    EXPECT_EQ(s.dec.factor[2], 1);
  }
  // Grey 10-byte lines, packed: a run of 128 and a literal run of 12 are cut
  // at the line's end; the next line reads on behind them.
  Bytes b = header(2, 8, {1, 1});
  b.insert(b.end(), {uint8_t(257 - 128), 0x7F});
  b.push_back(12);
  for (int i = 0; i < 12; ++i) b.push_back(uint8_t(i));
  test::Session s(b);
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(s.Setup(), 0);
  int32_t code;
  Bytes out = s.ReadAll(&code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(out.size(), 60u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[27], 127);
  EXPECT_EQ(out[30], 0);  // sample 0 is black
  // Data that end early give 4128.
  Bytes cut = header(2, 8, {1, 1});
  // A literal run of 5 with only two bytes behind it. The header is whole, so opening and setting
  // up succeed and the failure appears while reading.
  cut.insert(cut.end(), {5, 1, 2});
  test::Session s2(cut);
  ASSERT_EQ(s2.Open(), 0);
  ASSERT_EQ(s2.Setup(), 0);
  s2.ReadAll(&code);
  EXPECT_EQ(code, IMG_E_DATA_END);
}

}  // namespace
}  // namespace zvimg
