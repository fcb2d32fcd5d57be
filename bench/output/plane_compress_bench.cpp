// Plane compression band by band (64 rows of an A4 page at 600 dpi) against
// zlib deflate at levels 1 and 6 and lz4 on the same bands: MB/s of plane
// bytes and the size ratio (plane bytes / compressed bytes), for a text page,
// a graphics page and a photographic grey page.
#include <lz4.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "output/band/plane_compress.h"

namespace {

constexpr uint32_t kWidth = 4960;  // A4 at 600 dpi, row bytes a multiple of 8
// Must stay a whole multiple of kBand: Measure hands out full bands without clipping the last one,
// so another height would let a coder read past the page.
constexpr uint32_t kHeight = 7040;  // 110 bands
constexpr uint32_t kBand = 64;

using Page = std::vector<uint8_t>;

// Ink amounts (0 white): lines of glyph-like strokes with grey edges.
Page TextPage() {
  Page p(static_cast<size_t>(kWidth) * kHeight, 0);
  // A fixed seed gives the same page on every run, so sizes can be compared between runs.
  std::mt19937 rng(1);
  for (uint32_t line = 300; line + 80 < kHeight - 300; line += 100) {
    uint32_t x = 300;
    while (x + 60 < kWidth - 300) {
      const uint32_t gw = 30 + rng() % 25;
      const uint32_t strokes = 1 + rng() % 3;
      for (uint32_t s = 0; s < strokes; ++s) {
        // A 7-pixel stroke starts at most gw - 9 past x and so ends by x + gw - 3, inside the
        // glyph's own width.
        const uint32_t sx = x + rng() % (gw - 8);
        const uint32_t top = line + rng() % 20, bottom = line + 50 + rng() % 20;
        for (uint32_t y = top; y < bottom; ++y)
          for (uint32_t k = 0; k < 7; ++k) p[static_cast<size_t>(y) * kWidth + sx + k] = (k == 0 || k == 6) ? 128 : 255;
      }
      // Starts 30 to 49 rows down and is 6 high, so it crosses the strokes and overwrites their
      // grey edges with full ink.
      const uint32_t bar = line + 30 + rng() % 20;  // a horizontal stroke
      for (uint32_t y = bar; y < bar + 6; ++y) std::memset(&p[static_cast<size_t>(y) * kWidth + x], 255, gw - 4);
      x += gw + ((rng() % 6) == 0 ? 40 : 6);
    }
  }
  return p;
}

// Flat fills, frames, tints, diagonal lines.
Page GraphicsPage() {
  Page p(static_cast<size_t>(kWidth) * kHeight, 0);
  std::mt19937 rng(2);
  for (int i = 0; i < 120; ++i) {
    // The 800 margin keeps every shape on the page, as w and h reach at most 749; the fill loop
    // below has no bounds check.
    const uint32_t x0 = rng() % (kWidth - 800), y0 = rng() % (kHeight - 800);
    const uint32_t w = 50 + rng() % 700, h = 50 + rng() % 700;
    const uint8_t v = static_cast<uint8_t>(rng());
    const bool frame = rng() % 2;
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x)
        if (!frame || y < y0 + 6 || y >= y0 + h - 6 || x < x0 + 6 || x >= x0 + w - 6)
          p[static_cast<size_t>(y) * kWidth + x] = v;
  }
  for (int i = 0; i < 60; ++i) {
    const double a = (rng() % 1000) / 1000.0 * 3.14159;
    const double cx = rng() % kWidth, cy = rng() % kHeight;
    // The centre may lie near an edge and the line runs 2000 steps each way, so each pixel is
    // clipped on its own.
    for (int t = -2000; t < 2000; ++t) {
      const int x = static_cast<int>(cx + t * std::cos(a)), y = static_cast<int>(cy + t * std::sin(a));
      for (int k = 0; k < 4; ++k)
        if (x + k >= 0 && x + k < static_cast<int>(kWidth) && y >= 0 && y < static_cast<int>(kHeight))
          p[static_cast<size_t>(y) * kWidth + x + k] = 255;
    }
  }
  return p;
}

