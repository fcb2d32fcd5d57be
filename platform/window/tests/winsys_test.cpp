// The window system: dialogs from templates, the built-in controls and
// their notifications, the input source, hooks, menus and message boxes.
// Pixel positions are worked out by hand from the fixed measurer: an
// 8-point font is 11 pixels high and 6 wide, so a dialog unit is 6/4 pixel
// across and 11/8 pixel down (rounded to the nearest pixel).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/sync/sync.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/toplevel.h"
#include "platform/window/tests/template_writer.h"

namespace {

using zv_window_test::TemplateWriter;

// What the dialog procedure of the tests saw.
struct Seen {
  std::vector<std::string> log;
  // Starts at -1 so that a test can tell "WM_INITDIALOG never arrived" from "arrived with no
  // children". The modal test relies on this to show that a dialog refused for lack of input was
  // never built.
  int initChildren = -1;  // children present at WM_INITDIALOG
  LPARAM initParam = 0;
  int boxAnswer = 0;
  UINT_PTR menuAnswer = 0;
  int helpId = 0;
  // Incremented on WM_MEASUREITEM and not reset by the procedure, so a test that builds several
  // dialogs has to reset the whole struct between them to get a count per dialog.
  int measured = 0;
  std::u16string tooltipAsked;
  // Read at the moment UDN_DELTAPOS arrives, so a test may flip it between two steps on the same
  // dialog.
  bool refuseDelta = false;     // answer UDN_DELTAPOS with a refusal
  std::string keysAtCommand;    // the held keys the last WM_COMMAND saw
};
// The dialog procedure reaches the fixture's record through this pointer and does not check it for
// null. It must therefore be set before any dialog with that procedure exists and stay set until
// the last one has been destroyed.
Seen* gSeen = nullptr;

// The LPARAM carries the address of the caller's int. Returning TRUE keeps the enumeration going;
// FALSE would stop it after the first child and make the count 1.
BOOL CountChild(HWND, LPARAM l) {
  ++*reinterpret_cast<int*>(l);
  return TRUE;
}

// Records each message of interest in *gSeen and returns TRUE for it, which tells the dialog
// manager that the message is handled. For everything else it returns FALSE, so the default dialog
// handling applies. Some cases also act: a click on button 50 opens a message box and a context
// menu request tracks a menu, both from inside the message.
INT_PTR CALLBACK_Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  Seen& s = *gSeen;
  switch (msg) {
    case WM_INITDIALOG: {
      int n = 0;
      // Counting here, and not after creation, is what proves the order: the number is the
      // children that already existed when the dialog was told to initialise.
      EnumChildWindows(h, CountChild, reinterpret_cast<LPARAM>(&n));
      s.initChildren = n;
      s.initParam = l;
      return TRUE;
    }
    case WM_COMMAND: {
      char line[64];
      // The low word is the control id and the high word the notification code, both logged in
      // decimal. Edit 10 thus logs "command 10 768" for EN_CHANGE (0x300), "command 10 512" for
      // EN_KILLFOCUS (0x200) and "command 10 1281" for EN_MAXTEXT (0x501).
      std::snprintf(line, sizeof line, "command %u %u", LOWORD(w), HIWORD(w));
      s.log.push_back(line);
      // Cleared for every command, so the string describes the last one alone. Without this, keys
      // held during an earlier click would still show after a click with nothing held.
      s.keysAtCommand.clear();
      // The order of this list fixes the order of the text, whatever order a script names the keys
      // in: modifiers first, then F11, Z and 2. GetKeyState reports a key that is down by setting
      // the top bit, which makes the SHORT negative.
      for (const auto& [vk, name] : {std::pair{VK_CONTROL, "Ctrl"}, {VK_SHIFT, "Shift"}, {VK_MENU, "Alt"},
                                     {VK_F1 + 10, "F11"}, {int('Z'), "Z"}, {int('2'), "2"}})
        if (GetKeyState(vk) < 0) s.keysAtCommand += std::string(s.keysAtCommand.empty() ? "" : "+") + name;
      // The box opens while the click is still being processed, so a script has to supply the
      // answer before the click step, not after it.
      if (LOWORD(w) == 50 && HIWORD(w) == BN_CLICKED)
        s.boxAnswer = MessageBoxW(h, u"Replace the file?", u"Confirm", MB_YESNO | MB_ICONQUESTION);
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      char line[64];
      // Both scroll messages carry the scroll code in the low word and the position in the high
      // word. "hscroll 4 40" is SB_THUMBPOSITION at 40, and "vscroll 8 3" is SB_ENDSCROLL at 3.
      std::snprintf(line, sizeof line, "%s %u %u", msg == WM_HSCROLL ? "hscroll" : "vscroll", LOWORD(w), HIWORD(w));
      s.log.push_back(line);
      return TRUE;
    }
    case WM_CONTEXTMENU: {
      HMENU m = CreatePopupMenu();
      AppendMenuW(m, MF_STRING, 301, u"Help");
      AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(m, MF_STRING, 302, u"Information");
      // TPM_RETURNCMD makes the call return the chosen command id instead of sending a WM_COMMAND.
      // The separator counts as an item, so a menu answer of 3 selects id 302.
      s.menuAnswer = UINT_PTR(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, h, nullptr));
      DestroyMenu(m);
      return TRUE;
    }
    case WM_HELP:
      s.helpId = reinterpret_cast<HELPINFO*>(l)->iCtrlId;
      return TRUE;
    case WM_MEASUREITEM: {
      ++s.measured;
      // The system reads the height back from this structure once the message returns; the
      // template test then asks the list for it with LB_GETITEMHEIGHT and expects the same 20.
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20;
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      if (hdr->code == UDN_DELTAPOS) {
        const auto* ud = reinterpret_cast<NMUPDOWN*>(l);
        s.log.push_back("deltapos " + std::to_string(ud->iPos) + " " + std::to_string(ud->iDelta));
        // A dialog procedure's own return value says merely that the message was handled, so the
        // answer to the notification goes through DWLP_MSGRESULT, where nonzero refuses the
        // change. Zero is written explicitly as well, so that a refusal left from an earlier
        // notification cannot linger.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, s.refuseDelta ? 1 : 0);
      }
      if (hdr->code == TTN_GETDISPINFOW) {
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
        // The tools are registered with TTF_IDISHWND, so idFrom holds a window handle and not a
        // control id. It is turned back into the id to give a text a test can predict, such as
        // "tip of 11" for the check box.
        const std::string id = std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom)));
        const std::u16string t = u"tip of " + std::u16string(id.begin(), id.end());
        std::copy(t.begin(), t.end(), di->szText);
        // std::copy moves the characters without a terminator, so it is added here. The text is a
        // fixed prefix plus a short number and stays far below the size of szText.
        di->szText[t.size()] = 0;
        s.tooltipAsked = t;
      }
      return TRUE;
    }
  }
  return FALSE;
}

// The test dialog: 200 x 100 dialog units at (0, 0).
constexpr WORD kEdit = 10, kCheck = 11, kRadio1 = 12, kRadio2 = 13, kRadio3 = 14, kCombo = 15, kList = 16,
               kTrack = 17, kGroup = 18, kOwnerList = 19, kStatic = 20, kBoxButton = 50;

// Builds the template shared by most tests, in the plain or the extended format. The 14 in the
// header must equal the number of Item calls, and the tests use these positions, styles and ids in
// their expectations, so a changed or added item means updating the header, the child count and
// possibly the pixel tables.
TemplateWriter TestDialog(bool extended = false) {
  TemplateWriter t(extended);
  t.Header(DS_SETFONT | WS_POPUP | WS_CAPTION, 14, 0, 0, 200, 100, u"Test dialog");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 80, 50, 14, IDOK, ATOM_BUTTON, {}, u"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 70, 80, 50, 14, IDCANCEL, ATOM_BUTTON, {}, u"Cancel");
  t.Item(ES_LEFT | WS_TABSTOP | WS_BORDER, 10, 10, 60, 12, kEdit, ATOM_EDIT, {}, u"");
  t.Item(BS_AUTOCHECKBOX | WS_TABSTOP, 80, 10, 60, 10, kCheck, ATOM_BUTTON, {}, u"Check");
  // WS_GROUP opens a group that runs until the next item with WS_GROUP, which is the combo box.
  // The three radio buttons are therefore one group, and the check box just before them lies
  // outside it.
  t.Item(BS_AUTORADIOBUTTON | WS_GROUP, 80, 24, 60, 10, kRadio1, ATOM_BUTTON, {}, u"One");
  t.Item(BS_AUTORADIOBUTTON, 80, 36, 60, 10, kRadio2, ATOM_BUTTON, {}, u"Two");
  t.Item(BS_AUTORADIOBUTTON, 80, 48, 60, 10, kRadio3, ATOM_BUTTON, {}, u"Three");
  t.Item(CBS_DROPDOWNLIST | WS_GROUP, 10, 26, 60, 50, kCombo, ATOM_COMBOBOX, {}, u"");
  t.Item(LBS_NOTIFY | LBS_MULTIPLESEL, 10, 42, 60, 30, kList, ATOM_LISTBOX, {}, u"");
  // The track bar has no predefined class atom, so the atom argument is 0 and the class is given
  // by name. The owner-drawn list below uses the same form although list boxes do have an atom,
  // which covers both ways of naming a built-in class.
  t.Item(TBS_HORZ, 150, 10, 40, 14, kTrack, 0, u"msctls_trackbar32", u"");
  // The group box encloses the owner-drawn list and comes before it in the children's order. That
  // arrangement is what the look-ups by point in the first test depend on.
  t.Item(BS_GROUPBOX, 145, 30, 50, 40, kGroup, ATOM_BUTTON, {}, u"Group");
  t.Item(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 150, 40, 40, 25, kOwnerList, 0, u"LISTBOX", u"");
  t.Item(SS_LEFT, 130, 80, 60, 8, kStatic, ATOM_STATIC, {}, u"Label");
  t.Item(BS_PUSHBUTTON, 130, 90, 30, 8, kBoxButton, ATOM_BUTTON, {}, u"Box");
  return t;
}

