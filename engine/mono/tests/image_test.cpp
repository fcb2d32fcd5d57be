// Images in the monochrome engine: grey, indexed and one-bit images placed
// under unit turns, mirrors, whole and fractional scales, rotations and
// skews, in one and two planes, read back by the transcript reader and
// compared with a model that samples the source under each device pixel's
// centre and inks its grey by the threshold matrix's rule (one plane: ink
// where the threshold reaches the grey; two planes: the level is how many
// of a cell's three thresholds reach it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/internal.h"
#include "engine/mono/image_cache.h"
#include "engine/mono/image_paint.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/tests/mono_page.h"

using namespace zvmono;
using zvmono_test::Page;

namespace {

constexpr int kW = 256, kH = 192;

struct Source {
  int w, h, rowBytes;
  uint8_t format;
  std::vector<uint8_t> rows;
  // Greys 0..255 spread over the image (formats 255, 8 and 4 take them as
  // indexes into the table below), or a one-bit pattern.
  Source(int w_, int h_, uint8_t f, int rb = 0) : w(w_), h(h_), format(f) {
    const int packed = f == 1 ? (w + 7) / 8 : f == 4 ? (w + 1) / 2 : w;
    rowBytes = rb ? rb : packed;
    rows.assign(static_cast<size_t>(rowBytes) * h, 0xEE);  // padding shows when read
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, static_cast<uint8_t>((x * 37 + y * 59 + (x * y) % 7 * 13) % 256));
  }
  void Set(int x, int y, uint8_t v) {
    uint8_t* r = rows.data() + static_cast<size_t>(y) * rowBytes;
    if (format == 1) {
      const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
      if (x % 8 == 0) r[x / 8] = 0;
      if (v & 0x20) r[x / 8] |= bit;
    } else if (format == 4) {
      if (x % 2 == 0) r[x / 2] = static_cast<uint8_t>((v & 15) << 4);
      else r[x / 2] |= v & 15;
    } else {
      r[x] = v;
    }
  }
  int Raw(int x, int y) const {
    const uint8_t* r = rows.data() + static_cast<size_t>(y) * rowBytes;
    if (format == 1) return (r[x / 8] >> (7 - x % 8)) & 1;
    if (format == 4) return x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4;
    return r[x];
  }
  ImmdImageRecord Handed() const {
    void* p = std::malloc(rows.size());
    std::memcpy(p, rows.data(), rows.size());
    return ImmdImageRecord{p, w, h, rowBytes, format};
  }
};

// Palette greys: entry i is (i * 97 + 11) & 0xFF.
uint8_t PaletteGrey(int i) { return static_cast<uint8_t>(i * 97 + 11); }

// The ink level of grey v at device pixel (X, Y) by the page's matrix.
int Ink(const Page& p, int v, int X, int Y) {
  const ImmdMonoScreen& m = p.matrix;
  const auto* cells = static_cast<const uint8_t*>(m.descriptors);
  if (p.planes == 1) {
    const int t = cells[(Y % m.height) * m.width + X % m.width];
    return v == 0 || (v != 255 && t >= v);
  }
  if (v == 0) return 3;
  if (v == 255) return 0;
  const int across = m.width / 3;
  const uint8_t* c = cells + (Y % m.height) * m.width + 3 * (X % across);
  return (c[0] >= v) + (c[1] >= v) + (c[2] >= v);
}

struct Mapping {
  double a, b, c, d, tx, ty;  // source pixel to device
};

// The page the model expects on white paper (source copy): -1 where the
// pixel is left as it was (transparent one-bit images' clear bits).
std::vector<int> Model(const Page& p, const Source& s, const Mapping& M, bool transparent, uint8_t fore,
                       uint8_t back) {
  std::vector<int> px(kW * kH, 0);
  const double det = M.a * M.d - M.b * M.c;
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X) {
      const double dx = X + 0.5 - M.tx, dy = Y + 0.5 - M.ty;
      const double u = (M.d * dx - M.c * dy) / det, v = (-M.b * dx + M.a * dy) / det;
      const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
      if (iu < 0 || iv < 0 || iu >= s.w || iv >= s.h) continue;
      const int raw = s.Raw(iu, iv);
      int grey;
      if (s.format == 1) {
        if (transparent && !raw) continue;
        grey = raw ? fore : back;
      } else {
        grey = s.format == 255 ? raw : PaletteGrey(raw);
      }
      px[Y * kW + X] = Ink(p, grey, X, Y);
    }
  return px;
}

