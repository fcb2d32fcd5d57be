// The property sheet: page handles, the sheet's frame (a dialog made from a
// template written here), the tab strip, the page protocol.
#include "platform/window/propsheet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"

struct ZvPropSheetPage {
  // The caller's description as given (dwSize bytes), its pResource pointing
  // to the copy of the template below.
  std::unique_ptr<std::max_align_t[]> raw;
  // Desc()->pResource points into this vector, so it must not be resized once the page exists.
  std::vector<BYTE> tmpl;
  std::u16string title;
  // The storage is an array of max_align_t, so the copied bytes are suitably aligned to be used as
  // the structure.
  PROPSHEETPAGEW* Desc() const { return reinterpret_cast<PROPSHEETPAGEW*>(raw.get()); }
};

namespace {

constexpr WCHAR kTabsClass[] = u"ZvSheetTabs";
constexpr WCHAR kSheetProp[] = u"ZvPropertySheet";

// One running sheet. It lives on the stack of PropertySheetW while the modal dialog runs, and the
// windows reach it through the kSheetProp property.
struct Sheet {
  HWND hwnd = nullptr;
  std::vector<HPROPSHEETPAGE> pages;
  std::vector<HWND> windows;  // per page, null until its first activation
  int current = -1;
  // Page windows that sent PSM_CHANGED. While it is empty, a press of the Apply button does
  // nothing.
  std::set<HWND> changed;
  // Set when all pages with a window have accepted an apply and not cleared again, so Cancel after
  // a successful Apply still makes PropertySheetW return 1.
  bool saved = false;
  bool failed = false;
  bool closed = false;  // OK or Cancel ended the sheet
  bool apply = true;  // the Apply button exists
  int start = 0;
  RECT pageRect{};
  PFNPROPSHEETCALLBACK callback = nullptr;  // with PSH_USECALLBACK
};

void Pressed(Sheet* s, LPARAM button) {
  if (s->callback) s->callback(s->hwnd, PSCB_BUTTONPRESSED, button);
}

// Holds an empty function until one is set. Callers copy it before the call, so an observer may
// replace itself while it runs.
std::function<void(HWND, int)>& Observer() {
  static auto* o = new std::function<void(HWND, int)>;
  return *o;
}

std::function<void(HWND, int)>& LeaveObserver() {
  static auto* o = new std::function<void(HWND, int)>;
  return *o;
}

// Null before the frame's WM_INITDIALOG has set the property and after WM_DESTROY has removed it.
Sheet* SheetOf(HWND h) { return static_cast<Sheet*>(GetPropW(h, kSheetProp)); }

std::u16string Str(LPCWSTR s) {
  std::u16string out;
  if (s) out = s;
  return out;
}

// ---- the frame's template ----------------------------------------------------

class Writer {
 public:
  // Low byte first, as templates store words; D likewise puts the low word first, so 0x00010002
  // becomes 02 00 01 00.
  void W(WORD v) { b.push_back(BYTE(v)), b.push_back(BYTE(v >> 8)); }
  void D(DWORD v) { W(WORD(v)), W(WORD(v >> 16)); }
  void S(const std::u16string& s) {
    for (char16_t c : s) W(WORD(c));
    W(0);
  }
  // Writes one control in the standard template layout, starting on a 4-byte boundary: style,
  // extended style, four zero coordinates, id, class, text and an empty creation data count. The
  // coordinates can be zero because Layout places the controls later.
  void Item(DWORD style, DWORD id, WORD atom, const std::u16string& cls, const std::u16string& text) {
    while (b.size() % 4) b.push_back(0);
    D(style | WS_CHILD | WS_VISIBLE);
    D(0);
    for (int i = 0; i < 4; ++i) W(0);
    W(WORD(id));
    // A predefined class is written as 0xFFFF and its atom, any other as its name.
    if (atom) {
      W(0xFFFF);
      W(atom);
    } else {
      S(cls);
    }
    S(text);
    W(0);
  }
  std::vector<BYTE> b;
};

std::vector<BYTE> FrameTemplate(const std::u16string& caption, bool apply, bool help) {
  Writer w;
  // Must match the number of Item calls below: the tab strip, OK and Cancel make 3, and Apply and
  // Help bring it to 5. The count tells the template's reader how many controls follow.
  const WORD count = WORD(3 + (apply ? 1 : 0) + (help ? 1 : 0));
  w.D(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  w.D(0);
  w.W(count);
  // Position 0, 0 and a size of 100 by 100 units, which Layout replaces once the pages have been
  // measured.
  for (int i = 0; i < 4; ++i) w.W(i < 2 ? 0 : 100);
  w.W(0);
  w.W(0);
  w.S(caption);
  // The point size and face name have to follow the caption because the style has DS_SETFONT.
  w.W(8);
  w.S(u"MS Shell Dlg");
  w.Item(0, IDC_SHEET_TABS, 0, kTabsClass, u"");
  w.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, ATOM_BUTTON, u"", u"OK");
  w.Item(BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, ATOM_BUTTON, u"", u"Cancel");
  if (apply) w.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, ID_APPLY_NOW, ATOM_BUTTON, u"", u"&Apply");
  if (help) w.Item(BS_PUSHBUTTON | WS_TABSTOP, IDHELP, ATOM_BUTTON, u"", u"Help");
  return w.b;
}

