// Indexed images of the command-stream engine against public libraries
// doing the same work on the same 600-dpi source (8-bit indexes, a table of
// 256 entries; our 4-bit form of the same size as well):
//   the row converters (unit, mirrored, quarter-turned, 1.5 and 0.37
//   scales; raw indexes and mapped values) against pixman's nearest-filter
//   composite from an indexed PIXMAN_c8 image with its palette to a8 and
//   x8r8g8b8;
//   the indexed replication members (2 x 2 and 3 x 3, upright, mirrored
//   and turned) against Leptonica pixExpandReplicate on a colour-mapped
//   8-bpp image.
// Prints the times and the ratios (ours / peer's; at or below 1 is the aim).
#include <leptonica/allheaders.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/timing.h"
#include "bench/stream/sample_steps.h"
#include "engine/stream/image_samplers.h"
#include "engine/stream/index_kernels.h"
#include "engine/stream/index_rows.h"
#include "engine/stream/kernel_frame.h"

namespace {

using namespace zvstream;

constexpr int kW = 2400, kH = 1800;  // 4 x 3 inches at 600 dpi

using zvbench::Steps;

void Report(const char* what, double ours, double peer, const char* peerName) {
  std::printf("%-46s ours %8.2f ms  %-30s %8.2f ms  ratio %.2f\n", what, ours, peerName, peer, ours / peer);
}

// Our rows as the kernels build them: the start per device row, the
// last-sample cells per buffer, one converter call a row.
void OurRows(const ImmdImageRecord& src, const Steps& m, int form, const IndexTable& table, std::vector<uint8_t>& out) {
  int32_t t[6];
  zvbench::KernelSteps(m, t);
  const int32_t step[2] = {t[0], t[1]};
  uint8_t* o = out.data();
  int32_t lc = -1, lr = -1;
  for (int y = 0; y < m.outH; ++y) {
    uint32_t px, py;
    StartShort(t, 0, y, &px, &py);
    o = IndexRowShort(o, m.outW, src, px, py, step, form, table, false, &lc, &lr);
  }
}

volatile uint8_t g_keep;

}  // namespace

