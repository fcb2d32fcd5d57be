#include "arrange/app/main_frame.h"

#include <algorithm>

#include "arrange/app/tooltip_text.h"
#include "arrange/engine/drv_ui_dll.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/statusbar.h"

namespace zv::arr {

namespace {

constexpr char16_t kFrameClass[] = u"ZvArrangerFrame";
constexpr UINT kStatusBar = 59393;
constexpr DWORD kAddToTitle = 0x00008000;

bool RegisterFrameClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CMainFrame::FrameProcForClass;
    wc.lpszClassName = kFrameClass;
    return RegisterClassW(&wc) != 0;
  }();
  return registered;
}

std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

}  // namespace

bool SetMenuItemText(HMENU menu, int position, UINT textId, const CDrvUIDll* ui) {
  std::u16string text = ui ? ui->GetString(textId) : std::u16string();
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.fType = MFT_STRING;
  info.dwTypeData = text.data();
  return SetMenuItemInfoW(menu, UINT(position), TRUE, &info) != FALSE;
}

void LoadMenuTexts(HMENU menu, const CDrvUIDll* ui) {
  HMENU file = menu ? GetSubMenu(menu, 0) : nullptr;
  HMENU help = menu ? GetSubMenu(menu, 1) : nullptr;
  if (!file || !help) return;
  SetMenuItemText(menu, 0, 10071, ui);
  SetMenuItemText(menu, 1, 10077, ui);
  for (int i = 0; i < 5; ++i) SetMenuItemText(file, i, UINT(10072 + i), ui);
  SetMenuItemText(help, 0, 10078, ui);
  SetMenuItemText(help, 1, 10079, ui);
}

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
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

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
    hwnd_ = nullptr;
    return false;
  }
  return true;
}

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      const std::u16string name = MbToU16(storeName_);
      if (!SetPropW(hwnd_, name.c_str(), reinterpret_cast<HANDLE>(1))) return -1;
      statusBar_ = CreateWindowExW(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0,
                                   hwnd_, reinterpret_cast<HMENU>(uintptr_t(kStatusBar)), nullptr, nullptr);
      if (!statusBar_) return -1;
      uiFlags_ = 0x7FF;
      UpdateTitle();
      return 0;
    }
    case WM_SIZE:
      if (statusBar_) SendMessageW(statusBar_, WM_SIZE, wParam, lParam);
      return 0;
    case WM_SETMESSAGESTRING:
      return OnSetMessageString(wParam, lParam);
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      if (!IsToolTipTextRequest(nm)) break;
      if (app_.idDisplay)
        FillToolTipIds(nm, GetDlgItem(hwnd_, int(kToolbarId)), 101);
      else
        FillToolTipText(app_.ui, nm);
      if (nm->hwndFrom)
        SetWindowPos(nm->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      if (OnClose()) DestroyWindow(hwnd_);
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT CMainFrame::OnSetMessageString(WPARAM id, LPARAM text) {
  // The stored status text stands, whatever command prompt is asked for.
  if (text) status_ = reinterpret_cast<LPCWSTR>(text);
  if (statusBar_) SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(status_.c_str()));
  const UINT previous = lastMessage_;
  lastMessage_ = UINT(id);
  return LRESULT(previous);
}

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
  if (hwnd_) SendMessageW(hwnd_, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  else status_ = text;
}

void CMainFrame::UpdateTitle() {
  if (!hwnd_ || !app_.ui) return;
  const std::u16string title = app_.ui->GetString(10000);
  std::u16string now(size_t(std::max(0, GetWindowTextLengthW(hwnd_))) + 1, u'\0');
  now.resize(size_t(std::max(0, GetWindowTextW(hwnd_, now.data(), int(now.size())))));
  if (Lower(now) != Lower(title)) SetWindowTextW(hwnd_, title.c_str());
}

bool CMainFrame::OnClose() {
  if (closeQuery_ && !closeQuery_(closeContext_)) return false;
  if (running_) *running_ = false;
  const std::u16string name = MbToU16(storeName_);
  RemovePropW(hwnd_, name.c_str());
  return true;
}

}  // namespace zv::arr
