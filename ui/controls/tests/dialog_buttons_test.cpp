// The buttons that end and open the sample's sub-dialogs, the control
// templates, the owner-drawn pictures, the common spin edit and the notice
// the user can hide, on the sample model's pages and dialogs.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/icon.h"
#include "platform/gdi/measure.h"
#include "platform/window/frameinfo.h"
#include "platform/window/render.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/commonspin.h"
#include "ui/controls/radio.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/imagecontrols.h"
#include "ui/controls/nexthidemsg.h"
#include "ui/controls/subdlgbuttons.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"
#include "ui/framework/dlgservices.h"

namespace controls_test {
namespace {

using zv::InputStep;

// The sample's pages and sub-dialogs these cases open.
constexpr WORD kOptionsPage = 1101;
// The page of the nesting cases. Its buttons 10155 and 10165 open kExtended and kAbout, and the
// second of these also sits inside kExtended, so the about box can be reached at two depths.
constexpr WORD kDevicePage = 1001;
constexpr WORD kSecurity = 1229;     // 10003 on 1000, not nested: 12100 (509), 17407 (602), OK 15823
constexpr WORD kPaperOptions = 1214; // 10006 on 1000, not nested: OK 15444
constexpr WORD kExtended = 1236;     // 10155 on 1001, nested: 12110 (522), 10165, OK 17189
constexpr WORD kAbout = 1246;        // 10165 on 1001 and 1236, nested: 12111 (503), OK 16407

// A click on a control of the dialog the script belongs to. The scripts below write the standard
// ids as numbers: 1 is IDOK, 2 is IDCANCEL and 9 is IDHELP.
InputStep Click(int id) {
    InputStep s;
    s.op = InputStep::Click;
    s.control = id;
    return s;
}
InputStep Key(int vk) {
    InputStep s;
    s.op = InputStep::Key;
    s.value = vk;
    return s;
}
// Ends a dialog with a result of the test's choosing. A result that no button gives, such as 5,
// shows that the dialog was still open when the script reached this step.
InputStep EndWith(int result) {
    InputStep s;
    s.op = InputStep::End;
    s.value = result;
    return s;
}
// A step that asks the observer to press the dialog's close box.
InputStep Look(int id) {
    // The hover has no effect the tests check. It gives the observer a step at which the dialog is
    // up and can be inspected before a later click closes it.
    InputStep s;
    s.op = InputStep::Hover;
    s.control = id;
    return s;
}
// The hover on IDOK is a marker that WatchCloseBox turns into WM_CLOSE. A test that uses this step
// must install that observer first. Look(IDOK) would build the same step, so a test with that
// observer must not use it just to look.
InputStep CloseBox() {
    InputStep s;
    s.op = InputStep::Hover;
    s.control = IDOK;
    return s;
}
// Input is filed under the template id, not under a window, so scripts for an outer and an inner
// dialog can both be set before the click that opens the first of them.
void Script(WORD dialog, std::vector<InputStep> steps) {
    zv::InputScript s;
    s.templateId = dialog;
    s.steps = std::move(steps);
    zv::SetDialogInput(s);
}

// Fixture for buttons that run other dialogs. A test opens a page or dialog, files scripts for the
// sub-dialogs, and presses a button; the sub-dialogs then play their scripts inside that press, so
// the outcome can be checked on the next line. Shut must come between two openings in one test,
// since OpenAs overwrites the window and frame handles.
class DialogButtons : public Controls {
public:
    // The observer goes first because the tests' lambdas capture locals by reference, and those
    // locals no longer exist here. The recording factories hold such pointers too. The dialog is
    // closed before the base class tears down, as it was built on the fixture's manager.
    void TearDown() override {
        zv::SetInputObserver(nullptr);
        for (WORD t : registered_) UIProc::RegisterModalDialogClass(t, nullptr);
        unsetenv("ZV_PANE5_SERVICE");
        unsetenv("ZV_PANE5_TRANSCRIPT");
        Shut();
        Controls::TearDown();
    }
    // Closes what OpenAs or Open opened (a page's object goes with its
    // window).
    void Shut() {
        // The window goes before its object, because the window procedure may still reach the
        // object while the window is being destroyed. For a page the pointer is released, not
        // reset, or the object would be deleted twice. All members end up null or false, so a
        // second call, such as the one from TearDown after a test has already shut its dialog,
        // does nothing.
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        if (page_)
            (void)dialog_.release();
        else
            dialog_.reset();
        page_ = false;
        if (frame_ != nullptr) DestroyWindow(frame_);
        frame_ = nullptr;
        choice_ = nullptr;
        collate_ = nullptr;
    }
    // page_ belongs to this class, so the inherited Open does not set it. Without the assignment,
    // Shut would delete an object that the window has already deleted. A test that calls Open()
    // without an argument leaves page_ false and Shut deletes the dialog itself.
    void OpenPage() {
        Open(true);
        page_ = true;
    }

    // Opens a page of the sample as a property page in a sheet, or as a
    // dialog of its own.
    void OpenAs(WORD id, bool page) {
        // Set before anything is created, so that Shut picks the matching way to let go of
        // dialog_. The ASSERT macros below leave just this function; the calling test goes on, and
        // a later Press on a null window then reports the failure again.
        page_ = page;
        if (page)
            dialog_.reset(new TestPage(manager_.get(), id));
        else
            dialog_ = std::make_unique<UIProc::CNormalDlg>(manager_.get(), id, -1);
        dialog_->SetControlTable(UIProc::FindDialogResource(id, manager_.get()));
        const BYTE* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(manager_->Templates().GetDlgTemplate(&manager_->Resources(), id, &bytes, &size)) << id;
        // A window class can be registered once per process under a given name, while this
        // function runs many times. The flag stays false if the registration fails, so the next
        // call tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = SheetProc;
            wc.lpszClassName = u"dialog_buttons_sheet";
            registered = RegisterClassW(&wc) != 0;
        }
        frame_ = CreateWindowExW(0, u"dialog_buttons_sheet", u"frame", WS_POPUP, 100, 50, 600, 500, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        // psp_ is a member and not a local because the page procedure is handed its address. A
        // page finds its object through psp_.lParam, whereas a dialog gets the same parameter
        // directly as its creation argument.
        psp_ = PROPSHEETPAGEW{};
        psp_.dwSize = sizeof psp_;
        psp_.lParam = UIProc::DialogParam(dialog_.get());
        window_ = page ? zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::PageDlgProc,
                                                   reinterpret_cast<LPARAM>(&psp_))
                       : zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::ModalDlgProc,
                                                   UIProc::DialogParam(dialog_.get()));
        ASSERT_NE(window_, nullptr);
    }
    // A click that opens a sub-dialog comes back after that dialog has ended, so a test can
    // compare settings right after this call.
    void Press(int id) { ASSERT_TRUE(zv::PerformInputStep(window_, Click(id))) << id; }

