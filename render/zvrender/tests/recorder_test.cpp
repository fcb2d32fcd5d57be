// The drawing recorder: change-driven attribute and clip records, path
// classification, pens, brushes, mixes and the grey conversion, read back
// with the stream library's reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/base/tests/shell_output.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/tests/recorder_fixture.h"

namespace {

using namespace zvtest;
using namespace zvrender;
namespace ss = zv::spoolstream;
using zv::ddi::Brush;
using zv::ddi::Clip;

// Drives the recorder's drawing entry points with hand-made paths, clips and brushes and checks
// the records that reach the stream. A test typically opens a page, drains the page start record,
// then makes one drawing call at a time and reads back what that call added. The recorder
// remembers which pen, brush, mix and clip the reader already has, so an expected list depends on
// the calls before it, and reordering calls within a test changes the results. The pattern tests
// at the end go further and let ImageMagick compare the recorded tile with the wanted pixels.
constexpr MIX kCopyPen = 0x0D0D;

TEST(Recorder, GreyConversionAndIntHypot) {
  // Record order 0x00BBGGRR.
  EXPECT_EQ(0x4B4B4Bu, ToGrey(0x0000FF));
  EXPECT_EQ(0x979797u, ToGrey(0x00FF00));
  EXPECT_EQ(0x1B1B1Bu, ToGrey(0xFF0000));
  // White is worth its own check: the three single greys add up to only 75 + 151 + 27 = 253, yet
  // white has to stay 255.
  EXPECT_EQ(0xFFFFFFu, ToGrey(0xFFFFFF));
  // The length is rounded up, not to the nearest: 1, 1 is 1.41 and gives 2, and 10, 10 is 14.14
  // and gives 15. Exact lengths stay as they are and signs do not matter.
  const struct {
    LONG a, b, r;
  } cases[] = {{3, 4, 5}, {1, 1, 2}, {0, 0, 0}, {-5, 12, 13}, {7, 0, 7}, {0, -9, 9}, {10, 10, 15}};
  for (auto c : cases) EXPECT_EQ(c.r, IntHypot(c.a, c.b)) << c.a << "," << c.b;
}

TEST(Recorder, PageFramingAndMonochromeGreys) {
  RecorderPdev rec(false);
  ASSERT_TRUE(StartVectorPage(rec.p));
  EXPECT_EQ("13", rec.Kinds());
  // Pure red, green and blue pens (device colours, blue low) become greys.
  const struct {
    ULONG device;
    uint32_t grey;
  } pens[] = {{0xFF0000, 0x4B4B4B}, {0x00FF00, 0x979797}, {0x0000FF, 0x1B1B1B}};
  // Every colour differs from the one before, so each line brings a pen record of its own followed
  // by the points.
  for (auto c : pens) {
    Brush b(c.device);
    ASSERT_TRUE(LineTo(&rec.so, nullptr, &b, 0, 0, 10, 10, nullptr, kCopyPen));
    auto r = rec.Take();
    ASSERT_EQ(2u, r.size());
    ASSERT_EQ(ss::RecPen, r[0].kind);
    EXPECT_EQ(c.grey, std::get<ss::PenBody>(r[0].body).color);
    EXPECT_EQ(ss::RecPathPoints, r[1].kind);
    EXPECT_EQ(ss::kItemPolyline, std::get<ss::PathPointsBody>(r[1].body).itemType);
  }
  ASSERT_TRUE(EndVectorPage(rec.p));
  auto r = rec.Take();
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(ss::RecPageEnd, r[0].kind);
  EXPECT_EQ(0x00, r[0].flags);  // no text run on the page
}

TEST(Recorder, OnePenForTwoStrokesAndAgainEveryPageForTheArranger) {
  for (bool arranger : {false, true}) {
    RecorderPdev rec(true, true, arranger);
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(StartVectorPage(rec.p));
      Brush black(0);
      // Three points that form neither a line nor a rectangle, so each stroke takes the general
      // form: path begin 31, points 32, draw 33.
      auto path = PathOf({{10, 10}, {50, 20}, {30, 60}}, false);
      for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(StrokePath(&rec.so, path.get(), nullptr, nullptr, &black, nullptr, nullptr, kCopyPen));
      // For the arranger the page's end also writes 52, the record for no clip, before the page
      // end 14, though no clip was ever set.
      ASSERT_TRUE(EndVectorPage(rec.p));
      // A black cosmetic pen is the reader's default: only the arranger's
      // jobs, which repeat attributes on every page, send it (with the mix).
      if (arranger)
        EXPECT_EQ("13 64 31 32 61 33 31 32 33 52 14", rec.Kinds()) << page;
      else
        EXPECT_EQ("13 31 32 33 31 32 33 14", rec.Kinds()) << page;
    }
  }
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  // Red is not the reader's default, so an ordinary job has to send the pen too, but just once: it
  // stands between the points and the draw record of the first stroke.
  Brush red(0xFF0000);
  auto path = PathOf({{10, 10}, {50, 20}, {30, 60}}, false);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(StrokePath(&rec.so, path.get(), nullptr, nullptr, &red, nullptr, nullptr, kCopyPen));
  auto r = rec.Take();
  // One page start, four records for the first stroke and three for the second.
  ASSERT_EQ(8u, r.size());  // 13 31 32 61 33 31 32 33
  EXPECT_EQ(ss::RecPen, r[3].kind);
  EXPECT_EQ(0x0000FFu, std::get<ss::PenBody>(r[3].body).color);  // red in record order
  EXPECT_EQ(ss::kDrawStroke | 1, std::get<ss::PathDrawBody>(r[4].body).flags);
  EXPECT_EQ(ss::RecPathDraw, r[7].kind);
}

