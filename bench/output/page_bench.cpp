// A whole mixed A4 page at 600 dpi from the display list to printer data: the
// page's stream replayed into zvoutf (bands from zvrastk, plane compression,
// the output-module stand-in writing into a counting sink) on the installed
// sample printer, against cairo drawing the same shapes into an A8 image
// surface followed by zlib level 1 on its rows band by band, and, where it is
// installed, Ghostscript rasterising the same content written as PostScript
// (pgmraw at 600 dpi). Then the peak memory of a job of 1 page and of 100
// pages of the same page, each in a process of its own.
//
// Runs `zvhost install` into a fresh root under the system's temporary
// folder first (ZV_ROOT); needs the build's modules beside zvhost.
#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "common/module_table.h"
#include "common/output_stream.h"
#include "output/replay/module_player.h"
#include "output/replay/replay.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/writer.h"

namespace {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;
namespace jsr = zv::spoolstream::jsr;

// The same path goes into the settings record and into the resource module lookup in main, so the
// job and its resources belong to one installed printer. Change them together.
constexpr const char* kIni = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI";
constexpr const char* kPlayer = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\zvoutf.dll";
// The same two numbers set the sheet size in the settings record, the cairo surface and the
// PostScript page, so all three renderings cover the same pixels.
constexpr int kW = 4760, kH = 6814;  // the page (A4 printable at 600 dpi)

// The page's content, described once and written three ways.
struct Content {
  std::vector<ss::Rect> boxes;
  std::vector<std::vector<ss::Point>> stars;  // filled, alternate rule
  struct Stroke {
    ss::Point a, b;
    int width;
    bool dashed;
  };
  std::vector<Stroke> strokes;
  struct Glyph {
    // Counts from 1: id 1 is glyphRows[0]. The stream, the cairo glyph list and the PostScript
    // names g1 to g60 all rely on this offset.
    int id;
    ss::Point at;
  };
  static constexpr int kGlyphW = 32, kGlyphH = 40, kGlyphs = 60;
  std::vector<std::vector<uint8_t>> glyphRows;  // kGlyphs one-bit glyphs, 4 bytes a row, 1 = ink
  // 40 lines of 70 glyphs make 2,800 placements of at most 60 shapes, so nearly all of them repeat
  // a glyph already seen.
  std::vector<Glyph> text;
  // Right and bottom are left + photoW and top + photoH, so the photo is placed without scaling.
  ss::Rect photoAt{};
  int photoW = 1200, photoH = 900;
  std::vector<uint8_t> photo;  // 8-bit grey
};

Content MakeContent() {
  Content c;
  // The fixed seed gives the same page on every run. All random content draws from this one
  // generator in order, so an added or removed draw changes everything made after it.
  std::mt19937 rng(7);
  for (int g = 0; g < Content::kGlyphs; ++g) {
    std::vector<uint8_t> rows(4 * Content::kGlyphH, 0);
    const int strokes = 1 + int(rng() % 3);
    for (int s = 0; s < strokes; ++s) {
      // The bars stay inside the 32 x 40 cell: x is at most 23 and the bar 5 pixels wide, so the
      // last column is 27; y1 is at most 39 and exclusive. Wider ranges would spill into the next
      // row's bytes or past the end of the buffer.
      const int x = 4 + int(rng() % 20), y0 = int(rng() % 10), y1 = 28 + int(rng() % 12);
      for (int y = y0; y < y1; ++y)
        for (int k = 0; k < 5; ++k) rows[size_t(y) * 4 + size_t(x + k) / 8] |= uint8_t(0x80 >> ((x + k) % 8));
    }
    c.glyphRows.push_back(rows);
  }
  // Text: lines of glyphs down the upper half, left column.
  for (int line = 0; line < 40; ++line)
    for (int k = 0; k < 70; ++k)
      c.text.push_back({1 + int(rng() % Content::kGlyphs), {300 + 34 * k, 300 + 60 * line}});
  // Graphics in the lower half.
  for (int k = 0; k < 40; ++k) {
    const int x = 300 + int(rng() % 3800), y = 3000 + int(rng() % 1800);
    // The farthest right edge is 4099 + 349 = 4448, inside the page width of 4760. Boxes may
    // overlap one another, which matters for the fill rule in CairoPage.
    c.boxes.push_back({x, y, x + 50 + int(rng() % 300), y + 50 + int(rng() % 300)});
  }
  for (int k = 0; k < 12; ++k) {
    const int cx = 400 + 350 * k, cy = 5100;
    std::vector<ss::Point> p;
    for (int v = 0; v < 5; ++v) {
      // Steps of 144 degrees visit every second corner of a pentagon, so the outline crosses
      // itself and the alternate rule leaves the middle open. With y pointing down, -90 degrees
      // puts the first point at the top: (cx, cy - 150).
      const double a = (-90.0 + 144.0 * v) * M_PI / 180.0;
      p.push_back({cx + int(std::lround(150 * std::cos(a))), cy + int(std::lround(150 * std::sin(a)))});
    }
    c.stars.push_back(p);
  }
  for (int k = 0; k < 30; ++k)
    c.strokes.push_back({{300, 5400 + 20 * k}, {4400, 5500 + 25 * k}, k % 3 == 0 ? 12 : 1, k % 2 == 1});
  c.photoAt = {3000, 5600, 3000 + c.photoW, 5600 + c.photoH};
  c.photo.resize(size_t(c.photoW) * c.photoH);
  // No clamping is needed: the wave adds at most 60 either way and the noise -20 to 19, so values
  // stay between 48 and 207. The noise also keeps the photo from compressing to almost nothing.
  for (int y = 0; y < c.photoH; ++y)
    for (int x = 0; x < c.photoW; ++x)
      c.photo[size_t(y) * c.photoW + x] =
          uint8_t(128 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + int(rng() % 40) - 20);
  return c;
}

std::vector<uint8_t> SettingsRecord() {
  std::vector<uint8_t> record(jsr::kSize, 0);
  // The record is initialised before any field is edited. The editor works on the same buffer, so
  // the returned vector holds its changes.
  jsr::InitRecord(std::span<uint8_t>(record.data(), jsr::kSize));
  jsr::Editor e(std::span<uint8_t>(record.data(), jsr::kSize));
  e.Text(jsr::kIniPath, jsr::kIniPathSize, kIni);
  e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, "ZV-P4500");
  e.Text(jsr::kModelName, jsr::kModelNameSize, "ZVP4500");
  e.U32(jsr::kSheetWidth, kW);
  e.U32(jsr::kSheetHeight, kH);
  e.U16(jsr::kOrientation, 1);
  e.U16(jsr::kPaperCode, 256);  // drawn as it stands (no paper substitution)
  e.U16(jsr::kCopies, 1);
  e.U16(jsr::kColor, 1);
  e.U16(jsr::kResolutionX, 600);
  e.U16(jsr::kResolutionY, 600);
  e.U16(jsr::kColorTableId, 99);
  e.U16(jsr::kUnitWidth, 600);
  e.U16(jsr::kUnitDivisor, 600);
  e.U32(jsr::kPrinterMemory, 64u << 20);
  return record;
}

