// Halftoning images and placing glyphs in the monochrome engine, side by
// side with Leptonica doing the same work on the same 600-dpi grey
// photograph (2,400 x 1,800 pixels):
// 1. upright placement, one plane and two planes, against
//    pixVarThresholdToBinary with a threshold image tiled from the same
//    matrix (one comparison a pixel; the engine's two planes make three);
// 2. a placement scaled by (1.5, 0.37) against pixScaleBySampling followed
//    by pixVarThresholdToBinary;
// 3. a quarter-turned placement against pixRotate90 followed by
//    pixVarThresholdToBinary;
// each as the converters alone (rows into a buffer) and as the whole
// IMMDPutImage (band commands with their coded planes);
// 4. a page of 10,000 glyphs through the image cache and through
//    IMMDPutImageMask against pixRasterop of the same glyphs.
// Prints milliseconds (best of N runs, N the first argument, 5 by default)
// and the ratios engine / Leptonica.
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/mono/image_cache.h"
#include "engine/mono/image_paint.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/rop_polarity.h"

using namespace zvmono;

namespace {

constexpr int kPw = 2400, kPh = 1800;  // the photograph
constexpr int kPageW = 4960, kPageH = 7016;

std::vector<uint8_t> Photo() {
  std::vector<uint8_t> v(static_cast<size_t>(kPw) * kPh);
  std::mt19937 g(3);
  for (int y = 0; y < kPh; ++y)
    for (int x = 0; x < kPw; ++x) {
      int c = (x * 255 / kPw + y * 255 / kPh) / 2 + static_cast<int>(g() % 17) - 8;
      v[static_cast<size_t>(y) * kPw + x] = static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    }
  return v;
}

std::vector<uint8_t> Matrix(int w, int h) {
  std::vector<uint8_t> m(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>((i * 37 + (i / w) * 11) % 253 + 1);
  return m;
}

Pix* GreyPix(const uint8_t* px, int w, int h) {
  Pix* p = pixCreate(w, h, 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixSetPixel(p, x, y, px[static_cast<size_t>(y) * w + x]);
  return p;
}

// The threshold image of w x h tiled from the matrix (ink where grey < t + 1,
// the engine's rule t >= grey).
Pix* Thresholds(int w, int h, const std::vector<uint8_t>& m, int mw, int mh) {
  Pix* p = pixCreate(w, h, 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixSetPixel(p, x, y, std::min(255, m[static_cast<size_t>(y % mh) * mw + x % mw] + 1));
  return p;
}

// The converters alone over a device area of n x rows pixels.
double Convert(const ImageSource& s, bool two, int n, int rows, int rounds) {
  std::vector<uint8_t> hi(static_cast<size_t>(n / 8 + 8)), lo(hi.size());
  std::vector<int32_t> index(static_cast<size_t>(n));
  const ImageWalk w = walkOf(s.t);
  const RowConverter c = imageRowConverter(ImageFamily::kGrey, two, s.coarse, w);
  auto run = [&]() {
    int32_t sx, sy;
    imageStart(s, 0, 0, &sx, &sy);
    if (w != ImageWalk::kGeneral) sourceIndexTable(s, w, n, sx, sy, index.data());
    for (int y = 0; y < rows; ++y) {
      std::memset(hi.data(), 0, hi.size());
      if (two) std::memset(lo.data(), 0, lo.size());
      c(s, hi.data(), lo.data(), n, 0, y, sx, sy, index.data());
      sx += s.t[2];
      sy += s.t[3];
    }
  };
  return zvbench::Best(run, rounds);
}

int32_t Callback(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

struct Engine {
  std::vector<uint8_t> cells;
  ImmdMonoScreen matrix{};
  ImmdMonoInitInfo info{};
  ImmdPageGeometry g{kPageW - 1, kPageH - 1, 64};
  ImmdEngine* e = nullptr;
  Engine(bool two, const std::vector<uint8_t>& m, int mw, int mh) : cells(m) {
    matrix = ImmdMonoScreen{static_cast<uint16_t>(mw), static_cast<uint16_t>(mh), 0, cells.data()};
    info.callback = Callback;
    info.optionFlags = 0x10;
    info.resolution = 600;
    info.tableSelection = two ? 1 : 0;
    info.screen = &matrix;
    info.bandBudgetKb = 64;
    info.resolutionValue = 1u << 30;
    info.lastWord = 4;
    e = MonoInit(&info, &g);
  }
  ~Engine() { MonoEnd(e); }
  void Open() {
    MonoNewPage(0, e);
    const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
    immd::IMMDSetMatrix(unit, e);
    MonoSetLogicalFunc(convertRop(0xCC), e);
  }
  // The best time of putting a copy of the photo (the engine takes the pixels
  // it is given) at (x, y) in w x h on a fresh page, under the matrix when
  // one is given.
  double TimePut(const std::vector<uint8_t>& photo, int x, int y, int w, int h, int rounds,
                 const int32_t* matrix = nullptr) {
    return zvbench::Best(
        [&] {
          Open();
          if (matrix) immd::IMMDSetMatrix(matrix, e);
          void* px = std::malloc(photo.size());
          std::memcpy(px, photo.data(), photo.size());
          ImmdImageRecord r{px, kPw, kPh, kPw, 255};
          MonoPutImage(&r, x, y, w, h, e);
          MonoDisposePage(e);
        },
        rounds);
  }
};

// The photo placed by the transform t, thresholded by the 8 x 8 matrix m.
ImageSource PhotoSource(const std::vector<uint8_t>& photo, const int32_t (&t)[6], const std::vector<uint8_t>& m) {
  ImageSource s;
  s.image = ImmdImageRecord{const_cast<uint8_t*>(photo.data()), kPw, kPh, kPw, 255};
  std::memcpy(s.t, t, sizeof t);
  s.cells = m.data();
  s.matrixWidth = 8;
  s.matrixHeight = 8;
  return s;
}

void Row(const char* name, double ours, double theirs) {
  std::printf("%-46s %9.2f ms %9.2f ms   ratio %.2f\n", name, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::vector<uint8_t> photo = Photo();
  const std::vector<uint8_t> m1 = Matrix(8, 8), m2 = Matrix(24, 8);
  Pix* pixs = GreyPix(photo.data(), kPw, kPh);
  std::printf("%-46s %12s %12s\n", "", "engine", "Leptonica");

  // 1. Upright.
  {
    Pix* th = Thresholds(kPw, kPh, m1, 8, 8);
    const ImageSource s = PhotoSource(photo, {0x10000, 0, 0, 0x10000, 8, 8}, m1);
    const double lept = zvbench::Best(
        [&] {
          Pix* b = pixVarThresholdToBinary(pixs, th);
          pixDestroy(&b);
        },
        rounds);
    Row("upright, one plane (converters)", Convert(s, false, kPw, kPh, rounds), lept);
    ImageSource s2 = s;
    s2.cells = m2.data();
    s2.matrixWidth = 24;
    s2.cellBytes = 3;
    Row("upright, two planes (converters)", Convert(s2, true, kPw, kPh, rounds), lept);
    for (int two = 0; two < 2; ++two) {
      Engine en(two, two ? m2 : m1, two ? 24 : 8, 8);
      const double ours = en.TimePut(photo, 100, 100, kPw, kPh, rounds);
      Row(two ? "upright, two planes (IMMDPutImage)" : "upright, one plane (IMMDPutImage)", ours, lept);
    }
    pixDestroy(&th);
  }

  // 2. Scaled by (1.5, 0.37).
  {
    const int dw = kPw * 3 / 2, dh = static_cast<int>(kPh * 0.37f);
    Pix* th = Thresholds(dw, dh, m1, 8, 8);
    const double lept = zvbench::Best(
        [&] {
          Pix* sc = pixScaleBySampling(pixs, 1.5f, 0.37f);
          Pix* b = pixVarThresholdToBinary(sc, th);
          pixDestroy(&b);
          pixDestroy(&sc);
        },
        rounds);
    const ImageSource s =
        PhotoSource(photo, {static_cast<int32_t>(65536 / 1.5), 0, 0, static_cast<int32_t>(65536 / 0.37), 5, 21}, m1);
    Row("scaled 1.5 x 0.37 (converters)", Convert(s, false, dw, dh, rounds), lept);
    Engine en(false, m1, 8, 8);
    const double ours = en.TimePut(photo, 100, 100, dw, dh, rounds);
    Row("scaled 1.5 x 0.37 (IMMDPutImage)", ours, lept);
    pixDestroy(&th);
  }

  // 3. Quarter-turned.
  {
    Pix* th = Thresholds(kPh, kPw, m1, 8, 8);
    const double lept = zvbench::Best(
        [&] {
          Pix* r = pixRotate90(pixs, 1);
          Pix* b = pixVarThresholdToBinary(r, th);
          pixDestroy(&b);
          pixDestroy(&r);
        },
        rounds);
    const ImageSource s = PhotoSource(photo, {0, -0x10000, 0x10000, 0, 8, kPh * 16 - 8}, m1);
    Row("quarter turn (converters)", Convert(s, false, kPh, kPw, rounds), lept);
    Engine en(false, m1, 8, 8);
    const int32_t turn[6] = {0, 1, -1, 0, kPh + 100, 100};
    const double ours = en.TimePut(photo, 0, 0, kPw, kPh, rounds, turn);
    Row("quarter turn (IMMDPutImage)", ours, lept);
    pixDestroy(&th);
  }

  // 4. 10,000 glyphs.
  {
    const int gw = 23, gh = 31, rb = (gw + 7) / 8;
    std::vector<uint8_t> glyph(static_cast<size_t>(rb) * gh);
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x)
        if ((x - 11) * (x - 11) + (y - 15) * (y - 15) < 100 || x == 2)
          glyph[static_cast<size_t>(y) * rb + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    std::mt19937 g(9);
    std::vector<std::pair<int, int>> at;
    for (int i = 0; i < 10000; ++i)
      at.push_back({static_cast<int>(g() % (kPageW - 40)), static_cast<int>(g() % (kPageH - 40))});
    Pix* gp = pixCreate(gw, gh, 1);
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) pixSetPixel(gp, x, y, (glyph[static_cast<size_t>(y) * rb + x / 8] >> (7 - x % 8)) & 1);
    Pix* page = pixCreate(kPageW, kPageH, 1);
    const double lept = zvbench::Best(
        [&] {
          pixClearAll(page);
          for (auto [x, y] : at) pixRasterop(page, x, y, gw, gh, PIX_SRC | PIX_DST, gp, 0, 0);
        },
        rounds);
    Engine en(false, m1, 8, 8);
    const double cached = zvbench::Best(
        [&] {
          en.Open();
          MonoSetImageCache(gw, gh, glyph.data(), 1, en.e);
          for (auto [x, y] : at) MonoPutImageCache(x, y, 1, en.e);
          MonoDisposePage(en.e);
        },
        rounds);
    Row("10,000 glyphs, image cache", cached, lept);
    const double masks = zvbench::Best(
        [&] {
          en.Open();
          for (auto [x, y] : at) {
            ImmdImageRecord r{glyph.data(), gw, gh, rb, 1};
            MonoPutImageMask(&r, x, y, 0, en.e);
          }
          MonoDisposePage(en.e);
        },
        rounds);
    Row("10,000 glyphs, IMMDPutImageMask", masks, lept);
    pixDestroy(&page);
    pixDestroy(&gp);
  }
  pixDestroy(&pixs);
  return 0;
}