TEST(Recorder, ClipRecordsOnlyOnChange) {
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  Brush black(0);
  // The line and its pen never change, so any record besides the final 32 comes from the clip.
  auto draw = [&](CLIPOBJ* clip) {
    return LineTo(&rec.so, clip, &black, 0, 0, 5, 5, nullptr, kCopyPen);
  };
  Clip rect = Clip::Rect({10, 20, 110, 220}, 7);
  ASSERT_TRUE(draw(&rect));
  auto r = rec.Take();
  ASSERT_EQ(2u, r.size());
  ASSERT_EQ(ss::RecClipRect, r[0].kind);
  EXPECT_EQ((ss::Rect{10, 20, 110, 220}), std::get<ss::ClipRectBody>(r[0].body).rect);
  // The same rectangle again, even under another identity: nothing.
  Clip again = Clip::Rect({10, 20, 110, 220}, 8);
  ASSERT_TRUE(draw(&again));
  EXPECT_EQ("32", rec.Kinds());
  // An inverted rectangle is normalised.
  Clip inverted = Clip::Rect({110, 220, 10, 30}, 9);
  // Left and right change places, as do top and bottom. The top becomes 30 where the last
  // rectangle had 20, so this really is a change and a record is due.
  ASSERT_TRUE(draw(&inverted));
  r = rec.Take();
  EXPECT_EQ((ss::Rect{10, 30, 110, 220}), std::get<ss::ClipRectBody>(r[0].body).rect);
  // From a rectangle to none: one 0x52; none again: nothing.
  ASSERT_TRUE(draw(nullptr));
  EXPECT_EQ("52 32", rec.Kinds());
  // A default clip object restricts nothing and counts the same as a null pointer.
  Clip trivial;
  ASSERT_TRUE(draw(&trivial));
  EXPECT_EQ("32", rec.Kinds());
  // A complex clip is sent as a clip path; the same shape under a new
  // identity writes nothing; another shape is sent again.
  auto shape = [](LONG dx) {
    // Only the outline depends on dx; the band rectangles stay the same. The third clip below is
    // thus sent again because its path differs, which a comparison of the bands would miss.
    auto outline = PathOf({{0, 0}, {100 + dx, 0}, {0, 100}}, true);
    return Clip::Region(zv::ddi::BandRects({{0, 0, 100, 50}, {0, 50, 50, 100}}), 0, outline);
  };
  Clip c1 = shape(0);
  c1.iUniq = 21;
  ASSERT_TRUE(draw(&c1));
  r = rec.Take();
  // Path begin, points and draw make up the clip path, a clip rectangle record without a rectangle
  // follows, and the line itself comes last.
  ASSERT_EQ(5u, r.size());
  EXPECT_EQ(ss::RecPathBegin, r[0].kind);
  EXPECT_TRUE(std::get<ss::PathBeginBody>(r[0].body).clip);
  EXPECT_EQ(ss::RecPathDraw, r[2].kind);
  EXPECT_EQ(1, std::get<ss::PathDrawBody>(r[2].body).flags);  // alternate
  EXPECT_EQ(ss::RecClipRect, r[3].kind);
  EXPECT_FALSE(std::get<ss::ClipRectBody>(r[3].body).hasRect);
  EXPECT_EQ(ss::RecPathPoints, r[4].kind);
  Clip c2 = shape(0);
  c2.iUniq = 22;
  ASSERT_TRUE(draw(&c2));
  EXPECT_EQ("32", rec.Kinds());
  Clip c3 = shape(20);
  c3.iUniq = 23;
  ASSERT_TRUE(draw(&c3));
  EXPECT_EQ("31 32 33 51 32", rec.Kinds());
  // A rectangle after the clip path is sent even when it equals the last one.
  ASSERT_TRUE(draw(&rect));
  EXPECT_EQ("51 32", rec.Kinds());
}

