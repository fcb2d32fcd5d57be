// Images through the whole engine: placed by IMMDPutImage and the image cache,
// cut into bands, painted by the band renderer's image painters and collected
// from the band callback; checked against the per-pixel reference painter,
// against ImageMagick's samplings of the same picture and, for smooth scaling
// across band edges, against a per-pixel model of the two passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/tests/reference/image_painter.h"
#include "engine/host/band_renderer.h"

extern char** environ;

using namespace immd;
using immd::reference::Painter;
using immd::reference::RefPage;

namespace {

namespace fs = std::filesystem;

constexpr int32_t W = 320, H = 200, B = 32;

struct Page {
  bool grey = false;
  std::vector<uint32_t> px = std::vector<uint32_t>(static_cast<size_t>(W) * H, 0xFFFFFF);
};

int32_t Collect(uint16_t kind, uint16_t band, void* bits, uint32_t length, void* user, int32_t*) {
  auto* page = static_cast<Page*>(user);
  const uint32_t rowBytes = length / B;
  for (int32_t r = 0; r < B && band * B + r < H; ++r)
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(r) * rowBytes;
      uint32_t v;
      if (page->grey) {
        v = row[x] * 0x010101u;
      } else {
        std::memcpy(&v, row + 4 * x, 4);
        v &= 0xFFFFFF;
      }
      page->px[static_cast<size_t>(band * B + r) * W + x] = v;
    }
  (void)kind;
  return 0;
}

struct Engine {
  Page page;
  ImmdEngine* e = nullptr;
  explicit Engine(uint32_t options = 0, bool grey = false) {
    page.grey = grey;
    ImmdInitInfo info{};
    info.callback = Collect;
    info.userData = &page;
    info.optionFlags = options | (grey ? IMMD_OPT_SELECT_SPACE : 0);
    ImmdPageGeometry g{W - 1, H - 1, B};
    e = CreateEngine(&info, &g, &zvband::kBandKernels);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(IMMDNewPage(9, e), 0);
    if (grey) {
      EXPECT_EQ(IMMDSelectSpace(1, e), 0);
    }
    const int32_t id[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(IMMDSetMatrix(id, e), 0);
    EXPECT_EQ(IMMDSetLogicalFunc(0xCC, e), 0);
  }
  ~Engine() { IMMDEnd(e); }
  void Put(const std::vector<uint8_t>& px, int32_t w, int32_t h, int32_t rowBytes, uint8_t format, int32_t x,
           int32_t y, int32_t dw, int32_t dh) {
    ImmdImageRecord img{std::malloc(px.size()), w, h, rowBytes, format};
    std::memcpy(img.data, px.data(), px.size());
    EXPECT_EQ(IMMDPutImage(&img, x, y, dw, dh, e), 0);
  }
  // The reference painter's page of the commands made so far (colour pages).
  RefPage Reference() {
    RefPage ref(W, H, 0xFFFFFF);
    Painter(e, ref).PaintAll();
    return ref;
  }
  void Close() { EXPECT_EQ(IMMDClosePage(e), 0); }
};

int RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const std::string& what) {
  int errors = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && ++errors <= 3)
      ADD_FAILURE() << what << ": pixel " << i % W << "," << i / W << " is " << std::hex << a[i] << ", expected "
                    << b[i];
  return errors;
}

std::vector<uint8_t> Photo(int32_t w, int32_t h, int32_t rowBytes) {
  // Smooth gradients with a little noise: a stand-in for a photograph.
  std::mt19937 rng(17);
  std::vector<uint8_t> px(static_cast<size_t>(rowBytes) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[static_cast<size_t>(y) * rowBytes + 4 * x];
      p[0] = static_cast<uint8_t>(x * 255 / w + rng() % 16);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>((x + y) * 4 + rng() % 8);
    }
  return px;
}

