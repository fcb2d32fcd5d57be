// The paper-size and name bindings on a UI core alone: a copy of the sample
// model (whose papers name their companion items: "bf", functions 995 and
// 996) whose custom-size limits are in dots on the items of 304 and 305,
// and whose envelope papers need reduce/enlarge ("N" bit 0).  The user's
// additions are saved into a user-data file of the test and read back with
// xmllint.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/paperbinding.h"
#include "ui/core/coreelements.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

namespace fs = std::filesystem;
using UIProc::PaperMargins;

// The binding of a control bound to one function, made without a dialog.
// The list edits can be told to fail from a given call on.
class Binding : public UIProc::CUILogicalPaperSizeData {
public:
    Binding(UICore::CUICore* core, UIProc::CUIPageResource* strings, DWORD function) {
        core_ = core;
        resources_ = strings;
        functionId_ = function;
        Renumber();
    }
    int failInsertInto = 0;  // the function whose insertion fails
    int failRemoveFrom = 0;  // the function whose removal fails

protected:
    int InsertPaper(DWORD functionId, UICore::CCoreItemInfo* item) override {
        return int(functionId) == failInsertInto ? 0 : CUIBasePaperSizeData::InsertPaper(functionId, item);
    }
    int RemovePaper(DWORD functionId, DWORD paperId) override {
        return int(functionId) == failRemoveFrom ? 0 : CUIBasePaperSizeData::RemovePaper(functionId, paperId);
    }
};

class SourceBinding : public UIProc::CUIDataForPaperSource {
public:
    SourceBinding(UICore::CUICore* core, UIProc::CUIPageResource* strings) {
        core_ = core;
        resources_ = strings;
        functionId_ = 201;
    }
};

void Replace(std::string& text, const std::string& from, const std::string& to, bool all = false) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    do {
        text.replace(at, from.size(), to);
        at = text.find(from, at + to.size());
    } while (all && at != std::string::npos);
}

const PaperMargins kMargins{100, 110, 120, 130};

int g_answer = 0;
int g_asked = 0;
int Answer(void*) {
    ++g_asked;
    return g_answer;
}

class PaperBinding : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = uicore_test::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string m = uicore_test::ReadFile(uicore_test::SampleModel());
        // Every paper names itself as its companion item (the sample's
        // "bf", functions 995 and 996); the document papers need no
        // reduce/enlarge but the envelopes do.
        Replace(m, "\" z=\"1\" N=\"1\" an=\"1\"", "\" z=\"1\" N=\"0\" an=\"1\"", true);
        // Custom-size limits in dots: 762-2159 and 1270-3556 tenths.
        Replace(m, "<x s=\"762\" ak=\"2159\">", "<x s=\"1800\" ak=\"5100\">");
        Replace(m, "<x s=\"1270\" ak=\"3556\">", "<x s=\"3000\" ak=\"8400\">");
        model_ = dir_ / "ZVP4500C.XML";
        user_ = dir_ / "user.xml";
        uicore_test::WriteFile(model_, m);
        install_test::StampKey(model_);
        path_ = std::make_unique<uicore_test::FixedFilePath>(model_, user_);
        ASSERT_TRUE(core_.Initialize(path_.get(), &userFile_, nullptr, nullptr));
        strings_.SetStringData(zv::ToU16((uicore_test::SourceDir() / "samples/model/ZVP4500S.XML").string()), 0x409);
        strings_.AttachCore(&core_);
        g_answer = 0;
        g_asked = 0;
        zv::ClearAnswers();
    }
    DWORD Value(DWORD f) { return UIProc::GetFunctionValue(&core_, f); }
    LONG Attr(DWORD f, DWORD id, const WCHAR* name) {
        LONG v = -1;
        core_.GetItemAttributeInt(f, id, name, &v);
        return v;
    }
    std::vector<DWORD> UserIds(DWORD f) {
        std::vector<DWORD> ids, out;
        core_.GetItemIds(f, ids);
        for (DWORD id : ids)
            if (id >= 1000) out.push_back(id);
        return out;
    }
    LONG Zoom() {
        LONG v = 0;
        core_.GetCurrentItemXValue(306, &v, 0);
        return v;
    }
    // What xmllint finds in the saved user data.
    std::string Saved(const std::string& xpath) {
        if (!fs::exists(user_)) return "";
        std::string out = uicore_test::RunCapture("xmllint --xpath \"" + xpath + "\" " + user_.string() + " 2>/dev/null");
        std::string words;  // one blank between the values
        for (char c : out) {
            if (c == '\n') c = ' ';
            if (c == ' ' && !words.empty() && words.back() == ' ') continue;
            words += c;
        }
        while (!words.empty() && words.back() == ' ') words.pop_back();
        return words;
    }
    std::string SavedPapers(DWORD f) {
        return Saved("//*[local-name()='F'][@a='" + std::to_string(f) +
                     "']/*[local-name()='E'][@a>=1000]/@a");
    }

    fs::path dir_, model_, user_;
    std::unique_ptr<uicore_test::FixedFilePath> path_;
    uicore_test::PlainFile userFile_;
    UICore::CUICore core_;
    UIProc::CUIPageResource strings_;
};

