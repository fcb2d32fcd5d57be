// The built-in control classes: their state and notifications.
#include "platform/window/controls.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <utility>

#include "platform/base/files.h"
#include "platform/window/dialog.h"
#include "platform/window/model.h"
#include "platform/window/treeview.h"
#include "platform/gdi/measure.h"

namespace zv::win {
namespace {

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongPtrW(h, GWL_STYLE)); }
// Gives null for an unknown handle as well as for a window without a parent. The lock is released
// on return, so callers send their messages to the parent without holding it.
HWND ParentOf(HWND h) {
  std::lock_guard g(Mu());
  Wnd* w = Find(h);
  return w ? w->parent : nullptr;
}
UINT IdOf(HWND h) { return UINT(GetDlgCtrlID(h)); }

// Writes the stored text directly and sends nothing, so EditProc can use it while it answers
// WM_SETTEXT. Whoever calls it sends the notifications and puts the selection right.
void SetText(HWND h, std::u16string t) {
  std::lock_guard g(Mu());
  if (Wnd* w = Find(h)) w->text = std::move(t);
}

// ---- Buttons --------------------------------------------------------------

DWORD ButtonType(HWND h) { return StyleOf(h) & BS_TYPEMASK; }

// The auto radio buttons of the button's group: from the sibling that starts
// the group (WS_GROUP) up to the next group start.
std::vector<HWND> RadioGroup(HWND h) {
  // The children are copied under the lock so that the walk below, which asks each window for its
  // style and class, runs after the lock is released.
  std::vector<HWND> siblings;
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(h);
    // A button that is unknown or has no parent forms a group of its own, so Click can still check
    // it.
    if (!w || !w->parent) return {h};
    siblings = Find(w->parent)->children;
  }
  auto it = std::find(siblings.begin(), siblings.end(), h);
  if (it == siblings.end()) return {h};
  // Walks back from the button itself to the nearest sibling with WS_GROUP, or to the first child
  // when none has it. With children A (WS_GROUP), B, C, D (WS_GROUP) and h = C, start ends at A
  // and the loop below stops at D, leaving A, B and C to be tested.
  auto start = it;
  while (start != siblings.begin() && !(StyleOf(*start) & WS_GROUP)) --start;
  std::vector<HWND> group;
  for (auto i = start; i != siblings.end(); ++i) {
    // The first sibling normally carries WS_GROUP itself; without the test against start the loop
    // would end before it collected anything.
    if (i != start && (StyleOf(*i) & WS_GROUP)) break;
    // Other controls between the radio buttons, such as labels or check boxes, are passed over
    // without ending the group.
    if (zv::WindowClass(*i) == u"button" && ButtonType(*i) == BS_AUTORADIOBUTTON) group.push_back(*i);
  }
  return group;
}

// The automatic types change their state before the parent hears BN_CLICKED, so a handler that
// asks for the check state reads the new one. Other types only notify, and their owner sets the
// state with BM_SETCHECK.
void Click(HWND h) {
  const DWORD type = ButtonType(h);
  if (type == BS_AUTOCHECKBOX) {
    auto c = CtlOf(h);
    // Toggles on zero or not zero, so whatever state was set before, a click on a checked box
    // clears it.
    c->check = c->check ? BST_UNCHECKED : BST_CHECKED;
  } else if (type == BS_AUTO3STATE) {
    auto c = CtlOf(h);
    // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
    c->check = (c->check + 1) % 3;
  } else if (type == BS_AUTORADIOBUTTON) {
    for (HWND o : RadioGroup(h)) CtlOf(o)->check = o == h ? BST_CHECKED : BST_UNCHECKED;
  }
  NotifyParent(h, BN_CLICKED);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BM_GETCHECK: return CtlOf(h) ? CtlOf(h)->check : 0;
    case BM_SETCHECK: {
      auto c = CtlOf(h);
      if (!c) return 0;
      const DWORD type = ButtonType(h);
      // These types have no check state, so the message leaves them unchanged.
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX || type == BS_OWNERDRAW)
        return 0;
      // A value above BST_INDETERMINATE counts as checked: 7 is stored as 1. Setting the state
      // this way sends no BN_CLICKED and does not clear the other radio buttons of the group.
      c->check = UINT(wParam) > BST_INDETERMINATE ? BST_CHECKED : UINT(wParam);
      // Only the two three-state types can hold the third state; on a plain check box or radio
      // button it becomes checked.
      if (c->check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) c->check = BST_CHECKED;
      return 0;
    }
    // The same value as BM_GETCHECK; no pressed or focus bit is added to it.
    case BM_GETSTATE: return CtlOf(h) ? CtlOf(h)->check : 0;
    case BM_SETSTYLE: {
      // Only the low 16 bits, where the button styles live, are replaced; the window styles above
      // them stay. Style 0x50010000 with wParam 1 becomes 0x50010001.
      const DWORD s = (StyleOf(h) & ~0xFFFFu) | DWORD(wParam & 0xFFFF);
      SetWindowLongPtrW(h, GWL_STYLE, LONG_PTR(s));
      return 0;
    }
    case BM_SETIMAGE: {
      auto c = CtlOf(h);
      // The previous handle goes back to the caller and is not freed here, so its ownership does
      // not change.
      return c ? reinterpret_cast<LRESULT>(std::exchange(c->image, reinterpret_cast<HANDLE>(lParam))) : 0;
    }
    case BM_GETIMAGE: return CtlOf(h) ? reinterpret_cast<LRESULT>(CtlOf(h)->image) : 0;
    case BM_CLICK:
      // Shares Click with the mouse release below, so both ways change the state and notify alike.
      // A disabled button ignores both.
      if (IsWindowEnabled(h)) Click(h);
      return 0;
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(h) && ButtonType(h) != BS_GROUPBOX) SetFocus(h);
      return 0;
    case WM_LBUTTONUP:
      if (IsWindowEnabled(h) && ButtonType(h) != BS_GROUPBOX) Click(h);
      return 0;
    case WM_GETDLGCODE: return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

