// Indexed rows and indexed replication, checked against values worked out
// by hand from the position and replication rules on a 5 x 4 source whose
// index at column c of row r is 16 r + c (8-bit) or 4 r + c (4-bit, odd
// width: each row's last byte has a low nibble outside the image).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/stream/index_kernels.h"
#include "engine/stream/index_rows.h"

namespace {

using namespace zvstream;
using Bytes = std::vector<uint8_t>;

struct Source {
  Bytes bytes;
  ImmdImageRecord rec;
  // 8-bit: index 16 r + c; 4-bit: index (4 r + c) & 15, padding nibble 0xF.
  Source(uint8_t format, int32_t w = 5, int32_t h = 4, int32_t pad = 3) {
    const bool four = format == 4 || format == 104;
    const int32_t rb = (four ? (w + 1) / 2 : w) + pad;
    bytes.assign(static_cast<size_t>(rb) * h, 0xEE);
    for (int32_t r = 0; r < h; ++r) {
      uint8_t* row = &bytes[static_cast<size_t>(r) * rb];
      for (int32_t c = 0; c < w; ++c) {
        if (!four) {
          row[c] = static_cast<uint8_t>(16 * r + c);
          continue;
        }
        const uint8_t v = static_cast<uint8_t>((4 * r + c) & 15);
        row[c / 2] = (c & 1) ? static_cast<uint8_t>((row[c / 2] & 0xF0) | v)
                             : static_cast<uint8_t>((v << 4) | 0x0F);
      }
    }
    rec = ImmdImageRecord{bytes.data(), w, h, rb, format};
  }
};

// Entry i: value 0x80 + i, alpha 0xF0 - i (bytes 1 and 2 marked unused).
std::vector<uint32_t> Table(int n) {
  std::vector<uint32_t> t(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    uint8_t e[4] = {static_cast<uint8_t>(0x80 + i), 0x55, 0x66, static_cast<uint8_t>(0xF0 - i)};
    std::memcpy(&t[static_cast<size_t>(i)], e, 4);
  }
  return t;
}

constexpr int32_t kHalf = 0x8000, kOne = 0x10000;

TEST(IndexRows, FourBitOddWidthReadsTheHighNibbleOfTheLastByte) {
  Source s(4);
  // Row 2, columns 0..7 (past the end clamps to column 4): 8 9 10 11 12, then 12.
  Bytes out(8, 0);
  int32_t lc = -1, lr = -1;
  const int32_t step[2] = {kOne, 0};
  uint8_t* end = sampleIndexRow(out.data(), 8, s.rec, 0, 2 * kOne, step, &lc, &lr);
  EXPECT_EQ(end, out.data() + 8);
  EXPECT_EQ(out, (Bytes{8, 9, 10, 11, 12, 12, 12, 12}));
  // Column 4 sits in the high nibble of the third byte; the low nibble (0xF)
  // is never shown.
  EXPECT_EQ(s.bytes[static_cast<size_t>(2) * s.rec.rowBytes + 2], 0xCF);
}

struct RowCase {
  const char* name;
  int member;  // 0 sampleIndexRow, 1 sampleIndexRowWide, 2 mapIndexRow8, 3 mapIndexRow4, 4 mapIndexRow8Alpha
  uint8_t format;
  int32_t x, y, dx, dy, count;
  Bytes want;
};

Bytes RunCase(const RowCase& k, const Source& s, const std::vector<uint32_t>& tab) {
  const IndexTable t{tab.data(), static_cast<int32_t>(tab.size())};
  Bytes out(static_cast<size_t>(k.count) * 2 + 4, 0xCC);
  int32_t lc = -1, lr = -1;
  const int32_t step[2] = {k.dx, k.dy};
  uint8_t* end = nullptr;
  switch (k.member) {
    case 0: end = sampleIndexRow(out.data(), k.count, s.rec, k.x, k.y, step, &lc, &lr); break;
    case 1: end = sampleIndexRowWide(out.data(), k.count, s.rec, k.x, k.y, step, &lc, &lr); break;
    case 2: end = mapIndexRow8(out.data(), k.count, s.rec, k.x, k.y, step, t, &lc, &lr); break;
    case 3: end = mapIndexRow4(out.data(), k.count, s.rec, k.x, k.y, step, t, &lc, &lr); break;
    case 4: end = mapIndexRow8Alpha(out.data(), k.count, s.rec, k.x, k.y, step, t, &lc, &lr); break;
    default: break;
  }
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

TEST(IndexRows, CasesWorkedByHand) {
  const std::vector<RowCase> cases = {
      {"half step along row 1", 0, 8, 0, kOne, kHalf, 0, 8, {0x10, 0x10, 0x11, 0x11, 0x12, 0x12, 0x13, 0x13}},
      // A diagonal step walks both coordinates: (0, 0), (1, 1), (2, 2), (3, 3).
      {"raw diagonal", 0, 8, 0, 0, kOne, kOne, 4, {0x00, 0x11, 0x22, 0x33}},
      {"mapped diagonal", 2, 8, 0, 0, kOne, kOne, 4, {0x80, 0x91, 0xA2, 0xB3}},
      {"wide diagonal clamps at the last row", 1, 8, 0x10, 0x20, kOne, kOne, 4, {0x21, 0x32, 0x33, 0x34}},
      {"negative position clamps to 0", 0, 8, -kHalf, -kHalf, kOne, 0, 3, {0x00, 0x00, 0x01}},
      {"past the end clamps to the last", 0, 8, 4 * kOne + kHalf, 3 * kOne, kOne, 0, 3, {0x34, 0x34, 0x34}},
      {"backwards past the start", 0, 8, 1 * kOne, 0, -kOne, 0, 4, {0x01, 0x00, 0x00, 0x00}},
      {"4-bit negative clamps", 0, 4, -kHalf, 0, kOne, 0, 3, {0x0, 0x0, 0x1}},
      {"4-bit past the end", 3, 4, 7 * kOne, 3 * kOne, kOne, 0, 2, {0x80 + 0x0, 0x80 + 0x0}},  // (12+4)&15 = 0
      {"column walk (dx 0) upwards", 0, 8, 2 * kOne, 3 * kOne, 0, -kOne, 5, {0x32, 0x22, 0x12, 0x02, 0x02}},
      {"alpha: value then alpha", 4, 108, kOne, 0, kOne, 0, 2, {0x81, 0xEF, 0x82, 0xEE}},
      {"count 0 writes nothing", 0, 8, 0, 0, kOne, 0, 0, {}},
      // Wide: 28.4 positions; the step is shifted by 12: column 1.5 -> 1.
      {"wide half step", 1, 8, 0x18, 0x10, kHalf, 0, 4, {0x11, 0x12, 0x12, 0x13}},
  };
  const auto tab = Table(256);
  for (const RowCase& k : cases) {
    Source s(k.format);
    EXPECT_EQ(RunCase(k, s, tab), k.want) << k.name;
  }
}

TEST(IndexRows, IndexPastTheTableReadsTheLastEntryAndNoTableReadsZero) {
  Source s(8);
  const auto tab = Table(16);  // row 1 holds indexes 16..20, past 16 entries
  const IndexTable t{tab.data(), 16};
  Bytes out(4);
  int32_t lc = -1, lr = -1;
  const int32_t step[2] = {kOne, 0};
  mapIndexRow8Alpha(out.data(), 2, s.rec, 0, kOne, step, t, &lc, &lr);
  EXPECT_EQ(out, (Bytes{0x8F, 0xE1, 0x8F, 0xE1}));
  lc = lr = -1;
  mapIndexRow8(out.data(), 4, s.rec, 0, kOne, step, IndexTable{}, &lc, &lr);
  EXPECT_EQ(out, (Bytes{0, 0, 0, 0}));
}

TEST(IndexRows, RepeatedFirstSampleCopiesThePreviousRow) {
  Source s(8);
  const int32_t step[2] = {kHalf, 0};
  Bytes buf(8, 0);
  int32_t lc = -1, lr = -1;
  sampleIndexRow(buf.data(), 4, s.rec, 0, kOne, step, &lc, &lr);
  EXPECT_EQ(lc, 0);
  EXPECT_EQ(lr, 1);
  // The second row starts on the same pixel at another fraction (0.75): a
  // copy of the first, not a new sampling (which would give 11 11 12 12 ...).
  buf[0] = 0x77;  // marks that the previous row is copied
  sampleIndexRow(buf.data() + 4, 4, s.rec, 0xC000, kOne + 0x4000, step, &lc, &lr);
  EXPECT_EQ(Bytes(buf.begin() + 4, buf.end()), (Bytes{0x77, 0x10, 0x11, 0x11}));
  // With the cells reset the row is sampled.
  lc = lr = -1;
  sampleIndexRow(buf.data() + 4, 4, s.rec, 0xC000, kOne + 0x4000, step, &lc, &lr);
  EXPECT_EQ(Bytes(buf.begin() + 4, buf.end()), (Bytes{0x10, 0x11, 0x11, 0x12}));
}

TEST(IndexRows, LongFreeWalkFollowsBothSteps) {
  Source s(8);
  const auto tab = Table(256);
  const IndexTable t{tab.data(), 256};
  const int32_t step[2] = {kOne, kOne};
  Bytes out(4);
  sampleIndexRowLong(out.data(), 4, s.rec, 0, 0, step);
  EXPECT_EQ(out, (Bytes{0x00, 0x11, 0x22, 0x33}));
  // A 40,000-wide position: column 500 of a source from x origin -39,000.
  Source wide(8, 40000, 1, 0);
  for (int32_t c = 0; c < 40000; ++c) wide.bytes[static_cast<size_t>(c)] = static_cast<uint8_t>(c * 7);
  const int32_t unit[2] = {kOne, 0};
  const int64_t x = int64_t{39500} * kOne + int64_t{16} * -39000 * 4096;
  mapIndexRowLong(out.data(), 1, wide.rec, x, 0, unit, t);
  EXPECT_EQ(out[0], static_cast<uint8_t>(0x80 + static_cast<uint8_t>(500 * 7)));
  // Mirrored on 28.4 (wide form): the row reads right to left.
  int32_t lc = -1, lr = -1;
  const int32_t mirror[2] = {-kOne, 0};
  sampleIndexRowWide(out.data(), 3, wide.rec, 16 * 39999, 0, mirror, &lc, &lr);
  EXPECT_EQ(out[0], static_cast<uint8_t>(39999 * 7));
  EXPECT_EQ(out[1], static_cast<uint8_t>(39998 * 7));
  EXPECT_EQ(out[2], static_cast<uint8_t>(39997 * 7));
}

// ----------------------------------------------------------------- replication

std::string Hex(const uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x ", p[i]);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(IndexReplication, FourOrientationsOfTheFiveByFourSourceAtTwoByThree) {
  Source s(8);
  struct Case {
    const char* name;
    int32_t orient;
    std::vector<std::string> rows;  // 7 rows of 9
    int32_t indexB, phaseB;
  };
  const std::string up0 = "00 00 01 01 02 02 03 03 04", up1 = "10 10 11 11 12 12 13 13 14",
                    up2 = "20 20 21 21 22 22 23 23 24";
  const std::string cw0 = "30 30 20 20 10 10 00 00 00", cw1 = "31 31 21 21 11 11 01 01 01",
                    cw2 = "32 32 22 22 12 12 02 02 02";
  const std::string ht0 = "34 34 33 33 32 32 31 31 30", ht1 = "24 24 23 23 22 22 21 21 20",
                    ht2 = "14 14 13 13 12 12 11 11 10";
  const std::string cc0 = "04 04 14 14 24 24 34 34 34", cc1 = "03 03 13 13 23 23 33 33 33",
                    cc2 = "02 02 12 12 22 22 32 32 32";
  const std::vector<Case> cases = {
      {"upright", 0, {up0, up0, up0, up1, up1, up1, up2}, 2, 1},
      {"quarter turn clockwise", kReplicateSwap | kReplicateRevRow, {cw0, cw0, cw0, cw1, cw1, cw1, cw2}, 2, 1},
      {"half turn", kReplicateRevColumn | kReplicateRevRow, {ht0, ht0, ht0, ht1, ht1, ht1, ht2}, 2, 1},
      {"quarter turn counter-clockwise", kReplicateSwap | kReplicateRevColumn, {cc0, cc0, cc0, cc1, cc1, cc1, cc2}, 2, 1},
  };
  for (const Case& k : cases) {
    Bytes out(63, 0xEE);
    ReplicateState st{0, 0, 0, 0, 2, 3};
    ReplicateIndexRows(out.data(), 9, 7, s.rec, k.orient, kIndexRaw, {}, &st);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(Hex(&out[static_cast<size_t>(r) * 9], 9), k.rows[r]) << k.name << " row " << r;
    EXPECT_EQ(st.indexB, k.indexB) << k.name;
    EXPECT_EQ(st.phaseB, k.phaseB) << k.name;
    EXPECT_EQ(st.indexA, 0) << k.name;
  }
}

TEST(IndexReplication, PhasesAndFormsWorkedByHand) {
  Source s8(8), s4(4);
  const auto tab = Table(256);
  const IndexTable t{tab.data(), 256};
  {
    // Indices and phases 1/1/1/1 at 2 x 3: row 0 serves two rows; after a
    // block of 7 rows index B = 3 and phase B = 2.
    Bytes out(63);
    ReplicateState st{1, 1, 1, 1, 2, 3};
    ReplicateIndexRows(out.data(), 9, 7, s8.rec, 0, kIndexRaw, {}, &st);
    EXPECT_EQ(Hex(out.data(), 9), "11 12 12 13 13 14 14 14 14");
    EXPECT_EQ(Hex(out.data() + 9, 9), "11 12 12 13 13 14 14 14 14");
    EXPECT_EQ(Hex(out.data() + 18, 9), "21 22 22 23 23 24 24 24 24");
    EXPECT_EQ(Hex(out.data() + 54, 9), "31 32 32 33 33 34 34 34 34");
    EXPECT_EQ(st.indexB, 3);
    EXPECT_EQ(st.phaseB, 2);
  }
  {
    // Phase -1 at scale 3: the first index serves 4 pixels; scale B 2 with
    // phase -1: the first row serves 3 rows.
    Bytes out(5 * 4);
    ReplicateState st{0, 0, -1, -1, 3, 2};
    ReplicateIndexRows(out.data(), 5, 4, s8.rec, 0, kIndexRaw, {}, &st);
    EXPECT_EQ(Hex(out.data(), 5), "00 00 00 00 01");
    EXPECT_EQ(Hex(out.data() + 10, 5), "00 00 00 00 01");
    EXPECT_EQ(Hex(out.data() + 15, 5), "10 10 10 10 11");
  }
  {
    // 4-bit source of odd width at scale 2: the last column repeats.
    Bytes out(12);
    ReplicateState st{0, 0, 0, 0, 2, 1};
    ReplicateIndexRows(out.data(), 12, 1, s4.rec, 0, kIndexRaw, {}, &st);
    EXPECT_EQ(Hex(out.data(), 12), "00 00 01 01 02 02 03 03 04 04 04 04");
  }
  {
    // Mapped with alpha: value, alpha a pixel.
    Bytes out(8);
    ReplicateState st{0, 0, 0, 0, 2, 1};
    ReplicateIndexRows(out.data(), 4, 1, s8.rec, 0, kIndexMappedAlpha, t, &st);
    EXPECT_EQ(Hex(out.data(), 8), "80 f0 80 f0 81 ef 81 ef");
  }
}

}  // namespace
