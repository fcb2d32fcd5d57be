// The JPEG opener's refusals and tables, and the entropy decoder's edge cases,
// over small files written here segment by segment.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "ui/jpeg/jpegdecoder.h"
#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

using test::Bytes;

Bytes Seg(uint8_t marker, const Bytes& payload) {
  Bytes b = {0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes Dqt(uint8_t pqtq, uint8_t value = 1) {
  Bytes p = {pqtq};
  p.resize(65, value);
  return p;
}

// A DHT table: class/id byte, 16 counts, values.
Bytes Dht(uint8_t tc, std::vector<int> counts, const Bytes& values) {
  Bytes p = {tc};
  counts.resize(16, 0);
  for (int c : counts) p.push_back(uint8_t(c));
  p.insert(p.end(), values.begin(), values.end());
  return p;
}

// DC: one code "0" for size 0. AC: "00" EOB, "01" ZRL, "10" run 0 size 1, "11" run 1 size 0.
Bytes DcTable(uint8_t id = 0) { return Dht(id, {1}, {0x00}); }
Bytes AcTable(uint8_t id = 0) { return Dht(0x10 | id, {0, 4}, {0x00, 0xF0, 0x01, 0x10}); }

Bytes Sof(int w, int h, const std::vector<std::array<int, 3>>& comps, uint8_t code = 0xC0) {
  Bytes p = {8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), uint8_t(comps.size())};
  for (const auto& c : comps) p.insert(p.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
  return Seg(code, p);
}

Bytes Sos(const std::vector<std::array<int, 2>>& comps) {
  Bytes p = {uint8_t(comps.size())};
  for (const auto& c : comps) p.insert(p.end(), {uint8_t(c[0]), uint8_t(c[1])});
  p.insert(p.end(), {0, 63, 0});
  return Seg(0xDA, p);
}

// Bits ('0'/'1') padded with ones, 0xFF stuffed.
Bytes Entropy(const std::string& bits) {
  std::string s = bits;
  while (s.size() % 8) s += '1';
  Bytes b;
  for (size_t i = 0; i < s.size(); i += 8) {
    const uint8_t v = uint8_t(std::stoi(s.substr(i, 8), nullptr, 2));
    b.push_back(v);
    if (v == 0xFF) b.push_back(0);
  }
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

const Bytes kSoi = {0xFF, 0xD8}, kEoi = {0xFF, 0xD9};

// A grey 8 x 8 image whose one block is coded by `bits` (after the DC "0").
Bytes Grey(const std::string& bits, int w = 8, int h = 8, Bytes extra = {}) {
  return Cat({kSoi, Seg(0xDB, Dqt(0)), Sof(w, h, {{1, 0x11, 0}}), Seg(0xC4, DcTable()), Seg(0xC4, AcTable()), extra,
              Sos({{1, 0x00}}), Entropy(bits), kEoi});
}

// A three-component 8 x 8 picture (4:4:4 unless `hv0` says otherwise).
Bytes Colour(uint8_t hv0 = 0x11, std::vector<std::array<int, 2>> scan = {{1, 0}, {2, 0}, {3, 0}}, int nf = 3) {
  std::vector<std::array<int, 3>> comps = {{1, hv0, 0}, {2, 0x11, 0}, {3, 0x11, 0}};
  comps.resize(size_t(nf));
  return Cat({kSoi, Seg(0xDB, Dqt(0)), Sof(8, 8, comps), Seg(0xC4, DcTable()), Seg(0xC4, AcTable()), Sos(scan),
              Entropy("000000000"), kEoi});
}

int32_t OpenCode(const Bytes& b) {
  test::Session s(b);
  return s.Open();
}

// Open, set up and read every line: the first code.
int32_t DecodeCode(const Bytes& b) {
  test::Session s(b);
  int32_t c = s.Open();
  if (!c) c = s.Setup();
  if (!c) s.ReadAll(&c);
  return c;
}

TEST(JpegTables, OpenerRefusals) {
  const Bytes grey = Grey("000");
  ASSERT_EQ(DecodeCode(grey), 0);
  ASSERT_EQ(DecodeCode(Colour()), 0);
  Bytes sof1 = grey, sof2 = grey, sof3 = grey;
  const size_t sofAt = 2 + 69 + 1;  // SOI, DQT segment, then the marker code of SOF
  ASSERT_EQ(grey[sofAt], 0xC0);
  sof1[sofAt] = 0xC1, sof2[sofAt] = 0xC2, sof3[sofAt] = 0xC3;
  Bytes dac = Cat({kSoi, Seg(0xCC, {0x00, 0x10}), Bytes(grey.begin() + 2, grey.end())});
  Bytes dqtP1 = grey;
  dqtP1[2 + 4] = 0x10;
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t code;
  } cases[] = {
      {"EOI before SOS", Cat({kSoi, Seg(0xDB, Dqt(0)), kEoi}), IMG_E_NO_SCAN},
      {"SOF1", sof1, IMG_E_NOT_BASELINE},
      {"SOF2", sof2, IMG_E_NOT_BASELINE},
      {"SOF3", sof3, IMG_E_NOT_BASELINE},
      {"DAC", dac, IMG_E_NOT_BASELINE},
      {"sampling 3 x 1", Colour(0x31), IMG_E_COMPONENTS},
      {"sampling 4 x 1", Colour(0x41), IMG_E_COMPONENTS},
      {"two components", Colour(0x11, {{1, 0}, {2, 0}}, 2), IMG_E_COMPONENTS},
      {"scan selects table 3", Colour(0x11, {{1, 0x33}, {2, 0}, {3, 0}}), IMG_E_COMPONENTS},
      {"Ns < Nf", Colour(0x11, {{1, 0}}), IMG_E_COMPONENTS},
      {"selector named twice", Colour(0x11, {{1, 0}, {1, 0}, {3, 0}}), IMG_E_COMPONENTS},
      {"undefined Huffman table", Colour(0x11, {{1, 0x11}, {2, 0}, {3, 0}}), IMG_E_COMPONENTS},
      {"undefined quantisation table",
       Cat({kSoi, Seg(0xDB, Dqt(0)), Sof(8, 8, {{1, 0x11, 2}}), Seg(0xC4, DcTable()), Seg(0xC4, AcTable()),
            Sos({{1, 0}}), Entropy("000"), kEoi}),
       IMG_E_COMPONENTS},
      {"width 0", Grey("000", 0, 8), IMG_E_COMPONENTS},
      {"DQT Pq = 1", dqtP1, IMG_E_CORRUPT},
      {"DHT class 2", Cat({kSoi, Seg(0xC4, Dht(0x20, {1}, {0}))}), IMG_E_TABLES},
      {"DHT table 4", Cat({kSoi, Seg(0xC4, Dht(0x04, {1}, {0}))}), IMG_E_TABLES},
      {"DHT 257 values", Cat({kSoi, Seg(0xC4, Dht(0x10, {0, 0, 0, 0, 0, 0, 0, 0, 255, 2}, Bytes(257)))}),
       IMG_E_TABLES},
      {"DHT codes do not fit", Cat({kSoi, Seg(0xC4, Dht(0x00, {3}, {0, 1, 2}))}), IMG_E_TABLES},
      {"data end before SOS", Cat({kSoi, Seg(0xDB, Dqt(0))}), IMG_E_DATA_END},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenCode(c.bytes), c.code) << c.name;
}

TEST(JpegTables, SeveralTablesInOneSegment) {
  Bytes dqt = Dqt(0, 3);
  const Bytes second = Dqt(1, 5);
  dqt.insert(dqt.end(), second.begin(), second.end());
  Bytes dht = DcTable(0);
  for (const Bytes& t : {DcTable(1), AcTable(0), AcTable(1)}) dht.insert(dht.end(), t.begin(), t.end());
  const Bytes b = Cat({kSoi, Seg(0xDB, dqt), Seg(0xC4, dht), Sof(8, 8, {{1, 0x11, 1}}), Sos({{1, 0x11}}),
                       Entropy("000"), kEoi});
  test::Session s(b);
  ASSERT_EQ(s.Open(), 0);
  const JpegState& j = *s.dec.jpeg;
  EXPECT_TRUE(j.qDefined[0] && j.qDefined[1]);
  EXPECT_EQ(j.q8[0][10], 3);
  EXPECT_EQ(j.q8[1][10], 5);
  // AAN-scaled: (16384 x 5 + 2048) >> 12 for the DC entry.
  EXPECT_EQ(j.q16[1][0], 20);
  for (int t : {0, 1, 4, 5}) EXPECT_TRUE(j.huff[t].defined) << t;
  ASSERT_EQ(s.Setup(), 0);
  int32_t code = -1;
  s.ReadAll(&code);
  EXPECT_EQ(code, 0);
}

TEST(JpegTables, EntropyEdgeCases) {
  const std::string zrl = "01", eob = "00", one = "101", zeroRun = "11";
  auto Ones = [&](int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += one;
    return b;
  };
  struct Case {
    const char* name;
    std::string bits;
    int32_t code;
  } cases[] = {
      // A ZRL stands for 16 zero coefficients: two take k from 1 to 33.
      {"EOB", "0" + eob, 0},
      {"ZRL at 47, then a coefficient at 63", "0" + zrl + zrl + Ones(14) + zrl + one, 0},
      {"ZRL at 48 fills the block", "0" + zrl + zrl + Ones(15) + zrl, 0},
      {"ZRL at 49", "0" + zrl + zrl + Ones(16) + zrl, IMG_E_CORRUPT},
      {"run past coefficient 63", "0" + zrl + zrl + zrl + one + zrl, IMG_E_CORRUPT},
      {"size-0 code other than ZRL", "0" + zeroRun, IMG_E_CORRUPT},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCode(Grey(c.bits)), c.code) << c.name;
  // No entropy bytes at all: no bits left.
  const Bytes empty = Cat({kSoi, Seg(0xDB, Dqt(0)), Sof(8, 8, {{1, 0x11, 0}}), Seg(0xC4, DcTable()),
                           Seg(0xC4, AcTable()), Sos({{1, 0}}), kEoi});
  EXPECT_EQ(DecodeCode(empty), IMG_E_CORRUPT);

  // The coefficient at 63 lands at natural position 63, dequantised.
  test::Session s(Grey("0" + zrl + zrl + Ones(14) + zrl + one));
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(s.Setup(), 0);
  JpegRestart(s.dec);
  int16_t coef[64];
  JpegDecodeMcu(s.dec, coef);
  EXPECT_EQ(coef[63], s.dec.jpeg->q16[0][63]);
  EXPECT_EQ(coef[62], 0);                       // zig-zag 47 to 62 are zero
  EXPECT_EQ(coef[44], s.dec.jpeg->q16[0][46]);  // zig-zag 46 is natural 44 (row 5, column 4)
  EXPECT_EQ(coef[1], 0);
}

// Optimised tables give short codes to large sizes: a code of 2 bits with a
// value of 7 to 10 bits (the 12-bit lookup cannot hold such values in its
// entry), and codes longer than 12 bits. Every one decodes to its value.
TEST(JpegTables, ShortCodesWithLargeSizesDecodeTheirValues) {
  struct Case {
    int codeLength;  // of the run-0 code carrying the size
    int size;
    std::string valueBits;
    int value;
  } cases[] = {
      {2, 6, "111111", 63},       {2, 6, "000000", -63},       {2, 7, "1111111", 127},
      {2, 7, "0000000", -127},    {2, 7, "1000000", 64},       {2, 7, "0111111", -64},
      {2, 8, "11111111", 255},    {2, 8, "01100100", -155},    {2, 10, "1111111111", 1023},
      {2, 10, "0000000000", -1023}, {5, 7, "1100100", 100},   {5, 10, "1000000000", 512},
      {13, 7, "1111111", 127},    {13, 7, "0000001", -126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code of " + std::to_string(c.codeLength) + " bits, value bits " + c.valueBits);
    // EOB "00", ZRL "01", run 1 size 0 "10", then the size's code: "11" at
    // length 2, else "11" followed by zeros and a last one ("1100...01") with
    // a filler code "110...0" of the same length before it.
    std::vector<int> counts(16, 0);
    Bytes values = {0x00, 0xF0, 0x10};
    std::string code = "11";
    if (c.codeLength == 2) {
      counts[1] = 4;
      values.push_back(uint8_t(c.size));
    } else {
      counts[1] = 3;
      counts[size_t(c.codeLength - 1)] = 2;
      values.push_back(0x01);
      values.push_back(uint8_t(c.size));
      code = "11" + std::string(size_t(c.codeLength - 3), '0') + "1";
    }
    const Bytes b = Cat({kSoi, Seg(0xDB, Dqt(0)), Sof(8, 8, {{1, 0x11, 0}}), Seg(0xC4, DcTable()),
                         Seg(0xC4, Dht(0x10, counts, values)), Sos({{1, 0}}), Entropy("0" + code + c.valueBits + "00"),
                         kEoi});
    test::Session s(b);
    ASSERT_EQ(s.Open(), 0);
    ASSERT_EQ(s.Setup(), 0);
    JpegRestart(s.dec);
    int16_t coef[64];
    JpegDecodeMcu(s.dec, coef);
    EXPECT_EQ(coef[1], int16_t(c.value * s.dec.jpeg->q16[0][1]));
    for (int k = 2; k < 64; ++k) EXPECT_EQ(coef[k], 0) << k;
  }
}

TEST(JpegTables, HeightFromDnl) {
  // Height 0 in the frame, 16 lines in a DNL behind the scan: two blocks.
  const Bytes b = Cat({kSoi, Seg(0xDB, Dqt(0)), Sof(8, 0, {{1, 0x11, 0}}), Seg(0xC4, DcTable()),
                       Seg(0xC4, AcTable()), Sos({{1, 0}}), Entropy("000000"), Seg(0xDC, {0, 16}), kEoi});
  test::Session s(b);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.dec.height, 16);
  ASSERT_EQ(s.Setup(), 0);
  int32_t code = -1;
  const Bytes px = s.ReadAll(&code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(px.size(), 8u * 16 * 3);
  // Without a DNL the height stays 0 and the search ends at the data's end.
  const Bytes none = Cat({kSoi, Seg(0xDB, Dqt(0)), Sof(8, 0, {{1, 0x11, 0}}), Seg(0xC4, DcTable()),
                          Seg(0xC4, AcTable()), Sos({{1, 0}}), Entropy("000000")});
  test::Session n(none);
  ASSERT_EQ(n.Open(), 0);
  EXPECT_EQ(n.dec.height, 0);
}

TEST(JpegTables, ApplicationSegments) {
  // An Exif block without the turn record, a CIFF heap header beyond its segment skipped, EFFWM
  // noted and skipped, JFIF read: the picture decodes as without them.
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes ciff = {'I', 'I', 0xE8, 0x03, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', '0', '0', '0', '1', 9, 9};
  Bytes effwm = {'E', 'F', 'F', 'W', 'M', 0, 1, 2, 3};
  Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 96, 0, 0};
  const Bytes b = Grey("0" "00", 8, 8, Cat({Seg(0xE1, exif), Seg(0xE0, ciff), Seg(0xE5, effwm), Seg(0xE0, jfif)}));
  test::Session s(b);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_TRUE(s.dec.jpeg->effwm);
  EXPECT_EQ(s.dec.jpeg->jfifMinor, 2);
  EXPECT_EQ(s.dec.jpeg->yDensity, 96);
  EXPECT_EQ(s.dec.flags & 0x20, 0);  // not taken as a heap
  EXPECT_EQ(s.dec.flags & 0x100, 0x100);
  ASSERT_EQ(s.Setup(), 0);
  int32_t code = -1;
  s.ReadAll(&code);
  EXPECT_EQ(code, 0);
  // G3FAX: samples pass through unconverted (pixel kind 7), resolution in both densities.
  Bytes g3 = {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, 0, 200};
  test::Session f(Grey("000", 8, 8, Seg(0xE1, g3)));
  ASSERT_EQ(f.Open(), 0);
  EXPECT_EQ(f.dec.pixelKind, 7);
  EXPECT_EQ(f.dec.jpeg->xDensity, 200);
}

TEST(JpegTables, RestartAfterEveryMcu) {
  // Two blocks with DC sizes, restart interval 1: the predictor starts again
  // at 0 behind each RST, so equal codes give equal blocks.
  const Bytes dc = Dht(0x00, {0, 2}, {0x00, 0x03});  // "00" size 0, "01" size 3
  const Bytes bits1 = Entropy("01" "111" "00"), bits2 = Entropy("01" "111" "00");
  const Bytes b = Cat({kSoi, Seg(0xDB, Dqt(0, 8)), Sof(16, 8, {{1, 0x11, 0}}), Seg(0xC4, dc), Seg(0xC4, AcTable()),
                       Seg(0xDD, {0, 1}), Sos({{1, 0}}), bits1, {0xFF, 0xD0}, bits2, {0xFF, 0xD1}, kEoi});
  test::Session s(b);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.dec.jpeg->restartInterval, 1);
  ASSERT_EQ(s.Setup(), 0);
  int32_t code = -1;
  const Bytes px = s.ReadAll(&code);
  ASSERT_EQ(code, 0);
  // DC 7 x q16 (8 x 16384 ...) on both blocks: the left and right halves agree.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px[(y * 16 + x) * 3], px[(y * 16 + x + 8) * 3]);
  EXPECT_GT(px[0], 128);
  // Without the restart marker the second block adds to the first predictor
  // and decodes differently, but safely.
  const Bytes missing = Cat({kSoi, Seg(0xDB, Dqt(0, 8)), Sof(16, 8, {{1, 0x11, 0}}), Seg(0xC4, dc),
                             Seg(0xC4, AcTable()), Seg(0xDD, {0, 1}), Sos({{1, 0}}), bits1, bits2, kEoi});
  EXPECT_NE(DecodeCode(missing), -1);
}

// The inverse DCT as the decoder runs it (eight lanes at a time where the
// machine has SSE2, two blocks at once with AVX2) against the
// one-column-at-a-time form, over blocks of the
// kinds decoders meet and blocks that wrap the 16-bit arithmetic: DC alone,
// a few low terms, every term in the quantised range, every term anywhere in
// 16 bits, and each term alone at the extremes (the truncating products of
// negative values included).
TEST(JpegTables, VectorIdctMatchesTheScalarForm) {
  std::mt19937 rng(60);
  std::array<int8_t, 512> t1{};
  std::array<uint8_t, 1024> t2{};
  JpegRangeTables(t1.data(), t2.data());
  int16_t coef[64];
  int8_t want[64], got[64];
  // Pairs of blocks: each block with the one before it.
  int16_t pair[128] = {};
  int8_t pairWant[128], pairGot[128];
  auto check = [&](const char* kind, int n) {
    JpegIdctScalar(coef, want, t1.data());
    JpegIdct(coef, got, t1.data());
    for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], want[i]) << kind << " block " << n << " sample " << i;
    std::copy(pair + 64, pair + 128, pair);
    std::copy(coef, coef + 64, pair + 64);
    JpegIdctScalar(pair, pairWant, t1.data());
    JpegIdctScalar(pair + 64, pairWant + 64, t1.data());
    JpegIdctPair(pair, pairGot, t1.data());
    for (int i = 0; i < 128; ++i) ASSERT_EQ(pairGot[i], pairWant[i]) << kind << " pair " << n << " sample " << i;
  };
  for (int n = 0; n < 20000; ++n) {
    const int kind = n % 4;
    for (int i = 0; i < 64; ++i) {
      switch (kind) {
        case 0: coef[i] = i == 0 ? int16_t(int(rng() % 4096) - 2048) : 0; break;
        case 1: coef[i] = (i % 8 < 3 && i / 8 < 3) ? int16_t(int(rng() % 512) - 256) : 0; break;
        case 2: coef[i] = int16_t(int(rng() % 4096) - 2048); break;
        default: coef[i] = int16_t(rng()); break;
      }
    }
    check("generated", n);
  }
  const int16_t extremes[] = {-32768, -32767, -257, -256, -255, -1, 1, 255, 256, 257, 32767};
  for (int i = 0; i < 64; ++i)
    for (const int16_t e : extremes) {
      std::fill(coef, coef + 64, int16_t(0));
      coef[i] = e;
      check("single term", i);
      std::fill(coef, coef + 64, e);
      check("uniform", i);
    }
}