TEST(Recorder, PathClassification) {
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  Brush grey(0x808080);
  // An axis-aligned closed rectangle, either corner order: one 0x32 type 6.
  for (auto path : {PathOf({{10, 10}, {60, 10}, {60, 40}, {10, 40}}, true),
                    PathOf({{60, 40}, {60, 10}, {10, 10}, {10, 40}}, true)}) {
    ASSERT_TRUE(FillPath(&rec.so, path.get(), nullptr, &grey, nullptr, kCopyPen, FP_ALTERNATEMODE));
    auto r = rec.Take();
    ASSERT_FALSE(r.empty());
    // The first fill also sends the brush, so the shape is looked for at the end of the list.
    auto& last = r.back();
    ASSERT_EQ(ss::RecPathPoints, last.kind);
    auto body = std::get<ss::PathPointsBody>(last.body);
    EXPECT_EQ(ss::kItemRectangles, body.itemType);
    EXPECT_EQ(ss::kDrawFill, last.flags);
    // Two points are enough for a rectangle. They are the upper left and lower right corners, even
    // when the path starts at 60, 40 as the second one does.
    ASSERT_EQ(2u, body.count);
    EXPECT_EQ((ss::Point{10, 10}), body.PointAt(0));
    EXPECT_EQ((ss::Point{60, 40}), body.PointAt(1));
    for (auto& x : r) EXPECT_TRUE(x.kind != ss::RecPathBegin && x.kind != ss::RecPathDraw);
  }
  // A two-point stroke: a standalone type 18.
  auto line = PathOf({{1, 2}, {300, 400}}, false);
  ASSERT_TRUE(StrokePath(&rec.so, line.get(), nullptr, nullptr, &grey, nullptr, nullptr, kCopyPen));
  auto r = rec.Take();
  ASSERT_EQ(ss::RecPathPoints, r.back().kind);
  EXPECT_EQ(ss::kItemPolyline, std::get<ss::PathPointsBody>(r.back().body).itemType);
  EXPECT_EQ(ss::kDrawStroke, r.back().flags);
  // Degenerate, open, or not axis-aligned: general paths.
  for (auto path : {PathOf({{10, 10}, {60, 10}, {60, 10}, {10, 10}}, true),
                    PathOf({{10, 10}, {60, 10}, {60, 40}, {10, 40}}, false),
                    PathOf({{10, 10}, {60, 12}, {60, 40}, {10, 40}}, true)}) {
    ASSERT_TRUE(FillPath(&rec.so, path.get(), nullptr, &grey, nullptr, kCopyPen, FP_WINDINGMODE));
    // No brush record appears, because the same grey was already sent for the rectangles above.
    EXPECT_EQ("31 32 33", rec.Kinds());
  }
  // A path of two pieces is general too.
  auto two = PathOf({{10, 10}, {60, 10}, {60, 40}, {10, 40}}, true);
  // The shape would pass as a rectangle, but it is now handed out in two pieces of two points, and
  // that alone makes it general.
  two->SetSplit(2);
  EXPECT_EQ(PathKind::General, ClassifyPath(two.get()).kind);
  ASSERT_TRUE(FillPath(&rec.so, two.get(), nullptr, &grey, nullptr, kCopyPen, FP_WINDINGMODE));
  r = rec.Take();
  ASSERT_EQ(4u, r.size());
  // Each piece becomes a points record: the first opens the figure, and the last ends and closes
  // it.
  EXPECT_EQ(ss::kPointsBeginSubpath, r[1].flags);
  EXPECT_EQ(ss::kPointsEndSubpath | ss::kPointsCloseFigure, r[2].flags);
  // The low bits carry the fill rule: 2 for winding here, 1 for alternate in the other tests.
  EXPECT_EQ(ss::kDrawFill | 2, r[3].flags);
}