class WindowSystem : public ::testing::Test {
 protected:
  // Puts process-wide state into a known condition before each test. The fixed text metrics make
  // pixel sizes independent of installed fonts, and clearing the input and taking the recorded
  // events keeps scripts and message boxes of an earlier test from counting in this one.
  void SetUp() override {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    zv::ClearInput();
    zv::TakeWindowEvents();
    gSeen = &seen_;
  }
  // The dialog goes first and gSeen last, because destroying a window still sends messages to the
  // dialog procedure, which dereferences gSeen. The IsWindow check covers tests that have already
  // destroyed the dialog and left its old handle in dlg_.
  void TearDown() override {
    if (dlg_ && IsWindow(dlg_)) DestroyWindow(dlg_);
    zv::ClearInput();
    gSeen = nullptr;
  }
  // Creates a modeless dialog with 77 as the WM_INITDIALOG parameter. It overwrites dlg_, and
  // TearDown destroys just the handle held there, so a test that calls it again destroys the
  // previous dialog first.
  HWND Make(bool extended = false) {
    tmpl_ = TestDialog(extended);
    dlg_ = CreateDialogIndirectParamW(nullptr, tmpl_.Get(), nullptr, CALLBACK_Proc, 77);
    return dlg_;
  }
  // Gives a child's rectangle in client coordinates of the dialog. GetWindowRect answers in screen
  // coordinates, so the top left corner is converted and the width and height are added to it
  // unchanged. Comparing against the dialog's window rectangle instead would mix in the caption.
  RECT ChildRect(int id) {
    RECT r{};
    HWND c = GetDlgItem(dlg_, id);
    GetWindowRect(c, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(dlg_, &tl);
    return RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
  }
  // Performs one input step on the current dialog directly, without a script. The result is false
  // when the step cannot be carried out, for example for a control id or list entry that does not
  // exist.
  bool Step(zv::InputStep::Op op, int control, int value = 0, std::u16string text = {}) {
    zv::InputStep s;
    s.op = op;
    s.control = control;
    s.value = value;
    s.text = std::move(text);
    return zv::PerformInputStep(dlg_, s);
  }
  // Counts log lines equal to the whole text, so "command 10 768" does not match a line that
  // merely contains it. Tests clear the log first when earlier steps could have produced the same
  // line.
  int Count(const std::string& line) { return int(std::count(seen_.log.begin(), seen_.log.end(), line)); }

  Seen seen_;
  TemplateWriter tmpl_;
  HWND dlg_ = nullptr;
};

TEST_F(WindowSystem, DialogFromTemplateHasItsChildrenInPixels) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain");
    // The record outlives the first pass. Without the reset the measure count would reach 2 in the
    // extended pass, and a missing WM_INITDIALOG would go unnoticed behind the earlier 14.
    seen_ = Seen{};
    ASSERT_NE(nullptr, Make(extended));
    EXPECT_EQ(14, seen_.initChildren) << "WM_INITDIALOG comes after every child exists";
    EXPECT_EQ(77, seen_.initParam);
    EXPECT_EQ(6, zv::DialogBaseUnits(dlg_).cx);
    EXPECT_EQ(11, zv::DialogBaseUnits(dlg_).cy);
    RECT client{};
    GetClientRect(dlg_, &client);
    EXPECT_EQ(300, client.right);   // 200 * 6 / 4
    EXPECT_EQ(138, client.bottom);  // 100 * 11 / 8 = 137.5
    struct Want {
      int id;
      const char16_t* cls;
      RECT r;
    };
    // Position and size are rounded separately and then added. The edit's top is 10 * 11 / 8 =
    // 13.75, so 14, and its height 12 * 11 / 8 = 16.5, so 17, which puts the bottom at 31;
    // rounding the bottom edge itself, 22 * 11 / 8 = 30.25, would give 30.
    const Want want[] = {
        {IDOK, u"Button", {15, 110, 90, 129}},           // (10, 80, 50, 14)
        {kEdit, u"Edit", {15, 14, 105, 31}},              // (10, 10, 60, 12): 13.75 and 16.5 round up
        {kCombo, u"ComboBox", {15, 36, 105, 105}},        // (10, 26, 60, 50): 35.75, 68.75
        {kTrack, u"msctls_trackbar32", {225, 14, 285, 33}},  // (150, 10, 40, 14)
        {kOwnerList, u"ListBox", {225, 55, 285, 89}},     // (150, 40, 40, 25): 55, 34.375
        {kStatic, u"Static", {195, 110, 285, 121}},
    };
    for (const Want& w : want) {
      SCOPED_TRACE(w.id);
      HWND c = GetDlgItem(dlg_, w.id);
      ASSERT_NE(nullptr, c);
      EXPECT_EQ(w.id, GetDlgCtrlID(c));
      EXPECT_TRUE(IsChild(dlg_, c));
      WCHAR name[64];
      GetClassNameW(c, name, 64);
      EXPECT_EQ(std::u16string(w.cls), std::u16string(name));
      const RECT r = ChildRect(w.id);
      EXPECT_EQ(w.r.left, r.left);
      EXPECT_EQ(w.r.top, r.top);
      EXPECT_EQ(w.r.right, r.right);
      EXPECT_EQ(w.r.bottom, r.bottom);
    }
    // MapDialogRect converts the four numbers each on its own, as coordinates: 10 * 6 / 4 = 15,
    // and 94 * 11 / 8 = 129.25, which rounds to 129.
    RECT du{10, 80, 60, 94};
    ASSERT_TRUE(MapDialogRect(dlg_, &du));
    EXPECT_EQ(15, du.left);
    EXPECT_EQ(129, du.bottom);
    // The point inside the group box but on the owner-drawn list finds the
    // list; inside the group box only, the group box.
    EXPECT_EQ(GetDlgItem(dlg_, kOwnerList), RealChildWindowFromPoint(dlg_, POINT{230, 60}));
    // x = 220 lies left of the list, which begins at 225, and y = 95 is just above the group box's
    // bottom at 41 + 55 = 96. The point is therefore in the box and on no other child. At (2, 2)
    // there is no child, so the dialog itself is the answer.
    EXPECT_EQ(GetDlgItem(dlg_, kGroup), RealChildWindowFromPoint(dlg_, POINT{220, 95}));
    EXPECT_EQ(dlg_, RealChildWindowFromPoint(dlg_, POINT{2, 2}));
    EXPECT_EQ(1, seen_.measured) << "the owner-drawn list asks its height once";
    EXPECT_EQ(20, SendDlgItemMessageW(dlg_, kOwnerList, LB_GETITEMHEIGHT, 0, 0));
    // Destroyed inside the loop because the next pass overwrites dlg_, which would leave this
    // window with nobody to clean it up.
    DestroyWindow(dlg_);
  }
}

