// The monochrome engine's coders: the band raster code, the plane code and
// bit-run rows with a caller's stride, against vectors worked out by hand and
// through their decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/coders/band_raster.h"
#include "engine/coders/bit_run.h"
#include "engine/coders/bit_run_decode.h"
#include "engine/coders/image_coder.h"
#include "engine/coders/plane_code.h"
#include "engine/coders/tests/coder_corpus.h"
#include "platform/base/memory.h"

namespace {

using namespace zvstream;
using namespace coder_test;

Bytes CodeRaster(const Bytes& rows, int rowBytes, int count) {
  auto table = std::make_unique<BandRasterTable>();
  Bytes out(rows.size() * 2 + 64);
  int32_t n = -1;
  EXPECT_EQ(codeBandRaster(rows.data(), rowBytes, count, out.data(), static_cast<int32_t>(out.size()), &n,
                           table.get()),
            1);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

Bytes Words(std::initializer_list<Bytes> words) {
  Bytes out;
  for (const Bytes& w : words) out.insert(out.end(), w.begin(), w.end());
  return out;
}

// --- The band raster code -------------------------------------------------

TEST(BandRaster, Vectors) {
  const Bytes A = {1, 2, 3, 4}, B = {5, 6, 7, 8}, C = {9, 10, 11, 12};
  const Bytes P = {0x12, 0x34, 0x56, 0x78}, Q = {0x12, 0x34, 0x9A, 0xBC}, R = {0x56, 0x78, 0x56, 0x78};
  struct Case {
    const char* what;
    Bytes rows;
    int rowBytes, count;
    Bytes code;
  } cases[] = {
      // Word 0 as a literal (its second half may not refer to the first),
      // then a copy of the word to the left; later rows copy the row above
      // (reference 3) with the extension byte 20 - 7.
      {"all zero", Bytes(80 * 3, 0), 80, 3,
       {0x01, 0x03, 0, 0, 0, 0, 0xE0, 0x0C, 0xEC, 0x0D, 0xEC, 0x0D}},
      {"40 equal words", Words({P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P,
                                P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P}),
       160, 1, {0x01, 0x03, 0x12, 0x34, 0x56, 0x78, 0xE0, 0x20}},
      // A literal of exactly 3 and a copy of exactly 7 (3 words back) both
      // carry the extension byte 0.
      {"exact lengths", Words({A, B, C, A, B, C, A, B, C, A}), 40, 1,
       {0x03, 0x00, 0x3F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xE8, 0x00}},
      // A first half found 2 halves back is the byte 2.
      {"first half back", Words({P, Q}), 8, 1, {0x02, 0x0B, 0x12, 0x34, 0x56, 0x78, 0x02, 0x9A, 0xBC}},
      // Both halves of R are found as P's second half: 1 half back for the
      // first, 2 for the second (sent as 1).
      {"second half back", Words({P, R}), 8, 1, {0x02, 0x03, 0x12, 0x34, 0x56, 0x78, 0x01, 0x01}},
  };
  for (const Case& c : cases) {
    const Bytes code = CodeRaster(c.rows, c.rowBytes, c.count);
    EXPECT_EQ(code, c.code) << c.what;
    Bytes back(c.rows.size(), 0xEE);
    EXPECT_EQ(decodeBandRaster(code.data(), code.size(), c.rowBytes, c.count, back.data()), DecodeResult::ok)
        << c.what;
    EXPECT_EQ(back, c.rows) << c.what;
  }
}

TEST(BandRaster, PlacesAboveTheBandUseTheRowAbove) {
  // Row 2 equals row 1 but not row 0: the places 3 and 6 rows up lie before
  // the first row and mean the row 1 up, so all of 3-7 are candidates and
  // the lowest (3) is sent.
  const Bytes A = {1, 2, 3, 4}, B = {9, 9, 9, 8};
  const Bytes rows = Words({A, B, B, B});  // rows of one word
  const Bytes code = CodeRaster(rows, 4, 4);
  EXPECT_EQ(code, (Bytes{0x01, 0x03, 1, 2, 3, 4,       // row 0: literal
                         0x01, 0x03, 9, 9, 9, 8,       // row 1: literal
                         0x2C,                         // row 2: copy 1, reference 3
                         0x2C}));                      // row 3: the same
}

TEST(BandRaster, RoundTripOverCorpus) {
  for (Kind k : kKinds)
    for (int rowBytes : {4, 8, 36, 128, 1024})
      for (int count : {1, 2, 13, 64}) {
        const Bytes rows = MakeBits(k, rowBytes * 8, count, rowBytes);
        const Bytes code = CodeRaster(rows, rowBytes, count);
        Bytes back(rows.size(), 0xEE);
        ASSERT_EQ(decodeBandRaster(code.data(), code.size(), rowBytes, count, back.data()), DecodeResult::ok)
            << Name(k) << " " << rowBytes << "x" << count;
        ASSERT_EQ(back, rows) << Name(k) << " " << rowBytes << "x" << count;
      }
}

TEST(BandRaster, HalvesAt255And256HalvesDistance) {
  // A row of distinct words, the first word's halves unique: a copy of word
  // 0 at half distance 255 is a reference, at 256 it is sent again.
  for (int gap : {126, 127, 128}) {
    const int words = gap + 2;
    Bytes rows(static_cast<size_t>(words) * 4);
    for (int j = 0; j < words; ++j) {
      rows[4 * j] = static_cast<uint8_t>(0x80 | (j >> 8));
      rows[4 * j + 1] = static_cast<uint8_t>(j);
      rows[4 * j + 2] = static_cast<uint8_t>(0x40 | (j >> 8));
      rows[4 * j + 3] = static_cast<uint8_t>(j);
    }
    // The last word: the first half of word 0, then a new half.
    rows[4 * (words - 1)] = 0x80;
    rows[4 * (words - 1) + 1] = 0x00;
    rows[4 * (words - 1) + 2] = 0x77;
    rows[4 * (words - 1) + 3] = 0x77;
    const Bytes code = CodeRaster(rows, static_cast<int>(rows.size()), 1);
    Bytes back(rows.size());
    ASSERT_EQ(decodeBandRaster(code.data(), code.size(), static_cast<int>(rows.size()), 1, back.data()),
              DecodeResult::ok);
    EXPECT_EQ(back, rows);
    const int distance = 2 * (words - 1);
    // The last group's bytes end with the reference (3 bytes) or the half
    // sent whole (4 bytes) and the new half.
    if (distance <= 255)
      EXPECT_EQ(Bytes(code.end() - 3, code.end()), (Bytes{static_cast<uint8_t>(distance), 0x77, 0x77})) << gap;
    else
      EXPECT_EQ(Bytes(code.end() - 4, code.end()), (Bytes{0x80, 0x00, 0x77, 0x77})) << gap;
  }
}

TEST(BandRaster, RoomCheckAndBadCodes) {
  const Bytes rows = MakeBits(Kind::noise, 256, 4, 32);
  auto table = std::make_unique<BandRasterTable>();
  Bytes out(64);
  int32_t n = -1;
  EXPECT_EQ(codeBandRaster(rows.data(), 32, 4, out.data(), 64, &n, table.get()), 0);  // 32 x 17 / 16 + 8 per row
  EXPECT_EQ(codeBandRaster(rows.data(), 30, 4, out.data(), 64, &n, table.get()), 0);  // not whole words
  Bytes back(16);
  struct Case {
    const char* what;
    Bytes code;
    DecodeResult result;
  } cases[] = {
      {"empty command", {0x00}, DecodeResult::bad},
      {"copy from the left at word 0", {0x20}, DecodeResult::bad},
      {"copy from above in the first row", {0x2C}, DecodeResult::bad},
      {"copy past the row", {0xE0, 0x05}, DecodeResult::bad},
      {"half 0 back", {0x01, 0x00, 0x00, 0x00}, DecodeResult::bad},
      {"half before the raster", {0x01, 0x02, 0x01, 0x05}, DecodeResult::bad},
      {"flag of a half not in the group", {0x01, 0x07, 1, 2, 3, 4, 5, 6}, DecodeResult::bad},
      {"short literal", {0x01, 0x03, 1, 2, 3}, DecodeResult::truncated},
      {"extension past the row", {0x03, 0xFF}, DecodeResult::bad},
      {"short extension", {0x03}, DecodeResult::truncated},
      {"no rows", {}, DecodeResult::truncated},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeBandRaster(c.code.data(), c.code.size(), 16, 1, back.data()), c.result) << c.what;
}

// --- The plane code -------------------------------------------------------

Bytes CodePlane(const Bytes& rows, int rowBytes, int count) {
  Bytes out(rows.size() * 2 + 64);
  int32_t n = -1;
  EXPECT_EQ(codePlane(rows.data(), rowBytes, count, out.data(), static_cast<int32_t>(out.size()), &n), 1);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

TEST(PlaneCode, Vectors) {
  struct Case {
    const char* what;
    Bytes rows;
    int rowBytes, count;
    const char* bits;
  } cases[] = {
      // The byte above (0 for the first row), a run to the end of the row in
      // 7-bit pieces.
      {"100 zero bytes", Bytes(100, 0), 100, 1, "10 1110 0000000"},
      // New bytes go into the cache from slot 0; 0x35 again is slot 0.
      {"cache", {0x35, 0x40, 0x41, 0x42, 0x35}, 5, 1,
       "01 10101100  01 00000010  01 10000010  01 01000010  00 0000"},
      // Bytes 0 to 15 start in the cache at their own slots.
      {"initial cache", {0x0B, 0x03}, 2, 1, "00 1101  00 1100"},
      // Relations to the left and the run codes 1 to 8.
      {"left runs", {0x50, 0x51, 0x50, 0x51, 0x50, 0x51, 0x50, 0x51, 0x50, 0x51, 0x50, 0x51, 0x20}, 13, 1,
       "01 00001010  01 10001010  1110 1110 0101000  01 00000100"},
      {"runs of 1 to 8", {1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 20, 1,
       "00 1000 110 1110 0001000  00 1001  00 0100 110 1110 0000000"},
  };
  for (const Case& c : cases) {
    const Bytes code = CodePlane(c.rows, c.rowBytes, c.count);
    EXPECT_EQ(code, BitsInWords(c.bits)) << c.what;
    Bytes back(c.rows.size(), 0xEE);
    EXPECT_EQ(decodePlane(code.data(), code.size(), c.rowBytes * 8, c.count, back.data()), DecodeResult::ok)
        << c.what;
    EXPECT_EQ(back, c.rows) << c.what;
  }
}

TEST(PlaneCode, RunLengthCodes) {
  // A second row equal to the first in its first L bytes: 10 and the code of
  // L, a new byte, then the byte above again to the end of the row.
  const char* codes[] = {"", "0", "10", "1100", "1101", "11110", "111110", "111111"};
  for (int l = 1; l <= 9; ++l) {
    Bytes rows(32, 0);
    for (int i = 0; i < 16; ++i) rows[i] = static_cast<uint8_t>(0x20 + i * 3);  // all new, no relation
    std::memcpy(&rows[16], &rows[0], 16);
    rows[16 + l] = 0x01;  // no longer cached: 16 new bytes replaced 0 to 15
    const Bytes code = CodePlane(rows, 16, 2);
    Bytes back(rows.size());
    ASSERT_EQ(decodePlane(code.data(), code.size(), 128, 2, back.data()), DecodeResult::ok) << l;
    EXPECT_EQ(back, rows) << l;
    std::string bits;
    for (int i = 0; i < 16; ++i) {
      bits += " 01 ";
      for (int b = 0; b < 8; ++b) bits += ((rows[i] >> b) & 1) ? '1' : '0';
    }
    auto run = [&](int n, bool toEnd) {
      if (n < 8) return std::string(codes[n]);
      std::string pieces = " 1110 ";
      for (int b = 0; b < 7; ++b) pieces += ((toEnd ? 0 : n) >> b & 1) ? '1' : '0';
      return pieces;
    };
    bits += " 10 " + run(l, false) + " 01 10000000";
    const int rest = 15 - l;
    if (rest > 0) bits += " 10 " + run(rest, true);
    EXPECT_EQ(code, BitsInWords(bits)) << l;
  }
}

TEST(PlaneCode, CacheWrapsAfter16NewBytes) {
  // 17 new bytes: the 17th takes slot 0 again. The 6th is still at slot 5;
  // the first comes new again (into slot 1); the 3rd is still at slot 2.
  Bytes row;
  for (int i = 0; i < 17; ++i) row.push_back(static_cast<uint8_t>(0x80 + 5 * i));
  row.insert(row.end(), {row[5], row[0], row[2]});
  const Bytes code = CodePlane(row, static_cast<int>(row.size()), 1);
  std::string bits;
  auto literal = [&](uint8_t v) {
    bits += " 01 ";
    for (int b = 0; b < 8; ++b) bits += ((v >> b) & 1) ? '1' : '0';
  };
  for (int i = 0; i < 17; ++i) literal(row[i]);
  bits += " 00 1010";
  literal(row[0]);
  bits += " 00 0100";
  EXPECT_EQ(code, BitsInWords(bits));
  Bytes back(row.size());
  ASSERT_EQ(decodePlane(code.data(), code.size(), static_cast<int>(row.size()) * 8, 1, back.data()),
            DecodeResult::ok);
  EXPECT_EQ(back, row);
}

TEST(PlaneCode, RoundTripOverCorpus) {
  for (Kind k : kKinds)
    for (int rowBytes : {1, 7, 8, 9, 31, 32, 33, 300})
      for (int count : {1, 2, 128, 129}) {
        const Bytes rows = MakeBits(k, rowBytes * 8, count, rowBytes);
        const Bytes code = CodePlane(rows, rowBytes, count);
        Bytes back(rows.size(), 0xEE);
        ASSERT_EQ(decodePlane(code.data(), code.size(), rowBytes * 8, count, back.data()), DecodeResult::ok)
            << Name(k) << " " << rowBytes << "x" << count;
        ASSERT_EQ(back, rows) << Name(k) << " " << rowBytes << "x" << count;
      }
}

TEST(PlaneCode, RoomAndBadCodes) {
  const Bytes rows = MakeBits(Kind::noise, 80, 3, 10);
  Bytes out(40);
  int32_t n = -1;
  // ((10 x 10 + 30) / 16) x 2 + 2 = 18 bytes a row: two rows fit, not three.
  EXPECT_EQ(codePlane(rows.data(), 10, 3, out.data(), 36, &n), 0);
  EXPECT_EQ(codePlane(rows.data(), 10, 2, out.data(), 36, &n), 1);
  Bytes back(16);
  // A left relation at byte 0, a run past the row.
  const Bytes left = BitsInWords("110 0");
  EXPECT_EQ(decodePlane(left.data(), left.size(), 64, 1, back.data()), DecodeResult::bad);
  const Bytes past = BitsInWords("10 1110 1001000");  // a run of 9 on a row of 8
  EXPECT_EQ(decodePlane(past.data(), past.size(), 64, 1, back.data()), DecodeResult::bad);
  // Words past the end read as 0: cached literals of slot 0, the rows are
  // completed and the code is reported short.
  const Bytes none;
  EXPECT_EQ(decodePlane(none.data(), 0, 64, 2, back.data()), DecodeResult::truncated);
  EXPECT_EQ(back, Bytes(16, 0));
}

// --- Bit-run rows with a stride -------------------------------------------

TEST(BitRunRows, SingleRowsAreNeverCoded) {
  const Bytes row(64, 0);
  EXPECT_EQ(codeBitRunRows(512, 1, 64, row.data()), nullptr);
  uint8_t* two = codeBitRunRows(256, 2, 32, row.data());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(codedLength(two), 4u + 1 + 3);  // header -1, runs 255, 0, 1
  freeCodedBuffer(two);
}

TEST(BitRunRows, StrideIsComparedWholeAndRunsMayCoverPadding) {
  // Width 10 in rows of 4 bytes. Byte 1 is 0xFF and not the stride's last
  // byte, so pixels 8-15 are one whole byte: the last run covers 6 pixels of
  // padding.
  const Bytes rows = {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x01,   // differ only in padding
                      0x00, 0xFF, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x01};
  uint8_t* code = codeBitRunRows(10, 4, 4, rows.data());
  ASSERT_NE(code, nullptr);
  const Bytes body(code + 4, code + codedLength(code));
  EXPECT_EQ(body, (Bytes{0x00, 0x08, 0x08, 0xFE, 0x08, 0x08}));  // row 0 plain, rows 1-3 one repeat group
  Bytes back(16, 0xEE);
  ASSERT_EQ(decodeBitRunRows(10, 4, 4, body.data(), body.size(), back.data()), DecodeResult::ok);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(back[4 * y], 0x00);
    EXPECT_EQ(back[4 * y + 1], 0xFF);  // the run covers the padding of byte 1
    EXPECT_EQ(back[4 * y + 2], 0x00);  // and nothing past it
    EXPECT_EQ(back[4 * y + 3], 0x00);
  }
  freeCodedBuffer(code);
}

TEST(BitRunRows, ALongLastRunIntoThePaddingEndsAtTheWidth) {
  // Width 275 in rows of 38 bytes: pixel 0 ink, the rest paper. Byte 34
  // holds the last pixels and is whole, so the paper run would take 279
  // pixels, sent as 255, 0, 24; the reader ends the row after the 255 (it
  // reaches the width) and would read the rest as the next row. The run is
  // cut at the width: 274 = 255, 0, 19.
  Bytes rows(2 * 38);
  rows[0] = 0x80;
  rows[38] = 0xC0;
  Bytes out(64);
  EXPECT_EQ(encodeBitRunRow(rows.data(), 275, 38, out.data()), 5);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x00, 0x01, 0xFF, 0x00, 0x13}));
  uint8_t* coded = codeBitRunRows(275, 2, 38, rows.data());
  ASSERT_NE(coded, nullptr);
  Bytes back(rows.size());
  EXPECT_EQ(decodeBitRunRows(275, 2, 38, coded + 4, codedLength(coded) - 4, back.data()), DecodeResult::ok);
  EXPECT_EQ(back, rows);
  freeCodedBuffer(coded);
  // A shorter last run still covers the padding byte, as before.
  Bytes shortRow(38);
  std::memset(shortRow.data(), 0xFF, 33);
  EXPECT_EQ(encodeBitRunRow(shortRow.data(), 275, 38, out.data()), 5);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x00, 0xFF, 0x00, 0x09, 0x10}));  // 264 ink, 16 paper
}

TEST(BitRunRows, RoundTripWithLongStrides) {
  for (Kind k : kKinds)
    for (int w : {1, 7, 8, 9, 31, 33, 300})
      for (int extra : {0, 1, 3})
        for (int rows : {2, 128, 129, 257}) {
          const int stride = (w + 7) / 8 + extra;
          const Bytes bits = MakeBits(k, w, rows, stride);
          uint8_t* coded = codeBitRunRows(w, rows, stride, bits.data());
          if (!coded) continue;
          EXPECT_LT(codedLength(coded), static_cast<uint32_t>(rows * stride));
          EXPECT_EQ(codedLength(coded), GlobalSize(coded));
          const Bytes body(coded + 4, coded + codedLength(coded));
          freeCodedBuffer(coded);
          Bytes back(bits.size(), 0xEE);
          ASSERT_EQ(decodeBitRunRows(w, rows, stride, body.data(), body.size(), back.data()), DecodeResult::ok)
              << Name(k) << " " << w << "/" << stride << "x" << rows;
          for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x)
              ASSERT_EQ(Bit(&back[y * stride], x), Bit(&bits[y * stride], x))
                  << Name(k) << " " << w << "/" << stride << "x" << rows;
        }
}

}  // namespace
