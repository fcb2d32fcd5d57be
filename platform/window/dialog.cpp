// Dialog templates, dialog creation, the dialog class and the modal loop.
#include "platform/window/dialog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/controls.h"
#include "platform/window/input.h"
#include "platform/window/model.h"
#include "platform/window/tmplreader.h"

namespace {

using zv::DialogTemplate;

using zv::dlg::Reader;

// Computes a * b / c in 64 bits, rounding to the nearest with halves away from zero, and 0 for c
// == 0. Mul(8, 96, 72) is (768 + 36) / 72 = 11; Mul(-3, 6, 4) is (-18 - 2) / 4 = -5.
int Mul(int a, int b, int c) { return c ? int((int64_t(a) * b + (a * int64_t(b) >= 0 ? c / 2 : -c / 2)) / c) : 0; }

// One slot per thread, so a thread naming its next dialog cannot disturb another's. 0 means that
// no id is set.
UINT& NextId() {
  thread_local UINT id = 0;
  return id;
}

// Builds the window hidden, then its children in template order, sends WM_INITDIALOG and only then
// shows it. It returns null when a window cannot be made or when the dialog no longer exists after
// WM_INITDIALOG.
HWND MakeDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init,
                UINT templateId) {
  // The dialog's font and its base units.
  LOGFONTW lf{};
  if (t.style & DS_SETFONT) {
    // A negative height asks for the character height, not the cell height. 8 points at 96 pixels
    // per inch give -11.
    lf.lfHeight = -Mul(t.pointSize ? t.pointSize : 8, 96, 72);
    lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
    lf.lfItalic = t.italic;
    lf.lfCharSet = t.charSet ? t.charSet : DEFAULT_CHARSET;
    // At most 31 characters are copied, so the zeroed lf keeps a terminator in its 32-character
    // face name.
    const size_t n = std::min(t.face.size(), size_t(31));
    std::memcpy(lf.lfFaceName, t.face.data(), n * 2);
  } else {
    lf.lfHeight = -Mul(8, 96, 72);
    lf.lfWeight = FW_NORMAL;
    std::memcpy(lf.lfFaceName, u"MS Shell Dlg", 13 * 2);
  }
  const SIZE base = zv::FontBaseUnits(lf);
  HFONT font = CreateFontIndirectW(&lf);
  // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
  // With base units of 6 by 13, 50 units across are 75 pixels and 14 units down are 23.
  auto px = [&](int v, bool horizontal) { return horizontal ? Mul(v, base.cx, 4) : Mul(v, base.cy, 8); };

  int x = px(t.x, true), y = px(t.y, false);
  const int cx = px(t.cx, true), cy = px(t.cy, false);
  const bool child = (t.style & WS_CHILD) != 0;
  // Centring replaces the template's position. A child is left out because its position counts
  // from its parent, not from the screen.
  if (!child && (t.style & DS_CENTER)) {
    const SIZE s = zv::ScreenSize();
    x = (s.cx - cx) / 2;
    y = (s.cy - cy) / 2;
  }
  std::u16string cls = u"#32770";
  // An ordinal class, held as "#n", falls back to the standard dialog class just as an empty one
  // does.
  if (!t.className.empty() && t.className[0] != u'#') cls = t.className;
  HWND dlg = CreateWindowExW(t.exStyle, cls.c_str(), t.caption.c_str(), t.style & ~WS_VISIBLE, x, y,
                             std::max(cx, 0), std::max(cy, 0), parent, nullptr, instance, nullptr);
  // No window has taken the font over yet, so it must be deleted here.
  if (!dlg) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  {
    // The procedure is attached only now, so messages sent while CreateWindowExW ran did not reach
    // it. WM_INITDIALOG, further down, relies on these fields being set.
    std::lock_guard g(zv::win::Mu());
    zv::win::Wnd* w = zv::win::Find(dlg);
    w->dialog = true;
    w->dlgProc = proc;
    w->templateId = templateId;
    w->baseUnits = base;
    w->ownFont = font;
    w->font = font;
    w->fill = GetSysColor(COLOR_BTNFACE);
  }
  HWND firstTab = nullptr;
  for (const auto& it : t.items) {
    // "#n" stands for a resource id and is not text to show, so "#101" gives the control an empty
    // text. A lone "#" is kept.
    const std::u16string text = it.text.size() > 1 && it.text[0] == u'#' ? std::u16string() : it.text;
    LPCWSTR cname = it.classAtom ? MAKEINTRESOURCEW(it.classAtom) : it.className.c_str();
    // WS_VISIBLE is held back until the control has its font. For a child window the menu argument
    // carries the control id.
    HWND c = CreateWindowExW(it.exStyle, cname, text.c_str(), (it.style | WS_CHILD) & ~WS_VISIBLE,
                             px(it.x, true), px(it.y, false), std::max(px(it.cx, true), 0),
                             std::max(px(it.cy, false), 0), dlg, reinterpret_cast<HMENU>(uintptr_t(it.id)),
                             instance, it.data.empty() ? nullptr : const_cast<BYTE*>(it.data.data()));
    if (!c) {
      // A control of a class nobody registered: the dialog is not made.
      const DWORD e = GetLastError();
      DestroyWindow(dlg);
      SetLastError(e);
      return nullptr;
    }
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (it.style & WS_VISIBLE) ShowWindow(c, SW_SHOW);
    // The first enabled tab stop in template order is remembered; WM_INITDIALOG carries it in
    // wParam.
    if (!firstTab && (it.style & WS_TABSTOP) && !(it.style & WS_DISABLED)) firstTab = c;
  }
  // The procedure may destroy the dialog or the control while it handles WM_INITDIALOG, hence the
  // IsWindow tests here and below.
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), init) && firstTab && IsWindow(firstTab))
    SetFocus(firstTab);
  if (IsWindow(dlg) && (t.style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
  return IsWindow(dlg) ? dlg : nullptr;
}

// Reading the id also resets it to 0, so it serves one dialog. A dialog opened from within
// WM_INITDIALOG does not inherit it.
UINT TakeNextId() { return std::exchange(NextId(), 0u); }

// The parser's reason is dropped; callers learn of a failure by false and ERROR_INVALID_DATA.
bool Decode(const void* bytes, size_t size, DialogTemplate* t) {
  std::string why;
  if (!zv::ParseDialogTemplate(bytes, size, t, &why)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

std::mutex& ObserverMutex() {
  static std::mutex m;
  return m;
}
// The function object is allocated once and never deleted, so it remains usable while static
// objects are destroyed at exit.
std::function<void(HWND, UINT)>& ModalObserver() {
  static auto* o = new std::function<void(HWND, UINT)>;
  return *o;
}

// Alternates between emptying the message queue and running one step of scripted input, until the
// dialog has ended or its window is gone.
INT_PTR RunModal(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init) {
  const UINT id = TakeNextId();
  // Asked before anything is created, so without input the caller gets -1 and no WM_INITDIALOG is
  // ever sent.
  if (!zv::HasDialogInput(id, t.caption)) return -1;
  HWND dlg = MakeDialog(instance, t, parent, proc, init, id);
  if (!dlg) return -1;
  zv::BeginDialogInput(dlg, id, t.caption);
  // A modal dialog is shown even when its template lacks WS_VISIBLE.
  ShowWindow(dlg, SW_SHOW);
  std::function<void(HWND, UINT)> observer;
  {
    std::lock_guard g(ObserverMutex());
    // The observer is copied under the lock and called after its release. It may therefore call
    // SetModalDialogObserver, which takes the same non-recursive mutex.
    observer = ModalObserver();
  }
  if (observer) observer(dlg, id);
  // Remembered so that an owner already disabled, for instance by an outer modal dialog, is not
  // enabled when this one ends.
  const bool ownerWasEnabled = parent && IsWindowEnabled(parent);
  if (ownerWasEnabled) EnableWindow(parent, FALSE);
  // This value stands when the window is destroyed before the loop can read a result from it.
  INT_PTR result = IDCANCEL;
  for (;;) {
    MSG m;
    // The end is tested before each message is taken, so messages still queued after EndDialog
    // stay there for the next loop.
    while (IsWindow(dlg) && !zv::DialogEnded(dlg, nullptr) && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // WM_QUIT was meant for an outer loop too, so it is posted again before this dialog is
        // cancelled.
        PostQuitMessage(int(m.wParam));
        EndDialog(dlg, IDCANCEL);
        break;
      }
      if (!IsDialogMessageW(dlg, &m)) DispatchMessageW(&m);
    }
    // DialogEnded writes the result only when EndDialog was called. A dialog ended during
    // WM_INITDIALOG leaves here on the first pass, before any input step.
    if (!IsWindow(dlg) || zv::DialogEnded(dlg, &result)) break;
    // The script has run out: the dialog ends as Cancel, so a loop never waits.
    if (!zv::RunDialogInputStep(dlg)) EndDialog(dlg, IDCANCEL);
  }
  zv::EndDialogInput(dlg);
  if (ownerWasEnabled) EnableWindow(parent, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

// DefDlgProcW answers 0 when no button is the default; the missing DC_HASDEFID flag then makes
// Enter mean IDOK.
WORD DefaultId(HWND dlg) {
  const LRESULT r = SendMessageW(dlg, DM_GETDEFID, 0, 0);
  return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : WORD(IDOK);
}

}  // namespace

namespace zv {

// Decodes into a local template and moves it to *out only on success, so a failure leaves *out as
// it was. The reader's ok flag is tested after the header and after each item, not after each
// read.
bool ParseDialogTemplate(const void* bytes, size_t size, DialogTemplate* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!bytes || !out) return fail("no template");
  DialogTemplate t;
  Reader r{static_cast<const BYTE*>(bytes), size};
  // The extended layout starts with version 1 and 0xFFFF where the plain one has its style. It
  // also puts the extended style before the style, here and in the items.
  if (size >= 4 && r.p[0] == 1 && r.p[1] == 0 && r.p[2] == 0xFF && r.p[3] == 0xFF) {
    t.extended = true;
    r.pos = 4;
    t.helpId = r.u32();
    t.exStyle = r.u32();
    t.style = r.u32();
  } else {
    t.style = r.u32();
    t.exStyle = r.u32();
  }
  const WORD count = r.u16();
  // Coordinates are signed words: 0xFFFE is read as -2.
  t.x = short(r.u16());
  t.y = short(r.u16());
  t.cx = short(r.u16());
  t.cy = short(r.u16());
  t.menu = r.szOrOrd();
  t.className = r.szOrOrd();
  t.caption = r.sz();
  // The font fields exist only with DS_SETFONT, and three of them only in the extended layout.
  // Reading one too many or too few would shift everything after them.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.u16();
    if (t.extended) {
      t.weight = r.u16();
      t.italic = r.u8();
      t.charSet = r.u8();
    }
    t.face = r.sz();
  }
  // Must come before the loop, since the item count itself may have been read past the end.
  if (!r.ok) return fail("the header runs past the template");
  for (WORD i = 0; i < count; ++i) {
    r.Align4();
    DialogTemplate::Item it;
    if (t.extended) {
      it.helpId = r.u32();
      it.exStyle = r.u32();
      it.style = r.u32();
    } else {
      it.style = r.u32();
      it.exStyle = r.u32();
    }
    it.x = short(r.u16());
    it.y = short(r.u16());
    it.cx = short(r.u16());
    it.cy = short(r.u16());
    // The id takes four bytes in the extended layout and two in the plain one; the class follows
    // directly.
    it.id = t.extended ? r.u32() : r.u16();
    WORD atom = 0;
    it.className = r.szOrOrd(&atom);
    // Only a true ordinal sets classAtom. MakeDialog then passes the number itself instead of the
    // name "#n".
    if (!it.className.empty() && it.className[0] == u'#' && atom) it.classAtom = atom;
    it.text = r.szOrOrd();
    const WORD extra = r.u16();
    if (extra) {
      // The plain layout counts the size word in; the extended one does not.
      const size_t n = t.extended ? extra : (extra >= 2 ? extra - 2u : 0u);
      if (!r.Need(n)) return fail("an item runs past the template");
      it.data.assign(r.p + r.pos, r.p + r.pos + n);
      r.pos += n;
    }
    if (!r.ok) return fail("an item runs past the template");
    t.items.push_back(std::move(it));
  }
  // The size ends with the last item's data; padding after it is not counted.
  t.size = r.pos;
  *out = std::move(t);
  return true;
}

size_t ImpliedTemplateSize(const void* bytes) {
  if (!bytes) return 0;
  DialogTemplate t;
  // The caller's template is as long as its own structure says.
  if (!ParseDialogTemplate(bytes, SIZE_MAX / 2, &t, nullptr)) return 0;
  return t.size;
}

HWND CreateDialogFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM init) {
  DialogTemplate t;
  if (!Decode(bytes, size, &t)) return nullptr;
  return MakeDialog(instance, t, parent, proc, init, TakeNextId());
}

// Failure is -1 and not 0, because 0 is a result that EndDialog may give.
INT_PTR DialogBoxFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM init) {
  DialogTemplate t;
  if (!Decode(bytes, size, &t)) return -1;
  return RunModal(instance, t, parent, proc, init);
}

