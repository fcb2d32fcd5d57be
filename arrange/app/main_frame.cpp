/*
 * Builds and runs the arranger's main window: a menu bar painted by hand, a status bar, and a
 * toolbar at the bottom that holds three combo boxes. Create makes the window, and its WM_CREATE
 * handler builds the parts in an order they depend on, since the combo boxes need the toolbar's
 * loaded buttons for their places. Messages arrive through a static procedure that finds the
 * object in the window's user data. Commands go first to a callback, and closing first asks
 * another. RecalcLayout divides the client area, leaving the view what the bars do not take.
 */
#include "arrange/app/main_frame.h"

#include <algorithm>

#include "arrange/app/combo_box.h"
#include "arrange/app/control_font.h"
#include "arrange/app/tooltip_text.h"
#include "arrange/engine/drv_ui_dll.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/text.h"
#include "platform/window/statusbar.h"
#include "platform/window/toolbar.h"

namespace zv::arr {

namespace {

constexpr char16_t kFrameClass[] = u"ZvArrangerFrame";
constexpr UINT kComboIds[3] = {32782, 32783, 32784};
// The toolbar's own procedure, kept on it while the frame's is in front.
constexpr char16_t kToolbarBaseProc[] = u"ZvToolbarBaseProc";
// The layout view's items of the toolbar (hidden with the combo boxes).
constexpr UINT kLayoutItems[] = {32782, 32783, 32807, 32784, 32780, 32781, 32785, 32786, 32787, 32788, 32808};
// The bar styles of the toolbar as the frame gives them (flat, list) and
// the style value it sets after the extended style; the frame places its
// bars itself, so neither aligns itself to the frame.
constexpr DWORD kToolbarStyle = TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS;
constexpr DWORD kToolbarSetStyle = 0x50;
constexpr DWORD kPlacedByFrame = CCS_NORESIZE | CCS_NOPARENTALIGN;
constexpr int kComboDrop = 150;
constexpr UINT kExitCommand = 57665;
constexpr DWORD kAddToTitle = 0x00008000;

// The static local registers the class on the first call only; later calls return that first
// result, even when it was a failure.
bool RegisterFrameClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CMainFrame::FrameProcForClass;
    wc.lpszClassName = kFrameClass;
    return RegisterClassW(&wc) != 0;
  }();
  return registered;
}

// Folds the ASCII letters only; other characters must match exactly when UpdateTitle compares
// titles.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

}  // namespace

// The item is found by position, not by command id. Without a UI library its text becomes empty.
// The menu call gets a pointer into the local string, which lives until the call has returned.
bool SetMenuItemText(HMENU menu, int position, UINT textId, const CDrvUIDll* ui) {
  std::u16string text = ui ? ui->GetString(textId) : std::u16string();
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.fType = MFT_STRING;
  info.dwTypeData = text.data();
  return SetMenuItemInfoW(menu, UINT(position), TRUE, &info) != FALSE;
}

// Sets the texts only when both submenus exist; otherwise the menu keeps those of its resource.
void LoadMenuTexts(HMENU menu, const CDrvUIDll* ui) {
  HMENU file = menu ? GetSubMenu(menu, 0) : nullptr;
  HMENU help = menu ? GetSubMenu(menu, 1) : nullptr;
  if (!file || !help) return;
  SetMenuItemText(menu, 0, 10071, ui);
  SetMenuItemText(menu, 1, 10077, ui);
  // Items 0 to 4 take texts 10072 to 10076; 10077, the next one, is the second top-level title set
  // above.
  for (int i = 0; i < 5; ++i) SetMenuItemText(file, i, UINT(10072 + i), ui);
  SetMenuItemText(help, 0, 10078, ui);
  SetMenuItemText(help, 1, 10079, ui);
}

// A desktop below 820 wide or below 700 high gives a frame that can be resized and maximized; any
// other gives a fixed one. So 1024x600 is sizable because of its height, while exactly 820x700 is
// fixed.
DWORD CMainFrame::FrameStyle(SIZE desktop) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | kMinimizeBox | kSizingBorder | kMaximizeBox;
  style &= ~kAddToTitle;
  if (desktop.cx < 820 || desktop.cy < 700)
    style |= kSizingBorder | kMaximizeBox;
  else
    style &= ~(kSizingBorder | kMaximizeBox);
  return style | WS_BORDER;
}