// The colour conversion of an MCU's samples as the decoder runs it against
// the one-pixel-at-a-time form: every sampling mode, grey, colour, colour with
// a fourth component and the pass-through pixel kind, over random samples
// (the extremes of the conversion included: the ranges' limits are reached).
TEST(JpegTables, VectorConversionMatchesTheScalarForm) {
  std::mt19937 rng(61);
  JpegState j;
  JpegRangeTables(j.t1, j.t2);
  int8_t samples[10 * 64];
  std::array<uint32_t, 256> want{}, got{};
  for (const int colour : {0, 3, 5})
    for (int sampling = 1; sampling <= 4; ++sampling)
      for (const int kind : {3, 7})
        for (int n = 0; n < 200; ++n) {
          j.colourMode = colour;
          j.samplingMode = sampling;
          for (auto& v : samples) v = int8_t(n % 5 == 0 ? (rng() % 2 ? 127 : -128) : int(rng()));
          want.fill(0xDEADBEEF);
          got.fill(0xDEADBEEF);
          JpegConvertScalar(j, kind, samples, want.data());
          JpegConvert(j, kind, samples, got.data());
          ASSERT_EQ(got, want) << "colour mode " << colour << " sampling " << sampling << " kind " << kind
                               << " round " << n;
        }
}

