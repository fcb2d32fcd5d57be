// Path and stroke records on the recording engine: golden traces worked out
// by hand for record sequences of the three players.
#include <gtest/gtest.h>

#include "output/tests/page_fixture.h"

namespace {

using namespace player_test;

class Paths : public PageFixture {
 protected:
  void Open(const std::string& player = "zvoutf") {
    ASSERT_TRUE(Start(player));
    ASSERT_EQ(StartPage(), 1);
    Take();
  }
};

// Brush and colours at the first fill of a page (every cached value unknown).
const Lines kSolidBrushFirstUse = {"IMMDSetScreen null opaque=1", "IMMDSetColor 0,0,0 0", "IMMDSetColor 255,255,255 1",
                                   "IMMDSetLogicalFunc 240 ptr"};

TEST_F(Paths, SegmentOutsideABracketIsDrawnAtOnceInsideOnlyAdded) {
  Open();
  ASSERT_EQ(Segments(0x08, 6, 2, P16({10, 10, 30, 40})), 1);
  Lines expected{"IMMDRectPath 10 10 20 30 ptr"};
  expected.insert(expected.end(), kSolidBrushFirstUse.begin(), kSolidBrushFirstUse.end());
  expected.push_back("IMMDFill 0 ptr");
  EXPECT_EQ(Take(), expected);

  ASSERT_EQ(PathBegin(), 1);
  ASSERT_EQ(Segments(0x08, 6, 2, P16({10, 10, 30, 40})), 1);
  EXPECT_EQ(Take(), Lines{"IMMDRectPath 10 10 20 30 ptr"});
  ASSERT_EQ(PathEnd(0x08), 1);  // bit 0 clear: non-zero winding; brush and ROP already in the engine
  EXPECT_EQ(Take(), Lines{"IMMDFill 1 ptr"});
}

TEST_F(Paths, ChainedPolylinesAndBeziersDoNotResendTheJoiningPoint) {
  Open();
  ASSERT_EQ(PathBegin(), 1);
  ASSERT_EQ(Segments(0x01, 18, 3, P16({0, 0, 10, 0, 10, 10})), 1);
  ASSERT_EQ(Segments(0x00, 18, 2, P16({10, 10, 20, 20})), 1);
  ASSERT_EQ(Segments(0x00, 1, 4, P16({20, 20, 30, 30, 40, 40, 50, 50})), 1);
  ASSERT_EQ(Segments(0x00, 18, 2, P16({50, 50, 60, 60})), 1);
  // A polyline that does not start at the last point sends all its points.
  ASSERT_EQ(Segments(0x02, 18, 2, P16({61, 61, 70, 70})), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 2 (10,0) (10,10)", "IMMDLinesTo16 1 (20,20)",
                           "IMMDGroupBezier3To16 3 (30,30) (40,40) (50,50)", "IMMDLinesTo16 1 (60,60)",
                           "IMMDLinesTo16 2 (61,61) (70,70)"}));
  ASSERT_EQ(PathEnd(0x04), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDSetLineDash 0 offset=0 null", "IMMDSetScreen null opaque=1", "IMMDSetLineWidth 0 ptr",
                           "IMMDSetLineCap 1 ptr", "IMMDSetLineJoin 0 ptr", "IMMDSetColor 0,0,0 0",
                           "IMMDSetLogicalFunc 240 ptr", "IMMDStroke ptr"}));
}