    // Every setting: the current item of each function with its text.
    std::map<DWORD, std::u16string> Settings() {
        // Asks for functions 1 to 1100 and leaves out those without a current item. The value
        // joins the last digit of the item's id to the text of its "y" child: id 12 with the text
        // "A4" gives "#2A4", and without such a child just "#2". It serves comparison between two
        // moments and is not meant to be read back.
        std::vector<DWORD> all;
        for (DWORD f = 1; f <= 1100; ++f) all.push_back(f);
        std::map<DWORD, UICore::CCoreBaseInfo*> items;
        EXPECT_TRUE(Xml()->CollectCurrentItems(all, 1, items));
        std::map<DWORD, std::u16string> out;
        for (const auto& [f, item] : items) {
            if (item == nullptr) continue;
            LONG id = 0;
            item->GetAttributeInt(nullptr, u"a", &id);
            const UICore::CCoreBaseInfo* y = item->FindChild(u"y");
            out[f] = std::u16string(u"#") + char16_t(u'0' + id % 10) + (y != nullptr ? y->Text() : u"");
        }
        return out;
    }
    // The functions whose setting differs between two states.
    static std::vector<DWORD> Changed(const std::map<DWORD, std::u16string>& a,
                                      const std::map<DWORD, std::u16string>& b) {
        // The first loop finds functions that have gone or have another value, the second those
        // that are new in b. With 503 and 522 in a, and b holding just a different 522, the result
        // is {503, 522}. Sorting lets the tests compare it with a literal list in ascending order.
        std::vector<DWORD> out;
        for (const auto& [f, v] : a) {
            auto it = b.find(f);
            if (it == b.end() || it->second != v) out.push_back(f);
        }
        for (const auto& [f, v] : b)
            if (!a.count(f)) out.push_back(f);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Presses the close box of the running dialog on every CloseBox step.
    void WatchCloseBox() {
        // SendMessageW is synchronous, so the dialog has handled the close request before the
        // observer returns. The handler captures nothing and can serve several dialogs in a row,
        // nested ones included.
        zv::SetInputObserver([](HWND dlg, const InputStep& s) {
            if (s.op == InputStep::Hover && s.control == IDOK) SendMessageW(dlg, WM_CLOSE, 0, 0);
        });
    }
    // Makes the dialog objects of a template through a recorder: which
    // snapshot slot the framework gave it.
    void RecordSlots(WORD templateId, std::vector<LONG>* slots) {
        // Remembered so that TearDown can take the recorder away again. The factory keeps the bare
        // pointer to the vector, which must therefore live as long as the dialog can be opened.
        // The factory still returns a working CNormalDlg, so scripts run as usual.
        registered_.push_back(templateId);
        UIProc::RegisterModalDialogClass(templateId, [slots](UIProc::CUIProcMgr* m, WORD t, LONG slot, LPARAM) {
            slots->push_back(slot);
            return new UIProc::CNormalDlg(m, t, slot);
        });
    }
    // Taking the events empties the record, and events of other kinds are dropped with it. A test
    // that needs two kinds from one action cannot call this twice. Tests take the events once
    // before the action so that earlier ones are not counted.
    std::vector<zv::WindowEvent> Events(zv::WindowEvent::Kind kind) {
        std::vector<zv::WindowEvent> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    void SetText(DWORD f, const char16_t* text) {
        ASSERT_EQ(UIProc::SetFunctionString(manager_.get(), f, text), 1) << f;
    }

    // Templates whose factory a test replaced through RecordSlots; TearDown resets them so that
    // the recorder does not reach the next test.
    std::vector<WORD> registered_;
    // True when the open window owns the dialog object, which makes Shut release the pointer
    // instead of deleting it.
    bool page_ = false;
};

// ---- OK, Cancel, Esc and the close box --------------------------------------

TEST_F(DialogButtons, OkKeepsAndEveryOtherWayOutRestoresTheSubDialogsSettings) {
    // Page 1001: 10155 opens the extended settings (12110 toggles 522) one
    // snapshot level below the page; its 10165 opens the about box (12111
    // toggles 503) one level further.
    struct Case {
        const char* name;
        bool page;
        std::vector<InputStep> outer, inner;
        std::vector<DWORD> changed;  // the functions that differ afterwards
        int sheetChanged;            // PSM_CHANGED the OK buttons send
    };
    // The sheet is told once, by the OK of the dialog opened from the page. An inner OK adds no
    // message, as "inner OK, outer OK" expects 1 and not 2, and over a plain dialog the count is
    // 0. That same case lists 504 beside 503 because the about box's change carries over to it. An
    // outer Cancel or close box also undoes what an inner OK had kept.
    const Case cases[] = {
        {"OK", true, {Click(12110), Click(1)}, {}, {522}, 1},
        {"OK over a dialog", false, {Click(12110), Click(1)}, {}, {522}, 0},
        {"Cancel", true, {Click(12110), Click(2)}, {}, {}, 0},
        {"Esc", true, {Click(12110), Key(VK_ESCAPE)}, {}, {}, 0},
        {"close box", true, {Click(12110), CloseBox()}, {}, {}, 0},
        {"inner Cancel, outer OK", true, {Click(12110), Click(10165), Click(1)}, {Click(12111), Click(2)}, {522}, 1},
        {"inner Esc, outer OK", true, {Click(12110), Click(10165), Click(1)}, {Click(12111), Key(VK_ESCAPE)}, {522}, 1},
        {"inner OK, outer OK", true, {Click(12110), Click(10165), Click(1)}, {Click(12111), Click(1)}, {503, 504, 522}, 1},
        {"inner OK, outer Cancel", true, {Click(12110), Click(10165), Click(2)}, {Click(12111), Click(1)}, {}, 0},
        {"inner close box, outer close box", true, {Click(12110), Click(10165), CloseBox()}, {Click(12111), CloseBox()},
         {}, 0},
    };
    WatchCloseBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAs(kDevicePage, c.page);
        // Taken after opening, so that whatever opening the page does is not counted as a change.
        // Settings kept by an OK stay in the model for the following cases, which is why each case
        // compares with its own starting state and not with the defaults.
        const auto before = Settings();
        g_changed = 0;
        // Drops the scripts of the previous case. Both dialogs then get a script, and for cases
        // that never open the about box its list of steps is empty.
        zv::ClearInput();
        Script(kExtended, c.outer);
        Script(kAbout, c.inner);
        Press(10155);
        std::vector<DWORD> expected = c.changed;
        EXPECT_EQ(Changed(before, Settings()), expected);
        EXPECT_EQ(g_changed, c.sheetChanged);
        if (c.sheetChanged) {
            // The message names the page that changed, which is the window opened by OpenAs and
            // not the sub-dialog whose OK was clicked.
            EXPECT_EQ(g_changedPage, reinterpret_cast<WPARAM>(window_));
        }
        // Every snapshot of the sub-dialogs is gone: nothing to restore.
        EXPECT_EQ(Xml()->RestoreSnapshot(0), 0);
        EXPECT_EQ(Xml()->RestoreSnapshot(1), 0);
        Shut();
    }
}

TEST_F(DialogButtons, ShowDialogButtonsNestAsTheyAreMadeAndRefreshOnlyWhenTheDialogRan) {
    // Each vector collects the slot numbers of one template in the order its dialogs are made, so
    // its length also tells how often the dialog was opened.
    std::vector<LONG> security, extended, about;
    RecordSlots(kSecurity, &security);
    RecordSlots(kExtended, &extended);
    RecordSlots(kAbout, &about);
    zv::ClearInput();
    Script(kExtended, {Click(10165), Click(1)});
    Script(kAbout, {Click(1)});
    Script(kSecurity, {Click(2)});
    OpenAs(kDevicePage, true);
    Press(10155);
    Press(10165);
    Shut();
    // The page has no snapshot: its nested dialogs start at slot 0, theirs at 1.
    EXPECT_EQ(extended, (std::vector<LONG>{0}));
    // The about box was made twice: first from inside the extended settings, which held slot 0, so
    // it got slot 1; then straight from the page, where it got slot 0 itself.
    EXPECT_EQ(about, (std::vector<LONG>{1, 0}));

    // The fixture's own page is used here because its choice_ control counts how often it is
    // shown, and OpenAs does not set that pointer.
    OpenPage();
    const int shown = choice_->shown;
    Press(10003);  // not nested
    EXPECT_EQ(security, (std::vector<LONG>{-1}));
    // Compared with "greater" because the number of redraws a refresh causes does not matter, just
    // that there was one. The script left the dialog with Cancel, so the refresh does not depend
    // on OK.
    EXPECT_GT(choice_->shown, shown) << "the page shows the settings again";
    // A dialog that cannot be made refreshes nothing.
    UIProc::RegisterModalDialogClass(kSecurity, [](UIProc::CUIProcMgr*, WORD, LONG, LPARAM) -> UIProc::CPsDlgObj* {
        return nullptr;
    });
    const int again = choice_->shown;
    // Calls the handler directly because Press does not pass on its return value. The 0 is the
    // sign that no dialog ran, and the unchanged count shows that the refresh was skipped.
    auto* button = Find<UIProc::CShowDialogButton>(10003);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->OnClicked(), 0);
    EXPECT_EQ(choice_->shown, again);
}

