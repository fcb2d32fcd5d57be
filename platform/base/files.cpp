// File handles and file operations over POSIX descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"  // LARGE_INTEGER

namespace fs = std::filesystem;

namespace zv {
namespace {

// This must stay equal to kNotSameDevice in error_text.cpp, or a refused move across disks would
// lose its phrase.
constexpr DWORD kErrorNotSameDevice = 17;
constexpr DWORD kErrorMappedAlignment = 1132;
// View offsets must be multiples of this. 65536 is itself a multiple of the usual page sizes
// (4096, 16384, 65536), so an offset that passes the check also suits mmap.
constexpr uint64_t kAllocationGranularity = 65536;

// ---- Write fault hook ---------------------------------------------------------------

std::mutex g_hookLock;
// Empty means that writes go straight to the descriptor. Read and replaced under g_hookLock.
WriteFaultHook g_hook;

// Asks the hook, when one is set, whether a write of n bytes to p is to fail: 0 lets it go on, any
// other value is the errno to report.
int HookFault(const fs::path& p, size_t n) {
  WriteFaultHook hook;
  {
    // The hook is copied under the lock, so SetWriteFaultHook may replace it while the copy is
    // still running.
    std::lock_guard<std::mutex> g(g_hookLock);
    if (!g_hook) return 0;
    hook = g_hook;  // called without the lock: a hook may write files itself
  }
  return hook(p, n);
}

// Writes all of buf at the descriptor's position (or at off when off >= 0).
// Returns 0, or the errno that stopped it; *done tells how much was written.
int WriteAll(int fd, const fs::path& path, const void* buf, size_t n, int64_t off, size_t* done) {
  *done = 0;
  const char* p = static_cast<const char*>(buf);
  // A write may take fewer bytes than asked, so the loop goes on from *done until all are out.
  // With n of 0 it does not run, and neither the hook nor the descriptor is touched.
  while (*done < n) {
    size_t chunk = n - *done;
    // Asked before every attempt, a retry after EINTR included, with the bytes still left rather
    // than the full count.
    if (int e = HookFault(path, chunk)) return e;
    // With off at 100 and 40 bytes already out, the next piece goes to 140. The plain write needs
    // no such sum, as it moves the descriptor's position itself.
    ssize_t w = off >= 0 ? ::pwrite(fd, p + *done, chunk, static_cast<off_t>(off + static_cast<int64_t>(*done)))
                         : ::write(fd, p + *done, chunk);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing and reports no error would repeat for ever, so it ends as a full
    // disk.
    if (w == 0) return ENOSPC;
    *done += static_cast<size_t>(w);
  }
  return 0;
}

void SetErrno(int e) { SetLastError(Win32ErrorFromErrno(e)); }

// ERROR_FILE_NOT_FOUND when the folder exists, ERROR_PATH_NOT_FOUND otherwise.
void SetNotFound(const fs::path& p) {
  struct stat st;
  fs::path parent = p.parent_path();
  // A bare name such as "a.txt" has no parent part and lies in the current folder, so it counts as
  // a missing file without a look at the disk.
  if (parent.empty() || (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    SetLastError(ERROR_FILE_NOT_FOUND);
  else
    SetLastError(ERROR_PATH_NOT_FOUND);
}

// ---- Open files and share modes -------------------------------------------------------

struct FileKey {
  // Device and inode name the file itself, so opens through different paths, links or hard links
  // meet under one key in g_open.
  dev_t dev;
  ino_t ino;
  bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// What one open does with the file and what it lets others do. It lives inside its FileObject;
// g_open only points at it.
struct OpenEntry {
  DWORD access;  // normalised: FILE_READ_DATA | FILE_WRITE_DATA | DELETE
  DWORD share;
};

// Guards both g_open and g_recordedAttrs. It is not recursive, so DeleteAllowed and AttributesOf,
// which take it, must not be called while it is held.
std::mutex g_openLock;
// One element for each registered open, so a file opened twice has two under the same key. The
// pointers are not owned: ~FileObject removes its own before the entry goes away.
std::multimap<FileKey, OpenEntry*> g_open;
// POSIX mode bits have no place for these, so they are kept by host path in this process's memory
// and are gone when it ends.
std::map<std::string, DWORD> g_recordedAttrs;  // hidden, system, archive, temporary bits

// Folds generic and specific rights into three bits, the only ones the share and transfer checks
// look at. GENERIC_READ | FILE_APPEND_DATA becomes FILE_READ_DATA | FILE_WRITE_DATA. Rights not
// listed are dropped, so the result may be 0.
DWORD NormAccess(DWORD a) {
  DWORD r = 0;
  if (a & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | GENERIC_EXECUTE)) r |= FILE_READ_DATA;
  if (a & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) r |= FILE_WRITE_DATA;
  if (a & (DELETE | GENERIC_ALL)) r |= DELETE;
  return r;
}

// The test runs both ways: first what the new open wants against what the existing one shares,
// then what the existing one does against what the new one shares. A file held for reading with
// FILE_SHARE_READ alone refuses a new writer at the second test.
bool Compatible(const OpenEntry& a, DWORD access, DWORD share) {
  if ((access & FILE_READ_DATA) && !(a.share & FILE_SHARE_READ)) return false;
  if ((access & FILE_WRITE_DATA) && !(a.share & FILE_SHARE_WRITE)) return false;
  if ((access & DELETE) && !(a.share & FILE_SHARE_DELETE)) return false;
  if ((a.access & FILE_READ_DATA) && !(share & FILE_SHARE_READ)) return false;
  if ((a.access & FILE_WRITE_DATA) && !(share & FILE_SHARE_WRITE)) return false;
  if ((a.access & DELETE) && !(share & FILE_SHARE_DELETE)) return false;
  return true;
}

// True when the file at p may be deleted or renamed (every open allows it).
bool DeleteAllowed(const fs::path& p) {
  struct stat st;
  // A path without a status is let through, since the rename or unlink that follows reports its
  // own error.
  if (::stat(p.c_str(), &st) != 0) return true;
  std::lock_guard<std::mutex> g(g_openLock);
  auto range = g_open.equal_range(FileKey{st.st_dev, st.st_ino});
  for (auto it = range.first; it != range.second; ++it)
    if (!(it->second->share & FILE_SHARE_DELETE)) return false;
  return true;
}

// One open file: its descriptor, host path, rights and share entry. Running calls and file
// mappings hold it by shared_ptr as well, so the descriptor closes when the last holder lets go,
// which may be after the handle is closed.
class FileObject : public KernelObject {
 public:
  FileObject() : KernelObject(HandleKind::File) {}
  ~FileObject() override {
    // Set only once the entry is in g_open. An open refused by the share check skips this block
    // and does not take the lock.
    if (registered) {
      std::lock_guard<std::mutex> g(g_openLock);
      auto range = g_open.equal_range(key);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == &entry) {
          // Matched by address, because several opens of one file share a key. Erasing spoils the
          // iterator, hence the break.
          g_open.erase(it);
          break;
        }
    }
    // POSIX lets an open file be unlinked and keeps its data until the last descriptor on it
    // closes, so this may come before the close.
    if (deleteOnClose) ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  fs::path path;
  DWORD access = 0;  // normalised
  bool deleteOnClose = false;
  bool registered = false;
  FileKey key{};
  OpenEntry entry{};
};

// Returns a strong reference, so another thread that closes the handle in the middle of a call
// cannot close the descriptor under it.
std::shared_ptr<FileObject> FileOf(HANDLE h) { return HandleObject<FileObject>(h, HandleKind::File); }

}  // namespace

// Gives the same answer WriteAll gets, so a writer with its own loop can fail in the same way.
int WriteFault(const fs::path& hostPath, size_t n) { return HookFault(hostPath, n); }

// Passing an empty function turns the hook off. Writes that have already copied the old hook
// finish with it.
void SetWriteFaultHook(WriteFaultHook hook) {
  std::lock_guard<std::mutex> g(g_hookLock);
  g_hook = std::move(hook);
}

// The descriptor still belongs to the FileObject: the caller must not close it, and may use it
// only while the handle stays open. -1 stands for a handle that is not a file.
int FileDescriptor(HANDLE h) {
  auto f = FileOf(h);
  return f ? f->fd : -1;
}

fs::path FileHostPath(HANDLE h) {
  auto f = FileOf(h);
  return f ? f->path : fs::path();
}

// Writes a temporary file in the target's own folder, syncs it and renames it over the target, so
// whoever opens hostPath finds the old contents or the new, never a part. The folder must be the
// same because rename does not cross file systems. On failure the target is left as it was. A
// negative mode means the mode of the existing target.
bool ReplaceFileAtomic(const fs::path& hostPath, std::span<const uint8_t> bytes, int mode) {
  if (hostPath.empty() || hostPath.filename().empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // A device, pipe, socket or folder there is never replaced by a file (a
  // link is: the link itself, never what it names).
  struct stat existing;
  if (::lstat(hostPath.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EPERM;
    SetErrno(errno);
    return false;
  }
  fs::path dir = hostPath.parent_path();
  // A bare file name has an empty parent, which could not be opened for the sync at the end; "."
  // is the same folder.
  if (dir.empty()) dir = ".";
  int keepMode = mode;
  struct stat st;
  // stat follows a link, so the file that replaces a link takes the mode of what the link named. A
  // target of 0600 stays 0600.
  if (keepMode < 0 && ::stat(hostPath.c_str(), &st) == 0) keepMode = static_cast<int>(st.st_mode & 07777);
  if (keepMode < 0) keepMode = 0644;  // a new file: its mode whatever the umask
  // One generator for each thread, so no lock is needed. Names may still clash; O_EXCL below finds
  // that out.
  static thread_local std::mt19937 rng(std::random_device{}());
  int fd = -1;
  fs::path tmp;
  // A name already taken is tried again with a new suffix, up to 100 times. O_EXCL makes sure that
  // an existing file is never opened and overwritten here. Any error but EEXIST ends the attempt
  // at once.
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    // A dot, eight hex digits and the ending zero take 10 of the 16 bytes.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(rng()));
    // For "a.ini" this gives a name such as ".a.ini.0012ab9f.tmp".
    tmp = dir / ("." + hostPath.filename().string() + suffix + ".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepMode >= 0 ? keepMode : 0666);
    if (fd < 0 && errno != EEXIST) {
      SetErrno(errno);
      if (errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
  }
  if (fd < 0) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  int err = 0;
  // The mode given to open is cut by the umask, so it is set again in full: 0664 under a umask of
  // 022 would otherwise come out as 0644.
  if (keepMode >= 0 && ::fchmod(fd, static_cast<mode_t>(keepMode)) != 0) err = errno;
  size_t done = 0;
  // From here each step runs only if those before it succeeded, so err keeps the first failure.
  // The write fault hook sees the temporary's path, not hostPath.
  if (!err) err = WriteAll(fd, tmp, bytes.data(), bytes.size(), -1, &done);
  // The data must reach the disk before the rename does, or a crash could leave the target's name
  // on an incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  // Closed after a failure too, so that the descriptor does not leak; its own error counts only
  // when none came before.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), hostPath.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    SetErrno(err);
    return false;
  }
  // Syncing the folder makes the rename itself last through a crash. The result is not checked, as
  // the new file is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool ReplaceFileAtomic(const fs::path& hostPath, std::string_view bytes, int mode) {
  return ReplaceFileAtomic(hostPath, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                           mode);
}

namespace {

// The bytes of a whole file into a string or a byte vector.
template <class Bytes>
std::optional<Bytes> ReadWholeFileInto(const fs::path& hostPath, size_t maxBytes) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) SetNotFound(hostPath);
    else SetErrno(errno);
    return std::nullopt;
  }
  struct stat st;
  // Linux opens a folder for reading without complaint, so it has to be turned away here. fstat
  // judges the very file that was opened, whatever the path names by now.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  Bytes out;
  char buf[65536];
  // Reads to the end instead of relying on st_size, which is 0 for files such as those under /proc
  // and may change during the read.
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Recorded before the close, which may change errno.
      SetErrno(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (r == 0) break;
    // Tested before the bytes are added: with maxBytes at 100, a file of 100 bytes passes and one
    // of 101 fails. A file over the limit gives no partial result.
    if (out.size() + static_cast<size_t>(r) > maxBytes) {
      ::close(fd);
      SetLastError(ERROR_FILE_TOO_LARGE);
      return std::nullopt;
    }
    out.insert(out.end(), buf, buf + r);
  }
  ::close(fd);
  return out;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& hostPath, size_t maxBytes) {
  return ReadWholeFileInto<std::string>(hostPath, maxBytes);
}

std::optional<std::vector<uint8_t>> ReadWholeFileBytes(const fs::path& hostPath, size_t maxBytes) {
  return ReadWholeFileInto<std::vector<uint8_t>>(hostPath, maxBytes);
}

}  // namespace zv

using zv::FileObject;

// ---- CreateFile and friends ------------------------------------------------------------------

namespace {

// The common body of CreateFileW and CreateFileA. The order matters: check the arguments, open,
// check sharing and register, truncate, and only then make the handle. Once obj owns the
// descriptor, every early return closes it through the destructor.
HANDLE OpenFile(const fs::path& p, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disp, DWORD flags,
                const zv::MappedStatus& seen = {}) {
  if (p.empty()) return INVALID_HANDLE_VALUE;  // MapPath set the error
  if (disp < CREATE_NEW || disp > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DWORD acc = zv::NormAccess(access);
  if (disp == TRUNCATE_EXISTING && !(acc & FILE_WRITE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  bool existed = zv::StatMapped(p, seen, &st);
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and a disposition that neither creates nor
  // truncates.
  if (existed && S_ISDIR(st.st_mode)) {
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disp == CREATE_NEW || disp == CREATE_ALWAYS ||
        disp == TRUNCATE_EXISTING) {
      SetLastError(disp == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  int oflags = O_CLOEXEC;
  // Rights that fold to 0 or to DELETE alone still need a descriptor, and they get a read-only
  // one.
  if ((acc & FILE_READ_DATA) && (acc & FILE_WRITE_DATA)) oflags |= O_RDWR;
  else if (acc & FILE_WRITE_DATA) oflags |= O_WRONLY;
  else oflags |= O_RDONLY;
  // Appending is forced only when it is the sole write right asked for; with GENERIC_WRITE or
  // FILE_WRITE_DATA the caller may write at any position.
  if ((access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) oflags |= O_APPEND;
  if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
  // Write flags are dropped for a folder, since open refuses to open one for writing.
  if (existed && S_ISDIR(st.st_mode)) oflags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

  int explicitMode = zv::ModeFromSecurityAttributes(sa);
  // Without security attributes a new file is the owner's to write and
  // everyone's to read, whatever the umask.
  int mode = explicitMode >= 0 ? explicitMode : 0644;
  // 0644 becomes 0444. The descriptor that creates the file can still write, because permissions
  // are checked at the open and not at each write.
  if (flags & FILE_ATTRIBUTE_READONLY) mode &= ~0222;
  int fd = -1;
  bool created = false;
  bool wasThere = false;
  switch (disp) {
    case CREATE_NEW:
      // O_EXCL joins the test and the creation in one step, so of two callers only one can
      // succeed.
      fd = ::open(p.c_str(), oflags | O_CREAT | O_EXCL, mode);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Creation is tried first, so that created and wasThere come from the open itself and not
      // from the earlier status, which may be out of date. Should the file vanish between the two
      // opens, the second fails and the call reports it as not found.
      fd = ::open(p.c_str(), oflags | O_CREAT | O_EXCL, mode);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) {
        wasThere = true;
        fd = ::open(p.c_str(), oflags);
      }
      break;
    default:
      fd = ::open(p.c_str(), oflags);
      break;
  }
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) zv::SetNotFound(p);
    else zv::SetErrno(e);
    return INVALID_HANDLE_VALUE;
  }
  if (created) ::fchmod(fd, static_cast<mode_t>(mode));
  // From here on obj owns fd.
  auto obj = std::make_shared<FileObject>();
  obj->fd = fd;
  obj->path = p;
  obj->access = acc;
  obj->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // Keyed by the opened descriptor, not by the path, which could name another file by now.
  if (::fstat(fd, &st) == 0) {
    obj->key = zv::FileKey{st.st_dev, st.st_ino};
    obj->entry = zv::OpenEntry{acc, share};
    // Check and registration share one lock, so two threads opening the same file in conflicting
    // ways cannot both pass.
    std::lock_guard<std::mutex> g(zv::g_openLock);
    auto range = zv::g_open.equal_range(obj->key);
    for (auto it = range.first; it != range.second; ++it) {
      if (!zv::Compatible(*it->second, acc, share)) {
        // A refused open must not delete, through the destructor, a file that someone else holds.
        obj->deleteOnClose = false;
        if (created) ::unlink(p.c_str());
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;  // obj closes the descriptor
      }
    }
    // The address stays good when obj is moved into the handle below, since only the shared_ptr
    // moves and not the object.
    zv::g_open.emplace(obj->key, &obj->entry);
    obj->registered = true;
  }
  // Truncation happens only once the share check has passed.
  if ((disp == TRUNCATE_EXISTING || (disp == CREATE_ALWAYS && wasThere)) && ::ftruncate(fd, 0) != 0) {
    zv::SetErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (created && (flags & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY))) {
    std::lock_guard<std::mutex> g(zv::g_openLock);
    zv::g_recordedAttrs[p.string()] =
        flags & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ARCHIVE);
  }
  HANDLE h = zv::NewHandle(std::move(obj));
  // Set last, so that no earlier step can change it. ERROR_ALREADY_EXISTS beside a valid handle is
  // how the caller learns that the file was there before.
  SetLastError((wasThere && (disp == CREATE_ALWAYS || disp == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

// The unnamed last parameter, the template file, is ignored. A null name is refused here because a
// string_view cannot be built from it.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disp, DWORD flags,
                   HANDLE) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  zv::MappedStatus seen;
  fs::path p = zv::MapPath(std::u16string_view(name), &seen);
  return OpenFile(p, access, share, sa, disp, flags, seen);
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disp, DWORD flags,
                   HANDLE) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  zv::MappedStatus seen;
  fs::path p = zv::MapPath(std::string_view(name), &seen);
  return OpenFile(p, access, share, sa, disp, flags, seen);
}

namespace {
// The file ReadFile or WriteFile works on, once the handle is found to grant
// access and the buffer to be there; null (with the error set) otherwise.
std::shared_ptr<zv::FileObject> TransferFile(HANDLE h, DWORD access, LPCVOID buf, DWORD n) {
  auto f = zv::FileOf(h);
  if (!f) return nullptr;
  if (!(f->access & access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A null buffer is accepted when there is nothing to transfer.
  if (!buf && n) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  return f;
}

// The offset an OVERLAPPED names; -1 (the file position) without one.
int64_t TransferOffset(const OVERLAPPED* ov) {
  // OffsetHigh 1 and Offset 16 give 4294967312. The high part is widened first, as a 32-bit value
  // cannot be shifted by 32.
  return ov ? static_cast<int64_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset) : -1;
}
}  // namespace

// Reads on until n bytes are in or the file ends, so a smaller count on success means that the end
// was reached. At the end itself a plain read returns TRUE with 0 bytes, while one with an
// OVERLAPPED returns FALSE and ERROR_HANDLE_EOF.
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD nRead, LPOVERLAPPED ov) {
  if (nRead) *nRead = 0;
  auto f = TransferFile(h, FILE_READ_DATA, buf, n);
  if (!f) return FALSE;
  int64_t off = TransferOffset(ov);
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    // pread leaves the file position where it was; read moves it on.
    ssize_t r = off >= 0 ? ::pread(f->fd, p + done, n - done, static_cast<off_t>(off + static_cast<int64_t>(done)))
                         : ::read(f->fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Reading a folder's handle gives EISDIR, which is turned into access denied, the answer
      // folders get elsewhere here.
      zv::SetErrno(errno == EISDIR ? EACCES : errno);
      if (nRead) *nRead = static_cast<DWORD>(done);
      return FALSE;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  if (nRead) *nRead = static_cast<DWORD>(done);
  if (ov) {
    ov->Internal = 0;
    ov->InternalHigh = done;
    if (done == 0 && n > 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return FALSE;
    }
  }
  return TRUE;
}

// *nWritten and InternalHigh are filled on failure too: if the disk fills after 4096 of 10000
// bytes, the call returns FALSE and reports 4096.
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD nWritten, LPOVERLAPPED ov) {
  if (nWritten) *nWritten = 0;
  auto f = TransferFile(h, FILE_WRITE_DATA, buf, n);
  if (!f) return FALSE;
  int64_t off = TransferOffset(ov);
  size_t done = 0;
  int e = zv::WriteAll(f->fd, f->path, buf, n, off, &done);
  if (nWritten) *nWritten = static_cast<DWORD>(done);
  if (ov) ov->InternalHigh = done;
  if (e) {
    zv::SetErrno(e);
    return FALSE;
  }
  return TRUE;
}

namespace {
// Does the work of both pointer calls: finds the base for the method, adds the distance and seeks
// to the absolute result, which goes into *out.
bool Seek(HANDLE h, int64_t dist, DWORD method, int64_t* out) {
  auto f = zv::FileOf(h);
  if (!f) return false;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // For FILE_BEGIN the base is 0, and this call only shows whether the descriptor can seek at all.
  // For FILE_END on a file of 100 bytes it gives 100, so a distance of -30 ends at 70.
  off_t cur = ::lseek(f->fd, 0, whence == SEEK_SET ? SEEK_CUR : whence);
  if (cur < 0) {
    zv::SetErrno(errno);
    return false;
  }
  int64_t base = whence == SEEK_SET ? 0 : static_cast<int64_t>(cur);
  if ((dist < 0 && base + dist < 0)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  // A position past the end is allowed; the file grows only when something is written there.
  off_t r = ::lseek(f->fd, static_cast<off_t>(base + dist), SEEK_SET);
  if (r < 0) {
    zv::SetErrno(errno);
    return false;
  }
  *out = static_cast<int64_t>(r);
  return true;
}
}  // namespace

DWORD SetFilePointer(HANDLE h, LONG lo, LONG* hi, DWORD method) {
  // With hi, the two halves form one signed 64-bit distance: *hi of -1 and lo of -16 make -16. The
  // casts through uint32_t keep the sign of lo from spilling into the high half. Without hi, lo is
  // signed by itself.
  int64_t dist = hi ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*hi)) << 32) |
                                           static_cast<uint32_t>(lo))
                    : static_cast<int64_t>(lo);
  int64_t pos;
  if (!Seek(h, dist, method, &pos)) return INVALID_SET_FILE_POINTER;
  if (hi) *hi = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  SetLastError(ERROR_SUCCESS);  // a low part of 0xFFFFFFFF is then told apart from failure
  return static_cast<DWORD>(pos);
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER dist, LARGE_INTEGER* newPos, DWORD method) {
  int64_t pos;
  if (!Seek(h, dist.QuadPart, method, &pos)) return FALSE;
  if (newPos) newPos->QuadPart = pos;
  return TRUE;
}

// Cuts or extends the file to the current position: at 10 in a file of 100 bytes, 10 remain. Bytes
// added by extending read as zero.
BOOL SetEndOfFile(HANDLE h) {
  auto f = zv::FileOf(h);
  if (!f) return FALSE;
  if (!(f->access & FILE_WRITE_DATA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t cur = ::lseek(f->fd, 0, SEEK_CUR);
  if (cur < 0 || ::ftruncate(f->fd, cur) != 0) {
    zv::SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
  auto f = zv::FileOf(h);
  if (!f) return FALSE;
  struct stat st;
  if (::fstat(f->fd, &st) != 0) {
    zv::SetErrno(errno);
    return FALSE;
  }
  if (size) size->QuadPart = static_cast<LONGLONG>(st.st_size);
  return TRUE;
}

// A size of 0x140000000 gives *hi 1 and returns 0x40000000. The last error is cleared on success
// because a low half of 0xFFFFFFFF looks the same as INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE h, LPDWORD hi) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(h, &s)) return INVALID_FILE_SIZE;
  if (hi) *hi = static_cast<DWORD>(static_cast<uint64_t>(s.QuadPart) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(s.QuadPart);
}

namespace {
// Any of the three outputs may be null. GetFileTime and Collect both use it, so a handle and a
// search report times by the same rule.
void StatTimes(const struct stat& st, FILETIME* c, FILETIME* a, FILETIME* w) {
  FILETIME mt = zv::UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  FILETIME ct = zv::UnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  // Creation: the earlier of change and modification times (no birth time in stat).
  if (c) *c = CompareFileTime(&ct, &mt) < 0 ? ct : mt;
  if (a) *a = zv::UnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (w) *w = mt;
}
}  // namespace

BOOL GetFileTime(HANDLE h, LPFILETIME c, LPFILETIME a, LPFILETIME w) {
  auto f = zv::FileOf(h);
  if (!f) return FALSE;
  struct stat st;
  if (::fstat(f->fd, &st) != 0) {
    zv::SetErrno(errno);
    return FALSE;
  }
  StatTimes(st, c, a, w);
  return TRUE;
}

// The creation time is accepted and ignored, as futimens sets only access and modification times.
BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* a, const FILETIME* w) {
  auto f = zv::FileOf(h);
  if (!f) return FALSE;
  struct timespec ts[2];
  // Both times start as "leave alone", so a null pointer changes nothing. With UTIME_OMIT the
  // seconds field is not looked at.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_nsec = UTIME_OMIT;
  auto conv = [](const FILETIME* ft, struct timespec* t) {
    // All-zero or all-ones FILETIMEs leave the time unchanged, as on Windows.
    uint64_t v = zv::FileTimeToU64(*ft);
    if (v == 0 || v == UINT64_MAX) return;
    int64_t s, ns;
    zv::FileTimeToUnix(*ft, &s, &ns);
    t->tv_sec = static_cast<time_t>(s);
    t->tv_nsec = static_cast<long>(ns);
  };
  if (a) conv(a, &ts[0]);
  if (w) conv(w, &ts[1]);
  if (::futimens(f->fd, ts) != 0) {
    zv::SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = zv::FileOf(h);
  if (!f) return FALSE;
  if (::fsync(f->fd) != 0) {
    zv::SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

// ---- Whole-file operations ----------------------------------------------------------------

namespace {

// Reads the whole source into memory and puts it in place through ReplaceFileAtomic, so the target
// is never seen half written. An empty path means that the mapping failed and has already set the
// error.
bool CopyPath(const fs::path& src, const fs::path& dst, bool failIfExists) {
  if (src.empty() || dst.empty()) return false;
  struct stat ss, ds;
  if (::stat(src.c_str(), &ss) != 0) {
    if (errno == ENOENT) zv::SetNotFound(src);
    else zv::SetErrno(errno);
    return false;
  }
  if (S_ISDIR(ss.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  bool dstExists = ::stat(dst.c_str(), &ds) == 0;
  if (dstExists) {
    // Source and target are one file under two names, so there is nothing to copy.
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    // The read-only test has to be made here: a rename over the target asks for rights on its
    // folder, not on the file, and would succeed.
    if (S_ISDIR(ds.st_mode) || !(ds.st_mode & S_IWUSR)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  auto data = zv::ReadWholeFile(src);
  if (!data) return false;
  fs::path dir = dst.parent_path();
  struct stat dirSt;
  if (!dir.empty() && (::stat(dir.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (failIfExists) {
    // Write beside, then link into place: fails if the target appeared meanwhile.
    fs::path tmp = dst;
    // The process id keeps two processes that copy to the same target from using one temporary
    // name.
    tmp += ".zvcopy." + std::to_string(::getpid()) + ".tmp";
    if (!zv::ReplaceFileAtomic(tmp, std::string_view(*data), static_cast<int>(ss.st_mode & 0777))) return false;
    if (::link(tmp.c_str(), dst.c_str()) != 0) {
      int e = errno;
      ::unlink(tmp.c_str());
      if (e == EEXIST) SetLastError(ERROR_FILE_EXISTS);
      else zv::SetErrno(e);
      return false;
    }
    ::unlink(tmp.c_str());
  } else if (!zv::ReplaceFileAtomic(dst, std::string_view(*data), static_cast<int>(ss.st_mode & 0777))) {
    return false;
  }
  // Copied last, since writing the contents gave the new file the present time.
  struct timespec ts[2] = {ss.st_atim, ss.st_mtim};
  ::utimensat(AT_FDCWD, dst.c_str(), ts, 0);
  return true;
}

// Moves by rename, and copies only when the two paths are on different file systems. lstat is used
// for both ends, so a link is moved or replaced itself, not the file it names.
bool MovePath(const fs::path& src, const fs::path& dst, DWORD flags) {
  if (src.empty() || dst.empty()) return false;
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  struct stat ss, ds;
  if (::lstat(src.c_str(), &ss) != 0) {
    if (errno == ENOENT) zv::SetNotFound(src);
    else zv::SetErrno(errno);
    return false;
  }
  // POSIX would rename a file whatever its opens say, so the share modes are enforced here.
  if (!zv::DeleteAllowed(src)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  bool dstExists = ::lstat(dst.c_str(), &ds) == 0;
  bool same = dstExists && ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino;  // a change of case only
  if (dstExists && !same) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    if (S_ISDIR(ds.st_mode) || S_ISDIR(ss.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    if (!zv::DeleteAllowed(dst)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  // RENAME_NOREPLACE covers the time since the lstat above: a target that has appeared meanwhile
  // gives EEXIST instead of being overwritten. Plain rename is used only where replacing was asked
  // for and checked.
  int r = (dstExists && !same) ? ::rename(src.c_str(), dst.c_str())
                               : ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), same ? 0 : RENAME_NOREPLACE);
  if (r != 0 && errno == EINVAL && !dstExists) r = ::rename(src.c_str(), dst.c_str());  // no RENAME_NOREPLACE here
  if (r != 0) {
    int e = errno;
    // EXDEV means another file system, where rename cannot work. Files are then copied if the
    // caller allows it; folders are not.
    if (e == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(ss.st_mode)) {
      // The source is removed only after the copy has succeeded, so a failure leaves it in place.
      if (!CopyPath(src, dst, !(flags & MOVEFILE_REPLACE_EXISTING))) return false;
      ::unlink(src.c_str());
      return true;
    }
    if (e == EXDEV) SetLastError(zv::kErrorNotSameDevice);
    else if (e == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
    else if (e == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
    else zv::SetErrno(e);
    return false;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // Syncs the target's folder, so that the new name is on disk when the call returns. A folder
    // that cannot be opened does not fail the move.
    int dfd = ::open(dst.parent_path().empty() ? "." : dst.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

// lstat and unlink both act on a link itself, so deleting a link leaves the file it names alone.
bool DeletePath(const fs::path& p) {
  if (p.empty()) return false;
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) zv::SetNotFound(p);
    else zv::SetErrno(errno);
    return false;
  }
  // unlink looks at the folder's permissions and not at the file's, so without this test a
  // read-only file would be deleted.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    SetLastError(ERROR_ACCESS_DENIED);  // folders, and read-only files, as Windows refuses them
    return false;
  }
  if (!zv::DeleteAllowed(p)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  if (::unlink(p.c_str()) != 0) {
    zv::SetErrno(errno);
    return false;
  }
  // Dropped so that a later file at the same path does not inherit the old hidden or system bits.
  std::lock_guard<std::mutex> g(zv::g_openLock);
  zv::g_recordedAttrs.erase(p.string());
  return true;
}

bool MakeDir(const fs::path& p, LPSECURITY_ATTRIBUTES sa) {
  if (p.empty()) return false;
  int mode = zv::ModeFromSecurityAttributes(sa);
  if (mode < 0) mode = 0755;  // whatever the umask
  // mkdir cuts the mode by the umask; the chmod after it sets the mode in full.
  if (::mkdir(p.c_str(), static_cast<mode_t>(mode)) != 0) {
    int e = errno;
    if (e == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
    else if (e == ENOENT || e == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
    else zv::SetErrno(e);
    return false;
  }
  ::chmod(p.c_str(), static_cast<mode_t>(mode));
  return true;
}

bool RemoveDir(const fs::path& p) {
  if (p.empty()) return false;
  // rmdir removes only an empty folder, so contents are never lost here.
  if (::rmdir(p.c_str()) != 0) {
    int e = errno;
    if (e == ENOTDIR) SetLastError(ERROR_DIRECTORY);
    else if (e == ENOENT) zv::SetNotFound(p);
    else zv::SetErrno(e);
    return false;
  }
  return true;
}

DWORD AttributesOf(const fs::path& p, const zv::MappedStatus& seen = {}) {
  if (p.empty()) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (!zv::StatMapped(p, seen, &st)) {
    if (errno == ENOENT) zv::SetNotFound(p);
    else zv::SetErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  // Only the owner's write bit counts, the same bit that DeletePath and CopyPath test.
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  {
    std::lock_guard<std::mutex> g(zv::g_openLock);
    auto it = zv::g_recordedAttrs.find(p.string());
    if (it != zv::g_recordedAttrs.end()) a |= it->second;
  }
  // FILE_ATTRIBUTE_NORMAL stands for "no other attribute", so it is never joined with others and 0
  // is never returned.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

bool SetAttributes(const fs::path& p, DWORD attrs) {
  if (p.empty()) return false;
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) zv::SetNotFound(p);
    else zv::SetErrno(errno);
    return false;
  }
  mode_t m = st.st_mode & 07777;
  // Setting read-only takes all three write bits away, clearing it gives back only the owner's:
  // 0664 becomes 0444 and then 0644.
  mode_t nm = (attrs & FILE_ATTRIBUTE_READONLY) ? (m & ~0222) : (m | S_IWUSR);
  if (S_ISDIR(st.st_mode)) nm = m;  // the read-only bit of a folder means nothing on Windows either
  if (nm != m && ::chmod(p.c_str(), nm) != 0) {
    zv::SetErrno(errno);
    return false;
  }
  std::lock_guard<std::mutex> g(zv::g_openLock);
  DWORD rec = attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY);
  // The new set replaces the old one whole, so a bit missing from attrs is cleared. With none left
  // the path needs no record.
  if (rec) zv::g_recordedAttrs[p.string()] = rec;
  else zv::g_recordedAttrs.erase(p.string());
  return true;
}

// An empty path means failure with the error already set; the path functions above return on it
// without setting another.
fs::path MapA(LPCSTR s) {
  if (!s) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  return zv::MapPath(std::string_view(s));
}
fs::path MapW(LPCWSTR s) {
  if (!s) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  return zv::MapPath(std::u16string_view(s));
}

// The target of a copy or move: a missing file may be spelled in any case,
// so only the folder part is looked up case-insensitively.
template <class C>
fs::path MapTarget(const C* s) {
  // The size of the character picks the mapping at run time. Both branches must compile for either
  // type, hence the casts; only the matching one is run.
  fs::path p = sizeof(C) == 1 ? MapA(reinterpret_cast<LPCSTR>(s)) : MapW(reinterpret_cast<LPCWSTR>(s));
  return p;
}

}  // namespace

BOOL CopyFileW(LPCWSTR a, LPCWSTR b, BOOL f) { return CopyPath(MapW(a), MapTarget(b), f != FALSE) ? TRUE : FALSE; }
BOOL CopyFileA(LPCSTR a, LPCSTR b, BOOL f) { return CopyPath(MapA(a), MapTarget(b), f != FALSE) ? TRUE : FALSE; }
BOOL MoveFileExW(LPCWSTR a, LPCWSTR b, DWORD fl) { return MovePath(MapW(a), MapTarget(b), fl) ? TRUE : FALSE; }
BOOL MoveFileExA(LPCSTR a, LPCSTR b, DWORD fl) { return MovePath(MapA(a), MapTarget(b), fl) ? TRUE : FALSE; }
// A plain move may copy across disks but does not replace: an existing target gives
// ERROR_ALREADY_EXISTS.
BOOL MoveFileW(LPCWSTR a, LPCWSTR b) { return MoveFileExW(a, b, MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileA(LPCSTR a, LPCSTR b) { return MoveFileExA(a, b, MOVEFILE_COPY_ALLOWED); }
BOOL DeleteFileW(LPCWSTR a) { return DeletePath(MapW(a)) ? TRUE : FALSE; }
BOOL DeleteFileA(LPCSTR a) { return DeletePath(MapA(a)) ? TRUE : FALSE; }
BOOL CreateDirectoryW(LPCWSTR a, LPSECURITY_ATTRIBUTES sa) { return MakeDir(MapW(a), sa) ? TRUE : FALSE; }
BOOL CreateDirectoryA(LPCSTR a, LPSECURITY_ATTRIBUTES sa) { return MakeDir(MapA(a), sa) ? TRUE : FALSE; }
BOOL RemoveDirectoryW(LPCWSTR a) { return RemoveDir(MapW(a)) ? TRUE : FALSE; }
BOOL RemoveDirectoryA(LPCSTR a) { return RemoveDir(MapA(a)) ? TRUE : FALSE; }
DWORD GetFileAttributesW(LPCWSTR a) {
  // A null name goes through MapW only to have the error set.
  if (!a) return AttributesOf(MapW(a));
  zv::MappedStatus seen;
  fs::path p = zv::MapPath(std::u16string_view(a), &seen);
  return AttributesOf(p, seen);
}
DWORD GetFileAttributesA(LPCSTR a) {
  if (!a) return AttributesOf(MapA(a));
  zv::MappedStatus seen;
  fs::path p = zv::MapPath(std::string_view(a), &seen);
  return AttributesOf(p, seen);
}
BOOL SetFileAttributesW(LPCWSTR a, DWORD at) { return SetAttributes(MapW(a), at) ? TRUE : FALSE; }
BOOL SetFileAttributesA(LPCSTR a, DWORD at) { return SetAttributes(MapA(a), at) ? TRUE : FALSE; }
BOOL PathFileExistsW(LPCWSTR a) {
  if (!a) return FALSE;
  return GetFileAttributesW(a) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}
BOOL PathFileExistsA(LPCSTR a) {
  if (!a) return FALSE;
  return GetFileAttributesA(a) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

// ---- Finding files ----------------------------------------------------------------------

namespace zv {

bool WildcardMatch(std::u16string_view pat, std::u16string_view name) {
  // "*.*" also matches names without a dot, as on Windows, so it cannot be left to the loop below,
  // which would demand one.
  if (pat == u"*.*" || pat == u"*") return true;
  // A pattern ending in '.' ("*.", "abc.") matches names without that many
  // dots, i.e. "*." is every name without an extension.
  if (pat.size() > 1 && pat.back() == u'.' && pat != u"..") {
    // For "*." the stem is "*" with no dots, so "readme" matches and "a.txt" does not. ".." is
    // kept out above because its stem "." has one dot and would no longer match the name "..".
    std::u16string_view stem = pat.substr(0, pat.size() - 1);
    auto dots = [](std::u16string_view s) { return std::count(s.begin(), s.end(), u'.'); };
    if (dots(name) != dots(stem)) return false;
    return WildcardMatch(stem, name);
  }
  // Iterative match with backtracking on the last '*'.
  size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  // Trace of "a*bc" on "abbc": 'a' matches, the star first takes nothing, 'b' matches, then 'c'
  // meets the second 'b'. The star takes one character more, and "bc" matches the rest. Going back
  // to the last star is enough, since an earlier one could gain nothing by taking more.
  while (n < name.size()) {
    if (p < pat.size() && pat[p] != u'*' && (pat[p] == u'?' || ToUpperW(pat[p]) == ToUpperW(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  // The name is used up; stars left in the pattern may match nothing, but any other character left
  // means no match.
  return p == pat.size();
}

namespace {
struct FindEntry {
  std::u16string name;
  DWORD attrs;
  FILETIME c, a, w;
  uint64_t size;
};

// One search. The whole result is gathered at the start, so files made or removed later do not
// change what FindNext hands out.
class FindObject : public KernelObject {
 public:
  FindObject() : KernelObject(HandleKind::FindFile) {}
  std::vector<FindEntry> entries;
  size_t next = 0;
};

bool HasWild(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

// Lists the folder's entries matching pattern; false with the error set.
bool Collect(std::u16string_view spec, std::vector<FindEntry>* out) {
  // "docs\*.txt" splits into the folder "docs\" and the pattern "*.txt"; a spec without a
  // separator searches the current folder. Wildcards work only in the last part.
  size_t cut = spec.find_last_of(u"\\/");
  std::u16string pattern(cut == std::u16string_view::npos ? spec : spec.substr(cut + 1));
  std::u16string folder(cut == std::u16string_view::npos ? u"." : spec.substr(0, cut + 1));
  if (cut != std::u16string_view::npos && cut == 2 && spec[1] == u':') folder = std::u16string(spec.substr(0, 3));
  // A spec that ends in a separator names no file to look for.
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  fs::path dir = MapPath(folder);
  if (dir.empty()) return false;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    SetErrno(errno);
    return false;
  }
  bool wild = HasWild(pattern);
  // True for a folder directly beneath Root(). Its "." and ".." are left out below, as a drive's
  // root folder on Windows has neither.
  bool atRoot = dir == Root() / dir.filename() && dir.parent_path() == Root();
  while (dirent* e = ::readdir(d)) {
    std::u16string name = ToU16(e->d_name);
    // The name and its ending zero must fit the MAX_PATH characters of cFileName.
    if (name.size() >= MAX_PATH) continue;
    bool dot = name == u"." || name == u"..";
    if (dot && (!wild || atRoot)) continue;
    if (wild ? !WildcardMatch(pattern, name) : !EqualsNoCase(pattern, name)) continue;
    struct stat es;
    // Skips an entry that has no status, such as a link to nothing or a file removed since it was
    // listed.
    if (::stat((dir / e->d_name).c_str(), &es) != 0) continue;
    FindEntry fe;
    fe.name = name;
    fe.attrs = AttributesOf(dir / e->d_name);
    StatTimes(es, &fe.c, &fe.a, &fe.w);
    fe.size = S_ISDIR(es.st_mode) ? 0 : static_cast<uint64_t>(es.st_size);
    out->push_back(std::move(fe));
  }
  ::closedir(d);
  // readdir gives no set order, so the result is sorted without regard to case. Names that differ
  // only in case, such as "A" and "a", are told apart by the exact comparison, which keeps the
  // order the same from run to run.
  std::sort(out->begin(), out->end(), [](const FindEntry& x, const FindEntry& y) {
    int c = CompareNoCase(x.name, y.name);
    return c != 0 ? c < 0 : x.name < y.name;
  });
  if (out->empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

template <class D>
void Fill(const FindEntry& e, D* d) {
  // Fields not set below read as zero.
  std::memset(d, 0, sizeof *d);
  d->dwFileAttributes = e.attrs;
  d->ftCreationTime = e.c;
  d->ftLastAccessTime = e.a;
  d->ftLastWriteTime = e.w;
  d->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(e.size);
  // The branch is chosen at compile time by the width of cFileName, so the narrow form converts
  // the name and the wide one copies it.
  if constexpr (sizeof(d->cFileName[0]) == 1) StrCopy(d->cFileName, MAX_PATH, U16ToMb(e.name));
  else StrCopy(d->cFileName, MAX_PATH, e.name);
}

template <class D>
HANDLE FindFirst(std::u16string_view spec, D* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<FindObject>();
  // On success Collect leaves at least one entry, so entries[0] below exists.
  if (!Collect(spec, &obj->entries)) return INVALID_HANDLE_VALUE;
  Fill(obj->entries[0], data);
  obj->next = 1;
  SetLastError(ERROR_SUCCESS);
  return NewHandle(std::move(obj));
}

template <class D>
BOOL FindNext(HANDLE h, D* data) {
  auto f = HandleObject<FindObject>(h, HandleKind::FindFile);
  if (!f) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // next does not move past the end, so further calls give the same answer.
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(f->entries[f->next++], data);
  return TRUE;
}
}  // namespace
}  // namespace zv

HANDLE FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW data) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return zv::FindFirst(std::u16string_view(name), data);
}

HANDLE FindFirstFileA(LPCSTR name, LPWIN32_FIND_DATAA data) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return zv::FindFirst(zv::MbToU16(name), data);
}

BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW d) { return zv::FindNext(h, d); }
BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA d) { return zv::FindNext(h, d); }

BOOL FindClose(HANDLE h) {
  // The kind is checked first, so a handle of another kind is not closed by mistake.
  if (!zv::HandleObject<zv::FindObject>(h, zv::HandleKind::FindFile)) return FALSE;
  return CloseHandle(h);
}

// ---- File mappings ----------------------------------------------------------------------------

namespace {

// The memory behind a mapping: either an open file, shared with its handle, or a descriptor of its
// own for anonymous memory. Only the second is closed here, as the FileObject closes its own.
class MappingObject : public zv::KernelObject {
 public:
  MappingObject() : KernelObject(zv::HandleKind::FileMapping) {}
  ~MappingObject() override {
    if (ownFd >= 0) ::close(ownFd);
  }
  std::shared_ptr<FileObject> file;  // keeps the file open while the mapping lives
  int ownFd = -1;                    // anonymous memory
  uint64_t size = 0;
  bool writable = false;
  int fd() const { return file ? file->fd : ownFd; }
};

// Guards both maps below.
std::mutex g_mapLock;
// Length of each mapped view by its base address: UnmapViewOfFile is given only the address, while
// munmap needs the length too.
std::map<uintptr_t, size_t> g_views;
// Weak, so a name does not keep its mapping alive. An entry whose mapping is gone stays until the
// name is used again.
std::map<std::u16string, std::weak_ptr<MappingObject>> g_namedMappings;

HANDLE CreateMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD hi, DWORD lo, const std::u16string* name) {
  // The protection is in the low byte; flags above it are ignored.
  DWORD prot = protect & 0xFF;
  if (prot != PAGE_READONLY && prot != PAGE_READWRITE && prot != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(hi) << 32) | lo;
  // Held from the lookup to the insertion, so two threads asking for one name get the same
  // mapping.
  std::lock_guard<std::mutex> g(g_mapLock);
  if (name) {
    auto it = g_namedMappings.find(*name);
    if (it != g_namedMappings.end()) {
      // The mapping is handed out as it is: size, protection and file asked for this time are not
      // compared with it.
      if (auto existing = it->second.lock()) {
        HANDLE h = zv::NewHandle(existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
    }
  }
  auto m = std::make_shared<MappingObject>();
  m->writable = prot == PAGE_READWRITE;
  if (hFile == INVALID_HANDLE_VALUE) {
    if (size == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // A memory file has a descriptor, so views of anonymous memory go through the same mmap call
    // as views of files. ftruncate gives it its size, filled with zeros.
    int fd = ::memfd_create("zv-mapping", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      if (fd >= 0) ::close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    m->ownFd = fd;
    m->size = size;
    m->writable = true;
  } else {
    auto f = zv::FileOf(hFile);
    if (!f) return nullptr;
    // Reading is needed for every mapping, writing only for PAGE_READWRITE.
    if (!(f->access & FILE_READ_DATA) || (m->writable && !(f->access & FILE_WRITE_DATA))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0) {
      zv::SetErrno(errno);
      return nullptr;
    }
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Size 0 means the whole file as it is now, which an empty file cannot supply.
    if (size == 0) {
      if (fileSize == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
      }
      size = fileSize;
    } else if (size > fileSize) {
      if (!m->writable) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      // A writable mapping larger than the file makes the file grow at once: 100 bytes mapped with
      // a size of 4096 become 4096.
      if (::ftruncate(f->fd, static_cast<off_t>(size)) != 0) {
        zv::SetErrno(errno);
        return nullptr;
      }
    }
    m->file = f;
    m->size = size;
  }
  (void)sa;
  if (name) g_namedMappings[*name] = m;
  HANDLE h = zv::NewHandle(std::move(m));
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD hi, DWORD lo, LPCWSTR name) {
  std::u16string n = name ? std::u16string(name) : std::u16string();
  return CreateMapping(hFile, sa, protect, hi, lo, name ? &n : nullptr);
}

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD hi, DWORD lo, LPCSTR name) {
  std::u16string n = name ? zv::MbToU16(name) : std::u16string();
  return CreateMapping(hFile, sa, protect, hi, lo, name ? &n : nullptr);
}

LPVOID MapViewOfFile(HANDLE h, DWORD access, DWORD offHi, DWORD offLo, SIZE_T n) {
  auto m = zv::HandleObject<MappingObject>(h, zv::HandleKind::FileMapping);
  if (!m) return nullptr;
  uint64_t off = (static_cast<uint64_t>(offHi) << 32) | offLo;
  if (off % zv::kAllocationGranularity != 0) {
    SetLastError(zv::kErrorMappedAlignment);
    return nullptr;
  }
  bool write = (access & FILE_MAP_WRITE) != 0 && access != FILE_MAP_COPY;
  bool copy = access == FILE_MAP_COPY;
  if (write && !m->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Compared as n > size - off because off + n could overflow; testing off first keeps the
  // subtraction from wrapping. With a size of 100000 and off at 65536, n may be at most 34464.
  if (off > m->size || (n != 0 && static_cast<uint64_t>(n) > m->size - off)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // n of 0 means up to the end of the mapping. With off equal to the size that is 0 bytes, which
  // mmap would refuse, so it is caught next.
  uint64_t len = n ? static_cast<uint64_t>(n) : m->size - off;
  if (len == 0 || len > SIZE_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  // A copy view is private: its writes stay in this process and never reach the file, so it needs
  // no writable mapping. The kernel keeps its own hold on the memory, and the view stays usable
  // after the mapping's handle is closed.
  void* p = ::mmap(nullptr, static_cast<size_t>(len), prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd(),
                   static_cast<off_t>(off));
  if (p == MAP_FAILED) {
    zv::SetErrno(errno == ENOMEM ? ENOMEM : errno);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(g_mapLock);
  g_views[reinterpret_cast<uintptr_t>(p)] = static_cast<size_t>(len);
  return p;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  size_t len;
  {
    std::lock_guard<std::mutex> g(g_mapLock);
    // Only the exact address MapViewOfFile returned will do, not one inside the view.
    auto it = g_views.find(reinterpret_cast<uintptr_t>(base));
    if (it == g_views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    len = it->second;
    // Erased before munmap: once the pages are freed, another thread may get the same address for
    // a new view, and its entry must not be the one removed.
    g_views.erase(it);
  }
  ::munmap(const_cast<void*>(base), len);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID base, SIZE_T n) {
  // Held through msync, so that UnmapViewOfFile cannot take the view away meanwhile.
  std::lock_guard<std::mutex> g(g_mapLock);
  // Unlike unmapping, base may lie inside a view. upper_bound finds the first view that starts
  // after it, so the one before is the only candidate; when there is none before, no view holds
  // the address.
  auto it = g_views.upper_bound(reinterpret_cast<uintptr_t>(base));
  if (it == g_views.begin()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  --it;
  uintptr_t b = reinterpret_cast<uintptr_t>(base);
  if (b >= it->first + it->second) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  // msync wants a page boundary, so the start is rounded down and the length grows by the same
  // amount: at 0x11234 with n of 100 it starts at 0x11000 and covers 564 + 100 = 664 bytes.
  uintptr_t page = b & ~static_cast<uintptr_t>(4095);
  size_t len = n ? n + (b - page) : it->first + it->second - page;
  // A range that runs past the view is cut at its end; n of 0 already means up to there.
  if (page + len > it->first + it->second) len = it->first + it->second - page;
  if (::msync(reinterpret_cast<void*>(page), len, MS_SYNC) != 0) {
    zv::SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}