void WritePage(ss::SpoolStreamWriter& w, const Content& c) {
  w.PageStart();
  // Tracks which glyph bitmaps this page has already sent: the first use carries the rows, later
  // ones just the id and place. It starts empty on each call, so every page brings its own glyphs
  // and can be played from its own records.
  std::vector<bool> stored(Content::kGlyphs + 1, false);
  for (const auto& g : c.text) {
    if (!stored[g.id]) {
      w.MonoBitmap(uint16_t(g.id), g.at, Content::kGlyphW, Content::kGlyphH, c.glyphRows[g.id - 1]);
      stored[g.id] = true;
    } else {
      w.MonoBitmapRef(uint16_t(g.id), g.at);
    }
  }
  w.Rectangles(c.boxes, ss::kDrawFill);
  for (const auto& s : c.stars) {
    w.PathBegin({});
    // One call carries the begin, end and close flags together, so each star is a complete closed
    // figure in a path of its own.
    w.PathPoints(ss::kPointsBeginSubpath | ss::kPointsEndSubpath | ss::kPointsCloseFigure, ss::kItemPolyline, s,
                 false);
    w.PathDraw(ss::kDrawFill | 1);
  }
  for (const auto& s : c.strokes) {
    // A fresh pen for each stroke keeps the width and dashes of the previous one from carrying
    // over. Strokes of width 1 keep the default pen, with dashes added where asked.
    ss::PenSpec pen;
    if (s.width > 1) {
      pen.penFlags = ss::kPenGeometric | ss::kPenFlatCap;
      pen.width = int16_t(s.width);
    }
    if (s.dashed) pen.dashes = {40, 20};
    w.Pen(pen);
    w.Line(s.a, s.b, ss::kDrawStroke);
  }
  ss::ImagePartSpec grey;
  grey.format = 3;
  grey.width = c.photoW;
  grey.height = c.photoH;
  // Rows are packed without padding, so the stride equals the width at one byte a pixel.
  grey.stride = c.photoW;
  grey.data = c.photo;
  const ss::Rect src{0, 0, c.photoW, c.photoH};
  w.Image(0xCCCC, c.photoAt, &src, &grey);
  w.PageEnd();
}

