// The monochrome engine's painters and its dense-page pipeline, side by side
// with public libraries doing the same work:
// 1. span sets, row runs, column runs, rectangle sets and masked source rows
//    painted into 600-dpi one-bit bands under ROPs 0x00, 0xFF, 0xF0, 0xCC
//    (sources), 0xEE, 0x5A and a general code, with and without tiles, against
//    Leptonica's pixRasterop on 1-bpp images (a tile is a pre-tiled source
//    image there; the general code has no single rasterop and is timed
//    against its nearest one, src AND dst);
// 2. a dense A4 page at 600 dpi (the fill benchmarks' stars and ellipses in
//    five greys) through the list path and through the fallback (no printer
//    memory: lists executed, bands coded with the band raster code), against
//    cairo filling the same shapes into an A1 surface without antialiasing
//    plus JBIG-KIT coding its 64-row stripes.
// Prints milliseconds (best of N runs) and the ratios.
#include <cairo.h>
#include <leptonica/allheaders.h>

extern "C" {
#include <jbig.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "bench/engine/fill_scenes.h"
#include "engine/core/immd.h"
#include "engine/core/rop.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/raster_paint.h"
#include "engine/mono/rop_polarity.h"

using namespace zvmono;
using zvbench::Best;

namespace {

constexpr int kW = 4960, kRows = 64, kRowBytes = kW / 8;

struct Shapes {
  std::vector<SpanSetEntry> spans;
  std::vector<RunListEntry> runs;
  std::vector<ColumnRun> columns;
  std::vector<RectSetEntry> rects;
  std::vector<uint8_t> source;  // kRows rows of kRowBytes
};

Shapes MakeShapes() {
  std::mt19937 g(5);
  Shapes s;
  for (int i = 0; i < 64; ++i) {
    const uint16_t x0 = static_cast<uint16_t>(g() % (kW - 2000));
    s.spans.push_back({x0, static_cast<uint16_t>(x0 + 100 + g() % 1800), static_cast<uint8_t>(g() % kRows)});
    s.runs.push_back({x0, static_cast<uint16_t>(x0 + 100 + g() % 1800)});
    s.columns.push_back({static_cast<uint8_t>(g() % 32), static_cast<uint8_t>(1 + g() % 32), static_cast<uint16_t>(g() % kW)});
    const uint8_t y0 = static_cast<uint8_t>(g() % 48);
    s.rects.push_back({x0, static_cast<uint16_t>(x0 + 50 + g() % 900), y0, static_cast<uint8_t>(y0 + g() % 16)});
  }
  s.source.resize(static_cast<size_t>(kRows) * kRowBytes);
  for (auto& b : s.source) b = static_cast<uint8_t>(g());
  return s;
}

// Leptonica's operation closest to an ink-polarity code (1 = ink on both
// sides: Leptonica's 1-bpp images are ink-is-1 too).
int LeptOp(uint8_t code) {
  switch (code) {
    case 0x00: return PIX_CLR;
    case 0xFF: return PIX_SET;
    case 0xF0: return PIX_SRC;
    case 0xCC: return PIX_SRC;
    case 0xEE: return PIX_SRC | PIX_DST;
    case 0x5A: return PIX_SRC ^ PIX_DST;
    default: return PIX_SRC & PIX_DST;
  }
}

void PainterTable(int runs) {
  const Shapes s = MakeShapes();
  std::vector<uint8_t> band(static_cast<size_t>(kRows) * kRowBytes), tile(4 * 8);
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
  BandRaster r;
  r.bits = band.data();
  r.rows = kRows;
  r.rowBytes = kRowBytes;
  r.lastX = kW - 1;
  PIX* pd = pixCreate(kW, kRows, 1);
  PIX* pt = pixCreate(kW, kRows, 1);  // the tile repeated over the band
  PIX* ps = pixCreate(kW, kRows, 1);  // the source rows
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kW; ++x) {
      pixSetPixel(pt, x, y, (tile[static_cast<size_t>((y % 8) * 4 + (x / 8) % 4)] >> (7 - x % 8)) & 1);
      pixSetPixel(ps, x, y, (s.source[static_cast<size_t>(y * kRowBytes + x / 8)] >> (7 - x % 8)) & 1);
    }
  const int reps = 200;
  std::printf("%-14s %-5s %-6s %10s %10s %7s\n", "operand", "rop", "tile", "zvmono ms", "lept ms", "ratio");
  const uint8_t codes[] = {0x00, 0xFF, 0xF0, 0xEE, 0x5A, 0xB8};
  double sumOurs = 0, sumLept = 0;
  for (int shape = 0; shape < 5; ++shape) {
    const char* names[] = {"span sets", "row runs", "column runs", "rect sets", "masked rows"};
    for (uint8_t code : shape == 4 ? std::vector<uint8_t>{0xCC, 0xEE, 0x5A} : std::vector<uint8_t>(codes, codes + 6)) {
      for (int tiled = 0; tiled < 2; ++tiled) {
        r.rop = immd::ropTable8[code];
        r.fillTile = tiled ? RasterTile{tile.data(), 0, 8, 4} : RasterTile{};
        r.sourceOpaque = shape == 4 ? 0 : 1;
        r.imageTile = RasterTile{tile.data(), 0, 8, 4};
        if (shape == 4 && !tiled) {
          static uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
          r.imageTile = RasterTile{ones, 0, 1, 4};
        }
        auto ours = [&]() {
          for (int k = 0; k < reps; ++k) switch (shape) {
              case 0: paintSpanSet(r, SpanSet{64, s.spans.data()}); break;
              case 1: paintRunList(r, RunList{s.runs.data(), 64, 0}); break;
              case 2: paintColumnRuns(r, ColumnRunList{64, s.columns.data()}); break;
              case 3: paintRectSet(r, RectSet{64, s.rects.data()}); break;
              case 4: paintMaskRows(r, SourceRows{s.source.data(), kRowBytes, 0, kRows - 1, 3, kW - 1}); break;
            }
        };
        const int op = LeptOp(code);
        PIX* src = shape == 4 ? ps : pt;
        auto lept = [&]() {
          for (int k = 0; k < reps; ++k) switch (shape) {
              case 0:
                for (const auto& e : s.spans) pixRasterop(pd, e.x0, e.y, e.x1 - e.x0 + 1, 1, op, src, e.x0, e.y);
                break;
              case 1:
                for (int i = 0; i < 64; ++i)
                  pixRasterop(pd, s.runs[i].x0, i, s.runs[i].x1 - s.runs[i].x0 + 1, 1, op, src, s.runs[i].x0, i);
                break;
              case 2:
                for (const auto& c : s.columns) pixRasterop(pd, c.x, c.y0, 1, c.length, op, src, c.x, c.y0);
                break;
              case 3:
                for (const auto& e : s.rects)
                  pixRasterop(pd, e.x0, e.y0, e.x1 - e.x0 + 1, e.y1 - e.y0 + 1, op, src, e.x0, e.y0);
                break;
              case 4: pixRasterop(pd, 3, 0, kW - 3, kRows, PIX_SRC | PIX_DST, src, 0, 0); break;
            }
        };
        const double a = Best(ours, runs), b = Best(lept, runs);
        sumOurs += a;
        sumLept += b;
        char rop[8];
        std::snprintf(rop, sizeof rop, "0x%02X", code);
        std::printf("%-14s %-5s %-6s %10.3f %10.3f %7.2f\n", names[shape], rop, tiled ? "tile" : "-", a, b, a / b);
      }
    }
  }
  std::printf("painters in all: %.2f ms against %.2f ms, ratio %.2f\n\n", sumOurs, sumLept, sumOurs / sumLept);
  pixDestroy(&pd);
  pixDestroy(&pt);
  pixDestroy(&ps);
}

// ------------------------------------------------------------ dense page

using zvbench::fills::Op;
using zvbench::fills::Scene;

int32_t Counting(uint16_t, uint16_t, void* bits, uint32_t length, void* user, int32_t*) {
  if (bits) *static_cast<uint64_t*>(user) += length;
  return 0;
}

std::vector<Op> DenseOps() {
  std::vector<Op> ops;
  for (const Scene& s : zvbench::fills::MakeScenes())
    for (const Op& op : s.ops)
      if (op.kind == Op::kPolygons || op.kind == Op::kEllipse) ops.push_back(op);
  return ops;
}

uint8_t GreyOf(size_t i) {
  static const uint8_t greys[5] = {0, 64, 128, 200, 240};
  return greys[i % 5];
}

uint64_t EnginePage(const std::vector<Op>& ops, uint16_t memoryMB) {
  uint64_t bytes = 0;
  static uint8_t cells[64];
  for (int i = 0; i < 64; ++i) cells[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
  ImmdMonoScreen matrix{8, 8, 0, cells};
  ImmdMonoInitInfo info{&Counting, &bytes, 0, 0x10, 600, 0, 0, 0, nullptr, &matrix, memoryMB, 1 << 30, 4};
  ImmdPageGeometry g{zvbench::fills::kWidth - 1, zvbench::fills::kHeight - 1, 64};
  ImmdEngine* e = MonoInit(&info, &g);
  if (!e) return 0;
  MonoNewPage(0, e);
  const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  immd::IMMDSetMatrix(unit, e);
  MonoSetLogicalFunc(0xF0, e);
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (op.kind == Op::kEllipse) {
      immd::IMMDEllipsePath(op.box, e);
    } else {
      for (const auto& p : op.polys) {
        immd::IMMDMoveTo(p[0], p[1], e);
        immd::IMMDLinesTo(p.data() + 2, static_cast<uint32_t>(p.size() / 2 - 1), e);
        immd::IMMDClosePath(e);
      }
    }
    const uint32_t rgb = GreyOf(i) * 0x010101u;
    MonoSetColor(&rgb, 0, e);
    MonoFill(static_cast<uint16_t>(op.rule), e);
  }
  MonoClosePage(e);
  MonoEnd(e);
  return bytes;
}

void CountJbig(unsigned char*, size_t len, void* user) { *static_cast<uint64_t*>(user) += len; }

uint64_t CairoPage(const std::vector<Op>& ops) {
  const int w = zvbench::fills::kWidth, h = zvbench::fills::kHeight;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_tolerance(cr, zvbench::fills::kFlatness);
  cairo_translate(cr, 0.5, 0.5);
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (op.kind == Op::kEllipse) {
      const double cx = (op.box[0] + op.box[2]) / 2.0, cy = (op.box[1] + op.box[3]) / 2.0;
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, (op.box[2] - op.box[0]) / 2.0, (op.box[3] - op.box[1]) / 2.0);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
    } else {
      for (const auto& p : op.polys) {
        cairo_move_to(cr, p[0], p[1]);
        for (size_t k = 2; k < p.size(); k += 2) cairo_line_to(cr, p[k], p[k + 1]);
        cairo_close_path(cr);
      }
    }
    // A1 has no greys: ink or not, as a host rasteriser's first pass would.
    cairo_set_operator(cr, GreyOf(i) < 128 ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_CLEAR);
    cairo_set_fill_rule(cr, op.rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surf);
  // JBIG-KIT codes the page in 64-row stripes (rows MSB first, 1 = ink).
  const int stride = cairo_image_surface_get_stride(surf);
  const unsigned char* data = cairo_image_surface_get_data(surf);
  const size_t rowBytes = static_cast<size_t>((w + 7) / 8);
  std::vector<unsigned char> plane(rowBytes * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (size_t b = 0; b < rowBytes; ++b) {
      // cairo's A1 is least significant bit first on little-endian machines.
      unsigned char v = data[static_cast<size_t>(y) * stride + b], r = 0;
      for (int k = 0; k < 8; ++k) r = static_cast<unsigned char>(r | (((v >> k) & 1) << (7 - k)));
      plane[static_cast<size_t>(y) * rowBytes + b] = r;
    }
  uint64_t bytes = 0;
  unsigned char* planes[1] = {plane.data()};
  jbg_enc_state s;
  jbg_enc_init(&s, static_cast<unsigned long>(w), static_cast<unsigned long>(h), 1, planes, CountJbig, &bytes);
  jbg_enc_options(&s, JBG_ILEAVE | JBG_SMID, JBG_TPBON, 64, 0, 0);
  jbg_enc_out(&s);
  jbg_enc_free(&s);
  cairo_surface_destroy(surf);
  return bytes;
}

void DensePage(int runs) {
  const std::vector<Op> ops = DenseOps();
  uint64_t listBytes = 0, rasterBytes = 0, jbigBytes = 0;
  const double list = Best([&] { listBytes = EnginePage(ops, 64); }, runs);
  const double raster = Best([&] { rasterBytes = EnginePage(ops, 0); }, runs);
  const double cairo = Best([&] { jbigBytes = CairoPage(ops); }, runs);
  std::printf("dense A4 page at 600 dpi, %zu shapes in five greys\n", ops.size());
  std::printf("  list path (lists sent)            %9.1f ms  %10llu bytes\n", list,
              static_cast<unsigned long long>(listBytes));
  std::printf("  fallback (raster bands coded)     %9.1f ms  %10llu bytes\n", raster,
              static_cast<unsigned long long>(rasterBytes));
  std::printf("  cairo A1 + JBIG-KIT stripes       %9.1f ms  %10llu bytes\n", cairo,
              static_cast<unsigned long long>(jbigBytes));
  std::printf("  ratio list / cairo+jbig %.2f, fallback / cairo+jbig %.2f\n", list / cairo, raster / cairo);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  PainterTable(runs);
  DensePage(runs > 3 ? 3 : runs);
  return 0;
}
