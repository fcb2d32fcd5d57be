// Quarter and half turns of 600-dpi band images (1, 8 and 32 bits a pixel)
// against Leptonica's pixRotate90 and pixRotate180, and the reduction of a
// page of one-bit glyphs against pixScaleBinary. Prints the times and ratios.
//
//   zvbench_arrange_turns
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "arrange/engine/bitmap_turns.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

}  // namespace

int main() {
  setLeptDebugOK(0);
  std::mt19937 rng(3);
  constexpr int kW = 4960, kH = 256;  // an A4 band at 600 dpi
  constexpr int kRounds = 15;  // the best round of each: the machine may be busy
  for (int bpp : {1, 8, 32}) {
    zv::arr::RasterBitmap b;
    zv::arr::MakeBitmap(kW, kH, bpp, &b);
    for (auto& v : b.bits) v = static_cast<uint8_t>(rng());
    PIX* pix = pixCreate(kW, kH, bpp);
    uint32_t* data = pixGetData(pix);
    for (size_t i = 0; i < size_t(pixGetWpl(pix)) * kH; ++i) data[i] = rng();
    for (int turn : {90, 180}) {
      zv::arr::RasterBitmap out;
      double ours = 1e9, theirs = 1e9;
      for (int i = 0; i < kRounds; ++i) {
        auto t0 = Clock::now();
        zv::arr::RotateBitmap(b, turn, &out);
        ours = std::min(ours, Seconds(t0));
        t0 = Clock::now();
        PIX* r = turn == 90 ? pixRotate90(pix, 1) : pixRotate180(nullptr, pix);
        theirs = std::min(theirs, Seconds(t0));
        pixDestroy(&r);
      }
      std::printf("%2d bits, turn %3d: ours %.3f ms, Leptonica %.3f ms, ratio %.2f\n", bpp, turn, ours * 1e3,
                  theirs * 1e3, ours / theirs);
    }
    pixDestroy(&pix);
  }
  // A page of glyphs reduced to a third.
  constexpr int kPw = 4960, kPh = 7016;
  zv::arr::RasterBitmap page;
  zv::arr::MakeBitmap(kPw, kPh, 1, &page);
  for (auto& v : page.bits) v = static_cast<uint8_t>(rng() & rng());
  PIX* pix = pixCreate(kPw, kPh, 1);
  uint32_t* data = pixGetData(pix);
  for (size_t i = 0; i < size_t(pixGetWpl(pix)) * kPh; ++i) data[i] = rng() & rng();
  zv::arr::RasterBitmap out;
  auto t0 = Clock::now();
  zv::arr::StretchBitmap(page, kPw / 3, kPh / 3, &out);
  const double ours = Seconds(t0);
  t0 = Clock::now();
  PIX* r = pixScaleBinary(pix, 1.0f / 3, 1.0f / 3);
  const double theirs = Seconds(t0);
  pixDestroy(&r);
  pixDestroy(&pix);
  std::printf("one-bit page reduced to a third: ours %.3f ms, Leptonica pixScaleBinary %.3f ms, ratio %.2f\n",
              ours * 1e3, theirs * 1e3, ours / theirs);
  return 0;
}
