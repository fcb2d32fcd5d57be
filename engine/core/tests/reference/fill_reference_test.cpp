// Fills against an independent non-antialiased renderer: every shape is drawn
// by the engine (through the IMMD calls) and by cairo with CAIRO_ANTIALIAS_NONE
// and the same geometry, and the covered pixels must agree.
//
// Sample points: the engine samples pixel (i, r) at (i, r), cairo at
// (i + 0.5, r + 0.5); cairo's geometry is moved by half a pixel so that both
// sample the same points. The two differ where a sample point lies exactly on
// (or within the 1/16-pixel rounding of) an edge: there the engine's rule
// (left and top edges in, right and bottom out, turned with the page) and
// cairo's tie rule may disagree. Those pixels are found with cairo itself (a
// 0.25-pixel stroke of the same outlines, sampled at the same points) and
// only they are allowed to differ; every other pixel must match.
//
// Curves: the engine flattens curves and arcs to within one pixel (arc chords
// per quarter from its table at a flatness of one pixel, cubics split until
// they are within one pixel of their chord), cairo to a tenth of a pixel. For
// curved outlines the band of pixels allowed to differ is therefore the
// flatness on either side of the true curve (a 2.25-pixel stroke); inside and
// outside of it every pixel must still match.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/host/band_renderer.h"

namespace {

constexpr int W = 400, H = 300, B = 64;

struct Result {
  std::vector<uint8_t> mask;  // 1 where painted
};

int32_t Collect(uint16_t kind, uint16_t band, void* bits, uint32_t, void* user, int32_t*) {
  auto* page = static_cast<std::vector<uint32_t>*>(user);
  if (kind != IMMD_BAND_32) return IMMD_HOST_FAILURE;
  const int rowWords = W;
  const auto* px = static_cast<const uint32_t*>(bits);
  for (int r = 0; r < B && band * B + r < H; ++r)
    std::memcpy(&(*page)[static_cast<size_t>(band * B + r) * W], px + static_cast<size_t>(r) * rowWords, 4u * W);
  return 0;
}

// One shape: what the engine does and what cairo does, on the same geometry.
struct Shape {
  std::string name;
  int32_t matrix[6];
  float scale;
  std::function<void(ImmdEngine*)> engine;  // path, clip and fill calls
  std::function<void(cairo_t*)> outline;     // every outline involved, for the tie band
  std::function<void(cairo_t*)> reference;   // clip and fill
  double tieWidth = 0.25;                    // width of the band where the two may differ
};

std::vector<uint8_t> RenderEngine(const Shape& s) {
  std::vector<uint32_t> page(static_cast<size_t>(W) * H, 0x00FFFFFF);
  ImmdInitInfo info{};
  info.callback = Collect;
  info.userData = &page;
  ImmdPageGeometry g{W - 1, H - 1, B};
  ImmdEngine* e = immd::CreateEngine(&info, &g, &zvband::kBandKernels);
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(immd::IMMDColorAttribute(0, 0, 0, e), 0);
  EXPECT_EQ(immd::IMMDNewPage(9, e), 0);
  EXPECT_EQ(immd::IMMDSetMatrix(s.matrix, e), 0);
  if (s.scale != 1.0f) {
    EXPECT_EQ(immd::IMMDSetScale(s.scale, e), 0);
  }
  const uint32_t black = 0;
  EXPECT_EQ(immd::IMMDSetColor(&black, 0, e), 0);
  EXPECT_EQ(immd::IMMDSetLogicalFunc(0xF0, e), 0);
  s.engine(e);
  EXPECT_EQ(immd::IMMDClosePage(e), 0);
  immd::IMMDEnd(e);
  std::vector<uint8_t> mask(page.size());
  for (size_t i = 0; i < page.size(); ++i) mask[i] = (page[i] & 0xFFFFFF) != 0xFFFFFF;
  return mask;
}

cairo_matrix_t CairoMatrix(const Shape& s) {
  cairo_matrix_t m;
  const double f = s.scale;
  // Device x' = a x + c y + tx, y' = b x + d y + ty, then half a pixel.
  cairo_matrix_init(&m, s.matrix[0] * f, s.matrix[1] * f, s.matrix[2] * f, s.matrix[3] * f, s.matrix[4] + 0.5,
                    s.matrix[5] + 0.5);
  return m;
}

std::vector<uint8_t> RenderCairo(const Shape& s, bool tieBand) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_matrix_t m = CairoMatrix(s);
  cairo_set_matrix(cr, &m);
  if (tieBand) {
    s.outline(cr);
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, s.tieWidth);
    cairo_stroke(cr);
  } else {
    s.reference(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surf);
  std::vector<uint8_t> mask(static_cast<size_t>(W) * H);
  const unsigned char* data = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) mask[static_cast<size_t>(y) * W + x] = data[y * stride + x] != 0;
  cairo_surface_destroy(surf);
  return mask;
}

