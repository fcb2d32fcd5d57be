// Random painting on every page kind and a few page geometries: polygons,
// rectangles, clipped shapes and strokes reach every column and row of the
// band bitmaps, and every band the host receives keeps its box inside the
// bitmap. Run under the address sanitizer this catches any paint past a row
// or past the end of a bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/host/band_renderer.h"

namespace {

struct Geometry {
  int32_t width, height, band;
};

struct Host {
  int32_t width = 0;  // page width
  int bands = 0;
  int badBoxes = 0;
};

int32_t Receive(uint16_t kind, uint16_t, void* bits, uint32_t bytes, void* user, int32_t* box) {
  auto* host = static_cast<Host*>(user);
  ++host->bands;
  if (!bits || bytes == 0) ++host->badBoxes;
  if (kind == IMMD_BAND_BOXED && box) {
    // A boxed band's box is in pixels of a bitmap one column narrower than the page.
    if (box[0] < 0 || box[2] > host->width - 2 || box[0] > box[2] || box[1] < 0 || box[1] > box[3]) ++host->badBoxes;
  }
  return 0;
}

class Shapes {
 public:
  Shapes(ImmdEngine* e, const Geometry& g, uint32_t seed) : e_(e), g_(g), rng_(seed) {}

  int32_t X() { return Pick(-g_.width / 4, g_.width + g_.width / 4); }
  int32_t Y() { return Pick(-g_.height / 4, g_.height + g_.height / 4); }
  int32_t Pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }

  // One random drawing operation; statuses other than success are allowed
  // (degenerate input), crashes and stray writes are not.
  void Step() {
    const uint32_t colour = static_cast<uint32_t>(Pick(0, 0xFFFFFF));
    immd::IMMDSetColor(&colour, 0, e_);
    static const uint16_t rops[] = {0xF0, 0xF0, 0x5A, 0xCC, 0x0F, 0xA0};
    immd::IMMDSetLogicalFunc(rops[Pick(0, 5)], e_);
    switch (Pick(0, 8)) {
      case 0: {  // a rectangle, often touching or crossing the page's edges
        const int32_t x = Pick(0, 3) == 0 ? g_.width - Pick(1, 3) : X();
        const int32_t y = Pick(0, 3) == 0 ? g_.height - Pick(1, 3) : Y();
        immd::IMMDRectPath(x, y, Pick(1, g_.width), Pick(1, g_.height), e_);
        immd::IMMDFill(static_cast<uint16_t>(Pick(0, 1)), e_);
        break;
      }
      case 1: {  // a rectangle ending exactly at the last column or row
        const int32_t x = Pick(0, g_.width - 1), y = Pick(0, g_.height - 1);
        immd::IMMDRectPath(x, y, g_.width - x, g_.height - y, e_);
        immd::IMMDFill(0, e_);
        break;
      }
      case 2: {  // a polygon
        Polygon(Pick(3, 8));
        immd::IMMDFill(static_cast<uint16_t>(Pick(0, 1)), e_);
        break;
      }
      case 3: {  // a shape under a clip
        immd::IMMDPushClip(e_);
        if (Pick(0, 1)) {
          immd::IMMDRectPath(X(), Y(), Pick(1, g_.width), Pick(1, g_.height), e_);
        } else {
          Polygon(Pick(3, 6));
        }
        immd::IMMDClip(static_cast<uint16_t>(Pick(0, 1)), static_cast<uint16_t>(Pick(0, 1)), e_);
        if (Pick(0, 1)) {
          immd::IMMDRectPath(X(), Y(), Pick(1, g_.width), Pick(1, g_.height), e_);
          immd::IMMDFill(0, e_);
        } else {
          Polygon(Pick(3, 6));
          Pen();
          immd::IMMDStroke(e_);
        }
        immd::IMMDPopClip(e_);
        break;
      }
      case 4: {  // a stroked polyline
        Polygon(Pick(2, 6));
        Pen();
        immd::IMMDStroke(e_);
        break;
      }
      case 5: {  // a whole-page rectangle, and one along the last column
        immd::IMMDRectPath(0, 0, g_.width, g_.height, e_);
        immd::IMMDFill(0, e_);
        immd::IMMDRectPath(g_.width - 1, 0, 1, g_.height, e_);
        immd::IMMDFill(0, e_);
        break;
      }
      case 6: {  // a stroke along the right and bottom edges
        const int32_t pts[] = {g_.width - 1, g_.height - 1, 0, g_.height - 1};
        immd::IMMDMoveTo(g_.width - 1, 0, e_);
        immd::IMMDLinesTo(pts, 2, e_);
        Pen();
        immd::IMMDStroke(e_);
        break;
      }
      case 7: {  // scan lines reaching the last column, and dots
        const int32_t pairs[] = {Pick(0, g_.width - 1), g_.width - 1, X(), X()};
        immd::IMMDScanLines(pairs, Pick(0, g_.height - 1), 2, e_);
        immd::IMMDFill(0, e_);
        immd::IMMDDotPaint(g_.width - 1, Pick(0, g_.height - 1), e_);
        immd::IMMDDotPaint(X(), Y(), e_);
        break;
      }
      default: {  // a tall shape with sloped sides, over many bands
        const int32_t x0 = Pick(0, g_.width / 2), x1 = Pick(g_.width / 2, g_.width + 4);
        const int32_t pts[] = {x1, -3, x1 + Pick(-3, 3), g_.height + 3, x0 + Pick(-3, 3), g_.height + 3};
        immd::IMMDMoveTo(x0, -3, e_);
        immd::IMMDLinesTo(pts, 3, e_);
        immd::IMMDFill(static_cast<uint16_t>(Pick(0, 1)), e_);
        break;
      }
    }
  }

