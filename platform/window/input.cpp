// The input source: scripts per dialog, the steps, the script file format.
#include "platform/window/input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/debug_output.h"
#include "platform/base/strings.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/model.h"
#include "platform/window/propsheet.h"
#include "platform/window/timer.h"
#include "platform/window/toolbar.h"

namespace zv {

// Declared ahead because Spot, in the unnamed namespace below, looks its controls up through it.
HWND StepControl(HWND dialog, int id);

namespace {

// A dialog's own copy of its script, so replacing or clearing the registered scripts while it runs
// does not change the steps it still has.
struct Running {
  InputScript script;
  // Index of the step to run next. At steps.size() the script is used up, but the entry stays
  // until EndDialogInput.
  size_t next = 0;
};

// The state shared by all dialogs. Every read and write of it happens under win::Mu(), including
// those in ScriptFor, whose callers hold the lock.
struct Inputs {
  std::vector<InputScript> scripts;
  bool anyTaken = false;  // the script for "the first dialog" has been bound
  std::optional<InputScript> next;  // for the next dialog that starts, once
  std::map<HWND, Running> running;
  std::function<void(HWND, const InputStep&)> observer;
};

// Allocated once and never freed, so it can still be used by code that runs while statics are
// destroyed.
Inputs& I() {
  static Inputs* i = new Inputs;
  return *i;
}

// A template id decides alone: a script with both an id and a caption ignores the caption. The
// unnamed script matches nothing here and is left to ScriptFor's last resort.
bool Names(const InputScript& s, UINT id, const std::u16string& caption) {
  if (s.templateId) return s.templateId == id;
  if (!s.caption.empty()) return s.caption == caption;
  return false;
}

// The script for a dialog (the caller holds the lock): one naming it, else
// the unnamed one when no dialog has taken it yet.
const InputScript* ScriptFor(UINT id, const std::u16string& caption) {
  // The once-only script goes before all others, whatever id or caption it carries. The pointer
  // returned leads into the shared state, so it is good only while the lock is held.
  if (I().next) return &*I().next;
  for (const auto& s : I().scripts)
    if (Names(s, id, caption)) return &s;
  if (!I().anyTaken)
    for (const auto& s : I().scripts)
      if (!s.templateId && s.caption.empty()) return &s;
  return nullptr;
}

// Handles messages until the queue is empty, including those posted by handlers on the way.
// IsDialogMessageW gets each one first, so dialog keys such as Tab work as they would in a
// dialog's own loop.
void Drain(HWND dialog) {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageW(dialog, &m)) DispatchMessageW(&m);
}

// A list view's row (by number, or by its first column's text) clicked.
bool ChooseRow(HWND c, const InputStep& step) {
  const LRESULT count = SendMessageW(c, LVM_GETITEMCOUNT, 0, 0);
  LRESULT index = step.value;
  // Runs only when the row is given by text (value below 0). It does not stop at a match, so of
  // several rows with equal text the last is taken; with no match index stays negative and the
  // check below refuses it.
  for (LRESULT i = 0; step.value < 0 && i < count; ++i) {
    WCHAR text[260] = {};
    LVITEMW it{};
    it.pszText = text;
    it.cchTextMax = 260;
    SendMessageW(c, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&it));
    if (step.text == text) index = i;
  }
  RECT r{};
  // The range check comes before the message, so a missing row is never asked for its rectangle.
  // The zero in r.left is the request for the whole row (LVIR_BOUNDS).
  if (index < 0 || index >= count || !SendMessageW(c, LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)))
    return false;
  // A point just inside the row's left edge at half its height: a row from x 0 and y 20 to 36 is
  // clicked at 4,28.
  const LPARAM at = MAKELPARAM(WORD(r.left + 4), WORD((r.top + r.bottom) / 2));
  // Posted rather than sent, so the release is already in the queue when the press is handled and
  // a loop started by the press can find it.
  PostMessageW(c, WM_LBUTTONDOWN, 0x1, at);
  PostMessageW(c, WM_LBUTTONUP, 0, at);
  return true;
}

// Makes the choice with messages and then tells the parent by hand, because setting a selection by
// message does not notify it as a user's click would. List views get real mouse messages instead.
bool Choose(HWND c, const InputStep& step) {
  const std::u16string cls = WindowClass(c);
  if (cls == u"syslistview32") return ChooseRow(c, step);
  const bool combo = cls == u"combobox";
  if (!combo && cls != u"listbox") return false;
  LRESULT index = step.value;
  if (step.value < 0) {
    // The start position -1 makes the search cover the list from its first entry.
    index = SendMessageW(c, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, WPARAM(-1),
                         reinterpret_cast<LPARAM>(step.text.c_str()));
    if (index < 0) return false;
  }
  const LRESULT count = SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  // Needed for an index from the script: #5 in a list of five entries is refused, as the last one
  // is #4.
  if (index < 0 || index >= count) return false;
  const DWORD style = DWORD(GetWindowLongPtrW(c, GWL_STYLE));
  if (combo) {
    SendMessageW(c, CB_SETCURSEL, WPARAM(index), 0);
    win::NotifyParent(c, CBN_SELCHANGE);
    return true;
  }
  // In a multi-select list a choice toggles the entry, so choosing the same one twice puts it
  // back. Select is the way to reach a fixed set of entries.
  if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
    SendMessageW(c, LB_SETSEL, !SendMessageW(c, LB_GETSEL, WPARAM(index), 0), index);
  else
    SendMessageW(c, LB_SETCURSEL, WPARAM(index), 0);
  if (style & LBS_NOTIFY) win::NotifyParent(c, LBN_SELCHANGE);
  return true;
}

