// The window table, classes, the tree of windows, their attributes, the
// message queues per thread and the WH_GETMESSAGE hooks.
#include "platform/window/window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "platform/window/toplevel.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/model.h"
#include "platform/window/progress.h"
#include "platform/window/statusbar.h"
#include "platform/window/scroll.h"
#include "platform/window/timer.h"
#include "platform/window/toolbar.h"
#include "platform/window/treeview.h"
#include "platform/window/cursor.h"

namespace zv::win {
namespace {

struct ClassInfo {
  std::u16string name;  // lower case
  WNDPROC proc = nullptr;
  ATOM atom = 0;
  HBRUSH background = nullptr;
  HINSTANCE instance = nullptr;
  bool builtIn = false;
};

// A message sent to a window of another thread: queued to that thread,
// which runs it at its next GetMessageW or PeekMessageW (or while it waits
// in a send of its own); the sender waits for the result.
struct Sent {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD sender;
  LRESULT result = 0;
  bool done = false;
};

// The posted messages of a thread. A deque took and gave back a block of ten
// messages as its ends moved, so a process that posts messages held one
// block more or fewer after each piece of work (what libFuzzer takes for a
// leak, scanning the whole heap each time). A vector keeps its storage;
// the taken front is skipped and moved out only once it is half the vector
// (a typed text posts a message per character, so the queue can be long).
class Messages {
 public:
  using iterator = std::vector<MSG>::iterator;
  iterator begin() { return v_.begin() + std::ptrdiff_t(head_); }
  iterator end() { return v_.end(); }
  void push_back(const MSG& m) { v_.push_back(m); }
  iterator insert(iterator at, const MSG& m) { return v_.insert(at, m); }
  iterator erase(iterator at) {
    if (at != begin()) return v_.erase(at);
    if (++head_ == v_.size()) {
      v_.clear();
      head_ = 0;
    } else if (head_ >= 32 && 2 * head_ >= v_.size()) {
      v_.erase(v_.begin(), begin());
      head_ = 0;
    }
    return begin();
  }

