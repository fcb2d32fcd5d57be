// The band renderer's alpha blending against pixman OVER, blending the same
// shapes into the bands of a 600-dpi A4 colour page in one run:
// - solid fills of runs and rectangles at a constant alpha against OVER with a
//   solid source of that alpha;
// - a colour image with its own alpha (0xB0) against OVER of the same
//   premultiplied image;
// - a colour image at a constant alpha against OVER with a solid a8 mask;
// - a one-bit image at an alpha against OVER with an a1 mask and a solid
//   source of that alpha.
// Grey bands have no pixman counterpart: their Mpixel/s are printed beside.
// Both sides are run once from the same band first and their pixels compared
// (within three steps of a colour byte: the two round differently). Prints the
// median times of alternated rounds and the median and range of the rounds'
// ratios pixman / ours (above 1: we are faster).
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

constexpr int kWidth = 4961, kHeight = 7016, kBand = 64, kRuns = 3, kRounds = 11;
// The largest difference of a colour byte allowed between the two sides: each
// rounds its products its own way (and pixman's premultiplied image is
// rounded once more), and the one band takes every band's pass in turn, so
// a pixel's difference carries over from pass to pass, scaled down.
constexpr int kTolerance = 3;
constexpr int kAtX = 200, kAtY = 300, kW = 2400, kH = 1800;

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
    words.assign(static_cast<size_t>(s.rowWords) * kBand, 0x00C08040u);
    s.pixels = words.data();
    s.paint = &ps;
    s.space = w ? 0 : 1;
    if (w) {
      ResetBand32(s);
    } else {
      ResetBand8(s);
    }
    ps.alphaMode = 1;
    ps.rop = ropTable32[0xCC];
    ps.rop8 = ropTable8[0xCC];
    dest = pixman_image_create_bits(PIXMAN_x8b8g8r8, s.width, kBand, words.data(), s.rowWords * 4);
  }
  ~Bands() { pixman_image_unref(dest); }
};

// Calls paint(first row in band, rows, first device row) for the bands of a kH-row area.
void ForBands(const std::function<void(int, int, int)>& paint) {
  for (int top = (kAtY / kBand) * kBand; top < kAtY + kH; top += kBand) {
    const int first = std::max(kAtY, top) - top;
    const int rows = std::min(top + kBand, kAtY + kH) - (top + first);
    paint(first, rows, top + first - kAtY);
  }
}

void ReportGrey(const char* what, double ours, double pixels) {
  std::printf("%-52s ours %8.2f ms  %8.1f Mpixel/s\n", what, ours, pixels / ours / 1000.0);
}

bool failed = false;

// Both sides once from the same band, untimed: the colour bytes of every
// pixel compared (within kTolerance); then the rounds, alternated.
void Alternate(const char* what, Bands& band, const std::function<void()>& ours, const std::function<void()>& theirs) {
  const std::vector<uint32_t> start = band.words;
  ours();
  const std::vector<uint32_t> mine = band.words;
  band.words = start;
  theirs();
  int worst = 0;
  for (size_t i = 0; i < start.size(); ++i)
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(int((mine[i] >> 8 * k) & 0xFF) - int((band.words[i] >> 8 * k) & 0xFF)));
  band.words = start;
  const zvbench::RoundRatios r = zvbench::AlternateRatios(ours, theirs, kRounds);
  std::printf("%-52s ours %8.2f ms  pixman %8.2f ms  ratio %5.2f (%.2f-%.2f), pixels within %d\n", what, r.ours,
              r.theirs, r.median, r.low, r.high, worst);
  if (worst > kTolerance) {
    std::fprintf(stderr, "alpha_blend: %s: the bands differ by %d\n", what, worst);
    failed = true;
  }
}

pixman_image_t* Solid(uint32_t rgb, uint32_t alpha) {
  // pixman colours are premultiplied, 16 bits a channel.
  auto ch = [&](int k) { return static_cast<uint16_t>(((rgb >> (8 * k)) & 0xFF) * alpha * 257 / 255); };
  const pixman_color_t c{ch(0), ch(1), ch(2), static_cast<uint16_t>(alpha * 257)};
  return pixman_image_create_solid_fill(&c);
}

