// Image and mask placement, the one-bit kernels and the image cache of the
// command-stream engine. The band lists a call leaves are painted by a small
// reader written here (Bitmap with its bit phase, one-bit Image, PutImage of
// a cached image) and compared with the page a per-pixel model expects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/coders/bit_run_decode.h"
#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/stream/band_code.h"
#include "engine/stream/image_cache.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;
using immd::CBandCommand;

int32_t NullHost(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

constexpr int32_t kPageW = 160, kPageH = 200, kBand = 64;

ImmdEngine* Make(uint32_t options = 0, int64_t budget = -1, int32_t w = kPageW, int32_t h = kPageH) {
  ImmdInitInfo info{&NullHost, nullptr, 0, options, 600};
  ImmdPageGeometry g{w - 1, h - 1, kBand};
  return StreamInit(&info, &g, budget);
}

ImmdStatus SetMatrix(ImmdEngine* e, int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
  const int32_t m[6] = {a, b, c, d, tx, ty};
  return immd::IMMDSetMatrix(m, e);
}

ImmdStatus NewPage(ImmdEngine* e, uint16_t kind = 9) {
  if (ImmdStatus st = StreamNewPage(kind, e)) return st;
  return SetMatrix(e, 1, 0, 0, 1, 0, 0);
}

// A one-bit source in malloc'd memory (the engine frees handed-over pixels).
struct Source {
  int32_t w, h, rb;
  uint8_t* data;
  Source(int32_t w_, int32_t h_, uint32_t seed, int32_t rowBytes = 0)
      : w(w_), h(h_), rb(rowBytes ? rowBytes : (w_ + 7) / 8) {
    data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rb) * h));
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < rb * h; ++i) data[i] = static_cast<uint8_t>(rng());
  }
  bool Get(int32_t x, int32_t y) const { return (data[static_cast<size_t>(y) * rb + x / 8] >> (7 - x % 8)) & 1; }
  ImmdImageRecord Rec() const { return ImmdImageRecord{data, w, h, rb, 1}; }
};

// The page as the band lists paint it: -1 untouched, else the pixel's bit
// (masks paint their 1 bits, one-bit images every bit).
struct Page {
  int32_t w, h;
  std::vector<int> px;
  int bitmaps = 0, images = 0, putImages = 0, clearImages = 0, coded = 0;
  std::vector<int> phases;
  int At(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * w + x]; }
};

