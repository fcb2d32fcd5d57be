// Grey, word, colour and replicated image kernels. The band lists a call
// leaves are painted by a small reader written here (Image commands of every
// format, raw or decoded by method) and compared with a model of the source
// placed by its matrix: device pixel centres mapped back into the source for
// whole scales and unit turns, the fixed-point position rules for free
// scales, rotations and shears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/coders/bit_run_decode.h"
#include "engine/coders/image_decoder.h"
#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/stream/band_code.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/index_kernels.h"
#include "engine/stream/palette.h"
#include "engine/stream/replicate_kernels.h"
#include "engine/stream/sampled_image_kernels.h"
#include "engine/stream/stream_engine.h"
#include "engine/stream/turned_masks.h"

namespace {

using namespace zvstream;
using immd::CBandCommand;

int32_t NullHost(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

constexpr int32_t kBand = 64;

ImmdEngine* Make(uint32_t options, int32_t w = 160, int32_t h = 200, int64_t budget = -1) {
  ImmdInitInfo info{&NullHost, nullptr, 0, options | IMMD_OPT_ALPHA | IMMD_OPT_SELECT_SPACE, 600};
  ImmdPageGeometry g{w - 1, h - 1, kBand};
  return StreamInit(&info, &g, budget);
}

ImmdStatus SetMatrix(ImmdEngine* e, float a, float b, float c, float d, float tx, float ty) {
  const int32_t m[6] = {static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c),
                        static_cast<int32_t>(d), static_cast<int32_t>(tx), static_cast<int32_t>(ty)};
  return immd::IMMDSetMatrix(m, e);
}

bool IndexedFormat(uint8_t f) { return f == 4 || f == 8 || f == 104 || f == 108; }
bool NibbleFormat(uint8_t f) { return f == 4 || f == 104; }

// The image table of indexed sources: value byte low, alpha byte high, each
// entry distinct from its neighbours in both.
uint32_t TableEntry(int32_t i) {
  return static_cast<uint32_t>(0x80 + (i & 0x7F)) << 24 | static_cast<uint32_t>(i * 3 & 0xFF) << 8 |
         static_cast<uint32_t>((i * 7 + 0x40) & 0xFF);
}

// A page for images of format f: space 1 for grey, alpha blending for the
// formats that need it, the image table for indexed sources.
// The page's first matrix sets its orientation: 0 upright, 1 a quarter turn
// clockwise, 2 a half turn, 3 a quarter turn counter-clockwise.
ImmdStatus NewPage(ImmdEngine* e, uint16_t kind, int32_t space, uint8_t f, int32_t orientation = 0) {
  if (ImmdStatus st = StreamNewPage(kind, e)) return st;
  if (space)
    if (ImmdStatus st = StreamSelectSpace(1, e)) return st;
  if (f == 254 || f == 124 || f == 104 || f == 108)
    if (ImmdStatus st = immd::IMMDAlphaBlend(2, e)) return st;
  if (IndexedFormat(f)) {
    const int32_t n = NibbleFormat(f) ? 16 : 256;
    std::vector<uint32_t> table(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) table[static_cast<size_t>(i)] = TableEntry(i);
    if (ImmdStatus st = StreamSetImageTable(static_cast<uint16_t>(n), table.data(), 0, e)) return st;
  }
  const int32_t first[4][6] = {{1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 150, 0}, {-1, 0, 0, -1, 150, 150},
                               {0, -1, 1, 0, 0, 150}};
  if (ImmdStatus st = immd::IMMDSetMatrix(first[orientation], e)) return st;
  if (e->page->ctx.orientation != orientation) return IMMD_BAD_ARGUMENT;
  return SetMatrix(e, 1, 0, 0, 1, 0, 0);
}

// A source of format 1, 4, 8, 24, 104, 108, 124, 254 or 255 in malloc'd
// memory whose pixels name their column and row (indexed sources: an index
// mixed from both).
struct Img {
  int32_t w, h, rb, bpp;
  uint8_t format;
  uint8_t* data;
  Img(int32_t w_, int32_t h_, uint8_t f, int32_t pad = 0) : w(w_), h(h_), format(f) {
    bpp = f == 1 ? 0 : NibbleFormat(f) ? -1 : (f == 255 || f == 8 || f == 108) ? 1 : f == 254 ? 2 : 4;
    rb = (f == 1 ? (w + 7) / 8 : bpp < 0 ? (w + 1) / 2 : w * bpp) + pad;
    data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rb) * h));
    std::memset(data, 0xEE, static_cast<size_t>(rb) * h);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) Set(c, r, Value(c, r));
  }
  uint32_t Value(int32_t c, int32_t r) const {
    switch (bpp) {
      case -1: return static_cast<uint32_t>(c * 3 + r * 5 + 1) & 0xF;
      case 0: return ((c * 3 + r * 5) % 7) < 3;
      case 1: return static_cast<uint32_t>(c * 9 + r * 31 + 1) & 0xFF;
      case 2: return static_cast<uint32_t>(c + 1) | static_cast<uint32_t>(r + 1) << 8;
      default: return static_cast<uint32_t>(c) | static_cast<uint32_t>(r) << 8 | 0x5Au << 16 |
                      (format == 124 ? static_cast<uint32_t>(0x80 + c) << 24 : 0);
    }
  }
  void Set(int32_t c, int32_t r, uint32_t v) {
    uint8_t* row = data + static_cast<size_t>(r) * rb;
    if (bpp < 0) {  // high nibble first
      const int shift = (c & 1) ? 0 : 4;
      row[c / 2] = static_cast<uint8_t>((row[c / 2] & ~(0xF << shift)) | v << shift);
      return;
    }
    if (bpp == 0) {
      if (v) row[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
      else row[c / 8] &= static_cast<uint8_t>(~(0x80 >> (c % 8)));
      return;
    }
    for (int i = 0; i < bpp; ++i) row[c * bpp + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  ImmdImageRecord Rec() const { return ImmdImageRecord{data, w, h, rb, format}; }
  // What the page shows for pixel (c, r) in band space `space`.
  uint32_t Shown(int32_t c, int32_t r, int32_t space) const {
    const uint32_t v = Value(c, r);
    // Indexed: the index on 32-bit bands, the table's value (and alpha for
    // the alpha formats) on 8-bit bands.
    if (IndexedFormat(format) && space == 1)
      return format >= 100 ? (TableEntry(static_cast<int32_t>(v)) & 0xFF) | (TableEntry(static_cast<int32_t>(v)) >> 24) << 8
                           : TableEntry(static_cast<int32_t>(v)) & 0xFF;
    if (bpp == 4 && space == 1) return format == 124 ? ((v & 0xFF) | (v >> 24) << 8) : (v & 0xFF);
    return v;
  }
};

// The page as the band lists paint it: -1 untouched, else the pixel value
// (bytes little-endian).
struct Page {
  int32_t w = 0, h = 0;
  std::vector<int64_t> px;
  int images = 0, scaled = 0, coded = 0;  // Image and ScaledImage commands
  std::vector<int> formats, methods;
  int64_t At(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * w + x]; }
};

int PixelBytes(int format) {
  switch (format) {
    case 0x00: return 0;
    case 0x20: case 0x30: case 0x60: case 0xC0: case 0x80: case 0x90: return 1;
    case 0xD0: return 2;
    case 0x40: case 0x50: case 0xA0: case 0xB0: return 4;
    default: return -1;
  }
}

// ScaledImage by the reader's model of the printer's scaling: device pixel
// (i, j) of the command shows source column (x phase + i x step) >> 16 and
// row (y phase + j x y step) >> 16 of the command's pixels, clamped to them.
void PaintScaled(Page& p, const CScaledImageCommand& sc, int32_t top, uint32_t phaseX, uint32_t phaseY) {
  ++p.scaled;
  const int m = sc.formatMethod & 0x0F;
  p.formats.push_back(sc.formatMethod & 0xF0);
  p.methods.push_back(m);
  const uint32_t pb = sc.pixelBytes;
  std::vector<uint8_t> raw(size_t{sc.sourceWidth} * sc.sourceRows * pb);
  ASSERT_FALSE(raw.empty());
  if (m) {
    ++p.coded;
    ASSERT_EQ(decodedImageSize(m, sc.sourceWidth, sc.sourceRows), static_cast<int64_t>(raw.size())) << "method " << m;
    ASSERT_EQ(decodeImageData(m, sc.sourceWidth, sc.sourceRows, sc.data + 4, CodedLength(sc.data) - 4, raw.data()),
              DecodeResult::ok);
  } else {
    std::memcpy(raw.data(), sc.data, raw.size());
  }
  ASSERT_LE(sc.row + sc.outRows, kBand);
  for (uint32_t j = 0; j < sc.outRows; ++j) {
    const uint64_t sy = std::min<uint64_t>(sc.sourceRows - 1u, (uint64_t{phaseY} + uint64_t{j} * sc.stepY) >> 16);
    for (uint32_t i = 0; i < sc.outWidth; ++i) {
      const uint64_t sx = std::min<uint64_t>(sc.sourceWidth - 1u, (uint64_t{phaseX} + uint64_t{i} * sc.stepX) >> 16);
      const uint8_t* q = raw.data() + (sy * sc.sourceWidth + sx) * pb;
      int64_t v = 0;
      for (uint32_t k = 0; k < pb; ++k) v |= int64_t{q[k]} << (8 * k);
      const int32_t x = sc.x + static_cast<int32_t>(i), y = top + sc.row + static_cast<int32_t>(j);
      ASSERT_TRUE(x < p.w && y < p.h) << x << "," << y;
      p.px[static_cast<size_t>(y) * p.w + x] = v;
    }
  }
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
    int32_t phaseX = 0, phaseY = 0;  // the band's ScaledImage phases, as sent
    r->list->ForEach([&](CBandCommand* c) {
      if (auto* ph = dynamic_cast<immd::CScalePhaseCommand*>(c)) {
        phaseX = ph->px;
        phaseY = ph->py & 0xFFFF;  // the stream carries 16 bits of the row phase
        return;
      }
      if (auto* sc = dynamic_cast<CScaledImageCommand*>(c)) {
        PaintScaled(p, *sc, top, static_cast<uint32_t>(phaseX), static_cast<uint32_t>(phaseY));
        return;
      }
      auto* im = dynamic_cast<CImageCommand*>(c);
      if (!im) return;
      ++p.images;
      const int f = im->formatMethod & 0xF0, m = im->formatMethod & 0x0F;
      p.formats.push_back(f);
      p.methods.push_back(m);
      const int pb = PixelBytes(f);
      ASSERT_GE(pb, 0) << f;
      const size_t rowBytes = pb == 0 ? (im->width + 7u) / 8 : static_cast<size_t>(im->width) * pb;
      std::vector<uint8_t> raw(rowBytes * im->rows);
      if (m) {
        ++p.coded;
        ASSERT_EQ(decodedImageSize(m, im->width, im->rows), static_cast<int64_t>(raw.size())) << "method " << m;
        ASSERT_EQ(decodeImageData(m, im->width, im->rows, im->data + 4, CodedLength(im->data) - 4, raw.data()),
                  DecodeResult::ok);
      } else {
        std::memcpy(raw.data(), im->data, raw.size());
      }
      ASSERT_LE(im->row + im->rows, kBand);
      for (int32_t j = 0; j < im->rows; ++j)
        for (int32_t i = 0; i < im->width; ++i) {
          const uint8_t* q = raw.data() + j * rowBytes;
          int64_t v = 0;
          if (pb == 0) v = (q[i / 8] >> (7 - i % 8)) & 1;
          for (int k = 0; k < pb; ++k) v |= int64_t{q[i * pb + k]} << (8 * k);
          const int32_t x = im->x + i, y = top + im->row + j;
          ASSERT_TRUE(x < p.w && y < p.h) << x << "," << y;
          p.px[static_cast<size_t>(y) * p.w + x] = v;
        }
    });
  }
  return p;
}

