// The band renderer's image and Bitmap painters against pixman, painting the
// same images into the bands of a 600-dpi A4 page in one run:
// - 1:1 colour and grey images (copy) against pixman SRC of the same rectangles;
// - nearest enlargement by 1.5 and 2.5 and reduction by 0.5 against pixman's
//   scale transform with PIXMAN_FILTER_NEAREST;
// - one-bit images and Bitmap commands in the image colour against pixman OVER
//   of a solid source through a PIXMAN_a1 mask, 1:1 and scaled;
// - a page of 20,000 glyphs drawn from the image cache (IMMDPutImageCache,
//   Bitmap commands, the whole engine) against pixman_composite_glyphs with a
//   glyph cache;
// - smooth scaling against pixman's bilinear filter (another algorithm: time
//   only).
// Prints each time and the ratio pixman / ours (above 1: we are faster).
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

constexpr int kWidth = 4961, kHeight = 7016, kBand = 64, kRuns = 3;
constexpr int kAtX = 200, kAtY = 300;

// One band buffer of either depth, reused for every band (each band is
// painted then handed on, as in the engine).
struct Bands {
  bool wide;
  std::vector<uint32_t> words;
  BandPaintState ps{};
  BandSurface s{};
  pixman_image_t* dest = nullptr;
  explicit Bands(bool w) : wide(w) {
    s.width = kWidth;
    s.rows = kBand;
    s.rowWords = w ? kWidth : (kWidth + 3) / 4;
    words.assign(static_cast<size_t>(s.rowWords) * kBand, 0xFFFFFFFF);
    s.pixels = words.data();
    s.paint = &ps;
    s.space = w ? 0 : 1;
    if (w) {
      ResetBand32(s);
    } else {
      ResetBand8(s);
    }
    ps.rop = ropTable32[0xCC];
    ps.rop8 = ropTable8[0xCC];
    dest = pixman_image_create_bits(w ? PIXMAN_a8r8g8b8 : PIXMAN_a8, s.width, kBand, words.data(), s.rowWords * 4);
  }
  ~Bands() { pixman_image_unref(dest); }
};

struct Image {
  int w, h, stride;  // stride in bytes
  std::vector<uint32_t> words;
  pixman_image_t* img = nullptr;
  Image(int width, int height, pixman_format_code_t f, int bitsPerPixel) : w(width), h(height) {
    stride = ((width * bitsPerPixel + 31) / 32) * 4;
    words.resize(static_cast<size_t>(stride / 4) * height);
    std::mt19937 rng(width * 7 + height);
    uint8_t* b = reinterpret_cast<uint8_t*>(words.data());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < stride; ++x)
        b[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(bitsPerPixel == 1 ? (rng() % 3 ? (x & 8 ? 0xFF : 0) : rng())
                                                                             : ((x + y) / 3 + (rng() & 7)));
    img = pixman_image_create_bits(f, width, height, words.data(), stride);
  }
  ~Image() { pixman_image_unref(img); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
};

// Calls paint(band top, first row in band, rows, first device row of the image)
// for every band that the device rectangle dh rows high touches.
void ForBands(int dh, const std::function<void(int, int, int, int)>& paint) {
  for (int top = (kAtY / kBand) * kBand; top < kAtY + dh; top += kBand) {
    const int first = std::max(kAtY, top) - top;
    const int rows = std::min(top + kBand, kAtY + dh) - (top + first);
    paint(top, first, rows, top + first - kAtY);
  }
}

void Report(const char* what, double ours, double theirs) {
  std::printf("%-44s ours %8.2f ms  pixman %8.2f ms  ratio %5.2f\n", what, ours, theirs, theirs / ours);
}

using Kernel = void (*)(BandSurface&, BandPaintState&, const ImagePaintArgs&);

// A source of sw x sh painted at dw x dh (scale 16.16, 0x10000 and !scaled: 1:1).
void Case(const char* what, bool wide, Kernel k, const Image& src, int dw, int dh, int32_t scale, bool scaled,
          pixman_op_t op, pixman_image_t* pixSrc, pixman_image_t* pixMask, pixman_filter_t filter,
          const std::function<void(BandPaintState&)>& setup = nullptr) {
  Bands b(wide);
  if (setup) setup(b.ps);
  b.ps.scaleX = b.ps.scaleY = scaled ? scale : 0x10000;
  const int unit = (wide && src.stride >= 4 * src.w) ? 4 : 1;  // colour rows in words
  auto oursRun = [&] {
        ForBands(dh, [&](int, int first, int rows, int k0) {
          ImagePaintArgs a{};
          a.bandRow = first;
          a.bandX = kAtX;
          a.deviceWidth = dw;
          a.deviceRows = rows;
          a.sourceWidth = src.w;
          a.sourceStride = src.stride / unit;
          if (scaled) {
            a.sourcePixels = src.bytes();
            a.sourceRows = src.h;
            a.originX = kAtX;
            a.originY = kAtY;
            a.firstX = kAtX;
            a.firstY = kAtY + k0;
            a.scaledCommand = 1;
          } else {
            a.sourcePixels = src.bytes() + static_cast<size_t>(k0) * src.stride;
            a.sourceRows = src.h - k0;
          }
          k(b.s, b.ps, a);
        });
      };
  pixman_image_t* scaledImage = pixMask ? pixMask : pixSrc;
  if (scaled) {
    pixman_transform_t t;
    const double inv = 65536.0 / scale;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(inv), pixman_double_to_fixed(inv));
    pixman_image_set_transform(scaledImage, &t);
    pixman_image_set_filter(scaledImage, filter, nullptr, 0);
  }
  auto theirsRun = [&] {
        ForBands(dh, [&](int, int first, int rows, int k0) {
          if (pixMask) {
            pixman_image_composite32(op, pixSrc, pixMask, b.dest, 0, 0, 0, k0, kAtX, first, dw, rows);
          } else {
            pixman_image_composite32(op, pixSrc, nullptr, b.dest, 0, k0, 0, 0, kAtX, first, dw, rows);
          }
        });
      };
  // Alternated, so that neither side always finds the source in the cache.
  const auto [ours, theirs] = zvbench::InterleavedBest(oursRun, theirsRun, kRuns);
  if (scaled) pixman_image_set_transform(scaledImage, nullptr);
  Report(what, ours, theirs);
}

