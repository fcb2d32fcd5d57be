// The page-control stream of whole jobs driven through the entry points with
// canned streams: the control file after the document end, in readable form
// (page numbers, "b" blank, "s" blank with settings, "|" end of record).
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/base/endian.h"
#include "render/spoolstream/page_head.h"
#include "spool/control_walk.h"
#include "spool/entry_points.h"
#include "spool/tests/spool_fixture.h"
#include "spool/work_files.h"

namespace zv::spl::test {
namespace {

namespace ph = spoolstream::pagehead;

// One row of the table: `control` must equal the readable text exactly, separators included, and
// `what` is printed when it does not. An empty `settings` function leaves the base record as it
// is.
struct JobCase {
  const char* what;
  std::function<void(jsr::Editor&)> settings;
  int pages;
  const char* control;
};

constexpr uint16_t kDuplex = jsr::kLayoutDuplex;
constexpr uint16_t kLayout = jsr::kLayoutPageLayout;

// Returns an edit for Settings. The lambda captures by value because it outlives this call. It
// writes the whole flags word, so further flags must come through extraFlags: a later write to the
// same word would drop the layout flag.
auto Booklet(uint16_t binding, uint16_t extraFlags = 0) {
  return [=](jsr::Editor& e) {
    e.U16(jsr::kLayoutFlags, kLayout | extraFlags);
    e.U16(jsr::kLayoutKind, 2);
    e.U16(jsr::kBookletBinding, binding);
  };
}

// Runs one job from start to document end and returns its control text. Without `m` it makes a
// Machine that lives until the return. With `out` the job stays open and the caller must close it,
// so such a caller should pass its own Machine as well.
std::string RunJob(const std::function<void(jsr::Editor&)>& settings, int pages, SplJob** out = nullptr,
                   Machine* m = nullptr) {
  std::unique_ptr<Machine> own;
  if (!m) {
    own = std::make_unique<Machine>();
    m = own.get();
  }
  void* job = SplStartDoc(m->printer, m->jobId);
  EXPECT_NE(job, nullptr);
  if (!job) return "no job";
  EXPECT_TRUE(Deliver(job, SettingsBlock(0x11, Settings(settings))));
  for (int p = 1; p <= pages; ++p) {
    EXPECT_TRUE(SplStartPage(job));
    EXPECT_TRUE(Deliver(job, PageRecords(p)));
    // No job-control module is installed: the worker cannot start and the
    // page end reports it, after its control entries are written.
    EXPECT_FALSE(SplEndPage(job));
  }
  // The last record can be filled up only once the page count is known, so the text is read after
  // the document end, and before SplClose gives up the job.
  SplEndDoc(job);
  std::string r = Readable(*FindJob(job));
  if (out)
    *out = FindJob(job).get();
  else
    SplClose(job);
  return r;
}

// Booklet rows follow from rounding the page count up to a multiple of four. Eight pages with
// binding 0 give 5 4 3 6 and 7 2 1 8; with five pages, 6, 7 and 8 turn into blanks, hence "5 4 3 b
// | b 2 1 b |". Binding 1 swaps the two pages of each side: "4 5 b 3 | 2 b b 1 |". Reverse order
// turns the records round but keeps the order inside each one, so three duplex pages give "3 b | 1
// 2 |".
TEST(ControlStream, JobsOfThePartsExamples) {
  const std::vector<JobCase> cases = {
      {"simplex: every entry closed by 255", {}, 3, "1 | 2 | 3 |"},
      {"automatic duplex, odd count: a blank before the last 255",
       [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, kDuplex); }, 3, "1 2 | 3 b |"},
      {"two pages a sheet, duplex: records of four", [](jsr::Editor& e) {
         // Two pages on each of two sides make four entries a record, so 5 pages take two records
         // and the second gets three blanks.
         e.U16(jsr::kLayoutFlags, kDuplex | kLayout);
         e.U16(jsr::kLayoutKind, 1);
       }, 5, "1 2 3 4 | 5 b b b |"},
      {"booklet of 5, binding 0", Booklet(0), 5, "5 4 3 b | b 2 1 b |"},
      {"booklet of 5, binding 1", Booklet(1), 5, "4 5 b 3 | 2 b b 1 |"},
      {"booklet of 8, duplex, binding 0", Booklet(0, kDuplex), 8, "5 4 3 6 | 7 2 1 8 |"},
      {"reverse order", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, jsr::kLayoutReverse); }, 3,
       "set 3 | 2 | 1 |"},
      {"reverse order, duplex", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, jsr::kLayoutReverse | kDuplex); }, 3,
       "set 3 b | 1 2 |"},
      {"booklet in subsets of one sheet, 6 pages", [](jsr::Editor& e) {
         // A subset of one sheet holds four pages, so pages 1 to 4 form one booklet, "3 2 1 4".
         // Pages 5 and 6 start another in the same pattern, with blanks in place of 7 and 8: "b 6
         // 5 b".
         Booklet(0)(e);
         e.U32(jsr::kJobOptions2760, 1);
         e.U16(jsr::kBookletSubsetSize, 1);
       }, 6, "3 2 1 4 | b 6 5 b |"},
      {"booklet in subsets, reverse: last subset first", [](jsr::Editor& e) {
         // Reversing swaps the two subsets and leaves the order inside each alone.
         Booklet(0, jsr::kLayoutReverse)(e);
         e.U32(jsr::kJobOptions2760, 1);
         e.U16(jsr::kBookletSubsetSize, 1);
       }, 6, "set b 6 5 b | 3 2 1 4 |"},
      {"manual duplex of 3 pages, built-in order table", [](jsr::Editor& e) {
         // Three pages fill two sheets with an empty fourth side. The first pass takes the even
         // sides from the back, the blank and then 2; after the mark "^" the second pass takes 1
         // and 3.
         e.U16(jsr::kLayoutFlags, kDuplex);
         e.U32(jsr::kJobOptions2760, 0x200);
       }, 3, "m4 s | 2 | ^ 1 | 3 |"},
      {"manual-duplex booklet of 4 pages", [](jsr::Editor& e) {
         // Four pages fit one sheet: the first pass prints the side with 1 and 4, the second the
         // side with 3 and 2.
         Booklet(0, kDuplex)(e);
         e.U32(jsr::kJobOptions2760, 0x200);
       }, 4, "m2 1 4 | ^ 3 2 |"},
      {"manual-duplex booklet of 3 pages fills to 4", [](jsr::Editor& e) {
         // The missing page 4 becomes a blank beside page 1. Binding 1 swaps each pair, so the
         // text has "s 1" and "2 3" where binding 0 would have 1 before 4 and 3 before 2.
         Booklet(1, kDuplex)(e);
         e.U32(jsr::kJobOptions2760, 0x200);
       }, 3, "m2 s 1 | ^ 2 3 |"},
      {"manual duplex starting with a blank side", [](jsr::Editor& e) {
         // The leading blank moves each page one side on: the sides are blank, 1, 2, blank. The
         // even sides from the back are the blank and 1, the odd ones the blank and 2.
         e.U16(jsr::kLayoutFlags, kDuplex);
         e.U32(jsr::kJobOptions2760, 0x200);
         e.U32(jsr::kJobOptions2736, 0x10);
       }, 2, "m4 s | 1 | ^ s | 2 |"},
      {"collated copies 3", [](jsr::Editor& e) {
         // The pages are written once, and "c2" asks for two more runs, which makes three copies.
         e.U16(jsr::kCopies, 3);
         e.U16(jsr::kCollate, 1);
       }, 2, "1 | 2 | c2 |"},
      {"copies by the printer are not replayed", [](jsr::Editor& e) {
         // The same copies and collate values as in the row before; the printer-copies flag alone
         // removes the replay entry.
         e.U16(jsr::kCopies, 3);
         e.U16(jsr::kCollate, 1);
         e.U16(jsr::kLayoutFlags, jsr::kLayoutPrinterCopies);
       }, 2, "1 | 2 |"},
      {"manual duplex with collated copies 2: after each pass", [](jsr::Editor& e) {
         // Each pass needs its own replay entry, because the second copy of a pass must be out
         // before the stack is turned: "c1" stands before the mark and again at the end.
         e.U16(jsr::kLayoutFlags, kDuplex);
         e.U32(jsr::kJobOptions2760, 0x200);
         e.U16(jsr::kCopies, 2);
         e.U16(jsr::kCollate, 1);
       }, 2, "m4 2 | c1 | ^ 1 | c1 |"},
  };
  for (const JobCase& c : cases) EXPECT_EQ(RunJob(c.settings, c.pages), c.control) << c.what;
}