void SetNextDialogId(UINT id) { NextId() = id; }

// A modal dialog that has already copied the former observer still calls that one.
void SetModalDialogObserver(std::function<void(HWND, UINT)> observer) {
  std::lock_guard g(ObserverMutex());
  ModalObserver() = std::move(observer);
}

UINT DialogTemplateId(HWND dialog) {
  std::lock_guard g(win::Mu());
  win::Wnd* w = win::Find(dialog);
  return w ? w->templateId : 0;
}

SIZE DialogBaseUnits(HWND dialog) {
  std::lock_guard g(win::Mu());
  win::Wnd* w = win::Find(dialog);
  return w ? w->baseUnits : SIZE{0, 0};
}

// When it returns false, *result is untouched, and RunModal's IDCANCEL default depends on that.
// Pass null to ask only whether the dialog has ended.
bool DialogEnded(HWND dialog, INT_PTR* result) {
  std::lock_guard g(win::Mu());
  win::Wnd* w = win::Find(dialog);
  if (!w || !w->ended) return false;
  if (result) *result = w->endResult;
  return true;
}

}  // namespace zv

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM init) {
  // The template is decoded twice: here to learn its length, then again within that length to
  // build the dialog.
  const size_t size = zv::ImpliedTemplateSize(tmpl);
  if (!size) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  return zv::CreateDialogFromBytes(instance, tmpl, size, parent, proc, init);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM init) {
  const size_t size = zv::ImpliedTemplateSize(tmpl);
  if (!size) return SetLastError(ERROR_INVALID_PARAMETER), -1;
  return zv::DialogBoxFromBytes(instance, tmpl, size, parent, proc, init);
}

