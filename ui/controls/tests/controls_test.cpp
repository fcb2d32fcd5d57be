// The settings controls on a real dialog of the sample model: the status
// page made from the model's dialog-template XML through the dialog object,
// its control table walked by the factory, driven headless.  The test model
// adds a label following the paper-size control, labels bound to a shown and
// a hidden function, an image function, warnings on two paper sizes and a
// refusal with a full message.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/gdi/gdi.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/propsheet.h"
#include "ui/controls/button.h"
#include "ui/controls/factory.h"
#include "ui/controls/icon.h"
#include "ui/controls/label.h"
#include "ui/controls/listview.h"
#include "ui/controls/uidata.h"
#include "ui/core/uicore.h"
#include "ui/ddi/dependdata.h"
#include "ui/ddi/pagedata.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/tests/recording_bidi.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

using settings_test::kPrinter;
using UIProc::CComCtrl;
using UIProc::CUIProcMgr;

constexpr WORD kPage = 1000;
constexpr WORD kPaper = 10101;        // the paper-size control (function 200)
constexpr WORD kCollate = 10123;      // the collate control (function 502)
constexpr WORD kFollower = 12001;     // a generic label following it
constexpr WORD kMultiLabel = 12006;   // a label of the multi-select function 595
constexpr WORD kShownLabel = 10407;   // a label of function 200
constexpr WORD kHiddenLabel = 10400;  // a label of the hidden function 232

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A choice control of the test: the item it stands for is set by the test,
// stored through the binding like every choice of the dialog.
class TestChoice : public CComCtrl, public UIProc::ICombo {
public:
    using CComCtrl::CComCtrl;
    int GetCtrlType() override { return type; }
    int Initialize() override { return Refresh(1); }
    int ShowValue() override {
        DWORD v = 0;
        if (Binding() != nullptr && Binding()->Core() != nullptr) Binding()->Core()->GetCurrentItemId(Binding()->FunctionId(), &v);
        value = v;
        ++shown;
        return 1;
    }
    DWORD GetCtrlValue() override { return value; }
    int StoreValue(int propagate) override {
        ++stores;
        return Binding() != nullptr ? Binding()->SelectItemById(value, propagate) : 0;
    }
    int OnSelChange() override { return OnValueChanged(1); }
    int OnNotify(WORD) override { return 0; }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
    int type = UIProc::kCtrlCombo;
    DWORD value = 0;
    int shown = 0;
    int stores = 0;
};

