// The toolbar: items laid out from the left (buttons, separators of their
// width, hidden items taking no room), the state messages by command, the
// button information, clicks reaching the parent as commands, the place
// along the parent; menus read from menu templates and kept as a window's
// menu bar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/menu.h"
#include "platform/window/render.h"
#include "platform/window/statusbar.h"
#include "platform/window/toolbar.h"
#include "platform/window/window.h"

namespace toolbar_test {

// Builds toolbars and menus through the window calls and checks them by the answers to messages.
// Parent makes a top-level window whose procedure notes each WM_COMMAND in this shared list, so a
// test that reads the list empties it before its first click. Button and ItemRect fill in and read
// back toolbar items. Template writes the bytes of a menu template, which LoadMenuFromBytes must
// either turn into a menu or refuse.
std::vector<WPARAM> commands;

// Keeps the whole wParam, so comparing it with a bare command id also checks that the high word,
// the notification code, is 0.
LRESULT ParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) commands.push_back(wParam);
  return DefWindowProcW(h, msg, wParam, lParam);
}

// The class is registered by the first call only, through the static, because registering the same
// name again would fail. The caller destroys the window, and its toolbar goes with it.
HWND Parent(int w, int h) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = u"ToolbarTestParent";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"ToolbarTestParent", u"", WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

// For a separator the bitmap field carries the width, and 0 asks for the default one. Separators
// start with no state; the rest start enabled, without which clicks would give no command.
TBBUTTON Button(int command, BYTE style = TBSTYLE_BUTTON, int bitmap = 0) {
  TBBUTTON b{};
  b.idCommand = command;
  b.fsStyle = style;
  b.iBitmap = bitmap;
  b.fsState = style == TBSTYLE_SEP ? 0 : TBSTATE_ENABLED;
  return b;
}

