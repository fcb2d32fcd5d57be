// Option words, paper tables and the page size rules, worked by hand.
#include <gtest/gtest.h>

#include "common/paper_tables.h"
#include "output/player/colour_table.h"
#include "output/player/mono_job.h"
#include "output/player/page_size.h"
#include "output/tests/player_fixture.h"

namespace {

using namespace player_test;
using zvout::PageSize;
using zvout::PaperOri;

// Words with the top bit set turn negative in the int16_t cast: some pick a preset (0x8006 gives
// 0x1F, 0x800A gives 0xBFF), while 0x800B and 0xFFFF give 0 even with 0x2BFF in the table. Word
// 0x0000 hands the table value through unchanged.
TEST(OptionWord, PresetsAndTableValue) {
  struct Case {
    uint16_t word;
    uint32_t flags52;
    uint32_t expect;
  } cases[] = {{0x8006, 0, 0x1F},     {0x8000, 0, 0x1},   {0x8001, 0, 0x1},   {0x8002, 0, 0x1},
               {0x8003, 0, 0x3},      {0x800A, 0, 0xBFF}, {0x800B, 0x2BFF, 0}, {0xFFFF, 0x2BFF, 0},
               {0x0000, 0x2BFF, 0x2BFF}, {0x7FFF, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(zvout::OptionFlagsFromWord(int16_t(c.word), c.flags52), c.expect) << std::hex << c.word;
}

TEST(PaperTables, NonStandardPaper) {
  Bytes ppi = PaperSizeImage(SamplePapers());
  struct Case {
    uint16_t code;
    int expect;
  } cases[] = {{256, 1}, {1000, 1}, {65535, 1}, {9, 0}, {70, 1} /* "-1" */, {33, 1} /* absent */};
  for (const Case& c : cases) EXPECT_EQ(IsNonStandardPaper(ppi.data(), ppi.size(), c.code), c.expect) << c.code;
  // Without a table the answer is 0 even for 256, which counts as non-standard when the table is
  // there.
  EXPECT_EQ(IsNonStandardPaper(nullptr, 0, 256), 0);
}

class PageRules : public ::testing::Test {
 protected:
  // The editor and the view both span this buffer, so an edit through e shows in v at once. It
  // must be declared before them and never resized, or both spans would dangle.
  Bytes rec = Bytes(jsr::kSize);
  jsr::Editor e{std::span<uint8_t>(rec.data(), rec.size())};
  jsr::View v{std::span<const uint8_t>(rec.data(), rec.size())};
  Bytes ppi = PaperSizeImage(SamplePapers());
  // With resolution and unit divisor both 600, unit scaling cancels out; tests that need another
  // ratio overwrite one of them.
  void SetUp() override {
    e.U16(jsr::kResolutionX, 600);
    e.U16(jsr::kResolutionY, 600);
    e.U16(jsr::kUnitDivisor, 600);
  }
};

TEST_F(PageRules, LongPaperTestSkipsTheLastRecord) {
  e.U16(jsr::kPaperCode, 40);
  // Both images hold the same two records; only the position of paper 40 differs, and as the last
  // record it is not found.
  Bytes onlyLast = PaperOriImage(9, {{9, 0, 0}, {40, 0, 4}});
  Bytes first = PaperOriImage(9, {{40, 0, 4}, {9, 0, 0}});
  EXPECT_FALSE(zvout::IsLongPaper(v, PaperOri{onlyLast}));
  EXPECT_TRUE(zvout::IsLongPaper(v, PaperOri{first}));
  Bytes none = PaperOriImage(9, {});
  e.U16(jsr::kPaperCode, 533);
  EXPECT_FALSE(zvout::IsLongPaper(v, PaperOri{none}));
  // Paper 533 depends on bit 12 of +5390 and paper 529 on bit 10 of +5394. Bit 12 is still set
  // when 529 is first tried, so that bit does not serve for 529.
  e.U32(jsr::kDeviceFlags5390, 1u << 12);
  EXPECT_TRUE(zvout::IsLongPaper(v, PaperOri{none}));
  e.U16(jsr::kPaperCode, 529);
  EXPECT_FALSE(zvout::IsLongPaper(v, PaperOri{none}));
  e.U32(jsr::kDeviceFlags5394, 1u << 10);
  EXPECT_TRUE(zvout::IsLongPaper(v, PaperOri{none}));
  // +658 bit 0 takes the paper from +680.
  e.U16(jsr::kPaperCode, 9);
  e.U16(jsr::kOutputPaper, 31);
  e.U16(jsr::kLayoutFlags, 1);
  EXPECT_TRUE(zvout::IsLongPaper(v, PaperOri{none}));
}

TEST_F(PageRules, LongPaperMinimum) {
  // Margins 7 and 5 with 4 mm margins count as floor(12 / 6) * 5 = 10.
  e.U16(jsr::kMargin5340, 7);
  e.U16(jsr::kMargin5344, 5);
  e.U32(jsr::kJobOptions2760, 1u << 11);
  int32_t m = 0;
  ASSERT_TRUE(zvout::LongPaperMinimum(v, 7210, &m));
  EXPECT_EQ(m, (7210 - 10) * 600 / 600);
  // With bit 11 clear the margins count in full: 7212 - (7 + 5) = 7200.
  e.U32(jsr::kJobOptions2760, 0);
  ASSERT_TRUE(zvout::LongPaperMinimum(v, 7212, &m));
  EXPECT_EQ(m, 7200);
  // The divisor scales the result: (1212 - 12) * 600 / 1200 = 600.
  e.U16(jsr::kUnitDivisor, 1200);
  ASSERT_TRUE(zvout::LongPaperMinimum(v, 1212, &m));
  EXPECT_EQ(m, 600);
  e.U16(jsr::kUnitDivisor, 0);  // refused, never a division by zero
  EXPECT_FALSE(zvout::LongPaperMinimum(v, 1212, &m));

  PageSize page{0, 4000, 5000};
  zvout::ApplyLongPaperMinimum(&page, 4500);  // shorter than the page: unchanged
  EXPECT_EQ(page.height, 5000);
  zvout::ApplyLongPaperMinimum(&page, 9000);
  EXPECT_EQ(page.height, 9000);
  // On a rotated page the minimum applies to the width, so 4000 grows to 9000 and the height
  // stays.
  PageSize rotated{1, 4000, 5000};
  zvout::ApplyLongPaperMinimum(&rotated, 9000);
  EXPECT_EQ(rotated.width, 9000);
  EXPECT_EQ(rotated.height, 5000);
}

TEST_F(PageRules, Substitution) {
  // Paper 12 is substituted by 9 (A4: 4760 x 6814 at 600 dpi); the record of
  // 9 carries rotate word 1, so width and height swap.
  Bytes ori = PaperOriImage(9, {{12, 0, 1}, {9, 1, 0}});
  struct Case {
    uint16_t paper;
    uint16_t layout;
    bool fPlayer;
    bool substituted;
  } cases[] = {
      {12, 0, true, true}, {12, 0, false, true}, {12, 1, true, false},  // +658 bit 0 keeps the paper
      {9, 0, true, false},  {1000, 0, true, false}, {256, 0, false, false}, {70, 0, true, false}};
  for (const Case& c : cases) {
    e.U16(jsr::kPaperCode, c.paper);
    e.U16(jsr::kLayoutFlags, c.layout);
    // The starting size is one no paper gives, so a width still at 100 shows the page was not
    // touched.
    PageSize page{0, 100, 200};
    EXPECT_EQ(zvout::SubstitutePaper(v, PaperOri{ori}, ppi.data(), ppi.size(), c.fPlayer, &page), c.substituted)
        << c.paper;
    if (c.substituted) {
      EXPECT_EQ(page.rotate, 1u);
      EXPECT_EQ(page.width, 6814);
      EXPECT_EQ(page.height, 4760);
    } else {
      EXPECT_EQ(page.width, 100);
    }
  }
  // At 300 dpi the paper record's words are halved.
  e.U16(jsr::kPaperCode, 12);
  e.U16(jsr::kLayoutFlags, 0);
  // Only the horizontal resolution drops and the vertical one stays at 600, yet both sides halve:
  // 6814 to 3407 and 4760 to 2380.
  e.U16(jsr::kResolutionX, 300);
  PageSize page{};
  ASSERT_TRUE(zvout::SubstitutePaper(v, PaperOri{ori}, ppi.data(), ppi.size(), true, &page));
  EXPECT_EQ(page.width, 3407);
  EXPECT_EQ(page.height, 2380);
}

TEST_F(PageRules, MonoSubstitutionStopsAtTheFirstRecordOfThePaper) {
  // The first record of paper 12 is unmarked and the second is marked, so the result depends on
  // whether the search goes on past the first match.
  Bytes ori = PaperOriImage(9, {{12, 0, 0}, {12, 0, 1}});
  e.U16(jsr::kPaperCode, 12);
  PageSize page{0, 100, 200};
  EXPECT_FALSE(zvout::SubstitutePaper(v, PaperOri{ori}, ppi.data(), ppi.size(), false, &page));
  // zvoutf looks at every record.
  EXPECT_TRUE(zvout::SubstitutePaper(v, PaperOri{ori}, ppi.data(), ppi.size(), true, &page));
}

TEST_F(PageRules, SubstituteWithoutRecordKeepsThePaperOrientation) {
  // The record of paper 12 has rotate word 1, but the page comes out with rotate 0 and its sides
  // unswapped: that word is not applied to the substitute's size.
  Bytes ori = PaperOriImage(1, {{12, 1, 1}});  // substitute 1 has no record
  e.U16(jsr::kPaperCode, 12);
  PageSize page{};
  ASSERT_TRUE(zvout::SubstitutePaper(v, PaperOri{ori}, ppi.data(), ppi.size(), true, &page));
  EXPECT_EQ(page.rotate, 0u);
  EXPECT_EQ(page.width, 4900);
  EXPECT_EQ(page.height, 6400);
}

TEST_F(PageRules, PrintableArea) {
  e.U32(jsr::kDeviceFlags5386, 1u << 17);
  e.U16(jsr::kPaperCode, 9);
  e.U16(jsr::kOutputPaper, 9);  // +680 must be a listed size too
  e.U16(jsr::kMargin5338, 120);  // m0 = 120 at 600 dpi
  e.U16(jsr::kMargin5340, 60);   // m1 = 60
  e.U16(jsr::kMargin5342, 30);   // m2 = 30
  e.U16(jsr::kMargin5344, 90);   // m3 = 90
  // W = ceil(59527 * 600 / 7200) = 4961 (59527*600 = 35716200; +7199 -> 4961.x)
  // H = ceil(84189 * 600 / 7200) = 7016 (84189*600 = 50513400 / 7200 = 7015.75)
  PageSize page{0, 1, 1};
  ASSERT_TRUE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), false, &page));
  EXPECT_EQ(page.width, 4961 - 90 - 60);
  EXPECT_EQ(page.height, 7016 - 30 - 120);
  // The margins stay with the paper's sides: m0 and m2 still come off the 7016 side, which is now
  // the width.
  PageSize rotated{1, 1, 1};
  ASSERT_TRUE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), false, &rotated));
  EXPECT_EQ(rotated.width, 7016 - 30 - 120);
  EXPECT_EQ(rotated.height, 4961 - 90 - 60);
  // At 1200 dpi vertically: H = ceil(84189 * 1200 / 7200) = 14032 (14031.5); m1, m3 double.
  e.U16(jsr::kResolutionY, 1200);
  // The width keeps its 4961 dots from the horizontal resolution, while its margins follow the
  // vertical one: 90 and 60 become 180 and 120.
  PageSize tall{0, 1, 1};
  ASSERT_TRUE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), false, &tall));
  EXPECT_EQ(tall.width, 4961 - 180 - 120);
  e.U16(jsr::kResolutionY, 600);
  // Not after a substitution, not for an unlisted +680, not without bit 17.
  PageSize same{0, 1, 1};
  EXPECT_FALSE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), true, &same));
  e.U16(jsr::kOutputPaper, 70);
  EXPECT_FALSE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), false, &same));
  e.U16(jsr::kOutputPaper, 0);  // 0 is not a listed size either
  EXPECT_FALSE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), false, &same));
  e.U16(jsr::kOutputPaper, 1);
  EXPECT_TRUE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), false, &same));
  e.U32(jsr::kDeviceFlags5386, 0);
  EXPECT_FALSE(zvout::ApplyPrintableArea(v, ppi.data(), ppi.size(), false, &same));
  // The refused call leaves the last accepted size in place. That size is still paper 9's although
  // +680 was 1, so +680 only decides whether the rule applies.
  EXPECT_EQ(same.width, 4961 - 150);
}

TEST(MonoDots, ByHand) {
  // dots(50) at 600 dpi: (50 * 10000 + 127) / 254 = 1968; * 600 / 10000 = 118.
  EXPECT_EQ(zvout::MonoDots(50, 600), 118);
  EXPECT_EQ(zvout::MonoDots(-50, 600), -118);
  // (100 * 10000 + 127) / 254 = 3937, then 3937 * 600 / 10000 = 236, with both divisions dropping
  // the remainder.
  EXPECT_EQ(zvout::MonoDots(100, 600), 236);
  EXPECT_EQ(zvout::MonoDots(0, 1200), 0);
}

}  // namespace
