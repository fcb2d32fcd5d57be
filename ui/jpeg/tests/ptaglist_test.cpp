// The metadata list of an open image: created by ImgOpen from the holder
// slots, entries added, filled anew, found and removed by tag, further blocks
// linked when one is full, everything released by ImgClose.
#include <gtest/gtest.h>

#include <string>

#include "ui/jpeg/ptaglist.h"
#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

TEST(ImgMetadataList, EntriesByTag) {
  test::Session s(test::Bmp24(test::Pattern(3, 2)));
  const uint8_t* data = nullptr;
  uint32_t len = 0;
  EXPECT_EQ(PtagQuery(&s.dec, 1, &data, &len), IMG_E_LIST_INVALID);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.lib.pool.SlotsUsed(), 2);  // list block and name block
  ASSERT_NE(s.dec.listBlock, nullptr);
  EXPECT_EQ(0, std::memcmp(s.dec.listBlock->ptr, "HEADER{", 8));
  EXPECT_EQ(0, std::memcmp(s.dec.nameBlock->ptr, "PTAG MMS LIST Data", 18));
  EXPECT_EQ(PtagQuery(&s.dec, 0x2001, &data, &len), IMG_E_TAG_ABSENT);

  ASSERT_EQ(PtagAdd(&s.dec, 0x2001, "abc", 3), 0);
  ASSERT_EQ(PtagAdd(&s.dec, 0x2002, "0123456789", 10), 0);
  ASSERT_EQ(PtagQuery(&s.dec, 0x2001, &data, &len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), len), "abc");
  ASSERT_EQ(PtagAdd(&s.dec, 0x2001, "filled anew", 11), 0);
  ASSERT_EQ(PtagQuery(&s.dec, 0x2001, &data, &len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), len), "filled anew");
  ASSERT_EQ(PtagQuery(&s.dec, 0x2002, &data, &len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), len), "0123456789");
  EXPECT_EQ(PtagRemove(&s.dec, 0x2002), 0);
  EXPECT_EQ(PtagRemove(&s.dec, 0x2002), IMG_E_TAG_ABSENT);
  EXPECT_EQ(PtagQuery(&s.dec, 0x2002, &data, &len), IMG_E_TAG_ABSENT);

  // Five entries of 300 bytes need a second block.
  std::string big(300, 'x');
  for (uint16_t t = 0; t < 5; ++t) {
    big[0] = char('a' + t);
    ASSERT_EQ(PtagAdd(&s.dec, uint16_t(0x3000 + t), big.data(), 300), 0);
  }
  EXPECT_EQ(s.lib.pool.SlotsUsed(), 3);
  for (uint16_t t = 0; t < 5; ++t) {
    ASSERT_EQ(PtagQuery(&s.dec, uint16_t(0x3000 + t), &data, &len), 0);
    EXPECT_EQ(len, 300u);
    EXPECT_EQ(data[0], 'a' + t);
  }
  EXPECT_EQ(PtagAdd(&s.dec, 7, big.data(), 1020), IMG_E_TABLES);  // larger than a block
  ASSERT_EQ(ImgClose(&s.dec), 0);
  EXPECT_EQ(s.lib.pool.SlotsUsed(), 0);
  EXPECT_EQ(PtagQuery(&s.dec, 0x3000, &data, &len), IMG_E_LIST_INVALID);
}

}  // namespace
}  // namespace zvimg