// The message's result is dropped, so the -1 corners are there to show up in a comparison if no
// rectangle was written.
RECT ItemRect(HWND tb, int index) {
  RECT r{-1, -1, -1, -1};
  SendMessageW(tb, TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
  return r;
}

TEST(Toolbar, LayoutStatesAndInformation) {
  HWND top = Parent(400, 300);
  HWND tb = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, top,
                            reinterpret_cast<HMENU>(uintptr_t(59392)), nullptr, nullptr);
  ASSERT_NE(tb, nullptr);
  // Along the parent's bottom, its width, the button height and 2 + 2.
  RECT r{};
  GetWindowRect(tb, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom - r.top, 26);
  EXPECT_EQ(r.bottom, 300);
  const TBBUTTON add[] = {Button(100), Button(0, TBSTYLE_SEP), Button(101), Button(0, TBSTYLE_SEP, 30), Button(102)};
  ASSERT_TRUE(SendMessageW(tb, TB_ADDBUTTONSW, 5, reinterpret_cast<LPARAM>(add)));
  EXPECT_EQ(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0), 5);
  // Buttons 23 wide from x 4, a plain separator 8, one of iBitmap 30.
  struct Place {
    int index;
    LONG left, right;
  } places[] = {{0, 4, 27}, {1, 27, 35}, {2, 35, 58}, {3, 58, 88}, {4, 88, 111}};
  // Each item starts where the one before it ends: 4 + 23 = 27, + 8 = 35, + 23 = 58, + 30 = 88, +
  // 23 = 111.
  for (const Place& p : places) {
    const RECT ir = ItemRect(tb, p.index);
    EXPECT_EQ(ir.left, p.left) << p.index;
    EXPECT_EQ(ir.right, p.right) << p.index;
    EXPECT_EQ(ir.top, 2) << p.index;
    EXPECT_EQ(ir.bottom, 24) << p.index;
  }
  // Index 5 is one past the last item.
  EXPECT_FALSE(SendMessageW(tb, TB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(SendMessageW(tb, TB_COMMANDTOINDEX, 102, 0), 4);
  EXPECT_EQ(SendMessageW(tb, TB_COMMANDTOINDEX, 999, 0), -1);
  // A button made a separator of width 50; a hidden one takes no room.
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_STYLE | TBIF_SIZE;
  info.fsStyle = TBSTYLE_SEP;
  info.cx = 50;
  EXPECT_TRUE(SendMessageW(tb, TB_SETBUTTONINFOW, 101, reinterpret_cast<LPARAM>(&info)));
  // Still found by command 101 and still starting at 35: 35 + 50 = 85.
  EXPECT_EQ(ItemRect(tb, 2).right, 85);
  EXPECT_TRUE(SendMessageW(tb, TB_HIDEBUTTON, 100, MAKELPARAM(1, 0)));
  EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONHIDDEN, 100, 0));
  EXPECT_FALSE(SendMessageW(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)));
  // Item 0 keeps its index while hidden, so the separator is still item 1 but moves from 27 to 4.
  EXPECT_EQ(ItemRect(tb, 1).left, 4);
  TBBUTTONINFOW got{};
  got.cbSize = sizeof got;
  got.dwMask = TBIF_STYLE | TBIF_SIZE | TBIF_COMMAND;
  // On success the result is the item's index, here 2, not just a true value.
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONINFOW, 101, reinterpret_cast<LPARAM>(&got)), 2);
  EXPECT_EQ(got.fsStyle, TBSTYLE_SEP);
  EXPECT_EQ(got.cx, 50);
  got.dwMask = TBIF_COMMAND | TBIF_BYINDEX;
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONINFOW, 4, reinterpret_cast<LPARAM>(&got)), 4);
  EXPECT_EQ(got.idCommand, 102);
  // TBIF_BYINDEX is still set in the mask, so 77 is an index past the end here, not an unknown
  // command.
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONINFOW, 77, reinterpret_cast<LPARAM>(&got)), -1);
  EXPECT_FALSE(SendMessageW(tb, TB_ENABLEBUTTON, 999, MAKELPARAM(1, 0)));
  // Styles: TB_SETSTYLE replaces the low word only; the extended style
  // gives the previous one back.
  SendMessageW(tb, TB_SETSTYLE, 0, TBSTYLE_FLAT | CCS_NORESIZE);
  // WS_CHILD and WS_VISIBLE lie in the high word and stay; CCS_BOTTOM from the creation lies in
  // the low word and is gone.
  EXPECT_EQ(GetWindowLongPtrW(tb, GWL_STYLE), LONG_PTR(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NORESIZE));
  EXPECT_EQ(SendMessageW(tb, TB_GETSTYLE, 0, 0), LRESULT(TBSTYLE_FLAT | CCS_NORESIZE));
  EXPECT_EQ(SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS), 0);
  EXPECT_EQ(SendMessageW(tb, TB_GETEXTENDEDSTYLE, 0, 0), LRESULT(TBSTYLE_EX_MIXEDBUTTONS));
  // A larger button size lays the buttons out again.
  SendMessageW(tb, TB_SETBUTTONSIZE, 0, MAKELPARAM(30, 28));
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONSIZE, 0, 0), MAKELPARAM(30, 28));
  EXPECT_EQ(ItemRect(tb, 4).right - ItemRect(tb, 4).left, 30);
  DestroyWindow(top);
}

TEST(Toolbar, ClicksReachTheParentFromEnabledButtonsOnly) {
  HWND top = Parent(300, 100);
  HWND tb = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top,
                            reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
  const TBBUTTON add[] = {Button(100), Button(0, TBSTYLE_SEP), Button(101)};
  SendMessageW(tb, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(add));
  // Presses at x and releases at upX, both at y 10, inside the row from 2 to 24. Button 100 covers
  // x 4 to 27, the separator 27 to 35 and button 101 35 to 58.
  auto click = [&](int x, int upX) {
    SendMessageW(tb, WM_LBUTTONDOWN, 1, MAKELPARAM(WORD(x), 10));
    SendMessageW(tb, WM_LBUTTONUP, 0, MAKELPARAM(WORD(upX), 10));
  };
  commands.clear();
  click(10, 12);  // button 100
  click(30, 30);  // the separator
  click(10, 50);  // pressed on 100, released on 101
  SendMessageW(tb, TB_ENABLEBUTTON, 101, MAKELPARAM(0, 0));
  EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONENABLED, 101, 0));
  click(50, 50);  // disabled
  SendMessageW(tb, TB_ENABLEBUTTON, 101, MAKELPARAM(1, 0));
  click(50, 50);
  // Five clicks give two commands: the first one and the last, made after 101 was enabled again.
  EXPECT_EQ(commands, (std::vector<WPARAM>{100, 101}));
  // The picture draws the bar (its face colour across, no failure).
  EXPECT_TRUE(zv::RenderWindow(top));
  DestroyWindow(top);
}