const ImageCacheRecord* FindRecord(const StreamState& s, uint16_t id) {
  for (const ImageCacheRecord* r = s.cache.slots; r; r = r->next)
    if (r->id == id) return r;
  for (const ImageCacheRecord* r = s.cache.retired; r; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

Page Paint(ImmdEngine* e) {
  Page p;
  p.w = e->pageWidth;
  p.h = e->pageHeight;
  p.px.assign(static_cast<size_t>(p.w) * p.h, -1);
  for (int32_t band = 0; band < e->bands->recordCount; ++band) {
    const immd::CBandRecord* r = e->bands->GetRecord(band);
    if (!r->list) continue;
    const int32_t top = band * kBand;
    int phase = 0;
    r->list->ForEach([&](CBandCommand* c) {
      auto put = [&](int32_t x, int32_t y, int v) {
        EXPECT_TRUE(x >= 0 && x < p.w && y >= 0 && y < p.h && y < top + kBand) << x << "," << y;
        if (x >= 0 && x < p.w && y >= 0 && y < p.h) p.px[static_cast<size_t>(y) * p.w + x] = v;
      };
      if (auto* ph = dynamic_cast<immd::CBitPhaseCommand*>(c)) phase = ph->phase;
      if (auto* b = dynamic_cast<CBitmapCommand*>(c)) {
        ++p.bitmaps;
        p.phases.push_back(b->coded ? -1 : phase);
        const int32_t B = (b->width + 7) / 8;
        std::vector<uint8_t> rows;
        const uint8_t* d = b->data;
        int ph = phase;
        if (b->coded) {
          ++p.coded;
          EXPECT_EQ(phase, 0) << "coded rows start at bit 0";
          rows.assign(static_cast<size_t>(B) * b->rows, 0);
          EXPECT_EQ(decodeBitRunImage(b->width, b->rows, b->data + 4, CodedLength(b->data) - 4, rows.data()),
                    DecodeResult::ok);
          d = rows.data();
          ph = 0;
        }
        for (int32_t j = 0; j < b->rows; ++j)
          for (int32_t i = 0; i < b->width; ++i) {
            const int32_t bit = ph + i;
            if ((d[static_cast<size_t>(j) * B + bit / 8] >> (7 - bit % 8)) & 1) put(b->x + i, top + b->row + j, 1);
          }
      } else if (auto* im = dynamic_cast<CImageCommand*>(c)) {
        ++p.images;
        EXPECT_EQ(im->formatMethod, 0);
        const int32_t B = (im->width + 7) / 8;
        for (int32_t j = 0; j < im->rows; ++j)
          for (int32_t i = 0; i < im->width; ++i)
            put(im->x + i, top + im->row + j, (im->data[static_cast<size_t>(j) * B + i / 8] >> (7 - i % 8)) & 1);
      } else if (auto* pi = dynamic_cast<CPutImageCommand*>(c)) {
        ++p.putImages;
        const ImageCacheRecord* rec = FindRecord(*StateOf(e), pi->entryId);
        EXPECT_NE(rec, nullptr);
        if (!rec) return;
        EXPECT_LE(pi->firstImageRow + pi->rows, rec->height);
        EXPECT_LE(pi->firstImageColumn + pi->width, rec->width);
        const int32_t B = (rec->width + 7) / 8;
        for (int32_t j = 0; j < pi->rows; ++j)
          for (int32_t i = 0; i < pi->width; ++i) {
            const int32_t sx = pi->firstImageColumn + i, sy = pi->firstImageRow + j;
            if ((rec->streamBits[static_cast<size_t>(sy) * B + sx / 8] >> (7 - sx % 8)) & 1)
              put(pi->x + i, top + pi->row + j, 1);
          }
      } else if (dynamic_cast<CClearImageCommand*>(c)) {
        ++p.clearImages;
      }
    });
  }
  return p;
}

// The model of a source placed by a linear part (a, b, c, d) at device
// origin (ox, oy): source pixel (x, y) covers the device pixels whose
// centres map back into it.
std::vector<int> Model(const Source& s, float a, float b, float c, float d, float ox, float oy, int32_t W, int32_t H,
                       bool opaque) {
  std::vector<int> out(static_cast<size_t>(W) * H, -1);
  const float det = a * d - b * c;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const float dx = X + 0.5f - ox, dy = Y + 0.5f - oy;
      const float u = (d * dx - c * dy) / det, v = (-b * dx + a * dy) / det;
      if (u < 0 || v < 0 || u >= s.w || v >= s.h) continue;
      const bool bit = s.Get(static_cast<int32_t>(u), static_cast<int32_t>(v));
      if (bit || opaque) out[static_cast<size_t>(Y) * W + X] = bit ? 1 : 0;
    }
  return out;
}

int Mismatches(const Page& p, const std::vector<int>& model) {
  int n = 0;
  for (size_t i = 0; i < model.size(); ++i) {
    const int got = p.px[i] == -1 ? -1 : p.px[i];
    // Masks leave their 0 bits untouched.
    const int want = model[i] == 0 && p.images == 0 ? -1 : model[i];
    if (got != want) ++n;
  }
  return n;
}

// ------------------------------------------------------------------- masks

TEST(PutImageMask, EightUnitOrientationsAndWholeScalesMatchTheModel) {
  struct Case {
    int32_t a, b, c, d;
  } cases[] = {{1, 0, 0, 1},  {-1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {0, 1, 1, 0},
               {0, -1, -1, 0}, {1, 0, 0, -1}, {-1, 0, 0, 1}, {2, 0, 0, 2},  {3, 0, 0, 3}};
  // Raw on page kind 9; coded where the rows allow on page kind 0 with
  // option 0x2.
  for (const uint32_t options : {0u, IMMD_OPT_SELECT_SPACE}) {
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << "," << k.b << "," << k.c << "," << k.d << " options " << options);
    ImmdEngine* e = Make(options);
    ASSERT_EQ(NewPage(e, options ? 0 : 9), 0);
    ASSERT_EQ(SetMatrix(e, k.a, k.b, k.c, k.d, 80, 100), 0);
    Source s(13, 17, 17, 4);  // padded rows, as pictures give them
    if (options) {
      // Runs that code smaller than the rows.
      std::memset(s.data, 0, static_cast<size_t>(s.rb) * s.h);
      for (int32_t y = 0; y < s.h; ++y)
        for (int32_t x = 0; x < s.w; ++x)
          if (y < 2 || x < 2 || (x + y / 4) % 5 == 0) s.data[y * s.rb + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    ImmdImageRecord rec = s.Rec();
    ASSERT_EQ(StreamPutImageMask(&rec, 3, 4, 0, e), 0);
    const Page p = Paint(e);
    const float ox = 80.0f + k.a * 3 + k.c * 4, oy = 100.0f + k.b * 3 + k.d * 4;
    EXPECT_EQ(Mismatches(p, Model(s, k.a, k.b, k.c, k.d, ox, oy, kPageW, kPageH, false)), 0);
    EXPECT_GT(p.bitmaps, 0);
    StreamEnd(e);
    std::free(s.data);
  }
  }
}

TEST(PutImageMask, HalfScaleAndARotatedShearedMatrixFollowThePositionRules) {
  // Scale 0.5 (IMMDSetScale) and (2, 1, -1, 2): every painted pixel is the
  // source bit the 16.16 position of its corner names, clamped.
  for (int which = 0; which < 2; ++which) {
    ImmdEngine* e = Make();
    ASSERT_EQ(NewPage(e), 0);
    if (which == 0) {
      ASSERT_EQ(SetMatrix(e, 1, 0, 0, 1, 20, 30), 0);
      ASSERT_EQ(immd::IMMDSetScale(0.5f, e), 0);
    } else {
      ASSERT_EQ(SetMatrix(e, 2, 1, -1, 2, 60, 20), 0);
    }
    Source s(40, 30, 5);
    ImmdImageRecord rec = s.Rec();
    ASSERT_EQ(StreamPutImageMask(&rec, 0, 0, 0, e), 0);
    const immd::MatrixBlock& m = e->page->top->matrix;
    const double det = double{m.a} * m.d - double{m.b} * m.c;
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    // The offsets: the source position of the centre of device pixel (0, 0).
    const double tx = -(m.tx * ia + m.ty * ic) + 0.5 * (ia + ic), ty = -(m.ty * id + m.tx * ib) + 0.5 * (ib + id);
    const auto fx = [](double v, double u) { return static_cast<int32_t>(v * u); };
    const int32_t t[6] = {fx(ia, 65536), fx(ib, 65536), fx(ic, 65536), fx(id, 65536), fx(tx, 16), fx(ty, 16)};
    const Page p = Paint(e);
    int painted = 0;
    for (int32_t Y = 0; Y < kPageH; ++Y)
      for (int32_t X = 0; X < kPageW; ++X) {
        if (p.At(X, Y) != 1) continue;
        ++painted;
        const uint32_t px = static_cast<uint32_t>(t[4]) * 4096u +
                            ((static_cast<uint32_t>(X) * static_cast<uint32_t>(t[0]) + static_cast<uint32_t>(Y) * static_cast<uint32_t>(t[2])) & ~0xFFFu);
        const uint32_t py = static_cast<uint32_t>(t[5]) * 4096u +
                            ((static_cast<uint32_t>(X) * static_cast<uint32_t>(t[1]) + static_cast<uint32_t>(Y) * static_cast<uint32_t>(t[3])) & ~0xFFFu);
        const int32_t sx = std::clamp(static_cast<int32_t>(px) >> 16, 0, s.w - 1);
        const int32_t sy = std::clamp(static_cast<int32_t>(py) >> 16, 0, s.h - 1);
        ASSERT_TRUE(s.Get(sx, sy)) << which << ": " << X << "," << Y;
      }
    EXPECT_GT(painted, which == 0 ? 100 : 1000);
    StreamEnd(e);
    std::free(s.data);
  }
}

TEST(PutImageMask, LongPagesUseTheLongPositions) {
  // A page 40,000 pixels wide: masks and one-bit images scaled by 2 far
  // right on it.
  constexpr int32_t W = 40000, H = 64;
  for (const bool image : {false, true}) {
    ImmdEngine* e = Make(0, -1, W, H);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(NewPage(e), 0);
    ASSERT_EQ(SetMatrix(e, 2, 0, 0, 2, 33000, 4), 0);
    Source s(13, 17, 23);
    const std::vector<int> model = Model(s, 2, 0, 0, 2, 33000 + 2 * 5, 4 + 2 * 3, W, H, image);
    ImmdImageRecord rec = s.Rec();
    if (image) {
      ASSERT_EQ(StreamPutImage(&rec, 5, 3, 13, 17, e), 0);
    } else {
      ASSERT_EQ(StreamPutImageMask(&rec, 5, 3, 0, e), 0);
      std::free(s.data);
    }
    const Page p = Paint(e);
    EXPECT_EQ(Mismatches(p, model), 0) << (image ? "image" : "mask");
    StreamEnd(e);
  }
}

TEST(PutImageMask, OwnershipInPlaceOrCopied) {
  // Width 13, row bytes 2, the visible source columns 3 to 12.
  struct Case {
    uint16_t own;
    int phase;       // bit phase of the Bitmap
    bool callerFrees;
  } cases[] = {{0, 0, true}, {1, 3, false}, {2, 3, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.own);
    ImmdEngine* e = Make();
    ASSERT_EQ(NewPage(e), 0);
    ASSERT_EQ(immd::IMMDRectPath(13, 10, 50, 20, e), 0);
    ASSERT_EQ(immd::IMMDClip(0, 0, e), 0);
    Source s(13, 8, 3);
    ImmdImageRecord rec = s.Rec();
    ASSERT_EQ(StreamPutImageMask(&rec, 10, 10, k.own, e), 0);
    const Page p = Paint(e);
    ASSERT_EQ(p.bitmaps, 1);
    EXPECT_EQ(p.phases[0], k.phase);
    EXPECT_EQ(e->page->ctx.maskOwn, k.own == 0 ? 0 : 2);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 3; x < 13; ++x) EXPECT_EQ(p.At(10 + x, 10 + y), s.Get(x, y) ? 1 : -1);
    EXPECT_EQ(p.At(12, 10), -1);
    EXPECT_EQ(rec.data == nullptr, !k.callerFrees);
    StreamEnd(e);  // the band frees handed-over rows (ASan: once)
    if (k.callerFrees) std::free(s.data);
  }
}

TEST(PutImageMask, CodedOnlyFromBitZeroAndOnlyByTheBlockKernel) {
  // Page kind 0 with option 0x2: a block of plain rows is coded; the same
  // rows in place with phase 3 go raw.
  for (int inPlace = 0; inPlace < 2; ++inPlace) {
    ImmdEngine* e = Make(IMMD_OPT_SELECT_SPACE);
    ASSERT_EQ(NewPage(e, 0), 0);
    if (inPlace) {
      ASSERT_EQ(immd::IMMDRectPath(13, 0, 100, 100, e), 0);
      ASSERT_EQ(immd::IMMDClip(0, 0, e), 0);
    }
    const int32_t w = inPlace ? 13 : 64;
    Source s(w, 40, 1);
    std::memset(s.data, 0, static_cast<size_t>(s.rb) * s.h);
    for (int32_t y = 10; y < 30; ++y) s.data[y * s.rb] = 0x7F;
    ImmdImageRecord rec = s.Rec();
    ASSERT_EQ(StreamPutImageMask(&rec, 10, 4, inPlace ? 1 : 0, e), 0);
    const Page p = Paint(e);
    EXPECT_EQ(p.coded, inPlace ? 0 : 1);
    for (int32_t y = 10; y < 30; ++y) EXPECT_EQ(p.At(inPlace ? 13 : 12, 4 + y), 1);
    StreamEnd(e);
    if (!inPlace) std::free(s.data);
  }
  // The row kernel never codes.
  ImmdEngine* e = Make(IMMD_OPT_SELECT_SPACE);
  ASSERT_EQ(NewPage(e, 0), 0);
  Source s(64, 1, 1);
  std::memset(s.data, 0xFF, 8);
  ImmdImageRecord rec = s.Rec();
  ASSERT_EQ(StreamPutImageMask(&rec, 10, 4, 0, e), 0);
  EXPECT_EQ(Paint(e).coded, 0);
  StreamEnd(e);
  std::free(s.data);
}

TEST(PutImageMask, BlockSplitAtTheBandAndASecondBandFailure) {
  ImmdEngine* e = Make();
  ASSERT_EQ(NewPage(e), 0);
  Source s(16, 10, 9);
  ImmdImageRecord rec = s.Rec();
  ASSERT_EQ(StreamPutImageMask(&rec, 5, 61, 0, e), 0);
  std::vector<std::pair<int, int>> chunks;  // (band, row in band) of each Bitmap, with rows
  for (int32_t band = 0; band < 2; ++band)
    e->bands->GetRecord(band)->list->ForEach([&](CBandCommand* c) {
      if (auto* b = dynamic_cast<CBitmapCommand*>(c)) chunks.push_back({band * 1000 + b->row, b->rows});
    });
  EXPECT_EQ(chunks, (std::vector<std::pair<int, int>>{{61, 3}, {1000, 7}}));
  StreamEnd(e);
  // Every heap budget: a complete placement or 0xFF01 with the first band's
  // command kept; nothing leaks (ASan).
  bool sawCut = false;
  for (int64_t budget = 0; budget < 200; ++budget) {
    ImmdEngine* f = Make(0, budget);
    if (!f) continue;
    if (NewPage(f) != 0) {
      StreamEnd(f);
      continue;
    }
    ImmdImageRecord r2 = s.Rec();
    const ImmdStatus st = StreamPutImageMask(&r2, 5, 61, 0, f);
    ASSERT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << st;
    const Page p = Paint(f);
    if (st == IMMD_NO_MEMORY && p.bitmaps == 1 && f->bands->GetRecord(0)->list) sawCut = true;
    if (st == 0) {
      EXPECT_EQ(p.bitmaps, 2);
      StreamEnd(f);
      break;
    }
    StreamEnd(f);
  }
  EXPECT_TRUE(sawCut);
  std::free(s.data);
}

TEST(PutImageMask, PagesOfEveryOrientationPlaceTheWholeMaskByTheFillRule) {
  // The page's orientation (its first matrix) sets the scan converter's
  // inclusion rule: on pages of orientation 1 to 3 a mask at (20, 20)
  // starts one pixel further across the turned axes, as fills do. The
  // rectangle of the whole-pixel shortcut and the scan-converted mask (an
  // elliptical clip) give the same pixels, every column and row of the mask.
  const Source s(13, 9, 77);
  const int32_t first[4][6] = {{1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 150, 0}, {-1, 0, 0, -1, 150, 150}, {0, -1, 1, 0, 0, 150}};
  for (int orient = 0; orient < 4; ++orient) {
    std::vector<int> pages[2];
    for (int clipped = 0; clipped < 2; ++clipped) {
      ImmdEngine* e = Make();
      ASSERT_EQ(StreamNewPage(9, e), 0);
      ASSERT_EQ(immd::IMMDSetMatrix(first[orient], e), 0);
      ASSERT_EQ(e->page->ctx.orientation, orient);
      ASSERT_EQ(SetMatrix(e, 1, 0, 0, 1, 0, 0), 0);
      if (clipped) {
        const int32_t box[4] = {0, 0, 100, 100};
        ASSERT_EQ(immd::IMMDEllipsePath(box, e), 0);
        ASSERT_EQ(immd::IMMDClip(1, 0, e), 0);
      }
      ImmdImageRecord r = s.Rec();
      ASSERT_EQ(StreamPutImageMask(&r, 20, 20, 0, e), 0);
      pages[clipped] = Paint(e).px;
      StreamEnd(e);
    }
    EXPECT_EQ(pages[0], pages[1]) << "orientation " << orient;
    {
      // A cached glyph of the same bits at the same point: the same pixels.
      ImmdEngine* e = Make();
      ASSERT_EQ(immd::IMMDSetImageCacheInfo(8, e), 0);
      ASSERT_EQ(StreamNewPage(9, e), 0);
      ASSERT_EQ(immd::IMMDSetMatrix(first[orient], e), 0);
      ASSERT_EQ(SetMatrix(e, 1, 0, 0, 1, 0, 0), 0);
      ASSERT_EQ(StreamSetImageCache(0, static_cast<int16_t>(s.w), static_cast<int16_t>(s.h), 0, s.data, 2, e), 0);
      ASSERT_EQ(StreamPutImageCache(20, 20, 2, e), 0);
      const Page glyph = Paint(e);
      EXPECT_EQ(glyph.putImages, 1);
      EXPECT_EQ(glyph.px, pages[0]) << "cached glyph, orientation " << orient;
      StreamEnd(e);
    }
    const int32_t dx = (orient == 1 || orient == 2) ? 1 : 0, dy = (orient == 2 || orient == 3) ? 1 : 0;
    int bad = 0;
    for (int32_t y = 0; y < kPageH; ++y)
      for (int32_t x = 0; x < kPageW; ++x) {
        const int32_t u = x - 20 - dx, v = y - 20 - dy;
        const int want = u >= 0 && v >= 0 && u < s.w && v < s.h && s.Get(u, v) ? 1 : -1;
        bad += pages[0][static_cast<size_t>(y) * kPageW + x] != want;
      }
    EXPECT_EQ(bad, 0) << "orientation " << orient;
  }
  std::free(s.data);
}

TEST(MaskKernels, WideSpanMirrorAndQuarterTurnRows) {
  ImmdEngine* e = Make();
  ASSERT_EQ(NewPage(e), 0);
  ImmdPaintContext& pc = e->page->ctx;
  Source s(12, 4, 21);
  pc.image = s.Rec();
  pc.maskOwn = 0;
  // Upright at (20, 8): a span wider than the mask is cut to the mask's
  // columns and placed at x0.
  const int32_t up[6] = {0x10000, 0, 0, 0x10000, -20 * 16, -8 * 16};
  std::memcpy(pc.imageTransform, up, sizeof(up));
  ASSERT_EQ(kCopyMaskKernels.span(25, 60, 9, &pc), 0);
  CBitmapCommand* b = nullptr;
  e->bands->GetRecord(0)->list->ForEach([&](CBandCommand* c) {
    if (auto* x = dynamic_cast<CBitmapCommand*>(c)) b = x;
  });
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, 25);
  EXPECT_EQ(b->width, 7);  // source columns 5 .. 11
  // Mirrored (xStepX -1): source columns from right to left, those left of
  // 0 repeat column 0.
  uint8_t row[4] = {};
  buildMaskRow(row, 16, s.Rec(), 3 << 16, 1 << 16, -0x10000, 0, false);
  for (int i = 0; i < 16; ++i) EXPECT_EQ((row[i / 8] >> (7 - i % 8)) & 1, s.Get(std::max(3 - i, 0), 1) ? 1 : 0) << i;
  // xStepX 0, yStepX 1: a device row is a source column.
  uint8_t col[1] = {};
  buildMaskRow(col, 4, s.Rec(), 7 << 16, 0, 0, 0x10000, false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((col[0] >> (7 - i)) & 1, s.Get(7, i) ? 1 : 0) << i;
  pc.image = ImmdImageRecord{};
  StreamEnd(e);
  std::free(s.data);
}

// ------------------------------------------------------------ one-bit images

TEST(PutImageOneBit, TurnsScalesAndTheTurnedPathMatchTheModel) {
  struct Case {
    int32_t a, b, c, d;
    int32_t w, h;  // user extents of a 10 x 7 image
    uint16_t kind;
  } cases[] = {{1, 0, 0, 1, 10, 7, 9},  {0, 1, -1, 0, 10, 7, 9}, {-1, 0, 0, -1, 10, 7, 9}, {0, -1, 1, 0, 10, 7, 9},
               {-1, 0, 0, 1, 10, 7, 9}, {0, 1, 1, 0, 10, 7, 9},  {1, 0, 0, 1, 20, 21, 9},  {1, 0, 0, 1, 30, 14, 3},
               // Magnified 2.0 under a class -3 matrix on page kind 0: turned first.
               {0, 1, -1, 0, 20, 14, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << "," << k.b << "," << k.c << "," << k.d << " " << k.w << "x" << k.h);
    ImmdEngine* e = Make();
    ASSERT_EQ(NewPage(e, k.kind), 0);
    ASSERT_EQ(SetMatrix(e, k.a, k.b, k.c, k.d, 80, 90), 0);
    if (k.kind == 0) {
      const float sx = k.w / 10.0f, sy = k.h / 7.0f;
      const Affine M{0, sx, -sy, 0, 0, 0};
      EXPECT_EQ(ChooseImagePath(e->page->ctx, -3, M, sx, sy).path, ImagePath::kTurned);
    }
    Source s(10, 7, 33, 3);  // padded rows
    const float sx = k.w / 10.0f, sy = k.h / 7.0f;
    const float ox = 80.0f + k.a * 2 + k.c * 3, oy = 90.0f + k.b * 2 + k.d * 3;
    const std::vector<int> model = Model(s, k.a * sx, k.b * sx, k.c * sy, k.d * sy, ox, oy, kPageW, kPageH, true);
    ImmdImageRecord rec = s.Rec();
    ASSERT_EQ(StreamPutImage(&rec, 2, 3, k.w, k.h, e), 0);
    EXPECT_EQ(rec.data, nullptr);  // taken over by the engine
    const Page p = Paint(e);
    EXPECT_GT(p.images, 0);
    EXPECT_EQ(Mismatches(p, model), 0);
    StreamEnd(e);
  }
}

TEST(PutImageOneBit, RowRepeatGivesEqualRows) {
  ImmdEngine* e = Make();
  ASSERT_EQ(NewPage(e), 0);
  Source s(8, 4, 2);
  ImmdImageRecord rec = s.Rec();
  ASSERT_EQ(StreamPutImage(&rec, 0, 0, 24, 12, e), 0);
  CImageCommand* im = nullptr;
  e->bands->GetRecord(0)->list->ForEach([&](CBandCommand* c) {
    if (auto* x = dynamic_cast<CImageCommand*>(c)) im = x;
  });
  ASSERT_NE(im, nullptr);
  ASSERT_EQ(im->rows, 12);
  for (int r = 0; r < 12; ++r) EXPECT_EQ(std::memcmp(im->data + r * 3, im->data + (r / 3) * 3 * 3, 3), 0) << r;
  StreamEnd(e);
}

TEST(PutImage, RefusalsLeaveThePixelsWithTheCaller) {
  ImmdEngine* e = Make(IMMD_OPT_ALPHA);
  ASSERT_EQ(NewPage(e), 0);
  uint8_t px[64] = {};
  struct Case {
    int32_t w, h, rb;
    uint8_t format;
  } cases[] = {{4, 4, 4, 255},  // grey outside space 1
               {2, 2, 8, 124},  // alpha form while blending is off
               {2, 2, 8, 254},
               {4, 4, 4, 7},    // no such format
               {4, 4, 4, 2},
               {9, 2, 1, 1},    // a row shorter than a packed row
               {4, 2, 15, 24},
               {0, 2, 4, 1},
               {2, 2, 0, 1}};
  for (const Case& k : cases) {
    ImmdImageRecord rec{px, k.w, k.h, k.rb, k.format};
    EXPECT_EQ(StreamPutImage(&rec, 0, 0, 10, 10, e), IMMD_BAD_ARGUMENT) << int{k.format};
    EXPECT_EQ(rec.data, px);
  }
  ImmdImageRecord mask{px, 9, 2, 1, 1};
  EXPECT_EQ(StreamPutImageMask(&mask, 0, 0, 1, e), IMMD_BAD_ARGUMENT);
  mask.format = 8;
  EXPECT_EQ(StreamPutImageMask(&mask, 0, 0, 1, e), IMMD_BAD_ARGUMENT);
  // Both buffers of an image with a mask are freed; not supported.
  ImmdImageRecord a{std::malloc(4), 1, 1, 4, 24}, b{std::malloc(1), 1, 1, 1, 1};
  EXPECT_EQ(immd::IMMDPutImageWithMask(&a, &b, e), IMMD_NOT_SUPPORTED);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(b.data, nullptr);
  StreamEnd(e);
}

TEST(PutImage, WhiteShortcutInvisibleImagesAndSourceFreeFunctions) {
  auto white = [](uint32_t v) {
    auto* p = static_cast<uint32_t*>(std::malloc(4 * 6));
    for (int i = 0; i < 6; ++i) p[i] = 0x00FFFFFF;
    p[5] = v;
    return ImmdImageRecord{p, 2, 2, 12, 24};  // rows of 12 bytes: the third word is padding
  };
  ImmdEngine* e = Make();
  ASSERT_EQ(NewPage(e), 0);
  // Untouched page: nothing drawn, pixels freed.
  ImmdImageRecord w1 = white(0x12345678);
  ASSERT_EQ(immd::IMMDSetLogicalFunc(0xCC, e), 0);
  EXPECT_EQ(StreamPutImage(&w1, 0, 0, 10, 10, e), 0);
  EXPECT_EQ(w1.data, nullptr);
  EXPECT_GT(e->page->ctx.touchedFirst, e->page->ctx.touchedLast);
  // A page with output: a white fill without the pattern, the logical
  // function and the pattern restored.
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 5, 5, e), 0);
  ASSERT_EQ(immd::IMMDFill(0, e), 0);
  uint8_t tileBits[8] = {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11};
  ImmdImageRecord screen{tileBits, 8, 8, 1, 1};
  ASSERT_EQ(immd::IMMDSetScreen(&screen, 0, e), 0);
  const ImmdImageRecord tile = e->page->top->tile;
  const int16_t mode = e->page->top->patternMode;
  const uint16_t patternId = e->page->ctx.patternId;
  ASSERT_NE(tile.data, nullptr);
  const int before = Paint(e).px[static_cast<size_t>(25) * kPageW + 25];
  ImmdImageRecord w2 = white(0);
  EXPECT_EQ(StreamPutImage(&w2, 20, 20, 10, 10, e), 0);
  EXPECT_EQ(w2.data, nullptr);
  EXPECT_EQ(before, -1);
  EXPECT_EQ(e->page->top->rop, 0xCCu);
  EXPECT_EQ(e->page->top->tile.data, tile.data);
  EXPECT_EQ(e->page->top->patternMode, mode);
  EXPECT_EQ(e->page->ctx.patternId, patternId);
  // The white fill: a plain area under logical function 0xFF in band 0.
  bool whiteFill = false;
  e->bands->GetRecord(0)->list->ForEach([&](CBandCommand* c) {
    if (auto* lf = dynamic_cast<immd::CLogicalFuncCommand*>(c)) whiteFill = whiteFill || lf->code == 0xFF;
  });
  EXPECT_TRUE(whiteFill);
  // 0xFFFFFFFF is not white: the magnified colour image is drawn (printer-
  // scaled), no white fill.
  auto* p = static_cast<uint32_t*>(std::malloc(16));
  for (int i = 0; i < 4; ++i) p[i] = 0xFFFFFFFF;
  ImmdImageRecord notWhite{p, 2, 2, 8, 24};
  EXPECT_EQ(StreamPutImage(&notWhite, 0, 0, 10, 10, e), 0);
  EXPECT_EQ(notWhite.data, nullptr);
  int scaled = 0;
  e->bands->GetRecord(0)->list->ForEach([&](CBandCommand* c) { scaled += dynamic_cast<CScaledImageCommand*>(c) != nullptr; });
  EXPECT_EQ(scaled, 1);
  // Left of the clip: 0, pixels freed, no kernel run.
  ASSERT_EQ(SetMatrix(e, 1, 0, 0, 1, -500, 0), 0);
  Source s(8, 8, 1);
  ImmdImageRecord gone = s.Rec();
  EXPECT_EQ(StreamPutImage(&gone, 0, 0, 8, 8, e), 0);
  EXPECT_EQ(gone.data, nullptr);
  // A source-free function paints the area as a plain fill for any format.
  ASSERT_EQ(SetMatrix(e, 1, 0, 0, 1, 0, 0), 0);
  ASSERT_EQ(immd::IMMDSetLogicalFunc(0xF0, e), 0);
  auto* q = static_cast<uint32_t*>(std::malloc(16));
  ImmdImageRecord plain{q, 2, 2, 8, 24};
  EXPECT_EQ(StreamPutImage(&plain, 40, 40, 10, 10, e), 0);
  EXPECT_EQ(plain.data, nullptr);
  StreamEnd(e);
}