// Checks no particular order, just that none of the five pages is lost or repeated when the
// features meet.
TEST(ControlStream, EveryPageStandsOnceWhateverIsCombined) {
  // Booklet, manual duplex and the group copy each combined with reverse order.
  const std::vector<std::function<void(jsr::Editor&)>> combos = {
      Booklet(0, jsr::kLayoutReverse),
      Booklet(1, jsr::kLayoutReverse | kDuplex),
      [](jsr::Editor& e) {
        e.U16(jsr::kLayoutFlags, kDuplex | jsr::kLayoutReverse);
        e.U32(jsr::kJobOptions2760, 0x200);
      },
      [](jsr::Editor& e) {
        e.U16(jsr::kLayoutFlags, jsr::kLayoutReverse);
        e.U32(jsr::kSaveToFile, 1);
        e.U32(jsr::kSaveToFileKind, 1);
        e.U32(jsr::kSaveToFile4060, 4);
      },
  };
  for (size_t i = 0; i < combos.size(); ++i) {
    std::string text = RunJob(combos[i], 5);
    std::map<std::string, int> seen;
    std::string tok;
    // Only page entries start with a digit; "c2", "m4", "set" and the blanks start with a letter
    // and are passed over. A page with an unreadable head starts with "?", so it is missing from
    // the count and the size check fails.
    for (std::istringstream in(text); in >> tok;)
      if (!tok.empty() && std::isdigit(static_cast<unsigned char>(tok[0]))) ++seen[tok];
    EXPECT_EQ(seen.size(), 5u) << "combination " << i << ": " << text;
    for (auto& [page, n] : seen) EXPECT_EQ(n, 1) << "combination " << i << " page " << page << ": " << text;
  }
}

