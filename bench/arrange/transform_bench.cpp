// The page record transform on a dense 600-dpi page (paths, pens, brushes,
// glyph bitmaps and image parts, tens of thousands of records): the page
// rewritten by 0.5 and by 90 degrees into a new file, against the same
// drawing replayed from a cairo recording surface through a scale matrix
// into another recording surface (the same work: rewriting a display list),
// forced by drawing onto an image surface; a plain copy of the file's bytes
// is the floor. Prints the times and the ratios.
//
//   zvbench_arrange_transform [FOLDER]   (scratch; default ./arrange-bench-transform)
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "arrange/engine/page_transform.h"
#include "arrange/engine/record_walk.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/writer.h"

namespace {

namespace ss = zv::spoolstream;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct Page {
  std::vector<uint8_t> file;
  cairo_surface_t* recording = nullptr;
};

// The same drawing into the stream and onto a cairo recording surface.
Page MakePage() {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  Page page;
  page.recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(page.recording);
  std::mt19937 rng(1);
  auto coord = [&](int max) { return static_cast<int32_t>(rng() % max); };
  std::vector<uint8_t> glyph(4 * 40, 0x5A);
  cairo_surface_t* glyphSurface = cairo_image_surface_create_for_data(glyph.data(), CAIRO_FORMAT_A1, 32, 40, 4);
  std::vector<uint8_t> band(256 * 4 * 64, 0x7F);
  cairo_surface_t* bandSurface = cairo_image_surface_create_for_data(band.data(), CAIRO_FORMAT_RGB24, 256, 64, 1024);
  w.PageStart();
  for (int i = 0; i < 20000; ++i) {
    const int x = coord(4700), y = coord(6700);
    switch (i % 5) {
      case 0: {
        const uint32_t c = rng() & 0xFFFFFF;
        w.Pen({.width = 3, .color = c, .dashes = {}});
        cairo_set_line_width(cr, 3);
        cairo_set_source_rgb(cr, (c & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c >> 16) / 255.0);
        break;
      }
      case 1:
        w.HatchBrush(2, rng() & 0xFFFFFF, 0);
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.4);
        break;
      case 2: {
        std::vector<ss::Point> pts;
        for (int k = 0; k < 8; ++k) pts.push_back({x + coord(200), y + coord(200)});
        w.PathBegin({0, 0, 0, 0});
        w.PathPoints(0, ss::kItemPolyline, pts, false);
        w.PathDraw(ss::kDrawStroke);
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (const auto& p : pts) cairo_line_to(cr, p.x, p.y);
        cairo_stroke(cr);
        break;
      }
      case 3:
        w.MonoBitmap(0, {x, y}, 32, 40, glyph);
        cairo_mask_surface(cr, glyphSurface, x, y);
        break;
      case 4:
        if (i % 50 == 4) {
          const ss::Rect source{0, 0, 256, 64};
          ss::ImagePartSpec part{.format = ss::kImage32Bit, .width = 256, .height = 64, .stride = 1024, .palette = {}, .data = band};
          w.Image(0xCCCC, {x, y, x + 256, y + 64}, &source, &part);
          cairo_set_source_surface(cr, bandSurface, x, y);
          cairo_paint(cr);
        } else {
          const ss::Rect r{x, y, x + coord(300), y + coord(300)};
          w.Rectangles(std::span<const ss::Rect>(&r, 1), ss::kDrawFill);
          cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
          cairo_fill(cr);
        }
        break;
    }
  }
  w.PageEnd(1);
  w.Flush();
  cairo_destroy(cr);
  cairo_surface_destroy(glyphSurface);
  cairo_surface_destroy(bandSurface);
  page.file.assign(ss::pagehead::kSize, 0);
  page.file.insert(page.file.end(), sink.bytes.begin(), sink.bytes.end());
  return page;
}

bool TransformOnce(const std::string& in, const std::string& out, double angle, double scale) {
  zv::arr::SpoolRecordFile src, dst;
  if (!src.Open(in) || !zv::arr::CopyFileHead(src, dst, ss::pagehead::kSize)) return false;
  dst.Reserve(static_cast<size_t>(src.GetLength()));
  zv::arr::PageTransform t;
  t.angle = angle;
  t.scale = scale;
  t.dx = angle == 90 ? 6776 : 0;
  if (!zv::arr::WalkRecords(src, [&](uint8_t kind, bool, zv::arr::SpoolRecordFile& s, size_t length) {
        return zv::arr::TransformPageRecords(kind, s, length, dst, t);
      }))
    return false;
  return dst.Commit(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "arrange-bench-transform";
  std::filesystem::create_directories(dir);
  Page page = MakePage();
  const std::string in = (dir / "page.tmp").string(), out = (dir / "out.tmp").string();
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(page.file.data()), page.file.size());
  std::printf("page file: %zu bytes\n", page.file.size());
  constexpr int kRounds = 10;

  auto t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    zv::arr::SpoolRecordFile src;
    src.Open(in);
    src.Commit(out);
  }
  const double copy = Seconds(t0) / kRounds;

  double ours[2] = {0, 0};
  const double angles[2] = {0, 90};
  const double scales[2] = {0.5, 1};
  for (int k = 0; k < 2; ++k) {
    t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i)
      if (!TransformOnce(in, out, angles[k], scales[k])) {
        std::fprintf(stderr, "transform failed\n");
        return 1;
      }
    ours[k] = Seconds(t0) / kRounds;
  }

  // cairo paints a recording surface into another one lazily (the target
  // keeps one paint of a snapshot of the source; even its ink extents are
  // taken from the paint, not from the recorded operations), so the replay
  // is forced onto an image surface of the transformed page's size and
  // flushed: every recorded operation goes through the matrix and is drawn.
  // That is more work than rewriting the list (it rasterises), so the ratio
  // is a lower bound of ours against a replay that only rewrote.
  double theirs[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const int width = k == 1 ? 6776 : 2500, height = k == 1 ? 5000 : 3500;
    t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
      cairo_t* cr = cairo_create(target);
      if (k == 1) {
        cairo_translate(cr, 6776, 0);
        cairo_rotate(cr, 3.14159265358979323846 / 2);
      } else {
        cairo_scale(cr, 0.5, 0.5);
      }
      cairo_set_source_surface(cr, page.recording, 0, 0);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_flush(target);
      cairo_surface_destroy(target);
    }
    theirs[k] = Seconds(t0) / kRounds;
  }
  cairo_surface_destroy(page.recording);
  std::printf("copy of the bytes (floor): %.3f ms\n", copy * 1e3);
  const char* names[2] = {"scale 0.5", "turn 90  "};
  for (int k = 0; k < 2; ++k)
    std::printf("%s: ours %.3f ms (%.1f x the copy), cairo recording replayed onto an image %.3f ms, ratio %.3f\n",
                names[k], ours[k] * 1e3, ours[k] / copy, theirs[k] * 1e3, ours[k] / theirs[k]);
  std::filesystem::remove_all(dir);
  return 0;
}
