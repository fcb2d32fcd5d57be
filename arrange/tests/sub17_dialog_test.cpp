// The dialog base with templates from the UI library, the arranger's buttons
// and the combo box lookups, driven by messages and the window system's
// answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "arrange/app/about_dlg.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/buttons.h"
#include "arrange/app/combo_box.h"
#include "arrange/app/dialog_base.h"
#include "arrange/app/tooltip_text.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/input.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

struct App {
  App() {
    fs::copy_file(ZV_TEST_UILIB, m.driverFolder / "uilib.so");
    std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
    EXPECT_EQ(app.StartUp("ZV Test Driver,ZV Test,me"), COrleskApp::Start::Started);
  }
  spl::test::Machine m;
  COrleskApp app;
};

// The input of a modal dialog that ends it with the code.
InputScript EndScript(int code) {
  InputScript s;
  InputStep end;
  end.op = InputStep::End;
  end.value = code;
  s.steps.push_back(end);
  return s;
}

// A dialog that records what it saw while it ran, then ends.
struct ProbeDialog : COrleskDlg {
  using COrleskDlg::COrleskDlg;
  BOOL OnInitDialog() override {
    const BOOL r = COrleskDlg::OnInitDialog();
    probe(Hwnd());
    return r;
  }
  std::function<void(HWND)> probe = [](HWND) {};
};

TEST(ArrDialog, ModalFromTheLibrarysTemplate) {
  App a;
  // No template: 2 at once, nothing shown.
  ProbeDialog none(a.app.Context(), 4711, nullptr);
  bool ran = false;
  none.probe = [&](HWND) { ran = true; };
  EXPECT_EQ(none.DoModal(), 2);
  EXPECT_FALSE(ran);
  // Template 156 (the print dialog): the script ends it with OK.
  const InputScript s = EndScript(1);
  SetNextDialogInput(&s);
  ProbeDialog print(a.app.Context(), 156, nullptr);
  std::vector<int> ids;
  print.probe = [&](HWND h) {
    for (int id : {1, 2, 1017, 1020})
      if (GetDlgItem(h, id)) ids.push_back(id);
  };
  EXPECT_EQ(print.DoModal(), 1);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 1017, 1020}));
  ClearInput();
}

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ArrDialog, AboutBoxTextsFromTheVersionBlock) {
  // A version block: product version 1.0.0.1, legal text "Copyright. Rest."
  const std::vector<uint8_t> block = Bytes(fs::path(ZV_TEST_CORPUS) / "version_info" / "block");
  ASSERT_FALSE(block.empty());
  std::u16string version, legal;
  ASSERT_TRUE(AboutVersionTexts(u"Version ", block.data(), block.size(), &version, &legal));
  EXPECT_EQ(version, u"Version 1.0.0.1");
  EXPECT_EQ(legal, u"Copyright.");
  const std::vector<uint8_t> cut = Bytes(fs::path(ZV_TEST_CORPUS) / "version_info" / "cut");
  EXPECT_FALSE(AboutVersionTexts(u"Version ", cut.data(), cut.size(), &version, &legal));
  // The box from template 100; a program file without a block shows nothing.
  App a;
  CAboutDlg about(a.app.Context(), nullptr);
  about.SetVersionFile(u"C:\\none\\missing.exe");
  const InputScript s = EndScript(1);
  SetNextDialogInput(&s);
  EXPECT_EQ(about.DoModal(), 1);
  // Through the application, over its main window.
  SetNextDialogInput(&s);
  EXPECT_EQ(a.app.OnAppAbout(), 1);
}

