// Page-image codecs of the analyser on 600-dpi pages (a text page, a
// graphics page, a photographic page): type 30 against libpng writing and
// reading the same colour page at zlib levels 1 and 6, type 10 against
// libpng on the grey page; the block reduction against Leptonica's area
// map, the grey conversion against Leptonica's luminance, and the raster
// clear against one memset. Prints MB/s, sizes and the ratios.
#include <leptonica/allheaders.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "ui/analyser/bitmaps.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/page_raster.h"

namespace {

using zv::analyser::Bytes;
// Both sides divide by 4, so the reduction further down has no partial blocks at the edges: 4992 x
// 6784 becomes 1248 x 1696. At 4 bytes a pixel the page is 135,462,912 bytes.
constexpr int kW = 4992, kH = 6784;  // A4 at 600 dpi

// Returns the fastest of the runs, which drops those slowed by other load on the machine. f runs
// repeat times, so it must overwrite its results rather than add to them.
double Seconds(const std::function<void()>& f, int repeat = 3) {
  double best = 1e9;
  for (int i = 0; i < repeat; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// 32-bit pages: blue, green, red, 0.
Bytes Page(int kind) {
  // Starts as white paper, so the text page only has to write its black strokes; the fourth byte
  // is set back to 0 for each pixel below.
  Bytes px(size_t(kW) * kH * 4, 255);
  // The seed is fixed for each kind, so every run of the program measures the same pixels.
  std::mt19937 rng(kind + 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px[(size_t(y) * kW + x) * 4];
      p[3] = 0;
      if (kind == 0) {
        // Text: lines of glyph-like strokes on white.
        const int line = y % 90, col = x % 40;
        // x / 40 shifts the pattern from one 40-pixel cell to the next, so neighbouring glyphs
        // differ. At x = 0, row 22 gives 66 % 11 = 0 and is black, while row 21 gives 63 % 11 = 8
        // and stays white.
        if (line > 20 && line < 60 && col < 28 && ((col * 7 + line * 3 + x / 40) % 11 < 4)) p[0] = p[1] = p[2] = 0;
      } else if (kind == 1) {
        // Graphics: flat boxes and bars in a few colours.
        const int c = ((x / 300) + (y / 400)) % 5;
        // Each entry is in the page's order of blue, green, red. At x = 650, y = 900 the index is
        // (2 + 2) % 5 = 4, so the box has blue 250, green 220 and no red.
        static const uint8_t colours[5][3] = {{255, 255, 255}, {40, 90, 200}, {220, 30, 30}, {0, 160, 60}, {250, 220, 0}};
        std::memcpy(p, colours[c], 3);
        if ((x % 300) < 4 || (y % 400) < 4) p[0] = p[1] = p[2] = 0;
      } else {
        // Photographic: smooth gradients with noise.
        p[0] = uint8_t((x / 20 + y / 30) + rng() % 7);
        // The sums pass 255 on a page this size and the cast keeps the low byte, so each gradient
        // starts again from 0 there, leaving hard edges among the smooth parts.
        p[1] = uint8_t((x / 25 + 2 * (y / 40)) + rng() % 7);
        p[2] = uint8_t((128 + (x - y) / 30) + rng() % 7);
      }
    }
  return px;
}

size_t PngWrite(const uint8_t* rows, int w, int h, size_t stride, int channels, int level, Bytes& out) {
  // clear() keeps the vector's capacity, so a second call with the same buffer doesn't pay for
  // growing it again.
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng jumps back here on any later error; the structs are then
  // freed and the size returned is 0.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, [](png_structp s, png_bytep d, png_size_t n) {
    auto* v = static_cast<Bytes*>(png_get_io_ptr(s));
    v->insert(v->end(), d, d + n);
  }, nullptr);
  png_set_compression_level(png, level);
  // The blue, green, red, 0 bytes go in unswapped under the RGBA label. The reader gets them back
  // in the same order, so no time goes into reordering channels.
  png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rows + stride * size_t(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

// rows must already hold stride bytes for every row of the image, as nothing here resizes it. An
// error in libpng ends the read early without a report.
void PngRead(const Bytes& in, Bytes& rows, size_t stride) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  struct Src {
    const Bytes* b;
    size_t at;
  } src{&in, 0};
  png_set_read_fn(png, &src, [](png_structp s, png_bytep d, png_size_t n) {
    auto* r = static_cast<Src*>(png_get_io_ptr(s));
    std::memcpy(d, r->b->data() + r->at, n);
    r->at += n;
  });
  // No transformations are requested, so rows arrive in the file's own layout: 4 bytes a pixel for
  // the colour page, 1 for the grey one.
  png_read_info(png, info);
  const int h = int(png_get_image_height(png, info));
  for (int y = 0; y < h; ++y) png_read_row(png, rows.data() + stride * size_t(y), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void Line(const char* what, double mbps, double ratio, size_t size) {
  std::printf("  %-34s %9.1f MB/s  ratio %6.2f  size %10zu\n", what, mbps, ratio, size);
}

}  // namespace

int main() {
  // Decimal megabytes of the raw page, about 135.5. Speeds are based on raw size, not coded size,
  // so codecs with different compression can be compared.
  const double mb = double(kW) * kH * 4 / 1e6;
  const char* names[3] = {"text", "graphics", "photographic"};
  for (int kind = 0; kind < 3; ++kind) {
    const Bytes page = Page(kind);
    std::printf("%s page %dx%d (colour %.0f MB)\n", names[kind], kW, kH, mb);
    Bytes coded(page.size());
    size_t n30 = 0;
    // Each run overwrites coded and n30; the decoder below needs both from the last run.
    const double e30 = Seconds([&] { zv::analyser::EncodeCompType30(page.data(), kW, kH, coded.data(), coded.size(), &n30); });
    Bytes out(page.size());
    const double d30 = Seconds([&] { zv::analyser::DecodeCompType30(coded.data(), n30, kW, kH, out, 4); });
    Bytes png1, png6, back(page.size());
    // This untimed call supplies the size and grows png1, so the timed call after it writes into
    // memory already allocated.
    const size_t p1 = PngWrite(page.data(), kW, kH, size_t(kW) * 4, 4, 1, png1);
    const double ep1 = Seconds([&] { PngWrite(page.data(), kW, kH, size_t(kW) * 4, 4, 1, png1); }, 1);
    const size_t p6 = PngWrite(page.data(), kW, kH, size_t(kW) * 4, 4, 6, png6);
    const double ep6 = Seconds([&] { PngWrite(page.data(), kW, kH, size_t(kW) * 4, 4, 6, png6); }, 1);
    const double dp1 = Seconds([&] { PngRead(png1, back, size_t(kW) * 4); });
    Line("type 30 encode", mb / e30, ep1 / e30, n30);
    Line("libpng level 1 write", mb / ep1, 1, p1);
    // Unlike the other libpng rows, this one carries a real ratio: level 6 time over the type 30
    // encode time.
    Line("libpng level 6 write", mb / ep6, ep6 / e30, p6);
    Line("type 30 decode", mb / d30, dp1 / d30, n30);
    Line("libpng read (level 1 file)", mb / dp1, 1, p1);

    // The grey page.
    Bytes grey;
    int32_t rowLength = 0;
    Bytes copy = page;
    // Works on a copy so that page stays unchanged for the steps after it. The row length it
    // reports is used as the stride for libpng below.
    zv::analyser::ToGrey8(kW, kH, copy.data(), grey, &rowLength, false);
    Bytes c10;
    size_t n10 = 0;
    const double e10 = Seconds([&] { n10 = zv::analyser::EncodeCompType10(grey.data(), kW, kH, c10); });
    Bytes g10(grey.size());
    const double d10 = Seconds([&] { zv::analyser::DecodeCompType10(c10.data(), n10, kW, kH, g10, true); });
    Bytes gp1;
    const size_t gs1 = PngWrite(grey.data(), kW, kH, size_t(rowLength), 1, 1, gp1);
    const double egp = Seconds([&] { PngWrite(grey.data(), kW, kH, size_t(rowLength), 1, 1, gp1); }, 1);
    Bytes gback(grey.size());
    const double dgp = Seconds([&] { PngRead(gp1, gback, size_t(rowLength)); });
    // Grey has one byte a pixel, so the raw size is a quarter of the colour page, about 33.9 MB.
    Line("type 10 encode (grey)", mb / 4 / e10, egp / e10, n10);
    Line("libpng level 1 write (grey)", mb / 4 / egp, 1, gs1);
    Line("type 10 decode (grey)", mb / 4 / d10, dgp / d10, n10);
    Line("libpng read (grey)", mb / 4 / dgp, 1, gs1);

    if (kind == 2) {
      // Reduction by 4 and grey conversion against Leptonica.
      Bytes reduced;
      size_t size = 0;
      const double rb = Seconds([&] {
        // Set again in every run, so a change the call makes to them can't carry over into the
        // next.
        int32_t w = kW, h = kH;
        zv::analyser::ReduceBitmap(4, page.data(), page.size(), 32, w, h, &size, reduced);
      });
      Pix* pix = pixCreate(kW, kH, 32);
      l_uint32* d = pixGetData(pix);
      for (size_t i = 0; i < size_t(kW) * kH; ++i)
        d[i] = (l_uint32(page[i * 4 + 2]) << 24) | (l_uint32(page[i * 4 + 1]) << 16) | (l_uint32(page[i * 4]) << 8);
      // The result is destroyed inside the timed run, so the time includes allocating and freeing
      // it, and no images pile up between runs.
      const double rl = Seconds([&] { Pix* r = pixScaleAreaMap(pix, 0.25f, 0.25f); pixDestroy(&r); });
      Line("ReduceBitmap by 4", mb / rb, rl / rb, size);
      Line("Leptonica pixScaleAreaMap 0.25", mb / rl, 1, 0);
      Bytes g;
      // Copied outside the timed call, so the copy doesn't count against the conversion.
      Bytes source = page;
      const double tg = Seconds([&] { zv::analyser::ToGrey8(kW, kH, source.data(), g, nullptr, false); });
      const double tl = Seconds([&] { Pix* r = pixConvertRGBToLuminance(pix); pixDestroy(&r); });
      Line("ToGrey8", mb / tg, tl / tg, g.size());
      Line("Leptonica pixConvertRGBToLuminance", mb / tl, 1, 0);
      pixDestroy(&pix);

      // The raster clear (a row filled and copied) against one memset.
      zv::analyser::PageRaster raster;
      zv::analyser::CreatePageRaster(raster, kW, kH, 0, zv::analyser::kDefaultPageBudget);
      const double tr = Seconds([&] { raster.Clear(); });
      const double tm = Seconds([&] { std::memset(raster.pixels.data(), 0xFF, raster.pixels.size()); });
      // Speed comes from the raster's own byte count, not from mb, because its pixel layout need
      // not match the 4-byte page.
      Line("raster clear", raster.pixels.size() / 1e6 / tr, tm / tr, raster.pixels.size());
      Line("memset", raster.pixels.size() / 1e6 / tm, 1, raster.pixels.size());
    }
  }
  std::printf("ratios: the other tool's time over the analyser's (above 1: the analyser is faster)\n");
  return 0;
}
