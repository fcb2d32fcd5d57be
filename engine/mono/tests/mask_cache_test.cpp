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
  // plain: the frame only.
  Mask(int w_, int h_, int rb = 0, bool plain = false)
      : w(w_), h(h_), rowBytes(rb ? rb : (w_ + 7) / 8), rows(rowBytes * h_) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || (!plain && (x == y || (x * 7 + y * 3) % 11 == 0)))
          Set(x, y);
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

// The caller's rows are used in place only when the band's first visible
// column is the rows' first bit (the command carries no bit offset) and the
// caller handed them over; a mask starting 3 columns off the page, or one the
// caller keeps, is copied. Handed-over rows referenced in place live until
// the page is sent (the sanitizer build sees them freed).
TEST(Masks, RowsAreReferencedInPlaceOnlyFromTheirFirstBit) {
  const Mask m(40, 20);
  struct Case {
    int32_t x;
    uint16_t ownership;
    bool inPlace;
  } cases[] = {{10, 1, true}, {10, 2, true}, {10, 0, false}, {-3, 1, false}, {-3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " ownership " + std::to_string(c.ownership));
    Page p(kW, kH, 32, 64);
    p.Open();
    ImmdImageRecord r = c.ownership ? m.Handed() : ImmdImageRecord{const_cast<uint8_t*>(m.rows.data()), m.w, m.h, m.rowBytes, 1};
    const void* rows = r.data;
    ASSERT_EQ(MonoPutImageMask(&r, c.x, 25, c.ownership, p.e), 0);
    // Rows 25..31 in band 0, 32..44 in band 1.
    bool pointsIntoRows = false;
    for (int b = 0; b < 2; ++b) {
      CBandListV* l = p.List(b);
      ASSERT_NE(l, nullptr);
      for (size_t i = 0; i < l->commandCount(); ++i)
        if (l->command(i)->opcode() == 0xC0) {
          const auto* cmd = static_cast<const CPlaceBitmapCommand*>(l->command(i));
          const auto* d = cmd->data;
          pointsIntoRows = pointsIntoRows || (d >= rows && d < static_cast<const uint8_t*>(rows) + m.rows.size());
        }
    }
    EXPECT_EQ(pointsIntoRows, c.inPlace);
    EXPECT_EQ(MonoStateOf(p.e)->keptCount, c.inPlace ? 1 : 0);
    ASSERT_EQ(p.Close(), 0);
    EXPECT_EQ(MonoStateOf(p.e)->keptCount, 0);
    const auto page = ReadPage(p);
    EXPECT_EQ(Differences(page, Model(m, 1, 0, 0, 1, c.x, 25)), 0);
  }
}

TEST(Masks, BadMasksAreRefusedAndLeftWithTheCaller) {
  Page p(kW, kH, 32, 64);
  p.Open();
  uint8_t rows[8] = {0xFF};
  ImmdImageRecord cases[] = {{rows, 0, 2, 1, 1}, {rows, 8, 0, 1, 1}, {rows, 8, 2, 0, 1},
                             {rows, 9, 2, 1, 1}, {rows, 8, 2, 1, 8}, {nullptr, 8, 2, 1, 1}};
  for (ImmdImageRecord& r : cases) {
    EXPECT_EQ(MonoPutImageMask(&r, 0, 0, 1, p.e), IMMD_BAD_ARGUMENT);
    EXPECT_EQ(r.data == nullptr, &r == &cases[5]);
  }
  ASSERT_EQ(p.Close(), 0);
}

// ----------------------------------------------------------- the cache

std::vector<std::pair<int, int>> IdsOf(Page& p, int op) {
  std::vector<std::pair<int, int>> ids;
  for (int b = 0; b < MonoStateOf(p.e)->listCount; ++b)
    if (CBandListV* l = p.List(b))
      for (size_t i = 0; i < l->commandCount(); ++i) {
        const CBandCommandV* c = l->command(i);
        if (c->opcode() != op) continue;
        if (op == 0xAA) ids.push_back({b, static_cast<const CReleaseImageCommand*>(c)->id});
        else ids.push_back({b, static_cast<const CPlaceCachedImageCommand*>(c)->imageId});
      }
  return ids;
}

