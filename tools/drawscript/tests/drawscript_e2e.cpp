// The sample documents of pictures and vector details printed end to end on
// the installed sample printer through the host tool, in the renderer's
// records mode, in its banding mode and to the port. The banded page, put
// together from its band images as ImageMagick decodes them, is compared
// with a reference drawn from the same script by other means: the pictures
// as ImageMagick reads their files, placed by hand; the vector page by cairo
// (antialiasing off, pixel centres on whole coordinates). Pixels may differ
// only along edges, where two rasterisers round apart.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "spool/tests/tool_run.h"
#include "tools/drawscript/drawscript.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

const fs::path kDocuments = fs::path(ZV_SAMPLE_DOCUMENTS);
// The part of the A4 page at 600 dpi the two documents draw on; the rest
// of the page must stay white.
constexpr int kWindowW = 4400, kWindowH = 3200;
// The printable page of A4 at 600 dpi on the sample printer.
constexpr int kPageW = 4762, kPageH = 6817;

std::string Devmode() { return (kDocuments.parent_path() / "printer/ZV-P4500.devmode").string(); }

struct Rgb {
  int w = 0, h = 0;
  std::string px;  // three bytes a pixel, red green blue, top row first
  uint32_t At(int x, int y) const {
    const size_t i = (size_t(y) * w + x) * 3;
    return uint32_t(uint8_t(px[i])) << 16 | uint32_t(uint8_t(px[i + 1])) << 8 | uint8_t(px[i + 2]);
  }
  void Set(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const size_t i = (size_t(y) * w + x) * 3;
    px[i] = char(c >> 16), px[i + 1] = char(c >> 8), px[i + 2] = char(c);
  }
};

class DrawScriptEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(zv::Root(), ec)) fs::remove_all(e.path(), ec);
    ToolRun r = Tool("install");
    installed_ = r.status == 0;
    EXPECT_EQ(0, r.status) << r.out;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(zv::Root(), ec)) fs::remove_all(e.path(), ec);
  }
  void SetUp() override {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
    ASSERT_TRUE(installed_);
  }

  // Prints the document in the mode and records its stream (once a run:
  // the cases only read what a print gives); the tool's output.
  static fs::path StreamOf(const std::string& doc, const std::string& mode) {
    return zv::Root() / (doc + (mode == "banding" ? "-banded.zvs" : "-records.zvs"));
  }
  static const std::string& Record(const std::string& doc, const std::string& mode) {
    static std::map<std::string, std::string> printed;
    const std::string key = doc + "/" + mode;
    if (auto it = printed.find(key); it != printed.end()) return it->second;
    ToolRun r = Tool("print ZV-P4500 --document " + DocumentArg(doc) + " --devmode " + Devmode() + " --mode " + mode +
                     " --record " + StreamOf(doc, mode).string());
    EXPECT_EQ(0, r.status) << r.out;
    return printed[key] = r.out;
  }
  // The document of the pictures checked against a reference, which read
  // its first page alone: the document itself when it has one page, else
  // "NAME_page1", its first page as a script of its own.
  static std::string FirstPageOf(const std::string& doc) {
    std::ifstream in(kDocuments / doc);
    int pages = 0;
    for (std::string l; std::getline(in, l);) pages += l == "endpage";
    return pages > 1 ? doc + "_page1" : doc;
  }
  // The --document argument: a sample document's name, or the path of the
  // first page of one ("NAME_page1": the lines up to its first page's end,
  // in a folder of its own beside a link to the documents' fonts, which the
  // host tool takes from the script's folder).
  static std::string DocumentArg(const std::string& doc) {
    const std::string suffix = "_page1";
    if (doc.size() <= suffix.size() || doc.compare(doc.size() - suffix.size(), suffix.size(), suffix) != 0) return doc;
    const std::string name = doc.substr(0, doc.size() - suffix.size());
    const fs::path dir = zv::Root() / "first-pages", out = dir / name;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::exists(dir / "fonts", ec)) fs::create_directory_symlink(kDocuments / "fonts", dir / "fonts", ec);
    std::ifstream in(kDocuments / name);
    std::ofstream o(out);
    for (std::string l; std::getline(in, l);) {
      o << l << "\n";
      if (l == "endpage") break;
    }
    return out.string();
  }
  // `dump-stream <stream> <args>` of a recorded stream, run once a run.
  static const ToolRun& Dump(const fs::path& stream, const std::string& args = "") {
    static std::map<std::string, ToolRun> dumps;
    const std::string command = "dump-stream " + stream.string() + args;
    if (auto it = dumps.find(command); it != dumps.end()) return it->second;
    return dumps[command] = Tool(command);
  }

  // The banded first page's window: its band images decoded by ImageMagick
  // in one command (side by side), each put at its destination; the rest of
  // the page checked white.
  // Made once a run, as the records page below.
  static const Rgb& BandedPage(const std::string& doc) {
    static std::map<std::string, Rgb> pages;
    if (auto it = pages.find(doc); it != pages.end()) return it->second;
    return pages[doc] = MakeBandedPage(doc);
  }
  static Rgb MakeBandedPage(const std::string& document) {
    const std::string doc = FirstPageOf(document);
    const fs::path dir = zv::Root() / (doc + "-bands"), stream = StreamOf(doc, "banding");
    fs::create_directories(dir);
    Record(doc, "banding");
    const ToolRun& d = Dump(stream, " --images " + dir.string());
    EXPECT_EQ(0, d.status) << d.out;
    struct Band {
      int x0, y0, x1, y1;
    };
    std::vector<Band> bands;
    std::string files;
    std::istringstream lines(d.out);
    int pages = 0, height = 0;
    for (std::string l; std::getline(lines, l);) {
      std::istringstream words(l);
      std::string offset, kind;
      if (!(words >> offset >> kind)) continue;
      pages += kind == "RecPageStart";
      if (kind != "RecImage16" || pages != 1) continue;
      Band b{};
      const size_t at = l.find("dest=");
      EXPECT_NE(std::string::npos, at) << l;
      if (at == std::string::npos || std::sscanf(l.c_str() + at, "dest=(%d,%d)-(%d,%d)", &b.x0, &b.y0, &b.x1, &b.y1) != 4)
        continue;
      EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= kPageW && b.y1 <= kPageH && b.x0 < b.x1 && b.y0 < b.y1) << l;
      height = std::max(height, b.y1 - b.y0);
      char name[32];
      std::snprintf(name, sizeof name, "image-%08lu.bmp", std::stoul(offset, nullptr, 16));
      files += " '" + (dir / name).string() + "'";
      bands.push_back(b);
    }
    EXPECT_FALSE(bands.empty());
    // Side by side, top-aligned, the shorter ones padded below.
    const std::string row = zv_test::ShellOutput("MAGICK_THREAD_LIMIT=1 convert -background white" + files +
                                                 " -gravity north +append -depth 8 rgb:-");
    size_t width = 0;
    for (const Band& b : bands) width += size_t(b.x1 - b.x0);
    EXPECT_EQ(width * size_t(height) * 3, row.size());
    Rgb page{kPageW, kPageH, std::string(size_t(kPageW) * kPageH * 3, char(0xFF))};
    if (row.size() == width * size_t(height) * 3) {
      size_t left = 0;
      for (const Band& b : bands) {
        const size_t w = size_t(b.x1 - b.x0);
        for (int y = 0; y < b.y1 - b.y0; ++y)
          page.px.replace((size_t(b.y0 + y) * kPageW + b.x0) * 3, w * 3, row, (size_t(y) * width + left) * 3, w * 3);
        left += w;
      }
    }
    return Window(page);
  }

  // The first page of the document in the records mode, as `dump-stream
  // --png` draws its records (through the graphics interface's own drawing
  // services, which draw the bands too); its window, the rest checked white.
  static const Rgb& RecordsPage(const std::string& doc) {
    static std::map<std::string, Rgb> pages;
    if (auto it = pages.find(doc); it != pages.end()) return it->second;
    return pages[doc] = MakeRecordsPage(doc);
  }
  static Rgb MakeRecordsPage(const std::string& document) {
    const std::string doc = FirstPageOf(document);
    const fs::path stream = StreamOf(doc, "records"), dir = zv::Root() / (doc + "-preview");
    Record(doc, "records");
    const ToolRun& d = Dump(stream, " --png " + dir.string());
    EXPECT_EQ(0, d.status) << d.out;
    Rgb page{kPageW, kPageH,
             zv_test::ShellOutput("MAGICK_THREAD_LIMIT=1 convert '" + (dir / "page-1.png").string() + "' -depth 8 rgb:-")};
    EXPECT_EQ(size_t(kPageW) * kPageH * 3, page.px.size()) << "the preview is the printable page";
    if (page.px.size() != size_t(kPageW) * kPageH * 3) return Rgb{kWindowW, kWindowH, {}};
    return Window(page);
  }

  // The part of a whole page the documents draw on; outside it the page
  // must be white.
  static Rgb Window(const Rgb& page) {
    // Row by row: a row's part outside the window is compared whole with
    // white paper, and its pixels counted only when it is not.
    size_t inked = 0;
    const std::string white(size_t(kPageW) * 3, char(0xFF));
    for (int y = 0; y < kPageH; ++y) {
      const int from = y < kWindowH ? kWindowW : 0;
      const size_t at = (size_t(y) * kPageW + from) * 3, n = size_t(kPageW - from) * 3;
      if (page.px.compare(at, n, white, 0, n) == 0) continue;
      for (int x = from; x < kPageW; ++x) inked += page.At(x, y) != 0xFFFFFF;
    }
    EXPECT_EQ(0u, inked) << "pixels drawn outside the part of the page the document draws on";
    Rgb out{kWindowW, kWindowH, std::string()};
    out.px.reserve(size_t(kWindowW) * kWindowH * 3);
    for (int y = 0; y < kWindowH; ++y) out.px.append(page.px, size_t(y) * kPageW * 3, size_t(kWindowW) * 3);
    return out;
  }

  // Pixels that differ, and those of them that are no edge rounding: a
  // pixel may take a colour the other side has within one pixel of it.
  static void Compare(const Rgb& got, const Rgb& want, size_t* differ, size_t* wrong, std::string* first) {
    *differ = *wrong = 0;
    auto near = [](const Rgb& img, int x, int y, uint32_t c) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int X = x + dx, Y = y + dy;
          if (X >= 0 && Y >= 0 && X < img.w && Y < img.h && img.At(X, Y) == c) return true;
        }
      return false;
    };
    const size_t row = size_t(want.w) * 3;
    for (int y = 0; y < want.h; ++y) {
      // Rows that are equal as a whole hold no pixel to look at.
      if (got.px.compare(size_t(y) * row, row, want.px, size_t(y) * row, row) == 0) continue;
      for (int x = 0; x < want.w; ++x) {
        const uint32_t g = got.At(x, y), w = want.At(x, y);
        if (g == w) continue;
        ++*differ;
        if (near(want, x, y, g) && near(got, x, y, w)) continue;
        if (!*wrong) {
          char s[96];
          std::snprintf(s, sizeof s, "first at (%d, %d): page %06X, reference %06X", x, y, g, w);
          *first = s;
        }
        ++*wrong;
      }
    }
  }

  static inline bool installed_ = false;
};

// ---- The pictures page -----------------------------------------------------

// A picture file as ImageMagick reads it (alpha over white).
Rgb Picture(const std::string& name) {
  Rgb p;
  const fs::path file = fs::path(name).is_absolute() ? fs::path(name) : kDocuments / name;
  const std::string size =
      zv_test::ShellOutput("MAGICK_THREAD_LIMIT=1 identify -format '%w %h' '" + file.string() + "'");
  std::sscanf(size.c_str(), "%d %d", &p.w, &p.h);
  p.px = zv_test::ShellOutput("MAGICK_THREAD_LIMIT=1 convert '" + file.string() + "' -background white -alpha remove -depth 8 rgb:-");
  EXPECT_EQ(size_t(p.w) * p.h * 3, p.px.size()) << file;
  return p;
}

