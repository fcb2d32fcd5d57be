// The analyser's pages against the band engine's: one list of figures is
// written as print data for the analyser and as an engine host script for
// zvrastk, whose bands the host assembles into a page; the colour bytes of
// the two pages must be equal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/endian.h"
#include "tools/enginehost/image_in.h"
#include "tools/enginehost/tests/host_util.h"
#include "engine/core/immd.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/placement.h"
#include "ui/analyser/tests/analyser_test_util.h"
#include "ui/analyser/tests/figures.h"

namespace zv::analyser {
namespace {

namespace fs = std::filesystem;

// The figure table, one figure (or a few of a kind) a page.
std::string FigureTable() {
  const char* source = std::getenv("ZV_SOURCE_DIR");
  std::ifstream in(fs::path(source ? source : ".") / "ui/analyser/tests/data/figures.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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

// The script and the files it names in a fresh folder of the test's root.
fs::path ScriptFolder(const std::string& name, const figures::Output& out) {
  const fs::path dir = hosttest::Root() / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  std::ofstream(dir / "script.immd") << out.script;
  for (const auto& [file, bytes] : out.files) std::ofstream(dir / file, std::ios::binary) << bytes;
  return dir;
}

// The pictures page-001.png ... of a folder.
bool ReadPages(const fs::path& dir, Pages* out, std::string* why) {
  for (int i = 1;; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "page-%03d.png", i);
    if (!fs::exists(dir / file)) break;
    enginehost::Picture p;
    if (!enginehost::ReadPicture((dir / file).string(), &p, why)) return false;
    out->pages.push_back(std::move(p));
  }
  return true;
}

// zvrastk's assembled pages of the script.
bool EnginePages(const std::string& name, const figures::Output& out, Pages* pages, std::string* why) {
  const fs::path dir = ScriptFolder("diff-" + name, out);
  const fs::path modules = hosttest::BinaryDir() / "modules";
  const int rc = hosttest::Run({hosttest::HostProgram().string(), "--engine", (modules / "zvrastk.so").string(),
                                "--script", (dir / "script.immd").string(), "--out", (dir / "out").string(), "--page"},
                               dir / "host.txt");
  if (rc != 0) {
    *why = "engine host exit " + std::to_string(rc) + ": " + hosttest::ReadFile(dir / "host.txt");
    return false;
  }
  for (const std::string& l : hosttest::Lines(hosttest::ReadFile(dir / "host.txt")))
    if (l.find("IMMD") != std::string::npos && l.find("-> 0x0") == std::string::npos &&
        l.find("IMMDInit") == std::string::npos) {
      *why = "call failed: " + l;
      return false;
    }
  if (!ReadPages(dir / "out", pages, why)) return false;
  fs::remove_all(dir);
  return true;
}

// zvrastc's pages of the script, painted by zvstreamdump from its band code.
bool StreamPages(const std::string& name, const figures::Output& out, Pages* pages, std::string* why) {
  const fs::path dir = ScriptFolder("stream-" + name, out);
  const fs::path modules = hosttest::BinaryDir() / "modules";
  if (hosttest::Run({hosttest::HostProgram().string(), "--engine", (modules / "zvrastc.so").string(), "--script",
                     (dir / "script.immd").string(), "--out", (dir / "out").string(), "--calls",
                     (dir / "calls.bin").string()},
                    dir / "host.txt") != 0) {
    *why = "engine host: " + hosttest::ReadFile(dir / "host.txt");
    return false;
  }
  const fs::path dump = hosttest::BinaryDir() / "tools" / "streamdump" / "zvstreamdump";
  if (hosttest::Run({dump.string(), (dir / "calls.bin").string(), "--png", (dir / "png").string()}, dir / "dump.txt") !=
      0) {
    *why = "stream dump: " + hosttest::ReadFile(dir / "dump.txt");
    return false;
  }
  if (!ReadPages(dir / "png", pages, why)) return false;
  fs::remove_all(dir);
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
  ASSERT_TRUE(EnginePages(std::to_string(std::hash<std::string>()(name)), out, &engine, &error)) << error;
  ASSERT_EQ(static_cast<int>(engine.pages.size()), out.pages);
  // zvrastc's band code painted by the stream tool: the same pages as
  // zvrastk's, so that a difference below names the side that moved.
  Pages stream;
  ASSERT_TRUE(StreamPages(std::to_string(std::hash<std::string>()(name)), out, &stream, &error)) << error;
  ASSERT_EQ(stream.pages.size(), engine.pages.size());
  for (size_t i = 0; i < stream.pages.size(); ++i) {
    std::string first;
    EXPECT_EQ(Differences(stream.pages[i], engine.pages[i], &first), 0u) << "zvrastc page " << i + 1 << ": " << first;
  }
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
  const std::string table = FigureTable();
  ASSERT_NE(table.find("page"), std::string::npos);
  Compare("figure table", table);
}

TEST(AnalyserDifferential, FiguresTogetherUnderTheRasterOperations) {
  // All figures of the table on one page (the first page line kept), then
  // the overlapping set over a coloured ground under each operation (the
  // colour language takes the source-free ones for figures: 0xCC and 0xA8
  // leave the one before).
  std::stringstream in(FigureTable());
  std::string line, all;
  bool first = true;
  while (std::getline(in, line)) {
    if (line.rfind("page", 0) == 0) {
      if (!first) continue;
      first = false;
    }
    if (line.rfind("clip", 0) == 0) continue;  // a clip would hide the figures after it
    all += line + "\n";
  }
  Compare("all figures", all);
  std::string ops;
  for (int rop : {0xF0, 0xCC, 0xFF, 0x5A, 0xA8, 0x00, 0x0F, 0xA0})
    ops += "page 200 200\n" + std::string(kGround) + "rop " + std::to_string(rop) + "\n" + kOverGround +
           "\nrop 240\nmode fill\nrule evenodd\nwidth 1 0 2\nsolid\ncolour 30 200 90\n";
  Compare("operations", ops);
}

TEST(AnalyserDifferential, ImagesAndBitImages) {
  // Bit images in the colour of figures, colour images one to one, over
  // figures and cut by clip rectangles (a bit image half outside the
  // clip's left edge starts inside a source byte).
  const std::string bits = "20 3 F35A90 81C370 AA0FF0";
  Compare("images",
          "page 200 200\ncolour 0 0 255\nrect 0 0 200 40\ncolour 200 0 30\n"
          "bitimage 10 10 " + bits + "\nbitimage 5 60 9 2 FF80 A500\nimage 40 10 30 20\nimage 150 150 50 50\n"
          "image 0 190 7 1\ncliprect 53 50 120 120\nbitimage 45 60 " + bits + "\nbitimage 110 118 " + bits +
          "\nimage 100 100 40 30\nimage 40 45 20 20\n"
          "page 200 200\ncliprect 0 0 201 201\ncolour 0 120 0\nbitimage 190 190 " + bits +
          "\nimage 180 185 40 30\n");
}

TEST(AnalyserDifferential, ImagesAndBitImagesUnderTurns) {
  // Images under each quarter turn and the half turn (doubled too), and a
  // bit image: the same calls on zvrastk and on the analyser's engine build.
  std::string ppm = "P6\n7 5\n255\n", pbm = "P1\n11 3\n";
  std::vector<uint32_t> words(35);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint8_t r = uint8_t(30 * x + 5), g = uint8_t(40 * y + 3), b = uint8_t(x * y * 9 + 1);
      ppm += {char(r), char(g), char(b)};
      words[size_t(y * 7 + x)] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
  const uint8_t bits[6] = {0xE5, 0x40, 0x3C, 0xA0, 0x81, 0x20};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 11; ++x) pbm += (bits[y * 2 + x / 8] >> (7 - x % 8)) & 1 ? "1 " : "0 ";
    pbm += "\n";
  }
  struct Turn {
    const char* name;
    int32_t m[6];
  } turns[] = {{"-3", {0, 1, -1, 0, 150, 0}}, {"-2", {0, -1, 1, 0, 0, 150}}, {"2", {-1, 0, 0, -1, 170, 160}}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.name);
    const bool quarter = t.m[0] == 0;
    figures::Output out;
    out.width = out.height = 200;
    out.pages = 1;
    const std::string matrix = "[" + std::to_string(t.m[0]) + " " + std::to_string(t.m[1]) + " " + std::to_string(t.m[2]) +
                               " " + std::to_string(t.m[3]) + " " + std::to_string(t.m[4]) + " " +
                               std::to_string(t.m[5]) + "]";
    // The identity first, as the analyser's page start sets it: the page's
    // orientation is 0 on both sides.
    // Bit images are placed upright at their point whatever the matrix
    // (the engine turns masks): the bit image goes under the identity.
    out.script = "IMMDInit 200 200 64 0 0 600\nIMMDNewPage 9\nIMMDSetMatrix [1 0 0 1 0 0]\nIMMDSetColor [255] 0\n"
                 "IMMDPutImageMask bits.pbm 1 60 30 0\nIMMDSetMatrix " + matrix + "\nIMMDSetLogicalFunc 204\n"
                 "IMMDPutImage image.ppm 24 10 20 7 5\nIMMDPutImage image.ppm 24 40 50 14 10\n" +
                 // Under the quarter turns, device rows of 70 pixels that
                 // walk source columns (sampled in more than one tile).
                 std::string(quarter ? "IMMDPutImage image.ppm 24 90 10 7 70\n" : "") +
                 "IMMDClosePage\nIMMDEnd\n";
    out.files = {{"image.ppm", ppm}, {"bits.pbm", pbm}};
    Pages engine;
    std::string error;
    ASSERT_TRUE(EnginePages(std::string("turn") + t.name, out, &engine, &error)) << error;
    ASSERT_EQ(engine.pages.size(), 1u);
    CPrintDataAnalyzer a;
    test::RunBytes(a, test::Frame(test::Gs("-1;200;200psE") + test::Gs("0poE") + test::Gs("20;20loE")));
    ASSERT_TRUE(a.CanDraw());
    a.pageRaster->paint32.imageColor = 0xFF0000;  // red (red in bits 16 to 23)
    PutBitmapAt(a.engine, ImmdImage{bits, 11, 3, 2, 1}, 60, 30);
    ASSERT_EQ(immd::IMMDSetMatrix(t.m, a.engine.engine()), IMMD_OK);
    const ImmdImage img{reinterpret_cast<const uint8_t*>(words.data()), 7, 5, 7, 24};
    EXPECT_EQ(PutImageInBox(a.engine, img, 10, 20, 7, 5), 0);
    EXPECT_EQ(PutImageInBox(a.engine, img, 40, 50, 14, 10), 0);
    if (quarter) {
      EXPECT_EQ(PutImageInBox(a.engine, img, 90, 10, 7, 70), 0);
    }
    std::string first;
    EXPECT_EQ(Differences(AnalyserPage(a, 201, 201), engine.pages[0], &first), 0u) << first;
  }
}

