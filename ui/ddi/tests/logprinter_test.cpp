// The logical-printer record and the model's UI record, filled from the
// sample model through the XML UI core and from a cached model record.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/locale.h"
#include "ui/core/cfxinfo.h"
#include "ui/core/coreelements.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/logprinter.h"

using UIProc::CLogPrinter;
using UIProc::CUIInfo;

namespace {

// Checks how the logical-printer record and the UI record take their values from two sources: a
// model's element tree and a cached record. The fixture brings up a core on the sample model
// before each of its tests; the core then hands its root to the records. The other tests need no
// core and call FromElement or FromRecord directly on input built by hand, where parts can be left
// out at will. A result of 1 means the record was filled, 0 that the source was null or lacked a
// needed part.
class Records : public ::testing::Test {
protected:
    void SetUp() override {
        path = std::make_unique<uicore_test::FixedFilePath>(uicore_test::SampleModel());
        ASSERT_TRUE(core.Initialize(path.get(), nullptr, nullptr, nullptr));
    }
    // Declared before core and so destroyed after it, since the core was handed this object as a
    // raw pointer.
    std::unique_ptr<uicore_test::FixedFilePath> path;
    UICore::CUICore core;
};

}  // namespace

// Expected values read by hand from samples/model/ZVP4500C.XML, i/a and i/d.
TEST_F(Records, LogicalPrinterFromTheSampleModel) {
    CLogPrinter rec;
    // The state before loading: the language counts as usable until a model says otherwise.
    EXPECT_EQ(rec.modelLanguageUsable, 1);
    EXPECT_EQ(rec.loaded, 0);
    ASSERT_EQ(rec.Load(&core), 1);
    EXPECT_EQ(rec.IsLoaded(), 1);
    EXPECT_EQ(rec.VisitedKind(), 2) << "the XML core hands its element";
    EXPECT_EQ(rec.wVersion, 99);
    EXPECT_EQ(rec.wLangID, 0x409) << "primary 9, sub-language 1 << 10";
    EXPECT_EQ(rec.wCacheCalcType, 1);
    EXPECT_EQ(rec.wCapabilities1, 0x0001);
    EXPECT_EQ(rec.wCapabilities2, 0x0000);
    EXPECT_EQ(rec.dwCapabilities3, 1u);
    EXPECT_EQ(rec.dwCapabilities4, 1u);
    EXPECT_EQ(rec.dwCapabilities5, 0x10u);  // the confidential-job check at job start
    EXPECT_EQ(rec.wPanel, 2);
    EXPECT_EQ(rec.wFormSupport, 1) << "current item of function 298";
    EXPECT_EQ(rec.wSlotStatus, 3);
    EXPECT_EQ(rec.dwMinCollatableMem, 65536u);
    EXPECT_EQ(rec.wPrintRatePPM, 45);
    EXPECT_EQ(rec.wBPP, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.wMargin4mm[i], 50);
        EXPECT_EQ(rec.wMargin5mm[i], 100);
    }
    // Each entry packs two 16-bit values into one DWORD. The halves are equal here, so this model
    // can't show which comes first; the hand-built tree below does.
    EXPECT_EQ(rec.dwDotCorrectInfo[0], (1u << 16) + 1);
    EXPECT_EQ(rec.dwDotCorrectInfo[1], (2u << 16) + 2);
    EXPECT_EQ(rec.dwDotCorrectInfo[2], (4u << 16) + 4);

    // Loaded once: a later change of function 298 is not taken.
    ASSERT_TRUE(core.SelectItemById(298, 2, 0, 0));
    // The second call still answers 1, so 1 means "is loaded", not "was read just now".
    EXPECT_EQ(rec.Load(&core), 1);
    EXPECT_EQ(rec.wFormSupport, 1);
    // A new record on the same core sees item 2, which proves that the selection did change and
    // that the first record kept its own value.
    CLogPrinter again;
    ASSERT_EQ(again.Load(&core), 1);
    EXPECT_EQ(again.wFormSupport, 2);

    CLogPrinter none;
    EXPECT_EQ(none.Load(nullptr), 0);
    EXPECT_EQ(none.loaded, 0);
}

TEST_F(Records, ModelUIRecordFromTheSampleModel) {
    CUIInfo info;
    ASSERT_EQ(core.VisitRootInfo(&info), 1);
    EXPECT_EQ(info.dwUICapabilities1, 0x10u) << "the model asks for the port monitor value";
    EXPECT_EQ(info.dwUICapabilities2, 0u);
    EXPECT_EQ(info.wPrtDlgTimeOutType, 1);
    EXPECT_EQ(info.FromElement(nullptr), 0);
    EXPECT_EQ(info.FromRecord(nullptr), 0);
}

