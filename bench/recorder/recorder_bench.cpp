// Recording a dense vector page: thousands of paths with pen, brush, mix and
// clip changes through the recorder into a memory sink, the same calls into
// a cairo recording surface, and fwrite of the recorder's byte count to a
// temporary file as the floor. Prints records per second and the ratios.
#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "common/output_stream.h"
#include "platform/base/memory.h"
#include "platform/gdi/ddi_objects.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/recorder.h"

namespace {

using namespace zvrender;

// Builds one fixed pseudo-random page of shapes and plays it five times through the recorder,
// whose output stream hands its bytes to a callback that appends them to a string. The string left
// by the last run is then read back to count records and written raw for the floor, while cairo
// records the same shapes in between. Every side keeps its best of five runs, held in seconds. The
// stream and its user pointer must be set before the page starts, and the flush must come before
// the string is used.
BOOL Collect(HANDLE user, LPVOID bytes, DWORD size, LPDWORD written) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), size);
  *written = size;
  return TRUE;
}

// Points are in 28.4 fixed point, 16 units to the pixel, while width is in whole pixels. The
// colour is read as 0xRRGGBB, and clip indexes the clips table in main.
struct Shape {
  std::vector<POINTFIX> pts;
  ULONG colour;
  float width;
  bool fill;
  int clip;  // 0 none, 1..3 rectangles
};

