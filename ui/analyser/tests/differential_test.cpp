// The analyser's pages against the band engine's: one list of figures is
// written as print data for the analyser and as an engine host script for
// zvrastk, whose bands the host assembles into a page; the colour bytes of
// the two pages must be equal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>

#include <cstring>
#include <fstream>

#include "platform/base/endian.h"
#include "tools/enginehost/image_in.h"
#include "tools/enginehost/tests/host_util.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/tests/analyser_test_util.h"
#include "ui/analyser/tests/figures.h"

namespace zv::analyser {
namespace {

namespace fs = std::filesystem;

// The figures, each on a small page of its own.
const char* const kFigures[][2] = {
    {"rect", "rect 10 12 90 60\nrect 100 5 100 80\nrect 120 20 190 22"},
    {"rounded rect", "rect 10 10 150 90 12\nmode outline\nrect 20 100 180 190 30"},
    {"polygon even-odd", "polygon 100 5 40 190 190 60 10 60 160 190"},
    {"polygon winding", "rule winding\npolygon 100 5 40 190 190 60 10 60 160 190"},
    {"many-sided polygon",
     "polygon 10 10 30 180 50 12 70 170 90 15 110 190 130 5 150 185 170 8 190 150 180 100 20 120 5 60 195 40 100 195 "
     "12 30 188 12 60 60 140 140 60 140 140 60 100 100 3 197 197 3 "
     "40 40 160 40 160 160 40 160 80 20 120 180 20 80 180 120 50 5 150 195 5 150 195 50 66 77 88 99 111 122 133 144"},
    {"ellipse", "ellipse 100 100 80 50\nmode outline\nwidth 3\nellipse 100 100 30 90"},
    {"arc", "mode outline\nwidth 5 1\narc 100 100 80 60 80 0 -40 -50\nwidth 1\narc 100 100 40 40 0 40 40 -1"},
    {"fan and bow", "fan 70 70 60 60 60 0 0 -60\nbow 130 130 60 60 -60 0 0 60\nmode both\ncolour 200 0 0\n"
                    "fan 150 50 40 30 -40 10 10 30"},
    {"bezier", "bezier 10 190 40 -50 160 250 190 10\nmode outline\nwidth 4\n"
               "bezier 10 10 200 10 0 190 190 190 100 150 20 100 100 100"},
    {"caps and joins",
     "mode outline\nwidth 11 0 0\npolyline 20 20 80 60 20 100\nwidth 11 1 1\npolyline 100 20 160 60 100 100\n"
     "width 11 2 2\npolyline 20 130 80 170 20 190\nwidth 11 2 3\npolyline 100 130 160 170 100 190\n"
     "width 1\npolyline 180 5 180 195"},
    {"miter limits", "mode outline\nwidth 9 0 0\nmiter 1\npolyline 10 60 60 10 110 60\nmiter 30\n"
                     "polyline 10 150 60 100 110 150\npolyline 120 190 150 20 180 190"},
    {"dashes", "mode outline\ndash 0 10 5\nwidth 3\npolyline 10 20 190 20\ndash 7 20 5 3 5\nwidth 7 1\n"
               "polyline 10 60 190 120 10 180\nellipse 120 120 60 40\nsolid\npolyline 10 195 190 195"},
    {"clip", "clip 30 30 150 120\nellipse 90 75 100 70\nmode outline\nwidth 9\npolyline 0 0 200 200"},
    {"colours", "colour 255 0 0\nrect 10 10 60 60\ncolour 0 128 255\nellipse 100 100 50 40\ncolour 17 34 51\n"
                "mode both\nwidth 5\npolygon 150 10 190 190 110 190"},
};

// A background of colours that the raster operations then act on.
const char* kGround = "colour 255 0 0\nrect 0 0 200 60\ncolour 0 0 255\nrect 0 61 200 130\ncolour 30 200 90\n";
// What each page under an operation draws over it: fills and strokes that
// overlap themselves and each other.
const char* kOverGround =
    "rule winding\npolygon 100 5 40 190 190 60 10 60 160 190\nmode outline\nwidth 9 1 1\n"
    "polyline 10 10 190 190 190 10 10 190 100 20\ndash 0 12 4\nwidth 4\nellipse 100 100 90 60\nsolid\n"
    "mode both\nwidth 3\nbezier 20 100 60 -20 140 220 180 100";

struct Pages {
  std::vector<enginehost::Picture> pages;
};

// zvrastk's assembled pages of the script.
bool EnginePages(const std::string& name, const std::string& script, Pages* out, std::string* why) {
  int rc = -1;
  const auto lines = hosttest::RunScript("diff-" + name, script, &rc, {"--page"});
  if (rc != 0) {
    *why = "engine host exit " + std::to_string(rc);
    return false;
  }
  for (const std::string& l : lines)
    if (l.find("IMMD") != std::string::npos && l.find("-> 0x0") == std::string::npos &&
        l.find("IMMDInit") == std::string::npos) {
      *why = "call failed: " + l;
      return false;
    }
  const fs::path dir = hosttest::Root() / ("diff-" + name) / "out";
  for (int i = 1;; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "page-%03d.png", i);
    if (!fs::exists(dir / file)) break;
    enginehost::Picture p;
    if (!enginehost::ReadPicture((dir / file).string(), &p, why)) return false;
    out->pages.push_back(std::move(p));
  }
  fs::remove_all(hosttest::Root() / ("diff-" + name));
  return true;
}

// The analyser's page (the device window of its raster) as RGBA.
enginehost::Picture AnalyserPage(const CPrintDataAnalyzer& a, int w, int h) {
  enginehost::Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(static_cast<size_t>(w) * h * 4);
  const PageRaster& r = *a.pageRaster;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int64_t at = (int64_t{y} + r.pageOriginY) * r.rowWords + x + r.pageOriginX;
      const uint32_t v = le::get32(r.pixels.data(), static_cast<size_t>(at) * 4);
      uint8_t* d = &p.rgba[(static_cast<size_t>(y) * w + x) * 4];
      d[0] = static_cast<uint8_t>(v >> 16);
      d[1] = static_cast<uint8_t>(v >> 8);
      d[2] = static_cast<uint8_t>(v);
      d[3] = 255;
    }
  return p;
}