TEST_F(WindowSystem, ControlsNotifyTheirParent) {
  ASSERT_NE(nullptr, Make());
  // A click sends BN_CLICKED with the id.
  ASSERT_TRUE(Step(zv::InputStep::Click, IDCANCEL));
  EXPECT_EQ(1, Count("command 2 0"));

  // Three typed characters: three EN_CHANGE; SetWindowTextW: one more.
  seen_.log.clear();
  // Text is typed as single characters, so each one changes the edit and notifies once. Setting
  // the text from code replaces it in one go and adds a single EN_CHANGE, which makes four.
  ASSERT_TRUE(Step(zv::InputStep::Type, kEdit, 0, u"abc"));
  EXPECT_EQ(3, Count("command 10 768"));
  WCHAR text[16];
  GetDlgItemTextW(dlg_, kEdit, text, 16);
  EXPECT_EQ(u"abc", std::u16string(text));
  SetDlgItemTextW(dlg_, kEdit, u"xyz");
  EXPECT_EQ(4, Count("command 10 768"));
  // Moving the focus away sends EN_KILLFOCUS.
  EXPECT_EQ(GetDlgItem(dlg_, kEdit), GetFocus());
  // The click works as the focus change: the typing above left the focus on the edit, as the
  // preceding check confirms, and the check box takes it. Without that starting point no
  // EN_KILLFOCUS would be due.
  ASSERT_TRUE(Step(zv::InputStep::Click, kCheck));
  EXPECT_EQ(1, Count("command 10 512"));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg_, kCheck)) << "an auto check box changes before BN_CLICKED";

  // An auto radio button unchecks the others of its group only.
  CheckDlgButton(dlg_, kRadio1, BST_CHECKED);
  // The first radio button was set beforehand so that there is something to undo. Had all three
  // started unchecked, the test would pass even if a click cleared nothing.
  ASSERT_TRUE(Step(zv::InputStep::Click, kRadio3));
  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dlg_, kRadio1));
  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dlg_, kRadio2));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg_, kRadio3));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg_, kCheck)) << "the check box is outside the group";

  // Choosing a combo entry sends CBN_SELCHANGE.
  for (const char16_t* e : {u"A4", u"Letter", u"Legal"})
    SendDlgItemMessageW(dlg_, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
  SendDlgItemMessageW(dlg_, kCombo, CB_SETITEMDATA, 1, 0x1234);
  // Choose takes an index in value, or -1 to find the entry by its text. "Letter" was added second
  // and so becomes selection 1. With three entries, index 3 is one past the end and is refused, as
  // is a text that matches no entry.
  ASSERT_TRUE(Step(zv::InputStep::Choose, kCombo, -1, u"Letter"));
  EXPECT_EQ(1, Count("command 15 1"));
  EXPECT_EQ(1, SendDlgItemMessageW(dlg_, kCombo, CB_GETCURSEL, 0, 0));
  EXPECT_EQ(0x1234, SendDlgItemMessageW(dlg_, kCombo, CB_GETITEMDATA, 1, 0));
  EXPECT_FALSE(Step(zv::InputStep::Choose, kCombo, -1, u"Tabloid")) << "no such entry";
  EXPECT_FALSE(Step(zv::InputStep::Choose, kCombo, 3));

  // A multiple-selection list box answers LB_GETSELITEMS.
  for (const char16_t* e : {u"a", u"b", u"c", u"d"})
    SendDlgItemMessageW(dlg_, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
  // On a multiple-selection list each Choose adds its entry to the selection instead of replacing
  // it. After entries 1 and 3 both are selected, and each choice sent its own LBN_SELCHANGE.
  ASSERT_TRUE(Step(zv::InputStep::Choose, kList, 1));
  ASSERT_TRUE(Step(zv::InputStep::Choose, kList, 3));
  EXPECT_EQ(2, Count("command 16 1"));
  // Filled with -1 so that entries the control did not write cannot be mistaken for index 0.
  // LB_GETSELITEMS gets the capacity, 4, and returns how many indices it stored, here 2, in
  // ascending order.
  int sel[4] = {-1, -1, -1, -1};
  EXPECT_EQ(2, SendDlgItemMessageW(dlg_, kList, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)));
  EXPECT_EQ(1, sel[0]);
  EXPECT_EQ(3, sel[1]);
  EXPECT_EQ(2, SendDlgItemMessageW(dlg_, kList, LB_GETSELCOUNT, 0, 0));
  EXPECT_EQ(LB_ERR, SendDlgItemMessageW(dlg_, kList, LB_SETCURSEL, 0, 0)) << "not for a multiple selection";

  // A track bar move sends WM_HSCROLL and answers TBM_GETPOS, kept in range.
  SendDlgItemMessageW(dlg_, kTrack, TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
  ASSERT_TRUE(Step(zv::InputStep::Track, kTrack, 40));
  EXPECT_EQ(1, Count("hscroll 4 40"));
  EXPECT_EQ(40, SendDlgItemMessageW(dlg_, kTrack, TBM_GETPOS, 0, 0));
  // 90 is beyond the range of 0 to 50 set above. The step still succeeds, and the position is held
  // at the maximum instead of being refused.
  ASSERT_TRUE(Step(zv::InputStep::Track, kTrack, 90));
  EXPECT_EQ(50, SendDlgItemMessageW(dlg_, kTrack, TBM_GETPOS, 0, 0));
  EXPECT_FALSE(Step(zv::InputStep::Click, 999)) << "no control 999";
}

TEST_F(WindowSystem, EditState) {
  ASSERT_NE(nullptr, Make());
  HWND e = GetDlgItem(dlg_, kEdit);
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  // Six characters meet a limit of four: "1234" is accepted with four EN_CHANGE, and "5" and "6"
  // are refused with one EN_MAXTEXT each. The logged lines are thus 4 of code 768 and 2 of code
  // 1281.
  ASSERT_TRUE(Step(zv::InputStep::Type, kEdit, 0, u"123456"));
  EXPECT_EQ(4, GetWindowTextLengthW(e)) << "the limit holds typed text";
  EXPECT_EQ(4, Count("command 10 768"));
  EXPECT_EQ(2, Count("command 10 1281")) << "EN_MAXTEXT for each refused character";
  SendMessageW(e, EM_SETSEL, 1, 3);
  DWORD a = 0, b = 0;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(1u, a);
  EXPECT_EQ(3u, b);
  // The selection from 1 to 3 covers "23" of "1234", and the typed x takes its place, giving
  // "1x4". The edit is full at this point, so the character fits only because the selected text is
  // removed first.
  ASSERT_TRUE(Step(zv::InputStep::Type, kEdit, 0, u"x"));
  WCHAR t[8];
  GetWindowTextW(e, t, 8);
  EXPECT_EQ(u"1x4", std::u16string(t)) << "typing replaces the selection";
  EXPECT_EQ(0, SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0));
  SendMessageW(e, EM_SETPASSWORDCHAR, u'#', 0);
  EXPECT_EQ(u'#', SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0));
  EXPECT_EQ(1, SendMessageW(e, EM_GETLINECOUNT, 0, 0));
}

// GetDlgItemInt's rule, worked out by hand: blanks around, '-' only when
// signed, digits only, 32 bits.
TEST_F(WindowSystem, DialogItemNumbersFollowTheWindowsRule) {
  ASSERT_NE(nullptr, Make());
  struct Row {
    const char16_t* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  };
  // The rows sit on both sides of each limit: 2147483647 and -2147483648 are the last signed
  // values that translate, 4294967295 the last unsigned one. A negative result comes back as its
  // 32-bit pattern, so -7 is compared as UINT(-7). The 40-digit row must be refused even though it
  // exceeds any integer type used to collect the digits.
  const Row rows[] = {
      {u" 42 ", TRUE, TRUE, 42},          {u"007", TRUE, TRUE, 7},
      {u"-7", TRUE, TRUE, UINT(-7)},      {u"-7", FALSE, FALSE, 0},
      {u"2147483647", TRUE, TRUE, 2147483647u}, {u"2147483648", TRUE, FALSE, 0},
      {u"2147483648", FALSE, TRUE, 2147483648u}, {u"-2147483648", TRUE, TRUE, 0x80000000u},
      {u"-2147483649", TRUE, FALSE, 0},  {u"4294967295", FALSE, TRUE, 4294967295u},
      {u"4294967296", FALSE, FALSE, 0},   {u"", TRUE, FALSE, 0},
      {u"-", TRUE, FALSE, 0},             {u"12a", TRUE, FALSE, 0},
      {u"+5", TRUE, FALSE, 0},            {u"1 2", TRUE, FALSE, 0},
      {u"1234567890123456789012345678901234567890", TRUE, FALSE, 0},
  };
  for (const Row& r : rows) {
    SetDlgItemTextW(dlg_, kEdit, r.text);
    // 7 is neither TRUE nor FALSE, so the comparison below also fails if the call leaves the flag
    // unwritten.
    BOOL translated = 7;
    EXPECT_EQ(GetDlgItemInt(dlg_, kEdit, &translated, r.isSigned), r.value) << zv::ToUtf8(r.text);
    EXPECT_EQ(translated, r.translated) << zv::ToUtf8(r.text);
  }
  BOOL translated = TRUE;
  EXPECT_EQ(GetDlgItemInt(dlg_, 999, &translated, TRUE), 0u);
  EXPECT_FALSE(translated) << "no such control";
  seen_.log.clear();
  SetDlgItemInt(dlg_, kEdit, UINT(-180), TRUE);
  WCHAR text[16];
  GetDlgItemTextW(dlg_, kEdit, text, 16);
  EXPECT_EQ(u"-180", std::u16string(text));
  EXPECT_EQ(1, Count("command 10 768")) << "EN_CHANGE";
  // The same 32 bits shown as unsigned: 4294967296 - 180 = 4294967116. The last argument alone
  // decides whether a minus sign appears.
  SetDlgItemInt(dlg_, kEdit, UINT(-180), FALSE);
  GetDlgItemTextW(dlg_, kEdit, text, 16);
  EXPECT_EQ(u"4294967116", std::u16string(text));

  // An up-down with UDS_SETBUDDYINT writes its position into its buddy and
  // reads it back from the buddy's text.
  HWND upDown = CreateWindowExW(0, u"msctls_updown32", u"", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, 0, 0, 10, 12, dlg_,
                                reinterpret_cast<HMENU>(30), nullptr, nullptr);
  ASSERT_NE(upDown, nullptr);
  SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dlg_, kEdit)), 0);
  // The lower bound travels in wParam and the upper one in lParam. The range of -20 to 20 matters
  // for the bad texts below, where "21" is a proper number but one too large.
  SendMessageW(upDown, UDM_SETRANGE32, WPARAM(-20), 20);
  SendMessageW(upDown, UDM_SETPOS32, 0, -5);
  GetDlgItemTextW(dlg_, kEdit, text, 16);
  EXPECT_EQ(u"-5", std::u16string(text));
  SetDlgItemTextW(dlg_, kEdit, u"12");
  BOOL error = TRUE;
  // The position is taken from the buddy's text, not from the -5 set before. The flag behind
  // lParam starts as TRUE so that the check sees it being cleared.
  EXPECT_EQ(12, SendMessageW(upDown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
  EXPECT_FALSE(error);
  // No number, a number outside the range and an empty text are treated alike: the last good
  // position, 12, is returned and the error flag is set.
  for (const char16_t* bad : {u"abc", u"21", u""}) {
    SetDlgItemTextW(dlg_, kEdit, bad);
    EXPECT_EQ(12, SendMessageW(upDown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error))) << zv::ToUtf8(bad);
    EXPECT_TRUE(error) << zv::ToUtf8(bad);
  }
  // The buddy still holds the empty text from the last round of the loop, hence the error. The
  // 16-bit form has no flag pointer, so it packs position 12 and error 1 into one value.
  EXPECT_EQ(MAKELPARAM(12, 1), SendMessageW(upDown, UDM_GETPOS, 0, 0)) << "the error in the high word";
  // Enter in a multiline edit breaks the line with CR LF.
  HWND multi = CreateWindowExW(0, u"Edit", u"", WS_CHILD | ES_MULTILINE, 0, 0, 50, 30, dlg_,
                               reinterpret_cast<HMENU>(31), nullptr, nullptr);
  ASSERT_NE(multi, nullptr);
  // Enter reaches an edit as the character '\r'. The control stores two characters for it, so
  // three messages make a text of four characters on two lines.
  for (char16_t c : std::u16string(u"a\rb")) SendMessageW(multi, WM_CHAR, c, 1);
  GetWindowTextW(multi, text, 16);
  EXPECT_EQ(u"a\r\nb", std::u16string(text));
  EXPECT_EQ(2, SendMessageW(multi, EM_GETLINECOUNT, 0, 0));
  // The line of a character index, of the caret (-1), and beyond the end.
  SetWindowTextW(multi, u"ab\r\ncd\r\nef");
  SendMessageW(multi, EM_SETSEL, 5, 5);
  EXPECT_EQ(0, SendMessageW(multi, EM_LINEFROMCHAR, 1, 0));
  EXPECT_EQ(1, SendMessageW(multi, EM_LINEFROMCHAR, 4, 0));
  EXPECT_EQ(1, SendMessageW(multi, EM_LINEFROMCHAR, WPARAM(-1), 0));
  EXPECT_EQ(2, SendMessageW(multi, EM_LINEFROMCHAR, 99, 0));
}

