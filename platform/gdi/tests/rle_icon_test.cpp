// Run-length encoded DIBs (BI_RLE8, BI_RLE4) and icons from icon images.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"

namespace {

// Lowest byte first, the order DIB headers use: 0x01020304 is appended as 04 03 02 01.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// Palette entry i is RGB(i, 2i, 3i) (mod 256), so a pixel's colour names its index.
COLORREF IndexColour(int i) { return RGB(i & 0xFF, (2 * i) & 0xFF, (3 * i) & 0xFF); }

// Builds a packed DIB: a 40-byte header, a full palette and then the encoded data as given. bpp
// must be 8 or 4, since it also chooses the compression value (1 for RLE8, 2 for RLE4) and the
// palette size (256 or 16 entries). The height is positive, so the data starts with the bottom
// row.
std::vector<uint8_t> RleDib(int w, int h, int bpp, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> v;
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(w));
  Put32(v, static_cast<uint32_t>(h));
  Put16(v, 1);
  Put16(v, static_cast<uint16_t>(bpp));
  Put32(v, bpp == 8 ? 1 : 2);
  Put32(v, static_cast<uint32_t>(data.size()));
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  for (int i = 0; i < (1 << bpp); ++i) {
    const COLORREF c = IndexColour(i);
    v.push_back(GetBValue(c));
    v.push_back(GetGValue(c));
    v.push_back(GetRValue(c));
    v.push_back(0);
  }
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

// The indices of the pixels, top row first, or an empty vector with the
// error when the DIB is refused.
std::vector<std::vector<int>> Indices(const std::vector<uint8_t>& dib, DWORD* error) {
  // Cleared first, so that an error read after the call comes from this call and not from an
  // earlier one.
  SetLastError(0);
  HBITMAP bm = zv::BitmapFromDib(dib.data(), dib.size());
  *error = GetLastError();
  if (!bm) return {};
  BITMAP info{};
  GetObjectW(bm, sizeof info, &info);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // A pixel whose colour matches no palette entry stays -1, which no expected row contains, so it
  // shows up as a mismatch.
  std::vector<std::vector<int>> rows(info.bmHeight, std::vector<int>(info.bmWidth, -1));
  for (int y = 0; y < info.bmHeight; ++y)
    for (int x = 0; x < info.bmWidth; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // Red alone is the index, so at most one i can match.
      for (int i = 0; i < 256; ++i)
        if (IndexColour(i) == c) {
          rows[y][x] = i;
          break;
        }
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
  return rows;
}

struct RleCase {
  std::string what;
  int w, h, bpp;
  std::vector<uint8_t> data;
  std::vector<std::vector<int>> want;  // top row first; empty: refused
};

TEST(GdiRle, HandMadeCases) {
  // The data runs from the bottom row up, while the expected rows start at the top. In the rle8
  // delta case, 1, 4 writes index 4 at column 0 of the bottom row and moves to column 1; 0, 2, 2,
  // 1 moves two columns right and one row up; 1, 6 then writes index 6 at column 3 of the middle
  // row.
  const std::vector<RleCase> cases = {
      {"rle8 runs and end of line", 4, 2, 8, {4, 7, 0, 0, 2, 1, 2, 9, 0, 1}, {{1, 1, 9, 9}, {7, 7, 7, 7}}},
      {"rle8 odd absolute run with its pad byte", 5, 1, 8, {0, 3, 5, 6, 7, 0, 2, 8, 0, 1}, {{5, 6, 7, 8, 8}}},
      {"rle8 delta skips pixels, which keep index 0",
       4,
       3,
       8,
       {1, 4, 0, 2, 2, 1, 1, 6, 0, 1},
       {{0, 0, 0, 0}, {0, 0, 0, 6}, {4, 0, 0, 0}}},
      {"rle8 end of bitmap early leaves the rest 0", 3, 2, 8, {3, 5, 0, 1}, {{0, 0, 0}, {5, 5, 5}}},
      {"rle4 encoded run alternates its two pixels", 5, 1, 4, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
      {"rle4 odd absolute run padded to a word", 4, 1, 4, {0, 3, 0x34, 0x50, 1, 0xEE, 0, 1}, {{3, 4, 5, 14}}},
      {"rle4 absolute run of 5 pixels (3 bytes, 1 pad)", 5, 1, 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {{1, 2, 3, 4, 5}}},
      {"rle4 delta across rows", 3, 2, 4, {0, 2, 2, 1, 1, 0xF0, 0, 1}, {{0, 0, 15}, {0, 0, 0}}},
      {"a run past the row end is refused", 3, 1, 8, {4, 1, 0, 1}, {}},
      {"an absolute run past the row end is refused", 3, 1, 4, {0, 4, 0x12, 0x34, 0, 1}, {}},
      {"a delta leaving the bitmap is refused", 3, 2, 8, {0, 2, 1, 3, 0, 1}, {}},
      {"a delta to the right of the row end is refused", 3, 2, 8, {0, 2, 4, 0, 0, 1}, {}},
      {"drawing above the top row is refused", 2, 1, 8, {2, 1, 0, 0, 2, 1, 0, 1}, {}},
      {"data ending before the end of bitmap are refused", 2, 2, 8, {2, 1, 0, 0}, {}},
      {"an absolute run cut short is refused", 4, 1, 8, {0, 4, 1, 2}, {}},
      {"a delta cut short is refused", 4, 1, 8, {0, 2, 1}, {}},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD error = 0;
    const auto got = Indices(RleDib(c.w, c.h, c.bpp, c.data), &error);
    // No expected rows means the DIB must be refused, and with the right error, not just give no
    // pixels.
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), error);
    } else {
      EXPECT_EQ(c.want, got);
    }
  }
}

