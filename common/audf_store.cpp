// The settings store file, its lock and the two interfaces (narrow and wide)
// over the shared engine of audf_engine.cpp.
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/audf.h"
#include "common/audf_engine.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/root_scope.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"

using zv::audf::StoreHandle;

namespace {

constexpr DWORD kReadWriteMask = 0x2001F;
constexpr int kAttempts = 10;
constexpr DWORD kAttemptPauseMs = 10;
constexpr int kFolderMode = 0775;
constexpr int kFileMode = 0664;

// ---- Live handles ---------------------------------------------------------------
// Handles are checked against the set of live ones, so that a stale or
// foreign handle (a second close, a registry handle) gives 13 instead of
// touching freed memory.
std::mutex g_liveLock;
struct KeptMutex;
struct KeptLocation;
KeptMutex& KeptLock();
KeptLocation& Kept();
std::unordered_set<StoreHandle*> MakeLive() {
  // The kept lock and location are made first, so that they go after the
  // set: whatever closes a handle while the set is there finds them too.
  KeptLock();
  Kept();
  return {};
}
std::unordered_set<StoreHandle*>& Live() {
  static std::unordered_set<StoreHandle*> live = MakeLive();
  return live;
}

// The store mutex's name in UTF-16, as the lock layer takes it (the narrow
// name's conversion through the code page was 1 % of a settings reader's run).
constexpr char16_t kMutexNameWide[] = u"Global\\ZVMUTEX_ZVAUDFSR0105_ZVAUDL01";
static_assert(sizeof kMutexNameWide / sizeof kMutexNameWide[0] == sizeof zv::audf::kMutexName);

bool IsPredefinedKey(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  return v >= 0x80000000u && v <= 0x80000006u;
}

StoreHandle* Lookup(HKEY key) {
  if (key == nullptr || IsPredefinedKey(key)) return nullptr;
  auto* h = reinterpret_cast<StoreHandle*>(key);
  std::lock_guard<std::mutex> g(g_liveLock);
  return Live().count(h) ? h : nullptr;
}

bool Register(StoreHandle* h) {
  try {
    std::lock_guard<std::mutex> g(g_liveLock);
    Live().insert(h);
    return true;
  } catch (...) {
    return false;
  }
}

StoreHandle* Unregister(HKEY key) {
  if (key == nullptr || IsPredefinedKey(key)) return nullptr;
  auto* h = reinterpret_cast<StoreHandle*>(key);
  std::lock_guard<std::mutex> g(g_liveLock);
  return Live().erase(h) ? h : nullptr;
}

// ---- The store mutex ------------------------------------------------------------
// The handle of the store mutex, kept for the process by the ZV_ROOT text it
// was made under (the lock's file lies in the root), so that an open only
// waits for it: making it opened and locked the lock layer's files again at
// every open (a third of an open's work). uses counts the opens between
// their wait and their release. A handle of an earlier root still in use is
// closed by its last release. A child process (a fork) never uses a handle
// of its parent's, whose lock file it would share and so not exclude: it
// closes the parent's handle when no open of the parent was under way at the
// fork (else it leaves it as it is, as it leaves the handles of the opens
// themselves) and makes its own. The lock layer's folder ($ZV_ROOT/run/locks)
// is looked at once an open: when it went away or was made again since (the
// root removed), the kept handle's lock file is no longer the one others
// lock, and a new handle is made. A relative root keeps nothing: each open
// makes and closes its handle, as before.
struct KeptMutex {
  std::mutex lock;
  std::string rootText;
  pid_t pid = 0;
  HANDLE handle = nullptr;
  int uses = 0;
  std::string lockFolder;  // the lock layer's folder and its identity when the handle was made
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  std::vector<std::pair<HANDLE, int>> earlier;  // handles of earlier roots, still in use
  // Closed when the program ends or the module holding the store is
  // unloaded (a spooler loads and frees the module for each job); a handle
  // an open still holds is left to it.
  ~KeptMutex() {
    if (handle && uses == 0) CloseHandle(handle);
  }
};
KeptMutex& KeptLock() {
  static KeptMutex kept;  // destroyed after the live handles' set (MakeLive)
  return kept;
}

HANDLE StoreMutex(SECURITY_ATTRIBUTES* sa) {
  const char* root = zv::AbsoluteRootText();
  if (!root) return CreateMutexW(sa, FALSE, kMutexNameWide);
  KeptMutex& k = KeptLock();
  std::lock_guard<std::mutex> g(k.lock);
  const pid_t pid = ::getpid();
  if (k.handle && k.pid != pid) {
    if (k.uses == 0) CloseHandle(k.handle);
    k.handle = nullptr;
    k.uses = 0;
    k.earlier.clear();  // the parent's: left as they are
  }
  if (k.handle && k.rootText == root) {
    struct stat st;
    if (::stat(k.lockFolder.c_str(), &st) == 0 && st.st_dev == k.folderDevice && st.st_ino == k.folderInode) {
      ++k.uses;
      return k.handle;
    }
  }
  // The handle of another root or lock folder goes first: while it is open
  // the lock layer would hand out its object again.
  if (k.handle) {
    if (k.uses == 0)
      CloseHandle(k.handle);
    else
      k.earlier.emplace_back(k.handle, k.uses);
    k.handle = nullptr;
  }
  HANDLE h = CreateMutexW(sa, FALSE, kMutexNameWide);
  if (!h) return nullptr;
  k.rootText = root;
  k.pid = pid;
  k.handle = h;
  k.uses = 1;
  k.lockFolder = zv::MutexLockFolder();
  struct stat st;
  if (::stat(k.lockFolder.c_str(), &st) == 0) {
    k.folderDevice = st.st_dev;
    k.folderInode = st.st_ino;
  } else {
    k.lockFolder.clear();  // looked at again by the next open, which makes a new handle
  }
  return h;
}

// Done with a handle of StoreMutex (the mutex itself released or never owned).
void DoneWithStoreMutex(HANDLE mutex) {
  KeptMutex& k = KeptLock();
  {
    std::lock_guard<std::mutex> g(k.lock);
    if (k.pid == ::getpid()) {
      if (mutex == k.handle) {
        --k.uses;
        return;
      }
      for (auto it = k.earlier.begin(); it != k.earlier.end(); ++it) {
        if (it->first != mutex) continue;
        if (--it->second == 0) {
          k.earlier.erase(it);
          break;
        }
        return;
      }
    }
  }
  CloseHandle(mutex);
}

void ReleaseStoreMutex(HANDLE mutex) {
  if (!mutex) return;
  ReleaseMutex(mutex);
  DoneWithStoreMutex(mutex);
}

void FreeHandle(StoreHandle* h) {
  ReleaseStoreMutex(h->mutex);
  delete h;
}

// ---- Paths ----------------------------------------------------------------------
// The store file's Windows-form path in a MAX_PATH buffer. With makeFolders
// the folders "ZAVRO" and "PRINTER" are made as the store wants them.
// 0, 267 (no common application data folder) or 13.
DWORD StorePath(std::string* out, bool makeFolders, const ZvAudfSecurity* sd) {
  char buf[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, buf, CSIDL_COMMON_APPDATA, TRUE)) return ERROR_DIRECTORY;
  std::string base(buf);
  std::string path = base + zv::audf::kStoreTail;
  if (path.size() >= MAX_PATH) return ERROR_INVALID_DATA;
  if (makeFolders) {
    // Both folders get the store's modes: a "ZAVRO" writable by everyone
    // would let anyone move the store's folder away.
    std::string zavro = base + "\\ZAVRO";
    SECURITY_ATTRIBUTES folder = sd->folder;
    if (!CreateDirectoryA(zavro.c_str(), &folder) && GetLastError() != ERROR_ALREADY_EXISTS)
      return ERROR_INVALID_DATA;
    std::string printer = zavro + "\\PRINTER";
    if (CreateDirectoryA(printer.c_str(), &folder)) {
      SetFileAttributesA(printer.c_str(), FILE_ATTRIBUTE_HIDDEN);
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return ERROR_INVALID_DATA;
    }
  }
  *out = std::move(path);
  return 0;
}