TEST_F(DrawScriptEndToEnd, PicturesPageInBandsIsItsFilesAsImageMagickReadsThem) {
  const Rgb& page = BandedPage("photos");
  ASSERT_EQ(size_t(kWindowW) * kWindowH * 3, page.px.size());
  Rgb want{kWindowW, kWindowH, std::string(size_t(kWindowW) * kWindowH * 3, char(0xFF))};
  const uint32_t gold = 0xFFD700;
  // The picture's pixels (its part sx sy sw sh) on dw x dh at x y: each
  // destination pixel takes the source pixel under its centre; negative
  // extents mirror. `rop` makes the pixel from the source and the page.
  auto place = [&](const std::string& file, int x, int y, int dw, int dh, int sx, int sy, int sw, int sh,
                   const std::function<uint32_t(uint32_t, uint32_t)>& rop) {
    const Rgb p = Picture(file);
    if (sw == 0) sw = p.w, sh = p.h;
    const int ax = std::min(x, x + dw), ay = std::min(y, y + dh), aw = std::abs(dw), ah = std::abs(dh);
    for (int j = 0; j < ah; ++j)
      for (int i = 0; i < aw; ++i) {
        int si = int((i + 0.5) * sw / aw), sj = int((j + 0.5) * sh / ah);
        if (dw < 0) si = sw - 1 - si;
        if (dh < 0) sj = sh - 1 - sj;
        want.Set(ax + i, ay + j, rop(p.At(sx + si, sy + sj), want.At(ax + i, ay + j)));
      }
  };
  auto copy = [](uint32_t s, uint32_t) { return s; };
  const struct {
    const char* file;
    int x;
  } row[] = {{"photo24.bmp", 300}, {"photo8.bmp", 650},  {"chart4.bmp", 1000}, {"stamp1.bmp", 1300},
             {"photo.png", 1650},  {"chart.png", 2000},  {"grey.png", 2300},   {"fade.png", 2650},
             {"photo.jpg", 3000},  {"grey.jpg", 3350}};
  for (const auto& r : row) {
    const Rgb p = Picture(std::string("pictures/") + r.file);
    place(std::string("pictures/") + r.file, r.x, 300, p.w * 4, p.h * 4, 0, 0, 0, 0, copy);
  }
  place("pictures/photo.png", 812, 700, -256, 192, 0, 0, 0, 0, copy);
  place("pictures/photo24.bmp", 900, 892, 256, -192, 0, 0, 0, 0, copy);
  place("pictures/photo24.bmp", 1300, 700, 256, 192, 40, 4, 16, 12, copy);
  for (int y = 700; y < 892; ++y)
    for (int x = 1700; x < 2700; ++x) want.Set(x, y, gold);
  place("pictures/photo.png", 1700, 700, 256, 192, 0, 0, 0, 0, [](uint32_t s, uint32_t d) { return s & d; });
  place("pictures/stamp1.bmp", 2000, 700, 192, 192, 0, 0, 0, 0, [](uint32_t s, uint32_t d) { return s & d; });
  place("pictures/chart4.bmp", 2250, 700, 192, 128, 0, 0, 0, 0, [](uint32_t s, uint32_t) { return ~s & 0xFFFFFF; });
  place("pictures/photo24.bmp", 300, 1100, 64, 48, 0, 0, 0, 0, copy);
  place("pictures/chart.png", 450, 1100, 384, 256, 0, 0, 0, 0, copy);
  place("pictures/photo8.bmp", 900, 1100, 512, 384, 0, 0, 0, 0, copy);
  // The diagonal cross hatch (rows 81 42 24 18 18 24 42 81, anchored at the
  // page origin) in blue on white, then the stamp where its mask is white.
  static const uint8_t kCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  for (int y = 1100; y < 1200; ++y)
    for (int x = 1500; x < 1600; ++x) want.Set(x, y, (kCross[y % 8] & (0x80 >> (x % 8))) ? 0x0000FF : 0xFFFFFF);
  const Rgb stamp = Picture("pictures/stamp1.bmp"), mask = Picture("pictures/stampmask1.bmp");
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (mask.At(x, y) == 0xFFFFFF) want.Set(1518 + x, 1118 + y, stamp.At(x, y));

  size_t differ = 0, wrong = 0;
  std::string first;
  Compare(page, want, &differ, &wrong, &first);
  // Whole-factor enlargements and same-size copies: every pixel is the
  // file's, except where two decoders round a colour apart: JPEG pictures
  // by 2, alpha laid over white by 1.
  const struct {
    int x0, x1, tolerance;
  } rounding[] = {{2650, 2906, 1}, {3000, 3606, 2}};
  size_t rounded = 0;
  for (const auto& r : rounding)
    for (int y = 300; y < 492; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        const uint32_t g = page.At(x, y), w = want.At(x, y);
        int worst = 0;
        for (int k = 0; k < 24; k += 8) worst = std::max(worst, std::abs(int((g >> k) & 0xFF) - int((w >> k) & 0xFF)));
        rounded += g != w && worst <= r.tolerance;
      }
  EXPECT_EQ(rounded, differ) << first;
}