TEST_F(Paths, BezierChainStartingAFigureAndWithLeftOverPoints) {
  Open();
  ASSERT_EQ(PathBegin(), 1);
  // First figure: the first point moves; 5 left: 3 as a curve, 2 as lines.
  ASSERT_EQ(Segments(0x81, 1, 6, P32({1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6})), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDMoveTo 1 1 ptr", "IMMDGroupBezier3To 3 (2,2) (3,3) (4,4)", "IMMDLinesTo 2 (5,5) (6,6)"}));
}

TEST_F(Paths, DegenerateRectangles) {
  Open();
  // Width 0 and height 5 outside a path: a line there and back.
  ASSERT_EQ(Segments(0x04, 6, 2, P16({5, 5, 5, 10})), 1);
  Lines l = Take();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "IMMDMoveTo 5 5 ptr");
  EXPECT_EQ(l[1], "IMMDLinesTo 2 (5,10) (5,5)");
  EXPECT_EQ(l.back(), "IMMDStroke ptr");
  // A negative width adds nothing (the stroke of the empty path is the engine's).
  ASSERT_EQ(Segments(0x04, 6, 2, P16({10, 5, 5, 10})), 1);
  EXPECT_EQ(Take(), Lines{"IMMDStroke ptr"});
  // Inside a path a degenerate rectangle adds nothing.
  ASSERT_EQ(PathBegin(), 1);
  ASSERT_EQ(Segments(0x00, 6, 4, P16({5, 5, 5, 10, 0, 0, 8, 8})), 1);
  EXPECT_EQ(Take(), Lines{"IMMDRectPath 0 0 8 8 ptr"});
}

TEST_F(Paths, RoundedRectanglesWithSmallCornersAreRectangles) {
  Open();
  ASSERT_EQ(PathBegin(), 1);
  for (int16_t corner : {0, 1, 8, 100})
    ASSERT_EQ(Segments(0x00, 72, 0, P16({10, 10, 30, 20, corner, corner})), 1);
  // rx = min(w / 2, corner / 2), ry = min(h / 2, corner / 2).
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 10 10 20 10 ptr", "IMMDRectPath 10 10 20 10 ptr",
                           "IMMDRoundRectPath 10 10 20 10 4 4 ptr", "IMMDRoundRectPath 10 10 20 10 10 5 ptr"}));
}

TEST_F(Paths, ArcsPiesChordsAndEllipsesWidenedFrom16Bits) {
  Open();
  ASSERT_EQ(PathBegin(), 1);
  const Bytes five = P16({-5, -6, 100, 200, -7, 8, 9, -10, 77, 77});
  ASSERT_EQ(Segments(0x00, 3, 0, five), 1);
  ASSERT_EQ(Segments(0x00, 23, 0, five), 1);
  ASSERT_EQ(Segments(0x00, 39, 0, five), 1);
  ASSERT_EQ(Segments(0x00, 7, 0, P16({-300, -1, 300, 32767})), 1);
  ASSERT_EQ(Segments(0x80, 7, 0, P32({-70000, 1, 70000, 2})), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDArcTo (-5,-6,100,200) (-7,8) (9,-10)", "IMMDFanPath (-5,-6,100,200) (-7,8) (9,-10)",
                           "IMMDBowPath (-5,-6,100,200) (-7,8) (9,-10)", "IMMDEllipsePath -300 -1 300 32767",
                           "IMMDEllipsePath -70000 1 70000 2"}));
}

TEST_F(Paths, APathBeginDiscardsAnOpenPath) {
  Open();
  ASSERT_EQ(PathBegin(), 1);
  EXPECT_EQ(Take(), Lines{});
  ASSERT_EQ(PathBegin(), 1);
  EXPECT_EQ(Take(), Lines{"IMMDNewPath ptr"});
}

TEST_F(Paths, ClipPathIsPushedAndReplacedAtTheNextOne) {
  Open();
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(PathBegin(), 1);
    ASSERT_EQ(Segments(0x00, 6, 2, P16({0, 0, 10, 10})), 1);
    ASSERT_EQ(PathEnd(0x01), 1);  // no draw bit: the clip, even-odd
  }
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 0 0 10 10 ptr", "IMMDClip 0 0 ptr", "IMMDPushClip ptr",
                           "IMMDRectPath 0 0 10 10 ptr", "IMMDPopClip ptr", "IMMDClip 0 0 ptr", "IMMDPushClip ptr"}));
  // The page end pops the level the handlers pushed.
  ASSERT_EQ(EndPage(), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDPopClip ptr", "IMMDClosePage ptr"}));
}

