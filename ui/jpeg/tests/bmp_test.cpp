// BMP images: header forms, bit counts, bit fields, the private 32-bit layout,
// refusals, line order and the four turn states.
#include <gtest/gtest.h>

#include "ui/jpeg/rowwriter.h"
#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

using test::Bytes;

Bytes Decode(const Bytes& file, int32_t* code, int32_t turn = 0, int32_t* w = nullptr, int32_t* h = nullptr) {
  test::Session s(file);
  *code = s.Open();
  if (*code) return {};
  *code = s.Setup(turn);
  if (*code) return {};
  if (w) *w = s.dec.outWidth;
  if (h) *h = s.dec.outLines;
  return s.ReadAll(code);
}

TEST(BmpImage, SixteenBitWithoutBitFieldsIs555) {
  Bytes px;
  test::Le16(px, 0x7FFF);
  test::Le16(px, 0x7C00);
  test::Le16(px, 0x03E0);
  test::Le16(px, 0x0001);
  int32_t code;
  Bytes out = Decode(test::BmpFile(4, 1, 16, px), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(out, (Bytes{248, 248, 248, 248, 0, 0, 0, 248, 0, 0, 0, 8}));
}

TEST(BmpImage, ThirtyTwoBitFieldsAndMaskSizes) {
  Bytes px;
  const uint32_t words[] = {0x00123456, 0xFF00FF00, 0x0001FFFF, 0x7F80C001};
  for (uint32_t w : words) test::Le32(px, w);
  int32_t code;
  Bytes plain = Decode(test::BmpFile(4, 1, 32, px), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(plain[0], 0x12);
  EXPECT_EQ(plain[1], 0x34);
  EXPECT_EQ(plain[2], 0x56);
  Bytes fields = Decode(test::BmpFile(4, 1, 32, px, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(fields, plain);
  // Red with 9 bits (its top 8 are taken), green with none (0), blue with 8.
  Bytes odd = Decode(test::BmpFile(4, 1, 32, px, 3, {0x000001FF, 0, 0x0001FE00}), &code);
  ASSERT_EQ(code, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(odd[i * 3 + 0], uint8_t((words[i] & 0x1FF) >> 1)) << i;
    EXPECT_EQ(odd[i * 3 + 1], 0) << i;
    EXPECT_EQ(odd[i * 3 + 2], uint8_t((words[i] & 0x1FE00) >> 9)) << i;
  }
  // A 16-bit 5-6-5 file through bit fields.
  Bytes px16;
  test::Le16(px16, 0xFFFF);
  test::Le16(px16, 0x07E0);
  Bytes f565 = Decode(test::BmpFile(2, 1, 16, px16, 3, {0xF800, 0x07E0, 0x001F}), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(f565, (Bytes{248, 252, 248, 0, 252, 0}));
}

TEST(BmpImage, Refusals) {
  Bytes os2Bad = {'B', 'M'};
  test::Le32(os2Bad, 0);
  test::Le32(os2Bad, 0);
  test::Le32(os2Bad, 26);
  test::Le32(os2Bad, 12);
  test::Le16(os2Bad, 2);
  test::Le16(os2Bad, 2);
  test::Le16(os2Bad, 1);
  test::Le16(os2Bad, 16);  // 16 bits with the 12-byte header
  Bytes hdr20 = test::BmpFile(2, 2, 24, Bytes(16));
  hdr20[14] = 20;
  // The 64-byte 1-bit file: the 256-entry palette cannot be read.
  Bytes tiny = test::BmpFile(8, 8, 1, Bytes(10));
  ASSERT_EQ(tiny.size(), 64u);
  struct Case {
    const char* name;
    Bytes file;
    int32_t code;
  } cases[] = {
      {"BI_RLE8", test::BmpFile(4, 4, 8, Bytes(16), 1, {}, Bytes(1024)), IMG_E_UNSUPPORTED},
      {"BI_RLE4", test::BmpFile(4, 4, 4, Bytes(16), 2, {}, Bytes(1024)), IMG_E_UNSUPPORTED},
      {"24-bit bit fields", test::BmpFile(2, 2, 24, Bytes(16), 3), IMG_E_UNSUPPORTED},
      {"2 bits", test::BmpFile(2, 2, 2, Bytes(8)), IMG_E_UNSUPPORTED},
      {"12-byte header, 16 bits", os2Bad, IMG_E_UNSUPPORTED},
      {"20-byte header", hdr20, IMG_E_UNSUPPORTED},
      {"64-byte 1-bit", tiny, IMG_E_DATA_END},
      {"negative width", test::BmpFile(-3, 2, 24, Bytes(24)), IMG_E_UNSUPPORTED},
      {"lines beyond the data", test::BmpFile(3, 5, 24, Bytes(12 * 4)), IMG_E_DATA_END},
      {"huge height", test::BmpFile(3, 0x7FFFFFFF, 24, Bytes(12)), IMG_E_DATA_END},
  };
  for (const auto& c : cases) {
    test::Session s(c.file);
    EXPECT_EQ(s.Open(), c.code) << c.name;
  }
}

TEST(BmpImage, LineOrderBottomUpAndTopDown) {
  // 3 pixels wide: stride 12; stored lines A (first in the file) and B.
  Bytes px(24, 0);
  for (int i = 0; i < 9; ++i) px[i] = 0x10 + uint8_t(i);
  for (int i = 0; i < 9; ++i) px[12 + i] = 0x20 + uint8_t(i);
  int32_t code;
  Bytes up = Decode(test::BmpFile(3, 2, 24, px), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(up[0], 0x22);  // the last stored line first, blue-green-red turned round
  EXPECT_EQ(up[2], 0x20);
  EXPECT_EQ(up[9], 0x12);
  Bytes down = Decode(test::BmpFile(3, -2, 24, px), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(down[0], 0x12);
  EXPECT_EQ(down[9], 0x22);
}

TEST(BmpImage, PrivateThirtyTwoBitLayout) {
  Bytes file = test::BmpFile(2, 1, 32, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  // data offset 58 with "ZVBM" at 54
  file.insert(file.begin() + 54, {'Z', 'V', 'B', 'M'});
  file[10] = 58;
  test::Session s(file);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.dec.Layout(), kLayoutXrgb32);
  EXPECT_EQ(s.dec.pixelKind, 6);
  ASSERT_EQ(s.Setup(0, kOut32), 0);
  uint8_t line[9] = {};
  ASSERT_EQ(ImgReadLine(&s.dec, line), 0);
  EXPECT_EQ(Bytes(line, line + 8), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  // Without the tag it is a plain 32-bit file (the fourth byte dropped).
  file[54] = 'X';
  test::Session plain(file);
  ASSERT_EQ(plain.Open(), 0);
  EXPECT_EQ(plain.dec.Layout(), kLayoutMask32);
}

TEST(BmpImage, TwelveByteHeaderWithPalette) {
  // 8-bit, 3 x 2, palette of 3-byte entries (always 256 of them).
  Bytes b = {'B', 'M'};
  test::Le32(b, 0);
  test::Le32(b, 0);
  test::Le32(b, 26 + 768);
  test::Le32(b, 12);
  test::Le16(b, 3);
  test::Le16(b, 2);
  test::Le16(b, 1);
  test::Le16(b, 8);
  for (int i = 0; i < 256; ++i) {
    b.push_back(uint8_t(i));       // blue
    b.push_back(uint8_t(255 - i)); // green
    b.push_back(uint8_t(i / 2));   // red
  }
  Bytes px = {1, 2, 3, 0, 200, 201, 202, 0};
  b.insert(b.end(), px.begin(), px.end());
  int32_t code;
  Bytes out = Decode(b, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(out[0], 100);  // bottom-up: index 200 first; red = 200 / 2
  EXPECT_EQ(out[1], 55);
  EXPECT_EQ(out[2], 200);
  EXPECT_EQ(out[9], 0);
  EXPECT_EQ(out[10], 254);
  EXPECT_EQ(out[11], 1);
}

// Every turn state against the per-pixel model, for 24-bit and for 1- and
// 4-bit files with widths that end inside a byte.
TEST(BmpImage, TurnStates) {
  const test::Picture pic = test::Pattern(29, 53, 5);
  for (bool topDown : {false, true}) {
    for (int turn : {0, 90, 180, 270}) {
      const int state = turn == 0 ? 4 : turn / 90;
      int32_t code, w, h;
      Bytes out = Decode(test::Bmp24(pic, topDown), &code, turn, &w, &h);
      ASSERT_EQ(code, 0) << turn;
      const test::Picture want = test::Turned(pic, state);
      EXPECT_EQ(w, want.w);
      EXPECT_EQ(h, want.h);
      EXPECT_EQ(out, want.rgb) << "turn " << turn << " topDown " << topDown;
    }
  }
  for (int bits : {1, 4}) {
    const int W = 13, H = 30;
    const int stride = ((W * bits + 7) / 8 + 3) / 4 * 4;
    Bytes palette(1024);
    for (int i = 0; i < 256; ++i) {
      palette[i * 4] = uint8_t(i * 16), palette[i * 4 + 1] = uint8_t(i * 3), palette[i * 4 + 2] = uint8_t(255 - i);
    }
    Bytes px(size_t(stride) * H, 0);
    test::Picture pic2{W, H, Bytes(size_t(W) * H * 3)};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int idx = (x * 7 + y * 3) % (1 << bits);
        const int k = H - 1 - y;  // bottom-up
        if (bits == 1) px[k * stride + x / 8] |= uint8_t(idx << (7 - x % 8));
        else px[k * stride + x / 2] |= uint8_t(idx << (x % 2 ? 0 : 4));
        uint8_t* q = &pic2.rgb[(size_t(y) * W + x) * 3];
        q[0] = palette[idx * 4 + 2], q[1] = palette[idx * 4 + 1], q[2] = palette[idx * 4];
      }
    for (int turn : {0, 90, 180, 270}) {
      int32_t code;
      Bytes out = Decode(test::BmpFile(W, H, bits, px, 0, {}, palette), &code, turn);
      ASSERT_EQ(code, 0);
      EXPECT_EQ(out, test::Turned(pic2, turn == 0 ? 4 : turn / 90).rgb) << bits << " bits, turn " << turn;
    }
  }
}

// The turn state from the extra turn and the image's own orientation code
// (code 1 one step on 4 -> 1 -> 2 -> 3 -> 4, code 2 two, code 3 three; 0 and 4
// none), and state 0 whatever is asked when the turn is not honoured.
TEST(BmpImage, TurnStateFromExtraTurnAndOrientation) {
  struct Case {
    int32_t honour, orientation, turn, state;
  } cases[] = {
      {1, 4, 0, 4},   {1, 4, 90, 1},  {1, 4, 180, 2}, {1, 4, 270, 3}, {1, 4, 45, 4},
      {1, 1, 0, 1},   {1, 1, 90, 2},  {1, 1, 270, 4}, {1, 2, 0, 2},   {1, 2, 180, 4},
      {1, 3, 0, 3},   {1, 3, 90, 4},  {1, 3, 180, 1}, {1, 0, 270, 3}, {0, 1, 90, 0},
  };
  const test::Picture pic = test::Pattern(7, 4);
  for (const auto& c : cases) {
    test::Session s(test::Bmp24(pic));
    s.src.handle = 0;
    ASSERT_EQ(ImgOpen(&s.dec, nullptr, c.honour, 2, &s.src, nullptr), 0);
    s.dec.orientation = c.orientation;
    ASSERT_EQ(s.Setup(c.turn), 0);
    EXPECT_EQ(s.dec.turnState, c.state) << c.honour << " " << c.orientation << " " << c.turn;
    const bool across = c.state == 1 || c.state == 3;
    EXPECT_EQ(s.dec.outWidth, across ? 4 : 7);
    int32_t code;
    EXPECT_EQ(s.ReadAll(&code), test::Turned(pic, c.state).rgb);
  }
}

}  // namespace
}  // namespace zvimg
