// Images, masks and glyphs on the monochrome engine from a user's script:
// the engine host draws through zvrastv, zvstreamdump reads and paints the
// transcript, and the pages are checked against tools that know nothing of
// the engine: ImageMagick turns, flips and samples the source photograph
// (inked here by the threshold matrix's rule), zvrastk draws the same masks
// and glyphs black on white, and ImageMagick reads the written pages.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/enginehost/tests/host_util.h"
#include "tools/streamdump/tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using streamdump_test::Dump;
using streamdump_test::Module;

constexpr int kWidth = 400, kHeight = 300;

void Write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

void WritePgm(const fs::path& p, int w, int h, const std::vector<uint8_t>& v) {
  std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  s.append(v.begin(), v.end());
  Write(p, s);
}

// A photograph-like grey picture: smooth shading with edges.
std::vector<uint8_t> Photo(int w, int h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int g = (x * 255) / (w - 1) / 2 + (y * 255) / (h - 1) / 2;
      if ((x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < h * h / 9) g = 255 - g;
      v[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(g);
    }
  return v;
}

// A glyph-like one-bit picture (P4): a ring with a bar.
std::string GlyphPbm(int w, int h) {
  std::string s = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  const int rb = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    std::string row(static_cast<size_t>(rb), '\0');
    for (int x = 0; x < w; ++x) {
      const int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
      const int r = dx * dx + dy * dy;
      if ((r < w * w && r > (w - 6) * (w - 6)) || (y > h / 2 && x == w / 3) || x == 0)
        row[static_cast<size_t>(x / 8)] = static_cast<char>(row[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
    }
    s += row;
  }
  return s;
}

// Pixels of a PBM (1: ink) or a PGM (grey bytes); empty when unreadable.
std::vector<uint8_t> ReadNetpbm(const fs::path& p, int* w, int* h) {
  const std::string b = hosttest::ReadFile(p);
  std::istringstream in(b);
  std::string magic;
  int maxval = 1;
  in >> magic >> *w >> *h;
  if (magic == "P5") in >> maxval;
  in.get();
  const size_t at = static_cast<size_t>(in.tellg());
  std::vector<uint8_t> px(static_cast<size_t>(*w) * *h);
  if (magic == "P4") {
    const size_t rb = static_cast<size_t>(*w + 7) / 8;
    if (b.size() < at + rb * *h) return {};
    for (int y = 0; y < *h; ++y)
      for (int x = 0; x < *w; ++x)
        px[static_cast<size_t>(y) * *w + x] = (static_cast<uint8_t>(b[at + y * rb + x / 8]) >> (7 - x % 8)) & 1;
  } else if (magic == "P5") {
    if (b.size() < at + px.size()) return {};
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(b[at + i]);
  } else {
    return {};
  }
  return px;
}

struct EngineRun {
  fs::path dir;
  std::string name;
  std::string host{}, dump{};
  std::vector<std::vector<uint8_t>> pages{};  // reader's pictures, page by page
};

// Runs a script through zvrastv and the reader; pages read back from the
// written pictures.
void Draw(EngineRun& r, const std::string& script, int pageCount) {
  Write(r.dir / (r.name + ".immd"), script);
  const fs::path out = r.dir / r.name;
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastv.so").string(), "--script",
                           (r.dir / (r.name + ".immd")).string(), "--out", out.string(), "--calls",
                           (out / "calls.bin").string()},
                          r.dir / (r.name + ".host.txt")),
            0);
  r.host = hosttest::ReadFile(r.dir / (r.name + ".host.txt"));
  EXPECT_EQ(r.host.find("error"), std::string::npos) << r.host;
  EXPECT_EQ(r.host.find("0xff0"), std::string::npos) << r.host;
  ASSERT_EQ(hosttest::Run({Dump().string(), (out / "calls.bin").string(), "--png", out.string()},
                          r.dir / (r.name + ".dump.txt")),
            0)
      << hosttest::ReadFile(r.dir / (r.name + ".dump.txt"));
  r.dump = hosttest::ReadFile(r.dir / (r.name + ".dump.txt"));
  for (int p = 1; p <= pageCount; ++p) {
    char base[32];
    std::snprintf(base, sizeof base, "page-%03d", p);
    fs::path f = out / (std::string(base) + ".pbm");
    if (!fs::exists(f)) f = out / (std::string(base) + ".pgm");
    int w = 0, h = 0;
    r.pages.push_back(ReadNetpbm(f, &w, &h));
    ASSERT_EQ(w, kWidth) << f;
    ASSERT_EQ(h, kHeight) << f;
    hosttest::Run({"/bin/sh", "-c", "identify -format '%w %h' \"$0\" \"$1\"", f.string(),
                   (out / (std::string(base) + ".png")).string()},
                  r.dir / "identify.txt");
    EXPECT_EQ(hosttest::ReadFile(r.dir / "identify.txt"), "400 300400 300") << f;
  }
}

