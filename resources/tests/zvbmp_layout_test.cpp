// Layout of zvbmp, read as a data file: every bitmap with its size, depth and
// compression, every icon group with its one image, nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "resources/tests/bitmap_table.h"
#include "resources/tests/modules.h"

using zvtest::Resource;
using zvtest::Span;

namespace {

// Checks the bytes of the bitmap and icon resources against the expected tables, without any
// drawing code. The suite loads the module once and the tests share the handle, so their spans
// stay valid until the suite is torn down. Headers are read at their standard offsets, and the
// total size is then worked out again from width, height and depth. Counting the names of each
// type completes the check, since the table rows alone would not show extra entries.
class Zvbmp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = zvtest::LoadDataModule("zvbmp");
    ASSERT_NE(nullptr, module_) << GetLastError();
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  static Span Bitmap(const std::string& name) {
    // "#2310" becomes the integer id 2310 of type 2, the bitmap type; other names are looked up as
    // text.
    if (name[0] == '#') return Resource(module_, 2, static_cast<uintptr_t>(std::stoi(name.substr(1))));
    const std::u16string w(name.begin(), name.end());
    return Resource(module_, 2, w.c_str());
  }
  static HMODULE module_;
};
HMODULE Zvbmp::module_ = nullptr;

TEST_F(Zvbmp, EveryBitmapWithItsSizeDepthAndCompression) {
  const auto table = zvtest::BitmapTable();
  ASSERT_EQ(232u, table.size());
  for (const auto& row : table) {
    SCOPED_TRACE("bitmap " + row.name);
    const Span b = Bitmap(row.name);
    ASSERT_TRUE(b);
    // The info header takes 40 bytes; the readers return 0 beyond the end, so the length is
    // settled before the fields are read.
    ASSERT_GE(b.size, 40u);
    EXPECT_EQ(40u, b.u32(0));
    EXPECT_EQ(static_cast<uint32_t>(row.w), b.u32(4));
    EXPECT_EQ(static_cast<uint32_t>(row.h), b.u32(8)) << "bottom-up";
    EXPECT_EQ(1, b.u16(12));
    EXPECT_EQ(row.bpp, b.u16(14));
    EXPECT_EQ(row.rle ? 2u : 0u, b.u32(16));
    // Only depths up to 8 bits carry a colour table: 16 entries at 4 bits, none at 24 or 32.
    const uint32_t colours = row.bpp <= 8 ? (1u << row.bpp) : 0;
    if (row.rle) {
      EXPECT_EQ(0u, b.u32(32)) << "colour count 0: a full table";
    }
    // Rows are padded to whole 32-bit words: 139 pixels at 4 bits are 556 bits, which take 18
    // words or 72 bytes.
    const size_t stride = ((static_cast<size_t>(row.w) * row.bpp + 31) / 32) * 4;
    const size_t bits = 40 + 4 * colours;
    if (row.rle) {
      EXPECT_EQ(b.size - bits, b.u32(20)) << "biSizeImage";
      // The pair 00 01 is the run-length code for end of bitmap, so the stream must close with it.
      EXPECT_EQ(1, b.u8(b.size - 1));
      EXPECT_EQ(0, b.u8(b.size - 2)) << "ends with end of bitmap";
    } else if (row.name == "#2310") {
      // Handled apart because its size is two more than the formula gives: 40 + 360 * 161 = 58000.
      EXPECT_EQ(58002u, b.size);
      EXPECT_EQ(360u, stride);
    } else {
      EXPECT_EQ(bits + stride * row.h, b.size);
    }
  }
}

TEST_F(Zvbmp, TheSamplePhotographIsAPortraitOfMeanLumaNear122) {
  const Span b = Resource(module_, 2, 2310);
  ASSERT_EQ(58002u, b.size);
  double luma = 0;
  int lo = 255, hi = 0;
  // Pixels start right after the header, as 24-bit data has no colour table. The 360-byte rows
  // need no padding, so stepping by 3 crosses row ends correctly.
  for (size_t at = 40; at < 40 + 57960; at += 3) {
    // The bytes lie in the order blue, green, red, so the luma weights run in that order too.
    const double y = 0.114 * b.u8(at) + 0.587 * b.u8(at + 1) + 0.299 * b.u8(at + 2);
    luma += y;
    lo = std::min(lo, static_cast<int>(y));
    hi = std::max(hi, static_cast<int>(y));
  }
  EXPECT_NEAR(122.0, luma / (120 * 161), 2.0);
  EXPECT_LT(lo, 60) << "a picture, not a flat field";
  EXPECT_GT(hi, 180);
  // The two bytes behind the pixel data must be zero.
  EXPECT_EQ(0, b.u8(58000));
  EXPECT_EQ(0, b.u8(58001));
}

