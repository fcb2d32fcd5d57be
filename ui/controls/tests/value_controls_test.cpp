// The value controls on the test page: edits with their text rules, the
// job texts, check boxes, radio buttons, combo and list boxes, track bars,
// numeric and spin edits, driven through the dialog object by typing,
// focus changes, selections and scrolls.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/render.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/jobtext.h"
#include "ui/controls/radio.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"

namespace {

using namespace controls_test;

// Sets or removes ("-") an attribute of item 0.
void SetAttr(UICore::CCoreItemInfo* item, const WCHAR* name, const char* value) {
    ASSERT_NE(item, nullptr);
    item->RemoveAttribute(name);
    if (std::string(value) != "-") item->AddAttribute(name, zv::ToU16(value).c_str());
}

// Text rules, one row a case: the item's attributes, what is typed, what
// the box shows afterwards (and what the UI core holds) and where the caret
// is, worked out from the rules by hand.
TEST_F(Controls, TextRulesUndoBrokenEditsAndKeepTheCaret) {
    const std::u16string cjk4 = u"\u65e5\u672c\u8a9e\u6587";
    const std::u16string cjk8 = cjk4 + cjk4;
    struct Row {
        const char* what;
        WORD control;
        DWORD function;
        const char *r, *an, *bb, *q;
        std::u16string initial;
        int caretAt;  // -1: leave it
        std::u16string typed, shown;
        DWORD caret;
        UINT codePage = 1252;
    };
    const Row rows[] = {
        {"r 8 with an: four ideographs, a fifth is undone", kTextEdit, 601, "8", "1", "-", "-", u"", -1, cjk4 + u"\u6f22",
         cjk4, 4},
        {"r 8 with an: a ninth character after four ideographs", kTextEdit, 601, "8", "1", "-", "-", u"", -1, cjk4 + u"x",
         cjk4, 4},
        {"r 8 without an: eight ideographs, a ninth is undone", kTextEdit, 601, "8", "-", "-", "-", u"", -1,
         cjk8 + u"\u6f22", cjk8, 8},
        {"an without r: only the empty text", kTextEdit, 601, "-", "1", "-", "-", u"", -1, u"ab", u"", 0},
        {"bb 2: a third line is undone", kTextEdit, 601, "-", "-", "2", "-", u"", -1, u"a\rb\rc", u"a\r\nbc", 5},
        {"undo in the middle: the caret keeps its place", kTextEdit, 601, "4", "-", "-", "-", u"abcd", 2, u"x", u"abcd",
         2},
        {"class 2 refuses a blank and an underscore", kUserName, 600, "-", "-", "-", "2", u"", -1, u"ab c_d", u"abcd", 4},
        {"class 1 takes ! and ~ but no blank", kUserName, 600, "-", "-", "-", "1", u"", -1, u"!~ x", u"!~x", 3},
        {"a user name outside Windows-1252", kUserName, 600, "-", "-", "-", "0", u"", -1, u"A\u00e9\u65e5\u03a9",
         u"A\u00e9", 2},
        {"a user name outside Shift-JIS", kUserName, 600, "-", "-", "-", "0", u"", -1, u"A\u00e9\u65e5\u03a9",
         u"A\u65e5\u03a9", 3, 932},
        {"password class 0: digits only", kPassword, 602, "-", "-", "-", "0", u"", -1, u"1a2", u"12", 2},
        {"password class 1: printable ASCII", kPassword, 602, "-", "-", "-", "1", u"", -1, u"a b", u"ab", 2},
        {"password class 5: no rule", kPassword, 602, "-", "-", "-", "5", u"", -1, u"a b", u"a b", 3},
    };
    Set(509, 1);  // confidential printing on: the job texts are enabled
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zv::SetAnsiCodePage(row.codePage);
        UICore::CCoreItemInfo* item = Item0(row.function);
        SetAttr(item, u"r", row.r);
        SetAttr(item, u"an", row.an);
        SetAttr(item, u"bb", row.bb);
        SetAttr(item, u"q", row.q);
        item->SetText(u"y", row.initial.c_str());
        Open();
        if (HasFatalFailure()) break;
        EXPECT_EQ(TextOf(row.control), row.initial);
        if (row.caretAt >= 0) SendMessageW(Item(row.control), EM_SETSEL, WPARAM(row.caretAt), row.caretAt);
        Type(row.control, row.typed);
        EXPECT_EQ(TextOf(row.control), row.shown);
        EXPECT_EQ(Caret(row.control), row.caret);
        EXPECT_EQ(StoredText(row.function), row.shown) << "every valid edit is stored";
        if (row.control == kPassword) {
            EXPECT_EQ(SendMessageW(Item(row.control), EM_GETPASSWORDCHAR, 0, 0), u'*');
        }
        Close();
    }
    zv::SetAnsiCodePage(1252);
}