// Only marks the dialog as ended and hides it. RunModal sees the mark and destroys the window; a
// modeless dialog exists until its owner destroys it. A second call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::lock_guard g(zv::win::Mu());
  zv::win::Wnd* w = zv::win::Find(dialog);
  if (!w || !w->dialog) return FALSE;
  w->ended = true;
  w->endResult = result;
  w->visible = false;
  return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // As the desktop does: Close is Cancel.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    // The id goes in the low word and the flag in the high word, so a default button with id 0
    // still differs from the 0 that means none.
    case DM_GETDEFID: {
      std::lock_guard g(zv::win::Mu());
      zv::win::Wnd* w = zv::win::Find(dialog);
      if (!w) return 0;
      for (HWND c : w->children)
        if (zv::win::Wnd* cw = zv::win::Find(c);
            cw && cw->cls == u"button" && (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          return MAKELPARAM(WORD(cw->id), WORD(DC_HASDEFID));
      return 0;
    }
    case DM_SETDEFID: {
      // The push button with the id becomes the default one, the former
      // default an ordinary push button (BM_SETSTYLE, as the desktop does).
      std::vector<std::pair<HWND, UINT>> buttons;
      {
        // The buttons are collected under the lock and messaged after its release, because
        // SendMessageW runs window procedures.
        std::lock_guard g(zv::win::Mu());
        zv::win::Wnd* w = zv::win::Find(dialog);
        if (!w) return FALSE;
        for (HWND c : w->children)
          if (zv::win::Wnd* cw = zv::win::Find(c); cw && cw->cls == u"button") buttons.emplace_back(c, cw->id);
      }
      for (auto [c, id] : buttons) {
        // Only push buttons change; check boxes and radio buttons share the class but have other
        // types. If no button has the id, the former default is still cleared, and Enter falls
        // back to IDOK.
        const DWORD type = DWORD(GetWindowLongW(c, GWL_STYLE)) & BS_TYPEMASK;
        if (id == UINT(wParam) && type == BS_PUSHBUTTON)
          SendMessageW(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        else if (id != UINT(wParam) && type == BS_DEFPUSHBUTTON)
          SendMessageW(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      }
      return TRUE;
    }
    // MakeDialog reads TRUE as leave to set the focus, so a dialog without a procedure starts on
    // its first tab stop.
    case WM_INITDIALOG:
      return TRUE;
  }
  return DefWindowProcW(dialog, msg, wParam, lParam);
}

namespace zv::win {

// The dialog class: the dialog procedure first; what it leaves, the
// default handling. A dialog made without a procedure ends with IDOK or
// IDCANCEL when those are clicked (or Enter, Escape, Close).
LRESULT DialogClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(h);
    if (!w) return 0;
    // Copied out so that the procedure runs without the lock and can call EndDialog, which takes
    // it.
    proc = w->dlgProc;
  }
  if (proc) {
    const INT_PTR r = proc(h, msg, wParam, lParam);
    if (r) {
      // For these messages the return value is itself the answer, such as the brush for
      // WM_CTLCOLORSTATIC. For others nonzero only means handled, and the answer is in msgResult.
      switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORSTATIC:
          return r;
      }
      std::lock_guard g(Mu());
      // Looked up again because the procedure may have destroyed the window.
      Wnd* w = Find(h);
      return w ? w->msgResult : 0;
    }
  } else if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
             (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(h, LOWORD(wParam));
    return 0;
  }
  return DefDlgProcW(h, msg, wParam, lParam);
}

}  // namespace zv::win