// Where the store file lies, kept for the process by the ZV_ROOT text it was
// worked out under (as the path layer keeps its root) and dropped when that
// text changes: the Windows-form path, its host path, and whether this
// process made or found the store's folders under that root. A relative root
// is worked out again at every call and nothing of it is kept. What can
// change behind the kept values is found out where it shows: a folder removed
// since is seen by the open that fails to find or make the file there
// (Forget, and the folders are made again), and a write-back into a folder
// removed since its open fails and reports 1013, as before.
struct Location {
  std::string win;
  std::filesystem::path host;
  std::u16string hostText;  // the host path for the file calls
};
struct KeptLocation {
  std::mutex lock;
  std::string rootText;
  Location where;
  bool foldersMade = false;
};
KeptLocation& Kept() {
  static KeptLocation kept;  // destroyed after the live handles' set (MakeLive)
  return kept;
}

void ForgetLocation() {
  KeptLocation& k = Kept();
  std::lock_guard<std::mutex> g(k.lock);
  k.rootText.clear();
  k.foldersMade = false;
}

// The store file's location; with makeFolders its folders are made (once
// per root text while they stay). 0, 267 or 13, as StorePath.
DWORD StoreLocation(Location* out, bool makeFolders, const ZvAudfSecurity* sd) {
  const char* root = zv::AbsoluteRootText();
  KeptLocation& k = Kept();
  if (root) {
    std::lock_guard<std::mutex> g(k.lock);
    if (!k.rootText.empty() && k.rootText == root && (k.foldersMade || !makeFolders)) {
      *out = k.where;
      return 0;
    }
  }
  Location where;
  DWORD rc = StorePath(&where.win, makeFolders, sd);
  if (rc != 0) return rc;
  where.host = zv::MapPath(std::string_view(where.win));
  if (where.host.empty()) return ERROR_INVALID_DATA;
  where.hostText = zv::ToU16(where.host.string());
  if (root) {
    std::lock_guard<std::mutex> g(k.lock);
    const bool sameRoot = k.rootText == root;
    k.foldersMade = makeFolders || (sameRoot && k.foldersMade);
    k.rootText = root;
    k.where = where;
  }
  *out = std::move(where);
  return 0;
}