// The sheet around a page: counts PSM_CHANGED and the page it names.
int g_changed = 0;
WPARAM g_changedPage = 0;
LRESULT SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == PSM_CHANGED) {
        ++g_changed;
        g_changedPage = wParam;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A property page that makes its controls as the sheet's pages do.
class TestPage : public UIProc::CPsDlgObj {
public:
    TestPage(CUIProcMgr* manager, WORD id) : CPsDlgObj(manager, nullptr, nullptr, id) {}
    int InitDialog() override {
        CPsDlgObj::InitDialog();
        CreateControls();
        return 1;
    }
};

// A radio button of the test: it stands for the item value of its binding
// record, as every radio button does.
class TestRadio : public CComCtrl, public UIProc::IRadio {
public:
    using CComCtrl::CComCtrl;
    int GetCtrlType() override { return UIProc::kCtrlRadio; }
    int Initialize() override { return Refresh(1); }
    int StoreValue(int propagate) override {
        return Binding() != nullptr ? Binding()->SelectItemById(GetCtrlValue(), propagate) : 0;
    }
    int OnClicked() override { return OnValueChanged(1); }
};

class Controls : public install_test::InstallTest {
public:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        if (HasFatalFailure()) return;
        InstallDialogData();
        EditModel();
        if (HasFatalFailure()) return;
        unsetenv("ZV_PAPER_SIZE");
        printer_ = OpenPrinterHandle();
        bidi_ = std::make_unique<bidi_test::Install>();
        manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        bidi_test::Shared().manager = manager_.get();
        ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
        ASSERT_NE(Xml(), nullptr);
        ASSERT_EQ(S(5004), u"This setting has consequences:");
        zv::ClearInput();
        zv::ClearAnswers();
        zv::TakeWindowEvents();
        // The paper-size control is a test choice; every other id goes to
        // the factory.
        UIProc::SetControlFactory([this](DWORD code, UIProc::CPsDlgObj* owner) -> UIProc::IComCtrl* {
            if (code == kPaper || code == kCollate) {
                auto* c = new TestChoice(owner, int(code));
                c->BindItem();
                (code == kPaper ? choice_ : collate_) = c;
                return c;
            }
            if (code == 10128 || code == 10131) {
                auto* r = new TestRadio(owner, int(code));
                r->BindItem();
                return r;
            }
            UIProc::IComCtrl* c = UIProc::CreateSettingsControl(code, owner);
            if (c != nullptr) ++made_;
            return c;
        });
    }
    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
        if (frame_ != nullptr) DestroyWindow(frame_);
        dialog_.reset();
        UIProc::SetControlFactory(nullptr);
        zv::ClearInput();
        zv::ClearAnswers();
        manager_.reset();
        bidi_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
    }

    void EditModel() {
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // Warnings on Legal (one holds while collating is on, one does not)
        // and on Executive (an empty text).
        Replace(c, "<E a=\"5\" j=\"1205\"", "<E a=\"5\" j=\"1205\" q=\"0\"");
        Replace(c, "dm=\"NorthAmericaLegal\"/>",
                "dm=\"NorthAmericaLegal\"><R><M><C><E b=\"502\" a=\"1\"/></C><y a=\"7001\"/></M>"
                "<M><C><E b=\"502\" a=\"2\"/></C><y a=\"7002\"/></M></R></E>");
        Replace(c, "dm=\"NorthAmericaExecutive\"/>",
                "dm=\"NorthAmericaExecutive\"><R><M><y a=\"7999\"/></M><M><y a=\"7002\"/></M></R></E>");
        // A5 is refused with the installed memory (221 gives no way), with a
        // full message.
        Replace(c, "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>",
                "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>\n"
                "    <l><E b=\"200\" a=\"11\"/><E b=\"221\" a=\"2\"/><M><q a=\"2001\"/><y a=\"7003\"/><r a=\"16\"/>"
                "<s a=\"1\"/></M></l>");
        // The images of the image controls, keyed by control id.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"998\" n=\"0\" h=\"m\"><E a=\"12002\" A=\"l\" x=\"2270\" cg=\"2271\"/>"
                "<E a=\"12003\" x=\"2450\"/><E a=\"12004\" x=\"2270\"/></F>\n    <F a=\"232\" n=\"0\" h=\"m\">");
        // A multi-select function over three on/off functions.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"595\" n=\"1\" h=\"m\"><E a=\"1\" A=\"l\" g=\"596\"/><E a=\"2\" g=\"597\"/>"
                "<E a=\"3\" g=\"598\"/></F>\n"
                "    <F a=\"596\" n=\"0\" h=\"m\"><E a=\"1\" e=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"597\" n=\"0\" h=\"m\"><E a=\"1\" e=\"2\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"598\" n=\"0\" h=\"m\"><E a=\"1\" e=\"3\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"232\" n=\"0\" h=\"m\">");
        // Greyscale is hidden by the model.
        Replace(c, "<E a=\"1\" j=\"8011\"", "<E a=\"1\" h=\"m\" j=\"8011\"");
        // A hidden on/off function.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"590\" n=\"0\" h=\"m\"><E a=\"1\" A=\"l\"/><E a=\"2\"/></F>\n    <F a=\"232\" n=\"0\" h=\"m\">");
        // Collating is tried before it is stored; turning it off is refused
        // with the installed memory, and carries a warning that the trial
        // must never show.
        Replace(c, "<F a=\"502\" n=\"0\" j=\"5020\">", "<F a=\"502\" n=\"0\" j=\"5020\" bg=\"4\">");
        Replace(c, "<E a=\"2\" j=\"5022\" dm=\"Uncollated\"/>",
                "<E a=\"2\" j=\"5022\" dm=\"Uncollated\"><R><M><y a=\"7001\"/></M></R></E>");
        Replace(c, "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>",
                "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>\n"
                "    <l><E b=\"502\" a=\"2\"/><E b=\"221\" a=\"2\"/><M><q a=\"2001\"/><y a=\"7002\"/>"
                "<r a=\"48\"/><s a=\"0\"/></M></l>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));

        // The texts of the warning box and of the refusal (English).
        std::string strings = settings_test::ReadText(DriverFile("ZVP4500S.XML"));
        Replace(strings, "    <E a=\"7001\"",
                "    <E a=\"2001\" w=\"Warning\"/>\n    <E a=\"2002\" w=\"Confirm\"/>\n"
                "    <E a=\"5004\" w=\"This setting has consequences:\"/>\n"
                "    <E a=\"5005\" w=\"Keep it?\"/>\n    <E a=\"7001\"");
        settings_test::WriteText(DriverFile("ZVP4500S.XML"), strings);

        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        auto label = [](WORD id, const char* extra) {
            return "    <E a=\"" + std::to_string(id) + "\" n=\"130\" O=\"0x50020000\" " + extra +
                   " bk=\"l\"><h a=\"0x409\" H=\"200\" V=\"7\" U=\"40\" f=\"8\" T=\"#1200\"/>"
                   "<h a=\"0x407\" H=\"200\" V=\"7\" U=\"40\" f=\"8\" T=\"#1200\"/></E>\n";
        };
        auto image = [](WORD id, int kind, const char* style) {
            return "    <E a=\"" + std::to_string(id) + "\" n=\"130\" O=\"" + style + "\" cc=\"" + std::to_string(kind) +
                   "\" bk=\"l\"><h a=\"0x409\" H=\"200\" V=\"30\" U=\"20\" f=\"20\"/>"
                   "<h a=\"0x407\" H=\"200\" V=\"30\" U=\"20\" f=\"20\"/></E>\n";
        };
        const std::string anchor = "    <E a=\"10004\" n=\"128\"";
        Replace(d, anchor,
                image(12002, 10, "0x5000000D") + image(12003, 9, "0x50000003") + image(12004, 10, "0x5000000D") +
                    image(12005, 10, "0x5000000D") + anchor);
        Replace(d, anchor,
                label(kFollower, "cc=\"8\" b=\"0\"") + label(kMultiLabel, "cc=\"8\" b=\"595\"") + label(kShownLabel, "b=\"200\"") +
                    label(kHiddenLabel, "b=\"232\"") + anchor);
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);

        std::string u = settings_test::ReadText(DriverFile("ZVP4500U.XML"));
        Replace(u, "  <f a=\"1000\">\n",
                "  <f a=\"1000\">\n    <F a=\"" + std::to_string(kFollower) + "\" n=\"0\"><E a=\"" +
                    std::to_string(kPaper) + "\" n=\"0\"/></F>\n");
        settings_test::WriteText(DriverFile("ZVP4500U.XML"), u);
    }

    UICore::CUICore* Xml() { return manager_->Manager().Creator().XmlCore(); }
    DWORD Value(DWORD f) { return UIProc::GetFunctionValue(manager_->Core(), f); }
    void Set(DWORD f, DWORD item) { ASSERT_EQ(Xml()->SelectItemById(f, item, 0, 0), 1) << f << " " << item; }
    std::u16string S(DWORD id) {
        std::u16string t;
        manager_->Resources().GetString(id, &t);
        return t;
    }

    // Opens the page as a dialog of its own, as the dialog object makes it,
    // or as a property page in a sheet.
    void Open(bool page = false) {
        if (page)
            dialog_.reset(new TestPage(manager_.get(), kPage));
        else
            dialog_ = std::make_unique<UIProc::CNormalDlg>(manager_.get(), kPage, -1);
        dialog_->SetControlTable(UIProc::FindDialogResource(kPage, manager_.get()));
        const BYTE* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(manager_->Templates().GetDlgTemplate(&manager_->Resources(), kPage, &bytes, &size));
        // A page's template makes a child window: it gets a frame of its own.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = SheetProc;
            wc.lpszClassName = u"controls_test_sheet";
            registered = RegisterClassW(&wc) != 0;
        }
        frame_ = CreateWindowExW(0, u"controls_test_sheet", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        psp_ = PROPSHEETPAGEW{};
        psp_.dwSize = sizeof psp_;
        psp_.lParam = UIProc::DialogParam(dialog_.get());
        window_ = page ? zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::PageDlgProc,
                                                   reinterpret_cast<LPARAM>(&psp_))
                       : zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::ModalDlgProc,
                                                   UIProc::DialogParam(dialog_.get()));
        ASSERT_NE(window_, nullptr);
        ASSERT_NE(choice_, nullptr);
    }
    HWND Item(int id) { return GetDlgItem(window_, id); }
    // Shown by its own style (the test's frame stays hidden).
    bool Shown(int id) { return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }

    HANDLE printer_ = nullptr;
    std::unique_ptr<bidi_test::Install> bidi_;
    std::unique_ptr<CUIProcMgr> manager_;
    std::unique_ptr<UIProc::CPsDlgObj> dialog_;
    PROPSHEETPAGEW psp_{};
    HWND window_ = nullptr;
    HWND frame_ = nullptr;
    TestChoice* choice_ = nullptr;
    TestChoice* collate_ = nullptr;
    int made_ = 0;
};