std::vector<uint8_t> Stream(const Content& c, int pages) {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  // The settings go in once, ahead of all pages. The writer is flushed before the sink's bytes are
  // taken.
  w.Settings(ss::RecJobSettings, SettingsRecord());
  for (int p = 0; p < pages; ++p) WritePage(w, c);
  w.Flush();
  return sink.bytes;
}

// Running total over all replays in this process. A caller wanting the bytes of one replay must
// set it to zero first.
uint64_t g_sent = 0;
BOOL Count(HANDLE, LPVOID, DWORD length, LPDWORD written) {
  // The data is counted and dropped, and the full length is reported as written, so the sender
  // sees a complete write each time.
  g_sent += length;
  if (written) *written = length;
  return TRUE;
}

// The stream replayed into zvoutf; false with a message when it fails.
bool ReplayOnce(const std::vector<uint8_t>& stream, HMODULE resources, std::string* error) {
  zv::replay::Input in;
  if (!zv::replay::OpenInput(stream, &in, error)) return false;
  OutputStreamOptions so{};
  so.callback = &Count;
  OutputStream* out = nullptr;
  if (OutputStreamCreate(&so, &out) != 1) return false;
  // Count ignores its handle, so this is just a non-null value and not a real handle.
  out->callbackUser = reinterpret_cast<HANDLE>(1);
  zv::replay::ReplayReport r;
  {
    // The inner block destroys the player before the output stream is flushed and closed below.
    // The report is declared outside it because its result is returned after that, while the
    // player's own error text has to be read inside.
    zv::replay::ModulePlayer player(kPlayer, zv::replay::PlayerKind::F);
    zv::replay::ReplayOptions o;
    o.out = out;
    o.resources = resources;
    r = zv::replay::Replay(in, player, o);
    if (!r.ok) *error = r.error + " " + player.error();
  }
  OutputStreamFlush(out);
  OutputStreamClose(out);
  return r.ok;
}

