// The length rules over records built by hand, byte for byte, independent of
// the writer: every kind, every flag that changes a length, the unknown-byte
// rule and counts that run past the end.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "render/spoolstream/record_length.h"
#include "render/spoolstream/records.h"

namespace zv::spoolstream {
namespace {

// Takes ints so that values such as 0xFF and characters can be mixed without narrowing errors.
// padTo can only lengthen the result: a size below the list's own length leaves the list whole.
std::vector<uint8_t> Bytes(std::initializer_list<int> b, size_t padTo = 0) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(static_cast<uint8_t>(x));
  if (v.size() < padTo) v.resize(padTo, 0);
  return v;
}

// One row of the table below. The expected length must be at least 1 and no more than
// bytes.size(), since the test also cuts the record to one byte less.
struct Case {
  const char* what;
  std::vector<uint8_t> bytes;  // the record (padded with zeros to the size given)
  size_t expected;
};

// Each row is measured twice, once whole and once a byte short, so a rule that counts too little
// fails on the first check and one that ignores the end of the buffer fails on the second.
TEST(LengthRules, EveryKindByItsRule) {
  // Some sums behind the sizes: three 16-bit points are 8 + 3 * 4 = 20; the sub-lists of 1 and 2
  // points are 8 + (4 + 4) + (4 + 8) = 28; two dashes are 16 + 4 + 2 * 4 = 28. An image part's n
  // does not count its own four bytes: 12 + 8 + 4 + 24 = 48. In text, the sign of the glyph count
  // picks the layout: -2 takes 2 * 8 bytes, while +3 takes 8 bytes in all.
  const std::vector<Case> cases = {
      {"page start", Bytes({0x13, 0, 0, 0}), 4},
      {"page end with flags", Bytes({0x14, 7, 0, 0}), 4},
      {"reserved 0x15", Bytes({0x15, 0, 0, 0}), 4},
      {"reserved 0x16", Bytes({0x16, 0, 0, 0}), 4},
      {"pass-through of 3 raw bytes", Bytes({0x17, 0, 0, 0, 3, 0, 0, 0, 'Z', 'A', 'V', 'R', 'O', 0, 0, 0, 1, 2, 3}),
       19},
      {"path begin no bounds", Bytes({0x31, 0x00, 0, 0}), 4},
      {"path begin 16-bit bounds", Bytes({0x31, 0x01, 0, 0}, 12), 12},
      {"path begin 32-bit bounds", Bytes({0x31, 0x81, 0, 0}, 20), 20},
      {"path begin clip flag alone", Bytes({0x31, 0x40, 0, 0}), 4},
      {"points type 18, 3 x 16-bit (12 -> 20)", Bytes({0x32, 0, 18, 0, 3, 0, 0, 0}, 20), 20},
      {"points type 18, 3 x 32-bit", Bytes({0x32, 0x80, 18, 0, 3, 0, 0, 0}, 32), 32},
      {"points type 5, 2 items of 12", Bytes({0x32, 0, 5, 0, 2, 0, 0, 0}, 32), 32},
      {"points type 0x4000, lists of 1 and 2 points",
       Bytes({0x32, 0, 0, 0x40, 2, 0, 0, 0, 1, 0, 0, 0, 9, 9, 9, 9, 2, 0, 0, 0}, 28), 28},
      {"points type 0x4000 wide, one list of 1", Bytes({0x32, 0x80, 0, 0x40, 1, 0, 0, 0, 1, 0, 0, 0}, 20), 20},
      {"path draw", Bytes({0x33, 0x0D, 0, 0}), 4},
      {"clip none (clip path)", Bytes({0x51, 0, 0, 0}), 4},
      {"clip 16-bit", Bytes({0x51, 0x01, 0, 0}, 12), 12},
      {"clip 32-bit", Bytes({0x51, 0x81, 0, 0}, 20), 20},
      {"clip reset", Bytes({0x52, 0, 0, 0}), 4},
      {"pen solid", Bytes({0x61, 0, 0x10, 0}, 16), 16},
      {"pen alternate (low nibble 0xF) carries no list", Bytes({0x61, 0, 0x0F, 0}, 16), 16},
      {"pen with 2 dashes", Bytes({0x61, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 28), 28},
      {"brush solid", Bytes({0x62, 0, 0, 0}, 12), 12},
      {"brush hatch", Bytes({0x62, 0, 2, 4}, 12), 12},
      {"brush pattern n = 28", Bytes({0x62, 0, 3, 3, 3, 0, 0, 0, 3, 0, 0, 0, 28, 0, 0, 0}, 44), 16 + 28},
      {"text colour", Bytes({0x63, 1, 2, 3}), 4},
      {"mix", Bytes({0x64, 0, 0x0D, 0x0D}), 4},
      {"mono 16 placing kept id 5 (L = -5)", Bytes({0x23, 0, 0xFB, 0xFF, 1, 0, 2, 0}), 8},
      {"mono 16 with a body of 12", Bytes({0x23, 0, 12, 0}, 20), 20},
      {"mono 32 with a body of 20", Bytes({0x24, 0, 0, 0, 20, 0, 0, 0}, 36), 36},
      {"mono 32 reference", Bytes({0x24, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}, 16), 16},
      {"image 16, no parts", Bytes({0x41, 0, 0xF0, 0xF0}, 12), 12},
      {"image 16 with source part n = 24",
       Bytes({0x41, 1, 0xCC, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0, /*src*/ 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0}, 48), 48},
      {"image 32 with source part n = 24",
       Bytes({0x42, 1, 0xCC, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, /*src*/ 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0},
             64),
       64},
      {"image 16 with mask part n = 24",
       Bytes({0x41, 2, 0xCC, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0, /*origin*/ 0, 0, 0, 0, 24, 0, 0, 0}, 44), 44},
      {"text 16: extra n=8, opaque, 2 glyphs",
       Bytes({0x21, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, /*extra*/ 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              /*opaque*/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, /*glyphs*/ 0xFE, 0xFF, 0xFF, 0xFF},
             16 + 12 + 12 + 8 + 16),
       16 + 12 + 12 + 8 + 16},
      {"text 16: positive glyph count 3 pads to 4",
       Bytes({0x21, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}, 32), 32},
      {"text 32: one glyph", Bytes({0x22, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                                   28 + 12 + 12),
       28 + 12 + 12},
  };
  for (const Case& c : cases) {
    size_t len = 0;
    // EXPECT rather than ASSERT lets the remaining kinds be checked after one has failed.
    EXPECT_EQ(RecordLength(c.bytes, 0, &len), LengthStatus::Ok) << c.what;
    EXPECT_EQ(len, c.expected) << c.what;
    // One byte less is always a record past the end.
    std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + c.expected - 1);
    // Even a 4-byte record with 3 bytes left is Truncated and not Unknown, because its kind byte
    // is still recognised.
    EXPECT_EQ(RecordLength(cut, 0, &len), LengthStatus::Truncated) << c.what;
  }
}

TEST(LengthRules, SettingsRecordPadsFromItsOwnStart) {
  // The extra bytes are rounded up to a multiple of 4: 5 gives 7,424 + 5 = 7,429, which becomes
  // 7,432, while 1 and 4 both give 7,428.
  for (auto [extra, expected] : {std::pair{0, 7424}, {5, 7424 + 8}, {4, 7428}, {1, 7428}}) {
    // The 8 spare bytes keep the padded end inside the buffer; without them an extra length of 5
    // would be reported as truncated.
    std::vector<uint8_t> rec(kSettingsRecordSize + extra + 8, 0);
    rec[0] = 0x11;
    // The extra length is a 16-bit field, but the values here fit its low byte and the high byte
    // stays 0.
    rec[2] = static_cast<uint8_t>(extra);
    size_t len = 0;
    ASSERT_EQ(RecordLength(rec, 0, &len), LengthStatus::Ok);
    EXPECT_EQ(len, size_t(expected)) << "extra " << extra;
  }
  // After 2 raw bytes of pass-through data the padding is still counted from
  // the record's start, as its writers write it.
  std::vector<uint8_t> s(2 + kSettingsRecordSize + 8, 0);
  s[2] = 0x12;
  size_t len = 0;
  ASSERT_EQ(RecordLength(s, 2, &len), LengthStatus::Ok);
  // The record ends at 2 + 7,424 = 7,426, off a 4-byte boundary. Padding counted from the start of
  // the stream would stretch it to 7,428 and give a length of 7,426.
  EXPECT_EQ(len, 7424u);
}

TEST(LengthRules, UnknownKindsAreOneByte) {
  // Apart from 0x00 and 0xFF these are the bytes just outside each group of kinds, such as 0x20
  // and 0x25 around 0x21-0x24, so a range test that is one too wide shows up.
  for (int k : {0x00, 0x10, 0x18, 0x20, 0x25, 0x34, 0x43, 0x53, 0x60, 0x65, 0xFF}) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(k), 0, 0, 0};
    size_t len = 0;
    EXPECT_EQ(RecordLength(b, 0, &len), LengthStatus::Unknown) << k;
    // A length of 1, although four bytes are present, lets a walk step over the byte and try the
    // next one.
    EXPECT_EQ(len, 1u);
  }
}

