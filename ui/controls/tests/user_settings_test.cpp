// The user settings of the sample's setting-information dialogs: the user
// settings dialog (1248, with a name edit) and the setting-information
// dialog (1227, without one) run modally from scripts; saving, replacing,
// refusing and deleting user settings, the hide rule on the colour mode,
// a failing store, and the text of a user setting's recorded settings.
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/files.h"
#include "platform/window/input.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/usersettings.h"
#include "ui/core/coreelements.h"

namespace controls_test {
namespace {

using zv::InputStep;
constexpr WORD kUserDialog = 1248, kInfoDialog = 1227;
constexpr WORD kList = 15900, kName = 15901, kSave = 15902, kDelete = 15903, kText = 15905, kAllText = 17700;

InputStep Click(int id) { return ScriptStep(InputStep::Click, id); }
InputStep Look() { return ScriptStep(InputStep::Hover, 1); }
InputStep Choose(int index) { return ScriptStep(InputStep::Choose, kList, {}, index); }
InputStep Name(const std::u16string& text) { return ScriptStep(InputStep::SetText, kName, text); }
// The answer to the next message box.
InputStep Answer(int answer) { return ScriptStep(InputStep::AnswerBox, 0, {}, answer); }

// What a dialog shows at a "hover" step.
struct Seen {
    std::vector<std::u16string> entries;
    int selected = -2;
    bool save = false, remove = false;
    std::u16string name, text, all;
};

class UserSettings : public Controls {
public:
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        zv::SetInputObserver([this](HWND dlg, const InputStep& s) {
            if (s.op != InputStep::Hover) return;
            Seen v;
            auto text = [dlg](int id) {
                WCHAR b[2048] = {};
                GetWindowTextW(GetDlgItem(dlg, id), b, 2048);
                return std::u16string(b);
            };
            HWND list = GetDlgItem(dlg, kList);
            const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                WCHAR b[300] = {};
                SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
                v.entries.push_back(b);
            }
            v.selected = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
            v.save = IsWindowEnabled(GetDlgItem(dlg, kSave)) != FALSE;
            v.remove = IsWindowEnabled(GetDlgItem(dlg, kDelete)) != FALSE;
            v.name = text(kName);
            v.text = text(kText);
            v.all = text(kAllText);
            seen_.push_back(v);
        });
    }
    void TearDown() override {
        zv::SetInputObserver(nullptr);
        zv::SetWriteFaultHook(nullptr);
        Controls::TearDown();
    }
    // Runs the dialog with the steps; 5 when it is still open after them.
    INT_PTR Run(WORD templateId, std::vector<InputStep> steps) {
        seen_.clear();
        ScriptModal(templateId, std::move(steps));
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager_.get(), templateId, -1, 0));
        if (dialog == nullptr) return -99;
        return dialog->DoModal(nullptr);
    }
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e.text);
        return out;
    }
    // Saves a user setting as the dialog does (no dialog).
    void Add(DWORD number, const std::u16string& name) {
        ASSERT_EQ(UIProc::SaveUserSetting(manager_.get(), number, name), 1) << number;
    }
    std::vector<DWORD> Ids() {
        std::vector<DWORD> ids;
        Xml()->GetItemIds(UIProc::kUserSettingsFunction, ids);
        return ids;
    }
    std::u16string NameOf(DWORD id) {
        std::u16string z;
        if (auto* item = Xml()->FindItem(UIProc::kUserSettingsFunction, id)) item->GetZText(&z);
        return z;
    }
    bool Visible(DWORD id) { return Xml()->IsItemVisible(UIProc::kUserSettingsFunction, id, 1, 0) != 0; }

    std::vector<Seen> seen_;
};

TEST_F(UserSettings, TheSampleCarriesTheLimits) {
    EXPECT_EQ(UIProc::UserSettingLimit(manager_.get(), u"bc"), 10);
    EXPECT_EQ(UIProc::UserSettingLimit(manager_.get(), u"be"), 32);
    // The smallest free number from 1001; 1011 when all ten are taken.
    EXPECT_EQ(UIProc::NextUserSettingNumber(manager_.get()), 1001u);
    Add(1001, u"A");
    Add(1003, u"C");
    EXPECT_EQ(UIProc::NextUserSettingNumber(manager_.get()), 1002u);
    EXPECT_EQ(UIProc::NextUserSettingNumber(manager_.get(), 1001), 1001u);
    for (DWORD n : {1002u, 1004u, 1005u, 1006u, 1007u, 1008u, 1009u, 1010u}) Add(n, u"N" + zv::ToU16(std::to_string(n)));
    EXPECT_EQ(UIProc::NextUserSettingNumber(manager_.get()), 1011u);
    EXPECT_FALSE(UIProc::CanAddUserSetting(manager_.get()));
}

