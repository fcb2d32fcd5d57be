// Questions to a UI core about paper sizes, zoom and functions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/core/corequestions.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

using namespace UICore;
using uicore_test::FixedFilePath;

namespace {

// Checks the functions of corequestions.h on a core loaded from the small model below, comparing
// their answers with numbers worked out by hand. The fixture writes the XML to a scratch file and
// initializes a core from it; the tests then move current items with SelectItemById and ask again.
// The answers follow the current items, so the order of selecting and asking inside a test
// matters.
const char* kModel = R"(<n xmlns="urn:zv-test">
  <g>
    <F a="200" n="0"><E a="9" A="l" c="2100" D="2970"/><E a="1" c="2159" D="2794"/><E a="7" c="0" D="2970"/>
      <E a="8" c="2100" D="0"/></F>
    <F a="203" n="0"><E a="11" A="l" c="1480" D="2100"/><E a="12" c="4200" D="5940"/><E a="13" c="105" D="148"/>
      <E a="14" c="2100" D="1485"/></F>
    <F a="210" n="0"><E a="0" A="l"/><E a="1"/></F>
    <F a="300" n="2"><E a="0" A="l"><x s="1" ak="999">1</x></E></F>
    <F a="304" n="2"><E a="0" A="l" ch="101" ci="102" cj="103" ck="104"><x s="900" ak="2159">900</x></E>
      <E a="1"><x s="3000" ak="2000">0</x></E></F>
    <F a="305" n="2"><E a="0" A="l" ch="201" ci="202" cj="203" ck="204"><x s="1270" ak="3556">1270</x></E></F>
    <F a="306" n="2"><E a="0" A="l"><x s="25" ak="400">100</x></E></F>
    <F a="400" n="0"><E a="1" A="l" H="300" V="300"/><E a="2" H="600" V="600"/><E a="3" H="1200" V="600"/>
      <E a="4" H="9600" V="9600"><H><C><E b="210" a="0"/></C></H></E></F>
    <F a="500" n="0"><E a="1" A="l"/></F>
    <F a="591" n="0"><E a="0" A="l"/><E a="1"/></F>
  </g>
</n>)";

// Records which functions' current items were asked for.
class SpyCore : public CUICore {
public:
    // Notes the id, then lets the base class answer, so spying does not change what a question
    // returns.
    int GetCurrentItemId(DWORD fid, DWORD* iid) override {
        asked.push_back(fid);
        return CUICore::GetCurrentItemId(fid, iid);
    }
    std::vector<DWORD> asked;
};

class Questions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Load(kModel, &core)); }
    // Returns true when Initialize reports anything but 0, so callers can wrap it in ASSERT_TRUE.
    bool Load(const std::string& xml, CUICore* into) {
        dir = uicore_test::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        uicore_test::WriteFile(dir / "model.xml", xml);
        paths.push_back(std::make_unique<FixedFilePath>(dir / "model.xml"));
        return into->Initialize(paths.back().get(), nullptr, nullptr, nullptr) != 0;
    }
    std::filesystem::path dir;
    // Holds each path object by pointer, so its address stays the same when the vector grows.
    // Declared before core, so the paths are destroyed after it.
    std::vector<std::unique_ptr<FixedFilePath>> paths;
    SpyCore core;
};

}  // namespace