TEST_F(WindowSystem, ModalDialogsRunTheirScript) {
  const TemplateWriter t = TestDialog();
  // No input source: -1 at once, and no window is made.
  EXPECT_EQ(-1, DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, CALLBACK_Proc, 0));
  // Still the starting value, so WM_INITDIALOG was not sent.
  EXPECT_EQ(-1, seen_.initChildren);

  // A script by template id: a message box and a menu answered, F1 on the
  // edit, and the end.
  zv::InputScript s;
  s.templateId = 1238;
  // Appends a step to s. The steps are played in the order added, which matters below: the answer
  // to a box or menu is queued by its own step ahead of the click that opens it.
  auto step = [&](zv::InputStep::Op op, int control, int value) {
    zv::InputStep st;
    st.op = op;
    st.control = control;
    st.value = value;
    s.steps.push_back(st);
  };
  step(zv::InputStep::AnswerBox, 0, IDNO);
  step(zv::InputStep::Click, kBoxButton, 0);
  step(zv::InputStep::AnswerMenu, 0, 3);
  // The right click leads to WM_CONTEXTMENU, whose handler tracks the menu at once and uses the
  // answer 3 queued by the step before.
  step(zv::InputStep::RightClick, kEdit, 0);
  step(zv::InputStep::Key, kEdit, VK_F1);
  step(zv::InputStep::End, 0, 7);
  zv::SetDialogInput(s);
  // The id applies to the next dialog alone, so it is given again before each dialog that should
  // find the script for 1238. The call further down without it gets no script and returns -1.
  zv::SetNextDialogId(1238);
  EXPECT_EQ(7, DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, CALLBACK_Proc, 0));
  EXPECT_EQ(IDNO, seen_.boxAnswer);
  EXPECT_EQ(302u, seen_.menuAnswer) << "the third item is Information";
  EXPECT_EQ(kEdit, seen_.helpId);
  std::vector<zv::WindowEvent> boxes, menus;
  // Taking the events and sorting them by kind allows an exact count: one box and one menu, though
  // other kinds may be in the list too.
  for (auto& e : zv::TakeWindowEvents()) {
    if (e.kind == zv::WindowEvent::MessageBox) boxes.push_back(e);
    if (e.kind == zv::WindowEvent::Menu) menus.push_back(e);
  }
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Replace the file?", boxes[0].text);
  EXPECT_EQ(u"Confirm", boxes[0].caption);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes[0].style);
  EXPECT_EQ(IDNO, boxes[0].result);
  ASSERT_EQ(1u, menus.size());
  // The menu is recorded as it stood when tracked, each item as its id and text and a separator as
  // "-". This is also the order in which an answer counts its items.
  EXPECT_EQ((std::vector<std::u16string>{u"301 Help", u"-", u"302 Information"}), menus[0].items);
  EXPECT_EQ(302, menus[0].result);

  // The same dialog without an id has no script now.
  EXPECT_EQ(-1, DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, CALLBACK_Proc, 0));

  // A script for the next dialog goes ahead of the one by its id, once.
  zv::InputScript once;
  zv::InputStep end9;
  // Only value is set. The dialog returning 9 shows that a step with its other fields left alone
  // ends the dialog with that value.
  end9.value = 9;
  once.steps.push_back(end9);
  zv::SetNextDialogInput(&once);
  zv::SetNextDialogId(1238);
  EXPECT_EQ(9, DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, CALLBACK_Proc, 0));
  zv::SetNextDialogId(1238);
  // The script stored for id 1238 is not used up by playing: it gave 7 earlier, was passed over
  // for one dialog, and gives 7 again.
  EXPECT_EQ(7, DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, CALLBACK_Proc, 0)) << "the template's own again";
  zv::SetNextDialogInput(&once);
  // A null pointer withdraws a script set for the next dialog. As no id is set either, the dialog
  // then has no input source and fails with -1.
  zv::SetNextDialogInput(nullptr);
  EXPECT_EQ(-1, DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, CALLBACK_Proc, 0)) << "taken back";
}

TEST_F(WindowSystem, DefaultDialogBehaviour) {
  const TemplateWriter t = TestDialog();
  struct Case {
    const char* script;
    INT_PTR result;
  };
  // A dialog without a procedure: Enter is the default button, Escape and
  // Close are Cancel, a script that runs out ends as Cancel, a box without
  // an answer gives its default button.
  const Case cases[] = {
      {"key Enter\n", IDOK},
      {"key Escape\n", IDCANCEL},
      {"click 1\n", IDOK},
      {"type 10 hello\n", IDCANCEL},
      {"dialog \"Test dialog\"\nend 42\n", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<zv::InputScript> scripts;
    std::string error;
    ASSERT_TRUE(zv::ParseInputScripts(c.script, &scripts, &error)) << error;
    // Scripts stay registered after they have been played, so the previous case has to be dropped
    // before the next one is stored.
    zv::ClearInput();
    for (auto& s : scripts) zv::SetDialogInput(s);
    EXPECT_EQ(c.result, DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, nullptr, 0));
  }
  EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"?", nullptr, MB_YESNO));
  // MB_DEFBUTTON2 moves the default from Yes to No, so with no answer queued the result changes
  // with it.
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"?", nullptr, MB_YESNO | MB_DEFBUTTON2));
  zv::QueueBoxAnswer(IDRETRY);  // not a button of this box: the default
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"?", nullptr, MB_OK | MB_SERVICE_NOTIFICATION));
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING | MF_GRAYED, 5, u"Greyed");
  // Answer 1 points at the sole item, which is greyed, so the result is 0. The answer is spent all
  // the same: the second call finds none and is dismissed, also with 0.
  zv::QueueMenuAnswer(1);
  EXPECT_EQ(0, TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr)) << "a greyed item is not chosen";
  EXPECT_EQ(0, TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr)) << "no answer: dismissed";
  DestroyMenu(m);
  // The menu was destroyed just before, so this checks that appending to a dead menu handle fails.
  EXPECT_FALSE(AppendMenuW(m, MF_STRING, 1, u"x"));
}