TEST_F(Controls, ClearingAnEditIsValidAndStoresTheEmptyText) {
    Set(509, 1);
    Item0(600)->SetText(u"y", u"alice");
    SetAttr(Item0(600), u"q", "2");
    Open();
    EXPECT_EQ(TextOf(kUserName), u"alice");
    SetWindowTextW(Item(kUserName), u"");
    EXPECT_EQ(TextOf(kUserName), u"");
    EXPECT_EQ(StoredText(600), u"");
    // A job text stays shown and enabled in its template form only; the
    // plain user name follows the rules.
    auto* name = Find<UIProc::CUserJobText>(kUserName);
    ASSERT_NE(name, nullptr);
    UIProc::CPasswordTextTmpl<UIProc::CUserJobText> always(dialog_.get(), kUserName);
    EXPECT_EQ(always.MapState(UIProc::kStateHidden), UIProc::kStateShown);
    EXPECT_EQ(name->MapState(UIProc::kStateDisabled), UIProc::kStateDisabled);
}

// The password box draws one '*' a character: its pixels are those of an
// ordinary edit of the same size showing as many asterisks.
TEST_F(Controls, APasswordIsDrawnAsAsterisksOnly) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    Set(509, 1);
    SetAttr(Item0(602), u"q", "1");
    Open();
    Type(kPassword, u"s3cret!");
    ASSERT_EQ(TextOf(kPassword), u"s3cret!");
    EXPECT_EQ(StoredText(602), u"s3cret!") << "the UI core has the password";
    SetWindowTextW(Item(kPlainEdit), u"*******");
    SetFocus(Item(kColourCombo));
    ASSERT_TRUE(zv::RenderWindow(window_));
    if (const char* dump = getenv("ZV_TEST_DUMP")) zv::RenderWindowPng(window_, dump);
    RECT a{}, b{};
    GetWindowRect(Item(kPassword), &a);
    GetWindowRect(Item(kPlainEdit), &b);
    ASSERT_EQ(a.right - a.left, b.right - b.left);
    ASSERT_EQ(a.bottom - a.top, b.bottom - b.top);
    POINT pa{a.left, a.top}, pb{b.left, b.top};
    ScreenToClient(window_, &pa);
    ScreenToClient(window_, &pb);
    HDC dc = GetDC(window_);
    int differ = 0, ink = 0;
    for (int y = 0; y < a.bottom - a.top; ++y)
        for (int x = 0; x < a.right - a.left; ++x) {
            const COLORREF p = GetPixel(dc, pa.x + x, pa.y + y);
            if (p != GetPixel(dc, pb.x + x, pb.y + y) && differ++ == 0)
                ADD_FAILURE() << "first difference at " << x << "," << y << " of " << pa.x << "," << pa.y << " and " << pb.x
                              << "," << pb.y;
            if (p == COLORREF(GetSysColor(COLOR_WINDOWTEXT))) ++ink;
        }
    ReleaseDC(window_, dc);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 0) << "the asterisks are drawn";
}