TEST_F(Controls, LabelsFollowTheirFunctionAndTheirLeader) {
    Open();
    ASSERT_NE(Item(kFollower), nullptr);
    EXPECT_TRUE(Shown(kShownLabel));
    EXPECT_FALSE(Shown(kHiddenLabel)) << "function 232 is hidden";
    EXPECT_FALSE(IsWindowEnabled(Item(kHiddenLabel)));
    // The follower is left to its leader: its own refresh does not touch it.
    ShowWindow(Item(kFollower), SW_HIDE);
    dialog_->RefreshAll(0);
    EXPECT_FALSE(Shown(kFollower));
    // A change of the leader shows it again.
    choice_->value = 1;  // Letter
    EXPECT_EQ(choice_->OnSelChange(), 1);
    EXPECT_EQ(Value(200), 1u);
    EXPECT_TRUE(Shown(kFollower));
    EXPECT_TRUE(IsWindowEnabled(Item(kFollower)));
    // Not a property page: the sheet hears nothing.
    for (const zv::WindowEvent& e : zv::TakeWindowEvents()) EXPECT_NE(e.kind, zv::WindowEvent::MessageBox);
}

TEST_F(Controls, AStoredChangeOnAPageEnablesTheSheetsApply) {
    for (bool page : {false, true}) {
        SCOPED_TRACE(page ? "page" : "dialog");
        Open(page);
        if (HasFatalFailure()) return;
        g_changed = 0;
        Xml()->SetChangeMark(0);
        choice_->value = 1;
        EXPECT_EQ(choice_->OnSelChange(), 1);
        EXPECT_EQ(g_changed, page ? 1 : 0);
        if (page) {
            EXPECT_EQ(g_changedPage, reinterpret_cast<WPARAM>(window_));
            EXPECT_EQ(Xml()->GetChangeMark(), 1);
        }
        // A refused change sends nothing.
        g_changed = 0;
        choice_->value = 4242;
        EXPECT_EQ(choice_->OnSelChange(), 0);
        EXPECT_EQ(g_changed, 0);
        DestroyWindow(window_);
        window_ = nullptr;
        if (!page) dialog_.reset();  // a page's object goes with its window
        else dialog_.release();
        DestroyWindow(frame_);
        frame_ = nullptr;
        choice_ = nullptr;
    }
}