TEST(Recorder, PenRecords) {
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  Brush blue(0x0000FF);
  FLOAT_LONG dashes[3];
  // Strokes a small path and returns the pen record it caused, or a default one if none was
  // written. An unchanged pen is not sent again, so each case must differ from the one before it.
  auto pen = [&](LINEATTRS la, XFORML m = {1, 0, 0, 1, 0, 0}) {
    zv::ddi::Xform x(m);
    auto path = PathOf({{0, 0}, {10, 0}, {10, 10}}, false);
    EXPECT_TRUE(StrokePath(&rec.so, path.get(), nullptr, &x, &blue, nullptr, &la, kCopyPen));
    for (auto& r : rec.Take())
      if (r.kind == ss::RecPen) return std::get<ss::PenBody>(r.body);
    return ss::PenBody{};
  };
  LINEATTRS cosmetic{};
  // Cosmetic pens keep their width in the integer member and geometric ones in the float member;
  // the cases below set the one that belongs to their kind.
  cosmetic.elWidth.l = 0;
  cosmetic.eMiterLimit = 10;
  auto b = pen(cosmetic);
  EXPECT_EQ(0, b.width);
  EXPECT_EQ(0xFF0000u, b.color);
  LINEATTRS thin{};
  thin.fl = LA_GEOMETRIC;
  thin.elWidth.e = 0.4f;
  thin.eMiterLimit = 4.9f;
  b = pen(thin);
  // A width of 0.4 does not vanish but becomes the smallest pen, 1.
  EXPECT_EQ(1, b.width);
  // The mitre limit is cut, not rounded: 4.9 becomes 4.
  EXPECT_EQ(4, b.mitreLimit);
  // Join and cap are left at 0, the round forms, which add no flag.
  EXPECT_EQ(ss::kPenGeometric, b.penFlags);
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.iJoin = JOIN_MITER;
  wide.iEndCap = ENDCAP_BUTT;
  wide.elWidth.e = 10;
  wide.eMiterLimit = 10;
  b = pen(wide, {3, 4, -4, 3, 0, 0});  // width vector (30, 40)
  // The width is turned into a vector by the transform and measured: the length of 30, 40 is 50.
  // Scaling by one matrix element would give 30 or 40.
  EXPECT_EQ(50, b.width);
  EXPECT_EQ(ss::kPenGeometric | ss::kPenMitreJoin | ss::kPenFlatCap, b.penFlags);
  LINEATTRS dashed{};
  dashed.fl = LA_GEOMETRIC | LA_STARTGAP;
  dashed.iJoin = JOIN_BEVEL;
  dashed.iEndCap = ENDCAP_SQUARE;
  dashed.elWidth.e = 2;
  dashed.eMiterLimit = 10;
  dashed.cstyle = 3;
  dashes[0].e = 5;
  dashes[1].e = 0.1f;
  dashes[2].e = 7;
  dashed.pstyle = dashes;
  b = pen(dashed, {2, 0, 0, 2, 0, 0});
  EXPECT_EQ(4, b.width);
  EXPECT_EQ(ss::kPenGeometric | ss::kPenBevelJoin | ss::kPenSquareCap | ss::kPenDashes | ss::kPenStartGap,
            b.penFlags);
  // The lengths are doubled by the transform: 5 becomes 10, 7 becomes 14, and 0.1 becomes 0.2,
  // which is raised to 1. The odd count of three is then written twice, so that dashes and gaps
  // pair up.
  EXPECT_EQ((std::vector<int32_t>{10, 1, 14, 10, 1, 14}), b.dashes);
  // Alternate cosmetic with a style array: flags 0x7 and 0x8, no array.
  LINEATTRS alt{};
  alt.fl = LA_ALTERNATE;
  alt.elWidth.l = 1;
  alt.cstyle = 3;
  alt.pstyle = dashes;
  alt.eMiterLimit = 10;
  b = pen(alt);
  EXPECT_EQ(ss::kPenDashes | ss::kPenAlternate, b.penFlags);
  EXPECT_TRUE(b.dashes.empty());
}