// Colour, indexed and one-bit images, 1:1, enlarged, reduced and clipped,
// across band edges: the bands hold what the reference painter paints.
TEST(ImageBands, PagesOfImagesMatchTheReferencePainter) {
  Engine en;
  const int32_t w = 23, h = 13, rb = 4 * w + 4;
  const std::vector<uint8_t> photo = Photo(w, h, rb);
  en.Put(photo, w, h, rb, 24, 5, 3, w, h);               // 1:1
  en.Put(photo, w, h, rb, 24, 40, 20, 2 * w, 2 * h);     // by 2, across a band edge
  en.Put(photo, w, h, rb, 24, 100, 50, 3 * w, 3 * h);    // by 3, across two
  en.Put(photo, w, h, rb, 24, 180, 5, 35, 20);           // by 1.5 and a little
  en.Put(photo, w, h, rb, 24, 180, 90, 14, 8);           // reduced
  // Indexed, with a palette of 16 and indices past it.
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = 0x110000u * i + 0x0000F0u - 0x10u * i;
  ASSERT_EQ(IMMDSetImageTable(16, palette, 0, en.e), 0);
  std::vector<uint8_t> idx(20 * 10);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>((i * 7) % 18);
  en.Put(idx, 20, 10, 20, 8, 230, 100, 60, 40);
  // One-bit images in two image colours.
  std::vector<uint8_t> bits(3 * 12);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
  const uint32_t c1[2] = {0xFFFFFF, 0x0000C0};
  ASSERT_EQ(IMMDSetImageTable(2, c1, 0, en.e), 0);
  en.Put(bits, 20, 12, 3, 1, 10, 150, 20, 12);
  const uint32_t c2[2] = {0x00FF00, 0x800000};
  ASSERT_EQ(IMMDSetImageTable(2, c2, 0, en.e), 0);
  en.Put(bits, 20, 12, 3, 1, 40, 150, 60, 36);
  // A clipped enlargement: only the clip's part shows.
  ASSERT_EQ(IMMDRectPath(260, 10, 30, 50, en.e), 0);
  ASSERT_EQ(IMMDClip(0, 0, en.e), 0);
  en.Put(photo, w, h, rb, 24, 250, 0, 2 * w, 5 * h);
  const RefPage ref = en.Reference();
  en.Close();
  EXPECT_EQ(Differences(en.page.px, ref.px, "image page"), 0);
}

// A page of glyphs from the image cache (Bitmap commands).
TEST(ImageBands, GlyphsFromTheImageCache) {
  Engine en;
  ASSERT_EQ(IMMDSetImageCacheInfo(4, en.e), 0);
  std::vector<uint8_t> glyph[3];
  for (int g = 0; g < 3; ++g) {
    glyph[g].resize(2 * 14);
    for (int r = 0; r < 14; ++r) {
      glyph[g][2 * r] = static_cast<uint8_t>(0xC3 >> g | (r == 3 ? 0xFF : 0));
      glyph[g][2 * r + 1] = static_cast<uint8_t>(r & 1 ? 0xE0 : 0x20 << g);
    }
    ASSERT_EQ(IMMDSetImageCache(0, 11, 14, 2, glyph[g].data(), static_cast<uint16_t>(g), en.e), 0);
  }
  const uint32_t ink[2] = {0xFFFFFF, 0x202080};
  ASSERT_EQ(IMMDSetImageTable(2, ink, 0, en.e), 0);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(IMMDPutImageCache(3 + 7 * i, 20 + 3 * (i % 7), static_cast<uint16_t>(i % 3), en.e), 0);
  const RefPage ref = en.Reference();
  en.Close();
  int inked = 0;
  for (uint32_t v : en.page.px) inked += v != 0xFFFFFF;
  EXPECT_GT(inked, 500);
  EXPECT_EQ(Differences(en.page.px, ref.px, "glyph page"), 0);
}

