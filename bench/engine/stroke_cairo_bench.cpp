// Stroking paths on a 600-dpi A4 page: the engine (outlines, joins, caps,
// dashes and curves through the scan converter, band lists and the band
// renderer's kernels, driven through the IMMD calls) against cairo with
// CAIRO_ANTIALIAS_NONE stroking the same paths with the same pens into a
// page-sized image. The engine's time includes running its band lists into
// 32-bit band bitmaps and handing them to the output callback.
// Before timing, every band of the engine's page is compared with cairo's
// image pixel by pixel (painted or not), as the stroke reference test does:
// the two pen models differ along the outlines (sample ties, thin-line
// ribbons and corners, round pens and curves flattened to one pixel, cairo's
// extra samples at the inside of turns), so a pixel on which they disagree
// is allowed when it lies on the boundary of both pages (painted and
// unpainted pixels within two pixels of it on each). Any other differing
// pixel is counted and printed; the dense random scenes keep a few in ten
// thousand of them (cairo's samples at the inside of turns reach up to three
// pixels from the crossing of the inner edges, and miter joins meet at
// different sample ties), and a scene with more than one in a thousand
// painted pixels fails the benchmark.
// Prints the medians of alternating rounds for each scene and the ratio
// cairo / ours (above 1: we are faster).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "bench/engine/engine_page.h"
#include "engine/core/immd.h"

namespace {

// The page of the fill benchmarks.
using zvbench::fills::kBand;
using zvbench::fills::kHeight;
using zvbench::fills::kWidth;
// The distance from the boundary within which the pen models may differ, and
// the share of faults (differing pixels away from it) allowed.
constexpr int kEdge = 2;
constexpr double kMaxFaults = 1e-3;

// Painted and unpainted pixels both within distance d (Chebyshev) of (x, y).
bool AtEdge(const std::vector<uint8_t>& m, int x, int y, int d) {
  bool in = false, out = false;
  for (int j = y - d; j <= y + d; ++j)
    for (int i = x - d; i <= x + d; ++i) {
      const bool v = (i >= 0 && i < kWidth && j >= 0 && j < kHeight) ? m[static_cast<size_t>(j) * kWidth + i] != 0 : false;
      (v ? in : out) = true;
    }
  return in && out;
}

// One stroked path: a polyline (or a chain of cubics) and its pen.
struct Stroke {
  std::vector<int32_t> pts;  // x, y pairs; with curves: start, then 3 points per cubic
  bool curves = false;
  bool closed = false;
  int32_t width = 1;
  int cap = 0, join = 2;
  std::vector<int32_t> dash;
  uint32_t offset = 0;
  uint32_t color = 0;
};

struct Scene {
  std::string name;
  std::vector<Stroke> strokes;
};

std::vector<Scene> MakeScenes() {
  std::mt19937 rng(11);
  auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  auto pt = [&](std::vector<int32_t>& v, double x, double y) {
    v.push_back(static_cast<int32_t>(std::lround(x)));
    v.push_back(static_cast<int32_t>(std::lround(y)));
  };
  auto color = [&]() { return static_cast<uint32_t>(rng() & 0xFFFFFF) | 0x101010u; };
  std::vector<Scene> scenes;

  Scene thin{"thin lines (5000, width 1)", {}};
  for (int i = 0; i < 5000; ++i) {
    Stroke s;
    const double x = uni(0, kWidth), y = uni(0, kHeight), len = uni(20, 1500), a = uni(0, 2 * M_PI);
    pt(s.pts, x, y);
    pt(s.pts, x + len * std::cos(a), y + len * std::sin(a));
    s.color = color();
    thin.strokes.push_back(s);
  }
  scenes.push_back(thin);

  auto polylines = [&](const std::string& name, int count, double wlo, double whi, int join, int cap) {
    Scene sc{name, {}};
    for (int i = 0; i < count; ++i) {
      Stroke s;
      double x = uni(200, kWidth - 200), y = uni(200, kHeight - 200);
      const int n = 3 + static_cast<int>(rng() % 8);
      for (int k = 0; k < n; ++k) {
        pt(s.pts, x, y);
        x = std::clamp(x + uni(-400, 400), 0.0, kWidth - 1.0);
        y = std::clamp(y + uni(-400, 400), 0.0, kHeight - 1.0);
      }
      s.width = static_cast<int32_t>(uni(wlo, whi));
      s.join = join < 0 ? static_cast<int>(rng() % 4) : join;
      s.cap = cap < 0 ? static_cast<int>(rng() % 3) : cap;
      s.closed = i % 4 == 0;
      s.color = color();
      sc.strokes.push_back(s);
    }
    return sc;
  };
  scenes.push_back(polylines("polylines width 3-12, miter, flat", 1500, 3, 12, 2, 0));
  scenes.push_back(polylines("polylines width 10-60, round, round", 800, 10, 60, 3, 1));
  scenes.push_back(polylines("polylines width 4-40, any join and cap", 1500, 4, 40, -1, -1));

  Scene dashed = polylines("dashed polylines width 2-16", 1200, 2, 16, -1, -1);
  for (Stroke& s : dashed.strokes) {
    const int n = 2 + static_cast<int>(rng() % 3);
    for (int k = 0; k < n; ++k) s.dash.push_back(static_cast<int32_t>(uni(4, 60)));
    s.offset = static_cast<uint32_t>(uni(0, 50));
  }
  scenes.push_back(dashed);

  Scene curves{"cubic curves width 1-30", {}};
  for (int i = 0; i < 1500; ++i) {
    Stroke s;
    s.curves = true;
    double x = uni(300, kWidth - 300), y = uni(300, kHeight - 300);
    pt(s.pts, x, y);
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 3; ++j) pt(s.pts, x + uni(-500, 500), y + uni(-500, 500));
    s.width = static_cast<int32_t>(uni(1, 30));
    s.join = 3;
    s.cap = static_cast<int>(rng() % 3);
    if (i % 3 == 0) s.dash = {static_cast<int32_t>(uni(10, 40)), static_cast<int32_t>(uni(5, 30))};
    s.color = color();
    curves.strokes.push_back(s);
  }
  scenes.push_back(curves);
  return scenes;
}