void Fills() {
  Bands b(true);
  b.ps.constAlpha = 128;
  b.ps.patternAlphaColor = 0xFF3060C0u;
  // Rectangles of a chart and runs of a filled shape: Rectset and Lset operands.
  std::vector<RectsetEntry> rects;
  std::vector<LsetRun> runs;
  for (int i = 0; i < 40; ++i) rects.push_back({static_cast<uint16_t>(100 + 110 * i), static_cast<uint16_t>(180 + 110 * i), 0, 63});
  for (int y = 0; y < kBand; ++y) runs.push_back({static_cast<uint16_t>(y), static_cast<uint16_t>(300 + y * 3), static_cast<uint16_t>(3000 - y * 6)});
  pixman_image_t* src = Solid(0x3060C0, 128);
  const int bands = kHeight / kBand;
  Alternate("rectangles at constant alpha 128 (solid OVER)", b,
            [&] {
              for (int n = 0; n < bands; ++n) zvband::execRectset32(b.s, b.ps, rects.data(), static_cast<uint32_t>(rects.size()));
            },
            [&] {
              for (int n = 0; n < bands; ++n)
                for (const RectsetEntry& r : rects)
                  pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, b.dest, 0, 0, 0, 0, r.x0, r.y0, r.x1 - r.x0 + 1,
                                           r.y1 - r.y0 + 1);
            });
  Alternate("runs at constant alpha 128 (solid OVER)", b,
            [&] {
              for (int n = 0; n < bands; ++n) zvband::execLset32(b.s, b.ps, runs.data(), static_cast<uint32_t>(runs.size()));
            },
            [&] {
              for (int n = 0; n < bands; ++n)
                for (const LsetRun& r : runs)
                  pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, b.dest, 0, 0, 0, 0, r.x, r.row, r.length, 1);
            });
  pixman_image_unref(src);
  Bands g(false);
  g.ps.constAlpha = 128;
  g.ps.patternAlphaGrey = 0x40;
  double px = 0;
  for (const RectsetEntry& r : rects) px += double(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
  ReportGrey("grey rectangles at constant alpha 128", zvbench::Best([&] {
               for (int n = 0; n < bands; ++n) zvband::execRectset8(g.s, g.ps, rects.data(), static_cast<uint32_t>(rects.size()));
             }, kRuns), px * bands);
}

