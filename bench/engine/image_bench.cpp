// Image work of the engine core against public libraries doing the same:
// - turning and mirroring a 600-dpi A4 one-bit page and 2,400 x 1,800 images
//   of 8 and 32 bits against pixman (a rotation or mirror transform with the
//   nearest filter), with a per-bit loop beside the one-bit case as the floor;
// - reducing 8-bit and 32-bit images by 0.5 and 0.37 against pixman's nearest
//   scaling;
// - the colour-row coders (methods 2 and 4) on photographic and flat rows
//   against zlib's compress2 at levels 1 and 6 (MB/s and size ratio).
// Prints each time and the ratio theirs / ours (above 1: we are faster).
#include <pixman.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/heap.h"
#include "engine/core/image_compress.h"
#include "engine/core/image_scale.h"
#include "engine/core/transform.h"

using namespace immd;

namespace {

// Times the engine's image turning, reduction and row coding beside pixman and zlib, and prints
// one line per case. Each section fills its own pixels from a generator with a fixed seed, runs
// both sides through zvbench::Best and divides the other side's milliseconds by ours. An entry of
// kTurns states one turn twice, as matrix entries for the engine and as a destination-to-source
// map for pixman, so the two must be changed together. The sections share no changing state, so
// their order does not matter.
MatrixBlock M(float a, float b, float c, float d) {
  MatrixBlock m{};
  m.a = a, m.b = b, m.c = c, m.d = d, m.scale = 1.0f;
  return m;
}

struct Turn {
  const char* name;
  float a, b, c, d;
  // pixman: the source point of destination point (x, y) = (p0 x + p1 y + p2, p3 x + p4 y + p5).
  int p[6];
  // True when the result is H wide and W high, which is the case exactly when a and d are 0.
  bool swap;
};

// The source point of each destination pixel, as pixman takes it (W, H: source size).
pixman_transform_t TransformOf(const Turn& t, int W, int H) {
  pixman_transform_t tr;
  // Gives the bottom row 0, 0, 1 that an affine map needs; only the upper two rows are replaced
  // below.
  pixman_transform_init_identity(&tr);
  // The offset is W or H, not one less, because pixman samples at pixel centres. With source y = H
  // - x, destination column 0 is sampled at 0.5 and gives H - 0.5, which lies in the last row, H -
  // 1.
  const int off[2] = {t.p[2] == 1 ? W : 0, t.p[5] == 1 ? H : 0};
  tr.matrix[0][0] = pixman_int_to_fixed(t.p[0]);
  tr.matrix[0][1] = pixman_int_to_fixed(t.p[1]);
  tr.matrix[0][2] = pixman_int_to_fixed(off[0]);
  tr.matrix[1][0] = pixman_int_to_fixed(t.p[3]);
  tr.matrix[1][1] = pixman_int_to_fixed(t.p[4]);
  tr.matrix[1][2] = pixman_int_to_fixed(off[1]);
  return tr;
}

// p[2] and p[5] are flags: 1 adds the source width (height).
const Turn kTurns[] = {
    {"quarter turn (0,1,-1,0)", 0, 1, -1, 0, {0, 1, 0, -1, 0, 1}, true},
    {"quarter turn (0,-1,1,0)", 0, -1, 1, 0, {0, -1, 1, 1, 0, 0}, true},
    {"half turn", -1, 0, 0, -1, {-1, 0, 1, 0, -1, 1}, false},
    {"mirror", -1, 0, 0, 1, {-1, 0, 1, 0, 1, 0}, false},
};

// Strides are in bytes and must be multiples of 4, as pixman demands. Only the composite is timed;
// making the images and the transform is not. The images wrap the caller's buffers, so the unref
// calls leave the pixels alone.
double PixmanTurn(pixman_format_code_t f, void* src, int W, int H, int stride, void* dst, int dstStride, const Turn& t) {
  pixman_image_t* s = pixman_image_create_bits(f, W, H, static_cast<uint32_t*>(src), stride);
  const int dw = t.swap ? H : W, dh = t.swap ? W : H;
  pixman_image_t* d = pixman_image_create_bits(f, dw, dh, static_cast<uint32_t*>(dst), dstStride);
  pixman_transform_t tr = TransformOf(t, W, H);
  // The transform belongs on the source image, since pixman walks the destination and asks where
  // each pixel comes from.
  pixman_image_set_transform(s, &tr);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  const double ms = zvbench::Best([&] { pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, dw, dh); }, 5);
  pixman_image_unref(s);
  pixman_image_unref(d);
  return ms;
}

