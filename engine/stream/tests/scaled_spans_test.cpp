// Printer-scaled image spans: the source columns, rows and phases a device
// piece reads (vectors worked out by hand), the commands the kernels leave
// (cut copies, whole rows in place, coded data), and magnified colour images
// placed on the turned path, painted by the reader's model of the printer
// and compared with the source magnified by pixel replication.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/stream/band_code.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/scaled_spans.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;
using immd::CBandCommand;

int32_t NullHost(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

ImmdEngine* Make(uint32_t options = 0, int32_t w = 200, int32_t h = 200, int32_t band = 64) {
  ImmdInitInfo info{&NullHost, nullptr, 0, options, 600};
  ImmdPageGeometry g{w - 1, h - 1, band};
  return StreamInit(&info, &g);
}

ImmdStatus Page(ImmdEngine* e, uint16_t kind = 9, const int32_t* m = nullptr) {
  static const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  if (ImmdStatus st = StreamNewPage(kind, e)) return st;
  return immd::IMMDSetMatrix(m ? m : unit, e);
}

// A context for the position rules alone.
ImmdPaintContext Context(int32_t W, int32_t H, int32_t stepX, int32_t stepY, int32_t xOrigin, int32_t yOrigin) {
  ImmdPaintContext pc{};
  pc.image = ImmdImageRecord{nullptr, W, H, 4 * W, 24};
  pc.imageTransform[0] = stepX;
  pc.imageTransform[3] = stepY;
  pc.imageTransform[4] = xOrigin;
  pc.imageTransform[5] = yOrigin;
  return pc;
}

TEST(ScaledSpans, SourcePositionsWorkedOutByHand) {
  struct Case {
    const char* what;
    int32_t W, H, stepX, stepY, xOrigin, yOrigin;
    int32_t x0, x1, y, u;
    int32_t first, last, xPhase, firstRow, yPhase, n;
  } cases[] = {
      // Magnification 2, device columns 10..29 of row 40: columns 5 to 15
      // (15 the nearest of 14.5), row 20, phases 0; 8 rows need 4.
      {"magnification 2", 100, 100, 0x8000, 0x8000, 0, 0, 10, 29, 40, 8, 5, 15, 0, 20, 0, 4},
      // yOrigin 1.5 pixels: row 0 starts at source row 1 with phase 0x8000;
      // 3 rows need (3 x 0x8000 + 0x8000 + 0xFFFF) >> 16 = 2.
      {"half-pixel y origin", 100, 100, 0x8000, 0x8000, 0, 0x18, 0, 9, 0, 3, 0, 5, 0, 1, 0x8000, 2},
      {"x origin 0.25 pixel", 100, 100, 0x8000, 0x8000, 4, 0, 3, 7, 0, 1, 1, 4, 0xC000, 0, 0, 1},
      {"a single column", 100, 100, 0x8000, 0x8000, 0, 0, 29, 29, 0, 1, 14, 14, 0x8000, 0, 0, 1},
      {"rows cut at the last", 100, 30, 0x8000, 0x8000, 0, 0, 0, 9, 50, 20, 0, 5, 0, 25, 0, 5},
      {"columns clamped", 10, 10, 0x8000, 0x8000, 0, 0, 0, 60, 0, 1, 0, 9, 0, 0, 0, 1},
      {"negative origin", 100, 100, 0x8000, 0x8000, -32, -32, 0, 9, 0, 4, 0, 3, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    const ImmdPaintContext pc = Context(c.W, c.H, c.stepX, c.stepY, c.xOrigin, c.yOrigin);
    for (bool longPage : {false, true}) {
      const ScaledColumns cols = ScaledColumnsOf(pc, c.x0, c.x1, longPage);
      const ScaledRows rows = ScaledRowsOf(pc, c.y, longPage);
      EXPECT_EQ(cols.first, c.first) << c.what << (longPage ? " long" : "");
      EXPECT_EQ(cols.last, c.last) << c.what << (longPage ? " long" : "");
      EXPECT_EQ(cols.xPhase, c.xPhase) << c.what << (longPage ? " long" : "");
      EXPECT_EQ(rows.first, c.firstRow) << c.what << (longPage ? " long" : "");
      EXPECT_EQ(rows.yPhase, c.yPhase) << c.what << (longPage ? " long" : "");
      EXPECT_EQ(ScaledRowCount(c.u, c.stepY, rows.yPhase, rows.first, c.H), c.n) << c.what;
    }
  }
  // Large pages: device column 39,500 of a 40,000-wide page under a step of
  // 1/80 samples source column 493 (39,500 / 80 = 493.75).
  const ImmdPaintContext wide = Context(500, 10, 65536 / 80, 0x8000, 0, 0);
  EXPECT_EQ(ScaledColumnsOf(wide, 39500, 39500, true).first, 493);
}

// 32-bit pixels (colour bytes and a zero fourth byte) in malloc'd rows.
struct Colour {
  int32_t w, h, rb;
  uint8_t* data;
  Colour(int32_t w_, int32_t h_, uint32_t seed, int32_t pad = 0, bool flat = false) : w(w_), h(h_), rb(4 * w_ + pad) {
    data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rb) * h));
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < rb * h; ++i) data[i] = flat ? 0x40 : static_cast<uint8_t>(rng());
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) data[static_cast<size_t>(y) * rb + 4 * x + 3] = 0;
  }
  const uint8_t* Px(int32_t x, int32_t y) const { return data + static_cast<size_t>(y) * rb + 4 * x; }
  ImmdImageRecord Rec() const { return ImmdImageRecord{data, w, h, rb, 24}; }
};