TEST_F(WindowSystem, ScriptFileErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"click 1\nclack 2\n", "line 2: unknown step 'clack'"},
      {"# comment\n\nclick\n", "line 3: 'click' needs a control id"},
      {"click x1\n", "line 1: 'x1' is not a control id"},
      {"click 70000\n", "line 1: '70000' is not a control id"},
      {"choose 5\n", "line 1: 'choose' needs #index or an entry's text"},
      {"choose 5 #-1\n", "line 1: '#-1' is not #index"},
      {"track 5\n", "line 1: 'track' needs a position"},
      {"key F13\n", "line 1: 'F13' is not a key"},
      {"key Enter 4 5\n", "line 1: unexpected '5'"},
      {"answer box maybe\n", "line 1: 'maybe' is not a message box answer"},
      {"answer window 1\n", "line 1: 'answer' takes box, menu, file or folder"},
      {"end\n", "line 1: 'end' needs the dialog's result"},
      {"dialog\n", "line 1: 'dialog' needs a template id or a \"caption\""},
      {"type 4\n", "line 1: 'type' needs the characters to type"},
      {"page 0\n", "line 1: 'page' needs the page's number (from 1)"},
      {"select 5 3\n", "line 1: '3' is not #index"},
      {"spin 5 sideways\n", "line 1: 'spin' needs up or down"},
      {"spin 5 up 0\n", "line 1: '0' is not a number of presses"},
      {"focus\n", "line 1: 'focus' needs a control id"},
      {"render ../x\n", "line 1: 'render' needs a name of letters, digits, '-', '_' and '.'"},
      {"render\n", "line 1: 'render' needs a name of letters, digits, '-', '_' and '.'"},
      {"hold Ctrl+Enter\nclick 1\n", "line 1: 'Ctrl+Enter' is not Ctrl, Shift, Alt and a key"},
      {"hold Ctrl+1+2\nclick 1\n", "line 1: 'Ctrl+1+2' is not Ctrl, Shift, Alt and a key"},
      {"click 1\nhold Ctrl\n", "line 2: 'hold' needs a step after it"},
      {"hold Alt\ndialog 5\nclick 1\n", "line 1: 'hold' needs a step after it"},
      {"hold Alt\nhold Shift\nclick 1\n", "line 2: 'hold' needs a step before the next 'hold'"},
  };
  // Each case starts with a new vector and an empty error string, so a message left by the
  // previous case cannot satisfy the comparison.
  for (const Case& c : cases) {
    std::vector<zv::InputScript> s;
    std::string error;
    EXPECT_FALSE(zv::ParseInputScripts(c.text, &s, &error)) << c.text;
    EXPECT_EQ(c.error, error);
  }
  std::vector<zv::InputScript> s;
  std::string error;
  ASSERT_TRUE(zv::ParseInputScripts(
      "settext 4 two words\nchoose 5 #2\nchoose 5 Letter Plus\nkey Ctrl+1\nanswer box yes\ndialog 1238\nend 0x10\n",
      &s, &error))
      << error;
  // The line "dialog 1238" closes the first script and opens the second. The five steps before it
  // belong to a script without an id, and the one after it to the script for 1238.
  ASSERT_EQ(2u, s.size());
  ASSERT_EQ(5u, s[0].steps.size());
  EXPECT_EQ(u"two words", s[0].steps[0].text);
  EXPECT_EQ(2, s[0].steps[1].value);
  // Text runs to the end of the line without quotes, blanks included. A leading '#' marks an index
  // instead, so "#2" was read as value 2.
  EXPECT_EQ(u"Letter Plus", s[0].steps[2].text);
  EXPECT_TRUE(s[0].steps[3].ctrl);
  EXPECT_EQ('1', s[0].steps[3].value);
  EXPECT_EQ(IDYES, s[0].steps[4].value);
  EXPECT_EQ(1238u, s[1].templateId);
  // The result may be written in hexadecimal, 0x10 being 16. Each step keeps the line it came
  // from, counted over the whole text and not per script, hence 7 below.
  EXPECT_EQ(16, s[1].steps[0].value);
  EXPECT_EQ(7, s[1].steps[0].line);
}

// The steps for multi-select lists, up-down arrows, leaving an edit, held
// keys and named pictures, performed on a dialog one at a time.
TEST_F(WindowSystem, ScriptStepsForListsUpDownsFocusAndHeldKeys) {
  ASSERT_NE(Make(), nullptr);
  for (const char16_t* e : {u"a", u"b", u"c", u"d"})
    SendDlgItemMessageW(dlg_, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
  // Id 30 is a plain vertical up-down without a buddy, so its position is its own. Id 31 has
  // UDS_WRAP and UDS_HORZ and serves for the wrapping and the horizontal case.
  HWND upDown = CreateWindowExW(0, u"msctls_updown32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 12, dlg_,
                                reinterpret_cast<HMENU>(30), nullptr, nullptr);
  HWND wrapping = CreateWindowExW(0, u"msctls_updown32", u"", WS_CHILD | WS_VISIBLE | UDS_WRAP | UDS_HORZ, 0, 0,
                                  10, 12, dlg_, reinterpret_cast<HMENU>(31), nullptr, nullptr);
  ASSERT_NE(upDown, nullptr);
  ASSERT_NE(wrapping, nullptr);
  // Parses a text and performs all its steps on the dialog at hand. The step call stands before
  // "&& all", so later steps still run after one has been refused. A text that yields no script
  // counts as a failure.
  auto play = [&](const char* text) {
    std::vector<zv::InputScript> s;
    std::string error;
    EXPECT_TRUE(zv::ParseInputScripts(text, &s, &error)) << error;
    bool all = !s.empty();
    for (const auto& one : s)
      for (const auto& step : one.steps) all = zv::PerformInputStep(dlg_, step) && all;
    return all;
  };
  // One digit per entry in list order, so "1010" means that entries 0 and 2 are selected.
  auto selected = [&] {
    std::string sel;
    for (int i = 0; i < 4; ++i) sel += SendDlgItemMessageW(dlg_, kList, LB_GETSEL, i, 0) ? '1' : '0';
    return sel;
  };

  // Exactly the entries named are selected, whatever was before; each
  // selection is told once.
  seen_.log.clear();
  EXPECT_TRUE(play("select 16 #0 #2\n"));
  EXPECT_EQ("1010", selected());
  EXPECT_TRUE(play("select 16 #3 #1\n"));
  EXPECT_EQ("0101", selected());
  EXPECT_TRUE(play("select 16\n"));
  EXPECT_EQ("0000", selected());
  // Three select steps, three notifications: the step reports once for the whole new selection,
  // however many entries it names, and also when it clears the list.
  EXPECT_EQ(3, Count("command 16 1")) << "LBN_SELCHANGE";
  // Entry 1 exists but entry 4 does not. Entry 1 staying unselected shows that all indices are
  // checked before anything is changed.
  EXPECT_FALSE(play("select 16 #1 #4\n")) << "no fifth entry";
  EXPECT_EQ("0000", selected()) << "a refused step changes nothing";
  EXPECT_FALSE(play("select 15 #0\n")) << "a combo box is no list box";

  // Arrow presses: up towards the maximum, each asked of the parent first,
  // none past the range's end; the presses end with SB_ENDSCROLL.
  SendMessageW(upDown, UDM_SETRANGE32, 0, 3);
  SendMessageW(upDown, UDM_SETPOS32, 0, 2);
  seen_.log.clear();
  // From 2 in a range of 0 to 3, the first press is asked for and moves to 3, giving "vscroll 4
  // 3". The second and third are still asked of the parent but cannot move, so they log "deltapos
  // 3 1" without a scroll. One "vscroll 8 3" closes the whole run.
  EXPECT_TRUE(play("spin 30 up 3\n"));
  EXPECT_EQ(3, SendMessageW(upDown, UDM_GETPOS32, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"deltapos 2 1", "vscroll 4 3", "deltapos 3 1", "deltapos 3 1", "vscroll 8 3"}),
            seen_.log);
  seen_.refuseDelta = true;
  seen_.log.clear();
  // Without a number the step is one press. The parent is asked with -1 and refuses, so no
  // position scroll follows, but the closing SB_ENDSCROLL is still sent.
  EXPECT_TRUE(play("spin 30 down\n"));
  EXPECT_EQ(3, SendMessageW(upDown, UDM_GETPOS32, 0, 0)) << "the parent refused";
  EXPECT_EQ((std::vector<std::string>{"deltapos 3 -1", "vscroll 8 3"}), seen_.log);
  seen_.refuseDelta = false;
  // A range that runs downwards: up lowers the number.
  SendMessageW(upDown, UDM_SETRANGE32, 10, 0);
  // With a lower bound of 10 and an upper bound of 0, "up" still heads for the upper bound. Two
  // presses from 5 therefore give 3, not 7.
  SendMessageW(upDown, UDM_SETPOS32, 0, 5);
  EXPECT_TRUE(play("spin 30 up 2\n"));
  EXPECT_EQ(3, SendMessageW(upDown, UDM_GETPOS32, 0, 0));
  // UDS_WRAP goes round; a horizontal one scrolls horizontally.
  SendMessageW(wrapping, UDM_SETRANGE32, 0, 2);
  SendMessageW(wrapping, UDM_SETPOS32, 0, 1);
  seen_.log.clear();
  // From 1 the first press goes to 0 and the second passes the lower end and comes round to 2,
  // reported as "hscroll 4 2".
  EXPECT_TRUE(play("spin 31 down 2\n"));
  EXPECT_EQ(2, SendMessageW(wrapping, UDM_GETPOS32, 0, 0));
  EXPECT_EQ(1, Count("hscroll 4 2"));
  EXPECT_FALSE(play("spin 17 up\n")) << "a track bar has no arrows";

  // Leaving the edit tells it.
  SetFocus(GetDlgItem(dlg_, kEdit));
  seen_.log.clear();
  EXPECT_TRUE(play("focus 11\n"));
  EXPECT_EQ(GetDlgItem(dlg_, kCheck), GetFocus());
  EXPECT_EQ(1, Count("command 10 512")) << "EN_KILLFOCUS";

  // Held keys are down during the next step only.
  EXPECT_TRUE(play("hold Ctrl+Alt+F11\nclick 11\nclick 11\n"));
  EXPECT_EQ("", seen_.keysAtCommand) << "the second click holds nothing";
  // Key names are accepted in any case. The names in the recorded string come from the dialog
  // procedure's table, so they are capitalised regardless.
  EXPECT_TRUE(play("hold ctrl+alt+f11\nclick 11\n"));
  EXPECT_EQ("Ctrl+Alt+F11", seen_.keysAtCommand);
  EXPECT_TRUE(play("hold Shift+Z\nclick 11\n"));
  EXPECT_EQ("Shift+Z", seen_.keysAtCommand);
  EXPECT_TRUE(play("hold Ctrl+2\nclick 11\n"));
  EXPECT_EQ("Ctrl+2", seen_.keysAtCommand);
  // After the steps no key may remain down, since a leftover would affect every later step and
  // test that reads the key state.
  for (int vk : {VK_CONTROL, VK_SHIFT, VK_MENU, VK_F1 + 10, int('Z'), int('2')}) EXPECT_GE(GetKeyState(vk), 0) << vk;

  // A named picture is the observer's business: the step changes nothing.
  std::vector<zv::InputScript> s;
  std::string error;
  ASSERT_TRUE(zv::ParseInputScripts("render after-change.1\n", &s, &error)) << error;
  EXPECT_EQ(zv::InputStep::Render, s[0].steps[0].op);
  EXPECT_EQ(u"after-change.1", s[0].steps[0].text);
  seen_.log.clear();
  EXPECT_TRUE(zv::PerformInputStep(dlg_, s[0].steps[0]));
  EXPECT_TRUE(seen_.log.empty());
}