// Moves a trackbar or up-down control and sends the parent the scroll messages a user's drag would
// cause: the new position, then the end of the movement. Other classes are refused.
bool Track(HWND c, int value) {
  const std::u16string cls = WindowClass(c);
  const DWORD style = DWORD(GetWindowLongPtrW(c, GWL_STYLE));
  HWND parent = GetParent(c);
  if (cls == u"msctls_trackbar32") {
    SendMessageW(c, TBM_SETPOS, TRUE, value);
    // Read back so that the parent hears the position the control holds, which need not be the
    // value asked for.
    const LRESULT pos = SendMessageW(c, TBM_GETPOS, 0, 0);
    const UINT msg = (style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessageW(parent, msg, MAKEWPARAM(TB_THUMBPOSITION, WORD(pos)), reinterpret_cast<LPARAM>(c));
    SendMessageW(parent, msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(c));
    return true;
  }
  if (cls == u"msctls_updown32") {
    SendMessageW(c, UDM_SETPOS32, 0, value);
    const LRESULT pos = SendMessageW(c, UDM_GETPOS32, 0, 0);
    // An up-down control is vertical unless its style says otherwise, the reverse of the trackbar
    // above.
    const UINT msg = (style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // The high word holds 16 bits: position 70000 arrives as 4464. The control in lParam lets the
    // parent ask for the full value.
    SendMessageW(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(pos)), reinterpret_cast<LPARAM>(c));
    SendMessageW(parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(c));
    return true;
  }
  return false;
}

// A multi-select list box with exactly these entries selected (a
// single-select one takes one entry).
bool Select(HWND c, const std::vector<int>& indices) {
  if (WindowClass(c) != u"listbox") return false;
  const DWORD style = DWORD(GetWindowLongPtrW(c, GWL_STYLE));
  const LRESULT count = SendMessageW(c, LB_GETCOUNT, 0, 0);
  // All entries are checked before anything changes, so one bad index leaves the old selection in
  // place.
  for (int i : indices)
    if (i < 0 || i >= count) return false;
  if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
    // The index -1 addresses every entry, so the list starts empty and ends with exactly the given
    // ones.
    SendMessageW(c, LB_SETSEL, FALSE, -1);
    for (int i : indices) SendMessageW(c, LB_SETSEL, TRUE, i);
  } else {
    // For a single-select list no entries is a valid request: -1 clears the selection.
    if (indices.size() > 1) return false;
    SendMessageW(c, LB_SETCURSEL, indices.empty() ? WPARAM(-1) : WPARAM(indices[0]), 0);
  }
  // One notification for the whole set, sent after the last change, so the parent sees the final
  // selection.
  if (style & LBS_NOTIFY) win::NotifyParent(c, LBN_SELCHANGE);
  return true;
}

// Presses of an up-down control's arrows (up towards the range's maximum):
// each asks the parent (UDN_DELTAPOS), moves the position within the range
// (round it with UDS_WRAP) and tells the parent the new position; the
// presses end with SB_ENDSCROLL.
bool Spin(HWND c, int presses) {
  if (WindowClass(c) != u"msctls_updown32") return false;
  const DWORD style = DWORD(GetWindowLongPtrW(c, GWL_STYLE));
  HWND parent = GetParent(c);
  const UINT msg = (style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  int lo = 0, hi = 0;
  SendMessageW(c, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  // Up means towards hi, even when the range is given backwards. With 0 to 100 three presses up
  // give delta 1; with 100 to 0 the same presses give -1, and presses down give 1.
  const int delta = (presses > 0) == (hi >= lo) ? 1 : -1;
  const int least = std::min(lo, hi), most = std::max(lo, hi);
  int pos = 0;
  for (int n = 0; n < (presses < 0 ? -presses : presses); ++n) {
    // Asked again for each press, because the parent may have moved the control while handling the
    // press before.
    pos = int(SendMessageW(c, UDM_GETPOS32, 0, 0));
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = c;
    nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID(c));
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = pos;
    nm.iDelta = delta;
    // A nonzero answer refuses this one press; the next press asks again. The parent may also
    // change iDelta in the struct, which is why the sum below uses nm.iDelta and not delta.
    if (SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) != 0) continue;
    // The wider type keeps a large iDelta from overflowing before the range is applied. In a range
    // of 0 to 10, a step from 10 to 11 becomes 0 with UDS_WRAP and 10 without. The excess is not
    // carried over: from 8 a delta of 5 also wraps to 0.
    long long next = static_cast<long long>(pos) + nm.iDelta;
    if (next < least) next = (style & UDS_WRAP) ? most : least;
    if (next > most) next = (style & UDS_WRAP) ? least : most;
    if (int(next) == pos) continue;  // at the end of the range
    pos = int(next);
    SendMessageW(c, UDM_SETPOS32, 0, pos);
    SendMessageW(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(pos)), reinterpret_cast<LPARAM>(c));
  }
  // Sent once after all presses, even when the parent refused each of them; pos is then the
  // position last read.
  SendMessageW(parent, msg, MAKEWPARAM(SB_ENDSCROLL, WORD(pos)), reinterpret_cast<LPARAM>(c));
  return true;
}

// Time passing in the queue: every timer fires as often as it would.
void PostWait(HWND dialog, int ms) {
  // Zero posts nothing, so Drag can call this for every point, with or without a wait.
  if (ms > 0) win::PostClockWait(dialog, DWORD(ms));
}