// A smooth picture with sensor-like noise.
Page PhotoPage() {
  Page p(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 rng(3);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double v = 128 + 60 * std::sin(x / 300.0) * std::cos(y / 410.0) + 40 * std::sin((x + y) / 90.0);
      // The waves stay within 28 to 228 and the noise within -3 to 3, so the sum fits a byte
      // without wrapping.
      p[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(std::lround(v) + static_cast<int>(rng() % 7) - 3);
    }
  return p;
}

struct Result {
  double ms;
  size_t bytes;
};

// The volatile store keeps the compressed sizes observable, so the compiler can't drop the work
// being timed.
volatile size_t g_keep;

template <class F>
Result Measure(const Page& page, F&& compressBand) {
  size_t total = 0;
  const double ms = zvbench::Best(
      [&] {
        // Restarted in each pass, so the size returned is one pass over the page and not the sum
        // of the repeats.
        total = 0;
        for (uint32_t y = 0; y < kHeight; y += kBand) total += compressBand(&page[static_cast<size_t>(y) * kWidth]);
        g_keep = total;
      },
      3);
  return {ms, total};
}

// For example, a page of 34,918,400 bytes done in 100 ms prints 349.2 MB/s.
void Report(const char* page, const char* coder, const Result& r, double planeBytes) {
  std::printf("  %-8s %-18s %8.1f MB/s  ratio %7.2f\n", page, coder, planeBytes / 1e6 / (r.ms / 1000.0),
              planeBytes / static_cast<double>(r.bytes));
}

}  // namespace

int main() {
  const uint32_t q = kWidth * kBand;
  // One buffer in three parts for CompressPlane: 128 bytes in front, q bytes from offset 128, and
  // two rows at the end.
  std::vector<uint8_t> out(128 + q + 2 * kWidth);
  // Worst-case sizes, so a band that doesn't shrink still fits and one deflate or LZ4 call
  // finishes it.
  std::vector<uint8_t> zbuf(compressBound(q)), lbuf(static_cast<size_t>(LZ4_compressBound(static_cast<int>(q))));
  z_stream zs{};
  std::printf("Plane compression, A4 at 600 dpi (%u x %u), 64-row bands, one run\n", kWidth, kHeight);
  const struct {
    const char* name;
    Page (*make)();
  } pages[] = {{"text", TextPage}, {"graphics", GraphicsPage}, {"photo", PhotoPage}};
  for (const auto& pg : pages) {
    // Built inside the loop, outside the timing, so only one page is held at a time.
    const Page page = pg.make();
    const double planeBytes = static_cast<double>(page.size());
    const Result ours = Measure(page, [&](const uint8_t* band) -> size_t {
      const int32_t r = zv::out::CompressPlane(band, kWidth, kBand, out.data() + 128, q, out.data() + 128 + q,
                                                out.data(), 8, 1000, 0);
      // A result of zero or less counts as the band stored raw, q bytes; the 128 front bytes are
      // charged either way.
      return 128 + (r > 0 ? static_cast<size_t>(r) : q);
    });
    Report(pg.name, "plane coder", ours, planeBytes);
    for (int level : {1, 6}) {
      // Set up once per level; the reset for each band reuses this state, keeping allocation out
      // of the timing, and starts a separate stream without history from the band before.
      deflateInit(&zs, level);
      const Result z = Measure(page, [&](const uint8_t* band) -> size_t {
        deflateReset(&zs);
        zs.next_in = const_cast<uint8_t*>(band);
        zs.avail_in = q;
        zs.next_out = zbuf.data();
        zs.avail_out = static_cast<uInt>(zbuf.size());
        deflate(&zs, Z_FINISH);
        return zbuf.size() - zs.avail_out;
      });
      deflateEnd(&zs);
      Report(pg.name, level == 1 ? "zlib deflate 1" : "zlib deflate 6", z, planeBytes);
      // Both figures favour the plane coder above 1: 200 ms against 50 ms prints 4.00x.
      if (level == 1)
        std::printf("  %-8s %-18s speed %.2fx of zlib 1, ratio %.2fx of zlib 1\n", pg.name, "plane coder vs",
                    z.ms / ours.ms, static_cast<double>(z.bytes) / static_cast<double>(ours.bytes));
    }
    const Result l = Measure(page, [&](const uint8_t* band) -> size_t {
      return static_cast<size_t>(LZ4_compress_default(reinterpret_cast<const char*>(band),
                                                      reinterpret_cast<char*>(lbuf.data()), static_cast<int>(q),
                                                      static_cast<int>(lbuf.size())));
    });
    Report(pg.name, "lz4", l, planeBytes);
  }
  return 0;
}