// Writes bytes over a file of the store's folder: a temporary file in the
// same folder, flushed, then renamed over the old one, so that a crash or a
// full disk leaves the old file whole. Up to 10 attempts, 10 ms apart.
// Writers of the store hold the store mutex while they write, so a temporary
// file of the same target found then was left by a writer that is gone (a
// killed process): it is removed first.
void RemoveDeadWritersTemporaries(const std::filesystem::path& host) {
  const std::string prefix = "." + host.filename().string() + ".";
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(host.parent_path(), ec)) {
    std::string n = e.path().filename().string();
    if (n.size() > prefix.size() + 4 && n.compare(0, prefix.size(), prefix) == 0 &&
        n.compare(n.size() - 4, 4, ".tmp") == 0 && e.is_regular_file(ec))
      std::filesystem::remove(e.path(), ec);
  }
}

std::atomic<uint64_t> g_writeBacks{0};

bool ReplaceStoreFile(const std::filesystem::path& host, const std::vector<uint8_t>& bytes) {
  if (host.empty()) return false;
  RemoveDeadWritersTemporaries(host);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (zv::ReplaceFileAtomic(host, std::span<const uint8_t>(bytes.data(), bytes.size()), kFileMode)) {
      ++g_writeBacks;
      return true;
    }
    Sleep(kAttemptPauseMs);
  }
  return false;
}

// ---- Opening the store file --------------------------------------------------------
struct StoreFile {
  HANDLE file = nullptr;
  HANDLE mutex = nullptr;
  DWORD size = 0;
  Location where;
};

bool MapAccess(DWORD access, DWORD* desired, DWORD* disposition) {
  DWORD bits = access & kReadWriteMask;
  if (access == KEY_ALL_ACCESS || bits == KEY_WRITE || bits == kReadWriteMask) {
    *desired = GENERIC_READ | GENERIC_WRITE;
    *disposition = OPEN_ALWAYS;
    return true;
  }
  if (bits == KEY_READ) {
    *desired = GENERIC_READ;
    *disposition = OPEN_EXISTING;
    return true;
  }
  return false;
}

