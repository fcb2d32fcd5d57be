// The record walk: record lengths as the arranger's walkers see them, the
// text data part, and the walk against the stream library's reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "arrange/engine/record_walk.h"
#include "arrange/tests/page_files.h"
#include "render/spoolstream/reader.h"

namespace zv::arr {
namespace {

using testing::PageFile;
using testing::Records;
namespace ss = zv::spoolstream;

// Built by shifts, so the bytes are little-endian whatever the host: 5 gives 5, 0, 0, 0.
std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// Joins the parts as they are and adds no padding, so a row has to spell out its padding bytes. A
// braced part lists its bytes, whereas std::vector<uint8_t>(8, 0) is eight zeros.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A settings record of zeros with the size of its extra data at offset 2. The result is not
// padded: extra 1 gives 7425 bytes, and the caller appends three more to reach 7428.
std::vector<uint8_t> SettingsWithExtra(uint16_t extra) {
  std::vector<uint8_t> r(ss::kSettingsRecordSize + extra, 0);
  r[0] = ss::RecJobSettings;
  le::put16(r.data(), 2, extra);
  return r;
}

// The length is compared for Record and Unknown steps; rows that end in Truncated or End carry 0
// as a filler.
struct LengthRow {
  const char* name;
  std::vector<uint8_t> bytes;
  RecordStep step;
  size_t length;
};

// The lengths can be added up from the bytes. The pass-through is 4 + 4 + 8 + 5 = 21, with no
// padding. The 0x32 record of kind 5 is 8 + 3 * 12 = 44, and kind 0x4000 is 8 + (4 + 8) + (4 + 12)
// = 36, a count ahead of each list. Text data ends at a NUL that closes a group of four, so
// "abcde" takes 8 bytes.
TEST(RecordWalkTest, LengthOfEveryFormAtTheStartOfAFile) {
  const std::vector<LengthRow> rows = {
      {"settings, extra 0", SettingsWithExtra(0), RecordStep::Record, 7424},
      {"settings, extra 1 padded", Cat({SettingsWithExtra(1), {0, 0, 0}}), RecordStep::Record, 7428},
      {"pass-through of 5", Cat({{0x17, 0, 0, 0}, Le32(5), {'Z', 'A', 'V', 'R', 'O', 0, 0, 0}, {1, 2, 3, 4, 5}}),
       RecordStep::Record, 21},
      {"0x23 cached, length -7", {0x23, 0, 0xF9, 0xFF, 1, 0, 2, 0}, RecordStep::Record, 8},
      {"0x23 length 0", {0x23, 0, 0, 0, 1, 0, 2, 0}, RecordStep::Record, 8},
      {"0x32 count 0", Cat({{0x32, 0, 18, 0}, Le32(0)}), RecordStep::Record, 8},
      {"0x32 kind 5, 3 items", Cat({{0x32, 0, 5, 0}, Le32(3), std::vector<uint8_t>(36, 7)}), RecordStep::Record, 44},
      {"0x32 kind 0x4000, lists of 2 and 3",
       Cat({{0x32, 0, 0x00, 0x40}, Le32(2), Le32(2), std::vector<uint8_t>(8, 1), Le32(3), std::vector<uint8_t>(12, 1)}),
       RecordStep::Record, 36},
      {"text16, no glyphs", Cat({{0x21, 4}, std::vector<uint8_t>(14, 0), Le32(0), {0, 0, 0, 0}}), RecordStep::Record,
       24},
      {"text32, no glyphs", Cat({{0x22, 4}, std::vector<uint8_t>(26, 0), Le32(0), std::vector<uint8_t>(8, 0)}),
       RecordStep::Record, 40},
      {"image16, no parts", std::vector<uint8_t>{0x41, 0, 0xCC, 0, 0, 0, 0, 0, 9, 0, 9, 0}, RecordStep::Record, 12},
      {"image16, empty part 1", Cat({{0x41, 1}, std::vector<uint8_t>(10 + 8, 0), Le32(0)}), RecordStep::Record, 24},
      {"image16, text data part 1",
       Cat({{0x41, 1}, std::vector<uint8_t>(10 + 8, 0), Le32(1), {'a', 'b', 'c', 'd', 'e', 0, 0, 0}}),
       RecordStep::Record, 32},
      {"image16, text data part 2 (NUL in the middle goes on)",
       Cat({{0x41, 2}, std::vector<uint8_t>(10 + 4, 0), Le32(1), {'a', 0, 'b', 0}}), RecordStep::Record, 24},
      {"a text data part without its end", Cat({{0x41, 1}, std::vector<uint8_t>(10 + 8, 0), Le32(1), {'a', 'b', 'c'}}),
       RecordStep::Truncated, 0},
      {"a byte 0x00", {0x00, 0x13, 0, 0, 0}, RecordStep::Unknown, 1},
      {"a record running past the end", Cat({{0x17, 0, 0, 0}, Le32(100), std::vector<uint8_t>(8, 0)}),
       RecordStep::Truncated, 0},
      {"empty file", {}, RecordStep::End, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SpoolRecordFile f(row.bytes);
    uint8_t kind = 0;
    size_t length = 0;
    EXPECT_EQ(NextRecord(f, &kind, &length), row.step);
    if (row.step == RecordStep::Record || row.step == RecordStep::Unknown) {
      EXPECT_EQ(length, row.length);
      // The file starts at 0, so the position equals the length when NextRecord has moved past the
      // record by itself. An unknown byte is passed as one byte, which lets a walk pick up again
      // behind it.
      EXPECT_EQ(f.GetPosition(), row.length);
    }
    if (row.step == RecordStep::Truncated) {
      // A cut-off record leaves the position at the end, so a further call cannot read its remains
      // as new records.
      EXPECT_EQ(f.GetPosition(), f.GetLength());
    }
  }
}

TEST(RecordWalkTest, WalkGoesOnAfterAnUnalignedPassThroughAndAByteBetweenRecords) {
  // A settings record after an odd pass-through is padded from its own start.
  const auto bytes = Cat({{0x17, 0, 0, 0}, Le32(5), {'Z', 'A', 'V', 'R', 'O', 0, 0, 0}, {1, 2, 3, 4, 5},
                          SettingsWithExtra(1), {0, 0, 0}, {0x00}, {0x13, 0, 0, 0}, {0x14, 1, 0, 0}});
  SpoolRecordFile f(bytes);
  std::vector<std::pair<uint8_t, size_t>> seen;
  // The callback is called with the file at the start of the record and does the stepping itself,
  // by the length it is given.
  ASSERT_TRUE(WalkRecords(f, [&](uint8_t kind, bool known, SpoolRecordFile& s, size_t length) {
    // Unknown bytes are noted as 0xFF, so the comparison does not rest on the kind passed along
    // with them.
    seen.push_back({known ? kind : 0xFF, length});
    s.Seek(static_cast<int64_t>(length), SpoolRecordFile::Origin::Current);
    return true;
  }));
  // The settings record starts at 21. Padded from its own start, 7425 becomes 7428; padded to a
  // multiple of 4 in the file, it would end at 7448 and be 7427 long, and the walk would lose step
  // by one byte.
  const std::vector<std::pair<uint8_t, size_t>> want = {{0x17, 21}, {0x11, 7428}, {0xFF, 1}, {0x13, 4}, {0x14, 4}};
  EXPECT_EQ(seen, want);
}

TEST(RecordWalkTest, ReadSpoolRecordAndReadRecordText) {
  SpoolRecordFile f(Cat({{0x99}, {0x13, 0, 0, 0}}));
  uint8_t kind = 0;
  // An unknown kind is reported as false but its byte is still consumed, so the next call finds
  // 0x13.
  EXPECT_FALSE(ReadSpoolRecord(f, &kind));
  EXPECT_EQ(f.GetPosition(), 1u);
  EXPECT_TRUE(ReadSpoolRecord(f, &kind));
  EXPECT_EQ(kind, 0x13);
  EXPECT_FALSE(ReadSpoolRecord(f, &kind));

  SpoolRecordFile text(std::vector<uint8_t>{'h', 'i', 0, 0, 'x'});
  std::string got;
  EXPECT_TRUE(ReadRecordText(text, &got));
  // The padding NULs belong to the text returned, hence the explicit length 4; without it the
  // expected string would stop after "hi". The 'x' behind them is not taken.
  EXPECT_EQ(got, std::string("hi\0\0", 4));
  // No NUL ends a multiple of 4 before the end: the read stops there.
  SpoolRecordFile open(std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'});
  got.clear();
  EXPECT_FALSE(ReadRecordText(open, &got));
  EXPECT_EQ(open.GetPosition(), open.GetLength());
}

// A file over bytes held elsewhere reads them where they lie and takes a
// copy of its own only when it is written; the held bytes never change.
TEST(RecordWalkTest, FileOverHeldBytes) {
  // Has to outlive f and g, which read these bytes in place until they are written.
  const std::vector<uint8_t> held = {'a', 'b', 'c', 'd', 'e', 'f'};
  SpoolRecordFile f = SpoolRecordFile::Over(held);
  EXPECT_EQ(f.bytes().data(), held.data());
  EXPECT_EQ(f.GetLength(), 6u);
  uint8_t two[2] = {};
  EXPECT_EQ(f.Read(two, 2), 2u);
  EXPECT_EQ(two[1], 'b');
  const std::span<const uint8_t> taken = f.Take(2);
  // Take hands out a view and moves the position: after 2 bytes read and 2 taken, 2 of the 6 are
  // left.
  EXPECT_EQ(taken.data(), held.data() + 2);
  EXPECT_EQ(f.Left(), 2u);
  ASSERT_TRUE(f.Seek(1, SpoolRecordFile::Origin::Begin));
  f.Write("XY", 2);
  // The first write moves f to a buffer of its own. The view in taken points into held and not
  // into that buffer, so it does not see the X and Y.
  EXPECT_NE(f.bytes().data(), held.data());
  EXPECT_EQ(held, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(f.Finished(), (std::vector<uint8_t>{'a', 'X', 'Y', 'd', 'e', 'f'}));
  // A rewrite in place copies too.
  SpoolRecordFile g = SpoolRecordFile::Over(held);
  // Asks for one byte at offset 5, the last one; the copy must be made before the pointer is
  // handed out, or the assignment below would change held.
  uint8_t* at = g.MutableBytes(5, 1);
  ASSERT_NE(at, nullptr);
  *at = 'Z';
  EXPECT_EQ(held.back(), 'f');
  EXPECT_EQ(g.bytes().back(), 'Z');
}

// The arranger's walk and the stream library's reader find the same record
// boundaries on the writer's pages and on the fuzz corpora of the stream.
void ExpectSameBoundaries(const std::vector<uint8_t>& bytes, const std::string& what) {
  SCOPED_TRACE(what);
  std::vector<std::pair<size_t, size_t>> walk, reader;
  SpoolRecordFile f(bytes);
  for (;;) {
    // Taken before NextRecord, which moves the position past the record.
    const size_t at = static_cast<size_t>(f.GetPosition());
    uint8_t kind = 0;
    size_t length = 0;
    const RecordStep step = NextRecord(f, &kind, &length);
    // End and Truncated both stop the loop, here and in the reader's loop below, so the two sides
    // may differ in which of them they report. What must agree is the list of offsets and lengths
    // before that point.
    if (step == RecordStep::End || step == RecordStep::Truncated) break;
    walk.push_back({at, length});
  }
  ss::SpoolStreamReader r(bytes);
  ss::SpoolRecord rec;
  for (;;) {
    const auto step = r.Next(&rec);
    if (step == ss::SpoolStreamReader::Step::End || step == ss::SpoolStreamReader::Step::Truncated) break;
    // An unknown byte counts as length 1 here, to match what NextRecord gives for it.
    reader.push_back({rec.offset, step == ss::SpoolStreamReader::Step::Unknown ? 1 : rec.length});
  }
  EXPECT_EQ(walk, reader);
}

// The page mixes record forms whose lengths are easy to get wrong: three dashes, rectangles with
// coordinates such as 100000 that do not fit 16 bits, a bitmap and a reference to it, and a
// pass-through of 3 bytes.
TEST(RecordWalkTest, SameBoundariesAsTheStreamReader) {
  const auto page = Records([](ss::SpoolStreamWriter& w) {
    w.PageStart();
    w.Pen({.width = 3, .color = 0x0000FF, .dashes = {4, 2, 1}});
    w.HatchBrush(2, 0xFF0000, 0);
    w.Rectangles(std::vector<ss::Rect>{{0, 0, 10, 5}, {100000, 3, 100010, 8}}, ss::kDrawFill);
    const uint8_t bits[8] = {0xFF, 0x80, 0x81, 0xFF, 0, 0, 0, 0};
    // Nine pixels need 2 bytes a row, so two rows use the first 4 of the 8 bytes.
    w.MonoBitmap(1, {40, 50}, 9, 2, std::span<const uint8_t>(bits, 4));
    w.MonoBitmapRef(1, {60, 50});
    ss::TextSpec t;
    t.background = {0, 0, 100, 20};
    t.glyphs = {{65, {1, 2}}, {66, {9, 2}}};
    w.Text(t);
    w.PassThrough(std::vector<uint8_t>{1, 2, 3});
    w.PageEnd(0x07);
  });
  ExpectSameBoundaries(page, "writer page");
  const std::filesystem::path corpus = ZV_TEST_CORPUS;
  for (const char* dir : {"spoolstream", "players", "player_records"}) {
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty iteration
    // instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(corpus / dir, ec))
      if (e.is_regular_file()) ExpectSameBoundaries(testing::ReadFile(e.path()), e.path().filename().string());
  }
}

}  // namespace
}  // namespace zv::arr