// Polygon lists: u32 point counts, then the points at 4 x count bytes, in
// every player; the fill rule by sub-kind.
TEST_F(Paths, PolygonListsInEveryPlayer) {
  Bytes data = P32({3, 2});
  Bytes points = P16({0, 0, 10, 0, 10, 10, 20, 20, 30, 30});
  data.insert(data.end(), points.begin(), points.end());
  const Lines figure{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 2 (10,0) (10,10)", "IMMDMoveTo16 20 20 ptr",
                     "IMMDLinesTo16 1 (30,30)", "IMMDClosePath ptr"};
  for (const char* player : {"zvoutf", "zvoutw", "zvoutm"}) {
    Open(player);
    for (uint16_t kind : {0x4014, 0x4016}) {
      ASSERT_EQ(Segments(0x08, kind, 2, data), 1) << player;
      Lines l = Take();
      ASSERT_GE(l.size(), figure.size() + 1) << player;
      EXPECT_EQ(Lines(l.begin(), l.begin() + figure.size()), figure) << player;
      EXPECT_EQ(l.back(), kind == 0x4014 ? "IMMDFill 1 ptr" : "IMMDFill 0 ptr") << player;
    }
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
  }
}

TEST_F(Paths, PolygonsOfBothFillRules) {
  Open();
  for (uint16_t kind : {20, 22}) {
    ASSERT_EQ(Segments(0x08, kind, 3, P16({0, 0, 5, 0, 5, 5})), 1);
    Lines l = Take();
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(Lines(l.begin(), l.begin() + 3),
              (Lines{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 2 (5,0) (5,5)", "IMMDClosePath ptr"}));
    EXPECT_EQ(l.back(), kind == 20 ? "IMMDFill 1 ptr" : "IMMDFill 0 ptr");
  }
}

// At 600 dpi and width 1 a dash of 76 and a gap of 26: first the gaps (the
// pattern shifted by a leading 0) in the back colour with the background
// ROP, then the dashes in the pen colour.
TEST_F(Paths, DashedPenIsStrokedTwice) {
  Open();
  ASSERT_EQ(Pen(1, 1, 0x0000FF, 0x00FF00), 1);
  ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 100, 0})), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 1 (100,0)",
                           // gap pass
                           "IMMDSetLineDash 4 offset=0 0 76 26 0", "IMMDSetScreen null opaque=1",
                           "IMMDSetLineWidth 0 ptr", "IMMDSetLineCap 1 ptr", "IMMDSetLineJoin 0 ptr",
                           "IMMDSetColor 0,255,0 0", "IMMDSetLogicalFunc 240 ptr", "IMMDSealedPath ptr",
                           "IMMDStroke ptr",
                           // dashes
                           "IMMDSetLineDash 2 offset=0 76 26", "IMMDSetColor 255,0,0 0", "IMMDStroke ptr"}));
}

TEST_F(Paths, DashPatternsOfThePenKinds) {
  Open();
  struct Case {
    int16_t style;
    const char* dash;
  } cases[] = {{2, "IMMDSetLineDash 2 offset=0 26 26"},
               {3, "IMMDSetLineDash 4 offset=0 76 26 26 26"},
               {4, "IMMDSetLineDash 6 offset=0 76 26 26 26 26 26"},
               {int16_t(0x8001), "IMMDSetLineDash 4 offset=0 0 76 26 0"}};  // bit 15: starts with a gap
  for (const Case& c : cases) {
    ASSERT_EQ(Pen(c.style, 1, 0), 1);
    ASSERT_EQ(Mix(0x0B0D), 1);  // background left alone: no gap pass
    ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
    Lines l = Take();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[2], c.dash) << c.style;
    EXPECT_EQ(std::count(l.begin(), l.end(), "IMMDStroke ptr"), 1) << c.style;
  }
}

TEST_F(Paths, UserAndAlternatePensHaveNoGapPass) {
  Open();
  ASSERT_EQ(Pen(0x17, 1, 0, 0xFFFFFF, {4, 2}), 1);  // kind 7, device units (bit 4)
  ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
  Lines l = Take();
  EXPECT_EQ(l.at(2), "IMMDSetLineDash 2 offset=0 4 2");
  EXPECT_EQ(std::count(l.begin(), l.end(), "IMMDStroke ptr"), 1);
  ASSERT_EQ(Pen(8, 1, 0), 1);
  ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
  l = Take();
  EXPECT_EQ(l.at(2), "IMMDSetLineDash 2 offset=0 1 1");
  EXPECT_EQ(std::count(l.begin(), l.end(), "IMMDStroke ptr"), 1);
}

