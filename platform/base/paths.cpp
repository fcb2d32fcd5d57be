// The root of the simulated machine, Windows-form path mapping and the known
// folders.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/root_scope.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"

namespace fs = std::filesystem;

namespace zv {

namespace {
// Folders the machine makes without a mode of their own: the owner writes,
// everyone reads, whatever the umask.
constexpr mode_t kFolderMode = 0755;
}  // namespace

DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EXDEV: return 17;  // ERROR_NOT_SAME_DEVICE
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANTOPEN;
    case EIO: return 31;  // ERROR_GEN_FAILURE
    default: return 31;
  }
}

namespace {

// The root's path, without looking at the folder. Where ZV_ROOT is an
// absolute path the root follows from its text alone: the last text and its
// root are kept for the process (never destroyed, as destructors of other
// statics map paths at exit).
struct Kept {
  std::mutex lock;
  std::string text;
  fs::path root;
  uint64_t generation = 0;  // counts the roots kept, so each has its own
};
Kept& KeptRoot() {
  static Kept& kept = *new Kept;
  return kept;
}

// *generation: the kept root's (0 for a relative root, which is not kept).
fs::path RootPath(uint64_t* generation = nullptr) {
  fs::path r;
  const char* e = std::getenv("ZV_ROOT");
  Kept& kept = KeptRoot();
  const bool absolute = AbsoluteRootText() != nullptr;
  if (generation) *generation = 0;
  if (absolute) {
    std::lock_guard<std::mutex> g(kept.lock);
    if (!kept.root.empty() && kept.text == e) {
      if (generation) *generation = kept.generation;
      return kept.root;
    }
  }
  if (e && *e) {
    r = fs::path(e);
  } else {
    std::error_code ec;
    r = fs::current_path(ec) / "var";
  }
  std::error_code ec;
  if (r.is_relative()) r = fs::absolute(r, ec);
  r = r.lexically_normal();
  if (!r.empty() && r.filename().empty()) r = r.parent_path();
  if (absolute) {
    std::lock_guard<std::mutex> g(kept.lock);
    kept.text = e;
    kept.root = r;
    if (generation) *generation = ++kept.generation;
  }
  return r;
}

// RootPath's text appended to *out (a mapping builds its path as one piece
// of text): the kept root's text for an absolute ZV_ROOT it was worked out
// for, without a copy of the path's components.
// Returns the root's generation, as RootPath does.
uint64_t AppendRootText(std::string* out) {
  if (const char* e = AbsoluteRootText()) {
    Kept& kept = KeptRoot();
    std::lock_guard<std::mutex> g(kept.lock);
    if (!kept.root.empty() && kept.text == e) {
      *out += kept.root.native();
      return kept.generation;
    }
  }
  uint64_t generation = 0;
  *out += RootPath(&generation).native();
  return generation;
}

// The RootCheckScopes open on this thread, and the generation of the kept
// root the thread found or made within them (0: none yet). Plain values, so
// that nothing of them is destroyed before the statics that map paths at exit.
thread_local int tRootScopes = 0;
thread_local uint64_t tRootLooked = 0;

// The root with that generation was found or made.
void RootThere(uint64_t generation) {
  if (tRootScopes > 0 && generation != 0) tRootLooked = generation;
}

// Makes the root folder when it is not there (looked at once in a call
// chain's scope).
void EnsureRoot(const fs::path& r, uint64_t generation) {
  if (tRootScopes > 0 && generation != 0 && tRootLooked == generation) return;
  struct stat st;
  if (::stat(r.c_str(), &st) == 0 || CreateDirectories(r, kFolderMode)) RootThere(generation);
}

}  // namespace

fs::path Root() {
  uint64_t generation = 0;
  fs::path r = RootPath(&generation);
  EnsureRoot(r, generation);
  return r;
}

std::string RootText() {
  std::string text;
  const uint64_t generation = AppendRootText(&text);
  if (tRootScopes > 0 && generation != 0 && tRootLooked == generation) return text;
  EnsureRoot(fs::path(text), generation);
  return text;
}

