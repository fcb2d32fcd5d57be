// Filling shapes on a 600-dpi A4 page: the engine (paths, scan conversion,
// clipping, band lists and the band renderer's kernels, through the IMMD
// calls) against cairo with CAIRO_ANTIALIAS_NONE drawing the same shapes at
// the same coordinates into a page-sized image. Both end with every pixel of
// the page painted: the engine's time includes running its band lists into
// 32-bit band bitmaps and handing them to the output callback.
// Prints the time of each per scene and the ratio cairo / ours (above 1: we
// are faster).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "bench/engine/engine_page.h"
#include "bench/engine/fill_replay.h"
#include "bench/engine/fill_scenes.h"
#include "engine/core/immd.h"

namespace {
using namespace zvbench::fills;

// ------------------------------------------------------------------ engine

void RunEngine(ImmdEngine* e, const Scene& s) {
  immd::IMMDNewPage(9, e);
  EngineOps(e, s);
  immd::IMMDClosePage(e);
}

// ------------------------------------------------------------------- cairo

void CairoPolygon(cairo_t* cr, const std::vector<int32_t>& p) {
  cairo_move_to(cr, p[0], p[1]);
  for (size_t i = 2; i < p.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
  cairo_close_path(cr);
}

void CairoArc(cairo_t* cr, const int32_t* a, int kind) {
  const double cx = (a[0] + a[2]) / 2.0, cy = (a[1] + a[3]) / 2.0, rx = (a[2] - a[0]) / 2.0,
               ry = (a[3] - a[1]) / 2.0;
  cairo_new_sub_path(cr);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  if (kind == 0) {
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  } else {
    const double s = std::atan2((a[5] - cy) / ry, (a[4] - cx) / rx), e = std::atan2((a[7] - cy) / ry, (a[6] - cx) / rx);
    cairo_arc_negative(cr, 0, 0, 1, s, e);
  }
  cairo_restore(cr);
  if (kind == 1) cairo_line_to(cr, cx, cy);
  cairo_close_path(cr);
}

void RunCairo(cairo_surface_t* surf, const Scene& s) {
  cairo_t* cr = zvbench::CairoPageStart(surf);
  for (const Op& op : s.ops) {
    switch (op.kind) {
      case Op::kPolygons:
        for (const auto& p : op.polys) CairoPolygon(cr, p);
        break;
      case Op::kEllipse: CairoArc(cr, op.box, 0); break;
      case Op::kPie: CairoArc(cr, op.box, 1); break;
      case Op::kChord: CairoArc(cr, op.box, 2); break;
      case Op::kClipPolygon:
        cairo_reset_clip(cr);
        for (const auto& p : op.polys) CairoPolygon(cr, p);
        cairo_set_fill_rule(cr, op.rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        continue;
      case Op::kClipRect:
        cairo_reset_clip(cr);
        cairo_rectangle(cr, op.box[0], op.box[1], op.box[2], op.box[3]);
        cairo_clip(cr);
        continue;
      case Op::kClearClip: cairo_reset_clip(cr); continue;
    }
    cairo_set_source_rgb(cr, (op.color & 0xFF) / 255.0, ((op.color >> 8) & 0xFF) / 255.0,
                         ((op.color >> 16) & 0xFF) / 255.0);
    cairo_set_fill_rule(cr, op.rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surf);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::vector<Scene> scenes = MakeScenes();
  zvbench::CountedPage page;
  ImmdEngine* e = zvbench::CreatePageEngine("fill_cairo", zvbench::CountedOutput, &page);
  if (!e) return 1;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  double sumOurs = 0, sumTheirs = 0;
  for (const Scene& s : scenes) {
    // Both must paint the same pixels: compare the counts once, untimed (they
    // differ only where a sample point lies on an outline and where curves
    // are flattened to within different tolerances).
    page.count = true;
    page.painted = 0;
    RunEngine(e, s);
    page.count = false;
    RunCairo(surf, s);
    const uint64_t theirPainted = zvbench::CairoPainted(surf);
    const double diff = static_cast<double>(page.painted > theirPainted ? page.painted - theirPainted
                                                                          : theirPainted - page.painted);
    std::printf("%-40s painted pixels: ours %llu, cairo %llu (%.3f%% apart)\n", s.name.c_str(),
                static_cast<unsigned long long>(page.painted), static_cast<unsigned long long>(theirPainted),
                100.0 * diff / static_cast<double>(theirPainted ? theirPainted : 1));
    const zvbench::RoundRatios r =
        zvbench::AlternateRatios([&] { RunEngine(e, s); }, [&] { RunCairo(surf, s); }, runs);
    sumOurs += r.ours;
    sumTheirs += r.theirs;
    std::printf("%-40s ours %8.2f ms, cairo %8.2f ms, ratio cairo/ours %.2f (%.2f-%.2f)\n", s.name.c_str(), r.ours,
                r.theirs, r.median, r.low, r.high);
  }
  std::printf("%-40s ours %8.2f ms, cairo %8.2f ms, ratio cairo/ours %.2f\n", "all scenes (A4, 600 dpi)", sumOurs,
              sumTheirs, sumTheirs / sumOurs);
  // A fully covered page (one rectangle over the whole page) against the
  // physical floor: one memset of the same bands into a band-sized buffer.
  {
    Scene full{"fully covered page", {}};
    full.ops.push_back({Op::kPolygons, {{-10, -10, kWidth + 10, -10, kWidth + 10, kHeight + 10, -10, kHeight + 10}}, {}, 0,
                        0x336699});
    const size_t rowBytes = static_cast<size_t>((kWidth * 4 + 7) & ~7);
    std::vector<uint8_t> band(rowBytes * kBand);
    uint64_t sink = 0;
    const auto [ours, floor] = zvbench::AlternateMedians(
        [&] { RunEngine(e, full); },
        [&] {
          for (int b = 0; b * kBand < kHeight; ++b) {
            std::memset(band.data(), 0x33 + (b & 1), band.size());
            sink += band[static_cast<size_t>(b) % band.size()];
          }
        },
        runs);
    std::printf("%-40s ours %8.2f ms, memset of the bands %8.2f ms, ratio ours/memset %.2f%s\n", full.name.c_str(), ours,
                floor, ours / floor, sink ? "" : " ");
  }
  cairo_surface_destroy(surf);
  immd::IMMDEnd(e);
  return page.check == 0 ? 1 : 0;
}
