// Menu items by position and by command: pop-ups, ids, texts and new texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/menu.h"
#include "platform/window/window.h"

namespace menu_items_test {

// Builds small menu trees and checks how items are found, by position in one menu or by command id
// through its pop-ups too, and what is destroyed along with a menu or a window. TextAt serves both
// kinds of lookup through its flags; its buffer starts zeroed, so an untouched one reads as an
// empty text.
std::u16string TextAt(HMENU m, UINT item, UINT flags) {
  WCHAR buf[64] = {};
  GetMenuStringW(m, item, buf, 64, flags);
  return buf;
}

TEST(MenuItems, PositionsCommandsAndTexts) {
  HMENU top = CreatePopupMenu(), file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 57600, u"New");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, 57665, u"Exit");
  AppendMenuW(top, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"File");
  EXPECT_EQ(GetSubMenu(top, 0), file);
  EXPECT_EQ(GetSubMenu(top, 1), nullptr);
  EXPECT_EQ(GetSubMenu(file, 0), nullptr);
  // A pop-up has no command id and answers -1, as does position 9 past the end; the separator
  // answers its own id, 0.
  EXPECT_EQ(GetMenuItemID(top, 0), UINT(-1));
  EXPECT_EQ(GetMenuItemID(file, 0), 57600u);
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);
  EXPECT_EQ(GetMenuItemID(file, 9), UINT(-1));
  EXPECT_EQ(TextAt(top, 0, MF_BYPOSITION), u"File");
  // By command, found inside the pop-up.
  EXPECT_EQ(TextAt(top, 57665, MF_BYCOMMAND), u"Exit");
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  std::u16string text = u"Quit";
  info.dwTypeData = text.data();
  // FALSE means by command: the item is changed through top although it sits in file.
  EXPECT_TRUE(SetMenuItemInfoW(top, 57665, FALSE, &info));
  EXPECT_EQ(TextAt(file, 2, MF_BYPOSITION), u"Quit");
  info.fMask = MIIM_TYPE;
  info.fType = MFT_STRING;
  text = u"Datei";
  // Set again because the assignment may have moved the string's storage.
  info.dwTypeData = text.data();
  EXPECT_TRUE(SetMenuItemInfoW(top, 0, TRUE, &info));
  EXPECT_EQ(TextAt(top, 0, MF_BYPOSITION), u"Datei");
  EXPECT_FALSE(SetMenuItemInfoW(top, 5, TRUE, &info));
  EXPECT_FALSE(SetMenuItemInfoW(top, 4711, FALSE, &info));
  EXPECT_FALSE(SetMenuItemInfoW(top, 0, TRUE, nullptr));
  // The pop-up goes first: destroying top would take it along and leave this handle dead.
  DestroyMenu(file);
  DestroyMenu(top);
  EXPECT_EQ(GetSubMenu(top, 0), nullptr);
}

// A menu is destroyed with every pop-up in it, at any depth; a window's menu
// bar record goes with the window, the menu itself stays its owner's.
TEST(MenuItems, DestroyTakesPopupsAndWindowTakesItsBar) {
  HMENU top = CreatePopupMenu(), file = CreatePopupMenu(), recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 1, u"One");
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"Recent");
  AppendMenuW(top, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"File");
  AppendMenuW(top, MF_STRING, 2, u"Help");
  EXPECT_TRUE(DestroyMenu(top));
  EXPECT_EQ(GetMenuItemCount(top), -1);
  EXPECT_EQ(GetMenuItemCount(file), -1);
  EXPECT_EQ(GetMenuItemCount(recent), -1);
  // Already gone with top, so a second destroy is refused.
  EXPECT_FALSE(DestroyMenu(file));

  HMENU bar = CreatePopupMenu();
  AppendMenuW(bar, MF_STRING, 3, u"Open");
  HWND w = zv::CreateTestWindow(nullptr, 40, 30, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(GetMenu(w), nullptr);
  // The item count still answers, so the menu outlived its window and must be destroyed
  // separately.
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_TRUE(DestroyMenu(bar));
}

}  // namespace menu_items_test