TEST(PutImage, ImageTablesAndColours) {
  ImmdEngine* e = Make();
  ASSERT_EQ(NewPage(e), 0);
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010101u;
  ASSERT_EQ(immd::IMMDSetImageTable(256, table.data(), 0, e), 0);
  const int32_t first = e->page->ctx.paletteId;
  table[5] = 1;
  ASSERT_EQ(immd::IMMDSetImageTable(256, table.data(), 0, e), 0);
  EXPECT_NE(e->page->ctx.paletteId, first);
  table[5] = 5 * 0x010101u;
  ASSERT_EQ(immd::IMMDSetImageTable(256, table.data(), 0, e), 0);
  EXPECT_EQ(e->page->ctx.paletteId, first);
  EXPECT_EQ(immd::IMMDSetImageTable(3, table.data(), 0, e), IMMD_BAD_ARGUMENT);
  // Type 2 sets the two image colours.
  const uint32_t colours[2] = {0x00FF00, 0x0000FF};
  ASSERT_EQ(immd::IMMDSetImageTable(2, colours, 0, e), 0);
  EXPECT_EQ(e->page->top->imageColor0Bits, 0x00FF00u);
  EXPECT_EQ(e->page->top->imageColor1Bits, 0x0000FFu);
  StreamEnd(e);
}

