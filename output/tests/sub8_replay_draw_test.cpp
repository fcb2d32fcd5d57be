// Drawing records of a spooled page replayed into zvoutf on the recording
// engine: each record kind gives the engine calls worked out by hand from the
// players' record handlers, and the bridging rules of the replay host (sub-list
// layout, pen flags, clip to path, clip reset) show in the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "output/replay/module_player.h"
#include "output/tests/player_fixture.h"
#include "render/spoolstream/writer.h"

namespace {

using namespace player_test;
namespace ss = zv::spoolstream;
using Lines = std::vector<std::string>;
using Body = std::function<void(ss::SpoolStreamWriter&)>;

class ReplayDraw : public PlayerFixture {
 protected:
  std::vector<uint8_t> Stream(const Body& body) {
    ss::MemorySink sink;
    ss::SpoolStreamWriter w(&sink);
    w.Settings(ss::RecJobSettings, std::span<const uint8_t>(record_.data(), 7420));
    w.PageStart();
    body(w);
    w.PageEnd();
    w.Flush();
    return sink.bytes;
  }
  zv::replay::ReplayReport Play(const std::vector<uint8_t>& stream) {
    ClearEngineLog();
    zv::replay::Input in;
    std::string error;
    EXPECT_TRUE(zv::replay::OpenInput(stream, &in, &error)) << error;
    zv::replay::ModulePlayer player((Modules() / "zvoutf.so").string(), zv::replay::PlayerKind::F);
    zv::replay::ReplayOptions o;
    o.out = capture_.stream;
    o.resources = resources_;
    zv::replay::ReplayReport r = zv::replay::Replay(in, player, o);
    if (!r.ok) r.error += " / " + player.error();
    OutputStreamFlush(capture_.stream);
    return r;
  }
  // The engine calls the body's records made: the lines of a page with the
  // body less those of the same page without it (common head and tail).
  Lines Drawn(const Body& body, zv::replay::ReplayReport* report = nullptr) {
    Play(Stream([](ss::SpoolStreamWriter&) {}));
    const Lines empty = EngineLines();
    const zv::replay::ReplayReport r = Play(Stream(body));
    if (report) *report = r;
    else EXPECT_TRUE(r.ok) << r.error;
    Lines l = EngineLines();
    size_t head = 0;
    while (head < l.size() && head < empty.size() && l[head] == empty[head]) ++head;
    size_t tail = 0;
    while (tail < l.size() - head && tail < empty.size() - head &&
           l[l.size() - 1 - tail] == empty[empty.size() - 1 - tail])
      ++tail;
    return Lines(l.begin() + long(head), l.end() - long(tail));
  }
};

std::vector<ss::Point> Pts(std::initializer_list<int32_t> v) {
  std::vector<ss::Point> p;
  for (auto it = v.begin(); it != v.end(); it += 2) p.push_back({it[0], it[1]});
  return p;
}

// A 0x32 record of interleaved sub-lists (the writer has no call for them).
std::vector<uint8_t> SubListRecord(uint8_t flags, const std::vector<std::vector<int16_t>>& lists) {
  std::vector<uint8_t> r = {0x32, flags, 0x00, 0x40, uint8_t(lists.size()), 0, 0, 0};
  for (const auto& l : lists) {
    const uint32_t n = uint32_t(l.size() / 2);
    for (int k = 0; k < 4; ++k) r.push_back(uint8_t(n >> (8 * k)));
    for (int16_t v : l) r.push_back(uint8_t(v)), r.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return r;
}

// A 0x32 record of twelve-byte items: {x-value count, first row, end row,
// x0, x1} each, then two bytes the players do not read (0xEEEE).
std::vector<uint8_t> ScanGroups(const std::vector<std::array<int16_t, 5>>& groups) {
  std::vector<uint8_t> r = {0x32, 0x03, 0x05, 0x00, uint8_t(groups.size()), 0, 0, 0};
  for (const auto& g : groups) {
    for (int16_t v : g) r.push_back(uint8_t(v)), r.push_back(uint8_t(uint16_t(v) >> 8));
    r.push_back(0xEE), r.push_back(0xEE);
  }
  return r;
}

void Triangle(ss::SpoolStreamWriter& w, uint8_t draw) {
  w.PathBegin({});
  w.PathPoints(0x01, ss::kItemPolyline, Pts({10, 10, 50, 10, 30, 40}), false);
  w.PathPoints(0x12, ss::kItemPolyline, Pts({30, 40, 10, 10}), false);
  w.PathDraw(draw);
}
void Line(ss::SpoolStreamWriter& w) { w.Line({0, 0}, {20, 0}, ss::kDrawStroke); }
void Box(ss::SpoolStreamWriter& w) {
  const ss::Rect r{10, 10, 30, 40};
  w.Rectangles(std::span<const ss::Rect>(&r, 1), ss::kDrawFill);
}

struct Row {
  const char* name;
  Body body;
  Lines expected;
};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The first fill of a page: every cached engine value is unknown.
const Lines kSolidBlackFill = {"IMMDSetScreen null opaque=1", "IMMDSetColor 0,0,0 0", "IMMDSetColor 255,255,255 1",
                               "IMMDSetLogicalFunc 240 ptr"};
const Lines kTriangle = {"IMMDMoveTo16 10 10 ptr", "IMMDLinesTo16 2 (50,10) (30,40)", "IMMDLinesTo16 1 (10,10)",
                         "IMMDClosePath ptr"};
const Lines kBox = {"IMMDRectPath 10 10 20 30 ptr"};
const Lines kLine = {"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 1 (20,0)"};
// A one-pixel round pen's settings after its dash line, up to its colour.
const Lines kThinRound = {"IMMDSetScreen null opaque=1", "IMMDSetLineWidth 0 ptr", "IMMDSetLineCap 1 ptr",
                          "IMMDSetLineJoin 0 ptr"};
const Lines kStroke = {"IMMDSetLogicalFunc 240 ptr", "IMMDStroke ptr"};
// Hatch style 4 (cross) as a 32 x 32 tile: 4-pixel bars through its middle
// (columns and rows 14 to 17), drawn opaque.
std::string CrossScreen() {
  std::string s = "IMMDSetScreen 32x32/4 f1 ";
  for (int row = 0; row < 32; ++row) s += std::string(row ? "." : "") + (row >= 14 && row < 18 ? "ffffffff" : "0003c000");
  return s + " opaque=1";
}
const std::string kCross = CrossScreen();

void ClipTriangle(ss::SpoolStreamWriter& w) {
  w.PathBegin({}, true);
  w.PathPoints(0x13, ss::kItemPolyline, Pts({0, 0, 40, 0, 0, 40}), false);
  w.PathDraw(1);
  w.ClipToPath();
}
const Lines kClipTriangle = {"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 2 (40,0) (0,40)", "IMMDClosePath ptr",
                             "IMMDClip 0 0 ptr", "IMMDPushClip ptr"};

TEST_F(ReplayDraw, EachRecordKindGivesItsEngineCalls) {
  using W = ss::SpoolStreamWriter;
  const Row rows[] = {
      // Fill rule bits 1 (alternate) and 2 (winding) of the path's end.
      {"polygon, alternate", [](W& w) { Triangle(w, ss::kDrawFill | 1); },
       Join({kTriangle, kSolidBlackFill, {"IMMDFill 0 ptr"}})},
      {"polygon, winding", [](W& w) { Triangle(w, ss::kDrawFill | 2); },
       Join({kTriangle, kSolidBlackFill, {"IMMDFill 1 ptr"}})},
      // The direct forms outside a path draw at once.
      {"rectangles", Box, Join({kBox, kSolidBlackFill, {"IMMDFill 0 ptr"}})},
      {"line", Line,
       Join({kLine, {"IMMDSetLineDash 0 offset=0 null"}, kThinRound, {"IMMDSetColor 0,0,0 0"}, kStroke})},
      // Dash lengths are device pixels: not scaled to the resolution.
      {"dashed pen", [](W& w) { w.Pen({0, 0, 1, 0x0000FF, {6, 3}}); Line(w); },
       Join({kLine, {"IMMDSetLineDash 2 offset=0 6 3"}, kThinRound, {"IMMDSetColor 255,0,0 0"}, kStroke})},
      // The start gap: a zero dash first (and last).
      {"start gap",
       [](W& w) {
         w.Pen({uint16_t(ss::kPenStartGap | ss::kPenMitreJoin), 0, 1, 0, {6, 3}});
         Line(w);
       },
       Join({kLine,
             {"IMMDSetLineDash 4 offset=0 0 6 3 0", "IMMDSetScreen null opaque=1", "IMMDSetLineWidth 0 ptr",
              "IMMDSetLineCap 1 ptr", "IMMDSetLineJoin 2 ptr", "IMMDSetColor 0,0,0 0"},
             kStroke})},
      // Alternate pens, flags low nibble 8 or 0xF: every other pixel, with
      // no gap pass in a back colour.
      {"alternate pen", [](W& w) { w.Pen({ss::kPenAlternate, 0, 1, 0, {}}); Line(w); },
       Join({kLine, {"IMMDSetLineDash 2 offset=0 1 1"}, kThinRound, {"IMMDSetColor 0,0,0 0"}, kStroke})},
      {"alternate pen with a style",
       [](W& w) {
         w.Raw(std::vector<uint8_t>{0x61, 0, 0x0F, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         Line(w);
       },
       Join({kLine, {"IMMDSetLineDash 2 offset=0 1 1"}, kThinRound, {"IMMDSetColor 0,0,0 0"}, kStroke})},
      // Low nibbles the recorder never writes: only 7 (dashes) and bit 0x08
      // (alternate) mean anything; 3 draws solid, 0xB alternate.
      {"pen nibble 3",
       [](W& w) {
         w.Raw(std::vector<uint8_t>{0x61, 0, 0x03, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         Line(w);
       },
       Join({kLine, {"IMMDSetLineDash 0 offset=0 null"}, kThinRound, {"IMMDSetColor 0,0,0 0"}, kStroke})},
      {"pen nibble 0xB",
       [](W& w) {
         w.Raw(std::vector<uint8_t>{0x61, 0, 0x0B, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         Line(w);
       },
       Join({kLine, {"IMMDSetLineDash 2 offset=0 1 1"}, kThinRound, {"IMMDSetColor 0,0,0 0"}, kStroke})},
      // Twelve-byte items are scan groups: one span on rows 5 to 7, a group
      // without spans, and one on row 9 only (end row not past the first).
      {"scan groups",
       [](W& w) {
         w.PathBegin({});
         w.Raw(ScanGroups({{2, 5, 8, 10, 20}, {0, 0, 0, 0, 0}, {3, 9, 9, 30, 40}}));
         w.PathDraw(ss::kDrawFill | 1);
       },
       Join({{"IMMDScanLines16 row=5 1 (10,20)", "IMMDScanLines16 row=6 1 (10,20)", "IMMDScanLines16 row=7 1 (10,20)",
              "IMMDScanLines16 row=9 1 (30,40)"},
             kSolidBlackFill,
             {"IMMDFill 0 ptr"}})},
      {"wide pen, flat caps, mitre joins",
       [](W& w) {
         w.Pen({uint16_t(ss::kPenGeometric | ss::kPenFlatCap | ss::kPenMitreJoin), 4, 9, 0x00FF00, {}});
         Line(w);
       },
       Join({kLine,
             {"IMMDSetLineDash 0 offset=0 null", "IMMDSetScreen null opaque=1", "IMMDSetLineWidth 9 ptr",
              "IMMDSetLineCap 0 ptr", "IMMDSetLineJoin 2 ptr", "IMMDSetMiterLimit 4 ptr", "IMMDSetColor 0,255,0 0"},
             kStroke})},
      {"clip rectangle", [](W& w) { w.ClipRect({10, 10, 100, 200}); },
       {"IMMDRectPath 10 10 90 190 ptr", "IMMDClip 0 0 ptr"}},
      // The clip is installed at the clip path's end; its 0x51 sends nothing
      // (the page end pops the level).
      {"clip path", ClipTriangle, Join({kClipTriangle, {"IMMDPopClip ptr"}})},
      // 0x52 leaves no clip at all, not the last clip path.
      {"clip reset after a clip path",
       [](W& w) {
         ClipTriangle(w);
         w.ClipReset();
       },
       Join({kClipTriangle, {"IMMDPopClip ptr", "IMMDSetTranslation 0 0 ptr", "IMMDClearClip ptr"}})},
      {"hatch brush", [](W& w) { w.HatchBrush(4, 0x0000FF, 0xFFFFFF); Box(w); },
       Join({kBox,
             {kCross, "IMMDSetColor 255,0,0 0", "IMMDSetColor 255,255,255 1", "IMMDSetLogicalFunc 240 ptr",
              "IMMDFill 0 ptr"}})},
      // Mix 7 (exclusive or) is ROP3 0x5A.
      {"mix", [](W& w) { w.Mix(0x0707); Box(w); },
       Join({kBox,
             {"IMMDSetScreen null opaque=1", "IMMDSetColor 0,0,0 0", "IMMDSetColor 255,255,255 1",
              "IMMDSetLogicalFunc 90 ptr", "IMMDFill 0 ptr"}})},
      // Interleaved sub-lists reach the player as one polygon list.
      {"sub-lists",
       [](W& w) {
         w.PathBegin({});
         w.Raw(SubListRecord(0x03, {{0, 0, 10, 0, 0, 10}, {20, 20, 30, 20, 20, 30}}));
         w.PathDraw(ss::kDrawFill | 1);
       },
       Join({{"IMMDMoveTo16 0 0 ptr", "IMMDLinesTo16 2 (10,0) (0,10)", "IMMDMoveTo16 20 20 ptr",
              "IMMDLinesTo16 2 (30,20) (20,30)", "IMMDClosePath ptr"},
             kSolidBlackFill,
             {"IMMDFill 0 ptr"}})},
      // After 0x52 the mix and brush still hold: the second fill sends no
      // screen, colour or ROP (a reset to the defaults would send black and
      // 240).
      {"clip reset keeps the attributes",
       [](W& w) {
         w.Mix(0x0707);
         w.HatchBrush(4, 0x0000FF, 0xFFFFFF);
         w.ClipRect({10, 10, 100, 200});
         Box(w);
         w.ClipReset();
         Box(w);
       },
       Join({{"IMMDRectPath 10 10 90 190 ptr", "IMMDClip 0 0 ptr"},
             kBox,
             {kCross, "IMMDSetColor 255,0,0 0", "IMMDSetColor 255,255,255 1", "IMMDSetLogicalFunc 90 ptr",
              "IMMDFill 0 ptr", "IMMDSetTranslation 0 0 ptr", "IMMDClearClip ptr"},
             kBox,
             {"IMMDFill 0 ptr"}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Drawn(row.body), row.expected);
  }
}

TEST_F(ReplayDraw, TextColourReachesTheGlyphs) {
  const uint8_t rows[8] = {0xFF, 0xFF, 0x81, 0x81, 0x81, 0x81, 0xFF, 0xFF};
  const Lines l = Drawn([&](ss::SpoolStreamWriter& w) {
    w.TextColor(0x00FF0000);  // blue
    w.MonoBitmap(0, {5, 5}, 8, 8, rows);
  });
  EXPECT_NE(std::find(l.begin(), l.end(), "IMMDSetColor 0,0,255 0"), l.end());
}

// Records that break the stream's path and clip rules abort the job at their
// offset; kinds the players cannot take are reported, never guessed.
TEST_F(ReplayDraw, BadPathAndClipSequences) {
  using W = ss::SpoolStreamWriter;
  struct Bad {
    const char* name;
    Body body;
    const char* error;  // empty: reported as not replayed
  };
  const Bad rows[] = {
      {"draw without a path", [](W& w) { w.PathDraw(ss::kDrawFill | 1); }, "path draw without a path"},
      {"path inside a path", [](W& w) { w.PathBegin({}); w.PathBegin({}); }, "a path begins inside a path"},
      {"sub-path ended, never begun",
       [](W& w) {
         w.PathBegin({});
         w.PathPoints(0x02, ss::kItemPolyline, Pts({0, 0, 5, 5}), false);
       },
       "a sub-path ends that was not begun"},
      {"sub-path begun twice",
       [](W& w) {
         w.PathBegin({});
         w.PathPoints(0x01, ss::kItemPolyline, Pts({0, 0, 5, 5}), false);
         w.PathPoints(0x01, ss::kItemPolyline, Pts({5, 5, 9, 9}), false);
       },
       "a sub-path begins inside a sub-path"},
      {"curve outside a path", [](W& w) { w.PathPoints(0x00, ss::kItemBezier, Pts({0, 0, 1, 1, 2, 2, 3, 3}), false); },
       "outside a path"},
      {"clip to a path never recorded", [](W& w) { w.ClipToPath(); }, "not just recorded"},
      {"sub-lists that overrun",
       [](W& w) {
         w.PathBegin({});
         auto r = SubListRecord(0x03, {{0, 0, 10, 0}, {20, 20}});
         r[4] = 3;  // a third list that is not there
         w.Raw(r);
       },
       nullptr},
      {"scan group of two spans in twelve bytes",
       [](W& w) {
         w.PathBegin({});
         w.Raw(ScanGroups({{4, 5, 8, 10, 20}}));
         w.PathDraw(ss::kDrawFill | 1);
       },
       "more spans than its twelve bytes hold"},
      {"scan groups outside a path", [](W& w) { w.Raw(ScanGroups({{2, 5, 8, 10, 20}})); }, "outside a path"},
  };
  for (const Bad& row : rows) {
    SCOPED_TRACE(row.name);
    zv::replay::ReplayReport r;
    Drawn(row.body, &r);
    EXPECT_FALSE(r.ok);
    if (!row.error) {
      // The stream's length rules already stop it, with its offset.
      EXPECT_NE(r.error.find("at offset 0x"), std::string::npos) << r.error;
    } else if (*row.error) {
      EXPECT_NE(r.error.find(row.error), std::string::npos) << r.error;
      EXPECT_GT(r.failedOffset, 0u);
    } else {
      ASSERT_EQ(r.notReplayed.size(), 1u) << r.error;
    }
  }
}

}  // namespace