// ---- Statics --------------------------------------------------------------

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case STM_SETICON:
    case STM_SETIMAGE: {
      auto c = CtlOf(h);
      // The two messages carry the handle in different places: STM_SETICON in wParam, STM_SETIMAGE
      // in lParam, where wParam holds the image type.
      HANDLE img = msg == STM_SETICON ? reinterpret_cast<HANDLE>(wParam) : reinterpret_cast<HANDLE>(lParam);
      return c ? reinterpret_cast<LRESULT>(std::exchange(c->image, img)) : 0;
    }
    case STM_GETICON:
    case STM_GETIMAGE: return CtlOf(h) ? reinterpret_cast<LRESULT>(CtlOf(h)->image) : 0;
    case WM_LBUTTONUP:
      if (StyleOf(h) & SS_NOTIFY) NotifyParent(h, 0);  // STN_CLICKED
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

// ---- Edits ----------------------------------------------------------------

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto c = CtlOf(h);
  // Without control state each message is answered with 0 here, and none goes on to
  // DefWindowProcW.
  if (!c) return 0;
  switch (msg) {
    case WM_CREATE:
      if (StyleOf(h) & ES_PASSWORD) c->passwordChar = u'*';
      return 0;
    case WM_SETTEXT: {
      std::u16string t = Text(reinterpret_cast<LPCWSTR>(lParam));
      SetText(h, std::move(t));
      // The old selection may lie past the end of the new text, so the caret returns to the start.
      // The text limit is not applied here; it concerns typing and EM_REPLACESEL.
      c->selStart = c->selEnd = 0;
      c->modified = false;
      // Both notifications come after the text, selection and modified flag are stored, so a
      // parent that reads the edit from its handler sees the new state.
      NotifyParent(h, EN_UPDATE);
      NotifyParent(h, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      // Read-only stops typing only; WM_SETTEXT and EM_REPLACESEL still change the text.
      if (StyleOf(h) & ES_READONLY) return 0;
      std::u16string t = TextOf(h);
      // The selection may be stored backwards, and SetText can shorten the text without touching
      // it, so both ends are ordered and cut to the length. With selStart 5, selEnd 2 and four
      // characters of text, a is 2 and b is 4.
      const size_t a = std::min(std::min(c->selStart, c->selEnd), t.size());
      const size_t b = std::min(std::max(c->selStart, c->selEnd), t.size());
      const char16_t ch = char16_t(wParam);
      if (ch == VK_BACK) {
        // Backspace at the very start has nothing to remove, so the text counts as unchanged and
        // no notification goes out.
        if (a == b && a == 0) return 0;
        // With a selection the range a to b is erased; with a bare caret, the one character before
        // it, and the caret moves back by one.
        t.erase(a == b ? a - 1 : a, a == b ? 1 : b - a);
        c->selStart = c->selEnd = a == b ? a - 1 : a;
      } else {
        const bool multiline = (StyleOf(h) & ES_MULTILINE) != 0;
        // Control characters are dropped, apart from line breaks in a multiline edit. Backspace
        // was dealt with above and does not get here.
        if (ch < 0x20 && !((ch == u'\n' || ch == u'\r') && multiline)) return 0;
        if ((StyleOf(h) & ES_NUMBER) && (ch < u'0' || ch > u'9')) return 0;
        // Enter in a multiline edit breaks the line with "\r\n".
        const std::u16string put = ch == u'\r' ? std::u16string(u"\r\n") : std::u16string(1, ch);
        // Compares the length after the replacement, so typing over a selection can succeed in a
        // full edit. With limit 10, nine characters and no selection, Enter needs 9 + 2 = 11: the
        // parent gets EN_MAXTEXT and nothing is inserted, not even half of the line break.
        if (t.size() - (b - a) + put.size() > c->limit) {
          NotifyParent(h, EN_MAXTEXT);
          return 0;
        }
        t.replace(a, b - a, put);
        c->selStart = c->selEnd = a + put.size();
      }
      SetText(h, std::move(t));
      c->modified = true;
      NotifyParent(h, EN_UPDATE);
      NotifyParent(h, EN_CHANGE);
      return 0;
    }
    case EM_REPLACESEL: {
      std::u16string t = TextOf(h);
      const size_t a = std::min(std::min(c->selStart, c->selEnd), t.size());
      const size_t b = std::min(std::max(c->selStart, c->selEnd), t.size());
      std::u16string ins = Text(reinterpret_cast<LPCWSTR>(lParam));
      // Unlike typing, an insertion that is too long is cut to the room left. With limit 10, eight
      // characters of which three are selected, five remain and at most five are inserted.
      if (t.size() - (b - a) + ins.size() > c->limit) ins.resize(c->limit - (t.size() - (b - a)));
      t.replace(a, b - a, ins);
      c->selStart = c->selEnd = a + ins.size();
      SetText(h, std::move(t));
      NotifyParent(h, EN_CHANGE);
      return 0;
    }
    case EM_GETSEL: {
      // Either pointer may be null. These carry the full positions, while the packed return value
      // stops at 0xFFFF for each end.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(c->selStart);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(c->selEnd);
      return LRESULT(MAKELPARAM(WORD(std::min<size_t>(c->selStart, 0xFFFF)), WORD(std::min<size_t>(c->selEnd, 0xFFFF))));
    }
    case EM_SETSEL: {
      const size_t n = TextOf(h).size();
      const intptr_t a = intptr_t(wParam), b = lParam;
      // A start of -1 removes the selection and leaves the caret at the old start, cut to the text
      // length.
      if (a == -1) {
        c->selStart = c->selEnd = std::min(c->selStart, n);
      } else {
        c->selStart = size_t(std::clamp<intptr_t>(a, 0, intptr_t(n)));
        // A negative end means the end of the text, so 0 and -1 on "hello" select 0 to 5. The
        // start may come out greater than the end; the editing messages put the two in order.
        c->selEnd = b < 0 ? n : size_t(std::clamp<intptr_t>(b, 0, intptr_t(n)));
      }
      return 0;
    }
    // Zero asks for the largest limit. Text already longer than a new limit is not shortened.
    case EM_LIMITTEXT: c->limit = wParam ? size_t(wParam) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return LRESULT(c->limit);
    case EM_SETPASSWORDCHAR: c->passwordChar = char16_t(wParam); return 0;
    case EM_GETPASSWORDCHAR: return c->passwordChar;
    case EM_GETMODIFY: return c->modified;
    case EM_SETMODIFY: c->modified = wParam != 0; return 0;
    case EM_SETREADONLY: {
      const DWORD s = StyleOf(h);
      // The style bit is the sole record of the read-only state, and WM_CHAR looks it up for every
      // character.
      SetWindowLongPtrW(h, GWL_STYLE, LONG_PTR(wParam ? s | ES_READONLY : s & ~ES_READONLY));
      return TRUE;
    }
    case EM_GETLINECOUNT: {
      if (!(StyleOf(h) & ES_MULTILINE)) return 1;
      const std::u16string t = TextOf(h);
      // Counts line feeds, so "\r\n" is one break: "a\r\nb" has two lines, and an empty text has
      // one.
      return LRESULT(std::count(t.begin(), t.end(), u'\n') + 1);
    }
    case EM_LINEFROMCHAR: {
      // The line of the character index; -1 the line of the caret.
      const std::u16string t = TextOf(h);
      if (!(StyleOf(h) & ES_MULTILINE)) return 0;
      const size_t at = intptr_t(wParam) < 0 ? c->selStart : std::min(size_t(wParam), t.size());
      return LRESULT(std::count(t.begin(), t.begin() + ptrdiff_t(at), u'\n'));
    }
    case EM_GETFIRSTVISIBLELINE: return c->firstLine;
    case EM_LINESCROLL: {
      const LRESULT lines = SendMessageW(h, EM_GETLINECOUNT, 0, 0);
      c->firstLine = int(std::clamp<LRESULT>(c->firstLine + lParam, 0, std::max<LRESULT>(lines - 1, 0)));
      return TRUE;
    }
    case EM_SCROLLCARET: return TRUE;
    case WM_SETFOCUS:
      NotifyParent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(h)) SetFocus(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

// ---- List and combo boxes -------------------------------------------------

namespace {

// The messages list and combo boxes share, by list-box number.
enum class ListOp { Add, Insert, Delete, Reset, SetCur, GetCur, GetText, GetTextLen, Count, GetData, SetData,
                    FindExact, Find, SetItemHeight, GetItemHeight, None };

// With strings false the entries hold only the caller's value and no text. Sorting concerns Add
// alone. An index out of range is answered with -1, which is both LB_ERR and CB_ERR.
LRESULT ListMessage(HWND h, Ctl& c, ListOp op, WPARAM wParam, LPARAM lParam, bool sorted, bool strings) {
  const auto index = intptr_t(wParam);
  const bool valid = index >= 0 && size_t(index) < c.entries.size();
  auto findText = [&](bool exact) -> LRESULT {
    const std::u16string want = Lower(Text(reinterpret_cast<LPCWSTR>(lParam)));
    const size_t n = c.entries.size();
    // The search starts after the given index, wraps around and tests that entry last: with four
    // entries and index 1 the order is 2, 3, 0, 1. An index of -1 or out of range starts at 0.
    const size_t from = index < 0 || size_t(index) >= n ? 0 : size_t(index) + 1;
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (from + k) % n;
      const std::u16string have = Lower(c.entries[i].text);
      // Letter case is ignored in both forms; the inexact one accepts an entry that begins with
      // the wanted text, so an empty text matches the first entry tried.
      if (exact ? have == want : have.compare(0, want.size(), want) == 0) return LRESULT(i);
    }
    return -1;
  };
  switch (op) {
    case ListOp::Add:
    case ListOp::Insert: {
      Ctl::Entry e;
      if (strings)
        e.text = Text(reinterpret_cast<LPCWSTR>(lParam));
      else
        e.data = lParam;
      size_t at = c.entries.size();
      // An index of -1 or past the end leaves the position at the end, so the entry is appended.
      if (op == ListOp::Insert && index >= 0 && size_t(index) <= c.entries.size()) at = size_t(index);
      // The binary search relies on the entries already being in this order, which an earlier
      // Insert at a chosen index can break. A text equal to existing ones goes after them.
      if (op == ListOp::Add && sorted && strings)
        at = size_t(std::upper_bound(c.entries.begin(), c.entries.end(), e,
                                     [](const Ctl::Entry& a, const Ctl::Entry& b) {
                                       return Lower(a.text) < Lower(b.text);
                                     }) -
                    c.entries.begin());
      c.entries.insert(c.entries.begin() + std::ptrdiff_t(at), std::move(e));
      // The current index must keep naming the same entry: with 2 current, an insertion at 1 makes
      // it 3. No selection (-1) stays as it is, since the position is never negative.
      if (c.cur >= int(at)) ++c.cur;
      return LRESULT(at);
    }
    case ListOp::Delete:
      if (!valid) return -1;
      c.entries.erase(c.entries.begin() + index);
      // Deleting the current entry leaves no selection. Deleting one before it moves the index
      // down: with 3 current, deleting 1 makes it 2. After the reset to -1 the next test cannot be
      // true.
      if (c.cur == index) c.cur = -1;
      if (c.cur > index) --c.cur;
      return LRESULT(c.entries.size());
    case ListOp::Reset:
      c.entries.clear();
      c.cur = -1;
      c.top = 0;
      return 0;
    case ListOp::SetCur:
      c.cur = valid ? int(index) : -1;
      // The flags of the entries follow the current index, because LB_GETSEL reads the flags and
      // not the index.
      for (size_t i = 0; i < c.entries.size(); ++i) c.entries[i].selected = int(i) == c.cur;
      return valid ? LRESULT(index) : -1;
    case ListOp::GetCur: return c.cur;
    case ListOp::GetText:
      if (!valid) return -1;
      if (!strings) {
        // Without strings the caller's buffer receives the stored value itself. Copying bytes asks
        // for no alignment of that buffer.
        if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &c.entries[size_t(index)].data, sizeof(LPARAM));
        return sizeof(LPARAM);
      }
      // The message carries no buffer size, so the limit passed here is nominal: the caller must
      // make room for the length from GetTextLen and a terminator.
      return CopyOut(c.entries[size_t(index)].text, reinterpret_cast<LPWSTR>(lParam), 0x7FFFFFFF);
    case ListOp::GetTextLen: return valid ? LRESULT(strings ? c.entries[size_t(index)].text.size() : sizeof(LPARAM)) : -1;
    case ListOp::Count: return LRESULT(c.entries.size());
    // A stored value of -1 cannot be told from the answer for a bad index.
    case ListOp::GetData: return valid ? c.entries[size_t(index)].data : -1;
    case ListOp::SetData:
      if (!valid) return -1;
      c.entries[size_t(index)].data = lParam;
      return TRUE;
    case ListOp::FindExact: return findText(true);
    case ListOp::Find: return findText(false);
    // One height serves the whole list; the index in wParam is not used. Storing 0 brings back the
    // font-based height of ItemHeight.
    case ListOp::SetItemHeight: c.itemHeight = UINT(lParam & 0xFFFF); return 0;
    case ListOp::GetItemHeight: return c.itemHeight;
    case ListOp::None: break;
  }
  (void)h;
  return 0;
}

// The height of a list entry: the one the parent gave (WM_MEASUREITEM) or
// the font's cell height from the dialog's base units.
UINT ItemHeight(HWND h, Ctl& c) {
  if (c.itemHeight) return c.itemHeight;
  HWND p = ParentOf(h);
  const SIZE b = p ? zv::DialogBaseUnits(p) : SIZE{0, 0};
  // Without a parent, or when it gives no positive height, 13 is used.
  return b.cy > 0 ? UINT(b.cy) : 13u;
}

void Measure(HWND h, Ctl& c, UINT ctlType) {
  if (c.measured) return;
  // Set before the parent is asked, so a handler that leads back here does not start a second
  // round.
  c.measured = true;
  // The record starts with the default height, so a parent that ignores the message leaves a
  // usable value in it.
  MEASUREITEMSTRUCT mi{ctlType, IdOf(h), 0, 0, ItemHeight(h, c), 0};
  RECT r{};
  GetClientRect(h, &r);
  mi.itemWidth = UINT(r.right);
  if (HWND p = ParentOf(h)) SendMessageW(p, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  // A height of 0 from the parent is not taken; ItemHeight then goes on using its default.
  if (mi.itemHeight) c.itemHeight = mi.itemHeight;
}

}  // namespace

namespace {

// A file name against a pattern of '*' and '?' (letter case ignored).
bool Matches(std::u16string_view name, std::u16string_view pattern) {
  // Folds only the letters A to Z; other characters must match exactly.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  // star remembers the last '*' met, back the place in the name up to which it reaches. On a
  // mismatch that '*' takes one more character and matching resumes after it. For "a.b.txt"
  // against "*.txt" the first dot matches, 'b' fails against 't', and the '*' grows until it
  // covers "a.b".
  size_t n = 0, p = 0, star = std::u16string_view::npos, back = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || lower(pattern[p]) == lower(name[n]))) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++, back = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1, n = ++back;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'.')) ++p;
  // The rest of the pattern may consist of stars and dots only, which were skipped above; that is
  // how "*.*" also accepts a name without a dot, such as "readme".
  return p == pattern.size();
}