TEST_F(Controls, ARadioButtonFollowsItsItemAndItsSiblingStays) {
    Open();
    EXPECT_FALSE(Shown(10131)) << "greyscale is hidden";
    EXPECT_FALSE(IsWindowEnabled(Item(10131)));
    EXPECT_TRUE(Shown(10128));
    EXPECT_TRUE(IsWindowEnabled(Item(10128)));
}

// Refresh by the UI mode, the control type and the page data.
TEST_F(Controls, RefreshByModeTypeAndPageData) {
    Open();
    struct Row {
        DWORD mode;
        int type;
        int pageState;
        bool shown, enabled;
    };
    const Row rows[] = {
        {0, UIProc::kCtrlText, kPageShown, true, true},
        {0, UIProc::kCtrlText, kPageHidden, false, false},
        {0, UIProc::kCtrlCombo, kPageDisabled, true, false},
        {2, UIProc::kCtrlText, kPageShown, true, false},      // text fields are read-only in mode 2
        {2, UIProc::kCtrlSpinText, kPageShown, true, false},
        {2, UIProc::kCtrlCombo, kPageShown, true, true},
        {2, UIProc::kCtrlText, kPageHidden, true, false},     // the page data is not consulted
        {2, UIProc::kCtrlCombo, kPageHidden, true, true},
    };
    for (const Row& r : rows) {
        manager_->SetUIMode(r.mode);
        choice_->type = r.type;
        ASSERT_EQ(manager_->PageData().SetState(kPage, kPaper, r.pageState), 1);
        EXPECT_EQ(choice_->Refresh(0), 1);
        EXPECT_EQ(Shown(kPaper), r.shown) << r.mode << " " << r.type << " " << r.pageState;
        EXPECT_EQ(IsWindowEnabled(Item(kPaper)) != 0, r.enabled) << r.mode << " " << r.type << " " << r.pageState;
    }
    manager_->SetUIMode(0);
    choice_->type = UIProc::kCtrlCombo;
}