// Saving from the dialog with a name edit: the item as it is kept, its
// relation, its hide rule on the colour mode, the name's length limit.
TEST_F(UserSettings, SavingANamedUserSetting) {
    ASSERT_EQ(Value(801), 2u);
    const INT_PTR result = Run(kUserDialog, {Look(), Name(u"Office"), Look(), Click(kSave)});
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].entries, std::vector<std::u16string>{});
    EXPECT_FALSE(seen_[0].save);
    EXPECT_FALSE(seen_[0].remove);
    EXPECT_TRUE(seen_[1].save);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{0, 1001}));
    EXPECT_EQ(Value(UIProc::kUserSettingsFunction), 1001u);
    UICore::CCoreItemInfo* item = Xml()->FindItem(UIProc::kUserSettingsFunction, 1001);
    ASSERT_NE(item, nullptr);
    LONG j = -1;
    EXPECT_TRUE(item->GetJValue(&j));
    EXPECT_EQ(j, 0);
    EXPECT_EQ(NameOf(1001), u"Office");
    EXPECT_TRUE(item->AttributeEquals(u"A", u"m"));
    EXPECT_TRUE(item->AttributeEquals(u"h", u"l"));
    EXPECT_TRUE(item->AttributeEquals(u"i", u"l"));
    // The relation records the extended settings' functions: the photo
    // effect (218), its strength (408) and the fine lines (513).
    std::vector<UICore::CCoreBaseInfo*> entries;
    ASSERT_EQ(Xml()->CollectUserFunctions(1001, entries), 1);
    std::vector<LONG> recorded;
    for (UICore::CCoreBaseInfo* e : entries) {
        LONG b = 0;
        e->GetAttributeInt(nullptr, u"b", &b);
        recorded.push_back(b);
    }
    EXPECT_EQ(recorded, (std::vector<LONG>{218, 408, 513}));
    // Offered only while the colour mode is the one it was saved with.
    EXPECT_TRUE(Visible(1001));
    Set(801, 1);
    EXPECT_FALSE(Visible(1001));
    Set(801, 2);
    EXPECT_TRUE(Visible(1001));

    // A name longer than "be" (32) is not taken: the edit keeps the last
    // valid text.
    const std::u16string longName(33, u'x');
    Run(kUserDialog, {Name(longName.substr(0, 32)), Name(longName), Look()});
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].name, longName.substr(0, 32));
}

// Typing a stored name selects its entry; the list's entry puts its name in
// the edit; delete is offered only on a user setting.
TEST_F(UserSettings, TheNameAndTheListFollowEachOther) {
    Add(1001, u"Office");
    Add(1002, u"Home");
    Run(kUserDialog, {Look(), Name(u"Hom"), Look(), Name(u"Home"), Look(), Choose(0), Look()});
    ASSERT_EQ(seen_.size(), 4u);
    EXPECT_EQ(seen_[0].entries, (std::vector<std::u16string>{u"Office", u"Home"}));
    EXPECT_EQ(seen_[0].selected, -1);
    EXPECT_EQ(seen_[1].selected, -1);
    EXPECT_FALSE(seen_[1].remove);
    EXPECT_EQ(seen_[2].selected, 1);
    EXPECT_TRUE(seen_[2].remove);
    EXPECT_EQ(seen_[3].selected, 0);
    EXPECT_EQ(seen_[3].name, u"Office");
}

// Replacing a user setting of the same name: the new one takes the smallest
// free number as if the old were gone, and the old goes only after the new
// one is in the list.
TEST_F(UserSettings, ReplacingAUserSetting) {
    struct Case {
        const char* what;
        std::vector<std::pair<DWORD, std::u16string>> stored;
        int answer;
        std::vector<DWORD> ids;
        INT_PTR result;
    } cases[] = {
        {"a smaller number is free", {{1002, u"Office"}, {1003, u"B"}}, IDYES, {0, 1003, 1001}, IDOK},
        {"the same number", {{1001, u"Office"}, {1002, u"B"}}, IDYES, {0, 1001, 1002}, IDOK},
        {"declined", {{1002, u"Office"}}, IDNO, {0, 1002}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (DWORD id : Ids())
            if (id != 0) Xml()->RemoveItemById(UIProc::kUserSettingsFunction, id, 0);
        for (const auto& [n, name] : c.stored) Add(n, name);
        Boxes();
        EXPECT_EQ(Run(kUserDialog, {Name(u"Office"), Answer(c.answer), Click(kSave)}), c.result);
        EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(UIProc::kUserSettingReplace)});
        std::vector<DWORD> ids = Ids();
        std::sort(ids.begin(), ids.end());
        std::vector<DWORD> want = c.ids;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ids, want);
        for (DWORD id : ids)
            if (id != 0) {
                EXPECT_FALSE(NameOf(id).empty()) << id;
            }
    }
}