struct EnginePage {
  uint64_t check = 0;
  bool capture = false;          // keep the painted pixels of every band (not timed)
  std::vector<uint8_t> painted;  // kWidth * kHeight, 1 where painted
  uint64_t hash = 0;             // of every pixel of the page while capturing
};

int32_t Output(uint16_t, uint16_t band, void* bits, uint32_t len, void* user, int32_t*) {
  auto* page = static_cast<EnginePage*>(user);
  const auto* px = static_cast<const uint32_t*>(bits);
  page->check += px[(band * 7919u) % (len / 4)] & 0xFFFFFF;
  if (page->capture) {
    page->hash = zvbench::HashBand(page->hash, px, len);
    const uint32_t rowWords = ((kWidth * 4 + 7) & ~7) / 4;
    const uint32_t rows = len / 4 / rowWords;
    for (uint32_t r = 0; r < rows; ++r) {
      const int y = band * kBand + static_cast<int>(r);
      if (y >= kHeight) break;
      for (int x = 0; x < kWidth; ++x)
        page->painted[static_cast<size_t>(y) * kWidth + x] = (px[r * rowWords + x] & 0xFFFFFF) != 0xFFFFFF;
    }
  }
  return 0;
}

void RunEngine(ImmdEngine* e, const Scene& sc) {
  immd::IMMDNewPage(9, e);
  const int32_t m[6] = {1, 0, 0, 1, 0, 0};
  immd::IMMDSetMatrix(m, e);
  immd::IMMDSetLogicalFunc(0xF0, e);
  for (const Stroke& s : sc.strokes) {
    immd::IMMDSetColor(&s.color, 0, e);
    immd::IMMDSetLineWidth(s.width, e);
    immd::IMMDSetLineCap(static_cast<uint16_t>(s.cap), e);
    immd::IMMDSetLineJoin(static_cast<uint16_t>(s.join), e);
    immd::IMMDSetLineDash(s.dash.data(), static_cast<uint32_t>(s.dash.size()), s.offset, e);
    immd::IMMDMoveTo(s.pts[0], s.pts[1], e);
    if (s.curves) {
      immd::IMMDGroupBezier3To(s.pts.data() + 2, static_cast<uint32_t>(s.pts.size() / 2 - 1), e);
    } else {
      immd::IMMDLinesTo(s.pts.data() + 2, static_cast<uint32_t>(s.pts.size() / 2 - 1), e);
    }
    if (s.closed) immd::IMMDClosePath(e);
    immd::IMMDStroke(e);
  }
  immd::IMMDClosePage(e);
}