// Page 3 is the front of a sheet when the settings change. Its back is filled with a blank so that
// page 4, under the new settings, starts a new sheet and not the back of page 3.
TEST(ControlStream, SettingsChangeAfterPage3OfADuplexJobAddsOneBlank) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  auto duplex = [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, kDuplex); };
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings(duplex))));
  // The result of PrintPage is dropped: without a job-control module the page end returns FALSE
  // even though its entries are written.
  for (int p = 1; p <= 3; ++p) PrintPage(job, p);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([&](jsr::Editor& e) {
                                            duplex(e);
                                            e.U16(jsr::kPaperCode, 11);
                                          }))));
  for (int p = 4; p <= 5; ++p) PrintPage(job, p);
  SplEndDoc(job);
  EXPECT_EQ(Readable(*FindJob(job)), "1 2 | 3 b | 4 5 |");
  SplClose(job);
}

TEST(ControlStream, SettingsChangeBeforeTheFirstPageReplacesTheSettings) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  SplJob& j = *FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  // This must be a copy, since the second settings block changes the field it is compared with.
  const std::string first = j.settingsFileName;
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([](jsr::Editor& e) {
                                            e.U16(jsr::kLayoutFlags, kDuplex);
                                          }))));
  EXPECT_NE(j.settingsFileName, first);
  EXPECT_FALSE(ReadWorkFile(first).has_value());  // the replaced settings file is gone
  EXPECT_TRUE(j.Has(kAutoDuplex));
  EXPECT_EQ(jsr::View(j.headerSettings).U16(jsr::kLayoutFlags), kDuplex);
  for (int p = 1; p <= 3; ++p) PrintPage(job, p);
  SplEndDoc(job);
  // The blank after page 3 shows that the job was laid out by the second block; the first one,
  // simplex, would have given "1 | 2 | 3 |".
  EXPECT_EQ(Readable(j), "1 2 | 3 b |");
  SplClose(job);
}

