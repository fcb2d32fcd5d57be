/*
 * Checks the fixed-order field accessors, the bounds-checked reader and writer and the growing
 * buffer against bytes written out by hand.
 */
#include <gtest/gtest.h>

#include "platform/base/endian.h"

TEST(Endian, FieldsAtOffsetsInBothOrders) {
  uint8_t b[16] = {};
  // The odd offsets make the fields unaligned.
  zv::le::put16(b, 1, 0x1234);
  zv::le::put32(b, 3, 0x89ABCDEFu);
  zv::be::put32(b, 8, 0x01020304u);
  const uint8_t expect[12] = {0, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0, 1, 2, 3, 4};
  EXPECT_EQ(0, memcmp(b, expect, 12));
  EXPECT_EQ(zv::le::get16(b, 1), 0x1234);
  EXPECT_EQ(zv::le::get32(b, 3), 0x89ABCDEFu);
  // The top bit is set, so the signed read is negative.
  EXPECT_EQ(zv::le::geti32(b, 3), static_cast<int32_t>(0x89ABCDEFu));
  EXPECT_EQ(zv::be::get32(b, 8), 0x01020304u);
  EXPECT_EQ(zv::be::get16(b, 8), 0x0102);
  zv::le::put64(b, 0, 0x1122334455667788ULL);
  EXPECT_EQ(b[0], 0x88);
  EXPECT_EQ(zv::le::get64(b, 0), 0x1122334455667788ULL);
  zv::be::put64(b, 8, 0x1122334455667788ULL);
  EXPECT_EQ(b[8], 0x11);
  EXPECT_EQ(zv::be::get64(b, 8), 0x1122334455667788ULL);
}

TEST(Endian, ReaderReportsOverrunAndNeverReadsPastTheEnd) {
  const uint8_t data[6] = {1, 0, 2, 0, 0, 0};
  zv::ByteReader r(data, sizeof data);
  EXPECT_EQ(r.u16le(), 1);
  EXPECT_EQ(r.u32le(), 2u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.u8(), 0);  // nothing left
  EXPECT_TRUE(r.overrun());
  EXPECT_EQ(r.pos(), 6u);

  zv::ByteReader r2(data, sizeof data);
  // Bytes 1 0 2 0, lowest first: 1 + 2 * 65536 = 0x00020001.
  EXPECT_EQ(r2.u32le(), 0x00020001u);
  EXPECT_EQ(r2.u32le(), 0u);  // only 2 bytes left: refused, position kept
  EXPECT_EQ(r2.pos(), 4u);
  EXPECT_FALSE(r2.ok());

  zv::ByteReader r3(data, sizeof data);
  EXPECT_FALSE(r3.skip(SIZE_MAX));  // no wrap-around on huge lengths
  // Adding the 4 bytes to this offset would wrap round to 2, which looks like a place inside the
  // data.
  EXPECT_EQ(r3.at32le(SIZE_MAX - 1), 0u);
  EXPECT_TRUE(r3.overrun());
  uint8_t out[8];
  zv::ByteReader r4(data, sizeof data);
  EXPECT_FALSE(r4.bytes(out, 7));
  EXPECT_TRUE(r4.view(7).empty());
  // A refused view does not stop a later one that fits.
  EXPECT_EQ(r4.view(6).size(), 6u);
}

TEST(Endian, WriterRefusesWritesPastTheEnd) {
  uint8_t b[5] = {9, 9, 9, 9, 9};
  zv::ByteWriter w(b, sizeof b);
  EXPECT_TRUE(w.u32be(0xA1B2C3D4u));
  EXPECT_FALSE(w.u16le(7));  // one byte left
  EXPECT_EQ(b[4], 9);        // untouched
  EXPECT_TRUE(w.u8(5));
  // The byte just written fitted, yet the earlier refusal stays on record.
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(b[0], 0xA1);
  // Offset 2 and 4 bytes end at 6, past the 5 there are.
  EXPECT_FALSE(w.at32le(2, 0));
  EXPECT_TRUE(w.at16le(3, 0x0102));
  EXPECT_EQ(b[3], 2);

  zv::ByteBuffer bb;
  bb.u16le(0x0102);
  bb.u32be(0x03040506u);
  bb.fill(0, 2);
  EXPECT_EQ(bb.bytes(), (std::vector<uint8_t>{2, 1, 3, 4, 5, 6, 0, 0}));
}