TEST_F(DrawScriptEndToEnd, PicturesPageIsRecordedAsImagesOfTheFilesDepths) {
  const fs::path stream = StreamOf("photos", "records"), dir = zv::Root() / "photos-images";
  fs::create_directories(dir);
  EXPECT_NE(std::string::npos, Record("photos", "records").find("1 page(s)"));
  const ToolRun& d = Dump(stream);
  ASSERT_EQ(0, d.status) << d.out;
  const ToolRun& written = Dump(stream, " --images " + dir.string());
  ASSERT_EQ(0, written.status) << written.out;
  // Image records in order: destination, source size, raster operation and
  // the stream's pixel format (0: 1 bit, 1: 4 bits, 2: 8 bits, 5: 24 bits).
  std::vector<std::string> images, offsets;
  std::istringstream lines(d.out);
  for (std::string l; std::getline(lines, l);) {
    std::istringstream words(l);
    std::string offset, kind, flags;
    if (!(words >> offset >> kind >> flags) || kind != "RecImage16" || flags != "flags=0x01") continue;
    offsets.push_back(offset);
    const size_t rop = l.find("rop4="), comp = l.find(" comp=");
    images.push_back(l.substr(rop, l.find(" part") - rop) + l.substr(l.find(" fmt="), comp - l.find(" fmt=")));
  }
  const std::vector<std::string> want = {
      "rop4=0xcccc dest=(300,300)-(556,492) src=(0,0)-(64,48) fmt=5",
      "rop4=0xcccc dest=(650,300)-(906,492) src=(0,0)-(64,48) fmt=2",
      "rop4=0xcccc dest=(1000,300)-(1192,428) src=(0,0)-(48,32) fmt=1",
      "rop4=0xcccc dest=(1300,300)-(1556,556) src=(0,0)-(64,64) fmt=0",
      "rop4=0xcccc dest=(1650,300)-(1906,492) src=(0,0)-(64,48) fmt=5",
      "rop4=0xcccc dest=(2000,300)-(2192,428) src=(0,0)-(48,32) fmt=1",
      "rop4=0xcccc dest=(2300,300)-(2556,492) src=(0,0)-(64,48) fmt=2",
      "rop4=0xcccc dest=(2650,300)-(2906,492) src=(0,0)-(64,48) fmt=5",
      "rop4=0xcccc dest=(3000,300)-(3256,492) src=(0,0)-(64,48) fmt=5",
      "rop4=0xcccc dest=(3350,300)-(3606,492) src=(0,0)-(64,48) fmt=2",
      "rop4=0xcccc dest=(556,700)-(812,892) src=(0,0)-(64,48) fmt=5",
      "rop4=0xcccc dest=(900,700)-(1156,892) src=(0,0)-(64,48) fmt=5",
  };
  ASSERT_GE(images.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], images[i]) << i;
  // The recorded pictures of the first row, as ImageMagick reads them back,
  // are the files' pixels (the JPEG ones within the decoders' rounding,
  // alpha laid over white within 1).
  const std::pair<const char*, int> files[] = {{"photo24.bmp", 0}, {"photo8.bmp", 0}, {"chart4.bmp", 0},
                                               {"stamp1.bmp", 0},  {"photo.png", 0},  {"chart.png", 0},
                                               {"grey.png", 0},    {"fade.png", 1},   {"photo.jpg", 2},
                                               {"grey.jpg", 2}};
  for (size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].first);
    char name[32];
    std::snprintf(name, sizeof name, "image-%08lu.bmp", std::stoul(offsets[i], nullptr, 16));
    const Rgb got = Picture((dir / name).string()), file = Picture(std::string("pictures/") + files[i].first);
    ASSERT_EQ(file.px.size(), got.px.size());
    int worst = 0;
    for (size_t k = 0; k < got.px.size(); ++k)
      worst = std::max(worst, std::abs(int(uint8_t(got.px[k])) - int(uint8_t(file.px[k]))));
    EXPECT_LE(worst, files[i].second);
  }
}

// ---- The vector page -------------------------------------------------------