void RunCairo(cairo_surface_t* surf, const Scene& sc) {
  cairo_t* cr = zvbench::CairoPageStart(surf);
  static const cairo_line_cap_t caps[3] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  static const cairo_line_join_t joins[4] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER,
                                             CAIRO_LINE_JOIN_ROUND};
  for (const Stroke& s : sc.strokes) {
    cairo_move_to(cr, s.pts[0], s.pts[1]);
    if (s.curves) {
      for (size_t i = 2; i + 5 < s.pts.size(); i += 6)
        cairo_curve_to(cr, s.pts[i], s.pts[i + 1], s.pts[i + 2], s.pts[i + 3], s.pts[i + 4], s.pts[i + 5]);
    } else {
      for (size_t i = 2; i < s.pts.size(); i += 2) cairo_line_to(cr, s.pts[i], s.pts[i + 1]);
    }
    if (s.closed) cairo_close_path(cr);
    cairo_set_line_width(cr, std::max(1, s.width));
    cairo_set_line_cap(cr, caps[s.cap]);
    cairo_set_line_join(cr, joins[s.join]);
    std::vector<double> d(s.dash.begin(), s.dash.end());
    if (d.size() % 2) d.push_back(0);
    cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), s.offset);
    cairo_set_source_rgb(cr, (s.color & 0xFF) / 255.0, ((s.color >> 8) & 0xFF) / 255.0,
                         ((s.color >> 16) & 0xFF) / 255.0);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surf);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::vector<Scene> scenes = MakeScenes();
  EnginePage page;
  ImmdEngine* e = zvbench::CreatePageEngine("stroke_cairo", Output, &page);
  if (!e) return 1;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  double sumOurs = 0, sumTheirs = 0;
  bool mismatch = false;
  page.painted.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  std::vector<uint8_t> theirMask(page.painted.size());
  const char* only = argc > 2 ? argv[2] : nullptr;  // a part of a scene's name: that scene alone
  for (const Scene& s : scenes) {
    if (only && s.name.find(only) == std::string::npos) continue;
    // Every pixel of both pages, untimed.
    page.capture = true;
    page.hash = 0;
    RunEngine(e, s);
    page.capture = false;
    RunCairo(surf, s);
    uint64_t ourPainted = 0, theirPainted = 0, differing = 0, faults = 0;
    const unsigned char* data = cairo_image_surface_get_data(surf);
    const int stride = cairo_image_surface_get_stride(surf);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      uint8_t* m = theirMask.data() + static_cast<size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) m[x] = (row[x] & 0xFFFFFF) != 0xFFFFFF;
    }
    for (int y = 0; y < kHeight; ++y) {
      const size_t at = static_cast<size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t o = page.painted[at + x], t = theirMask[at + x];
        ourPainted += o;
        theirPainted += t;
        if (o == t) continue;
        ++differing;
        if (!(AtEdge(page.painted, x, y, kEdge) && AtEdge(theirMask, x, y, kEdge))) ++faults;
      }
    }
    const double painted = static_cast<double>(std::max(ourPainted, theirPainted) | 1);
    std::printf("%-42s painted pixels: ours %llu, cairo %llu; %.3f%% differ on the outlines, %llu elsewhere; "
                "our page %016llx\n",
                s.name.c_str(), static_cast<unsigned long long>(ourPainted),
                static_cast<unsigned long long>(theirPainted), 100.0 * static_cast<double>(differing) / painted,
                static_cast<unsigned long long>(faults), static_cast<unsigned long long>(page.hash));
    if (static_cast<double>(faults) > kMaxFaults * painted) {
      std::fprintf(stderr, "stroke_cairo: %s: the pages differ beyond the pen models' differences\n", s.name.c_str());
      mismatch = true;
    }
    const zvbench::RoundRatios r =
        zvbench::AlternateRatios([&] { RunEngine(e, s); }, [&] { RunCairo(surf, s); }, runs);
    sumOurs += r.ours;
    sumTheirs += r.theirs;
    std::printf("%-42s ours %8.2f ms, cairo %8.2f ms, ratio cairo/ours %.2f (%.2f-%.2f)\n", s.name.c_str(), r.ours,
                r.theirs, r.median, r.low, r.high);
  }
  std::printf("%-42s ours %8.2f ms, cairo %8.2f ms, ratio cairo/ours %.2f\n", "all scenes (A4, 600 dpi)", sumOurs,
              sumTheirs, sumTheirs / sumOurs);
  cairo_surface_destroy(surf);
  immd::IMMDEnd(e);
  return page.check == 0 || mismatch ? 1 : 0;
}