std::vector<Shape> Page(int n) {
  std::vector<Shape> out;
  uint32_t seed = 12345;
  auto rnd = [&](int m) {
    // The fixed seed makes every run of the program draw the same page. The low eight bits are
    // dropped because those of such a generator repeat after short periods. The result lies in 0
    // to m-1, so m must be positive.
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(m));
  };
  for (int i = 0; i < n; ++i) {
    Shape s;
    const int k = 2 + rnd(8);
    for (int j = 0; j < k; ++j) s.pts.push_back({(100 + rnd(4500)) * 16, (100 + rnd(6500)) * 16});
    // Every seventh shape is coloured: i = 0 gives 0xFF0000, i = 7 shifts by 8 to 0x00FF00, i = 14
    // shifts by 16 to 0x0000FF. The rest are black.
    s.colour = (i % 7 == 0) ? 0xFF0000u >> (i % 3 * 8) : 0;
    // Every fifth shape gets a width of 1 to 20, the others 1.
    s.width = float(1 + (i % 5 == 0 ? rnd(20) : 0));
    s.fill = i % 3 == 0;
    // The clip changes every 50 shapes and cycles after 200: shape 49 has none, shape 50 takes
    // rectangle 1, shape 200 has none again.
    s.clip = (i / 50) % 4;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

int main() {
  const auto page = Page(20000);
  // Entry 0 only fills the place of "no clip" and is not used, so that a shape's clip number can
  // index the table directly.
  const RECTL clips[4] = {{0, 0, 0, 0}, {0, 0, 2400, 3500}, {2000, 3000, 4800, 6800}, {100, 100, 4700, 6700}};
  // The recorder.
  auto* p = static_cast<RenderPDEV*>(GlobalAlloc(GPTR, sizeof(RenderPDEV)));
  p->renderMode = RenderModeRecords | kModeColour;
  SetPW(p->devmode, 0, WORD(kPrivateSize));
  SetPW(p->devmode, 2230, 0x02);
  std::string bytes;
  OutputStreamOptions o{};
  o.callback = &Collect;
  OutputStreamCreate(&o, &p->stream);
  // Collect casts this pointer back to std::string, so it must be set before any bytes flow, and
  // the string must outlive the stream.
  p->stream->callbackUser = &bytes;
  EnableVectorPDEV(p, 0, nullptr, 0, nullptr);
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(p);
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    // Cleared before the clock starts, so the string ends up holding one run's bytes rather than
    // five.
    bytes.clear();
    const double t0 = zvbench::NowMs();
    StartVectorPage(p);
    for (const Shape& s : page) {
      // The path, clip and brush are built anew for each shape inside the timed part, so their
      // construction counts towards the recorder's time.
      zv::ddi::Path path;
      path.MoveTo(s.pts[0]);
      for (size_t j = 1; j < s.pts.size(); ++j) path.LineTo(s.pts[j]);
      if (s.fill) path.Close();
      zv::ddi::Clip clip = s.clip ? zv::ddi::Clip::Rect(clips[s.clip], ULONG(s.clip)) : zv::ddi::Clip();
      zv::ddi::Brush brush(s.colour);
      LINEATTRS la{};
      la.fl = s.width > 1 ? LA_GEOMETRIC : 0;
      // elWidth is a union: a geometric line reads the float member, any other the integer one, so
      // the member set must match the flag.
      if (s.width > 1) la.elWidth.e = s.width; else la.elWidth.l = 1;
      la.eMiterLimit = 10;
      if (s.fill)
        FillPath(&so, &path, &clip, &brush, nullptr, 0x0D0D, FP_ALTERNATEMODE);
      else
        StrokePath(&so, &path, &clip, nullptr, &brush, nullptr, &la, s.width > 10 ? 0x0707 : 0x0D0D);
    }
    EndVectorPage(p);
    // Flushed within the timing so that bytes still buffered in the stream are counted and reach
    // the string.
    OutputStreamFlush(p->stream);
    best = std::min(best, (zvbench::NowMs() - t0) / 1e3);
  }
  size_t records = 0;
  {
    zv::spoolstream::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    zv::spoolstream::SpoolRecord rec;
    while (r.Next(&rec) == zv::spoolstream::SpoolStreamReader::Step::Record) ++records;
  }
  // cairo's recording surface taking the same calls.
  double bestCairo = 1e9;
  for (int run = 0; run < 5; ++run) {
    const double t0 = zvbench::NowMs();
    cairo_surface_t* rs = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr);
    cairo_t* cr = cairo_create(rs);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const Shape& s : page) {
      // A cairo clip can only shrink, so the save and restore around each shape are what lift it
      // again before the next.
      cairo_save(cr);
      if (s.clip) {
        const RECTL& c = clips[s.clip];
        cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
        cairo_clip(cr);
      }
      cairo_move_to(cr, s.pts[0].x / 16.0, s.pts[0].y / 16.0);
      for (size_t j = 1; j < s.pts.size(); ++j) cairo_line_to(cr, s.pts[j].x / 16.0, s.pts[j].y / 16.0);
      cairo_set_source_rgb(cr, (s.colour >> 16 & 0xFF) / 255.0, (s.colour >> 8 & 0xFF) / 255.0, (s.colour & 0xFF) / 255.0);
      if (s.fill) {
        cairo_close_path(cr);
        cairo_fill(cr);
      } else {
        cairo_set_line_width(cr, s.width);
        cairo_stroke(cr);
      }
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(rs);
    cairo_surface_destroy(rs);
    bestCairo = std::min(bestCairo, (zvbench::NowMs() - t0) / 1e3);
  }
  // The floor: the same bytes written raw.
  double bestWrite = 1e9;
  for (int run = 0; run < 5; ++run) {
    FILE* f = std::tmpfile();
    if (!f) return 1;
    const double t0 = zvbench::NowMs();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Pushes stdio's buffer to the kernel inside the timing; it does not wait for the disk.
    std::fflush(f);
    bestWrite = std::min(bestWrite, (zvbench::NowMs() - t0) / 1e3);
    std::fclose(f);
  }
  std::printf("dense vector page: %zu drawing calls, %zu records, %zu bytes\n", page.size(), records, bytes.size());
  std::printf("recorder          %9.3f ms  %12.0f records/s\n", best * 1e3, records / best);
  std::printf("cairo recording   %9.3f ms  (same calls)\n", bestCairo * 1e3);
  std::printf("fwrite floor      %9.3f ms\n", bestWrite * 1e3);
  std::printf("ratio recorder / cairo recording: %.2f\n", best / bestCairo);
  // The lower bound keeps a write too short for the clock from dividing by zero.
  std::printf("ratio recorder / fwrite floor:    %.1f\n", best / std::max(bestWrite, 1e-9));
  // The stream is reached through p, so p is freed last.
  DisableVectorPDEV(p);
  OutputStreamClose(p->stream);
  GlobalFree(p);
  return 0;
}