void Turns() {
  Heap heap;
  std::mt19937 rng(1);
  std::printf("== turning and mirroring (best of 5, ms)\n");
  // One-bit A4 page at 600 dpi.
  {
    const int W = 4961, H = 7016, rb = (W + 31) / 32 * 4;  // pixman rows are whole words
    std::vector<uint8_t> src(static_cast<size_t>(rb) * H);
    // The AND of two random values leaves each bit set with a chance of one in four, so the page
    // is mostly 0 bits without being empty.
    for (auto& v : src) v = static_cast<uint8_t>(rng() & rng());
    std::vector<uint32_t> dst(static_cast<size_t>((H + 31) / 32) * (W + 8) + 1024);
    for (const Turn& t : kTurns) {
      const MatrixBlock m = M(t.a, t.b, t.c, t.d);
      const ImmdImageRecord rec{src.data(), W, H, rb, 1};
      const double ours = zvbench::Best([&] {
        ImmdImageRecord* r = transformBitmap1(heap, rec, m, 0);
        // The record and its pixels are separate blocks. The pixels go first because their pointer
        // is read from the record. Both calls are inside the timed part, so our figure includes
        // the freeing.
        heap.Free(r->data);
        heap.Free(r);
      }, 5);
      const int dstride = t.swap ? (H + 31) / 32 * 4 : rb;
      const double pix = PixmanTurn(PIXMAN_a1, src.data(), W, H, rb, dst.data(), dstride, t);
      // A per-bit loop: the floor every one-bit turn must beat.
      const double floor = zvbench::Best([&] {
        // Output rows are packed to whole bytes, 877 for a width of 7,016, while source rows keep
        // the word-aligned stride rb (624 bytes for 4,961 pixels).
        const int ow = t.swap ? H : W, oh = t.swap ? W : H, orb = (ow + 7) / 8;
        // Made anew and zeroed in each run, because the loop only sets bits and never clears them.
        std::vector<uint8_t> out(static_cast<size_t>(orb) * oh);
        for (int y = 0; y < oh; ++y)
          for (int x = 0; x < ow; ++x) {
            // The same map as p, but with whole pixel indexes, hence W - 1 and H - 1. For the
            // first quarter turn destination (0, 0) reads source (0, H - 1). The branch without
            // swap always reverses x, so it fits the half turn and the mirror but not a purely
            // vertical flip.
            int sx = x, sy = y;
            if (t.swap) { sx = t.b > 0 ? y : W - 1 - y; sy = t.b > 0 ? H - 1 - x : x; }
            else { sx = W - 1 - x; sy = t.d < 0 ? H - 1 - y : y; }
            // The leftmost pixel is the top bit of its byte: sx = 10 reads byte 1 shifted right by
            // 5, and x = 10 sets 0x20 in byte 1.
            if ((src[static_cast<size_t>(sy) * rb + (sx >> 3)] >> (7 - (sx & 7))) & 1) out[static_cast<size_t>(y) * orb + (x >> 3)] |= 0x80 >> (x & 7);
          }
      }, 2);
      std::printf("1-bit A4 %-24s ours %8.2f  pixman %8.2f  ratio %5.2f   per-bit loop %8.2f  ratio %5.2f\n", t.name,
                  ours, pix, pix / ours, floor, floor / ours);
    }
  }
  for (int bytes : {1, 4}) {
    const int W = 2400, H = 1800, stride = W * bytes;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * H);
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> dst(src.size());
    for (const Turn& t : kTurns) {
      const MatrixBlock m = M(t.a, t.b, t.c, t.d);
      // Four-byte pixels are declared as depth 24 although the stride counts all 4 bytes.
      const ImmdImageRecord rec{src.data(), W, H, stride, static_cast<uint8_t>(bytes == 1 ? 8 : 24)};
      const double ours = zvbench::Best([&] {
        ImmdImageRecord* r = bytes == 1 ? transformBitmap8(heap, rec, m, 0, 8) : transformBitmap32(heap, rec, m, 0);
        heap.Free(r->data);
        heap.Free(r);
      }, 5);
      // Both 2,400 and 1,800 are multiples of 4, so the 8-bit rows meet pixman's word rule without
      // padding and the turned image fills exactly as many bytes as the source.
      const int dstride = (t.swap ? H : W) * bytes;
      const double pix = PixmanTurn(bytes == 1 ? PIXMAN_a8 : PIXMAN_x8r8g8b8, src.data(), W, H, stride, dst.data(),
                                    dstride, t);
      std::printf("%d-bit 2400x1800 %-22s ours %8.2f  pixman %8.2f  ratio %5.2f\n", bytes * 8, t.name, ours, pix,
                  pix / ours);
    }
  }
}