struct Scaled {
  int32_t band;
  const CScaledImageCommand* cmd;
  int32_t phaseX, phaseY;
};

std::vector<Scaled> Commands(ImmdEngine* e) {
  std::vector<Scaled> out;
  for (int32_t band = 0; band < e->bands->recordCount; ++band) {
    const immd::CBandRecord* r = e->bands->GetRecord(band);
    if (!r->list) continue;
    int32_t px = 0, py = 0;
    r->list->ForEach([&](CBandCommand* c) {
      if (auto* ph = dynamic_cast<immd::CScalePhaseCommand*>(c)) {
        px = ph->px;
        py = ph->py;
      }
      if (auto* s = dynamic_cast<CScaledImageCommand*>(c)) out.push_back({band, s, px, py});
    });
  }
  return out;
}

// Installs the kernels for an upright image magnified 2 from device (0, 0).
void Install(ImmdEngine* e, const ImmdImageRecord& img, int32_t method = 2) {
  ImmdPaintContext& pc = e->page->ctx;
  pc.image = img;
  pc.imageTransform[0] = pc.imageTransform[3] = 0x8000;
  pc.imageTransform[1] = pc.imageTransform[2] = 0;
  pc.imageTransform[4] = pc.imageTransform[5] = 0;
  pc.compression = method;
  pc.maskOwn = 1;
  pc.sinks = &kScaledImageKernels;
  HandOverOf(e) = KernelHandOver{2, false};
}