// The mutex wait of each thread that set its own (ScopedMutexWait), by
// thread: a locked map rather than a thread-local, so that the modules this
// store is linked into (loaded and unloaded again and again) carry no
// thread-local storage of their own, which the leak checker of the sanitizer
// build misreads once such a module is unloaded.
struct MutexWaits {
  std::mutex lock;
  std::unordered_map<std::thread::id, DWORD> byThread;
};
MutexWaits& Waits() {
  static MutexWaits w;
  return w;
}
DWORD ThreadMutexWait() {
  MutexWaits& w = Waits();
  std::lock_guard<std::mutex> g(w.lock);
  auto it = w.byThread.find(std::this_thread::get_id());
  return it == w.byThread.end() ? ::zv::audf::kMutexWaitMs : it->second;
}
void SetThreadMutexWait(DWORD ms) {
  MutexWaits& w = Waits();
  std::lock_guard<std::mutex> g(w.lock);
  if (ms == ::zv::audf::kMutexWaitMs)
    w.byThread.erase(std::this_thread::get_id());
  else
    w.byThread[std::this_thread::get_id()] = ms;
}

// Takes the store mutex and opens the file; on success the mutex stays owned.
bool ZVAUDFOpenStoreFile(DWORD access, StoreFile* out) {
  DWORD desired = 0, disposition = 0;
  if (!MapAccess(access, &desired, &disposition)) return false;
  ZvAudfSecurity sd;
  if (!ZVAUDFInitEveryoneSD(&sd)) return false;
  // A store file found by a reading open: its folders are there, so they are
  // not made again below.
  Location found;
  bool haveFound = false;
  if (disposition == OPEN_EXISTING) {
    // Reading a store that is not there fails at once: no lock, no retries.
    Location where;
    if (StoreLocation(&where, false, &sd) == 0) {
      if (GetFileAttributesW(where.hostText.c_str()) != INVALID_FILE_ATTRIBUTES) {
        found = std::move(where);
        haveFound = true;
      } else {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
          // The store's folders are made all the same, as every open makes
          // them (others keep their files there): looked at again, as they
          // may be what went away.
          ForgetLocation();
          StoreLocation(&where, true, &sd);
          ZVAUDFFreeEveryoneSD(&sd);
          return false;
        }
      }
    }
  }
  HANDLE mutex = StoreMutex(&sd.file);
  if (!mutex) {
    ZVAUDFFreeEveryoneSD(&sd);
    return false;
  }
  DWORD wait = WaitForSingleObject(mutex, ThreadMutexWait());
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    DoneWithStoreMutex(mutex);
    ZVAUDFFreeEveryoneSD(&sd);
    return false;
  }
  Location path = std::move(found);
  if (!haveFound && StoreLocation(&path, true, &sd) != 0) {
    ReleaseStoreMutex(mutex);
    ZVAUDFFreeEveryoneSD(&sd);
    return false;
  }
  bool foldersAgain = !haveFound;  // whether a missing folder may be made again
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    SECURITY_ATTRIBUTES fileSa = sd.file;
    HANDLE file = CreateFileW(path.hostText.c_str(), desired, FILE_SHARE_READ, &fileSa, disposition,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE && file != nullptr) {
      bool existed = disposition == OPEN_EXISTING || GetLastError() == ERROR_ALREADY_EXISTS;
      DWORD size = 0;
      if (existed) {
        DWORD high = 0;
        size = GetFileSize(file, &high);
        if (size == INVALID_FILE_SIZE || high != 0) {
          // Not a store that fits the 32-bit sizes of the format.
          CloseHandle(file);
          break;
        }
      }
      if (access == KEY_READ && size == 0) {
        CloseHandle(file);
        break;
      }
      out->file = file;
      out->mutex = mutex;
      out->size = size;
      out->where = std::move(path);
      ZVAUDFFreeEveryoneSD(&sd);
      return true;
    }
    // Only what can change is tried again: a sharing conflict with another
    // open. A missing file (a read-only open) or a refusal stays as it is.
    DWORD e = GetLastError();
    if (e == ERROR_PATH_NOT_FOUND && foldersAgain) {
      // The folders this process made or found under the root went away
      // since: made again, once, as the first open under the root makes them.
      foldersAgain = false;
      ForgetLocation();
      if (StoreLocation(&path, true, &sd) != 0) break;
      continue;
    }
    if (e != ERROR_SHARING_VIOLATION && e != ERROR_LOCK_VIOLATION) break;
    Sleep(kAttemptPauseMs);
  }
  ReleaseStoreMutex(mutex);
  ZVAUDFFreeEveryoneSD(&sd);
  return false;
}