// Pixels whose colour bytes differ; the first one in `first`.
size_t Differences(const enginehost::Picture& a, const enginehost::Picture& b, std::string* first) {
  if (a.width != b.width || a.height != b.height) {
    *first = "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
             std::to_string(b.width) + "x" + std::to_string(b.height);
    return SIZE_MAX;
  }
  size_t n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = &a.rgba[(static_cast<size_t>(y) * a.width + x) * 4];
      const uint8_t* q = &b.rgba[(static_cast<size_t>(y) * b.width + x) * 4];
      if (std::memcmp(p, q, 3) != 0) {
        if (n++ == 0) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "(%d, %d): analyser %02X%02X%02X, engine %02X%02X%02X", x, y, p[0], p[1], p[2],
                        q[0], q[1], q[2]);
          *first = buf;
        }
      }
    }
  return n;
}

// Runs one list on both sides and compares every page.
void Compare(const std::string& name, const std::string& list) {
  SCOPED_TRACE(name);
  figures::Output out;
  std::string error;
  ASSERT_TRUE(figures::Write(list, &out, &error)) << error;
  Pages engine;
  ASSERT_TRUE(EnginePages(std::to_string(std::hash<std::string>()(name)), out.script, &engine, &error)) << error;
  ASSERT_EQ(static_cast<int>(engine.pages.size()), out.pages);
  // The analyser page by page: the raster of a page is looked at before its
  // form feed ends it.
  size_t from = 0;
  for (int i = 0; i < out.pages; ++i) {
    const size_t ff = out.vkx.find('\x0c', from);
    ASSERT_NE(ff, std::string::npos);
    CPrintDataAnalyzer a;
    // Each page on its own: the header and the page's commands.
    const std::string head = out.vkx.substr(0, out.vkx.find('\n') + 1);
    std::string body = out.vkx.substr(from, ff - from);
    if (i == 0) body = body.substr(head.size());
    test::RunBytes(a, head + body);
    ASSERT_TRUE(a.CanDraw());
    const auto mine = AnalyserPage(a, out.width + 1, out.height + 1);
    // No page of the lists is blank: the comparison always has pixels.
    size_t inked = 0;
    for (size_t k = 0; k < mine.rgba.size(); k += 4) inked += (mine.rgba[k] & mine.rgba[k + 1] & mine.rgba[k + 2]) != 255;
    EXPECT_GT(inked, 200u) << "page " << i + 1;
    std::string first;
    EXPECT_EQ(Differences(mine, engine.pages[static_cast<size_t>(i)], &first), 0u) << "page " << i + 1 << ": " << first;
    from = ff + 1;
  }
}

TEST(AnalyserDifferential, EveryFigureAlone) {
  for (const auto& f : kFigures) Compare(f[0], std::string("page 200 200\n") + f[1]);
}

TEST(AnalyserDifferential, FiguresTogetherUnderTheRasterOperations) {
  // All figures on one page, then the overlapping set over a coloured
  // ground under each operation (the colour language takes the
  // source-free ones for figures: 0xCC and 0xA8 leave the one before).
  std::string all = "page 200 200\n";
  for (const auto& f : kFigures)
    if (std::string(f[0]) != "clip") all += std::string(f[1]) + "\nmode fill\nrule evenodd\nwidth 1 0 2\nsolid\n";
  Compare("all figures", all);
  std::string ops;
  for (int rop : {0xF0, 0xCC, 0xFF, 0x5A, 0xA8, 0x00, 0x0F, 0xA0})
    ops += "page 200 200\n" + std::string(kGround) + "rop " + std::to_string(rop) + "\n" + kOverGround +
           "\nrop 240\nmode fill\nrule evenodd\nwidth 1 0 2\nsolid\ncolour 30 200 90\n";
  Compare("operations", ops);
}

}  // namespace
}  // namespace zv::analyser
