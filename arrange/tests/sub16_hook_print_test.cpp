// Printing a print pool through the recording hook: the call sequences as
// golden traces, the settings records as the hook gets them, the failures
// and how each ends the hook's and the spooler's documents, the grey print;
// and the record rewrite checked offset by offset against values worked out
// by hand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "arrange/engine/grey_copy.h"
#include "arrange/engine/hook_print.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/print_flow.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/tests/print_fixture.h"

namespace zv::arr {
namespace {

namespace ss = zv::spoolstream;
namespace fs = std::filesystem;
using test::RecordHookState;

using test::HookCall;
using test::PageSpec;
using test::PrintMachine;

// A pool of sections, each of the given pages with the first page's settings file.
struct HookPool {
  explicit HookPool(PrintMachine& pm) : pm(pm) { le::put16(pool.Devmode().data(), 68, 220); }
  void Section(const std::vector<PageSpec>& specs, const std::function<void(uint8_t* record)>& edit = {},
               int colorMode = 2) {
    std::vector<CPageData*> list;
    for (const PageSpec& p : specs) {
      pages.emplace_back(pm.MakePage(p));
      list.push_back(pages.back().get());
    }
    PrintSettings s;
    s.pagesPerSheet = 1;
    s.paperSize = 9;
    s.orientation = 1;
    s.colorMode = colorMode;
    s.layoutOrder = -1;
    s.copies = 1;
    s.pageCount = static_cast<int32_t>(list.size());
    if (list.empty()) {
      s.settingsFile = pm.MakeFiles({}, 0).first;
    } else {
      s.settingsFile = list.front()->FileNames().first;
    }
    if (edit) {
      auto f = pm.Read(s.settingsFile);
      edit(f.data() + 20);
      testing::WriteFile(pm.cmb / U16ToMb(s.settingsFile), f);
    }
    s.pages = &list;
    EXPECT_EQ(PrintPages(pm.app, pool, s, 1, nullptr), 0u);
  }
  unsigned Print() { return PrintCombinedJob(pm.app, pool, u"combined", nullptr); }
  PrintMachine& pm;
  CPooledJob pool;
  std::vector<std::unique_ptr<CPageData>> pages;
};

std::vector<const HookCall*> Named(PrintMachine& pm, const std::string& name) {
  std::vector<const HookCall*> out;
  for (const HookCall& c : pm.Calls())
    if (c.name == name) out.push_back(&c);
  return out;
}

TEST(HookPrint, OneSectionOfThreePages) {
  PrintMachine pm;
  ASSERT_NE(pm.state, nullptr);
  HookPool hp(pm);
  hp.Section({{}, {}, {}});
  // The spooler's own job counts its pages while the hook's document ends.
  DWORD spoolerPages = 0;
  pm.state->onCall = [&](const std::string& name) {
    if (name != "EndDoc") return;
    spoolerPages = pm.SpoolerPages();
    pm.PauseNewestJob();
  };
  const DWORD jobs = pm.JobCount();
  ASSERT_EQ(hp.Print(), 0u);
  EXPECT_EQ(pm.JobCount(), jobs + 1);  // ended, the spooler's job stays queued (paused here)
  pm.state->onCall = nullptr;
  EXPECT_EQ(pm.Sequence(),
            "StartDoc Comment Owner Write StartPage Write EndPage StartPage Write EndPage StartPage Write EndPage "
            "EndDoc Close");
  const auto writes = Named(pm, "Write");
  ASSERT_EQ(writes.size(), 4u);
  const HookCall& settings = *writes[0];
  ASSERT_EQ(settings.bytes.size(), 7424u);
  EXPECT_EQ(settings.bytes[0], 0x11);
  EXPECT_EQ(settings.value, 7424u);
  const uint8_t* r = settings.bytes.data() + 4;
  EXPECT_EQ(le::get16(r, 660), 300);                  // print value A not validated
  EXPECT_EQ(le::get32(r, 2768) & 0x800, 0x800u);       // every print starts the status utility
  EXPECT_EQ(le::get32(r, 52), 0x20000u);               // the device property
  EXPECT_EQ(le::get16(r, 0), 0x77);                    // the paper-orientation table's value for A4
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 56)), pm.app.driverDataFile);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 380)), "ZV Test");
  // Each page from its page-start record on.
  for (size_t i = 1; i < 4; ++i) {
    const auto file = pm.Read(hp.pages[i - 1]->FileNames().second);
    EXPECT_EQ(writes[i]->bytes, std::vector<uint8_t>(file.begin() + 968, file.end())) << i;
  }
  EXPECT_EQ(Named(pm, "Owner")[0]->value, 0x5150u);
  // The comment: A4 portrait, one copy, colour, one-sided, three pages.
  const auto comment = Named(pm, "Comment");
  ASSERT_EQ(comment.size(), 1u);
  const std::vector<uint16_t> want{1, 9, 2970, 2100, 1, 2, 1, 0, 0, 1, 0, 600, 0, 100, 9, 3, 1, 3};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(le::get16(comment[0]->bytes.data(), 2 * i), want[i]) << i;
  EXPECT_EQ(spoolerPages, 3u);
}

