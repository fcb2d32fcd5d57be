// Printer-scaled image spans and screen set-up of the command-stream engine:
// the ScaledImage kernels recording a 600-dpi colour image magnified 2 (cut
// copies of the source columns per band) against memcpy of the same source
// rows (the physical floor), and the set-up of a 16 x 16 one-bit screen
// (orientation, widening, page phase, pattern table) under the eight unit
// orientations against Leptonica's pixRotate90 / pixRotate180 / pixFlipLR /
// pixFlipTB of the same tile.
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/immd.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/scaled_spans.h"
#include "engine/stream/screens.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;

int32_t NullHost(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

ImmdEngine* Make(uint32_t options, int32_t w, int32_t h, int32_t band) {
  ImmdInitInfo info{&NullHost, nullptr, 0, options, 600};
  ImmdPageGeometry g{w - 1, h - 1, band};
  return StreamInit(&info, &g);
}

void ScaledSpans() {
  // A 2,000 x 1,500 source magnified 2 on a 4,000 x 3,000 page of 128-row
  // bands; device columns 100 to 3,899 (source columns 50 to 1,949 cut per
  // band).
  const int32_t W = 2000, H = 1500, band = 128, X0 = 100, X1 = 3899;
  std::vector<uint32_t> px(static_cast<size_t>(W) * H);
  std::mt19937 rng(3);
  for (auto& v : px) v = rng() & 0xFFFFFF;
  ImmdEngine* e = Make(0, 2 * W, 2 * H, band);
  const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  auto record = [&]() {
    StreamNewPage(9, e);
    immd::IMMDSetMatrix(unit, e);
    ImmdPaintContext& pc = e->page->ctx;
    pc.image = ImmdImageRecord{px.data(), W, H, 4 * W, 24};
    pc.imageTransform[0] = pc.imageTransform[3] = 0x8000;
    pc.imageTransform[1] = pc.imageTransform[2] = pc.imageTransform[4] = pc.imageTransform[5] = 0;
    pc.compression = 2;
    pc.maskOwn = 0;
    for (int32_t y = 0; y < 2 * H; y += band) kScaledImageKernels.rect(X0, X1, y, y + band - 1, &pc);
    pc.image = ImmdImageRecord{};
  };
  const int32_t cols = (X1 - X0 + 1) / 2;
  std::vector<uint32_t> out(static_cast<size_t>(cols) * H);
  auto floor = [&]() {
    for (int32_t y = 0; y < H; ++y)
      std::memcpy(out.data() + static_cast<size_t>(y) * cols, px.data() + static_cast<size_t>(y) * W + 50,
                  sizeof(uint32_t) * cols);
  };
  double ours = 1e30, copy = 1e30;
  for (int i = 0; i < 5; ++i) {
    ours = std::min(ours, zvbench::TimeOnce(record));
    StreamDisposePage(e);
    copy = std::min(copy, zvbench::TimeOnce(floor));
  }
  std::printf("printer-scaled spans (best of 5, ms; ratio = ours / memcpy)\n");
  std::printf("  2,000 x 1,500 source magnified 2, cut per band  ours %8.2f  memcpy %8.2f  ratio %.2f\n", ours, copy,
              ours / copy);
  StreamEnd(e);
}

void Screens() {
  uint8_t tile[32];
  std::mt19937 rng(5);
  for (auto& b : tile) b = static_cast<uint8_t>(rng());
  PIX* pix = pixCreate(16, 16, 1);
  for (int y = 0; y < 16; ++y) {
    l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
    SET_DATA_BYTE(line, 0, tile[2 * y]);
    SET_DATA_BYTE(line, 1, tile[2 * y + 1]);
  }
  struct Case {
    const char* name;
    int32_t m[6];
    int lept;  // 0 rotate 90, 1 rotate 270, 2 rotate 180, 3 flip LR, 4 flip TB, 5 rotate 90 then flip LR
  } cases[] = {{"identity", {1, 0, 0, 1, 0, 0}, 3},          {"quarter (0,1,-1,0)", {0, 1, -1, 0, 0, 0}, 0},
               {"half", {-1, 0, 0, -1, 0, 0}, 2},             {"quarter (0,-1,1,0)", {0, -1, 1, 0, 0, 0}, 1},
               {"reflection (0,-1,-1,0)", {0, -1, -1, 0, 0, 0}, 5}, {"flip", {1, 0, 0, -1, 0, 0}, 4},
               {"reflection (0,1,1,0)", {0, 1, 1, 0, 0, 0}, 5},  {"mirror", {-1, 0, 0, 1, 0, 0}, 3}};
  constexpr int kN = 10000;
  std::printf("screen set-up, 16 x 16 one-bit tile, %d times (best of 3, ms; ratio = ours / Leptonica)\n", kN);
  for (const Case& c : cases) {
    ImmdEngine* e = Make(IMMD_OPT_SCREEN_PHASE, 4960, 7016, 128);
    StreamNewPage(9, e);
    immd::IMMDSetMatrix(c.m, e);
    ImmdImageRecord r{tile, 16, 16, 2, 1};
    const double ours = zvbench::Best(
        [&]() {
          for (int i = 0; i < kN; ++i) StreamSetScreen(&r, 1, e);
        },
        3);
    const double theirs = zvbench::Best(
        [&]() {
          for (int i = 0; i < kN; ++i) {
            PIX* t = nullptr;
            switch (c.lept) {
              case 0: t = pixRotate90(pix, 1); break;
              case 1: t = pixRotate90(pix, -1); break;
              case 2: t = pixRotate180(nullptr, pix); break;
              case 3: t = pixFlipLR(nullptr, pix); break;
              case 4: t = pixFlipTB(nullptr, pix); break;
              default: {
                PIX* q = pixRotate90(pix, 1);
                t = pixFlipLR(nullptr, q);
                pixDestroy(&q);
              }
            }
            pixDestroy(&t);
          }
        },
        3);
    std::printf("  %-24s ours %8.2f  Leptonica %8.2f  ratio %.2f\n", c.name, ours, theirs, ours / theirs);
    StreamEnd(e);
  }
  pixDestroy(&pix);
}

}  // namespace

int main() {
  ScaledSpans();
  Screens();
  return 0;
}