// The hook of each thread sees the messages posted to its own thread only.
std::vector<UINT>* gHookSeen[2];
// For WH_GETMESSAGE, lParam points to the MSG being taken. Each hook writes to its own slot of
// gHookSeen, so the two threads never share a vector. The slots point at local vectors of a test,
// so the hook has to be removed before that test returns.
LRESULT HookA(int code, WPARAM w, LPARAM l) {
  gHookSeen[0]->push_back(reinterpret_cast<MSG*>(l)->message);
  return CallNextHookEx(nullptr, code, w, l);
}
LRESULT HookB(int, WPARAM, LPARAM l) {
  gHookSeen[1]->push_back(reinterpret_cast<MSG*>(l)->message);
  return 0;
}

TEST_F(WindowSystem, GetMessageHooksArePerThread) {
  std::vector<UINT> seenA, seenB;
  gHookSeen[0] = &seenA;
  gHookSeen[1] = &seenB;
  // Names the thread explicitly, while the second thread below passes 0. The results expected of
  // both are alike: each hook hears the messages of the thread that installed it.
  HHOOK a = SetWindowsHookExW(WH_GETMESSAGE, HookA, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, a);
  HWND mine = zv::CreateTestWindow(nullptr, 4, 4, 0);
  std::thread other([&] {
    HHOOK b = SetWindowsHookExW(WH_GETMESSAGE, HookB, nullptr, 0);
    HWND theirs = zv::CreateTestWindow(nullptr, 4, 4, 0);
    PostMessageW(theirs, WM_USER + 2, 0, 0);
    // The hook that sees a message depends on the thread that takes it, not on the one that posts
    // it. This message waits in the first thread's queue until the loop at the end, and appears in
    // seenA.
    PostMessageW(mine, WM_USER + 3, 0, 0);  // into the first thread's queue
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    UnhookWindowsHookEx(b);
    DestroyWindow(theirs);
  });
  // Joining before the next post fixes the order in the first queue: WM_USER + 3 is already there
  // when WM_USER + 1 is added. It also makes seenB readable without a lock.
  other.join();
  PostMessageW(mine, WM_USER + 1, 0, 0);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ((std::vector<UINT>{WM_USER + 3, WM_USER + 1}), seenA);
  EXPECT_EQ((std::vector<UINT>{WM_USER + 2}), seenB);
  EXPECT_TRUE(UnhookWindowsHookEx(a));
  // The hook is already gone, so a second removal must fail and say why through the last error.
  EXPECT_FALSE(UnhookWindowsHookEx(a));
  EXPECT_EQ(DWORD(ERROR_INVALID_HOOK_HANDLE), GetLastError());
  DestroyWindow(mine);
}

// A message sent to another thread's window runs on that thread.
DWORD gRanOn[2];
// Window procedure for both threads' windows. WM_USER + 10 notes the running thread and returns
// twice wParam, plus the reply of the window in lParam if one is given; WM_USER + 11 notes its
// thread and returns 100. With 21 and a window to call back, that makes 42 + 100 = 142.
LRESULT SendTestProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER + 10) {
    gRanOn[0] = GetCurrentThreadId();
    // A send back to the sender's thread, which runs it while it waits.
    const LRESULT nested = l ? SendMessageW(reinterpret_cast<HWND>(l), WM_USER + 11, 0, 0) : 0;
    return LRESULT(w) * 2 + nested;
  }
  if (msg == WM_USER + 11) {
    gRanOn[1] = GetCurrentThreadId();
    return 100;
  }
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(WindowSystem, SendMessageToAnotherThreadsWindowRunsThere) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SendTestProc;
  wc.lpszClassName = u"zvsendtest";
  RegisterClassW(&wc);
  HWND mine = CreateWindowExW(0, u"zvsendtest", u"", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, mine);
  std::vector<UINT> seenB;
  gHookSeen[1] = &seenB;
  // Hands the window over and also orders the threads: get() returns once the window exists, and
  // otherId was written before set_value, so reading it afterwards is no race.
  std::promise<HWND> made;
  DWORD otherId = 0;
  std::thread other([&] {
    otherId = GetCurrentThreadId();
    HHOOK b = SetWindowsHookExW(WH_GETMESSAGE, HookB, nullptr, 0);
    HWND theirs = CreateWindowExW(0, u"zvsendtest", u"", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
    made.set_value(theirs);
    // GetMessageW is where messages sent from the other thread are run. The loop ends on WM_USER +
    // 12, which the hook has seen by then because it was taken from the queue, although it is
    // never dispatched.
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) && m.message != WM_USER + 12) DispatchMessageW(&m);
    UnhookWindowsHookEx(b);
    DestroyWindow(theirs);
  });
  HWND theirs = made.get_future().get();
  gRanOn[0] = gRanOn[1] = 0;
  // The first thread waits inside this call while the second sends WM_USER + 11 back to it. If the
  // waiting thread did not run incoming sends, both would wait for each other for ever.
  EXPECT_EQ(142, SendMessageW(theirs, WM_USER + 10, 21, reinterpret_cast<LPARAM>(mine)));
  EXPECT_EQ(otherId, gRanOn[0]) << "run by the window's thread";
  EXPECT_EQ(GetCurrentThreadId(), gRanOn[1]) << "the reply ran here while this thread waited";
  EXPECT_EQ(42, SendMessageW(theirs, WM_USER + 10, 21, 0));
  PostMessageW(theirs, WM_USER + 12, 0, 0);
  other.join();
  EXPECT_EQ((std::vector<UINT>{WM_USER + 12}), seenB) << "sent messages pass no message hook";

  // The window of a thread that ended without taking its messages: the
  // send answers 0 instead of waiting for ever.
  HWND orphan = nullptr;
  // The thread leaves its window behind on purpose. The handle is still usable after the join, and
  // the test destroys it from this thread at the end.
  std::thread gone([&] {
    orphan = CreateWindowExW(0, u"zvsendtest", u"", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
  });
  gone.join();
  ASSERT_NE(nullptr, orphan);
  EXPECT_EQ(0, SendMessageW(orphan, WM_USER + 10, 21, 0));
  DestroyWindow(orphan);
  EXPECT_FALSE(IsWindow(orphan));
  DestroyWindow(mine);
}

// A tooltip control relays the mouse through a hook and asks the dialog for
// a callback text.
HWND gTip = nullptr;
// Passes the hook's lParam on unchanged, since TTM_RELAYEVENT expects a pointer to the same MSG.
// gTip has to be valid before the hook is installed.
LRESULT RelayHook(int code, WPARAM w, LPARAM l) {
  SendMessageW(gTip, TTM_RELAYEVENT, 0, l);
  return CallNextHookEx(nullptr, code, w, l);
}