TEST_F(DialogButtons, DefaultResetsThePagesRestorableFunctionsOrTheDialogsOwn) {
    // On a page: the functions marked restorable ("bg" bit 1) go back to
    // their defaults and the sheet hears of it.
    ASSERT_EQ(Xml()->FindFunction(800)->SetAttributeInt(nullptr, u"bg", 1), 1);
    // Both functions are moved off their defaults, but just 800 carries the mark. If 801 went back
    // as well, the button would be ignoring "bg".
    Set(800, 2);
    Set(801, 2);
    OpenPage();
    g_changed = 0;
    Press(UIProc::kDefaultButtonId);
    EXPECT_EQ(Value(800), 1u);
    EXPECT_EQ(Value(801), 2u) << "not marked restorable";
    EXPECT_EQ(g_changed, 1);
    Shut();

    // In a dialog: its own functions.
    zv::ClearInput();
    // The order of the clicks matters: 12100 changes 509, the default button puts it back, and OK
    // keeps the result. Leaving with Cancel would restore 509 in any case and prove nothing about
    // the default button. The comparison below holds because 509 starts at its default.
    Script(kSecurity, {Click(12100), Click(UIProc::kDefaultButtonId), Click(1)});
    OpenPage();
    const DWORD confidential = Value(509);
    Press(10003);
    EXPECT_EQ(Value(509), confidential);
}