// The page's template as a child of the sheet.
std::vector<BYTE> ChildTemplate(const std::vector<BYTE>& t) {
  std::vector<BYTE> out = t;
  // An extended template starts with version 1 and the signature 0xFFFF, and its style comes after
  // the help id and extended style, at offset 12. A plain template starts with the style.
  const bool extended = out.size() >= 4 && out[0] == 1 && out[1] == 0 && out[2] == 0xFF && out[3] == 0xFF;
  const size_t at = extended ? 12 : 0;
  if (out.size() < at + 4) return out;
  DWORD style;
  std::memcpy(&style, out.data() + at, 4);
  // Frame styles make no sense on a page inside the sheet, and without WS_VISIBLE a new page stays
  // hidden until Select shows it.
  style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_CENTER | DS_MODALFRAME);
  style |= WS_CHILD | DS_CONTROL;
  std::memcpy(out.data() + at, &style, 4);
  return out;
}

// ---- the tab strip -----------------------------------------------------------

// The tabs' widths: each title's text and a margin, all narrowed alike when
// they would not fit the strip.
std::vector<int> TabWidths(HWND tabs, Sheet* s) {
  std::vector<int> widths;
  HDC dc = GetDC(tabs);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(tabs), WM_GETFONT, 0, 0));
  HGDIOBJ old = font && dc ? SelectObject(dc, font) : nullptr;
  int total = 0;
  for (HPROPSHEETPAGE p : s->pages) {
    SIZE size{};
    // If the text cannot be measured, 7 pixels per character stand in for its width.
    if (!dc || !GetTextExtentPoint32W(dc, p->title.c_str(), int(p->title.size()), &size)) size.cx = 7 * LONG(p->title.size());
    widths.push_back(std::max(24, int(size.cx) + 16));
    total += widths.back();
  }
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(tabs, dc);
  RECT r{};
  GetClientRect(tabs, &r);
  // Widths of 100 and 200 in a strip of 150 become 50 and 100. The product is taken in 64 bits,
  // and no tab goes below 8 pixels.
  if (total > r.right && total > 0)
    for (int& w : widths) w = std::max(8, int(int64_t(w) * r.right / total));
  return widths;
}

// Uses the same widths as the painting, so a click lands on the tab drawn there: with widths 50
// and 100, x = 50 is tab 1. Beyond the last tab the answer is -1.
int TabAt(HWND tabs, Sheet* s, int x) {
  int left = 0;
  const std::vector<int> widths = TabWidths(tabs, s);
  for (size_t i = 0; i < widths.size(); ++i) {
    if (x >= left && x < left + widths[i]) return int(i);
    left += widths[i];
  }
  return -1;
}