// Covers two ways to run out: a count too large for the buffer, and a buffer that stops before the
// count field is complete.
TEST(LengthRules, CountsPastTheEndAreTruncatedNotWrapped) {
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Several counts are picked so that 32-bit arithmetic would wrap to a size that fits: 16 +
  // 0xFFFFFFFF becomes 15 in a 16-byte buffer, and 8 + 8 * 0xFFFFFFFF becomes 0. In the sub-list
  // case the first list ends exactly at byte 16, leaving nothing for the other four.
  const std::vector<Bad> bad = {
      {"pass-through of 4 GiB", Bytes({0x17, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 16)},
      {"points count 0xFFFFFFFF", Bytes({0x32, 0x80, 18, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 16)},
      {"sub-list count runs out", Bytes({0x32, 0, 0, 0x40, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"pen dash count huge", Bytes({0x61, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"pen dash count missing", Bytes({0x61, 0, 7, 0}, 16)},
      {"pattern n missing", Bytes({0x62, 0, 3, 3}, 12)},
      {"mono 32 L huge", Bytes({0x24, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, 16)},
      {"image source n huge", Bytes({0x41, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"text glyph count -2^31", Bytes({0x22, 4, 0, 0}, 28 + 4 + 8)},
      {"settings head cut", Bytes({0x11, 0})},
      {"pen head cut", Bytes({0x61, 0})},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> bytes = b.bytes;
    // The glyph count sits at offset 28, inside the zero padding, so it is patched in here. The
    // match is by the row's text, which must stay the same in both places.
    if (std::string(b.what) == "text glyph count -2^31") {
      bytes[28] = 0;
      bytes[29] = 0;
      bytes[30] = 0;
      // Little-endian 0x80000000 is -2^31, whose magnitude does not fit a signed 32-bit value, so
      // negating it in that width would overflow.
      bytes[31] = 0x80;
    }
    size_t len = 0;
    EXPECT_EQ(RecordLength(bytes, 0, &len), LengthStatus::Truncated) << b.what;
  }
}

}  // namespace
}  // namespace zv::spoolstream