CMainFrame::~CMainFrame() {
  if (hwnd_ && IsWindow(hwnd_)) {
    // The user data is cleared first, so the messages sent during destruction go to DefWindowProcW
    // and not into an object that is being destroyed. The IsWindow test covers a frame that
    // WM_CLOSE has already destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // The fonts go after the window, because the combo boxes use them until they are destroyed with
  // it.
  for (HFONT& f : fonts_)
    if (f) DeleteObject(f);
  if (menu_) DestroyMenu(menu_);
}

// WM_NCCREATE brings the object pointer that Create passed as the last argument. It is stored
// together with hwnd_ before the message is handed on, since OnMessage works on hwnd_ from
// WM_CREATE onward. Messages that come earlier find no object and get the default handling.
LRESULT CMainFrame::FrameProcForClass(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<CMainFrame*>(cs->lpCreateParams)->hwnd_ = h;
  }
  auto* self = reinterpret_cast<CMainFrame*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  return self ? self->OnMessage(msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

bool CMainFrame::Create() {
  if (hwnd_ || !RegisterFrameClass()) return false;
  const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HWND h = CreateSharedWindowExW(0, kFrameClass, u"", FrameStyle(screen), 0, 0, std::min<LONG>(screen.cx, 820),
                                 std::min<LONG>(screen.cy, 700), nullptr, nullptr, this);
  if (!h) {
    // WM_NCCREATE may have stored a handle before creation failed; clearing it lets Create be
    // called again.
    hwnd_ = nullptr;
    return false;
  }
  return true;
}

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      const std::u16string name = MbToU16(storeName_);
      // The property marks this window under the store's name; OnClose removes it under the same
      // name. A return of -1 here or below makes the creation fail.
      if (!SetPropW(hwnd_, name.c_str(), reinterpret_cast<HANDLE>(1))) return -1;
      // The document template's menu; its texts from the UI library.
      menu_ = LoadMenuW(nullptr, MAKEINTRESOURCEW(kFrameMenu));
      if (menu_) SetMenu(hwnd_, menu_);
      LoadMenuTexts(menu_, app_.ui);
      statusBar_ = CreateWindowExW(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0,
                                   hwnd_, reinterpret_cast<HMENU>(uintptr_t(kStatusBarId)), nullptr, nullptr);
      if (!statusBar_ || !CreateToolBar()) return -1;
      for (int i = 0; i < 3; ++i)
        if (!CreateCombo(i)) return -1;
      uiFlags_ = 0x7FF;
      UpdateTitle();
      RecalcLayout();
      return 0;
    }
    case WM_SIZE:
      RecalcLayout();
      return 0;
    case WM_PAINT:
      PaintMenuBar();
      return 0;
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      // The callback sees each command first, and a true result ends the handling, so it can also
      // take over the exit command. Exit posts WM_CLOSE so that it passes through the same OnClose
      // question as any other close.
      if (command_ && command_(commandContext_, id, HIWORD(wParam))) return 0;
      if (id == kExitCommand) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
      return 0;
    }
    case WM_SETMESSAGESTRING:
      return OnSetMessageString(wParam, lParam);
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      if (!IsToolTipTextRequest(nm)) break;
      // With idDisplay set, the tips are filled from the toolbar's ids instead of the UI library's
      // texts.
      if (app_.idDisplay)
        FillToolTipIds(nm, GetDlgItem(hwnd_, int(kToolbarId)), 101);
      else
        FillToolTipText(app_.ui, nm);
      // Raises the tip's window above the others without moving, sizing or activating it.
      if (nm->hwndFrom)
        SetWindowPos(nm->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // When OnClose refuses, the message is still treated as handled; passing it to
      // DefWindowProcW would destroy the window.
      if (OnClose()) DestroyWindow(hwnd_);
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// The combo boxes are children of the toolbar, so their WM_COMMAND notifications arrive here and
// are sent on to the frame. A control's notification has its window in lParam; a WM_COMMAND
// without one goes to the toolbar's own procedure.
LRESULT CMainFrame::ToolbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto base = reinterpret_cast<WNDPROC>(GetPropW(h, kToolbarBaseProc));
  if (msg == WM_COMMAND && lParam) {
    if (HWND frame = GetParent(h)) return SendMessageW(frame, msg, wParam, lParam);
  }
  // The property goes with the window's last message; base was read above, so that message still
  // reaches the toolbar's procedure.
  if (msg == WM_NCDESTROY) RemovePropW(h, kToolbarBaseProc);
  return base ? CallWindowProcW(base, h, msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

bool CMainFrame::CreateToolBar() {
  toolbar_ = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE | kToolbarStyle | kPlacedByFrame, 0, 0,
                             0, 0, hwnd_, reinterpret_cast<HMENU>(uintptr_t(kToolbarId)), nullptr, nullptr);
  if (!toolbar_ || !LoadToolBarResource(toolbar_, nullptr, kFrameToolbar)) return false;
  // The old procedure is stored before the new one is set, so ToolbarProc can find it from its
  // first message.
  SetPropW(toolbar_, kToolbarBaseProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(toolbar_, GWLP_WNDPROC)));
  SetWindowLongPtrW(toolbar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMainFrame::ToolbarProc));
  // The gaps around the combo boxes.
  for (UINT id : {32785u, 32786u, 32788u, 32808u}) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STYLE;
    info.fsStyle = TBSTYLE_SEP;
    SendMessageW(toolbar_, TB_SETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
  }
  SendMessageW(toolbar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
  // TB_SETSTYLE takes a full set of bar styles, so the placement bits are passed again; without
  // them the toolbar could align itself to the frame.
  SendMessageW(toolbar_, TB_SETSTYLE, 0, kToolbarSetStyle | kPlacedByFrame);
  return true;
}