TEST(ScaledSpans, CutCopiesWholeRowsInPlaceAndCodedData) {
  // A cut: columns 5..15 of rows 20..23 copied; the command names them.
  {
    ImmdEngine* e = Make();
    ASSERT_EQ(Page(e), 0);
    Colour img(100, 100, 1);
    Install(e, img.Rec());
    ASSERT_EQ(kScaledImageKernels.rect(10, 29, 40, 47, &e->page->ctx), 0);
    const auto cmds = Commands(e);
    ASSERT_EQ(cmds.size(), 1u);
    const CScaledImageCommand& c = *cmds[0].cmd;
    EXPECT_EQ(cmds[0].band, 0);
    EXPECT_EQ(c.row, 40);
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(c.outWidth, 20);
    EXPECT_EQ(c.outRows, 8);
    EXPECT_EQ(c.sourceWidth, 11);
    EXPECT_EQ(c.sourceRows, 4);
    EXPECT_EQ(c.stepX, 0x8000);
    EXPECT_EQ(c.stepY, 0x8000);
    EXPECT_EQ(c.formatMethod, 0x00) << "raw, the band's own pixel form";
    EXPECT_NE(c.data, img.data + static_cast<size_t>(20) * img.rb + 20);
    EXPECT_EQ(std::memcmp(c.data, img.Px(5, 20), 11 * 4), 0);
    EXPECT_EQ(std::memcmp(c.data + 3 * 11 * 4, img.Px(5, 23), 11 * 4), 0);
    EXPECT_EQ(e->page->ctx.maskOwn, 1) << "no command points into the image";
    StreamEnd(e);
    std::free(img.data);
  }
  // The whole width: the commands point into the image, which goes to the
  // band output last; ownership becomes 2. Split at the band boundary.
  {
    ImmdEngine* e = Make();
    ASSERT_EQ(Page(e), 0);
    Colour img(40, 60, 2);
    Install(e, img.Rec());
    ASSERT_EQ(kScaledImageKernels.rect(0, 79, 60, 69, &e->page->ctx), 0);
    const auto cmds = Commands(e);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].cmd->outRows, 4);
    EXPECT_EQ(cmds[0].cmd->data, img.data + static_cast<size_t>(30) * img.rb);
    EXPECT_EQ(cmds[0].cmd->sourceRows, 2);
    EXPECT_EQ(cmds[1].band, 1);
    EXPECT_EQ(cmds[1].cmd->row, 0);
    EXPECT_EQ(cmds[1].cmd->outRows, 6);
    EXPECT_EQ(cmds[1].cmd->data, img.data + static_cast<size_t>(32) * img.rb);
    EXPECT_EQ(e->page->ctx.maskOwn, 2);
    EXPECT_TRUE(HandOverOf(e).handed);
    StreamEnd(e);  // the band's deferred list frees the image
  }
  // Padded rows are not contiguous: the whole width is copied.
  {
    ImmdEngine* e = Make();
    ASSERT_EQ(Page(e), 0);
    Colour img(40, 60, 3, 8);
    Install(e, img.Rec());
    ASSERT_EQ(kScaledImageKernels.rect(0, 79, 0, 3, &e->page->ctx), 0);
    const auto cmds = Commands(e);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(std::memcmp(cmds[0].cmd->data + 40 * 4, img.Px(0, 1), 40 * 4), 0);
    EXPECT_EQ(e->page->ctx.maskOwn, 1);
    StreamEnd(e);
    std::free(img.data);
  }
  // Page kind 0: the whole width coded; no pointer into the image remains
  // and ownership is left as it was.
  {
    ImmdEngine* e = Make();
    ASSERT_EQ(Page(e, 0), 0);
    Colour img(40, 60, 4, 0, true);
    Install(e, img.Rec(), 2);
    ASSERT_EQ(kScaledImageKernels.rect(0, 79, 0, 7, &e->page->ctx), 0);
    const auto cmds = Commands(e);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].cmd->formatMethod, 0x02);
    EXPECT_NE(cmds[0].cmd->data, img.data);
    EXPECT_EQ(e->page->ctx.maskOwn, 1);
    EXPECT_FALSE(HandOverOf(e).handed);
    StreamEnd(e);
    std::free(img.data);
  }
}

TEST(ScaledSpans, RowEntryEqualsTheBlockEntryForOneRow) {
  Colour img(50, 50, 5);
  std::vector<uint8_t> got[2];
  for (int k = 0; k < 2; ++k) {
    ImmdEngine* e = Make();
    ASSERT_EQ(Page(e), 0);
    Install(e, img.Rec());
    e->page->ctx.imageTransform[4] = 3;
    e->page->ctx.imageTransform[5] = 0x18;
    const ImmdStatus st = k ? kScaledImageKernels.span(7, 33, 70, &e->page->ctx)
                            : kScaledImageKernels.rect(7, 33, 70, 70, &e->page->ctx);
    ASSERT_EQ(st, 0);
    const auto cmds = Commands(e);
    ASSERT_EQ(cmds.size(), 1u);
    const CScaledImageCommand& c = *cmds[0].cmd;
    got[k] = {c.row, static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.outWidth), c.outRows,
              static_cast<uint8_t>(c.sourceWidth), c.sourceRows, static_cast<uint8_t>(cmds[0].phaseX >> 8),
              static_cast<uint8_t>(cmds[0].phaseY >> 8)};
    got[k].insert(got[k].end(), c.data, c.data + c.sourceWidth * c.sourceRows * 4);
    StreamEnd(e);
  }
  EXPECT_EQ(got[0], got[1]);
  std::free(img.data);
}