TEST_F(Controls, FollowersWithoutAndWithAnEmptyLeaderList) {
    Open();
    auto* label = dynamic_cast<CComCtrl*>(dialog_->FindControl(kShownLabel));
    ASSERT_NE(label, nullptr);
    const DWORD plain = 10020;  // a window without a control object
    ASSERT_EQ(dialog_->FindControl(plain), nullptr);
    ASSERT_NE(Item(plain), nullptr);
    auto& leaders = manager_->DependData().leadersOf;
    leaders.erase(plain);
    ShowWindow(Item(plain), SW_HIDE);
    EXPECT_EQ(label->RefreshFollowers({plain}), 0);
    EXPECT_FALSE(Shown(plain)) << "no leader list: no window call";
    // A control object without a leader list is shown as its MapState makes
    // state 0.
    ShowWindow(Item(kHiddenLabel), SW_HIDE);
    label->RefreshFollowers({kHiddenLabel});
    EXPECT_TRUE(Shown(kHiddenLabel));
    leaders[plain] = {};
    EnableWindow(Item(plain), FALSE);
    EXPECT_EQ(label->RefreshFollowers({plain}), 0);
    EXPECT_TRUE(Shown(plain)) << "an empty leader list shows and enables";
    EXPECT_TRUE(IsWindowEnabled(Item(plain)));
    // Followers that follow each other in a ring end.
    leaders[kFollower] = {kShownLabel};
    leaders[kShownLabel] = {kFollower};
    manager_->DependData().followersOf[kShownLabel] = {kFollower};
    manager_->DependData().followersOf[kFollower] = {kShownLabel};
    EXPECT_EQ(label->Refresh(1), 1);
    leaders.erase(plain);
}

// Memory running out part-way through the control table: no control is
// kept and none is left behind (the sanitizer build sees every leak).
TEST_F(Controls, AnAllocationFailurePartWayLeavesNoControl) {
    int calls = 0;
    UIProc::SetControlFactory([&calls](DWORD code, UIProc::CPsDlgObj* owner) -> UIProc::IComCtrl* {
        if (++calls == 6) throw std::bad_alloc();
        return UIProc::CreateSettingsControl(code, owner);
    });
    dialog_ = std::make_unique<UIProc::CNormalDlg>(manager_.get(), kPage, -1);
    dialog_->SetControlTable(UIProc::FindDialogResource(kPage, manager_.get()));
    EXPECT_EQ(dialog_->CreateControls(), 0);
    EXPECT_GE(calls, 6);
    EXPECT_TRUE(dialog_->Controls().empty());
    calls = 100;
    EXPECT_EQ(dialog_->CreateControls(), 1);
    EXPECT_NE(dialog_->FindControl(kShownLabel), nullptr);
}