// The DC lookup against the canonical decoding of every 9-bit window, over
// tables of codes from 1 to 16 bits (some values past 16, which the lookup
// leaves to the canonical decoding): an entry holds the first code the
// canonical walk finds, with its length; a window whose code is longer than
// 9 bits, or holds a refused value, has none.
TEST(JpegTables, DcLookupHoldsTheCanonicalCodes) {
  const std::vector<std::array<int, 17>> shapes = {
      {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},  // the usual luminance table's lengths
      {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // one code of every length
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 0, 0, 0, 0},  // every code longer than 9 bits
      {0, 0, 3, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},  // lengths with gaps
  };
  std::mt19937 rng(62);
  for (size_t k = 0; k < shapes.size(); ++k) {
    JpegHuffman t;
    t.defined = true;
    int n = 0;
    for (int l = 1; l <= 16; ++l) {
      t.counts[l] = uint8_t(shapes[k][l]);
      for (int i = 0; i < shapes[k][l]; ++i) t.values[n++] = uint8_t(rng() % 20);
    }
    t.n = n;
    ASSERT_TRUE(JpegCanonical(t));
    uint16_t lut[512];
    JpegBuildDcLookup(t, lut);
    for (uint32_t p = 0; p < 512; ++p) {
      int length = 0, value = -1;
      const uint32_t bits = p << 7;  // the window, then zeros to 16 bits
      for (int l = 1; l <= 16; ++l) {
        const int32_t code = int32_t(bits >> (16 - l));
        if (code <= t.maxCode[l]) {
          length = l;
          value = t.values[t.valOffset[l] + code];
          break;
        }
      }
      const bool held = length >= 1 && length <= 9 && value <= 16;
      if (held) {
        EXPECT_EQ(lut[p], uint16_t(value | length << 8)) << "table " << k << " window " << p;
      } else {
        EXPECT_EQ(lut[p], 0) << "table " << k << " window " << p;
      }
    }
  }
}

}  // namespace
}  // namespace zvimg