// ---- Open, shared by both interfaces ----------------------------------------------
DWORD OpenStore(const WCHAR* path, size_t pathLength, DWORD access, bool create, HKEY* result,
                DWORD* disposition) {
  StoreFile sf;
  if (!ZVAUDFOpenStoreFile(access, &sf)) return ERROR_INVALID_DATA;
  auto* h = new (std::nothrow) StoreHandle;
  if (!h) {
    CloseHandle(sf.file);
    ReleaseStoreMutex(sf.mutex);
    return ERROR_INVALID_DATA;
  }
  h->mutex = sf.mutex;
  if (path == nullptr) h->flags |= zv::audf::kFlagRoot;
  try {
    zv::audf::ReserveImage(h->image, sf.size);
    h->image.resize(sf.size);
  } catch (const std::bad_alloc&) {
    CloseHandle(sf.file);
    FreeHandle(h);
    return ERROR_INVALID_DATA;
  }
  bool readOk = true;
  if (sf.size > 0) {
    DWORD got = 0;
    readOk = ReadFile(sf.file, h->image.data(), sf.size, &got, nullptr) && got == sf.size;
  }
  CloseHandle(sf.file);
  if (!readOk) {
    FreeHandle(h);
    return ERROR_INVALID_DATA;
  }
  if (!zv::audf::ZVAUDFCheckImage(h->image.data(), h->image.size())) {
    if (create) {
      // The creating open starts afresh; the damaged file is kept aside first,
      // so that no setting is lost without a trace.
      if (!ReplaceStoreFile(sf.where.host.string() + zv::audf::kDamagedSuffix, h->image)) {
        FreeHandle(h);
        return ERROR_INVALID_DATA;
      }
      h->image.clear();
    } else {
      h->image.clear();
      h->flags |= zv::audf::kFlagDamaged;
      if (!Register(h)) {
        FreeHandle(h);
        return ERROR_INVALID_DATA;
      }
      *result = reinterpret_cast<HKEY>(h);
      return 0;
    }
  }
  DWORD rc = zv::audf::ZVAUDFFindKey(*h, path, pathLength, create, disposition);
  if (rc != 0) {
    FreeHandle(h);
    return rc;
  }
  if (!Register(h)) {
    FreeHandle(h);
    return ERROR_INVALID_DATA;
  }
  *result = reinterpret_cast<HKEY>(h);
  return 0;
}

// Converts ANSI text whole (without its terminator) to UTF-16.
bool ZVAUDFToWide(LPCSTR text, std::u16string* out) {
  try {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return false;
    std::u16string w(static_cast<size_t>(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), n) != n) return false;
    w.resize(static_cast<size_t>(n - 1));
    *out = std::move(w);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Checks common to the value operations: the live, undamaged handle or null.
StoreHandle* ValueHandle(HKEY key) {
  StoreHandle* h = Lookup(key);
  if (!h || (h->flags & zv::audf::kFlagDamaged)) return nullptr;
  return h;
}

// The stored record's fields.
uint32_t RecordType(const StoreHandle& h, size_t off) { return zv::le::get32(h.image.data(), off + 4); }
uint32_t RecordNameBytes(const StoreHandle& h, size_t off) { return zv::le::get32(h.image.data(), off + 8); }
uint32_t RecordDataBytes(const StoreHandle& h, size_t off) { return zv::le::get32(h.image.data(), off + 12); }
const uint8_t* RecordData(const StoreHandle& h, size_t off) {
  return h.image.data() + off + zv::audf::kValueHeader + RecordNameBytes(h, off);
}

// The UTF-16 units of a stored string value (data bytes / 2 of them).
std::u16string StoredUnits(const StoreHandle& h, size_t off) {
  size_t units = RecordDataBytes(h, off) / 2;
  std::u16string s(units, u'\0');
  const uint8_t* d = RecordData(h, off);
  for (size_t i = 0; i < units; ++i) s[i] = static_cast<WCHAR>(zv::le::get16(d, 2 * i));
  return s;
}

}  // namespace