TEST_F(DialogButtons, HelpShowsTheDialogsTopic) {
    zv::ClearInput();
    Script(kSecurity, {Click(9), Click(2)});
    OpenPage();
    // Discards what opening the page recorded, so that the single help event expected below can
    // come from nowhere but the help click.
    zv::TakeWindowEvents();
    Press(10003);
    auto help = Events(zv::WindowEvent::Help);
    ASSERT_EQ(help.size(), 1u);
    // The dialog's help id is 31229 (the template's "bi").
    EXPECT_EQ(help[0].caption, u"/html/31229.htm");
    ASSERT_EQ(help[0].items.size(), 1u);
    EXPECT_EQ(help[0].items[0], u"ZVHelpType1");
}

// ---- The buttons of particular sub-dialogs -----------------------------------

TEST_F(DialogButtons, SecurityOkRefusesAPasswordOfOtherThanFourCharacters) {
    struct Case {
        const char16_t* password;
        INT_PTR result;  // 1 closed with OK, 5 still open at the end of the script
        bool message;
    };
    // The allowed lengths are none and exactly four. For "123" and "12345" OK is refused, the
    // script moves on to EndWith(5) and the result is 5. For the empty text and "1234" OK closes
    // the dialog with 1 and the End step is never reached.
    const Case cases[] = {{u"", 1, false}, {u"123", 5, true}, {u"12345", 5, true}, {u"1234", 1, false}};
    OpenPage();
    int focus = -1;
    // Notes which control has the focus at the OK step. After a refusal it should be the password
    // field 17407, so that the user can correct the entry at once.
    zv::SetInputObserver([&focus](HWND, const InputStep& s) {
        if (s.op == InputStep::Click && s.control == IDOK) focus = GetDlgCtrlID(GetFocus());
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        // The cases share one open page, so the setting and the password are written anew for
        // each; an earlier run of the dialog must not decide a later one.
        Set(509, 1);
        SetText(602, c.password);
        zv::ClearInput();
        Script(kSecurity, {Click(1), EndWith(5)});
        zv::TakeWindowEvents();
        INT_PTR result = 0;
        auto* button = Find<UIProc::CShowDialogButton>(10003);
        ASSERT_NE(button, nullptr);
        // Runs the dialog through the button object instead of Press, because the test needs the
        // dialog's own result.
        ASSERT_EQ(button->RunSubDialog(0, &result, 0, 0, nullptr), 1);
        EXPECT_EQ(result, c.result);
        auto boxes = Events(zv::WindowEvent::MessageBox);
        EXPECT_EQ(boxes.size(), c.message ? 1u : 0u);
        // EXPECT_EQ does not stop the test, so the vector must be checked again before its first
        // element is read.
        if (c.message && !boxes.empty()) {
            EXPECT_EQ(boxes[0].caption, S(2001));
            // 0xF0 is the part of a message box style that holds the icon; the mask removes the
            // button bits, so the check does not depend on which buttons the box has.
            EXPECT_EQ(boxes[0].style & 0xF0u, UINT(MB_ICONWARNING));
            EXPECT_EQ(focus, 17407);
        }
    }
}

TEST_F(DialogButtons, PasswordOkIsEnabledOnlyWithTheTextsThePrinterNeeds) {
    struct Case {
        const char16_t *user, *job, *password;
        DWORD mode, kind;  // 564 and 826
        int state;
    };
    // With 564 at 1 and 826 at 3, OK needs a user name, a job name and a password of four
    // characters; taking away one of them disables it. With 826 at 1 the password "123" is enough,
    // and with 826 at 2 it may be empty. With 564 at 2 the button stays enabled even when all
    // three texts are empty.
    const Case cases[] = {
        {u"u", u"j", u"1234", 1, 3, UIProc::kStateShown},
        {u"", u"j", u"1234", 1, 3, UIProc::kStateDisabled},
        {u"u", u"", u"1234", 1, 3, UIProc::kStateDisabled},
        {u"u", u"j", u"123", 1, 3, UIProc::kStateDisabled},
        {u"u", u"j", u"123", 1, 1, UIProc::kStateShown},
        {u"u", u"j", u"", 1, 2, UIProc::kStateShown},
        {u"", u"", u"", 2, 3, UIProc::kStateShown},
    };
    Open();
    // The button is made by hand with the id 17011, yet it answers to IDOK, the id of the control
    // it acts on. As a local it is gone before TearDown deletes the dialog it points to.
    UIProc::CPasswordOKButton ok(dialog_.get(), 17011);
    EXPECT_EQ(ok.GetCtrlId(), IDOK);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        SetText(600, c.user);
        SetText(601, c.job);
        SetText(602, c.password);
        Set(564, c.mode);
        Set(826, c.kind);
        EXPECT_EQ(ok.MapState(UIProc::kStateShown), c.state);
        // The rule can turn shown into disabled, but it must not bring back a button that is
        // already hidden.
        EXPECT_EQ(ok.MapState(UIProc::kStateHidden), UIProc::kStateHidden);
    }
}

TEST_F(DialogButtons, OptionsOkDropsTheTrayAnnotationsAndExtendedOkTheFavorite) {
    std::vector<UICore::CCoreItemInfo*> sources;
    Xml()->GetItems(201, sources);
    ASSERT_FALSE(sources.empty());
    for (auto* item : sources) {
        LONG id = 0;
        item->GetAttributeInt(nullptr, u"a", &id);
        // Gives the three annotations a value other than 0 on every source, so that the zeros
        // expected after OK cannot have been there from the start.
        for (const char16_t* name : {u"bl", u"bm", u"bn"}) Xml()->SetItemAttributeInt(201, DWORD(id), name, 7);
    }
    zv::ClearInput();
    Script(kPaperOptions, {Click(1)});
    OpenPage();
    Press(10006);
    for (auto* item : sources)
        for (const char16_t* name : {u"bl", u"bm", u"bn"}) {
            // Starting at -1 tells an attribute that was reset to 0 from one that was not written
            // to v at all: the annotations must still exist after OK.
            LONG v = -1;
            EXPECT_TRUE(item->GetAttributeInt(nullptr, name, &v));
            EXPECT_EQ(v, 0) << std::string(name, name + 2);
        }
    Shut();

    // The extended settings' OK makes item 0 of the favorites current.
    auto* favorite = new UICore::CCoreItemInfo();
    // Adds a favorite with the id 1001 and makes it current, because the expected return to item 0
    // would show nothing if item 0 were already selected.
    favorite->SetTagName(u"E");
    favorite->AddAttribute(u"a", u"1001");
    ASSERT_EQ(Xml()->AddItem(1000, favorite, 1, 0), 1);
    Set(1000, 1001);
    zv::ClearInput();
    Script(kExtended, {Click(1)});
    OpenAs(kDevicePage, true);
    Press(10155);
    EXPECT_EQ(Value(1000), 0u);
}