// Device pixel centres mapped back through M (image-to-device). A pixel
// covers [i, i + 1) along an axis, or (i - 1, i] across the turned axes of
// pages of orientation 1 to 3 (columns on 1 and 2, rows on 2 and 3): its
// centre is i + 0.5 or i - 0.5.
std::vector<int64_t> CentreModel(const Img& s, int32_t space, double a, double b, double c, double d, double ox,
                                 double oy, int32_t W, int32_t H, int32_t orientation = 0) {
  std::vector<int64_t> out(static_cast<size_t>(W) * H, -1);
  const double det = a * d - b * c;
  const double cx = (orientation == 1 || orientation == 2) ? -0.5 : 0.5;
  const double cy = (orientation == 2 || orientation == 3) ? -0.5 : 0.5;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const double dx = X + cx - ox, dy = Y + cy - oy;
      const double u = (d * dx - c * dy) / det, v = (-b * dx + a * dy) / det;
      if (u < 0 || v < 0 || u >= s.w || v >= s.h) continue;
      out[static_cast<size_t>(Y) * W + X] = s.Shown(static_cast<int32_t>(u), static_cast<int32_t>(v), space);
    }
  return out;
}

int Mismatches(const Page& p, const std::vector<int64_t>& model) {
  int n = 0;
  for (size_t i = 0; i < model.size(); ++i) n += p.px[i] != model[i];
  return n;
}

