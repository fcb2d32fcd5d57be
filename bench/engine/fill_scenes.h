// The shape set of the fill benchmarks: scenes of filled shapes (stars,
// polygons, ellipses, pies and chords, clipped shapes and a typical page) on
// an A4 page at 600 dpi, described once and replayed by each side.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zvbench::fills {


// The engine's flatness in device pixels (its default graphics state).
constexpr double kFlatness = 1.0;
// Shapes are placed in pixels against kWidth and kHeight. kBand has no influence on the scenes; it
// sets the height of the bands the engine is asked for.
constexpr int kWidth = 4961, kHeight = 7016, kBand = 64;

// One drawing operation, described once and replayed by both sides.
struct Op {
  // The first four kinds paint with the operation's colour and rule. The last three change the
  // clip, which then applies to the operations after it, and the replays go on to the next
  // operation without filling.
  enum Kind { kPolygons, kEllipse, kPie, kChord, kClipPolygon, kClipRect, kClearClip } kind;
  // Each inner vector is one outline as x, y pairs, closed by the replay, and must hold at least
  // one point. Outlines of one operation are filled together, so the rule decides what happens
  // where they overlap.
  std::vector<std::vector<int32_t>> polys;  // kPolygons, kClipPolygon
  // An ellipse needs just the first four values: left, top, right, bottom. Pies and chords add two
  // points that give the directions in which the arc starts and ends.
  int32_t box[8];                           // ellipse box or arc spec; clip rectangle x, y, w, h
  // 0 is even-odd, anything else is nonzero winding; clip polygons use it as well.
  int rule;
  uint32_t color;  // 0x00BBGGRR
};

// Walks round the circle step corners at a time, so the edges cross: 5 points with step 2 visit
// corners 0, 2, 4, 1, 3. points and step must have no common factor, or corners repeat and others
// are left out.
inline std::vector<int32_t> Star(double cx, double cy, double r, int points, int step, double turn) {
  std::vector<int32_t> v;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * (i * step % points) / points + turn;
    v.push_back(static_cast<int32_t>(std::lround(cx + r * std::cos(a))));
    v.push_back(static_cast<int32_t>(std::lround(cy + r * std::sin(a))));
  }
  return v;
}

// reverse visits the same corners the other way round (n = 4 gives 4, 3, 2, 1, where 4 falls on
// corner 0). Under the winding rule a reversed outline inside another cancels it and leaves a
// hole, while one in the same direction stays filled.
inline std::vector<int32_t> Regular(double cx, double cy, double r, int n, double turn, bool reverse) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) {
    const int k = reverse ? n - i : i;
    const double a = 2 * M_PI * k / n + turn;
    v.push_back(static_cast<int32_t>(std::lround(cx + r * std::cos(a))));
    v.push_back(static_cast<int32_t>(std::lround(cy + r * std::sin(a))));
  }
  return v;
}

// The operations are in painting order: later ones cover earlier ones, and clips depend on their
// place in the list.
struct Scene {
  std::string name;
  std::vector<Op> ops;
};

