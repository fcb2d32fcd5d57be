// Pop-up menus and message boxes, answered by the input source.
#include "platform/window/menu.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <map>
#include <string>

#include "platform/base/endian.h"
#include "platform/module/resource.h"

#include "platform/window/dialog.h"
#include "platform/window/model.h"

namespace {

// For an MF_POPUP item, id holds the sub-menu's HMENU cast to an integer; for a command it is the
// command id. Test the flag before using it as either.
struct Item {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;
};
struct Menu {
  std::vector<Item> items;
};

// Handles are plain Menu addresses, so live is what tells a current handle from a stale one. The
// answer queues are first in, first out, and all of it is used with zv::win::Mu() held.
struct Menus {
  std::set<Menu*> live;
  std::deque<int> menuAnswers, boxAnswers;
};

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed at exit.
Menus& M() {
  static Menus* m = new Menus;
  return *m;
}

// Looks the address up in the live set before anything dereferences it, so a stale or null handle
// ends in null and ERROR_INVALID_MENU_HANDLE. The caller holds the lock.
Menu* FindMenu(HMENU h) {
  auto* m = reinterpret_cast<Menu*>(h);
  if (!M().live.count(m)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return m;
}

// Leaves *out untouched when the queue is empty, so callers preset the value that means no answer.
bool Take(std::deque<int>& q, int* out) {
  if (q.empty()) return false;
  *out = q.front();
  q.pop_front();
  return true;
}

}  // namespace

HMENU CreatePopupMenu() {
  std::lock_guard g(zv::win::Mu());
  auto* m = new Menu;
  M().live.insert(m);
  return reinterpret_cast<HMENU>(m);
}

HMENU CreateMenu() { return CreatePopupMenu(); }

namespace {

constexpr int kMenuDepth = 8;
constexpr UINT kMenuErrorData = 13;  // ERROR_INVALID_DATA

// One level of a menu template at *at; false when it runs past the end.
bool ReadMenuLevel(const uint8_t* p, size_t size, size_t* at, HMENU menu, int depth) {
  // The top level is depth 0, so pop-ups may nest eight deep; a ninth fails the whole template and
  // bounds the recursion.
  if (depth > kMenuDepth) return false;
  for (;;) {
    if (*at + 2 > size) return false;
    const uint16_t flags = zv::le::get16(p, *at);
    *at += 2;
    uint16_t id = 0;
    // A pop-up has no command word. Reading one here would swallow the first character of its
    // text.
    if (!(flags & MF_POPUP)) {
      if (*at + 2 > size) return false;
      id = zv::le::get16(p, *at);
      *at += 2;
    }
    std::u16string text;
    for (;;) {
      if (*at + 2 > size) return false;
      const char16_t c = zv::le::get16(p, *at);
      *at += 2;
      if (!c) break;
      text += c;
    }
    // Only the state bits pass into the menu. MF_END is a marker of the template, tested below on
    // the original flags.
    const UINT keep = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      if (!ReadMenuLevel(p, size, at, sub, depth + 1)) {
        // The pop-up is not yet attached to its parent, so the caller's own DestroyMenu would not
        // reach it.
        DestroyMenu(sub);
        return false;
      }
      AppendMenuW(menu, MF_POPUP | keep, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else if (id == 0 && text.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, MF_STRING | keep, id, text.c_str());
    }
    // Tested after a pop-up's level has been read: an MF_END inside that level ends only the
    // nested call, and this flag ends the current one.
    if (flags & MF_END) return true;
  }
}

// The menu recorded for each window. An entry can outlive its menu, which is why GetMenu checks
// the live set.
std::map<HWND, HMENU>& Bars() {
  static auto* m = new std::map<HWND, HMENU>;
  return *m;
}

}  // namespace

HMENU zv::LoadMenuFromBytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || size < 4 || le::get16(p, 0) != 0) return SetLastError(kMenuErrorData), nullptr;
  // The second header word counts further header bytes to skip: 0 starts the items at offset 4,
  // and 4 starts them at offset 8. An offset past the end fails at the first read in
  // ReadMenuLevel.
  size_t at = 4 + size_t(le::get16(p, 2));
  HMENU menu = CreateMenu();
  if (!ReadMenuLevel(p, size, &at, menu, 0)) {
    // Also frees the pop-ups already attached by the levels that were read before the failure.
    DestroyMenu(menu);
    return SetLastError(kMenuErrorData), nullptr;
  }
  return menu;
}

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  HRSRC res = FindResourceW(module, name, MAKEINTRESOURCEW(4));
  if (!res) return nullptr;
  const void* p = LockResource(LoadResource(module, res));
  return zv::LoadMenuFromBytes(p, SizeofResource(module, res));
}