struct Form {
  uint8_t format;
  int32_t space;
};
const Form kForms[] = {{255, 1}, {254, 0}, {254, 1}, {24, 0}, {24, 1}, {124, 0}, {124, 1}, {1, 0},
                       // Indexed: indexes on 32-bit bands, mapped values on 8-bit bands.
                       {4, 0}, {4, 1}, {8, 0}, {8, 1}, {104, 0}, {104, 1}, {108, 0}, {108, 1}};

// ----------------------------------------------------------- placement

TEST(ImageKernelPlacement, EightOrientationsWholeScalesSpacesAndIntegerPathMatchTheModel) {
  const int32_t turns[8][4] = {{1, 0, 0, 1},  {-1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0},
                               {0, 1, 1, 0},  {0, -1, -1, 0}, {1, 0, 0, -1}, {-1, 0, 0, 1}};
  // Pages of every orientation: the integer path (option 0x20) and the
  // free-scaling path place the pixels by the same inclusion rule.
  for (int32_t orientation = 0; orientation < 4; ++orientation)
  for (const Form& f : kForms)
    for (const auto& k : turns)
      for (int32_t scale : {1, 2, 3})
        for (uint32_t options : {0u, IMMD_OPT_TRIAL_COMPRESSION}) {
          SCOPED_TRACE(testing::Message() << "page orientation " << orientation << " format " << int{f.format}
                                          << " space " << f.space << " matrix " << k[0] << "," << k[1] << "," << k[2]
                                          << "," << k[3] << " scale " << scale << " options " << options);
          ImmdEngine* e = Make(options);
          ASSERT_EQ(NewPage(e, 0, f.space, f.format, orientation), 0);
          ASSERT_EQ(SetMatrix(e, k[0], k[1], k[2], k[3], 80, 100), 0);
          Img s(7, 5, f.format, 3);  // padded rows
          ImmdImageRecord rec = s.Rec();
          ASSERT_EQ(StreamPutImage(&rec, 2, 3, 7 * scale, 5 * scale, e), 0);
          EXPECT_EQ(rec.data, nullptr);
          if (options && scale > 1) {
            const immd::SpanSinks* k2 = e->page->ctx.sinks;
            EXPECT_TRUE(k2 == &kReplicateImageKernels || k2 == &kReplicateGreyImageKernels ||
                        k2 == &kReplicateWordImageKernels || k2 == &kReplicateBitImageKernels ||
                        k2 == &kReplicateIndexedImageKernels);
          }
          const Page p = Paint(e);
          // Magnified colour images under a turn (not a reflection) in space 0
          // leave as ScaledImage commands, the printer scales them, unless the
          // integer path draws them; the rest leave as Image commands.
          const bool rotation = k[0] * k[3] - k[1] * k[2] > 0;
          const bool printerScaled =
              scale > 1 && !options && rotation && f.space == 0 && (f.format == 24 || f.format == 124);
          EXPECT_GT(printerScaled ? p.scaled : p.images, 0);
          EXPECT_EQ(printerScaled ? p.images : p.scaled, 0);
          const double ox = 80.0 + k[0] * 2 + k[2] * 3, oy = 100.0 + k[1] * 2 + k[3] * 3;
          EXPECT_EQ(Mismatches(p, CentreModel(s, f.space, k[0] * scale, k[1] * scale, k[2] * scale, k[3] * scale, ox,
                                              oy, p.w, p.h, orientation)),
                    0);
          StreamEnd(e);
        }
}

TEST(ImageKernelPlacement, ClassOneWithBothFactorsPositiveIsDrawnOnTheFreeScalingPath) {
  // A 2 x 3 device scale (class 1, a and d of one sign) on an upright page:
  // the integer path has no member; with option 0x20 the image is drawn on
  // the plain path (no replicating kernel), like the model.
  for (const Form& f : kForms) {
    ImmdEngine* e = Make(IMMD_OPT_TRIAL_COMPRESSION);
    ASSERT_EQ(NewPage(e, 0, f.space, f.format), 0);
    ASSERT_EQ(SetMatrix(e, 2, 0, 0, 3, 10, 20), 0);
    Img s(9, 6, f.format);
    ImmdImageRecord rec = s.Rec();
    ASSERT_EQ(StreamPutImage(&rec, 1, 1, 18, 12, e), 0) << int{f.format};
    const immd::SpanSinks* k = e->page->ctx.sinks;
    EXPECT_FALSE(k == &kReplicateImageKernels || k == &kReplicateGreyImageKernels ||
                 k == &kReplicateWordImageKernels || k == &kReplicateBitImageKernels ||
                 k == &kReplicateIndexedImageKernels)
        << int{f.format};
    if (IndexedFormat(f.format)) {
      EXPECT_EQ(k, &kIndexedImageKernels);
    }
    const Page p = Paint(e);
    EXPECT_EQ(Mismatches(p, CentreModel(s, f.space, 4, 0, 0, 6, 12, 23, p.w, p.h)), 0) << int{f.format};
    StreamEnd(e);
  }
}