// Resource names are matched without regard to case, so the three spellings must reach the same
// entry.
TEST_F(Zvbmp, TheLogoIsFoundByNameInAnyCase) {
  for (const char16_t* name : {u"IDB_ZAVRO_BITMAP", u"idb_zavro_bitmap", u"Idb_Zavro_Bitmap"})
    EXPECT_TRUE(Resource(module_, 2, name));
}

TEST_F(Zvbmp, ThirtyTwoBitPicturesHaveAlphaZeroOnlyWhereBlackAndNothingDrawn) {
  for (int id = 3090; id <= 3098; ++id) {
    SCOPED_TRACE(id);
    const Span b = Resource(module_, 2, id);
    ASSERT_TRUE(b);
    int opaque = 0;
    // At 32 bits there is no colour table, so pixels of four bytes follow the header directly,
    // alpha last.
    for (size_t at = 40; at + 4 <= b.size; at += 4) {
      const int a = b.u8(at + 3);
      ASSERT_TRUE(a == 0 || a == 255) << "alpha " << a;
      if (a == 0) {
        // Compares the whole pixel, so blue, green and red must be 0 along with alpha.
        ASSERT_EQ(0u, b.u32(at)) << "a pixel of alpha 0 is black";
      }
      opaque += a == 255;
    }
    EXPECT_GT(opaque, 0) << "something is drawn";
  }
}

TEST_F(Zvbmp, EveryIconGroupNamesOneImageOfItsSizeAndDepth) {
  const auto table = zvtest::IconTable();
  ASSERT_EQ(82u, table.size());
  std::set<int> images;
  for (const auto& row : table) {
    SCOPED_TRACE("icon group " + std::to_string(row.id));
    const Span g = Resource(module_, 14, row.id);
    ASSERT_TRUE(g);
    // A directory header of 6 bytes and one entry of 14, so the group holds exactly one image.
    ASSERT_EQ(6u + 14u, g.size);
    EXPECT_EQ(0, g.u16(0));
    EXPECT_EQ(1, g.u16(2));
    ASSERT_EQ(1, g.u16(4));
    EXPECT_EQ(row.w, g.u8(6));
    EXPECT_EQ(row.h, g.u8(7));
    EXPECT_EQ(row.bpp, g.u16(12));
    // The entry ends with the id of the type 3 resource that holds the pixels.
    const int imageId = g.u16(18);
    EXPECT_TRUE(imageId >= 1 && imageId <= 82);
    images.insert(imageId);
    const Span im = Resource(module_, 3, static_cast<uintptr_t>(imageId));
    ASSERT_TRUE(im);
    EXPECT_EQ(im.size, g.u32(14));
    EXPECT_EQ(static_cast<uint32_t>(row.w), im.u32(4));
    // An icon image states twice its height, because the colour rows and the mask rows are stacked
    // in one bitmap.
    EXPECT_EQ(static_cast<uint32_t>(2 * row.h), im.u32(8)) << "colour bits and mask";
    EXPECT_EQ(row.bpp, im.u16(14));
    const size_t colours = row.bpp <= 8 ? (size_t{1} << row.bpp) : 0;
    const size_t xorStride = ((static_cast<size_t>(row.w) * row.bpp + 31) / 32) * 4;
    const size_t andStride = ((static_cast<size_t>(row.w) + 31) / 32) * 4;
    // For 32 by 32 at 4 bits: 40 + 64 for the header and colours, then (16 + 4) * 32 = 640, in all
    // 744 bytes.
    EXPECT_EQ(40 + 4 * colours + (xorStride + andStride) * row.h, im.size);
  }
  // A set drops repeats, so 82 distinct ids prove that no two groups share an image.
  EXPECT_EQ(82u, images.size()) << "one image of its own per group";
}

TEST_F(Zvbmp, HoldsNothingElse) {
  EXPECT_EQ(232u, zvtest::Names(module_, 2).size());
  EXPECT_EQ(82u, zvtest::Names(module_, 14).size());
  EXPECT_EQ(82u, zvtest::Names(module_, 3).size());
  EXPECT_EQ(4u, zvtest::Names(module_, 1001).size());
  EXPECT_EQ(1u, zvtest::Names(module_, 16).size());
  // None of these types may have an entry; 4, 5, 6 and 10 are the standard menu, dialog, string
  // and raw data types.
  for (uintptr_t type : {4u, 5u, 6u, 10u, 517u, 519u, 525u, 529u})
    EXPECT_TRUE(zvtest::Names(module_, type).empty()) << "type " << type;
  EXPECT_FALSE(Resource(module_, 517, 9));
  EXPECT_FALSE(Resource(module_, 529, 99));
}

}  // namespace