TEST_F(WindowSystem, TooltipsAskForTheirText) {
  ASSERT_NE(nullptr, Make());
  gTip = CreateWindowExW(0, u"tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dlg_, nullptr,
                         nullptr, nullptr);
  ASSERT_NE(nullptr, gTip);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // With TTF_IDISHWND, uId is the handle of the control that serves as the tool. The callback text
  // makes the tooltip ask ti.hwnd, the dialog, with TTN_GETDISPINFOW whenever the text is needed.
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = dlg_;
  ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg_, kCheck));
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  EXPECT_TRUE(SendMessageW(gTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg_, kEdit));
  EXPECT_TRUE(SendMessageW(gTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) << "the 64-byte structure";
  // 48 matches neither accepted structure size, so the tool is refused and the count stays at 2.
  ti.cbSize = 48;
  EXPECT_FALSE(SendMessageW(gTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(2, SendMessageW(gTip, TTM_GETTOOLCOUNT, 0, 0));
  // An older version of the controls takes only the 64-byte structure.
  zv::SetTooltipTakesFullToolInfo(false);
  ti.cbSize = sizeof ti;
  EXPECT_FALSE(SendMessageW(gTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  // The setting is global and not tied to this tooltip, so it is put back before anything else
  // uses one.
  zv::SetTooltipTakesFullToolInfo(true);
  EXPECT_EQ(2, SendMessageW(gTip, TTM_GETTOOLCOUNT, 0, 0));
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, RelayHook, nullptr, 0);
  // The hover reaches the tooltip through the relay hook. The chain is the mouse message, the
  // hook, TTM_RELAYEVENT and TTN_GETDISPINFOW to the dialog, whose text is then what the tooltip
  // shows.
  ASSERT_TRUE(Step(zv::InputStep::Hover, kCheck));
  EXPECT_EQ(u"tip of 11", seen_.tooltipAsked);
  EXPECT_EQ(u"tip of 11", zv::TooltipShownText(gTip));
  ASSERT_TRUE(Step(zv::InputStep::Hover, kStatic));
  EXPECT_EQ(u"", zv::TooltipShownText(gTip)) << "the static is no tool";
  UnhookWindowsHookEx(hook);
}

TEST_F(WindowSystem, HandlesLongsAndProperties) {
  ASSERT_NE(nullptr, Make());
  HWND edit = GetDlgItem(dlg_, kEdit);
  EXPECT_EQ(0, SetWindowLongPtrW(dlg_, DWLP_USER, 5));
  EXPECT_EQ(5, GetWindowLongPtrW(dlg_, DWLP_USER));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(CALLBACK_Proc), GetWindowLongPtrW(dlg_, DWLP_DLGPROC));
  SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, 9);
  EXPECT_EQ(9, GetWindowLongPtrW(dlg_, DWLP_MSGRESULT));
  // Zero is also what an unused slot returns, so the value alone proves nothing. Clearing the last
  // error first makes the failure recognisable.
  SetLastError(0);
  EXPECT_EQ(0, GetWindowLongPtrW(edit, DWLP_USER));
  EXPECT_EQ(DWORD(ERROR_INVALID_INDEX), GetLastError()) << "DWLP_ slots are the dialog's only";
  SetWindowLongPtrW(edit, GWLP_USERDATA, 3);
  EXPECT_EQ(3, GetWindowLongPtrW(edit, GWLP_USERDATA));
  int object = 0;
  EXPECT_TRUE(SetPropW(dlg_, u"CPP_CLASS", &object));
  EXPECT_EQ(&object, GetPropW(dlg_, u"CPP_CLASS"));
  EXPECT_EQ(&object, RemovePropW(dlg_, u"CPP_CLASS"));
  EXPECT_EQ(nullptr, GetPropW(dlg_, u"CPP_CLASS"));
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0)),
            reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
  EXPECT_TRUE(IsWindowEnabled(edit));
  EnableWindow(edit, FALSE);
  EXPECT_FALSE(IsWindowEnabled(edit));
  EXPECT_FALSE(Step(zv::InputStep::Click, 999));
  // A child counts as visible only while its parents are visible too, so the dialog is shown
  // before the edit's own hiding can be tested.
  ShowWindow(dlg_, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(edit));
  ShowWindow(edit, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(edit));

  // A destroyed window's handle is never valid again.
  DestroyWindow(dlg_);
  for (HWND h : {dlg_, edit}) {
    // Cleared on each pass, since otherwise the error set for the first handle could stand in for
    // the second. 0 would also be a valid text length, which is why the error code is checked.
    SetLastError(0);
    EXPECT_EQ(0, SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_FALSE(SetPropW(h, u"x", nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  }
  EXPECT_EQ(nullptr, GetDlgItem(dlg_, kEdit));
  // The old handle is kept because Make overwrites dlg_. A new dialog with the same controls must
  // get different handles, so that a stale handle cannot come to mean a new window.
  const HWND old = dlg_;
  HWND again = Make();
  EXPECT_NE(again, edit);
  EXPECT_NE(again, old);
  EXPECT_FALSE(IsWindow(old));
}

// The posted messages come out in their order, whole, also when a filter
// takes one from the middle and when more are posted while the queue is
// being taken, over many times the queue's first storage.
TEST(MessageQueue, PostedMessagesKeepTheirOrder) {
  HWND a = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  MSG m{};
  // Empties the thread's queue of anything earlier tests left, since the first message taken later
  // is compared with the first one posted here.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // A model of the queue: the numbers posted and not yet taken, oldest first. Each message carries
  // its number in wParam, so a lost, repeated or misplaced one shows up as a mismatch at the
  // front.
  std::vector<WPARAM> expected;
  WPARAM next = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 500; ++i, ++next) {
      // One in seven goes to b, so its messages are scattered among a's and the filtered take has
      // to reach past the front of the queue.
      ASSERT_TRUE(PostMessageW(i % 7 == 3 ? b : a, WM_USER, next, 0));
      expected.push_back(next);
    }
    // One of b's from the middle first, by its window.
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(b, m.hwnd);
    // Removes the number that came out from wherever it stood in the model. The remaining ones
    // must keep their order around the gap.
    expected.erase(std::find(expected.begin(), expected.end(), m.wParam));
    // Half of the rest in order, with more posted on the way.
    for (int i = 0; i < 400; ++i) {
      ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
      ASSERT_EQ(expected.front(), m.wParam) << "round " << round << ", message " << i;
      expected.erase(expected.begin());
      // True for i = 0, 50, ... 350, so 8 messages are added while 400 are taken. Each round thus
      // adds 508 and removes 401, leaving 107, and after three rounds 321 are left for the final
      // loop.
      if (i % 50 == 0) {
        ASSERT_TRUE(PostMessageW(a, WM_USER, next, 0));
        expected.push_back(next++);
      }
    }
  }
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Must come before front(), which is undefined on an empty vector; a surplus message ends the
    // test here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.front(), m.wParam);
    expected.erase(expected.begin());
  }
  EXPECT_TRUE(expected.empty());
  DestroyWindow(a);
  DestroyWindow(b);
}

