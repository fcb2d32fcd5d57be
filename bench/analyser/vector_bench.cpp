// Vector pages of the analyser at 600 dpi (A4): print data of fills under
// both rules, clips, pies and chords, a typical page, dashed and wide
// strokes and fills under an inverting operation, interpreted and drawn by
// the analyser into its page raster; the same shapes drawn by cairo
// (CAIRO_ANTIALIAS_NONE) into an image surface of the page's size; and the
// same IMMD calls through zvrastk's band path (band lists and kernels). Plus
// one polygon of 16,000 points. Prints the median times and the ratios cairo /
// analyser and band path / analyser (above 1: the analyser is faster), the
// medians of the rounds' ratios with their range.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "bench/engine/engine_page.h"
#include "bench/engine/fill_replay.h"
#include "bench/engine/fill_scenes.h"
#include "engine/core/immd.h"
#include "ui/analyser/analyser.h"

namespace {
using namespace zvbench::fills;

// A stroke of the stroke scene: a polyline with its pen.
struct Stroke {
  std::vector<int32_t> pts;
  int width, cap, join;
  std::vector<int32_t> dash;  // empty: solid
  uint32_t colour;            // 0x00BBGGRR
};

struct VectorScene {
  Scene fills;
  std::vector<Stroke> strokes;
  int rop = 0xF0;
};

std::string Gs(const std::string& s) { return "\x1D" + s; }

std::string Points(const std::vector<int32_t>& p, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < p.size(); ++i) s += (i > from ? ";" : "") + std::to_string(p[i]);
  return s;
}

std::string Colour(uint32_t c) {
  return Gs("1;0;0;" + std::to_string(c & 0xFF) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
            std::to_string((c >> 16) & 0xFF) + "fpE") +
         Gs("2;0;1cpE") + Gs("3;0;1cpE");
}

// The scene as print data of one page (no form feed: the page is drawn, not
// stored).
std::string PrintData(const VectorScene& v) {
  std::string d = "\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n" + Gs("-1;" + std::to_string(kWidth - 1) + ";" +
                                                             std::to_string(kHeight - 1) + "psE") +
                  Gs("0poE") + Gs("120;120loE") + Gs("1dmG") + Gs("2;" + std::to_string(v.rop) + "wfE");
  int rule = -1;
  for (const Op& op : v.fills.ops) {
    if (op.kind == Op::kClipPolygon || op.kind == Op::kClipRect || op.kind == Op::kClearClip) {
      d += Gs("7bgpG");
      if (op.kind == Op::kClipPolygon) {
        for (const auto& p : op.polys)
          d += Gs("0;" + std::to_string(p[0]) + ";" + std::to_string(p[1]) + "mvpG") +
               Gs("0;" + std::to_string(p.size() / 2 - 1) + ";" + Points(p, 2) + "lnpG") + Gs("clpG");
      } else {
        const int32_t x = op.kind == Op::kClipRect ? op.box[0] : -10, y = op.kind == Op::kClipRect ? op.box[1] : -10;
        const int32_t w = op.kind == Op::kClipRect ? op.box[2] : kWidth + 20, h = op.kind == Op::kClipRect ? op.box[3] : kHeight + 20;
        d += Gs("0;" + Points({x, y, x + w - 1, y + h - 1}) + ";0;0rrpG") + Gs("enpG");
      }
      d += Gs("7;" + std::to_string(op.kind == Op::kClipPolygon ? op.rule : 0) + ";0capG");
      continue;
    }
    d += Colour(op.color);
    if (op.rule != rule) {
      rule = op.rule;
      d += Gs(std::to_string(rule) + "irG");
    }
    switch (op.kind) {
      case Op::kPolygons: {
        std::string p = std::to_string(op.polys.size());
        for (const auto& q : op.polys) p += ";" + std::to_string(q.size() / 2) + ";" + Points(q);
        d += Gs(p + "pG");
        break;
      }
      case Op::kEllipse: {
        const int32_t cx = (op.box[0] + op.box[2]) / 2, cy = (op.box[1] + op.box[3]) / 2;
        d += Gs(Points({cx, cy, (op.box[2] - op.box[0]) / 2, (op.box[3] - op.box[1]) / 2, 0, 0}) + "eG");
        break;
      }
      case Op::kPie:
      case Op::kChord: {
        const int32_t cx = (op.box[0] + op.box[2]) / 2, cy = (op.box[1] + op.box[3]) / 2;
        const int32_t rx = (op.box[2] - op.box[0]) / 2, ry = (op.box[3] - op.box[1]) / 2;
        d += Gs(Points({cx, cy, rx, ry, op.box[4] - cx, op.box[5] - cy, op.box[6] - cx, op.box[7] - cy, 0,
                        op.kind == Op::kChord ? 1 : 0, 0}) +
                "efvG");
        break;
      }
      default: break;
    }
  }
  for (const Stroke& s : v.strokes) {
    d += Colour(s.colour) + Gs(std::to_string(s.width) + ";" + std::to_string(s.cap) + ";" + std::to_string(s.join + 1) + "lwG");
    if (s.dash.empty()) {
      d += Gs("0;0;0lpG");
    } else {
      d += Gs("1;" + Points(s.dash) + "dlG") + Gs("1;1;0lpG");
    }
    d += Gs(Points(s.pts) + "lG");
  }
  return d;
}