// The fixed-point rules: the engine's transform checked against the inverse
// of the image matrix, every painted pixel against the source pixel its
// 16.16 position names (within the 1/16 pixel the start position drops).
TEST(ImageKernelPlacement, FreeScalesAndARotatedShearedMatrixFollowThePositionRules) {
  struct Case {
    float a, b, c, d;
    int32_t sw, sh, w, h;  // source size, user extents
  } cases[] = {{1, 0, 0, 1, 100, 60, 37, 22}, {1, 0, 0, 1, 10, 8, 15, 12}, {2, 1, -1, 2, 20, 16, 20, 16},
               {-1, 0, 1, -1, 12, 9, 18, 9},
               // Sheared along x and magnified in y: rows with the same clamped
               // start but another fraction walk other pixels.
               {1, 0, 1, 4, 10, 8, 25, 8}};
  for (const Form& f : kForms)
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << "format " << int{f.format} << " space " << f.space << " " << k.w << "x" << k.h
                                      << " matrix " << k.a << "," << k.b << "," << k.c << "," << k.d);
      ImmdEngine* e = Make(0);
      ASSERT_EQ(NewPage(e, 9, f.space, f.format), 0);
      ASSERT_EQ(SetMatrix(e, k.a, k.b, k.c, k.d, 70, 60), 0);
      Img s(k.sw, k.sh, f.format, 2);
      ImmdImageRecord rec = s.Rec();
      ASSERT_EQ(StreamPutImage(&rec, 0, 0, k.w, k.h, e), 0);
      const double sx = static_cast<double>(k.w) / k.sw, sy = static_cast<double>(k.h) / k.sh;
      const double a = k.a * sx, b = k.b * sx, c = k.c * sy, d = k.d * sy, tx = 70, ty = 60;
      const double det = a * d - b * c;
      const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
      const double itx = -(tx * ia + ty * ic) + 0.5 * (ia + ic), ity = -(ty * id + tx * ib) + 0.5 * (ib + id);
      const double want[6] = {ia * 65536, ib * 65536, ic * 65536, id * 65536, itx * 16, ity * 16};
      const int32_t* t = e->page->ctx.imageTransform;
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(t[i], want[i], 1.5) << i;
      const Page p = Paint(e);
      int painted = 0;
      for (int32_t Y = 0; Y < p.h; ++Y)
        for (int32_t X = 0; X < p.w; ++X) {
          if (p.At(X, Y) < 0) continue;
          ++painted;
          // The exact position and the one 0xFFF below it (the start's low
          // bits dropped); either index may show.
          const int64_t ex = int64_t{t[4]} * 4096 + int64_t{X} * t[0] + int64_t{Y} * t[2];
          const int64_t ey = int64_t{t[5]} * 4096 + int64_t{X} * t[1] + int64_t{Y} * t[3];
          bool ok = false;
          for (int64_t dx : {0, -0xFFF})
            for (int64_t dy : {0, -0xFFF}) {
              const int32_t cx = static_cast<int32_t>(std::clamp<int64_t>((ex + dx) >> 16, 0, s.w - 1));
              const int32_t cy = static_cast<int32_t>(std::clamp<int64_t>((ey + dy) >> 16, 0, s.h - 1));
              ok = ok || p.At(X, Y) == s.Shown(cx, cy, f.space);
            }
          ASSERT_TRUE(ok) << X << "," << Y << " shows " << p.At(X, Y);
        }
      EXPECT_GT(painted, k.w * k.h * 3 / 4);
      StreamEnd(e);
    }
}

// ---------------------------------------------------- kernels called directly

struct Direct {
  ImmdEngine* e;
  ImmdPaintContext* pc;
  Direct(uint16_t kind, int32_t space, uint8_t f, int32_t w = 160, int32_t h = 200) {
    e = Make(0, w, h);
    EXPECT_EQ(NewPage(e, kind, space, f), 0);
    pc = &e->page->ctx;
    pc->createLists = 1;
  }
  ~Direct() { StreamEnd(e); }
  void Use(const ImmdImageRecord& img, std::initializer_list<int32_t> t) {
    pc->image = img;
    std::copy(t.begin(), t.end(), pc->imageTransform);
  }
};

constexpr int32_t kOne = 0x10000;

TEST(GreyAndWordKernels, UnitCopyRepeatsTheEdgeEnlargementRepeatsRowsAndMethodsFollowThePageKind) {
  {
    // Unit scale, a span two pixels wider than the image: the last source
    // pixel twice more. The origin names pixel centres (+8 sixteenths).
    Direct k(9, 1, 255);
    Img s(6, 3, 255);
    k.Use(s.Rec(), {kOne, 0, 0, kOne, 8 - 16 * 10, 8 - 16 * 20});
    ASSERT_EQ(kSampleGreyImageKernels.span(10, 17, 21, k.pc), 0);
    const Page p = Paint(k.e);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(p.At(10 + i, 21), s.Value(std::min(i, 5), 1)) << i;
    std::free(s.data);
  }
  {
    // Enlarged 4 times in y: four device rows per source row.
    Direct k(9, 0, 254);
    Img s(5, 4, 254, 6);
    k.Use(s.Rec(), {kOne, 0, 0, kOne / 4, 8, 2});
    ASSERT_EQ(kSampleWordImageKernels.rect(0, 4, 0, 15, k.pc), 0);
    const Page p = Paint(k.e);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(p.At(x, y), s.Value(x, y / 4)) << x << "," << y;
    std::free(s.data);
  }
  // Methods: grey 1 on page kinds 0 and 1; word the page's method when it
  // codes two-byte pixels (10), raw under a four-byte method; nothing coded
  // on page kind 2.
  struct M {
    uint16_t kind;
    uint8_t f;
    int32_t pageMethod;
    int want;
  } methods[] = {{0, 255, 2, 1}, {1, 255, 2, 1}, {2, 255, 2, 0}, {0, 254, 10, 10}, {0, 254, 2, 0}, {2, 254, 10, 0}};
  for (const M& m : methods) {
    SCOPED_TRACE(testing::Message() << "kind " << m.kind << " format " << int{m.f} << " method " << m.pageMethod);
    Direct k(m.kind, m.f == 255 ? 1 : 0, m.f);
    Img s(40, 30, m.f);
    for (int32_t r = 0; r < s.h; ++r)
      for (int32_t c = 0; c < s.w; ++c) s.Set(c, r, c < 20 ? 0x11 : 0x22);  // codes small
    k.Use(s.Rec(), {kOne, 0, 0, kOne, 8, 8});
    k.pc->compression = m.pageMethod;
    ASSERT_EQ((m.f == 255 ? kSampleGreyImageKernels : kSampleWordImageKernels).rect(0, 39, 0, 29, k.pc), 0);
    const Page p = Paint(k.e);
    ASSERT_EQ(p.methods.size(), 1u);
    EXPECT_EQ(p.methods[0], m.want);
    EXPECT_EQ(p.formats[0], m.f == 255 ? 0x20 : 0xD0);
    for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(p.At(x, 29), x < 20 ? 0x11 : 0x22);
    std::free(s.data);
  }
}

TEST(GreyAndWordKernels, SourcesPast32767PixelsUseTheWidePositions) {
  // Device column 0 shows source column 34,000 of a 40,000-wide word image
  // (and of a grey one); 16.16 positions would wrap there and show column 0.
  for (uint8_t f : {uint8_t{254}, uint8_t{255}}) {
    Direct k(9, f == 255 ? 1 : 0, f);
    Img s(40000, 2, f);
    k.Use(s.Rec(), {kOne, 0, 0, kOne, 16 * 34000 + 8, 8});
    ASSERT_EQ((f == 255 ? kSampleGreyImageKernels : kSampleWordImageKernels).span(0, 9, 1, k.pc), 0);
    const Page p = Paint(k.e);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(p.At(i, 1), s.Value(34000 + i, 1)) << int{f} << " " << i;
    std::free(s.data);
  }
}