// A null menu erases the record. Replacing or erasing it does not destroy the earlier menu.
BOOL SetMenu(HWND hWnd, HMENU menu) {
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  std::lock_guard g(zv::win::Mu());
  if (menu && !FindMenu(menu)) return FALSE;
  if (menu)
    Bars()[hWnd] = menu;
  else
    Bars().erase(hWnd);
  return TRUE;
}

HMENU GetMenu(HWND hWnd) {
  std::lock_guard g(zv::win::Mu());
  auto it = Bars().find(hWnd);
  // A menu destroyed while still recorded is reported as null instead of as a dangling handle.
  return it != Bars().end() && M().live.count(reinterpret_cast<Menu*>(it->second)) ? it->second : nullptr;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard g(zv::win::Mu());
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  m->items.push_back(Item{flags, id, (flags & MF_SEPARATOR) ? u"" : zv::win::Text(text)});
  return TRUE;
}

namespace {
// The menu and the pop-ups of its items, each once (the window system's lock
// held).
void DestroyLive(Menu* m) {
  // Leaves the live set before its items are walked, so a menu reachable twice, or from itself, is
  // deleted once: if two items name the same pop-up, the second finds it gone.
  M().live.erase(m);
  for (const Item& it : m->items)
    if (it.flags & MF_POPUP)
      if (auto* sub = reinterpret_cast<Menu*>(it.id); M().live.count(sub)) DestroyLive(sub);
  delete m;
}
}  // namespace

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard g(zv::win::Mu());
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  DestroyLive(m);
  return TRUE;
}

void zv::win::ForgetMenuBar(HWND hWnd) {
  std::lock_guard g(zv::win::Mu());
  Bars().erase(hWnd);
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard g(zv::win::Mu());
  Menu* m = FindMenu(menu);
  return m ? int(m->items.size()) : -1;
}

namespace {
// The item by position or by command id (searched through the pop-ups).
Item* FindItem(Menu* m, UINT item, bool byPosition) {
  // Accepts the null that FindMenu returns for a bad handle, so callers can nest the two calls.
  // The returned pointer is good only under the lock, as appending an item may move the vector.
  if (!m) return nullptr;
  if (byPosition) return item < m->items.size() ? &m->items[item] : nullptr;
  // The search by id goes depth first: a match inside an earlier pop-up wins over a later item of
  // this level. A pop-up's own id is a handle and is not compared.
  for (Item& it : m->items) {
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) return &it;
    if (it.flags & MF_POPUP)
      if (Item* inner = FindItem(FindMenu(reinterpret_cast<HMENU>(it.id)), item, false)) return inner;
  }
  return nullptr;
}
}  // namespace

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard g(zv::win::Mu());
  Item* it = position >= 0 ? FindItem(FindMenu(menu), UINT(position), true) : nullptr;
  return it && (it->flags & MF_POPUP) ? reinterpret_cast<HMENU>(it->id) : nullptr;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard g(zv::win::Mu());
  Item* it = position >= 0 ? FindItem(FindMenu(menu), UINT(position), true) : nullptr;
  if (!it || (it->flags & MF_POPUP)) return UINT(-1);
  return (it->flags & MF_SEPARATOR) ? 0 : UINT(it->id);
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int max, UINT flags) {
  std::lock_guard g(zv::win::Mu());
  Item* it = FindItem(FindMenu(menu), item, (flags & MF_BYPOSITION) != 0);
  if (!it) return 0;
  // Without a usable buffer the call reports the text's length, not counting a terminator.
  if (!text || max <= 0) return int(it->text.size());
  return zv::win::CopyOut(it->text, text, max);
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  if (!info) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  std::lock_guard g(zv::win::Mu());
  Item* it = FindItem(FindMenu(menu), item, byPosition != 0);
  if (!it) return FALSE;
  const bool text = (info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && info->fType == MFT_STRING);
  if (text && !(it->flags & MF_SEPARATOR)) it->text = zv::win::Text(info->dwTypeData);
  // TRUE says that the item exists, even if the mask asked for nothing that is applied here.
  return TRUE;
}