void SetLinear(Page& p, double a, double b, double c, double d, double tx, double ty) {
  immd::MatrixBlock& m = immd::Top(p.e)->matrix;
  m.a = static_cast<float>(a), m.b = static_cast<float>(b), m.c = static_cast<float>(c), m.d = static_cast<float>(d);
  m.tx = static_cast<float>(tx), m.ty = static_cast<float>(ty);
  m.det = m.a * m.d - m.b * m.c;
  m.sign = m.det < 0 ? -1 : 1;
  immd::DeriveMatrix(m);
  p.e->page->ctx.matrixClass = m.cls;
}

void SetPalette(Page& p, uint16_t size) {
  std::vector<uint32_t> entries(size);
  for (int i = 0; i < size; ++i) entries[i] = 0xABCD00u | PaletteGrey(i);
  ASSERT_EQ(MonoSetImageTable(size, entries.data(), p.e), 0);
}

struct Placement {
  const char* name;
  double a, b, c, d;  // the current matrix's linear part
  int32_t w, h;       // the user box (source 40 x 30)
  bool exact;         // pixel centres never fall on a source pixel's edge
};

const Placement kPlacements[] = {
    {"upright", 1, 0, 0, 1, 40, 30, true},
    {"half turn", -1, 0, 0, -1, 40, 30, true},
    {"quarter turn", 0, 1, -1, 0, 40, 30, true},
    {"other quarter turn", 0, -1, 1, 0, 40, 30, true},
    {"mirror", -1, 0, 0, 1, 40, 30, true},
    {"flip", 1, 0, 0, -1, 40, 30, true},
    {"transpose", 0, 1, 1, 0, 40, 30, true},
    {"scale 2 x 3", 1, 0, 0, 1, 80, 90, true},
    {"scale 1.5 x 0.37", 1, 0, 0, 1, 60, 11, false},
    {"rotated 30 degrees", 0.8660254, 0.5, -0.5, 0.8660254, 40, 30, false},
    {"skewed", 1, 0, 0.4, 1, 40, 30, false},
};

// Per pixel ink levels of a page (two planes: the first plane the high bit).
std::vector<int> Levels(const streamdump::MonoPageImage& pg) {
  const size_t n = static_cast<size_t>(pg.width) * pg.height;
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = pg.planes == 2 ? 2 * pg.levels[i] + pg.levels[n + i] : pg.levels[i];
  return v;
}

int Count(const std::vector<int>& v, int what) {
  int n = 0;
  for (int x : v) n += x == what;
  return n;
}