TEST(ColourKernels, InPlaceCopiedCutAndTheRowKernelMethods) {
  // Unit upright on 32-bit bands, the span the image's width: the command
  // points into the caller's rows, which the band list frees.
  {
    Direct k(9, 0, 24);
    Img s(12, 70, 24);
    k.Use(s.Rec(), {kOne, 0, 0, kOne, 8 - 16 * 30, 8});
    HandOverOf(k.e) = KernelHandOver{3, false};
    k.pc->maskOwn = 0;
    ASSERT_EQ(kCopyColourImageKernels.rect(30, 41, 0, 69, k.pc), 0);
    EXPECT_EQ(k.pc->maskOwn, 2);
    EXPECT_TRUE(HandOverOf(k.e).handed);
    int inPlace = 0;
    k.e->bands->GetRecord(1)->list->ForEach([&](CBandCommand* c) {
      if (auto* im = dynamic_cast<CImageCommand*>(c)) inPlace += im->data == s.data + 64 * s.rb;
    });
    EXPECT_EQ(inPlace, 1);
    const Page p = Paint(k.e);
    EXPECT_EQ(Mismatches(p, CentreModel(s, 0, 1, 0, 0, 1, 30, 0, p.w, p.h)), 0);
  }
  // One column narrower: copied; a span past the right edge: cut to the
  // image's remaining columns at x0.
  {
    Direct k(9, 0, 24);
    Img s(12, 5, 24);
    k.Use(s.Rec(), {kOne, 0, 0, kOne, 8, 8});
    k.pc->maskOwn = 0;
    ASSERT_EQ(kCopyColourImageKernels.rect(0, 10, 0, 4, k.pc), 0);
    ASSERT_EQ(kCopyColourImageKernels.span(8, 30, 2, k.pc), 0);
    EXPECT_EQ(k.pc->maskOwn, 0);
    std::vector<int> widths;
    k.e->bands->GetRecord(0)->list->ForEach([&](CBandCommand* c) {
      if (auto* im = dynamic_cast<CImageCommand*>(c)) {
        EXPECT_TRUE(im->data < s.data || im->data >= s.data + s.rb * s.h);
        widths.push_back(im->width);
      }
    });
    EXPECT_EQ(widths, (std::vector<int>{11, 4}));
    std::free(s.data);
  }
  // The row kernel on page kind 0: format 24 coded with method 2, 124 raw.
  for (uint8_t f : {uint8_t{24}, uint8_t{124}}) {
    Direct k(0, 0, f);
    Img s(64, 2, f);
    for (int32_t c = 0; c < 64; ++c) s.Set(c, 1, 0x00405060);
    k.Use(s.Rec(), {kOne, 0, 0, kOne, 8, 8});
    k.pc->compression = 4;
    ASSERT_EQ(kCopyColourImageKernels.span(0, 63, 1, k.pc), 0);
    const Page p = Paint(k.e);
    ASSERT_EQ(p.methods.size(), 1u);
    EXPECT_EQ(p.methods[0], f == 24 ? 2 : 0);
    EXPECT_EQ(p.formats[0], f == 24 ? 0x40 : 0xB0);
    EXPECT_EQ(p.At(5, 1), 0x00405060);
    // Whole raw rows are referenced in place: then the band frees them.
    EXPECT_EQ(HandOverOf(k.e).handed, f == 124);
    if (f == 24) std::free(s.data);
  }
  // 8-bit bands: format 124 sampled into value and alpha (0xD0), format 24
  // into values (0x20); a source taller than 32,767 rows on 28.4 positions.
  {
    Direct k(9, 1, 124);
    Img s(6, 4, 124);
    k.Use(s.Rec(), {-kOne, 0, 0, kOne, 8 + 16 * 5, 8});
    ASSERT_EQ(kSampleColourImageKernels.rect(0, 5, 0, 3, k.pc), 0);
    const Page p = Paint(k.e);
    EXPECT_EQ(p.formats, std::vector<int>{0xD0});
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(p.At(x, y), s.Shown(5 - x, y, 1));
    std::free(s.data);
  }
  {
    Direct k(9, 1, 24);
    Img s(2, 40000, 24);
    for (int32_t r = 0; r < s.h; ++r) s.Set(1, r, static_cast<uint32_t>(r));
    k.Use(s.Rec(), {kOne, 0, 0, kOne, 8, 8 + 16 * 34000});
    ASSERT_EQ(kSampleColourImageKernels.rect(0, 1, 0, 2, k.pc), 0);
    ASSERT_EQ(kSampleColourImageKernels.span(0, 1, 3, k.pc), 0);
    const Page p = Paint(k.e);
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(p.At(1, y), (34000 + y) & 0xFF) << y;
    std::free(s.data);
  }
}

// ---------------------------------------------------------------- replication

std::vector<int64_t> Rows(const Img& s, int32_t w, int32_t rows, int32_t orientation, int out, ReplicateState* st) {
  const size_t rb = out == 0 ? (w + 7u) / 8 : static_cast<size_t>(w) * out;
  std::vector<uint8_t> buf(rb * rows + 8, 0);
  ReplicateRows(buf.data(), w, rows, s.Rec(), orientation, out, st);
  std::vector<int64_t> v;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const uint8_t* q = buf.data() + j * rb;
      int64_t x = 0;
      if (out == 0) x = (q[i / 8] >> (7 - i % 8)) & 1;
      for (int k = 0; k < out; ++k) x |= int64_t{q[i * out + k]} << (8 * k);
      v.push_back(x);
    }
  return v;
}

// The expected block: (column, row) of each output pixel.
std::vector<int64_t> Want(const Img& s, int32_t space, const std::vector<std::vector<std::pair<int, int>>>& rows) {
  std::vector<int64_t> v;
  for (const auto& r : rows)
    for (auto [c, y] : r) v.push_back(s.Shown(c, y, space));
  return v;
}