TEST_F(Controls, TheEntriesOfAMultiSelectFunction) {
    Open();
    auto* label = dynamic_cast<CComCtrl*>(dialog_->FindControl(kMultiLabel));
    ASSERT_NE(label, nullptr);
    UIProc::CUIData* binding = label->Binding();
    ASSERT_EQ(binding->FunctionId(), 595u);
    ASSERT_NE(binding->Entries(), nullptr);
    ASSERT_EQ(binding->Entries()->size(), 3u);
    const DWORD expected[3][2] = {{596, 1}, {597, 2}, {598, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*binding->Entries())[i].linkedFunction, expected[i][0]);
        EXPECT_EQ((*binding->Entries())[i].itemId, expected[i][1]);
    }
    EXPECT_EQ(binding->GetCurrentItem(), nullptr) << "every entry off";
    Set(597, 1);
    Set(598, 1);
    UICore::CCoreBaseInfo* first = binding->GetCurrentItem();
    ASSERT_EQ(first, Xml()->GetCurrentItem(597));
    UICore::CCoreBaseInfo* second = binding->FindSelectedEntry(first);
    ASSERT_EQ(second, Xml()->GetCurrentItem(598));
    EXPECT_EQ(binding->FindSelectedEntry(second), nullptr);
    // A binding of a single-choice function has no entries.
    EXPECT_EQ(choice_->Binding()->Entries(), nullptr);
}

TEST_F(Controls, WarningsAreAskedAndDeclinedWarningsKeepTheOldValue) {
    Open();
    ASSERT_EQ(Value(502), 1u) << "collating on";
    const DWORD before = Value(200);
    struct Row {
        DWORD item;
        int answer;
        std::u16string text;
        bool stored;
    };
    const Row rows[] = {
        // Legal: only the first warning's condition holds.
        {5, IDNO, S(5004) + u"\n" + S(7001) + u"\n" + S(5005), false},
        {5, IDYES, S(5004) + u"\n" + S(7001) + u"\n" + S(5005), true},
        // Executive: a warning without a text adds no line.
        {7, IDYES, S(5004) + u"\n" + S(7002) + u"\n" + S(5005), true},
    };
    for (const Row& r : rows) {
        const DWORD old = Value(200);
        zv::QueueBoxAnswer(r.answer);
        choice_->value = r.item;
        EXPECT_EQ(choice_->OnSelChange(), r.stored ? 1 : 0) << r.item;
        EXPECT_EQ(Value(200), r.stored ? r.item : old) << r.item;
        if (!r.stored) {
            EXPECT_EQ(choice_->value, old) << "the old value is shown again";
        }
        std::vector<zv::WindowEvent> boxes;
        for (zv::WindowEvent& e : zv::TakeWindowEvents()) {
            if (e.kind == zv::WindowEvent::MessageBox) boxes.push_back(e);
        }
        ASSERT_EQ(boxes.size(), 1u) << r.item;
        EXPECT_EQ(boxes[0].text, r.text);
        EXPECT_EQ(boxes[0].caption, S(2002));
        EXPECT_EQ(boxes[0].style, 0x34u);
    }
    (void)before;
}

TEST_F(Controls, ARefusalShowsItsRuleAndALaterMissingItemShowsNothingStale) {
    Open();
    ASSERT_EQ(Value(221), 2u);
    const DWORD old = Value(200);
    zv::QueueBoxAnswer(IDOK);
    choice_->value = 11;  // A5, refused
    EXPECT_EQ(choice_->OnSelChange(), 0);
    EXPECT_EQ(Value(200), old);
    EXPECT_EQ(choice_->value, old);
    auto events = zv::TakeWindowEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, zv::WindowEvent::MessageBox);
    EXPECT_EQ(events[0].caption, S(2001));
    EXPECT_EQ(events[0].text, S(7003));
    EXPECT_EQ(events[0].style, 0x11u);
    // A store that fails because the item does not exist shows no message.
    choice_->value = 4242;
    EXPECT_EQ(choice_->OnSelChange(), 0);
    EXPECT_TRUE(zv::TakeWindowEvents().empty());
    EXPECT_EQ(Value(200), old);
}

TEST_F(Controls, APlainButtonRefreshesEveryControl) {
    Open();
    const int before = choice_->shown;
    UIProc::CButton button(dialog_.get(), 10004);
    button.BindItem();
    EXPECT_EQ(button.OnClicked(), 1);
    EXPECT_GT(choice_->shown, before);
}

