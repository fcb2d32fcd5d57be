// The settings controls on a real dialog of the sample model: the status
// page made from the model's dialog-template XML through the dialog object,
// its control table walked by the factory, driven headless.  The test model
// adds a label following the paper-size control, labels bound to a shown and
// a hidden function, an image function, warnings on two paper sizes and a
// refusal with a full message.
#include <gtest/gtest.h>

#include "ui/controls/tests/controls_fixture.h"
#include "platform/gdi/guiresources.h"
#include "platform/sync/sync.h"
#include "platform/window/render.h"
#include "common/audf.h"
#include "ui/core/settingsvalues.h"
#include "ui/framework/installservices.h"

namespace {

using namespace controls_test;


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
    const DWORD plain = kPlainEdit;  // a window without a control object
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

TEST_F(Controls, AnIdOfNoClassMakesNoControlAndIsLogged) {
    // The settings base exists once the model's key does.
    HKEY key = nullptr;
    ASSERT_TRUE(DDI::OpenModelKey(settings_test::kDriver, &key));
    ZVAUDFCloseKey(key);
    ASSERT_TRUE(DDI::CIFAUDF().SetTraceMode(1));
    dialog_ = std::make_unique<UIProc::CNormalDlg>(manager_.get(), kPage, -1);
    EXPECT_EQ(UIProc::CreateSettingsControl(14000, dialog_.get()), nullptr);
    EXPECT_EQ(UIProc::CreateSettingsControl((11u << 16) | 14001, dialog_.get()), nullptr);
    const std::string log = settings_test::ReadText(AppData() / "ZAVRO" / "PRINTER" / "trace.log");
    EXPECT_NE(log.find("CreateControl 14000: unknown id"), std::string::npos) << log;
    EXPECT_EQ(log.find("14001"), std::string::npos) << "a kind above 10 makes nothing, as it should";
    ASSERT_TRUE(DDI::CIFAUDF().SetTraceMode(0));
}

TEST_F(Controls, TheEntriesOfAMultiSelectFunction) {
    Open();
    auto* label = dynamic_cast<CComCtrl*>(dialog_->FindControl(kMultiLabel));
    ASSERT_NE(label, nullptr);
    UIProc::CUIData* binding = label->Binding();
    ASSERT_EQ(binding->FunctionId(), 595u);
    ASSERT_NE(binding->Entries(), nullptr);
    ASSERT_EQ(binding->Entries()->size(), 3u);
    const DWORD expected[3][2] = {{596, 1}, {597, 2}, {579, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*binding->Entries())[i].linkedFunction, expected[i][0]);
        EXPECT_EQ((*binding->Entries())[i].itemId, expected[i][1]);
    }
    EXPECT_EQ(binding->GetCurrentItem(), nullptr) << "every entry off";
    Set(597, 1);
    Set(579, 1);
    UICore::CCoreBaseInfo* first = binding->GetCurrentItem();
    ASSERT_EQ(first, Xml()->GetCurrentItem(597));
    UICore::CCoreBaseInfo* second = binding->FindSelectedEntry(first);
    ASSERT_EQ(second, Xml()->GetCurrentItem(579));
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

// The sample's own status page: its image controls, the note that follows
// the paper size, a check box whose store is tried first and one whose "on"
// carries a warning, played by the script steps a person's script uses.
TEST_F(Controls, TheSamplesImagesNoteTrialAndWarningOnItsStatusPage) {
    Open();
    EXPECT_NE(SendMessageW(Item(12030), STM_GETICON, 0, 0), 0) << "icon 2450 of item 12030 of 998";
    EXPECT_NE(dynamic_cast<UIProc::CComBitmap*>(dialog_->FindControl(12031)), nullptr);
    ASSERT_NE(dynamic_cast<UIProc::CLabel*>(dialog_->FindControl(12032)), nullptr);
    // The note is left to the paper size: hidden, its own refresh leaves it,
    // a change of the paper size shows it again.
    ShowWindow(Item(12032), SW_HIDE);
    dialog_->RefreshAll(0);
    EXPECT_FALSE(Shown(12032));
    choice_->value = 1;
    EXPECT_EQ(choice_->OnSelChange(), 1);
    EXPECT_TRUE(Shown(12032));

    auto play = [this](const char* text) {
        std::vector<zv::InputScript> scripts;
        std::string error;
        ASSERT_TRUE(zv::ParseInputScripts(text, &scripts, &error)) << error;
        for (const zv::InputStep& step : scripts[0].steps) ASSERT_TRUE(zv::PerformInputStep(window_, step));
    };
    auto boxes = [] {
        std::vector<zv::WindowEvent> out;
        for (zv::WindowEvent& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e);
        return out;
    };
    zv::TakeWindowEvents();
    // Tried first, then stored: no box.
    ASSERT_EQ(Value(592), 2u);
    play("click 12033\n");
    EXPECT_EQ(Value(592), 1u);
    EXPECT_EQ(SendMessageW(Item(12033), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(boxes().empty());
    // Economy mode asks: declined, it stays off and unchecked; accepted, on.
    ASSERT_EQ(Value(593), 2u);
    play("answer box no\nclick 12034\n");
    EXPECT_EQ(Value(593), 2u);
    EXPECT_EQ(SendMessageW(Item(12034), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    std::vector<zv::WindowEvent> asked = boxes();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, S(2002));
    EXPECT_EQ(asked[0].text, S(5004) + u"\n" + S(7101) + u"\n" + S(5005));
    EXPECT_EQ(asked[0].text, u"This setting has consequences:\nEconomy mode prints lighter.\nKeep it?");
    EXPECT_EQ(asked[0].style, 0x34u);
    play("answer box yes\nclick 12034\n");
    EXPECT_EQ(Value(593), 1u);
    EXPECT_EQ(SendMessageW(Item(12034), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(boxes().size(), 1u);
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

    // The window system's paint reaches the control's draw (WM_DRAWITEM):
    // the unmasked bitmap comes back over a control painted over.
    dc = GetDC(Item(12004));
    RECT inside{0, 0, 100, 100};
    HBRUSH over = CreateSolidBrush(expected ^ 0xFFFFFF);
    FillRect(dc, &inside, over);
    DeleteObject(over);
    ASSERT_NE(GetPixel(dc, 1, 1), expected);
    ReleaseDC(Item(12004), dc);
    ASSERT_TRUE(zv::RenderWindow(Item(12004)));
    dc = GetDC(Item(12004));
    EXPECT_EQ(GetPixel(dc, 1, 1), expected);
    ReleaseDC(Item(12004), dc);
    // A hundred paints of each image control leave as many graphics
    // objects as the first paint left (which may make a stock object once).
    for (int id : {12002, 12003, 12004}) {
        ASSERT_TRUE(zv::RenderWindow(Item(id)));
        const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        ASSERT_GT(before, 0u);
        for (int n = 0; n < 100; ++n) ASSERT_TRUE(zv::RenderWindow(Item(id)));
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before) << id;
    }
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (int n = 0; n < 100; ++n) EXPECT_EQ(draw(12002), 1);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before) << "the masked bitmap";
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