// Why a control cannot take mouse input (null when it can): hidden, or
// disabled, it or a window between it and the dialog.
const char* Unreachable(HWND dialog, HWND c) {
  // Tests the style bits window by window and stops below the dialog, because IsWindowVisible
  // would also report a control as hidden when only the dialog itself is not shown.
  for (HWND h = c; h && h != dialog; h = GetParent(h)) {
    const DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
    if (!(style & WS_VISIBLE)) return "hidden";
    if (style & WS_DISABLED) return "disabled";
  }
  return nullptr;
}

// Only writes a line to the debug output. The callers post the mouse input all the same, and the
// step does not fail.
void TellUnreachable(HWND dialog, HWND c, const InputStep& step, const char* verb) {
  const char* why = c ? Unreachable(dialog, c) : nullptr;
  if (!why) return;
  // The id in the script is preferred to the window's own, since for a toolbar button c is the bar
  // and the button's id is known only from the step.
  const std::string line = "input: line " + std::to_string(step.line) + ": " + verb + " on control " +
                           std::to_string(step.control ? step.control : GetDlgCtrlID(c)) + ", which is " + why +
                           ": it gets nothing\n";
  OutputDebugStringA(line.c_str());
}

// The key flags of the keys held down now.
WPARAM HeldFlags() {
  // A negative key state means the key is down. Mouse messages carry Shift and Control in these
  // flags but not Alt, which a handler has to ask for itself.
  WPARAM keys = 0;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  return keys;
}