LRESULT TabsProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null while the frame is still creating its controls, as the property is set in WM_INITDIALOG;
  // the cases below check for that.
  Sheet* s = SheetOf(GetParent(h));
  switch (msg) {
    case WM_PAINT: {
      if (!s) return 0;
      RECT r{};
      GetClientRect(h, &r);
      HDC dc = GetDC(h);
      HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      FillRect(dc, &r, face);
      DeleteObject(face);
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      SetBkMode(dc, TRANSPARENT);
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(h), WM_GETFONT, 0, 0));
      HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
      int left = 0;
      const std::vector<int> widths = TabWidths(h, s);
      for (size_t i = 0; i < s->pages.size(); ++i) {
        const std::u16string& title = s->pages[i]->title;
        const int w = widths[i];
        const bool active = int(i) == s->current;
        // Inactive tabs start 2 pixels lower, which makes the active one stand out, and a pixel is
        // left free between neighbours.
        RECT tab{left, active ? 0 : 2, left + w - 1, r.bottom};
        if (active) FillRect(dc, &tab, white);
        MoveToEx(dc, tab.left, tab.bottom, nullptr);
        LineTo(dc, tab.left, tab.top);
        LineTo(dc, tab.right, tab.top);
        LineTo(dc, tab.right, tab.bottom);
        RECT text{tab.left + 4, tab.top + 2, tab.right - 4, tab.bottom};
        DrawTextW(dc, title.c_str(), int(title.size()), &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        left += w;
      }
      MoveToEx(dc, 0, r.bottom - 1, nullptr);
      LineTo(dc, r.right, r.bottom - 1);
      // The font belongs to the dialog, so it is only taken out of the device context and not
      // deleted like the brushes.
      if (oldFont) SelectObject(dc, oldFont);
      DeleteObject(white);
      ReleaseDC(h, dc);
      return 0;
    }
    case WM_LBUTTONUP:
      if (s) {
        // The coordinate is read as signed, so a point left of the strip stays negative and hits
        // no tab.
        const int tab = TabAt(h, s, short(LOWORD(lParam)));
        // Goes through the sheet's message, so a click follows the same path as a program's
        // request, including the current page's right to refuse.
        if (tab >= 0) SendMessageW(GetParent(h), PSM_SETCURSEL, WPARAM(tab), 0);
      }
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

void RegisterTabs() {
  // The initializer of the static runs once, so later sheets do not register the class again.
  static const bool done = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TabsProc;
    wc.lpszClassName = kTabsClass;
    RegisterClassW(&wc);
    return true;
  }();
  (void)done;
}

// ---- the page protocol -----------------------------------------------------------