// ----------------------------------------------------------------- glyphs

struct GlyphPage {
  static constexpr int kGlyphs = 64, kGw = 40, kGh = 56, kCount = 20000;
  std::vector<std::vector<uint8_t>> bits;  // one-bit rows, 8 bytes each
  std::vector<std::pair<int, int>> at;
  std::vector<int> which;
  GlyphPage() {
    std::mt19937 rng(99);
    for (int g = 0; g < kGlyphs; ++g) {
      std::vector<uint8_t> b(static_cast<size_t>(8) * kGh, 0);
      for (int y = 4; y < kGh - 4; ++y)
        for (int x = 4; x < kGw - 4; ++x)
          if (((x + g) % 11 < 4) || ((y * (g + 3)) % 13 < 3)) b[static_cast<size_t>(y) * 8 + x / 8] |= 0x80 >> (x % 8);
      bits.push_back(std::move(b));
    }
    // Lines of text from the top margin down.
    int x = 150, y = 150;
    for (int i = 0; i < kCount; ++i) {
      at.emplace_back(x, y);
      which.push_back(static_cast<int>(rng() % kGlyphs));
      x += 36;
      if (x > kWidth - 200) {
        x = 150;
        y += 68;
      }
    }
  }
};

int32_t NoBand(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

void Glyphs() {
  const GlyphPage page;
  ImmdInitInfo info{};
  info.callback = NoBand;
  ImmdPageGeometry g{kWidth - 1, kHeight - 1, kBand};
  ImmdEngine* e = CreateEngine(&info, &g, &zvband::kBandKernels);
  const double ours = zvbench::Best(
      [&] {
        IMMDNewPage(9, e);
        const int32_t id[6] = {1, 0, 0, 1, 0, 0};
        IMMDSetMatrix(id, e);
        IMMDSetImageCacheInfo(GlyphPage::kGlyphs, e);
        for (int i = 0; i < GlyphPage::kGlyphs; ++i)
          IMMDSetImageCache(0, GlyphPage::kGw, GlyphPage::kGh, 8, page.bits[i].data(), static_cast<uint16_t>(i), e);
        const uint32_t ink[2] = {0xFFFFFF, 0x000000};
        IMMDSetImageTable(2, ink, 0, e);
        for (int i = 0; i < GlyphPage::kCount; ++i)
          IMMDPutImageCache(page.at[i].first, page.at[i].second, static_cast<uint16_t>(page.which[i]), e);
        IMMDClosePage(e);
      },
      kRuns);
  IMMDEnd(e);
  // pixman: the same glyphs as a1 images in a glyph cache, composited band by
  // band onto white bands.
  pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
  std::vector<std::vector<uint32_t>> store(GlyphPage::kGlyphs);
  std::vector<const void*> keys(GlyphPage::kGlyphs);
  pixman_glyph_cache_freeze(cache);
  for (int i = 0; i < GlyphPage::kGlyphs; ++i) {
    store[i].assign(static_cast<size_t>(2) * GlyphPage::kGh, 0);
    std::memcpy(store[i].data(), page.bits[i].data(), page.bits[i].size());
    pixman_image_t* img = pixman_image_create_bits(PIXMAN_a1, GlyphPage::kGw, GlyphPage::kGh, store[i].data(), 8);
    keys[i] = pixman_glyph_cache_insert(cache, &store[i], nullptr, 0, 0, img);
    pixman_image_unref(img);
  }
  pixman_glyph_cache_thaw(cache);
  std::vector<std::vector<pixman_glyph_t>> perBand((kHeight + kBand - 1) / kBand);
  for (int i = 0; i < GlyphPage::kCount; ++i) {
    const int y = page.at[i].second;
    for (int b = y / kBand; b <= std::min((y + GlyphPage::kGh - 1) / kBand, static_cast<int>(perBand.size()) - 1); ++b)
      perBand[b].push_back({page.at[i].first, y, keys[page.which[i]]});
  }
  Bands band(true);
  pixman_color_t black{0, 0, 0, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&black);
  const double theirs = zvbench::Best(
      [&] {
        for (size_t b = 0; b < perBand.size(); ++b) {
          pixman_fill(band.words.data(), band.s.rowWords, 32, 0, 0, kWidth, kBand, 0xFFFFFFFF);
          if (perBand[b].empty()) continue;
          const pixman_format_code_t mf = pixman_glyph_get_mask_format(cache, static_cast<int>(perBand[b].size()),
                                                                       perBand[b].data());
          // Glyph positions are page positions: the mask's origin is the band's top.
          pixman_composite_glyphs(PIXMAN_OP_OVER, solid, band.dest, mf, 0, 0, 0, static_cast<int>(b) * kBand, 0, 0,
                                  kWidth, kBand, cache, static_cast<int>(perBand[b].size()), perBand[b].data());
        }
      },
      kRuns);
  pixman_image_unref(solid);
  pixman_glyph_cache_destroy(cache);
  Report("20,000 glyphs from the image cache (page)", ours, theirs);
}

// ---------------------------------------------------------------- smoothing

void Smooth(bool wide, const char* what, const Image& src, int dw, int dh, int32_t scale) {
  Bands b(wide);
  b.ps.scaleX = b.ps.scaleY = scale;
  std::vector<uint8_t> work((static_cast<size_t>(kBand) + 2) * b.s.rowWords * 8);
  const int unit = wide ? 4 : 1;
  const double ours = zvbench::Best(
      [&] {
        ForBands(dh, [&](int top, int first, int rows, int k0) {
          ImagePaintArgs a{};
          a.bandRow = first;
          a.bandX = kAtX;
          a.deviceWidth = dw;
          a.deviceRows = rows;
          a.sourceWidth = src.w;
          a.sourceRows = src.h;
          a.sourceStride = src.stride / unit;
          a.sourcePixels = src.bytes();
          // The band's part starts at source row k0 / scale; the phase is the
          // part of that row's run above the band.
          const int64_t sy = scale;
          int32_t i = static_cast<int32_t>((static_cast<int64_t>(k0) << 16) / sy);
          while (((static_cast<int64_t>(i + 1) * sy) >> 16) <= k0) ++i;
          a.firstSourceRow = i;
          b.ps.phaseY = k0 - static_cast<int32_t>((static_cast<int64_t>(i) * sy) >> 16);
          b.ps.phaseX = 0;
          a.scaledCommand = 1;
          (void)top;
          if (wide) {
            zvband::imageRgbSmooth32(b.s, b.ps, a, work.data());
          } else {
            zvband::imageGraySmooth8(b.s, b.ps, a, work.data());
          }
        });
      },
      kRuns);
  pixman_transform_t t;
  const double inv = 65536.0 / scale;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(inv), pixman_double_to_fixed(inv));
  pixman_image_set_transform(src.img, &t);
  pixman_image_set_filter(src.img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const double theirs = zvbench::Best(
      [&] {
        ForBands(dh, [&](int, int first, int rows, int k0) {
          pixman_image_composite32(PIXMAN_OP_SRC, src.img, nullptr, b.dest, 0, k0, 0, 0, kAtX, first, dw, rows);
        });
      },
      kRuns);
  pixman_image_set_transform(src.img, nullptr);
  Report(what, ours, theirs);
}

}  // namespace