TEST_F(Controls, ATrialStoreThatIsRefusedShowsNoWarningAndKeepsTheOldValue) {
    Open();
    ASSERT_NE(collate_, nullptr);
    ASSERT_EQ(Value(502), 1u);
    const DWORD paper = Value(200);
    zv::QueueBoxAnswer(IDOK);
    collate_->value = 2;
    EXPECT_EQ(collate_->OnSelChange(), 0);
    EXPECT_EQ(Value(502), 1u);
    EXPECT_EQ(Value(200), paper);
    EXPECT_EQ(collate_->value, 1u);
    EXPECT_EQ(collate_->stores, 1) << "tried once, never stored for good";
    auto events = zv::TakeWindowEvents();
    ASSERT_EQ(events.size(), 1u) << "the refusal only, no warning";
    EXPECT_EQ(events[0].caption, S(2001));
    EXPECT_EQ(events[0].text, S(7002));
    EXPECT_EQ(events[0].style, 0x30u);
}

// The follower evaluation, one leader at a time: state written (-1: none)
// and whether the next leader is asked, worked out by hand.
TEST_F(Controls, DependencyOfAFollowerOnOneLeader) {
    Open();
    auto* label = dynamic_cast<CComCtrl*>(dialog_->FindControl(kShownLabel));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(Value(800), 1u);
    ASSERT_EQ(Value(502), 1u);
    UICore::IUICore* core = manager_->Core();
    ASSERT_TRUE(core->IsFunctionVisible(200, 0) && core->IsFunctionEnabled(200, 0));
    ASSERT_TRUE(core->IsFunctionVisible(502, 0));
    ASSERT_FALSE(core->IsFunctionVisible(232, 0));
    ASSERT_FALSE(core->IsFunctionVisible(590, 0));
    ASSERT_TRUE(core->IsItemVisible(800, 2, 1, 0) && core->IsItemEnabled(800, 2, 1, 0));
    const bool collateEnabled = core->IsFunctionEnabled(502, 0) != 0;
    struct Row {
        DWORD kind, function, item;
        int state;
        int goOn;
    };
    const Row rows[] = {
        {0, 0, 0, -1, 1},    // no function: no opinion
        {1, 800, 1, 0, 0},   // item leader, current item
        {1, 800, 2, 3, 1},   // item leader, another item
        {6, 800, 2, 1, 1},
        {6, 800, 1, 0, 0},
        {0, 800, 2, 0, 0},   // other kinds: the item's enabling
        {4, 800, 2, 0, 0},
        {0, 502, 0, 0, 0},   // on/off leader, on
        {3, 502, 0, collateEnabled ? 0 : 2, collateEnabled ? 0 : 1},  // kind 3: the function's enabling
        {5, 502, 0, collateEnabled ? -1 : 2, 1},                       // kind 5, on: nothing written
        {0, 200, 0, 0, 0},   // elsewhere: visible and enabled
        {5, 200, 0, 0, 0},
        {0, 232, 0, 1, 1},   // hidden leader
        {4, 232, 0, 2, 1},   // kind 4 keeps it shown, disabled
        {5, 590, 0, 1, 1},   // hidden on/off leader
        {4, 590, 0, 2, 1},
    };
    for (const Row& r : rows) {
        manager_->DependData().kinds[kFollower] = r.kind;
        int state = -1;
        const ControlBinding leader{0, 1, r.function, r.item};
        EXPECT_EQ(label->EvaluateDependency(nullptr, kFollower, leader, &state), r.goOn)
            << r.kind << " " << r.function << " " << r.item;
        EXPECT_EQ(state, r.state) << r.kind << " " << r.function << " " << r.item;
    }
    // An on/off leader that is off (with a memory that allows it).
    Set(221, 1);
    Set(502, 2);
    for (const Row& r : {Row{0, 502, 0, 3, 1}, Row{5, 502, 0, 2, 1}, Row{1, 502, 0, 3, 1}}) {
        manager_->DependData().kinds[kFollower] = r.kind;
        int state = -1;
        EXPECT_EQ(label->EvaluateDependency(nullptr, kFollower, ControlBinding{0, 1, r.function, 0}, &state), r.goOn);
        EXPECT_EQ(state, r.state) << r.kind;
    }
    manager_->DependData().kinds.erase(kFollower);
}