// 1:1 and whole-number enlargements read back against ImageMagick's -sample.
TEST(ImageBands, IntegerEnlargementsMatchImageMagick) {
  if (RunTool({"convert", "-version"}) != 0) GTEST_SKIP() << "ImageMagick convert is not available";
  const fs::path dir = fs::temp_directory_path() / ("zv_image_bands_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const int32_t w = 31, h = 17, rb = 4 * w;
  const std::vector<uint8_t> photo = Photo(w, h, rb);
  {
    std::ofstream f(dir / "src.ppm", std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) f.write(reinterpret_cast<const char*>(&photo[static_cast<size_t>(y) * rb + 4 * x]), 3);
  }
  for (int k : {1, 2, 3}) {
    Engine en;
    const int32_t at = 7;
    en.Put(photo, w, h, rb, 24, at, at + 3, k * w, k * h);
    en.Close();
    const fs::path out = dir / ("expected" + std::to_string(k) + ".ppm");
    ASSERT_EQ(RunTool({"convert", (dir / "src.ppm").string(), "-sample", std::to_string(100 * k) + "%", "-depth", "8",
                       "ppm:" + out.string()}),
              0);
    std::ifstream f(out, std::ios::binary);
    std::string magic;
    int ew, eh, maxval;
    f >> magic >> ew >> eh >> maxval;
    f.get();
    ASSERT_EQ(ew, k * w);
    ASSERT_EQ(eh, k * h);
    std::vector<uint8_t> rgb(static_cast<size_t>(ew) * eh * 3);
    f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    int ae = 0;  // the absolute-error count of compare -metric AE
    for (int32_t y = 0; y < eh; ++y)
      for (int32_t x = 0; x < ew; ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * ew + x) * 3];
        const uint32_t want = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        ae += en.page.px[static_cast<size_t>(y + at + 3) * W + x + at] != want;
      }
    EXPECT_EQ(ae, 0) << "x" << k;
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------- smooth scaling

// Per-pixel model of the two smoothing passes over a grey image placed at
// (x0, y0) with whole-pixel run boundaries floor(i * scale): a run is the
// source pixel followed by a ramp toward its neighbour when they differ by
// more than 25; vertically, a run whose next run starts inside the same band
// ramps toward it, otherwise (the band ends inside the run, or the last row)
// it repeats its first row in this band.
struct SmoothModel {
  const std::vector<uint8_t>& src;
  int32_t w, h;
  int64_t sx, sy;
  static int32_t Mix(int32_t a, int32_t b, int32_t wa, int32_t wb, int32_t n) { return (a * wa + b * wb) / n; }
  static bool Alike(int32_t a, int32_t b) { return std::abs(a - b) <= 25; }
  int32_t Horizontal(int32_t i, int32_t x) const {
    for (int32_t j = 0; j < w; ++j) {
      const int32_t s0 = static_cast<int32_t>((j * sx) >> 16), s1 = static_cast<int32_t>(((j + 1) * sx) >> 16);
      if (x < s0 || x >= s1) continue;
      const int32_t cur = src[static_cast<size_t>(i) * w + j];
      const int32_t next = j + 1 < w ? src[static_cast<size_t>(i) * w + j + 1] : cur;
      const int32_t n = s1 - s0, k = x - s0;
      return Alike(cur, next) ? cur : Mix(cur, next, n - k, k, n);
    }
    return src[static_cast<size_t>(i) * w + w - 1];
  }
  int32_t At(int32_t x, int32_t y, int32_t bandTop, int32_t bandEnd) const {
    for (int32_t i = 0; i < h; ++i) {
      const int32_t s0 = static_cast<int32_t>((i * sy) >> 16), s1 = static_cast<int32_t>(((i + 1) * sy) >> 16);
      if (y < s0 || y >= s1) continue;
      const int32_t start = std::max(s0, bandTop);
      const int32_t k = y - start;
      const int32_t cur = Horizontal(i, x);
      if (k == 0 || i + 1 >= h || s1 >= bandEnd) return cur;
      const int32_t mp = s1 - start;
      const int32_t below = Horizontal(i + 1, x);
      return Alike(cur, below) ? cur : Mix(cur, below, mp - k, k, mp);
    }
    return -1;
  }
};

TEST(ImageBands, SmoothScalingAcrossBandEdgesFollowsTheTwoPasses) {
  const int32_t w = 12, h = 9;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  std::mt19937 rng(8);
  for (auto& v : grey) v = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 128);
  for (int32_t scale : {5, 7}) {  // 5 and 7 device rows per source row: runs cross the band edges at 32, 64
    Engine en(IMMD_OPT_SMOOTH_SCALING, true);
    const int32_t x0 = 10, y0 = 0;
    en.Put(grey, w, h, w, 255, x0, y0, scale * w, scale * h);
    en.Close();
    const SmoothModel m{grey, w, h, int64_t(scale) << 16, int64_t(scale) << 16};
    int errors = 0;
    for (int32_t y = 0; y < scale * h; ++y) {
      const int32_t bandTop = (y / B) * B, bandEnd = bandTop + B;
      for (int32_t x = 0; x < scale * w; ++x) {
        const uint32_t got = en.page.px[static_cast<size_t>(y + y0) * W + x + x0] & 0xFF;
        const int32_t want = m.At(x, y, bandTop - y0, bandEnd - y0);
        if (static_cast<int32_t>(got) != want && ++errors <= 3)
          ADD_FAILURE() << "scale " << scale << " pixel " << x << "," << y << " is " << got << ", model " << want;
      }
    }
    EXPECT_EQ(errors, 0) << "scale " << scale;
  }
}