// Every family in both plane modes under every placement: the reader's page
// equals the model exactly for unit turns, mirrors and whole scales, and
// differs only along the edges and where a sample falls within a 16.16 step
// of a source pixel's edge for the others.
TEST(Images, EveryFamilyAndPlacementMatchesTheModel) {
  struct Family {
    uint8_t format;
    bool transparent;
    int rowBytes;
  } families[] = {{255, false, 0}, {255, false, 43}, {8, false, 0}, {4, false, 0}, {1, false, 0}, {1, true, 0}};
  int asLists = 0;  // pages whose image commands reached the reader as lists
  for (int planeMode : {0, 1}) {
    for (const Family& fam : families) {
      const Source src(40, 30, fam.format, fam.rowBytes);
      for (const Placement& pl : kPlacements) {
        SCOPED_TRACE(std::string(pl.name) + " format " + std::to_string(fam.format) +
                     (fam.transparent ? " transparent" : "") + " rowBytes " + std::to_string(fam.rowBytes) +
                     " planes " + std::to_string(planeMode + 1));
        Page p(kW, kH, 32, 64, planeMode);
        p.Open();
        const double ox = pl.exact ? 128 : 128.3, oy = pl.exact ? 96 : 96.2;
        SetLinear(p, pl.a, pl.b, pl.c, pl.d, ox, oy);
        p.Rop(0xCC);
        const uint8_t fore = 40, back = 230;
        if (fam.format == 1) {
          const uint32_t greys[2] = {back, fore};
          ASSERT_EQ(MonoSetImageTable(2, greys, p.e), 0);
          ASSERT_EQ(immd::IMMDSetBackground(fam.transparent ? 0 : 1, p.e), 0);
        }
        if (fam.format == 8) SetPalette(p, 256);
        if (fam.format == 4) SetPalette(p, 16);
        ImmdImageRecord r = src.Handed();
        const int32_t ux = -20, uy = -15;
        ASSERT_EQ(MonoPutImage(&r, ux, uy, pl.w, pl.h, p.e), 0);
        EXPECT_EQ(r.data, nullptr);
        ASSERT_EQ(p.Close(), 0);
        asLists += MonoStateOf(p.e)->output->fallbackCount() == 0;
        std::string error;
        auto pages = p.Read(&error);
        ASSERT_EQ(pages.size(), 1u) << error;
        const double sx = pl.w / 40.0, sy = pl.h / 30.0;
        const Mapping M{pl.a * sx, pl.b * sx, pl.c * sy, pl.d * sy, ox + pl.a * ux + pl.c * uy, oy + pl.b * ux + pl.d * uy};
        auto want = Model(p, src, M, fam.transparent, fore, back);
        const auto got = Levels(pages[0]);
        int diff = 0;
        for (size_t i = 0; i < want.size(); ++i) diff += (want[i] < 0 ? 0 : want[i]) != got[i];
        const int area = static_cast<int>(std::fabs(M.a * M.d - M.b * M.c) * 1200);
        if (pl.exact) EXPECT_EQ(diff, 0);
        else EXPECT_LE(diff, area / 10 + 150) << "of " << area;
        EXPECT_GT(Count(got, 0), 0);
        EXPECT_GT(Count(got, planeMode ? 3 : 1), 0);
      }
    }
  }
  EXPECT_GT(asLists, 100);
}

// All-white and all-black grey images under source copy give image planes
// of all-zero and all-one rows; a grey image 3 wide with rows of 4 bytes is
// read with 4 bytes a row in every orientation.
TEST(Images, WhiteBlackAndPaddedRows) {
  for (uint8_t v : {uint8_t{255}, uint8_t{0}}) {
    Page p(kW, kH, 32, 64);
    p.Open();
    p.Rop(0xCC);
    std::vector<uint8_t> rows(20 * 10, v);
    void* px = std::malloc(rows.size());
    std::memcpy(px, rows.data(), rows.size());
    ImmdImageRecord r{px, 20, 10, 20, 255};
    ASSERT_EQ(MonoPutImage(&r, 10, 10, 20, 10, p.e), 0);
    CBandListV* l = p.List(0);
    ASSERT_NE(l, nullptr);
    bool found = false;
    for (size_t i = 0; i < l->commandCount(); ++i)
      if (l->command(i)->opcode() == 0xC1) found = true;
    EXPECT_TRUE(found);
    ASSERT_EQ(p.Close(), 0);
    std::string error;
    auto pages = p.Read(&error);
    ASSERT_EQ(pages.size(), 1u) << error;
    int ink = 0;
    for (uint8_t b : pages[0].levels) ink += b;
    EXPECT_EQ(ink, v == 0 ? 200 : 0);
  }
  Source narrow(3, 5, 255, 4);
  for (const Placement& pl : kPlacements) {
    if (!pl.exact) continue;
    SCOPED_TRACE(pl.name);
    Page p(kW, kH, 32, 64);
    p.Open();
    SetLinear(p, pl.a, pl.b, pl.c, pl.d, 128, 96);
    p.Rop(0xCC);
    ImmdImageRecord r = narrow.Handed();
    const double sx = pl.w / 40.0 * 3, sy = pl.h / 30.0 * 5;
    ASSERT_EQ(MonoPutImage(&r, 0, 0, static_cast<int32_t>(sx), static_cast<int32_t>(sy), p.e), 0);
    ASSERT_EQ(p.Close(), 0);
    std::string error;
    auto pages = p.Read(&error);
    ASSERT_EQ(pages.size(), 1u) << error;
    const Mapping M{pl.a * sx / 3, pl.b * sx / 3, pl.c * sy / 5, pl.d * sy / 5, 128, 96};
    auto want = Model(p, narrow, M, false, 0, 255);
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], pages[0].levels[i]) << i;
  }
}