TEST(PutImage, IntegerScaleChoice) {
  ImmdEngine* e = Make(IMMD_OPT_TRIAL_COMPRESSION);
  ASSERT_EQ(NewPage(e), 0);
  const ImmdPaintContext& pc = e->page->ctx;
  struct Case {
    int32_t cls;
    Affine M;
    float sx, sy;
    ImagePath path;
    int32_t fx, fy;
  } cases[] = {
      {3, {2, 0, 0, 3, 0, 0}, 2, 3, ImagePath::kInteger, 2, 3},
      {3, {1, 0, 0, 1, 0, 0}, 1, 1, ImagePath::kPlain, 0, 0},
      {3, {1.5f, 0, 0, 1, 0, 0}, 1.5f, 1, ImagePath::kPlain, 0, 0},
      {3, {1, 0, 0, 3, 0, 0}, 1, 3, ImagePath::kInteger, 1, 3},
      {2, {-2, 0, 0, -2, 0, 0}, 2, 2, ImagePath::kInteger, 2, 2},
      {-3, {0, 2, -3, 0, 0, 0}, 2, 3, ImagePath::kInteger, 2, 3},
      // Class 1 with a and d of one sign (the device scale): drawn on the
      // free-scaling path, not refused.
      {1, {4, 0, 0, 4, 0, 0}, 2, 2, ImagePath::kPlain, 0, 0},
      {1, {4, 0, 0, -4, 0, 0}, 2, 2, ImagePath::kInteger, 4, 4},
      {-1, {0, 4, 4, 0, 0, 0}, 2, 2, ImagePath::kInteger, 4, 4},
      {-1, {0, 4, -4, 0, 0, 0}, 2, 2, ImagePath::kPlain, 0, 0},
      {0, {2, 1, 1, 2, 0, 0}, 2, 2, ImagePath::kPlain, 0, 0},
  };
  for (const Case& k : cases) {
    const PathChoice c = ChooseImagePath(pc, k.cls, k.M, k.sx, k.sy);
    EXPECT_EQ(c.path, k.path) << k.cls << " " << k.M.a;
    if (k.path == ImagePath::kInteger) {
      EXPECT_EQ(c.scaleX, k.fx);
      EXPECT_EQ(c.scaleY, k.fy);
    }
  }
  StreamEnd(e);
}