// Where a mouse step's control lies: a window's client area, or a button
// of a visible toolbar (its rectangle in the bar). False when neither has
// the id.
bool Spot(HWND dialog, int id, HWND* window, RECT* box) {
  // A window with the id goes before a toolbar button with the same id.
  if (HWND c = StepControl(dialog, id)) {
    *window = c;
    return GetClientRect(c, box) != FALSE;
  }
  // The callback has no captures, as a plain function pointer needs, so the search and its result
  // travel through lParam in this struct.
  struct Find {
    HWND dialog;
    int id;
    HWND bar;
    RECT box;
  } find{dialog, id, nullptr, {}};
  EnumChildWindows(
      dialog,
      [](HWND h, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        // Returning TRUE goes on to the next window, so a hidden or disabled bar does not hide a
        // usable one that has the same button.
        if (WindowClass(h) != u"toolbarwindow32" || Unreachable(f->dialog, h)) return TRUE;
        const LRESULT index = SendMessageW(h, TB_COMMANDTOINDEX, WPARAM(f->id), 0);
        // A bar without the command gives a negative index. The box is filled straight into the
        // result, but it counts only once bar is set below.
        if (index < 0 || !SendMessageW(h, TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&f->box)))
          return TRUE;
        f->bar = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  if (!find.bar) return false;
  *window = find.bar;
  *box = find.box;
  return true;
}

// A press and release (or a move alone) at the centre of a box of the
// window as mouse input under the dialog.
void MouseAt(HWND dialog, HWND target, const RECT& box, UINT down, UINT up, WPARAM button) {
  // The centre in the target's client coordinates, turned into screen coordinates next: a box from
  // 10,4 to 30,20 gives 20,12.
  POINT screen{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  ClientToScreen(target, &screen);
  const WPARAM keys = HeldFlags();
  // The press carries its button's flag and the release does not, since the button is up by then.
  // An up of 0 marks a move alone, as Hover passes it.
  PostMouseInput(dialog, down, keys | button, screen);
  if (up) PostMouseInput(dialog, up, keys, screen);
}

// A double click at a point of the box (its centre without one): press,
// release, the second press as the double-click message, release.
void DoubleClickAt(HWND dialog, HWND target, const RECT& box, const InputStep& step, bool right) {
  POINT screen{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  // The point counts from the box's corner, not the window's. For a toolbar button whose box
  // starts at x 40, the point 5,3 lies at x 45 in the bar.
  if (!step.path.empty()) screen = POINT{box.left + step.path[0].at.x, box.top + step.path[0].at.y};
  ClientToScreen(target, &screen);
  const WPARAM keys = HeldFlags(), button = right ? MK_RBUTTON : MK_LBUTTON;
  const UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
  PostMouseInput(dialog, down, keys | button, screen);
  PostMouseInput(dialog, up, keys, screen);
  PostMouseInput(dialog, right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK, keys | button, screen);
  PostMouseInput(dialog, up, keys, screen);
}

// The points of a drag or band on the screen; false for a control the
// dialog does not have.
bool PathOnScreen(HWND dialog, const InputStep& step, std::vector<POINT>* out, HWND* first) {
  out->clear();
  for (const InputStep::Point& p : step.path) {
    HWND c = nullptr;
    RECT box{};
    // Each point is looked up by its own control, so a drag may start in one window and end in
    // another. Screen coordinates give all the points one common origin.
    if (!Spot(dialog, p.control, &c, &box)) return false;
    // The window under the press is the one that must be reachable, so only the first point's
    // window is handed back.
    if (out->empty()) *first = c;
    POINT at{box.left + p.at.x, box.top + p.at.y};
    ClientToScreen(c, &at);
    out->push_back(at);
  }
  return !out->empty();
}

// Press at the first point, a move to each other, the release at the last;
// each point's wait after it. Everything is queued before the press is
// taken, so the loops the press starts take the rest.
bool Drag(HWND dialog, const InputStep& step, bool right) {
  std::vector<POINT> points;
  HWND first = nullptr;
  if (!PathOnScreen(dialog, step, &points, &first)) return false;
  TellUnreachable(dialog, first, step, step.op == InputStep::Band ? "band" : "drag");
  const WPARAM keys = HeldFlags(), button = right ? MK_RBUTTON : MK_LBUTTON;
  // Three points queue a press, two moves and a release. Each wait is queued behind its point, so
  // the last one passes with the button still held.
  for (size_t n = 0; n < points.size(); ++n) {
    PostMouseInput(dialog, n ? WM_MOUSEMOVE : (right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN), keys | button, points[n]);
    PostWait(dialog, step.path[n].waitMs);
  }
  PostMouseInput(dialog, right ? WM_RBUTTONUP : WM_LBUTTONUP, keys, points.back());
  return true;
}

// Returns a part of the same text without copying it. The carriage return is cut from the end so
// that files with Windows line ends read the same.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Takes the next word off the front of the line and leaves the rest in *s. An empty result means
// the line has no more words, which the parser uses to see a missing argument. From "12  Hello" it
// returns "12" and leaves " Hello", with the second space kept.
std::string_view Word(std::string_view* s) {
  *s = Trim(*s);
  size_t n = 0;
  while (n < s->size() && (*s)[n] != ' ' && (*s)[n] != '\t') ++n;
  std::string_view w = s->substr(0, n);
  s->remove_prefix(n);
  if (!s->empty()) s->remove_prefix(1);  // one separator; the rest is kept as written
  return w;
}

// The whole word must be a number that fits an int: "12a" and an overflowing value fail, "-5" is
// taken, and "0x1F" gives 31. A failed call may still have changed *out, as "12a" leaves 12 there.
bool Number(std::string_view w, int* out) {
  if (w.empty()) return false;
  int base = 10;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    w.remove_prefix(2);
    base = 16;
  }
  const auto r = std::from_chars(w.data(), w.data() + w.size(), *out, base);
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// "X,Y" with both in the 16-bit range.
bool PointWord(std::string_view w, POINT* out) {
  // Split at the first comma, so "1,2,3" fails because "2,3" is not a number. Negative values are
  // allowed and give points outside the control. The range is that of the 16-bit halves of a mouse
  // message's position.
  const size_t comma = w.find(',');
  int x = 0, y = 0;
  if (comma == std::string_view::npos || !Number(w.substr(0, comma), &x) || !Number(w.substr(comma + 1), &y) ||
      x < -32768 || x > 32767 || y < -32768 || y > 32767)
    return false;
  *out = POINT{x, y};
  return true;
}

// Reads a key name in upper or lower case into a virtual key code, with "ctrl+" as the one prefix
// it knows: "Ctrl+A" gives the code of A and sets *ctrl.
bool KeyName(std::string_view w, int* vk, bool* ctrl) {
  std::string k(w);
  for (auto& ch : k) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  *ctrl = false;
  if (k.rfind("ctrl+", 0) == 0) {
    *ctrl = true;
    k.erase(0, 5);
  }
  static const std::map<std::string, int> named = {{"enter", VK_RETURN}, {"return", VK_RETURN},
                                                   {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},
                                                   {"tab", VK_TAB},       {"space", VK_SPACE},
                                                   {"backspace", VK_BACK}};
  if (auto it = named.find(k); it != named.end()) return *vk = it->second, true;
  // A lone "f" is the letter and is left to the test below. "f5" gives VK_F1 + 4, while "f13"
  // passes neither test and is refused.
  if (k.size() >= 2 && k[0] == 'f') {
    int n = 0;
    if (Number(std::string_view(k).substr(1), &n) && n >= 1 && n <= 12) return *vk = VK_F1 + n - 1, true;
  }
  // The virtual key codes of letters and digits are their upper-case ASCII codes, so "a" becomes
  // 65.
  if (k.size() == 1 && ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= '0' && k[0] <= '9')))
    return *vk = std::toupper(static_cast<unsigned char>(k[0])), true;
  return false;
}

// "Ctrl+Alt+F11": the modifiers and at most one letter, digit or F1-F12.
bool HeldKeys(std::string_view w, std::vector<int>* keys) {
  keys->clear();
  bool key = false;
  // Takes one name per round, up to the next plus sign. "Ctrl+Alt+F11" gives VK_CONTROL, VK_MENU
  // and VK_F11, in the order written.
  while (!w.empty()) {
    const size_t plus = w.find('+');
    std::string k(w.substr(0, plus));
    w.remove_prefix(plus == std::string_view::npos ? w.size() : plus + 1);
    for (auto& ch : k) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    int vk = 0;
    bool ctrl = false;
    // Past the modifiers, one key is allowed. Names such as Enter or Tab are refused, because
    // their codes lie below VK_F1 and the names are longer than one character.
    if (k == "ctrl") vk = VK_CONTROL;
    else if (k == "shift") vk = VK_SHIFT;
    else if (k == "alt") vk = VK_MENU;
    else if (!key && KeyName(k, &vk, &ctrl) && (vk >= VK_F1 || k.size() == 1) && !ctrl) key = true;
    else return false;
    if (std::find(keys->begin(), keys->end(), vk) != keys->end()) return false;
    keys->push_back(vk);
  }
  return !keys->empty();
}

// A render name: a file name without folders.
bool RenderName(std::string_view w) {
  // The leading dot is refused to rule out "." and "..", and the characters allowed below include
  // no path separator.
  if (w.empty() || w.size() > 64 || w[0] == '.') return false;
  for (char ch : w)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.') return false;
  return true;
}

// Unlike key names these are matched in lower case only, so "OK" is not an answer. Any other
// button is given by its number.
bool BoxAnswer(std::string_view w, int* id) {
  static const std::map<std::string_view, int> named = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},
                                                        {"no", IDNO},       {"abort", IDABORT},   {"retry", IDRETRY},
                                                        {"ignore", IDIGNORE}};
  if (auto it = named.find(w); it != named.end()) return *id = it->second, true;
  return Number(w, id);
}

}  // namespace

