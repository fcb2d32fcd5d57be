// Images placed by the analyser on an A4 page at 600 dpi: a photographic
// image of 2,400 x 1,800 pixels (a 4 x 3 inch photograph at 600 dpi), in
// 24-bit colour and 8-bit indexed through a palette, stretched into boxes at
// scales 1, 0.5 and 1.37 and placed under a quarter-turn matrix, each
// sampled and painted into the analyser's page raster; against pixman's
// nearest-filter affine composite (PIXMAN_OP_SRC) of the same image, with
// the same inverse matrix, into a surface of the page's size. Prints the
// times and the ratio pixman / analyser (above 1: the analyser is faster).
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/immd.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/placement.h"

namespace {

constexpr int32_t kPageWidth = 4960, kPageHeight = 7016;  // A4 at 600 dpi
constexpr int32_t kImageWidth = 2400, kImageHeight = 1800;

std::string Gs(const std::string& s) { return "\x1D" + s; }

// A photograph-like image: smooth colour fields with fine detail and noise.
std::vector<uint32_t> Photo() {
  std::vector<uint32_t> px(size_t(kImageWidth) * kImageHeight);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kImageHeight; ++y)
    for (int32_t x = 0; x < kImageWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int n = int(seed >> 28) - 8;
      const double fx = x / double(kImageWidth), fy = y / double(kImageHeight);
      auto ch = [&](double v) { return uint32_t(std::clamp(int(v * 255) + n, 0, 255)); };
      const uint32_t r = ch(0.5 + 0.5 * std::sin(fx * 7 + fy * 3));
      const uint32_t g = ch(0.5 + 0.5 * std::cos(fx * 4 - fy * 9));
      const uint32_t b = ch(fx * fy);
      px[size_t(y) * kImageWidth + x] = r << 16 | g << 8 | b;
    }
  return px;
}

struct Case {
  const char* name;
  int32_t x, y, w, h;  // the box
  bool turned;         // under the quarter turn (0 1 -1 0 page width 0)
};