// The vector document drawn by cairo from its commands: coordinates in
// sixteenths (the document has fractions), rectangles with their right and
// bottom edges (the advanced mode), a one-pixel pen for widths 0 and 1, the
// clip a mask combined from rings and paths by the modes.
class CairoReference {
 public:
  CairoReference() {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWindowW, kWindowH);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    // Pixel (x, y) is the point (x, y).
    cairo_translate(cr_, 0.5, 0.5);
  }
  ~CairoReference() {
    if (path_) cairo_path_destroy(path_);
    if (clip_) cairo_surface_destroy(clip_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  void Run(const zv::drawscript::Script& s) {
    for (const auto& c : s.commands) Do(c);
  }

  Rgb Pixels() {
    cairo_surface_flush(surface_);
    Rgb out{kWindowW, kWindowH, std::string(size_t(kWindowW) * kWindowH * 3, '\0')};
    const uint8_t* d = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < kWindowH; ++y)
      for (int x = 0; x < kWindowW; ++x) out.Set(x, y, reinterpret_cast<const uint32_t*>(d + size_t(y) * stride)[x] & 0xFFFFFF);
    return out;
  }

 private:
  static double N(const std::string& s) { return std::lround(std::stod(s) * 16) / 16.0; }
  static void Colour(cairo_t* cr, const std::string& hex) {
    const unsigned v = unsigned(std::stoul(hex.substr(1), nullptr, 16));
    cairo_set_source_rgb(cr, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0);
  }

  // Draws `draw` on the page through the clip.
  void Clipped(const std::function<void(cairo_t*)>& draw) {
    if (!clip_) {
      draw(cr_);
      return;
    }
    cairo_push_group(cr_);
    draw(cr_);
    cairo_pop_group_to_source(cr_);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_mask_surface(cr_, clip_, 0, 0);
    cairo_restore(cr_);
  }

  void Fill(cairo_t* cr) {
    if (brush_.empty()) return cairo_new_path(cr);
    Colour(cr, brush_);
    cairo_set_fill_rule(cr, winding_ ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill_preserve(cr);
  }
  void Stroke(cairo_t* cr) {
    if (pen_.empty()) return cairo_new_path(cr);
    Colour(cr, pen_);
    cairo_set_line_width(cr, width_);
    cairo_set_line_cap(cr, cap_);
    cairo_set_line_join(cr, join_);
    cairo_set_miter_limit(cr, miter_);
    cairo_set_dash(cr, dashes_.data(), int(dashes_.size()), 0);
    cairo_stroke_preserve(cr);
  }

  // A mask of the page's window: the path's fill (rule as given).
  cairo_surface_t* Mask(const std::function<void(cairo_t*)>& path, bool winding) {
    cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, kWindowW, kWindowH);
    cairo_t* cr = cairo_create(m);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, 0.5, 0.5);
    path(cr);
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m);
    return m;
  }

  // The clip becomes the old one combined with `m` by the mode.
  void Combine(cairo_surface_t* m, const std::string& mode) {
    if (mode != "copy") {
      uint8_t* a = cairo_image_surface_get_data(m);
      const uint8_t* old = clip_ ? cairo_image_surface_get_data(clip_) : nullptr;
      const int stride = cairo_image_surface_get_stride(m);
      for (int y = 0; y < kWindowH; ++y)
        for (int x = 0; x < kWindowW; ++x) {
          const size_t i = size_t(y) * stride + x;
          const bool was = old ? old[i] != 0 : true, in = a[i] != 0;
          const bool keep = mode == "and" ? was && in : mode == "or" ? was || in : mode == "xor" ? was != in : was && !in;
          a[i] = keep ? 255 : 0;
        }
      cairo_surface_mark_dirty(m);
    }
    if (clip_) cairo_surface_destroy(clip_);
    clip_ = m;
  }

  void AddEllipse(cairo_t* cr, const std::vector<std::string>& a) {
    const double l = N(a[0]), t = N(a[1]), r = N(a[2]), b = N(a[3]);
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2, (t + b) / 2);
    cairo_scale(cr, (r - l) / 2, (b - t) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
  }

  void Do(const zv::drawscript::Command& c) {
    const auto& a = c.args;
    if (c.op == "pen") {
      pen_ = a[0] == "null" ? "" : a[2];
      const double w = std::stod(a[1]);
      width_ = w <= 1 ? 1 : N(a[1]);
      cap_ = CAIRO_LINE_CAP_ROUND;
      join_ = CAIRO_LINE_JOIN_ROUND;
      dashes_.clear();
      bool geometric = false;
      for (size_t i = 3; i < a.size(); ++i) geometric |= a[i] == "geometric";
      for (size_t i = 3; i < a.size(); ++i) {
        if (a[i] == "cap=flat") cap_ = CAIRO_LINE_CAP_BUTT;
        if (a[i] == "cap=square") cap_ = CAIRO_LINE_CAP_SQUARE;
        if (a[i] == "join=miter") join_ = CAIRO_LINE_JOIN_MITER;
        if (a[i] == "join=bevel") join_ = CAIRO_LINE_JOIN_BEVEL;
        if (a[i].rfind("dashes=", 0) == 0) {
          std::stringstream ss(a[i].substr(7));
          for (std::string d; std::getline(ss, d, ',');) dashes_.push_back(geometric ? N(d) : std::stod(d));
        }
      }
    } else if (c.op == "brush") {
      brush_ = a[0] == "null" ? "" : a[1];
    } else if (c.op == "fillmode") {
      winding_ = a[0] == "winding";
    } else if (c.op == "miterlimit") {
      miter_ = std::stod(a[0]);
    } else if (c.op == "beginpath") {
      inPath_ = true;
      cairo_new_path(cr_);
    } else if (c.op == "endpath") {
      inPath_ = false;
      if (path_) cairo_path_destroy(path_);
      path_ = cairo_copy_path(cr_);
      cairo_new_path(cr_);
    } else if (c.op == "moveto") {
      if (inPath_) cairo_move_to(cr_, N(a[0]), N(a[1]));
      at_ = {N(a[0]), N(a[1])};
    } else if (c.op == "lineto" || c.op == "polylineto") {
      if (!inPath_) {
        Clipped([&](cairo_t* cr) {
          cairo_move_to(cr, at_.first, at_.second);
          for (size_t i = 0; i + 1 < a.size(); i += 2) cairo_line_to(cr, N(a[i]), N(a[i + 1]));
          Stroke(cr);
          cairo_new_path(cr);
        });
      } else {
        for (size_t i = 0; i + 1 < a.size(); i += 2) cairo_line_to(cr_, N(a[i]), N(a[i + 1]));
      }
      at_ = {N(a[a.size() - 2]), N(a[a.size() - 1])};
    } else if (c.op == "bezierto") {
      for (size_t i = 0; i + 5 < a.size(); i += 6)
        cairo_curve_to(cr_, N(a[i]), N(a[i + 1]), N(a[i + 2]), N(a[i + 3]), N(a[i + 4]), N(a[i + 5]));
    } else if (c.op == "closefigure") {
      cairo_close_path(cr_);
    } else if (c.op == "ellipse") {
      AddEllipse(cr_, a);
    } else if (c.op == "fillpath" || c.op == "strokeandfillpath" || c.op == "strokepath") {
      Clipped([&](cairo_t* cr) {
        cairo_new_path(cr);
        cairo_append_path(cr, path_);
        if (c.op != "strokepath") Fill(cr);
        if (c.op != "fillpath") Stroke(cr);
        cairo_new_path(cr);
      });
    } else if (c.op == "polyline") {
      Clipped([&](cairo_t* cr) {
        cairo_move_to(cr, N(a[0]), N(a[1]));
        for (size_t i = 2; i + 1 < a.size(); i += 2) cairo_line_to(cr, N(a[i]), N(a[i + 1]));
        Stroke(cr);
        cairo_new_path(cr);
      });
    } else if (c.op == "rectangle") {
      Clipped([&](cairo_t* cr) {
        cairo_rectangle(cr, N(a[0]), N(a[1]), N(a[2]) - N(a[0]), N(a[3]) - N(a[1]));
        Fill(cr);
        Stroke(cr);
        cairo_new_path(cr);
      });
    } else if (c.op == "clip" && a[0] == "none") {
      if (clip_) cairo_surface_destroy(clip_);
      clip_ = nullptr;
    } else if (c.op == "clip" && a[0] == "region") {
      std::vector<int> counts;
      std::stringstream ss(a[3]);
      for (std::string n; std::getline(ss, n, ',');) counts.push_back(std::stoi(n));
      Combine(Mask(
                  [&](cairo_t* cr) {
                    size_t at = 4;
                    for (int n : counts) {
                      cairo_move_to(cr, std::stod(a[at]), std::stod(a[at + 1]));
                      for (int k = 1; k < n; ++k) cairo_line_to(cr, std::stod(a[at + 2 * k]), std::stod(a[at + 2 * k + 1]));
                      cairo_close_path(cr);
                      at += 2 * size_t(n);
                    }
                  },
                  a[2] == "winding"),
              a[1]);
    } else if (c.op == "clip" && a[0] == "path") {
      Combine(Mask([&](cairo_t* cr) { cairo_append_path(cr, path_); }, winding_), a[1]);
    } else if (c.op != "page" && c.op != "endpage") {
      ADD_FAILURE() << "the reference draws no '" << c.op << "' (line " << c.line << ")";
    }
  }

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_surface_t* clip_ = nullptr;  // A8, 255 inside; null: no clip
  cairo_path_t* path_ = nullptr;
  bool inPath_ = false, winding_ = false;
  std::pair<double, double> at_{0, 0};
  std::string pen_ = "#000000", brush_ = "#FFFFFF";
  double width_ = 1, miter_ = 10;
  cairo_line_cap_t cap_ = CAIRO_LINE_CAP_ROUND;
  cairo_line_join_t join_ = CAIRO_LINE_JOIN_ROUND;
  std::vector<double> dashes_;
};