LRESULT Notify(Sheet* s, int page, UINT code, LPARAM lParam = 0) {
  HWND h = s->windows[size_t(page)];
  // A page that has not been made answers 0, which the callers take as consent.
  if (!h || !IsWindow(h)) return 0;
  // Cleared first so that a result left from an earlier notification is not read as the answer to
  // this one.
  SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessageW(h, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

bool MakePage(Sheet* s, int i) {
  ZvPropSheetPage* p = s->pages[size_t(i)];
  PROPSHEETPAGEW* d = p->Desc();
  // The page's callback can refuse creation by returning 0. Select then fails and the page in view
  // stays current.
  if ((d->dwFlags & PSP_USECALLBACK) && d->pfnCallback && !d->pfnCallback(nullptr, PSPCB_CREATE, d)) return false;
  const std::vector<BYTE> t = ChildTemplate(p->tmpl);
  HWND h = zv::CreateDialogFromBytes(d->hInstance, t.data(), t.size(), s->hwnd, d->pfnDlgProc,
                                     reinterpret_cast<LPARAM>(d));
  if (!h) return false;
  // Stored only after creation returns, so Notify skips the page while its own WM_INITDIALOG runs.
  s->windows[size_t(i)] = h;
  // Filled in by Layout, which therefore has to run before the first Select.
  const RECT& r = s->pageRect;
  MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  return true;
}

// Tells the leave observer about the page in view.
void Leaving(Sheet* s) {
  if (s->current < 0 || !LeaveObserver()) return;
  const std::function<void(HWND, int)> observer = LeaveObserver();
  observer(s->hwnd, s->current);
}

// Activates page i: the page in view is asked to let go first (unless
// told not to), the new one is made at its first activation.
bool Select(Sheet* s, int i, bool askCurrent = true) {
  if (i < 0 || size_t(i) >= s->pages.size()) return false;
  if (i == s->current) return true;
  // Comes before PSN_KILLACTIVE, so the observer is told even when the page then refuses to let
  // go.
  Leaving(s);
  if (askCurrent && s->current >= 0 && Notify(s, s->current, PSN_KILLACTIVE) != 0) return false;
  // The new page is made before the old one is hidden, so if creation fails the old page remains
  // in view.
  if (!s->windows[size_t(i)] && !MakePage(s, i)) return false;
  if (s->current >= 0 && s->windows[size_t(s->current)]) ShowWindow(s->windows[size_t(s->current)], SW_HIDE);
  // Set before PSN_SETACTIVE, so a page that asks for the current page from its handler gets
  // itself.
  s->current = i;
  ShowWindow(s->windows[size_t(i)], SW_SHOW);
  Notify(s, i, PSN_SETACTIVE);
  // The strip draws the active tab from current and has to be repainted.
  InvalidateRect(GetDlgItem(s->hwnd, IDC_SHEET_TABS), nullptr, TRUE);
  if (Observer()) {
    const std::function<void(HWND, int)> observer = Observer();
    // Makes the sheet visible before the observer looks at it; during WM_INITDIALOG it may not be
    // shown yet.
    ShowWindow(s->hwnd, SW_SHOW);
    observer(s->hwnd, i);
  }
  return true;
}

// PSN_APPLY to every page that has a window, in order; false when one
// keeps the sheet open.
bool ApplyAll(Sheet* s, bool ok) {
  for (size_t i = 0; i < s->pages.size(); ++i) {
    // A page that was never activated has no window and nothing to save.
    if (!s->windows[i]) continue;
    const LRESULT r = Notify(s, int(i), PSN_APPLY, ok ? TRUE : FALSE);
    if (r == PSNRET_INVALID) {
      // Brings the refusing page forward without asking the page in view, which could otherwise
      // block the switch. Pages before it have already applied, but changed and saved stay as they
      // were.
      Select(s, int(i), false);
      return false;
    }
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  s->changed.clear();
  s->saved = true;
  // The button is absent when the sheet was made with PSH_NOAPPLYNOW.
  if (HWND b = GetDlgItem(s->hwnd, ID_APPLY_NOW)) EnableWindow(b, FALSE);
  return true;
}

void PressOk(Sheet* s) {
  Leaving(s);
  // The page in view can stop OK here, before any page is told to apply.
  if (s->current >= 0 && Notify(s, s->current, PSN_KILLACTIVE) != 0) return;
  if (!ApplyAll(s, true)) return;
  Pressed(s, PBTN_OK);
  // Set before EndDialog so that WM_DESTROY does not report the same page to the leave observer a
  // second time.
  s->closed = true;
  EndDialog(s->hwnd, IDOK);
}

// Runs the same checks as OK, but the page stays in view, so the leave observer is not told and
// the dialog is not ended.
bool PressApply(Sheet* s) {
  if (s->current >= 0 && Notify(s, s->current, PSN_KILLACTIVE) != 0) return false;
  if (!ApplyAll(s, false)) return false;
  Pressed(s, PBTN_APPLYNOW);
  return true;
}

void PressCancel(Sheet* s) {
  Leaving(s);
  // Only the page in view can stop a cancel; after that PSN_RESET goes to each page that has a
  // window.
  if (s->current >= 0 && Notify(s, s->current, PSN_QUERYCANCEL) != 0) return;
  for (size_t i = 0; i < s->pages.size(); ++i) Notify(s, int(i), PSN_RESET);
  Pressed(s, PBTN_CANCEL);
  s->closed = true;
  EndDialog(s->hwnd, IDCANCEL);
}

void Layout(Sheet* s) {
  HWND h = s->hwnd;
  RECT unit{7, 14, 50, 14};  // margin, tab strip height, button width and height
  // The rectangle is used as four separate sizes in dialog units. MapDialogRect scales left and
  // right horizontally, top and bottom vertically.
  MapDialogRect(h, &unit);
  const int margin = unit.left, tabs = unit.top, bw = unit.right, bh = unit.bottom;
  int cx = 0, cy = 0;
  for (HPROPSHEETPAGE p : s->pages) {
    zv::DialogTemplate t;
    // A page whose template cannot be parsed does not count towards the size.
    if (!zv::ParseDialogTemplate(p->tmpl.data(), p->tmpl.size(), &t, nullptr)) continue;
    RECT r{0, 0, t.cx, t.cy};
    MapDialogRect(h, &r);
    cx = std::max(cx, int(r.right));
    cy = std::max(cy, int(r.bottom));
  }
  int buttons = 0;
  for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP})
    if (GetDlgItem(h, id)) ++buttons;
  // Makes the page area at least as wide as the button row: four buttons of 75 pixels with a
  // margin of 10 need 4 * (75 + 5) = 320.
  cx = std::max(cx, buttons * (bw + margin / 2));
  s->pageRect = RECT{margin, margin + tabs, margin + cx, margin + tabs + cy};
  const int width = cx + 2 * margin, rowY = s->pageRect.bottom + margin;
  MoveWindow(GetDlgItem(h, IDC_SHEET_TABS), margin, margin, cx, tabs, FALSE);
  int x = width - margin - bw;
  // Placed from the right edge leftwards, so the row reads OK, Cancel, Apply, Help. A missing
  // button leaves no gap.
  for (int id : {IDHELP, ID_APPLY_NOW, IDCANCEL, IDOK}) {
    HWND b = GetDlgItem(h, id);
    if (!b) continue;
    MoveWindow(b, x, rowY, bw, bh, FALSE);
    x -= bw + margin / 2;
  }
  RECT frame{};
  GetWindowRect(h, &frame);
  MoveWindow(h, frame.left, frame.top, width, rowY + bh + margin, FALSE);
}

INT_PTR SheetProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Sheet* s = SheetOf(h);
  // A dialog procedure's return value only says that the message was handled; the actual result
  // travels in DWLP_MSGRESULT.
  auto answer = [h](LONG_PTR v) {
    SetWindowLongPtrW(h, DWLP_MSGRESULT, v);
    return INT_PTR(TRUE);
  };
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<Sheet*>(lParam);
      s->hwnd = h;
      SetPropW(h, kSheetProp, s);
      // Has to come before Select, because MakePage places the new window in pageRect.
      Layout(s);
      // If the requested start page cannot be made, page 0 is tried. When that fails too, or was
      // the one requested, the sheet ends and PropertySheetW returns -1.
      if (!Select(s, s->start, false) && (s->start == 0 || !Select(s, 0, false))) {
        s->failed = true;
        EndDialog(h, -1);
      }
      return FALSE;
    }
    case WM_DESTROY:
      // Ended without OK or Cancel: the pages are still there to be seen.
      if (s && !s->closed && !s->failed) Leaving(s);
      // Messages that still arrive after this find no Sheet instead of a pointer into the stack
      // frame of PropertySheetW.
      RemovePropW(h, kSheetProp);
      return FALSE;
  }
  if (!s) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK:
          PressOk(s);
          return TRUE;
        case IDCANCEL:
          PressCancel(s);
          return TRUE;
        case ID_APPLY_NOW:
          if (!s->changed.empty()) PressApply(s);
          return TRUE;
        case IDHELP:
          if (s->current >= 0) Notify(s, s->current, PSN_HELP);
          return TRUE;
      }
      return FALSE;
    case PSM_SETCURSEL: {
      int index = int(wParam);
      // A page handle in lParam takes precedence over the index in wParam. A handle that is not in
      // this sheet leaves -1, which Select refuses.
      if (lParam) {
        index = -1;
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (reinterpret_cast<LPARAM>(s->pages[i]) == lParam) index = int(i);
      }
      return answer(Select(s, index) ? TRUE : FALSE);
    }
    case PSM_CHANGED:
      if (s->apply) {
        // A set, so repeated reports from one page count once and a single PSM_UNCHANGED takes
        // them back.
        s->changed.insert(reinterpret_cast<HWND>(wParam));
        EnableWindow(GetDlgItem(h, ID_APPLY_NOW), TRUE);
      }
      return answer(0);
    case PSM_UNCHANGED:
      s->changed.erase(reinterpret_cast<HWND>(wParam));
      // Apply is disabled only when no other page still has changes.
      if (s->changed.empty() && s->apply) EnableWindow(GetDlgItem(h, ID_APPLY_NOW), FALSE);
      return answer(0);
    case PSM_APPLY:
      // Unlike the button, this applies even when no page has reported a change.
      return answer(PressApply(s) ? TRUE : FALSE);
    case PSM_PRESSBUTTON:
      switch (int(wParam)) {
        case PSBTN_OK: PressOk(s); break;
        case PSBTN_APPLYNOW:
          if (!s->changed.empty()) PressApply(s);
          break;
        case PSBTN_CANCEL: PressCancel(s); break;
        case PSBTN_HELP:
          if (s->current >= 0) Notify(s, s->current, PSN_HELP);
          break;
      }
      return answer(0);
    case PSM_GETCURRENTPAGEHWND:
      return answer(s->current >= 0 ? reinterpret_cast<LONG_PTR>(s->windows[size_t(s->current)]) : 0);
    case PSM_GETTABCONTROL:
      return answer(reinterpret_cast<LONG_PTR>(GetDlgItem(h, IDC_SHEET_TABS)));
  }
  return FALSE;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  if (!page || page->dwSize < sizeof(PROPSHEETPAGEW) || page->dwSize > 0x10000 ||
      !(page->dwFlags & PSP_DLGINDIRECT) || !page->pResource)
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  // The template comes without a length, so its size has to be worked out from its contents before
  // it can be copied.
  const size_t size = zv::ImpliedTemplateSize(page->pResource);
  if (!size) return SetLastError(ERROR_INVALID_DATA), nullptr;
  auto p = std::make_unique<ZvPropSheetPage>();
  // Rounds up to whole units: with 16-byte units, a dwSize of 104 takes (104 + 15) / 16 = 7 units,
  // or 112 bytes.
  const size_t words = (page->dwSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  p->raw = std::make_unique<std::max_align_t[]>(words);
  // Copies dwSize bytes, so data the caller appended after the standard structure reaches the
  // page's procedure and callback too.
  std::memcpy(p->raw.get(), page, page->dwSize);
  const BYTE* bytes = static_cast<const BYTE*>(page->pResource);
  p->tmpl.assign(bytes, bytes + size);
  PROPSHEETPAGEW* d = p->Desc();
  // Pointed at the copy, so the caller's template need not outlive this call.
  d->pResource = p->tmpl.data();
  if ((d->dwFlags & PSP_USETITLE) && d->pszTitle) {
    p->title = Str(d->pszTitle);
  } else {
    zv::DialogTemplate t;
    if (zv::ParseDialogTemplate(p->tmpl.data(), p->tmpl.size(), &t, nullptr)) p->title = t.caption;
  }
  if ((d->dwFlags & PSP_USEREFPARENT) && d->pcRefParent) ++*d->pcRefParent;
  if ((d->dwFlags & PSP_USECALLBACK) && d->pfnCallback) d->pfnCallback(nullptr, PSPCB_ADDREF, d);
  // From here the handle owns the page, and DestroyPropertySheetPage deletes it.
  return p.release();
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  PROPSHEETPAGEW* d = page->Desc();
  // Called before the deletion because the callback receives the description stored inside the
  // page.
  if ((d->dwFlags & PSP_USECALLBACK) && d->pfnCallback) d->pfnCallback(nullptr, PSPCB_RELEASE, d);
  if ((d->dwFlags & PSP_USEREFPARENT) && d->pcRefParent && *d->pcRefParent) --*d->pcRefParent;
  delete page;
  return TRUE;
}