TEST_F(Paths, NullPen) {
  Open();
  ASSERT_EQ(Pen(5, 1, 0), 1);
  ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 1 (1,1)", "IMMDNewPath ptr"}));
  // Stroked with the brush colour: the pen sets nothing, the brush its colour.
  ASSERT_EQ(Segments(0x20, 18, 2, P16({0, 0, 1, 1})), 1);
  Lines expected{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 1 (1,1)"};
  expected.insert(expected.end(), kSolidBrushFirstUse.begin(), kSolidBrushFirstUse.end());
  expected.push_back("IMMDStroke ptr");
  EXPECT_EQ(Take(), expected);
}

TEST_F(Paths, HollowBrushFillsNothingAndStrokesWithThePen) {
  Open();
  ASSERT_EQ(Brush(1, 0, 0x123456), 1);
  ASSERT_EQ(Segments(0x0C, 6, 2, P16({0, 0, 4, 4})), 1);
  // The hollow brush counts as a screen kind other than 0, so the pen clears
  // the screen again.
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 0 0 4 4 ptr", "IMMDSetScreen null opaque=0", "IMMDSetColor 86,52,18 0",
                           "IMMDSetLineDash 0 offset=0 null", "IMMDSetScreen null opaque=1",
                           "IMMDSetLineWidth 0 ptr", "IMMDSetLineCap 1 ptr",
                           "IMMDSetLineJoin 0 ptr", "IMMDSetColor 0,0,0 0", "IMMDSetLogicalFunc 240 ptr",
                           "IMMDStroke ptr"}));
  // Fill alone with a hollow brush discards the path.
  ASSERT_EQ(Segments(0x08, 6, 2, P16({0, 0, 4, 4})), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 0 0 4 4 ptr", "IMMDSetScreen null opaque=0", "IMMDSetColor 86,52,18 0",
                           "IMMDNewPath ptr"}));
}

TEST_F(Paths, PenWidthOnePerPlayer) {
  Ed().U32(jsr::kPageValue5410, (7u << 16) | 3u);  // 600 dpi minimum: 3 (7 with flags bit 1)
  struct Case {
    const char* player;
    const char* width;  // null: not sent (already the engine's)
  } cases[] = {{"zvoutf", "IMMDSetLineWidth 0 ptr"}, {"zvoutw", "IMMDSetLineWidth 3 ptr"},
               {"zvoutm", "IMMDSetLineWidth 3 ptr"}};
  for (const Case& c : cases) {
    Open(c.player);
    ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
    Lines l = Take();
    EXPECT_NE(std::find(l.begin(), l.end(), c.width), l.end()) << c.player;
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
  }
}

TEST_F(Paths, MonoSendsGreyColoursAndKnowsThePageStartValues) {
  Open("zvoutw");
  ASSERT_EQ(Pen(0, 1, 0x00332211), 1);
  ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
  // Width 1 (no minimum at this record) and miter limit count as sent; the
  // colour is the first byte, sent as (grey, 0, 0).
  EXPECT_EQ(Take(), (Lines{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 1 (1,1)", "IMMDSetLineDash 0 offset=0 null",
                           "IMMDSetScreen null opaque=1", "IMMDSetLineCap 1 ptr", "IMMDSetLineJoin 0 ptr",
                           "IMMDSetColor 17,0,0 0", "IMMDSetLogicalFunc 240 ptr", "IMMDStroke ptr"}));
}

