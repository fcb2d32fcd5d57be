// Row sampling, replication and turned masks of the command-stream engine
// against public libraries doing the same work on the same 600-dpi sources:
//   samplers (unit, mirrored, quarter-turned, 0.37 and 1.5 scales, a
//   rotation) against pixman's nearest-filter affine composite (x8r8g8b8
//   and a8) and Leptonica pixScaleBySampling;
//   replication (2 x 2, 3 x 3, 2 x 4 in the eight orientations) against
//   Leptonica pixExpandReplicate and pixman's nearest scale;
//   the turned mask kernels (placing 10,000 glyphs, recorded) against
//   Leptonica pixRotate90 / pixRotate180 of the same glyphs.
// Prints the times and the ratios (ours / peer's; at or below 1 is the aim).
#include <leptonica/allheaders.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "bench/stream/sample_steps.h"
#include "engine/core/immd.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/image_samplers.h"
#include "engine/stream/kernel_frame.h"
#include "engine/stream/replicate_kernels.h"
#include "engine/stream/stream_engine.h"
#include "engine/stream/turned_masks.h"

namespace {

using namespace zvstream;

constexpr int kW = 2400, kH = 1800;  // 4 x 3 inches at 600 dpi

using zvbench::Steps;

void Report(const char* what, double ours, double peer, const char* peerName) {
  std::printf("%-44s ours %8.2f ms  %-28s %8.2f ms  ratio %.2f\n", what, ours, peerName, peer, ours / peer);
}

// Our rows: the kernels' start per device row, then one sampler call.
template <class Pix>
void OurRows(const ImmdImageRecord& src, const Steps& m, std::vector<uint8_t>& out) {
  // The first two steps move the source position for one device pixel along a row.
  int32_t t[6];
  zvbench::KernelSteps(m, t);
  uint8_t* o = out.data();
  // Each row's start is worked out from y itself, so sampling positions do not depend on the row
  // before. Only the output pointer carries over: SampleRow returns the end of what it wrote,
  // which packs the rows without padding. The buffer must hold outW * outH pixels of the chosen
  // size.
  for (int y = 0; y < m.outH; ++y) {
    uint32_t px, py;
    StartShort(t, 0, y, &px, &py);
    o = SampleRow<Pix, Pos16>(o, m.outW, src, px, py, t[0], t[1]);
  }
}

}  // namespace