LRESULT ListDirectory(HWND h, Ctl& c, UINT attributes, const WCHAR* pattern, bool sorted, bool strings) {
  namespace fs = std::filesystem;
  // Stays LB_ERR until something is added, then holds the index of the latest addition, which in a
  // sorted list need not be the highest.
  LRESULT last = LB_ERR;
  auto add = [&](const std::u16string& text) {
    const LRESULT i = ListMessage(h, c, ListOp::Add, 0, reinterpret_cast<LPARAM>(text.c_str()), sorted, strings);
    if (i >= 0) last = i;
  };
  std::error_code ec;
  // The default names no folder, so a null pattern can list drives but no files.
  const std::u16string text = pattern ? pattern : u"*.*";
  if (attributes & DDL_DRIVES)
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
      const std::u16string root = std::u16string(1, letter) + u":\\";
      if (fs::is_directory(zv::MapPath(root), ec)) add(u"[-" + std::u16string(1, letter) + u"-]");
    }
  // Exclusive without directories leaves only the drives to list, so no folder is read.
  if ((attributes & DDL_EXCLUSIVE) && !(attributes & DDL_DIRECTORY)) return last;
  // Cuts after the last separator: "c:\\docs\\*.txt" gives the folder "c:\\docs\\" and the mask
  // "*.txt".
  const size_t cut = text.find_last_of(u"\\/");
  const std::u16string folder = cut == std::u16string::npos ? u"" : text.substr(0, cut + 1);
  const std::u16string mask = cut == std::u16string::npos ? text : text.substr(cut + 1);
  // A pattern without a folder is not looked up in any current directory; only the drives added
  // above count.
  if (folder.empty()) return last;
  const fs::path host = zv::MapPath(folder);
  // A missing folder is answered with LB_ERR even when drives were added before.
  if (host.empty() || !fs::is_directory(host, ec)) return LB_ERR;
  std::vector<std::u16string> folders, files;
  for (const auto& e : fs::directory_iterator(host, ec)) {
    const std::u16string name = e.path().filename().u16string();
    std::error_code kind;
    // Symbolic links are left out, whether they lead to a file or a folder.
    if (e.is_symlink(kind)) continue;
    if (e.is_directory(kind)) folders.push_back(name);
    else if (Matches(name, mask)) files.push_back(name);
  }
  // The file system promises no order, so both lists are sorted to give the same result each time;
  // folders come before files unless the list box sorts by itself.
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  if (attributes & DDL_DIRECTORY) {
    // A drive root such as "c:\\" has three characters and no parent, so it gets no "[..]" entry.
    // The mask applies to files only; every folder found is listed.
    const bool root = folder.size() <= 3;
    if (!root) add(u"[..]");
    for (const auto& f : folders) add(u"[" + f + u"]");
  }
  if (!(attributes & DDL_EXCLUSIVE))
    for (const auto& f : files) add(f);
  return last;
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto c = CtlOf(h);
  if (!c) return 0;
  const DWORD style = StyleOf(h);
  const bool owner = style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  // An owner-drawn list without LBS_HASSTRINGS keeps the caller's values in place of texts.
  const bool strings = !owner || (style & LBS_HASSTRINGS);
  const bool multi = style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  ListOp op = ListOp::None;
  switch (msg) {
    case WM_CREATE:
      if (owner) Measure(h, *c, ODT_LISTBOX);
      return 0;
    case LB_ADDSTRING: op = ListOp::Add; break;
    case LB_INSERTSTRING: op = ListOp::Insert; break;
    case LB_DELETESTRING: op = ListOp::Delete; break;
    case LB_RESETCONTENT: op = ListOp::Reset; break;
    case LB_SETCURSEL:
      if (multi) return LB_ERR;
      op = ListOp::SetCur;
      break;
    case LB_GETCURSEL: op = ListOp::GetCur; break;
    case LB_GETTEXT: op = ListOp::GetText; break;
    case LB_GETTEXTLEN: op = ListOp::GetTextLen; break;
    case LB_GETCOUNT: op = ListOp::Count; break;
    case LB_GETITEMDATA: op = ListOp::GetData; break;
    case LB_SETITEMDATA: op = ListOp::SetData; break;
    case LB_FINDSTRINGEXACT: op = ListOp::FindExact; break;
    case LB_FINDSTRING: op = ListOp::Find; break;
    case LB_SETITEMHEIGHT: op = ListOp::SetItemHeight; break;
    case LB_GETITEMHEIGHT: return ItemHeight(h, *c);
    case LB_DIR:
      return ListDirectory(h, *c, UINT(wParam), reinterpret_cast<const WCHAR*>(lParam), (style & LBS_SORT) != 0,
                           strings);
    case LB_SELECTSTRING: {
      // Looks for a text that begins with the wanted one, starting after wParam. In a
      // multiple-selection list the index is returned but nothing is selected.
      const LRESULT i = ListMessage(h, *c, ListOp::Find, wParam, lParam, false, strings);
      if (i >= 0 && !multi) ListMessage(h, *c, ListOp::SetCur, WPARAM(i), 0, false, strings);
      return i;
    }
    case LB_SETSEL: {
      // wParam: select or not; lParam: the index, -1 for all.
      if (!multi) return LB_ERR;
      const intptr_t i = lParam;
      // Selecting or clearing all entries leaves the current index where it was; a change to a
      // single entry moves it there.
      if (i == -1) {
        for (auto& e : c->entries) e.selected = wParam != 0;
        return 0;
      }
      if (i < 0 || size_t(i) >= c->entries.size()) return LB_ERR;
      c->entries[size_t(i)].selected = wParam != 0;
      c->cur = int(i);
      return 0;
    }
    case LB_GETSEL: {
      const intptr_t i = intptr_t(wParam);
      if (i < 0 || size_t(i) >= c->entries.size()) return LB_ERR;
      return c->entries[size_t(i)].selected ? 1 : 0;
    }
    case LB_GETSELCOUNT:
      if (!multi) return LB_ERR;
      return std::count_if(c->entries.begin(), c->entries.end(), [](const Ctl::Entry& e) { return e.selected; });
    case LB_GETSELITEMS: {
      if (!multi) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      LRESULT n = 0;
      // wParam is the room in the caller's array, and the loop stops once that many indexes are
      // written.
      for (size_t i = 0; i < c->entries.size() && n < LRESULT(wParam); ++i)
        if (c->entries[i].selected) {
          if (out) out[n] = int(i);
          ++n;
        }
      return n;
    }
    // With no current entry the caret is reported at 0.
    case LB_GETCARETINDEX: return std::max(c->cur, 0);
    case LB_SETCARETINDEX:
      if (intptr_t(wParam) < 0 || size_t(wParam) >= c->entries.size()) return LB_ERR;
      c->cur = int(wParam);
      return 0;
    case LB_GETTOPINDEX: return c->top;
    case LB_SETTOPINDEX:
      // The lower bound of one lets index 0 through for an empty list, so resetting the scroll
      // position does not fail there.
      if (intptr_t(wParam) < 0 || size_t(wParam) >= std::max<size_t>(c->entries.size(), 1)) return LB_ERR;
      c->top = int(wParam);
      return 0;
    case LB_SETCOLUMNWIDTH: c->columnWidth = int(wParam); return 0;
    case LB_GETITEMRECT: {
      const intptr_t i = intptr_t(wParam);
      if (i < 0 || size_t(i) >= c->entries.size() || !lParam) return LB_ERR;
      RECT cr{};
      GetClientRect(h, &cr);
      // Rows are placed relative to the top index: entry 3 with top 1 and height 13 spans 26 to
      // 39. An entry above the top gets negative coordinates.
      const LONG ih = LONG(ItemHeight(h, *c));
      *reinterpret_cast<RECT*>(lParam) = RECT{0, LONG(i - c->top) * ih, cr.right, LONG(i - c->top + 1) * ih};
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(h)) SetFocus(h);
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
  return ListMessage(h, *c, op, wParam, lParam, style & LBS_SORT, strings);
}

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto c = CtlOf(h);
  if (!c) return 0;
  const DWORD style = StyleOf(h);
  const bool owner = style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
  const bool strings = !owner || (style & CBS_HASSTRINGS);
  ListOp op = ListOp::None;
  switch (msg) {
    case WM_CREATE:
      if (owner) Measure(h, *c, ODT_COMBOBOX);
      return 0;
    case CB_ADDSTRING: op = ListOp::Add; break;
    case CB_INSERTSTRING: op = ListOp::Insert; break;
    case CB_DELETESTRING: op = ListOp::Delete; break;
    case CB_RESETCONTENT: op = ListOp::Reset; break;
    case CB_SETCURSEL: {
      // An index that is not valid clears the selection, and with it the text shown below.
      const LRESULT r = ListMessage(h, *c, ListOp::SetCur, wParam, lParam, false, strings);
      // The selection area shows the chosen entry.
      SetText(h, c->cur >= 0 && strings ? c->entries[size_t(c->cur)].text : std::u16string());
      return r;
    }
    case CB_GETCURSEL: op = ListOp::GetCur; break;
    case CB_GETLBTEXT: op = ListOp::GetText; break;
    case CB_GETLBTEXTLEN: op = ListOp::GetTextLen; break;
    case CB_GETCOUNT: op = ListOp::Count; break;
    case CB_GETITEMDATA: op = ListOp::GetData; break;
    case CB_SETITEMDATA: op = ListOp::SetData; break;
    case CB_FINDSTRINGEXACT: op = ListOp::FindExact; break;
    case CB_FINDSTRING: op = ListOp::Find; break;
    case CB_SETITEMHEIGHT: op = ListOp::SetItemHeight; break;
    case CB_GETITEMHEIGHT: return ItemHeight(h, *c);
    case CB_SELECTSTRING: {
      const LRESULT i = ListMessage(h, *c, ListOp::Find, wParam, lParam, false, strings);
      // Goes through CB_SETCURSEL rather than the list operation, so the selection area gets the
      // new text too.
      if (i >= 0) ComboBoxProc(h, CB_SETCURSEL, WPARAM(i), 0);
      return i;
    }
    case CB_SETDROPPEDWIDTH: c->droppedWidth = int(wParam); return c->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT r{};
      GetClientRect(h, &r);
      // The list is never reported narrower than the control itself.
      return std::max<LRESULT>(c->droppedWidth, r.right);
    }
    case CB_LIMITTEXT: c->limit = wParam ? size_t(wParam) : 0x7FFFFFFE; return TRUE;
    case CB_SHOWDROPDOWN: return TRUE;
    case WM_SETFOCUS: NotifyParent(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(h, CBN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(h)) SetFocus(h);
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
  return ListMessage(h, *c, op, wParam, lParam, style & CBS_SORT, strings);
}

