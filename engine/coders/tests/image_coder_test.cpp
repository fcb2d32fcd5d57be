// Image coding for band code: the value code, the byte-row and byte-plane
// coders, the bit-run code and the front end, checked against vectors worked
// out by hand and through the decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/coders/bit_run.h"
#include "engine/coders/bit_run_decode.h"
#include "engine/coders/byte_rows.h"
#include "engine/coders/byte_rows_decode.h"
#include "engine/coders/colour_rows_decode.h"
#include "engine/coders/image_coder.h"
#include "engine/coders/image_decoder.h"
#include "engine/coders/tests/coder_corpus.h"
#include "engine/coders/value_code.h"
#include "engine/core/engine.h"
#include "engine/core/image_compress.h"
#include "platform/base/memory.h"

namespace {

using namespace zvstream;
using namespace coder_test;

struct Buffer {
  uint8_t* p;
  explicit Buffer(uint8_t* b) : p(b) {}
  ~Buffer() { freeCodedBuffer(p); }
  // The code after the prefix; the prefix holds the block's whole length.
  Bytes Code() const {
    EXPECT_EQ(codedLength(p), GlobalSize(p));
    return Bytes(p + 4, p + codedLength(p));
  }
};

Bytes EncodeRows(const Bytes& px, int w, int rows) {
  Bytes out(px.size() * 4 + 64);
  Bytes prev(static_cast<size_t>(w));
  const int32_t n = encodeByteRows(px.data(), w, rows, out.data(), static_cast<int32_t>(out.size()), prev.data());
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// --- The value code -------------------------------------------------------

// Lengths by the rule: 3 for -1..1, 4 for |d| 2-3, 6, 7, 9, 11, 13 for the
// wider categories, 7 for -128; every code reads back to its byte.
TEST(ValueCode, LengthsByCategoryAndEveryCodeReadsBack) {
  for (int v = 0; v < 256; ++v) {
    const int d = v >= 128 ? v - 256 : v;
    const int a = d < 0 ? -d : d;
    const int expected = d == -128 ? 7 : a <= 1 ? 3 : a <= 3 ? 4 : a <= 7 ? 6 : a <= 15 ? 7 : a <= 31 ? 9
                                     : a <= 63 ? 11 : 13;
    uint8_t buf[4] = {};
    BitWriter w(buf, sizeof buf);
    putValueCode(w, static_cast<uint8_t>(v));
    w.Put(0x7F, 7);  // an end marker behind it must not be taken in
    w.Flush();
    BitReader r(buf, sizeof buf);
    EXPECT_EQ(readValueCode(r), v);
    EXPECT_TRUE(isEndMarker(r)) << v;
    BitReader r2(buf, sizeof buf);
    r2.Skip(expected);
    EXPECT_TRUE(isEndMarker(r2)) << "length of the code of " << v;
  }
}

TEST(ValueCode, RunLengthChunks) {
  struct Case {
    int32_t length;
    const char* bits;
  } cases[] = {
      {3, "0 0 1"},                                  // the code of 1
      {255, "111110 1111111  1111110"},              // 127, then -128 (a rest of 0)
      {0, "1111110"},                                // to the end of the row: -128
      {1, "101"},                                    // 0
      {2, "00 0"},                                   // -1
      {256, "111110 1111111  101"},                  // 127, then 0 (a rest of 1)
      {510, "111110 1111111  111110 1111111  1111110"},
  };
  for (const Case& c : cases) {
    uint8_t buf[16] = {};
    BitWriter w(buf, sizeof buf);
    putRunLength(w, c.length);
    w.Flush();
    const Bytes expected = BitsLsbFirst(c.bits);
    EXPECT_EQ(Bytes(buf, buf + w.Pos()), expected) << c.length;
    BitReader r(buf, w.Pos());
    EXPECT_EQ(readRunLength(r, 1000), c.length) << c.length;
  }
}

// --- encodeByteRows -------------------------------------------------------

TEST(ByteRows, WorkedExampleOfTwoRuns) {
  const Bytes px = {10, 10, 10, 10, 20, 20, 20, 20};
  EXPECT_EQ(EncodeRows(px, 8, 1), (Bytes{0x37, 0x65, 0xD3, 0x1F}));
  // Bit by bit: single literal in mode 2, the code of 10, run 3; single
  // literal in mode 4, the code of 10 (20 - 10), run to the end (0).
  EXPECT_EQ(EncodeRows(px, 8, 1), BitsLsbFirst("1110 110 0101 001  10 110 0101 1111110"));
}

TEST(ByteRows, FiveDistinctGreysAreOneSequenceWithItsEndMarker) {
  const Bytes px = {10, 50, 90, 130, 170};
  // Sequence prefix of mode 2, the codes of 10 and four times +40, the end
  // marker; no run follows.
  const std::string forty = "11110 000101";
  EXPECT_EQ(EncodeRows(px, 5, 1),
            BitsLsbFirst("11110 110 0101 " + forty + forty + forty + forty + " 1111111"));
}

TEST(ByteRows, SecondRowPredictsFromAboveAndCopiesRuns) {
  // Row 2 repeats row 1 except one value: copy-above runs around a literal.
  const Bytes px = {10, 50, 90, 130, 170, 10, 50, 91, 130, 170};
  const Bytes code = EncodeRows(px, 5, 2);
  Bytes back(px.size());
  ASSERT_EQ(decodeByteRows(code.data(), code.size(), 5, 2, back.data()), DecodeResult::ok);
  EXPECT_EQ(back, px);
}

TEST(ByteRows, RefusesWidthZeroAndCodesNoRowsAsNothing) {
  uint8_t out[16], prev[1];
  const uint8_t px[1] = {};
  EXPECT_EQ(encodeByteRows(px, 0, 1, out, 16, prev), -1);
  EXPECT_EQ(encodeByteRows(px, 1, 0, out, 16, prev), 0);
  // A capacity below one row's reserve fails before the row is coded.
  EXPECT_EQ(encodeByteRows(px, 1, 1, out, 2, prev), -1);
  EXPECT_EQ(encodeByteRows(px, 1, 1, out, 3, prev), 1);
}

// --- Round trips over the corpus ------------------------------------------

const int kWidths[] = {1, 7, 8, 9, 31, 32, 33, 101};
const int kRows[] = {1, 2, 128, 129, 257};

TEST(ByteRows, RoundTripOverCorpus) {
  for (Kind k : kKinds)
    for (int w : kWidths)
      for (int rows : kRows) {
        const Bytes px = MakeBytes(k, w, rows);
        const Bytes code = EncodeRows(px, w, rows);
        Bytes back(px.size(), 0xEE);
        ASSERT_EQ(decodeByteRows(code.data(), code.size(), w, rows, back.data()), DecodeResult::ok)
            << Name(k) << " " << w << "x" << rows;
        ASSERT_EQ(back, px) << Name(k) << " " << w << "x" << rows;
      }
}

TEST(ByteRows, RoundTripOfLongRuns) {
  // Runs of exactly 255, 256 and 510 values inside and at the end of rows,
  // and rows that repeat (copy-above runs of those lengths).
  for (int run : {254, 255, 256, 509, 510, 511}) {
    const int w = run + 3;
    Bytes px(static_cast<size_t>(w) * 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) px[y * w + x] = static_cast<uint8_t>(x < run ? 40 + y : x * 17);
    for (int rows : {1, 3}) {
      const Bytes code = EncodeRows(px, w, rows);
      Bytes back(static_cast<size_t>(w) * rows);
      ASSERT_EQ(decodeByteRows(code.data(), code.size(), w, rows, back.data()), DecodeResult::ok) << run;
      ASSERT_EQ(back, Bytes(px.begin(), px.begin() + w * rows)) << run;
    }
    Bytes tail(static_cast<size_t>(run) + 1, 99);
    tail[0] = 3;
    const Bytes code = EncodeRows(tail, run + 1, 1);
    Bytes back(tail.size());
    ASSERT_EQ(decodeByteRows(code.data(), code.size(), run + 1, 1, back.data()), DecodeResult::ok);
    EXPECT_EQ(back, tail);
  }
}

TEST(BytePlanes, RoundTripOverCorpusAndPadding) {
  for (int p : {2, 4})
    for (Kind k : kKinds)
      for (int w : kWidths)
        for (int rows : {1, 2, 129}) {
          const Bytes px = MakeBytes(k, w, rows, p);
          Bytes out(px.size());
          const int32_t n = encodeBytePlanes(w, rows, px.data(), out.data(), p);
          if (n < 0) continue;  // no smaller than raw: the caller sends raw pixels
          EXPECT_EQ(n % 8, 0);
          Bytes back(px.size(), 0xEE);
          ASSERT_EQ(decodeBytePlanes(out.data(), static_cast<size_t>(n), w, rows, p, back.data()), DecodeResult::ok)
              << Name(k) << " " << w << "x" << rows << " p" << p;
          ASSERT_EQ(back, px) << Name(k) << " " << w << "x" << rows << " p" << p;
        }
}

TEST(BytePlanes, PlaneLayoutOfAFlatRow) {
  // Two planes of 16 pixels: 0x30 and 0x00 everywhere. Plane 0: a single
  // literal 0x30 (mode 2 prefix 1110, the code of 48) with its run to the
  // end; then zeros to 8 bytes. Plane 1: 0 is the value before last at the
  // start (prev2 = 0, prev = 255): prefix 10 and a run to the end.
  Bytes px;
  for (int i = 0; i < 16; ++i) px.insert(px.end(), {0x30, 0x00});
  Bytes out(px.size());
  const int32_t n = encodeBytePlanes(16, 1, px.data(), out.data(), 2);
  Bytes expected = BitsLsbFirst("1110 11110 000011 1111110");
  expected.resize(8);
  Bytes second = BitsLsbFirst("10 1111110");
  second.resize(8);
  expected.insert(expected.end(), second.begin(), second.end());
  ASSERT_EQ(n, 16);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expected);
  // The planes' limit: noise cannot be coded within its raw size.
  const Bytes noise = MakeBytes(Kind::noise, 64, 4, 4);
  Bytes room(noise.size());
  EXPECT_EQ(encodeBytePlanes(64, 4, noise.data(), room.data(), 4), -1);
}

// --- The bit-run code -----------------------------------------------------

TEST(BitRun, RowVectors) {
  struct Case {
    int width;
    Bytes row;
    Bytes code;
  } cases[] = {
      {300, Bytes(38, 0xFF), {0x00, 0xFF, 0x00, 0x2D}},           // 300 ones: 0, 255, 0, 45
      {8, {0x0F}, {0x04, 0x04}},
      {8, {0xF0}, {0x00, 0x04, 0x04}},                              // first bit 1: an empty run first
      {256, Bytes(32, 0x00), {0xFF, 0x00, 0x01}},                   // 256 zeros
      {255, Bytes(32, 0x00), {0xFF}},
      {510, Bytes(64, 0xFF), {0x00, 0xFF, 0x00, 0xFF}},
      {12, {0xA5, 0x30}, {0, 1, 1, 1, 2, 1, 1, 1, 2, 2}},
      {3, {0xFF}, {0x00, 0x03}},                                    // the last byte is walked bit by bit
  };
  for (const Case& c : cases) {
    Bytes out(c.row.size() * 4 + 8);
    const int32_t n = encodeBitRunRow(c.row.data(), c.width, static_cast<int32_t>(c.row.size()), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.code) << c.width;
    EXPECT_EQ(bitRunRowSize(c.row.data(), c.width, static_cast<int32_t>(c.row.size())), n);
  }
}

TEST(BitRun, RepeatGroupsOf200Rows) {
  const Bytes rows(200, 0x0F);
  Buffer b(encodeBitRunImage(8, 200, rows.data()));
  ASSERT_TRUE(b.p);
  EXPECT_EQ(Bytes(b.p, b.p + 4), (Bytes{10, 0, 0, 0}));  // total length, low byte first
  EXPECT_EQ(b.Code(), (Bytes{0x80, 0x04, 0x04, 0xBA, 0x04, 0x04}));
}

TEST(BitRun, PlainAndRepeatGroupsMixed) {
  // Rows A B B B C D, each 16 bits: a plain group of A, a repeat group of B
  // (2 more), a plain group of C and D.
  const Bytes a = {0xFF, 0x00}, bb = {0x0F, 0x0F}, c = {0x00, 0x01}, d = {0x80, 0x00};
  Bytes rows;
  for (const Bytes* r : {&a, &bb, &bb, &bb, &c, &d}) rows.insert(rows.end(), r->begin(), r->end());
  Bytes buf(64);
  const int32_t n = encodeBitRunRows(rows.data(), 2, 16, 6, buf.data());
  const Bytes expected = {0x00, 0x00, 0x08, 0x08,                   // A: header 0, runs 0 8 8
                          0xFE, 0x04, 0x04, 0x04, 0x04,             // B: header -2
                          0x01, 0x0F, 0x01, 0x00, 0x01, 0x0F};      // C and D: header 1
  EXPECT_EQ(Bytes(buf.begin() + 4, buf.begin() + 4 + n), expected);
  EXPECT_EQ(bitRunRowsSize(rows.data(), 2, 16, 6), n);
}

TEST(BitRun, ImageRoundTripOverCorpus) {
  for (Kind k : kKinds)
    for (int w : {1, 7, 8, 9, 31, 32, 33, 300, 2049})
      for (int rows : {1, 2, 128, 129, 257}) {
        const int stride = (w + 7) / 8;
        const Bytes bits = MakeBits(k, w, rows, stride);
        Buffer b(encodeBitRunImage(w, rows, bits.data()));
        if (!b.p) {
          EXPECT_GE(bitRunRowsSize(bits.data(), stride, w, rows) + 4, static_cast<int64_t>(rows) * stride);
          continue;
        }
        EXPECT_LT(codedLength(b.p), static_cast<uint32_t>(rows * stride));
        const Bytes code = b.Code();
        Bytes back(bits.size(), 0xEE);
        ASSERT_EQ(decodeBitRunImage(w, rows, code.data(), code.size(), back.data()), DecodeResult::ok)
            << Name(k) << " " << w << "x" << rows;
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(Bit(&back[y * stride], x), Bit(&bits[y * stride], x)) << Name(k) << " " << w << "x" << rows;
      }
}

// --- The front end --------------------------------------------------------

struct Page {
  ImmdPaintContext pc{};
  Page(int width, int bandHeight, int space) {
    pc.pageWidth = width;
    pc.bandHeight = bandHeight;
    pc.space = space;
  }
};

TEST(CompressImageData, BandGuard) {
  // One band of a page 100 pixels wide and 8 rows high: 104 x 8 bytes in
  // space 1, 400 x 8 in space 0.
  const Page page(100, 8, 1), page0(100, 8, 0);
  EXPECT_EQ(bandGuardBytes(&page.pc), 832);
  EXPECT_EQ(bandGuardBytes(&page0.pc), 3200);
  const Bytes flat(832, 7);
  Buffer under(compressImageData(831, 1, kMethodByteRows, flat.data(), &page.pc));
  EXPECT_FALSE(under.p);  // one row counts twice: 1,662 bytes
  Buffer fits(compressImageData(415, 1, kMethodByteRows, flat.data(), &page.pc));
  EXPECT_TRUE(fits.p);
  Buffer tooBig(compressImageData(104, 8, kMethodByteRows, flat.data(), &page.pc));
  EXPECT_FALSE(tooBig.p);
  Buffer justUnder(compressImageData(103, 8, kMethodByteRows, flat.data(), &page.pc));
  EXPECT_TRUE(justUnder.p);
  // Method 3 counts the rows' bytes: 8 rows of 104 bytes is a band.
  Buffer bits(compressImageData(832, 8, kMethodBitRun, flat.data(), &page.pc));
  EXPECT_FALSE(bits.p);
  Buffer bitsUnder(compressImageData(800, 8, kMethodBitRun, flat.data(), &page.pc));
  EXPECT_TRUE(bitsUnder.p);
}

TEST(CompressImageData, MethodsWithoutCoderAndCodesNotSmaller) {
  const Bytes px = MakeBytes(Kind::noise, 64, 16, 4);
  for (int method : {0, 5, 7, 8, 11, -1}) {
    Buffer b(compressImageDataWithin(16, 16, method, px.data(), 1 << 30));
    EXPECT_FALSE(b.p) << method;
  }
  for (int method : {1, 2, 4, 6, 9, 10}) {
    Buffer b(compressImageDataWithin(64, 16, method, px.data(), 1 << 30));
    EXPECT_FALSE(b.p) << "noise is not coded by method " << method;
  }
}

TEST(CompressImageData, EveryMethodRoundTripsWithItsLengthPrefix) {
  for (Kind k : {Kind::flat, Kind::gradient, Kind::glyphs, Kind::photo})
    for (int w : {9, 33, 101})
      for (int rows : {1, 2, 129}) {
        const Bytes one = MakeBytes(k, w, rows, 1);
        const Bytes two = MakeBytes(k, w, rows, 2);
        const Bytes four = MakeBytes(k, w, rows, 4);
        const std::string what = std::string(Name(k)) + " " + std::to_string(w) + "x" + std::to_string(rows);
        for (int method : {1, 6}) {
          Buffer b(compressImageDataWithin(w, rows, method, one.data(), 1 << 30));
          if (!b.p) continue;
          const Bytes code = b.Code();
          EXPECT_EQ(code, EncodeRows(one, w, rows)) << what;
          Bytes back(one.size());
          ASSERT_EQ(decodeByteRows(code.data(), code.size(), w, rows, back.data()), DecodeResult::ok) << what;
          EXPECT_EQ(back, one) << what;
        }
        for (int method : {9, 10}) {
          const Bytes& px = method == 9 ? four : two;
          const int p = method == 9 ? 4 : 2;
          Buffer b(compressImageDataWithin(w, rows, method, px.data(), 1 << 30));
          if (!b.p) continue;
          const Bytes code = b.Code();
          EXPECT_LT(code.size(), px.size());
          Bytes back(px.size());
          ASSERT_EQ(decodeBytePlanes(code.data(), code.size(), w, rows, p, back.data()), DecodeResult::ok) << what;
          EXPECT_EQ(back, px) << what;
        }
      }
}

TEST(CompressImageData, CoreMethodsAndTheRecordedSizeOfMethodFour) {
  const Bytes px = MakeBytes(Kind::gradient, 40, 10, 4);
  // Method 2: the core's coder as it stands.
  Buffer two(compressImageDataWithin(40, 10, kMethodPredictive, px.data(), 1 << 30));
  ASSERT_TRUE(two.p);
  Bytes direct(px.size());
  const int32_t n2 = immd::compressRowsPredictive(px.data(), 40, 10, direct.data(), static_cast<int32_t>(px.size()));
  EXPECT_EQ(two.Code(), Bytes(direct.begin(), direct.begin() + n2));
  // Method 4: n bytes of code, recorded as 4 x floor((n + 4) / 4) + 1 with
  // zeros past n.
  Buffer four(compressImageDataWithin(40, 10, kMethodColourPlanes, px.data(), 1 << 30));
  ASSERT_TRUE(four.p);
  Bytes work(8 * 40);
  const int32_t n4 =
      immd::compressRowsCodec2(px.data(), 40, 10, direct.data(), static_cast<int32_t>(px.size()), work.data());
  ASSERT_GT(n4, 0);
  const uint32_t recorded = 4 * ((static_cast<uint32_t>(n4) + 4) / 4) + 1;
  EXPECT_EQ(codedLength(four.p), recorded + 4);
  const Bytes code = four.Code();
  EXPECT_EQ(Bytes(code.begin(), code.begin() + n4), Bytes(direct.begin(), direct.begin() + n4));
  for (size_t i = static_cast<size_t>(n4); i < code.size(); ++i) EXPECT_EQ(code[i], 0) << i;
}

TEST(DecodeImageData, EveryMethodWithADecoderReadsItsCode) {
  const int w = 37, rows = 30;  // rows of text lines: repeated rows for the bit-run code
  for (int method : {1, 2, 3, 4, 6, 9, 10}) {
    const int p = method == 9 || method == 2 || method == 4 ? 4 : method == 10 ? 2 : 1;
    Bytes px = method == 3 ? MakeBits(Kind::glyphs, w, rows, (w + 7) / 8) : MakeBytes(Kind::glyphs, w, rows, p);
    if (method == 3)
      for (int y = 0; y < rows; ++y) px[y * 5 + 4] &= 0xF8;  // the padding bits are not part of the picture
    if (method == 2 || method == 4)
      for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;  // byte 3 is not coded
    Buffer b(compressImageDataWithin(w, rows, method, px.data(), 1 << 30));
    ASSERT_TRUE(b.p) << method;
    ASSERT_EQ(decodedImageSize(method, w, rows), static_cast<int64_t>(px.size())) << method;
    const Bytes code = b.Code();
    Bytes back(px.size(), 0xEE);
    EXPECT_EQ(decodeImageData(method, w, rows, code.data(), code.size(), back.data()), DecodeResult::ok) << method;
    EXPECT_EQ(back, px) << method;
  }
  for (int method : {0, 5, 7, 8})
    EXPECT_EQ(decodedImageSize(method, w, rows), -1) << method;
}

// --- The core's colour-row codes (methods 2 and 4) ------------------------

TEST(ColourRows, HandMadeCodesDecode) {
  // Method 2, two pixels (10, 20, 30): the first pixel's residuals are the
  // values (k = 4, 5, 5), the second's are 0 (00).
  const Bytes two = BitsLsbFirst("1110 0101  11110 00101  11110 01111  00 00 00");
  Bytes px(8, 0xEE);
  ASSERT_EQ(decodeRowsPredictive(two.data(), two.size(), 2, 1, px.data()), DecodeResult::ok);
  EXPECT_EQ(px, (Bytes{10, 20, 30, 0, 10, 20, 30, 0}));
  // Method 4, a first row of four white pixels: planes 0 and 2 hold 0x80, a
  // single literal (the residual 0x80) and a repeat run to the row end;
  // plane 1 is a repeat of the last colour (255) to the row end. Each plane
  // is a segment of its own bytes.
  Bytes four = BitsLsbFirst("1110 1111110 1111110");
  const Bytes green = BitsLsbFirst("110 1111110");
  four.insert(four.end(), green.begin(), green.end());
  const Bytes red = BitsLsbFirst("1110 1111110 1111110");
  four.insert(four.end(), red.begin(), red.end());
  Bytes white(16, 0xEE);
  ASSERT_EQ(decodeRowsCodec2(four.data(), four.size(), 4, 1, white.data()), DecodeResult::ok);
  EXPECT_EQ(white, (Bytes{255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0}));
  // A second row equal to the first: one vertical run to the row end per
  // plane, coded 0 in mode 2 (plane 1) and 110 in mode 4 (planes 0 and 2,
  // after their single literal).
  const Bytes vertical2 = BitsLsbFirst("0 1111110"), vertical4 = BitsLsbFirst("110 1111110");
  for (const Bytes* v : {&vertical4, &vertical2, &vertical4}) four.insert(four.end(), v->begin(), v->end());
  Bytes twoRows(32, 0xEE);
  ASSERT_EQ(decodeRowsCodec2(four.data(), four.size(), 4, 2, twoRows.data()), DecodeResult::ok);
  EXPECT_EQ(Bytes(twoRows.begin() + 16, twoRows.end()), Bytes(white.begin(), white.end()));
}

TEST(ColourRows, CoreCodersRoundTripThroughTheDecoders) {
  for (Kind k : kKinds)
    for (int w : {1, 7, 8, 9, 33, 101})
      for (int rows : {1, 2, 129}) {
        Bytes px = MakeBytes(k, w, rows, 4);
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
        Bytes out(px.size() * 3 + 64), work(static_cast<size_t>(w) * 8), back(px.size());
        const std::string what = std::string(Name(k)) + " " + std::to_string(w) + "x" + std::to_string(rows);
        const int32_t n2 = immd::compressRowsPredictive(px.data(), w, rows, out.data(), static_cast<int32_t>(out.size()));
        ASSERT_GE(n2, 0) << what;
        ASSERT_EQ(decodeRowsPredictive(out.data(), static_cast<size_t>(n2), w, rows, back.data()), DecodeResult::ok)
            << what;
        ASSERT_EQ(back, px) << "method 2 " << what;
        const int32_t n4 =
            immd::compressRowsCodec2(px.data(), w, rows, out.data(), static_cast<int32_t>(out.size()), work.data());
        ASSERT_GE(n4, 0) << what;
        std::fill(back.begin(), back.end(), 0xEE);
        ASSERT_EQ(decodeRowsCodec2(out.data(), static_cast<size_t>(n4), w, rows, back.data()), DecodeResult::ok)
            << what;
        ASSERT_EQ(back, px) << "method 4 " << what;
        // Every cut of the code is reported, never read past.
        for (int32_t cut : {0, n4 / 2, n4 - 1}) {
          if (cut < 0 || cut >= n4) continue;
          EXPECT_NE(decodeRowsCodec2(out.data(), static_cast<size_t>(cut), w, rows, back.data()), DecodeResult::ok);
        }
      }
}

// --- Bad input ------------------------------------------------------------

TEST(ImageDecoders, BadAndShortCodesAreErrors) {
  const Bytes px = MakeBytes(Kind::photo, 33, 9);
  const Bytes code = EncodeRows(px, 33, 9);
  Bytes back(px.size());
  // Every cut of the code is an error, never a read past it.
  for (size_t cut = 0; cut < code.size(); ++cut) {
    Bytes part(code.begin(), code.begin() + cut);
    EXPECT_NE(decodeByteRows(part.data(), part.size(), 33, 9, back.data()), DecodeResult::ok) << cut;
  }
  // 11111 in mode 2 is no command; a run past the row is bad.
  const Bytes noCommand = BitsLsbFirst("11111 000");
  EXPECT_EQ(decodeByteRows(noCommand.data(), noCommand.size(), 4, 1, back.data()), DecodeResult::bad);
  const Bytes longRun = BitsLsbFirst("0 110 0101");  // copy-above, run of 10 on a row of 4
  EXPECT_EQ(decodeByteRows(longRun.data(), longRun.size(), 4, 1, back.data()), DecodeResult::bad);
  // Bit-run: a group of more rows than asked for, a run past the stride.
  const Bytes tooMany = {0x05, 8, 8};
  Bytes rows(16);
  EXPECT_EQ(decodeBitRunRows(8, 2, 1, tooMany.data(), tooMany.size(), rows.data()), DecodeResult::bad);
  const Bytes pastStride = {0x00, 0x00, 40};
  EXPECT_EQ(decodeBitRunRows(20, 1, 4, pastStride.data(), pastStride.size(), rows.data()), DecodeResult::bad);
  const Bytes shortRow = {0x00, 0x03};
  EXPECT_EQ(decodeBitRunRows(20, 1, 4, shortRow.data(), shortRow.size(), rows.data()), DecodeResult::truncated);
}

}  // namespace