TEST(HookPrint, ASecondSectionKeepsTheFirstSectionsBits) {
  PrintMachine pm;
  HookPool hp(pm);
  hp.Section({{}}, [](uint8_t* r) {
    le::put32(r, 2736, 0x2020 | 0x4);
    le::put16(r, 2870, 0x88);
    le::put16(r, 2882, 0x1234);
  });
  hp.Section({{}, {}}, [](uint8_t* r) {
    le::put32(r, 2736, 0x1);
    le::put16(r, 2870, 0x1);
    le::put16(r, 2882, 0x9);
  });
  ASSERT_EQ(hp.Print(), 0u);
  EXPECT_EQ(pm.Sequence(),
            "StartDoc Comment Owner Write StartPage Write EndPage Owner Write StartPage Write EndPage StartPage Write "
            "EndPage EndDoc Close");
  const auto writes = Named(pm, "Write");
  ASSERT_EQ(writes.size(), 5u);
  const auto& second = writes[2]->bytes;
  ASSERT_EQ(second.size(), 7424u);
  EXPECT_EQ(second[0], 0x12);
  const uint8_t* r = second.data() + 4;
  EXPECT_EQ(le::get32(r, 2736) & 0x2020, 0x2020u);
  EXPECT_EQ(le::get32(r, 2736) & 0x1, 0x1u);
  EXPECT_EQ(le::get16(r, 2870) & 0x88, 0x88u);
  EXPECT_EQ(le::get16(r, 2882), 0x1234);
  // Two equal sections make one comment of three pages.
  const auto comment = Named(pm, "Comment");
  ASSERT_EQ(comment.size(), 1u);
  EXPECT_EQ(le::get16(comment[0]->bytes.data(), 34), 3);
}

TEST(HookPrint, PageHeadsAndPagesWithoutAStart) {
  PrintMachine pm;
  HookPool hp(pm);
  hp.Section({{}, {}});
  // The first page's head holds 0x13 (a copy count of 19 at byte 16); the
  // second page has no page-start record after its head.
  auto first = pm.Read(hp.pages[0]->FileNames().second);
  first[16] = 0x13;
  testing::WriteFile(pm.cmb / U16ToMb(hp.pages[0]->FileNames().second), first);
  auto second = pm.Read(hp.pages[1]->FileNames().second);
  second.resize(968);
  const uint8_t end[4] = {0x14, 0, 0, 0};
  second.insert(second.end(), end, end + 4);
  testing::WriteFile(pm.cmb / U16ToMb(hp.pages[1]->FileNames().second), second);
  ASSERT_EQ(hp.Print(), 0u);
  EXPECT_EQ(pm.Sequence(), "StartDoc Comment Owner Write StartPage Write EndPage EndPage EndDoc Close");
  EXPECT_EQ(Named(pm, "Write")[1]->bytes, std::vector<uint8_t>(first.begin() + 968, first.end()));
}

TEST(HookPrint, ASettingsRecordWithExtraBytes) {
  // A settings file whose record head announces six extra bytes: the whole
  // file from its record head goes to the hook, which reports 7,424 plus the
  // extra length rounded up to 4.
  PrintMachine pm;
  HookPool hp(pm);
  hp.Section({{}});
  auto f = pm.Read(hp.pages[0]->FileNames().first);
  le::put16(f.data(), 18, 6);
  f.insert(f.end(), {1, 2, 3, 4, 5, 6});
  testing::WriteFile(pm.cmb / U16ToMb(hp.pages[0]->FileNames().first), f);
  ASSERT_EQ(hp.Print(), 0u);
  const auto writes = Named(pm, "Write");
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0]->bytes.size(), 7430u);
  EXPECT_EQ(writes[0]->value, 7432u);
}