// A 40,000-pixel-wide image takes the coarse (28.4) form in every painter:
// squeezed into 200 x 20 pixels it still matches the model.
TEST(Images, VeryWideImagesTakeTheCoarseForm) {
  Source wide(40000, 4, 255);
  for (int planeMode : {0, 1}) {
    Page p(kW, kH, 32, 64, planeMode);
    p.Open();
    p.Rop(0xCC);
    ImmdImageRecord r = wide.Handed();
    ASSERT_EQ(MonoPutImage(&r, 20, 30, 200, 20, p.e), 0);
    ASSERT_EQ(p.Close(), 0);
    std::string error;
    auto pages = p.Read(&error);
    ASSERT_EQ(pages.size(), 1u) << error;
    auto want = Model(p, wide, Mapping{200.0 / 40000, 0, 0, 5, 20, 30}, false, 0, 255);
    const auto got = Levels(pages[0]);
    int diff = 0;
    for (size_t i = 0; i < want.size(); ++i) diff += want[i] != got[i];
    EXPECT_LE(diff, 60) << planeMode;
  }
}

// The walks (a table of columns for upright transforms, of row offsets for
// exact quarter turns) sample exactly where the general walk does, in both
// forms and plane modes.
TEST(Images, WalksSampleWhereTheGeneralWalkDoes) {
  Source s(50, 40, 255);
  uint8_t cells[12 * 3];
  for (int i = 0; i < 36; ++i) cells[i] = static_cast<uint8_t>(i * 71 % 256);
  struct Case {
    int32_t t[4];
    ImageWalk walk;
  } cases[] = {{{0x10000, 0, 0, 0x10000}, ImageWalk::kUpright},
               {{-0x18000, 0, 0, 0x8000}, ImageWalk::kUpright},
               {{0, 0x10000, -0x10000, 0}, ImageWalk::kTurned},
               {{0, -0x9000, 0x14000, 0}, ImageWalk::kTurned},
               {{0x10000, 0x100, 0, 0x10000}, ImageWalk::kGeneral},
               {{0xD000, 0x8000, -0x8000, 0xD000}, ImageWalk::kGeneral}};
  for (const Case& c : cases)
    for (bool coarse : {false, true})
      for (bool two : {false, true}) {
        ImageSource src;
        src.image = ImmdImageRecord{s.rows.data(), s.w, s.h, s.rowBytes, 255};
        std::memcpy(src.t, c.t, sizeof c.t);
        src.t[4] = 25 * 16 + 8;
        src.t[5] = 20 * 16 + 8;
        src.coarse = coarse;
        src.cells = cells;
        src.matrixWidth = two ? 12 : 6;
        src.matrixHeight = 3;
        src.cellBytes = two ? 3 : 1;
        EXPECT_EQ(walkOf(src.t), c.walk);
        for (int y : {0, 7}) {
          int32_t sx, sy;
          imageStart(src, 5, y, &sx, &sy);
          const int n = 37;
          std::vector<int32_t> index(n);
          std::vector<uint8_t> h1(8), l1(8), h2(8), l2(8);
          imageRowConverter(ImageFamily::kGrey, two, coarse, ImageWalk::kGeneral)(src, h1.data(), l1.data(), n, 5, y,
                                                                                   sx, sy, nullptr);
          if (c.walk != ImageWalk::kGeneral) {
            sourceIndexTable(src, c.walk, n, sx, sy, index.data());
            imageRowConverter(ImageFamily::kGrey, two, coarse, c.walk)(src, h2.data(), l2.data(), n, 5, y, sx, sy,
                                                                       index.data());
            EXPECT_EQ(h1, h2);
            EXPECT_EQ(l1, l2);
          }
          int ink = 0;
          for (uint8_t b : h1) ink += b != 0;
          EXPECT_GT(ink, 0);
        }
      }
}