 private:
  std::vector<MSG> v_;
  size_t head_ = 0;  // the messages before it are taken
};

struct Queue {
  Messages msgs;
  std::deque<Sent*> sent;
  std::condition_variable_any cv;
};

struct Hook {
  DWORD thread = 0;
  HOOKPROC proc = nullptr;
};

struct Table {
  std::recursive_mutex m;
  uintptr_t next = 0x20000;
  std::unordered_map<uintptr_t, Wnd> all;
  std::vector<ClassInfo> classes;
  ATOM nextAtom = 0xC000;
  std::map<DWORD, Queue> queues;
  std::map<DWORD, std::vector<Hook*>> hooks;  // newest first
  std::set<Hook*> liveHooks;
  std::vector<uintptr_t> sharedUsed;  // shared handles ever given to a model window, sorted
  std::map<DWORD, HWND> focus;
  bool keys[256] = {};
  POINT cursor{0, 0};
  SIZE screen{1920, 1080};
  HBITMAP screenSurface = nullptr;
  // Surfaces of destroyed or resized windows, kept to be filled again for
  // the next window of their size (oldest first; see KeepSurface).
  std::vector<HBITMAP> spareSurfaces;
  std::vector<zv::WindowEvent> events;
};

Table& T() {
  static Table* t = [] {
    auto* n = new Table;
    auto add = [n](const char16_t* name, WNDPROC proc, ATOM atom) {
      ClassInfo c;
      c.name = Lower(name);
      c.proc = proc;
      c.atom = atom;
      c.builtIn = true;
      n->classes.push_back(std::move(c));
    };
    add(u"#32770", DialogClassProc, 0x8002);
    add(u"button", ButtonProc, 0x80);
    add(u"edit", EditProc, 0x81);
    add(u"static", StaticProc, 0x82);
    add(u"listbox", ListBoxProc, 0x83);
    add(u"scrollbar", DefWindowProcW, 0x84);
    add(u"combobox", ComboBoxProc, 0x85);
    add(u"msctls_updown32", UpDownProc, 0);
    add(u"msctls_trackbar32", TrackBarProc, 0);
    add(u"syslistview32", ListViewProc, 0);
    add(u"tooltips_class32", TooltipProc, 0);
    add(u"zvhelpwindow", DefWindowProcW, 0);  // the help stand-in's windows
    add(u"msctls_progress32", ProgressProc, 0);
    add(u"msctls_statusbar32", StatusBarProc, 0);
    add(u"SysTreeView32", TreeViewProc, 0);
    add(u"ToolbarWindow32", ToolbarProc, 0);
    for (const char16_t* plain : {u"SysAnimate32", u"msctls_hotkey32",
                                  u"ComboBoxEx32", u"SysHeader32", u"SysTabControl32",
                                  u"SysDateTimePick32", u"SysMonthCal32", u"ReBarWindow32",
                                  u"SysIPAddress32", u"SysPager"})
      add(plain, DefWindowProcW, 0);
    return n;
  }();
  return *t;
}

const ClassInfo* FindClass(LPCWSTR name) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(name);
  if (v == 0) return nullptr;
  if (v <= 0xFFFF) {
    for (auto& c : T().classes)
      if (c.atom == v) return &c;
    return nullptr;
  }
  const std::u16string l = Lower(name);
  for (auto& c : T().classes)
    if (c.name == l) return &c;
  return nullptr;
}

HWND HandleOf(uintptr_t k) { return reinterpret_cast<HWND>(k); }

// The screen position of a window's client origin.
POINT Origin(HWND h) {
  POINT p{0, 0};
  while (Wnd* w = Find(h)) {
    p.x += w->rect.left;
    p.y += w->rect.top;
    h = w->parent;
    if (!h) break;
  }
  return p;
}

// A window's surface no longer wanted (its window destroyed or resized),
// kept for the next window of its size: making a surface is taking its
// memory, clearing it and filling it, and a program that makes and destroys
// views of one size again and again (the arranger switching its views) would
// pay the first two each time for nothing. The newest sixteen are kept, at
// most 8 million pixels in all; the others are deleted. Sixteen, not four: a
// frame and its views leave a handful of small surfaces each time they go (a
// combo box's before and after its first size, the status bar, the tree), and
// with four the list view's was pushed out before the next view of its size
// came (two of three of the arranger's layout lists made anew). The caller
// holds the lock.
constexpr size_t kSpareSurfaces = 16;
constexpr int64_t kSparePixels = int64_t(8) << 20;

int64_t Pixels(HBITMAP b) {
  BITMAP m{};
  return GetObjectW(b, sizeof m, &m) ? int64_t(m.bmWidth) * m.bmHeight : 0;
}

void KeepSurface(HBITMAP surface) {
  auto& spare = T().spareSurfaces;
  spare.push_back(surface);
  int64_t pixels = 0;
  for (HBITMAP b : spare) pixels += Pixels(b);
  while (!spare.empty() && (spare.size() > kSpareSurfaces || pixels > kSparePixels)) {
    pixels -= Pixels(spare.front());
    DeleteObject(spare.front());
    spare.erase(spare.begin());
  }
}

// A kept surface of the size, taken from the spares; null when none is.
HBITMAP SpareSurface(LONG cx, LONG cy) {
  auto& spare = T().spareSurfaces;
  for (auto it = spare.rbegin(); it != spare.rend(); ++it) {
    BITMAP b{};
    if (GetObjectW(*it, sizeof b, &b) && b.bmWidth == cx && b.bmHeight == cy && b.bmBitsPixel == 32) {
      HBITMAP found = *it;
      spare.erase(std::next(it).base());
      return found;
    }
  }
  return nullptr;
}

bool MakeSurface(Wnd& w) {
  const LONG cx = w.rect.right - w.rect.left, cy = w.rect.bottom - w.rect.top;
  if (w.surface) {
    BITMAP b{};
    if (GetObjectW(w.surface, sizeof b, &b) && b.bmWidth == cx && b.bmHeight == cy) return true;
    for (HDC dc : w.dcs) DeleteDC(dc);
    w.dcs.clear();
    KeepSurface(w.surface);
    w.surface = nullptr;
  }
  // A surface is at most 8192 pixels each way (four times the screen's
  // width): a larger window exists but cannot be drawn or rendered.
  if (cx <= 0 || cy <= 0 || cx > 8192 || cy > 8192) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), false;
  // A kept surface is filled whole below, as a new one is: the window
  // cannot tell them apart.
  w.surface = SpareSurface(cx, cy);
  if (!w.surface) w.surface = CreateBitmap(cx, cy, 1, 32, nullptr);
  if (!w.surface) return false;
  HDC dc = zv::CreateSurfaceDC(w.surface);
  HBRUSH br = CreateSolidBrush(w.fill);
  RECT r{0, 0, cx, cy};
  FillRect(dc, &r, br);
  DeleteObject(br);
  DeleteDC(dc);
  return true;
}

void Unlink(Wnd& w) {
  if (Wnd* p = w.parent ? Find(w.parent) : nullptr) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w.h), c.end());
    ChildrenChanged(p);
  }
}

// A handle shared through toplevel.h: bit 31, the process id, a number.
bool IsSharedValue(uintptr_t v) { return (v & 0x80000000u) != 0 && v <= 0xFFFFFFFFu; }

void Destroy(HWND h) {
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(h);
    if (!w || w->destroying) return;
    w->destroying = true;
  }
  SendMessageW(h, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard g(Mu());
    if (Wnd* w = Find(h)) children = w->children;
  }
  for (HWND c : children) Destroy(c);
  SendMessageW(h, WM_NCDESTROY, 0, 0);
  ForgetWindowTimers(h);
  ForgetScrollPositions(h);
  ForgetMenuBar(h);
  std::lock_guard g(Mu());
  Wnd* w = Find(h);
  if (!w) return;
  for (HDC dc : w->dcs) DeleteDC(dc);
  if (w->surface) KeepSurface(w->surface);
  if (w->ownFont) DeleteObject(w->ownFont);
  for (auto& [t, f] : T().focus)
    if (f == h) f = nullptr;
  Unlink(*w);
  T().all.erase(reinterpret_cast<uintptr_t>(h));
  if (IsSharedValue(reinterpret_cast<uintptr_t>(h))) zv::DestroySharedTopLevelWindow(h);
}

HWND NewWindow(Wnd w, uintptr_t key = 0) {
  uintptr_t k = key;
  if (!k) {
    k = T().next;
    T().next += 4;
  }
  w.h = HandleOf(k);
  w.thread = GetCurrentThreadId();
  if (Wnd* p = w.parent ? Find(w.parent) : nullptr) {
    p->children.push_back(w.h);
    ChildrenChanged(p);
  }
  T().all.emplace(k, std::move(w));
  return HandleOf(k);
}