// ---- Track bars and up-down controls --------------------------------------

LRESULT TrackBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto c = CtlOf(h);
  if (!c) return 0;
  // The ends of the range can arrive in separate messages, so the minimum may lie above the
  // maximum for a while; std::clamp needs an ordered range. With minimum 10 and maximum 5 the
  // position becomes 10.
  auto clampPos = [&] { c->pos = std::clamp(c->pos, c->min, std::max(c->min, c->max)); };
  switch (msg) {
    case TBM_GETPOS: return c->pos;
    case TBM_GETRANGEMIN: return c->min;
    case TBM_GETRANGEMAX: return c->max;
    case TBM_SETPOS: c->pos = int(lParam); clampPos(); return 0;
    // Both halves are read as signed 16-bit numbers, so a range such as -5 to 5 survives the
    // packing.
    case TBM_SETRANGE: c->min = short(LOWORD(lParam)); c->max = short(HIWORD(lParam)); clampPos(); return 0;
    case TBM_SETRANGEMIN: c->min = int(lParam); clampPos(); return 0;
    case TBM_SETRANGEMAX: c->max = int(lParam); clampPos(); return 0;
    case TBM_SETPAGESIZE: return std::exchange(c->pageSize, int(lParam));
    case TBM_GETPAGESIZE: return c->pageSize;
    case TBM_SETLINESIZE: return std::exchange(c->lineSize, int(lParam));
    case TBM_GETLINESIZE: return c->lineSize;
    // A frequency below 1 is raised to 1.
    case TBM_SETTICFREQ: c->ticFreq = std::max(1, int(wParam)); return 0;
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(h)) SetFocus(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto c = CtlOf(h);
  if (!c) return 0;
  switch (msg) {
    case WM_CREATE:
      c->min = 100;  // the control's own default range runs downwards
      c->max = 0;
      if (StyleOf(h) & UDS_AUTOBUDDY) {
        // The sibling made before it.
        std::lock_guard g(Mu());
        Wnd* w = Find(h);
        Wnd* p = w && w->parent ? Find(w->parent) : nullptr;
        // The control itself is the last child at this point, so the one before it is the buddy;
        // with fewer than two children there is none.
        if (p && p->children.size() >= 2) c->buddy = p->children[p->children.size() - 2];
      }
      return 0;
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(std::exchange(c->buddy, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(c->buddy);
    // The low word is the maximum and the high word the minimum, the reverse of TBM_SETRANGE.
    case UDM_SETRANGE: c->max = short(LOWORD(lParam)); c->min = short(HIWORD(lParam)); return 0;
    case UDM_GETRANGE: return MAKELPARAM(WORD(c->max), WORD(c->min));
    case UDM_SETRANGE32: c->min = int(wParam); c->max = int(lParam); return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = c->min;
      if (lParam) *reinterpret_cast<int*>(lParam) = c->max;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = c->pos;
      c->pos = msg == UDM_SETPOS ? short(LOWORD(lParam)) : int(lParam);
      // The range may run downwards, as the default 100 to 0 does, so its ends are ordered before
      // clamping: 120 becomes 100.
      c->pos = std::clamp(c->pos, std::min(c->min, c->max), std::max(c->min, c->max));
      if (c->buddy && (StyleOf(h) & UDS_SETBUDDYINT)) {
        const std::string s = std::to_string(c->pos);
        // The text holds only digits and perhaps a minus sign, so widening each character is
        // enough.
        SetWindowTextW(c->buddy, std::u16string(s.begin(), s.end()).c_str());
      }
      return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      // With UDS_SETBUDDYINT the position is read back from the buddy's
      // text first: a number inside the range becomes the position, any
      // other text leaves it and reports the error.
      bool error = false;
      if (c->buddy && (StyleOf(h) & UDS_SETBUDDYINT)) {
        UINT u = 0;
        // Parsed as signed; the result comes back in an unsigned variable and is turned into an
        // int again below, so negative numbers keep their value.
        const bool ok = zv::ParseDialogInt(TextOf(c->buddy), true, &u);
        const int v = int(u);
        if (ok && v >= std::min(c->min, c->max) && v <= std::max(c->min, c->max))
          c->pos = v;
        else
          error = true;
      }
      // The 16-bit form packs the error flag into the high word; the 32-bit form returns the whole
      // position and reports the error through lParam when that is not null.
      if (msg == UDM_GETPOS) return MAKELPARAM(WORD(c->pos), error ? 1 : 0);
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
      return c->pos;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

// ---- Tooltips -------------------------------------------------------------

std::atomic<bool> gTooltipFullToolInfo{true};

LRESULT TooltipProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto c = CtlOf(h);
  if (!c) return 0;
  switch (msg) {
    case TTM_ADDTOOLW: {
      const auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      // Both the full structure and the one without its last member (only
      // that one for the controls of an older version).
      if (!ti || (ti->cbSize != sizeof(TOOLINFOW) && ti->cbSize != TTTOOLINFOW_V2_SIZE)) return FALSE;
      if (ti->cbSize == sizeof(TOOLINFOW) && !gTooltipFullToolInfo.load()) return FALSE;
      Ctl::Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
      // Pointer values up to 0xFFFF are resource identifiers, not addresses, and must not be read
      // as text; such a tool keeps an empty text.
      if (!t.callback && ti->lpszText && reinterpret_cast<uintptr_t>(ti->lpszText) > 0xFFFF) t.text = Text(ti->lpszText);
      t.param = ti->lParam;
      // A tool is not checked against those already held; adding the same one twice keeps two
      // entries, and TTM_DELTOOLW removes both.
      c->tools.push_back(std::move(t));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (!ti) return 0;
      // Window and identifier together name a tool, here and in TTM_UPDATETIPTEXTW.
      c->tools.erase(std::remove_if(c->tools.begin(), c->tools.end(),
                                    [&](const Ctl::Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; }),
                     c->tools.end());
      return 0;
    }
    case TTM_GETTOOLCOUNT: return LRESULT(c->tools.size());
    case TTM_ACTIVATE: c->active = wParam != 0; return 0;
    case TTM_SETMAXTIPWIDTH: return -1;
    case TTM_RELAYEVENT: {
      const auto* m = reinterpret_cast<const MSG*>(lParam);
      // While inactive, or for other messages, the text last shown stays as it is.
      if (!m || !c->active || m->message != WM_MOUSEMOVE) return 0;
      // The tool under the pointer: a window tool by its handle, a
      // rectangle tool by the point in its window.
      for (const Ctl::Tool& t : c->tools) {
        bool hit = false;
        if (t.flags & TTF_IDISHWND) {
          hit = reinterpret_cast<HWND>(t.id) == m->hwnd;
        } else if (t.hwnd == m->hwnd) {
          // Read as signed, since the pointer can lie left of or above the window's client area
          // while the mouse is captured.
          const POINT p{short(LOWORD(m->lParam)), short(HIWORD(m->lParam))};
          // The right and bottom edges do not belong to the rectangle, so adjoining tools do not
          // overlap.
          hit = p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top && p.y < t.rect.bottom;
        }
        if (!hit) continue;
        std::u16string text = t.text;
        if (t.callback) {
          // A callback tool is asked for its text at each hit. Its window may answer with a
          // pointer in lpszText or by filling szText; the record starts zeroed, so an unanswered
          // request gives an empty text.
          NMTTDISPINFOW di{};
          di.hdr = NMHDR{h, t.id, TTN_GETDISPINFOW};
          di.uFlags = t.flags;
          di.lParam = t.param;
          SendMessageW(t.hwnd, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(&di));
          if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW && reinterpret_cast<uintptr_t>(di.lpszText) > 0xFFFF)
            text = Text(di.lpszText);
          else
            text = std::u16string(di.szText, std::find(di.szText, di.szText + 80, u'\0'));
        }
        // The first tool hit wins, in the order they were added.
        c->shown = text;
        return 0;
      }
      c->shown.clear();
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      const auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (!ti) return 0;
      for (Ctl::Tool& t : c->tools)
        if (t.hwnd == ti->hwnd && t.id == ti->uId) {
          t.callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
          // A callback tool or a null text empties the stored text, so nothing old remains behind.
          t.text = t.callback || !ti->lpszText ? u"" : Text(ti->lpszText);
        }
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zv::win

// One setting for all tooltips of the process. It is read when a tool is added, so tools already
// held are not affected.
void zv::SetTooltipTakesFullToolInfo(bool takes) { zv::win::gTooltipFullToolInfo = takes; }

// Reports what the last relayed mouse move left as shown text; empty when no tool was hit or the
// handle has no control state.
std::u16string zv::TooltipShownText(HWND tooltip) {
  auto c = zv::win::CtlOf(tooltip);
  return c ? c->shown : std::u16string();
}