// Refusals leave the pixels with the caller; drawing nothing (raster
// operation 0xAA, a singular matrix, a box off the page) still takes them.
TEST(Images, RefusedImagesStayWithTheCallerAndUndrawnOnesAreFreed) {
  Page p(kW, kH, 32, 64);
  p.Open();
  Source grey(8, 8, 255), idx(8, 8, 8);
  uint8_t rows[64] = {};
  ImmdImageRecord bad[] = {{rows, 0, 8, 8, 255}, {rows, 8, 0, 8, 255}, {rows, 8, 8, 0, 255},
                           {rows, 8, 8, 7, 255}, {rows, 8, 8, 8, 24},  {rows, 8, 8, 8, 8}};
  for (ImmdImageRecord& r : bad) {
    EXPECT_EQ(MonoPutImage(&r, 0, 0, 8, 8, p.e), IMMD_BAD_ARGUMENT);
    EXPECT_EQ(r.data, rows);
  }
  p.Rop(0xAA);
  ImmdImageRecord a = grey.Handed();
  EXPECT_EQ(MonoPutImage(&a, 10, 10, 8, 8, p.e), 0);
  EXPECT_EQ(a.data, nullptr);
  p.Rop(0xCC);
  ImmdImageRecord b = grey.Handed();
  EXPECT_EQ(MonoPutImage(&b, 10, 10, 0, 8, p.e), 0);  // singular
  EXPECT_EQ(b.data, nullptr);
  ImmdImageRecord c = grey.Handed();
  EXPECT_EQ(MonoPutImage(&c, 1000, 10, 8, 8, p.e), 0);  // off the page
  EXPECT_EQ(c.data, nullptr);
  // The table goes with the indexed image that used it.
  SetPalette(p, 16);
  ImmdImageRecord d = idx.Handed();
  EXPECT_EQ(MonoPutImage(&d, 10, 10, 8, 8, p.e), 0);
  ImmdImageRecord e2 = idx.Handed();
  EXPECT_EQ(MonoPutImage(&e2, 10, 10, 8, 8, p.e), IMMD_BAD_ARGUMENT);
  std::free(e2.data);
  uint32_t one[1] = {0};
  EXPECT_EQ(MonoSetImageTable(3, one, p.e), IMMD_BAD_ARGUMENT);
  ASSERT_EQ(p.Close(), 0);
}