// A ScaledImage at scale 1 in a band after the first paints the rows of that
// band, not the image's top rows again.
TEST(ImageBands, ScaledImageAtScaleOneInALaterBand) {
  const int32_t w = 6, h = 40;
  std::vector<uint32_t> img(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(y * 0x10101 + x);
  std::vector<uint32_t> band(static_cast<size_t>(16) * B, 0xFFFFFFFF);
  BandPaintState ps{};
  BandSurface s{};
  s.width = 16;
  s.rows = B;
  s.rowWords = 16;
  s.pixels = band.data();
  s.paint = &ps;
  s.kernels = &zvband::kBandKernels;
  ResetBand32(s);
  ps.rop = ropTable32[0xCC];
  CScaledImageCommand c;
  c.row = 0;
  c.x = 2;
  c.format = 0x40;
  c.scaleX = c.scaleY = 0x10000;
  c.data = reinterpret_cast<const uint8_t*>(img.data());
  c.sourceWidth = w;
  c.sourceHeight = h;
  c.sourceRowBytes = 4 * w;
  c.place.deviceWidth = w;
  c.place.deviceRows = 8;  // image rows 32-39 fall in the second band
  c.place.originX = 2;
  c.place.originY = 0;
  c.place.firstX = 2;
  c.place.firstY = B;
  c.place.firstSourceRow = B;
  EXPECT_EQ(c.Exec32(s), 0);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t x = 0; x < w; ++x) EXPECT_EQ(band[static_cast<size_t>(r) * 16 + 2 + x] & 0xFFFFFF, img[(B + r) * w + x]);
  c.data = nullptr;  // the test owns the pixels
}

// Colour groups on an 8-bit band answer 0xFF02 and paint nothing.
TEST(ImageBands, ColourImagesOnGreyBandsAreRefused) {
  std::vector<uint32_t> band(static_cast<size_t>(4) * 4);
  BandPaintState ps{};
  BandSurface s{};
  s.width = 16;
  s.rows = 4;
  s.rowWords = 4;
  s.space = 1;
  s.pixels = band.data();
  s.paint = &ps;
  s.kernels = &zvband::kBandKernels;
  ResetBand8(s);
  std::fill(band.begin(), band.end(), 0xA5A5A5A5u);
  ps.rop8 = ropTable8[0xCC];
  const uint32_t px[4] = {0, 0, 0, 0};
  for (uint8_t format : {0x40, 0x50}) {
    CImageCommand c;
    c.row = 0;
    c.x = 0;
    c.width = 4;
    c.rows = 1;
    c.sourceColumns = 4;
    c.sourceRows = 1;
    c.sourceRowBytes = 16;
    c.format = format;
    c.data = reinterpret_cast<const uint8_t*>(px);
    EXPECT_EQ(c.Exec8(s), 0xFF02);
    c.data = nullptr;
  }
  for (uint32_t v : band) EXPECT_EQ(v, 0xA5A5A5A5u);
}

}  // namespace
