// The favourites page of the sample (template 1008) as a property page with
// the factory's controls, and its save dialog (1247) run from the page's
// button with a script: choosing, moving, saving, overwriting and deleting
// favourites, and the state of the page's buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/base/endian.h"
#include "platform/window/input.h"
#include "platform/base/files.h"
#include "ui/controls/favoritecontrols.h"
#include "ui/controls/favoritefile.h"
#include "ui/controls/favoritestore.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/framework/pages.h"
#include "ui/settings/driver_devmode.h"

namespace controls_test {
namespace {

namespace fs = std::filesystem;
using UIProc::kFavoritesFunction;
using zv::InputStep;

constexpr WORD kFavoritesPage = 1008, kSaveDialog = 1247;
// These ids belong to controls of page 1008 and go through Item() or Step(), which work on the
// open page window.
constexpr WORD kList = 10707, kComment = 10709, kShowFirst = 10702, kSaveAs = 10710, kDelete = 10716,
               kExport = 10712, kTop = 10706, kUp = 10703, kDown = 10704, kBottom = 10705;
// These ids belong to the save dialog, which exists just while its modal loop runs, so the tests
// reach them through the steps handed to RunSave.
constexpr WORD kIcons = 10801, kName = 10802, kSave = 10803, kNote = 10804;

InputStep FavoriteStep(InputStep::Op op, int control, std::u16string text = {}, int value = 0) {
    return ScriptStep(op, control, std::move(text), value);
}

// Fixture that drives page 1008 as a real window. Tests first prepare favourites with Set and
// AddUser, then call OpenFavorites, then act through Step. Results are read from two sides: the
// list box (Entries, Selected) and the settings model (Current, Value, NameOf, StoredOf), which
// need not agree until the page refreshes.
class FavoritesPage : public Controls {
public:
    // The order matters: the window is destroyed while its page object and the manager still
    // exist, then the pointer is released without a delete, because a delete by dialog_ would free
    // the object a second time. The base class cleans up last.
    void TearDown() override {
        // Removed here too, so that a test which ends early cannot leave its write fault to the
        // next one.
        zv::SetWriteFaultHook(nullptr);
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        (void)dialog_.release();  // the page's object goes with its window
        Controls::TearDown();
    }
    // Converts the settings as they stand at the moment of the call, so a later Set does not alter
    // a record already taken.
    std::vector<BYTE> Devmode() {
        std::vector<BYTE> d(DriverDevmode::kSize);
        EXPECT_EQ(manager_->DevmodeConverter().GetDEVMODE(d.data(), manager_->Core(), 0), 1);
        return d;
    }
    // Stores the present settings under the number, so callers Set the values the favourite is to
    // hold before calling this. The comment is empty and the icon is 2475. The new favourite is
    // current afterwards; a test that wants to start elsewhere selects another item itself.
    void AddUser(DWORD number, const std::u16string& name) {
        CUIProcMgr* m = manager_.get();
        UIProc::CNormalDlg owner(m, kFavoritesPage, -1);
        ASSERT_EQ(UIProc::InsertFavoriteItem(&owner, number, name, u"", 2475), 1);
        ASSERT_EQ(UIProc::WriteFavoriteDevmode(&owner, number, Devmode().data()), 1);
    }
    // Page 1008 in a frame, as the sheet makes its pages.
    void OpenFavorites() {
        // The reset would delete a page object still held, so a test that opens the page twice
        // must destroy the window and release the old object first.
        dialog_.reset(new TestPage(manager_.get(), kFavoritesPage));
        dialog_->SetControlTable(UIProc::FindDialogResource(kFavoritesPage, manager_.get()));
        const BYTE* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(manager_->Templates().GetDlgTemplate(&manager_->Resources(), kFavoritesPage, &bytes, &size));
        frame_ = CreateWindowExW(0, u"static", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        // A property page receives a pointer to its PROPSHEETPAGE at initialisation, not its own
        // parameter, so the page object travels inside the structure's lParam. The structure is a
        // member and so outlives this call.
        psp_ = PROPSHEETPAGEW{};
        psp_.dwSize = sizeof psp_;
        psp_.lParam = UIProc::DialogParam(dialog_.get());
        window_ = zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::PageDlgProc,
                                           reinterpret_cast<LPARAM>(&psp_));
        ASSERT_NE(window_, nullptr);
    }
    // Returns the texts in display order. LB_GETTEXT does not know the buffer's size, so entries
    // must stay below 64 characters.
    std::vector<std::u16string> Entries() {
        std::vector<std::u16string> out;
        const int n = int(SendMessageW(Item(kList), LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            WCHAR text[64] = {};
            SendMessageW(Item(kList), LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    std::u16string Selected() {
        const int at = int(SendMessageW(Item(kList), LB_GETCURSEL, 0, 0));
        return at >= 0 && at < int(Entries().size()) ? Entries()[size_t(at)] : u"<none>";
    }
    // Read from the settings model, not from the list: selecting a row by message alone leaves
    // this value as it was.
    DWORD Current() { return Value(kFavoritesFunction); }
    bool Enabled(WORD id) { return IsWindowEnabled(Item(id)) != FALSE; }
    // The ASSERT leaves just this helper when a step fails; the calling test goes on to its own
    // checks.
    void Step(InputStep::Op op, int control, std::u16string text = {}, int value = 0) {
        ASSERT_TRUE(zv::PerformInputStep(window_, FavoriteStep(op, control, std::move(text), value))) << control;
    }
    // Finds the entry by its text and passes -1 as the value; the icon choice in the save test
    // does the reverse, with an empty text and the value 2.
    void ChooseEntry(const std::u16string& text) { Step(InputStep::Choose, kList, text, -1); }
    // Runs the save dialog from the page with the steps.
    void RunSave(std::vector<InputStep> steps) {
        // The closing Cancel ends the modal dialog when the given steps leave it open; without it
        // the click on the save button might not return.
        steps.push_back(FavoriteStep(InputStep::Click, IDCANCEL));
        zv::InputScript s;
        s.templateId = kSaveDialog;
        s.steps = std::move(steps);
        // The script has to be in place before the click below, since the dialog runs inside that
        // click. Dropping the earlier events lets a following BoxTexts report the boxes of this
        // run alone.
        zv::SetDialogInput(s);
        zv::TakeWindowEvents();
        Step(InputStep::Click, kSaveAs);
    }
    // Taking the events empties the record, so a second call reports just what came after the
    // first.
    std::vector<std::u16string> BoxTexts() {
        std::vector<std::u16string> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e.text);
        return out;
    }
    // An unknown number gives an empty string, so a comparison with a real name fails instead of
    // crashing.
    std::u16string NameOf(DWORD number) {
        std::u16string y;
        if (auto* item = Xml()->FindItem(kFavoritesFunction, number)) item->GetYString(&y);
        return y;
    }
    std::vector<DWORD> Papers() {
        std::vector<DWORD> ids;
        Xml()->GetItemIds(200, ids);
        return ids;
    }
    // Empty when nothing is stored under the number, which is how the delete test sees that the
    // record went along with the list entry.
    std::optional<std::vector<BYTE>> StoredOf(DWORD number) {
        UIProc::CNormalDlg owner(manager_.get(), kFavoritesPage, -1);
        return UIProc::ReadStoredFavorite(number, &owner);
    }
};

TEST_F(FavoritesPage, ChoosingAFavoriteAppliesItAndAnyChangeBringsBackTheCurrentSettings) {
    const std::vector<DWORD> papers = Papers();
    ASSERT_GE(papers.size(), 2u);
    // Office is stored with papers[1] and 800 at 2, then both are set to other values. When
    // papers[1] appears after the choice, it can have come just from the stored record.
    Set(200, papers[1]);
    Set(800, 2);
    AddUser(1000, u"Office");
    Set(200, papers[0]);
    Set(800, 1);
    ASSERT_EQ(Current(), 1000u);
    // Moves away from Office, which AddUser left current, so that choosing it later is a real
    // change.
    Xml()->SelectItemById(kFavoritesFunction, 1, 0, 0);
    OpenFavorites();
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Standard", u"Office", u"Default Settings", u"Draft"}));
    EXPECT_EQ(Selected(), u"Default Settings");
    // With an unchanged built-in favourite the three buttons are off. An unchanged user favourite
    // turns them on, and changed settings leave just the save button on.
    EXPECT_FALSE(Enabled(kDelete));
    EXPECT_FALSE(Enabled(kExport));
    EXPECT_FALSE(Enabled(kSaveAs));

    ChooseEntry(u"Office");
    EXPECT_EQ(Current(), 1000u);
    EXPECT_EQ(Value(200), papers[1]) << "the favourite's settings are applied";
    // Applying the record alters settings as well, yet must not count as a change by the user.
    EXPECT_EQ(Xml()->GetChangeMark(), 0);
    EXPECT_TRUE(Enabled(kDelete));
    EXPECT_TRUE(Enabled(kExport));
    EXPECT_TRUE(Enabled(kSaveAs));

    // A change anywhere marks the settings changed; the page shows them as
    // the current settings when it is shown again.
    Step(InputStep::Click, kShowFirst);
    EXPECT_EQ(Xml()->GetChangeMark(), 1);
    dialog_->RefreshAll(1);
    // The extra entry takes second place, below Standard, and pushes Office down by one; its
    // number is 101.
    EXPECT_EQ(Entries(),
              (std::vector<std::u16string>{u"Standard", u"Current Settings", u"Office", u"Default Settings", u"Draft"}));
    EXPECT_EQ(Selected(), u"Current Settings");
    EXPECT_EQ(Current(), 101u);
    // The changed-settings box lists what differs from the defaults: the
    // favourite's orientation.
    std::vector<WCHAR> changed(512);
    GetWindowTextW(Item(10701), changed.data(), 512);
    EXPECT_NE(std::u16string(changed.data()).find(u"Orientation : Landscape\r\n"), std::u16string::npos);
    EXPECT_FALSE(Enabled(kDelete));
    EXPECT_FALSE(Enabled(kExport));
    EXPECT_TRUE(Enabled(kSaveAs));

    // Choosing the entry that is current changes nothing.
    ChooseEntry(u"Current Settings");
    // A real choice clears the mark, as with Office above and Draft below, so the 1 shows that
    // nothing was applied.
    EXPECT_EQ(Xml()->GetChangeMark(), 1);
    EXPECT_EQ(Current(), 101u);

    // A built-in favourite: the marked functions back at their defaults,
    // the mark cleared, the current-settings entry gone.
    ChooseEntry(u"Draft");
    EXPECT_EQ(Current(), 2u);
    EXPECT_EQ(Xml()->GetChangeMark(), 0);
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Standard", u"Office", u"Default Settings", u"Draft"}));
    std::vector<WCHAR> comment(128);
    GetWindowTextW(Item(kComment), comment.data(), 128);
    EXPECT_EQ(std::u16string(comment.data()), S(9125));
}

// The cases build on each other: a row starts from the order the row before left. Draft to the top
// lands second, because Standard keeps the first place, and Draft to the bottom restores the
// start; Office down and up again does the same.
TEST_F(FavoritesPage, TheMoveButtonsKeepTheFirstAndTheCurrentSettingsInPlace) {
    AddUser(1000, u"Office");
    Xml()->SelectItemById(kFavoritesFunction, 1, 0, 0);
    OpenFavorites();
    const std::vector<std::u16string> start = {u"Standard", u"Office", u"Default Settings", u"Draft"};
    ASSERT_EQ(Entries(), start);
    struct Case {
        const char16_t* select;
        WORD button;
        std::vector<std::u16string> after;
    } cases[] = {
        {u"Standard", kDown, start},
        {u"Draft", kDown, start},
        {u"Office", kUp, start},  // in front of the first: nothing
        {u"Draft", kTop, {u"Standard", u"Draft", u"Office", u"Default Settings"}},
        {u"Draft", kBottom, start},
        {u"Office", kDown, {u"Standard", u"Default Settings", u"Office", u"Draft"}},
        {u"Office", kUp, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.select) + " " + std::to_string(c.button));
        // Read anew for each case, since the index to select depends on the moves made so far.
        const std::vector<std::u16string> now = Entries();
        SendMessageW(Item(kList), LB_SETCURSEL, WPARAM(std::find(now.begin(), now.end(), c.select) - now.begin()), 0);
        // (selected without the notification: moving is not choosing)
        Step(InputStep::Click, c.button);
        EXPECT_EQ(Entries(), c.after);
    }
    // With the settings changed, the current-settings entry does not move.
    Xml()->SetChangeMark(1);
    dialog_->RefreshAll(1);
    const std::vector<std::u16string> changed = Entries();
    ASSERT_EQ(Selected(), u"Current Settings");
    // The entry stands second with others below it, so a move down would have room; the unchanged
    // list means the move was refused.
    Step(InputStep::Click, kDown);
    Step(InputStep::Click, kTop);
    EXPECT_EQ(Entries(), changed);
}

TEST_F(FavoritesPage, TheSaveDialogSavesOverwritesAndRefuses) {
    OpenFavorites();
    // Default Settings is selected, and without a change the save button would be disabled.
    Xml()->SetChangeMark(1);
    dialog_->RefreshAll(1);
    ASSERT_TRUE(Enabled(kSaveAs));
    // A typed name and comment survive the choice of an icon.
    RunSave({FavoriteStep(InputStep::SetText, kName, u"Office"), FavoriteStep(InputStep::SetText, kNote, u"Letters"),
             FavoriteStep(InputStep::Choose, kIcons, {}, 2), FavoriteStep(InputStep::Click, kSave)});
    EXPECT_TRUE(BoxTexts().empty());
    // The first user favourite gets number 1000, and saving makes it current and clears the change
    // mark.
    ASSERT_EQ(NameOf(1000), u"Office");
    EXPECT_EQ(Current(), 1000u);
    EXPECT_EQ(Xml()->GetChangeMark(), 0);
    UIProc::CNormalDlg owner(manager_.get(), kFavoritesPage, -1);
    EXPECT_EQ(UIProc::FavoriteComment(&owner, Xml()->FindItem(kFavoritesFunction, 1000)), u"Letters");
    EXPECT_EQ(UIProc::FavoriteIcon(&owner, kFavoritesFunction, 1000), 2476);
    auto stored = StoredOf(1000);
    ASSERT_TRUE(stored.has_value());
    // The record carries the number of the favourite itself, not of the one that was current when
    // the dialog opened.
    EXPECT_EQ(zv::le::get16(stored->data(), DriverDevmode::kFavorite), 1000u);
    EXPECT_EQ(Entries()[1], u"Office");

    // Ten user favourites: a new name is refused, an empty one first with
    // its own message; a taken name is asked about and overwritten.
    for (DWORD n = 1001; n < 1010; ++n) AddUser(n, u"U" + zv::ToU16(std::to_string(n)));
    // Office and 1001 to 1009 make ten, the count at which a new name is refused. The empty name
    // and the built-in name Draft still get the bad-name message, so the name is checked before
    // the count. U1003 adds nothing, so it leads to the question, and the count stays ten for both
    // answers.
    struct Case {
        const char16_t* name;
        int answer;  // the answer to the box, 0 for none
        DWORD message;
        int users;
    } cases[] = {{u"New", IDOK, UIProc::kSaveTooMany, 10},
                 {u"", IDOK, UIProc::kSaveBadName, 10},
                 {u"Draft", IDOK, UIProc::kSaveBadName, 10},
                 {u"U1003", IDNO, UIProc::kSaveOverwriteQuestion, 10},
                 {u"U1003", IDYES, UIProc::kSaveOverwriteQuestion, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.name));
        // Queued beforehand, because the box opens and waits inside RunSave.
        zv::QueueBoxAnswer(c.answer);
        RunSave({FavoriteStep(InputStep::SetText, kName, c.name), FavoriteStep(InputStep::SetText, kNote, u"again"),
                 FavoriteStep(InputStep::Click, kSave)});
        EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{S(c.message)}));
        EXPECT_EQ(UIProc::CountUserFavorites(&owner), c.users);
    }
    EXPECT_EQ(UIProc::FavoriteComment(&owner, Xml()->FindItem(kFavoritesFunction, 1003)), u"again");
    EXPECT_EQ(Current(), 1003u);
}

// The export button's file dialog answered by the script's own step, as a
// person's script answers it: Cancel writes nothing, a path gets the chosen
// favourite's file, and the question about the file now there answered No
// leaves it as it was.
TEST_F(FavoritesPage, TheExportButtonsFileDialogIsAnsweredByTheScript) {
    AddUser(1000, u"Office");
    OpenFavorites();
    ChooseEntry(u"Office");
    ASSERT_EQ(Current(), 1000u);
    // Parses a text script and plays its steps on the page. The answer lines must come before the
    // click, since the file dialog and its question run inside the click on 10712, the export
    // button.
    auto play = [this](const char* text) {
        std::vector<zv::InputScript> scripts;
        std::string error;
        ASSERT_TRUE(zv::ParseInputScripts(text, &scripts, &error)) << error;
        ASSERT_EQ(scripts.size(), 1u);
        for (const InputStep& step : scripts[0].steps) ASSERT_TRUE(zv::PerformInputStep(window_, step)) << step.line;
    };
    // The script names the Windows path, while the checks here need the mapped path of the same
    // file.
    const fs::path file = zv::MapPath(std::u16string_view(u"C:\\Users\\Public\\Exported.zpc"));
    std::error_code ec;
    // A file left by an earlier run would spoil the check after Cancel and bring up the overwrite
    // question too soon. With the error code a missing file does not throw.
    fs::remove(file, ec);
    zv::TakeWindowEvents();
    play("answer file cancel\nclick 10712\n");
    EXPECT_FALSE(fs::exists(file));
    play("answer file C:\\Users\\Public\\Exported.zpc\nclick 10712\n");
    const auto bytes = zv::ReadWholeFile(file, 1u << 20);
    ASSERT_TRUE(bytes.has_value());
    const auto record = UIProc::DecodeFavoriteFile(
        std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->name, u"Office");
    EXPECT_TRUE(BoxTexts().empty());
    // Again onto the file: the dialog asks, No keeps the file.
    ASSERT_TRUE(zv::ReplaceFileAtomic(file, std::string_view("kept")));
    play("answer box no\nanswer file C:\\Users\\Public\\Exported.zpc\nclick 10712\n");
    EXPECT_EQ(zv::ReadWholeFile(file, 100), std::optional<std::string>("kept"));
    const std::vector<std::u16string> asked = BoxTexts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(u"already exists"), std::u16string::npos);
    fs::remove(file, ec);
}