// Element trees built by hand: missing parts read as 0, a missing "di" of
// the 1200-dpi entry as 1, the language only with both of its elements.
TEST(LogicalPrinter, MissingPartsAndStrings) {
    using UICore::CCoreBaseInfo;
    // The test never deletes the node: once appended it belongs to the tree. Returning it lets the
    // caller set attributes or hang further children on it.
    auto child = [](CCoreBaseInfo* parent, const char16_t* tag) {
        auto* c = new CCoreBaseInfo;
        c->SetTagName(tag);
        parent->AppendChild(c);
        return c;
    };
    CCoreBaseInfo root;
    root.SetTagName(u"i");
    CLogPrinter rec;
    EXPECT_EQ(rec.FromElement(&root), 0) << "no child a";
    CCoreBaseInfo* a = child(&root, u"a");
    CCoreBaseInfo* v = child(a, u"v");
    child(v, u"A")->SetAttribute(nullptr, u"ag", u"17");  // no B: no language
    child(a, u"P")->SetAttribute(nullptr, u"w", u"0x20000");
    CCoreBaseInfo* an = child(a, u"an");
    child(an, u"aq")->SetAttribute(nullptr, u"dh", u"3");
    CCoreBaseInfo* mod = child(a, u"V");
    // Both module names are given so that the choice between them shows.
    mod->SetAttribute(nullptr, u"y", u"ZV64.DLL");
    mod->SetAttribute(nullptr, u"ap", u"ZV32.DLL");
    child(a, u"ag")->SetAttribute(nullptr, u"a", u"Second");

    ASSERT_EQ(rec.FromElement(&root), 1);
    // No version stands in this tree, so 99 doesn't come from the model.
    EXPECT_EQ(rec.wVersion, 99);
    EXPECT_EQ(rec.wLangID, 0);
    EXPECT_EQ(rec.dwMinCollatableMem, 0x20000u);
    EXPECT_EQ(rec.wCacheCalcType, 0);
    // With its whole element missing, an entry is 0; the low half of 1 is filled in only where the
    // element exists.
    EXPECT_EQ(rec.dwDotCorrectInfo[0], 0u);
    // dh="3" lands in the high half and the missing low half becomes 1: 0x00030001.
    EXPECT_EQ(rec.dwDotCorrectInfo[2], (3u << 16) + 1);
    EXPECT_EQ(rec.moduleName, u"ZV64.DLL") << "the machine is 64-bit";
    EXPECT_EQ(rec.secondName, u"Second");

    // Japanese model language: usable only for a Japanese user.
    v->FindChild(u"A")->SetAttribute(nullptr, u"ag", u"17");
    child(v->FindChild(u"A"), u"B")->SetAttribute(nullptr, u"ai", u"0");
    ASSERT_EQ(rec.FromElement(&root), 1);
    // 17 is 0x11, and sub-language 0 adds nothing.
    EXPECT_EQ(rec.wLangID, 0x11);
    v->FindChild(u"A")->SetAttribute(nullptr, u"ag", u"0x11");
    v->FindChild(u"A")->FindChild(u"B")->SetAttribute(nullptr, u"ai", u"1");
    ASSERT_EQ(rec.FromElement(&root), 1);
    // 0x11 + (1 << 10) = 0x411.
    EXPECT_EQ(rec.wLangID, 0x411);
    // The user's language depends on the machine running the test, so the expected value is worked
    // out here.
    EXPECT_EQ(rec.modelLanguageUsable, GetUserDefaultLangID() == 0x411 ? 1 : 0);
}

TEST(LogicalPrinter, FromTheCachedRecord) {
    UICore::ModelInfoRecord r;
    r.wLangID = 0x407;
    r.wCapabilities2 = 0x20;
    r.dwCapabilities4 = 1;
    r.dwMinCollatableMem = 4096;
    // Single slots with different values show that each margin keeps its array and its index.
    r.wMargin4mm[2] = 77;
    r.wMargin5mm[3] = 88;
    r.dwDotCorrectInfo[1] = 0x00020002;
    r.wPrtDlgTimeOutType = 5;
    r.dwUICapabilities1 = 0x58;
    CLogPrinter rec;
    ASSERT_EQ(rec.FromRecord(&r), 1);
    EXPECT_EQ(rec.VisitedKind(), 1);
    EXPECT_EQ(rec.wVersion, 99);
    EXPECT_EQ(rec.wLangID, 0x407);
    EXPECT_EQ(rec.wCapabilities2, 0x20);
    EXPECT_EQ(rec.dwCapabilities4, 1u);
    EXPECT_EQ(rec.dwMinCollatableMem, 4096u);
    EXPECT_EQ(rec.wMargin4mm[2], 77);
    EXPECT_EQ(rec.wMargin5mm[3], 88);
    EXPECT_EQ(rec.dwDotCorrectInfo[1], 0x00020002u);
    // 0x407 is usable whatever the user's language; the check against the user concerns 0x411.
    EXPECT_EQ(rec.modelLanguageUsable, 1);
    EXPECT_EQ(rec.FromRecord(nullptr), 0);

    // The same cached record feeds both kinds of record, each taking its own fields.
    CUIInfo info;
    ASSERT_EQ(info.FromRecord(&r), 1);
    EXPECT_EQ(info.dwUICapabilities1, 0x58u);
    EXPECT_EQ(info.dwUICapabilities2, 0u);
    EXPECT_EQ(info.wPrtDlgTimeOutType, 5);
}
