// The print hand-over: the print DEVMODE built from the driver's DEVMODE,
// the first page and the dialog's values (through the test UI library's
// validation, which hands the DEVMODE back as given), and Print, which stops
// before any work file when the DEVMODE cannot be built.
#include <gtest/gtest.h>

#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/print_handover.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/tests/print_fixture.h"

namespace zv::arr {
namespace {

namespace ss = zv::spoolstream;
namespace fs = std::filesystem;
using test::RecordHookState;

using test::PageSpec;
using test::PrintMachine;

// Shared set-up for the hand-over tests. The library copy and the ini line naming it are in place
// before Load runs, and the application is then pointed at this object's own ui. The result is
// kept in loaded because gtest's fatal assertions cannot be used in a constructor, so each test
// asserts it first.
struct HandOver {
  HandOver() {
    fs::copy_file(ZV_TEST_UILIB, pm.m.driverFolder / "uilib.so");
    std::ofstream(pm.m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
    loaded = ui.Load();
    pm.app.ui = &ui;
  }
  PrintMachine pm;
  // Declared after pm because members are initialised in declaration order and this one takes
  // pm.app; it is also destroyed before pm.
  CDrvUIDll ui{pm.app};
  bool loaded = false;
};

TEST(PrintHandOver, BuildPrintDevmode) {
  HandOver h;
  ASSERT_TRUE(h.loaded);
  // One row per first page. Paper sizes are in tenths of a millimetre and stay upright: A4
  // landscape still expects length 2970 and width 2100. The expected duplex depends on
  // orientation: page value 2 gives 2 on landscape but 3 on portrait. Word 268 is the page's
  // duplex value less one. Rows with want 0 are refused, so their remaining numbers are never
  // compared.
  struct Case {
    const char* name;
    PageSpec first;
    uint8_t monochrome;
    int want;
    uint16_t paper, length, width, orientation, duplex, color, word268;
  } cases[] = {
      {"A4 landscape duplex 2", {.orientation = 2, .duplex = 2}, 0, 1, 9, 2970, 2100, 2, 2, 2, 1},
      {"A4 portrait duplex 2", {.duplex = 2}, 0, 1, 9, 2970, 2100, 1, 3, 2, 1},
      {"B4 landscape duplex 3", {.paper = 12, .orientation = 2, .duplex = 3}, 0, 1, 12, 3640, 2570, 2, 3, 2, 2},
      {"B5 portrait duplex 1", {.paper = 13, .duplex = 1}, 0, 1, 13, 2570, 1820, 1, 2, 2, 0},
      {"A3 one-sided, monochrome on a colour page", {.paper = 8}, 1, 1, 8, 4200, 2970, 1, 1, 1, 0},
      {"a monochrome page", {.colorMode = 1}, 0, 1, 9, 2970, 2100, 1, 1, 1, 0},
      {"letter", {.paper = 1}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"duplex value 4", {.duplex = 4}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto combined = h.pm.Combined({c.first});
    PrintDialogSettings d;
    d.monochrome = c.monochrome;
    d.copies = 7;
    // Only the low word reaches the DEVMODE: 0x10004 is expected as source 4 below.
    d.paperSource = 0x10004;
    d.value1038 = 120;
    d.option1035 = 1;
    d.block3.fill(0x33);
    // The 0xEE fill makes a write to the buffer's first byte visible when the build is refused.
    std::vector<uint8_t> out(ui::kDevmodeSize, 0xEE);
    ASSERT_EQ(BuildPrintDevmode(h.pm.app, combined.get(), d, out.data()), c.want);
    if (!c.want) {
      EXPECT_EQ(out[0], 0xEE);  // not written
      continue;
    }
    EXPECT_EQ(le::get16(out.data(), ui::kDmPaperSize), c.paper);
    EXPECT_EQ(le::get16(out.data(), ui::kDmPaperLength), c.length);
    EXPECT_EQ(le::get16(out.data(), ui::kDmPaperWidth), c.width);
    EXPECT_EQ(le::get16(out.data(), ui::kDmOrientation), c.orientation);
    EXPECT_EQ(le::get16(out.data(), ui::kDmDuplex), c.duplex);
    EXPECT_EQ(le::get16(out.data(), ui::kDmColor), c.color);
    EXPECT_EQ(le::get16(out.data(), ui::kDmCopies), 7);
    EXPECT_EQ(le::get16(out.data(), ui::kDmDefaultSource), 4);
    // One-sided rows carry a 0 for this word only as filler, so it is compared for duplex pages
    // alone.
    if (c.first.duplex) {
      EXPECT_EQ(le::get16(out.data(), 268), c.word268);
    }
    const uint16_t w238 = le::get16(out.data(), 238);
    EXPECT_EQ(w238 & 0x4, c.first.duplex ? 0x4 : 0);
    EXPECT_EQ(w238 & 0x9, 0);
    const uint32_t fields = le::get32(out.data(), ui::kDmFields);
    const uint32_t need = ui::kFieldOrientation | ui::kFieldPaperSize | ui::kFieldCopies | ui::kFieldColor |
                          ui::kFieldDuplex | ui::kFieldDefaultSource;
    // Compared through the mask, so further field bits may be set without failing the test.
    EXPECT_EQ(fields & need, need);
    EXPECT_EQ(le::get16(out.data(), 270), 120);
    // Bit 0x100 must be set and bit 0x1 clear.
    EXPECT_EQ(le::get16(out.data(), 280) & 0x101, 0x100);
    EXPECT_EQ(out[2208], 0x33);
    EXPECT_EQ(le::get16(out.data(), 2320), 19);
    EXPECT_EQ(le::get16(out.data(), 236), 27);
    for (size_t off : {2388u, 2390u, 232u, 234u}) EXPECT_EQ(le::get16(out.data(), off), 600) << off;
  }
}

TEST(PrintHandOver, CollationFollowsTheDriversMark) {
  HandOver h;
  ASSERT_TRUE(h.loaded);
  auto combined = h.pm.Combined({{}});
  for (bool mark : {false, true}) {
    // The driver's DEVMODE with and without bit 0x20 at 2,344.
    auto& dm = const_cast<Devmode&>(h.ui.DefaultDevmode());
    // Edits the loaded library's default DEVMODE in place, which lasts into the next round, so
    // both branches write the bit explicitly.
    le::put32(dm.data(), 2344, mark ? le::get32(dm.data(), 2344) | 0x20 : le::get32(dm.data(), 2344) & ~0x20u);
    PrintDialogSettings d;
    d.collate = 1;
    std::vector<uint8_t> out(ui::kDevmodeSize);
    ASSERT_EQ(BuildPrintDevmode(h.pm.app, combined.get(), d, out.data()), 1);
    // The dialog asks for collation in both rounds; without the mark the field bit must stay
    // clear.
    EXPECT_EQ((le::get32(out.data(), ui::kDmFields) & ui::kFieldCollate) != 0, mark);
    if (mark) {
      EXPECT_EQ(le::get16(out.data(), ui::kDmCollate), 1);
    }
    // Unlike the field bit, this one is expected whatever the mark says.
    EXPECT_EQ(le::get32(out.data(), 2316) & 0x20, 0x20u);
  }
}

TEST(PrintHandOver, PrintStopsWhenTheDevmodeCannotBeBuilt) {
  HandOver h;
  ASSERT_TRUE(h.loaded);
  auto letter = h.pm.Combined({{.paper = 1}});
  // Counted after the job is built, so files belonging to the job itself don't affect the
  // comparison.
  const size_t files = h.pm.CmbFiles();
  EXPECT_EQ(Print(h.pm.app, letter.get(), PrintDialogSettings{}, nullptr), kPrintNoDevmode);
  EXPECT_EQ(h.pm.CmbFiles(), files);  // no work file made
  EXPECT_EQ(h.pm.Sequence(), "");
  // A DEVMODE the driver refuses stops the same way.
  auto a4 = h.pm.Combined({{}});
  ::setenv("ZV_UI_STUB_REFUSE", "1", 1);
  // Plain A4 builds in the table test above, so the stop here comes from the stub's refusal. The
  // variable is process-wide and is cleared afterwards so that later tests are not refused too.
  EXPECT_EQ(Print(h.pm.app, a4.get(), PrintDialogSettings{}, nullptr), kPrintNoDevmode);
  ::unsetenv("ZV_UI_STUB_REFUSE");
}

TEST(PrintHandOver, PrintGoesThroughTheHookWithTheDialogsValues) {
  HandOver h;
  ASSERT_TRUE(h.loaded);
  auto combined = h.pm.Combined({{}, {}});
  PrintDialogSettings d;
  d.copies = 2;
  d.printValueA = 307;
  d.flag1828 = 1;           // the stored job's confidential mark
  d.block3.fill(0x44);      // the stored job's values
  d.value1034 = 0x34;
  d.value1039 = 1;
  EXPECT_EQ(Print(h.pm.app, combined.get(), d, nullptr), 0);
  std::vector<const test::HookCall*> records;
  // The record is recognised by its size, 7424 bytes; two pages must still yield exactly one.
  for (const test::HookCall& c : h.pm.Calls())
    if (c.name == "Write" && c.bytes.size() == 7424) records.push_back(&c);
  ASSERT_EQ(records.size(), 1u);
  // Offsets below count from four bytes into the write, so word 40 lies at byte 44 of the captured
  // data.
  const uint8_t* r = records[0]->bytes.data() + 4;
  EXPECT_EQ(le::get16(r, 40), 2);
  EXPECT_EQ(le::get16(r, 660), 307);         // validated print value A
  EXPECT_EQ(le::get32(r, 2736) & 0x800, 0x800u);
  EXPECT_EQ(r[2628], 0x44);
  // A second byte, 75 further on, shows that more than the start of the block was carried over.
  EXPECT_EQ(r[2628 + 75], 0x44);
  EXPECT_EQ(le::get16(r, 2752), 0x34);       // the DEVMODE's word 2,332
  EXPECT_EQ(le::get16(r, 2872), 1);          // the DEVMODE's word 2,452
}

}  // namespace
}  // namespace zv::arr