// A menu template: header (version 0, offset 0), then the items.
std::vector<uint8_t> Template(std::initializer_list<std::pair<uint16_t, std::u16string>> items) {
  // Two zero words, the version and the offset; all words are written low byte first.
  std::vector<uint8_t> out{0, 0, 0, 0};
  auto put = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  for (const auto& [flags, text] : items) {
    put(flags);
    // A pop-up has no id word in this format. Other items get an id from the bytes written so far,
    // so ids differ within a template: for "&New" after "&File" that is 57600 + 20 = 57620. Empty
    // text gets 0 and reads as a separator.
    if (!(flags & MF_POPUP)) put(uint16_t(text.empty() ? 0 : 57600 + out.size()));
    for (char16_t c : text) put(c);
    put(0);
  }
  return out;
}

std::u16string TextAt(HMENU m, int position) {
  WCHAR buf[64] = {};
  GetMenuStringW(m, UINT(position), buf, 64, MF_BYPOSITION);
  return buf;
}

TEST(MenuTemplates, PopUpsItemsSeparatorsAndDamage) {
  // The list is flat: items after a pop-up belong to it until one with MF_END, then the level
  // above goes on. "&Help" has MF_END itself, so the top level ends once "&About" has closed its
  // pop-up.
  const std::vector<uint8_t> good = Template({{MF_POPUP, u"&File"},
                                              {0, u"&New"},
                                              {0, u""},
                                              {MF_END | MF_GRAYED, u"E&xit"},
                                              {MF_POPUP | MF_END, u"&Help"},
                                              {MF_END, u"&About"}});
  HMENU m = zv::LoadMenuFromBytes(good.data(), good.size());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  EXPECT_EQ(TextAt(m, 0), u"&File");
  EXPECT_EQ(TextAt(m, 1), u"&Help");
  HMENU file = GetSubMenu(m, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(TextAt(file, 1), u"");
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);  // the separator
  EXPECT_NE(GetMenuItemID(file, 0), 0u);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(m, 1)), 1);
  // A window's menu bar.
  HWND top = Parent(100, 100);
  EXPECT_EQ(GetMenu(top), nullptr);
  EXPECT_TRUE(SetMenu(top, m));
  EXPECT_EQ(GetMenu(top), m);
  EXPECT_TRUE(SetMenu(top, nullptr));
  EXPECT_EQ(GetMenu(top), nullptr);
  DestroyWindow(top);
  // Cut anywhere, unended, or of another version: refused.
  for (size_t cut = 0; cut < good.size(); cut += 3)
    EXPECT_EQ(zv::LoadMenuFromBytes(good.data(), cut), nullptr) << cut;
  // "b" ends the pop-up, but "A" lacks MF_END, so the top level expects another item where the
  // data stops.
  const std::vector<uint8_t> open = Template({{MF_POPUP, u"A"}, {MF_END, u"b"}});
  EXPECT_EQ(zv::LoadMenuFromBytes(open.data(), open.size()), nullptr);
  std::vector<uint8_t> version = good;
  version[0] = 1;
  EXPECT_EQ(zv::LoadMenuFromBytes(version.data(), version.size()), nullptr);
  // Pop-ups nested past 8 levels.
  std::vector<uint8_t> nested{0, 0, 0, 0};
  // Each entry is flags, the text "p" and its closing zero, 6 bytes in all. Every one also ends
  // its own level, so the 12 levels are at fault only for their depth.
  for (int i = 0; i < 12; ++i) nested.insert(nested.end(), {uint8_t(MF_POPUP | MF_END), 0, u'p', 0, 0, 0});
  // An ordinary item with id 1 closes the innermost pop-up; without it the template would be
  // refused as cut short and the depth limit would go untested.
  nested.insert(nested.end(), {uint8_t(MF_END), 0, 1, 0, u'x', 0, 0, 0});
  EXPECT_EQ(zv::LoadMenuFromBytes(nested.data(), nested.size()), nullptr);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
}

}  // namespace toolbar_test
