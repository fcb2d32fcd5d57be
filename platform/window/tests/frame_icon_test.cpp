// The frame sizes a caption window answers, the default push button of a
// dialog, and the message icons drawn by an icon static.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/icon.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/frameinfo.h"
#include "platform/window/render.h"
#include "platform/window/tests/template_writer.h"

namespace {

// Makes small dialogs from an in-memory template and checks the border and title bar sizes
// reported for them, which button counts as the default, and the pixels the icon static paints.
// Each test gets its dialogs from MakeDialog and destroys them at its end. The ids tie the
// template's items to the later GetDlgItem calls.
constexpr WORD kFirst = 20, kSecond = 21, kIcon = 22;

// The style passed in decides between a captioned and a bare pop-up. The 3 in the header matches
// the three Item calls, so the two change together.
HWND MakeDialog(DWORD style) {
    zv_window_test::TemplateWriter t;
    t.Header(DS_SETFONT | WS_POPUP | style, 3, 10, 20, 160, 80, u"Frame");
    t.Item(BS_DEFPUSHBUTTON, 4, 4, 40, 14, kFirst, ATOM_BUTTON, {}, u"First");
    t.Item(BS_PUSHBUTTON, 50, 4, 40, 14, kSecond, ATOM_BUTTON, {}, u"Second");
    t.Item(SS_ICON, 4, 30, 30, 30, kIcon, ATOM_STATIC, {}, u"");
    const std::vector<BYTE> bytes = t.Bytes();
    return zv::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), nullptr, nullptr, 0);
}

// The type is a value in the low bits, not a flag, so the other style bits must be masked off
// before comparing.
DWORD ButtonType(HWND dialog, int id) { return DWORD(GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE)) & BS_TYPEMASK; }

TEST(FrameInfo, ACaptionWindowHasBordersAndATitleBarOthersNone) {
    HWND caption = MakeDialog(WS_CAPTION);
    HWND plain = MakeDialog(0);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(plain, nullptr);
    RECT r{};
    GetWindowRect(caption, &r);

    WINDOWINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetWindowInfo(caption, &info));
    EXPECT_EQ(info.cxWindowBorders, 3u);
    EXPECT_EQ(info.cyWindowBorders, 3u);
    EXPECT_EQ(info.rcWindow.left, r.left);
    EXPECT_EQ(info.rcWindow.bottom, r.bottom);
    TITLEBARINFO title{};
    title.cbSize = sizeof title;
    ASSERT_TRUE(GetTitleBarInfo(caption, &title));
    // The bar starts at the window's outer top edge and spans its full width: the 3-pixel borders
    // are not taken off.
    EXPECT_EQ(title.rcTitleBar.top, r.top);
    EXPECT_EQ(title.rcTitleBar.bottom - title.rcTitleBar.top, 22);
    EXPECT_EQ(title.rcTitleBar.right - title.rcTitleBar.left, r.right - r.left);
    EXPECT_EQ(title.rgstate[0], 0u);

    // Both structures still hold the caption window's answers, so the zeros below show that they
    // were overwritten.
    ASSERT_TRUE(GetWindowInfo(plain, &info));
    EXPECT_EQ(info.cxWindowBorders, 0u);
    ASSERT_TRUE(GetTitleBarInfo(plain, &title));
    EXPECT_EQ(title.rcTitleBar.bottom - title.rcTitleBar.top, 0);
    EXPECT_EQ(title.rgstate[0], DWORD(STATE_SYSTEM_INVISIBLE));

    // Bad handles, pointers and sizes.
    DestroyWindow(plain);
    // The handle is stale by now, while the caption window stays alive so that the later refusals
    // come from the pointer and the size alone.
    EXPECT_FALSE(GetWindowInfo(plain, &info));
    EXPECT_FALSE(GetWindowInfo(caption, nullptr));
    title.cbSize = 4;
    EXPECT_FALSE(GetTitleBarInfo(caption, &title));
    DestroyWindow(caption);
}

TEST(FrameInfo, SetDefIdMovesTheDefaultPushButton) {
    HWND dialog = MakeDialog(WS_CAPTION);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), kFirst);
    EXPECT_TRUE(SendMessageW(dialog, DM_SETDEFID, kSecond, 0));
    // Both buttons must change: the old default falls back to a plain one as the new one takes
    // over.
    EXPECT_EQ(ButtonType(dialog, kFirst), DWORD(BS_PUSHBUTTON));
    EXPECT_EQ(ButtonType(dialog, kSecond), DWORD(BS_DEFPUSHBUTTON));
    EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), kSecond);
    DestroyWindow(dialog);
}

TEST(SystemIcons, TheFourMessageIconsAndNoOther) {
    // The middle of each picture: red, blue, yellow, blue; the corners stay
    // transparent.
    struct Case {
        LPCWSTR name;
        COLORREF centreish;
        // An offset from the icon's top left corner: {6, 16} is at half height near the left edge
        // of the 32 x 32 picture.
        POINT at;
    };
    const Case cases[] = {{IDI_ERROR, RGB(0xD4, 0x20, 0x20), {6, 16}},
                          {IDI_QUESTION, RGB(0x20, 0x60, 0xD0), {6, 16}},
                          {IDI_WARNING, RGB(0xF8, 0xD0, 0x20), {12, 26}},
                          {IDI_INFORMATION, RGB(0x20, 0x60, 0xD0), {6, 16}}};
    HWND dialog = MakeDialog(0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND icon = GetDlgItem(dialog, kIcon);
    RECT r{};
    GetWindowRect(icon, &r);
    POINT origin{r.left, r.top};
    // Pixels are read from the dialog's surface, so the screen position is converted. Without a
    // caption or borders, client coordinates fit that surface.
    ScreenToClient(dialog, &origin);
    for (const Case& c : cases) {
        HICON h = LoadIconW(nullptr, c.name);
        ASSERT_NE(h, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(h, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 32);
        EXPECT_EQ(bm.bmHeight, 32);
        // GetIconInfo creates both bitmaps for the caller, who must delete them in each round.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        // Drawn by the icon static, over the dialog's face.
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(h), 0);
        // Rendering has to follow the icon change, or the surface would not show this round's
        // icon.
        ASSERT_TRUE(zv::RenderWindow(dialog));
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, zv::WindowSurface(dialog));
        EXPECT_EQ(GetPixel(dc, origin.x + c.at.x, origin.y + c.at.y), c.centreish);
        EXPECT_EQ(GetPixel(dc, origin.x, origin.y), GetSysColor(COLOR_BTNFACE)) << "a transparent corner";
        SelectObject(dc, old);
        DeleteDC(dc);
        // The static lets go of the icon before it is destroyed.
        SendMessageW(icon, STM_SETICON, 0, 0);
        DestroyIcon(h);
    }
    DestroyWindow(dialog);
    // Cleared so that an older error cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(32517)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A string name is looked up as text and does not match the integer id behind the macro.
    EXPECT_EQ(LoadIconW(nullptr, u"IDI_WARNING"), nullptr);
}

}  // namespace