void zv::SetPropertySheetObserver(std::function<void(HWND, int)> observer) { Observer() = std::move(observer); }

void zv::SetPropertySheetLeaveObserver(std::function<void(HWND, int)> observer) {
  LeaveObserver() = std::move(observer);
}

std::u16string zv::PropertySheetCaption(const PROPSHEETHEADERW* header) {
  if (!header) return {};
  std::u16string caption = Str(header->pszCaption);
  // A caption of Disk becomes "Disk Properties".
  if (header->dwFlags & PSH_PROPTITLE) caption += u" Properties";
  return caption;
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  if (!header || header->dwSize < sizeof(PROPSHEETHEADERW) || (header->dwFlags & PSH_MODELESS))
    return SetLastError(ERROR_INVALID_PARAMETER), -1;
  Sheet s;
  // Pages described in place become handles of the sheet's own.
  for (UINT i = 0; i < header->nPages; ++i) {
    HPROPSHEETPAGE p = nullptr;
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      const BYTE* base = reinterpret_cast<const BYTE*>(header->ppsp);
      const auto* desc = base ? reinterpret_cast<LPCPROPSHEETPAGEW>(base) : nullptr;
      // Each description is as long as its dwSize says.
      for (UINT k = 0; desc && k < i; ++k) {
        base += desc->dwSize;
        desc = reinterpret_cast<LPCPROPSHEETPAGEW>(base);
      }
      p = CreatePropertySheetPageW(desc);
    } else {
      p = header->phpage ? header->phpage[i] : nullptr;
    }
    // A page that could not be had is left out here, and the count check below then fails the
    // whole call.
    if (p) s.pages.push_back(p);
  }
  // The sheet takes ownership of the pages, including handles the caller supplied in phpage, and
  // destroys them on the failure path as well as after the dialog.
  auto release = [&s] {
    for (HPROPSHEETPAGE p : s.pages) DestroyPropertySheetPage(p);
  };
  if (s.pages.empty() || s.pages.size() != header->nPages) {
    release();
    return SetLastError(ERROR_INVALID_PARAMETER), -1;
  }
  s.windows.assign(s.pages.size(), nullptr);
  if (header->dwFlags & PSH_USEPSTARTPAGE) {
    // The start page is looked up by title. With equal titles the last one wins, and with no match
    // page 0 stays.
    const std::u16string want = Str(header->pStartPage);
    for (size_t i = 0; i < s.pages.size(); ++i)
      if (s.pages[i]->title == want) s.start = int(i);
  } else if (header->nStartPage < s.pages.size()) {
    s.start = int(header->nStartPage);
  }
  bool help = (header->dwFlags & PSH_HASHELP) != 0;
  // One page with PSP_HASHELP is enough to give the whole sheet a Help button.
  for (HPROPSHEETPAGE p : s.pages) help = help || (p->Desc()->dwFlags & PSP_HASHELP);
  s.apply = !(header->dwFlags & PSH_NOAPPLYNOW);
  if (header->dwFlags & PSH_USECALLBACK) s.callback = header->pfnCallback;
  RegisterTabs();
  const std::vector<BYTE> frame = FrameTemplate(zv::PropertySheetCaption(header), s.apply, help);
  zv::SetNextDialogId(0);
  const INT_PTR run = zv::DialogBoxFromBytes(header->hInstance, frame.data(), frame.size(), header->hwndParent,
                                             SheetProc, reinterpret_cast<LPARAM>(&s));
  // Waits until the dialog has ended, because the page windows were given pointers into these
  // descriptions.
  release();
  // Without a window handle the frame never got as far as WM_INITDIALOG, so creating it failed.
  if (run == -1 && !s.hwnd) return -1;
  if (s.failed) return -1;
  return s.saved ? 1 : 0;
}
