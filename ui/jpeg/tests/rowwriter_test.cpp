// The row writers: every pixel layout in each of the four directions against a
// per-pixel model (direction 0 left to right, 1 right to left, 2 up a column,
// 3 down a column).
#include <gtest/gtest.h>

#include <cmath>

#include "ui/jpeg/rowwriter.h"
#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

using test::Bytes;

// An odd count ends in the middle of a chroma pair and of a 4-bit byte, and seven pixels leave one
// bit of a 1-bit byte unused.
constexpr int N = 7;  // pixels written, and the side of the output square

// The bytes are in output order, red first. v[3] stays 0 except for kLayoutXrgb32, and written is
// false where the layout must leave the output alone.
struct Px {
  uint8_t v[4];
  bool written;
};

int Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// The model of the pixels each layout gives from `line`.
std::vector<Px> Model(int layout, const Bytes& line, const Bytes& pal) {
  std::vector<Px> px(N, Px{{0, 0, 0, 0}, true});
  for (int k = 0; k < N; ++k) {
    uint8_t* o = px[k].v;
    // Palette entries are four bytes with blue first, so they are swapped into red-first order;
    // the fourth byte is not used.
    auto palette = [&](int i) { o[0] = pal[i * 4 + 2], o[1] = pal[i * 4 + 1], o[2] = pal[i * 4]; };
    switch (layout) {
      case kLayoutYcc8:
      case kLayoutYcc8b: {
        // Four bytes hold two pixels: two luma values, then the cb and cr they share. Pixel 6 uses
        // the first luma of the group at byte 12.
        const uint8_t* g = &line[(k / 2) * 4];
        const int y = g[k % 2], cb = g[2], cr = g[3];
        // The subtracted constants are the factors times 128 (359 * 128 = 45952), which centres
        // the chroma. floor rounds negative values down as an arithmetic shift does: cr = 127
        // gives -359 / 256, so -2 and not -1.
        o[0] = uint8_t(Clamp(y + std::floor((cr * 359 - 45952) / 256.0)));
        // Both terms are floored separately; flooring their sum could give a result that is one
        // off.
        o[1] = uint8_t(Clamp(y - std::floor((cb * 88 - 11264) / 256.0) - std::floor((cr * 183 - 23424) / 256.0)));
        o[2] = uint8_t(Clamp(y + std::floor((cb * 454 - 58112) / 256.0)));
        break;
      }
      case kLayoutRgb8: o[0] = line[k * 4], o[1] = line[k * 4 + 1], o[2] = line[k * 4 + 2]; break;
      case kLayoutPal8: palette(line[k]); break;
      case kLayoutNone: px[k].written = false; break;
      case kLayoutGreyInv: o[0] = o[1] = o[2] = uint8_t(255 - line[k * 4]); break;
      case kLayoutGrey: o[0] = o[1] = o[2] = line[k * 4]; break;
      case kLayoutPal1: palette((line[k / 8] >> (7 - k % 8)) & 1); break;
      case kLayoutPal4: palette((line[k / 2] >> (k % 2 ? 0 : 4)) & 15); break;
      case kLayoutMask16: {
        const int w = line[2 * k] | line[2 * k + 1] << 8;
        // Five bits times 8 reach 248 at most, so full intensity is not 255 here.
        o[0] = uint8_t(((w >> 10) & 31) * 8), o[1] = uint8_t(((w >> 5) & 31) * 8), o[2] = uint8_t((w & 31) * 8);
        break;
      }
      case kLayoutBgr24: o[0] = line[3 * k + 2], o[1] = line[3 * k + 1], o[2] = line[3 * k]; break;
      case kLayoutMask32: o[0] = line[4 * k + 2], o[1] = line[4 * k + 1], o[2] = line[4 * k]; break;
      case kLayoutXrgb32:
        o[0] = line[4 * k + 2], o[1] = line[4 * k + 1], o[2] = line[4 * k], o[3] = line[4 * k + 3];
        break;
    }
  }
  return px;
}

