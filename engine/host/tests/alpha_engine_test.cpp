// Alpha blending through the whole engine with option 0x200: fills and images
// drawn by IMMD calls under an alpha mode, cut into bands and painted by the
// band renderer's alpha entries, collected from the band callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/immd.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

constexpr int32_t W = 64, H = 40, B = 16;

struct Page {
  bool grey = false;
  std::vector<uint32_t> px = std::vector<uint32_t>(static_cast<size_t>(W) * H, 0xFFFFFF);
};

int32_t Collect(uint16_t, uint16_t band, void* bits, uint32_t length, void* user, int32_t*) {
  auto* page = static_cast<Page*>(user);
  const uint32_t rowBytes = length / B;
  for (int32_t r = 0; r < B && band * B + r < H; ++r)
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(r) * rowBytes;
      uint32_t v;
      if (page->grey) {
        v = row[x];
      } else {
        std::memcpy(&v, row + 4 * x, 4);
        v &= 0xFFFFFF;
      }
      page->px[static_cast<size_t>(band * B + r) * W + x] = v;
    }
  return 0;
}

struct Engine {
  Page page;
  ImmdEngine* e = nullptr;
  Engine(uint32_t options, bool grey) {
    page.grey = grey;
    ImmdInitInfo info{};
    info.callback = Collect;
    info.userData = &page;
    info.optionFlags = options | IMMD_OPT_SELECT_SPACE;
    ImmdPageGeometry g{W - 1, H - 1, B};
    e = CreateEngine(&info, &g, &zvband::kBandKernels);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(IMMDNewPage(9, e), 0);
    if (grey) {
      EXPECT_EQ(IMMDSelectSpace(1, e), 0);
    }
    const int32_t id[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(IMMDSetMatrix(id, e), 0);
    EXPECT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
  }
  ~Engine() { IMMDEnd(e); }
  void Fill(uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
    EXPECT_EQ(IMMDSetColor(&colour, 0, e), 0);
    EXPECT_EQ(IMMDRectPath(x, y, w, h, e), 0);
    EXPECT_EQ(IMMDFill(0, e), 0);
  }
  uint32_t At(int32_t x, int32_t y) const { return page.px[static_cast<size_t>(y) * W + x]; }
};

// Black over white at constant alpha 128 gives 127, white over black 128;
// a colour alpha of 128 under constant alpha 128 gives 64; alpha 1 gives 254.
TEST(AlphaEngine, TranslucentFillsOnColourAndGreyPages) {
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey page" : "colour page");
    Engine g(IMMD_OPT_ALPHA, grey);
    ASSERT_EQ(IMMDAlphaBlend(1, g.e), 0);
    g.Fill(0xFF000000u, 0, 20, 64, 20);  // opaque black, lower half (no alpha source: as without alpha)
    ASSERT_EQ(IMMDSetConstAlphaBlend(128, g.e), 0);
    g.Fill(0xFF000000u, 0, 0, 10, 10);      // black over white at 128
    g.Fill(0xFFFFFFFFu, 10, 30, 10, 10);    // white over black at 128
    g.Fill(0x80000000u, 20, 0, 10, 10);     // black of alpha 128 at 128: 64
    ASSERT_EQ(IMMDSetConstAlphaBlend(1, g.e), 0);
    g.Fill(0xFF000000u, 30, 0, 10, 10);     // alpha 1: 254
    ASSERT_EQ(IMMDSetConstAlphaBlend(255, g.e), 0);
    g.Fill(0x00000000u, 40, 0, 10, 10);     // colour alpha 0: nothing
    ASSERT_EQ(IMMDClosePage(g.e), 0);
    const uint32_t k = grey ? 1u : 0x010101u;
    EXPECT_EQ(g.At(5, 5), 127 * k);
    EXPECT_EQ(g.At(15, 35), 128 * k);
    // Grey pages: the first pattern grey always carries alpha 255, so only
    // the constant alpha applies.
    EXPECT_EQ(g.At(25, 5), (grey ? 127u : 191u) * k);
    EXPECT_EQ(g.At(35, 5), 254 * k);
    EXPECT_EQ(g.At(45, 5), grey ? 0u : 255 * k);
    EXPECT_EQ(g.At(55, 35), 0u);
  }
}

// Without option 0x200 the engine keeps no alpha mode: the same calls paint opaque.
TEST(AlphaEngine, WithoutTheOptionFillsAreOpaque) {
  Engine g(0, false);
  ASSERT_EQ(IMMDAlphaBlend(1, g.e), 0);
  ASSERT_EQ(IMMDSetConstAlphaBlend(128, g.e), 0);
  g.Fill(0xFF000000u, 0, 0, 10, 10);
  ASSERT_EQ(IMMDClosePage(g.e), 0);
  EXPECT_EQ(g.At(5, 5), 0u);
}

// An image with its own alpha (record format 124) over a black fill, and a
// colour image at constant alpha 128 over white.
TEST(AlphaEngine, ImagesWithTheirOwnAndAConstantAlpha) {
  Engine g(IMMD_OPT_ALPHA, false);
  ASSERT_EQ(IMMDAlphaBlend(1, g.e), 0);
  g.Fill(0xFF000000u, 0, 0, 8, 4);
  ASSERT_EQ(IMMDSetLogicalFunc(0xCC, g.e), 0);
  const uint8_t px[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 200, 100, 50, 64};
  ImmdImageRecord img{std::malloc(sizeof px), 4, 1, 16, 124};
  std::memcpy(img.data, px, sizeof px);
  ASSERT_EQ(IMMDPutImage(&img, 0, 0, 4, 1, g.e), 0);
  ASSERT_EQ(IMMDSetConstAlphaBlend(128, g.e), 0);
  const uint8_t rgb[4 * 2] = {0, 0, 0, 0, 255, 255, 255, 0};
  ImmdImageRecord img2{std::malloc(sizeof rgb), 2, 1, 8, 24};
  std::memcpy(img2.data, rgb, sizeof rgb);
  ASSERT_EQ(IMMDPutImage(&img2, 10, 10, 2, 1, g.e), 0);
  ASSERT_EQ(IMMDClosePage(g.e), 0);
  EXPECT_EQ(g.At(0, 0), 0x0000FFu);
  EXPECT_EQ(g.At(1, 0), 0x008000u);
  EXPECT_EQ(g.At(2, 0), 0x000000u);
  const uint32_t r = (200 * 64 * 257 + 0x8000) >> 16, gg = (100 * 64 * 257 + 0x8000) >> 16,
                 b = (50 * 64 * 257 + 0x8000) >> 16;
  EXPECT_EQ(g.At(3, 0), r | gg << 8 | b << 16);
  EXPECT_EQ(g.At(10, 10), 0x7F7F7Fu);
  EXPECT_EQ(g.At(11, 10), 0xFFFFFFu);
}

}  // namespace