void RunHooks(MSG* msg, UINT remove) {
  std::vector<Hook*> chain;
  {
    std::lock_guard g(Mu());
    auto it = T().hooks.find(GetCurrentThreadId());
    if (it == T().hooks.end() || it->second.empty()) return;
    chain = it->second;
  }
  // The first hook runs; it passes the message on with CallNextHookEx.
  chain.front()->proc(HC_ACTION, remove, reinterpret_cast<LPARAM>(msg));
}

bool Matches(const MSG& m, HWND h, UINT first, UINT last) {
  if (h && m.hwnd != h) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

std::recursive_mutex& Mu() { return T().m; }

void ChildrenChanged(Wnd* parent) {
  parent->childByIdStale = true;
  parent->childById.clear();
}

Wnd* Find(HWND h) {
  auto it = T().all.find(reinterpret_cast<uintptr_t>(h));
  if (it == T().all.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return &it->second;
}

std::shared_ptr<Ctl> CtlOf(HWND h) {
  std::lock_guard g(Mu());
  Wnd* w = Find(h);
  if (!w) return nullptr;
  if (!w->ctl) w->ctl = std::make_shared<Ctl>();
  return w->ctl;
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = nullptr;
  UINT id = 0;
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(control);
    if (!w) return;
    parent = w->parent;
    id = w->id;
  }
  if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(WORD(id), code), reinterpret_cast<LPARAM>(control));
}

std::u16string TextOf(HWND h) {
  std::lock_guard g(Mu());
  Wnd* w = Find(h);
  return w ? w->text : std::u16string();
}

std::u16string Lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return r;
}

std::u16string Text(LPCWSTR s) {
  if (!s) return {};
  return std::u16string(s);
}

int CopyOut(const std::u16string& s, LPWSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  const size_t n = std::min(s.size(), size_t(max - 1));
  std::memcpy(buf, s.data(), n * sizeof(char16_t));
  buf[n] = 0;
  return int(n);
}

}  // namespace zv::win

using namespace zv::win;

// ---- Classes and creation -------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || reinterpret_cast<uintptr_t>(wc->lpszClassName) <= 0xFFFF)
    return SetLastError(ERROR_INVALID_PARAMETER), ATOM(0);
  std::lock_guard g(Mu());
  const std::u16string name = Lower(wc->lpszClassName);
  if (name.empty()) return SetLastError(ERROR_INVALID_PARAMETER), ATOM(0);
  for (auto& c : T().classes)
    if (c.name == name) return SetLastError(ERROR_CLASS_ALREADY_EXISTS), ATOM(0);
  ClassInfo c;
  c.name = name;
  c.proc = wc->lpfnWndProc;
  c.atom = T().nextAtom++;
  c.background = wc->hbrBackground;
  c.instance = wc->hInstance;
  T().classes.push_back(c);
  return c.atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  std::lock_guard g(Mu());
  const ClassInfo* c = FindClass(name);
  if (!c || c->builtIn) return SetLastError(ERROR_CANNOT_FIND_WND_CLASS), FALSE;
  for (auto& [k, w] : T().all)
    if (w.cls == c->name) return SetLastError(ERROR_CLASS_HAS_WINDOWS), FALSE;
  T().classes.erase(T().classes.begin() + (c - T().classes.data()));
  return TRUE;
}

namespace {
HWND CreateWindowImpl(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                      int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param, HWND shared) {
  HWND h = nullptr;
  {
    std::lock_guard g(Mu());
    const ClassInfo* c = FindClass(className);
    if (!c) return SetLastError(ERROR_CANNOT_FIND_WND_CLASS), nullptr;
    if (parent && !Find(parent)) return nullptr;
    if ((style & WS_CHILD) && !parent) return SetLastError(ERROR_TLW_WITH_WSCHILD), nullptr;
    if (width < 0 || height < 0 || width > 0x8000 || height > 0x8000)
      return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    Wnd w;
    w.cls = c->name;
    w.proc = c->proc;
    w.instance = instance;
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.id = (style & WS_CHILD) ? UINT(reinterpret_cast<uintptr_t>(menu)) : 0;
    w.parent = (style & WS_CHILD) ? parent : nullptr;
    w.owner = (style & WS_CHILD) ? nullptr : parent;
    w.text = Text(windowName);
    w.rect = RECT{x, y, x + width, y + height};
    w.enabled = !(style & WS_DISABLED);
    w.fill = GetSysColor(COLOR_BTNFACE);
    if (w.cls == u"edit" || w.cls == u"listbox" || w.cls == u"syslistview32") w.fill = GetSysColor(COLOR_WINDOW);
    if (w.cls == u"#32770") w.dialog = true;
    h = NewWindow(std::move(w), reinterpret_cast<uintptr_t>(shared));
  }
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    Destroy(h);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}
}  // namespace

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowImpl(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param,
                          nullptr);
}

namespace {

// How many of the shared handles given are this process's (the list keeps
// those of earlier processes with another id after a fork).
size_t CountOwnShared(const std::vector<uintptr_t>& used) {
  const uintptr_t own = 0x80000000u | (static_cast<uintptr_t>(::getpid()) << 8);
  const auto from = std::lower_bound(used.begin(), used.end(), own);
  const auto to = std::lower_bound(from, used.end(), own + 0x100);
  return size_t(to - from);
}

}  // namespace

