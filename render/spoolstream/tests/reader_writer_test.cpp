// The writer's forms and write boundaries, read back by the reader, and the
// walk over damaged streams.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "render/spoolstream/dump.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/reader.h"
#include "render/spoolstream/writer.h"

namespace zv::spoolstream {
namespace {

std::vector<SpoolRecord> ReadAll(std::span<const uint8_t> s) {
  std::vector<SpoolRecord> out;
  SpoolStreamReader r(s);
  SpoolRecord rec;
  while (r.Next(&rec) == SpoolStreamReader::Step::Record) out.push_back(rec);
  return out;
}

SpoolRecord One(std::function<void(SpoolStreamWriter&)> write) {
  static MemorySink sink;  // records point into it
  sink = MemorySink{};
  SpoolStreamWriter w(&sink);
  write(w);
  auto recs = ReadAll(sink.bytes);
  EXPECT_EQ(recs.size(), 1u);
  return recs.empty() ? SpoolRecord{} : recs[0];
}

TEST(Writer, SixteenOrThirtyTwoBitByTheLimit) {
  // -32,768 forces the 32-bit form; 32,767 keeps the 16-bit form.
  auto wide = One([](auto& w) { w.ClipRect({-32768, 0, 10, 10}); });
  EXPECT_EQ(wide.flags, 0x81);
  EXPECT_EQ(wide.length, 20u);
  EXPECT_EQ(std::get<ClipRectBody>(wide.body).rect, (Rect{-32768, 0, 10, 10}));
  auto narrow = One([](auto& w) { w.ClipRect({-32767, 0, 32767, 10}); });
  EXPECT_EQ(narrow.flags, 0x01);
  EXPECT_EQ(narrow.length, 12u);
  EXPECT_EQ(std::get<ClipRectBody>(narrow.body).rect, (Rect{-32767, 0, 32767, 10}));

  auto line = One([](auto& w) { w.Line({0, 0}, {-32768, 5}, kDrawStroke); });
  EXPECT_EQ(line.flags & kWide, kWide);
  EXPECT_EQ(line.length, 8u + 16);
  EXPECT_EQ(std::get<PathPointsBody>(line.body).PointAt(1), (Point{-32768, 5}));
  auto line16 = One([](auto& w) { w.Line({0, 0}, {32767, 5}, kDrawStroke); });
  EXPECT_EQ(line16.flags, kDrawStroke);
  EXPECT_EQ(line16.length, 16u);

  auto begin = One([](auto& w) { w.PathBegin({0, 0, 0, 0}); });
  EXPECT_EQ(begin.flags, 0);
  EXPECT_EQ(begin.length, 4u);
  auto begin32 = One([](auto& w) { w.PathBegin({0, 0, 40000, 10}); });
  EXPECT_EQ(begin32.flags, 0x81);
  EXPECT_EQ(begin32.length, 20u);

  auto bmp = One([](auto& w) {
    std::vector<uint8_t> rows(2 * 3, 0xAA);
    w.MonoBitmap(7, {1, 2}, 10, 3, rows);
  });
  EXPECT_EQ(bmp.kind, RecMonoBitmap16);
  EXPECT_EQ(bmp.length, 8u + 16);  // sub-head 8 + 6 bytes, padded to 8
  EXPECT_EQ(std::get<MonoBitmapBody>(bmp.body).dataSize, 6u);
  EXPECT_TRUE(bmp.problem.empty()) << bmp.problem;
}

TEST(Writer, MonoBitmapReferenceIsEightBytes) {
  auto ref = One([](auto& w) { w.MonoBitmapRef(5, {100, 200}); });
  ASSERT_EQ(ref.kind, RecMonoBitmap16);
  EXPECT_EQ(ref.length, 8u);
  const auto& b = std::get<MonoBitmapBody>(ref.body);
  EXPECT_EQ(b.bodyLength, -5);
  EXPECT_EQ(b.ReferencedId(), 5);
  EXPECT_EQ(b.pos, (Point{100, 200}));
  // A damaged record's most negative length names no kept object.
  MonoBitmapBody damaged = b;
  damaged.bodyLength = INT32_MIN;
  EXPECT_EQ(damaged.ReferencedId(), INT32_MAX);
}

TEST(Writer, OddDashListIsSentTwice) {
  PenSpec pen;
  pen.penFlags = kPenGeometric;
  pen.width = 3;
  pen.color = 0x0000FF;
  pen.dashes = {6, 2, 1};
  auto rec = One([&](auto& w) { w.Pen(pen); });
  EXPECT_EQ(rec.length, 20u + 4 * 6);
  const auto& b = std::get<PenBody>(rec.body);
  EXPECT_EQ(b.penFlags & kPenDashMask, kPenDashes);
  EXPECT_EQ(b.dashes, (std::vector<int32_t>{6, 2, 1, 6, 2, 1}));
  pen.dashes = {4, 4};
  EXPECT_EQ(std::get<PenBody>(One([&](auto& w) { w.Pen(pen); }).body).dashes.size(), 2u);
}

TEST(Writer, PatternBrushIsSixteenPlusItsPart) {
  // An 8 x 8 1-bit tile: palette of two entries, 8 rows of stride 4; n = 24 + 8
  // + 32 = 64.
  std::vector<uint8_t> palette = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
  std::vector<uint8_t> rows(32, 0x55);
  ImagePartSpec tile{kImage1Bit, 0, 8, 8, 4, palette, rows};
  auto rec = One([&](auto& w) { w.PatternBrush(tile); });
  const auto& b = std::get<BrushBody>(rec.body);
  EXPECT_EQ(b.pattern.partLength, 64u);
  EXPECT_EQ(rec.length, 16u + 64);
  EXPECT_EQ(b.pattern.width, 8);
  EXPECT_EQ(b.pattern.stride, 4);
  ASSERT_EQ(b.pattern.palette.size(), 8u);
  EXPECT_EQ(b.pattern.palette[4], 0xFF);
  // A 3 x 1 24-bit tile: data 9 bytes padded: n = 24 + 9 -> 36.
  std::vector<uint8_t> px(9, 1);
  ImagePartSpec odd{kImage24Bgr, 0, 3, 1, 12, {}, px};
  auto rec2 = One([&](auto& w) { w.PatternBrush(odd); });
  EXPECT_EQ(std::get<BrushBody>(rec2.body).pattern.partLength, 36u);
  EXPECT_EQ(rec2.length, 16u + 36);
}

// An image's data of 4 KB and more goes to the sink after the record's head,
// from the caller's memory: the record's bytes are those of the record built
// whole (its head, the rectangles and the part's bytes), for data lengths
// about the size and palettes that leave the data unaligned, and the reader
// gives the part back.
TEST(Writer, ImageDataWrittenInPlaceMakesTheSameRecord) {
  for (size_t length : {size_t(4095), size_t(4096), size_t(4097), size_t(4099), size_t(70001)}) {
    for (size_t paletteLength : {size_t(0), size_t(6), size_t(1024)}) {
      std::vector<uint8_t> data(length), palette(paletteLength, 0x5A);
      for (size_t i = 0; i < length; ++i) data[i] = uint8_t(i * 131 + 7);
      ImagePartSpec part{kImage8Grey, 10, 64, 5, 64, palette, data};
      const Rect dest{100, 200, 164, 205}, wideDest{100, 200, 70000, 205}, src{0, 0, 64, 5};
      for (const Rect& d : {dest, wideDest}) {
        MemorySink sink;
        SpoolStreamWriter w(&sink);
        ASSERT_TRUE(w.Image(0xCCCC, d, &src, &part));
        const bool wide = !d.Fits16();
        std::vector<uint8_t> expected = {uint8_t(wide ? RecImage32 : RecImage16), kImageSource, 0xCC, 0xCC};
        for (const Rect& r : {d, src})
          for (int32_t v : {r.left, r.top, r.right, r.bottom})
            for (int k = 0; k < (wide ? 4 : 2); ++k) expected.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        const auto partBytes = ImagePartBytes(part);
        expected.insert(expected.end(), partBytes.begin(), partBytes.end());
        EXPECT_EQ(sink.bytes, expected) << length << " " << paletteLength << " " << wide;
        auto recs = ReadAll(sink.bytes);
        ASSERT_EQ(recs.size(), 1u);
        const auto& image = std::get<ImageBody>(recs[0].body);
        ASSERT_TRUE(image.hasSource);
        EXPECT_TRUE(std::equal(image.sourcePart.data.begin(), image.sourcePart.data.end(), data.begin(), data.end()));
      }
    }
  }
}

TEST(Writer, SettingsRecordArrivesWholeAtTheStartOfOneDelivery) {
  std::vector<uint8_t> rec(kJobSettingsSize);
  jsr::InitRecord(rec);
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  const uint8_t extra[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(w.Settings(RecJobSettings, rec, extra));
  ASSERT_TRUE(w.PageStart());
  EXPECT_EQ(sink.writes[0], 0u);
  EXPECT_EQ(sink.writes[1], 1u);
  EXPECT_EQ(sink.writes[2], 2u);
  EXPECT_EQ(sink.writes[3], 4u);
  ASSERT_EQ(sink.flushes.size(), 1u);
  EXPECT_EQ(sink.flushes[0], 7424u + 8);  // extra length 5 consumes 7,424 + 8
  auto recs = ReadAll(sink.bytes);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].length, 7424u + 8);
  EXPECT_EQ(std::get<SettingsBody>(recs[0].body).extra[4], 5);
  EXPECT_EQ(recs[1].kind, RecPageStart);
}

TEST(Writer, PassThroughHeadIsADeliveryOfSixteenBytes) {
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  ASSERT_TRUE(w.PageStart());
  const uint8_t raw[3] = {'a', 'b', 'c'};
  ASSERT_TRUE(w.PassThrough(raw));
  ASSERT_TRUE(w.PageEnd());
  // Flushes at 4 (before the head), 20 (the head alone) and 23 (the raw bytes).
  EXPECT_EQ(sink.flushes, (std::vector<size_t>{4, 20, 23}));
  auto recs = ReadAll(sink.bytes);
  ASSERT_EQ(recs.size(), 3u);
  const auto& p = std::get<PassThroughBody>(recs[1].body);
  EXPECT_TRUE(p.marker);
  EXPECT_EQ(p.count, 3u);
  EXPECT_EQ(recs[1].length, 19u);
  EXPECT_EQ(recs[2].offset, 23u);  // the raw bytes are not padded
}

// A settings change after pass-through data of an odd length starts off a
// 4-byte boundary; it is read as long as it was written.
TEST(Reader, SettingsRecordAfterOddPassThroughDataKeepsItsLength) {
  std::vector<uint8_t> rec(7420, 0);
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  ASSERT_TRUE(w.Settings(RecJobSettings, rec));
  ASSERT_TRUE(w.PageStart());
  const uint8_t raw[3] = {'a', 'b', 'c'};
  ASSERT_TRUE(w.PassThrough(raw));
  ASSERT_TRUE(w.PageEnd());
  ASSERT_TRUE(w.Settings(RecSectionSettings, rec));
  ASSERT_TRUE(w.PageStart());
  auto recs = ReadAll(sink.bytes);
  ASSERT_EQ(recs.size(), 6u);
  EXPECT_EQ(recs[3].kind, RecPageEnd);
  EXPECT_EQ(recs[4].kind, RecSectionSettings);
  EXPECT_EQ(recs[4].offset % 4, 3u);
  EXPECT_EQ(recs[4].length, 7424u);
  EXPECT_EQ(recs[5].kind, RecPageStart);
  EXPECT_EQ(recs[5].offset, sink.bytes.size() - 4);
}

TEST(Reader, UnknownBytesAreSkippedOneByOneAndTheWalkGoesOn) {
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  w.PageStart();
  const uint8_t junk[3] = {0x99, 0x00, 0x18};
  w.Raw(junk);
  w.Mix(0x0B0B);
  w.PageEnd(kPageEndHasText);
  std::ostringstream out;
  DumpSummary sum = DumpStream(sink.bytes, out);
  EXPECT_EQ(sum.records, 3u);
  EXPECT_EQ(sum.unknown, 3u);
  EXPECT_EQ(sum.pages, 1u);
  EXPECT_FALSE(sum.Clean());
  const std::string text = out.str();
  EXPECT_NE(text.find("00000004  unrecognised byte 0x99"), std::string::npos) << text;
  EXPECT_NE(text.find("00000006  unrecognised byte 0x18"), std::string::npos) << text;
  EXPECT_NE(text.find("mix=0x0b0b"), std::string::npos) << text;
}

TEST(Reader, ARecordPastTheEndEndsTheWalkWithItsOffset) {
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  w.PageStart();
  PenSpec pen;
  pen.dashes = {1, 2};
  w.Pen(pen);
  sink.bytes.resize(sink.bytes.size() - 1);
  std::ostringstream out;
  DumpSummary sum = DumpStream(sink.bytes, out, 968);
  EXPECT_TRUE(sum.truncated);
  EXPECT_EQ(sum.records, 1u);
  EXPECT_NE(out.str().find("000003cc  RecPen runs past the end: needs 28 bytes, 27 left"), std::string::npos)
      << out.str();
}

TEST(Reader, InconsistentInnerSizesAreNamedWithoutBreakingTheWalk) {
  // A 0x23 whose data size (200) exceeds its body (L = 12), then a page end.
  std::vector<uint8_t> s = {0x23, 0, 12, 0, 0, 0, 0, 0, 1, 0, 200, 0, 8, 0, 8, 0, 0, 0, 0, 0, 0x14, 0, 0, 0};
  std::ostringstream out;
  DumpSummary sum = DumpStream(s, out);
  EXPECT_EQ(sum.records, 2u);
  EXPECT_EQ(sum.problems, 1u);
  EXPECT_NE(out.str().find("bitmap data size exceeds its body"), std::string::npos);
  // An image part whose palette and data exceed its length.
  std::vector<uint8_t> img(12 + 8 + 4 + 24, 0);
  img[0] = 0x41;
  img[1] = 1;
  img[20] = 24;
  img[20 + 4 + 16] = 100;  // palette bytes
  SpoolStreamReader r(img);
  SpoolRecord rec;
  ASSERT_EQ(r.Next(&rec), SpoolStreamReader::Step::Record);
  EXPECT_EQ(rec.problem, "image palette and data exceed the part length");
}

TEST(Reader, AWholePageGolden) {
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  w.PageStart();
  w.Mix(0x0D0D);
  w.PathBegin({10, 10, 50, 40});
  const Point pts[3] = {{10, 10}, {50, 10}, {50, 40}};
  w.PathPoints(kPointsBeginSubpath | kPointsEndSubpath | kPointsCloseFigure, kItemPolyline, pts, false);
  w.Pen({0, 0, 2, 0x0000FF, {}});
  w.HatchBrush(4, 0x00FF00, 0xFFFFFF);
  w.PathDraw(1 | kDrawStroke | kDrawFill);
  const Rect r[1] = {{0, 0, 5, 5}};
  w.Rectangles(r, kDrawFill | 1);
  w.TextColor(0x123456);
  w.ClipReset();
  w.PageEnd(kPageEndColorDetect | kPageEndUsesColor);
  std::ostringstream out;
  DumpSummary sum = DumpStream(sink.bytes, out);
  EXPECT_TRUE(sum.Clean());
  const char* golden =
      "00000000  RecPageStart       flags=0x00 len=4      \n"
      "00000004  RecMix             flags=0x00 len=4      mix=0x0d0d\n"
      "00000008  RecPathBegin       flags=0x01 len=12     bounds=(10,10)-(50,40)\n"
      "00000014  RecPathPoints      flags=0x13 len=20     type=18 count=3 (10,10) (50,10) (50,40)\n"
      "00000028  RecPen             flags=0x00 len=16     penflags=0x0000 mitre=0 width=2 colour=#0000ff\n"
      "00000038  RecBrush           flags=0x00 len=12     hatch style=4 #00ff00 on #ffffff\n"
      "00000044  RecPathDraw        flags=0x0d len=4      rule=1 stroke fill\n"
      "00000048  RecPathPoints      flags=0x09 len=16     type=6 count=2 (0,0) (5,5)\n"
      "00000058  RecTextColor       flags=0x56 len=4      #123456\n"
      "0000005c  RecClipReset       flags=0x00 len=4      \n"
      "00000060  RecPageEnd         flags=0x06 len=4      detect colour\n"
      "1 pages, 11 records\n";
  EXPECT_EQ(out.str(), golden);
}

// The listing shows the job head's printer memory, glyph store size and
// self-contained pages, and follows the glyph store as a reader keeps it.
TEST(Dump, GlyphReferencesAreCheckedAgainstTheKeptStore) {
  auto settings = [](uint16_t selfContained) {
    std::vector<uint8_t> rec(jsr::kSize, 0);
    jsr::InitRecord(rec);
    jsr::Editor e(rec);
    e.U32(jsr::kPrinterMemory, 48);
    e.U16(jsr::kSelfContained, selfContained);
    return rec;
  };
  const uint8_t rows[2] = {0x80, 0x40};
  struct Case {
    const char* name;
    uint16_t selfContained;
    bool sectionBetween;  // a settings change between the two pages
    size_t problems;
    const char* line;  // the settings line's head fields
  } cases[] = {
      {"kept over the page", 0, false, 0, "memory=48 glyphstore=2000 jobflags"},
      {"self-contained pages", 1, false, 1, "memory=48 glyphstore=2000 self-contained jobflags"},
      {"a new settings section", 0, true, 1, "memory=48 glyphstore=2000 jobflags"},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    SpoolStreamWriter w(&sink);
    ASSERT_TRUE(w.Settings(RecJobSettings, settings(c.selfContained)));
    w.PageStart();
    w.MonoBitmap(5, {10, 10}, 2, 2, rows);
    w.MonoBitmapRef(5, {20, 10});  // on its own page: always kept
    w.PageEnd();
    if (c.sectionBetween) w.Settings(RecSectionSettings, settings(0));
    w.PageStart();
    w.MonoBitmapRef(5, {30, 10});
    w.MonoBitmapRef(2002, {40, 10});  // beyond the store: never kept
    w.PageEnd();
    std::ostringstream out;
    DumpSummary sum = DumpStream(sink.bytes, out);
    const std::string text = out.str();
    EXPECT_EQ(sum.problems, c.problems + 1) << c.name << "\n" << text;
    EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
    EXPECT_NE(text.find("ref id=2002 at (40,10)  [glyph id 2002 is not kept"), std::string::npos) << c.name;
    const bool second = text.find("ref id=5 at (30,10)  [glyph id 5 is not kept") != std::string::npos;
    EXPECT_EQ(second, c.problems == 1) << c.name << "\n" << text;
    EXPECT_EQ(text.find("ref id=5 at (20,10)  ["), std::string::npos) << c.name;
  }
  // A page file's stream has no settings record: what the store holds is not
  // known there, so its references are taken as they are.
  MemorySink page;
  SpoolStreamWriter w(&page);
  w.PageStart();
  w.MonoBitmapRef(5, {30, 10});
  w.PageEnd();
  std::ostringstream out;
  EXPECT_TRUE(DumpStream(page.bytes, out, 968).Clean()) << out.str();
}

}  // namespace
}  // namespace zv::spoolstream
