// The dialog services on a test model: the sample with its restorable
// functions marked ("bg" bit 0), the lock functions 516 to 518 and a sixth
// item of 232 added: which functions may be restored, restoring by kind,
// the locale's paper, the order of a full restore, the dialog's functions,
// the line-break helpers, message boxes of UI strings and the hide-able
// notice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"
#include "ui/core/coreservices.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/framework/tests/test_model.h"

namespace {

using settings_test::kPrinter;
using UIProc::CUIProcMgr;

// Records the functions whose selection succeeded, in order, and passes the
// news on to the listener it replaced.
class Order : public UICore::IFunctionChangeSink {
public:
    explicit Order(UICore::CUICore* core) : core_(core), next_(core->Listener()) { core->SetListener(this); }
    ~Order() override { core_->SetListener(next_); }
    int OnFunctionChanged(DWORD fid, UICore::CCoreBaseInfo* item) override {
        seen.push_back(fid);
        return next_ != nullptr ? next_->OnFunctionChanged(fid, item) : 1;
    }
    std::vector<DWORD> seen;

private:
    UICore::CUICore* core_;
    UICore::IFunctionChangeSink* next_;
};

using DialogServices = test_model::TestModel;

TEST_F(DialogServices, CanRestoreFollowsTheLocks) {
    struct Case {
        const char* what;
        std::vector<std::pair<DWORD, DWORD>> set;  // function, item
        DWORD function;
        int restorable;
    };
    const Case cases[] = {
        {"204 free", {}, 204, 1},
        {"204 locked by 517", {{517, 1}}, 204, 0},
        {"209 locked by 517", {{517, 1}}, 209, 0},
        {"508 locked by 517", {{517, 1}}, 508, 0},
        {"210 locked by 516", {{516, 1}}, 210, 0},
        {"210 free with 516 at 2", {{516, 2}}, 210, 1},
        {"211 locked by 515", {{515, 1}}, 211, 0},
        {"509 locked by 518", {{518, 1}}, 509, 0},
        {"509 not locked by 517", {{517, 1}}, 509, 1},
        {"another function", {{517, 1}, {516, 1}, {515, 1}, {518, 1}}, 300, 1},
        {"502 at 1 always", {{502, 1}, {232, 6}, {517, 1}}, 502, 1},
        {"502 with a paper at 6 and 517 at 1", {{502, 2}, {232, 6}, {517, 1}}, 502, 0},
        {"502 with a paper at 6 and 517 free", {{502, 2}, {232, 6}, {517, 2}, {516, 2}}, 502, 1},
        // 516 at 1 with 210 not at 0 and 591 at 1: 210 has only item 0 in
        // the sample, so this condition cannot hold and 502 stays free.
        {"502 with 516 at 1 and 210 at 0", {{502, 2}, {517, 2}, {516, 1}, {591, 1}}, 502, 1},
    };
    for (const Case& c : cases) {
        for (DWORD f : {502u, 515u, 516u, 517u, 518u, 232u, 591u}) {
            DWORD def = 0;
            ASSERT_EQ(Xml()->GetSelectedItemId(f, &def), 1) << f;
            Set(f, def);
        }
        for (auto [f, item] : c.set) Set(f, item);
        EXPECT_EQ(c.restorable, UIProc::CanRestore(manager_.get(), c.function)) << c.what;
    }
    // A lock function the model lacks allows the restore.
    ASSERT_EQ(1, Xml()->FindFunction(517) != nullptr);
    EXPECT_EQ(0, UIProc::CanRestore(nullptr, 204));
}

TEST_F(DialogServices, The502RuleWith210Selected) {
    // Give 210 a second item so that "210 not at 0" can hold.
    ASSERT_EQ(1, Xml()->AddNewItem(210, 5, u"five", 0, 0));
    Set(502, 2);
    Set(517, 2);
    Set(516, 1);
    Set(210, 5);
    Set(591, 1);
    EXPECT_EQ(0, UIProc::CanRestore(manager_.get(), 502)) << "516 at 1, 210 not at 0, 591 at 1";
    Set(591, 2);
    EXPECT_EQ(1, UIProc::CanRestore(manager_.get(), 502));
    Set(591, 1);
    Set(516, 2);
    EXPECT_EQ(1, UIProc::CanRestore(manager_.get(), 502));
}

TEST_F(DialogServices, RestoreByKind) {
    // A multiple selection: each item's "g" function back to its default.
    Set(931, 2);
    Set(932, 2);
    Set(933, 1);
    EXPECT_EQ(1, UIProc::Restore(manager_.get(), 901));
    EXPECT_EQ(1u, Value(931));
    EXPECT_EQ(1u, Value(932));
    EXPECT_EQ(2u, Value(933)) << "933's default is its item 2";
    // A number: the installed default (1) in item 0, made current.
    ASSERT_NE(Xml()->FindItem(300, 0), nullptr);
    ASSERT_EQ(1, Xml()->FindItem(300, 0)->SetXValue(55));
    ASSERT_EQ(55, UIProc::GetNumericValue(manager_.get(), 300));
    EXPECT_EQ(1, UIProc::Restore(manager_.get(), 300));
    EXPECT_EQ(1, UIProc::GetNumericValue(manager_.get(), 300)) << "the value itself, not an attribute beside it";
    // A text: the installed default text.
    ASSERT_EQ(1, UIProc::SetFunctionString(manager_.get(), 603, u"changed"));
    EXPECT_EQ(1, UIProc::Restore(manager_.get(), 603));
    std::u16string text;
    ASSERT_EQ(1, UIProc::GetFunctionString(manager_.get(), 603, &text));
    EXPECT_EQ(u"Sample text", text);
    // A plain choice: the model's default item.
    Set(204, 3);
    EXPECT_EQ(1, UIProc::Restore(manager_.get(), 204));
    EXPECT_EQ(1u, Value(204));
    // A multiple selection whose item names no function fails.
    ASSERT_EQ(1, Xml()->SetItemAttributeInt(905, 2, u"g", 4242));
    EXPECT_EQ(0, UIProc::Restore(manager_.get(), 905));
    EXPECT_EQ(0, UIProc::Restore(manager_.get(), 4242)) << "no such function";
}

TEST_F(DialogServices, RestoreDefaultPaperFollowsTheLocale) {
    struct Case {
        const char* locale;  // ZV_PAPER_SIZE
        LANGID language;
        DWORD paper;
    };
    const Case cases[] = {
        {"1", 0x409, 1},   // letter locale, English model: letter
        {"9", 0x409, 9},   // A4 locale
        {"1", 1041, 9},    // a Japanese model keeps A4
        {"1", 0x407, 1},
    };
    for (const Case& c : cases) {
        setenv("ZV_PAPER_SIZE", c.locale, 1);
        manager_->LogPrinter().wLangID = c.language;
        for (DWORD f : {200u, 203u}) {
            Set(f, 5);
            EXPECT_EQ(1, UIProc::RestoreDefaultPaper(manager_.get(), f)) << f;
            EXPECT_EQ(c.paper, Value(f)) << f << " locale " << c.locale << " language " << c.language;
        }
    }
    // The service the UI core asks is the same locale's.
    setenv("ZV_PAPER_SIZE", "1", 1);
    EXPECT_EQ(1u, UICore::QueryLocaleDefaultPaper());
    EXPECT_EQ(1u, UIProc::LocaleDefaultPaper());
    setenv("ZV_PAPER_SIZE", "9", 1);
    EXPECT_EQ(9u, UICore::QueryLocaleDefaultPaper());
}

TEST_F(DialogServices, TheCoresDefaultPaperFollowsTheLocale) {
    // A new manager on a letter locale: the XML UI core's default paper of
    // an English model is letter (the manager sets the locale flag for a
    // model that is not Japanese).
    setenv("ZV_PAPER_SIZE", "1", 1);
    CUIProcMgr letter(kPrinter, printer_, 0, 0);
    ASSERT_EQ(letter.Initialize(nullptr, 1), 1);
    DWORD paper = 0;
    ASSERT_EQ(1, letter.Core()->GetSelectedItemId(200, &paper));
    EXPECT_EQ(1u, paper);
    setenv("ZV_PAPER_SIZE", "9", 1);
    ASSERT_EQ(1, letter.Core()->GetSelectedItemId(200, &paper));
    EXPECT_EQ(9u, paper);
}

TEST_F(DialogServices, RestoreAllTakesTheChangedFirstAnd502Last) {
    setenv("ZV_PAPER_SIZE", "9", 1);
    UIProc::CNormalDlg dialog(manager_.get(), 1238, -1);
    // Changed, in the core's list: 509 and 300 (recording selections); the
    // rest of the marked functions come in ascending order, 502 at the end.
    Set(204, 2);
    Set(502, 2);
    ASSERT_EQ(1, Xml()->SelectItemById(509, 1, 0, 0, 1));
    ASSERT_EQ(1, Xml()->SelectItemById(300, 0, 0, 0, 1));
    Set(206, 2);
    Set(517, 2);
    std::vector<DWORD> changed;
    Xml()->CopyChangedIds(changed);
    ASSERT_GE(changed.size(), 2u);
    Order order(Xml());
    EXPECT_EQ(1, UIProc::RestoreDefaultFunctions(&dialog));
    // Only the marked functions (and what their rules change) are restored.
    std::vector<DWORD> restored;
    const std::vector<DWORD> marked = {204, 205, 210, 211, 509, 200, 901, 300, 603, 502};
    for (DWORD f : order.seen)
        if (std::find(marked.begin(), marked.end(), f) != marked.end() || f == 931 || f == 932 || f == 933)
            restored.push_back(f);
    const std::vector<DWORD> expected = {300, 509, 200, 204, 205, 210, 211, 603, 931, 932, 933, 502};
    EXPECT_EQ(expected, restored);
    EXPECT_EQ(2u, Value(206)) << "bit 1 of bg is not a restore mark";
    EXPECT_EQ(1u, Value(204));
    EXPECT_EQ(1u, Value(502));
    EXPECT_EQ(2u, Value(509));
}

TEST_F(DialogServices, ALockedFunctionIsLeftAlone) {
    Set(517, 1);
    Set(204, 2);
    UIProc::CNormalDlg dialog(manager_.get(), 1238, -1);
    EXPECT_EQ(1, UIProc::RestoreDefaultFunctions(&dialog));
    EXPECT_EQ(2u, Value(204));
}

TEST_F(DialogServices, DialogFunctionsWithAndWithoutTheFilter) {
    using List = std::vector<std::pair<DWORD, DWORD>>;
    List all, filtered;
    UIProc::GetDialogFunctions(1238, manager_.get(), &all, 0);
    UIProc::GetDialogFunctions(1238, manager_.get(), &filtered, 1);
    EXPECT_EQ((List{{602, 17002}, {600, 17005}, {601, 17008}, {603, 17111}, {606, 17134}}), all);
    EXPECT_EQ((List{{602, 17002}, {600, 17005}, {601, 17008}}), filtered);
    List none{{1, 2}};
    UIProc::GetDialogFunctions(4242, manager_.get(), &none, 1);
    EXPECT_EQ((List{{1, 2}}), none) << "no table: the list is left alone";
}

TEST(LineBreaks, CutAndTrim) {
    struct Case {
        std::u16string in, cut, trimmed;
    };
    const Case cases[] = {
        {u"text \r\n\r\n", u"text ", u"text"},
        {u"a ", u"a ", u"a"},
        {u"ab \u3000", u"ab \u3000", u"ab"},
        {u" ", u" ", u" "},
        {u"\r\n", u"", u""},
        {u"line\nnext\n", u"line\nnext\n", u"line\nnext\n"},
        {u"one\r\ntwo\r\n", u"one", u"one\r\ntwo"},
        {u"x\r\n", u"x", u"x"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string cut = c.in, trimmed = c.in;
        UIProc::CutAtLineBreak(&cut);
        UIProc::TrimTrailingLineBreaks(&trimmed);
        EXPECT_EQ(c.cut, cut) << zv::ToUtf8(c.in);
        EXPECT_EQ(c.trimmed, trimmed) << zv::ToUtf8(c.in);
    }
    UIProc::CutAtLineBreak(nullptr);
    UIProc::TrimTrailingLineBreaks(nullptr);
}

TEST_F(DialogServices, MessageBoxesOfUIStrings) {
    std::u16string text, caption;
    ASSERT_EQ(1, manager_->Resources().GetString(5020, &text));
    ASSERT_EQ(1, manager_->Resources().GetString(5021, &caption));
    zv::QueueBoxAnswer(IDNO);
    EXPECT_EQ(IDNO, UIProc::MessageBoxByID(nullptr, manager_.get(), 5020, 5021, MB_ICONWARNING | MB_YESNO));
    zv::QueueBoxAnswer(IDOK);
    EXPECT_EQ(IDOK, UIProc::MessageBoxByID(nullptr, manager_.get(), 5020, 424242, MB_OK));
    const auto events = zv::TakeWindowEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(text, events[0].text);
    EXPECT_EQ(caption, events[0].caption);
    EXPECT_EQ(UINT(MB_ICONWARNING | MB_YESNO), events[0].style);
    EXPECT_EQ(u"", events[1].caption) << "a missing string is an empty text";
}

TEST_F(DialogServices, TheHideableNotice) {
    UIProc::CNormalDlg owner(manager_.get(), 1238, -1);
    // Shown: template 1243 runs (its script ends it with 6).
    zv::InputScript script;
    script.templateId = UIProc::kNextHideMessageDialog;
    zv::InputStep end;
    end.op = zv::InputStep::End;
    end.value = 6;
    script.steps.push_back(end);
    zv::SetDialogInput(script);
    EXPECT_EQ(6, UIProc::ShowNextHideMessage(&owner, 5020, nullptr));
    // The maker of the notice's class gets the message, caption, style and text.
    std::u16string given;
    int givenId = 0;
    UIProc::SetNextHideMessageMaker([&](CUIProcMgr* m, int id, DWORD caption, UINT style, const std::u16string& t) {
        givenId = id;
        given = t;
        EXPECT_EQ(2002u, caption);
        EXPECT_EQ(48u, style);
        return new UIProc::CNormalDlg(m, UIProc::kNextHideMessageDialog, -1);
    });
    EXPECT_EQ(6, UIProc::ShowNextHideMessage(&owner, 5020, u"own text"));
    EXPECT_EQ(5020, givenId);
    EXPECT_EQ(u"own text", given);
    std::u16string string5020;
    manager_->Resources().GetString(5020, &string5020);
    EXPECT_EQ(6, UIProc::ShowNextHideMessage(&owner, 5020, nullptr));
    EXPECT_EQ(string5020, given);
    // Hidden by the user: 1, nothing shown.
    std::u16string driver, printer;
    ASSERT_EQ(1, UIProc::GetDriverNameForInstall(manager_.get(), &driver));
    ASSERT_EQ(1, UIProc::GetPrinterName(manager_.get(), &printer));
    UIProc::CHideMessageAUDF hide;
    ASSERT_EQ(1, hide.BuildKeyPath(driver.c_str(), printer.c_str()));
    ASSERT_EQ(1, hide.SetHide(5020, 1));
    givenId = 0;
    zv::ClearInput();
    EXPECT_EQ(1, UIProc::ShowNextHideMessage(&owner, 5020, nullptr));
    EXPECT_EQ(0, givenId) << "no dialog made";
    EXPECT_EQ(0, UIProc::ShowNextHideMessage(nullptr, 5020, nullptr));
}

}  // namespace