TEST_F(Controls, ChoiceControlsShowAndStoreTheirItems) {
    Set(801, 1);  // greyscale, which the model hides
    Open();
    // A combo box whose current item is hidden selects its first entry.
    HWND colour = Item(kColourCombo);
    EXPECT_EQ(SendMessageW(colour, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(colour, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Find<UIProc::CCombo>(kColourCombo)->GetLBText(0), S(8012));

    // Radio buttons: clicking landscape stores it; portrait, now unchecked,
    // stores nothing when its click arrives.
    ASSERT_EQ(Value(800), 1u);
    EXPECT_EQ(IsDlgButtonChecked(window_, 10103), BST_CHECKED);
    SendMessageW(Item(10104), BM_CLICK, 0, 0);
    EXPECT_EQ(Value(800), 2u);
    EXPECT_EQ(IsDlgButtonChecked(window_, 10103), BST_UNCHECKED);
    EXPECT_EQ(Find<UIProc::CRadio>(10103)->OnClicked(), 0);
    EXPECT_EQ(Value(800), 2u);

    // A check box leaves a current item other than 1 and 2 alone.
    auto* check = Find<UIProc::CCheckBox>(kCheck);
    ASSERT_NE(check, nullptr);
    ASSERT_EQ(Value(581), 3u);
    for (UINT state : {BST_CHECKED, BST_UNCHECKED}) {
        SendMessageW(Item(kCheck), BM_SETCHECK, state, 0);
        check->Refresh(0);
        EXPECT_EQ(SendMessageW(Item(kCheck), BM_GETCHECK, 0, 0), LRESULT(state));
    }
    Set(581, 1);
    check->Refresh(0);
    EXPECT_EQ(SendMessageW(Item(kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(Item(kCheck), BM_CLICK, 0, 0);  // an auto check box: unchecked, then stored
    EXPECT_EQ(Value(581), 2u);
}

// A number combo lists every value of its range, none for an empty range
// and none for a range beyond the bound.
TEST_F(Controls, ANumberComboListsItsRange) {
    Open();
    auto* combo = Find<UIProc::CCombo>(kNumberCombo);
    ASSERT_NE(combo, nullptr);
    HWND box = Item(kNumberCombo);
    EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 0) << "5 to 3 is empty";
    struct Row {
        const char *s, *ak, *x;
        LRESULT count, selected;
    };
    const Row rows[] = {
        {"1", "5", "3", 5, 2},
        {"-2", "2", "7", 5, 0},        // a value outside: the first entry
        {"0", "9999", "10", 10000, 10},  // the bound itself lists
        {"0", "10000", "10", 0, -1},     // one more lists nothing
        {"-2147483648", "2147483647", "0", 0, -1},
        {"5", "3", "4", 0, -1},
    };
    for (const Row& r : rows) {
        UICore::CCoreBaseInfo* x = Item0(588)->FindChild(u"x");
        x->RemoveAttribute(u"s");
        x->RemoveAttribute(u"ak");
        x->AddAttribute(u"s", zv::ToU16(r.s).c_str());
        x->AddAttribute(u"ak", zv::ToU16(r.ak).c_str());
        Item0(588)->SetText(u"x", zv::ToU16(r.x).c_str());
        combo->ShowValue();
        EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), r.count) << r.s << ".." << r.ak;
        EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), r.selected) << r.s << ".." << r.ak;
    }
    // An empty list stores nothing; a chosen number is stored as "x".
    EXPECT_EQ(combo->StoreValue(1), 0);
    EXPECT_EQ(Number(588), 4);
    Item0(588)->FindChild(u"x")->RemoveAttribute(u"ak");
    Item0(588)->FindChild(u"x")->AddAttribute(u"ak", u"9");
    combo->ShowValue();
    SendMessageW(box, CB_SETCURSEL, 3, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kNumberCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(Number(588), 8);
}

// FitDroppedWidth with the fixed-metric measurer: the widest entry's cells,
// one average character, two edges and the scroll bar.
TEST_F(Controls, FitDroppedWidthMeasuresTheWidestEntry) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    Open();
    auto* combo = Find<UIProc::CCombo>(10106);
    ASSERT_NE(combo, nullptr);
    size_t widest = 0;
    const LRESULT n = SendMessageW(Item(10106), CB_GETCOUNT, 0, 0);
    ASSERT_GT(n, 1);
    for (int i = 0; i < n; ++i) widest = std::max(widest, combo->GetLBText(i).size());
    // The dialog's 8-point font: cells 11 pixels high, 6 wide.
    const LRESULT expected = LRESULT(widest) * 6 + 6 + 2 * 2 + 17;
    EXPECT_EQ(combo->FitDroppedWidth(), expected);
    // The list is never narrower than the combo box itself.
    RECT box{};
    GetClientRect(Item(10106), &box);
    EXPECT_EQ(SendMessageW(Item(10106), CB_GETDROPPEDWIDTH, 0, 0), std::max<LRESULT>(expected, box.right));
}