TEST(GdiRle, RefusesMismatchedDepthAndTopDownRows) {
  DWORD error = 0;
  auto dib = RleDib(2, 1, 4, {2, 0x11, 0, 1});
  dib[16] = 1;  // RLE8 on 4-bit data
  EXPECT_TRUE(Indices(dib, &error).empty());
  dib = RleDib(2, 1, 8, {2, 1, 0, 1});
  // Bytes 8 to 11 hold the height. A negative one means rows from the top down, which run-length
  // data does not allow.
  dib[8] = 0xFF, dib[9] = 0xFF, dib[10] = 0xFF, dib[11] = 0xFF;  // height -1
  EXPECT_TRUE(Indices(dib, &error).empty());
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), error);
  // A few bytes claiming a huge bitmap are not allocated.
  dib = RleDib(8192, 4096, 8, {0, 1});
  EXPECT_TRUE(Indices(dib, &error).empty());
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), error);
  dib = RleDib(4096, 4096, 8, {0, 1});
  SetLastError(0);
  HBITMAP largest = zv::BitmapFromDib(dib.data(), dib.size());
  EXPECT_NE(nullptr, largest) << "2^24 pixels are still taken";
  if (largest) DeleteObject(largest);
}

// An icon image: w x h at 24 bits, colour (x, y, 0) where the AND mask is 0.
std::vector<uint8_t> IconImage(int w, int h, const std::vector<std::string>& andRows) {
  std::vector<uint8_t> v;
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(w));
  // An icon image gives twice its height, because the header counts the colour rows and the AND
  // mask rows together.
  Put32(v, static_cast<uint32_t>(2 * h));
  Put16(v, 1);
  Put16(v, 24);
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  // Rows are padded to a multiple of 4 bytes: a width of 3 takes 9 bytes and is stored as 12.
  const int stride = (w * 3 + 3) / 4 * 4;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const bool clear = andRows[y][x] == '1';
      v.push_back(0);
      // The added 10 keeps each opaque pixel from being black, the colour stored under the mask,
      // and gives each position its own colour.
      v.push_back(clear ? 0 : static_cast<uint8_t>(10 * y + 10));
      v.push_back(clear ? 0 : static_cast<uint8_t>(10 * x + 10));
    }
    for (int k = w * 3; k < stride; ++k) v.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    // One byte holds a whole mask row, so w may be at most 8; the three zero bytes after it pad
    // the row to 4. The leftmost pixel is the highest bit, so column 1 sets 0x40.
    uint8_t bits = 0;
    for (int x = 0; x < w; ++x)
      if (andRows[y][x] == '1') bits |= static_cast<uint8_t>(0x80 >> x);
    v.push_back(bits);
    v.push_back(0);
    v.push_back(0);
    v.push_back(0);
  }
  return v;
}

