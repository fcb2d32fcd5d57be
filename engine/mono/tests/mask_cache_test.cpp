// Masks and the image cache of the monochrome engine: masks placed under
// every kind of matrix become PlaceBitmap commands (the caller's rows in
// place only from their first bit), glyphs are stored turned, downloaded
// once and placed by id, drawn as masks where a placement by id cannot
// serve, and released when their slot is reused or cleared. Pages are read
// back and painted by the transcript reader and compared with a model that
// maps every device pixel's centre back into the mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/internal.h"
#include "engine/mono/image_cache.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/tests/mono_page.h"

using namespace zvmono;
using zvmono_test::Page;

namespace {

constexpr int kW = 256, kH = 192;

// A w x h mask with rows of rowBytes bytes: a frame, a diagonal and a
// pattern inside, so that any turn or shift shows.
struct Mask {
  int w, h, rowBytes;
  std::vector<uint8_t> rows;
  Mask(int w_, int h_, int rb = 0) : w(w_), h(h_), rowBytes(rb ? rb : (w_ + 7) / 8), rows(rowBytes * h_) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || x == y || (x * 7 + y * 3) % 11 == 0) Set(x, y);
  }
  void Set(int x, int y) { rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
  bool Bit(int x, int y) const { return (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1; }
  // A heap copy for an engine that takes the rows over.
  ImmdImageRecord Handed() const {
    void* p = std::malloc(rows.size());
    std::memcpy(p, rows.data(), rows.size());
    return ImmdImageRecord{p, w, h, rowBytes, 1};
  }
};

// Device pixel (X, Y) takes the mask pixel under its centre, mapped back by
// the inverse of x' = a u + c v + tx, y' = b u + d v + ty.
std::vector<uint8_t> Model(const Mask& m, double a, double b, double c, double d, double tx, double ty) {
  std::vector<uint8_t> px(kW * kH, 0);
  const double det = a * d - b * c;
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X) {
      const double dx = X + 0.5 - tx, dy = Y + 0.5 - ty;
      const double u = (d * dx - c * dy) / det, v = (-b * dx + a * dy) / det;
      const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
      if (iu >= 0 && iv >= 0 && iu < m.w && iv < m.h && m.Bit(iu, iv)) px[Y * kW + X] = 1;
    }
  return px;
}

std::vector<uint8_t> ReadPage(Page& p) {
  std::string error;
  auto pages = p.Read(&error);
  EXPECT_EQ(pages.size(), 1u) << error;
  return pages.empty() ? std::vector<uint8_t>{} : pages[0].levels;
}

int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

bool HasOp(Page& p, int op) {
  for (int b = 0; b < MonoStateOf(p.e)->listCount; ++b)
    for (int o : p.Opcodes(b))
      if (o == op) return true;
  return false;
}

// The current matrix's linear part (the page's orientation stays the one
// the unit matrix set when the page was opened).
void SetLinear(Page& p, float a, float b, float c, float d, float tx = 128, float ty = 96) {
  immd::MatrixBlock& m = immd::Top(p.e)->matrix;
  m.a = a, m.b = b, m.c = c, m.d = d, m.tx = tx, m.ty = ty;
  m.det = a * d - b * c;
  m.sign = m.det < 0 ? -1 : 1;
  immd::DeriveMatrix(m);
  p.e->page->ctx.matrixClass = m.cls;
}

// ---------------------------------------------------------------- masks

// Black masks on white under the unit turns, mirrors and whole and
// fractional scales, in bands of 32 rows, with and without an odd row
// length: the reader's page equals the model pixel for pixel under the
// exact transforms, and differs only along the edges under the others
// (positions are 16.16 and 28.4; the outline is the scan converter's).
TEST(Masks, EveryMatrixDrawsTheMaskWhereTheModelPutsIt) {
  struct Case {
    const char* name;
    float a, b, c, d;
    int32_t x, y;
    int maxDiff;
  } cases[] = {
      {"upright", 1, 0, 0, 1, -22, -18, 0},
      {"half turn", -1, 0, 0, -1, -22, -18, 0},
      {"quarter turn", 0, 1, -1, 0, -22, -18, 0},
      {"other quarter turn", 0, -1, 1, 0, -22, -18, 0},
      {"mirror", -1, 0, 0, 1, -22, -18, 0},
      {"scale 2", 2, 0, 0, 2, -22, -18, 0},
      {"scale 1.5 x 0.37", 1.5f, 0, 0, 0.37f, -22, -18, 100},
      {"rotated 30 degrees", 0.8660254f, 0.5f, -0.5f, 0.8660254f, -22, -18, 100},
  };
  for (int rb : {0, 9}) {
    const Mask m(45, 37, rb);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " row bytes " + std::to_string(rb));
      Page p(kW, kH, 32, 64);
      p.Open();
      // Exact transforms on whole pixels; the others a little off, so that
      // no pixel centre falls on a source pixel's edge.
      const float ox = c.maxDiff ? 128.3f : 128, oy = c.maxDiff ? 96.2f : 96;
      SetLinear(p, c.a, c.b, c.c, c.d, ox, oy);
      ImmdImageRecord r{const_cast<uint8_t*>(m.rows.data()), m.w, m.h, m.rowBytes, 1};
      ASSERT_EQ(MonoPutImageMask(&r, c.x, c.y, 0, p.e), 0);
      ASSERT_EQ(p.Close(), 0);
      const auto page = ReadPage(p);
      const double tx = ox + c.a * c.x + c.c * c.y, ty = oy + c.b * c.x + c.d * c.y;
      const auto want = Model(m, c.a, c.b, c.c, c.d, tx, ty);
      const int diff = Differences(page, want);
      EXPECT_GE(diff, 0);
      EXPECT_LE(diff, c.maxDiff);
      if (getenv("MASK_DUMP") && diff > c.maxDiff)
        for (int y = 0; y < kH; ++y) {
          std::string line;
          for (int x = 0; x < kW; ++x) line += page[y * kW + x] ? (want[y * kW + x] ? '#' : '+') : (want[y * kW + x] ? '-' : '.');
          if (line.find_first_not_of('.') != std::string::npos) printf("%3d %s\n", y, line.c_str());
        }
      int ink = 0;
      for (uint8_t v : page) ink += v;
      EXPECT_GT(ink, 40);
    }
  }
}
}  // namespace