TEST(ReplicateKernels, StatesRunsTurnsAndTheOneBitRows) {
  const Img s(5, 4, 255);
  auto row = [](std::initializer_list<int> cols, int r) {
    std::vector<std::pair<int, int>> v;
    for (int c : cols) v.push_back({c, r});
    return v;
  };
  {
    // 2 x 2, a 7 x 5 block from state 0.
    ReplicateState st{0, 0, 0, 0, 2, 2};
    const auto r0 = row({0, 0, 1, 1, 2, 2, 3}, 0), r1 = row({0, 0, 1, 1, 2, 2, 3}, 1), r2 = row({0, 0, 1, 1, 2, 2, 3}, 2);
    EXPECT_EQ(Rows(s, 7, 5, 0, 1, &st), Want(s, 1, {r0, r0, r1, r1, r2}));
    EXPECT_EQ(st.indexB, 2);
    EXPECT_EQ(st.phaseB, 1);
    EXPECT_EQ(st.indexA, 0);
  }
  {
    // 3 x 3 from index and phase 1/1/1/2, a 9 x 7 block: the last row stays.
    ReplicateState st{1, 1, 1, 2, 3, 3};
    const std::initializer_list<int> cols = {1, 1, 2, 2, 2, 3, 3, 3, 4};
    EXPECT_EQ(Rows(s, 9, 7, 0, 1, &st),
              Want(s, 1, {row(cols, 1), row(cols, 2), row(cols, 2), row(cols, 2), row(cols, 3), row(cols, 3), row(cols, 3)}));
    EXPECT_EQ(st.indexB, 3);
    EXPECT_EQ(st.phaseB, 0);
  }
  {
    // Phase -1 at scale 3: the first index serves 4 pixels.
    ReplicateState st{0, 0, -1, 0, 3, 3};
    EXPECT_EQ(Rows(s, 8, 1, 0, 1, &st), Want(s, 1, {row({0, 0, 0, 0, 1, 1, 1, 2}, 0)}));
  }
  {
    // Half turn at 2: source row H - 1 from column W - 1 leftwards.
    ReplicateState st{0, 0, 0, 0, 2, 2};
    EXPECT_EQ(Rows(s, 6, 1, kReplicateRevColumn | kReplicateRevRow, 1, &st), Want(s, 1, {row({4, 4, 3, 3, 2, 2}, 3)}));
    // Quarter turn clockwise at 2: source column 0 from row H - 1 upwards;
    // the next column starts at output row 2.
    ReplicateState q{0, 0, 0, 0, 2, 2};
    std::vector<std::pair<int, int>> c0 = {{0, 3}, {0, 3}, {0, 2}, {0, 2}, {0, 1}, {0, 1}};
    std::vector<std::pair<int, int>> c1 = {{1, 3}, {1, 3}, {1, 2}, {1, 2}, {1, 1}, {1, 1}};
    EXPECT_EQ(Rows(s, 6, 3, kReplicateSwap | kReplicateRevRow, 1, &q), Want(s, 1, {c0, c0, c1}));
  }
  {
    // Format 254 at 1 x 2 with padded rows: rows 0-1 source row 0, 2-3 row
    // 1, 4-5 row 2.
    const Img w(4, 3, 254, 6);
    ReplicateState st{0, 0, 0, 0, 1, 2};
    const auto a = row({0, 1, 2, 3}, 0), b = row({0, 1, 2, 3}, 1), c = row({0, 1, 2, 3}, 2);
    EXPECT_EQ(Rows(w, 4, 6, 0, 2, &st), Want(w, 0, {a, a, b, b, c, c}));
    std::free(w.data);
  }
  {
    // Format 124 on 8-bit bands: value and alpha in every orientation.
    const Img c(3, 2, 124);
    for (int32_t o = 0; o < 8; ++o) {
      ReplicateState st{0, 0, 0, 0, 1, 1};
      const std::vector<int64_t> got = Rows(c, 2, 2, o, 2, &st);
      for (int64_t v : got) EXPECT_EQ(v >> 8, 0x80 + (v & 0xFF)) << o;  // the alpha byte of that pixel
    }
    std::free(c.data);
  }
  {
    // One bit at 8 x 1: whole bytes, one a source pixel.
    Img b(4, 1, 1);
    for (int32_t c = 0; c < 4; ++c) b.Set(c, 0, c == 1 || c == 2);
    ReplicateState st{0, 0, 0, 0, 8, 1};
    std::vector<int64_t> bytes(32, 0);
    std::fill(bytes.begin() + 8, bytes.begin() + 24, 1);
    EXPECT_EQ(Rows(b, 32, 1, 0, 0, &st), bytes);
    // Past the right edge of a width not a multiple of 8: column W - 1 again,
    // never the spare bits of its last byte.
    Img odd(5, 1, 1);
    odd.data[0] = 0x08 | 0x07;  // columns 4 set and the spare bits after it
    ReplicateState o{0, 0, 0, 0, 1, 1};
    std::vector<int64_t> got = Rows(odd, 9, 1, 0, 0, &o);
    EXPECT_EQ(got, (std::vector<int64_t>{0, 0, 0, 0, 1, 1, 1, 1, 1}));
    odd.data[0] = 0x07;  // column 4 clear, spare bits set
    o = ReplicateState{0, 0, 0, 0, 1, 1};
    got = Rows(odd, 9, 1, 0, 0, &o);
    EXPECT_EQ(got, (std::vector<int64_t>(9, 0)));
    // A quarter turn at 2 x 4 (scale A 4, scale B 2), rows 3 wide inside the
    // first run, 4 rows: index B 2 and phase B 0 afterwards.
    Img t(3, 6, 1);
    ReplicateState q{0, 0, 0, 0, 4, 2};
    Rows(t, 3, 4, kReplicateSwap | kReplicateRevRow, 0, &q);
    EXPECT_EQ(q.indexB, 2);
    EXPECT_EQ(q.phaseB, 0);
    std::free(b.data);
    std::free(odd.data);
    std::free(t.data);
  }
  std::free(s.data);
}