TEST(AnalyserDifferential, GreyPagesOfTheMonochromeLanguage) {
  // The figure table's shapes in grey levels, and the overlapping set over
  // a grey ground under the operations (fills take slot 1, outlines slot 2:
  // source-free codes and 0xA8).
  std::stringstream in(FigureTable());
  std::string line, table = "language mono\n";
  while (std::getline(in, line)) {
    // Patterns are the colour language's here.
    if (line.rfind("background", 0) == 0 || line.rfind("pattern", 0) == 0) continue;
    if (line.rfind("colour", 0) == 0) {
      std::istringstream c(line.substr(6));
      int r = 0, g = 0, b = 0;
      c >> r >> g >> b;
      line = "grey " + std::to_string((r + g + b) / 3);
    }
    table += line + "\n";
  }
  Compare("grey figure table", table);
  std::string ops = "language mono\n";
  for (int rop : {0xA8, 0xF0, 0xCC, 0xFF, 0x5A, 0x00})
    ops += "page 200 200\ngrey 40\nrect 0 0 200 60\ngrey 160\nrect 0 61 200 130\ngrey 90\nrop " +
           std::to_string(rop) + "\n" + kOverGround + "\nrop 168\nmode fill\nrule evenodd\nwidth 1 0 2\nsolid\n";
  Compare("grey operations", ops);
}

}  // namespace
}  // namespace zv::analyser