// Refusals: the limit before anything else (even for a stored name), a
// preset's name and a default-named setting's name.
TEST_F(UserSettings, RefusedSaves) {
    Add(1001, u"");  // "User Setting 1"
    struct Case {
        const char16_t* name;
        DWORD message;
        INT_PTR result;
    } cases[] = {{u"Default", UIProc::kUserSettingPresetName, 5}, {u"User Setting 1", UIProc::kUserSettingPresetName, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.name));
        Boxes();
        EXPECT_EQ(Run(kUserDialog, {Name(c.name), Click(kSave)}), c.result);
        EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(c.message)});
        EXPECT_EQ(Ids(), (std::vector<DWORD>{0, 1001}));
    }
    for (DWORD n = 1002; n <= 1010; ++n) Add(n, u"N" + zv::ToU16(std::to_string(n)));
    Boxes();
    EXPECT_EQ(Run(kUserDialog, {Name(u"N1005"), Click(kSave)}), 5);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(UIProc::kUserSettingTooMany)});
    EXPECT_EQ(Ids().size(), 11u);
}

// A store that cannot be written while the new item is saved: the old item
// stays, whether the new one would have taken its number or another.
TEST_F(UserSettings, AFailingStoreKeepsTheOldUserSetting) {
    for (const std::vector<DWORD>& stored : {std::vector<DWORD>{1001}, std::vector<DWORD>{1002}}) {
        SCOPED_TRACE(stored[0]);
        for (DWORD id : Ids())
            if (id != 0) Xml()->RemoveItemById(UIProc::kUserSettingsFunction, id, 0);
        Add(stored[0], u"Office");
        UICore::CCoreItemInfo* old = Xml()->FindItem(UIProc::kUserSettingsFunction, stored[0]);
        ASSERT_NE(old, nullptr);
        old->SetAttribute(nullptr, u"ml", u"old");
        zv::SetWriteFaultHook([](const std::filesystem::path&, size_t) { return ENOSPC; });
        EXPECT_EQ(Run(kUserDialog, {Name(u"Office"), Answer(IDYES), Click(kSave)}), 5);
        zv::SetWriteFaultHook(nullptr);
        EXPECT_EQ(Ids(), (std::vector<DWORD>{0, stored[0]}));
        UICore::CCoreItemInfo* kept = Xml()->FindItem(UIProc::kUserSettingsFunction, stored[0]);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->AttributeEquals(u"ml", u"old"));
    }
}

// Deleting: asked first; the applied user setting switches 1000 to item 0.
TEST_F(UserSettings, DeletingAUserSetting) {
    Add(1001, u"Office");
    Add(1002, u"Home");
    ASSERT_EQ(Value(UIProc::kUserSettingsFunction), 1002u);
    EXPECT_EQ(Run(kUserDialog, {Choose(1), Answer(IDNO), Click(kDelete)}), 5);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(UIProc::kUserSettingDeleteQuestion)});
    EXPECT_EQ(Ids(), (std::vector<DWORD>{0, 1001, 1002}));
    EXPECT_EQ(Run(kUserDialog, {Choose(1), Answer(IDYES), Click(kDelete)}), IDOK);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{0, 1001}));
    EXPECT_EQ(Value(UIProc::kUserSettingsFunction), 0u);
    // Another one than the applied one: 1000 keeps its item.
    Set(UIProc::kUserSettingsFunction, 1001);
    Add(1002, u"Home");
    Set(UIProc::kUserSettingsFunction, 1001);
    EXPECT_EQ(Run(kUserDialog, {Choose(1), Answer(IDYES), Click(kDelete)}), IDOK);
    EXPECT_EQ(Value(UIProc::kUserSettingsFunction), 1001u);
}