// Nothing is shown or waited for: one queued answer is taken, the menu's content is recorded as an
// event, and the choice is returned or posted. A bad handle returns before an answer is used up.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hWnd, const RECT*) {
  zv::WindowEvent e;
  e.kind = zv::WindowEvent::Menu;
  e.owner = hWnd;
  e.style = flags;
  e.rect = RECT{x, y, x, y};
  UINT_PTR chosen = 0;
  {
    std::lock_guard g(zv::win::Mu());
    Menu* m = FindMenu(menu);
    if (!m) return FALSE;
    for (const Item& it : m->items) {
      const std::string id = std::to_string(it.id);
      // Command 40 with the text Open is recorded as "40 Open", a separator as "-".
      e.items.push_back((it.flags & MF_SEPARATOR) ? u"-" : std::u16string(id.begin(), id.end()) + u" " + it.text);
    }
    int position = 0;
    Take(M().menuAnswers, &position);
    // A separator or a greyed item cannot be chosen: the menu closes.
    if (position >= 1 && size_t(position) <= m->items.size()) {
      // Answers count from 1, so 2 picks items[1]. An answer that names an unusable item has still
      // been taken from the queue.
      const Item& it = m->items[size_t(position) - 1];
      if (!(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP))) chosen = it.id;
    }
  }
  e.result = INT_PTR(chosen);
  zv::RecordWindowEvent(std::move(e));
  if (flags & TPM_RETURNCMD) return BOOL(chosen);
  if (chosen && hWnd) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
  return TRUE;
}

std::vector<int> zv::MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
  }
  // MB_OK and unlisted types land here, so the list is never empty and MessageBoxW can index it.
  return {IDOK};
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const std::vector<int> buttons = zv::MessageBoxButtons(type);
  size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  // MB_YESNO with MB_DEFBUTTON3 gives index 2 of two buttons, so the first one, IDYES, becomes the
  // default.
  if (def >= buttons.size()) def = 0;
  int answer = buttons[def];
  {
    std::lock_guard g(zv::win::Mu());
    int queued = 0;
    // An answer the box has no button for is used up all the same, and the default stands: a
    // queued IDCANCEL leaves an MB_YESNO box at its default button.
    if (Take(M().boxAnswers, &queued) && std::find(buttons.begin(), buttons.end(), queued) != buttons.end())
      answer = queued;
  }
  zv::WindowEvent e;
  e.kind = zv::WindowEvent::MessageBox;
  e.owner = owner;
  e.text = zv::win::Text(text);
  e.caption = caption ? zv::win::Text(caption) : u"Error";
  e.style = type;
  e.result = answer;
  zv::RecordWindowEvent(std::move(e));
  return answer;
}

void zv::QueueMenuAnswer(int position) {
  std::lock_guard g(zv::win::Mu());
  M().menuAnswers.push_back(position);
}

void zv::QueueBoxAnswer(int id) {
  std::lock_guard g(zv::win::Mu());
  M().boxAnswers.push_back(id);
}

void zv::ClearAnswers() {
  std::lock_guard g(zv::win::Mu());
  M().menuAnswers.clear();
  M().boxAnswers.clear();
}