TEST(ImgRowWriter, EveryLayoutInEveryDirection) {
  Bytes line(64);
  for (size_t i = 0; i < line.size(); ++i) line[i] = uint8_t(i * 53 + 17);
  Bytes pal(1024);
  for (int i = 0; i < 1024; ++i) pal[i] = uint8_t(i * 31 + 5);
  const int layouts[] = {kLayoutYcc8,   kLayoutRgb8, kLayoutPal8, kLayoutNone,   kLayoutYcc8b,
                         kLayoutGreyInv, kLayoutGrey, kLayoutPal1, kLayoutPal4,  kLayoutMask16,
                         kLayoutBgr24,  kLayoutMask32, kLayoutXrgb32};
  for (int layout : layouts) {
    const std::vector<Px> want = Model(layout, line, pal);
    const int px = OutputPixelBytes(layout);
    for (int dir = 0; dir < 4; ++dir) {
      // The row data are the whole source and ImgOpen is not called, so the fields the writers
      // need are set by hand. A fresh session for each direction makes reading start at byte 0
      // again.
      test::Session s(line);
      ImageDecoder& d = s.dec;
      d.rd.Attach(&s.src);
      d.samples = 4;
      ASSERT_EQ(s.lib.pool.HolderAlloc(&d.palette, 1024), 0);
      std::memcpy(d.palette.ptr, pal.data(), 1024);
      d.palEntry = 4;
      if (layout == kLayoutMask16) {
        SetChannelMask(d, 0, 0x7C00), SetChannelMask(d, 1, 0x03E0), SetChannelMask(d, 2, 0x001F);
      } else {
        SetChannelMask(d, 0, 0xFF0000), SetChannelMask(d, 1, 0xFF00), SetChannelMask(d, 2, 0xFF);
      }
      const ptrdiff_t stride = N * px;
      // The fill value makes stray writes visible, because the whole square is compared and not
      // just the row or column written.
      Bytes out(size_t(N) * stride, 0xEE);
      // WriteRow is given the address of the first pixel: the right end of the top row for
      // direction 1, the foot of the left column for direction 2. The stride stays positive
      // throughout.
      const int startX = dir == 1 ? N - 1 : 0, startY = dir == 2 ? N - 1 : 0;
      WriteRow(d, layout, dir, out.data() + startY * stride + startX * px, stride, N);
      Bytes expect(out.size(), 0xEE);
      for (int k = 0; k < N; ++k) {
        if (!want[k].written) continue;
        const int x = dir == 0 ? k : dir == 1 ? N - 1 - k : 0;
        const int y = dir == 2 ? N - 1 - k : dir == 3 ? k : 0;
        std::memcpy(&expect[y * stride + x * px], want[k].v, size_t(px));
      }
      EXPECT_EQ(out, expect) << "layout 0x" << std::hex << layout << " direction " << dir;
    }
  }
}

TEST(ImgRowWriter, ColourConversionsByHand) {
  uint8_t rgb[3];
  Convert8(128, 128, 128, rgb);  // neutral chroma
  EXPECT_EQ(rgb[0], 128);
  EXPECT_EQ(rgb[1], 128);
  EXPECT_EQ(rgb[2], 128);
  // Red would be 255 + (359 * 127 >> 8) = 255 + 178 = 433.
  Convert8(255, 128, 255, rgb);  // strong red is clamped
  EXPECT_EQ(rgb[0], 255);
  const uint32_t grey = Convert14(-1, 0, 0);
  EXPECT_EQ(grey, 127u | 127u << 8 | 127u << 16);
  EXPECT_EQ(Convert14(-500, 0, 0), 0u);          // clamped to -128 before the shift
  EXPECT_EQ(Convert14(500, 0, 0), 0xFFFFFFu);    // and to 127
  // 22970 * 50 >> 14 is 70, so the low byte, red, becomes 198.
  EXPECT_EQ(Convert14(0, 0, 50) & 0xFF, 128u + ((22970 * 50) >> 14));
}

}  // namespace
}  // namespace zvimg