// Office holds papers[1] while the settings are at papers[0], so a lost or half-made overwrite
// would show as the wrong paper or a missing record. AddUser leaves Office current, which enables
// the save button without a change mark.
TEST_F(FavoritesPage, AFailedWriteKeepsTheOldSettingsOfAnOverwrittenFavorite) {
    const std::vector<DWORD> papers = Papers();
    Set(200, papers[1]);
    AddUser(1000, u"Office");
    Set(200, papers[0]);
    OpenFavorites();
    // Fails writes to files whose name contains ZVAUDL01 with a full disk; a result of 0 lets the
    // others through.
    zv::SetWriteFaultHook([](const fs::path& p, size_t) {
        return p.filename().string().find("ZVAUDL01") != std::string::npos ? ENOSPC : 0;
    });
    zv::QueueBoxAnswer(IDYES);
    RunSave({FavoriteStep(InputStep::SetText, kName, u"Office"), FavoriteStep(InputStep::Click, kSave)});
    zv::SetWriteFaultHook(nullptr);
    auto stored = StoredOf(1000);
    ASSERT_TRUE(stored.has_value());
    // The favourite still brings back its own paper.
    UIProc::CNormalDlg owner(manager_.get(), kFavoritesPage, -1);
    // The live paper is still papers[0] at this point, so papers[1] has to come from the record.
    UIProc::ApplyFavoriteDevmode(&owner, stored->data());
    EXPECT_EQ(Value(200), papers[1]);
}