TEST(Recorder, MixesAndTheNopMix) {
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  Brush black(0);
  auto path = PathOf({{0, 0}, {10, 0}, {10, 10}}, false);
  // Mix 0x0B0B leaves the page as it is. The calls must still return TRUE, because FALSE would
  // tell the caller that the drawing was declined.
  EXPECT_TRUE(StrokePath(&rec.so, path.get(), nullptr, nullptr, &black, nullptr, nullptr, 0x0B0B));
  EXPECT_TRUE(FillPath(&rec.so, path.get(), nullptr, &black, nullptr, 0x0B0B, FP_ALTERNATEMODE));
  EXPECT_TRUE(LineTo(&rec.so, nullptr, &black, 0, 0, 1, 1, nullptr, 0x0B0B));
  EXPECT_EQ("", rec.Kinds());
  EXPECT_TRUE(LineTo(&rec.so, nullptr, &black, 0, 0, 1, 1, nullptr, 0x0707));
  auto r = rec.Take();
  // The new mix and the line; the black pen is the reader's default and needs no record.
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ(0x0707, std::get<ss::MixBody>(r[0].body).mix);
  EXPECT_TRUE(LineTo(&rec.so, nullptr, &black, 0, 0, 1, 1, nullptr, 0x0707));
  EXPECT_EQ("32", rec.Kinds());
}

TEST(Recorder, BrushRecordsAndRealisation) {
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  auto fill = [&](BRUSHOBJ* b) {
    auto path = PathOf({{0, 0}, {10, 0}, {10, 10}}, true);
    EXPECT_TRUE(FillPath(&rec.so, path.get(), nullptr, b, nullptr, kCopyPen, FP_ALTERNATEMODE));
    std::vector<ss::BrushBody> out;
    for (auto& r : rec.Take())
      if (r.kind == ss::RecBrush) out.push_back(std::get<ss::BrushBody>(r.body));
    return out;
  };
  // Two dithered solid realisations of different colours: both are sent.
  auto realised = [&](ULONG colour) {
    auto b = std::make_unique<Brush>();
    // The solid colour is set only while the brush is being realised and then put back to
    // 0xFFFFFFFF, the mark of a brush that is not solid. Two such brushes look alike from outside,
    // so the recorder has to compare what was realised.
    b->realize = [&, colour](BRUSHOBJ* o) {
      o->iSolidColor = colour;
      BOOL ok = RealizeBrush(o, &rec.so, nullptr, nullptr, nullptr, RB_DITHERCOLOR | colour);
      o->iSolidColor = 0xFFFFFFFF;
      return ok;
    };
    return b;
  };
  auto b1 = realised(0x102030), b2 = realised(0x405060);
  auto r = fill(b1.get());
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(ss::kBrushSolid, r[0].brushKind);
  EXPECT_EQ(0x302010u, r[0].color1);
  r = fill(b2.get());
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(0x605040u, r[0].color1);
  EXPECT_TRUE(fill(b2.get()).empty());
  // Hatches: colours through the translation, for every source type.
  for (USHORT src : {USHORT(0), USHORT(PAL_BGR), USHORT(PAL_RGB), USHORT(PAL_INDEXED)}) {
    // Puts another brush in between. Three of the four source types give the same hatch, which
    // would otherwise count as unchanged and not be sent.
    Brush solid(0x123456);
    fill(&solid);
    // Entry 0 is the background and entry 1 the foreground of the hatch.
    auto x = zv::ddi::Xlate::Table({0xFFFFFF, 0x0000FF}, src);
    Brush h;
    h.realize = [&](BRUSHOBJ* o) { return RealizeBrush(o, &rec.so, nullptr, nullptr, x.get(), HS_CROSS); };
    r = fill(&h);
    ASSERT_EQ(1u, r.size()) << src;
    EXPECT_EQ(ss::kBrushHatch, r[0].brushKind);
    EXPECT_EQ(HS_CROSS, r[0].style);
    // A PAL_RGB entry is already in record order and passes unchanged; for the other types red and
    // blue change places, so 0x0000FF becomes 0xFF0000.
    EXPECT_EQ(src == PAL_RGB ? 0x0000FFu : 0xFF0000u, r[0].color1) << src;
    EXPECT_EQ(0xFFFFFFu, r[0].color0);
  }
}