 private:
  void Polygon(int n) {
    immd::IMMDMoveTo(X(), Y(), e_);
    std::vector<int32_t> pts;
    for (int i = 1; i < n; ++i) {
      pts.push_back(X());
      pts.push_back(Y());
    }
    immd::IMMDLinesTo(pts.data(), static_cast<uint32_t>(n - 1), e_);
    if (Pick(0, 1)) immd::IMMDClosePath(e_);
  }
  void Pen() {
    immd::IMMDSetLineWidth(Pick(0, 12), e_);
    immd::IMMDSetLineCap(static_cast<uint16_t>(Pick(0, 2)), e_);
    immd::IMMDSetLineJoin(static_cast<uint16_t>(Pick(0, 2)), e_);
    immd::IMMDSetMiterLimit(Pick(1, 12), e_);
    if (Pick(0, 2) == 0) {
      const int32_t dash[] = {Pick(1, 9), Pick(1, 9)};
      immd::IMMDSetLineDash(dash, 2, static_cast<uint32_t>(Pick(0, 5)), e_);
    } else {
      immd::IMMDSetLineDash(nullptr, 0, 0, e_);
    }
  }

  ImmdEngine* e_;
  Geometry g_;
  std::mt19937 rng_;
};

// Draws `steps` shapes on a page of `kind`, stepping through the bands for
// the kinds that paint band by band.
void PaintPage(const Geometry& g, uint16_t kind, uint32_t seed, int steps, uint32_t options) {
  Host host;
  host.width = g.width;
  ImmdInitInfo info{};
  info.callback = Receive;
  info.userData = &host;
  info.optionFlags = options;
  const ImmdPageGeometry geo{g.width - 1, g.height - 1, g.band};
  ImmdEngine* e = immd::CreateEngine(&info, &geo, &zvband::kBandKernels);
  ASSERT_NE(e, nullptr);
  Shapes shapes(e, g, seed);
  // Sometimes a mirrored page; the first matrix fixes the page's orientation.
  const bool mirror = shapes.Pick(0, 3) == 0;
  ASSERT_EQ(immd::IMMDNewPage(static_cast<uint16_t>(kind | (mirror ? 0x8000 : 0)), e), 0);
  const int32_t W = g.width - 1, H = g.height - 1;
  const int32_t matrices[][6] = {{1, 0, 0, 1, 0, 0},  {-1, 0, 0, 1, W, 0}, {1, 0, 0, -1, 0, H}, {-1, 0, 0, -1, W, H},
                                 {0, 1, 1, 0, 0, 0},  {0, -1, 1, 0, 0, H}, {0, 1, -1, 0, W, 0}, {0, -1, -1, 0, W, H},
                                 {2, 0, 0, 2, -3, 1}, {1, 1, -1, 1, W / 2, 0}};
  const int mi = shapes.Pick(0, 9);
  ASSERT_EQ(immd::IMMDSetMatrix(matrices[mi], e), 0);
  ASSERT_EQ(immd::IMMDColorAttribute(0, 0, 0, e), 0);
  if (options & IMMD_OPT_SELECT_SPACE) { ASSERT_EQ(immd::IMMDSelectSpace(1, e), 0); }
  if (shapes.Pick(0, 3) == 0) immd::IMMDSetScale(static_cast<float>(shapes.Pick(1, 8)) * 0.5f, e);
  const int bandCount = (g.height + g.band - 1) / g.band;
  if (immd::WholePageWindowKind(kind)) {
    for (int i = 0; i < steps; ++i) shapes.Step();
  } else {
    for (int i = 0; i < steps / 4; ++i) shapes.Step();  // before the first band: nothing shows
    for (int done = 0; done < bandCount;) {
      const int16_t n = static_cast<int16_t>(shapes.Pick(1, 2));
      // Sometimes a graphics state (with its clip) saved before a band step
      // and restored after a few shapes of the next band.
      const bool saved = shapes.Pick(0, 2) == 0 && immd::IMMDPushGState(e) == IMMD_OK;
      ASSERT_EQ(immd::IMMDNextBand(n, e), 0);
      done += n;
      for (int i = 0; i < steps / 2; ++i) {
        if (saved && i == steps / 4) immd::IMMDPopGState(e);
        shapes.Step();
      }
    }
  }
  EXPECT_EQ(immd::IMMDClosePage(e), 0) << "kind " << kind;
  EXPECT_EQ(host.badBoxes, 0) << "kind " << kind << " width " << g.width;
  immd::IMMDEnd(e);
}