TEST_F(DialogButtons, AboutOkTakesTheFocusAndHeaderDefaultFollowsTheLock) {
    int focus = -1;
    // Keeps the first focus it sees and ignores later steps. The Look step in the script provides
    // a step ahead of the click on OK, since clicking could move the focus by itself.
    zv::SetInputObserver([&focus](HWND, const InputStep&) {
        if (focus == -1) focus = GetDlgCtrlID(GetFocus());
    });
    zv::ClearInput();
    Script(kAbout, {Look(12111), Click(1)});
    OpenAs(kDevicePage, true);
    Press(10165);
    EXPECT_EQ(focus, IDOK);
    Shut();
    // Its own rule, also where the dialog lists other controls before it.
    OpenAs(kAbout, false);
    // Puts the focus on another control first, so that finding it on OK afterwards can be credited
    // to Initialize and not to the way the dialog was opened.
    SetFocus(Item(12111));
    auto* about = Find<UIProc::CAboutOKButton>(IDOK);
    ASSERT_NE(about, nullptr);
    about->Initialize();
    EXPECT_EQ(GetFocus(), Item(IDOK));
    Shut();

    Open();
    // As with the password button, the id given here (17230) is not the control it acts on, which
    // is the default button. A value of 1 in function 517 is the lock: it disables the button,
    // while 2 lets the incoming state through.
    UIProc::CHeaderDefaultButton header(dialog_.get(), 17230);
    EXPECT_EQ(header.GetCtrlId(), UIProc::kDefaultButtonId);
    Set(517, 1);
    EXPECT_EQ(header.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
    Set(517, 2);
    EXPECT_EQ(header.MapState(UIProc::kStateShown), UIProc::kStateShown);
    EXPECT_EQ(header.MapState(UIProc::kStateHidden), UIProc::kStateHidden);
}

// ---- Templates ---------------------------------------------------------------

TEST_F(DialogButtons, TemplatesDecideTheStateFromPermissionLibraryRightsAndPort) {
    // Managers without (the fixture's) and with the printer-setting
    // permission, then with the overlay-form library in the driver folder.
    auto make = [this](DWORD permission) {
        auto m = std::make_unique<CUIProcMgr>(kPrinter, printer_, permission, 0);
        EXPECT_EQ(m->Initialize(nullptr, 1), 1);
        return m;
    };
    // This manager has to be initialized before the library is copied below, or it would find the
    // library too and the cases without one would fail. The third manager is made after the copy
    // for the opposite reason.
    auto permitted = make(1);
    ASSERT_EQ(permitted->FormLibrary(), nullptr);
    std::error_code ec;
    std::filesystem::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"), ec);
    ASSERT_FALSE(ec) << ec.message();
    auto withLibrary = make(0);
    ASSERT_NE(withLibrary->FormLibrary(), nullptr);
    // The order must match the enum below, whose values serve as indexes into this array.
    CUIProcMgr* managers[3] = {manager_.get(), permitted.get(), withLibrary.get()};
    enum { kPlain, kPermitted, kLibrary };

    using namespace UIProc;
    using Make = CComCtrl* (*)(CPsDlgObj*);
    const Make adsecLabel = [](CPsDlgObj* o) -> CComCtrl* { return new CAdsecCtrlTmpl<CLabel>(o, 16607); };
    const Make adsecButton = [](CPsDlgObj* o) -> CComCtrl* { return new CAdsecCtrlTmpl<CShowDialogButton>(o, 10409, 1); };
    const Make decor = [](CPsDlgObj* o) -> CComCtrl* { return new CDecorFormCtrlTmpl<CCheckBox>(o, 10604); };
    const Make formRadio = [](CPsDlgObj* o) -> CComCtrl* { return new CFormCreateCtrlTmpl<CRadio>(o, 17302); };
    const Make regWrite = [](CPsDlgObj* o) -> CComCtrl* { return new CRegWriteCtrlTmpl<CShowDialogButton>(o, 10132, 0); };
    const Make utility = [](CPsDlgObj* o) -> CComCtrl* { return new CUtilityOstrelCtrlTmpl<CLabel>(o, 10504); };
    struct Case {
        const char* name;
        Make make;
        int manager;
        const char* service;  // ZV_PANE5_SERVICE
        DWORD f594;
        DWORD flags;  // 0x02 status utility, 0x08 USB-memory port
        // The incoming and the expected state. As the case names show, 0 is shown, 1 is hidden and
        // 2 is disabled.
        int in, out;
    };
    // What a template does with the incoming state differs. The missing permission disables the
    // label but hides button 10409. The form template hides a radio without the library even if it
    // came in disabled, yet keeps 2 when the library says yes. The utility template goes by the
    // flags alone in these cases: 0x02 turns a hidden control into a shown one, and 0x0A, both
    // bits, hides it.
    const Case cases[] = {
        {"adsec label without permission", adsecLabel, kPlain, "0", 2, 0, 0, 2},
        {"adsec 10409 without permission", adsecButton, kPlain, "0", 2, 0, 0, 1},
        {"adsec 10409 with permission", adsecButton, kPermitted, "0", 2, 0, 0, 0},
        {"adsec label hidden by the rules", adsecLabel, kPermitted, "0", 2, 0, 1, 1},
        {"decoration without the library", decor, kPlain, "0", 2, 0, 0, 2},
        {"decoration with the library", decor, kLibrary, "0", 2, 0, 0, 0},
        {"decoration disabled by the rules", decor, kLibrary, "0", 2, 0, 2, 2},
        {"form radio without the library", formRadio, kPlain, "1", 2, 0, 0, 1},
        {"form radio disabled, no library", formRadio, kPlain, "1", 2, 0, 2, 1},
        {"form radio, library says no", formRadio, kLibrary, "0", 2, 0, 0, 1},
        {"form radio, library says yes", formRadio, kLibrary, "1", 2, 0, 2, 2},
        {"registry write without rights", regWrite, kPlain, "0", 2, 0, 0, 2},
        {"registry write with rights", regWrite, kPlain, "0", 1, 0, 0, 0},
        {"utility on the USB-memory port", utility, kPlain, "0", 2, 0x0A, 0, 1},
        {"utility available", utility, kPlain, "0", 2, 0x02, 1, 0},
        {"utility missing", utility, kPlain, "0", 2, 0, 0, 2},
    };
    // The process id in the name keeps test processes that run at the same time from writing to
    // one file.
    const std::string transcript = (std::filesystem::temp_directory_path() / ("pane5-" + std::to_string(getpid()) + ".txt")).string();
    setenv("ZV_PANE5_TRANSCRIPT", transcript.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUIProcMgr* m = managers[c.manager];
        setenv("ZV_PANE5_SERVICE", c.service, 1);
        // Set through the case's own manager, since the fixture's Set is tied to no particular one
        // of the three.
        ASSERT_EQ(m->Core()->SelectItemById(594, c.f594, 0, 0), 1);
        const DWORD flags = m->Flags();
        // Clears both bits before adding the case's own: flags of 0x0B with a case value of 0x02
        // become 0x03. The old value is put back at the end of the loop because several cases
        // share a manager.
        m->SetFlags((flags & ~0x0Au) | c.flags);
        // Declared before the control, so that the control is destroyed first and its owner is
        // still there while that happens.
        CNormalDlg owner(m, kPage, -1);
        std::unique_ptr<CComCtrl> control(c.make(&owner));
        EXPECT_EQ(control->MapState(c.in), c.out);
        m->SetFlags(flags);
    }
    // The library heard the manager and the incoming state.
    const std::string lines = settings_test::ReadText(transcript);
    // The manager's address is formatted with %p to match the library's line. The state 2 comes
    // from the case "form radio, library says yes", which passes a disabled radio to the manager
    // that has the library.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(withLibrary.get()));
    EXPECT_NE(lines.find(std::string("ZVDriverFormService manager=") + address + " state=2"), std::string::npos)
        << lines;
    std::filesystem::remove(transcript, ec);
}

TEST_F(DialogButtons, ALockedDefaultLeavesTheCheckBox) {
    Open();
    // The lock template over the check box of function 581 (items 1-3,
    // default 3).
    UIProc::CAdLockNotSetDefaultCtrlTmpl<UIProc::CCheckBox> box(dialog_.get(), kCheck, 517);
    // This box was not made by the dialog, so the test ties it to its function itself before the
    // default is applied.
    box.BindItem();
    Set(581, 1);
    Set(517, 1);
    // A locked box still reports success with 1; that its value stays at 1 instead of going to 3
    // is the sole sign that the default was held back.
    EXPECT_EQ(box.ApplyDefault(), 1);
    EXPECT_EQ(Value(581), 1u);
    Set(517, 2);
    box.ApplyDefault();
    EXPECT_EQ(Value(581), 3u);
}

// ---- Pictures and the common spin edit ----------------------------------------

TEST_F(DialogButtons, OptionImagesAndBitmapIconsDrawTheirPictures) {
    Set(534, 1);  // installed: on the window colour
    Set(538, 2);  // not installed: on the button face
    OpenAs(kOptionsPage, false);
    ShowWindow(window_, SW_SHOW);
    ASSERT_TRUE(zv::RenderWindow(window_));
    HBITMAP surface = zv::WindowSurface(window_);
    ASSERT_NE(surface, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, surface);
    // Reads a pixel by its position inside a control. The control's screen position is converted
    // to the client area of the dialog, which is how the rendered surface is addressed.
    auto at = [&](int id, int x, int y) {
        RECT r{};
        GetWindowRect(Item(id), &r);
        POINT p{r.left, r.top};
        ScreenToClient(window_, &p);
        return GetPixel(dc, p.x + x, p.y + y);
    };
    for (int id : {10158, 10159}) {
        RECT r{};
        GetClientRect(Item(id), &r);
        EXPECT_EQ(r.right, 34) << id;
        EXPECT_EQ(r.bottom, 26) << id;
    }
    // The 32 x 32 icons leave the last columns of the 34 x 26 image empty.
    EXPECT_EQ(at(10158, 33, 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(at(10159, 33, 2), GetSysColor(COLOR_BTNFACE));
    // The bitmap icon copies bitmap 30303 of the resource module at (0, 0).
    HBITMAP bitmap = LoadBitmapW(reinterpret_cast<HINSTANCE>(manager_->Resources().Module()), MAKEINTRESOURCEW(30303));
    ASSERT_NE(bitmap, nullptr);
    HDC bdc = CreateCompatibleDC(nullptr);
    HGDIOBJ bold = SelectObject(bdc, bitmap);
    for (POINT p : {POINT{0, 0}, POINT{5, 3}, POINT{9, 9}}) EXPECT_EQ(at(15018, p.x, p.y), GetPixel(bdc, p.x, p.y));
    // A bitmap cannot be deleted while it is selected into a device context, so the old object
    // goes back first. The surface further down is merely deselected, as it belongs to the window.
    SelectObject(bdc, bold);
    DeleteDC(bdc);
    DeleteObject(bitmap);
    SelectObject(dc, old);
    DeleteDC(dc);
}

TEST_F(DialogButtons, CommonSpinTextTakesItsUpDownsFunctionAndTheAdministratorRule) {
    Open();
    // The lookup uses the id of the text field, 10121, although the entry names the up-down 10122.
    // The cast fails, and the test stops, if the dialog made a control of another type for it.
    auto* copies = dynamic_cast<UIProc::CCommonSpinText*>(dialog_->FindControl(10121));
    ASSERT_NE(copies, nullptr) << "made for the up-down's entry 10122";
    ASSERT_NE(copies->Binding(), nullptr);
    EXPECT_EQ(copies->Binding()->FunctionId(), 300u);
    EXPECT_EQ(copies->GetSpinId(), 10122);

    // The last argument turns the administrator rule on. With 594 at 2 this control is disabled,
    // while the dialog's own, made without the rule, stays shown under the same setting.
    UIProc::CCommonSpinText admin(dialog_.get(), 10121, 10122, 1);
    Set(594, 2);
    EXPECT_EQ(admin.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
    EXPECT_EQ(copies->MapState(UIProc::kStateShown), UIProc::kStateShown);
    Set(594, 1);
    EXPECT_EQ(admin.MapState(UIProc::kStateShown), UIProc::kStateShown);
    EXPECT_EQ(admin.MapState(UIProc::kStateHidden), UIProc::kStateHidden);
}

// ---- The notice the user can hide ----------------------------------------------

class HideableMessage : public DialogButtons {
public:
    // The dialog's rectangle is in screen coordinates, those of the children are in the dialog's
    // client coordinates. A dialog.right of 0 means that nothing has been recorded yet, and Show
    // relies on that.
    struct Layout {
        RECT dialog{}, label{}, check{}, ok{};
        HWND iconShown = nullptr;
        std::u16string caption, text;
    };
    // Runs the notice and records its layout at its first step.
    INT_PTR Show(int message, const std::u16string& text, Layout* layout) {
        zv::SetInputObserver([layout](HWND dlg, const InputStep&) {
            // Records at the first step and leaves the values alone from then on. The caller must
            // pass a fresh Layout for every call, or the old one would be kept.
            if (layout == nullptr || layout->dialog.right != 0) return;
            GetWindowRect(dlg, &layout->dialog);
            auto child = [dlg](int id) {
                RECT r{};
                GetWindowRect(GetDlgItem(dlg, id), &r);
                POINT a{r.left, r.top}, b{r.right, r.bottom};
                ScreenToClient(dlg, &a);
                ScreenToClient(dlg, &b);
                return RECT{a.x, a.y, b.x, b.y};
            };
            layout->label = child(UIProc::kMessageLabelId);
            layout->check = child(UIProc::kNextHideCheckId);
            layout->ok = child(IDOK);
            // The icon handle is stored as an HWND merely to be compared with null; it must not be
            // used as a window.
            layout->iconShown = reinterpret_cast<HWND>(
                SendMessageW(GetDlgItem(dlg, UIProc::kMessageIconId), STM_GETICON, 0, 0));
            WCHAR buffer[512] = {};
            GetWindowTextW(dlg, buffer, 512);
            layout->caption = buffer;
            GetWindowTextW(GetDlgItem(dlg, UIProc::kMessageLabelId), buffer, 512);
            layout->text = buffer;
        });
        // An empty text is passed as null, which makes the notice show the text that belongs to
        // the message number.
        return UIProc::ShowNextHideMessage(dialog_.get(), message, text.empty() ? nullptr : text.c_str());
    }
};

TEST_F(HideableMessage, ThreeLinesLayOutTheDialogAsTheStepsSay) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    UIProc::InstallNextHideMessage();
    Open();
    zv::ClearInput();
    // The Look step comes first so that the layout is read while the dialog is up and before OK
    // ends it.
    Script(UIProc::kNextHideMessageDialog, {Look(UIProc::kMessageLabelId), Click(IDOK)});
    const std::u16string text = u"First line\r\nThe second, longer line\r\nThird";
    zv::TakeWindowEvents();
    Layout l;
    ASSERT_EQ(Show(5031, text, &l), IDOK);
    EXPECT_EQ(l.text, text);
    EXPECT_EQ(l.caption, S(2002));

    // The template as the window system makes it, before any layout, and
    // the fixed metrics of its label's font: one cell per character, of the
    // font's height and half that width.  Frame borders 3, title bar 22.
    const BYTE* bytes = nullptr;
    size_t size = 0;
    ASSERT_TRUE(manager_->Templates().GetDlgTemplate(&manager_->Resources(), UIProc::kNextHideMessageDialog, &bytes,
                                                     &size));
    // Without a dialog procedure nothing rearranges the controls, so this copy gives the positions
    // the template starts from. The expected values below are built from it and not from fixed
    // pixel numbers.
    HWND plain = zv::CreateDialogFromBytes(nullptr, bytes, size, nullptr, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    auto rectOf = [plain](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(plain, id), &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(plain, &a);
        ScreenToClient(plain, &b);
        return RECT{a.x, a.y, b.x, b.y};
    };
    const RECT icon = rectOf(UIProc::kMessageIconId), label = rectOf(UIProc::kMessageLabelId),
               check = rectOf(UIProc::kNextHideCheckId), ok = rectOf(IDOK);
    SIZE cell{};
    HDC dc = GetDC(nullptr);
    // Measures with the font of the label itself, because the notice lays out its text in that
    // font and the default one may have another size.
    HGDIOBJ old = SelectObject(
        dc, reinterpret_cast<HGDIOBJ>(SendMessageW(GetDlgItem(plain, UIProc::kMessageLabelId), WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, u"M", 1, &cell);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DestroyWindow(plain);
    const LONG ch = cell.cy, cw = cell.cx;
    ASSERT_GT(ch, 0);
    // 1. The label: the longest line has 23 characters, three lines.
    const LONG labelW = 23 * cw, labelH = 3 * ch;
    EXPECT_EQ(l.label.left, label.left);
    EXPECT_EQ(l.label.top, label.top);
    EXPECT_EQ(l.label.right - l.label.left, labelW);
    EXPECT_EQ(l.label.bottom - l.label.top, labelH);
    // 2. The check box 5 below the lower of label and icon.
    const LONG checkTop = std::max(label.top + labelH, icon.bottom) + 5;
    EXPECT_EQ(l.check.top, checkTop);
    EXPECT_EQ(l.check.left, check.left);
    EXPECT_EQ(l.check.right, check.right);
    EXPECT_EQ(l.check.bottom, checkTop + (check.bottom - check.top));
    // 3. The width.
    const LONG width = std::max(check.right, label.left + labelW) + 2 * 3 + 10;
    EXPECT_EQ(l.dialog.right - l.dialog.left, width);
    // 4. OK centred, 10 below the check box.
    const LONG okW = ok.right - ok.left, okH = ok.bottom - ok.top;
    EXPECT_EQ(l.ok.left, (width - okW) / 2);
    EXPECT_EQ(l.ok.top, l.check.bottom + 10);
    EXPECT_EQ(l.ok.right - l.ok.left, okW);
    EXPECT_EQ(l.ok.bottom - l.ok.top, okH);
    // 5. The height.
    const LONG height = l.check.bottom + 10 + okH + 3 + 22 + 12;
    EXPECT_EQ(l.dialog.bottom - l.dialog.top, height);
    // Centred over the page it was shown from.
    RECT parent{};
    GetWindowRect(window_, &parent);
    // For a parent at 100 that is 600 wide, a notice of 300 would start at 100 + 300 / 2 = 250.
    EXPECT_EQ(l.dialog.left, parent.left + (parent.right - parent.left - width) / 2);
    EXPECT_EQ(l.dialog.top, parent.top + (parent.bottom - parent.top - height) / 2);

    // Style 0x30: the warning icon and its beep.
    EXPECT_NE(l.iconShown, nullptr);
    auto beeps = Events(zv::WindowEvent::Beep);
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].style, 0x30u);
}

TEST_F(HideableMessage, TextsOfEveryShapeMakeAPositiveWindow) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    Open();
    // Both texts are chosen to be far larger than a screen can hold, so the upper limits checked
    // below come into play.
    const std::u16string wide(5000, u'W');
    std::u16string tall;
    for (int i = 0; i < 400; ++i) tall += u"line\r\n";
    struct Case {
        const char* name;
        std::u16string text;
        UINT style;
    };
    const Case cases[] = {{"empty", u"", 0}, {"no line break", u"one", 0x10}, {"only line breaks", u"\r\n\r\n", 0x20},
                          {"wider than the screen", wide, 0x40}, {"taller than the screen", tall, 0x30},
                          {"a lone CR and LF", u"a\rb\nc", 0x70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::ClearInput();
        Script(UIProc::kNextHideMessageDialog, {Look(UIProc::kMessageLabelId), Click(IDOK)});
        Layout l;
        // Unlike Show, this observer overwrites the rectangle at each step, so the one from the
        // last step is checked.
        zv::SetInputObserver([&l](HWND dlg, const InputStep&) { GetWindowRect(dlg, &l.dialog); });
        zv::TakeWindowEvents();
        // Made directly instead of through ShowNextHideMessage, because the cases need to choose
        // the style themselves.
        UIProc::CNextHideMsgDlg notice(manager_.get(), 5031, 2002, c.style, c.text);
        EXPECT_EQ(notice.DoModal(window_), IDOK);
        EXPECT_GT(l.dialog.right - l.dialog.left, 0);
        EXPECT_GT(l.dialog.bottom - l.dialog.top, 0);
        EXPECT_LE(l.dialog.bottom - l.dialog.top, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_LE(l.dialog.right - l.dialog.left, GetSystemMetrics(SM_CXSCREEN));
        // Bits 0x10 to 0x40 of the style select the four standard icons, and just these come with
        // a beep. The cases with 0 and 0x70 fall outside that range and must stay silent.
        const bool icon = (c.style & 0x70) >= 0x10 && (c.style & 0x70) <= 0x40;
        EXPECT_EQ(Events(zv::WindowEvent::Beep).size(), icon ? 1u : 0u);
    }
}

TEST_F(HideableMessage, TickingTheBoxHidesTheMessageForThisPrinterOnly) {
    UIProc::InstallNextHideMessage();
    Open();
    zv::ClearInput();
    // The tick alone does not end the dialog; the OK that follows closes it with the box checked.
    Script(UIProc::kNextHideMessageDialog, {Click(UIProc::kNextHideCheckId), Click(IDOK)});
    Layout l;
    EXPECT_EQ(Show(5031, u"", &l), IDOK);
    EXPECT_EQ(l.text, S(5031)) << "the message's own text";

    // Shown no more: no dialog, no beep.
    zv::ClearInput();
    zv::TakeWindowEvents();
    Layout none;
    // The hidden notice answers 1, the same value as IDOK, so callers go on as if the user had
    // confirmed. The Layout stays at 0 because no dialog ran and the observer was never called.
    EXPECT_EQ(Show(5031, u"", &none), 1);
    EXPECT_EQ(none.dialog.right, 0);
    EXPECT_TRUE(Events(zv::WindowEvent::Beep).empty());

    std::u16string driver;
    ASSERT_TRUE(UIProc::GetDriverNameForInstall(manager_.get(), &driver));
    UIProc::CHideMessageAUDF other;
    // The choice is stored under a path built from the driver and the printer name. Changing just
    // the printer gives 0, and so does another message number for the same printer.
    ASSERT_TRUE(other.BuildKeyPath(driver.c_str(), u"Another printer"));
    EXPECT_EQ(other.GetHide(5031), 0);
    UIProc::CHideMessageAUDF same;
    ASSERT_TRUE(same.BuildKeyPath(driver.c_str(), kPrinter));
    EXPECT_EQ(same.GetHide(5031), 1);
    EXPECT_EQ(same.GetHide(5032), 0);
}

}  // namespace
}  // namespace controls_test