TEST_F(Controls, ImageControlsShowTheImagesOfTheirItems) {
    Open();
    EXPECT_NE(SendMessageW(Item(12003), STM_GETICON, 0, 0), 0) << "icon 2450 loaded at initialisation";
    auto draw = [this](int id) {
        auto* icon = dynamic_cast<UIProc::IIcon*>(dialog_->FindControl(WORD(id)));
        EXPECT_NE(icon, nullptr) << id;
        if (icon == nullptr) return -1;
        HWND w = Item(id);
        DRAWITEMSTRUCT item{};
        item.CtlID = UINT(id);
        item.hwndItem = w;
        item.hDC = GetDC(w);
        GetClientRect(w, &item.rcItem);
        const int r = icon->Draw(&item);
        ReleaseDC(w, item.hDC);
        return r;
    };
    EXPECT_EQ(draw(12005), 0) << "no image item";
    EXPECT_EQ(draw(12002), 1);
    EXPECT_EQ(draw(12004), 1);
    // The unmasked bitmap is copied as it is: its first pixel is the
    // bitmap's own, read back from the resource module.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(manager_->Resources().Module());
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(2270));
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const COLORREF expected = GetPixel(memory, 1, 1);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    HDC dc = GetDC(Item(12004));
    EXPECT_EQ(GetPixel(dc, 1, 1), expected);
    ReleaseDC(Item(12004), dc);

    // The masked bitmap keeps the page's own background where the mask is
    // white, even when it is not the button face.
    HBITMAP mask = LoadBitmapW(module, MAKEINTRESOURCEW(2271));
    ASSERT_NE(mask, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectW(mask, sizeof info, &info), 0);
    memory = CreateCompatibleDC(nullptr);
    old = SelectObject(memory, mask);
    POINT clear{-1, -1};
    for (int y = 0; y < info.bmHeight && clear.x < 0; ++y)
        for (int x = 0; x < info.bmWidth && clear.x < 0; ++x)
            if (GetPixel(memory, x, y) == RGB(255, 255, 255)) clear = {x, y};
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(mask);
    ASSERT_GE(clear.x, 0) << "the mask has a clear pixel";
    const COLORREF page = RGB(10, 120, 200);
    ASSERT_NE(page, COLORREF(GetSysColor(COLOR_BTNFACE)));
    HDC pageDc = GetDC(window_);
    HBRUSH brush = CreateSolidBrush(page);
    RECT all{0, 0, 2000, 2000};
    FillRect(pageDc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(window_, pageDc);
    EXPECT_EQ(draw(12002), 1);
    dc = GetDC(Item(12002));
    EXPECT_EQ(GetPixel(dc, clear.x, clear.y), page);
    ReleaseDC(Item(12002), dc);
}

TEST_F(Controls, ListViewColumnsRowsAndCells) {
    Open();
    HWND list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | 0x1 /* report */, 0, 0, 200, 100,
                                window_, reinterpret_cast<HMENU>(12010), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    UIProc::CListView view(dialog_.get(), 12010);
    // The list view's own width for a column that names none.
    LVCOLUMNW plain{};
    plain.mask = LVCF_TEXT;
    WCHAR title[] = u"X";
    plain.pszText = title;
    ASSERT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&plain)), 0);
    const LRESULT defaultWidth = SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0);
    EXPECT_EQ(view.InsertColumn(1, u"Name", 0), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), defaultWidth) << "width 0 keeps the default";
    EXPECT_EQ(view.InsertColumn(2, u"Value", 77), 2);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 2, 0), 77);
    EXPECT_EQ(view.InsertItem(0, u"first"), 0);
    EXPECT_EQ(view.InsertItem(1, u"second"), 1);
    EXPECT_NE(view.SetItemText(1, 2, u"cell"), 0);
    WCHAR buffer[32] = {};
    LVITEMW item{};
    item.iSubItem = 2;
    item.pszText = buffer;
    item.cchTextMax = 32;
    SendMessageW(list, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(buffer), u"cell");
    item.iSubItem = 0;
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(buffer), u"first");
}

}  // namespace