namespace {
// The slots of the outermost scope open on this thread: made at the first
// value kept, freed when that scope ends (a plain pointer, as above).
struct ScopeSlots {
  std::unique_ptr<ScopeKept> slot[static_cast<int>(ScopeSlot::kCount)];
};
thread_local ScopeSlots* tScopeSlots = nullptr;
}  // namespace

RootCheckScope::RootCheckScope() {
  if (tRootScopes++ == 0) tRootLooked = 0;
}

RootCheckScope::~RootCheckScope() {
  if (--tRootScopes == 0) {
    tRootLooked = 0;
    // Taken off the thread first: a value's end may map a path itself.
    std::unique_ptr<ScopeSlots> ended(tScopeSlots);
    tScopeSlots = nullptr;
  }
}

std::unique_ptr<ScopeKept>* ScopeKeptSlot(ScopeSlot slot) {
  if (tRootScopes <= 0) return nullptr;
  if (tScopeSlots == nullptr) tScopeSlots = new ScopeSlots;
  return &tScopeSlots->slot[static_cast<int>(slot)];
}

const char* AbsoluteRootText() {
  const char* e = std::getenv("ZV_ROOT");
  return e != nullptr && e[0] == '/' ? e : nullptr;
}

namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Windows drops trailing dots and spaces of a name ("a.txt." is "a.txt").
std::u16string TrimName(std::u16string c) {
  if (c == u"." || c == u"..") return c;
  while (!c.empty() && (c.back() == u'.' || c.back() == u' ')) c.pop_back();
  return c;
}

bool BadNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' || c == u':';
}