TEST_F(PaperBinding, NextUserNumberIsTheSmallestFreeFrom1001) {
    Binding b(&core_, &strings_, 200);
    EXPECT_EQ(b.NextUserNumber(), 1001u);  // none yet; 1000 is never given
    for (DWORD id : {1001u, 1002u, 1004u}) ASSERT_EQ(core_.AddItemCopy(200, id, 256, u"P" + zv::ToU16(std::to_string(id)), 1, 0), 1);
    b.Renumber();
    EXPECT_EQ(b.NextUserNumber(), 1003u);
}

TEST_F(PaperBinding, RegisterPutsOnePaperIntoBothListsAndTheUserData) {
    Binding b(&core_, &strings_, 200);
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Postcard", 1, 1000, 1480), 0);
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Big", 0, 2100, 2970), 0);
    EXPECT_EQ(b.NextUserNumber(), 1003u);
    EXPECT_EQ(UserIds(200), (std::vector<DWORD>{1001, 1002}));
    EXPECT_EQ(UserIds(203), (std::vector<DWORD>{1001, 1002}));
    // Inserted before the custom size.
    std::vector<DWORD> ids;
    core_.GetItemIds(200, ids);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[ids.size() - 3], 1001u);
    EXPECT_EQ(ids.back(), 256u);
    // 2100 x 2970 tenths: 4960.63 -> 4961 and 7015.75 -> 7016 dots, less the
    // margins; inside the limits, so not clamped.
    EXPECT_EQ(Attr(200, 1002, u"I"), 4961 - 220);
    EXPECT_EQ(Attr(200, 1002, u"F"), 7016 - 240);
    EXPECT_EQ(Attr(203, 1002, u"I"), 4961 - 220);
    // 1000 x 1480: 2362 dots is inside, 3496.06 -> 3496.
    EXPECT_EQ(Attr(200, 1001, u"I"), 2362 - 220);
    EXPECT_EQ(Attr(200, 1001, u"F"), 3496 - 240);
    EXPECT_EQ(Attr(200, 1001, u"c"), 1000);
    EXPECT_EQ(Attr(200, 1001, u"D"), 1480);
    EXPECT_EQ(Attr(200, 1001, u"an"), 1);
    EXPECT_EQ(Attr(200, 1002, u"an"), 0);
    EXPECT_EQ(Attr(203, 1001, u"an"), 0);  // the output copy is always 0
    EXPECT_EQ(Attr(200, 1001, u"j"), 0);
    EXPECT_EQ(Attr(200, 1001, u"Y"), 0);
    EXPECT_EQ(Attr(200, 1001, u"N"), 0);
    std::u16string name;
    ASSERT_TRUE(b.GetItemText(core_.FindItem(200, 1001), &name));
    EXPECT_EQ(name, u"Postcard");
    ASSERT_TRUE(b.GetItemText(core_.FindItem(203, 1001), &name));
    EXPECT_EQ(name, u"Postcard");
    // The user data holds both papers in both lists.
    EXPECT_EQ(SavedPapers(200), " a=\"1001\" a=\"1002\"");
    EXPECT_EQ(SavedPapers(203), " a=\"1001\" a=\"1002\"");
    EXPECT_EQ(Saved("string(//*[local-name()='F'][@a='200']/*[@a='1001']/@D)"), "1480");
}