// ------------------------------------------------------- the turned path

// The band lists painted by the reader's model of the printer: device pixel
// (i, j) of a ScaledImage takes source column (x phase + i x step) >> 16 and
// row (y phase + j x step) >> 16 of the command's pixels.
std::vector<uint32_t> PaintScaled(ImmdEngine* e) {
  std::vector<uint32_t> page(static_cast<size_t>(e->pageWidth) * e->pageHeight, 0xFFFFFFFF);
  for (const Scaled& s : Commands(e)) {
    const CScaledImageCommand& c = *s.cmd;
    EXPECT_EQ(c.formatMethod & 0x0F, 0);
    for (int32_t j = 0; j < c.outRows; ++j)
      for (int32_t i = 0; i < c.outWidth; ++i) {
        const int64_t sx = std::min<int64_t>(c.sourceWidth - 1, (int64_t{s.phaseX} + int64_t{i} * c.stepX) >> 16);
        const int64_t sy = std::min<int64_t>(c.sourceRows - 1, (int64_t{s.phaseY} + int64_t{j} * c.stepY) >> 16);
        uint32_t v;
        std::memcpy(&v, c.data + 4 * (sy * c.sourceWidth + sx), 4);
        const int64_t X = c.x + i, Y = int64_t{s.band} * 64 + c.row + j;
        if (X < e->pageWidth && Y < e->pageHeight) page[static_cast<size_t>(Y * e->pageWidth + X)] = v;
      }
  }
  return page;
}

TEST(TurnedColourImages, MagnifiedUnderTheUnitTurnsEqualThePixelReplicatedSource) {
  struct Turn {
    int32_t a, b, c, d;
  } turns[] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
  for (const Turn& t : turns)
    for (int32_t scale : {2, 3}) {
      const int32_t W = 13, H = 7;
      Colour img(W, H, static_cast<uint32_t>(scale * 10 + t.b), scale == 3 ? 12 : 0);
      const Colour keep = img;
      std::vector<uint8_t> copy(img.data, img.data + static_cast<size_t>(img.rb) * H);
      // The device box starts at (30, 30) whatever the turn.
      const int32_t tx = 30 + ((t.a < 0 || t.c < 0) ? (t.a ? W : H) * scale : 0);
      const int32_t ty = 30 + ((t.b < 0 || t.d < 0) ? (t.b ? W : H) * scale : 0);
      const int32_t m[6] = {t.a, t.b, t.c, t.d, tx, ty};
      ImmdEngine* e = Make();
      ASSERT_EQ(Page(e, 9, m), 0);
      ImmdImageRecord rec = img.Rec();
      ASSERT_EQ(StreamPutImage(&rec, 0, 0, W * scale, H * scale, e), 0);
      EXPECT_EQ(rec.data, nullptr) << "the engine took the pixels";
      const auto cmds = Commands(e);
      ASSERT_FALSE(cmds.empty());
      const std::vector<uint32_t> page = PaintScaled(e);
      // The turned source magnified by replication (what -rotate and
      // -sample give), placed at (30, 30): on pages whose orientation the
      // turn sets (1 clockwise, 2 half, 3 counter-clockwise) a device pixel
      // covers (i - 1, i] across the turned axes, so the image starts one
      // pixel further (the fills' rule, and the band renderer's).
      const int32_t orient = t.a == 1 ? 0 : t.b == 1 ? 1 : t.a == -1 ? 2 : 3;
      const int32_t left = 30 + ((orient == 1 || orient == 2) ? 1 : 0);
      const int32_t top = 30 + ((orient == 2 || orient == 3) ? 1 : 0);
      const bool swap = t.a == 0;
      const int32_t RW = (swap ? H : W) * scale, RH = (swap ? W : H) * scale;
      int bad = 0;
      for (int32_t Y = 0; Y < e->pageHeight; ++Y)
        for (int32_t X = 0; X < e->pageWidth; ++X) {
          uint32_t want = 0xFFFFFFFF;
          if (X >= left && X < left + RW && Y >= top && Y < top + RH) {
            // Device -> user through the inverse of the unit turn.
            const int32_t dx = (X - left) / scale, dy = (Y - top) / scale;
            const int32_t TW = swap ? H : W, TH = swap ? W : H;
            int32_t sx, sy;
            if (t.a == 1) { sx = dx; sy = dy; }
            else if (t.a == -1) { sx = W - 1 - dx; sy = H - 1 - dy; }
            else if (t.b == 1) { sx = dy; sy = TW - 1 - dx; }
            else { sx = TH - 1 - dy; sy = dx; }
            std::memcpy(&want, copy.data() + static_cast<size_t>(sy) * keep.rb + 4 * sx, 4);
          }
          if (page[static_cast<size_t>(Y) * e->pageWidth + X] != want && bad++ < 5)
            ADD_FAILURE() << "turn " << t.a << t.b << t.c << t.d << " scale " << scale << " at " << X << "," << Y;
        }
      EXPECT_EQ(bad, 0);
      StreamEnd(e);
    }
}