// The document's first page drawn by cairo from its script (once a run).
Rgb DrawCairoPage(const std::string& doc) {
  zv::drawscript::Script script;
  std::string error;
  EXPECT_TRUE(zv::drawscript::ParseFile(kDocuments / doc, &script, &error)) << error;
  CairoReference ref;
  ref.Run(script);
  return ref.Pixels();
}
const Rgb& CairoPage(const std::string& doc) {
  static std::map<std::string, Rgb> pages;
  if (auto it = pages.find(doc); it != pages.end()) return it->second;
  return pages[doc] = DrawCairoPage(doc);
}

TEST_F(DrawScriptEndToEnd, VectorPageInBandsIsItsScriptDrawnByCairo) {
  const Rgb& page = BandedPage("vectors");
  ASSERT_EQ(size_t(kWindowW) * kWindowH * 3, page.px.size());
  const Rgb& want = CairoPage("vectors");
  size_t differ = 0, wrong = 0;
  std::string first;
  Compare(page, want, &differ, &wrong, &first);
  size_t inked = 0;
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x) inked += want.At(x, y) != 0xFFFFFF;
  EXPECT_GT(inked, 1000000u);
  EXPECT_EQ(0u, wrong) << first << " (" << differ << " pixels differ)";
  // Edges only: a few hundredths of what the page draws.
  EXPECT_LT(differ, inked / 50) << differ << " of " << inked;

  // Where the document puts things, worked out by hand: the rule 1.5 pixels
  // wide centred on y = 340.75 covers the rows of centres 340 and 341; the
  // miter of a 12.5-pixel pen at 43.6 degrees reaches 6.25 / sin(21.8 deg)
  // = 16.8 pixels above the corner (1600, 2400) under the limit 10, while
  // under 1.5 the bevel stops 2.3 above it.
  EXPECT_EQ(0x000000u, page.At(1000, 340));
  EXPECT_EQ(0x000000u, page.At(1000, 341));
  EXPECT_EQ(0xFFFFFFu, page.At(1000, 339));
  EXPECT_EQ(0xFFFFFFu, page.At(1000, 342));
  EXPECT_EQ(0x000000u, page.At(1600, 2388));
  EXPECT_EQ(0xFFFFFFu, page.At(2200, 2394));
  EXPECT_EQ(0x000000u, page.At(2200, 2399));
}

// ---- The records mode, drawn back ------------------------------------------

// Pixels that are not white.
size_t Inked(const Rgb& page) {
  size_t n = 0;
  for (int y = 0; y < page.h; ++y)
    for (int x = 0; x < page.w; ++x) n += page.At(x, y) != 0xFFFFFF;
  return n;
}

// Each document's first page recorded and drawn back from its records
// equals the same page in bands, but along edges: the records keep whole
// pixels (points, pen widths cut to whole numbers, a mitre limit of 1.5 kept
// as 1), so an edge may move by a pixel and a fractional rule may lose or
// gain a row; by a few hundredths of the page's ink at most. Two places are
// left out, each checked by what the records say instead:
// - the user style of fractional dashes (40.5, 20.25, 10, 20.25), which the
//   pen record keeps as 40, 20, 10, 20: a pixel shorter a period, its
//   dashes fall further from the banded ones along the line; drawn back
//   they are those lengths from the line's start, 8 rows high;
// - the hatch drawn from the brush origin (5, 3): the records have no brush
//   origin (a hatch repeats from the page's origin in them).
TEST_F(DrawScriptEndToEnd, RecordsPagesDrawnBackEqualTheBandedPages) {
  struct Area {
    int x0, y0, x1, y1;
  };
  const struct {
    const char* doc;
    std::vector<Area> leftOut;
  } docs[] = {{"photos", {}}, {"vectors", {{2690, 2490, 4210, 2510}}}, {"pages", {{800, 300, 1201, 701}}}};
  for (const auto& d : docs) {
    SCOPED_TRACE(d.doc);
    Rgb records = RecordsPage(d.doc), banded = BandedPage(d.doc);  // copies: areas are left out below
    ASSERT_EQ(banded.px.size(), records.px.size());
    ASSERT_EQ(size_t(kWindowW) * kWindowH * 3, records.px.size());
    if (std::string(d.doc) == "vectors") {
      // Along y = 2500 from x = 2690: paper, then 40 on, 20 off, 10 on, 20
      // off from x = 2700 to the end at 4200 (flat caps); rows 2496 to 2503.
      const int pattern[4] = {40, 20, 10, 20};
      int wrongDashes = 0;
      for (int x = 2690; x < 4210; ++x) {
        int at = (x - 2700) % 90, k = 0;
        while (at >= pattern[k]) at -= pattern[k++];
        const bool on = x >= 2700 && x < 4200 && k % 2 == 0;
        wrongDashes += (records.At(x, 2500) == 0x800000u) != on;
      }
      EXPECT_EQ(0, wrongDashes);
      EXPECT_EQ(0x800000u, records.At(2705, 2496));
      EXPECT_EQ(0x800000u, records.At(2705, 2503));
      EXPECT_EQ(0xFFFFFFu, records.At(2705, 2495));
      EXPECT_EQ(0xFFFFFFu, records.At(2705, 2504));
    }
    for (const Area& a : d.leftOut)
      for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) records.Set(x, y, 0xFFFFFF), banded.Set(x, y, 0xFFFFFF);
    size_t differ = 0, wrong = 0;
    std::string first;
    Compare(records, banded, &differ, &wrong, &first);
    const size_t inked = Inked(banded);
    EXPECT_GT(inked, 100000u);
    EXPECT_EQ(0u, wrong) << first << " (" << differ << " pixels differ)";
    EXPECT_LT(differ, inked / 50) << differ << " of " << inked;
  }
}

