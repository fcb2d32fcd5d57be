// The job pool: serial numbering, rows and indexes, the cell-offset tables,
// duplex tags, the spooler's page count, comments, sheet turns, the
// paper-orientation word, the names stamped into a DEVMODE; and the paper
// names through a library that gives no texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "arrange/engine/paper_names.h"
#include "arrange/engine/pooled_job.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "render/spoolstream/job_settings.h"

namespace zv::arr {
namespace {

// Sets the fields that the sheet-turn rows vary and leaves the rest at their defaults.
JobSettings JobOf(uint32_t paper, int orientation, int duplex, int pages, int16_t extraValue1 = 0) {
  JobSettings s;
  s.paperSize = paper;
  s.orientation = orientation;
  s.duplex = duplex;
  s.pageCount = pages;
  s.extraValue1 = extraValue1;
  return s;
}

TEST(ArrPool, AddFindDelete) {
  CPooledJob pool;
  JobSettings s;
  JobFileNames n;
  // A refused job uses up no index: the next one added still gets 1.
  EXPECT_EQ(pool.AddJob(nullptr, &n), 0);
  EXPECT_EQ(pool.AddJob(&s, &n), 1);
  CJobData* first = pool.FindJobByIndex(1);
  ASSERT_NE(first, nullptr);
  // Rows count from 0 and indexes from 1, so the first job has row 0 and index 1.
  EXPECT_EQ(first->GetRowNumber(), 0u);
  EXPECT_EQ(first->GetPoolIndex(), 1u);
  EXPECT_EQ(pool.AddJob(&s, &n), 2);
  EXPECT_EQ(pool.AddJob(&s, &n), 3);
  // Row 1 is the second job, the one with index 2.
  pool.DeleteJobByRow(1);
  EXPECT_EQ(pool.GetJobCount(), 2);
  EXPECT_EQ(pool.FindJobByIndex(2), nullptr);
  EXPECT_EQ(pool.AddJob(&s, &n), 4);  // indexes are never reused
  // Rows are not closed up after a deletion either. Rows 0 and 2 are left, and the new job takes
  // row 3 although the pool holds three jobs.
  EXPECT_EQ(pool.FindJobByRow(3)->GetPoolIndex(), 4u);
  // The job with index 2 is gone, so the one before index 3 is now the first.
  EXPECT_EQ(pool.GetPrevJob(pool.FindJobByIndex(3)), first);
  EXPECT_EQ(pool.GetPrevJob(first), nullptr);
  pool.DeleteJobByRow(99);
  EXPECT_EQ(pool.GetJobCount(), 3);
}

TEST(ArrPool, CellOffsets) {
  // One step to the next cell is the cell size plus a gap of 118, here W = 1118 and H = 2118.
  const int32_t w = 1000, h = 2000, W = w + 118, H = h + 118;
  struct Case {
    // Positions count from 1. With four pages, orders 0 and 1 fill row by row from the left or
    // right, and 2 and 3 column by column. With two pages, order 4 starts at the top and 5 at the
    // bottom. Unknown counts, orders or positions give (0, 0).
    uint32_t pps, order, position;
    // For four pages a turn moves (0, 0) to (0, H), (W, 0) to (0, 0), (0, H) to (W, H) and (W, H)
    // to (W, 0). Mirroring comes after it: order 0, position 1 goes to (0, H) and then to the
    // opposite cell (W, 0).
    bool turn, mirror;
    int32_t x, y;
  } cases[] = {
      // Two pages per sheet.
      {2, 4, 1, false, false, 0, 0}, {2, 4, 2, false, false, 0, H}, {2, 5, 1, false, false, 0, H},
      {2, 5, 2, false, false, 0, 0}, {2, 4, 1, false, true, 0, H},  {2, 4, 2, false, true, 0, 0},
      {2, 5, 2, false, true, 0, H},  {2, 4, 1, true, false, 0, 0},
      // Four pages per sheet, plain.
      {4, 0, 1, false, false, 0, 0}, {4, 0, 2, false, false, W, 0}, {4, 0, 3, false, false, 0, H},
      {4, 0, 4, false, false, W, H}, {4, 1, 1, false, false, W, 0}, {4, 1, 2, false, false, 0, 0},
      {4, 1, 3, false, false, W, H}, {4, 1, 4, false, false, 0, H}, {4, 2, 1, false, false, 0, 0},
      {4, 2, 2, false, false, 0, H}, {4, 2, 3, false, false, W, 0}, {4, 2, 4, false, false, W, H},
      {4, 3, 1, false, false, W, 0}, {4, 3, 2, false, false, W, H}, {4, 3, 3, false, false, 0, 0},
      {4, 3, 4, false, false, 0, H},
      // Turned.
      {4, 0, 1, true, false, 0, H}, {4, 0, 2, true, false, 0, 0}, {4, 0, 3, true, false, W, H},
      {4, 0, 4, true, false, W, 0}, {4, 1, 1, true, false, 0, 0}, {4, 1, 2, true, false, 0, H},
      {4, 1, 3, true, false, W, 0}, {4, 1, 4, true, false, W, H}, {4, 2, 1, true, false, 0, H},
      {4, 2, 2, true, false, W, H}, {4, 2, 3, true, false, 0, 0}, {4, 2, 4, true, false, W, 0},
      {4, 3, 1, true, false, 0, 0}, {4, 3, 2, true, false, W, 0}, {4, 3, 3, true, false, 0, H},
      {4, 3, 4, true, false, W, H},
      // Mirrored: the opposite cell; turned and mirrored likewise.
      {4, 0, 1, false, true, W, H}, {4, 1, 4, false, true, W, 0}, {4, 2, 2, false, true, W, 0},
      {4, 3, 3, false, true, W, H}, {4, 0, 1, true, true, W, 0}, {4, 3, 4, true, true, 0, 0},
      // Anything else.
      {3, 0, 1, false, false, 0, 0}, {4, 4, 1, false, false, 0, 0}, {4, 0, 5, false, false, 0, 0},
      {4, 0, 0, false, false, 0, 0}, {1, 0, 2, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    auto [x, y] = CPooledJob::GetCellOffset(w, h, c.pps, c.order, c.position, c.turn, c.mirror);
    EXPECT_EQ(x, c.x) << c.pps << "/" << c.order << "/" << c.position << " t" << c.turn << " m" << c.mirror;
    EXPECT_EQ(y, c.y) << c.pps << "/" << c.order << "/" << c.position << " t" << c.turn << " m" << c.mirror;
  }
}

// A damaged sheet record's sizes at the type's end give cells at its end,
// never a wrapped (negative) offset.
TEST(ArrPool, CellOffsetsOfSizesAtTheEnd) {
  // `near` is the largest size whose step still fits: adding the gap gives exactly INT32_MAX.
  // Larger sizes are held at that value.
  const int32_t big = INT32_MAX, near = INT32_MAX - kCellGap;
  EXPECT_EQ(CellStep(near), INT32_MAX);
  EXPECT_EQ(CellStep(near - 1), INT32_MAX - 1);
  EXPECT_EQ(CPooledJob::GetCellOffset(big, big, 4, 0, 4, false, false), std::make_pair(INT32_MAX, INT32_MAX));
  // Two pages lie one below the other, so the oversized width plays no part and x stays 0.
  EXPECT_EQ(CPooledJob::GetCellOffset(big, 100, 2, 4, 2, false, false), std::make_pair(0, 100 + kCellGap));
  EXPECT_EQ(CPooledJob::GetCellOffset(100, big, 2, 4, 2, false, false), std::make_pair(0, INT32_MAX));
}

TEST(ArrPool, DuplexTagsAndSpoolerPages) {
  // Pages: duplex 1, simplex, simplex, duplex 3 (one page per sheet).
  CCombinedJob c;
  uint32_t duplex[] = {1, 0, 0, 3};
  for (int i = 0; i < 4; ++i) {
    auto* p = new CPageData;
    p->SetKey(i + 1);
    p->SetDuplex(duplex[i]);
    // The expected vectors below rely on the pages staying in the order of insertion.
    c.InsertNode(kPageNode, p, 0, true);
  }
  CPooledJob pool;
  EXPECT_FALSE(pool.MarkDuplexPages(nullptr));
  ASSERT_TRUE(pool.MarkDuplexPages(&c));
  std::vector<uint32_t> got, option;
  for (CPageData* p = c.GetFirstPage(); p; p = c.GetNextPage(p)) {
    got.push_back(p->GetDuplex());
    option.push_back(p->GetOptionByte());
  }
  // Page 2 differs from 1 (before) and 0 (the simplex page after): 2; page 3
  // from 2 (tagged before it) and 3: 1.
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 1, 3}));
  // The option byte is 1 for the pages that came in as duplex and 0 for the others. It keeps that
  // difference after the tagging has overwritten the duplex values.
  EXPECT_EQ(option, (std::vector<uint32_t>{1, 0, 0, 1}));