void Images() {
  std::mt19937 rng(5);
  std::vector<uint32_t> rgba(static_cast<size_t>(kW) * kH), premul(rgba.size());
  for (size_t i = 0; i < rgba.size(); ++i) {
    const uint32_t x = i % kW, y = i / kW;
    const uint32_t a = (x / 7 + y / 5) & 0xFF;
    rgba[i] = a << 24 | ((x + y) & 0xFF) << 16 | (y & 0xFF) << 8 | (x & 0xFF);
    uint32_t p = a << 24;
    for (int k = 0; k < 3; ++k) p |= (((rgba[i] >> (8 * k)) & 0xFF) * a + 127) / 255 << (8 * k);
    premul[i] = p;
  }
  pixman_image_t* pm = pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, premul.data(), kW * 4);
  pixman_image_t* opaque = pixman_image_create_bits(PIXMAN_x8b8g8r8, kW, kH, rgba.data(), kW * 4);
  Bands b(true);
  auto ours = [&](immd::ImageKernel k, const uint8_t* base, int strideUnits, int bytesPerRow) {
    return [&b, k, base, strideUnits, bytesPerRow] {
      ForBands([&](int first, int rows, int k0) {
        ImagePaintArgs a{};
        a.bandRow = first;
        a.bandX = kAtX;
        a.deviceWidth = kW;
        a.deviceRows = rows;
        a.sourceWidth = kW;
        a.sourceRows = kH - k0;
        a.sourceStride = strideUnits;
        a.sourcePixels = base + static_cast<size_t>(k0) * bytesPerRow;
        k(b.s, b.ps, a);
      });
    };
  };
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rgba.data());
  Alternate("colour image with its own alpha 2400x1800 (OVER premultiplied)", b,
            ours(zvband::imageRgbaAlpha32, bytes, kW, kW * 4), [&] {
              ForBands([&](int first, int rows, int k0) {
                pixman_image_composite32(PIXMAN_OP_OVER, pm, nullptr, b.dest, 0, k0, 0, 0, kAtX, first, kW, rows);
              });
            });
  b.ps.constAlpha = 128;
  pixman_image_t* half = Solid(0, 128);
  Alternate("colour image at constant alpha 128 (OVER, solid a8 mask)", b,
            ours(zvband::imageRgbBlend32, bytes, kW, kW * 4), [&] {
              ForBands([&](int first, int rows, int k0) {
                pixman_image_composite32(PIXMAN_OP_OVER, opaque, half, b.dest, 0, k0, 0, 0, kAtX, first, kW, rows);
              });
            });
  // One-bit image: text-like rows.
  const int stride1 = (kW + 31) / 32 * 4;
  std::vector<uint32_t> bits(static_cast<size_t>(stride1 / 4) * kH);
  auto* bb = reinterpret_cast<uint8_t*>(bits.data());
  for (size_t i = 0; i < bits.size() * 4; ++i) bb[i] = static_cast<uint8_t>(rng() % 3 ? ((i & 1) ? 0xFF : 0) : rng());
  // pixman's a1 takes the bits of a word from the least significant end on
  // little-endian machines: its copy has every byte's bits reversed, so that
  // both sides paint the same pixels.
  std::vector<uint32_t> lsb(bits.size());
  auto* lb = reinterpret_cast<uint8_t*>(lsb.data());
  for (size_t i = 0; i < bits.size() * 4; ++i) {
    uint8_t v = bb[i], r = 0;
    for (int k = 0; k < 8; ++k) r = static_cast<uint8_t>(r | (((v >> k) & 1) << (7 - k)));
    lb[i] = r;
  }
  pixman_image_t* a1 = pixman_image_create_bits(PIXMAN_a1, kW, kH, lsb.data(), stride1);
  b.ps.constAlpha = 255;
  b.ps.imageAlphaColor = 0x803060C0u;
  b.ps.imageOpaque = 0;
  pixman_image_t* solid = Solid(0x3060C0, 128);
  Alternate("one-bit image 2400x1800 at alpha 128 (OVER, a1 mask)", b,
            ours(zvband::image1BitBlend32, bb, stride1, stride1), [&] {
              ForBands([&](int first, int rows, int k0) {
                pixman_image_composite32(PIXMAN_OP_OVER, solid, a1, b.dest, 0, 0, 0, k0, kAtX, first, kW, rows);
              });
            });
  // Grey: a grey image at constant alpha.
  std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
  Bands g(false);
  g.ps.constAlpha = 128;
  auto greyRun = [&] {
    ForBands([&](int first, int rows, int k0) {
      ImagePaintArgs a{};
      a.bandRow = first;
      a.bandX = kAtX;
      a.deviceWidth = kW;
      a.deviceRows = rows;
      a.sourceWidth = kW;
      a.sourceRows = kH - k0;
      a.sourceStride = kW;
      a.sourcePixels = grey.data() + static_cast<size_t>(k0) * kW;
      zvband::imageGrayBlend8(g.s, g.ps, a);
    });
  };
  ReportGrey("grey image 2400x1800 at constant alpha 128", zvbench::Best(greyRun, kRuns), double(kW) * kH);
  pixman_image_unref(pm);
  pixman_image_unref(opaque);
  pixman_image_unref(half);
  pixman_image_unref(a1);
  pixman_image_unref(solid);
}

}  // namespace

int main() {
  Fills();
  Images();
  return failed ? 1 : 0;
}
