// Mutexes, events and waits.
#include "platform/sync/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/sync/waitable.h"

namespace zv::sync {

namespace {

// Names of this process's objects. Mutexes and events share one namespace, as
// on Windows; an entry lives as long as some handle refers to its object.
struct NameTable {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<zv::KernelObject>> objects;
};

}  // namespace

struct SyncState {
  WaitHub hub;
  NameTable names;
  // The lock folder last checked, and the root it belongs to (names.lock).
  std::string lockRoot;
  std::string lockFolder;
};

// Never destroyed: used from thread-exit hooks late in process exit.
static SyncState& State() {
  SyncState* s = zv::detail::g_syncAnchor.load(std::memory_order_acquire);
  if (!s) {
    auto* fresh = new SyncState();
    if (zv::detail::g_syncAnchor.compare_exchange_strong(s, fresh, std::memory_order_acq_rel))
      s = fresh;
    else
      delete fresh;
  }
  return *s;
}

WaitHub& Hub() { return State().hub; }

namespace {

// ---------------------------------------------------------------------------
// Object names.

struct ObjectName {
  std::string key;   // unique within the machine's namespace, safe as a file name
  DWORD error = 0;   // non-zero when the name is unusable
};

DWORD SessionIdFromEnv() {
  const char* s = std::getenv("ZV_SESSION_ID");
  if (!s || !*s) return 1;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(s, &end, 10);
  if (errno || *end || v > 0xFFFFFFFFul) return 1;
  return static_cast<DWORD>(v);
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && zv::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// "Global\X" names one object for the machine; "Local\X" and "X" name one for
// the caller's session. The rest of the name is kept as it is (names are
// case-sensitive) and encoded so that it is a single safe file name.
ObjectName NormaliseName(std::u16string_view name) {
  ObjectName out;
  if (name.size() > MAX_PATH) {
    out.error = ERROR_FILENAME_EXCED_RANGE;
    return out;
  }
  std::string ns;
  if (StartsWithNoCase(name, u"Global\\")) {
    ns = "G.";
    name.remove_prefix(7);
  } else {
    if (StartsWithNoCase(name, u"Local\\")) name.remove_prefix(6);
    char session[24];
    std::snprintf(session, sizeof session, "L%u.", static_cast<unsigned>(SessionIdFromEnv()));
    ns = session;
  }
  std::string utf8 = zv::ToUtf8(name);
  std::string enc;
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-' || (c == '.' && i > 0);
    if (plain) {
      enc += static_cast<char>(c);
    } else {
      enc += '%';
      enc += hex[c >> 4];
      enc += hex[c & 15];
    }
  }
  if (enc.size() > 160) {
    // Too long for one file name: keep a readable head and a hash of the whole.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
    enc = enc.substr(0, 120) + tail;
  }
  out.key = ns + enc;
  return out;
}

std::u16string NarrowName(LPCSTR name) { return zv::MbToU16(name, CP_ACP); }

// Where the named mutexes' lock files lie under a root.
std::filesystem::path LocksUnder(const std::filesystem::path& root) { return root / "run" / "locks"; }

// $ZV_ROOT/run/locks, made on first use: group access at most, never others.
// Called with the names lock held.
bool LockFolder(std::string& out) {
  std::filesystem::path root = zv::Root();
  SyncState& state = State();
  if (!state.lockFolder.empty() && state.lockRoot == root.string()) {
    // Known folder: one look that it is still a folder closed to others.
    struct stat st;
    if (::lstat(state.lockFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !(st.st_mode & 0007)) {
      out = state.lockFolder;
      return true;
    }
    state.lockFolder.clear();
  }
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::filesystem::path locks = LocksUnder(root);
  std::filesystem::path run = locks.parent_path();
  for (const auto& p : {run, locks}) {
    if (::mkdir(p.c_str(), 0770) == 0) {
      ::chmod(p.c_str(), 0770);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  struct stat st;
  if (::lstat(locks.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_mode & 0007) {
    // Made by someone else with access for others: tighten it when it is
    // ours, else refuse to keep locks where anyone could tamper with them.
    if (st.st_uid != ::geteuid() || ::chmod(locks.c_str(), st.st_mode & 0770) != 0) return false;
  }
  out = locks.string();
  state.lockRoot = root.string();
  state.lockFolder = out;
  return true;
}

int OpenLockFile(const std::string& path, bool create) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags);
  if (fd >= 0 || !create || errno != ENOENT) return fd;
  fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0660);
  if (fd >= 0) {
    ::fchmod(fd, 0660);  // whatever the umask: the group shares the lock
    return fd;
  }
  return errno == EEXIST ? ::open(path.c_str(), flags) : -1;
}

int FlockRetry(int fd, int op) {
  int r;
  do {
    r = ::flock(fd, op);
  } while (r != 0 && errno == EINTR && !(op & LOCK_NB));
  return r;
}

// ---------------------------------------------------------------------------
// Mutexes.

class Mutex;

// The mutexes owned by the calling thread; those still owned when the thread
// ends are abandoned.
struct OwnedMutexes {
  std::vector<std::shared_ptr<Mutex>> list;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

class Mutex : public zv::KernelObject, public Waitable, public std::enable_shared_from_this<Mutex> {
 public:
  static constexpr size_t kRecordSize = 32;

  Mutex() : KernelObject(zv::HandleKind::Mutex) {}
  ~Mutex() override {
    if (lockFd_ >= 0) {
      if (flocked_) FlockRetry(lockFd_, LOCK_UN);
      ::close(lockFd_);
    }
    if (refFd_ >= 0) ::close(refFd_);
  }

  bool named() const { return lockFd_ >= 0; }

  bool Ready(DWORD tid) override { return owner_ == 0 || owner_ == tid; }

  bool Prepare(DWORD tid) override {
    if (!named() || owner_ == tid || flocked_) return true;
    if (FlockRetry(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;
    flocked_ = true;
    return true;
  }

  void Unprepare() override {
    if (named() && owner_ == 0 && flocked_) {
      FlockRetry(lockFd_, LOCK_UN);
      flocked_ = false;
    }
  }

  DWORD Commit(DWORD tid) override {
    if (owner_ == tid) {
      ++count_;
      return 0;
    }
    DWORD result = abandoned_ ? WAIT_ABANDONED_0 : 0;
    abandoned_ = false;
    owner_ = tid;
    count_ = 1;
    if (named()) {
      // The owner's record: "pid tid" in a fixed-size block at the start of
      // the lock file, zeroed when the owner lets go. A record still there
      // means its writer died owning the mutex.
      char old = 0;
      if (::pread(lockFd_, &old, 1, 0) == 1 && old != 0) result = WAIT_ABANDONED_0;
      char rec[kRecordSize] = {};
      std::snprintf(rec, sizeof rec, "%u %u\n", static_cast<unsigned>(::getpid()), static_cast<unsigned>(tid));
      if (::pwrite(lockFd_, rec, sizeof rec, 0) != static_cast<ssize_t>(sizeof rec)) {
        // The record is only a hint for the next owner; ownership stands.
      }
    }
    t_owned.list.push_back(shared_from_this());
    return result;
  }

  bool NeedsPolling() const override { return named(); }

  // Hub lock held.
  DWORD Release(DWORD tid) {
    if (owner_ != tid || count_ == 0) return ERROR_NOT_OWNER;
    if (--count_ == 0) {
      owner_ = 0;
      if (named()) {
        static const char zeros[kRecordSize] = {};
        if (::pwrite(lockFd_, zeros, sizeof zeros, 0) != static_cast<ssize_t>(sizeof zeros)) {
          // Left in place the record makes the next owner see the mutex
          // abandoned; nothing else is lost.
        }
        FlockRetry(lockFd_, LOCK_UN);
        flocked_ = false;
      }
      DropOwnership();
      Hub().changed.notify_all();
    }
    return 0;
  }

  // Hub lock held: the owning thread ends without releasing.
  void Abandon() {
    owner_ = 0;
    count_ = 0;
    abandoned_ = true;
    if (named() && flocked_) {
      FlockRetry(lockFd_, LOCK_UN);  // the record stays: others see it abandoned
      flocked_ = false;
    }
  }

  void DropOwnership() {
    auto& l = t_owned.list;
    for (auto it = l.begin(); it != l.end(); ++it) {
      if (it->get() == this) {
        l.erase(it);
        break;
      }
    }
  }

  DWORD owner_ = 0;
  uint32_t count_ = 0;
  bool abandoned_ = false;
  int lockFd_ = -1;  // named: the lock file (flock = ownership in some process)
  int refFd_ = -1;   // named: shared flock held while this process has the name open
  bool flocked_ = false;
};

OwnedMutexes::~OwnedMutexes() {
  std::vector<std::shared_ptr<Mutex>> gone;
  {
    std::lock_guard<std::mutex> lk(Hub().lock);
    gone.swap(list);
    for (auto& m : gone) m->Abandon();
  }
  Hub().changed.notify_all();
}

// ---------------------------------------------------------------------------
// Events.

class Event : public zv::KernelObject, public Waitable {
 public:
  Event(bool manual, bool initial) : KernelObject(zv::HandleKind::Event), manual_(manual), signalled_(initial) {}
  bool Ready(DWORD) override { return signalled_; }
  DWORD Commit(DWORD) override {
    if (!manual_) signalled_ = false;
    return 0;
  }
  bool manual_;
  bool signalled_;
};

// ---------------------------------------------------------------------------
// Named objects.

NameTable& Names() { return State().names; }

void PurgeExpired(NameTable& t) {
  for (auto it = t.objects.begin(); it != t.objects.end();) {
    if (it->second.expired())
      it = t.objects.erase(it);
    else
      ++it;
  }
}

// Opens the files of a named mutex for this process. *existed tells whether
// another process has the name open; when it has not and initialOwner is set,
// the caller's thread owns the mutex on return. The steps run under an
// exclusive lock of the folder's ".guard" file, so that two processes opening
// a name at once agree on which one made it. False with the last error set on
// failure.
bool OpenNamedMutexFiles(const std::shared_ptr<Mutex>& m, const std::string& key, bool create, bool initialOwner,
                         bool* existed) {
  std::string folder;
  if (!LockFolder(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int guard = OpenLockFile(folder + "/.guard", true);
  if (guard < 0 && errno == ENOENT) {
    // The folder went away since it was last checked: make it again.
    State().lockFolder.clear();
    if (!LockFolder(folder)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    guard = OpenLockFile(folder + "/.guard", true);
  }
  if (guard < 0 || FlockRetry(guard, LOCK_EX) != 0) {
    if (guard >= 0) ::close(guard);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Closing the guard releases it, on every path.
  struct GuardCloser {
    int fd;
    ~GuardCloser() { ::close(fd); }
  } closer{guard};

  std::string base = folder + "/" + key;
  int ref = OpenLockFile(base + ".ref", create);
  if (ref < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  bool others;
  if (FlockRetry(ref, LOCK_EX | LOCK_NB) == 0) {
    others = false;
  } else if (errno == EWOULDBLOCK) {
    others = true;
  } else {
    ::close(ref);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!others && !create) {
    ::close(ref);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Other processes see the name in use while this shared lock is held.
  if (FlockRetry(ref, LOCK_SH) != 0) {
    ::close(ref);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int lock = OpenLockFile(base + ".lock", true);
  if (lock < 0) {
    ::close(ref);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  m->refFd_ = ref;
  m->lockFd_ = lock;
  *existed = others;
  if (!others && initialOwner) {
    // No other process has the name open, so nobody holds its lock.
    std::lock_guard<std::mutex> lk(Hub().lock);
    DWORD tid = ThisThreadId();
    if (m->Prepare(tid)) m->Commit(tid);
  }
  return true;
}

// A new handle to the live object the name table holds under key (the
// caller holds the table's lock). found tells whether there is one; one of
// another kind gives no handle and ERROR_INVALID_HANDLE.
HANDLE HandleToNamed(NameTable& t, const std::string& key, zv::HandleKind kind, bool* found) {
  *found = false;
  auto it = t.objects.find(key);
  if (it == t.objects.end()) return nullptr;
  auto obj = it->second.lock();
  if (!obj) return nullptr;
  *found = true;
  if (obj->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return zv::NewHandle(obj);
}

HANDLE CreateMutexCommon(bool initialOwner, const std::u16string* name) {
  if (!name || name->empty()) {
    auto m = std::make_shared<Mutex>();
    HANDLE h = zv::NewHandle(m);
    if (initialOwner) {
      std::lock_guard<std::mutex> lk(Hub().lock);
      m->Commit(ThisThreadId());
    }
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  ObjectName on = NormaliseName(*name);
  if (on.error) {
    SetLastError(on.error);
    return nullptr;
  }
  NameTable& t = Names();
  std::shared_ptr<Mutex> m;
  bool existed = false;
  {
    std::lock_guard<std::mutex> lk(t.lock);
    PurgeExpired(t);
    bool found;
    HANDLE h = HandleToNamed(t, on.key, zv::HandleKind::Mutex, &found);
    if (found) {
      if (h) SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
    m = std::make_shared<Mutex>();
    if (!OpenNamedMutexFiles(m, on.key, true, initialOwner, &existed)) return nullptr;
    t.objects[on.key] = m;
  }
  HANDLE h = zv::NewHandle(m);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexCommon(const std::u16string& name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ObjectName on = NormaliseName(name);
  if (on.error) {
    SetLastError(on.error);
    return nullptr;
  }
  NameTable& t = Names();
  std::lock_guard<std::mutex> lk(t.lock);
  PurgeExpired(t);
  bool found;
  HANDLE h = HandleToNamed(t, on.key, zv::HandleKind::Mutex, &found);
  if (found) return h;
  auto m = std::make_shared<Mutex>();
  bool existed = false;
  if (!OpenNamedMutexFiles(m, on.key, false, false, &existed)) return nullptr;
  t.objects[on.key] = m;
  return zv::NewHandle(m);
}

HANDLE CreateEventCommon(bool manual, bool initial, const std::u16string* name) {
  if (!name || name->empty()) {
    SetLastError(ERROR_SUCCESS);
    return zv::NewHandle(std::make_shared<Event>(manual, initial));
  }
  ObjectName on = NormaliseName(*name);
  if (on.error) {
    SetLastError(on.error);
    return nullptr;
  }
  NameTable& t = Names();
  std::lock_guard<std::mutex> lk(t.lock);
  PurgeExpired(t);
  bool found;
  HANDLE h = HandleToNamed(t, on.key, zv::HandleKind::Event, &found);
  if (found) {
    if (h) SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  auto e = std::make_shared<Event>(manual, initial);
  t.objects[on.key] = e;
  SetLastError(ERROR_SUCCESS);
  return zv::NewHandle(e);
}

HANDLE OpenEventCommon(const std::u16string& name) {
  ObjectName on = NormaliseName(name);
  if (on.error) {
    SetLastError(on.error);
    return nullptr;
  }
  NameTable& t = Names();
  std::lock_guard<std::mutex> lk(t.lock);
  bool found;
  HANDLE h = HandleToNamed(t, on.key, zv::HandleKind::Event, &found);
  if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
  return h;
}

std::shared_ptr<Event> EventFromHandle(HANDLE h) { return zv::HandleObject<Event>(h, zv::HandleKind::Event); }

// ---------------------------------------------------------------------------
// Waits.

DWORD WaitOn(std::vector<std::shared_ptr<Waitable>>& objs, bool all, DWORD ms) {
  using Clock = std::chrono::steady_clock;
  const bool infinite = ms == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : ms);
  bool poll = false;
  for (auto& o : objs) poll = poll || o->NeedsPolling();
  auto interval = std::chrono::microseconds(500);
  const DWORD tid = ThisThreadId();
  WaitHub& hub = Hub();
  std::unique_lock<std::mutex> lk(hub.lock);
  for (;;) {
    if (!all) {
      for (size_t i = 0; i < objs.size(); ++i) {
        if (objs[i]->Ready(tid) && objs[i]->Prepare(tid)) {
          DWORD r = objs[i]->Commit(tid);
          return (r ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
        }
      }
    } else {
      bool ok = std::all_of(objs.begin(), objs.end(), [&](auto& o) { return o->Ready(tid); });
      if (ok) {
        size_t prepared = 0;
        for (; prepared < objs.size(); ++prepared)
          if (!objs[prepared]->Prepare(tid)) break;
        if (prepared < objs.size()) {
          for (size_t i = 0; i < prepared; ++i) objs[i]->Unprepare();
          ok = false;
        }
      }
      if (ok) {
        DWORD result = WAIT_OBJECT_0;
        for (size_t i = 0; i < objs.size(); ++i) {
          DWORD r = objs[i]->Commit(tid);
          if (r && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        }
        return result;
      }
    }
    if (!infinite && Clock::now() >= deadline) return WAIT_TIMEOUT;
    if (poll) {
      Clock::time_point next = Clock::now() + interval;
      if (!infinite) next = std::min(next, deadline);
      hub.changed.wait_until(lk, next);
      interval = std::min(interval * 2, std::chrono::microseconds(4000));
    } else if (infinite) {
      hub.changed.wait(lk);
    } else {
      hub.changed.wait_until(lk, deadline);
    }
  }
}

}  // namespace

std::shared_ptr<Waitable> WaitableFromHandle(HANDLE h) {
  auto obj = zv::LookupHandle(h);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto w = std::dynamic_pointer_cast<Waitable>(obj);
  if (!w) SetLastError(ERROR_INVALID_HANDLE);
  return w;
}

}  // namespace zv::sync

std::string zv::MutexLockFolder() { return zv::sync::LocksUnder(zv::Root()).string(); }

using namespace zv::sync;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (!name) return CreateMutexCommon(initialOwner, nullptr);
  std::u16string n = NarrowName(name);
  return CreateMutexCommon(initialOwner, &n);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  if (!name) return CreateMutexCommon(initialOwner, nullptr);
  std::u16string n(name);
  return CreateMutexCommon(initialOwner, &n);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenMutexCommon(NarrowName(name));
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenMutexCommon(std::u16string(name));
}

BOOL ReleaseMutex(HANDLE h) {
  auto m = zv::HandleObject<Mutex>(h, zv::HandleKind::Mutex);
  if (!m) return FALSE;
  DWORD err;
  {
    std::lock_guard<std::mutex> lk(Hub().lock);
    err = m->Release(ThisThreadId());
  }
  if (err) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (!name) return CreateEventCommon(manualReset, initialState, nullptr);
  std::u16string n = NarrowName(name);
  return CreateEventCommon(manualReset, initialState, &n);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (!name) return CreateEventCommon(manualReset, initialState, nullptr);
  std::u16string n(name);
  return CreateEventCommon(manualReset, initialState, &n);
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenEventCommon(NarrowName(name));
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenEventCommon(std::u16string(name));
}

BOOL SetEvent(HANDLE h) {
  auto e = EventFromHandle(h);
  if (!e) return FALSE;
  {
    std::lock_guard<std::mutex> lk(Hub().lock);
    e->signalled_ = true;
  }
  Hub().changed.notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  auto e = EventFromHandle(h);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> lk(Hub().lock);
  e->signalled_ = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objs;
  objs.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto w = WaitableFromHandle(handles[i]);
    if (!w) return WAIT_FAILED;  // ERROR_INVALID_HANDLE set
    if (waitAll) {
      for (auto& o : objs) {
        if (o == w) {  // one object twice cannot be waited for "all"
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
    objs.push_back(std::move(w));
  }
  return WaitOn(objs, waitAll != FALSE, milliseconds);
}