// Splits on both separators, dropping empty components.
std::vector<std::u16string> Split(std::u16string_view s) {
  std::vector<std::u16string> out;
  std::u16string cur;
  for (char16_t c : s) {
    if (IsSep(c)) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The same, as views of s (for a mapping, which keeps no component).
std::vector<std::u16string_view> SplitViews(std::u16string_view s) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && !IsSep(s[i])) continue;
    if (i > start) out.push_back(s.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

// TrimName of a view.
std::u16string_view TrimmedName(std::u16string_view c) {
  if (c == u"." || c == u"..") return c;
  while (!c.empty() && (c.back() == u'.' || c.back() == u' ')) c.remove_suffix(1);
  return c;
}

// Finds the entry of dir whose name equals name ignoring case.
bool FindNoCase(const fs::path& dir, const std::string& name, std::string* found) {
  // Closed on every way out, also when memory runs out in the walk.
  struct Close {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Close> d(opendir(dir.c_str()));
  if (!d) return false;
  std::u16string want = ToU16(name);
  while (dirent* e = readdir(d.get())) {
    if (EqualsNoCase(ToU16(e->d_name), want)) {
      *found = e->d_name;
      return true;
    }
  }
  return false;
}

bool Exists(const char* p) {
  struct stat st;
  return ::lstat(p, &st) == 0;
}

// Appends a name to a host path's text, with a separator unless the text
// ends with one (as fs::path's operator/ joins a relative name).
void AppendName(std::string* text, std::string_view name) {
  if (!text->empty() && text->back() != '/') *text += '/';
  *text += name;
}

// The mapped path text: the base (its first baseEnd bytes) and the names
// after it, each missing one looked up again case-insensitively; missing
// says the whole path was just looked at and not found.
fs::path Resolve(std::string text, size_t baseEnd, bool missing) {
  if (text.size() <= baseEnd) return fs::path(std::move(text));
  if (!missing && Exists(text.c_str())) return fs::path(std::move(text));
  fs::path cur = text.substr(0, baseEnd);
  bool walking = true;
  size_t from = baseEnd;
  while (from < text.size()) {
    if (text[from] == '/') ++from;
    size_t to = text.find('/', from);
    if (to == std::string::npos) to = text.size();
    const std::string c = text.substr(from, to - from);
    from = to;
    if (walking && !Exists((cur / c).c_str())) {
      std::string real;
      if (FindNoCase(cur, c, &real)) {
        cur /= real;
        continue;
      }
      walking = false;
    }
    cur /= c;
  }
  return cur;
}

// Applies "." and ".." to comps; false when ".." climbs above the start.
bool Normalise(const std::vector<std::u16string_view>& in, std::vector<std::string>* out) {
  out->reserve(out->size() + in.size());
  for (const auto& raw : in) {
    const std::u16string_view c = TrimmedName(raw);
    if (c.empty() || c == u".") continue;
    if (c == u"..") {
      if (out->empty()) return false;
      out->pop_back();
      continue;
    }
    for (char16_t ch : c)
      if (BadNameChar(ch)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
    out->push_back(ToUtf8(c));
  }
  return true;
}

// The same for the components of s, appended to *text, whose first baseEnd
// bytes are the base the path may not climb above: one piece of text,
// without a string or a view kept for each component.
bool AppendNormalised(std::u16string_view s, std::string* text, size_t baseEnd) {
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && IsSep(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsSep(s[j])) ++j;
    if (j == i) break;
    const std::u16string_view c = TrimmedName(s.substr(i, j - i));
    i = j;
    if (c.empty() || c == u".") continue;
    if (c == u"..") {
      if (text->size() <= baseEnd) return false;
      const size_t slash = text->rfind('/');
      text->resize(slash == std::string::npos || slash < baseEnd ? baseEnd : slash);
      continue;
    }
    bool ascii = true;
    for (char16_t ch : c) {
      if (BadNameChar(ch)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
      ascii = ascii && ch < 0x80;
    }
    if (!ascii) {
      AppendName(text, ToUtf8(c));
      continue;
    }
    if (!text->empty() && text->back() != '/') *text += '/';
    const size_t at = text->size();
    text->resize(at + c.size());
    for (size_t k = 0; k < c.size(); ++k) (*text)[at + k] = static_cast<char>(c[k]);
  }
  return true;
}

fs::path Refuse(DWORD err) {
  SetLastError(err);
  return {};
}

// A folder of the machine, with its mode set whatever the umask.
void MakeFolder(const fs::path& p) {
  if (::mkdir(p.c_str(), kFolderMode) == 0) ::chmod(p.c_str(), kFolderMode);
}

// Whether p lies in folder (both lexically normal, absolute).
bool Below(const fs::path& p, const fs::path& folder) {
  auto rel = p.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

fs::path MapPath(std::u16string_view w) { return MapPath(w, nullptr); }

fs::path MapPath(std::u16string_view w, MappedStatus* seen) {
  if (seen) seen->seen = false;
  if (w.empty()) return Refuse(ERROR_PATH_NOT_FOUND);
  for (char16_t c : w)
    if (c == 0) return Refuse(ERROR_INVALID_NAME);

  // A host path (from Root() or the build tree) stands as it is.
  if (w[0] == u'/' && !(w.size() > 1 && IsSep(w[1]))) {
    std::u16string s(w);
    for (auto& c : s)
      if (c == u'\\') c = u'/';
    fs::path p = fs::path(ToUtf8(s)).lexically_normal();
    return p;
  }

  std::u16string_view rest = w;
  // The mapped path is built as one piece of text: the root's (its first
  // rootEnd bytes), the base folder's (baseEnd) and the names below it.
  std::string text;
  text.reserve(w.size() + 96);  // the root's text and the names, most of them ASCII
  size_t rootEnd = 0, baseEnd = 0;
  uint64_t generation = 0;  // the root's (AppendRootText)
  // Whether the path lies in the root, and on its system drive (whose
  // folder is made when it is not there).
  bool inRoot = false, systemDrive = false;
  // "\\?\" long-path prefix: the rest is an ordinary path.
  if (rest.size() >= 4 && IsSep(rest[0]) && IsSep(rest[1]) && rest[2] == u'?' && IsSep(rest[3])) {
    rest.remove_prefix(4);
    if (rest.size() >= 4 && (rest.substr(0, 4) == u"UNC\\" || rest.substr(0, 4) == u"UNC/")) {
      std::u16string unc = u"\\\\" + std::u16string(rest.substr(4));
      return MapPath(unc, seen);
    }
  }
  std::u16string_view names;  // the components below the base
  if (rest.size() >= 2 && IsSep(rest[0]) && IsSep(rest[1])) {
    // "\\server\share\..."; "\\.\" names devices, which do not exist here.
    const std::u16string_view path = rest.substr(2);
    const std::vector<std::u16string_view> comps = SplitViews(path);
    if (comps.size() < 2) return Refuse(ERROR_BAD_PATHNAME);
    if (comps[0] == u"." || comps[0] == u"?") return Refuse(ERROR_BAD_PATHNAME);
    std::vector<std::string> head;
    if (!Normalise({comps[0], comps[1]}, &head) || head.size() != 2) return Refuse(ERROR_BAD_PATHNAME);
    generation = AppendRootText(&text);
    rootEnd = text.size();
    AppendName(&text, "unc");
    AppendName(&text, ToUtf8(ToLower(ToU16(head[0]))));
    AppendName(&text, head[1]);
    names = path.substr(size_t(comps[1].data() - path.data()) + comps[1].size());
    inRoot = true;
  } else if (rest.size() >= 2 && rest[1] == u':' &&
             ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'a' && rest[0] <= u'z'))) {
    const char drive[2] = {static_cast<char>(rest[0] | 0x20), 0};
    generation = AppendRootText(&text);
    rootEnd = text.size();
    AppendName(&text, drive);
    systemDrive = drive[0] == 'c';  // the system drive always exists
    names = rest.substr(2);
    inRoot = true;
  } else if (IsSep(rest[0])) {
    generation = AppendRootText(&text);
    rootEnd = text.size();
    AppendName(&text, "c");  // root of the current drive
    systemDrive = true;
    names = rest;
    inRoot = true;
  } else {
    std::error_code ec;
    text = fs::current_path(ec).native();
    names = rest;
  }
  baseEnd = text.size();
  // The root and the drive folder, made when they are not there.
  auto ensure = [&] {
    if (inRoot) EnsureRoot(fs::path(text.substr(0, rootEnd)), generation);
    if (systemDrive) MakeFolder(fs::path(text.substr(0, baseEnd)));
  };
  SetLastError(ERROR_SUCCESS);
  if (!AppendNormalised(names, &text, baseEnd)) {
    const DWORD err = GetLastError();
    ensure();
    SetLastError(err == ERROR_SUCCESS ? ERROR_BAD_PATHNAME : err);
    return {};
  }
  // A path that is there already has the root and its drive folder above
  // it: one look at it spares looking at them, and its status is kept for
  // the caller. A path found missing is not looked at again before the walk
  // that looks up its components (making the root or the drive folder made
  // nothing below them).
  bool missing = false;
  if (inRoot && text.size() > baseEnd) {
    struct stat st;
    if (::lstat(text.c_str(), &st) == 0) {
      if (seen) seen->seen = true, seen->st = st;
      RootThere(generation);
      return fs::path(std::move(text));
    }
    missing = true;
  }
  ensure();
  SetLastError(ERROR_SUCCESS);
  return Resolve(std::move(text), baseEnd, missing);
}

fs::path MapPath(std::string_view winPath) { return MapPath(MbToU16(winPath, CP_ACP)); }
fs::path MapPath(std::string_view winPath, MappedStatus* seen) { return MapPath(MbToU16(winPath, CP_ACP), seen); }

bool StatMapped(const fs::path& hostPath, const MappedStatus& seen, struct stat* st) {
  if (seen.seen && !S_ISLNK(seen.st.st_mode)) {
    *st = seen.st;
    return true;
  }
  return ::stat(hostPath.c_str(), st) == 0;
}

fs::path MapPathInRoot(std::u16string_view w) {
  if (w.empty()) return Refuse(ERROR_PATH_NOT_FOUND);
  std::u16string text(w);
  // A rooted path is rooted on the current drive, never on the host.
  if (text[0] == u'/' && !(text.size() > 1 && IsSep(text[1]))) text[0] = u'\\';
  bool drive = text.size() >= 2 && text[1] == u':';
  bool rooted = IsSep(text[0]);
  if (!drive && !rooted) return Refuse(ERROR_BAD_PATHNAME);  // relative to whatever the current folder is
  fs::path p = MapPath(std::u16string_view(text));
  if (p.empty()) return p;
  fs::path root = Root();
  if (!Below(p, root)) return Refuse(ERROR_BAD_PATHNAME);
  // Links inside the root must not lead out of it: the deepest part of the
  // path that exists, with its links followed, still lies in the root.
  std::error_code ec;
  fs::path realRoot = fs::canonical(root, ec);
  if (ec) return Refuse(ERROR_PATH_NOT_FOUND);
  fs::path real = fs::weakly_canonical(p, ec);
  if (ec || !Below(real.lexically_normal(), realRoot)) return Refuse(ERROR_ACCESS_DENIED);
  return p;
}
fs::path MapPathUtf8(std::string_view winPath) { return MapPath(ToU16(winPath)); }

std::u16string ToWindowsPath(const fs::path& hostPath) {
  fs::path root = Root();
  fs::path p = hostPath.lexically_normal();
  fs::path rel = p.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return ToU16(p.string());
  std::vector<std::string> parts;
  for (const auto& c : rel)
    if (!c.empty() && c != ".") parts.push_back(c.string());
  if (parts.empty()) return ToU16(p.string());
  std::u16string out;
  size_t i = 0;
  if (parts[0].size() == 1 && std::isalpha(static_cast<unsigned char>(parts[0][0]))) {
    out = std::u16string(1, static_cast<char16_t>(std::toupper(static_cast<unsigned char>(parts[0][0])))) + u":";
    i = 1;
    if (parts.size() == 1) return out + u"\\";
  } else if (parts[0] == "unc" && parts.size() >= 3) {
    out = u"\\\\" + ToU16(parts[1]) + u"\\" + ToU16(parts[2]);
    i = 3;
  } else {
    return ToU16(p.string());
  }
  for (; i < parts.size(); ++i) out += u"\\" + ToU16(parts[i]);
  return out;
}

bool CreateDirectories(const fs::path& hostPath, int mode) {
  if (hostPath.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // A folder that is there has every folder above it: one look suffices.
  struct stat whole;
  if (::stat(hostPath.c_str(), &whole) == 0 && S_ISDIR(whole.st_mode)) return true;
  fs::path cur;
  for (const auto& c : hostPath.lexically_normal()) {
    cur /= c;
    if (c.empty() || c == "/") continue;
    struct stat st;
    if (::stat(cur.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
      }
      continue;
    }
    const mode_t m = mode < 0 ? kFolderMode : static_cast<mode_t>(mode);
    if (::mkdir(cur.c_str(), m) != 0) {
      if (errno == EEXIST) continue;
      SetLastError(Win32ErrorFromErrno(errno));
      return false;
    }
    ::chmod(cur.c_str(), m);  // whatever the umask
  }
  return true;
}

std::u16string SpoolerDriverDirectory() { return u"C:\\Windows\\System32\\spool\\drivers\\x64"; }

namespace {

// The low-integrity application-data folder has no CSIDL; it is reached only
// through SHGetKnownFolderPath. This value stands for it inside this file.
constexpr int kLocalAppDataLow = 0xF0;

// The account's name, looked up once per process for each effective user
// (the password database is read again only when the process changes user).
std::u16string UserName() {
  if (const char* e = std::getenv("ZV_USER_NAME"); e && *e) return ToU16(e);
  static std::mutex mutex;
  static bool known = false;
  static uid_t knownUid = 0;
  static std::u16string* knownName = new std::u16string;  // used until the process ends
  const uid_t uid = geteuid();
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (known && knownUid == uid) return *knownName;
  }
  struct passwd pw;
  struct passwd* res = nullptr;
  char buf[4096];
  std::u16string name = u"user";
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name && *res->pw_name)
    name = ToU16(res->pw_name);
  std::lock_guard<std::mutex> hold(mutex);
  known = true, knownUid = uid, *knownName = name;
  return name;
}

// The Windows path of a known folder and whether it holds one user's data
// (the account's name is looked up for those only).
bool KnownFolder(int csidl, std::u16string* path, bool* perUser) {
  auto home = [](const char16_t* below) { return u"C:\\Users\\" + UserName() + below; };
  *perUser = false;
  switch (csidl & 0xFF) {
    case CSIDL_COMMON_APPDATA: *path = u"C:\\ProgramData"; return true;
    case CSIDL_LOCAL_APPDATA: *path = home(u"\\AppData\\Local"); *perUser = true; return true;
    case CSIDL_APPDATA: *path = home(u"\\AppData\\Roaming"); *perUser = true; return true;
    case kLocalAppDataLow: *path = home(u"\\AppData\\LocalLow"); *perUser = true; return true;
    case CSIDL_PERSONAL: *path = home(u"\\Documents"); *perUser = true; return true;
    case CSIDL_COMMON_DOCUMENTS: *path = u"C:\\Users\\Public\\Documents"; return true;
    case CSIDL_WINDOWS: *path = u"C:\\Windows"; return true;
    case CSIDL_SYSTEM: *path = u"C:\\Windows\\System32"; return true;
    case CSIDL_PROGRAM_FILES: *path = u"C:\\Program Files"; return true;
    default: return false;
  }
}

// The known folders found or made within the outermost scope open on this
// thread, each with the root text it was found under: a call chain looks at
// each of them once (the store and the trace switch ask for the common
// application data folder some thirty times a PrintTicket query).
struct FoundFolders : ScopeKept {
  std::vector<std::pair<std::string, std::u16string>> found;
};


bool FoundInScope(const std::u16string& win) {
  std::unique_ptr<ScopeKept>* slot = ScopeKeptSlot(ScopeSlot::kKnownFolders);
  if (slot == nullptr || *slot == nullptr) return false;
  const char* root = AbsoluteRootText();
  if (root == nullptr) return false;
  for (const auto& [text, folder] : static_cast<FoundFolders&>(**slot).found)
    if (folder == win && text == root) return true;
  return false;
}

void KeepFound(const std::u16string& win) {
  std::unique_ptr<ScopeKept>* slot = ScopeKeptSlot(ScopeSlot::kKnownFolders);
  const char* root = AbsoluteRootText();
  if (slot == nullptr || root == nullptr) return;
  if (*slot == nullptr) *slot = std::make_unique<FoundFolders>();
  auto& found = static_cast<FoundFolders&>(**slot).found;
  if (found.size() < 16) found.emplace_back(root, win);
}

bool EnsureFolderOnce(const std::u16string& win, bool perUser);

// Creates a known folder; below C:\Users\<user> every folder is owner-only.
// Within a call chain's scope a folder found or made stands for the chain's
// later asks, as its root does; outside one every ask looks.
bool EnsureFolder(const std::u16string& win, bool perUser) {
  if (FoundInScope(win)) {
    SetLastError(ERROR_SUCCESS);  // as the mapping of a folder found leaves it
    return true;
  }
  if (!EnsureFolderOnce(win, perUser)) return false;
  KeepFound(win);
  return true;
}

bool EnsureFolderOnce(const std::u16string& win, bool perUser) {
  MappedStatus seen;
  fs::path host = MapPath(win, &seen);
  if (host.empty()) return false;
  // A folder the mapping found there has its parents (the look
  // CreateDirectories would start with).
  struct stat st;
  if (seen.seen && StatMapped(host, seen, &st) && S_ISDIR(st.st_mode)) return true;
  if (!perUser) return CreateDirectories(host, -1);
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;  // and so its parents
  fs::path home = MapPath(u"C:\\Users\\" + UserName());
  if (!CreateDirectories(home.parent_path(), -1)) return false;
  return CreateDirectories(host, 0700) || Exists(host.c_str());
}

// Copies text to a caller's buffer of size chars with the Windows length rules
// of GetTempPath & co: length without terminator, or size needed with it.
template <class C>
DWORD CopyOut(const std::basic_string<C>& s, C* buf, DWORD size) {
  if (s.size() + 1 > size || !buf) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buf, s.data(), s.size() * sizeof(C));
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

}  // namespace
}  // namespace zv

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR pszPath, int csidl, BOOL) {
  std::u16string path;
  bool perUser;
  if (!pszPath || !zv::KnownFolder(csidl, &path, &perUser)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The folders exist on every installed machine: they are made on first use.
  if (!zv::EnsureFolder(path, perUser)) return FALSE;
  zv::StrCopy(pszPath, MAX_PATH, path);
  return TRUE;
}

BOOL SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate) {
  WCHAR w[MAX_PATH];
  if (!pszPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!SHGetSpecialFolderPathW(hwnd, w, csidl, fCreate)) return FALSE;
  zv::StrCopy(pszPath, MAX_PATH, zv::U16ToMb(w));
  return TRUE;
}

HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
  std::u16string path;
  bool perUser;
  if (!pszPath || !zv::KnownFolder(csidl, &path, &perUser)) return E_INVALIDARG;
  if (!SHGetSpecialFolderPathW(hwnd, pszPath, csidl, TRUE)) return HRESULT_FROM_WIN32(GetLastError());
  return S_OK;
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD, HANDLE, LPWSTR* ppszPath) {
  if (!ppszPath) return E_INVALIDARG;
  *ppszPath = nullptr;
  int code;
  if (rfid == FOLDERID_LocalAppDataLow)
    code = zv::kLocalAppDataLow;
  else if (rfid == FOLDERID_LocalAppData)
    code = CSIDL_LOCAL_APPDATA;
  else if (rfid == FOLDERID_RoamingAppData)
    code = CSIDL_APPDATA;
  else if (rfid == FOLDERID_ProgramData)
    code = CSIDL_COMMON_APPDATA;
  else
    return E_INVALIDARG;
  WCHAR w[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, w, code, TRUE)) return HRESULT_FROM_WIN32(GetLastError());
  size_t n = std::char_traits<char16_t>::length(w);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, w, (n + 1) * sizeof(WCHAR));
  *ppszPath = out;
  return S_OK;
}

HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath) {
  WCHAR w[MAX_PATH];
  if (!pszPath) return E_INVALIDARG;
  HRESULT hr = SHGetFolderPathW(hwnd, csidl, hToken, dwFlags, w);
  if (FAILED(hr)) return hr;
  zv::StrCopy(pszPath, MAX_PATH, zv::U16ToMb(w));
  return S_OK;
}