TEST_F(Paths, UserDashArraysInTheContextAndInABlock) {
  Open();
  std::vector<int32_t> twenty;
  for (int32_t v = 1; v <= 20; ++v) twenty.push_back(v);
  ASSERT_EQ(Pen(0x17, 1, 0, 0, twenty), 1);
  EXPECT_NE(Ctx()->handlerBuffers[0], nullptr);
  ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
  EXPECT_EQ(Take().at(2), "IMMDSetLineDash 20 offset=0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
  ASSERT_EQ(Pen(0x17, 1, 0, 0, {5, 6, 7, 8}), 1);
  EXPECT_EQ(Ctx()->handlerBuffers[0], nullptr);
  ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
  EXPECT_EQ(Take().at(2), "IMMDSetLineDash 4 offset=0 5 6 7 8");
}

// Cosmetic dash values (1/72 inch) scaled with the multiplication first.
TEST_F(Paths, CosmeticDashesAt600And1200Dpi) {
  for (uint16_t dpi : {600, 1200}) {
    Ed().U16(jsr::kResolutionX, dpi);
    Ed().U16(jsr::kResolutionY, dpi);
    Open();
    ASSERT_EQ(Pen(7, 1, 0, 0, {9, 3}), 1);
    ASSERT_EQ(Segments(0x04, 18, 2, P16({0, 0, 1, 1})), 1);
    EXPECT_EQ(Take().at(2), dpi == 600 ? "IMMDSetLineDash 2 offset=0 75 25" : "IMMDSetLineDash 2 offset=0 150 50");
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
  }
}

TEST_F(Paths, ScanGroupsDrawEveryRowBelowTheEndRow) {
  Open();
  ASSERT_EQ(Segments(0x08, 80, 0, {}), 1);
  // Group 1: rows 10 to 14, two spans; group 2: y1 <= y0 draws row 20; group
  // 3: no span (12 bytes); group 4: row 30.
  Bytes groups = P16({4, 10, 15, 1, 5, 8, 9, 0, 2, 20, 20, 3, 4, 0, 0, 7, 7, 0, 0, 0, 2, 30, 31, 6, 6, 0});
  ASSERT_EQ(Segments(0x00, 5, 4, groups), 1);
  ASSERT_EQ(Segments(0x00, 81, 0, {}), 1);
  Lines expected;
  for (int row = 10; row < 15; ++row) expected.push_back("IMMDScanLines16 row=" + std::to_string(row) + " 2 (1,5) (8,9)");
  expected.insert(expected.end(), {"IMMDScanLines16 row=20 1 (3,4)", "IMMDScanLines16 row=30 1 (6,6)"});
  expected.insert(expected.end(), kSolidBrushFirstUse.begin(), kSolidBrushFirstUse.end() - 1);
  expected.insert(expected.end(), {"IMMDSetLineDash 0 offset=0 null", "IMMDSetLineWidth 0 ptr",
                                   "IMMDSetLogicalFunc 240 ptr", "IMMDStroke ptr"});
  EXPECT_EQ(Take(), expected);
  // A scan row in the 32-bit form: the row as an unsigned 16-bit value.
  ASSERT_EQ(Segments(0x80, 80, 0, {}), 1);
  ASSERT_EQ(Segments(0x80, 4, 2, P32({0, 0x1FFFF, 3, 9})), 1);
  ASSERT_EQ(Segments(0x80, 81, 0, {}), 1);  // neither fill nor stroke: discarded
  EXPECT_EQ(Take(), (Lines{"IMMDScanLines row=65535 1 (3,9)", "IMMDNewPath ptr"}));
}

TEST_F(Paths, SingleDotsOutsideAPath) {
  Open();
  Bytes dot = P16({7, 8});
  dot.insert(dot.end(), {0x11, 0x22, 0x33});
  ASSERT_EQ(Segments(0x00, 256, 0, dot), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDSetColor 17,34,51 0", "IMMDSetLogicalFunc 240 ptr", "IMMDDotPaint 7 8 ptr"}));
  ASSERT_EQ(PathBegin(), 1);
  ASSERT_EQ(Segments(0x00, 256, 0, dot), 1);
  EXPECT_EQ(Take(), Lines{});
}

// An engine without IMMDFill and IMMDSetScreen: the handlers that need them
// answer 0 and nothing is called through the empty entries.
TEST_F(Paths, MissingEngineEntriesFailTheHandlerWithoutACall) {
  WriteIni("zvrecengine_nofill");
  Open();
  EXPECT_EQ(Segments(0x08, 6, 2, P16({0, 0, 4, 4})), 0);
  EXPECT_EQ(FillRect(0, 0, 5, 5, 0), 0);
  for (const std::string& l : Take()) {
    EXPECT_EQ(l.find("IMMDFill"), std::string::npos) << l;
    EXPECT_EQ(l.find("IMMDSetScreen"), std::string::npos) << l;
  }
}

}  // namespace