int main() {
  std::printf("600-dpi A4 page (%d x %d), bands of %d rows; best of %d runs\n", kWidth, kHeight, kBand, kRuns);
  const Image photo(2400, 1800, PIXMAN_x8r8g8b8, 32);
  const Image grey(2400, 1800, PIXMAN_a8, 8);
  Case("colour 2400x1800 1:1 (copy / SRC)", true, zvband::imageRgb32, photo, 2400, 1800, 0x10000, false,
       PIXMAN_OP_SRC, photo.img, nullptr, PIXMAN_FILTER_NEAREST);
  Case("grey 2400x1800 1:1 (copy / SRC)", false, zvband::imageGray8, grey, 2400, 1800, 0x10000, false, PIXMAN_OP_SRC,
       grey.img, nullptr, PIXMAN_FILTER_NEAREST);
  const Image c15(1600, 1200, PIXMAN_x8r8g8b8, 32), c25(960, 720, PIXMAN_x8r8g8b8, 32),
      c05(4800, 3600, PIXMAN_x8r8g8b8, 32);
  Case("colour enlarged 2.5 (nearest)", true, zvband::imageRgb32, c25, 2400, 1800, 0x28000, true, PIXMAN_OP_SRC,
       c25.img, nullptr, PIXMAN_FILTER_NEAREST);
  Case("colour enlarged 1.5 (nearest)", true, zvband::imageRgb32, c15, 2400, 1800, 0x18000, true, PIXMAN_OP_SRC,
       c15.img, nullptr, PIXMAN_FILTER_NEAREST);
  Case("colour reduced 0.5 (nearest)", true, zvband::imageRgb32, c05, 2400, 1800, 0x8000, true, PIXMAN_OP_SRC,
       c05.img, nullptr, PIXMAN_FILTER_NEAREST);
  const Image g25(960, 720, PIXMAN_a8, 8);
  Case("grey enlarged 2.5 (nearest)", false, zvband::imageGray8, g25, 2400, 1800, 0x28000, true, PIXMAN_OP_SRC,
       g25.img, nullptr, PIXMAN_FILTER_NEAREST);
  // One-bit: the 1 bits in the image colour.
  const Image bits(4000, 5000, PIXMAN_a1, 1), bits2(2000, 2500, PIXMAN_a1, 1);
  pixman_color_t black{0, 0, 0, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&black);
  auto transparent = [](BandPaintState& p) {
    p.imageOpaque = 0;
    p.imageColor = 0;
  };
  Case("one-bit 4000x5000 1:1 (copy / OVER a1)", true, zvband::image1Bit32, bits, 4000, 5000, 0x10000, false,
       PIXMAN_OP_OVER, solid, bits.img, PIXMAN_FILTER_NEAREST, transparent);
  Case("one-bit 2000x2500 by 2 (copy / OVER a1)", true, zvband::image1Bit32, bits2, 4000, 5000, 0x20000, true,
       PIXMAN_OP_OVER, solid, bits2.img, PIXMAN_FILTER_NEAREST, transparent);
  Case("Bitmap 4000x5000 (image colour / OVER a1)", true, zvband::bitmap32, bits, 4000, 5000, 0x10000, false,
       PIXMAN_OP_OVER, solid, bits.img, PIXMAN_FILTER_NEAREST, transparent);
  Case("one-bit 4000x5000 1:1, 8-bit band", false, zvband::image1Bit8, bits, 4000, 5000, 0x10000, false,
       PIXMAN_OP_OVER, solid, bits.img, PIXMAN_FILTER_NEAREST, transparent);
  pixman_image_unref(solid);
  Glyphs();
  Smooth(true, "colour smooth 2.5 (ours) / bilinear", c25, 2400, 1800, 0x28000);
  Smooth(false, "grey smooth 2.5 (ours) / bilinear", g25, 2400, 1800, 0x28000);
  return 0;
}