TEST(ArrDialog, IdDisplayTooltipsAndRightDoubleClicks) {
  App a;
  struct Case {
    bool idDisplay;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    a.app.Context().idDisplay = c.idDisplay;
    ProbeDialog d(a.app.Context(), 156, nullptr);
    const InputScript s = EndScript(2);
    SetNextDialogInput(&s);
    std::vector<std::u16string> tips;
    std::vector<WindowEvent> events;
    HWND groupBox = nullptr, inside = nullptr;
    HWND lastChild = nullptr;
    d.probe = [&](HWND h) {
      // Control 1017 inside a group box that lies on top of it.
      inside = GetDlgItem(h, 1017);
      MoveWindow(inside, 100, 50, 60, 20, FALSE);
      groupBox = CreateWindowExW(0, u"Button", u"Group", 0x50000007, 90, 40, 100, 50, h,
                                 reinterpret_cast<HMENU>(uintptr_t(1100)), nullptr, nullptr);
      SetWindowPos(groupBox, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetWindowTextW(inside, u"Copies");
      // The base's step again, now that the group box exists.
      d.COrleskDlg::OnInitDialog();
      for (HWND w = GetWindow(h, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) lastChild = w;
      for (UINT_PTR id : {UINT_PTR(1016), UINT_PTR(0)}) {
        NMTTDISPINFOW w{};
        w.hdr = NMHDR{nullptr, id, TTN_NEEDTEXTW};
        SendMessageW(h, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
        tips.push_back(w.lpszText ? std::u16string(w.lpszText) : u"(none)");
      }
      NMTTDISPINFOA n{};
      n.hdr = NMHDR{nullptr, reinterpret_cast<UINT_PTR>(inside), TTN_NEEDTEXTA};
      n.uFlags = TTF_IDISHWND;
      SendMessageW(h, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
      if (n.lpszText) tips.push_back(MbToU16(n.lpszText));
      RECT r{};
      GetWindowRect(inside, &r);
      POINT p{r.left + 2, r.top + 2};
      ScreenToClient(h, &p);
      TakeWindowEvents();
      SendMessageW(h, WM_RBUTTONDBLCLK, 0, MAKELPARAM(WORD(p.x), WORD(p.y)));
      SendMessageW(h, WM_RBUTTONDBLCLK, kMkShift, MAKELPARAM(WORD(p.x), WORD(p.y)));
      events = TakeWindowEvents();
      EndDialog(h, 2);
    };
    EXPECT_EQ(d.DoModal(), 2);
    if (!c.idDisplay) {
      EXPECT_EQ(tips, (std::vector<std::u16string>{u"(none)", u"(none)"}));
      EXPECT_TRUE(events.empty());
      continue;
    }
    EXPECT_EQ(tips, (std::vector<std::u16string>{u"DialogID = 156  CtrlID = 1016", u"",
                                                  u"DialogID = 156  CtrlID = 1017"}));
    // The group box went to the bottom, so the control inside gets the clicks.
    EXPECT_EQ(lastChild, groupBox);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, WindowEvent::MessageBox);
    EXPECT_EQ(U16ToMb(events[0].text), "DialogID = 156\nCtrlID = 1017");
    EXPECT_EQ(U16ToMb(events[1].text), "Copies");
  }
}

// An owner-drawn button on a plain window, drawn into a memory DC.
struct ButtonFixture : ::testing::Test {
  void SetUp() override {
    parent = CreateTestWindow(nullptr, 100, 60, 0);
    button = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 40, 30, parent,
                             reinterpret_cast<HMENU>(uintptr_t(1013)), nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(parent); }
  // The button drawn as its parent would be asked to draw it.
  COLORREF DrawAndRead(COrleskButtonEx&, int x, int y, UINT state = 0) {
    HDC screen = GetDC(parent);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP surface = CreateCompatibleBitmap(screen, 40, 30);
    ReleaseDC(parent, screen);
    HGDIOBJ old = SelectObject(dc, surface);
    DRAWITEMSTRUCT di{ODT_BUTTON, 1013, 0, ODA_DRAWENTIRE, state, button, dc, RECT{0, 0, 40, 30}, 0};
    EXPECT_TRUE(DrawOwnerButton(&di));
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    return c;
  }
  HWND parent = nullptr, button = nullptr;
  ArrangerContext app;
};

HBITMAP Picture() {
  // 16 x 16 of 0xCC66CC with a red square of 8 in its middle.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP b = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, b);
  HBRUSH back = CreateSolidBrush(0xCC66CC), red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 16, 16}, mid{4, 4, 12, 12};
  FillRect(dc, &all, back);
  FillRect(dc, &mid, red);
  DeleteObject(back);
  DeleteObject(red);
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

TEST_F(ButtonFixture, TransparentColourShowsTheButtonFace) {
  COrleskButtonEx b(app);
  ASSERT_TRUE(b.Attach(button));
  EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, LONG_PTR(BS_OWNERDRAW));
  ASSERT_EQ(b.SetBitmaps(Picture(), 0xCC66CC), 0);
  // Centred in 40 x 30 (no text): the bitmap at 12, 7.
  EXPECT_EQ(DrawAndRead(b, 12, 7), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(DrawAndRead(b, 20, 15), RGB(255, 0, 0));
  EXPECT_EQ(DrawAndRead(b, 1, 1), GetSysColor(COLOR_BTNFACE));
  // Pressed, the picture moves by one.
  EXPECT_EQ(DrawAndRead(b, 16, 11, ODS_SELECTED), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(DrawAndRead(b, 17, 12, ODS_SELECTED), RGB(255, 0, 0));
  // Disabled: the red square embossed (shadow in place, highlight one pixel
  // right and down), the transparent part still the face.
  EXPECT_EQ(DrawAndRead(b, 16, 11, ODS_DISABLED), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(DrawAndRead(b, 20, 15, ODS_DISABLED), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(DrawAndRead(b, 24, 19, ODS_DISABLED), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(DrawAndRead(b, 12, 7, ODS_DISABLED), GetSysColor(COLOR_BTNFACE));
  // Not flat: a 3D border.
  b.SetFlat(false, true);
  EXPECT_EQ(DrawAndRead(b, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(DrawAndRead(b, 39, 29), GetSysColor(COLOR_3DDKSHADOW));
  // A bitmap that is none: the button keeps no images.
  EXPECT_EQ(b.SetBitmaps(reinterpret_cast<HBITMAP>(uintptr_t(0x12345)), 0), 1);
  EXPECT_EQ(DrawAndRead(b, 20, 15), GetSysColor(COLOR_BTNFACE));
}

// The program's own button bitmaps are loaded and masked once and shared:
// each button made after shows every pixel as a button given a bitmap of
// its own loaded from the same resource, also after the first button that
// took them is gone; a resource the program lacks leaves no images.
TEST_F(ButtonFixture, ProgramBitmapsAreSharedAndDrawAsTheirOwnLoad) {
  constexpr UINT kPrintBitmap = 152;  // the layout view's print button
  constexpr COLORREF kMask = RGB(204, 102, 204);
  // Each button object on a control of its own, drawn once whole.
  auto picture = [&](COrleskButtonEx& b, UINT state) {
    HDC screen = GetDC(parent);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP surface = CreateCompatibleBitmap(screen, 40, 30);
    ReleaseDC(parent, screen);
    HGDIOBJ old = SelectObject(dc, surface);
    DRAWITEMSTRUCT di{ODT_BUTTON, 1013, 0, ODA_DRAWENTIRE, state, b.Hwnd(), dc, RECT{0, 0, 40, 30}, 0};
    EXPECT_TRUE(DrawOwnerButton(&di));
    std::vector<COLORREF> px;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) px.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    return px;
  };
  auto attach = [&](COrleskButtonEx& b) {
    HWND h = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 40, 30, parent,
                             reinterpret_cast<HMENU>(uintptr_t(1013)), nullptr, nullptr);
    return h && b.Attach(h);
  };
  COrleskButtonEx own(app);
  ASSERT_TRUE(attach(own));
  ASSERT_EQ(own.SetBitmaps(LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kPrintBitmap)), kMask), 0);
  const std::vector<COLORREF> plain = picture(own, 0), disabled = picture(own, ODS_DISABLED);
  own.FreeImages();
  EXPECT_NE(plain, picture(own, 0));  // the picture is the bitmap's
  for (int round = 0; round < 2; ++round) {
    auto first = std::make_unique<COrleskButtonEx>(app);
    ASSERT_TRUE(attach(*first));
    ASSERT_EQ(first->SetBitmapsFromResources(GetModuleHandleW(nullptr), kPrintBitmap, kMask), 0);
    COrleskButtonEx second(app);
    ASSERT_TRUE(attach(second));
    ASSERT_EQ(second.SetBitmapsFromResources(GetModuleHandleW(nullptr), kPrintBitmap, kMask), 0);
    EXPECT_EQ(picture(*first, 0), plain);
    const HWND firstButton = first->Hwnd();
    first.reset();
    DestroyWindow(firstButton);
    EXPECT_EQ(picture(second, 0), plain);
    EXPECT_EQ(picture(second, ODS_DISABLED), disabled);
    // A missing first bitmap: 1 and no images; a missing second: one image.
    EXPECT_EQ(second.SetBitmapsFromResources(GetModuleHandleW(nullptr), 9999, kMask), 1);
    EXPECT_NE(picture(second, 0), plain);
    EXPECT_EQ(second.SetBitmapsFromResources(GetModuleHandleW(nullptr), kPrintBitmap, kMask, 9999, kMask), 0);
    EXPECT_EQ(picture(second, 0), plain);
  }
}

std::vector<WORD> gClicks;
LRESULT ClickParent(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) gClicks.push_back(LOWORD(wParam));
  return DefWindowProcW(h, msg, wParam, lParam);
}

TEST(ArrButtons, DoubleClickTwoPressesAndStyleStaysOwnerDrawn) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ClickParent;
  wc.lpszClassName = u"ZvButtonParent";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"ZvButtonParent", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND button = CreateWindowExW(0, u"Button", u"Print", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 40, 30, parent,
                                reinterpret_cast<HMENU>(uintptr_t(1013)), nullptr, nullptr);
  ArrangerContext app;
  {
    COrleskButtonEx b(app);
    ASSERT_TRUE(b.Attach(button));
    gClicks.clear();
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
      SendMessageW(button, msg, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(gClicks, (std::vector<WORD>{1013, 1013}));
    // The default push button style: remembered, the button stays owner-drawn.
    SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_TRUE(b.IsDefault());
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, LONG_PTR(BS_OWNERDRAW));
    SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_FALSE(b.IsDefault());
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, LONG_PTR(BS_OWNERDRAW));
  }
  // The plain button shows its text on a right double-click with Shift, in
  // the id display mode only.
  app.idDisplay = true;
  {
    COrleskButton plain(app);
    ASSERT_TRUE(plain.Attach(button));
    TakeWindowEvents();
    SendMessageW(button, WM_RBUTTONDBLCLK, 0, 0);
    SendMessageW(button, WM_RBUTTONDBLCLK, kMkShift, 0);
    const auto events = TakeWindowEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].owner, parent);
    EXPECT_EQ(U16ToMb(events[0].text), "Print");
  }
  DestroyWindow(parent);
  UnregisterClassW(u"ZvButtonParent", nullptr);
}

TEST(ArrComboBox, LookupsByItemData) {
  HWND parent = CreateTestWindow(nullptr, 100, 100, 0);
  HWND h = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 80, 150, parent,
                           reinterpret_cast<HMENU>(uintptr_t(32784)), nullptr, nullptr);
  COrleskComboBox c(h);
  EXPECT_EQ(c.GetSelectedData(), -1);  // empty
  c.SelectByData(9);
  EXPECT_EQ(c.GetSelectedData(), -1);
  for (auto [text, data] : {std::pair{u"A4", 9}, {u"A3", 8}, {u"B4", 12}, {u"A4 again", 9}}) c.AddEntry(text, data);
  c.SelectByData(9);
  EXPECT_EQ(SendMessageW(h, CB_GETCURSEL, 0, 0), 0);  // the first with that data
  EXPECT_EQ(c.GetSelectedData(), 9);
  c.SelectByData(12);
  EXPECT_EQ(c.GetSelectedData(), 12);
  // A value no entry has clears the selection.
  c.SelectByData(13);
  EXPECT_EQ(SendMessageW(h, CB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(c.GetSelectedData(), -1);
  DestroyWindow(parent);
}

}  // namespace
}  // namespace zv::arr::test