TEST(ReplicateKernels, EveryMemberAgainstAPerPixelModel) {
  // A window of a larger picture (row bytes past the width), every
  // orientation and output form, scales 1 to 3 by 1 to 4, states before,
  // inside and past the image: output pixel (i, j) shows the source index
  // floor((index * scale + phase + i) / scale) along each axis, clamped.
  Img big(23, 19, 24);
  Img grey(23, 19, 255, 5), word(23, 19, 254, 2), bits(23, 19, 1, 1);
  ImmdImageRecord win = big.Rec();
  win.width = 17;
  win.height = 13;
  const struct {
    const Img* img;
    ImmdImageRecord rec;
    int out;
  } forms[] = {{&big, win, 4}, {&big, win, 1}, {&grey, grey.Rec(), 1}, {&word, word.Rec(), 2}, {&bits, bits.Rec(), 0}};
  auto fdiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  for (const auto& f : forms)
    for (int32_t o = 0; o < 8; ++o)
      for (int32_t sx = 1; sx <= 3; ++sx)
        for (int32_t sy = 1; sy <= 4; ++sy)
          for (const auto& st0 : {ReplicateState{0, 0, 0, 0, 0, 0}, ReplicateState{3, 2, 1, 0, 0, 0},
                                  ReplicateState{0, 0, -1, -1, 0, 0}, ReplicateState{15, 11, 0, 1, 0, 0},
                                  ReplicateState{40, 30, 0, 0, 0, 0}}) {
            ReplicateState st = st0;
            st.scaleA = sx;
            st.scaleB = sy;
            if (st.phaseA >= sx) st.phaseA = sx - 1;
            if (st.phaseB >= sy) st.phaseB = sy - 1;
            const int32_t W = f.rec.width, H = f.rec.height;
            const bool swap = o & kReplicateSwap;
            const int32_t nA = swap ? H : W, nB = swap ? W : H;
            const int32_t w = 29, rows = 23;
            const size_t rb = f.out == 0 ? (w + 7u) / 8 : static_cast<size_t>(w) * f.out;
            std::vector<uint8_t> buf(rb * rows, 0);
            ReplicateState run = st;
            ReplicateRows(buf.data(), w, rows, f.rec, o, f.out, &run);
            for (int32_t j = 0; j < rows; ++j)
              for (int32_t i = 0; i < w; ++i) {
                const int64_t a = std::clamp<int64_t>(fdiv(int64_t{st.indexA} * sx + st.phaseA + i, sx), 0, nA - 1);
                const int64_t b = std::clamp<int64_t>(fdiv(int64_t{st.indexB} * sy + st.phaseB + j, sy), 0, nB - 1);
                int64_t c = swap ? b : a, r = swap ? a : b;
                if (o & kReplicateRevColumn) c = W - 1 - c;
                if (o & kReplicateRevRow) r = H - 1 - r;
                const uint8_t* q = buf.data() + j * rb;
                int64_t got = 0;
                if (f.out == 0) got = (q[i / 8] >> (7 - i % 8)) & 1;
                for (int k = 0; k < f.out; ++k) got |= int64_t{q[i * f.out + k]} << (8 * k);
                const uint32_t v = f.img->Value(static_cast<int32_t>(c), static_cast<int32_t>(r));
                const int64_t want = f.out == 1 && f.img->bpp == 4 ? (v & 0xFF) : v;
                ASSERT_EQ(got, want) << "form " << f.out << " orientation " << o << " scale " << sx << "x" << sy
                                     << " state " << st.indexA << "/" << st.phaseA << "/" << st.indexB << "/"
                                     << st.phaseB << " pixel " << i << "," << j;
              }
          }
  for (Img* m : {&big, &grey, &word, &bits}) std::free(m->data);
}

TEST(ReplicateKernels, ABlockSplitOverBandsHasNoSeamAndMethodsFollowTheForm) {
  // Rows 60 to 70 at 3 x 3: split 4 + 7 at the band boundary, the same pixels
  // as one row call each.
  Img s(6, 8, 24);
  const int32_t t[6] = {3, 3, 3, 0, 10, 50};
  Page block, rows;
  for (int pass = 0; pass < 2; ++pass) {
    Direct k(0, 0, 24);
    k.Use(s.Rec(), {t[0], t[1], t[2], t[3], t[4], t[5]});
    k.pc->compression = 2;
    if (pass == 0) {
      ASSERT_EQ(kReplicateImageKernels.rect(11, 26, 60, 70, k.pc), 0);
    } else {
      for (int32_t y = 60; y <= 70; ++y) ASSERT_EQ(kReplicateImageKernels.span(11, 26, y, k.pc), 0);
    }
    (pass ? rows : block) = Paint(k.e);
  }
  EXPECT_EQ(block.images, 2);
  EXPECT_EQ(block.px, rows.px);
  for (int32_t y = 60; y <= 70; ++y)
    for (int32_t x = 11; x <= 26; ++x) EXPECT_EQ(block.At(x, y), s.Value((x - 10) / 3, (y - 50) / 3)) << x << "," << y;
  std::free(s.data);
}


// ------------------------------------------------------------- turned masks

struct MaskPage {
  std::vector<int> px;  // 0 or 1
  std::vector<int> rows;
  int coded = 0;
  int At(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * 40 + x]; }
};

// Bitmaps of a 40 x 40 page with bands of `band` rows.
MaskPage PaintMasks(ImmdEngine* e, int32_t band) {
  MaskPage p;
  p.px.assign(40 * 40, 0);
  for (int32_t b = 0; b < e->bands->recordCount; ++b) {
    const immd::CBandRecord* r = e->bands->GetRecord(b);
    if (!r->list) continue;
    r->list->ForEach([&](CBandCommand* c) {
      auto* bm = dynamic_cast<CBitmapCommand*>(c);
      if (!bm) return;
      p.rows.push_back(bm->rows);
      const int32_t B = (bm->width + 7) / 8;
      std::vector<uint8_t> bits(bm->data, bm->data + (bm->coded ? 0 : B * bm->rows));
      if (bm->coded) {
        ++p.coded;
        bits.assign(static_cast<size_t>(B) * bm->rows, 0);
        ASSERT_EQ(decodeBitRunImage(bm->width, bm->rows, bm->data + 4, CodedLength(bm->data) - 4, bits.data()),
                  DecodeResult::ok);
      }
      for (int32_t j = 0; j < bm->rows; ++j)
        for (int32_t i = 0; i < bm->width; ++i)
          if ((bits[static_cast<size_t>(j) * B + i / 8] >> (7 - i % 8)) & 1)
            p.px[static_cast<size_t>(b * band + bm->row + j) * 40 + bm->x + i] = 1;
    });
  }
  return p;
}