// A refresh that finds the list holding what it would fill leaves it; a
// list changed from outside is filled again, and a new font measures the
// drop-down again.
TEST_F(Controls, AComboRefreshRefillsOnlyAChangedList) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    Open();
    auto* combo = Find<UIProc::CCombo>(10106);
    ASSERT_NE(combo, nullptr);
    HWND box = Item(10106);
    const LRESULT n = SendMessageW(box, CB_GETCOUNT, 0, 0);
    ASSERT_GT(n, 1);
    std::vector<std::u16string> entries;
    for (int i = 0; i < n; ++i) entries.push_back(combo->GetLBText(i));
    const LRESULT selected = SendMessageW(box, CB_GETCURSEL, 0, 0);
    const LRESULT width = SendMessageW(box, CB_GETDROPPEDWIDTH, 0, 0);
    auto expectEntries = [&](const char* what) {
        ASSERT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), n) << what;
        for (int i = 0; i < n; ++i) EXPECT_EQ(combo->GetLBText(i), entries[size_t(i)]) << what << " " << i;
        EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), selected) << what;
    };
    SendMessageW(box, CB_SETCURSEL, WPARAM(selected == 0 ? 1 : 0), 0);
    combo->ShowValue();
    expectEntries("the same items");
    // Same count, another text: filled again.
    SendMessageW(box, CB_DELETESTRING, 0, 0);
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"an entry of someone else"));
    combo->ShowValue();
    expectEntries("an entry replaced from outside");
    SendMessageW(box, CB_DELETESTRING, WPARAM(n - 1), 0);
    combo->ShowValue();
    expectEntries("an entry deleted from outside");
    EXPECT_EQ(SendMessageW(box, CB_GETDROPPEDWIDTH, 0, 0), width);
    // A larger font: the same entries, measured again.
    LOGFONTW lf{};
    lf.lfHeight = -40;
    HFONT large = CreateFontIndirectW(&lf);
    ASSERT_NE(large, nullptr);
    HGDIOBJ before = reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0));
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(large), 0);
    combo->ShowValue();
    expectEntries("a new font");
    const LRESULT wider = SendMessageW(box, CB_GETDROPPEDWIDTH, 0, 0);
    EXPECT_GT(wider, width);
    RECT client{};
    GetClientRect(box, &client);
    EXPECT_EQ(std::max<LRESULT>(combo->FitDroppedWidth(), client.right), wider);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(before), 0);
    DeleteObject(large);
}