// ---- Security descriptor -------------------------------------------------------------
BOOL ZVAUDFInitEveryoneSD(ZvAudfSecurity* sd) {
  if (!sd) return FALSE;
  sd->folderMode = zv::FileModeDescriptor{};
  sd->folderMode.mode = kFolderMode;
  sd->fileMode = zv::FileModeDescriptor{};
  sd->fileMode.mode = kFileMode;
  sd->folder = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &sd->folderMode, FALSE};
  sd->file = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &sd->fileMode, FALSE};
  return TRUE;
}

void ZVAUDFFreeEveryoneSD(ZvAudfSecurity* sd) {
  if (!sd) return;
  sd->folder.lpSecurityDescriptor = nullptr;
  sd->file.lpSecurityDescriptor = nullptr;
}

// ---- Narrow interface -------------------------------------------------------------------
DWORD ZVAUDFOpenKeyEx(HKEY /*root*/, LPCSTR keyPath, DWORD access, HKEY* result) {
  if (!result) return ERROR_INVALID_DATA;
  *result = nullptr;
  if (!keyPath) return OpenStore(nullptr, 0, access, false, result, nullptr);
  std::u16string wide;
  if (!ZVAUDFToWide(keyPath, &wide)) return ERROR_INVALID_DATA;
  return OpenStore(wide.c_str(), wide.size(), access, false, result, nullptr);
}

DWORD ZVAUDFCreateKeyEx(HKEY /*root*/, LPCSTR keyPath, DWORD access, HKEY* result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_DATA;
  *result = nullptr;
  if (!keyPath) return ERROR_INVALID_DATA;
  std::u16string wide;
  if (!ZVAUDFToWide(keyPath, &wide)) return ERROR_INVALID_DATA;
  return OpenStore(wide.c_str(), wide.size(), access, true, result, disposition);
}

DWORD ZVAUDFQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
  if (!valueName) return ERROR_INVALID_DATA;
  StoreHandle* h = ValueHandle(key);
  if (!h) return ERROR_INVALID_DATA;
  std::u16string name;
  if (!ZVAUDFToWide(valueName, &name)) return ERROR_INVALID_DATA;
  size_t off = 0;
  DWORD rc = zv::audf::ZVAUDFFindValue(*h, name.c_str(), name.size(), &off);
  if (rc == ERROR_FILE_NOT_FOUND) return rc;
  if (rc != 0) return ERROR_INVALID_DATA;
  const DWORD storedType = RecordType(*h, off);
  DWORD needed = RecordDataBytes(*h, off);
  std::u16string units;
  if (storedType == REG_SZ) {
    try {
      units = StoredUnits(*h, off);
    } catch (const std::bad_alloc&) {
      return ERROR_INVALID_DATA;
    }
    if (units.size() > 0x7FFFFFFFu) return ERROR_INVALID_DATA;
    if (units.empty()) {
      needed = 0;
    } else {
      int n = WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr,
                                  nullptr);
      if (n <= 0) return ERROR_INVALID_DATA;
      needed = static_cast<DWORD>(n);
    }
  }
  rc = 0;
  if (data && size) {
    if (*size < needed) {
      rc = ERROR_MORE_DATA;
    } else if (storedType == REG_SZ) {
      if (!units.empty()) {
        int cap = *size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(*size);
        int n = WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()),
                                    reinterpret_cast<LPSTR>(data), cap, nullptr, nullptr);
        if (n <= 0) return ERROR_INVALID_DATA;
      }
    } else if (needed) {
      std::memcpy(data, RecordData(*h, off), needed);
    }
  }
  if (size) *size = needed;
  if (type) *type = storedType;
  return rc;
}