TEST_F(PaperBinding, ATakenNameChangesNothing) {
    Binding b(&core_, &strings_, 200);
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Postcard", 1, 1000, 1480), 0);
    for (const char16_t* taken : {u"Postcard", u"A4", u"Custom Size", u"Letter"}) {
        EXPECT_EQ(b.RegisterPaper(kMargins, taken, 1, 500, 500), 1) << zv::ToUtf8(taken);
        EXPECT_EQ(UserIds(200), (std::vector<DWORD>{1001})) << zv::ToUtf8(taken);
        EXPECT_EQ(UserIds(203), (std::vector<DWORD>{1001})) << zv::ToUtf8(taken);
    }
    // Names are compared exactly.
    EXPECT_EQ(b.RegisterPaper(kMargins, u"postcard", 1, 500, 500), 0);
}

TEST_F(PaperBinding, AFailureBetweenTheTwoListsLeavesBothAsTheyWere) {
    Binding b(&core_, &strings_, 200);
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Kept", 1, 1000, 1480), 0);
    b.failInsertInto = 203;
    EXPECT_EQ(b.RegisterPaper(kMargins, u"Lost", 1, 1200, 1800), 2);
    EXPECT_EQ(UserIds(200), (std::vector<DWORD>{1001}));
    EXPECT_EQ(UserIds(203), (std::vector<DWORD>{1001}));
    EXPECT_EQ(b.NextUserNumber(), 1002u);
    b.failInsertInto = 0;

    // A removal from 203 that fails puts the paper back into 200, at its
    // place, and the selections back.
    ASSERT_EQ(b.SelectItemById(1001, 1), 1);
    b.failRemoveFrom = 203;
    int was = -1, needs = -1;
    EXPECT_EQ(b.DeletePaper(1001, &was, &needs), 0);
    EXPECT_EQ(UserIds(200), (std::vector<DWORD>{1001}));
    EXPECT_EQ(UserIds(203), (std::vector<DWORD>{1001}));
    std::vector<DWORD> ids;
    core_.GetItemIds(200, ids);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[ids.size() - 2], 1001u);
    EXPECT_EQ(Value(200), 1001u);
    // The saved user data agrees: both lists hold the one paper.
    EXPECT_EQ(SavedPapers(200), " a=\"1001\"");
    EXPECT_EQ(SavedPapers(203), " a=\"1001\"");

    // Without the failure the paper leaves both lists and the user data.
    b.failRemoveFrom = 0;
    EXPECT_EQ(b.DeletePaper(1001, &was, &needs), 1);
    EXPECT_TRUE(UserIds(200).empty());
    EXPECT_TRUE(UserIds(203).empty());
    EXPECT_EQ(SavedPapers(200), "");
    EXPECT_EQ(SavedPapers(203), "");
}

TEST_F(PaperBinding, ADamagedUserPaperMissingFromTheOutputListCanBeDeleted) {
    ASSERT_EQ(core_.AddItemCopy(200, 1001, 256, u"Half", 1, 0), 1);
    Binding b(&core_, &strings_, 200);
    int was = -1, needs = -1;
    EXPECT_EQ(b.DeletePaper(1001, &was, &needs), 1);
    EXPECT_TRUE(UserIds(200).empty());
    EXPECT_TRUE(UserIds(203).empty());
    EXPECT_EQ(b.DeletePaper(1001, &was, &needs), 0);  // gone
}

TEST_F(PaperBinding, DeletingTheCurrentUserPaper) {
    Binding b(&core_, &strings_, 200);
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Mine", 1, 1000, 1480), 0);
    ASSERT_EQ(core_.SelectItemById(503, 1, 0, 0), 1);
    ASSERT_EQ(core_.SelectItemById(203, 1001, 0, 0), 1);
    ASSERT_EQ(core_.SetCurrentItemXValue(306, 150), 1);
    // The default paper (A4) needs no reduce/enlarge: back to it, without
    // reduce/enlarge, at 100 %.
    int was = -1, needs = -1;
    ASSERT_EQ(b.DeletePaper(1001, &was, &needs), 1);
    EXPECT_EQ(was, 1);
    EXPECT_EQ(needs, 0);
    EXPECT_EQ(Value(200), 9u);
    EXPECT_EQ(Value(203), 9u);
    EXPECT_EQ(Value(503), 2u);
    EXPECT_EQ(Value(504), 2u);
    EXPECT_EQ(Value(996), 9u);
    EXPECT_EQ(Value(995), 9u);
    EXPECT_EQ(Zoom(), 100);

    // A default that needs reduce/enlarge is only reported.
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Mine", 1, 1000, 1480), 0);
    ASSERT_EQ(core_.SelectItemById(200, 1001, 0, 0), 1);
    core_.FindItem(200, 9)->SetAttribute(nullptr, u"N", u"0x1");
    ASSERT_EQ(core_.SelectItemById(503, 1, 0, 0), 1);
    ASSERT_EQ(b.DeletePaper(1001, &was, &needs), 1);
    EXPECT_EQ(was, 1);
    EXPECT_EQ(needs, 1);
    EXPECT_EQ(Value(503), 1u);

    // A paper that is not current changes no selection.
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Other", 1, 1000, 1480), 0);
    ASSERT_EQ(b.DeletePaper(1001, &was, &needs), 1);
    EXPECT_EQ(was, 0);
    EXPECT_EQ(needs, 0);
}