TEST(PutImage, AllocationFailuresGiveNoMemoryOrAPage) {
  bool reached = false;
  for (int64_t budget = 0; budget < 400 && !reached; ++budget) {
    ImmdEngine* e = Make(IMMD_OPT_SELECT_SPACE, budget);
    if (!e) continue;
    ImmdStatus st = NewPage(e, 0);
    Source img(21, 9, 4, 4), mask(30, 20, 5);
    bool complete = false;
    if (st == 0) {
      ImmdImageRecord a = img.Rec();
      st = StreamPutImage(&a, 5, 5, 42, 27, e);
      ASSERT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << st;
      if (a.data) std::free(a.data);
      ImmdImageRecord b = mask.Rec();
      if (st == 0) st = SetMatrix(e, 0, 1, -1, 0, 150, 70);
      if (st == 0) {
        st = StreamPutImageMask(&b, 1, 2, 1, e);
        ASSERT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << st;
      }
      // A glyph stored under the turn and placed twice.
      const std::vector<uint8_t> glyph(3 * 20, 0x5A);
      if (st == 0) st = immd::IMMDSetImageCacheInfo(8, e);
      if (st == 0) st = StreamSetImageCache(0, 20, 20, 0, glyph.data(), 2, e);
      if (st == 0) st = StreamPutImageCache(30, 30, 2, e);
      if (st == 0) st = StreamPutImageCache(60, 130, 2, e);
      ASSERT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << st;
      complete = st == 0;
      // The record's pixels are cleared when the engine took them; rows no
      // band took stay the caller's (also after 0xFF01 with ownership 1).
      if (b.data) std::free(b.data);
      StreamClosePage(e);
    } else {
      std::free(img.data);
      std::free(mask.data);
    }
    StreamEnd(e);
    reached = complete;
  }
  EXPECT_TRUE(reached) << "a budget that completes the page";
}