// Answering No must leave the favourite current. Answering Yes removes both the list item and its
// stored record, and the selection goes to Standard, number 100, which cannot be deleted.
TEST_F(FavoritesPage, DeleteFallsBackToTheStandardFavorite) {
    AddUser(1000, u"Office");
    OpenFavorites();
    ChooseEntry(u"Office");
    ASSERT_TRUE(Enabled(kDelete));
    zv::QueueBoxAnswer(IDNO);
    zv::TakeWindowEvents();
    Step(InputStep::Click, kDelete);
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{S(UIProc::kDeleteQuestion)}));
    EXPECT_EQ(Current(), 1000u);
    zv::QueueBoxAnswer(IDYES);
    Step(InputStep::Click, kDelete);
    EXPECT_EQ(Current(), 100u);
    EXPECT_EQ(Xml()->GetChangeMark(), 0);
    EXPECT_EQ(Xml()->FindItem(kFavoritesFunction, 1000), nullptr);
    EXPECT_FALSE(StoredOf(1000).has_value());
    EXPECT_EQ(Selected(), u"Standard");
    EXPECT_FALSE(Enabled(kDelete));
}

TEST_F(FavoritesPage, TheShowFirstBoxShowsTheStoredChoice) {
    // On comes first and off second, so the second round also shows that the box follows the
    // stored value and not the earlier page.
    for (DWORD on : {1u, 0u}) {
        SCOPED_TRACE(on);
        std::u16string key;
        ASSERT_EQ(UIProc::GetFavoriteDataKey(static_cast<UIProc::CUIMgr*>(manager_.get()), &key), 1);
        // Stored before the page opens, which reads it then. A REG_DWORD is little-endian: 1 is
        // the bytes 1, 0, 0, 0.
        settings_test::SettingsTest::StoreSet(key, UIProc::kShowFirstValue, REG_DWORD, {BYTE(on), 0, 0, 0});
        OpenFavorites();
        EXPECT_EQ(IsDlgButtonChecked(window_, kShowFirst), on ? UINT(BST_CHECKED) : UINT(BST_UNCHECKED));
        // The page must go before the next round replaces dialog_. Clearing window_ keeps TearDown
        // from destroying the handle again, and the frame follows last because destroying a parent
        // takes its children with it.
        DestroyWindow(window_);
        window_ = nullptr;
        (void)dialog_.release();
        DestroyWindow(frame_);
        frame_ = nullptr;
    }
}

}  // namespace
}  // namespace controls_test