namespace {
std::u16string TempPath() {
  std::u16string t = u"C:\\Users\\" + zv::UserName() + u"\\AppData\\Local\\Temp";
  zv::EnsureFolder(t, true);
  return t + u"\\";
}
std::u16string FolderOf(int csidl) {
  std::u16string p;
  bool perUser;
  zv::KnownFolder(csidl, &p, &perUser);
  zv::EnsureFolder(p, perUser);
  return p;
}
}  // namespace

DWORD GetTempPathW(DWORD n, LPWSTR buf) { return zv::CopyOut(TempPath(), buf, n); }
DWORD GetTempPathA(DWORD n, LPSTR buf) { return zv::CopyOut(zv::U16ToMb(TempPath()), buf, n); }
UINT GetWindowsDirectoryW(LPWSTR buf, UINT n) { return zv::CopyOut(FolderOf(CSIDL_WINDOWS), buf, n); }
UINT GetWindowsDirectoryA(LPSTR buf, UINT n) { return zv::CopyOut(zv::U16ToMb(FolderOf(CSIDL_WINDOWS)), buf, n); }
UINT GetSystemDirectoryW(LPWSTR buf, UINT n) { return zv::CopyOut(FolderOf(CSIDL_SYSTEM), buf, n); }
UINT GetSystemDirectoryA(LPSTR buf, UINT n) { return zv::CopyOut(zv::U16ToMb(FolderOf(CSIDL_SYSTEM)), buf, n); }