// Sends two changes between pages, one that must be ignored and one that must open a section, and
// tells them apart by whether the settings file name changes.
TEST(ControlStream, OrientationOnlySectionAndDroppedCopiesChange) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  SplJob& j = *FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  PrintPage(job, 1);
  const std::string settingsBefore = j.settingsFileName;
  // Only the copies and collate words change: dropped.
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([](jsr::Editor& e) {
                                            e.U16(jsr::kCopies, 4);
                                            e.U16(jsr::kCollate, 1);
                                          }))));
  EXPECT_EQ(j.settingsFileName, settingsBefore);
  PrintPage(job, 2);
  // Portrait to landscape with the sizes swapped: a section without blanks.
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([](jsr::Editor& e) {
                                            e.U16(jsr::kOrientation, 2);
                                            e.U32(jsr::kPrintableWidth, 6800);
                                            e.U32(jsr::kPrintableHeight, 4800);
                                            e.U32(jsr::kSheetWidth, 6800);
                                            e.U32(jsr::kSheetHeight, 4800);
                                          }))));
  EXPECT_NE(j.settingsFileName, settingsBefore);
  PrintPage(job, 3);
  SplEndDoc(job);
  auto ops = ControlOps(j);
  // In a simplex job the section adds no entry of its own, so this text alone would not reveal it;
  // the page heads are checked for that below.
  EXPECT_EQ(ReadableOps(j, ops), "1 | 2 | 3 |");
  // The pages' heads: bit 0 of the flags only on page 3.
  std::vector<ControlOp> list;
  std::string err;
  ASSERT_TRUE(ParseControl(ops, &list, &err, nullptr));
  std::vector<uint32_t> flags;
  for (auto& op : list)
    if (op.opcode == kOpPage && !op.name.empty())
      flags.push_back(le::get32(ReadWorkFileHead(j, op.name, ph::kSize)->data(), ph::kFlags));
  // The landscape block came between pages 2 and 3, so page 3 alone carries the bit. Comparing
  // whole vectors also proves that there are exactly three page entries.
  EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0, 1}));
  SplClose(job);
}

// Runs the same job with and without the first-page bit, each on a Machine of its own, so the
// difference in the stamp flags can come from that bit alone.
TEST(ControlStream, FirstPageOnlyStampsMarkPageOneAlone) {
  for (bool firstOnly : {true, false}) {
    Machine m;
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(job, nullptr);
    SplJob& j = *FindJob(job);
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings([&](jsr::Editor& e) {
                                              e.U16(jsr::kStampsOn, 1);
                                              e.U8(jsr::kStampFirstPageByte, firstOnly ? 0x4 : 0);
                                              // A recognisable byte inside the stamp record,
                                              // looked for again in each page's head.
                                              e.U8(jsr::kStampRecord + 10, 0x5A);
                                            }))));
    for (int p = 1; p <= 3; ++p) PrintPage(job, p);
    SplEndDoc(job);
    std::vector<ControlOp> list;
    std::string err;
    ASSERT_TRUE(ParseControl(ControlOps(j), &list, &err, nullptr));
    std::vector<uint32_t> stamp;
    for (auto& op : list)
      if (op.opcode == kOpPage && !op.name.empty()) {
        auto head = ReadWorkFileHead(j, op.name, ph::kSize);
        stamp.push_back(le::get32(head->data(), ph::kStampFlag));
        // The record is expected in every page head, also where the flag is 0: the flag, not a
        // missing record, switches the stamp off. The two kStampRecord offsets belong to different
        // layouts, jsr's to the settings record and ph's to the page head.
        EXPECT_EQ((*head)[ph::kStampRecord + 10], 0x5A);
      }
    EXPECT_EQ(stamp, firstOnly ? (std::vector<uint32_t>{1, 0, 0}) : (std::vector<uint32_t>{1, 1, 1}));
    SplClose(job);
  }
}

}  // namespace
}  // namespace zv::spl::test
