// Painting rectangles, spans and one-pixel columns into the bands of a 600-dpi
// A4 page: the band renderer's run and rectangle kernels against pixman_fill
// on the same shapes, in one run, on 32-bit and on 8-bit bands. Prints the time
// of each, per kind of shape and in total, and the ratio pixman / ours (above
// 1: we are faster).
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/span_paint.h"
#include "engine/host/band_renderer.h"

namespace {

// Builds one random scene, sorted into lists per band, and paints it band by band twice: through
// the engine's dispatch kernels and through pixman_fill. Each side reuses a single band-sized
// buffer, so a band's pixels last until the next band is cleared. For both depths the order is an
// untimed full pass, a comparison of what is left in the two buffers, then the timings by kind of
// shape. One sampled pixel per band goes into a running sum on each side, and the exit code
// depends on the two sums being equal.
constexpr int kWidth = 4961, kHeight = 7016, kBand = 64;
// Rounded up so that the short end of the page gets a band too: 7016 rows make 109 full bands and
// one of 40 rows, 110 in all.
constexpr int kBands = (kHeight + kBand - 1) / kBand;

struct Shape {
  int x0, x1, y0, y1;  // page pixels, inclusive
};

// The outer index is the band number, and rows inside the entries count from the top of that band,
// 0 to 63. Both sides replay the same lists.
struct Scene {
  std::vector<std::vector<immd::RectsetEntry>> rects;  // per band
  std::vector<std::vector<immd::LsetRun>> spans;       // per band
  std::vector<std::vector<immd::VsetRun>> columns;     // per band
  std::vector<uint32_t> colors;                        // per band
};

// The seed is fixed so that repeated runs time the same shapes. Sizes are drawn before positions
// because the range of a position depends on the size.
Scene MakeScene() {
  std::mt19937 rng(42);
  Scene s;
  s.rects.resize(kBands);
  s.spans.resize(kBands);
  s.columns.resize(kBands);
  s.colors.resize(kBands);
  // Rectangles of all sizes (cut at band borders as the engine cuts them) and
  // single-row spans such as fills of curved shapes leave.
  for (int i = 0; i < 3000; ++i) {
    const int w = 1 + static_cast<int>(rng() % 900), h = 1 + static_cast<int>(rng() % 300);
    // The remainder by kWidth - w keeps the rectangle on the page: with w = 900, x is at most 4060
    // and the last column 4959.
    const int x = static_cast<int>(rng() % (kWidth - w)), y = static_cast<int>(rng() % (kHeight - h));
    for (int top = y; top < y + h;) {
      const int band = top / kBand, first = top % kBand;
      // The piece ends at the band border or at the shape's end, whichever is nearer. With y = 100
      // and h = 100 the pieces are band 1 rows 36-63, band 2 rows 0-63 and band 3 rows 0-7.
      const int rows = std::min(kBand - first, y + h - top);
      // Both ends are inclusive, hence the - 1; the pixman calls add it back to get a width and a
      // height.
      s.rects[band].push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(x + w - 1),
                               static_cast<uint8_t>(first), static_cast<uint8_t>(first + rows - 1)});
      top += rows;
    }
  }
  for (int i = 0; i < 200000; ++i) {
    const int len = 1 + static_cast<int>(rng() % 400), x = static_cast<int>(rng() % (kWidth - len));
    const int y = static_cast<int>(rng() % kHeight);
    // A span is one row high, so it needs no cutting: y = 200 goes to band 3 as row 8.
    s.spans[y / kBand].push_back({static_cast<uint16_t>(y % kBand), static_cast<uint16_t>(x),
                                  static_cast<uint16_t>(len)});
  }
  // Thin vertical lines (the strokes of tables and frames), cut at band borders.
  for (int i = 0; i < 20000; ++i) {
    const int h = 1 + static_cast<int>(rng() % 600), x = static_cast<int>(rng() % kWidth);
    const int y = static_cast<int>(rng() % (kHeight - h));
    for (int top = y; top < y + h;) {
      const int band = top / kBand, first = top % kBand;
      const int rows = std::min(kBand - first, y + h - top);
      // Holds a first row and a row count, where a rectangle entry holds a first and a last row.
      s.columns[band].push_back({static_cast<uint8_t>(first), static_cast<uint8_t>(rows), static_cast<uint16_t>(x)});
      top += rows;
    }
  }
  // All shapes of a band share its colour, so the order in which they are painted cannot change
  // the result. The mask leaves the top byte zero, as in the white that pixman clears to.
  for (int b = 0; b < kBands; ++b) s.colors[b] = rng() & 0xFFFFFF;
  return s;
}

}  // namespace