// A refresh writes its entries over those of the refresh before: after every
// change of the items (a text replaced, an item added, one removed, the
// current item moved) the list, its selection, its drop-down width and the
// entries' item ids are those of a combo box made afresh over the same
// window, which fills everything anew.
TEST_F(Controls, AComboRefreshMatchesAFreshFill) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    Open();
    auto* combo = Find<UIProc::CCombo>(10106);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->Binding(), nullptr);
    HWND box = Item(10106);
    const DWORD f = combo->Binding()->FunctionId();
    std::vector<UICore::CCoreItemInfo*> items;
    Xml()->GetItems(f, items);
    ASSERT_GT(items.size(), 2u);
    LONG firstId = 0, lastId = 0;
    items.front()->GetId(&firstId);
    items.back()->GetId(&lastId);
    struct State {
        std::vector<std::u16string> texts;
        std::map<int, DWORD> ids;
        LRESULT selected = 0, width = 0;
        bool operator==(const State&) const = default;
    };
    auto state = [&](UIProc::CCombo* c) {
        State st;
        const LRESULT n = SendMessageW(box, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) st.texts.push_back(c->GetLBText(i));
        st.ids = c->IndexMap();
        st.selected = SendMessageW(box, CB_GETCURSEL, 0, 0);
        st.width = SendMessageW(box, CB_GETDROPPEDWIDTH, 0, 0);
        return st;
    };
    auto* added = new UICore::CCoreItemInfo();
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"nothing changed", [] {}},
        {"the first item's text replaced by a longer one",
         [&] {
             items.front()->RemoveAttribute(u"j");
             items.front()->SetText(u"y", u"a first entry far wider than any other of the list");
         }},
        {"an item added",
         [&] {
             added->SetTagName(u"E");
             added->SetAttributeInt(nullptr, u"a", 770);
             added->SetText(u"y", u"an added entry");
             ASSERT_TRUE(Xml()->AddItem(f, added, 1, 0));
         }},
        {"the current item moved to the last", [&] { Set(f, DWORD(lastId)); }},
        {"the added item removed", [&] { Xml()->RemoveItemById(f, 770, 0); }},
        {"the first item's text short again", [&] { items.front()->SetText(u"y", u"A"); }},
        {"the current item moved to the first", [&] { Set(f, DWORD(firstId)); }},
    };
    for (const auto& step : steps) {
        step.change();
        combo->ShowValue();
        const State kept = state(combo);
        UIProc::CCombo fresh(dialog_.get(), 10106);
        fresh.BindItem();
        SendMessageW(box, CB_SETCURSEL, WPARAM(-1), 0);
        fresh.ShowValue();
        EXPECT_EQ(kept, state(&fresh)) << step.what;
        EXPECT_GT(kept.texts.size(), 1u) << step.what;
    }
}

// A multi-select list stores item 1 into the linked functions of its
// selected entries and item 2 into the others, and is not rebuilt under the
// selection.
TEST_F(Controls, AMultiSelectListStoresEveryEntry) {
    Set(597, 1);
    Open();
    HWND list = Item(kMultiList);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 1, 0), 1) << "597 is on";
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 0, 0), 0);
    SendMessageW(list, LB_SETSEL, FALSE, 1);
    SendMessageW(list, LB_SETSEL, TRUE, 0);
    SendMessageW(list, LB_SETSEL, TRUE, 2);
    SendMessageW(list, LB_SETITEMDATA, 0, 77);  // gone if the list were rebuilt
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kMultiList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(Value(596), 1u);
    EXPECT_EQ(Value(597), 2u);
    EXPECT_EQ(Value(579), 1u);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 77);
    EXPECT_EQ(Find<UIProc::CTextArea>(kMultiList)->IsChanged(), 0);
    // Defaults: every linked function back to its own (off).
    EXPECT_EQ(Find<UIProc::CTextArea>(kMultiList)->ApplyDefault(), 1);
    EXPECT_EQ(Value(596), 2u);
    EXPECT_EQ(Value(579), 2u);
}

TEST_F(Controls, SliderSnapsToTheGridFromItsMinimum) {
    struct Row {
        long long minimum, step, pos, snapped;
    };
    const Row rows[] = {
        {0, 5, 7, 5}, {0, 5, 8, 10}, {0, 5, 10, 10}, {1, 5, 7, 6}, {1, 5, 9, 11},
        {-180, 5, 7, 5}, {-180, 5, -178, -180}, {0, 1, 7, 7}, {0, 4, 6, 4},
        {INT_MIN, 1000000000, INT_MAX, 1852516352},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UIProc::CSlider::Snap(r.pos, r.minimum, r.step), r.snapped) << r.minimum << " " << r.step << " " << r.pos;

    // Through the dialog: range 1 to 101, "X" 5.
    Open();
    HWND bar = Item(kNumberSlider);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 1);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 101);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 5);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 50);
    zv::InputStep step;
    step.op = zv::InputStep::Track;
    step.control = kNumberSlider;
    step.value = 7;
    ASSERT_TRUE(zv::PerformInputStep(window_, step));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 6);
    EXPECT_EQ(Number(309), 6);
    EXPECT_EQ(TextOf(kAngleEdit), u"6") << "the buddy edit follows";
}