// An 8 x 8 threshold matrix of the test's own.
std::vector<uint8_t> Matrix() {
  std::vector<uint8_t> m(64);
  for (int i = 0; i < 64; ++i) m[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37 + (i / 8) * 11) % 253 + 1);
  return m;
}

class MonoImageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__i386__)
    GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  }
};

// Photographs placed under the unit turns, mirrors and whole scales equal
// the source turned, flipped and sampled by ImageMagick, inked here by the
// matrix's rule at the device position; on the list path and on a printer
// without memory alike.
TEST_F(MonoImageE2E, PlacedPhotographsEqualImageMagicksTurnsAndSamples) {
  const fs::path dir = hosttest::Root() / "mono-image-magick";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int W = 40, H = 30;
  WritePgm(dir / "photo.pgm", W, H, Photo(W, H));
  const std::vector<uint8_t> m = Matrix();
  WritePgm(dir / "m8.pgm", 8, 8, m);
  struct Case {
    const char* name;
    const char* matrix;  // the current matrix
    int sx, sy;          // whole scales of the image box
    const char* magick;  // the same placement for ImageMagick (after -sample)
    int left, top;       // the device box's top-left corner
  } cases[] = {
      {"upright", "[1 0 0 1 100 50]", 1, 1, "", 120, 60},
      {"scaled", "[1 0 0 1 100 50]", 3, 2, "", 120, 60},
      {"half turn", "[-1 0 0 -1 300 250]", 2, 1, "-rotate 180", 300 - 20 - 80, 250 - 10 - 30},
      {"quarter turn", "[0 1 -1 0 300 20]", 1, 2, "-rotate 90", 300 - 10 - 60, 20 + 20},
      {"other quarter turn", "[0 -1 1 0 20 280]", 2, 2, "-rotate 270", 20 + 10, 280 - 20 - 80},
      {"mirror", "[-1 0 0 1 300 50]", 2, 3, "-flop", 300 - 20 - 80, 50 + 10},
      {"flip", "[1 0 0 -1 100 280]", 1, 1, "-flip", 100 + 20, 280 - 10 - 30},
      {"transpose", "[0 1 1 0 30 40]", 2, 1, "-transpose", 30 + 10, 40 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int bw = W * c.sx, bh = H * c.sy;
    std::ostringstream s;
    s << "IMMDNewPage 0\nIMMDSetMatrix [1 0 0 1 0 0]\nIMMDSetMatrix " << c.matrix << "\nIMMDSetLogicalFunc 204\n"
      << "IMMDPutImage photo.pgm 255 20 10 " << bw << " " << bh << "\nIMMDClosePage\nIMMDEnd\n";
    const std::string tag = std::string(c.name).replace(std::string(c.name).find(' ') == std::string::npos ? 0 : 0, 0, "");
    // ImageMagick: sample, then turn; raw grey bytes.
    const fs::path raw = dir / (std::to_string(&c - cases) + ".raw");
    ASSERT_EQ(hosttest::Run({"/bin/sh", "-c",
                             "convert \"$0\" -sample " + std::to_string(100 * c.sx) + "%x" + std::to_string(100 * c.sy) +
                                 "% " + c.magick + " -depth 8 gray:\"$1\"",
                             (dir / "photo.pgm").string(), raw.string()},
                            dir / "convert.txt"),
              0)
        << hosttest::ReadFile(dir / "convert.txt");
    const std::string im = hosttest::ReadFile(raw);
    const bool swaps = std::string(c.magick).find("90") != std::string::npos ||
                       std::string(c.magick).find("270") != std::string::npos ||
                       std::string(c.magick).find("transpose") != std::string::npos;
    const int iw = swaps ? bh : bw, ih = swaps ? bw : bh;
    ASSERT_EQ(im.size(), static_cast<size_t>(iw) * ih);
    std::vector<uint8_t> want(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int y = 0; y < ih; ++y)
      for (int x = 0; x < iw; ++x) {
        const int X = c.left + x, Y = c.top + y;
        const int v = static_cast<uint8_t>(im[static_cast<size_t>(y) * iw + x]);
        const int t = m[static_cast<size_t>((Y % 8) * 8 + X % 8)];
        want[static_cast<size_t>(Y) * kWidth + X] = v == 0 || (v != 255 && t >= v);
      }
    for (const char* memory : {"4", "0"}) {
      EngineRun r{dir, std::to_string(&c - cases) + "-" + memory};
      Draw(r, "IMMDInit " + std::to_string(kWidth - 1) + " " + std::to_string(kHeight - 1) +
                  " 64 16 0 600 matrix=m8.pgm memory=" + memory + "\n" + s.str(),
           1);
      ASSERT_EQ(r.pages.size(), 1u);
      size_t differ = 0, first = 0;
      for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != r.pages[0][i] && !differ++) first = i;
      EXPECT_EQ(differ, 0u) << memory << ": first at " << first % kWidth << "," << first / kWidth;
    }
    (void)tag;
  }
}