void Compare(const Shape& s) {
  const std::vector<uint8_t> ours = RenderEngine(s);
  const std::vector<uint8_t> ref = RenderCairo(s, false);
  const std::vector<uint8_t> ties = RenderCairo(s, true);
  size_t painted = 0, outside = 0, atTies = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    painted += ref[i];
    if (ours[i] == ref[i]) continue;
    if (ties[i]) {
      ++atTies;
    } else {
      ++outside;
      if (outside <= 5)
        ADD_FAILURE() << s.name << ": pixel (" << i % W << ", " << i / W << ") engine " << int(ours[i])
                      << " cairo " << int(ref[i]);
    }
  }
  EXPECT_EQ(outside, 0u) << s.name;
  EXPECT_GT(painted, 100u) << s.name << ": the shape must cover something";
  // Ties are a thin band along the outlines only.
  EXPECT_LT(atTies, painted / 10 + 10) << s.name;
}

// --- shape helpers: the same polygon for both sides.

void EnginePolygon(ImmdEngine* e, const std::vector<int32_t>& pts) {
  EXPECT_EQ(immd::IMMDMoveTo(pts[0], pts[1], e), 0);
  EXPECT_EQ(immd::IMMDLinesTo(pts.data() + 2, static_cast<uint32_t>(pts.size() / 2 - 1), e), 0);
  EXPECT_EQ(immd::IMMDClosePath(e), 0);
}
void CairoPolygon(cairo_t* cr, const std::vector<int32_t>& pts) {
  cairo_move_to(cr, pts[0], pts[1]);
  for (size_t i = 2; i < pts.size(); i += 2) cairo_line_to(cr, pts[i], pts[i + 1]);
  cairo_close_path(cr);
}

std::vector<int32_t> Star(int cx, int cy, int r, int points, int step) {
  std::vector<int32_t> v;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * (i * step % points) / points - M_PI / 2;
    v.push_back(static_cast<int32_t>(std::lround(cx + r * std::cos(a))));
    v.push_back(static_cast<int32_t>(std::lround(cy + r * std::sin(a))));
  }
  return v;
}

std::vector<int32_t> Square(int x0, int y0, int x1, int y1, bool reverse) {
  return reverse ? std::vector<int32_t>{x0, y0, x0, y1, x1, y1, x1, y0}
                 : std::vector<int32_t>{x0, y0, x1, y0, x1, y1, x0, y1};
}