// The list path and printer memory 0 (every band rendered on the host and
// sent as raster) give the same page; memory failures swept from 0 up give
// 0xFF01 (the pixels freed all the same) or the complete page.
TEST(Images, RasterPathAndAllocationFailures) {
  Source grey(60, 50, 255), bits(33, 20, 1);
  auto script = [&](Page& p, std::vector<ImmdStatus>* st) {
    p.Rop(0xCC);
    ImmdImageRecord a = grey.Handed();
    st->push_back(MonoPutImage(&a, 10, 10, 120, 100, p.e));
    if (a.data) std::free(a.data);
    SetLinear(p, 0, 1, -1, 0, 250, 0);
    ImmdImageRecord b = grey.Handed();
    st->push_back(MonoPutImage(&b, 20, 30, 60, 50, p.e));
    if (b.data) std::free(b.data);
    SetLinear(p, 1, 0, 0, 1, 0, 0);
    immd::IMMDSetBackground(0, p.e);
    ImmdImageRecord c = bits.Handed();
    st->push_back(MonoPutImage(&c, 150, 120, 66, 40, p.e));
    if (c.data) std::free(c.data);
  };
  for (int planeMode : {0, 1}) {
    std::vector<uint8_t> pages[2];
    for (int k = 0; k < 2; ++k) {
      Page p(kW, kH, 32, k ? 0 : 64, planeMode);
      p.Open();
      std::vector<ImmdStatus> st;
      script(p, &st);
      for (ImmdStatus s : st) ASSERT_EQ(s, 0);
      ASSERT_EQ(p.Close(), 0);
      std::string error;
      auto got = p.Read(&error);
      ASSERT_EQ(got.size(), 1u) << error;
      pages[k] = got[0].levels;
    }
    EXPECT_EQ(pages[0], pages[1]) << planeMode;
    bool complete = false;
    int failures = 0;
    for (int64_t budget = 0; !complete && budget < 5000; ++budget) {
      Page p(kW, kH, 32, 64, planeMode);
      p.Open();
      p.e->heap.FailAfter(budget);
      std::vector<ImmdStatus> st;
      script(p, &st);
      bool failed = false;
      for (ImmdStatus s : st) {
        EXPECT_TRUE(s == 0 || s == IMMD_NO_MEMORY) << budget << ": " << s;
        failed = failed || s;
        failures += s == IMMD_NO_MEMORY;
      }
      const ImmdStatus closed = p.Close();
      p.e->heap.FailAfter(-1);
      std::string error;
      auto got = p.Read(&error);
      ASSERT_EQ(got.size(), 1u) << budget << ": " << error;
      if (!failed && closed == 0) {
        EXPECT_EQ(got[0].levels, pages[0]) << budget;
        complete = true;
      }
    }
    EXPECT_TRUE(complete);
    EXPECT_GT(failures, 0);  // the images' own failures are reported  // the images' own failures are reported
  }
}

uint64_t Fnv(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

// A page of images, masks and glyphs gives the same transcript bytes in the
// 32-bit and the 64-bit builds (the values were taken from the 64-bit
// build).
TEST(Images, TranscriptsAreTheSameInEveryBuild) {
  struct Case {
    uint32_t memory;
    int32_t planeMode;
    uint64_t want;
  } cases[] = {{64, 0, 0xcb45ddce3a0ee15bull},
               {0, 0, 0x8e7946e5247e2ac6ull},
               {64, 1, 0xf505a41769a392e1ull},
               {0, 1, 0x68497c3d1a2fdaa6ull}};
  const Source grey(40, 30, 255), bits(21, 17, 1);
  for (const Case& c : cases) {
    Page p(kW, kH, 32, c.memory, c.planeMode);
    p.Open();
    p.Rop(0xCC);
    ImmdImageRecord a = grey.Handed();
    ASSERT_EQ(MonoPutImage(&a, 10, 10, 80, 45, p.e), 0);
    SetLinear(p, 0.8660254, 0.5, -0.5, 0.8660254, 150, 20);
    ImmdImageRecord b = grey.Handed();
    ASSERT_EQ(MonoPutImage(&b, 0, 0, 50, 40, p.e), 0);
    ImmdImageRecord m{const_cast<uint8_t*>(bits.rows.data()), bits.w, bits.h, bits.rowBytes, 1};
    ASSERT_EQ(MonoPutImageMask(&m, 10, 60, 0, p.e), 0);
    SetLinear(p, 1, 0, 0, 1, 0, 0);
    ASSERT_EQ(MonoSetImageCache(bits.w, bits.h, bits.rows.data(), 2, p.e), 0);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(MonoPutImageCache(20 + 25 * i, 150, 2, p.e), 0);
    ASSERT_EQ(p.Close(), 0);
    EXPECT_EQ(Fnv(p.host.out), c.want) << c.memory << " " << c.planeMode;
  }
}

}  // namespace