// The setting-information dialog: the current settings are the first entry
// (alone: selected), a new user setting is saved from it under its default
// name, and the text shows the chosen entry's settings.
TEST_F(UserSettings, TheDialogWithoutANameEdit) {
    const INT_PTR result = Run(kInfoDialog, {Look(), Click(kSave)});
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].entries, std::vector<std::u16string>{u"Current Settings"});
    EXPECT_EQ(seen_[0].selected, 0);
    EXPECT_TRUE(seen_[0].save);
    EXPECT_FALSE(seen_[0].remove);
    // The extended settings' functions with their current values (the
    // strength, 408, only as the photo effect's detail).
    EXPECT_EQ(seen_[0].text, u"Photo Effect : None\r\nSmooth Fine Lines : Off\r\n");
    EXPECT_FALSE(seen_[0].all.empty());
    LONG j = 0;
    ASSERT_NE(Xml()->FindItem(UIProc::kUserSettingsFunction, 1001), nullptr);
    EXPECT_TRUE(Xml()->FindItem(UIProc::kUserSettingsFunction, 1001)->GetJValue(&j));
    EXPECT_EQ(j, 1001 + 49609);

    // Two entries now: none selected, saving and deleting need a choice; the
    // user setting shows its recorded settings.
    Run(kInfoDialog, {Look(), Choose(1), Look(), Choose(0), Look()});
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].entries, (std::vector<std::u16string>{u"Current Settings", u"User Setting 1"}));
    EXPECT_EQ(seen_[0].selected, -1);
    EXPECT_FALSE(seen_[0].save);
    EXPECT_EQ(seen_[0].text, u"");
    EXPECT_FALSE(seen_[1].save);
    EXPECT_TRUE(seen_[1].remove);
    EXPECT_EQ(seen_[1].text, u"Photo Effect : None\r\nSmooth Fine Lines : Off\r\n");
    EXPECT_TRUE(seen_[2].save);
    EXPECT_FALSE(seen_[2].remove);
    EXPECT_EQ(seen_[2].text, u"Photo Effect : None\r\nSmooth Fine Lines : Off\r\n");
}

// The text of recorded settings, from user settings written into the model.
class UserSettingSummary : public Controls {
public:
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // The paper detail function, and user settings with every kind of
        // entry.
        auto user = [](int id, const std::string& entries) {
            return "<E a=\"" + std::to_string(id) + "\" j=\"0\" A=\"m\"><z>S" + std::to_string(id) +
                   "</z><R a=\"1\">" + entries + "</R></E>";
        };
        const std::string paper = "<E b=\"218\" a=\"1\" j=\"2182\"/>";
        Replace(c, "<E a=\"0\" A=\"l\" j=\"10001\"/>",
                "<E a=\"0\" A=\"l\" j=\"10001\"/>" +
                    user(1001, "<E b=\"801\" a=\"1\" j=\"8011\"/><E b=\"300\" a=\"0\"><x>3</x></E>" + paper +
                                   "<E b=\"408\" a=\"1\"><x>1</x></E>") +
                    user(1002, paper + "<E b=\"408\" a=\"1\"><x>3</x></E><E b=\"408\" a=\"1\"><x>1</x></E>") +
                    user(1003, paper + "<E b=\"408\" a=\"1\"><x>2</x></E>") +
                    user(1004, paper + "<E b=\"300\" a=\"0\"><x>5</x></E>") +
                    user(1005, "<E b=\"300\" a=\"0\"><x>7</x></E>" + paper + "<E b=\"300\" a=\"0\"><x>9</x></E>") +
                    user(1006, "<E b=\"300\" a=\"0\" h=\"m\"><x>7</x></E><E b=\"200\" a=\"9\" j=\"1209\" i=\"m\"/>"
                               "<E b=\"999999\" a=\"1\"/>"));
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"408\" n=\"0\" h=\"m\"><E a=\"1\" A=\"l\" j=\"1209\" aq=\"1205\"/></F>\n"
                "    <F a=\"232\" n=\"0\" h=\"m\">");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        ui_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(ui_->Initialize(nullptr, 1), 1);
    }
    void TearDown() override {
        ui_.reset();
        Controls::TearDown();
    }
    std::unique_ptr<CUIProcMgr> ui_;
};

TEST_F(UserSettingSummary, LinesFromTheRecordedEntries) {
    struct Case {
        DWORD id;
        const char16_t* text;
    } cases[] = {
        // 801 and 408 are left out; 218 takes 408's detail by its number:
        // 1 the current item's string, 3 its "aq" string, others nothing.
        {1001, u"Copies : 3\r\nPhoto Effect : Blur and Lighten(A4)\r\n"},
        {1002, u"Photo Effect : Blur and Lighten(Legal)\r\n"},
        {1003, u"Photo Effect : Blur and Lighten\r\n"},
        // 218 without 408 after it has no line.
        {1004, u"Copies : 5\r\n"},
        {1005, u"Copies : 7\r\nCopies : 9\r\n"},
        // Hidden and disabled entries are not listed; an unknown function
        // has an empty caption and value.
        {1006, u" : \r\n"},
        {1099, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIProc::BuildUserSettingSummary(ui_.get(), c.id), c.text) << c.id;
    // 218 as the last entry ends the text.
    UICore::CUICore* xml = ui_->Manager().Creator().XmlCore();
    auto* item = xml->FindItem(UIProc::kUserSettingsFunction, 1003);
    ASSERT_NE(item, nullptr);
    UICore::CCoreBaseInfo* relation = item->FindChild(u"R");
    ASSERT_NE(relation, nullptr);
    relation->RemoveChild(relation->Children().back());
    EXPECT_EQ(UIProc::BuildUserSettingSummary(ui_.get(), 1003), u"");
}

}  // namespace
}  // namespace controls_test