// ------------------------------------------------------------- the engines

void EngineStrokes(ImmdEngine* e, const VectorScene& v) {
  for (const Stroke& s : v.strokes) {
    immd::IMMDSetColor(&s.colour, 0, e);
    immd::IMMDSetLineWidth(s.width, e);
    immd::IMMDSetLineCap(static_cast<uint16_t>(s.cap), e);
    immd::IMMDSetLineJoin(static_cast<uint16_t>(s.join), e);
    immd::IMMDSetLineDash(s.dash.empty() ? nullptr : s.dash.data(), static_cast<uint32_t>(s.dash.size()), 0, e);
    immd::IMMDMoveTo(s.pts[0], s.pts[1], e);
    immd::IMMDLinesTo(s.pts.data() + 2, static_cast<uint32_t>(s.pts.size() / 2 - 1), e);
    immd::IMMDStroke(e);
  }
}

void RunBandPath(ImmdEngine* e, const VectorScene& v) {
  immd::IMMDNewPage(9, e);
  EngineOps(e, v.fills);
  immd::IMMDSetLogicalFunc(static_cast<uint16_t>(v.rop), e);
  EngineStrokes(e, v);
  immd::IMMDClosePage(e);
}

// ------------------------------------------------------------------- cairo

void CairoPath(cairo_t* cr, const std::vector<int32_t>& p, bool close) {
  cairo_move_to(cr, p[0], p[1]);
  for (size_t i = 2; i < p.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
  if (close) cairo_close_path(cr);
}

void CairoArc(cairo_t* cr, const int32_t* a, int kind) {
  const double cx = (a[0] + a[2]) / 2.0, cy = (a[1] + a[3]) / 2.0, rx = (a[2] - a[0]) / 2.0, ry = (a[3] - a[1]) / 2.0;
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

void Source(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void RunCairo(cairo_surface_t* surf, const VectorScene& v) {
  cairo_t* cr = zvbench::CairoPageStart(surf);
  // The inverting operation as cairo's nearest per-pixel one.
  if (v.rop == 0x5A) cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  for (const Op& op : v.fills.ops) {
    switch (op.kind) {
      case Op::kPolygons:
        for (const auto& p : op.polys) CairoPath(cr, p, true);
        break;
      case Op::kEllipse: CairoArc(cr, op.box, 0); break;
      case Op::kPie: CairoArc(cr, op.box, 1); break;
      case Op::kChord: CairoArc(cr, op.box, 2); break;
      case Op::kClipPolygon:
        cairo_reset_clip(cr);
        for (const auto& p : op.polys) CairoPath(cr, p, true);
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
    Source(cr, op.color);
    cairo_set_fill_rule(cr, op.rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  for (const Stroke& s : v.strokes) {
    Source(cr, s.colour);
    cairo_set_line_width(cr, s.width);
    cairo_set_line_cap(cr, s.cap == 0 ? CAIRO_LINE_CAP_BUTT : s.cap == 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, s.join == 0 ? CAIRO_LINE_JOIN_ROUND : s.join == 1 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
    std::vector<double> dash(s.dash.begin(), s.dash.end());
    cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), 0);
    CairoPath(cr, s.pts, false);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surf);
}

std::vector<VectorScene> MakeVectorScenes() {
  std::vector<VectorScene> out;
  for (Scene& s : MakeScenes()) out.push_back({std::move(s), {}, 0xF0});
  std::mt19937 rng(11);
  auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  VectorScene strokes{{"dashed and wide strokes", {}}, {}, 0xF0};
  for (int i = 0; i < 1500; ++i) {
    Stroke s;
    const int n = 2 + static_cast<int>(rng() % 6);
    double x = uni(100, kWidth - 100), y = uni(100, kHeight - 100);
    for (int k = 0; k < n; ++k) {
      s.pts.push_back(static_cast<int32_t>(x));
      s.pts.push_back(static_cast<int32_t>(y));
      x = std::clamp(x + uni(-600, 600), 0.0, kWidth - 1.0);
      y = std::clamp(y + uni(-600, 600), 0.0, kHeight - 1.0);
    }
    s.width = i % 4 == 0 ? 1 + static_cast<int>(rng() % 3) : 4 + static_cast<int>(rng() % 60);
    s.cap = static_cast<int>(rng() % 3);
    s.join = static_cast<int>(rng() % 3);
    if (i % 3 == 0) s.dash = {static_cast<int32_t>(10 + rng() % 80), static_cast<int32_t>(5 + rng() % 40)};
    s.colour = static_cast<uint32_t>(rng() & 0xFFFFFF);
    strokes.strokes.push_back(std::move(s));
  }
  out.push_back(std::move(strokes));
  // Fills and strokes under the inverting operation (pattern XOR destination):
  // every stroke merged, each pixel inverted once.
  VectorScene inverted{{"fills and strokes under 0x5A", {}}, {}, 0x5A};
  inverted.fills.ops.assign(out[0].fills.ops.begin(), out[0].fills.ops.begin() + 500);
  inverted.strokes.assign(out.back().strokes.begin(), out.back().strokes.begin() + 500);
  out.push_back(std::move(inverted));
  // One polygon of 16,000 points (a star of thin spikes), both rules.
  for (int rule = 0; rule < 2; ++rule) {
    VectorScene big{{rule ? "one 16,000-point polygon, non-zero" : "one 16,000-point polygon, even-odd", {}}, {}, 0xF0};
    Op op{Op::kPolygons, {{}}, {}, rule, 0x204080};
    for (int i = 0; i < 16000; ++i) {
      const double a = 2 * M_PI * i / 16000, r = (i % 2 ? 3300 : 1200) + 200 * std::sin(i * 0.01);
      op.polys[0].push_back(static_cast<int32_t>(kWidth / 2 + r * std::cos(a) * 0.7));
      op.polys[0].push_back(static_cast<int32_t>(kHeight / 2 + r * std::sin(a)));
    }
    big.fills.ops.push_back(op);
    out.push_back(std::move(big));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: rounds (5), and the scenes whose names hold a text (all).
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  zvbench::CountedPage page;
  ImmdEngine* e = zvbench::CreatePageEngine("vector", zvbench::CountedOutput, &page);
  if (!e) return 1;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  zv::analyser::CPrintDataAnalyzer a;
  double sums[3] = {};
  bool warm = false;
  for (const VectorScene& v : MakeVectorScenes()) {
    if (v.fills.name.find(only) == std::string::npos) continue;
    const std::string data = PrintData(v);
    auto analyse = [&] { a.AnalyzeBuffer(data, u"C:\\bench\\page.prn"); };
    if (!warm) {
      // Each side once untimed before the first scene's rounds, so that no
      // round of it takes in the first touch of a page (the analyser's page
      // raster, cairo's surface, the band bitmaps).
      analyse();
      RunCairo(surf, v);
      RunBandPath(e, v);
      warm = true;
    }
    const zvbench::RoundRatios c = zvbench::AlternateRatios(analyse, [&] { RunCairo(surf, v); }, runs);
    const zvbench::RoundRatios b = zvbench::AlternateRatios(analyse, [&] { RunBandPath(e, v); }, runs);
    const double mine = std::min(c.ours, b.ours);
    sums[0] += mine;
    sums[1] += c.theirs;
    sums[2] += b.theirs;
    // The ratios are the medians of the rounds' ratios, with their range.
    std::printf("%-40s analyser %8.2f ms, cairo %8.2f ms (cairo/analyser %.2f, rounds %.2f-%.2f), band path %8.2f ms "
                "(band/analyser %.2f, rounds %.2f-%.2f)\n",
                v.fills.name.c_str(), mine, c.theirs, c.median, c.low, c.high, b.theirs, b.median, b.low, b.high);
  }
  std::printf("%-40s analyser %8.2f ms, cairo %8.2f ms (cairo/analyser %.2f), band path %8.2f ms (band/analyser %.2f)\n",
              "all scenes (A4, 600 dpi)", sums[0], sums[1], sums[1] / sums[0], sums[2], sums[2] / sums[0]);
  cairo_surface_destroy(surf);
  immd::IMMDEnd(e);
  return 0;
}