// Keeps one script for each pair of template id and caption. A second one with the same pair takes
// the place of the first and keeps its position in the search order.
void SetDialogInput(InputScript script) {
  std::lock_guard g(win::Mu());
  auto& all = I().scripts;
  for (auto& s : all)
    if (s.templateId == script.templateId && s.caption == script.caption) {
      s = std::move(script);
      return;
    }
  // No dialog can have taken a newly added unnamed script, so the next dialog without a script of
  // its own may have it.
  if (!script.templateId && script.caption.empty()) I().anyTaken = false;
  all.push_back(std::move(script));
}

// Takes a copy, so the caller's script need not outlive the call; null withdraws one that no
// dialog has used yet.
void SetNextDialogInput(const InputScript* script) {
  std::lock_guard g(win::Mu());
  if (script != nullptr)
    I().next = *script;
  else
    I().next.reset();
}

void ClearInput() {
  {
    // Dialogs already running keep their copies and go on with their steps, and the observer stays
    // set.
    std::lock_guard g(win::Mu());
    I().next.reset();
    I().scripts.clear();
    I().anyTaken = false;
  }
  ClearAnswers();
  ClearFileAnswers();
}

// An empty function ends the observing. A step already under way still calls the observer it
// copied before.
void SetInputObserver(std::function<void(HWND, const InputStep&)> observer) {
  std::lock_guard g(win::Mu());
  I().observer = std::move(observer);
}

// Only asks: the once-only script is not used up and the unnamed one is not marked as taken, so a
// later BeginDialogInput finds the same script.
bool HasDialogInput(UINT templateId, const std::u16string& caption) {
  std::lock_guard g(win::Mu());
  return ScriptFor(templateId, caption) != nullptr;
}

void BeginDialogInput(HWND dialog, UINT templateId, const std::u16string& caption) {
  std::lock_guard g(win::Mu());
  const InputScript* s = ScriptFor(templateId, caption);
  if (!s) return;
  // The address tells the once-only script from the registered ones. It is moved out and reset so
  // that it serves one dialog, and it leaves anyTaken alone, so a registered unnamed script stays
  // available for a later dialog.
  if (I().next && s == &*I().next) {
    I().running[dialog] = Running{std::move(*I().next), 0};
    I().next.reset();
    return;
  }
  if (!s->templateId && s->caption.empty()) I().anyTaken = true;
  // Copied, not moved: a named script stays registered, and each later dialog of that name starts
  // again at its first step.
  I().running[dialog] = Running{*s, 0};
}

// Must follow the end of the dialog. A leftover entry could go on feeding its steps to a later
// window that gets the same handle and has no script.
void EndDialogInput(HWND dialog) {
  std::lock_guard g(win::Mu());
  I().running.erase(dialog);
}

// Takes the dialog's next step, records it, performs it and then calls the observer. False means
// there was no step left, not that a step failed.
bool RunDialogInputStep(HWND dialog) {
  InputStep step;
  std::function<void(HWND, const InputStep&)> observer;
  {
    // The step and the observer are copied out and the lock is released before either is used,
    // because a step can open or close dialogs and so change the running map.
    std::lock_guard g(win::Mu());
    auto it = I().running.find(dialog);
    if (it == I().running.end() || it->second.next >= it->second.script.steps.size()) return false;
    // Advanced before the step runs, so a message loop started inside the step gets the following
    // step and not the same one again.
    step = it->second.script.steps[it->second.next++];
    observer = I().observer;
  }
  WindowEvent e;
  e.kind = WindowEvent::Step;
  e.owner = dialog;
  e.style = UINT(step.op);
  e.result = step.line;
  // Recorded ahead of the step, so it stands before the events the step itself causes.
  RecordWindowEvent(std::move(e));
  PerformInputStep(dialog, step);
  // The step may have closed the dialog; the observer is then not called, as there is no window
  // left to look at.
  if (observer && IsWindow(dialog)) observer(dialog, step);
  return true;
}