DWORD ZVAUDFSetValueEx(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size) {
  if (!valueName || !data) return ERROR_INVALID_DATA;
  StoreHandle* h = Lookup(key);
  if (!h) return ERROR_INVALID_DATA;
  if (size == 0) return 0;
  if (h->flags & zv::audf::kFlagDamaged) return ERROR_INVALID_DATA;
  if (!h->hasCurrent) return ERROR_INVALID_DATA;
  std::u16string name;
  if (!ZVAUDFToWide(valueName, &name)) return ERROR_INVALID_DATA;
  if (type != REG_SZ) return zv::audf::SetValueBytes(*h, name.c_str(), name.size(), type, data, size);
  if (size > 0x7FFFFFFFu) return ERROR_INVALID_DATA;
  int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(data), static_cast<int>(size), nullptr, 0);
  if (n <= 0) return ERROR_INVALID_DATA;
  std::vector<uint8_t> bytes;
  try {
    std::u16string w(static_cast<size_t>(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(data), static_cast<int>(size), w.data(), n) != n)
      return ERROR_INVALID_DATA;
    bytes.resize(2 * w.size());
    for (size_t i = 0; i < w.size(); ++i) zv::le::put16(bytes.data(), 2 * i, w[i]);
  } catch (const std::bad_alloc&) {
    return ERROR_INVALID_DATA;
  }
  return zv::audf::SetValueBytes(*h, name.c_str(), name.size(), type, bytes.data(), bytes.size());
}

DWORD ZVAUDFCloseKey(HKEY key) {
  StoreHandle* h = Unregister(key);
  if (!h) return ERROR_INVALID_DATA;
  DWORD rc = 0;
  if ((h->flags & zv::audf::kFlagDirty) && !(h->flags & zv::audf::kFlagDamaged)) {
    Location where;
    ZvAudfSecurity sd;
    if (!ZVAUDFInitEveryoneSD(&sd)) {
      rc = ERROR_INVALID_DATA;
    } else {
      rc = StoreLocation(&where, false, &sd);
      ZVAUDFFreeEveryoneSD(&sd);
    }
    if (rc == 0) {
      // An image that fails the check is never written; the refusal is reported.
      if (!zv::audf::ZVAUDFCheckImage(h->image.data(), h->image.size()) || !ReplaceStoreFile(where.host, h->image))
        rc = ERROR_CANTWRITE;
    }
  }
  FreeHandle(h);
  return rc;
}

uint64_t zv::audf::WriteBackCount() { return g_writeBacks.load(); }

// ---- Wide interface -------------------------------------------------------------------------
namespace {
DWORD OpenWide(HKEY root, LPCWSTR keyPath, DWORD access, HKEY* result, LPDWORD disposition, bool create) {
  if (!result) return ERROR_INVALID_DATA;
  *result = nullptr;
  if (root != HKEY_LOCAL_MACHINE) return ERROR_INVALID_DATA;
  if (!keyPath && create) return ERROR_INVALID_DATA;
  return OpenStore(keyPath, keyPath ? zv::StrLen(keyPath) : 0, access, create, result, disposition);
}
}  // namespace

DWORD ZVAUDFOpenKeyEx(HKEY root, LPCWSTR keyPath, DWORD access, HKEY* result, LPDWORD disposition) {
  return OpenWide(root, keyPath, access, result, disposition, false);
}

DWORD ZVAUDFCreateKeyEx(HKEY root, LPCWSTR keyPath, DWORD access, HKEY* result, LPDWORD disposition) {
  return OpenWide(root, keyPath, access, result, disposition, true);
}

DWORD ZVAUDFQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
  if (!valueName) return ERROR_INVALID_DATA;
  StoreHandle* h = ValueHandle(key);
  if (!h) return ERROR_INVALID_DATA;
  size_t off = 0;
  DWORD rc = zv::audf::ZVAUDFFindValue(*h, valueName, zv::StrLen(valueName), &off);
  if (rc == ERROR_FILE_NOT_FOUND) return rc;
  if (rc != 0) return ERROR_INVALID_DATA;
  const DWORD needed = RecordDataBytes(*h, off);
  rc = 0;
  if (data && size) {
    if (*size < needed)
      rc = ERROR_MORE_DATA;
    else if (needed)
      std::memcpy(data, RecordData(*h, off), needed);
  }
  if (size) *size = needed;
  if (type) *type = RecordType(*h, off);
  return rc;
}