// A choice slider over three visible items of five: range 0 to 2, each
// position one visible item.
TEST_F(Controls, AChoiceSliderRunsOverTheVisibleItems) {
    Open();
    HWND bar = Item(kChoiceSlider);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 2);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 1) << "item 3 is the second visible";
    EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 2) << "X of the last item";
    const std::vector<DWORD> expected = {1, 3, 5};
    for (int pos = 0; pos < 3; ++pos) {
        SendMessageW(bar, TBM_SETPOS, TRUE, pos);
        SendMessageW(window_, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
        // "X" 2 snaps to the grid 0, 2: position 1 goes to 0.
        const LRESULT at = SendMessageW(bar, TBM_GETPOS, 0, 0);
        EXPECT_EQ(at, pos == 1 ? 0 : pos);
        EXPECT_EQ(Value(589), expected[size_t(at)]);
    }
}

TEST_F(Controls, NumericRangesGiveTheirLength) {
    struct Row {
        int minimum, maximum, length;
    };
    const Row rows[] = {{-180, 180, 4}, {0, 999, 3}, {0, 1000, 4}, {-9, 9, 2}, {-10, 5, 3},
                        {0, INT_MAX, 10}, {INT_MIN, 0, 11}, {5, 50, 2}};
    UIProc::CNumericText text(nullptr, 1);
    EXPECT_EQ(text.MaxLength(), 0) << "the first range is never a length";
    for (const Row& r : rows) EXPECT_EQ(text.SetRange(r.minimum, r.maximum), r.length) << r.minimum << ".." << r.maximum;
}

// Leaving a numeric edit clamps its number into the range and writes it
// back in its normal form.  The generic spin edit has no up-down: it is a
// numeric edit over the item's limits.
TEST_F(Controls, LeavingANumericEditClampsAndCommits) {
    Open();
    auto* spin = Find<UIProc::CSpinText>(kGenericSpin);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetSpinId(), 0);
    EXPECT_EQ(TextOf(kGenericSpin), u"10");
    EXPECT_EQ(spin->GetMin(), 5);
    EXPECT_EQ(spin->GetMax(), 50);
    struct Row {
        const char* high;
        std::u16string text, shown;
        LONG stored;
    };
    const Row rows[] = {
        {"50", u"07", u"7", 7}, {"50", u"", u"5", 5}, {"50", u"60", u"50", 50}, {"50", u"-", u"5", 5},
        {"50", u"-7", u"5", 5}, {"5000", u"0007", u"7", 7},
    };
    for (const Row& r : rows) {
        Item0(308)->FindChild(u"x")->RemoveAttribute(u"ak");
        Item0(308)->FindChild(u"x")->AddAttribute(u"ak", zv::ToU16(r.high).c_str());
        spin->ShowValue();
        SetWindowTextW(Item(kGenericSpin), r.text.c_str());
        EXPECT_EQ(TextOf(kGenericSpin), r.text) << "typing only checks the characters";
        Leave(kGenericSpin);
        EXPECT_EQ(TextOf(kGenericSpin), r.shown) << zv::ToUtf8(r.text);
        EXPECT_EQ(Number(308), r.stored) << zv::ToUtf8(r.text);
    }
    // A letter after "12" is undone; the caret stays behind the 2.
    SetWindowTextW(Item(kGenericSpin), u"");
    Type(kGenericSpin, u"12a");
    EXPECT_EQ(TextOf(kGenericSpin), u"12");
    EXPECT_EQ(Caret(kGenericSpin), 2u);
    // Forty digits do not fit the range's length.
    SetWindowTextW(Item(kGenericSpin), u"1234567890123456789012345678901234567890");
    EXPECT_EQ(TextOf(kGenericSpin), u"12");
    // Without its "x" the spin edit shows nothing and counts as changed;
    // without "s" and "ak" its range stays.
    UICore::CCoreBaseInfo* x = Item0(308)->FindChild(u"x");
    x->RemoveAttribute(u"s");
    x->RemoveAttribute(u"ak");
    spin->ShowValue();
    EXPECT_EQ(spin->GetMin(), 5);
    EXPECT_EQ(spin->GetMax(), 5000);
    Item0(308)->RemoveChild(x);
    SetWindowTextW(Item(kGenericSpin), u"33");
    EXPECT_EQ(spin->ShowValue(), 0);
    EXPECT_EQ(TextOf(kGenericSpin), u"33");
    EXPECT_EQ(spin->IsChanged(), 1);
    EXPECT_EQ(spin->StoreValue(1), 1) << "the store makes the number again";
    EXPECT_EQ(Number(308), 33);
}