  JobSettings s;
  JobFileNames n;
  CJobData job(&s, &n);
  // Just the second page is linked, inserted as a back and duplex all at once. The third is not
  // linked and the fourth is simplex, so both still count: 4 - 1 = 3.
  uint32_t flags[] = {0, kPageLinked | kPageInsertedBack, kPageInsertedBack, kPageLinked | kPageInsertedBack};
  uint32_t dup[] = {1, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    JobSettings ps;
    ps.pageFlags = flags[i];
    ps.duplex = dup[i];
    ps.pagesPerSheet = 1;
    job.AppendPage(&ps, &n);
  }
  EXPECT_EQ(CPooledJob::CountSpoolerPages(&job), 3);  // the inserted duplex back is left out
  EXPECT_EQ(CPooledJob::CountSpoolerPages(nullptr), 0);
}

// The callback is a plain function and its first argument is the hook, so what it receives is
// gathered here.
std::vector<std::string> g_sent;
BOOL SendComment(void*, const void* comment) {
  g_sent.push_back(std::string(static_cast<const char*>(comment), 2));
  // Refuses "XX" to play a failing send in the middle of a list.
  return std::string(static_cast<const char*>(comment), 2) != "XX";
}

TEST(ArrPool, CommentsSheetTurnsAndPaperOrientation) {
  std::vector<RkpComment> list(3);
  std::memcpy(list[0].data(), "AA", 2);
  std::memcpy(list[1].data(), "XX", 2);
  std::memcpy(list[2].data(), "CC", 2);
  int hook = 0;
  // The first refusal ends the sending: "CC" does not go out and the result is false.
  EXPECT_FALSE(CPooledJob::SendRKPComments(&hook, &list, SendComment));
  EXPECT_EQ(g_sent, (std::vector<std::string>{"AA", "XX"}));
  std::vector<RkpComment> empty;
  // With nothing to send nothing can fail, so an empty list succeeds, but a null hook is refused
  // even then.
  EXPECT_TRUE(CPooledJob::SendRKPComments(&hook, &empty, SendComment));
  EXPECT_FALSE(CPooledJob::SendRKPComments(nullptr, &empty, SendComment));

  // A first job of three pages with the extra value set does not turn by itself. A following
  // duplex A3 portrait job turns because an odd number of pages lies before it. A4 paper, a
  // simplex second job, or two pages before it give no turn.
  struct Turn {
    const char* what;
    std::vector<JobSettings> jobs;
    bool turn;
  } turns[] = {
      {"landscape A3 first", {JobOf(8, 2, 0, 1)}, true},
      {"landscape A4", {JobOf(9, 2, 0, 1)}, false},
      {"extra value set", {JobOf(8, 2, 0, 1, 1)}, false},
      {"count runs on over A3", {JobOf(8, 2, 1, 3, 1), JobOf(8, 1, 1, 2)}, true},
      {"second job on A4", {JobOf(8, 2, 1, 3, 1), JobOf(9, 1, 1, 2)}, false},
      {"simplex restarts the count", {JobOf(8, 2, 1, 3, 1), JobOf(8, 1, 0, 2)}, false},
      {"B4 portrait after even pages", {JobOf(12, 2, 1, 2, 1), JobOf(12, 1, 1, 1)}, false},
  };
  for (const Turn& t : turns) {
    // A new pool per row, so that no pages of an earlier row enter the count.
    CPooledJob pool;
    JobFileNames n;
    for (const JobSettings& s : t.jobs) pool.AddJob(&s, &n);
    EXPECT_EQ(pool.AnySheetTurn(), t.turn) << t.what;
  }

  // Paper-orientation word from a table block (count 2, default 9).
  HGLOBAL table = GlobalAlloc(GPTR, 4 + 16);
  uint8_t* b = static_cast<uint8_t*>(table);
  le::put16(b, 0, 2);
  le::put16(b, 2, 9);
  le::put16(b, 4, 9);
  le::put16(b, 6, 0x21);
  le::put16(b, 12, 8);
  le::put16(b, 14, 0x12);
  std::vector<uint8_t> rec(spoolstream::jsr::kSize, 0);
  // Code 8 matches the second entry, so its word 0x12 lands at the start of the record.
  le::put16(rec.data(), spoolstream::jsr::kPaperCode, 8);
  EXPECT_TRUE(CPooledJob::ApplyPaperOrientation(table, rec.data()));
  EXPECT_EQ(le::get16(rec.data(), 0), 0x12);
  // Code 13 has no entry, and the default 9 in the header does not step in for it.
  le::put16(rec.data(), spoolstream::jsr::kPaperCode, 13);
  EXPECT_FALSE(CPooledJob::ApplyPaperOrientation(table, rec.data()));
  // With a count of 0 the entries are not searched, although the one for paper 9 is still in the
  // block.
  le::put16(b, 0, 0);
  le::put16(rec.data(), spoolstream::jsr::kPaperCode, 9);
  EXPECT_FALSE(CPooledJob::ApplyPaperOrientation(table, rec.data()));
  GlobalFree(table);
}