// Slot 5 of 32 gives ids 5, 37 and 69; every reuse releases the old id,
// also when its image went to the printer coded (a glyph of several rows is
// always coded when that is shorter). The page is read back: every
// placement names an image defined before it and not yet released.
TEST(ImageCache, ReusedSlotsTakeNewIdsAndReleaseTheOldOnes) {
  const Mask m(30, 24, 0, true);
  Page p(kW, kH, 32, 64);
  p.Open();
  std::vector<int> ids;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(MonoSetImageCache(m.w, m.h, m.rows.data(), 5, p.e), 0) << i;
    ids.push_back(MonoStateOf(p.e)->cacheSlots.slots[5]->id);
    ASSERT_EQ(MonoPutImageCache(20 + 40 * i, 50, 5, p.e), 0);
  }
  EXPECT_EQ(ids, (std::vector<int>{5, 37, 69}));
  // Placed in bands 1 and 2; the releases go into the last band with a list.
  const auto releases = IdsOf(p, 0xAA);
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0], (std::pair<int, int>{2, 5}));
  EXPECT_EQ(releases[1], (std::pair<int, int>{2, 37}));
  bool coded = false;
  MonoStateOf(p.e)->output->pageImages().forEach([&](ImageEntry& e) { coded = coded || e.coding == 3; });
  EXPECT_TRUE(coded);
  ASSERT_EQ(p.Close(), 0);
  std::vector<uint8_t> want(kW * kH, 0);
  for (int i = 0; i < 3; ++i) {
    const auto one = Model(m, 1, 0, 0, 1, 20 + 40 * i, 50);
    for (size_t k = 0; k < want.size(); ++k) want[k] |= one[k];
  }
  EXPECT_EQ(Differences(ReadPage(p), want), 0);
  EXPECT_EQ(nextCacheId(5, nullptr, 32), 5);
  CacheEntry last;
  last.id = 0xFFF0;
  EXPECT_EQ(nextCacheId(5, &last, 32), 5);  // past 0xFFFF: the slot again
  last.id = 0xFFD0;
  EXPECT_EQ(nextCacheId(5, &last, 32), 0xFFF0);
}

// Glyphs are placed by id inside a rectangular clip; one whose left edge is
// off the page, and one under an elliptical clip, are drawn as masks from
// the stored bits at the same pixels, and the current matrix is untouched.
// Glyphs stored under a turned matrix are placed turned.
TEST(ImageCache, GlyphsArePlacedByIdOrDrawnAsMasksAtTheSamePixels) {
  const Mask m(21, 15);
  struct Case {
    const char* name;
    float a, b, c, d;
    int32_t x, y;
    bool ellipse;
    int op;  // the command that draws it
    float shift = 0;  // the matrix's translation, both ways
  } cases[] = {
      {"upright", 1, 0, 0, 1, 40, 30, false, 0xC7},
      {"left edge off the page", 1, 0, 0, 1, -6, 30, false, 0xC0},
      {"elliptical clip", 1, 0, 0, 1, 100, 60, true, 0xC0},
      {"quarter turn", 0, 1, -1, 0, 10, 20, false, 0xC7, 100},
      {"other quarter turn", 0, -1, 1, 0, 10, 20, false, 0xC7, 100},
      {"half turn", -1, 0, 0, -1, 10, 20, false, 0xC7, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p(kW, kH, 32, 64);
    p.Open();
    if (c.ellipse) {
      const int32_t box[4] = {60, 40, 160, 110};
      ASSERT_EQ(immd::IMMDEllipsePath(box, p.e), 0);
      ASSERT_EQ(immd::IMMDClip(1, 0, p.e), 0);
    }
    SetLinear(p, c.a, c.b, c.c, c.d, c.shift, c.shift);
    ASSERT_EQ(MonoSetImageCache(m.w, m.h, m.rows.data(), 3, p.e), 0);
    const immd::MatrixBlock before = immd::Top(p.e)->matrix;
    ASSERT_EQ(MonoPutImageCache(c.x, c.y, 3, p.e), 0);
    EXPECT_EQ(std::memcmp(&before, &immd::Top(p.e)->matrix, offsetof(immd::MatrixBlock, point)), 0);
    EXPECT_TRUE(HasOp(p, c.op));
    ASSERT_EQ(p.Close(), 0);
    auto want = Model(m, c.a, c.b, c.c, c.d, c.shift + c.a * c.x + c.c * c.y, c.shift + c.b * c.x + c.d * c.y);
    if (c.ellipse) {
      // Inside the ellipse only: compare where the clip certainly holds.
      const auto page = ReadPage(p);
      int inside = 0, diff = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const double ex = (x + 0.5 - 60) / 50.0 - 1, ey = (y + 0.5 - 40) / 35.0 - 1;
          const double r = ex * ex + ey * ey;
          if (r < 0.9) ++inside, diff += page[y * kW + x] != want[y * kW + x];
          if (r > 1.1) diff += page[y * kW + x] != 0;
        }
      EXPECT_GT(inside, 100);
      EXPECT_EQ(diff, 0);
    } else {
      EXPECT_EQ(Differences(ReadPage(p), want), 0);
    }
  }
}

