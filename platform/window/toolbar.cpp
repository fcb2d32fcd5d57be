/*
 * Implements a toolbar window: a window procedure that answers the toolbar messages from a
 * per-window Bar record, and a loader that fills a toolbar from a resource. Positions are not
 * stored; Layout recomputes them from the items whenever a hit test, a rectangle query or a
 * snapshot needs them. A left click on an enabled button becomes WM_COMMAND to the parent, and
 * hovering asks the parent for the tip text and shows it in the tooltip control. One lock guards
 * the records, and the procedure releases it before calling into other windows, since those calls
 * can come back to it.
 */
#include "platform/window/toolbar.h"

#include <algorithm>
#include <cstring>

#include "platform/base/endian.h"
#include "platform/module/resource.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/ctlstate.h"
#include "platform/window/model.h"
#include "platform/window/statusbar.h"

namespace zv::win {
namespace {

constexpr UINT BN_CLICKED_CODE = 0;

struct Item {
  TBBUTTON b{};
  int width = 0;  // a separator's width (0: the default)
};

struct Bar {
  std::vector<Item> items;
  int buttonW = 23, buttonH = 22;
  DWORD exStyle = 0;
  int pressed = -1;  // the item the left button went down on
  HWND tips = nullptr;  // the tooltip control (TBSTYLE_TOOLTIPS), made on first use
  HWND own = nullptr;    // the one the bar made, destroyed with it
  bool unicode = true;   // the text requests are TTN_NEEDTEXTW (else TTN_NEEDTEXTA)
  int hot = -1;          // the button whose tip is shown
};

using BarStates = ControlStates<Bar>;

// A separator uses its explicit width, then a positive iBitmap, then the default: width 0 and
// iBitmap 12 give 12. Buttons share the bar's width.
int ItemWidth(const Bar& b, const Item& i) {
  if (i.b.fsStyle & TBSTYLE_SEP) return i.width > 0 ? i.width : i.b.iBitmap > 0 ? i.b.iBitmap : kToolbarSeparator;
  return b.buttonW;
}

// The rectangles of the items (empty for hidden ones).
std::vector<RECT> Layout(const Bar& b) {
  // One entry is kept per item, hidden ones included, so that a position in this vector is also an
  // index into b.items.
  std::vector<RECT> out;
  LONG x = kToolbarIndent;
  for (const Item& i : b.items) {
    if (i.b.fsState & TBSTATE_HIDDEN) {
      out.push_back(RECT{});
      continue;
    }
    const LONG w = ItemWidth(b, i);
    out.push_back(RECT{x, kToolbarTop, x + w, kToolbarTop + b.buttonH});
    x += w;
  }
  return out;
}

int Index(const Bar& b, int command) {
  for (size_t i = 0; i < b.items.size(); ++i)
    if (b.items[i].b.idCommand == command) return int(i);
  return -1;
}

// Returns separators as well as buttons, so callers check the style. Right and bottom edges are
// exclusive: a point on a shared edge belongs to the item on the right, and the empty rectangles
// of hidden items never match.
int HitItem(const Bar& b, POINT pt) {
  const std::vector<RECT> rects = Layout(b);
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (r.right > r.left && pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return int(i);
  }
  return -1;
}

// The text a parent's answer to a text request names: the pointer's text
// (not the record's buffer, no resource id, no callback) or the buffer.
template <typename Info, typename Char>
std::u16string AnsweredText(const Info& info, const Char* buffer, size_t size) {
  // Values up to 0xFFFF are resource ids and -1 is the callback marker, so neither may be read as
  // a pointer. A null pointer means the buffer, which the parent may have filled without setting
  // lpszText.
  const uintptr_t p = reinterpret_cast<uintptr_t>(info.lpszText);
  const Char* text = buffer;
  if (p > 0xFFFF && p != uintptr_t(-1) && info.lpszText != buffer) text = info.lpszText;
  else if (p != 0 && info.lpszText != buffer) return {};
  // The buffer may be full with no terminator, so its size bounds the scan; a text elsewhere is
  // cut at 4096 characters.
  size_t n = 0;
  if (text == buffer)
    while (n < size && buffer[n]) ++n;
  else
    while (text[n] && n < 4096) ++n;
  if constexpr (sizeof(Char) == 1)
    return MbToU16(std::string(text, n));
  else
    return std::u16string(text, n);
}

// Asks the bar's parent for a button's tip (TTN_NEEDTEXTW or TTN_NEEDTEXTA,
// from the tooltip control, with the command as the id) and shows it.
void ShowTip(HWND bar, HWND tips, int command, bool unicode) {
  // SendMessageW returns once the parent has answered, so a local record serves for the exchange.
  // It starts zeroed, so a parent that fills in nothing leaves an empty tip. The caller must not
  // hold the state lock, as the parent may send messages back to the bar.
  HWND parent = GetParent(bar);
  std::u16string text;
  if (parent && unicode) {
    NMTTDISPINFOW info{};
    info.hdr = NMHDR{tips, UINT_PTR(command), TTN_NEEDTEXTW};
    SendMessageW(parent, WM_NOTIFY, WPARAM(command), reinterpret_cast<LPARAM>(&info));
    text = AnsweredText(info, info.szText, std::size(info.szText));
  } else if (parent) {
    NMTTDISPINFOA info{};
    info.hdr = NMHDR{tips, UINT_PTR(command), TTN_NEEDTEXTA};
    SendMessageW(parent, WM_NOTIFY, WPARAM(command), reinterpret_cast<LPARAM>(&info));
    text = AnsweredText(info, info.szText, std::size(info.szText));
  }
  if (auto c = CtlOf(tips)) c->shown = text;
}

void HideTip(HWND tips) {
  if (auto c = tips ? CtlOf(tips) : nullptr) c->shown.clear();
}

}  // namespace

std::vector<ToolbarItem> ToolbarItems(HWND toolbar) {
  std::lock_guard g(BarStates::Table().Lock());
  const Bar& b = BarStates::Table().Of(toolbar);
  const std::vector<RECT> rects = Layout(b);
  std::vector<ToolbarItem> out;
  for (size_t i = 0; i < b.items.size(); ++i)
    if (!(b.items[i].b.fsState & TBSTATE_HIDDEN)) out.push_back(ToolbarItem{b.items[i].b, rects[i]});
  return out;
}

LRESULT ToolbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    BarStates::Table().Drop(h);
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  // Held through the switch; a branch that calls out unlocks first and copies what it still needs
  // from b beforehand.
  std::unique_lock g(BarStates::Table().Lock());
  Bar& b = BarStates::Table().Of(h);
  const int height = b.buttonH + 2 * kToolbarTop;
  // The tooltip control: the one set, else (at creation) one made when the
  // bar has TBSTYLE_TOOLTIPS.
  auto tips = [&]() -> HWND {
    // Call this with the lock held: it drops the lock around the window calls and takes it again
    // before returning. What was read from b before the call may be out of date afterwards.
    HWND current = b.tips;
    const bool made = b.own != nullptr;
    g.unlock();
    if (current && !IsWindow(current)) current = nullptr;
    HWND own = nullptr;
    if (msg == WM_CREATE && !current && !made && (GetWindowLongPtrW(h, GWL_STYLE) & TBSTYLE_TOOLTIPS))
      own = CreateWindowExW(0, u"tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr,
                            nullptr, nullptr);
    g.lock();
    // Looked up afresh, because the table may have changed while it was unlocked.
    Bar& again = BarStates::Table().Of(h);
    again.tips = own ? own : current;
    if (own) again.own = own;
    return again.tips;
  };
  switch (msg) {
    case WM_DESTROY: {
      HWND own = b.own;
      // Both handles are cleared before unlocking, so messages arriving during DestroyWindow no
      // longer find them. A control the bar did not make is only forgotten, not destroyed.
      b.tips = b.own = nullptr;
      g.unlock();
      if (own) DestroyWindow(own);
      return 0;
    }
    case TB_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(tips());
    case TB_SETTOOLTIPS:
      b.tips = reinterpret_cast<HWND>(wParam);
      // Forgets the hovered button, so the next move over it asks for the tip again in the new
      // control.
      b.hot = -1;
      return 0;
    case CCM_SETUNICODEFORMAT: {
      const bool old = b.unicode;
      b.unicode = wParam != 0;
      return old;
    }
    case CCM_GETUNICODEFORMAT:
      return b.unicode;
    case WM_MOUSEMOVE: {
      // The halves are signed: a low word of 0xFFFF is x = -1, not 65535.
      const int at = HitItem(b, POINT{LONG(int16_t(LOWORD(lParam))), LONG(int16_t(HIWORD(lParam)))});
      const bool button = at >= 0 && !(b.items[size_t(at)].b.fsStyle & TBSTYLE_SEP);
      // Further moves within one button, or off the buttons once hot is -1, stop here, so the
      // parent is not asked again on each move.
      if ((button ? at : -1) == b.hot) return 0;
      b.hot = button ? at : -1;
      const int command = button ? b.items[size_t(at)].b.idCommand : 0;
      const bool unicode = b.unicode;
      HWND t = tips();
      g.unlock();
      if (!t) return 0;
      if (button)
        ShowTip(h, t, command, unicode);
      else
        HideTip(t);
      return 0;
    }
    case WM_CREATE:
      // The tooltip control comes with the bar made with TBSTYLE_TOOLTIPS,
      // and stays when a later TB_SETSTYLE leaves the style out.
      tips();
      g.unlock();
      AlignBarToParent(h, height);
      return 0;
    case WM_SIZE:
    case TB_AUTOSIZE:
      g.unlock();
      AlignBarToParent(h, height);
      return 0;
    case TB_BUTTONSTRUCTSIZE:
      return 0;
    case TB_ADDBUTTONSW: {
      if (!lParam) return FALSE;
      const auto* add = reinterpret_cast<const TBBUTTON*>(lParam);
      for (WPARAM i = 0; i < wParam; ++i) b.items.push_back(Item{add[i], 0});
      return TRUE;
    }
    case TB_DELETEBUTTON:
      if (wParam >= b.items.size()) return FALSE;
      b.items.erase(b.items.begin() + ptrdiff_t(wParam));
      return TRUE;
    case TB_BUTTONCOUNT:
      return LRESULT(b.items.size());
    case TB_GETBUTTON:
      if (wParam >= b.items.size() || !lParam) return FALSE;
      *reinterpret_cast<TBBUTTON*>(lParam) = b.items[wParam].b;
      return TRUE;
    case TB_COMMANDTOINDEX:
      return Index(b, int(wParam));
    case TB_ENABLEBUTTON:
    case TB_HIDEBUTTON:
    case TB_CHECKBUTTON: {
      const int i = Index(b, int(wParam));
      if (i < 0) return FALSE;
      const BYTE bit = msg == TB_ENABLEBUTTON ? TBSTATE_ENABLED : msg == TB_HIDEBUTTON ? TBSTATE_HIDDEN : TBSTATE_CHECKED;
      BYTE& s = b.items[size_t(i)].b.fsState;
      // Changes one bit and keeps the rest: clearing the check on an enabled, checked button
      // leaves it enabled.
      s = LOWORD(lParam) ? BYTE(s | bit) : BYTE(s & ~bit);
      return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONHIDDEN: {
      const int i = Index(b, int(wParam));
      if (i < 0) return FALSE;
      const BYTE bit = msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_HIDDEN;
      return (b.items[size_t(i)].b.fsState & bit) ? TRUE : FALSE;
    }
    case TB_GETSTATE: {
      const int i = Index(b, int(wParam));
      return i < 0 ? -1 : LRESULT(b.items[size_t(i)].b.fsState);
    }
    case TB_SETSTATE: {
      const int i = Index(b, int(wParam));
      if (i < 0) return FALSE;
      b.items[size_t(i)].b.fsState = BYTE(LOWORD(lParam));
      return TRUE;
    }
    case TB_SETBUTTONINFOW:
    case TB_GETBUTTONINFOW: {
      auto* info = reinterpret_cast<TBBUTTONINFOW*>(lParam);
      if (!info) return msg == TB_SETBUTTONINFOW ? FALSE : -1;
      // With TBIF_BYINDEX wParam is a position and is range-checked; otherwise it is a command id.
      // A failed get gives -1, because index 0 is a success.
      const int i = (info->dwMask & TBIF_BYINDEX) ? (wParam < b.items.size() ? int(wParam) : -1) : Index(b, int(wParam));
      if (i < 0) return msg == TB_SETBUTTONINFOW ? FALSE : -1;
      Item& it = b.items[size_t(i)];
      if (msg == TB_SETBUTTONINFOW) {
        if (info->dwMask & TBIF_COMMAND) it.b.idCommand = info->idCommand;
        if (info->dwMask & TBIF_IMAGE) it.b.iBitmap = info->iImage;
        if (info->dwMask & TBIF_STATE) it.b.fsState = info->fsState;
        if (info->dwMask & TBIF_STYLE) it.b.fsStyle = info->fsStyle;
        if (info->dwMask & TBIF_LPARAM) it.b.dwData = info->lParam;
        if (info->dwMask & TBIF_SIZE) it.width = info->cx;
        return TRUE;
      }
      if (info->dwMask & TBIF_COMMAND) info->idCommand = it.b.idCommand;
      if (info->dwMask & TBIF_IMAGE) info->iImage = it.b.iBitmap;
      if (info->dwMask & TBIF_STATE) info->fsState = it.b.fsState;
      if (info->dwMask & TBIF_STYLE) info->fsStyle = it.b.fsStyle;
      if (info->dwMask & TBIF_LPARAM) info->lParam = it.b.dwData;
      // Reports the width used in the layout rather than the stored one, so a separator with width
      // 0 gives its effective width.
      if (info->dwMask & TBIF_SIZE) info->cx = WORD(ItemWidth(b, it));
      return i;
    }
    case TB_GETITEMRECT: {
      if (wParam >= b.items.size() || !lParam) return FALSE;
      const RECT r = Layout(b)[wParam];
      if (r.right <= r.left) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = r;
      return TRUE;
    }
    case TB_SETBUTTONSIZE:
      if (LOWORD(lParam)) b.buttonW = LOWORD(lParam);
      if (HIWORD(lParam)) b.buttonH = HIWORD(lParam);
      {
        // height was computed before this change, so the new one is worked out from buttonH.
        const int now = b.buttonH + 2 * kToolbarTop;
        g.unlock();
        AlignBarToParent(h, now);
      }
      return TRUE;
    case TB_GETBUTTONSIZE:
      return MAKELPARAM(WORD(b.buttonW), WORD(b.buttonH));
    case TB_SETBITMAPSIZE:
      return TRUE;
    case TB_SETSTYLE: {
      g.unlock();
      const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
      // Only the low 16 bits, the control's own styles, are replaced; the window styles above them
      // are kept.
      SetWindowLongPtrW(h, GWL_STYLE, (style & ~LONG_PTR(0xFFFF)) | LONG_PTR(lParam & 0xFFFF));
      return 0;
    }
    case TB_GETSTYLE:
      g.unlock();
      return GetWindowLongPtrW(h, GWL_STYLE) & 0xFFFF;
    case TB_SETEXTENDEDSTYLE: {
      const DWORD old = b.exStyle;
      // wParam masks the bits to change, and 0 replaces them all: old 5, mask 3 and value 2 give
      // 6.
      b.exStyle = wParam ? ((b.exStyle & ~DWORD(wParam)) | (DWORD(lParam) & DWORD(wParam))) : DWORD(lParam);
      return LRESULT(old);
    }
    case TB_GETEXTENDEDSTYLE:
      return LRESULT(b.exStyle);
    case WM_LBUTTONDOWN:
      b.pressed = HitItem(b, POINT{LONG(int16_t(LOWORD(lParam))), LONG(int16_t(HIWORD(lParam)))});
      return 0;
    case WM_LBUTTONUP: {
      const int at = HitItem(b, POINT{LONG(int16_t(LOWORD(lParam))), LONG(int16_t(HIWORD(lParam)))});
      const int pressed = b.pressed;
      b.pressed = -1;
      // A click needs press and release on the same item; the test for at < 0 keeps two misses (-1
      // and -1) from matching.
      if (at < 0 || at != pressed) return 0;
      const TBBUTTON button = b.items[size_t(at)].b;
      g.unlock();
      if ((button.fsStyle & TBSTYLE_SEP) || !(button.fsState & TBSTATE_ENABLED)) return 0;
      if (HWND parent = GetParent(h))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(WORD(button.idCommand), WORD(BN_CLICKED_CODE)),
                     reinterpret_cast<LPARAM>(h));
      return 0;
    }
  }
  g.unlock();
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zv::win

BOOL zv::LoadToolBarResource(HWND toolbar, HMODULE module, UINT id) {
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(241));
  if (!res) return FALSE;
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
  const DWORD size = SizeofResource(module, res);
  if (!p || size < 8) return FALSE;
  const uint16_t version = le::get16(p, 0), w = le::get16(p, 2), h = le::get16(p, 4), n = le::get16(p, 6);
  // The ids take 2 bytes each after the 8-byte header, so 3 of them require 14 bytes; the check
  // keeps the loop inside the resource.
  if (version != 1 || w == 0 || h == 0 || size < 8u + 2u * n) return FALSE;
  std::vector<TBBUTTON> buttons;
  int image = 0;
  for (uint16_t i = 0; i < n; ++i) {
    TBBUTTON b{};
    b.idCommand = le::get16(p, 8 + 2 * size_t(i));
    // Id 0 is a separator and uses up no image: ids 100, 0, 101 give image 0, a separator, image
    // 1.
    if (b.idCommand == 0) {
      b.fsStyle = TBSTYLE_SEP;
    } else {
      b.iBitmap = image++;
      b.fsState = TBSTATE_ENABLED;
    }
    buttons.push_back(b);
  }
  SendMessageW(toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(w, h));
  // A 16 by 15 image gives a 23 by 22 button, the size a new Bar starts with.
  SendMessageW(toolbar, TB_SETBUTTONSIZE, 0, MAKELPARAM(WORD(w + 7), WORD(h + 7)));
  return SendMessageW(toolbar, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())) ? TRUE
                                                                                                           : FALSE;
}