TEST(TurnedMasks, ThirteenByElevenUnderTheThreeTurnsBlocksAndRows) {
  Img m(13, 11, 1);
  for (int32_t r = 0; r < 11; ++r)
    for (int32_t c = 0; c < 13; ++c) m.Set(c, r, r < 3 || c == 12 || c == r);  // long runs: codes small
  auto bit = [&](int32_t c, int32_t r) { return (m.data[r * m.rb + c / 8] >> (7 - c % 8)) & 1; };
  struct Case {
    const immd::SpanSinks* k;
    int32_t t[6];
    int32_t w, h;  // device block
    int32_t (*col)(int32_t, int32_t);
    int32_t (*row)(int32_t, int32_t);
  } cases[] = {
      {&kMaskTurnLeftKernels, {0, kOne, -kOne, 0, 16 * 12, 0}, 11, 13,
       [](int32_t, int32_t y) { return 12 - y; }, [](int32_t x, int32_t) { return x; }},
      {&kMaskHalfTurnKernels, {-kOne, 0, 0, -kOne, 16 * 12, 16 * 10}, 13, 11,
       [](int32_t x, int32_t) { return 12 - x; }, [](int32_t, int32_t y) { return 10 - y; }},
      {&kMaskTurnRightKernels, {0, -kOne, kOne, 0, 0, 16 * 10}, 11, 13,
       [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return 10 - x; }},
  };
  for (const Case& k : cases) {
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(testing::Message() << "turn " << (&k - cases) << " pass " << pass);
      ImmdInitInfo info{&NullHost, nullptr, 0, IMMD_OPT_SELECT_SPACE, 600};
      ImmdPageGeometry g{39, 39, 4};
      ImmdEngine* e = StreamInit(&info, &g);
      ASSERT_EQ(StreamNewPage(pass == 2 ? 0 : 9, e), 0);
      ImmdPaintContext* pc = &e->page->ctx;
      pc->createLists = 1;
      pc->image = m.Rec();
      std::copy(k.t, k.t + 6, pc->imageTransform);
      if (pass == 1) {
        // Row by row: the same pixels.
        for (int32_t y = 0; y < k.h; ++y) ASSERT_EQ(k.k->span(0, k.w - 1, y, pc), 0);
      } else {
        ASSERT_EQ(k.k->rect(0, k.w - 1, 0, k.h - 1, pc), 0);
      }
      const MaskPage p = PaintMasks(e, 4);
      if (pass != 1) {
        // One Bitmap a band: 4, 4, 4 and the rest.
        std::vector<int> want(static_cast<size_t>(k.h / 4), 4);
        if (k.h % 4) want.push_back(k.h % 4);
        EXPECT_EQ(p.rows, want);
      }
      if (pass != 2) { EXPECT_EQ(p.coded, 0); }
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
          const int want = x < k.w && y < k.h ? bit(k.col(x, y), k.row(x, y)) : 0;
          ASSERT_EQ(p.At(x, y), want) << x << "," << y;
        }
      StreamEnd(e);
    }
  }
  // Coded only by the block kernels, on page kind 0 with option 0x2: a
  // 32 x 32 mask of long runs turned left in bands of 32 rows.
  {
    Img big(32, 32, 1);
    std::memset(big.data, 0, static_cast<size_t>(big.rb) * big.h);
    for (int32_t c = 0; c < 32; ++c) big.Set(c, 5, 1);
    struct C {
      uint16_t kind;
      uint32_t options;
      bool rows;
      bool coded;
    } runs[] = {{0, IMMD_OPT_SELECT_SPACE, false, true}, {0, 0, false, false}, {9, IMMD_OPT_SELECT_SPACE, false, false},
                {0, IMMD_OPT_SELECT_SPACE, true, false}};
    for (const C& r : runs) {
      ImmdInitInfo info{&NullHost, nullptr, 0, r.options, 600};
      ImmdPageGeometry g{39, 39, 32};
      ImmdEngine* e = StreamInit(&info, &g);
      ASSERT_EQ(StreamNewPage(r.kind, e), 0);
      ImmdPaintContext* pc = &e->page->ctx;
      pc->createLists = 1;
      pc->image = big.Rec();
      const int32_t t[6] = {0, kOne, -kOne, 0, 16 * 31, 0};
      std::copy(t, t + 6, pc->imageTransform);
      if (r.rows) {
        for (int32_t y = 0; y < 32; ++y) ASSERT_EQ(kMaskTurnLeftKernels.span(0, 31, y, pc), 0);
      } else {
        ASSERT_EQ(kMaskTurnLeftKernels.rect(0, 31, 0, 31, pc), 0);
      }
      const MaskPage p = PaintMasks(e, 32);
      EXPECT_EQ(p.coded > 0, r.coded) << r.kind << " " << r.options << " " << r.rows;
      for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(p.At(x, y), x == 5 ? 1 : 0) << x << "," << y;
      StreamEnd(e);
    }
    std::free(big.data);
  }
  // Sub-rectangles whose source columns start off a byte: block and rows
  // give the same pixels.
  for (const Case& k : cases)
    for (int32_t x0 : {1, 3, 5})
      for (int32_t y0 : {2, 3}) {
        MaskPage got[2];
        for (int pass = 0; pass < 2; ++pass) {
          ImmdInitInfo info{&NullHost, nullptr, 0, 0, 600};
          ImmdPageGeometry g{39, 39, 4};
          ImmdEngine* e = StreamInit(&info, &g);
          ASSERT_EQ(StreamNewPage(9, e), 0);
          ImmdPaintContext* pc = &e->page->ctx;
          pc->createLists = 1;
          pc->image = m.Rec();
          std::copy(k.t, k.t + 6, pc->imageTransform);
          if (pass) {
            for (int32_t y = y0; y < k.h - 1; ++y) ASSERT_EQ(k.k->span(x0, k.w - 2, y, pc), 0);
          } else {
            ASSERT_EQ(k.k->rect(x0, k.w - 2, y0, k.h - 2, pc), 0);
          }
          got[pass] = PaintMasks(e, 4);
          StreamEnd(e);
        }
        EXPECT_EQ(got[0].px, got[1].px) << x0 << "," << y0;
        int n = 0;
        for (int v : got[0].px) n += v;
        EXPECT_GT(n, 3);
      }
  std::free(m.data);
}

// --------------------------------------------------------- allocation failures

TEST(ImageKernelPlacement, AllocationFailuresGiveNoMemoryOrACompletePage) {
  bool reached = false;
  for (int64_t budget = 0; budget < 600 && !reached; ++budget) {
    ImmdEngine* e = Make(IMMD_OPT_TRIAL_COMPRESSION, 160, 200, budget);
    if (!e) continue;
    ImmdStatus st = NewPage(e, 0, 0, 254);
    Img a(12, 70, 24), b(9, 7, 24, 4), c(5, 5, 254);
    ImmdImageRecord ra = a.Rec(), rb = b.Rec(), rc = c.Rec();
    if (st == 0) st = StreamPutImage(&ra, 30, 0, 12, 70, e);  // in place
    if (st == 0) st = StreamPutImage(&rb, 5, 5, 20, 13, e);   // sampled
    if (st == 0) st = SetMatrix(e, 0, 1, -1, 0, 150, 80);
    if (st == 0) st = StreamPutImage(&rc, 0, 0, 10, 15, e);   // replicated
    ASSERT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << st;
    const bool complete = st == 0;
    for (ImmdImageRecord* r : {&ra, &rb, &rc})
      if (r->data) std::free(r->data);
    if (e->page) StreamClosePage(e);
    StreamEnd(e);
    reached = complete;
  }
  EXPECT_TRUE(reached);
}

}  // namespace