// cairo: the same shapes into an A8 surface (ink as coverage), then every
// 64-row band's rows through zlib level 1. The compressed size.
size_t CairoPage(const Content& c) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  std::vector<cairo_surface_t*> glyphs;
  for (const auto& rows : c.glyphRows) {
    cairo_surface_t* g = cairo_image_surface_create(CAIRO_FORMAT_A1, Content::kGlyphW, Content::kGlyphH);
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
    // without the latter it may go on using stale contents.
    cairo_surface_flush(g);
    uint8_t* d = cairo_image_surface_get_data(g);
    const int stride = cairo_image_surface_get_stride(g);
    for (int y = 0; y < Content::kGlyphH; ++y)
      for (int x = 0; x < Content::kGlyphW; ++x)
        if (rows[size_t(y) * 4 + x / 8] & (0x80 >> (x % 8)))
          d[y * stride + x / 8] |= uint8_t(1u << (x % 8));  // A1 is least significant bit first here
    cairo_surface_mark_dirty(g);
    glyphs.push_back(g);
  }
  for (const auto& g : c.text) cairo_mask_surface(cr, glyphs[g.id - 1], g.at.x, g.at.y);
  // All boxes are collected into one path and filled once under cairo's default winding rule, so
  // overlapping boxes stay solid. The switch to even-odd must come after this fill, or the
  // overlaps would be knocked out.
  for (const auto& b : c.boxes) cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (const auto& s : c.stars) {
    cairo_move_to(cr, s[0].x, s[0].y);
    for (size_t k = 1; k < s.size(); ++k) cairo_line_to(cr, s[k].x, s[k].y);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  for (const auto& s : c.strokes) {
    const double dash[2] = {40, 20};
    // Dash, width and cap persist in the cairo context, so they are set for each stroke. A count
    // of 0 turns dashing off, whatever the array holds.
    cairo_set_dash(cr, dash, s.dashed ? 2 : 0, 0);
    cairo_set_line_width(cr, s.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, s.a.x, s.a.y);
    cairo_line_to(cr, s.b.x, s.b.y);
    cairo_stroke(cr);
  }
  cairo_surface_t* photo = cairo_image_surface_create(CAIRO_FORMAT_A8, c.photoW, c.photoH);
  cairo_surface_flush(photo);
  uint8_t* pd = cairo_image_surface_get_data(photo);
  const int ps = cairo_image_surface_get_stride(photo);
  // The surface stores ink coverage while the photo stores brightness, so values are inverted: a
  // dark grey of 48 becomes a coverage of 207.
  for (int y = 0; y < c.photoH; ++y)
    for (int x = 0; x < c.photoW; ++x) pd[y * ps + x] = uint8_t(255 - c.photo[size_t(y) * c.photoW + x]);
  cairo_surface_mark_dirty(photo);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, photo, c.photoAt.left, c.photoAt.top);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surf);
  const uint8_t* data = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  // Sized for the worst case of a full 64-row band. The last band is shorter: 6814 = 106 x 64 + 30
  // rows.
  std::vector<uint8_t> out(compressBound(uLong(stride) * 64));
  size_t total = 0;
  for (int y = 0; y < kH; y += 64) {
    const int rows = std::min(64, kH - y);
    // compress2 takes the buffer's capacity in n and leaves the compressed size there, so n must
    // be reset for each band.
    uLongf n = uLongf(out.size());
    compress2(out.data(), &n, data + size_t(y) * stride, uLong(stride) * rows, 1);
    total += n;
  }
  for (auto* g : glyphs) cairo_surface_destroy(g);
  cairo_surface_destroy(photo);
  cairo_surface_destroy(surf);
  return total;
}