TEST(HookPrint, FailuresAndHowThePrintEnds) {
  struct Case {
    const char* name;
    const char* hook;
    const char* failing;
    bool emptySection, noProperty;
    unsigned code;
    const char* sequence;
  } cases[] = {
      {"a section without pages", ZV_TEST_RECHOOK, "", true, false, 32,
       "StartDoc Owner Write StartPage Write EndPage Owner Write EndDoc Close"},  // no comments: a job without pages
      {"a hook without ZVSetRKPComment", ZV_TEST_RECHOOK_NOCOMMENT, "", false, false, 32, ""},
      {"a hook without ZVSetOwnerWindow", ZV_TEST_RECHOOK_NOOWNER, "", false, false, 32, ""},
      {"device property 0", ZV_TEST_RECHOOK, "", false, true, 32, ""},
      {"the hook document does not start", ZV_TEST_RECHOOK, "StartDoc", false, false, 32, "StartDoc"},
      {"a page fails after the hook document started", ZV_TEST_RECHOOK, "EndPage", false, false, 32,
       "StartDoc Comment Owner Write StartPage Write EndPage EndDoc Close"},
      {"a page write fails: the job's other pages still go", ZV_TEST_RECHOOK, "StartPage", false, false, 32,
       "StartDoc Comment Owner Write StartPage EndPage EndDoc Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintMachine pm(c.hook, !c.noProperty);
    HookPool hp(pm);
    hp.Section({{}});
    if (c.emptySection) hp.Section({});
    RecordHookState* state = pm.state;
    ASSERT_NE(state, nullptr);
    state->failing = c.failing;
    state->onCall = [&](const std::string& name) {
      if (name == "EndDoc" || name == "StartDoc") pm.PauseNewestJob();
    };
    const DWORD jobs = pm.JobCount();
    EXPECT_EQ(hp.Print(), c.code);
    EXPECT_EQ(pm.Sequence(), c.sequence);
    // The spooler's job is cancelled (or was never started): paused before
    // its end, it would stay queued had it been ended.
    state->onCall = nullptr;
    EXPECT_EQ(pm.JobCount(), jobs);
  }
}

TEST(HookPrint, MissingPiecesGiveTheirCodes) {
  {
    PrintMachine pm(nullptr);
    HookPool hp(pm);
    hp.Section({{}});
    EXPECT_EQ(hp.Print(), 8u);  // no UMDModule
  }
  {
    PrintMachine pm;
    HookPool hp(pm);
    hp.Section({{}});
    le::put16(hp.pool.Devmode().data(), 68, 0);
    EXPECT_EQ(hp.Print(), 64u);
    EXPECT_EQ(pm.Sequence(), "");
    hp.pm.app.mainWindow = nullptr;
    EXPECT_EQ(hp.Print(), 2u);
  }
  {
    PrintMachine pm;
    HookPool hp(pm);
    EXPECT_EQ(hp.Print(), 2u);  // no section
    hp.Section({{}});
    std::filesystem::remove(pm.cmb / U16ToMb(hp.pages[0]->FileNames().first));
    EXPECT_EQ(hp.Print(), 4u);
  }
}

TEST(HookPrint, GreyPrintLeavesThePageFile) {
  PrintMachine pm;
  pm.app.languageFlag = 8;
  HookPool hp(pm);
  hp.Section({{}}, {}, 1);
  const std::u16string name = hp.pages[0]->FileNames().second;
  // A page drawn in red.
  const auto records = testing::Records([](ss::SpoolStreamWriter& w) {
    w.PageStart();
    w.SolidBrush(0x0000FF);
    w.PageEnd(0x0E);
  });
  const auto page = testing::PageFile(records);
  testing::WriteFile(pm.cmb / U16ToMb(name), page);
  ASSERT_EQ(hp.Print(), 0u);
  const auto writes = Named(pm, "Write");
  ASSERT_EQ(writes.size(), 2u);
  bool brush = false;
  for (const ss::SpoolRecord& r : testing::ParseRecords(writes[1]->bytes)) {
    if (const auto* b = std::get_if<ss::BrushBody>(&r.body)) {
      brush = true;
      const uint8_t grey = GrayLevel(0xFF, 0, 0);
      EXPECT_EQ(b->color1, grey * 0x010101u);
    }
    if (r.kind == ss::RecPageEnd) {
      EXPECT_EQ(r.bytes[1] & 0x6, 0);  // the colour bits go
    }
  }
  EXPECT_TRUE(brush);
  EXPECT_EQ(pm.Read(name), page);
  EXPECT_FALSE(std::filesystem::exists(pm.scratch.path() / "GrayWork.tmp"));

  // Killed in the middle of printing again and again, the page file stays.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    for (int i = 0;; ++i) {
      if (i == 1 && write(ready[1], "x", 1) != 1) _exit(3);
      PrintCombinedJob(pm.app, hp.pool, u"again", nullptr);
    }
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(pm.Read(name), page);
}