Shape PolygonShape(const std::string& name, std::vector<std::vector<int32_t>> polys, int rule, const int32_t m[6],
                   float scale) {
  Shape s{name, {m[0], m[1], m[2], m[3], m[4], m[5]}, scale, {}, {}, {}};
  s.engine = [polys, rule](ImmdEngine* e) {
    for (const auto& p : polys) EnginePolygon(e, p);
    EXPECT_EQ(immd::IMMDFill(static_cast<uint16_t>(rule), e), 0);
  };
  s.outline = [polys](cairo_t* cr) {
    for (const auto& p : polys) CairoPolygon(cr, p);
  };
  s.reference = [polys, rule](cairo_t* cr) {
    for (const auto& p : polys) CairoPolygon(cr, p);
    cairo_set_fill_rule(cr, rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  };
  return s;
}

// Device coordinates of the shapes are user coordinates times 0.3 plus the
// translation: vertices fall between sample points, not on them.
const int32_t kIdentity[6] = {1, 0, 0, 1, 3, 2};
const int32_t kHalfTurn[6] = {-1, 0, 0, -1, 397, 296};
const int32_t kQuarter[6] = {0, 1, -1, 0, 396, 4};
const int32_t kThreeQuarters[6] = {0, -1, 1, 0, 3, 380};

TEST(FillReference, PolygonsUnderBothRules) {
  for (int rule = 0; rule < 2; ++rule) {
    const std::string r = rule ? " non-zero" : " even-odd";
    Compare(PolygonShape("star" + r, {Star(600, 450, 420, 5, 2)}, rule, kIdentity, 0.3f));
    Compare(PolygonShape("seven-point star" + r, {Star(650, 480, 400, 7, 3)}, rule, kIdentity, 0.3f));
    Compare(PolygonShape("concentric same direction" + r,
                         {Square(100, 100, 1100, 900, false), Square(300, 300, 900, 700, false)}, rule, kIdentity,
                         0.3f));
    Compare(PolygonShape("concentric opposite directions" + r,
                         {Square(100, 100, 1100, 900, false), Square(300, 300, 900, 700, true)}, rule, kIdentity,
                         0.3f));
    Compare(PolygonShape("overlapping" + r,
                         {Star(500, 500, 350, 6, 1), Square(520, 380, 1200, 800, false), Star(900, 400, 300, 3, 1)},
                         rule, kIdentity, 0.3f));
    Compare(PolygonShape("bow-tie" + r, {{100, 100, 1200, 900, 1200, 100, 100, 900}}, rule, kIdentity, 0.3f));
  }
}

TEST(FillReference, Orientations) {
  // The four unit rotations give the four pixel-inclusion rules.
  for (const int32_t* m : {kIdentity, kHalfTurn, kQuarter, kThreeQuarters}) {
    const std::string o = m == kIdentity    ? " upright"
                          : m == kHalfTurn  ? " half turn"
                          : m == kQuarter   ? " quarter turn"
                                            : " three-quarter turn";
    Compare(PolygonShape("star" + o, {Star(500, 450, 380, 5, 2)}, 1, m, 0.3f));
    Compare(PolygonShape("slanted quad" + o, {{137, 91, 871, 240, 700, 913, 91, 600}}, 0, m, 0.3f));
    Compare(PolygonShape("bow-tie" + o, {{100, 100, 1000, 800, 1000, 100, 100, 800}}, 1, m, 0.3f));
    Compare(PolygonShape("concentric" + o, {Square(100, 100, 900, 800, false), Square(300, 300, 700, 600, false)}, 0, m,
                         0.3f));
  }
}

Shape ArcShape(const std::string& name, int kind, ImmdArcSpec a, const int32_t m[6], float scale) {
  Shape s{name, {m[0], m[1], m[2], m[3], m[4], m[5]}, scale, {}, {}, {}};
  auto cairoPath = [a, kind](cairo_t* cr) {
    const double cx = (a.left + a.right) / 2.0, cy = (a.top + a.bottom) / 2.0;
    const double rx = (a.right - a.left) / 2.0, ry = (a.bottom - a.top) / 2.0;
    auto angle = [&](double px, double py) { return std::atan2((py - cy) / ry, (px - cx) / rx); };
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (kind == 0) {
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    } else {
      cairo_arc_negative(cr, 0, 0, 1, angle(a.startX, a.startY), angle(a.endX, a.endY));
    }
    cairo_restore(cr);
    if (kind == 1) cairo_line_to(cr, cx, cy);
    cairo_close_path(cr);
  };
  s.engine = [a, kind](ImmdEngine* e) {
    if (kind == 0) {
      const int32_t box[4] = {a.left, a.top, a.right, a.bottom};
      EXPECT_EQ(immd::IMMDEllipsePath(box, e), 0);
    } else if (kind == 1) {
      EXPECT_EQ(immd::IMMDFanPath(&a, e), 0);
    } else {
      EXPECT_EQ(immd::IMMDBowPath(&a, e), 0);
    }
    EXPECT_EQ(immd::IMMDFill(0, e), 0);
  };
  s.outline = cairoPath;
  s.tieWidth = 2.25;
  s.reference = [cairoPath](cairo_t* cr) {
    cairoPath(cr);
    cairo_fill(cr);
  };
  return s;
}

TEST(FillReference, EllipsesPiesAndChords) {
  const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  // Circles and ellipses under the identity (arc pieces stepped by chords)
  // and under a scaled matrix (flattened cubics).
  Compare(ArcShape("circle", 0, {60, 40, 300, 280, 0, 0, 0, 0}, unit, 1.0f));
  Compare(ArcShape("ellipse", 0, {20, 60, 380, 240, 0, 0, 0, 0}, unit, 1.0f));
  Compare(ArcShape("scaled ellipse", 0, {100, 100, 1200, 900, 0, 0, 0, 0}, kIdentity, 0.3f));
  Compare(ArcShape("pie", 1, {100, 100, 1200, 900, 1200, 300, 200, 100}, kIdentity, 0.3f));
  Compare(ArcShape("chord", 2, {100, 100, 1200, 900, 1100, 900, 100, 300}, kIdentity, 0.3f));
  Compare(ArcShape("half-turned pie", 1, {100, 100, 1200, 900, 1200, 500, 600, 100}, kHalfTurn, 0.3f));
}

// An open path of lines and an arc (IMMDArcTo, towards decreasing angles),
// closed by the fill.
Shape ArcPathShape(const std::string& name, std::vector<int32_t> lead, ImmdArcSpec a, const int32_t m[6],
                   float scale) {
  Shape s{name, {m[0], m[1], m[2], m[3], m[4], m[5]}, scale, {}, {}, {}};
  auto cairoPath = [lead, a](cairo_t* cr) {
    const double cx = (a.left + a.right) / 2.0, cy = (a.top + a.bottom) / 2.0;
    const double rx = (a.right - a.left) / 2.0, ry = (a.bottom - a.top) / 2.0;
    auto angle = [&](double px, double py) { return std::atan2((py - cy) / ry, (px - cx) / rx); };
    cairo_move_to(cr, lead[0], lead[1]);
    for (size_t i = 2; i < lead.size(); i += 2) cairo_line_to(cr, lead[i], lead[i + 1]);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc_negative(cr, 0, 0, 1, angle(a.startX, a.startY), angle(a.endX, a.endY));
    cairo_restore(cr);
    cairo_close_path(cr);
  };
  s.engine = [lead, a](ImmdEngine* e) {
    EXPECT_EQ(immd::IMMDMoveTo(lead[0], lead[1], e), 0);
    if (lead.size() > 2) {
      EXPECT_EQ(immd::IMMDLinesTo(lead.data() + 2, static_cast<uint32_t>(lead.size() / 2 - 1), e), 0);
    }
    EXPECT_EQ(immd::IMMDArcTo(&a, e), 0);
    EXPECT_EQ(immd::IMMDFill(1, e), 0);
  };
  s.outline = cairoPath;
  s.tieWidth = 2.25;
  s.reference = [cairoPath](cairo_t* cr) {
    cairoPath(cr);
    cairo_fill(cr);
  };
  return s;
}

Shape RoundRectShape(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry,
                     const int32_t m[6], float scale) {
  Shape s{name, {m[0], m[1], m[2], m[3], m[4], m[5]}, scale, {}, {}, {}};
  auto cairoPath = [=](cairo_t* cr) {
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
      cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    corner(x + w - rx, y + ry, -M_PI / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, M_PI / 2);
    corner(x + rx, y + ry, M_PI);
    cairo_close_path(cr);
  };
  s.engine = [=](ImmdEngine* e) {
    EXPECT_EQ(immd::IMMDRoundRectPath(x, y, w, h, rx, ry, e), 0);
    EXPECT_EQ(immd::IMMDFill(0, e), 0);
  };
  s.outline = cairoPath;
  s.tieWidth = 2.25;
  s.reference = [cairoPath](cairo_t* cr) {
    cairoPath(cr);
    cairo_fill(cr);
  };
  return s;
}

TEST(FillReference, ArcPathsAndRoundedRectangles) {
  const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  // Under the identity the arc pieces are stepped as chords; under a scale
  // they are flattened cubics.
  Compare(ArcPathShape("lines and a three-quarter arc", {40, 260, 40, 130}, {60, 20, 300, 260, 180, 20, 300, 140},
                       unit, 1.0f));
  Compare(ArcPathShape("scaled lines and an elliptical arc", {150, 850, 150, 400},
                       {150, 100, 1250, 900, 700, 100, 1250, 500}, kIdentity, 0.3f));
  Compare(ArcPathShape("quarter-turned arc", {150, 850, 150, 400}, {150, 100, 1150, 900, 650, 100, 1150, 500}, kQuarter,
                       0.3f));
  Compare(RoundRectShape("rounded rectangle", 30, 20, 320, 240, 60, 40, unit, 1.0f));
  Compare(RoundRectShape("scaled rounded rectangle", 100, 100, 1100, 800, 250, 250, kIdentity, 0.3f));
  Compare(ArcShape("half-turned ellipse", 0, {100, 100, 1200, 900, 0, 0, 0, 0}, kHalfTurn, 0.3f));
  const int32_t quarterUnit[6] = {0, 1, -1, 0, 390, 10};
  Compare(ArcShape("quarter-turned circle", 0, {20, 40, 260, 280, 0, 0, 0, 0}, quarterUnit, 1.0f));
}

// A polygon clip (none when clipPoly is empty), optionally intersected with
// the rectangle (200, 150, 800, 500), then a polygon filled under it.
Shape ClippedShape(const std::string& name, std::vector<int32_t> clipPoly, int clipRule, bool rectClip,
                   std::vector<int32_t> poly, const int32_t m[6], float scale) {
  Shape s{name, {m[0], m[1], m[2], m[3], m[4], m[5]}, scale, {}, {}, {}};
  s.engine = [=](ImmdEngine* e) {
    if (!clipPoly.empty()) {
      EnginePolygon(e, clipPoly);
      EXPECT_EQ(immd::IMMDClip(static_cast<uint16_t>(clipRule), 0, e), 0);
    }
    if (rectClip) {
      EXPECT_EQ(immd::IMMDRectPath(200, 150, 800, 500, e), 0);
      EXPECT_EQ(immd::IMMDClip(0, clipPoly.empty() ? 0 : 1, e), 0);
    }
    EnginePolygon(e, poly);
    EXPECT_EQ(immd::IMMDFill(1, e), 0);
  };
  s.outline = [=](cairo_t* cr) {
    if (!clipPoly.empty()) CairoPolygon(cr, clipPoly);
    if (rectClip) cairo_rectangle(cr, 200, 150, 800, 500);
    CairoPolygon(cr, poly);
  };
  s.reference = [=](cairo_t* cr) {
    if (!clipPoly.empty()) {
      CairoPolygon(cr, clipPoly);
      cairo_set_fill_rule(cr, clipRule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
    }
    if (rectClip) {
      cairo_rectangle(cr, 200, 150, 800, 500);
      cairo_clip(cr);
    }
    CairoPolygon(cr, poly);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  };
  return s;
}

TEST(FillReference, Clips) {
  Compare(ClippedShape("star clipped by a star", Star(600, 450, 430, 5, 2), 0, false,
                       Square(150, 120, 1150, 850, false), kIdentity, 0.3f));
  Compare(ClippedShape("quad clipped by a star and a rectangle", Star(600, 450, 430, 5, 2), 1, true,
                       {137, 91, 1171, 240, 900, 913, 91, 700}, kIdentity, 0.3f));
  Compare(ClippedShape("half-turned clip", Star(600, 450, 430, 7, 3), 0, false, Star(500, 500, 400, 5, 2),
                       kHalfTurn, 0.3f));
  for (const int32_t* m : {kIdentity, kHalfTurn, kQuarter, kThreeQuarters}) {
    const std::string o = m == kIdentity ? " upright" : (m == kHalfTurn ? " half turn" : " quarter turns");
    Compare(ClippedShape("star under a rectangle clip" + o, {}, 0, true, Star(600, 450, 430, 5, 2), m, 0.3f));
  }
  // Overlapping clip polygons under either rule, intersected with a rectangle.
  Compare(ClippedShape("bow-tie clip, even-odd", {100, 100, 1100, 850, 1100, 100, 100, 850}, 0, true,
                       Star(600, 450, 500, 7, 2), kIdentity, 0.3f));
  Compare(ClippedShape("seven-point star clip, non-zero", Star(620, 460, 440, 7, 3), 1, false,
                       {137, 91, 1171, 240, 900, 913, 91, 700}, kQuarter, 0.3f));
}

}  // namespace