// ------------------------------------------------------------ image cache

struct Glyph {
  int32_t w, h;
  std::vector<uint8_t> bits;
  Glyph(int32_t w_, int32_t h_, uint32_t seed) : w(w_), h(h_) {
    bits.resize(static_cast<size_t>((w + 7) / 8) * h);
    std::mt19937 rng(seed);
    for (auto& b : bits) b = static_cast<uint8_t>(rng() | 0x80);
  }
  Source AsSource() const {
    Source s(w, h, 0);
    std::memcpy(s.data, bits.data(), bits.size());
    return s;
  }
};

TEST(ImageCache, IdsRetiredEntriesAndRefusals) {
  ImmdEngine* e = Make();
  ASSERT_EQ(NewPage(e), 0);
  Glyph g(10, 12, 1);
  // Before the slot count is set every call answers 0xFF02.
  EXPECT_EQ(StreamSetImageCache(0, 10, 12, 0, g.bits.data(), 3, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(StreamPutImageCache(0, 0, 3, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(StreamClearImageCache(3, e), IMMD_BAD_ARGUMENT);
  ASSERT_EQ(immd::IMMDSetImageCacheInfo(32, e), 0);
  ASSERT_EQ(StreamSetImageCache(0, 10, 12, 0, g.bits.data(), 3, e), 0);
  ASSERT_EQ(StreamSetImageCache(0, 10, 12, 0, g.bits.data(), 3, e), 0);
  const StreamState& s = *StateOf(e);
  ASSERT_NE(s.cache.retired, nullptr);
  EXPECT_EQ(s.cache.retired->id, 3);
  EXPECT_EQ(s.cache.table[3]->id, 35);
  std::vector<uint8_t> big(32 * 249, 0xFF);
  EXPECT_EQ(StreamSetImageCache(0, 249, 1, 0, big.data(), 4, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(StreamSetImageCache(0, 0, 1, 0, big.data(), 4, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(StreamSetImageCache(0, 8, 8, 0, big.data(), 32, e), IMMD_BAD_ARGUMENT);
  // Scaled past 248 pixels, or a matrix with no device form: refused, the
  // cache unchanged.
  ASSERT_EQ(immd::IMMDPushGState(e), 0);
  ASSERT_EQ(immd::IMMDSetScale(2.0f, e), 0);
  EXPECT_EQ(StreamSetImageCache(0, 200, 8, 0, big.data(), 3, e), IMMD_BAD_ARGUMENT);
  ASSERT_EQ(immd::IMMDPopGState(e), 0);
  const int32_t sheared[6] = {2, 1, -1, 2, 0, 0};
  ASSERT_EQ(immd::IMMDSetMatrix(sheared, e), 0);
  EXPECT_EQ(StreamSetImageCache(0, 8, 8, 0, big.data(), 3, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(s.cache.table[3]->id, 35);
  EXPECT_EQ(s.cache.retired->next, nullptr);
  StreamEnd(e);
}

TEST(ImageCache, PlacedGlyphsMatchTheModelUnderClipsAndTurns) {
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    ImmdEngine* e = Make();
    ASSERT_EQ(NewPage(e), 0);
    ASSERT_EQ(immd::IMMDSetImageCacheInfo(32, e), 0);
    Glyph g(13, 20, 7);
    Source src = g.AsSource();
    // 0: upright; 1: stored under a quarter turn, placed at identity;
    // 2: a rectangular clip cutting the glyph; 3: an elliptical clip.
    if (which == 1) {
      ASSERT_EQ(SetMatrix(e, 0, 1, -1, 0, 0, 0), 0);
    }
    ASSERT_EQ(StreamSetImageCache(0, 13, 20, 0, g.bits.data(), 5, e), 0);
    ASSERT_EQ(SetMatrix(e, 1, 0, 0, 1, 0, 0), 0);
    if (which == 2) {
      ASSERT_EQ(immd::IMMDRectPath(0, 60, 200, 10, e), 0);
      ASSERT_EQ(immd::IMMDClip(0, 0, e), 0);
    }
    if (which == 3) {
      const int32_t box[4] = {40, 50, 80, 90};
      ASSERT_EQ(immd::IMMDEllipsePath(box, e), 0);
      ASSERT_EQ(immd::IMMDClip(0, 0, e), 0);
    }
    ASSERT_EQ(StreamPutImageCache(50, 55, 5, e), 0);
    const Page p = Paint(e);
    std::vector<int> model = which == 1 ? Model(src, 0, 1, -1, 0, 50, 55, kPageW, kPageH, false)
                                        : Model(src, 1, 0, 0, 1, 50, 55, kPageW, kPageH, false);
    if (which == 2)
      for (int32_t y = 0; y < kPageH; ++y)
        if (y < 60 || y >= 70)
          for (int32_t x = 0; x < kPageW; ++x) model[static_cast<size_t>(y) * kPageW + x] = -1;
    if (which == 3) {
      EXPECT_EQ(p.putImages, 0);
      EXPECT_GT(p.bitmaps, 0);
      // Every painted pixel is a glyph pixel inside the ellipse's box.
      for (int32_t y = 0; y < kPageH; ++y)
        for (int32_t x = 0; x < kPageW; ++x)
          if (p.At(x, y) == 1) {
            EXPECT_EQ(model[static_cast<size_t>(y) * kPageW + x], 1);
            EXPECT_TRUE(x >= 40 && x < 80 && y >= 50 && y < 90);
          }
    } else {
      EXPECT_GT(p.putImages, 0);
      EXPECT_EQ(p.bitmaps, 0);
      EXPECT_EQ(Mismatches(p, model), 0);
    }
    StreamEnd(e);
    std::free(src.data);
  }
}

TEST(ImageCache, ClearImageOnlyWithTheOptionAndOnlyForACertainReplacement) {
  for (uint32_t options : {0u, IMMD_OPT_SELECT_SPACE}) {
    ImmdEngine* e = Make(options);
    ASSERT_EQ(NewPage(e, 0), 0);
    ASSERT_EQ(immd::IMMDSetImageCacheInfo(8, e), 0);
    Glyph g(16, 16, 3);
    ASSERT_EQ(StreamSetImageCache(0, 16, 16, 0, g.bits.data(), 2, e), 0);
    ASSERT_EQ(StreamPutImageCache(10, 10, 2, e), 0);
    // A refused replacement sends nothing.
    ASSERT_EQ(immd::IMMDPushGState(e), 0);
    ASSERT_EQ(immd::IMMDSetScale(16.0f, e), 0);
    EXPECT_EQ(StreamSetImageCache(0, 16, 16, 0, g.bits.data(), 2, e), IMMD_BAD_ARGUMENT);
    ASSERT_EQ(immd::IMMDPopGState(e), 0);
    EXPECT_EQ(Paint(e).clearImages, 0);
    ASSERT_EQ(StreamSetImageCache(0, 16, 16, 0, g.bits.data(), 2, e), 0);
    EXPECT_EQ(Paint(e).clearImages, options ? 1 : 0);
    // Cleared: the printer dropped the id, so the entry is drawn as a mask.
    EXPECT_EQ(StreamClearImageCache(2, e), 0);
    const int clears = Paint(e).clearImages;
    EXPECT_EQ(clears, options ? 2 : 0);
    const int puts = Paint(e).putImages, bitmaps = Paint(e).bitmaps;
    ASSERT_EQ(StreamPutImageCache(40, 40, 2, e), 0);
    EXPECT_EQ(Paint(e).putImages, options ? puts : puts + 1);
    EXPECT_EQ(Paint(e).bitmaps, options ? bitmaps + 1 : bitmaps);
    StreamEnd(e);
  }
}

TEST(ImageCache, BlankGlyphAndOncePerJobInTheResourceSection) {
  ImmdInitInfo info{&NullHost, nullptr, 0, 0, 600};
  ImmdPageGeometry geo{kPageW - 1, kPageH - 1, kBand};
  ImmdEngine* e = StreamInit(&info, &geo);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(NewPage(e), 0);
  ASSERT_EQ(immd::IMMDSetImageCacheInfo(8, e), 0);
  const uint8_t blank = 0, dot = 0x80;
  ASSERT_EQ(StreamSetImageCache(0, 1, 1, 0, &blank, 0, e), 0);
  ASSERT_EQ(StreamSetImageCache(0, 1, 1, 0, &dot, 1, e), 0);
  ASSERT_EQ(StreamPutImageCache(5, 5, 0, e), 0);
  ASSERT_EQ(StreamPutImageCache(5, 5, 1, e), 0);
  const StreamState& s = *StateOf(e);
  EXPECT_EQ(s.cache.table[0]->skip, 1);  // blank: never sent
  EXPECT_EQ(Paint(e).putImages, 1);
  EXPECT_EQ(ImageCacheResourceBytes(e->heap, StateOf(e)->cache), 12u);  // the dot only
  ASSERT_EQ(StreamClosePage(e), 0);
  EXPECT_EQ(s.cache.table[1]->skip, 1);  // sent with the first page
  ASSERT_EQ(NewPage(e), 0);
  EXPECT_EQ(ImageCacheResourceBytes(e->heap, StateOf(e)->cache), 0u);
  ASSERT_EQ(StreamPutImageCache(9, 9, 1, e), 0);
  EXPECT_EQ(Paint(e).putImages, 1);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
}

}  // namespace