int main() {
  // The source: 8-bit indexes with runs of equal pixels (a scanned page's
  // flat areas and edges), and the same picture as 4-bit indexes.
  std::vector<uint8_t> idx8(static_cast<size_t>(kW) * kH), idx4(static_cast<size_t>(kW / 2) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t v = static_cast<uint8_t>(((x / 7) * 13 + (y / 5) * 29) & 0xFF);
      idx8[static_cast<size_t>(y) * kW + x] = v;
      uint8_t& b = idx4[static_cast<size_t>(y) * (kW / 2) + x / 2];
      b = static_cast<uint8_t>((x & 1) ? (b & 0xF0) | (v & 15) : (v & 15) << 4);
    }
  std::vector<uint32_t> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  const IndexTable t{table.data(), 256};
  const ImmdImageRecord src8{idx8.data(), kW, kH, kW, 8}, src4{idx4.data(), kW, kH, kW / 2, 4};

  auto indexed = std::make_unique<pixman_indexed_t>();
  indexed->color = 1;
  for (int i = 0; i < 256; ++i) indexed->rgba[i] = table[static_cast<size_t>(i)];
  pixman_image_t* c8 = pixman_image_create_bits(PIXMAN_c8, kW, kH, reinterpret_cast<uint32_t*>(idx8.data()), kW);
  pixman_image_set_indexed(c8, indexed.get());

  struct Case {
    const char* name;
    Steps m;
  } cases[] = {
      {"unit", {1, 0, 0, 1, 0, 0, kW, kH}},
      {"mirrored", {-1, 0, 0, 1, kW, 0, kW, kH}},
      {"quarter turn", {0, 1, -1, 0, kH, 0, kH, kW}},
      {"scale 1.5", {1 / 1.5, 0, 0, 1 / 1.5, 0, 0, kW * 3 / 2, kH * 3 / 2}},
      {"scale 0.37", {1 / 0.37, 0, 0, 1 / 0.37, 0, 0, static_cast<int>(kW * 0.37), static_cast<int>(kH * 0.37)}},
  };
  std::printf("Indexed row converters (%d x %d source, 8-bit indexes)\n", kW, kH);
  for (const Case& k : cases) {
    const size_t n = static_cast<size_t>(k.m.outW) * k.m.outH;
    std::vector<uint8_t> ours(n * 2), a8((static_cast<size_t>(k.m.outW + 3) & ~size_t{3}) * k.m.outH);
    std::vector<uint32_t> rgb(n);
    pixman_image_t* da8 = pixman_image_create_bits(PIXMAN_a8, k.m.outW, k.m.outH, reinterpret_cast<uint32_t*>(a8.data()),
                                                   (k.m.outW + 3) & ~3);
    pixman_image_t* dx = pixman_image_create_bits(PIXMAN_x8r8g8b8, k.m.outW, k.m.outH, rgb.data(), k.m.outW * 4);
    char name[96];
    const double raw8 = zvbench::Best([&] { OurRows(src8, k.m, kIndexRaw, t, ours); }, 5);
    const double raw4 = zvbench::Best([&] { OurRows(src4, k.m, kIndexRaw, t, ours); }, 5);
    const double map8 = zvbench::Best([&] { OurRows(src8, k.m, kIndexMapped, t, ours); }, 5);
    const double alpha8 = zvbench::Best([&] { OurRows(src8, k.m, kIndexMappedAlpha, t, ours); }, 5);
    const double pa8 = zvbench::Best([&] { zvbench::PixmanNearest(c8, da8, k.m); }, 5);
    const double px = zvbench::Best([&] { zvbench::PixmanNearest(c8, dx, k.m); }, 5);
    g_keep = ours[n / 2];
    std::snprintf(name, sizeof name, "%s raw 8-bit (space 0)", k.name);
    Report(name, raw8, pa8, "pixman c8 -> a8");
    std::snprintf(name, sizeof name, "%s raw 4-bit (space 0)", k.name);
    Report(name, raw4, pa8, "pixman c8 -> a8");
    std::snprintf(name, sizeof name, "%s mapped (space 1)", k.name);
    Report(name, map8, pa8, "pixman c8 -> a8");
    std::snprintf(name, sizeof name, "%s mapped with alpha (space 1)", k.name);
    Report(name, alpha8, px, "pixman c8 -> x8r8g8b8");
    pixman_image_unref(da8);
    pixman_image_unref(dx);
  }
  pixman_image_unref(c8);

  // Replication against Leptonica on a colour-mapped 8-bpp image.
  PIX* lp = pixCreate(kW, kH, 8);
  PIXCMAP* cmap = pixcmapCreate(8);
  for (int i = 0; i < 256; ++i)
    pixcmapAddColor(cmap, static_cast<l_int32>(table[static_cast<size_t>(i)] & 0xFF),
                    static_cast<l_int32>((table[static_cast<size_t>(i)] >> 8) & 0xFF),
                    static_cast<l_int32>((table[static_cast<size_t>(i)] >> 16) & 0xFF));
  pixSetColormap(lp, cmap);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixSetPixel(lp, x, y, idx8[static_cast<size_t>(y) * kW + x]);
  std::printf("Indexed replication (%d x %d source)\n", kW, kH);
  struct Rep {
    const char* name;
    int scale;
    int32_t orient;
  } reps[] = {{"2 x 2 upright", 2, 0},
              {"2 x 2 mirrored", 2, kReplicateRevColumn},
              {"2 x 2 quarter turn", 2, kReplicateSwap | kReplicateRevRow},
              {"3 x 3 upright", 3, 0},
              {"3 x 3 half turn", 3, kReplicateRevColumn | kReplicateRevRow}};
  for (const Rep& r : reps) {
    const bool swap = (r.orient & kReplicateSwap) != 0;
    const int32_t w = (swap ? kH : kW) * r.scale, rows = (swap ? kW : kH) * r.scale;
    std::vector<uint8_t> out(static_cast<size_t>(w) * rows * 2);
    const double raw = zvbench::Best(
        [&] {
          ReplicateState s{0, 0, 0, 0, r.scale, r.scale};
          ReplicateIndexRows(out.data(), w, rows, src8, r.orient, kIndexRaw, t, &s);
        },
        3);
    const double mapped = zvbench::Best(
        [&] {
          ReplicateState s{0, 0, 0, 0, r.scale, r.scale};
          ReplicateIndexRows(out.data(), w, rows, src8, r.orient, kIndexMapped, t, &s);
        },
        3);
    const double lept = zvbench::Best(
        [&] {
          PIX* e = pixExpandReplicate(lp, r.scale);
          pixDestroy(&e);
        },
        3);
    g_keep = out[out.size() / 3];
    char name[96];
    std::snprintf(name, sizeof name, "%s raw", r.name);
    Report(name, raw, lept, "Leptonica pixExpandReplicate");
    std::snprintf(name, sizeof name, "%s mapped", r.name);
    Report(name, mapped, lept, "Leptonica pixExpandReplicate");
  }
  pixDestroy(&lp);
  return 0;
}