// Turns the button into a separator as wide as the combo box, then reads its rectangle and puts
// the combo box there. The width must be set before the rectangle is read. Both use toolbar
// coordinates, as the combo box is the toolbar's child.
bool CMainFrame::CreateCombo(int i) {
  const UINT id = kComboIds[i];
  ControlFont font;
  if (app_.ui) font = GetControlFont(*app_.ui, id);
  // The combo box takes the place of its button: a separator of its width.
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_STYLE | TBIF_SIZE;
  info.fsStyle = TBSTYLE_SEP;
  // The button's width field is a WORD: a width of -5 becomes 0 and 70000 becomes 65535 instead of
  // wrapping round.
  info.cx = WORD(std::clamp(font.width, 0, 0xFFFF));
  SendMessageW(toolbar_, TB_SETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
  const LRESULT index = SendMessageW(toolbar_, TB_COMMANDTOINDEX, id, 0);
  RECT r{};
  if (index < 0 || !SendMessageW(toolbar_, TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r))) return false;
  // For a drop-down list the height given here includes the opened list, hence kComboDrop rather
  // than a height that fits the toolbar.
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                               r.left, 1, r.right - r.left, kComboDrop, toolbar_,
                               reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  if (!combo) return false;
  combos_[size_t(i)] = combo;
  HDC dc = GetDC(combo);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(combo, dc);
  const std::u16string face = ControlFontFace(font);
  fonts_[size_t(i)] = CreateFontW(ControlFontHeight(font.points, dpi), 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                                  0, face.c_str());
  // WM_SETFONT does not hand over the font; fonts_ keeps it for the destructor to delete.
  if (fonts_[size_t(i)]) SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[size_t(i)]), FALSE);
  COrleskComboBox box(combo);
  auto text = [&](UINT textId) { return app_.ui ? app_.ui->GetString(textId) : std::u16string(); };
  if (i == 0) {
    // The data values, not the positions or text ids, identify the entries: text 10034 carries 2
    // and 10033 carries 3.
    const std::pair<UINT, int> duplex[] = {{10031, 0}, {10032, 1}, {10034, 2}, {10033, 3}};
    for (const auto& [t, data] : duplex) box.AddEntry(text(t), data);
  } else if (i == 1) {
    const std::pair<UINT, int> pages[] = {{10035, 1}, {10036, 2}, {10037, 4}};
    for (const auto& [t, data] : pages) box.AddEntry(text(t), data);
  } else {
    // Offers these codes in this order, and only those that supportedPaper lists with a non-empty
    // name, so the box may stay empty.
    for (uint32_t code : {9u, 8u, 12u, 13u}) {
      auto it = app_.supportedPaper.find(code);
      if (it != app_.supportedPaper.end() && !it->second.empty()) box.AddEntry(it->second, int(code));
    }
  }
  return true;
}