// A control of the dialog, else of a visible child dialog (the page in view
// of a property sheet).
HWND StepControl(HWND dialog, int id) {
  // A direct child is returned even when hidden, and TellUnreachable can then say why a click does
  // nothing. The wider searches take visible windows only, because pages of a sheet may use the
  // same ids.
  if (HWND c = GetDlgItem(dialog, id)) return c;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child) && WindowClass(child) == u"#32770")
      if (HWND c = GetDlgItem(child, id)) return c;
  // Else the first visible descendant of that id (a control on a bar).
  struct Find {
    int id;
    HWND found;
  } find{id, nullptr};
  EnumChildWindows(
      dialog,
      [](HWND h, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        if (GetDlgCtrlID(h) != f->id || !IsWindowVisible(h)) return TRUE;
        f->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// Finds the control, holds the step's keys down, performs the step and handles all messages it
// caused. False means the step could not be done, for example because its control does not exist.
bool PerformInputStep(HWND dialog, const InputStep& step) {
  if (!IsWindow(dialog)) return false;
  const bool mouse = step.op == InputStep::Click || step.op == InputStep::RightClick || step.op == InputStep::Hover ||
                     step.op == InputStep::DoubleClick || step.op == InputStep::RightDoubleClick;
  HWND c = step.control ? StepControl(dialog, step.control) : nullptr;
  RECT box{};
  // Mouse steps look again through Spot, which also finds toolbar buttons. It replaces c, so for a
  // button c becomes the bar and box the button's part of it.
  if (mouse && step.control && !Spot(dialog, step.control, &c, &box)) return false;
  if (step.control && !c) return false;
  HWND target = c ? c : dialog;
  // A mouse step without a control aims at the middle of the dialog's own client area.
  if (mouse && !step.control) GetClientRect(target, &box);
  for (int vk : step.held) SetKeyDown(vk, true);
  // Lets the keys go in its destructor, so that happens on the early returns too, and after the
  // last Drain, while handlers can still see the keys held.
  struct Release {
    const std::vector<int>& keys;
    ~Release() {
      for (int vk : keys) SetKeyDown(vk, false);
    }
  } release{step.held};
  switch (step.op) {
    case InputStep::SetText:
      SetWindowTextW(target, step.text.c_str());
      break;
    case InputStep::Type:
      SetFocus(target);
      // One WM_CHAR for each UTF-16 unit, with no key down or up. They wait in the queue and
      // arrive in order at the Drain below.
      for (char16_t ch : step.text) PostMessageW(target, WM_CHAR, ch, 1);
      break;
    case InputStep::Click:
      TellUnreachable(dialog, c, step, "click");
      MouseAt(dialog, target, box, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
      break;
    case InputStep::RightClick:
      TellUnreachable(dialog, c, step, "right click");
      MouseAt(dialog, target, box, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
      break;
    case InputStep::DoubleClick:
    case InputStep::RightDoubleClick: {
      const bool right = step.op == InputStep::RightDoubleClick;
      TellUnreachable(dialog, c, step, right ? "right double click" : "double click");
      DoubleClickAt(dialog, target, box, step, right);
      break;
    }
    case InputStep::Hover:
      TellUnreachable(dialog, c, step, "hover");
      MouseAt(dialog, target, box, WM_MOUSEMOVE, 0, 0);
      break;
    case InputStep::Drag:
    case InputStep::Band:
      // The value 1 marks a drag with the right button; a band always uses the left one.
      if (!Drag(dialog, step, step.op == InputStep::Drag && step.value == 1)) return false;
      break;
    case InputStep::Tick:
      PostWait(dialog, step.value);
      break;
    case InputStep::Choose:
      if (!c || !Choose(c, step)) return false;
      break;
    case InputStep::Track:
      if (!c || !Track(c, step.value)) return false;
      break;
    case InputStep::Key: {
      if (c) SetFocus(c);
      HWND to = GetFocus();
      // Focus may lie in another window or nowhere. The key then goes to the dialog, so it never
      // reaches a window outside it.
      if (!to || (to != dialog && !IsChild(dialog, to))) to = dialog;
      if (step.ctrl) SetKeyDown(VK_CONTROL, true);
      SetKeyDown(step.value, true);
      PostMessageW(to, WM_KEYDOWN, WPARAM(step.value), 1);
      // Handled here and not at the end, because GetKeyState must report the key as down while
      // WM_KEYDOWN is handled and as up again before WM_KEYUP.
      Drain(dialog);
      SetKeyDown(step.value, false);
      if (step.ctrl) SetKeyDown(VK_CONTROL, false);
      // The key may have closed its window, as Enter or Escape can. The lParam is that of a
      // release: repeat count 1, with the previous-state and transition bits set.
      if (IsWindow(to)) PostMessageW(to, WM_KEYUP, WPARAM(step.value), LPARAM(0xC0000001u));
      break;
    }
    case InputStep::AnswerBox:
      // The answer steps only queue a reply, so a script has to place them before the step that
      // asks the question.
      QueueBoxAnswer(step.value);
      break;
    case InputStep::AnswerMenu:
      QueueMenuAnswer(step.value);
      break;
    case InputStep::AnswerFile:
      QueueFileAnswer(step.text, step.value == 1);
      break;
    case InputStep::AnswerFolder:
      QueueFolderAnswer(step.text, step.value == 1);
      break;
    case InputStep::End:
      EndDialog(dialog, step.value);
      break;
    case InputStep::Page:
      // Scripts count pages from 1 and the message counts from 0, so page 2 is sent as 1. A zero
      // reply fails the step.
      if (!SendMessageW(dialog, PSM_SETCURSEL, WPARAM(step.value - 1), 0)) return false;
      break;
    case InputStep::Select:
      if (!c || !Select(c, step.indices)) return false;
      break;
    case InputStep::Spin:
      if (!c || !Spin(c, step.value)) return false;
      break;
    case InputStep::Focus:
      SetFocus(target);
      break;
    case InputStep::Render:
      break;  // the observer renders
    case InputStep::Command:
      // The high word and lParam are 0, as for a menu choice, so no control is named as the
      // sender.
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(WORD(step.value), 0), 0);
      break;
  }
  // Finishes what the step posted before it counts as done, so the observer and the next step see
  // its effects.
  Drain(dialog);
  return true;
}

// Reads one step per line and stops at the first error. *out is written only on success, so a bad
// file leaves the caller's list unchanged.
bool ParseInputScripts(std::string_view text, std::vector<InputScript>* out, std::string* error) {
  // The first script is the unnamed one and takes the steps before any "dialog" line.
  std::vector<InputScript> scripts(1);
  int lineNo = 0;
  std::vector<int> held;  // of a "hold" line, for the next step
  int holdLine = 0;
  // Returns false itself, so a check can end the parse with one expression and the message always
  // names the current line.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    ++lineNo;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    line = Trim(line);
    // A # starts a comment only at the beginning of a line; later in a line it marks an index.
    if (line.empty() || line[0] == '#') continue;
    const std::string verb(Word(&line));
    InputStep step;
    step.line = lineNo;
    // Reads a control id into the step and words its own error, so callers just return false. With
    // needed false a missing id is accepted and control stays as it was.
    auto control = [&](bool needed) {
      const std::string_view w = Word(&line);
      if (w.empty()) return !needed || fail("'" + verb + "' needs a control id");
      if (!Number(w, &step.control) || step.control <= 0 || step.control > 0xFFFF)
        return fail("'" + std::string(w) + "' is not a control id");
      return true;
    };
    auto rest = [&] { return Trim(line); };
    auto noMore = [&] { return rest().empty() || fail("unexpected '" + std::string(rest()) + "'"); };
    if (verb == "hold") {
      const std::string_view k = Word(&line);
      if (holdLine != 0) return fail("'hold' needs a step before the next 'hold'");
      if (!HeldKeys(k, &held)) return fail("'" + std::string(k) + "' is not Ctrl, Shift, Alt and a key");
      if (!noMore()) return false;
      holdLine = lineNo;
      continue;
    }
    if (verb == "dialog") {
      if (holdLine != 0) {
        // Set back so that the error names the "hold" line and not the line where its lack of a
        // step came to light.
        lineNo = holdLine;
        return fail("'hold' needs a step after it");
      }
      InputScript s;
      line = Trim(line);
      if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
        s.caption = ToU16(line.substr(1, line.size() - 2));
      } else {
        int id = 0;
        if (!Number(line, &id) || id <= 0 || id > 0xFFFF) return fail("'dialog' needs a template id or a \"caption\"");
        s.templateId = UINT(id);
      }
      scripts.push_back(std::move(s));
      continue;
    }
    if (verb == "settext" || verb == "type") {
      step.op = verb == "type" ? InputStep::Type : InputStep::SetText;
      if (!control(true)) return false;
      // All that follows the one separator is text, inner and extra leading spaces included. For
      // "settext" nothing at all is valid and empties the control.
      step.text = ToU16(line);
      if (step.op == InputStep::Type && step.text.empty()) return fail("'type' needs the characters to type");
    } else if (verb == "click" || verb == "rightclick" || verb == "hover") {
      step.op = verb == "click" ? InputStep::Click : verb == "hover" ? InputStep::Hover : InputStep::RightClick;
      if (!control(true) || !noMore()) return false;
    } else if (verb == "dblclick" || verb == "rdblclick") {
      step.op = verb == "dblclick" ? InputStep::DoubleClick : InputStep::RightDoubleClick;
      if (!control(true)) return false;
      if (const std::string_view w = Word(&line); !w.empty()) {
        InputStep::Point p;
        p.control = step.control;
        if (!PointWord(w, &p.at)) return fail("'" + std::string(w) + "' is not a point X,Y");
        step.path.push_back(p);
      }
      if (!noMore()) return false;
    } else if (verb == "choose") {
      step.op = InputStep::Choose;
      if (!control(true)) return false;
      const std::string_view r = rest();
      if (r.empty()) return fail("'choose' needs #index or an entry's text");
      // The mark decides between number and text, so an entry whose own text starts with # can be
      // chosen only by index. The -1 below tells Choose to search by text.
      if (r[0] == '#') {
        if (!Number(r.substr(1), &step.value) || step.value < 0) return fail("'" + std::string(r) + "' is not #index");
      } else {
        step.value = -1;
        step.text = ToU16(r);
      }
    } else if (verb == "track") {
      step.op = InputStep::Track;
      if (!control(true)) return false;
      const std::string_view w = Word(&line);
      if (!Number(w, &step.value)) return fail("'track' needs a position");
      if (!noMore()) return false;
    } else if (verb == "key") {
      step.op = InputStep::Key;
      const std::string_view k = Word(&line);
      if (k.empty() || !KeyName(k, &step.value, &step.ctrl)) return fail("'" + std::string(k) + "' is not a key");
      if (!control(false) || !noMore()) return false;
    } else if (verb == "answer") {
      const std::string_view what = Word(&line);
      if (what == "file" || what == "folder") {
        // The rest of the line is the path (it may hold spaces).
        step.op = what == "file" ? InputStep::AnswerFile : InputStep::AnswerFolder;
        const std::string_view path = rest();
        if (path.empty()) return fail("'answer " + std::string(what) + "' needs a path or cancel");
        if (path == "cancel") step.value = 1;
        else step.text = ToU16(path);
      } else {
        const std::string_view w = Word(&line);
        if (what == "box") {
          step.op = InputStep::AnswerBox;
          if (!BoxAnswer(w, &step.value)) return fail("'" + std::string(w) + "' is not a message box answer");
        } else if (what == "menu") {
          step.op = InputStep::AnswerMenu;
          if (!Number(w, &step.value) || step.value < 0) return fail("'" + std::string(w) + "' is not a menu item");
        } else {
          return fail("'answer' takes box, menu, file or folder");
        }
        if (!noMore()) return false;
      }
    } else if (verb == "end") {
      step.op = InputStep::End;
      const std::string_view w = Word(&line);
      if (!Number(w, &step.value)) return fail("'end' needs the dialog's result");
      if (!noMore()) return false;
    } else if (verb == "page") {
      step.op = InputStep::Page;
      const std::string_view w = Word(&line);
      if (!Number(w, &step.value) || step.value <= 0) return fail("'page' needs the page's number (from 1)");
      if (!noMore()) return false;
    } else if (verb == "select") {
      step.op = InputStep::Select;
      if (!control(true)) return false;
      // No index at all is accepted and asks for nothing to be selected.
      for (std::string_view w = Word(&line); !w.empty(); w = Word(&line)) {
        int index = 0;
        if (w[0] != '#' || !Number(w.substr(1), &index) || index < 0)
          return fail("'" + std::string(w) + "' is not #index");
        step.indices.push_back(index);
      }
    } else if (verb == "spin") {
      step.op = InputStep::Spin;
      if (!control(true)) return false;
      const std::string_view dir = Word(&line);
      if (dir != "up" && dir != "down") return fail("'spin' needs up or down");
      std::string_view w = Word(&line);
      int presses = 1;
      if (!w.empty() && (!Number(w, &presses) || presses <= 0 || presses > 10000))
        return fail("'" + std::string(w) + "' is not a number of presses");
      // The sign carries the direction to Spin: "down 3" becomes -3, and "up" without a count
      // becomes 1.
      step.value = dir == "up" ? presses : -presses;
      if (!noMore()) return false;
    } else if (verb == "focus") {
      step.op = InputStep::Focus;
      if (!control(true) || !noMore()) return false;
    } else if (verb == "command") {
      step.op = InputStep::Command;
      int id = 0;
      if (!Number(Word(&line), &id) || id <= 0 || id > 0xFFFF) return fail("'command' needs a command id");
      step.value = id;
      if (!noMore()) return false;
    } else if (verb == "drag" || verb == "rightdrag" || verb == "band") {
      step.op = verb == "band" ? InputStep::Band : InputStep::Drag;
      step.value = verb == "rightdrag" ? 1 : 0;
      if (!control(true)) return false;
      // Points belong to the control named last. "drag 100 5,5 200 10,10" gives the point 5,5 in
      // control 100 and then 10,10 in control 200.
      int current = step.control;
      bool named = false;  // a control named with no point after it yet
      for (std::string_view w = Word(&line); !w.empty(); w = Word(&line)) {
        if (w == "wait") {
          const std::string_view ms = Word(&line);
          int v = 0;
          // Several waits after one point add up to at most 600000. Comparing with what is left
          // avoids an overflowing sum: after 400000 a wait of 300000 is refused, as 200000 remain.
          if (step.path.empty() || named || !Number(ms, &v) || v < 0 || v > 600000 - step.path.back().waitMs)
            return fail("'wait' needs a point before it and milliseconds (0 to 600000) after it");
          step.path.back().waitMs += v;
          continue;
        }
        InputStep::Point p;
        p.control = current;
        if (w.find(',') != std::string_view::npos) {
          if (!PointWord(w, &p.at)) return fail("'" + std::string(w) + "' is not a point X,Y");
          step.path.push_back(p);
          named = false;
          continue;
        }
        if (step.op == InputStep::Band) {
          // The band's one number after its two points: the time held.
          int v = 0;
          if (step.path.size() != 2 || !Number(w, &v) || v < 0 || v > 600000)
            return fail("'" + std::string(w) + "' is not the band's milliseconds (0 to 600000) after its two points");
          step.path.back().waitMs = v;
          if (!noMore()) return false;
          break;
        }
        // Two ids in a row are refused, since the first would have no point.
        if (named || !Number(w, &current) || current <= 0 || current > 0xFFFF)
          return fail("'" + std::string(w) + "' is neither a point X,Y nor a control id");
        named = true;
      }
      if (named) return fail("'" + verb + "' needs a point after control " + std::to_string(current));
      if (step.op == InputStep::Band && step.path.size() != 2)
        return fail("'band' needs a control and two points");
      if (step.path.size() < 2) return fail("'" + verb + "' needs a control and at least two points");
    } else if (verb == "tick") {
      step.op = InputStep::Tick;
      const std::string_view w = Word(&line);
      if (!Number(w, &step.value) || step.value <= 0 || step.value > 600000)
        return fail("'tick' needs milliseconds (1 to 600000)");
      if (!noMore()) return false;
    } else if (verb == "render") {
      step.op = InputStep::Render;
      const std::string_view w = Word(&line);
      if (!RenderName(w)) return fail("'render' needs a name of letters, digits, '-', '_' and '.'");
      step.text = ToU16(w);
      if (!noMore()) return false;
    } else {
      return fail("unknown step '" + verb + "'");
    }
    if (holdLine != 0) {
      // A hold applies to this one step. The list is cleared after the move because a moved-from
      // vector has no promised content.
      step.held = std::move(held);
      held.clear();
      holdLine = 0;
    }
    scripts.back().steps.push_back(std::move(step));
  }
  if (holdLine != 0) {
    lineNo = holdLine;
    return fail("'hold' needs a step after it");
  }
  // A file that starts with a "dialog" line must not register an empty unnamed script, which the
  // first unmatched dialog would take. A file without steps or dialogs gives an empty list and
  // succeeds.
  if (scripts.front().steps.empty()) scripts.erase(scripts.begin());
  *out = std::move(scripts);
  return true;
}

}  // namespace zv