TEST(ImmdBandStress, EveryPageKindKeepsPaintInsideTheBandBitmaps) {
  // Odd and even widths (the bitmap rows of narrow kinds are padded to an
  // even pixel count only for odd page widths), short last bands, and one
  // realistic page at 150 dpi.
  const Geometry geometries[] = {{37, 50, 8}, {64, 33, 16}, {101, 70, 32}, {2, 3, 2}, {45, 300, 64}, {1240, 1754, 128}};
  uint32_t seed = 1;
  for (const Geometry& g : geometries) {
    const bool big = g.width > 1000;
    for (uint16_t kind = 0; kind <= 9; ++kind) {
      for (uint32_t options : {0u, IMMD_OPT_COMPACT_FORMS | IMMD_OPT_RECTSET_SPANS, IMMD_OPT_MONO_BANDS,
                               IMMD_OPT_SELECT_SPACE | IMMD_OPT_COMPACT_FORMS,
                               IMMD_OPT_SHORT_RECTANGLE | IMMD_OPT_KIND_BY_CONTENT | IMMD_OPT_RUN_TAGS}) {
        SCOPED_TRACE(testing::Message() << "page " << g.width << "x" << g.height << " band " << g.band << " kind "
                                        << kind << " options " << options << " seed " << seed);
        PaintPage(g, kind, seed++, big ? 8 : 24, options);
      }
    }
  }
}

}  // namespace