void Reductions() {
  std::mt19937 rng(2);
  std::printf("== reduction (best of 5, ms)\n");
  for (int bytes : {1, 4}) {
    const int W = 2400, H = 1800, stride = W * bytes;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * H);
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    for (double f : {0.5, 0.37}) {
      const int w = static_cast<int>(W * f), h = static_cast<int>(H * f);
      std::vector<int32_t> cols(static_cast<size_t>(w));
      std::vector<uint8_t> out(static_cast<size_t>(w) * bytes * h);
      const double ours = zvbench::Best([&] {
        // The sampler of the reduction over the rows (both sides write into a
        // buffer made beforehand).
        const ImmdImageRecord view{src.data(), W, H, stride, static_cast<uint8_t>(bytes == 1 ? 8 : 24)};
        // Source step per destination pixel in 16.16: 2,400 / 1,200 gives 131072, and 2,400 / 888
        // gives 177124.
        const int64_t xs = static_cast<int64_t>((static_cast<float>(W) / w) * 65536.0f);
        const int64_t ys = static_cast<int64_t>((static_cast<float>(H) / h) * 65536.0f);
        if (bytes == 1) {
          resampleRows8(view, w, h, xs, ys, out.data(), cols.data());
        } else {
          resampleRows32(view, w, h, xs, ys, out.data(), cols.data());
        }
      }, 5);
      std::vector<uint8_t> dst(static_cast<size_t>(w) * bytes * h + 64);
      const pixman_format_code_t pf = bytes == 1 ? PIXMAN_a8 : PIXMAN_x8r8g8b8;
      pixman_image_t* s = pixman_image_create_bits(pf, W, H, reinterpret_cast<uint32_t*>(src.data()), stride);
      // The rounding adds nothing for the widths used here, 1,200 and 888. The size of dst counts
      // on that, so another reduction factor needs its row padding counted there too.
      pixman_image_t* d = pixman_image_create_bits(pf, w, h, reinterpret_cast<uint32_t*>(dst.data()), (w * bytes + 3) / 4 * 4);
      pixman_transform_t tr;
      // pixman wants the step through the source, so reducing by 0.5 means a scale of 2.
      pixman_transform_init_scale(&tr, pixman_double_to_fixed(1.0 / f), pixman_double_to_fixed(1.0 / f));
      pixman_image_set_transform(s, &tr);
      pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
      const double pix = zvbench::Best([&] { pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h); }, 5);
      pixman_image_unref(s);
      pixman_image_unref(d);
      std::printf("%d-bit 2400x1800 by %.2f   ours %8.2f  pixman %8.2f  ratio %5.2f\n", bytes * 8, f, ours, pix, pix / ours);
    }
  }
}