// Masks and cached glyphs drawn black on white by zvrastv equal zvrastk's
// page of the same script (compare -metric AE 0): upright and turned masks,
// a mask starting off the page's left edge, glyphs by id and glyphs under an
// elliptical clip.
TEST_F(MonoImageE2E, MasksAndGlyphsEqualTheCoreEnginesPage) {
  const fs::path dir = hosttest::Root() / "mono-masks-rastk";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Write(dir / "glyph.pbm", GlyphPbm(23, 31));
  const std::string body =
      "IMMDSetMatrix [1 0 0 1 0 0]\n"
      "IMMDSetImageCacheInfo 32\n"
      "IMMDSetImageCache 0 23 31 0 glyph.pbm 3\n"
      "IMMDPutImageCache 10 10 3\nIMMDPutImageCache 40 70 3\nIMMDPutImageCache 200 100 3\n"
      "IMMDPutImageCache -7 150 3\n"
      "IMMDPutImageMask glyph.pbm 1 80 10 0\nIMMDPutImageMask glyph.pbm 1 -5 200 0\n"
      "IMMDSetMatrix [0 1 -1 0 300 10]\nIMMDPutImageMask glyph.pbm 1 0 0 0\n"
      "IMMDSetMatrix [-1 0 0 -1 380 120]\nIMMDPutImageMask glyph.pbm 1 0 0 0\n"
      "IMMDSetMatrix [0 -1 1 0 250 290]\nIMMDPutImageMask glyph.pbm 1 0 0 0\n"
      "IMMDSetMatrix [1 0 0 1 0 0]\n"
      "IMMDEllipsePath [100 180 240 290]\nIMMDClip 1 0\n"
      "IMMDPutImageCache 110 200 3\nIMMDPutImageCache 150 230 3\nIMMDPutImageCache 200 260 3\n"
      "IMMDClosePage\nIMMDEnd\n";
  const std::string geometry = std::to_string(kWidth - 1) + " " + std::to_string(kHeight - 1) + " 64 ";
  EngineRun v{dir, "V"};
  Draw(v, "IMMDInit " + geometry + "16 0 600 matrix=bayer4 memory=4\nIMMDNewPage 0\nIMMDSetLogicalFunc 240\n" + body, 1);
  EXPECT_NE(v.dump.find("op 0xAB"), std::string::npos) << v.dump;
  Write(dir / "k.immd", "IMMDInit " + geometry + "2 0 600\nIMMDNewPage 9\n" + body);
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastk.so").string(), "--script",
                           (dir / "k.immd").string(), "--out", (dir / "K").string(), "--page"},
                          dir / "k.txt"),
            0)
      << hosttest::ReadFile(dir / "k.txt");
  const std::string k = hosttest::ReadFile(dir / "k.txt");
  EXPECT_EQ(k.find("0xff0"), std::string::npos) << k;
  hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", (dir / "V" / "page-001.pbm").string(),
                 (dir / "K" / "page-001.png").string()},
                dir / "ae.txt");
  EXPECT_EQ(hosttest::ReadFile(dir / "ae.txt"), "0");
}