int main() {
  // Sources: a 32-bit photograph-like gradient with noise and its grey form.
  std::vector<uint32_t> rgb(static_cast<size_t>(kW) * kH);
  std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH);
  std::mt19937 rng(3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Red ramps across, green ramps down, and the low six bits are noise. Pixel (1200, 900) gets
      // 127 in both ramps.
      const uint32_t v = (static_cast<uint32_t>(x * 255 / kW) << 16) | (static_cast<uint32_t>(y * 255 / kH) << 8) |
                         (rng() & 0x3F);
      rgb[static_cast<size_t>(y) * kW + x] = v;
      // This takes the green byte alone, so the 8-bit source is the vertical ramp without the
      // noise: row 900 is 127 throughout.
      grey[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(v >> 8);
    }
  const ImmdImageRecord src32{rgb.data(), kW, kH, kW * 4, 24};
  const ImmdImageRecord src8{grey.data(), kW, kH, kW, 255};
  // Pixman uses the caller's memory instead of copying it, so both sides read the same pixels and
  // the vectors must outlive these images.
  pixman_image_t* p32 = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, rgb.data(), kW * 4);
  pixman_image_t* p8 = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<uint32_t*>(grey.data()), kW);
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  // The steps lead from device to source, the inverse of the named scale. Scale 0.37 moves about
  // 2.70 source pixels per device pixel and fills 888 x 666; scale 1.5 moves 0.67 and fills 3600 x
  // 2700. The rotation's origin lies at -900, outside the source, so that case also covers
  // positions with no source pixel.
  struct Case {
    const char* name;
    Steps m;
    double scale;  // for pixScaleBySampling, 0 none
  } cases[] = {
      {"unit", {1, 0, 0, 1, 0, 0, kW, kH}, 0},
      {"mirrored", {-1, 0, 0, 1, kW, 0, kW, kH}, 0},
      {"quarter turn", {0, 1, -1, 0, kW, 0, kH, kW}, 0},
      {"scale 0.37", {1 / 0.37, 0, 0, 1 / 0.37, 0, 0, static_cast<int>(kW * 0.37), static_cast<int>(kH * 0.37)}, 0.37},
      {"scale 1.5", {1 / 1.5, 0, 0, 1 / 1.5, 0, 0, kW * 3 / 2, kH * 3 / 2}, 1.5},
      {"rotation 30 degrees", {c30, -s30, s30, c30, -900, 600, 3000, 2800}, 0},
  };
  std::printf("samplers: %d x %d source, one call a device row\n", kW, kH);
  for (const Case& k : cases) {
    std::vector<uint8_t> out32(static_cast<size_t>(k.m.outW) * k.m.outH * 4), out8(static_cast<size_t>(k.m.outW) * k.m.outH);
    // Pixman needs row strides that are a multiple of 4 bytes, so the width is rounded up: 887
    // would become 888. Our own 8-bit rows are packed and do not use this stride.
    const int stride8 = (k.m.outW + 3) & ~3;
    std::vector<uint32_t> pd32(static_cast<size_t>(k.m.outW) * k.m.outH), pd8(static_cast<size_t>(stride8) * k.m.outH / 4 + 1);
    pixman_image_t* d32 = pixman_image_create_bits(PIXMAN_x8r8g8b8, k.m.outW, k.m.outH, pd32.data(), k.m.outW * 4);
    pixman_image_t* d8 = pixman_image_create_bits(PIXMAN_a8, k.m.outW, k.m.outH, pd8.data(), stride8);
    const double o32 = zvbench::Best([&] { OurRows<PixWord>(src32, k.m, out32); }, 3);
    const double x32 = zvbench::Best([&] { zvbench::PixmanNearest(p32, d32, k.m); }, 3);
    const double o8 = zvbench::Best([&] { OurRows<PixByte>(src8, k.m, out8); }, 3);
    const double x8 = zvbench::Best([&] { zvbench::PixmanNearest(p8, d8, k.m); }, 3);
    char name[96];
    std::snprintf(name, sizeof name, "32-bit %s", k.name);
    Report(name, o32, x32, "pixman x8r8g8b8 nearest");
    std::snprintf(name, sizeof name, "8-bit %s", k.name);
    Report(name, o8, x8, "pixman a8 nearest");
    // Only plain scalings have a pixScaleBySampling counterpart. The times o32 and o8 from above
    // are reported again, not measured anew.
    if (k.scale > 0) {
      PIX* l32 = pixCreate(kW, kH, 32);
      PIX* l8 = pixCreate(kW, kH, 8);
      // Leptonica allocates its result on each call, so that cost is in its time, while ours and
      // pixman's write into buffers made beforehand.
      const double lt32 = zvbench::Best([&] {
        PIX* r = pixScaleBySampling(l32, static_cast<float>(k.scale), static_cast<float>(k.scale));
        pixDestroy(&r);
      }, 3);
      const double lt8 = zvbench::Best([&] {
        PIX* r = pixScaleBySampling(l8, static_cast<float>(k.scale), static_cast<float>(k.scale));
        pixDestroy(&r);
      }, 3);
      std::snprintf(name, sizeof name, "32-bit %s", k.name);
      Report(name, o32, lt32, "Leptonica pixScaleBySampling");
      std::snprintf(name, sizeof name, "8-bit %s", k.name);
      Report(name, o8, lt8, "Leptonica pixScaleBySampling");
      pixDestroy(&l32);
      pixDestroy(&l8);
    }
    // The wrappers go before the vectors they point into, which end with this iteration.
    pixman_image_unref(d32);
    pixman_image_unref(d8);
  }

  // Replication of a 1200 x 900 source.
  const int rw = 1200, rh = 900;
  // The source is the top left 1200 x 900 corner of the large picture, so the stride stays that of
  // the full row, 9600 bytes.
  const ImmdImageRecord rsrc{rgb.data(), rw, rh, kW * 4, 24};
  pixman_image_t* rp = pixman_image_create_bits(PIXMAN_x8r8g8b8, rw, rh, rgb.data(), kW * 4);
  PIX* lsrc = pixCreate(rw, rh, 32);
  std::printf("replication: %d x %d source\n", rw, rh);
  const int scales[3][2] = {{2, 2}, {3, 3}, {2, 4}};
  for (const auto& s : scales) {
    const int ow = rw * s[0], oh = rh * s[1];
    std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 4);
    std::vector<uint32_t> pd(static_cast<size_t>(ow) * oh);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, ow, oh, pd.data(), ow * 4);
    // Replication by 2 x 4 becomes steps of 0.5 and 0.25, giving pixman an output of 2400 x 3600.
    const Steps m{1.0 / s[0], 0, 0, 1.0 / s[1], 0, 0, ow, oh};
    const double peer = zvbench::Best([&] { zvbench::PixmanNearest(rp, d, m); }, 3);
    double lept = 0;
    // pixExpandReplicate takes a single factor for both axes, so 2 x 4 has to go through
    // pixScaleBySampling.
    if (s[0] == s[1])
      lept = zvbench::Best([&] {
        PIX* r = pixExpandReplicate(lsrc, s[0]);
        pixDestroy(&r);
      }, 3);
    else
      lept = zvbench::Best([&] {
        PIX* r = pixScaleBySampling(lsrc, static_cast<float>(s[0]), static_cast<float>(s[1]));
        pixDestroy(&r);
      }, 3);
    // Both peers were timed once per scale, upright; those two figures are set against our time in
    // each of the eight orientations.
    for (int o = 0; o < 8; ++o) {
      const bool swap = o & kReplicateSwap;
      // With the axes swapped, source rows run across the output. For 2 x 4 that gives 900 * 4 =
      // 3600 by 1200 * 2 = 2400, the same pixel count as upright, so one buffer fits all
      // orientations.
      const int w = swap ? rh * s[1] : ow, h = swap ? rw * s[0] : oh;
      const double ours = zvbench::Best([&] {
        // The state is handed over by pointer, so each run starts from a fresh one. Its last two
        // values are the factors across and down the output, hence the exchange when the axes
        // swap.
        ReplicateState st{0, 0, 0, 0, swap ? s[1] : s[0], swap ? s[0] : s[1]};
        ReplicateRows(out.data(), w, h, rsrc, o, 4, &st);
      }, 3);
      char name[96];
      std::snprintf(name, sizeof name, "replicate %d x %d orientation %d", s[0], s[1], o);
      Report(name, ours, peer, "pixman nearest scale");
      Report(name, ours, lept, s[0] == s[1] ? "Leptonica pixExpandReplicate" : "Leptonica pixScaleBySampling");
    }
    pixman_image_unref(d);
  }
  pixDestroy(&lsrc);
  pixman_image_unref(rp);

  // Turned masks: 10,000 glyphs of 10 to 60 pixels through the kernels of a
  // page (recorded) against Leptonica's turns of the same glyphs.
  std::mt19937 g(7);
  struct Glyph {
    int w, h;
    std::vector<uint8_t> bits;
  };
  std::vector<Glyph> glyphs;
  for (int i = 0; i < 10000; ++i) {
    // Braced initialisers are evaluated left to right, so width is drawn before height and the
    // fixed seed gives the same glyphs on each run.
    Glyph q{10 + static_cast<int>(g() % 51), 10 + static_cast<int>(g() % 51), {}};
    q.bits.resize(static_cast<size_t>((q.w + 7) / 8) * q.h);
    for (auto& b : q.bits) b = static_cast<uint8_t>(g() & g());
    glyphs.push_back(std::move(q));
  }
  std::vector<PIX*> pixes;
  for (const Glyph& q : glyphs) {
    PIX* p = pixCreate(q.w, q.h, 1);
    const int rb = (q.w + 7) / 8;
    for (int y = 0; y < q.h; ++y)
      for (int x = 0; x < rb; ++x) SET_DATA_BYTE(pixGetData(p) + y * pixGetWpl(p), x, q.bits[static_cast<size_t>(y) * rb + x]);
    pixes.push_back(p);
  }
  // It captures nothing, so it converts to the plain function pointer that ImmdInitInfo takes.
  auto host = [](uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) -> int32_t { return 0; };
  struct Turn {
    const char* name;
    const immd::SpanSinks* k;
    int dir;  // Leptonica: 1 clockwise, -1 counter-clockwise, 0 half turn
  } turns[] = {{"turn left", &kMaskTurnLeftKernels, -1}, {"half turn", &kMaskHalfTurnKernels, 0},
               {"turn right", &kMaskTurnRightKernels, 1}};
  std::printf("turned masks: 10,000 glyphs of 10 to 60 pixels\n");
  for (const Turn& t : turns) {
    const double ours = zvbench::Best([&] {
      ImmdInitInfo info{host, nullptr, 0, 0, 600};
      ImmdPageGeometry geo{4959, 7015, 128};
      ImmdEngine* e = StreamInit(&info, &geo);
      StreamNewPage(9, e);
      // The loop below sets up the page's paint context itself and calls the kernel directly,
      // without going through StreamPutImageMask.
      ImmdPaintContext* pc = &e->page->ctx;
      pc->createLists = 1;
      for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& q = glyphs[i];
        // Glyphs sit on a grid of 70 columns, 70 pixels apart, with rows 48 apart. The last one, i
        // = 9999, is at (4130, 6816), so even 60 pixels more stay inside the page. Glyphs taller
        // than 48 reach into the row below.
        const int x = static_cast<int>(i % 70) * 70, y = static_cast<int>(i / 70) * 48;
        // The record borrows the glyph's bits, so the glyphs must stay in place while the page
        // exists.
        pc->image = ImmdImageRecord{const_cast<uint8_t*>(q.bits.data()), q.w, q.h, (q.w + 7) / 8, 1};
        const bool quarter = t.dir != 0;
        // A quarter turn exchanges the sides, so a 20 x 30 glyph covers 30 x 20 on the page.
        const int dw = quarter ? q.h : q.w, dh = quarter ? q.w : q.h;
        int32_t tr[6];
        // Steps of 0x10000 move one source pixel; offsets count sixteenths, and the 8 aims at
        // pixel centres. Turning left with y = 48 and dh = 20 gives tr[4] = 16 * 68 - 8 = 1080.
        // Device row 48 then reads 1080 - 768 = 312, or 19.5, the last source column, and row 67
        // reads 0.5, the first. The other two branches mirror this by swapping signs and anchors.
        if (t.dir < 0) { tr[0] = 0; tr[1] = 0x10000; tr[2] = -0x10000; tr[3] = 0; tr[4] = 16 * (y + dh) - 8; tr[5] = -16 * x + 8; }
        else if (t.dir > 0) { tr[0] = 0; tr[1] = -0x10000; tr[2] = 0x10000; tr[3] = 0; tr[4] = -16 * y + 8; tr[5] = 16 * (x + dw) - 8; }
        else { tr[0] = -0x10000; tr[1] = 0; tr[2] = 0; tr[3] = -0x10000; tr[4] = 16 * (x + dw) - 8; tr[5] = 16 * (y + dh) - 8; }
        std::memcpy(pc->imageTransform, tr, sizeof tr);
        // The bounds are inclusive, hence the - 1 on both far edges.
        t.k->rect(x, x + dw - 1, y, y + dh - 1, pc);
      }
      // The context still points at the last glyph's borrowed bits; the empty record detaches it
      // before the page is disposed of.
      pc->image = ImmdImageRecord{};
      // The page is dropped without a call to StreamClosePage, in line with a figure meant for
      // recording.
      StreamDisposePage(e);
      StreamEnd(e);
    }, 3);
    const double peer = zvbench::Best([&] {
      for (PIX* p : pixes) {
        // A direction of 0 must not reach pixRotate90, which accepts only 1 and -1.
        PIX* r = t.dir == 0 ? pixRotate180(nullptr, p) : pixRotate90(p, t.dir);
        pixDestroy(&r);
      }
    }, 3);
    Report(t.name, ours, peer, t.dir ? "Leptonica pixRotate90" : "Leptonica pixRotate180");
  }
  for (PIX*& p : pixes) pixDestroy(&p);
  pixman_image_unref(p32);
  pixman_image_unref(p8);
  return 0;
}