TEST_F(Questions, LargestItemExtentOverVisibleItems) {
    WORD h = 1, v = 1;
    ASSERT_EQ(GetLargestItemExtent(&core, &h, &v), 1);
    EXPECT_EQ(h, 1200) << "item 4 is hidden while 210 is on item 0";
    EXPECT_EQ(v, 600);
    ASSERT_TRUE(core.SelectItemById(210, 1, 0, 0));
    ASSERT_EQ(GetLargestItemExtent(&core, &h, &v), 1);
    // With 210 on item 1 the hiding clause of item 4, which names 210/0, no longer holds, so its
    // 9600 by 9600 counts.
    EXPECT_EQ(h, 9600);
    EXPECT_EQ(v, 9600);
    CUICore none;
    ASSERT_TRUE(Load(R"(<n xmlns="urn:zv-test"><g><F a="500" n="0"><E a="1" A="l"/></F></g></n>)", &none));
    // The only item has neither H nor V. The call still succeeds and overwrites the 9600 left in
    // both variables with 0.
    ASSERT_EQ(GetLargestItemExtent(&none, &h, &v), 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(GetLargestItemExtent(nullptr, &h, &v), 0);
}

TEST_F(Questions, ClampingTheCustomPaperSize) {
    struct Case {
        LONG w, h, wantW, wantH;
    } cases[] = {
        {1000, 2000, 1000, 2000},  // inside
        {100, 100, 900, 1270},     // raised to the minima
        {9999, 9999, 2159, 3556},  // lowered to the maxima
        {900, 3556, 900, 3556},    // on the bounds
    };
    // The width is held between s and ak of function 304's current item, 900 to 2159, and the
    // height between those of 305, 1270 to 3556.
    for (const Case& c : cases) {
        LONG w = c.w, h = c.h;
        ASSERT_EQ(ClampCustomPaperSize(&core, &w, &h), 1);
        EXPECT_EQ(w, c.wantW) << c.w;
        EXPECT_EQ(h, c.wantH) << c.h;
    }
    // A minimum above the maximum yields the maximum.
    ASSERT_TRUE(core.SelectItemById(304, 1, 0, 0));
    // Item 1 of 304 has s 3000 and ak 2000, so a width of 100 ends at 2000. The height still
    // follows 305 and drops from 5000 to 3556.
    LONG w = 100, h = 5000;
    ASSERT_EQ(ClampCustomPaperSize(&core, &w, &h), 1);
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(h, 3556);
    // A missing attribute changes nothing.
    CUICore partial;
    // Function 304 is complete here and would cut a width of 100 to 9; only 305 lacks s and ak.
    // The width must stay 100 all the same, so no value may be written before both functions'
    // limits are known.
    ASSERT_TRUE(Load(R"(<n xmlns="urn:zv-test"><g><F a="304" n="2"><E a="0" A="l"><x s="1" ak="9">1</x></E></F>
      <F a="305" n="2"><E a="0" A="l"><x s="1">1</x></E></F></g></n>)", &partial));
    w = 100;
    h = 100;
    EXPECT_EQ(ClampCustomPaperSize(&partial, &w, &h), 0);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(ClampCustomPaperSize(nullptr, &w, &h), 0);
}

TEST_F(Questions, CustomPaperLimits) {
    struct Case {
        int mode, flag;
        WORD first, second;
    } cases[] = {{5, 1, 101, 201}, {1, 1, 102, 202}, {5, 0, 103, 203}, {0, 0, 104, 204}};
    // Mode and flag choose one of the attributes ch, ci, cj and ck, which is read from both 304
    // and 305. The value of 304 goes into the low word and that of 305 into the high word: 101 and
    // 201 pack to 201 * 65536 + 101 = 13172837.
    for (const Case& c : cases) {
        WORD a = 0, b = 0;
        DWORD packed = GetCustomPaperLimit(c.mode, &a, &b, &core, c.flag);
        EXPECT_EQ(a, c.first) << c.mode << "/" << c.flag;
        EXPECT_EQ(b, c.second) << c.mode << "/" << c.flag;
        EXPECT_EQ(packed, (DWORD(c.second) << 16) | c.first);
    }
    // The answer is the ak attribute of function 300's x element, not its text, which is 1.
    EXPECT_EQ(GetFunction300Maximum(&core), 999);
    EXPECT_EQ(GetFunction300Maximum(nullptr), 0);
}

TEST_F(Questions, ZoomLimit) {
    struct Case {
        DWORD paper, output;
        LONG zoom;
    } cases[] = {
        {9, 11, 70},   // A5 onto A4: 1480*100/2100 = 70, 2100*100/2970 = 70
        {9, 12, 200},  // A3-like onto A4: 200 in both directions
        {9, 13, 25},   // 5 % raised to the minimum
        {9, 14, 50},   // the smaller ratio: 100 by width, 50 by height
        {1, 11, 68},   // onto Letter: 1480*100/2159 = 68, 2100*100/2794 = 75
        {7, 11, 0},    // paper width 0
        {8, 11, 0},    // paper height 0
    };
    // Each ratio is the size of 203's item times 100 over that of 200's item, in whole numbers,
    // and the smaller one counts. Item 13 on paper 9 gives 105*100/2100 = 5 and 148*100/2970 = 4,
    // and both lie under the minimum of 25. A zero paper side must give 0 instead of a division by
    // zero.
    for (const Case& c : cases) {
        ASSERT_TRUE(core.SelectItemById(200, c.paper, 0, 0));
        ASSERT_TRUE(core.SelectItemById(203, c.output, 0, 0));
        EXPECT_EQ(ComputeZoomLimit(&core), c.zoom) << c.paper << " / " << c.output;
    }
}

TEST_F(Questions, Function210And591) {
    struct Case {
        DWORD item210, item591;
        int on;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
    // Both functions are selected anew in each round, so no case leans on the one before it.
    for (const Case& c : cases) {
        ASSERT_TRUE(core.SelectItemById(210, c.item210, 0, 0));
        ASSERT_TRUE(core.SelectItemById(591, c.item591, 0, 0));
        EXPECT_EQ(IsFunction210And591On(&core), c.on) << c.item210 << "/" << c.item591;
    }
    // Without function 210, function 591 is never asked.
    SpyCore without;
    ASSERT_TRUE(Load(R"(<n xmlns="urn:zv-test"><g><F a="591" n="0"><E a="1" A="l"/></F></g></n>)", &without));
    // Drops whatever was recorded while loading, so that only the question's own calls are looked
    // at.
    without.asked.clear();
    EXPECT_EQ(IsFunction210And591On(&without), 0);
    for (DWORD fid : without.asked) EXPECT_NE(fid, 591u);
    UserIF::CExistFunction exist(&core);
    EXPECT_EQ(exist.Exists(591), 1);
    EXPECT_EQ(exist.Exists(592), 0);
    EXPECT_TRUE(std::is_sorted(exist.Ids().begin(), exist.Ids().end()));
}