namespace {
// Lexical full path in Windows form; ".." stops at the root of the drive or share.
std::u16string FullPath(std::u16string_view in) {
  std::u16string prefix;
  std::u16string_view rest = in;
  bool host = false;
  if (in.size() >= 2 && zv::IsSep(in[0]) && zv::IsSep(in[1])) {
    auto parts = zv::Split(in.substr(2));
    prefix = u"\\\\";
    if (!parts.empty()) prefix += parts[0];
    if (parts.size() > 1) prefix += u"\\" + parts[1];
    std::u16string tail;
    for (size_t i = 2; i < parts.size(); ++i) tail += u"\\" + parts[i];
    std::u16string t = tail;
    return FullPath(u"C:" + t).replace(0, 2, prefix);
  }
  if (in.size() >= 2 && in[1] == u':') {
    prefix = std::u16string(1, static_cast<char16_t>(ToUpperW(in[0]))) + u":";
    rest = in.substr(2);
  } else if (!in.empty() && in[0] == u'/') {
    host = true;
  } else if (!in.empty() && in[0] == u'\\') {
    prefix = u"C:";
  } else {
    std::error_code ec;
    std::u16string cwd = zv::ToWindowsPath(fs::current_path(ec));
    return FullPath(cwd + u"\\" + std::u16string(in));
  }
  std::vector<std::u16string> out;
  for (auto& c : zv::Split(rest)) {
    std::u16string t = zv::TrimName(c);
    if (t.empty() || t == u".") continue;
    if (t == u"..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(t);
  }
  char16_t sep = host ? u'/' : u'\\';
  std::u16string r = prefix;
  for (auto& c : out) r += std::u16string(1, sep) + c;
  if (out.empty()) r += sep;
  else if (!in.empty() && zv::IsSep(in.back())) r += sep;
  return r;
}
}  // namespace

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD n, LPWSTR buf, LPWSTR* filePart) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::u16string full = FullPath(lpFileName);
  DWORD r = zv::CopyOut(full, buf, n);
  if (filePart && buf && r < n) {
    size_t cut = full.find_last_of(u"\\/");
    *filePart = (cut == std::u16string::npos || cut + 1 == full.size()) ? nullptr : buf + cut + 1;
  }
  return r;
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD n, LPSTR buf, LPSTR* filePart) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full = zv::U16ToMb(FullPath(zv::MbToU16(lpFileName)));
  DWORD r = zv::CopyOut(full, buf, n);
  if (filePart && buf && r < n) {
    size_t cut = full.find_last_of("\\/");
    *filePart = (cut == std::string::npos || cut + 1 == full.size()) ? nullptr : buf + cut + 1;
  }
  return r;
}