// The value is an entry's data, not its position in the list; i is 0 to 2, in the order of
// kComboIds.
void CMainFrame::SelectCombo(int i, int value) { COrleskComboBox(combos_[size_t(i)]).SelectByData(value); }

int CMainFrame::ComboData(int i) const { return COrleskComboBox(combos_[size_t(i)]).GetSelectedData(); }

// Despite the name, true hides the controls and false shows them. The combo boxes are windows of
// their own, so hiding their separators would leave them visible; they are switched separately.
void CMainFrame::ShowLayoutControls(bool hide) {
  if (!toolbar_) return;
  for (UINT id : kLayoutItems) SendMessageW(toolbar_, TB_HIDEBUTTON, id, MAKELPARAM(hide ? 1 : 0, 0));
  for (HWND c : combos_)
    if (c) ShowWindow(c, hide ? SW_HIDE : SW_SHOW);
}

// Without a view, the buttons handled here and the first combo box are disabled, but the other two
// combo boxes follow flags alone. With a view and flags 0x1200, button 32780 and the second combo
// box are enabled, while 32781 and the third combo box are not.
void CMainFrame::UpdateToolbarButtons(int flags, const ToolbarViewAnswers* view) {
  if (!toolbar_) return;
  auto enable = [&](UINT id, bool on) { SendMessageW(toolbar_, TB_ENABLEBUTTON, id, MAKELPARAM(on ? 1 : 0, 0)); };
  enable(32773, view && (flags & 0x1));
  enable(32774, view && view->blankPages);
  enable(32797, view && view->blankPages);
  for (UINT id = 32775; id <= 32778; ++id) enable(id, view && view->moves);
  enable(32779, view && view->mode >= 1 && view->mode <= 3);
  enable(32780, view && (flags & 0x200));
  enable(32781, view && (flags & 0x100));
  if (combos_[0]) EnableWindow(combos_[0], view && view->firstCombo);
  if (combos_[1]) EnableWindow(combos_[1], (flags & 0x1000) != 0);
  if (combos_[2]) EnableWindow(combos_[2], (flags & 0x4000) != 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
}

// Works from the bottom upward: the status bar takes its strip, the toolbar the one above it, and
// the view what remains below the menu bar. The view is looked up by id each time, so one created
// later gets its place at the next call.
void CMainFrame::RecalcLayout() {
  if (!hwnd_) return;
  RECT r{};
  GetClientRect(hwnd_, &r);
  const LONG top = menu_ ? kMenuBarHeight : 0;
  LONG bottom = r.bottom;
  if (statusBar_) {
    // WM_SIZE makes the status bar place itself at the frame's bottom edge.
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
    bottom -= kStatusBarHeight;
  }
  if (toolbar_) {
    const LONG height = HIWORD(SendMessageW(toolbar_, TB_GETBUTTONSIZE, 0, 0)) + 2 * kToolbarTop;
    bottom -= height;
    MoveWindow(toolbar_, 0, bottom, r.right, height, TRUE);
  }
  // The height never goes below zero: with top 20 and bottom 12 the view gets 0, not -8.
  if (HWND view = GetDlgItem(hwnd_, int(kViewId))) MoveWindow(view, 0, top, r.right, std::max(top, bottom) - top, TRUE);
}

// Adds to the form's height the same strips that RecalcLayout takes away, and limits the result to
// the screen. The layout is redone explicitly because a move that leaves the size unchanged brings
// no WM_SIZE.
void CMainFrame::FitToView(SIZE form) {
  if (!hwnd_) return;
  LONG height = form.cy + (menu_ ? kMenuBarHeight : 0) + (statusBar_ ? kStatusBarHeight : 0);
  if (toolbar_) height += HIWORD(SendMessageW(toolbar_, TB_GETBUTTONSIZE, 0, 0)) + 2 * kToolbarTop;
  const SIZE screen = ScreenSize();
  MoveWindow(hwnd_, 0, 0, std::min<LONG>(form.cx, screen.cx), std::min<LONG>(height, screen.cy), TRUE);
  RecalcLayout();
}

// The menu bar: the top-level items' texts, "&" marks left out.
void CMainFrame::PaintMenuBar() {
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  RECT r{};
  GetClientRect(hwnd_, &r);
  FillRect(dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
  if (menu_) {
    RECT bar{0, 0, r.right, kMenuBarHeight};
    FillRect(dc, &bar, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_MENU + 1)));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    LONG x = 6;
    for (int i = 0; i < GetMenuItemCount(menu_); ++i) {
      WCHAR buf[128] = {};
      GetMenuStringW(menu_, UINT(i), buf, 128, MF_BYPOSITION);
      RECT item{x, 0, r.right, kMenuBarHeight};
      // DT_CALCRECT only measures: it sets the item's right and bottom edges and draws nothing.
      // The bottom is then put back to the bar's height, so that the text is centred in the bar
      // and not in its own height.
      DrawTextW(dc, buf, -1, &item, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
      item.bottom = kMenuBarHeight;
      DrawTextW(dc, buf, -1, &item, DT_SINGLELINE | DT_VCENTER);
      x = item.right + 12;
    }
    SelectObject(dc, old);
  }
  ReleaseDC(hwnd_, dc);
}

LRESULT CMainFrame::OnSetMessageString(WPARAM id, LPARAM text) {
  // The stored status text stands, whatever command prompt is asked for.
  if (text) status_ = reinterpret_cast<LPCWSTR>(text);
  if (statusBar_) SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(status_.c_str()));
  const UINT previous = lastMessage_;
  lastMessage_ = UINT(id);
  return LRESULT(previous);
}