// The vector page drawn back from its records against cairo drawing its
// script, as the banded page is compared; the line of fractional dashes left
// out (the records keep their lengths whole, as above).
TEST_F(DrawScriptEndToEnd, VectorPageInRecordsIsItsScriptDrawnByCairo) {
  Rgb page = RecordsPage("vectors");  // a copy: an area is left out below
  ASSERT_EQ(size_t(kWindowW) * kWindowH * 3, page.px.size());
  Rgb want = CairoPage("vectors");
  for (int y = 2490; y < 2510; ++y)
    for (int x = 2690; x < 4210; ++x) page.Set(x, y, 0xFFFFFF), want.Set(x, y, 0xFFFFFF);
  size_t differ = 0, wrong = 0;
  std::string first;
  Compare(page, want, &differ, &wrong, &first);
  const size_t inked = Inked(want);
  EXPECT_EQ(0u, wrong) << first << " (" << differ << " pixels differ)";
  EXPECT_LT(differ, inked / 50) << differ << " of " << inked;
}

// Papers per job and per page: each page's section carries the paper and
// orientation its ResetDC gave; the banded pages are cut to those sizes. The
// first page's hatch starts at the brush origin (5, 3) in its second square
// (rows 81 42 24 18 18 24 42 81 of an 8 x 8 tile), and the system colours are
// the scheme's highlight (0, 120, 215) and window text (black).
TEST_F(DrawScriptEndToEnd, PapersChangeBetweenPagesAndBrushesStartAtTheirOrigin) {
  EXPECT_NE(std::string::npos, Record("pages", "records").find("3 page(s)"));
  const ToolRun& d = Dump(StreamOf("pages", "records"));
  ASSERT_EQ(0, d.status) << d.out;
  std::vector<std::string> sections;
  std::istringstream lines(d.out);
  for (std::string l; std::getline(lines, l);)
    if (l.find("RecSectionSettings") != std::string::npos) {
      const size_t at = l.find("orient=");
      sections.push_back(l.substr(at, l.find(" copies") - at));
    }
  EXPECT_EQ((std::vector<std::string>{"orient=1 paper=9", "orient=2 paper=11", "orient=2 paper=1"}), sections);

  // The banded pages: bands only inside each page's own size.
  Record("pages", "banding");
  const ToolRun& b = Dump(StreamOf("pages", "banding"));
  ASSERT_EQ(0, b.status) << b.out;
  int pageNo = 0;
  std::map<int, std::pair<int, int>> extent;  // page: the bands' right and bottom
  std::istringstream blines(b.out);
  for (std::string l; std::getline(blines, l);) {
    std::istringstream words(l);
    std::string offset, kind;
    if (!(words >> offset >> kind)) continue;
    if (kind == "RecPageStart") ++pageNo;
    if (kind != "RecImage16") continue;
    int x0, y0, x1, y1;
    ASSERT_EQ(4, std::sscanf(l.c_str() + l.find("dest="), "dest=(%d,%d)-(%d,%d)", &x0, &y0, &x1, &y1)) << l;
    auto& e = extent[pageNo];
    e = {std::max(e.first, x1), std::max(e.second, y1)};
  }
  ASSERT_EQ(3u, extent.size());
  // A4 portrait is taller than wide; A5 landscape wider than tall and
  // smaller than A4 both ways; letter landscape wider than A5.
  EXPECT_LT(extent[1].first, extent[1].second);
  EXPECT_GT(extent[2].first, extent[2].second);
  EXPECT_LT(extent[2].first, extent[1].second);
  EXPECT_LT(extent[2].second, extent[1].first);
  EXPECT_GT(extent[3].first, extent[2].first);
  EXPECT_GT(extent[3].first, extent[3].second);

  // Page 1 from its bands.
  const Rgb& page = BandedPage("pages");
  static const uint8_t kCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  int wrong = 0;
  for (int y = 300; y < 700; ++y)
    for (int x = 300; x < 1200; ++x) {
      if (x >= 700 && x < 800) continue;
      const int ox = x < 700 ? 0 : 5, oy = x < 700 ? 0 : 3;
      const bool ink = kCross[((y - oy) % 8 + 8) % 8] & (0x80 >> (((x - ox) % 8 + 8) % 8));
      wrong += page.At(x, y) != (ink ? 0x0000FFu : 0xFFFFFFu);
    }
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(0x0078D7u, page.At(500, 1000));
  EXPECT_EQ(0x000000u, page.At(1000, 1000));
  // The word as text at x 300 and as a clip at x 2300: the field shows
  // through the same letters, 2000 pixels on, but along their edges (glyph
  // images against filled outlines); no pixel of the text colour (black)
  // stays of the clipped word.
  int inked = 0, differ = 0, far = 0, black = 0;
  for (int y = 1300; y < 1800; ++y)
    for (int x = 300; x < 2200; ++x) {
      const bool a = page.At(x, y) == 0x800080u, b = page.At(x + 2000, y) == 0x800080u;
      inked += a;
      black += page.At(x + 2000, y) == 0;
      if (a == b) continue;
      ++differ;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near |= (page.At(x + dx, y + dy) == 0x800080u) == b;
      far += !near;
    }
  EXPECT_GT(inked, 20000);
  EXPECT_EQ(0, black);
  EXPECT_EQ(0, far);
  EXPECT_LT(differ, inked / 10);
}

// Both documents in the records mode and to the port (the job-control
// stand-in's rendering form), in both modes of the renderer.
TEST_F(DrawScriptEndToEnd, BothDocumentsPrintToThePortInBothModes) {
  for (const char* doc : {"photos", "vectors"})
    for (const char* mode : {"records", "banding"}) {
      ToolRun r = Tool(std::string("print ZV-P4500 --document ") + doc + " --devmode " + Devmode() + " --mode " + mode);
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find(std::string("Document '") + doc + "': 1 page(s) printed on 'ZV-P4500'"))
          << r.out;
    }
  Record("vectors", "records");
  const ToolRun& d = Dump(StreamOf("vectors", "records"));
  ASSERT_EQ(0, d.status) << d.out;
  // The paths the module takes, with their pens and brushes.
  for (const char* kind : {"RecPathBegin", "RecPathPoints", "RecPathDraw", "RecPen", "RecBrush"})
    EXPECT_NE(std::string::npos, d.out.find(kind)) << kind;
  // The pens' details as the records keep them (whole pixels): the 12.5-pixel
  // miter pen under the limits 10 and 1.5, the geometric user style of
  // 40.5, 20.25, 10, 20.25 and the cosmetic one of 9, 3.
  for (const char* pen : {"penflags=0x2210 mitre=10 width=12 ", "penflags=0x2210 mitre=1 width=12 ",
                          "width=8 colour=#000080 dashes=4: 40 20 10 20", "width=1 colour=#000000 dashes=2: 9 3"})
    EXPECT_NE(std::string::npos, d.out.find(pen)) << pen;
}

