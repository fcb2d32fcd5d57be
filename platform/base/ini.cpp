// Profile files.
#include "platform/base/ini.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

#include "platform/base/file_identity.h"
#include "platform/base/files.h"
#include "platform/base/root_scope.h"
#include "platform/base/strings.h"

namespace zv {
namespace {

constexpr size_t kMaxIniBytes = 64u << 20;

enum class Encoding { Ansi, Utf8Bom, Utf16Le, Utf16Be };

struct Text {
  Encoding enc = Encoding::Ansi;
  std::u16string body;
  std::u16string eol = u"\r\n";
};

Text Decode(std::string_view b) {
  Text t;
  auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    t.enc = Encoding::Utf16Le;
    t.body.reserve((b.size() - 2) / 2);
    for (size_t i = 2; i + 1 < b.size(); i += 2) t.body.push_back(static_cast<char16_t>(u(i) | (u(i + 1) << 8)));
  } else if (b.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    t.enc = Encoding::Utf16Be;
    t.body.reserve((b.size() - 2) / 2);
    for (size_t i = 2; i + 1 < b.size(); i += 2) t.body.push_back(static_cast<char16_t>((u(i) << 8) | u(i + 1)));
  } else if (b.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    t.enc = Encoding::Utf8Bom;
    t.body = ToU16(b.substr(3));
  } else {
    t.body = MbToU16(b, CP_ACP);
  }
  size_t nl = t.body.find(u'\n');
  if (nl != std::u16string::npos && (nl == 0 || t.body[nl - 1] != u'\r')) t.eol = u"\n";
  return t;
}

std::string Encode(const std::u16string& s, Encoding enc) {
  std::string out;
  switch (enc) {
    case Encoding::Ansi:
      return U16ToMb(s, CP_ACP);
    case Encoding::Utf8Bom:
      return "\xEF\xBB\xBF" + ToUtf8(s);
    case Encoding::Utf16Le:
      out.reserve(2 + s.size() * 2);
      out += "\xFF\xFE";
      for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
      return out;
    case Encoding::Utf16Be:
      out.reserve(2 + s.size() * 2);
      out += "\xFE\xFF";
      for (char16_t c : s) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
      }
      return out;
  }
  return out;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Splits text into lines (without their line ends).
std::vector<std::u16string_view> Lines(std::u16string_view body) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  while (start < body.size()) {
    size_t nl = body.find(u'\n', start);
    size_t end = nl == std::u16string_view::npos ? body.size() : nl;
    std::u16string_view line = body.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::u16string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

enum class LineKind { Blank, Comment, Section, Key, Bare, BadHeader };

struct Line {
  LineKind kind;
  std::u16string_view name;   // section or key name
  std::u16string_view value;  // trimmed value
};

Line Classify(std::u16string_view raw) {
  std::u16string_view t = Trim(raw);
  if (t.empty()) return {LineKind::Blank, {}, {}};
  if (t[0] == u';') return {LineKind::Comment, {}, {}};
  if (t[0] == u'[') {
    size_t close = t.rfind(u']');
    if (close == std::u16string_view::npos || close == 0) return {LineKind::BadHeader, {}, {}};
    return {LineKind::Section, Trim(t.substr(1, close - 1)), {}};
  }
  size_t eq = t.find(u'=');
  if (eq == std::u16string_view::npos) return {LineKind::Bare, t, {}};
  return {LineKind::Key, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

std::u16string Unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return std::u16string(v.substr(1, v.size() - 2));
  return std::u16string(v);
}

// ---- Parsed-file cache --------------------------------------------------------------

// A parsed file is kept while the file's identity (device, inode, size,
// modification and change times) is the one it was read under.
struct CachedFile {
  std::string path;
  FileIdentity identity;
  std::shared_ptr<const IniDocument> doc;
};

std::mutex g_iniLock;  // serialises edits and guards the cache
std::list<CachedFile> g_cache;

// The parsed file, or null (error set) when it cannot be read.
// The status the mapping saw of the file, when it saw one, stands for the
// first look.
std::shared_ptr<const IniDocument> Load(const std::filesystem::path& p, const MappedStatus& seen) {
  FileIdentity identity;
  struct stat st;
  if (!StatMapped(p, seen, &st)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  identity = FileIdentity::Of(st);
  {
    std::lock_guard<std::mutex> g(g_iniLock);
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
      if (it->path == p.string() && it->identity == identity) {
        g_cache.splice(g_cache.begin(), g_cache, it);
        return g_cache.front().doc;
      }
    }
  }
  if (static_cast<uint64_t>(identity.size) > kMaxIniBytes) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return nullptr;
  }
  auto bytes = ReadWholeFile(p, kMaxIniBytes);
  if (!bytes) return nullptr;
  auto doc = std::make_shared<const IniDocument>(ParseIni(*bytes));
  // A write that fell between the status call and the read is not kept under
  // the older identity.
  FileIdentity after;
  if (!FileIdentityOf(p.c_str(), &after) || !(after == identity)) return doc;
  std::lock_guard<std::mutex> g(g_iniLock);
  g_cache.push_front(CachedFile{p.string(), identity, doc});
  if (g_cache.size() > 16) g_cache.pop_back();
  return doc;
}

// A profile's host path and what its mapping saw of it; or, within a call
// chain's scope, the parse that chain read first.
struct IniFile {
  std::filesystem::path path;
  MappedStatus seen;
  std::shared_ptr<const IniDocument> kept;
  std::u16string_view name;  // the name asked for, and this process's write count before
  uint64_t writes = 0;
};

// Counts this process's profile writes: a parse kept for a scope is the
// file's only while none fell after it.
std::atomic<uint64_t> g_writes{0};

// The profiles read within the outermost scope open on this thread
// (zv::RootCheckScope), by the name asked for and the ZV_ROOT text it was
// mapped under: the chain maps and looks at each once (the driver's INI is
// read some thirty-five times a PrintTicket query). Another process's write
// is seen by the next chain, as every read outside a scope sees it at once.
struct ScopeProfiles : ScopeKept {
  struct Entry {
    std::string root;
    std::u16string name;
    uint64_t writes;
    std::shared_ptr<const IniDocument> doc;
  };
  std::vector<Entry> reads;
};

// A name whose mapping follows from its text and the root's alone (a drive
// path, a share or a bare name in the Windows folder); a relative path also
// depends on the current folder and is mapped every time.
bool MapsByText(std::u16string_view name) {
  auto sep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (name.size() >= 3 && name[1] == u':' && sep(name[2])) return true;
  if (name.size() >= 2 && sep(name[0]) && sep(name[1])) return true;
  return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

// The scope's slot and the ZV_ROOT text to keep a read under, when one is
// kept for this name.
std::unique_ptr<ScopeKept>* ScopeProfilesSlot(std::u16string_view name, const char** root) {
  if (!MapsByText(name)) return nullptr;
  const char* e = zv::AbsoluteRootText();
  if (e == nullptr) return nullptr;
  *root = e;
  return ScopeKeptSlot(ScopeSlot::kProfiles);
}

std::shared_ptr<const IniDocument> ReadInScope(std::u16string_view name) {
  const char* root = nullptr;
  std::unique_ptr<ScopeKept>* slot = ScopeProfilesSlot(name, &root);
  if (slot == nullptr || *slot == nullptr) return nullptr;
  const uint64_t writes = g_writes.load();
  for (const auto& r : static_cast<ScopeProfiles&>(**slot).reads)
    if (r.name == name && r.writes == writes && r.root == root) return r.doc;
  return nullptr;
}

void KeepInScope(std::u16string_view name, uint64_t writes, std::shared_ptr<const IniDocument> doc) {
  const char* root = nullptr;
  std::unique_ptr<ScopeKept>* slot = ScopeProfilesSlot(name, &root);
  if (slot == nullptr) return;
  if (*slot == nullptr) *slot = std::make_unique<ScopeProfiles>();
  auto& reads = static_cast<ScopeProfiles&>(**slot).reads;
  for (auto& r : reads)
    if (r.name == name && r.root == root) {
      r.writes = writes, r.doc = std::move(doc);
      return;
    }
  if (reads.size() < 8) reads.push_back({root, std::u16string(name), writes, std::move(doc)});
}

// A bare file name lives in the Windows folder.
IniFile IniPath(std::u16string_view name) {
  IniFile f;
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return f;
  }
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos) {
    WCHAR win[MAX_PATH];
    GetWindowsDirectoryW(win, MAX_PATH);
    f.path = MapPath(std::u16string(win) + u"\\" + std::u16string(name), &f.seen);
    return f;
  }
  f.path = MapPath(name, &f.seen);
  return f;
}

// The parse of a profile: the one its call chain read first, or the file's.
std::shared_ptr<const IniDocument> Read(const IniFile& f) {
  if (f.kept) return f.kept;
  if (f.path.empty()) return nullptr;
  std::shared_ptr<const IniDocument> doc = Load(f.path, f.seen);
  if (doc) KeepInScope(f.name, f.writes, doc);
  return doc;
}

// The profile a read asks for: the parse its call chain read first, or the
// file's host path.
IniFile Profile(std::u16string_view name) {
  if (std::shared_ptr<const IniDocument> kept = ReadInScope(name)) {
    IniFile f;
    f.kept = std::move(kept);
    SetLastError(ERROR_SUCCESS);  // as the mapping of a file found leaves it
    return f;
  }
  const uint64_t writes = g_writes.load();
  IniFile f = IniPath(name);
  f.name = name, f.writes = writes;
  return f;
}

const IniSection* FindSection(const IniDocument& d, std::u16string_view name) {
  for (const auto& s : d.sections)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

// What a GetPrivateProfile* call found.
struct Result {
  bool list = false;  // a double-null list (names, section lines)
  bool found = false;
  std::u16string text;  // value, or names each followed by NUL (without the final extra one)
};

Result Query(const std::u16string* app, const std::u16string* key, const IniFile& f) {
  Result r;
  r.list = !app || !key;
  auto doc = Read(f);
  if (!doc) return r;
  if (!app) {
    for (const auto& s : doc->sections) {
      r.text += s.name;
      r.text.push_back(0);
    }
    r.found = true;
    return r;
  }
  const IniSection* sec = FindSection(*doc, *app);
  if (!sec) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return r;
  }
  if (!key) {
    for (const auto& e : sec->entries) {
      r.text += e.key;
      r.text.push_back(0);
    }
    r.found = true;
    return r;
  }
  for (const auto& e : sec->entries) {
    if (EqualsNoCase(e.key, *key)) {
      r.text = Unquote(e.value);
      r.found = true;
      return r;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return r;
}

// Copies a result into a caller's buffer of n units with the Windows rules.
template <class C>
DWORD CopyResult(const std::basic_string<C>& text, bool list, C* buf, DWORD n) {
  if (!buf || n == 0) return 0;
  if (!list) {
    size_t len = text.size() < n - 1 ? text.size() : n - 1;
    std::memcpy(buf, text.data(), len * sizeof(C));
    buf[len] = 0;
    return static_cast<DWORD>(len);
  }
  // text holds "a\0b\0"; the buffer gets "a\0b\0\0".
  if (text.size() + 1 <= n) {
    std::memcpy(buf, text.data(), text.size() * sizeof(C));
    buf[text.size()] = 0;
    if (text.empty() && n > 1) buf[1] = 0;
    return static_cast<DWORD>(text.empty() ? 0 : text.size());
  }
  if (n == 1) {
    buf[0] = 0;
    return 0;
  }
  std::memcpy(buf, text.data(), (n - 2) * sizeof(C));
  buf[n - 2] = 0;
  buf[n - 1] = 0;
  return n - 2;
}

std::u16string DefaultText(const std::u16string* def) {
  std::u16string d = def ? *def : std::u16string();
  while (!d.empty() && d.back() == u' ') d.pop_back();
  return d;
}

DWORD GetStringW(const std::u16string* app, const std::u16string* key, const std::u16string* def, WCHAR* buf,
                 DWORD n, const std::u16string& file) {
  Result r = Query(app, key, Profile(file));
  if (r.found) SetLastError(ERROR_SUCCESS);
  if (!r.found && !r.list) r.text = DefaultText(def);
  return CopyResult(r.text, r.list, buf, n);
}

DWORD GetStringA(const std::u16string* app, const std::u16string* key, const std::u16string* def, char* buf, DWORD n,
                 const std::u16string& file) {
  Result r = Query(app, key, Profile(file));
  if (r.found) SetLastError(ERROR_SUCCESS);
  if (!r.found && !r.list) r.text = DefaultText(def);
  return CopyResult(U16ToMb(r.text, CP_ACP), r.list, buf, n);
}

std::u16string SectionLines(const std::u16string& app, const std::u16string& file) {
  std::u16string out;
  auto doc = Read(Profile(file));
  if (!doc) return out;
  const IniSection* sec = FindSection(*doc, app);
  if (!sec) return out;
  for (const auto& e : sec->entries) {
    out += e.hasEquals ? e.key + u"=" + e.value : e.key;
    out.push_back(0);
  }
  return out;
}

UINT ParseProfileInt(std::u16string_view v, INT def) {
  if (v.empty()) return static_cast<UINT>(def);
  size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool neg = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) neg = v[i++] == u'-';
  unsigned base = 10;
  if (i + 1 < v.size() && v[i] == u'0') {
    char16_t x = v[i + 1];
    if (x == u'x' || x == u'X') base = 16;
    else if (x == u'o' || x == u'O') base = 8;
    else if (x == u'b' || x == u'B') base = 2;
    if (base != 10) i += 2;
  }
  uint32_t r = 0;
  for (; i < v.size(); ++i) {
    char16_t c = v[i];
    unsigned d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else break;
    if (d >= base) break;
    r = r * base + d;  // wraps modulo 2^32 like the Windows call
  }
  return neg ? 0u - r : r;
}

bool BadText(const std::u16string& s) { return s.find_first_of(u"\r\n") != std::u16string::npos || s.find(u'\0') != std::u16string::npos; }

BOOL WriteString(const std::u16string* app, const std::u16string* key, const std::u16string* value,
                 const std::u16string& file) {
  if (!app) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::filesystem::path p = IniPath(file).path;
  if (p.empty()) return FALSE;
  std::lock_guard<std::mutex> g(g_iniLock);
  struct stat st;
  std::string bytes;
  bool exists = ::stat(p.c_str(), &st) == 0;
  if (exists) {
    if (static_cast<uint64_t>(st.st_size) > kMaxIniBytes) {
      SetLastError(ERROR_FILE_TOO_LARGE);
      return FALSE;
    }
    auto b = ReadWholeFile(p, kMaxIniBytes);
    if (!b) return FALSE;
    bytes = std::move(*b);
  } else if (!key || !value) {
    return TRUE;  // nothing to delete
  }
  std::string out;
  if (!IniEdit(bytes, *app, key, value, &out)) return FALSE;
  if (exists && out == bytes) return TRUE;
  if (!ReplaceFileAtomic(p, std::string_view(out))) return FALSE;
  g_cache.clear();
  ++g_writes;  // no call chain's kept parse stands for the file any more
  return TRUE;
}

std::u16string W(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string A(LPCSTR s) { return s ? MbToU16(s, CP_ACP) : std::u16string(); }

}  // namespace

IniDocument ParseIni(std::string_view bytes) {
  IniDocument doc;
  Text t = Decode(bytes);
  IniSection* cur = nullptr;
  for (std::u16string_view raw : Lines(t.body)) {
    Line l = Classify(raw);
    switch (l.kind) {
      case LineKind::Blank:
      case LineKind::Comment:
      case LineKind::BadHeader:
        break;
      case LineKind::Section:
        doc.sections.push_back(IniSection{std::u16string(l.name), {}});
        cur = &doc.sections.back();
        break;
      case LineKind::Key:
      case LineKind::Bare: {
        IniEntry e;
        e.key = std::u16string(l.name);
        if (l.kind == LineKind::Key) e.value = std::u16string(l.value);
        e.hasEquals = l.kind == LineKind::Key;
        (cur ? cur->entries : doc.preamble).push_back(std::move(e));
        break;
      }
    }
  }
  return doc;
}

bool IniEdit(std::string_view bytes, const std::u16string& section, const std::u16string* key,
             const std::u16string* value, std::string* out) {
  if (BadText(section) || section.find(u']') != std::u16string::npos || (key && BadText(*key)) ||
      (value && BadText(*value)) ||
      (key && (key->find(u'=') != std::u16string::npos || Trim(*key).empty() || Trim(*key)[0] == u'[' ||
               Trim(*key)[0] == u';'))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Text t = Decode(bytes);
  std::vector<std::u16string_view> lines = Lines(t.body);
  // Locate the first matching section: its header line and its last line.
  size_t header = SIZE_MAX;
  size_t lastContent = SIZE_MAX, keyLine = SIZE_MAX;
  for (size_t i = 0; i < lines.size(); ++i) {
    Line l = Classify(lines[i]);
    if (header == SIZE_MAX) {
      if (l.kind == LineKind::Section && EqualsNoCase(l.name, section)) {
        header = i;
        lastContent = i;
      }
      continue;
    }
    if (l.kind == LineKind::Section) break;
    if (l.kind != LineKind::Blank) lastContent = i;
    if (key && keyLine == SIZE_MAX && (l.kind == LineKind::Key || l.kind == LineKind::Bare) &&
        EqualsNoCase(l.name, Trim(*key)))
      keyLine = i;
  }
  std::vector<std::u16string> result(lines.begin(), lines.end());
  bool endsWithEol = !t.body.empty() && t.body.back() == u'\n';
  if (!key) {
    // Delete every section of that name, with its lines.
    std::vector<std::u16string> kept;
    bool inDeleted = false;
    for (auto& l : result) {
      Line c = Classify(l);
      if (c.kind == LineKind::Section) inDeleted = EqualsNoCase(c.name, section);
      if (!inDeleted) kept.push_back(l);
    }
    result.swap(kept);
  } else if (!value) {
    if (keyLine != SIZE_MAX) result.erase(result.begin() + static_cast<std::ptrdiff_t>(keyLine));
  } else {
    std::u16string entry = std::u16string(Trim(*key)) + u"=" + *value;
    if (keyLine != SIZE_MAX) {
      // The key keeps its spelling and indentation; only the value changes.
      std::u16string& line = result[keyLine];
      size_t eq = line.find(u'=');
      if (eq == std::u16string::npos) {
        while (!line.empty() && IsBlank(line.back())) line.pop_back();
        line += u"=" + *value;
      } else {
        line = line.substr(0, eq + 1) + *value;
      }
    } else if (header != SIZE_MAX) {
      result.insert(result.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), entry);
    } else {
      result.push_back(u"[" + section + u"]");
      result.push_back(entry);
      endsWithEol = true;
    }
  }
  std::u16string body;
  for (size_t i = 0; i < result.size(); ++i) {
    body += result[i];
    if (i + 1 < result.size() || endsWithEol) body += t.eol;
  }
  *out = Encode(body, t.enc);
  return true;
}

}  // namespace zv

DWORD GetPrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD n, LPCWSTR file) {
  std::u16string a = zv::W(app), k = zv::W(key), d = zv::W(def);
  return zv::GetStringW(app ? &a : nullptr, key ? &k : nullptr, def ? &d : nullptr, buf, n, zv::W(file));
}