// A missing format or value gives "-". The format "%s: 100%%" with the value "A4" gives "A4:
// 100%"; a second "%s" stays as written.
void CMainFrame::SetStatusText(const char16_t* format, const char16_t* value) {
  std::u16string text = u"-";
  if (format && value) {
    // The format's first "%s" takes the value; "%%" is a percent sign.
    text.clear();
    bool used = false;
    for (const char16_t* p = format; *p; ++p) {
      if (p[0] == u'%' && p[1] == u'%') {
        text += u'%';
        ++p;
      } else if (p[0] == u'%' && p[1] == u's' && !used) {
        text += value;
        used = true;
        ++p;
      } else {
        text += *p;
      }
    }
  }
  // SendMessageW returns only after the text has been copied, so the local string is enough.
  // Before the window exists the text is just stored, for a later message without text to show.
  if (hwnd_) SendMessageW(hwnd_, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  else status_ = text;
}

void CMainFrame::UpdateTitle() {
  if (!hwnd_ || !app_.ui) return;
  const std::u16string title = app_.ui->GetString(10000);
  // One character more than the text length leaves room for the terminator; the resize below cuts
  // the buffer to what was read.
  std::u16string now(size_t(std::max(0, GetWindowTextLengthW(hwnd_))) + 1, u'\0');
  now.resize(size_t(std::max(0, GetWindowTextW(hwnd_, now.data(), int(now.size())))));
  // Sets the title only when it differs by more than ASCII case, so repeated calls do not keep
  // rewriting it.
  if (Lower(now) != Lower(title)) SetWindowTextW(hwnd_, title.c_str());
}

// The query may refuse, and then nothing has changed yet. Once it agrees, the running flag is
// cleared and the store-name property removed while the window still exists; WM_CLOSE destroys it
// afterwards.
bool CMainFrame::OnClose() {
  if (closeQuery_ && !closeQuery_(closeContext_)) return false;
  if (running_) *running_ = false;
  const std::u16string name = MbToU16(storeName_);
  RemovePropW(hwnd_, name.c_str());
  return true;
}

}  // namespace zv::arr
