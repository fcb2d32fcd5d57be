/*
 * Serves the Win32 registry calls from one text file per predefined root. Apart from closing a
 * handle, the W and A entry points turn their strings into UTF-16 and pass on to shared functions,
 * which resolve the handle to a root and a path and then open a HiveSession. The session takes the
 * root's lock, parses the whole file into a tree and keeps the lock until it goes out of scope, so
 * a change must be saved before then. Handles hold names and rights, not nodes, and the path is
 * looked up again in each session. Live handles sit in one process-wide set behind a mutex.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/base/strings.h"
#include "platform/registry/filelock.h"

// What an opened HKEY points to. A tree lives only as long as one session, so the key is kept as
// its path from the root; a key deleted by another process is noticed at the next lookup, and one
// made again under the same path is found by the old handle.
struct ZvRegKey {
  uint32_t magic;
  int hive;
  std::vector<std::u16string> path;
  REGSAM access;
};

namespace {

constexpr uint32_t kKeyMagic = 0x5245474Bu;  // "REGK"
// Counted in UTF-16 units for one path component. Callers' paths and parsed files are held to the
// same limit, so a saved key name is not refused when it is read back.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

struct HiveInfo {
  HKEY root;
  const char* file;
};
// The position in this table is the hive number kept in handles and targets, and the file stem
// names both the .reg and the .lock file. Each root has a tree of its own: HKEY_CLASSES_ROOT is no
// view onto the other roots here.
const HiveInfo kHives[] = {
    {HKEY_CLASSES_ROOT, "HKCR"}, {HKEY_CURRENT_USER, "HKCU"},   {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_USERS, "HKU"},         {HKEY_CURRENT_CONFIG, "HKCC"},
};

// Compares handle values without following them. Predefined roots do not point to a ZvRegKey, so
// they have to be sorted out by this before an HKEY is used as a pointer.
int HiveIndex(HKEY k) {
  for (int i = 0; i < static_cast<int>(std::size(kHives)); ++i)
    if (kHives[i].root == k) return i;
  return -1;
}

// The data is the raw bytes as stored; for text types these are UTF-16 bytes with whatever
// terminators the caller passed.
struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::string data;
};

// One key. Sub-keys are held by pointer, so a Node* stays good when its siblings move in the
// vector; values are held directly, so a Value* is good only until the values vector changes.
struct Node {
  std::u16string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Node>> kids;

  Node* Find(std::u16string_view n) const {
    for (auto& k : kids)
      if (zv::EqualsNoCase(k->name, n)) return k.get();
    return nullptr;
  }
  Node* Add(const std::u16string& n) {
    auto it = std::lower_bound(kids.begin(), kids.end(), n, [](const std::unique_ptr<Node>& a, const std::u16string& b) {
      return zv::CompareNoCase(a->name, b) < 0;
    });
    auto node = std::make_unique<Node>();
    node->name = n;
    // Taken before the move, which leaves node empty.
    Node* p = node.get();
    kids.insert(it, std::move(node));
    return p;
  }
  // An empty name is an ordinary name here: it finds the key's default value.
  Value* FindValue(std::u16string_view n) {
    for (auto& v : values)
      if (zv::EqualsNoCase(v.name, n)) return &v;
    return nullptr;
  }
};

// ---- Text form of a tree ----------------------------------------------------
// "ZVREG 1", then per key (pre-order) "K =<path>" and per value
// "V =<name> <type> <hex bytes>"; names are UTF-8 with bytes below 0x21,
// 0x7F and '%' written as %XX.

std::string Escape(std::u16string_view s) {
  // The leading "=" keeps an empty name visible as a field, and encoding the space keeps a name
  // from splitting its line: "a port" becomes "=a%20port".
  return "=" + zv::PercentEncode(zv::ToUtf8(s), [](unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%'; });
}

std::optional<std::u16string> Unescape(std::string_view s) {
  // A missing "=" is damage, while "=" alone is a valid empty name; the optional keeps the two
  // apart.
  if (s.empty() || s[0] != '=') return std::nullopt;
  std::optional<std::string> bytes = zv::PercentDecode(s.substr(1));
  if (!bytes) return std::nullopt;
  return zv::ToU16(*bytes);
}

// Empty parts are dropped, so doubled or trailing backslashes do no harm: "A\\B\" with two
// backslashes in the middle gives A and B. An empty path gives no parts, which stands for the key
// itself.
std::vector<std::u16string> SplitPath(std::u16string_view p) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : p) {
    if (c == u'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Writes a key, its values, then its sub-keys. The values must come straight after their key,
// because the parser gives a value line to the last key line read. The root goes out with an empty
// path, so it can have values too.
void Write(const Node& n, std::u16string& path, std::string& out) {
  out += "K " + Escape(path) + "\n";
  for (auto& v : n.values) out += "V " + Escape(v.name) + " " + std::to_string(v.type) + " " + zv::HexBytes(v.data) + "\n";
  for (auto& k : n.kids) {
    // One path buffer serves the whole recursion: it grows by the sub-key's name and is cut back
    // to this length before the next sibling.
    size_t len = path.size();
    if (!path.empty()) path += u'\\';
    path += k->name;
    Write(*k, path, out);
    path.resize(len);
  }
}

// Fills root as it reads and stops at the first line it cannot accept. On false the tree may be
// half built, so the caller must not use or save it.
bool Parse(std::string_view text, Node& root) {
  size_t pos = 0;
  auto nextLine = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t e = text.find('\n', pos);
    // The last line counts even without a newline; pos then ends beyond the text, which the check
    // above takes as the end.
    if (e == std::string_view::npos) e = text.size();
    line = text.substr(pos, e - pos);
    pos = e + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || line != "ZVREG 1") return false;
  Node* cur = nullptr;
  while (nextLine(line)) {
    if (line.empty()) continue;
    if (line.size() > 2 && line.substr(0, 2) == "K ") {
      auto p = Unescape(line.substr(2));
      if (!p) return false;
      // Each key line gives the full path from the root, so the walk starts over. Missing parents
      // are made on the way, and a path seen before leads to the same node.
      cur = &root;
      for (auto& part : SplitPath(*p)) {
        if (part.size() > kMaxKeyName) return false;
        Node* k = cur->Find(part);
        cur = k ? k : cur->Add(part);
      }
    } else if (line.size() > 2 && line.substr(0, 2) == "V ") {
      // A value line before the first key line has no owner.
      if (!cur) return false;
      std::string_view rest = line.substr(2);
      // Names hold no raw space, so the first two spaces always bound the type field.
      size_t s1 = rest.find(' ');
      if (s1 == std::string_view::npos) return false;
      size_t s2 = rest.find(' ', s1 + 1);
      if (s2 == std::string_view::npos) return false;
      auto name = Unescape(rest.substr(0, s1));
      std::string_view typeText = rest.substr(s1 + 1, s2 - s1 - 1);
      auto data = zv::BytesFromHex(rest.substr(s2 + 1));
      // Ten digits are enough for 4294967295, and the limit keeps the 64-bit sum below from
      // overflowing, so the range check sees the true number.
      if (!name || !data || typeText.empty() || typeText.size() > 10) return false;
      uint64_t type = 0;
      for (char c : typeText) {
        if (c < '0' || c > '9') return false;
        type = type * 10 + static_cast<uint64_t>(c - '0');
      }
      // 4294967296 has ten digits but does not fit a DWORD. A second value of the same name, in
      // any case, is refused too, since lookups would only reach the first.
      if (type > 0xFFFFFFFFull || cur->FindValue(*name)) return false;
      cur->values.push_back(Value{*name, static_cast<DWORD>(type), std::move(*data)});
    } else {
      return false;
    }
  }
  return true;
}

std::filesystem::path HiveFile(int hive) { return zv::Root() / "registry" / (std::string(kHives[hive].file) + ".reg"); }
// The lock has a file of its own because a save replaces the .reg file: a lock on the replaced
// file would not keep out a process that opens the new one.
std::filesystem::path HiveLock(int hive) { return zv::Root() / "registry" / (std::string(kHives[hive].file) + ".lock"); }

// One operation on one hive: the lock, the tree as read, and a save.
class HiveSession {
 public:
  // The member order matters: lock_ is taken before the body reads the file, exclusive for a
  // writer and shared for a reader. Whatever the reason a lock fails, the caller gets
  // ERROR_ACCESS_DENIED. Even a read makes the lock file and its folder when they are missing.
  HiveSession(int hive, bool write) : hive_(hive), lock_(HiveLock(hive), write) {
    if (!lock_.ok()) {
      err_ = ERROR_ACCESS_DENIED;
      return;
    }
    std::error_code ec;
    auto file = HiveFile(hive);
    // A root without a file is an empty tree, not an error; the first save makes the file.
    if (!std::filesystem::exists(file, ec)) return;
    auto text = zv::ReadWholeFile(file);
    if (!text) {
      err_ = ERROR_BADDB;
      return;
    }
    // Callers return on this error before touching the tree, so a damaged file is never replaced
    // by the part that could be read.
    if (!Parse(*text, root_)) err_ = ERROR_BADDB;
  }
  LONG error() const { return static_cast<LONG>(err_); }
  Node& root() { return root_; }
  // An empty path gives the root itself. The node belongs to the session and must not outlive it.
  Node* Find(const std::vector<std::u16string>& path) {
    Node* n = &root_;
    for (auto& p : path) {
      n = n->Find(p);
      if (!n) return nullptr;
    }
    return n;
  }
  // Writes the whole tree, not only the change, so it belongs in a session opened for writing:
  // under a shared lock two savers could each drop the other's change. If it fails, the changed
  // tree is simply lost with the session.
  LONG Save() {
    std::u16string path;
    std::string out = "ZVREG 1\n";
    Write(root_, path, out);
    zv::CreateDirectories(HiveFile(hive_).parent_path(), 0770);
    if (!zv::ReplaceFileAtomic(HiveFile(hive_), out, 0660)) {
      DWORD e = GetLastError();
      // A failure with no error code set must not come back as 0, which is ERROR_SUCCESS.
      return static_cast<LONG>(e ? e : ERROR_CANTWRITE);
    }
    return ERROR_SUCCESS;
  }

 private:
  int hive_;
  zv::FileLock lock_;
  Node root_;
  DWORD err_ = ERROR_SUCCESS;
};

// Guards the set and the ZvRegKey objects in it: Resolve copies a handle's fields under it, and
// RegCloseKey frees the object under it.
std::mutex g_handlesMutex;
// Built at the first call, so code that runs during static initialisation finds the set ready.
std::unordered_set<ZvRegKey*>& Handles() {
  static std::unordered_set<ZvRegKey*> h;
  return h;
}

// A copy of what the handle stood for, so a call under way is not disturbed when another thread
// closes the handle.
struct Target {
  int hive = -1;
  std::vector<std::u16string> path;
  REGSAM access = 0;
};

// The key a handle stands for; ERROR_INVALID_HANDLE for anything else.
LONG Resolve(HKEY h, Target& t) {
  int hive = HiveIndex(h);
  if (hive >= 0) {
    t.hive = hive;
    t.path.clear();
    // Predefined roots are never opened, so there is no granted access to look up; they count as
    // having every right.
    t.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> g(g_handlesMutex);
  // The set is asked before magic is read. That order keeps a stale or made-up pointer from being
  // followed.
  if (!h || !Handles().count(h) || h->magic != kKeyMagic) return ERROR_INVALID_HANDLE;
  t.hive = h->hive;
  t.path = h->path;
  t.access = h->access;
  return ERROR_SUCCESS;
}

HKEY NewHandle(int hive, std::vector<std::u16string> path, REGSAM access) {
  auto* k = new ZvRegKey{kKeyMagic, hive, std::move(path), access};
  std::lock_guard<std::mutex> g(g_handlesMutex);
  Handles().insert(k);
  return k;
}

// True when every needed right is granted, looking at the low 16 bits only, where the registry's
// own rights are. KEY_READ is 0x20019, so KEY_QUERY_VALUE (1) passes and KEY_SET_VALUE (2) does
// not.
bool Has(REGSAM granted, REGSAM needed) { return (granted & needed & 0xFFFF) == (needed & 0xFFFF); }

// Null and "" both succeed with no parts and so mean the key itself. One leading backslash is an
// error, while extra ones further on are dropped by the split.
LONG CheckSubKey(const WCHAR* sub, std::vector<std::u16string>& parts) {
  parts.clear();
  if (!sub) return ERROR_SUCCESS;
  std::u16string_view s(sub);
  if (!s.empty() && s[0] == u'\\') return ERROR_BAD_PATHNAME;
  parts = SplitPath(s);
  for (auto& p : parts)
    if (p.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

std::u16string Wide(LPCSTR s) { return s ? zv::MbToU16(s) : std::u16string(); }

// The types whose bytes the A calls convert; data of other types passes through unchanged.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// UTF-16 bytes of a text value -> its ANSI bytes (terminators kept).
std::string TextToAnsi(const std::string& data) {
  // Only whole UTF-16 units are taken: 5 bytes give 2 units and the odd byte is left out. The copy
  // avoids reading char16_t through a byte string's pointer.
  std::u16string w(data.size() / 2, u'\0');
  if (!w.empty()) std::memcpy(w.data(), data.data(), w.size() * 2);
  return zv::U16ToMb(w);
}

// Converts by the given count, not up to a zero, so terminators and the zeros between REG_MULTI_SZ
// strings are carried over.
std::string AnsiToText(const BYTE* data, DWORD cb) {
  std::u16string w = zv::MbToU16(std::string_view(reinterpret_cast<const char*>(data), cb));
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

// Copies bytes to a caller's buffer with the Win32 size rules.
LONG GiveData(const std::string& bytes, LPBYTE lpData, LPDWORD lpcbData) {
  // A buffer needs a size. With neither, the call only tells that the value exists; with a size
  // alone, it asks how many bytes are needed.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  if (!lpcbData) return ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(bytes.size());
  if (!lpData) {
    *lpcbData = need;
    return ERROR_SUCCESS;
  }
  // With 20 bytes stored and room for 4, the size becomes 20 and the buffer is left untouched.
  if (*lpcbData < need) {
    *lpcbData = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(lpData, bytes.data(), need);
  *lpcbData = need;
  return ERROR_SUCCESS;
}

// Sizes are in characters. The terminator must fit but is not counted in the result: "second"
// needs room for 7 and reports 6. On ERROR_MORE_DATA the caller's count is left unchanged, unlike
// in GiveData.
template <class C>
LONG GiveName(const std::basic_string<C>& name, C* buf, LPDWORD cch) {
  if (!buf || !cch) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buf);
  buf[name.size()] = 0;
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// A name given out in the caller's characters.
template <class C>
LONG GiveNameAs(const std::u16string& name, C* buf, LPDWORD cch) {
  if constexpr (std::is_same_v<C, char>) {
    // Converted first, because the size check must see the length in the caller's characters.
    return GiveName(zv::U16ToMb(name), buf, cch);
  } else {
    return GiveName(name, buf, cch);
  }
}

// Runs use(session, node) on the key an open handle stands for, once the
// handle is found to grant access. check is an error of the call's own
// arguments, reported after the access check. The hive is opened for writing
// when write is set.
template <class Use>
LONG WithKey(HKEY hKey, REGSAM access, bool write, LONG check, Use use) {
  Target t;
  LONG rc = Resolve(hKey, t);
  if (rc) return rc;
  // Rights and arguments are settled before the session, so a refused call neither waits for the
  // lock nor reads the file.
  if (!Has(t.access, access)) return ERROR_ACCESS_DENIED;
  if (check) return check;
  HiveSession s(t.hive, write);
  if (s.error()) return s.error();
  Node* n = s.Find(t.path);
  if (!n) return ERROR_KEY_DELETED;
  // Runs with the lock still held; n points into the session's tree, so use must not keep it.
  return use(s, n);
}

// Opens an existing key and never changes the file, so a shared lock is enough. A null or empty
// sub-key gives a second handle on the same key, and a sam of 0 becomes KEY_READ.
LONG OpenImpl(HKEY hKey, const std::u16string* sub, REGSAM sam, PHKEY out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  Target t;
  LONG rc = Resolve(hKey, t);
  if (rc) return rc;
  std::vector<std::u16string> parts;
  rc = CheckSubKey(sub ? sub->c_str() : nullptr, parts);
  if (rc) return rc;
  HiveSession s(t.hive, false);
  if (s.error()) return s.error();
  // Looked up on its own first, so a vanished base key gives ERROR_KEY_DELETED and only a missing
  // sub-key gives ERROR_FILE_NOT_FOUND.
  if (!s.Find(t.path)) return ERROR_KEY_DELETED;
  auto full = t.path;
  full.insert(full.end(), parts.begin(), parts.end());
  Node* n = s.Find(full);
  if (!n) return ERROR_FILE_NOT_FOUND;
  // Keep the names as stored, so enumeration through the handle shows them.
  std::vector<std::u16string> stored;
  Node* walk = &s.root();
  // No null check is needed: the same path was just found in the same locked tree.
  for (auto& p : full) {
    walk = walk->Find(p);
    stored.push_back(walk->name);
  }
  *out = NewHandle(t.hive, std::move(stored), sam ? sam : KEY_READ);
  return ERROR_SUCCESS;
}

// Opens the key, making each missing part of the path. The lock is exclusive from the start, since
// whether anything must be made is known only after reading. A sam of 0 becomes KEY_ALL_ACCESS
// here.
LONG CreateImpl(HKEY hKey, const std::u16string& sub, REGSAM sam, PHKEY out, LPDWORD disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  Target t;
  LONG rc = Resolve(hKey, t);
  if (rc) return rc;
  std::vector<std::u16string> parts;
  rc = CheckSubKey(sub.c_str(), parts);
  if (rc) return rc;
  HiveSession s(t.hive, true);
  if (s.error()) return s.error();
  Node* n = s.Find(t.path);
  if (!n) return ERROR_KEY_DELETED;
  bool created = false;
  std::vector<std::u16string> stored = t.path;
  for (auto& p : parts) {
    Node* k = n->Find(p);
    if (!k) {
      // The right to create matters only at the first missing part: existing keys open without it,
      // and once one part is made the check has been passed.
      if (!Has(t.access, KEY_CREATE_SUB_KEY) && !created) return ERROR_ACCESS_DENIED;
      k = n->Add(p);
      created = true;
    }
    stored.push_back(k->name);
    n = k;
  }
  // Opening existing keys leaves the file alone. The save comes before the handle is made, so a
  // failed save hands out none.
  if (created) {
    rc = s.Save();
    if (rc) return rc;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *out = NewHandle(t.hive, std::move(stored), sam ? sam : KEY_ALL_ACCESS);
  return ERROR_SUCCESS;
}

LONG QueryImpl(HKEY hKey, const std::u16string& name, LPDWORD reserved, LPDWORD lpType, LPBYTE lpData,
               LPDWORD lpcbData, bool ansi) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, KEY_QUERY_VALUE, false, ERROR_SUCCESS, [&](HiveSession&, Node* n) -> LONG {
    Value* v = n->FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    // Set before the data is copied, so the caller learns the type even on ERROR_MORE_DATA.
    if (lpType) *lpType = v->type;
    return GiveData(ansi && IsText(v->type) ? TextToAnsi(v->data) : v->data, lpData, lpcbData);
  });
}

LONG SetImpl(HKEY hKey, const std::u16string& name, DWORD type, std::string bytes) {
  // Handed to WithKey instead of returned here, so a bad handle or a missing right is reported
  // first.
  LONG check = name.size() > kMaxValueName ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  return WithKey(hKey, KEY_SET_VALUE, true, check, [&](HiveSession& s, Node* n) {
    // An existing value is changed in place and keeps its position and the spelling of its name; a
    // new one goes last. This is what keeps enumeration in the order of first setting.
    if (Value* v = n->FindValue(name)) {
      v->type = type;
      v->data = std::move(bytes);
    } else {
      n->values.push_back(Value{name, type, std::move(bytes)});
    }
    return s.Save();
  });
}

template <class C>
LONG EnumKeyImpl(HKEY hKey, DWORD index, C* name, LPDWORD cch, LPDWORD reserved, C* cls, LPDWORD cchClass,
                 LPFILETIME lastWrite) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, KEY_ENUMERATE_SUB_KEYS, false, ERROR_SUCCESS, [&](HiveSession&, Node* n) -> LONG {
    // The index counts in the tree as read for this call. Keys added or removed between two calls
    // shift the later ones, so a caller that deletes while counting up skips some.
    if (index >= n->kids.size()) return ERROR_NO_MORE_ITEMS;
    LONG rc = GiveNameAs(n->kids[index]->name, name, cch);
    if (rc) return rc;
    // No class or write time is stored, so they come back empty and zero. The terminator is
    // written only when the class buffer has room for it.
    if (cls && cchClass && *cchClass) cls[0] = 0;
    if (cchClass) *cchClass = 0;
    if (lastWrite) *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

template <class C>
LONG EnumValueImpl(HKEY hKey, DWORD index, C* name, LPDWORD cch, LPDWORD reserved, LPDWORD lpType, LPBYTE lpData,
                   LPDWORD lpcbData) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, KEY_QUERY_VALUE, false, ERROR_SUCCESS, [&](HiveSession&, Node* n) -> LONG {
    if (index >= n->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = n->values[index];
    // The name comes first: if it does not fit, type and data size stay untouched. If only the
    // data does not fit, the name has already been given along with ERROR_MORE_DATA.
    LONG rc = GiveNameAs(v.name, name, cch);
    if (rc) return rc;
    if (lpType) *lpType = v.type;
    constexpr bool ansi = std::is_same_v<C, char>;
    return GiveData(ansi && IsText(v.type) ? TextToAnsi(v.data) : v.data, lpData, lpcbData);
  });
}

LONG DeleteKeyImpl(HKEY hKey, const std::u16string& sub) {
  Target t;
  LONG rc = Resolve(hKey, t);
  if (rc) return rc;
  std::vector<std::u16string> parts;
  rc = CheckSubKey(sub.c_str(), parts);
  if (rc) return rc;
  // A key cannot be deleted through its own handle with an empty sub-key; the name must lead to a
  // key below it.
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  HiveSession s(t.hive, true);
  if (s.error()) return s.error();
  Node* base = s.Find(t.path);
  if (!base) return ERROR_KEY_DELETED;
  auto parentPath = parts;
  parentPath.pop_back();
  Node* parent = base;
  for (auto& p : parentPath) {
    parent = parent->Find(p);
    if (!parent) return ERROR_FILE_NOT_FOUND;
  }
  Node* victim = parent->Find(parts.back());
  if (!victim) return ERROR_FILE_NOT_FOUND;
  if (!victim->kids.empty()) return ERROR_ACCESS_DENIED;
  // Frees the node and its values, so victim must not be used after this.
  parent->kids.erase(std::find_if(parent->kids.begin(), parent->kids.end(),
                                  [&](const std::unique_ptr<Node>& k) { return k.get() == victim; }));
  return s.Save();
}

LONG DeleteValueImpl(HKEY hKey, const std::u16string& name) {
  return WithKey(hKey, KEY_SET_VALUE, true, ERROR_SUCCESS, [&](HiveSession& s, Node* n) -> LONG {
    // Searches by iterator, which erase needs. An empty name removes the default value.
    auto it = std::find_if(n->values.begin(), n->values.end(),
                           [&](const Value& v) { return zv::EqualsNoCase(v.name, name); });
    if (it == n->values.end()) return ERROR_FILE_NOT_FOUND;
    n->values.erase(it);
    return s.Save();
  });
}

std::u16string OrEmpty(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  std::u16string sub = OrEmpty(lpSubKey);
  return OpenImpl(hKey, lpSubKey ? &sub : nullptr, samDesired, phkResult);
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  std::u16string sub = Wide(lpSubKey);
  return OpenImpl(hKey, lpSubKey ? &sub : nullptr, samDesired, phkResult);
}

// The reserved, class, options and security arguments are accepted but have no effect.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return CreateImpl(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return CreateImpl(hKey, Wide(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  return QueryImpl(hKey, OrEmpty(lpValueName), lpReserved, lpType, lpData, lpcbData, false);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  return QueryImpl(hKey, Wide(lpValueName), lpReserved, lpType, lpData, lpcbData, true);
}

// A null pointer with a count of 0 stores an empty value; "" then stands in, because std::string
// may not be built from a null pointer.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  return SetImpl(hKey, OrEmpty(lpValueName), dwType,
                 std::string(reinterpret_cast<const char*>(lpData ? lpData : reinterpret_cast<const BYTE*>("")), cbData));
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  // Text is converted before storing, so both the W and the A calls read one stored form.
  std::string bytes = IsText(dwType) && lpData
                          ? AnsiToText(lpData, cbData)
                          : std::string(reinterpret_cast<const char*>(lpData ? lpData : reinterpret_cast<const BYTE*>("")), cbData);
  return SetImpl(hKey, Wide(lpValueName), dwType, std::move(bytes));
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
  return EnumKeyImpl(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                   LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
  return EnumKeyImpl(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return EnumValueImpl(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return EnumValueImpl(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyImpl(hKey, lpSubKey);
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyImpl(hKey, Wide(lpSubKey));
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return DeleteValueImpl(hKey, OrEmpty(lpValueName)); }
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return DeleteValueImpl(hKey, Wide(lpValueName)); }

// Closing a predefined root succeeds and does nothing. For other handles the erase both checks and
// removes: a second close finds nothing in the set and returns before the freed object is touched.
LONG RegCloseKey(HKEY hKey) {
  if (HiveIndex(hKey) >= 0) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> g(g_handlesMutex);
  if (!hKey || !Handles().erase(hKey)) return ERROR_INVALID_HANDLE;
  hKey->magic = 0;
  delete hKey;
  return ERROR_SUCCESS;
}

namespace zv {
std::filesystem::path RegistryFile(HKEY root) {
  int hive = HiveIndex(root);
  return hive < 0 ? std::filesystem::path() : HiveFile(hive);
}
}  // namespace zv

#include "platform/registry/hive.h"

namespace zv::reg {
// Uses the same parser as the sessions on a tree that is thrown away, so the answer matches what
// the calls accept. It takes no lock and opens no file.
bool ParseHiveText(std::string_view text) {
  Node root;
  return Parse(text, root);
}
}  // namespace zv::reg