// The rewrite of one section's record, offset by offset, for two sections'
// settings: values worked out from the rewrite's rules by hand.
TEST(HookPrint, RecordRewriteTable) {
  struct Field {
    size_t off;
    int width;  // 2 or 4
    uint32_t mask, want;
  };
  JobSettings j;
  j.collate = 1;
  j.extraFlag1 = 1;
  j.copies = 3;
  j.paperSource = 0x10007;
  j.paperSize = 9;
  j.extraValue1 = 1;
  j.colorMode = 1;
  j.extraFlag3 = 1;
  j.storageBlock.fill(0x5A);
  j.stampBlock.fill(0x11);
  j.stampBlock2.fill(0x22);
  j.extraValue2 = 0xABCDEF01;
  j.extraFlag2 = 1;
  j.extraFlag4 = 0;
  j.extraFlag5 = 1;
  j.extraFlag6 = 0;
  j.ean128 = 1;
  j.extraValue3 = 30;
  j.extraValue4 = 40;
  j.extraValue5 = 50;
  j.extraValue6 = 60;
  j.layoutOrder = 5;
  j.duplex = 2;
  SectionRewrite w;
  w.iniPath = "C:\\drv\\zv.ini";
  w.printerName = "P";
  w.valueA = 307;
  w.valueB = 0x4000;
  w.longEdge = true;
  w.colorDevice = true;
  w.languageFlag = 0;
  w.deviceProperty = 77;
  w.sheetTurn = true;
  std::vector<uint8_t> rec(7420, 0xFF);
  le::put16(rec.data(), 44, 1);
  RewriteSectionRecord(rec.data(), j, w);
  const Field fields[] = {
      {46, 2, 0xFFFF, 1},         {2870, 2, 0x10, 0x10},     {40, 2, 0xFFFF, 3},
      {42, 2, 0xFFFF, 7},         {38, 2, 0xFFFF, 9},        {0, 2, 0xFFFF, 0xFFFF},  // no table: unchanged
      {2754, 2, 0xFFFF, 1},       {2794, 2, 0xFFFF, 1},      {660, 2, 0xFFFF, 307},
      {2818, 2, 0xFFFF, 4},       {2820, 4, ~0u, 0},         {2824, 4, ~0u, 0},
      {2828, 4, ~0u, 0},          {2832, 2, 0xFFFF, 2},      {2834, 2, 0xFFFF, 4},
      {2836, 4, ~0u, 0},          {2848, 2, 0xFFFF, 1},      {2850, 2, 0xFFFF, 5},
      {2852, 4, ~0u, 0},          {2860, 4, ~0u, 0},         {2864, 2, 0xFFFF, 1},
      {2866, 2, 0xFFFF, 3},       {2798, 2, 0xFFFF, 0xFFFF}, {2548, 4, ~0u, 0},
      // Monochrome on a colour device (language flag not 8): colour 2 with
      // the monochrome mark at 2760 and 700.
      {44, 2, 0xFFFF, 2},         {2760, 4, 0x1000E, 0x1000A},
      // 700: value B on top, 0x8 (mono), 0x100 (flag 5), 0x1 cleared (flag 6), 0x2.
      {700, 2, 0xC10B, 0x410A},
      {2736, 4, 0x810, 0x800},    {2756, 4, ~0u, 0xABCDEF01}, {2768, 4, 0x840, 0x840},
      {690, 2, 0xFFFF, 30},       {692, 2, 0xFFFF, 40},       {2752, 2, 0xFFFF, 60},
      {2872, 2, 0xFFFF, 0},       {642, 2, 0xFFFF, 1},        // source mode 1, no sheet turn
      {646, 2, 0xFFFF, 2},        {2806, 2, 0xFFFF, 2},
      {684, 2, 0xFFFF, 5},        {682, 2, 0xFFFF, 1},        {688, 2, 0xFFFF, 1},
      // 658: N-up by the printer cleared, duplex set, sheet turn, long edge.
      {658, 2, 0x401C, 0x4014},
      {2742, 2, 0xFFFF, 0},       {2740, 2, 0xFFFF, 19},      {656, 2, 0xFFFF, 27},
      {52, 4, ~0u, 77},
  };
  for (const Field& f : fields) {
    const uint32_t v = f.width == 2 ? le::get16(rec.data(), f.off) : le::get32(rec.data(), f.off);
    EXPECT_EQ(v & f.mask, f.want) << "offset " << f.off;
  }
  EXPECT_EQ(rec[2628], 0x5A);
  EXPECT_EQ(rec[2628 + 75], 0x5A);
  EXPECT_EQ(rec[820], 0x11);
  EXPECT_EQ(rec[1724 + 903], 0x22);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec.data() + 56), "C:\\drv\\zv.ini");
  EXPECT_EQ(rec[56 + 259], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec.data() + 380), "P");
}