using zvbench::Best;

int main() {
  const Scene scene = MakeScene();
  // Rows are padded to a multiple of 8 bytes: 4961 pixels take 19844 bytes, rounded up to 19848,
  // which is 4962 words.
  const int rowWords = (kWidth * 4 + 7) / 8 * 2;
  std::vector<uint32_t> ours(static_cast<size_t>(rowWords) * kBand);
  std::vector<uint32_t> theirs(static_cast<size_t>(rowWords) * kBand);
  uint64_t checkOurs = 0, checkTheirs = 0;

  immd::BandPaintState ps{};
  immd::BandSurface s{};
  s.width = kWidth;
  s.rows = kBand;
  s.rowWords = rowWords;
  // The surface points into the vector and at ps, so neither may move or go away while runOurs is
  // in use.
  s.pixels = ours.data();
  s.paint = &ps;
  s.attributes[0] = 0;
  s.attributes[1] = 0;
  s.attributes[2] = 0;

  enum : unsigned { kRects = 1, kSpans = 2, kColumns = 4, kAll = 7 };
  // Every band is cleared to white and painted with the kinds of shapes given.
  auto runOurs = [&](unsigned kinds) {
    for (int b = 0; b < kBands; ++b) {
      immd::ResetBand32(s);
      // 0xF0 is the raster operation that copies the pattern, which makes the result comparable
      // with a plain fill.
      ps.rop = immd::ropTable32[0xF0];
      ps.patternColor = scene.colors[b];
      if (kinds & kRects) {
        const auto& r = scene.rects[b];
        zvband::rectsetRopDispatch32(s, ps, r.data(), static_cast<uint32_t>(r.size()));
      }
      if (kinds & kSpans) {
        const auto& l = scene.spans[b];
        zvband::lsetRopDispatch32(s, ps, l.data(), static_cast<uint32_t>(l.size()));
      }
      if (kinds & kColumns) {
        const auto& v = scene.columns[b];
        zvband::vsetRopDispatch32(s, ps, v.data(), static_cast<uint32_t>(v.size()));
      }
      // Samples a pixel that moves with the band: band 70 gives row 6, column 2590. Reading it
      // also makes the painting count towards the program's result.
      checkOurs += ours[static_cast<size_t>(b % kBand) * rowWords + b * 37 % kWidth];
    }
  };
  auto runTheirs = [&](unsigned kinds) {
    for (int b = 0; b < kBands; ++b) {
      uint32_t* bits = theirs.data();
      // pixman takes the stride in 32-bit words. The width is rowWords, not kWidth, so the padding
      // word of each row is cleared too; the buffer comparison includes it.
      pixman_fill(bits, rowWords, 32, 0, 0, rowWords, kBand, 0x00FFFFFF);
      const uint32_t c = scene.colors[b];
      if (kinds & kRects)
        for (const auto& r : scene.rects[b])
          pixman_fill(bits, rowWords, 32, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, c);
      if (kinds & kSpans)
        for (const auto& l : scene.spans[b]) pixman_fill(bits, rowWords, 32, l.x, l.row, l.length, 1, c);
      if (kinds & kColumns)
        for (const auto& v : scene.columns[b]) pixman_fill(bits, rowWords, 32, v.x, v.firstRow, 1, v.rows, c);
      checkTheirs += theirs[static_cast<size_t>(b % kBand) * rowWords + b * 37 % kWidth];
    }
  };
  runOurs(kAll);
  runTheirs(kAll);
  // Only the last band is still in the buffers here; the earlier ones are covered by the sampled
  // sums.
  if (ours != theirs) {
    std::fprintf(stderr, "band_fill: the last bands differ\n");
    return 1;
  }
  struct Kind {
    const char* name;
    // "all shapes" has to stay last, because the ratio left over after the loop is the one
    // reported in the closing line.
    unsigned kinds;
  } kinds[] = {{"rectangles", kRects}, {"spans", kSpans}, {"columns", kColumns}, {"all shapes", kAll}};
  std::printf("band fill, A4 at 600 dpi, %d bands of %d rows (each band cleared, then painted)\n32-bit bands\n", kBands, kBand);
  double ratio = 0;
  for (const Kind& k : kinds) {
    const double tOurs = Best([&] { runOurs(k.kinds); }, 5);
    const double tTheirs = Best([&] { runTheirs(k.kinds); }, 5);
    ratio = tTheirs / tOurs;
    std::printf("  %-10s ours %7.2f ms  pixman %7.2f ms  ratio pixman/ours %.2f\n", k.name, tOurs, tTheirs, ratio);
  }
  // Kept aside, since the 8-bit loop below overwrites ratio.
  const double ratio32 = ratio;

  // The same shapes on 8-bit bands (grey bytes), against pixman's 8-bit fill.
  const int rowWords8 = ((kWidth + 7) & ~7) / 4;
  std::vector<uint32_t> ours8(static_cast<size_t>(rowWords8) * kBand);
  std::vector<uint32_t> theirs8(static_cast<size_t>(rowWords8) * kBand);
  immd::BandPaintState ps8{};
  immd::BandSurface s8{};
  s8.width = kWidth;
  s8.rows = kBand;
  s8.rowWords = rowWords8;
  s8.pixels = ours8.data();
  s8.paint = &ps8;
  s8.space = 1;
  auto runOurs8 = [&](unsigned kinds) {
    for (int b = 0; b < kBands; ++b) {
      immd::ResetBand8(s8);
      ps8.rop8 = immd::ropTable8[0xF0];
      // The low byte of the band's colour serves as its grey, the same byte that runTheirs8 masks
      // out.
      ps8.patternGrey = static_cast<uint8_t>(scene.colors[b]);
      if (kinds & kRects) {
        const auto& r = scene.rects[b];
        immd::rectsetRopDispatch8(s8, ps8, r.data(), static_cast<uint32_t>(r.size()));
      }
      if (kinds & kSpans) {
        const auto& l = scene.spans[b];
        zvband::lsetRopDispatch8(s8, ps8, l.data(), static_cast<uint32_t>(l.size()));
      }
      if (kinds & kColumns) {
        const auto& v = scene.columns[b];
        zvband::vsetRopDispatch8(s8, ps8, v.data(), static_cast<uint32_t>(v.size()));
      }
      checkOurs += reinterpret_cast<const uint8_t*>(ours8.data())[static_cast<size_t>(b % kBand) * rowWords8 * 4 + b * 37 % kWidth];
    }
  };
  auto runTheirs8 = [&](unsigned kinds) {
    for (int b = 0; b < kBands; ++b) {
      uint32_t* bits = theirs8.data();
      // At 8 bits the width counts bytes while the stride still counts words: 1242 words, 4968
      // pixels, padding included.
      pixman_fill(bits, rowWords8, 8, 0, 0, rowWords8 * 4, kBand, 0xFF);
      const uint32_t c = scene.colors[b] & 0xFF;
      if (kinds & kRects)
        for (const auto& r : scene.rects[b])
          pixman_fill(bits, rowWords8, 8, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, c);
      if (kinds & kSpans)
        for (const auto& l : scene.spans[b]) pixman_fill(bits, rowWords8, 8, l.x, l.row, l.length, 1, c);
      if (kinds & kColumns)
        for (const auto& v : scene.columns[b]) pixman_fill(bits, rowWords8, 8, v.x, v.firstRow, 1, v.rows, c);
      checkTheirs += reinterpret_cast<const uint8_t*>(theirs8.data())[static_cast<size_t>(b % kBand) * rowWords8 * 4 + b * 37 % kWidth];
    }
  };
  runOurs8(kAll);
  runTheirs8(kAll);
  if (ours8 != theirs8) {
    std::fprintf(stderr, "band_fill: the last 8-bit bands differ\n");
    return 1;
  }
  std::printf("8-bit bands\n");
  for (const Kind& k : kinds) {
    const double tOurs = Best([&] { runOurs8(k.kinds); }, 5);
    const double tTheirs = Best([&] { runTheirs8(k.kinds); }, 5);
    ratio = tTheirs / tOurs;
    std::printf("  %-10s ours %7.2f ms  pixman %7.2f ms  ratio pixman/ours %.2f\n", k.name, tOurs, tTheirs, ratio);
  }
  std::printf("ratio pixman/ours %.2f (32-bit bands), %.2f (8-bit bands)\n", ratio32, ratio);
  // The sums run over both depths and all timed passes, so each side must have made the same
  // number of passes per kind for them to match.
  return checkOurs == checkTheirs ? 0 : 1;
}