TEST(Recorder, CoordinatesBeyond16BitsTakeThe32BitForms) {
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  Brush black(0);
  const struct {
    LONG x;
    bool wide;
  } cases[] = {{32767, false}, {-32767, false}, {-32768, true}, {40000, true}};
  for (auto c : cases) {
    ASSERT_TRUE(LineTo(&rec.so, nullptr, &black, 0, 0, c.x, 5, nullptr, 0x0D0D));
    auto r = rec.Take();
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(c.wide, std::get<ss::PathPointsBody>(r[0].body).wide) << c.x;
    EXPECT_EQ((ss::Point{c.x, 5}), std::get<ss::PathPointsBody>(r[0].body).PointAt(1));
    // A general path: bounds and points in the form the bounds need.
    auto path = PathOf({{0, 0}, {c.x, 0}, {0, 7}}, false);
    ASSERT_TRUE(StrokePath(&rec.so, path.get(), nullptr, nullptr, &black, nullptr, nullptr, 0x0D0D));
    r = rec.Take();
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(c.wide, std::get<ss::PathBeginBody>(r[0].body).wide) << c.x;
    EXPECT_EQ(c.wide, std::get<ss::PathPointsBody>(r[1].body).wide) << c.x;
    // For the negative cases this rectangle is inverted, so the value ends up as its left edge
    // after normalising.
    Clip clip = Clip::Rect({0, 0, c.x, 9}, ULONG(c.x));
    ASSERT_TRUE(LineTo(&rec.so, &clip, &black, 0, 0, 1, 1, nullptr, 0x0D0D));
    r = rec.Take();
    ASSERT_EQ(ss::RecClipRect, r[0].kind);
    EXPECT_EQ(c.wide, std::get<ss::ClipRectBody>(r[0].body).wide) << c.x;
    // Takes the clip off again, so that the next round's first line is once more a single record.
    ASSERT_TRUE(LineTo(&rec.so, nullptr, &black, 0, 0, 1, 1, nullptr, 0x0D0D));
    rec.Take();
  }
}

TEST(Recorder, BlackAndWhitePensInMonochromeJobs) {
  RecorderPdev rec(false);
  // Set before the page starts. With it, only pure white stays white, and every other colour
  // becomes black, even 0xFFFFFE.
  rec.p->recorder->flags |= kRecBlackWhite;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  const struct {
    ULONG device;
    uint32_t sent;
  } cases[] = {{0xFFFFFF, 0xFFFFFF}, {0x808080, 0}, {0xFF0000, 0}, {0xFFFFFE, 0}};
  for (auto c : cases) {
    Brush b(c.device);
    ASSERT_TRUE(LineTo(&rec.so, nullptr, &b, 0, 0, 1, 1, nullptr, 0x0D0D));
    auto pen = ss::PenBody{};
    for (auto& r : rec.Take())
      if (r.kind == ss::RecPen) pen = std::get<ss::PenBody>(r.body);
    EXPECT_EQ(c.sent, pen.color) << std::hex << c.device;
    // Back to a colour the reader does not have, so the next pen is sent.
    Brush w(0x123456);
    ASSERT_TRUE(LineTo(&rec.so, nullptr, &w, 0, 0, 1, 1, nullptr, 0x0D0D));
    rec.Take();
  }
}