HWND zv::CreateSharedWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                               int width, int height, HWND owner, HINSTANCE instance, LPVOID param) {
  if (style & WS_CHILD) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  // A shared handle this process's model never had: handles are not reused
  // while there is one. A process has 256 of them; once every one has been
  // given, one whose window is gone is given again (window handles come
  // back after a wrap), never one of an open window.
  HWND shared = nullptr;
  for (int tries = 0; tries < 256 && !shared; ++tries) {
    HWND h = zv::CreateSharedTopLevelWindow();
    if (!h) break;
    std::lock_guard g(Mu());
    // A sorted vector: one allocation per doubling, not one per window.
    std::vector<uintptr_t>& used = T().sharedUsed;
    const auto v = reinterpret_cast<uintptr_t>(h);
    const auto at = std::lower_bound(used.begin(), used.end(), v);
    if (at == used.end() || *at != v) {
      used.insert(at, v);
      shared = h;
    } else if (CountOwnShared(used) >= 256 && T().all.find(v) == T().all.end()) {
      shared = h;
    } else {
      zv::DestroySharedTopLevelWindow(h);
    }
  }
  if (!shared) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  HWND h = CreateWindowImpl(exStyle, className, windowName, style, x, y, width, height, owner, nullptr, instance,
                            param, shared);
  if (!h) zv::DestroySharedTopLevelWindow(shared);
  return h;
}

HWND zv::CreateTestWindow(HWND parent, int width, int height, COLORREF fill) {
  std::lock_guard g(Mu());
  if (parent && !Find(parent)) return nullptr;
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Wnd w;
  w.cls = u"zvtestwindow";
  w.proc = DefWindowProcW;
  w.parent = parent;
  w.style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
  w.visible = true;
  w.rect = RECT{0, 0, width, height};
  w.fill = fill;
  w.testWindow = true;
  if (!MakeSurface(w)) return nullptr;
  return NewWindow(std::move(w));
}

// ---- Tree and attributes --------------------------------------------------