// Shapes of every kind scattered over the page, sizes from a few pixels to a
// few inches.
inline std::vector<Scene> MakeScenes() {
  // One generator feeds all the scenes in turn, so an extra draw anywhere changes the shapes that
  // follow it, in later scenes too.
  std::mt19937 rng(7);
  // Dividing by 2 to the power 32 maps the 32-bit draw to 0 up to 1, which is then stretched to lo
  // up to hi.
  auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  // The OR keeps each channel at 16 or more: a draw of 0 becomes 0x101010.
  auto color = [&]() { return static_cast<uint32_t>(rng() & 0xFFFFFF) | 0x101010u; };
  std::vector<Scene> scenes;

  Scene stars{"stars and bow-ties", {}};
  for (int i = 0; i < 1500; ++i) {
    const double r = uni(8, 600), cx = uni(r, kWidth - r), cy = uni(r, kHeight - r);
    // Values in braces are evaluated from left to right, so the rule is drawn before the colour.
    Op op{Op::kPolygons, {}, {}, static_cast<int>(rng() & 1), color()};
    if (i % 5 == 4) {
      const double w = r, h = r * uni(0.4, 1.2);
      // The corners run along both diagonals, so the outline crosses itself at the centre and
      // leaves a left and a right triangle. As h can reach 1.2 r, the shape may stick out of the
      // page at the top or bottom.
      op.polys.push_back({static_cast<int32_t>(cx - w), static_cast<int32_t>(cy - h), static_cast<int32_t>(cx + w),
                          static_cast<int32_t>(cy + h), static_cast<int32_t>(cx + w), static_cast<int32_t>(cy - h),
                          static_cast<int32_t>(cx - w), static_cast<int32_t>(cy + h)});
    } else {
      // Gives 5, 7, 9 or 11 points; half of an odd number, rounded down, shares no factor with it,
      // as Star needs. The 5-point star winds twice round its centre, which is empty under
      // even-odd and filled under winding.
      const int points = 5 + 2 * static_cast<int>(rng() % 4);
      op.polys.push_back(Star(cx, cy, r, points, points / 2, uni(0, 6.28)));
    }
    stars.ops.push_back(op);
  }
  scenes.push_back(stars);

  Scene polygons{"concentric and overlapping polygons", {}};
  for (int i = 0; i < 800; ++i) {
    const double r = uni(20, 700), cx = uni(r, kWidth - r), cy = uni(r, kHeight - r);
    Op op{Op::kPolygons, {}, {}, static_cast<int>(rng() & 1), color()};
    const int n = 3 + static_cast<int>(rng() % 9);
    const double turn = uni(0, 6.28);
    op.polys.push_back(Regular(cx, cy, r, n, turn, false));
    // The direction is random: under even-odd the ring's inside is cut out either way, under
    // winding only if this outline is reversed.
    op.polys.push_back(Regular(cx, cy, r * 0.6, n, turn + 0.2, (rng() & 1) != 0));
    op.polys.push_back(Regular(cx + r * 0.4, cy - r * 0.3, r * 0.5, n + 1, turn, false));
    polygons.ops.push_back(op);
  }
  scenes.push_back(polygons);

  Scene curves{"ellipses, pies and chords", {}};
  for (int i = 0; i < 1200; ++i) {
    const double rx = uni(6, 600), ry = uni(6, 600), cx = uni(rx, kWidth - rx), cy = uni(ry, kHeight - ry);
    const Op::Kind kinds[3] = {Op::kEllipse, Op::kPie, Op::kChord};
    Op op{kinds[i % 3], {}, {}, 0, color()};
    const double a0 = uni(0, 6.28), a1 = uni(0, 6.28);
    // The two arc points lie at twice the radii, well outside the ellipse, so that cutting them to
    // whole pixels hardly turns the direction. For a0 = 0 the point is (cx + 2 rx, cy).
    const int32_t spec[8] = {static_cast<int32_t>(cx - rx), static_cast<int32_t>(cy - ry),
                             static_cast<int32_t>(cx + rx), static_cast<int32_t>(cy + ry),
                             static_cast<int32_t>(cx + 2 * rx * std::cos(a0)), static_cast<int32_t>(cy + 2 * ry * std::sin(a0)),
                             static_cast<int32_t>(cx + 2 * rx * std::cos(a1)), static_cast<int32_t>(cy + 2 * ry * std::sin(a1))};
    std::memcpy(op.box, spec, sizeof spec);
    curves.ops.push_back(op);
  }
  scenes.push_back(curves);

  Scene clipped{"shapes under rectangular and star clips", {}};
  for (int c = 0; c < 40; ++c) {
    const double r = uni(300, 1200), cx = uni(r, kWidth - r), cy = uni(r, kHeight - r);
    if (c % 2) {
      Op clip{Op::kClipRect, {}, {}, 0, 0};
      // The last two values are a width and a height, not a corner as for an ellipse; the rest of
      // box stays zero.
      const int32_t rect[4] = {static_cast<int32_t>(cx - r), static_cast<int32_t>(cy - r * 0.7),
                               static_cast<int32_t>(2 * r), static_cast<int32_t>(1.4 * r)};
      std::memcpy(clip.box, rect, sizeof rect);
      clipped.ops.push_back(clip);
    } else {
      // This star winds up to three times round its centre. Under even-odd the parts wound twice
      // fall outside the clip, so the clip has holes.
      Op clip{Op::kClipPolygon, {Star(cx, cy, r, 7, 3, uni(0, 6.28))}, {}, static_cast<int>(rng() & 1), 0};
      clipped.ops.push_back(clip);
    }
    for (int i = 0; i < 30; ++i) {
      // Centres are spread over the square around the clip's circle, so that many shapes are cut
      // by the clip.
      const double s = uni(20, r), x = uni(cx - r, cx + r), y = uni(cy - r, cy + r);
      Op op{Op::kPolygons, {Star(x, y, s, 5, 2, uni(0, 6.28))}, {}, 1, color()};
      // Every third shape becomes an ellipse. Its star stays in polys, where the replays do not
      // look for this kind.
      if (i % 3 == 0) {
        op.kind = Op::kEllipse;
        const int32_t box[4] = {static_cast<int32_t>(x - s), static_cast<int32_t>(y - s * 0.6),
                                static_cast<int32_t>(x + s), static_cast<int32_t>(y + s * 0.6)};
        std::memcpy(op.box, box, sizeof box);
      }
      clipped.ops.push_back(op);
    }
    // Ends each group, the last one included, so that no clip is left set for what is drawn next.
    clipped.ops.push_back({Op::kClearClip, {}, {}, 0, 0});
  }
  scenes.push_back(clipped);

  // A typical page: a heading and paragraphs of text-like outlines at 10 pt
  // (each "glyph" one fill: a stem, a bowl with its counter, or an arch),
  // a ruled table with a shaded header and banded rows, a bar chart with a
  // chart line over it, and a pie.
  Scene page{"typical page (text, table, bars, pie, line)", {}};
  // Each corner is cut to whole pixels after the addition, so the width in pixels may differ from
  // w: x = 100.6 with w = 9.5 runs from 100 to 110.
  auto rect = [](double x, double y, double w, double h) {
    return std::vector<int32_t>{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + w),
                                static_cast<int32_t>(y), static_cast<int32_t>(x + w), static_cast<int32_t>(y + h),
                                static_cast<int32_t>(x), static_cast<int32_t>(y + h)};
  };
  // Appends one fill to the page and returns how far the pen moves on. base is the baseline, and
  // the shape grows upwards from it, towards smaller y.
  auto glyph = [&](double x, double base, double em, uint32_t ink) {
    Op op{Op::kPolygons, {}, {}, 0, ink};
    const double xh = em * 0.52, w = em * uni(0.35, 0.6);
    switch (rng() % 4) {
      case 0:  // a stem with a bar (l, t, f)
        op.polys.push_back(rect(x + w * 0.35, base - em * 0.72, em * 0.09, em * 0.72));
        op.polys.push_back(rect(x, base - xh, w, em * 0.07));
        // The stem and the bar overlap; even-odd would leave a hole where they cross.
        op.rule = 1;
        break;
      case 1:  // a bowl and its counter (o, e)
        op.polys.push_back(Regular(x + w / 2, base - xh / 2, xh / 2, 16, 0, false));
        // The counter is 0.08 em smaller in radius, which sets the thickness of the bowl.
        op.polys.push_back(Regular(x + w / 2, base - xh / 2, xh / 2 - em * 0.08, 16, 0, true));
        break;
      case 2:  // an arch on two stems (n, h)
        op.polys.push_back({static_cast<int32_t>(x), static_cast<int32_t>(base),
                            static_cast<int32_t>(x), static_cast<int32_t>(base - xh),
                            static_cast<int32_t>(x + w * 0.5), static_cast<int32_t>(base - xh - em * 0.04),
                            static_cast<int32_t>(x + w), static_cast<int32_t>(base - xh * 0.8),
                            static_cast<int32_t>(x + w), static_cast<int32_t>(base),
                            static_cast<int32_t>(x + w - em * 0.09), static_cast<int32_t>(base),
                            static_cast<int32_t>(x + w - em * 0.09), static_cast<int32_t>(base - xh * 0.7),
                            static_cast<int32_t>(x + w * 0.5), static_cast<int32_t>(base - xh + em * 0.05),
                            static_cast<int32_t>(x + em * 0.09), static_cast<int32_t>(base - xh * 0.8),
                            static_cast<int32_t>(x + em * 0.09), static_cast<int32_t>(base)});
        break;
      default:  // a slanted stroke pair (v, w, x)
        op.polys.push_back({static_cast<int32_t>(x), static_cast<int32_t>(base - xh),
                            static_cast<int32_t>(x + em * 0.1), static_cast<int32_t>(base - xh),
                            static_cast<int32_t>(x + w / 2 + em * 0.04), static_cast<int32_t>(base - em * 0.12),
                            static_cast<int32_t>(x + w - em * 0.1), static_cast<int32_t>(base - xh),
                            static_cast<int32_t>(x + w), static_cast<int32_t>(base - xh),
                            static_cast<int32_t>(x + w / 2 + em * 0.05), static_cast<int32_t>(base),
                            static_cast<int32_t>(x + w / 2 - em * 0.05), static_cast<int32_t>(base)});
        break;
    }
    page.ops.push_back(op);
    return w + em * 0.08;
  };
  // A point is 1/72 inch, so 10 points are 83.3 pixels at 600 dpi and a line advances by 104.2.
  const double margin = 500, em10 = 600.0 * 10 / 72, lead = em10 * 1.25;
  double y = margin + 150;
  for (double x = margin; x < kWidth - margin - 2 * 150;) x += glyph(x, y, 150, 0x202020) + uni(0, 1) * 20;
  y += 250;
  // Counts the running text and the table's text; the heading's glyphs are left out.
  int glyphs = 0;
  for (int line = 0; line < 22; ++line, y += lead) {
    // Stopping one em before the margin leaves room for the last glyph, which is at most 0.6 em
    // wide.
    for (double x = margin; x < kWidth - margin - em10;) {
      x += glyph(x, y, em10, 0x000000);
      ++glyphs;
      if (rng() % 6 == 0) x += em10 * 0.3;  // a word space
    }
  }
  // The table: shaded header, banded rows, rules.
  y += 100;
  const double tx = margin, tw = kWidth - 2 * margin, rowH = 90;
  const int rows = 14, cols = 6;
  // Shading goes in first, so that the rules and the text are painted over it.
  page.ops.push_back({Op::kPolygons, {rect(tx, y, tw, rowH)}, {}, 0, 0xC8C8C8});
  for (int r = 2; r < rows; r += 2) page.ops.push_back({Op::kPolygons, {rect(tx, y + r * rowH, tw, rowH)}, {}, 0, 0xF0F0F0});
  // One rule more than there are rows, to close the table at the bottom; the column rules do the
  // same on the right.
  for (int r = 0; r <= rows; ++r) page.ops.push_back({Op::kPolygons, {rect(tx, y + r * rowH, tw, 3)}, {}, 0, 0x000000});
  for (int c = 0; c <= cols; ++c)
    page.ops.push_back({Op::kPolygons, {rect(tx + c * tw / cols, y, 3, rows * rowH)}, {}, 0, 0x000000});
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (double x = tx + c * tw / cols + 30; x < tx + (c + 0.6) * tw / cols;) {
        x += glyph(x, y + r * rowH + 65, em10 * 0.8, 0x000000);
        ++glyphs;
      }
  y += rows * rowH + 150;
  // Bars, a chart line over them and a pie beside them.
  const double chartH = 1400, barW = 90;
  std::vector<int32_t> linePts;
  for (int b = 0; b < 24; ++b) {
    // Bars stand on y + chartH and grow upwards, one every 126 pixels with a gap of 36.
    const double h = uni(200, chartH), x = margin + b * (barW * 1.4);
    page.ops.push_back({Op::kPolygons, {rect(x, y + chartH - h, barW, h)}, {}, 0, b % 2 ? 0xB07030u : 0x3070B0u});
    linePts.push_back(static_cast<int32_t>(x + barW / 2));
    linePts.push_back(static_cast<int32_t>(y + chartH - uni(100, chartH)));
  }
  std::vector<int32_t> ribbon;  // the chart line, 4 pixels wide, as one outline
  for (size_t i = 0; i < linePts.size(); i += 2) ribbon.insert(ribbon.end(), {linePts[i], linePts[i + 1] - 2});
  // Goes back along the lower edge, 2 pixels below the points, after the first loop went along the
  // upper one. i stops at 2, so the unsigned indexes i - 2 and i - 1 do not wrap. The 24 points
  // become 48 corners.
  for (size_t i = linePts.size(); i >= 2; i -= 2) ribbon.insert(ribbon.end(), {linePts[i - 2], linePts[i - 1] + 2});
  page.ops.push_back({Op::kPolygons, {ribbon}, {}, 1, 0x0000C0});
  page.ops.push_back({Op::kPolygons, {rect(margin, y + chartH, 24 * barW * 1.4, 3)}, {}, 0, 0x000000});
  const double pcx = kWidth - margin - 700, pcy = y + chartH / 2, pr = 600;
  double a0 = 0;
  for (int k = 0; k < 6; ++k) {
    // The sixth slice ends at the full turn. The others start where the slice before ended, so
    // neighbours share the same arc point.
    const double a1 = k == 5 ? 2 * M_PI : a0 + uni(0.5, 1.3);
    Op op{Op::kPie, {}, {}, 0, color()};
    const int32_t spec[8] = {static_cast<int32_t>(pcx - pr), static_cast<int32_t>(pcy - pr),
                             static_cast<int32_t>(pcx + pr), static_cast<int32_t>(pcy + pr),
                             static_cast<int32_t>(pcx + 2 * pr * std::cos(a0)), static_cast<int32_t>(pcy + 2 * pr * std::sin(a0)),
                             static_cast<int32_t>(pcx + 2 * pr * std::cos(a1)), static_cast<int32_t>(pcy + 2 * pr * std::sin(a1))};
    std::memcpy(op.box, spec, sizeof spec);
    page.ops.push_back(op);
    a0 = a1;
  }
  y += chartH + 200;
  // More running text down to the bottom margin.
  for (; y < kHeight - margin; y += lead)
    for (double x = margin; x < kWidth - margin - em10;) {
      x += glyph(x, y, em10, 0x000000);
      ++glyphs;
      if (rng() % 6 == 0) x += em10 * 0.3;
    }
  // The count becomes part of the scene's name, and so of the printed results.
  page.name += " " + std::to_string(glyphs) + " glyphs";
  scenes.push_back(page);
  return scenes;
}

}  // namespace zvbench::fills