TEST(Recorder, ComplexClipsBrokenIntoRectangles) {
  // Without the clip path setting the recorder switches to breaking complex clips into rectangles.
  RecorderPdev rec(true, false);
  EXPECT_TRUE(rec.p->recorder->flags & kRecBreakClips);
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  Brush black(0);
  auto path = PathOf({{0, 0}, {10, 0}, {10, 10}}, true);
  // Fills decline, so that the interface breaks them up.
  EXPECT_FALSE(FillPath(&rec.so, path.get(), nullptr, &black, nullptr, kCopyPen, FP_ALTERNATEMODE));
  std::vector<RECTL> bands;
  // Band i runs from i, 2i to i + 10, 2i + 2. No two are equal, so none can be dropped as an
  // unchanged clip.
  for (LONG i = 0; i < 40; ++i) bands.push_back({i, i * 2, i + 10, i * 2 + 2});
  Clip c = Clip::Region(bands, 5);
  ASSERT_TRUE(LineTo(&rec.so, &c, &black, 0, 0, 50, 50, nullptr, kCopyPen));
  auto r = rec.Take();
  // The line is repeated for each of the 40 bands, each time after a clip rectangle: 40 * 2
  // records, with the clips at the even places. Place 78 is therefore the fortieth band's clip.
  ASSERT_EQ(80u, r.size());
  // Bottom band first (enumerated left-up).
  EXPECT_EQ((ss::Rect{39, 78, 49, 80}), std::get<ss::ClipRectBody>(r[0].body).rect);
  EXPECT_EQ((ss::Rect{0, 0, 10, 2}), std::get<ss::ClipRectBody>(r[78].body).rect);
}

}  // namespace