// The same content as PostScript in device pixels (y down).
std::string PostScript(const Content& c) {
  // PostScript measures in points from the bottom left. At 72/600 = 0.12 points a pixel the page
  // is 571.2 x 817.68 points; moving the origin to the top and scaling y by -0.12 lets the rest
  // use the content's pixel coordinates unchanged.
  std::string ps = "%!PS\n<< /PageSize [" + std::to_string(kW * 72.0 / 600) + " " + std::to_string(kH * 72.0 / 600) +
                   "] >> setpagedevice\n0 " + std::to_string(kH * 72.0 / 600) + " translate 0.12 -0.12 scale\n";
  char line[256];
  for (size_t g = 0; g < c.glyphRows.size(); ++g) {
    ps += "/g" + std::to_string(g + 1) + " <";
    for (uint8_t b : c.glyphRows[g]) {
      std::snprintf(line, sizeof line, "%02x", b);
      ps += line;
    }
    ps += "> def\n";
  }
  // G is called with the glyph string, x and y on the stack. Translate consumes x and y, and "5 -1
  // roll" lifts the string above the four operands pushed after it, the order imagemask expects.
  // Polarity true paints the 1 bits, and the identity matrix maps one glyph pixel to one page
  // pixel.
  ps += "/G { gsave translate 32 40 true [1 0 0 1 0 0] 5 -1 roll imagemask grestore } bind def\n";
  for (const auto& g : c.text) {
    std::snprintf(line, sizeof line, "g%d %d %d G\n", g.id, g.at.x, g.at.y);
    ps += line;
  }
  for (const auto& b : c.boxes) {
    std::snprintf(line, sizeof line, "%d %d %d %d rectfill\n", b.left, b.top, b.right - b.left, b.bottom - b.top);
    ps += line;
  }
  for (const auto& s : c.stars) {
    std::snprintf(line, sizeof line, "%d %d moveto", s[0].x, s[0].y);
    ps += line;
    for (size_t k = 1; k < s.size(); ++k) {
      std::snprintf(line, sizeof line, " %d %d lineto", s[k].x, s[k].y);
      ps += line;
    }
    ps += " closepath eofill\n";
  }
  for (const auto& s : c.strokes) {
    std::snprintf(line, sizeof line, "%d setlinewidth %s 0 setdash %d %d moveto %d %d lineto stroke\n", s.width,
                  s.dashed ? "[40 20]" : "[]", s.a.x, s.a.y, s.b.x, s.b.y);
    ps += line;
  }
  // Translate and scale stretch the unit square over the photo's rectangle, and the image matrix
  // maps that square back to sample positions. The samples follow inline as hex digits.
  std::snprintf(line, sizeof line, "gsave %d %d translate %d %d scale %d %d 8 [%d 0 0 %d 0 0] currentfile /ASCIIHexDecode filter image\n",
                c.photoAt.left, c.photoAt.top, c.photoW, c.photoH, c.photoW, c.photoH, c.photoW, c.photoH);
  ps += line;
  for (size_t i = 0; i < c.photo.size(); ++i) {
    std::snprintf(line, sizeof line, "%02x", c.photo[i]);
    ps += line;
    // Breaks the hex into lines of 128 digits; the decode filter skips white space.
    if (i % 64 == 63) ps += '\n';
  }
  // The ">" ends the hex data. Without it the filter would read the following operators as
  // samples.
  ps += ">\ngrestore showpage\n";
  return ps;
}

// One page's records alone, as a page file's stream holds them.
std::vector<uint8_t> PageRecords(const Content& c) {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  WritePage(w, c);
  w.Flush();
  return sink.bytes;
}