TEST(GdiIcon, DrawsThroughItsMaskAndGivesItsBitmaps) {
  const std::vector<std::string> mask = {"100", "010", "001", "000"};
  const auto image = IconImage(3, 4, mask);
  HICON icon = zv::IconFromImage(image.data(), image.size(), 0, 0);
  ASSERT_NE(nullptr, icon);
  HDC dc = CreateCompatibleDC(nullptr);
  // At 5 x 6 the target leaves free columns on both sides and free rows above a 3 x 4 icon drawn
  // at (1, 2), so painting outside it is noticed there.
  HBITMAP target = CreateBitmap(5, 6, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  const COLORREF bg = RGB(0x33, 0x66, 0x99);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(dc, x, y, bg);
  // A width and height of 0 without DI_DEFAULTSIZE draw the icon at its own size.
  ASSERT_TRUE(DrawIconEx(dc, 1, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 5; ++x) {
      // From target to icon coordinates; the range check must come before mask is indexed, as
      // these can be negative or too large.
      const int ix = x - 1, iy = y - 2;
      const bool inside = ix >= 0 && ix < 3 && iy >= 0 && iy < 4;
      const COLORREF want = (!inside || mask[iy][ix] == '1') ? bg : RGB(10 * ix + 10, 10 * iy + 10, 0);
      EXPECT_EQ(want, GetPixel(dc, x, y)) << x << "," << y;
    }
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  BITMAP bm{};
  ASSERT_EQ(static_cast<int>(sizeof bm), GetObjectW(info.hbmMask, sizeof bm, &bm));
  EXPECT_EQ(3, bm.bmWidth);
  EXPECT_EQ(4, bm.bmHeight);
  EXPECT_EQ(1, bm.bmBitsPixel);
  HDC mdc = CreateCompatibleDC(nullptr);
  // Read through a DC, a set mask bit is white and a clear one black, so white stands for the
  // transparent pixels.
  HGDIOBJ mold = SelectObject(mdc, info.hbmMask);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(mask[y][x] == '1' ? RGB(255, 255, 255) : RGB(0, 0, 0), GetPixel(mdc, x, y)) << "mask " << x << "," << y;
  SelectObject(mdc, mold);
  DeleteDC(mdc);
  // GetIconInfo gives the caller bitmaps of its own, which must be deleted here; the icon is still
  // drawn afterwards.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  // An icon is no bitmap or brush: it cannot be selected, asked for its
  // object or deleted as one, and stays usable after such calls.
  EXPECT_EQ(nullptr, SelectObject(dc, icon));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(0, GetObjectW(icon, sizeof bm, &bm));
  EXPECT_FALSE(DeleteObject(icon));
  EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  EXPECT_TRUE(DestroyIcon(icon));
  // The second call finds a handle that is no longer valid and must fail without harm.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(GdiIcon, DamagedImagesAndDirectoriesAreRefused) {
  const auto good = IconImage(3, 4, {"000", "000", "000", "000"});
  auto odd = good;
  // Byte 8 is the low byte of the doubled height, 8 for this image. 7 cannot be split into equal
  // colour and mask parts.
  odd[8] = 7;  // an odd double height
  EXPECT_EQ(nullptr, zv::IconFromImage(odd.data(), odd.size(), 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
  // The complete image has 104 bytes: 40 of header, 4 colour rows of 12 and 4 mask rows of 4. The
  // next line stops one byte short of a whole header.
  EXPECT_EQ(nullptr, zv::IconFromImage(good.data(), good.size() - 1, 0, 0)) << "mask cut short";
  EXPECT_EQ(nullptr, zv::IconFromImage(good.data(), 39, 0, 0));
  HICON scaled = zv::IconFromImage(good.data(), good.size(), 32, 32);
  ASSERT_NE(nullptr, scaled);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(scaled, &info));
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(32, bm.bmWidth);
  EXPECT_EQ(32, bm.bmHeight);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(scaled);
  // Directories: two images, the one nearer 32 x 32 wins, then the deeper.
  const uint8_t dir[6 + 28] = {0, 0, 1, 0, 2, 0,  16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 7, 0,
                               32, 32, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 9, 0};
  // Image 7 is 16 x 16 at 32 bits and image 9 is 32 x 32 at 8 bits, so size counts before depth: 9
  // wins here in spite of its lower depth.
  EXPECT_EQ(9, zv::ChooseIconImage(dir, sizeof dir, 32, 32));
  EXPECT_EQ(7, zv::ChooseIconImage(dir, sizeof dir, 16, 16));
  EXPECT_EQ(7, zv::ChooseIconImage(dir, sizeof dir, 0, 0)) << "own size: the deepest";
  // One byte less cuts off the last entry, and the whole directory is refused although the first
  // entry is complete.
  EXPECT_EQ(-1, zv::ChooseIconImage(dir, sizeof dir - 1, 32, 32));
  // The type word is 2 here, where the icon directory above has 1.
  const uint8_t notIcons[6] = {0, 0, 2, 0, 1, 0};
  EXPECT_EQ(-1, zv::ChooseIconImage(notIcons, sizeof notIcons, 32, 32));
  EXPECT_EQ(nullptr, LoadImageW(nullptr, u"x", IMAGE_CURSOR, 0, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
}

}  // namespace