TEST_F(PaperBinding, SelectingAPaperThatNeedsReduceEnlarge) {
    Binding b(&core_, &strings_, 200);
    ASSERT_EQ(Value(503), 2u);
    const DWORD p200 = Value(200), p203 = Value(203);
    const LONG zoom = Zoom();
    // The callback declines: nothing changes.
    g_answer = 0;
    EXPECT_EQ(b.SelectPaper(nullptr, 20, Answer, nullptr, 0), 0);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(Value(200), p200);
    EXPECT_EQ(Value(203), p203);
    EXPECT_EQ(Value(503), 2u);
    EXPECT_EQ(Zoom(), zoom);
    // It agrees: reduce/enlarge goes on and the paper is chosen.
    g_answer = 1;
    EXPECT_EQ(b.SelectPaper(nullptr, 20, Answer, nullptr, 0), 1);
    EXPECT_EQ(Value(503), 1u);
    EXPECT_EQ(Value(200), 20u);
    // Without a callback and with reduce/enlarge on it is chosen at once.
    EXPECT_EQ(b.SelectPaper(nullptr, 27, nullptr, nullptr, 0), 1);
    EXPECT_EQ(Value(200), 27u);
    EXPECT_EQ(g_asked, 2);
    EXPECT_EQ(b.SelectPaper(nullptr, 4242, Answer, nullptr, 0), 0);
}

TEST_F(PaperBinding, TheOutputPaperAndItsCompanionsFollowAPaper) {
    Binding b(&core_, &strings_, 200);
    ASSERT_EQ(core_.SelectItemById(503, 1, 0, 0), 1);
    ASSERT_EQ(core_.SelectItemById(504, 2, 0, 0), 1);
    // Forced: 203, 996 and 995 follow A5, and the zoom is refitted (A5 on
    // A4: 1480 / 2100 and 2100 / 2970 are both 70 %).
    EXPECT_EQ(b.SelectPaper(nullptr, 11, nullptr, nullptr, 1), 1);
    EXPECT_EQ(Value(200), 11u);
    EXPECT_EQ(Value(203), 11u);
    EXPECT_EQ(Value(996), 11u);
    EXPECT_EQ(Value(995), 11u);
    EXPECT_EQ(Zoom(), 70);
    // With reduce/enlarge off the output paper follows, no refit.
    ASSERT_EQ(core_.SelectItemById(503, 2, 0, 0), 1);
    ASSERT_EQ(core_.SetCurrentItemXValue(306, 100), 1);
    EXPECT_EQ(b.SelectPaper(nullptr, 1, nullptr, nullptr, 0), 1);
    EXPECT_EQ(Value(203), 1u);
    EXPECT_EQ(Value(996), 1u);
    EXPECT_EQ(Zoom(), 100);
}

TEST_F(PaperBinding, SettingAValueMovesTheCompanionsOrNothing) {
    Binding out(&core_, &strings_, 203);
    ASSERT_EQ(core_.SelectItemById(503, 1, 0, 0), 1);
    ASSERT_EQ(core_.SelectItemById(504, 2, 0, 0), 1);
    ASSERT_EQ(out.SelectItemById(11, 1), 1);
    EXPECT_EQ(Value(203), 11u);
    EXPECT_EQ(Value(996), 11u);
    EXPECT_EQ(Value(995), 11u);
    EXPECT_EQ(Zoom(), 70);  // A5 out of A4
    // A paper without "bf" is undone.
    core_.FindItem(203, 1)->RemoveAttribute(u"bf");
    EXPECT_EQ(out.SelectItemById(1, 1), 0);
    EXPECT_EQ(Value(203), 11u);
    EXPECT_EQ(Value(996), 11u);
    EXPECT_EQ(out.SelectItemById(4242, 1), 0);
}