void Coders() {
  std::printf("== colour-row coders (MB/s of raw rows; size as %% of raw)\n");
  const int W = 2400, H = 200;
  std::mt19937 rng(3);
  struct Data {
    const char* name;
    std::vector<uint8_t> px;
  } sets[2] = {{"photographic", {}}, {"flat", {}}};
  sets[0].px.resize(static_cast<size_t>(W) * H * 4);
  sets[1].px.resize(static_cast<size_t>(W) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = &sets[0].px[(static_cast<size_t>(y) * W + x) * 4];
      const double v = 128 + 60 * std::sin(x * 0.01 + y * 0.02) + 40 * std::cos(x * 0.003 - y * 0.05);
      // The waves reach 228, the third channel adds 40 and the noise up to 4, so the sum can come
      // to 272. The clamp keeps the conversion to a byte defined. The fourth byte stays 0 from the
      // resize.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(v + c * 20 + static_cast<int>(rng() % 9) - 4, 0.0, 255.0));
      uint8_t* q = &sets[1].px[(static_cast<size_t>(y) * W + x) * 4];
      // Cells of 300 x 50 pixels, coloured where column plus row divides by 3, so there are long
      // runs of one colour both along and down the rows.
      const bool ink = (x / 300 + y / 50) % 3 == 0;
      q[0] = ink ? 20 : 255, q[1] = ink ? 40 : 255, q[2] = ink ? 200 : 255;
    }
  // Raw size in millions of bytes, 1.92 here; a time of 10 ms therefore prints as 192 MB/s.
  const double mb = static_cast<double>(W) * H * 4 / 1e6;
  for (Data& d : sets) {
    std::vector<uint8_t> out(static_cast<size_t>(W) * H * 8), work(static_cast<size_t>(W) * 8);
    int32_t n2 = 0, n4 = 0;
    // Both methods write into the same buffer, as only the returned sizes are used later. They are
    // timed once per data set, so the two zlib lines repeat the same figures for them.
    const double t2 = zvbench::Best([&] { n2 = compressRowsPredictive(d.px.data(), W, H, out.data(), static_cast<int32_t>(out.size())); }, 3);
    const double t4 = zvbench::Best([&] { n4 = compressRowsCodec2(d.px.data(), W, H, out.data(), static_cast<int32_t>(out.size()), work.data()); }, 3);
    for (int level : {1, 6}) {
      uLongf zn = compressBound(static_cast<uLong>(d.px.size()));
      std::vector<uint8_t> z(zn);
      const double tz = zvbench::Best([&] {
        // compress2 takes the capacity in zn and leaves the compressed size there. Without the
        // reset, a second run would be offered only the first run's size as room. The value left
        // by the last run is the size printed below.
        zn = compressBound(static_cast<uLong>(d.px.size()));
        compress2(z.data(), &zn, d.px.data(), static_cast<uLong>(d.px.size()), level);
      }, 3);
      std::printf("%-12s zlib %d: %7.1f MB/s %5.1f%%   method 2: %7.1f MB/s %5.1f%% (ratio %5.2f)   method 4: %7.1f MB/s %5.1f%% (ratio %5.2f)\n",
                  d.name, level, mb / (tz / 1000), 100.0 * zn / d.px.size(), mb / (t2 / 1000), 100.0 * n2 / d.px.size(),
                  tz / t2, mb / (t4 / 1000), 100.0 * n4 / d.px.size(), tz / t4);
    }
  }
}

}  // namespace

int main() {
  Turns();
  Reductions();
  Coders();
  return 0;
}