// The rendering form of the job-control stand-in: the hook's pages played
// through the display-list player and its engine to the port, the output
// stand-in writing each page's planes as pictures. In black and white the
// vector page's plane holds ink and paper where the script puts them,
// worked out by hand: the alternate fill's hole and the winding fill's
// filled middle, the "O"'s ring and counter, the quarter circle the "and"
// clip leaves and the corner it cuts away, the rule 1.5 pixels wide. Page
// point (x, y) lies on the plane turned a quarter, 20 pixels in from its edges.
TEST_F(DrawScriptEndToEnd, VectorPageInTheRenderingFormHasItsInkWhereTheScriptPutsIt) {
  fs::path ini;
  for (const auto& e : fs::recursive_directory_iterator(zv::Root()))
    if (e.path().filename() == "ZVP4500.INI") ini = e.path();
  ASSERT_FALSE(ini.empty());
  std::string kept;
  {
    std::ifstream in(ini, std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const fs::path pictures = zv::Root() / "pages";
  fs::create_directories(pictures);
  std::ofstream(ini, std::ios::app) << "\r\n[zvjcmod]\r\nForm=render\r\n[zvvkxout]\r\nPageFiles=" << pictures.string()
                                    << "\r\n";
  ToolRun r = Tool("print ZV-P4500 --document vectors --devmode " + Devmode() + " --monochrome");
  std::ofstream(ini, std::ios::binary) << kept;  // the other cases print without the rendering form
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Document 'vectors': 1 page(s) printed on 'ZV-P4500'")) << r.out;
  const fs::path plane = pictures / "page001-plane4.pgm";
  int w = 0, h = 0;
  ASSERT_EQ(2, std::sscanf(zv_test::ShellOutput("MAGICK_THREAD_LIMIT=1 identify -ping -format '%w %h' '" + plane.string() + "'").c_str(),
                           "%d %d", &w, &h));
  const std::string grey = zv_test::ShellOutput("MAGICK_THREAD_LIMIT=1 convert '" + plane.string() + "' -depth 8 gray:-");
  ASSERT_EQ(size_t(w) * h, grey.size());
  // The A4 page is printed long edge first through the quarter-turn page
  // matrix: page point (x, y) is plane pixel (6,817 + 20 - y, x + 20), the
  // plane 20 pixels wider than the page on each side (and one more).
  const int margin = (w - 1 - kPageH) / 2;
  ASSERT_EQ(20, margin);
  ASSERT_EQ(h, kPageW + 2 * margin + 1);
  auto at = [&](int x, int y) {
    return int(uint8_t(grey[size_t(x + margin) * w + size_t(kPageH + margin - y)]));
  };
  const struct {
    int x, y;
    bool ink;
    const char* where;
  } points[] = {
      {720, 1050, false, "the alternate fill's hole"},  {1720, 1050, true, "the winding fill's middle"},
      {350, 1050, true, "the alternate fill's body"},   {2400, 500, true, "the O's ring"},
      {2600, 500, false, "the O's counter"},            {650, 1850, true, "inside the and clip"},
      {350, 1550, false, "the corner the and clip cuts"}, {3000, 5000, false, "far from the drawing"},
      {1000, 340, true, "the rule 1.5 pixels wide"},
  };
  for (const auto& p : points) EXPECT_EQ(p.ink, at(p.x, p.y) < 255) << p.where << ": " << at(p.x, p.y);

  // Against cairo drawing the same script, in the grey levels the
  // monochrome job records its colours in ((38 R + 76 G + 14 B) >> 7), which
  // the plane holds as they are: equal but along edges, where a pixel may
  // take a level the other side has within one pixel of it. Left out: the
  // line of fractional dashes (whole lengths in the records, as in the
  // records mode), the crotch below each of the two sharp joins, where the
  // legs' inner edges are less than a pixel apart and the engine's stroker
  // fills what cairo leaves open, and the end of the line of 9 + 3 dashes,
  // where a new dash would start on the end point (cairo draws its round
  // dot there, the engine nothing).
  const Rgb& want = CairoPage("vectors");
  Rgb levels{kWindowW, kWindowH, std::string(size_t(kWindowW) * kWindowH * 3, '\0')},
      planeLevels{kWindowW, kWindowH, std::string(size_t(kWindowW) * kWindowH * 3, '\0')};
  for (int y = 0; y < kWindowH; ++y)
    for (int x = 0; x < kWindowW; ++x) {
      const uint32_t c = want.At(x, y);
      const uint32_t g = (38 * (c >> 16) + 76 * ((c >> 8) & 0xFF) + 14 * (c & 0xFF)) >> 7;
      levels.Set(x, y, g * 0x010101);
      planeLevels.Set(x, y, uint32_t(at(x, y)) * 0x010101);
    }
  for (const auto& a : {std::array<int, 4>{2690, 2490, 4210, 2510}, std::array<int, 4>{1590, 2400, 1611, 2431},
                        std::array<int, 4>{2190, 2400, 2211, 2431}, std::array<int, 4>{4195, 2695, 4206, 2706}})
    for (int y = a[1]; y < a[3]; ++y)
      for (int x = a[0]; x < a[2]; ++x) levels.Set(x, y, 0xFFFFFF), planeLevels.Set(x, y, 0xFFFFFF);
  size_t differ = 0, wrong = 0;
  std::string first;
  Compare(planeLevels, levels, &differ, &wrong, &first);
  const size_t inked = Inked(levels);
  EXPECT_GT(inked, 1000000u);
  EXPECT_EQ(0u, wrong) << first << " (" << differ << " pixels differ)";
  EXPECT_LT(differ, inked / 50) << differ << " of " << inked;
}

}  // namespace