HWND GetParent(HWND hWnd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

BOOL IsWindow(HWND hWnd) {
  std::lock_guard g(Mu());
  return T().all.count(reinterpret_cast<uintptr_t>(hWnd)) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hWnd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return FALSE;
  if (!lpRect) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return FALSE;
  if (!lpRect) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const POINT o = Origin(hWnd);
  *lpRect = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT* pt) {
  std::lock_guard g(Mu());
  if (!Find(hWnd) || !pt) return FALSE;
  const POINT o = Origin(hWnd);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT* pt) {
  std::lock_guard g(Mu());
  if (!Find(hWnd) || !pt) return FALSE;
  const POINT o = Origin(hWnd);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  bool moved = false, sized = false;
  RECT r{};
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(hWnd);
    if (!w) return FALSE;
    r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = x != r.left || y != r.top;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      if (cx < 0 || cy < 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
      sized = cx != r.right - r.left || cy != r.bottom - r.top;
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    w->rect = r;
    if (!(flags & SWP_NOZORDER) && w->parent && (after == HWND_TOP || after == HWND_BOTTOM)) {
      Wnd* p = Find(w->parent);
      auto& c = p->children;
      c.erase(std::remove(c.begin(), c.end(), hWnd), c.end());
      if (after == HWND_TOP)
        c.insert(c.begin(), hWnd);
      else
        c.push_back(hWnd);
      ChildrenChanged(p);
    }
    if (sized && w->testWindow) MakeSurface(*w);
  }
  if (moved) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(WORD(r.left), WORD(r.top)));
  if (sized) SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(WORD(r.right - r.left), WORD(r.bottom - r.top)));
  if (flags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hWnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

HDC GetDC(HWND hWnd) {
  std::lock_guard g(Mu());
  if (!hWnd) {
    if (!T().screenSurface) {
      T().screenSurface = CreateBitmap(T().screen.cx, T().screen.cy, 1, 32, nullptr);
      if (!T().screenSurface) return nullptr;
    }
    return zv::CreateSurfaceDC(T().screenSurface);
  }
  Wnd* w = Find(hWnd);
  if (!w) return nullptr;
  if (!MakeSurface(*w)) return nullptr;
  HDC dc = zv::CreateSurfaceDC(w->surface);
  if (dc) {
    w->dcs.push_back(dc);
    if (w->font) SelectObject(dc, w->font);
  }
  return dc;
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  std::lock_guard g(Mu());
  if (!hWnd) return DeleteDC(hDC) ? 1 : 0;
  Wnd* w = Find(hWnd);
  if (!w) return 0;
  auto it = std::find(w->dcs.begin(), w->dcs.end(), hDC);
  if (it == w->dcs.end()) return 0;
  w->dcs.erase(it);
  DeleteDC(hDC);
  return 1;
}

BOOL DestroyWindow(HWND hWnd) {
  {
    std::lock_guard g(Mu());
    if (!Find(hWnd)) return FALSE;
  }
  Destroy(hWnd);
  return TRUE;
}

int GetWindowTextW(HWND hWnd, LPWSTR buf, int max) {
  return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(max), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLengthW(HWND hWnd) { return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
  {
    std::lock_guard g(Mu());
    if (!Find(hWnd)) return FALSE;
  }
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetClassNameW(HWND hWnd, LPWSTR buf, int max) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return 0;
  for (auto& c : T().classes)
    if (c.name == w->cls) {
      // The built-in names as the desktop spells them.
      static const std::map<std::u16string, std::u16string> spelt = {
          {u"button", u"Button"}, {u"edit", u"Edit"}, {u"static", u"Static"}, {u"listbox", u"ListBox"},
          {u"scrollbar", u"ScrollBar"}, {u"combobox", u"ComboBox"}, {u"syslistview32", u"SysListView32"}};
      auto s = spelt.find(c.name);
      return CopyOut(s != spelt.end() ? s->second : c.name, buf, max);
    }
  return CopyOut(w->cls, buf, max);
}

BOOL ShowWindow(HWND hWnd, int cmd) {
  bool was = false;
  const bool show = cmd != SW_HIDE;
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(hWnd);
    if (!w) return FALSE;
    was = w->visible;
    w->visible = show;
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
  }
  if (was != show) SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  while (w) {
    if (!w->visible) return FALSE;
    if (!w->parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL enable) {
  bool was = false;
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(hWnd);
    if (!w) return FALSE;
    was = w->enabled;
    w->enabled = enable != 0;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  if (was != (enable != 0)) SendMessageW(hWnd, WM_ENABLE, enable != 0, 0);
  return was ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  return w && w->enabled ? TRUE : FALSE;
}

HWND SetFocus(HWND hWnd) {
  HWND old = nullptr;
  {
    std::lock_guard g(Mu());
    if (hWnd && !Find(hWnd)) return nullptr;
    HWND& f = T().focus[GetCurrentThreadId()];
    old = f;
    if (old == hWnd) return old;
    f = hWnd;
  }
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (hWnd) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard g(Mu());
  auto it = T().focus.find(GetCurrentThreadId());
  return it == T().focus.end() ? nullptr : it->second;
}

BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) {
  std::lock_guard g(Mu());
  return hWnd == nullptr || Find(hWnd) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd) { return InvalidateRect(hWnd, nullptr, FALSE); }

LONG_PTR GetWindowLongPtrW(HWND hWnd, int index) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID: return LONG_PTR(w->id);
    case GWLP_USERDATA: return w->userData;
  }
  if (w->dialog) switch (index) {
      case DWLP_MSGRESULT: return w->msgResult;
      case DWLP_DLGPROC: return reinterpret_cast<LONG_PTR>(w->dlgProc);
      case DWLP_USER: return w->dlgUser;
    }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  auto swap = [&](auto& field, auto v) {
    old = LONG_PTR(field);
    field = v;
  };
  switch (index) {
    case GWL_STYLE: swap(w->style, DWORD(value)); return old;
    case GWL_EXSTYLE: swap(w->exStyle, DWORD(value)); return old;
    case GWLP_ID:
      swap(w->id, UINT(value));
      if (Wnd* p = w->parent ? Find(w->parent) : nullptr) ChildrenChanged(p);
      return old;
    case GWLP_USERDATA: swap(w->userData, value); return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
  }
  if (w->dialog) switch (index) {
      case DWLP_MSGRESULT: swap(w->msgResult, value); return old;
      case DWLP_USER: swap(w->dlgUser, value); return old;
      case DWLP_DLGPROC:
        old = reinterpret_cast<LONG_PTR>(w->dlgProc);
        w->dlgProc = reinterpret_cast<DLGPROC>(value);
        return old;
    }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

namespace {
// A top-level window shared through toplevel.h, by another program or by
// this one (a window of the model made with zv::CreateSharedWindowExW has
// one handle for both): its properties are those calls' (names in UTF-8),
// so the calls of both headers, from any process, see the same ones.
bool SharedOnly(HWND h) { return IsSharedValue(reinterpret_cast<uintptr_t>(h)); }
}  // namespace

BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data) {
  if (!name) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  if (SharedOnly(hWnd)) return SetPropA(hWnd, zv::ToUtf8(name).c_str(), data);
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return FALSE;
  w->props[Text(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR name) {
  if (!name) return nullptr;
  if (SharedOnly(hWnd)) return GetPropA(hWnd, zv::ToUtf8(name).c_str());
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return nullptr;
  auto it = w->props.find(std::u16string_view(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hWnd, LPCWSTR name) {
  if (!name) return nullptr;
  if (SharedOnly(hWnd)) return RemovePropA(hWnd, zv::ToUtf8(name).c_str());
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return nullptr;
  auto it = w->props.find(std::u16string_view(name));
  if (it == w->props.end()) return nullptr;
  HANDLE v = it->second;
  w->props.erase(it);
  return v;
}

namespace {
void Descendants(HWND h, std::vector<HWND>* out) {
  Wnd* w = Find(h);
  if (!w) return;
  for (HWND c : w->children) {
    out->push_back(c);
    Descendants(c, out);
  }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC_CHILD proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard g(Mu());
    if (!Find(parent)) return FALSE;
    Descendants(parent, &list);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) break;
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard g(Mu());
  Wnd* w = Find(dialog);
  if (!w) return nullptr;
  // Dialogs ask for each of their controls in turn (a page's refresh), so
  // the children are indexed by id once rather than searched each time.
  if (w->childByIdStale) {
    for (HWND c : w->children)
      if (Wnd* cw = Find(c)) w->childById.emplace(cw->id, c);  // the first of an id stays
    w->childByIdStale = false;
  }
  if (auto it = w->childById.find(UINT(id)); it != w->childById.end()) return it->second;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  return w ? int(w->id) : 0;
}

HWND RealChildWindowFromPoint(HWND parent, POINT pt) {
  std::lock_guard g(Mu());
  Wnd* w = Find(parent);
  if (!w) return nullptr;
  HWND group = nullptr;
  for (HWND c : w->children) {
    Wnd* cw = Find(c);
    if (!cw || !cw->visible) continue;
    const RECT& r = cw->rect;
    if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
    if (cw->cls == u"button" && (cw->style & 0xF) == 0x7) {
      if (!group) group = c;
      continue;
    }
    return c;
  }
  return group ? group : parent;
}

namespace {
// The private message of queued mouse input: wParam the key flags, lParam
// the mouse message, pt the screen point.
constexpr UINT kMouseInput = 0x7FF2;

bool Holds(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A group box lets mouse input through to what lies below it.
bool PassesInput(const Wnd& w) { return w.cls == u"button" && (w.style & 0xF) == 0x7; }

// Where a child takes mouse input (the caller holds the lock): its
// rectangle; for a drop-down combo box the closed selection field only (its
// rectangle's height includes the list it drops), an entry high and 6 more.
bool HoldsInput(const Wnd& w, POINT p) {
  if (!Holds(w.rect, p)) return false;
  if (w.cls != u"combobox" || (w.style & 0x3) == 0x1) return true;
  LONG entry = w.ctl && w.ctl->itemHeight ? LONG(w.ctl->itemHeight) : 0;
  if (!entry)
    if (Wnd* parent = Find(w.parent); parent && parent->baseUnits.cy > 0) entry = parent->baseUnits.cy;
  return p.y < w.rect.top + (entry ? entry : 13) + 6;
}

// Below `from` (the caller holds the lock; p in from's client coordinates):
// the deepest visible child holding the point, children in z-order (the
// first made on top); a disabled child gives the input to its parent.
HWND HitFrom(HWND from, POINT p) {
  for (int depth = 0; depth < 64; ++depth) {
    Wnd* w = Find(from);
    if (!w) return from;
    HWND next = nullptr;
    for (HWND c : w->children) {
      Wnd* cw = Find(c);
      if (!cw || !cw->visible || !HoldsInput(*cw, p) || PassesInput(*cw)) continue;
      if (!cw->enabled) return from;
      next = c;
      p = POINT{p.x - cw->rect.left, p.y - cw->rect.top};
      break;
    }
    if (!next) return from;
    from = next;
  }
  return from;
}

HWND MouseTarget(HWND top, POINT screen) {
  const POINT o = Origin(top);
  return HitFrom(top, POINT{screen.x - o.x, screen.y - o.y});
}

// Settles where queued mouse input goes (the caller holds the lock): false
// when its window is gone.
bool RouteMouseInput(MSG* m) {
  if (!Find(m->hwnd)) return false;
  HWND target = GetCapture();
  if (Wnd* c = target ? Find(target) : nullptr; !c || c->thread != GetCurrentThreadId())
    target = MouseTarget(m->hwnd, m->pt);
  const POINT o = Origin(target);
  m->hwnd = target;
  m->message = UINT(m->lParam);
  m->lParam = MAKELPARAM(WORD(m->pt.x - o.x), WORD(m->pt.y - o.y));
  return true;
}

// The first message of the queue for the filter, with queued mouse input
// routed; input whose window is gone is dropped.
Messages::iterator NextMatch(Messages& q, HWND hWnd, UINT first, UINT last, MSG* out) {
  for (auto it = q.begin(); it != q.end();) {
    MSG m = *it;
    if (m.message == kMouseInput && !RouteMouseInput(&m)) {
      it = q.erase(it);
      continue;
    }
    if (Matches(m, hWnd, first, last)) {
      *out = m;
      return it;
    }
    ++it;
  }
  return q.end();
}

// A taken wait (the caller holds the lock; `it` the wait in the queue): the
// clock moves on to the next due timer, the rest of the time stays in the
// queue in its place; true with that timer's message.
bool RunClockWait(Messages& q, Messages::iterator it, MSG* msg, HWND hWnd, UINT first, UINT last) {
  const MSG wait = *it;
  const DWORD ms = DWORD(wait.wParam);
  const DWORD moved = AdvanceToNextDue(GetCurrentThreadId(), ms, hWnd, first, last);
  auto at = q.erase(it);
  if (ms > moved) q.insert(at, MSG{wait.hwnd, wait.message, WPARAM(ms - moved), 0, 0, POINT{}});
  return TakeDueTimer(GetCurrentThreadId(), hWnd, first, last, msg);
}

// A taken message that was mouse input moves the cursor.
void Taken(const MSG& original) {
  if (original.message != kMouseInput) return;
  T().cursor = original.pt;
  zv::ShowClassCursorForInput();
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  std::lock_guard g(Mu());
  // An owned window lies above its owner; else the newer above the older.
  auto owns = [](HWND owner, const Wnd* w) {
    for (int n = 0; w && w->owner && n < 64; ++n, w = Find(w->owner))
      if (w->owner == owner) return true;
    return false;
  };
  HWND top = nullptr;
  for (const auto& [k, w] : T().all) {
    if (w.parent || !w.visible || w.destroying || !Holds(w.rect, pt)) continue;
    const HWND h = HandleOf(k);
    if (!top || owns(top, &w) || (!owns(h, Find(top)) && k > uintptr_t(top))) top = h;
  }
  if (!top || !Find(top)->enabled) return nullptr;
  return MouseTarget(top, pt);
}

HWND zv::MouseTargetAt(HWND top, POINT screen) {
  std::lock_guard g(Mu());
  if (!Find(top)) return nullptr;
  return MouseTarget(top, screen);
}

BOOL zv::PostMouseInput(HWND top, UINT msg, WPARAM keys, POINT screen) {
  std::lock_guard g(Mu());
  Wnd* w = Find(top);
  if (!w) return FALSE;
  Queue& q = T().queues[w->thread];
  q.msgs.push_back(MSG{top, kMouseInput, keys, LPARAM(msg), 0, screen});
  q.cv.notify_all();
  return TRUE;
}

HWND GetWindow(HWND hWnd, UINT cmd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  Wnd* p = w->parent ? Find(w->parent) : nullptr;
  if (!p) return nullptr;
  auto it = std::find(p->children.begin(), p->children.end(), hWnd);
  if (cmd == GW_HWNDFIRST) return p->children.front();
  if (cmd == GW_HWNDNEXT && it != p->children.end() && it + 1 != p->children.end()) return *(it + 1);
  return nullptr;
}

// ---- Messages -------------------------------------------------------------

namespace {
// Runs one message sent to this thread by another, if one waits (the lock
// is let go meanwhile). Whether one ran.
bool ServeSent(std::unique_lock<std::recursive_mutex>& g) {
  Queue& q = T().queues[GetCurrentThreadId()];
  if (q.sent.empty()) return false;
  Sent* s = q.sent.front();
  q.sent.pop_front();
  WNDPROC proc = nullptr;
  if (Wnd* w = Find(s->hwnd)) proc = w->proc;
  g.unlock();
  // A window destroyed meanwhile answers 0.
  const LRESULT r = proc ? proc(s->hwnd, s->msg, s->wParam, s->lParam) : 0;
  g.lock();
  s->result = r;
  s->done = true;
  T().queues[s->sender].cv.notify_all();
  return true;
}

bool ThreadAlive(DWORD thread) { return ::syscall(SYS_tgkill, ::getpid(), pid_t(thread), 0) == 0 || errno == EPERM; }

void ServeAllSent() {
  std::unique_lock g(Mu());
  while (ServeSent(g)) {
  }
}
}  // namespace

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  DWORD thread = 0;
  {
    std::lock_guard g(Mu());
    Wnd* w = Find(hWnd);
    if (!w) return 0;
    proc = w->proc;
    thread = w->thread;
  }
  const DWORD self = GetCurrentThreadId();
  if (thread == self) return proc(hWnd, msg, wParam, lParam);
  if (!ThreadAlive(thread)) return 0;  // its thread has ended
  // Another thread's window: its thread runs the procedure. While waiting,
  // this thread runs what is sent to it (a reply sent back, for one).
  Sent s{hWnd, msg, wParam, lParam, self};
  std::unique_lock g(Mu());
  Queue& target = T().queues[thread];
  target.sent.push_back(&s);
  target.cv.notify_all();
  Queue& mine = T().queues[self];
  while (!s.done) {
    if (ServeSent(g)) continue;
    // A thread that ended never runs it: the send answers 0, as on Windows.
    if (mine.cv.wait_for(g, std::chrono::milliseconds(50)) == std::cv_status::timeout && !s.done &&
        !ThreadAlive(thread)) {
      auto it = std::find(target.sent.begin(), target.sent.end(), &s);
      if (it != target.sent.end()) {
        target.sent.erase(it);
        return 0;
      }
    }
  }
  return s.result;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hWnd, msg, wParam, lParam) : 0;
}

BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard g(Mu());
  DWORD thread = GetCurrentThreadId();
  if (hWnd) {
    Wnd* w = Find(hWnd);
    if (!w) return FALSE;
    thread = w->thread;
  }
  Queue& q = T().queues[thread];
  q.msgs.push_back(MSG{hWnd, msg, wParam, lParam, 0, T().cursor});
  q.cv.notify_all();
  return TRUE;
}

void PostQuitMessage(int exitCode) { PostMessageW(nullptr, WM_QUIT, WPARAM(exitCode), 0); }

BOOL PeekMessageW(MSG* msg, HWND hWnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  ServeAllSent();
  {
    std::lock_guard g(Mu());
    Queue& q = T().queues[GetCurrentThreadId()];
    for (;;) {
      auto it = NextMatch(q.msgs, hWnd, first, last, msg);
      if (it == q.msgs.end()) {
        if (!TakeDueTimer(GetCurrentThreadId(), hWnd, first, last, msg, (remove & PM_REMOVE) != 0)) return FALSE;
        break;
      }
      if (IsClockWait(*msg)) {
        if (RunClockWait(q.msgs, it, msg, hWnd, first, last)) break;
        continue;
      }
      if (!IsClockStep(*msg)) {
        if (remove & PM_REMOVE) {
          Taken(*it);
          q.msgs.erase(it);
        }
        break;
      }
      q.msgs.erase(it);
      if (RunClockStep(GetCurrentThreadId(), msg, hWnd, first, last)) break;
    }
  }
  RunHooks(msg, remove & PM_REMOVE);
  return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND hWnd, UINT first, UINT last) {
  if (!msg) return SetLastError(ERROR_INVALID_PARAMETER), -1;
  {
    std::unique_lock g(Mu());
    Queue& q = T().queues[GetCurrentThreadId()];
    for (;;) {
      if (ServeSent(g)) continue;
      auto it = NextMatch(q.msgs, hWnd, first, last, msg);
      if (it != q.msgs.end()) {
        if (IsClockWait(*msg)) {
          if (RunClockWait(q.msgs, it, msg, hWnd, first, last)) break;
          continue;
        }
        Taken(*it);
        q.msgs.erase(it);
        if (IsClockStep(*msg) && !RunClockStep(GetCurrentThreadId(), msg, hWnd, first, last)) continue;
        break;
      }
      if (TakeDueTimer(GetCurrentThreadId(), hWnd, first, last, msg)) break;
      if (const uint64_t due = NextTimerDue(GetCurrentThreadId()); due != UINT64_MAX)
        q.cv.wait_for(g, std::chrono::milliseconds(due > zv::WindowClockMs() ? due - zv::WindowClockMs() : 0));
      else
        q.cv.wait(g);
    }
  }
  RunHooks(msg, PM_REMOVE);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT: {
      std::lock_guard g(Mu());
      Wnd* w = Find(hWnd);
      if (!w) return FALSE;
      w->text = Text(reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyOut(TextOf(hWnd), reinterpret_cast<LPWSTR>(lParam), int(wParam));
    case WM_GETTEXTLENGTH:
      return LRESULT(TextOf(hWnd).size());
    case WM_SETFONT: {
      std::lock_guard g(Mu());
      if (Wnd* w = Find(hWnd)) w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard g(Mu());
      Wnd* w = Find(hWnd);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        HELPINFO hi{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(hWnd), hWnd, 0, {}};
        GetCursorPos(&hi.MousePos);
        SendMessageW(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
      }
      return 0;
    case WM_RBUTTONUP: {
      POINT p{short(LOWORD(uintptr_t(lParam))), short(HIWORD(uintptr_t(lParam)))};
      ClientToScreen(hWnd, &p);
      SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(WORD(p.x), WORD(p.y)));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_HELP: {
      // Passed up to the parent, as the desktop does.
      HWND parent = nullptr;
      {
        std::lock_guard g(Mu());
        Wnd* w = Find(hWnd);
        if (w && (w->style & WS_CHILD)) parent = w->parent;
      }
      if (parent) return SendMessageW(parent, msg, wParam, lParam);
      return 0;
    }
  }
  return 0;
}

// ---- Hooks ----------------------------------------------------------------

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (idHook != WH_GETMESSAGE || !proc) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard g(Mu());
  auto* h = new Hook{threadId ? threadId : GetCurrentThreadId(), proc};
  auto& chain = T().hooks[h->thread];
  chain.insert(chain.begin(), h);
  T().liveHooks.insert(h);
  return reinterpret_cast<HHOOK>(h);
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  Hook* next = nullptr;
  {
    std::lock_guard g(Mu());
    auto* h = reinterpret_cast<Hook*>(hook);
    if (!T().liveHooks.count(h)) return 0;
    auto& chain = T().hooks[h->thread];
    auto it = std::find(chain.begin(), chain.end(), h);
    if (it != chain.end() && it + 1 != chain.end()) next = *(it + 1);
  }
  return next ? next->proc(code, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard g(Mu());
  auto* h = reinterpret_cast<Hook*>(hook);
  if (!T().liveHooks.erase(h)) return SetLastError(ERROR_INVALID_HOOK_HANDLE), FALSE;
  auto& chain = T().hooks[h->thread];
  chain.erase(std::remove(chain.begin(), chain.end(), h), chain.end());
  delete h;
  return TRUE;
}

// ---- Input state and screen -----------------------------------------------

SHORT GetKeyState(int vk) {
  std::lock_guard g(Mu());
  if (vk < 0 || vk > 255) return 0;
  return T().keys[vk] ? SHORT(0x8000) : SHORT(0);
}

void zv::SetKeyDown(int vk, bool down) {
  std::lock_guard g(Mu());
  if (vk >= 0 && vk <= 255) T().keys[vk] = down;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard g(Mu());
  *pt = T().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard g(Mu());
  T().cursor = POINT{x, y};
  return TRUE;
}

int GetSystemMetrics(int index) {
  std::lock_guard g(Mu());
  switch (index) {
    case SM_CXSCREEN: return T().screen.cx;
    case SM_CYSCREEN: return T().screen.cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
  }
  return 0;
}

void zv::SetScreenSize(int width, int height) {
  std::lock_guard g(Mu());
  if (width <= 0 || height <= 0) return;
  T().screen = SIZE{width, height};
  if (T().screenSurface) DeleteObject(T().screenSurface);
  T().screenSurface = nullptr;
}

SIZE zv::ScreenSize() {
  std::lock_guard g(Mu());
  return T().screen;
}

BOOL MessageBeep(UINT type) {
  zv::WindowEvent e;
  e.kind = zv::WindowEvent::Beep;
  e.style = type;
  zv::RecordWindowEvent(std::move(e));
  return TRUE;
}

void zv::RecordWindowEvent(WindowEvent e) {
  std::lock_guard g(Mu());
  T().events.push_back(std::move(e));
}

std::vector<zv::WindowEvent> zv::TakeWindowEvents() {
  std::lock_guard g(Mu());
  return std::exchange(T().events, {});
}

HBITMAP zv::WindowSurface(HWND hWnd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  if (!w || !MakeSurface(*w)) return nullptr;
  return w->surface;
}

std::u16string zv::WindowClass(HWND hWnd) {
  std::lock_guard g(Mu());
  Wnd* w = Find(hWnd);
  return w ? w->cls : std::u16string();
}