TEST_F(PaperBinding, UpdateChangesBothCopies) {
    Binding b(&core_, &strings_, 200);
    ASSERT_EQ(b.RegisterPaper(kMargins, u"Mine", 1, 1000, 1480), 0);
    EXPECT_EQ(b.UpdatePaper(kMargins, 1001, u"Yours", 0, 2100, 2970), 1);
    for (DWORD f : {200u, 203u}) {
        std::u16string name;
        ASSERT_TRUE(b.GetItemText(core_.FindItem(f, 1001), &name));
        EXPECT_EQ(name, u"Yours");
        EXPECT_EQ(Attr(f, 1001, u"c"), 2100);
        EXPECT_EQ(Attr(f, 1001, u"F"), 7016 - 240);
        EXPECT_EQ(Attr(f, 1001, u"an"), 0);
    }
    EXPECT_EQ(Saved("string(//*[local-name()='F'][@a='203']/*[@a='1001']/@c)"), "2100");
    EXPECT_EQ(b.UpdatePaper(kMargins, 256, u"", 1, 1500, 2000), 1);
    EXPECT_EQ(Attr(203, 256, u"c"), 1500);
    // Presets and missing papers are refused.
    EXPECT_EQ(b.UpdatePaper(kMargins, 9, u"", 1, 1500, 2000), 0);
    EXPECT_EQ(b.UpdatePaper(kMargins, 1005, u"", 1, 1500, 2000), 0);
    // Sizes beyond the limits are clamped in dots.
    EXPECT_EQ(b.UpdatePaper(kMargins, 1001, u"", 1, 60000, 10), 1);
    EXPECT_EQ(Attr(200, 1001, u"I"), 5100 - 220);
    EXPECT_EQ(Attr(200, 1001, u"F"), 3000 - 240);
}

TEST_F(PaperBinding, SizeLimitsByUnit) {
    Binding b(&core_, &strings_, 200);
    DWORD maxW = 0, maxH = 0, minW = 0, minH = 0;
    ASSERT_EQ(b.GetSizeLimits(1, &maxW, &maxH, &minW, &minH), 1);
    EXPECT_EQ((std::vector<DWORD>{maxW, maxH, minW, minH}), (std::vector<DWORD>{2159, 3556, 762, 1270}));
    ASSERT_EQ(b.GetSizeLimits(0, &maxW, &maxH, &minW, &minH), 1);
    EXPECT_EQ((std::vector<DWORD>{maxW, maxH, minW, minH}), (std::vector<DWORD>{850, 1400, 300, 500}));
}

TEST_F(PaperBinding, PaperSourceTextsCarryTheTrayAnnotation) {
    SourceBinding source(&core_, &strings_);
    UICore::CCoreItemInfo* tray = core_.FindItem(201, 258);
    ASSERT_NE(tray, nullptr);
    std::u16string text;
    ASSERT_TRUE(source.GetItemText(tray, &text));
    EXPECT_EQ(text, u"Tray 1");  // "bl" 0: nothing appended
    // "Custom Size" is cut before its blank; "bm" adds its text.
    tray->SetAttributeInt(nullptr, u"bl", 1256);
    tray->SetAttributeInt(nullptr, u"bn", 1205);
    ASSERT_TRUE(source.GetItemText(tray, &text));
    EXPECT_EQ(text, u"Tray 1 (Custom Legal)");
    tray->SetAttributeInt(nullptr, u"bm", 1209);
    ASSERT_TRUE(source.GetItemText(tray, &text));
    EXPECT_EQ(text, u"Tray 1 (CustomA4 Legal)");
    // "bn" 0: nothing appended.
    tray->SetAttributeInt(nullptr, u"bn", 0);
    ASSERT_TRUE(source.GetItemText(tray, &text));
    EXPECT_EQ(text, u"Tray 1");
}

}  // namespace