DWORD ZVAUDFSetValueEx(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                       DWORD size) {
  if (!valueName || !data) return ERROR_INVALID_DATA;
  StoreHandle* h = Lookup(key);
  if (!h) return ERROR_INVALID_DATA;
  if (size == 0) return 0;
  if (h->flags & zv::audf::kFlagDamaged) return ERROR_INVALID_DATA;
  if (!h->hasCurrent) return ERROR_INVALID_DATA;
  return zv::audf::SetValueBytes(*h, valueName, zv::StrLen(valueName), type, data, size);
}

DWORD ZVAUDFDeleteValue(HKEY key, LPCWSTR valueName) {
  if (!valueName) return ERROR_INVALID_DATA;
  StoreHandle* h = ValueHandle(key);
  if (!h) return ERROR_INVALID_DATA;
  DWORD rc = zv::audf::DeleteValueRecord(*h, valueName, zv::StrLen(valueName));
  return rc == 0 || rc == ERROR_FILE_NOT_FOUND ? rc : ERROR_INVALID_DATA;
}

DWORD ZVAUDFDeleteKey(HKEY /*root*/, LPCWSTR keyPath) {
  if (!keyPath) return ERROR_INVALID_DATA;
  HKEY key = nullptr;
  if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, static_cast<LPCWSTR>(nullptr), KEY_ALL_ACCESS, &key, nullptr) != 0)
    return ERROR_INVALID_DATA;
  StoreHandle* h = Lookup(key);
  if (h->flags & zv::audf::kFlagDamaged) {
    ZVAUDFCloseKey(key);
    return ERROR_INVALID_DATA;
  }
  DWORD rc = zv::audf::ZVAUDFFindKey(*h, keyPath, zv::StrLen(keyPath), false, nullptr);
  if (rc == 0) zv::audf::DeleteCurrentKeySubtree(*h);
  if (ZVAUDFCloseKey(key) != 0) return ERROR_INVALID_DATA;
  return rc;
}

DWORD ZVAUDFEnumKey(HKEY key, DWORD index, LPWSTR name, LPDWORD length) {
  if (!key || !name || !length) return ERROR_INVALID_DATA;
  HKEY own = nullptr;
  if (key == HKEY_LOCAL_MACHINE) {
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, static_cast<LPCWSTR>(nullptr), KEY_ALL_ACCESS, &own, nullptr) != 0)
      return ERROR_INVALID_DATA;
    key = own;
  }
  DWORD rc;
  StoreHandle* h = ValueHandle(key);
  if (!h) {
    rc = ERROR_INVALID_DATA;
  } else {
    size_t off = 0;
    rc = zv::audf::FindSubKey(*h, index, &off);
    if (rc == 0) {
      uint32_t chars = zv::audf::KeyNameBytes(*h, off) / 2;
      if (*length < static_cast<uint64_t>(chars) + 1) {
        rc = ERROR_INVALID_DATA;
      } else {
        const uint8_t* p = h->image.data() + off + zv::audf::kKeyHeader;
        for (uint32_t i = 0; i < chars; ++i) name[i] = static_cast<WCHAR>(zv::le::get16(p, 2 * i));
        name[chars] = 0;
        *length = chars;
      }
    }
  }
  if (own && ZVAUDFCloseKey(own) != 0) rc = ERROR_INVALID_DATA;
  return rc;
}

namespace zv::audf {
ScopedMutexWait::ScopedMutexWait(DWORD ms) : previous_(ThreadMutexWait()) { SetThreadMutexWait(ms); }
ScopedMutexWait::~ScopedMutexWait() { SetThreadMutexWait(previous_); }
DWORD CurrentMutexWait() { return ThreadMutexWait(); }
}  // namespace zv::audf