TEST(TurnedColourImages, LongPagesUseTheLongPositions) {
  // A 40,000-pixel-wide page: the long kernels place an image magnified 2
  // at column 39,000 under a half turn, every pixel from its source pixel.
  const int32_t W = 9, H = 5;
  Colour img(W, H, 21);
  std::vector<uint8_t> copy(img.data, img.data + static_cast<size_t>(img.rb) * H);
  const int32_t m[6] = {1, 0, 0, 1, 0, 0};
  ImmdEngine* e = Make(0, 40000, 64, 64);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(Page(e, 9, m), 0);
  const int32_t half[6] = {-1, 0, 0, -1, 39000 + 2 * W, 10 + 2 * H};
  ASSERT_EQ(immd::IMMDSetMatrix(half, e), 0);
  ImmdImageRecord rec = img.Rec();
  ASSERT_EQ(StreamPutImage(&rec, 0, 0, 2 * W, 2 * H, e), 0);
  const auto cmds = Commands(e);
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0].cmd->x, 39000);
  const std::vector<uint32_t> page = PaintScaled(e);
  int bad = 0;
  for (int32_t Y = 0; Y < 64; ++Y)
    for (int32_t X = 38990; X < 39040; ++X) {
      uint32_t want = 0xFFFFFFFF;
      if (X >= 39000 && X < 39000 + 2 * W && Y >= 10 && Y < 10 + 2 * H) {
        const int32_t sx = W - 1 - (X - 39000) / 2, sy = H - 1 - (Y - 10) / 2;
        std::memcpy(&want, copy.data() + static_cast<size_t>(sy) * img.rb + 4 * sx, 4);
      }
      bad += page[static_cast<size_t>(Y) * 40000 + X] != want;
    }
  EXPECT_EQ(bad, 0);
  StreamEnd(e);
}

TEST(TurnedColourImages, PixelsFreedOnlyOnceTheDrawingIsCertain) {
  // A matrix the placement cannot invert leaves the pixels to the caller; a
  // budget swept from 0 gives 0xFF01 or a page, never a leak, and the record
  // tells whether the engine took the pixels.
  for (int64_t budget = 0; budget < 200; ++budget) {
    ImmdInitInfo info{&NullHost, nullptr, 0, 0, 600};
    ImmdPageGeometry g{199, 199, 64};
    ImmdEngine* e = StreamInit(&info, &g, budget);
    if (!e) continue;
    const int32_t m[6] = {0, 1, -1, 0, 150, 10};
    if (Page(e, 9, m) == 0) {
      Colour img(20, 30, 9);
      ImmdImageRecord rec = img.Rec();
      const ImmdStatus st = StreamPutImage(&rec, 0, 0, 40, 60, e);
      EXPECT_TRUE(st == IMMD_OK || st == IMMD_NO_MEMORY) << budget << " " << st;
      EXPECT_EQ(rec.data, nullptr) << budget;
    }
    StreamEnd(e);
  }
}

}  // namespace