TEST(ArrPool, NamesStampedIntoTheDevmode) {
  // The filler makes bytes that the call does not write recognisable afterwards.
  std::vector<uint8_t> dm(ui::kDevmodeSize, 0xEE);
  ASSERT_TRUE(CPooledJob::StampUserAndMachine(dm.data()));
  // Reads 16-bit characters up to a zero or the field's width, so an unterminated field would come
  // out at full length and fail the size checks.
  auto field = [&](size_t off, size_t chars) {
    std::u16string s;
    for (size_t i = 0; i < chars && le::get16(dm.data(), off + 2 * i); ++i) s += le::get16(dm.data(), off + 2 * i);
    return s;
  };
  const std::u16string user = field(ui::kDevmodeUserName, 24), host = field(ui::kDevmodeComputerName, 16);
  EXPECT_FALSE(user.empty());
  EXPECT_LE(user.size(), 23u);
  EXPECT_LE(host.size(), 15u);
  // Byte 46 is 2 x 23, the last of the 24 characters. In the next check, 32 is 2 x 16, the first
  // byte behind the computer name.
  EXPECT_EQ(le::get16(dm.data(), ui::kDevmodeUserName + 46), 0);  // terminated within the field
  EXPECT_EQ(dm[ui::kDevmodeComputerName + 32], 0xEE);              // nothing past the field
  EXPECT_FALSE(CPooledJob::StampUserAndMachine(nullptr));
}

TEST(ArrPool, PaperNamesWithoutALibrary) {
  struct Case {
    uint32_t code, text;
  } cases[] = {{9, 10110}, {8, 10113}, {12, 10111}, {13, 10112}, {257, 10042}, {256, 10127}, {2, 10128}};
  for (const Case& c : cases) EXPECT_EQ(PaperSizeTextId(c.code), c.text) << c.code;
  std::u16string text = u"old";
  // Without a library the name is empty and the old text is cleared as well, so a caller cannot go
  // on showing a stale name.
  EXPECT_EQ(GetPaperSizeName(nullptr, &text, 9), u"");
  EXPECT_EQ(text, u"");
  // %s, %ls and %S each take the next text, %% becomes a single percent sign, and %d is copied as
  // it stands without using up a text, so "c" goes to %S.
  EXPECT_EQ(FormatTexts(u"%s and %ls, 100%% %d %S", {u"a", u"b", u"c"}), u"a and b, 100% %d c");
}

}  // namespace
}  // namespace zv::arr