// Peak resident memory (KiB) of a child process that plays a job of `pages`
// pages page file by page file, as the job-control module does (one page's
// records in memory at a time).
long PeakOfJob(const Content& c, int pages, HMODULE resources) {
  const std::vector<uint8_t> settings = SettingsRecord();
  // A child process has a peak of its own, so earlier work and the other job length don't add to
  // the figure wait4 returns.
  const pid_t pid = fork();
  if (pid == 0) {
    OutputStreamOptions so{};
    so.callback = &Count;
    OutputStream* out = nullptr;
    if (OutputStreamCreate(&so, &out) != 1) _exit(1);
    out->callbackUser = reinterpret_cast<HANDLE>(1);
    bool ok = true;
    {
      zv::replay::ModulePlayer player(kPlayer, zv::replay::PlayerKind::F);
      zv::replay::ReplayOptions o;
      o.out = out;
      o.resources = resources;
      zv::replay::JobReplay job(player, o);
      ok = job.Start(settings);
      for (int p = 0; ok && p < pages; ++p) {
        // The records live for one turn of the loop and are released before the next page is
        // built, so their memory doesn't grow with the page count. A failed page ends the loop and
        // skips Finish.
        const std::vector<uint8_t> records = PageRecords(c);
        zv::replay::Input page;
        page.stream = records;
        ok = job.Page(page);
      }
      ok = ok && job.Finish();
    }
    OutputStreamFlush(out);
    OutputStreamClose(out);
    // _exit leaves without flushing the stdio buffers copied from the parent, which would
    // otherwise print pending output a second time.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // Linux gives ru_maxrss in KiB. A job that failed or was killed has returned -1 above instead.
  return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = fs::temp_directory_path() / ("zvbench_page." + std::to_string(getpid()));
  fs::create_directories(root);
  // Must be set before the install command, which inherits it.
  setenv("ZV_ROOT", root.c_str(), 1);
  const std::string install = std::string(ZV_BENCH_ZVHOST) + " install --samples " + ZV_BENCH_SAMPLES + " >/dev/null";
  if (std::system(install.c_str()) != 0) {
    std::fprintf(stderr, "zvhost install failed\n");
    return 1;
  }
  char resPath[MAX_PATH] = {};
  HMODULE resources = nullptr;
  // Loaded as a data file: its resources can be read, but none of its code runs.
  if (GetModulePath(kResourceModule, resPath, kIni)) resources = LoadLibraryExA(resPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!resources) {
    std::fprintf(stderr, "no resource module\n");
    return 1;
  }
  // Text that isn't a number reads as 0 and is raised to 1, so there is always at least one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const Content c = MakeContent();
  const std::vector<uint8_t> one = Stream(c, 1);
  std::string error;
  // An untimed trial replay. The timed runs below don't check the result, so a failure has to show
  // here.
  if (!ReplayOnce(one, resources, &error)) {
    std::fprintf(stderr, "replay failed: %s\n", error.c_str());
    return 1;
  }
  uint64_t sent = 0;
  size_t cairoBytes = 0;
  const auto [ours, cairo] = zvbench::AlternateMedians(
      [&] {
        // Reset in each round, so the printed byte count is that of one page and not the sum of
        // all rounds.
        g_sent = 0;
        ReplayOnce(one, resources, &error);
        sent = g_sent;
      },
      [&] { cairoBytes = CairoPage(c); }, rounds);
  std::printf("Mixed A4 page at 600 dpi (%d x %d), display list to printer data, median of %d rounds:\n", kW, kH,
              rounds);
  std::printf("  replay + zvoutf + zvrastk + planes + stand-in  %8.1f ms  %9llu bytes of printer data\n", ours,
              static_cast<unsigned long long>(sent));
  std::printf("  cairo A8 + zlib level 1 on 64-row bands         %8.1f ms  %9zu bytes\n", cairo, cairoBytes);
  std::printf("  ratio (ours / cairo)                            %8.2f\n", ours / cairo);
  if (std::system("command -v gs >/dev/null 2>&1") == 0) {
    const fs::path ps = root / "page.ps";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Ghostscript opens it.
    std::ofstream(ps) << PostScript(c);
    const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r600 -sOutputFile=/dev/null " +
                            ps.string() + " >/dev/null 2>&1";
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
      times.push_back(zvbench::TimeOnceWithChildren([&] { (void)std::system(cmd.c_str()); }));
    const double gs = zvbench::Median(times);
    std::printf("  Ghostscript pgmraw -r600 (process included)     %8.1f ms\n", gs);
    std::printf("  ratio (ours / Ghostscript)                      %8.2f\n", ours / gs);
  } else {
    std::printf("  Ghostscript not installed: no comparison\n");
  }
  const long peak1 = PeakOfJob(c, 1, resources), peak100 = PeakOfJob(c, 100, resources);
  // One band's planes: five planes (attribute and four inks) of row bytes x 64.
  const long rowBytes = ((kW + 40 + 1) + 7) / 8 * 8;
  // With kW = 4760 a row is 4801 bytes rounded up to a multiple of 8, 4808; times 64 rows and 5
  // planes that is 1,538,560 bytes, or 1502 KiB.
  const long bandPlanesKiB = rowBytes * 64 * 5 / 1024;
  // The job passes when 99 further pages raise the peak by less than one band's planes. A peak of
  // -1 from a failed job gives "NOT within"; the verdict is printed only and doesn't change the
  // exit code.
  std::printf("Peak memory of a job: 1 page %ld KiB, 100 pages %ld KiB, difference %ld KiB "
              "(one band's planes: %ld KiB) -> %s\n",
              peak1, peak100, peak100 - peak1, bandPlanesKiB,
              peak1 > 0 && peak100 > 0 && peak100 - peak1 < bandPlanesKiB ? "within" : "NOT within");
  FreeLibrary(resources);
  std::error_code ec;
  // The error_code overload keeps a failed clean-up from throwing after the results are printed.
  fs::remove_all(root, ec);
  return 0;
}
