// The confirmation rows: the current settings of the small model against
// the front and back forms' blocks.
#include <gtest/gtest.h>

#include <map>

#include "ui/formdlg/formconfirm.h"
#include "ui/formdlg/tests/formtest_core.h"

namespace {

struct ConfirmStrings : UIProc::IFormStrings {
    int GetString(DWORD id, std::u16string* out) override {
        static const std::map<DWORD, std::u16string> texts = {
            {9009, u"A4"},       {9011, u"A5"},          {60158, u"Paper"},   {60155, u"Orientation"},
            {60162, u"Pages"},   {60157, u"pages"},      {60160, u"Portrait"}, {60153, u"Landscape"},
            {60166, u"Quality"}, {60149, u"dpi"},        {60156, u"Output"}};
        auto it = texts.find(id);
        if (it == texts.end()) return 0;
        *out = it->second;
        return 1;
    }
};

// A form made with the model's current settings (A4 portrait, 600 dpi,
// colour, zoom 100, output A4, one page per sheet).
UIProc::FormSettings SameAsJob() {
    UIProc::FormSettings f;
    f.paperSizeId = 9, f.orientation = 1, f.colour = 1, f.resolution = 600, f.colourMode = 2, f.zoom = 100;
    f.outputSizeId = 9, f.pagesPerSheet = 0;
    return f;
}

}  // namespace

TEST(FormConfirmation, RowsOfWhatDiffers) {
    formdlg_test::ModelCore m;
    ASSERT_TRUE(m.Load("confirm"));
    ConfirmStrings s;
    UIProc::CurrentFormSettings current;
    ASSERT_EQ(UIProc::ReadCurrentSettings(&m.core, &current), 1);
    EXPECT_EQ(current.paper, 9);
    EXPECT_EQ(current.colour, 1) << "801 at item 2";
    EXPECT_EQ(current.colourMode, 2);
    EXPECT_EQ(current.resolution, 600);
    EXPECT_EQ(UIProc::CompareSettings(current, SameAsJob()), 0u) << "all equal: no row";

    // A paper difference only on the back: columns 0, 1 and 3.
    UIProc::FormSettings back = SameAsJob();
    back.paperSizeId = 11;
    const DWORD backBits = UIProc::CompareSettings(current, back);
    EXPECT_EQ(backBits, UIProc::kDiffPaper);
    auto rows = UIProc::ConfirmRows(&m.core, &s, current, SameAsJob(), 0, back, backBits);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[0], u"Paper");
    EXPECT_EQ(rows[0].cells[1], u"A4");
    EXPECT_FALSE(rows[0].present[2]);
    EXPECT_EQ(rows[0].cells[3], u"A5");
    EXPECT_TRUE(rows[0].present[3]);

    // Pages per sheet 0 on the form, 2 in the job (layout 1 of 806 with 500
    // at item 1); rows in the table's order: paper, orientation, ..., pages.
    ASSERT_TRUE(m.core.SelectItemById(500, 1, 0, 0));
    ASSERT_TRUE(m.core.SelectItemById(800, 2, 0, 0));
    ASSERT_EQ(UIProc::ReadCurrentSettings(&m.core, &current), 1);
    EXPECT_EQ(current.pagesPerSheet, 2);
    const UIProc::FormSettings front = SameAsJob();
    const DWORD frontBits = UIProc::CompareSettings(current, front);
    EXPECT_EQ(frontBits, UIProc::kDiffPages | UIProc::kDiffOrientation);
    rows = UIProc::ConfirmRows(&m.core, &s, current, front, frontBits, back, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[0], u"Orientation");
    EXPECT_EQ(rows[0].cells[1], u"Landscape");
    EXPECT_EQ(rows[0].cells[2], u"Portrait");
    EXPECT_EQ(rows[1].cells[1], u"2 pages");
    EXPECT_EQ(rows[1].cells[2], u"-");
    EXPECT_FALSE(rows[1].present[3]);

    // Booklet on counts as two pages per sheet; a paper the model lacks
    // leaves its cell out.
    ASSERT_TRUE(m.core.SelectItemById(500, 2, 0, 0));
    ASSERT_TRUE(m.core.SelectItemById(507, 1, 0, 0));
    ASSERT_EQ(UIProc::ReadCurrentSettings(&m.core, &current), 1);
    EXPECT_EQ(current.pagesPerSheet, 2);
    UIProc::FormSettings odd = SameAsJob();
    odd.paperSizeId = 77;
    rows = UIProc::ConfirmRows(&m.core, &s, current, odd, UIProc::CompareSettings(current, odd), back, 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].cells[0], u"Paper");
    EXPECT_FALSE(rows[0].present[2]);
}