// GetDlgItem gives the first child of the id in the children's order, while
// children come and go, change their ids and move in the order.
TEST(DialogItems, FirstChildOfTheIdAfterEveryChange) {
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, parent);
  // For a WS_CHILD window the menu argument is the child's id, hence the cast of an integer to
  // HMENU.
  auto child = [&](int id) {
    return CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 5, 5, parent,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  };
  HWND a = child(10), b = child(20);
  EXPECT_EQ(a, GetDlgItem(parent, 10));
  EXPECT_EQ(b, GetDlgItem(parent, 20));
  SetLastError(0);
  EXPECT_EQ(nullptr, GetDlgItem(parent, 30));
  EXPECT_EQ(DWORD(ERROR_CONTROL_ID_NOT_FOUND), GetLastError());
  HWND c = child(30), a2 = child(10);  // made after a look-up
  EXPECT_EQ(c, GetDlgItem(parent, 30));
  EXPECT_EQ(a, GetDlgItem(parent, 10)) << "the first of two children of one id";
  // Position in the order decides, not age: a2 was made later, but at the top it is found before
  // a. Moving it to the bottom gives a the id again.
  SetWindowPos(a2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(a2, GetDlgItem(parent, 10)) << "moved to the top of the order";
  SetWindowPos(a2, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(a, GetDlgItem(parent, 10));
  // The call returns the previous id, 20. From then on the old id must find nothing and the new
  // one must find b.
  EXPECT_EQ(20, SetWindowLongPtrW(b, GWLP_ID, 40));
  EXPECT_EQ(nullptr, GetDlgItem(parent, 20));
  EXPECT_EQ(b, GetDlgItem(parent, 40));
  DestroyWindow(a);
  EXPECT_EQ(a2, GetDlgItem(parent, 10)) << "the other child of the id, once the first is gone";
  DestroyWindow(a2);
  EXPECT_EQ(nullptr, GetDlgItem(parent, 10));
  EXPECT_EQ(nullptr, GetDlgItem(b, 40)) << "a window is no item of itself";
  DestroyWindow(parent);
  // Destroying the parent takes its remaining children with it, and the dead parent then has no
  // items to look up.
  EXPECT_FALSE(IsWindow(c));
  EXPECT_EQ(nullptr, GetDlgItem(parent, 30));
}

TEST_F(WindowSystem, SizedEntryRefusesTemplatesRunningPastTheirLength) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain");
    TemplateWriter t(extended);
    t.Header(DS_SETFONT | WS_POPUP, 2, 0, 0, 100, 50, u"Sized");
    t.Item(BS_PUSHBUTTON, 1, 1, 20, 10, IDOK, ATOM_BUTTON, {}, u"OK");
    // The second item names its class by text and carries four bytes of creation data. This makes
    // the template end in a variable-length part, so the cuts below also fall inside a class name
    // and inside the data.
    t.Item(0, 1, 20, 20, 10, 300, ATOM_EDIT, {}, u"edit", {1, 2, 3, 4});
    const std::vector<BYTE>& b = t.Bytes();
    zv::DialogTemplate parsed;
    std::string why;
    ASSERT_TRUE(zv::ParseDialogTemplate(b.data(), b.size(), &parsed, &why)) << why;
    // The length found while parsing and the one worked out from the bytes alone must both equal
    // what was written, for the plain and the extended format.
    EXPECT_EQ(b.size(), parsed.size);
    EXPECT_EQ(zv::ImpliedTemplateSize(b.data()), b.size());
    ASSERT_EQ(2u, parsed.items.size());
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4}), parsed.items[1].data);
    EXPECT_EQ(300u, parsed.items[1].id);
    // Every length short of the whole: refused, never read past.
    for (size_t n = 0; n < b.size(); ++n) {
      // A separate vector of exactly n bytes, not a shorter length given for the full buffer. A
      // read past the end would then leave the allocation, where a memory checker can notice it.
      std::vector<BYTE> cut(b.begin(), b.begin() + std::ptrdiff_t(n));
      SetLastError(0);
      EXPECT_EQ(nullptr, zv::CreateDialogFromBytes(nullptr, cut.data(), cut.size(), nullptr, nullptr, 0)) << n;
      EXPECT_EQ(DWORD(ERROR_INVALID_DATA), GetLastError());
    }
    EXPECT_EQ(-1, zv::DialogBoxFromBytes(nullptr, b.data(), b.size() - 1, nullptr, nullptr, 0));
    HWND d = zv::CreateDialogFromBytes(nullptr, b.data(), b.size(), nullptr, nullptr, 0);
    ASSERT_NE(nullptr, d);
    EXPECT_NE(nullptr, GetDlgItem(d, 300));
    DestroyWindow(d);
  }
  // An item of a class nobody registered: no dialog.
  TemplateWriter t;
  t.Header(DS_SETFONT | WS_POPUP, 1, 0, 0, 100, 50, u"Unknown");
  // The template itself is well formed, so the failure comes from creating the item, and the error
  // names the missing class instead of invalid data.
  t.Item(0, 1, 1, 20, 10, 5, 0, u"NoSuchClass", u"");
  EXPECT_EQ(nullptr, CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, nullptr, 0));
  EXPECT_EQ(DWORD(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
}

// A dialog the resource compiler made: its RT_DIALOG data from a .res file.
std::vector<BYTE> ResDialog(const std::filesystem::path& res, WORD wantId) {
  // Walks the entries of a .res file and returns the data of the dialog with the wanted id. The
  // result is empty if the file cannot be read, is cut short or has no such dialog, so callers
  // have to check for that.
  std::ifstream f(res, std::ios::binary);
  std::vector<BYTE> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t p = 0;
  // Reads little-endian values byte by byte, which avoids unaligned access. Neither helper checks
  // its offset; the loop's conditions do that before each use.
  auto u32 = [&](size_t at) { return DWORD(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | DWORD(b[at + 3]) << 24); };
  auto u16 = [&](size_t at) { return WORD(b[at] | b[at + 1] << 8); };
  while (p + 8 <= b.size()) {
    const DWORD dataSize = u32(p), headerSize = u32(p + 4);
    // A header of at least 16 bytes covers the type and name fields read below, up to offset 15.
    // The second test keeps header and data inside the file, so a damaged size ends the walk.
    if (headerSize < 16 || p + headerSize + dataSize > b.size()) break;
    // Type and name as ordinals (0xFFFF, id).
    const bool dialog = u16(p + 8) == 0xFFFF && u16(p + 10) == 5;
    const bool named = u16(p + 12) == 0xFFFF && u16(p + 14) == wantId;
    if (dialog && named) return std::vector<BYTE>(b.begin() + std::ptrdiff_t(p + headerSize),
                                                  b.begin() + std::ptrdiff_t(p + headerSize + dataSize));
    // Entries start on 4-byte boundaries, so the end is rounded up: an entry at 0 with a 32-byte
    // header and 50 bytes of data ends at 82, and the next one starts at 84.
    p = (p + headerSize + dataSize + 3) & ~size_t(3);
  }
  return {};
}

TEST_F(WindowSystem, DialogTheResourceCompilerMade) {
  const char* windres = "/usr/bin/x86_64-w64-mingw32-windres";
  if (!std::filesystem::exists(windres)) GTEST_SKIP() << "windres (binutils-mingw-w64-x86-64) is not installed";
  // The process id in the name keeps test runs going on at the same time from overwriting each
  // other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("zv_winsys_" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  {
    // The braces around this block close the stream, so the text is on disk before the compiler is
    // started.
    std::ofstream rc(dir / "d.rc");
    rc << "100 DIALOGEX 0, 0, 160, 80\n"
          "STYLE 0x80C800C0\nCAPTION \"Made\"\nFONT 8, \"MS Shell Dlg\", 400, 0, 1\n"
          "BEGIN\n"
          "  DEFPUSHBUTTON \"OK\", 1, 100, 60, 50, 14\n"
          "  EDITTEXT 1001, 10, 10, 80, 12, 0x50810080\n"
          "  CONTROL \"\", 1002, \"msctls_trackbar32\", 0x50010000, 10, 30, 80, 15\n"
          "END\n"
          "101 DIALOG 0, 0, 100, 40\nSTYLE 0x80C800C0\nFONT 8, \"MS Shell Dlg\"\n"
          "BEGIN\n  LTEXT \"Text\", 2001, 4, 8, 40, 8\nEND\n";
  }
  // The "preprocessor" is cat, which copies the text through, so no C preprocessor is needed.
  // Nothing expands symbolic names either, which is why the styles in the script are plain
  // numbers.
  const std::string cmd = std::string(windres) + " --preprocessor=cat -i " + (dir / "d.rc").string() + " -o " +
                          (dir / "d.res").string() + " -O res";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  struct Want {
    WORD dialog;
    int id;
    const char16_t* cls;
    RECT r;
  };
  // One dialog uses the extended format (100) and the other the plain one (101). The sizes follow
  // the same rounding as before: the button's top is 60 * 11 / 8 = 82.5, so 83, and its height
  // 19.25, so 19, which puts the bottom at 102.
  const Want want[] = {
      {100, 1, u"Button", {150, 83, 225, 102}},      // (100, 60, 50, 14)
      {100, 1001, u"Edit", {15, 14, 135, 31}},        // (10, 10, 80, 12)
      {100, 1002, u"msctls_trackbar32", {15, 41, 135, 62}},  // (10, 30, 80, 15): 41.25, 20.6
      {101, 2001, u"Static", {6, 11, 66, 22}},        // (4, 8, 40, 8)
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.id);
    const std::vector<BYTE> t = ResDialog(dir / "d.res", w.dialog);
    ASSERT_FALSE(t.empty());
    HWND d = zv::CreateDialogFromBytes(nullptr, t.data(), t.size(), nullptr, nullptr, 0);
    ASSERT_NE(nullptr, d);
    HWND c = GetDlgItem(d, w.id);
    ASSERT_NE(nullptr, c);
    WCHAR name[64];
    GetClassNameW(c, name, 64);
    // Folds ASCII capitals only, which is enough for the names of the built-in classes compared
    // here.
    auto lower = [](std::u16string v) {
      for (auto& ch : v)
        if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
      return v;
    };
    EXPECT_EQ(lower(w.cls), lower(name)) << "the resource compiler writes class names in capitals";
    RECT r{};
    GetWindowRect(c, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(d, &tl);
    EXPECT_EQ(w.r.left, tl.x);
    EXPECT_EQ(w.r.top, tl.y);
    // Right and bottom are compared as width and height, because only the top left corner was
    // converted to client coordinates.
    EXPECT_EQ(w.r.right - w.r.left, r.right - r.left);
    EXPECT_EQ(w.r.bottom - w.r.top, r.bottom - r.top);
    DestroyWindow(d);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The W property calls answer for a shared top-level window too: what they
// set, other processes read with the A calls.
TEST(SharedTopLevel, PropertyCallsAnswerForSharedWindows) {
  HWND h = zv::CreateSharedTopLevelWindow();
  ASSERT_NE(nullptr, h);
  int v = 0;
  // Set through the W call and read through both. The A call finding the same pointer shows that
  // the two spellings reach one property and not two separate stores, and after the removal the A
  // call finds nothing either.
  EXPECT_TRUE(SetPropW(h, u"ZV_Shared", &v));
  EXPECT_EQ(&v, GetPropA(h, "ZV_Shared"));
  EXPECT_EQ(&v, GetPropW(h, u"ZV_Shared"));
  EXPECT_EQ(&v, RemovePropW(h, u"ZV_Shared"));
  EXPECT_EQ(nullptr, GetPropA(h, "ZV_Shared"));
  EXPECT_TRUE(zv::DestroySharedTopLevelWindow(h));
  EXPECT_FALSE(SetPropW(h, u"ZV_Shared", &v)) << "gone";
}

}  // namespace