// The rows of the rewrite that depend on the printer and the section: the
// colour row, the job-language words 2834 and 2850, the sheet turns, the
// layout orders and duplex kinds, the kept bits of later sections.
TEST(HookPrint, RecordRewriteBranches) {
  struct Case {
    const char* name;
    uint32_t language;
    bool colorDevice;
    int32_t colorMode;
    uint16_t initial44, word2460;
    int32_t order, duplex;
    bool anyTurn;
    int16_t sourceMode;
    uint16_t want44;
    bool mark2760;  // 0x10000 at 2760 and 0x8 at 700
    uint16_t want2834, want2850, want682, want684, want2872, want642;
    uint16_t duplexBit, want688;
  } cases[] = {
      {"colour section on a colour printer", 0, true, 2, 2, 0, 0, 0, false, 0, 2, false, 4, 5, 3, 0, 0, 9, 0, 9},
      {"colour section, record monochrome", 0, true, 2, 1, 0, 2, 1, false, 0, 2, true, 4, 5, 3, 2, 0, 9, 4, 0},
      {"language 8: monochrome", 8, true, 1, 2, 1, 6, 3, false, 2, 1, false, 3, 3, 1, 6, 0, 1, 4, 2},
      {"no colour device, colour kept", 0, false, 2, 2, 0, 7, 5, true, 1, 2, false, 4, 5, 9, 9, 1, 9, 4, 9},
      {"language 8 without word 2460", 8, false, 1, 2, 0, -1, 0, false, 0, 1, false, 4, 5, 9, 9, 0, 9, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobSettings j;
    j.colorMode = c.colorMode;
    j.layoutOrder = c.order;
    j.duplex = c.duplex;
    j.extraValue1 = c.sourceMode;
    SectionRewrite w;
    w.languageFlag = c.language;
    w.colorDevice = c.colorDevice;
    w.anySheetTurn = c.anyTurn;
    std::vector<uint8_t> first(7420, 0);
    le::put32(first.data(), 2736, 0x2020);
    le::put16(first.data(), 2870, 0x88);
    le::put16(first.data(), 2882, 0x4242);
    w.firstRecord = first.data();
    std::vector<uint8_t> rec(7420, 0);
    le::put16(rec.data(), 44, c.initial44);
    // The word at 2460 lies in the second 904-byte block (its word 736),
    // which the rewrite has written by then.
    le::put16(rec.data(), 2460, static_cast<uint16_t>(c.word2460 ^ 1));
    le::put16(j.stampBlock2.data(), 736, c.word2460);
    for (size_t off : {682u, 684u, 688u, 642u}) le::put16(rec.data(), off, 9);
    le::put16(rec.data(), 658, 0x8);
    RewriteSectionRecord(rec.data(), j, w);
    EXPECT_EQ(le::get16(rec.data(), 44), c.want44);
    EXPECT_EQ((le::get32(rec.data(), 2760) & 0x10000) != 0, c.mark2760);
    EXPECT_EQ((le::get16(rec.data(), 700) & 0x8) != 0, c.mark2760);
    EXPECT_EQ(le::get16(rec.data(), 2834), c.want2834);
    EXPECT_EQ(le::get16(rec.data(), 2850), c.want2850);
    EXPECT_EQ(le::get16(rec.data(), 682), c.want682);
    EXPECT_EQ(le::get16(rec.data(), 684), c.want684);
    EXPECT_EQ(le::get16(rec.data(), 2872), c.want2872);
    EXPECT_EQ(le::get16(rec.data(), 642), c.want642);
    EXPECT_EQ(le::get16(rec.data(), 658) & 0xC, c.duplexBit);  // 0x8 always cleared
    EXPECT_EQ(le::get16(rec.data(), 688), c.want688);
    EXPECT_EQ(le::get32(rec.data(), 2736) & 0x2020, 0x2020u);
    EXPECT_EQ(le::get16(rec.data(), 2870) & 0x88, 0x88);
    EXPECT_EQ(le::get16(rec.data(), 2882), 0x4242);
    EXPECT_EQ(le::get32(rec.data(), 2760) & 0x8, 0x8u);  // extraFlag4 clear
  }
}

}  // namespace
}  // namespace zv::arr