DWORD GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR buf, DWORD n, LPCSTR file) {
  std::u16string a = zv::A(app), k = zv::A(key), d = zv::A(def);
  return zv::GetStringA(app ? &a : nullptr, key ? &k : nullptr, def ? &d : nullptr, buf, n, zv::A(file));
}

UINT GetPrivateProfileIntW(LPCWSTR app, LPCWSTR key, INT def, LPCWSTR file) {
  if (!app || !key) return static_cast<UINT>(def);
  std::u16string a = zv::W(app), k = zv::W(key);
  zv::Result r = zv::Query(&a, &k, zv::Profile(zv::W(file)));
  if (!r.found) return static_cast<UINT>(def);
  return zv::ParseProfileInt(r.text, def);
}

UINT GetPrivateProfileIntA(LPCSTR app, LPCSTR key, INT def, LPCSTR file) {
  if (!app || !key) return static_cast<UINT>(def);
  std::u16string a = zv::A(app), k = zv::A(key);
  zv::Result r = zv::Query(&a, &k, zv::Profile(zv::A(file)));
  if (!r.found) return static_cast<UINT>(def);
  return zv::ParseProfileInt(r.text, def);
}

DWORD GetPrivateProfileSectionW(LPCWSTR app, LPWSTR buf, DWORD n, LPCWSTR file) {
  if (!app) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return zv::CopyResult(zv::SectionLines(app, zv::W(file)), true, buf, n);
}

DWORD GetPrivateProfileSectionA(LPCSTR app, LPSTR buf, DWORD n, LPCSTR file) {
  if (!app) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return zv::CopyResult(zv::U16ToMb(zv::SectionLines(zv::A(app), zv::A(file)), CP_ACP), true, buf, n);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buf, DWORD n, LPCWSTR file) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, n, file);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD n, LPCSTR file) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, n, file);
}

BOOL WritePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR str, LPCWSTR file) {
  std::u16string a = zv::W(app), k = zv::W(key), s = zv::W(str);
  return zv::WriteString(app ? &a : nullptr, key ? &k : nullptr, str ? &s : nullptr, zv::W(file));
}

BOOL WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR str, LPCSTR file) {
  std::u16string a = zv::A(app), k = zv::A(key), s = zv::A(str);
  return zv::WriteString(app ? &a : nullptr, key ? &k : nullptr, str ? &s : nullptr, zv::A(file));
}