namespace {
// "<dir>\<prefix><hex>.tmp"; creates the file when unique is 0.
UINT TempFileName(const std::u16string& dir, const std::u16string& prefix, UINT unique, std::u16string* out) {
  fs::path hostDir = zv::MapPath(dir);
  struct stat st;
  if (hostDir.empty() || ::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::u16string base = dir;
  if (!base.empty() && !zv::IsSep(base.back())) base += u"\\";
  base += prefix.substr(0, 3);
  if (base.size() + 8 >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  auto nameFor = [&](UINT n) { return base + zv::FormatW(u"%X.tmp", n & 0xFFFF); };
  if (unique != 0) {
    *out = nameFor(unique);
    return unique;
  }
  UINT start = static_cast<UINT>(::getpid() * 2654435761u) ^ static_cast<UINT>(::time(nullptr));
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::u16string name = nameFor(n);
    fs::path host = zv::MapPath(name);
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // a temporary file is its owner's only
      ::close(fd);
      *out = name;
      return n;
    }
    if (errno != EEXIST) {
      SetLastError(zv::Win32ErrorFromErrno(errno));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
}  // namespace

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  UINT r = TempFileName(path, prefix ? prefix : u"", unique, &name);
  if (r) zv::StrCopy(out, MAX_PATH, name);
  return r;
}

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  UINT r = TempFileName(zv::MbToU16(path), prefix ? zv::MbToU16(prefix) : u"", unique, &name);
  if (r) zv::StrCopy(out, MAX_PATH, zv::U16ToMb(name));
  return r;
}

namespace {
UINT DriveType(std::u16string_view root) {
  if (root.empty()) return DRIVE_FIXED;  // the current drive, C:
  std::u16string r(root);
  if (r.size() == 2 && r[1] == u':') r += u"\\";
  bool drive = r.size() == 3 && r[1] == u':' && zv::IsSep(r[2]);
  bool unc = r.size() > 2 && zv::IsSep(r[0]) && zv::IsSep(r[1]) && zv::Split(r.substr(2)).size() == 2 &&
             zv::IsSep(r.back());
  if (!drive && !unc) return DRIVE_NO_ROOT_DIR;
  fs::path host = zv::MapPath(r);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DRIVE_NO_ROOT_DIR;
  return drive ? DRIVE_FIXED : DRIVE_REMOTE;
}
}  // namespace

UINT GetDriveTypeW(LPCWSTR root) { return DriveType(root ? std::u16string_view(root) : std::u16string_view()); }
UINT GetDriveTypeA(LPCSTR root) { return root ? DriveType(zv::MbToU16(root)) : DriveType({}); }