// A spin edit and its up-down stay in step: typing sets the up-down's
// position through its buddy, a scroll of the up-down writes the text and
// commits at once.
TEST_F(Controls, ASpinEditAndItsUpDownStayInStep) {
    Open();
    HWND upDown = Item(kUpDown);
    EXPECT_EQ(HWND(SendMessageW(upDown, UDM_GETBUDDY, 0, 0)), Item(kSpinEdit));
    EXPECT_NE(GetWindowLongW(upDown, GWL_STYLE) & UDS_SETBUDDYINT, 0);
    int low = 0, high = 0;
    SendMessageW(upDown, UDM_GETRANGE32, WPARAM(&low), LPARAM(&high));
    EXPECT_EQ(low, -20);
    EXPECT_EQ(high, 20);
    EXPECT_EQ(TextOf(kSpinEdit), u"3");
    // '-' is refused while typing, even with a negative range.
    Type(kSpinEdit, u"-");
    EXPECT_EQ(TextOf(kSpinEdit), u"3");
    SetWindowTextW(Item(kSpinEdit), u"12");
    EXPECT_EQ(SendMessageW(upDown, UDM_GETPOS32, 0, 0), 12);
    EXPECT_EQ(Number(307), 3) << "typing stores nothing";
    Leave(kSpinEdit);
    EXPECT_EQ(Number(307), 12);
    zv::InputStep step;
    step.op = zv::InputStep::Track;
    step.control = kUpDown;
    step.value = 15;
    ASSERT_TRUE(zv::PerformInputStep(window_, step));
    EXPECT_EQ(TextOf(kSpinEdit), u"15");
    EXPECT_EQ(Number(307), 15);
    // Hidden with its up-down.
    Find<UIProc::CSpinText>(kSpinEdit)->ShowAndEnable(SW_HIDE, FALSE);
    EXPECT_FALSE(Shown(kUpDown));
    EXPECT_FALSE(IsWindowEnabled(upDown));
}

// An edit with a partner track bar commits through the track bar, and
// without one shows nothing of its own.
TEST_F(Controls, AnEditWithAPartnerTrackBarCommitsTheTrackBar) {
    Open();
    auto* angle = Find<TestAngle>(kAngleEdit);
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->MaxLength(), 3) << "the track bar's range 1 to 101";
    EXPECT_EQ(TextOf(kAngleEdit), u"50");
    SetWindowTextW(Item(kAngleEdit), u"300");
    Leave(kAngleEdit);
    EXPECT_EQ(TextOf(kAngleEdit), u"101");
    EXPECT_EQ(SendMessageW(Item(kNumberSlider), TBM_GETPOS, 0, 0), 101);
    EXPECT_EQ(Number(309), 101);
    EXPECT_EQ(angle->stores, 0) << "the track bar was committed, not the edit";

    UIProc::CNumericText plain(dialog_.get(), kPlainEdit);
    SetWindowTextW(Item(kPlainEdit), u"abc");
    EXPECT_EQ(plain.ShowValue(), 0);
    EXPECT_EQ(TextOf(kPlainEdit), u"abc");
}

}  // namespace