TEST(ImageCache, RefusalsAndBlankAndClearedSlots) {
  Page p(kW, kH, 32, 64);
  p.Open();
  const Mask m(16, 16);
  for (int16_t w : {249, 0, -1}) EXPECT_EQ(MonoSetImageCache(w, 16, m.rows.data(), 1, p.e), IMMD_BAD_ARGUMENT) << w;
  EXPECT_EQ(MonoSetImageCache(16, 249, m.rows.data(), 1, p.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(MonoSetImageCache(16, 16, m.rows.data(), 32, p.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(MonoPutImageCache(10, 10, 1, p.e), IMMD_BAD_ARGUMENT);   // empty slot
  EXPECT_EQ(MonoPutImageCache(10, 10, 40, p.e), IMMD_BAD_ARGUMENT);  // past the count
  EXPECT_EQ(MonoClearImageCache(1, p.e), 0);                         // empty: nothing to do
  EXPECT_EQ(MonoClearImageCache(32, p.e), IMMD_BAD_ARGUMENT);
  // A blank 1 x 1 glyph draws nothing.
  const uint8_t blank = 0;
  ASSERT_EQ(MonoSetImageCache(1, 1, &blank, 2, p.e), 0);
  ASSERT_EQ(MonoPutImageCache(10, 10, 2, p.e), 0);
  EXPECT_FALSE(HasOp(p, 0xC7));
  // A cleared slot releases its image and cannot be placed any more.
  ASSERT_EQ(MonoSetImageCache(16, 16, m.rows.data(), 1, p.e), 0);
  ASSERT_EQ(MonoPutImageCache(10, 10, 1, p.e), 0);
  ASSERT_EQ(MonoClearImageCache(1, p.e), 0);
  EXPECT_EQ(IdsOf(p, 0xAA).size(), 1u);
  EXPECT_EQ(MonoPutImageCache(50, 10, 1, p.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IdsOf(p, 0xC7).size(), 1u);
  // Reusing the cleared slot sends no second release.
  ASSERT_EQ(MonoSetImageCache(16, 16, m.rows.data(), 1, p.e), 0);
  EXPECT_EQ(IdsOf(p, 0xAA).size(), 1u);
  // The slot table is sized once.
  EXPECT_EQ(MonoSetImageCacheInfo(64, p.e), 0);
  EXPECT_EQ(MonoStateOf(p.e)->cacheSlots.count, 32);
  ASSERT_EQ(p.Close(), 0);
  EXPECT_FALSE(ReadPage(p).empty());
}

TEST(ImageCache, SlotCountSetBeforeFirstUse) {
  Page p(kW, kH, 32, 64);
  ASSERT_EQ(MonoSetImageCacheInfo(4, p.e), 0);
  p.Open();
  const Mask m(8, 8);
  EXPECT_EQ(MonoSetImageCache(8, 8, m.rows.data(), 4, p.e), IMMD_BAD_ARGUMENT);
  ASSERT_EQ(MonoSetImageCache(8, 8, m.rows.data(), 3, p.e), 0);
  ASSERT_EQ(MonoSetImageCache(8, 8, m.rows.data(), 3, p.e), 0);
  EXPECT_EQ(MonoStateOf(p.e)->cacheSlots.slots[3]->id, 7);
  ASSERT_EQ(p.Close(), 0);
}

// Glyphs stay on the printer across pages; after IMMDClearImageCacheAll the
// next page begins with the clear-all section and the glyph is defined
// again before it is placed.
TEST(ImageCache, ClearAllMakesTheNextPageDefineGlyphsAgain) {
  const Mask m(20, 20);
  Page p(kW, kH, 32, 64);
  std::vector<size_t> definitions;
  for (int page = 0; page < 3; ++page) {
    p.Open();
    if (page == 0) { ASSERT_EQ(MonoSetImageCache(m.w, m.h, m.rows.data(), 7, p.e), 0); }
    ASSERT_EQ(MonoPutImageCache(30, 40, 7, p.e), 0);
    definitions.push_back(MonoStateOf(p.e)->output->pageImages().size());
    ASSERT_EQ(p.Close(), 0);
    if (page == 1) {
      ASSERT_EQ(MonoClearImageCacheAll(p.e), 0);
    }
  }
  EXPECT_EQ(definitions, (std::vector<size_t>{1, 0, 1}));
  std::string error;
  streamdump::MonoTranscript t;
  ASSERT_TRUE(streamdump::ReadMonoTranscript(p.host.out.data(), p.host.out.size(), &t, &error)) << error;
  ASSERT_TRUE(streamdump::CheckMonoTranscript(t, &error)) << error;
  std::vector<streamdump::MonoPageImage> pages;
  ASSERT_TRUE(streamdump::PaintMonoPages(t, &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 3u);
  const auto want = Model(m, 1, 0, 0, 1, 30, 40);
  for (const auto& pg : pages) EXPECT_EQ(Differences(pg.levels, want), 0);
}

// Clearing the whole cache in the middle of a page whose bands already place
// a resident glyph: the clear-all section opens that page, so the glyph is
// defined again in it and the page still reads back whole.
TEST(ImageCache, ClearAllInTheMiddleOfAPageDefinesPlacedGlyphsAgain) {
  const Mask m(20, 20);
  Page p(kW, kH, 32, 64);
  p.Open();
  ASSERT_EQ(MonoSetImageCache(m.w, m.h, m.rows.data(), 7, p.e), 0);
  ASSERT_EQ(p.Close(), 0);
  p.Open();
  ASSERT_EQ(MonoPutImageCache(30, 40, 7, p.e), 0);
  EXPECT_EQ(MonoStateOf(p.e)->output->pageImages().size(), 0u);  // resident
  ASSERT_EQ(MonoClearImageCacheAll(p.e), 0);
  EXPECT_EQ(MonoStateOf(p.e)->output->pageImages().size(), 1u);
  ASSERT_EQ(p.Close(), 0);
  std::string error;
  auto pages = p.Read(&error);
  ASSERT_EQ(pages.size(), 2u) << error;
  EXPECT_EQ(Differences(pages[1].levels, Model(m, 1, 0, 0, 1, 30, 40)), 0);
}

// Masks and glyphs with the heap budget swept from 0 up: out of memory or
// the complete page, nothing leaked (the sanitizer build), every page read.
TEST(MasksAndCache, AllocationFailuresGiveOutOfMemoryOrTheCompletePage) {
  const Mask m(33, 21);
  auto script = [&](Page& p, std::vector<ImmdStatus>* st) {
    ImmdImageRecord handed = m.Handed();
    st->push_back(MonoPutImageMask(&handed, 10, 20, 1, p.e));
    if (handed.data && st->back() == IMMD_BAD_ARGUMENT) std::free(handed.data);
    ImmdImageRecord kept{const_cast<uint8_t*>(m.rows.data()), m.w, m.h, m.rowBytes, 1};
    st->push_back(MonoPutImageMask(&kept, -5, 60, 0, p.e));
    st->push_back(MonoSetImageCache(m.w, m.h, m.rows.data(), 1, p.e));
    st->push_back(MonoPutImageCache(100, 100, 1, p.e));
    st->push_back(MonoPutImageCache(-4, 140, 1, p.e));
    st->push_back(MonoSetImageCache(m.w, m.h, m.rows.data(), 1, p.e));
    st->push_back(MonoPutImageCache(150, 30, 1, p.e));
  };
  for (uint32_t memory : {64u, 0u}) {
    std::vector<uint8_t> reference;
    {
      Page p(kW, kH, 32, memory);
      p.Open();
      std::vector<ImmdStatus> st;
      script(p, &st);
      for (ImmdStatus s : st) ASSERT_EQ(s, 0);
      ASSERT_EQ(p.Close(), 0);
      reference = ReadPage(p);
    }
    bool complete = false;
    for (int64_t budget = 0; !complete && budget < 400; ++budget) {
      Page p(kW, kH, 32, memory);
      p.Open();
      p.e->heap.FailAfter(budget);
      std::vector<ImmdStatus> st;
      script(p, &st);
      bool failed = false;
      for (ImmdStatus s : st) {
        EXPECT_TRUE(s == 0 || s == IMMD_NO_MEMORY || (failed && s == IMMD_BAD_ARGUMENT)) << budget << ": " << s;
        failed = failed || s;
      }
      const ImmdStatus closed = p.Close();
      p.e->heap.FailAfter(-1);
      std::string error;
      auto pages = p.Read(&error);
      ASSERT_EQ(pages.size(), 1u) << "budget " << budget << ": " << error;
      if (!failed && closed == 0) {
        EXPECT_EQ(pages[0].levels, reference) << memory << " " << budget;
        complete = true;
      }
    }
    EXPECT_TRUE(complete) << memory;
  }
}

}  // namespace