// A user's two mixed pages -- text through the glyph cache, a photograph
// from a PNG file, a one-bit logo over it with a transparent background, a
// screen, a tint block and a colour-correction curve, the image cache
// cleared between the pages -- on a 4-MB and a 0-MB printer, in one plane
// and in two: transcripts the reader accepts, the same pages on both
// printers, the glyph defined on the first page, the clear-all section
// opening the second page and the glyph defined again after it.
TEST_F(MonoImageE2E, TwoMixedPagesOnBothPrinters) {
  const fs::path dir = hosttest::Root() / "mono-mixed";
  fs::remove_all(dir);
  fs::create_directories(dir);
  WritePgm(dir / "photo.pgm", 120, 90, Photo(120, 90));
  ASSERT_EQ(hosttest::Run({"/bin/sh", "-c", "convert \"$0\" \"$1\"", (dir / "photo.pgm").string(),
                           (dir / "photo.png").string()},
                          dir / "convert.txt"),
            0);
  Write(dir / "glyph.pbm", GlyphPbm(13, 17));
  Write(dir / "logo.pbm", GlyphPbm(60, 40));
  WritePgm(dir / "m2.pgm", 12, 4, {10, 80, 150, 20, 90, 160, 30, 100, 170, 40, 110, 180, 50, 120, 190, 60,
                                   130, 200, 70, 140, 210, 5,   75,  145, 15, 85,  155, 25, 95,  165, 35, 105,
                                   175, 45, 115, 185, 55, 125, 195, 65, 135, 205, 75, 145, 215, 0,  70,  140});
  auto page = [](bool first) {
    std::ostringstream s;
    s << "IMMDNewPage 0\nIMMDSetMatrix [1 0 0 1 0 0]\nIMMDSetLogicalFunc 204\n";
    if (first) s << "IMMDSetImageCache 0 13 17 0 glyph.pbm 5\n";
    s << "IMMDSetColorCorrection [0 30 85 100 170 190 255 255]\n"
      << "IMMDPutImage photo.png 255 20 20 240 180\n"
      << "IMMDSetBackground 0\nIMMDSetImageTable 2 [16777215 0] 0\nIMMDPutImage logo.pbm 1 150 60 60 40\n"
      << "IMMDSetColorCorrection null\nIMMDSetLogicalFunc 240\n"
      << "IMMDSetScreen glyph.pbm 1 1\nIMMDRectPath 280 20 100 100\nIMMDFill 1\n"
      << "IMMDSetScreen null 1\nIMMDSetTintBlock glyph.pbm 1 280 150 1\nIMMDSetColor [3158064] 0\n"
      << "IMMDRectPath 280 150 100 100\nIMMDFill 1\nIMMDSetTintBlock null 0 0 0\nIMMDSetColor [0] 0\n";
    for (int i = 0; i < 12; ++i) s << "IMMDPutImageCache " << 20 + 15 * i << " " << (first ? 220 : 240) << " 5\n";
    s << "IMMDClosePage\n";
    return s.str();
  };
  const std::string pages = page(true) + "IMMDClearImageCacheAll\n" + page(false) + "IMMDEnd\n";
  for (int two : {0, 1}) {
    std::vector<std::vector<uint8_t>> results[2];
    for (int mem = 0; mem < 2; ++mem) {
      EngineRun r{dir, std::string(two ? "T" : "S") + (mem ? "0" : "4")};
      Draw(r,
           "IMMDInit " + std::to_string(kWidth - 1) + " " + std::to_string(kHeight - 1) + " 64 16 0 600 memory=" +
               (mem ? "0" : "4") + (two ? " plane=1 matrix=m2.pgm" : " matrix=bayer8") + "\n" + pages,
           2);
      results[mem] = r.pages;
      // Page 2 opens with the clear-all section; the glyph is defined on
      // both pages (raster bands keep definitions only while a list needs
      // them, so only the list path shows them).
      const size_t p2 = r.dump.find("page 2");
      ASSERT_NE(p2, std::string::npos) << r.dump;
      const size_t firstSection = r.dump.find("section", p2);
      EXPECT_NE(r.dump.find("op 0xAE", p2), std::string::npos);
      EXPECT_EQ(r.dump.find("op 0xAE", p2), r.dump.find("op 0x", firstSection)) << r.dump;
      if (!mem) {
        EXPECT_NE(r.dump.find("op 0xAB"), std::string::npos) << r.dump;
        EXPECT_NE(r.dump.find("op 0xAB", p2), std::string::npos) << r.dump;
      }
    }
    ASSERT_EQ(results[0].size(), 2u);
    EXPECT_EQ(results[0], results[1]) << two;
    // Both pages carry ink where the photograph and the glyphs are.
    for (const auto& pg : results[0]) {
      int ink = 0;
      for (uint8_t v : pg) ink += two ? v != 255 : v;
      EXPECT_GT(ink, 5000);
    }
  }
}

}  // namespace
