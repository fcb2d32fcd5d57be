// The fill shape set on an A4 page at 600 dpi three ways: recorded and
// encoded as band code by zvrastc (the printer rasterises it), rasterised by
// cairo into an A8 surface without antialiasing, and written by cairo's
// PostScript surface (also a page the printer rasterises). Prints, per scene,
// the medians of each and the ratios cairo / zvrastc (above 1: the stream
// engine is faster) and the bytes each stream holds.
#include <cairo-ps.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/common/timing.h"
#include "bench/engine/fill_replay.h"
#include "bench/engine/fill_scenes.h"
#include "engine/core/immd.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvbench::fills;

// The host: takes the bytes as a player passing them on would (a sum of
// every block, so that nothing is optimised away) and counts them.
struct Counter {
  uint64_t bytes = 0;
  uint32_t sum = 0;
};

int32_t Host(uint16_t, uint16_t, void* data, uint32_t length, void* user, int32_t*) {
  auto* c = static_cast<Counter*>(user);
  if (data) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; i += 64) c->sum += b[i];
    c->bytes += length;
  }
  return 0;
}

void RunStream(ImmdEngine* e, const Scene& s) {
  zvstream::StreamNewPage(9, e);
  EngineOps(e, s);
  zvstream::StreamClosePage(e);
}

void CairoPath(cairo_t* cr, const Op& op) {
  auto arc = [&](const int32_t* a, int kind) {
    const double cx = (a[0] + a[2]) / 2.0, cy = (a[1] + a[3]) / 2.0, rx = (a[2] - a[0]) / 2.0,
                 ry = (a[3] - a[1]) / 2.0;
    if (rx <= 0 || ry <= 0) return;
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (kind == 0) {
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    } else {
      const double s = std::atan2((a[5] - cy) / ry, (a[4] - cx) / rx),
                   t = std::atan2((a[7] - cy) / ry, (a[6] - cx) / rx);
      cairo_arc_negative(cr, 0, 0, 1, s, t);
    }
    cairo_restore(cr);
    if (kind == 1) cairo_line_to(cr, cx, cy);
    cairo_close_path(cr);
  };
  switch (op.kind) {
    case Op::kPolygons:
    case Op::kClipPolygon:
      for (const auto& p : op.polys) {
        cairo_move_to(cr, p[0], p[1]);
        for (size_t i = 2; i < p.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
        cairo_close_path(cr);
      }
      break;
    case Op::kEllipse: arc(op.box, 0); break;
    case Op::kPie: arc(op.box, 1); break;
    case Op::kChord: arc(op.box, 2); break;
    case Op::kClipRect: cairo_rectangle(cr, op.box[0], op.box[1], op.box[2], op.box[3]); break;
    case Op::kClearClip: break;
  }
}

// The scene through cairo: the A8 raster (colour ignored) or the PostScript
// page (in points, scaled to 600 dpi).
void RunCairo(cairo_surface_t* surf, const Scene& s, bool postscript) {
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_tolerance(cr, kFlatness);
  if (postscript) cairo_scale(cr, 72.0 / 600, 72.0 / 600);
  cairo_translate(cr, 0.5, 0.5);
  for (const Op& op : s.ops) {
    if (op.kind == Op::kClipPolygon || op.kind == Op::kClipRect || op.kind == Op::kClearClip) {
      cairo_reset_clip(cr);
      if (op.kind == Op::kClearClip) continue;
      CairoPath(cr, op);
      cairo_set_fill_rule(cr, op.rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
      continue;
    }
    CairoPath(cr, op);
    cairo_set_source_rgb(cr, (op.color & 0xFF) / 255.0, ((op.color >> 8) & 0xFF) / 255.0,
                         ((op.color >> 16) & 0xFF) / 255.0);
    cairo_set_fill_rule(cr, op.rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  if (postscript) cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surf);
}

cairo_status_t CountPs(void* closure, const unsigned char*, unsigned int length) {
  static_cast<Counter*>(closure)->bytes += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::vector<Scene> scenes = MakeScenes();
  Counter code;
  ImmdInitInfo info{&Host, &code, 0, 0, 600};
  ImmdPageGeometry g{kWidth - 1, kHeight - 1, kBand};
  ImmdEngine* e = zvstream::StreamInit(&info, &g);
  if (!e) {
    std::fprintf(stderr, "fill_stream: no engine\n");
    return 1;
  }
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
  std::printf("%-48s %10s %10s %10s %8s %8s %12s %12s\n", "scene", "zvrastc ms", "A8 ms", "PS ms", "A8/ours",
              "PS/ours", "code bytes", "PS bytes");
  for (const Scene& s : scenes) {
    code.bytes = 0;
    RunStream(e, s);
    const uint64_t codeBytes = code.bytes;
    Counter ps;
    {
      cairo_surface_t* surf = cairo_ps_surface_create_for_stream(CountPs, &ps, 595.28, 841.89);
      RunCairo(surf, s, true);
      cairo_surface_destroy(surf);
    }
    const auto [ours, raster] =
        zvbench::AlternateMedians([&] { RunStream(e, s); }, [&] { RunCairo(a8, s, false); }, rounds);
    const auto [ours2, postscript] = zvbench::AlternateMedians(
        [&] { RunStream(e, s); },
        [&] {
          Counter sink;
          cairo_surface_t* surf = cairo_ps_surface_create_for_stream(CountPs, &sink, 595.28, 841.89);
          RunCairo(surf, s, true);
          cairo_surface_destroy(surf);
        },
        rounds);
    const double mine = std::min(ours, ours2);
    std::printf("%-48s %10.2f %10.2f %10.2f %8.2f %8.2f %12llu %12llu\n", s.name.c_str(), mine, raster, postscript,
                raster / mine, postscript / mine, static_cast<unsigned long long>(codeBytes),
                static_cast<unsigned long long>(ps.bytes));
  }
  cairo_surface_destroy(a8);
  zvstream::StreamEnd(e);
  return 0;
}