// The device-to-source mapping of a case, as pixman takes it (16.16).
pixman_transform_t Inverse(const Case& c) {
  pixman_transform_t t;
  const double sx = double(kImageWidth) / c.w, sy = double(kImageHeight) / c.h;
  if (!c.turned) {
    // u = (X - x) * sx, v = (Y - y) * sy.
    pixman_transform_init_identity(&t);
    pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    return t;
  }
  // Device X = W - (y + v / sy), Y = x + u / sx: u = (Y - x) sx, v = (W - y - X) sy.
  t.matrix[0][0] = 0;
  t.matrix[0][1] = pixman_double_to_fixed(sx);
  t.matrix[0][2] = 0;
  t.matrix[1][0] = pixman_double_to_fixed(-sy);
  t.matrix[1][1] = 0;
  t.matrix[1][2] = 0;
  t.matrix[2][0] = t.matrix[2][1] = 0;
  t.matrix[2][2] = pixman_fixed_1;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: rounds (3), and the cases whose names ("24-bit scale 0.5")
  // hold a text (all).
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::vector<uint32_t> photo = Photo();
  // The indexed image: 8 bits of the green channel through a palette of 256
  // colours.
  std::vector<uint8_t> indexed(photo.size());
  for (size_t i = 0; i < photo.size(); ++i) indexed[i] = uint8_t(photo[i] >> 8);
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = (255 - i) << 16 | i << 8 | (i / 2);

  zv::analyser::CPrintDataAnalyzer a;
  a.AnalyzeBuffer("\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n" + Gs("-1;" + std::to_string(kPageWidth) + ";" +
                                                          std::to_string(kPageHeight) + "psE") +
                      Gs("0poE") + Gs("0;0loE"),
                  u"C:\\bench\\image.prn");
  if (!a.CanDraw()) {
    std::fprintf(stderr, "no page\n");
    return 1;
  }
  // The logical function of images (the copy in the colour language).
  a.SelectLogicalFunction(5);
  a.pageRaster->paint32.palette = palette.data();
  a.pageRaster->paint32.paletteCount = 256;
  ImmdEngine* e = a.engine.engine();

  std::vector<uint32_t> surface(size_t(kPageWidth) * kPageHeight, 0xFFFFFFFF);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kPageWidth, kPageHeight, surface.data(),
                                                 kPageWidth * 4);
  pixman_image_t* colour = pixman_image_create_bits(PIXMAN_x8r8g8b8, kImageWidth, kImageHeight,
                                                    const_cast<uint32_t*>(photo.data()), kImageWidth * 4);
  pixman_indexed_t table{};
  table.color = 0;
  for (uint32_t i = 0; i < 256; ++i) table.rgba[i] = 0xFF000000u | palette[i];
  pixman_image_t* grey = pixman_image_create_bits(PIXMAN_c8, kImageWidth, kImageHeight,
                                                  reinterpret_cast<uint32_t*>(indexed.data()), kImageWidth);
  pixman_image_set_indexed(grey, &table);
  for (pixman_image_t* s : {colour, grey}) {
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
  }

  const Case cases[] = {
      {"scale 1", 100, 100, kImageWidth, kImageHeight, false},
      {"scale 0.5", 100, 100, kImageWidth / 2, kImageHeight / 2, false},
      {"scale 1.37", 100, 100, int32_t(kImageWidth * 1.37), int32_t(kImageHeight * 1.37), false},
      {"quarter turn, scale 1", 100, 100, kImageWidth, kImageHeight, true},
  };
  static constexpr int32_t kIdentity[6] = {1, 0, 0, 1, 0, 0};
  static constexpr int32_t kTurn[6] = {0, 1, -1, 0, kPageWidth, 0};
  double sumOurs = 0, sumTheirs = 0;
  for (int depth : {24, 8}) {
    for (const Case& c : cases) {
      if ((std::to_string(depth) + "-bit " + c.name).find(only) == std::string::npos) continue;
      const zv::analyser::ImmdImage img =
          depth == 24 ? zv::analyser::ImmdImage{reinterpret_cast<const uint8_t*>(photo.data()), kImageWidth,
                                                kImageHeight, kImageWidth, 24}
                      : zv::analyser::ImmdImage{indexed.data(), kImageWidth, kImageHeight, kImageWidth, 8};
      immd::IMMDSetMatrix(c.turned ? kTurn : kIdentity, e);
      auto ours = [&] { zv::analyser::PutImageInBox(a.engine, img, c.x, c.y, c.w, c.h); };
      pixman_image_t* src = depth == 24 ? colour : grey;
      const pixman_transform_t t = Inverse(c);
      pixman_image_set_transform(src, &t);
      // The device box and the source offset of its corner.
      const int32_t dx = c.turned ? kPageWidth - c.y - c.h : c.x, dy = c.turned ? c.x : c.y;
      const int32_t dw = c.turned ? c.h : c.w, dh = c.turned ? c.w : c.h;
      auto theirs = [&] {
        // Source coordinates of destination pixel (X, Y): the transform of
        // (X - dx + src x, Y - dy + src y), so that the offsets give
        // (X - (W - y), Y - x) under the turn.
        if (c.turned)
          pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, dx - kPageWidth + c.y, dy - c.x, 0, 0, dx, dy,
                                   dw, dh);
        else
          pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, dx, dy, dw, dh);
      };
      const auto [mine, peer] = zvbench::AlternateMedians(ours, theirs, rounds);
      sumOurs += mine;
      sumTheirs += peer;
      std::printf("%2d-bit %-24s analyser %8.2f ms, pixman %8.2f ms (pixman/analyser %.2f)\n", depth, c.name, mine,
                  peer, peer / mine);
    }
  }
  std::printf("%-31s analyser %8.2f ms, pixman %8.2f ms (pixman/analyser %.2f)\n", "all placements", sumOurs, sumTheirs,
              sumTheirs / sumOurs);
  pixman_image_unref(colour);
  pixman_image_unref(grey);
  pixman_image_unref(dst);
  return 0;
}