// TRUE means the key was used up and must not be dispatched, as RunModal's loop expects. Other
// messages, and those for windows outside the dialog, are left to the caller.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->wParam == VK_RETURN) {
    // Enter clicks the default button whichever child has the focus. The command is sent even if
    // no control has the id; lParam is then null.
    const WORD id = DefaultId(dialog);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return TRUE;
  }
  if (msg->wParam == VK_ESCAPE) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return TRUE;
  }
  return FALSE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const SIZE b = zv::DialogBaseUnits(dialog);
  // Without base units the rectangle is left unchanged.
  if (!b.cx) return FALSE;
  rect->left = Mul(rect->left, b.cx, 4);
  rect->right = Mul(rect->right, b.cx, 4);
  rect->top = Mul(rect->top, b.cy, 8);
  rect->bottom = Mul(rect->bottom, b.cy, 8);
  return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buf, int max) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // A missing control gives an empty string, so the caller does not read old buffer contents.
    if (buf && max > 0) buf[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextW(c, buf, max));
}

bool zv::ParseDialogInt(std::u16string_view t, bool isSigned, UINT* out) {
  size_t i = 0;
  auto blank = [&](size_t k) { return k < t.size() && (t[k] == u' ' || t[k] == u'\t'); };
  while (blank(i)) ++i;
  bool negative = false;
  // In unsigned mode the '-' is not consumed, so the digit loop finds nothing and the text is
  // refused.
  if (i < t.size() && t[i] == u'-' && isSigned) {
    negative = true;
    ++i;
  }
  const size_t first = i;
  uint64_t v = 0;
  // The limit is on the magnitude: signed "-2147483648" fits, while signed "2147483648" does not.
  const uint64_t limit = isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + uint64_t(t[i] - u'0');
    // Testing at each digit keeps v small enough that the next multiplication by ten cannot
    // overflow, however long the text.
    if (v > limit) return false;
  }
  if (i == first) return false;
  while (blank(i)) ++i;
  if (i != t.size()) return false;
  // Negating as unsigned avoids signed overflow: -5 becomes 0xFFFFFFFB, and 0x80000000 maps to
  // itself.
  if (out) *out = negative ? UINT(0u - uint32_t(v)) : UINT(v);
  return true;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Cleared first so that every early return reports failure; a returned 0 alone could also be the
  // control's number.
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  UINT v = 0;
  if (!zv::ParseDialogInt(zv::win::TextOf(c), isSigned != FALSE, &v)) return 0;
  if (translated) *translated = TRUE;
  return v;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read two ways: 0xFFFFFFFF gives "-1" when signed and "4294967295" when not.
  const std::string s = isSigned ? std::to_string(int32_t(value)) : std::to_string(value);
  const std::u16string t(s.begin(), s.end());
  return SetDlgItemTextW(dialog, id, t.c_str());
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? UINT(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends of the range are included and ids without a control are skipped. A check outside the
// range clears the whole group.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dialog, id)) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