namespace {

using namespace zvtest;
using namespace zvrender;
namespace ss = zv::spoolstream;

// The image part of a realised pattern brush wrapped in a bitmap file with a
// negative height (top-down rows).
std::vector<uint8_t> BmpOf(const ss::ImagePart& p) {
  // Bits per pixel, indexed by the part's format number, so the order of the entries must follow
  // the format constants.
  const int bits[] = {1, 4, 8, 8, 16, 24, 24, 32};
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto u32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // The pixels start after the 14 byte file header, the 40 byte info header and the palette.
  const uint32_t off = 14 + 40 + p.paletteBytes;
  b.push_back('B');
  b.push_back('M');
  u32(off + p.dataBytes);
  u32(0);
  u32(off);
  u32(40);
  u32(uint32_t(p.width));
  u32(uint32_t(-p.height));
  u16(1);
  u16(uint16_t(bits[p.format]));
  u32(0);
  u32(p.dataBytes);
  u32(2835);
  u32(2835);
  // Number of colours: a palette entry takes four bytes.
  u32(p.paletteBytes / 4);
  u32(0);
  b.insert(b.end(), p.palette.begin(), p.palette.end());
  b.insert(b.end(), p.data.begin(), p.data.end());
  return b;
}

// ImageMagick's count of differing pixels between the part and the expected
// pixels (COLORREF, row by row); -1 when it cannot compare.
long CompareAE(const ss::ImagePart& part, const std::vector<COLORREF>& want, int w, int h) {
  const std::string dir = ::testing::TempDir();
  const std::string bmp = dir + "zv_pattern.bmp", ppm = dir + "zv_pattern.ppm";
  auto bytes = BmpOf(part);
  std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::ofstream out(ppm, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (COLORREF c : want) out << char(GetRValue(c)) << char(GetGValue(c)) << char(GetBValue(c));
  // Closed by hand, because the compare tool opens the file while this stream is still in scope
  // and buffered pixels could be missing.
  out.close();
  // The tool prints its count on the error stream, hence the redirection; null: drops the
  // difference image.
  const std::string answer = zv_test::ShellOutput("compare -metric AE '" + bmp + "' '" + ppm + "' null: 2>&1");
  char* end = nullptr;
  long v = std::strtol(answer.c_str(), &end, 10);
  // No digits at the start means the tool gave an error message. Without this check the result
  // would be 0, the same as for equal images.
  return end == answer.c_str() ? -1 : v;
}

TEST(RecorderPatterns, TilesReadBackThroughImageMagick) {
  if (std::system("compare -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  RecorderPdev rec;
  ASSERT_TRUE(StartVectorPage(rec.p));
  rec.Take();
  const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 128, 255), RGB(10, 200, 30), RGB(250, 250, 0)};
  auto realiseAndRead = [&](SURFOBJ* pattern, XLATEOBJ* x) {
    Brush b;
    // 6 is one past the standard hatch styles 0 to 5, so the brush has to be made from the pattern
    // surface.
    b.realize = [&](BRUSHOBJ* o) { return RealizeBrush(o, &rec.so, pattern, nullptr, x, 6); };
    auto path = PathOf({{0, 0}, {10, 0}, {10, 10}}, true);
    EXPECT_TRUE(FillPath(&rec.so, path.get(), nullptr, &b, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    for (auto& r : rec.Take())
      if (r.kind == ss::RecBrush) {
        EXPECT_TRUE(r.problem.empty()) << r.problem;
        return std::get<ss::BrushBody>(r.body).pattern;
      }
    ADD_FAILURE() << "no brush record";
    return ss::ImagePart{};
  };
  // An 8 x 8 four-bit pattern: indices through the translation (device
  // colours, blue low) into a palette of blue, green, red, 0.
  {
    HSURF s = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_4BPP, BMF_TOPDOWN, nullptr));
    SURFOBJ* so = EngLockSurface(s);
    ASSERT_NE(nullptr, so);
    std::vector<COLORREF> want;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Pairs of pixels share an index and each row is shifted by one: row 0 begins 0, 0, 1, 1
        // and row 1 begins 1, 1, 2, 2. A swapped row order would therefore show.
        const int i = (x / 2 + y) % 4;
        BYTE& px = static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + x / 2];
        // Two pixels share a byte, with the left one in the high half; the other half is kept.
        px = BYTE((x & 1) ? (px & 0xF0) | i : (px & 0x0F) | (i << 4));
        want.push_back(colours[i]);
      }
    std::vector<ULONG> table(16, 0);
    // The table holds device colours with red at the top, while COLORREF has red at the bottom, so
    // the channels are put together by hand.
    for (int i = 0; i < 4; ++i)
      table[size_t(i)] = (GetRValue(colours[i]) << 16) | (GetGValue(colours[i]) << 8) | GetBValue(colours[i]);
    auto x = zv::ddi::Xlate::Table(table);
    auto part = realiseAndRead(so, x.get());
    EXPECT_EQ(ss::kImage4Bit, part.format);
    EXPECT_EQ(8, part.width);
    EXPECT_EQ(4, part.stride);
    EXPECT_EQ(0, CompareAE(part, want, 8, 8));
    EngDeleteSurface(s);
  }
  // A 5 x 3 24-bit pattern: repeated from 0, 0 into an 8 x 8 tile.
  {
    HSURF s = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{5, 3}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    SURFOBJ* so = EngLockSurface(s);
    ASSERT_NE(nullptr, so);
    // Every pixel has a colour of its own, and the largest coordinates, 4 and 2, keep each channel
    // within 0 to 255.
    auto at = [](int x, int y) { return RGB(x * 50, y * 100, 255 - x * 40); };
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        BYTE* p = static_cast<BYTE*>(so->pvScan0) + y * so->lDelta + x * 3;
        p[0] = GetBValue(at(x, y));
        p[1] = GetGValue(at(x, y));
        p[2] = GetRValue(at(x, y));
      }
    std::vector<COLORREF> want;
    // The tile starts over after column 4 and row 2: column 5 shows column 0 again and row 3 shows
    // row 0.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) want.push_back(at(x % 5, y % 3));
    zv::ddi::Xlate trivial;
    auto part = realiseAndRead(so, &trivial);
    EXPECT_EQ(ss::kImage24Bgr, part.format);
    EXPECT_EQ(8, part.width);
    EXPECT_EQ(8, part.height);
    // 8 pixels of 3 bytes, already a multiple of four, so the row needs no padding.
    EXPECT_EQ(24, part.stride);
    EXPECT_EQ(0, CompareAE(part, want, 8, 8));
    EngDeleteSurface(s);
  }
}

}  // namespace
