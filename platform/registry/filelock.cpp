#include "platform/registry/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/files.h"

namespace zv {

namespace {

// Opens the lock file, making it (and its folder) when it is missing; -1 with
// the error set when it cannot. A lock file that is there is opened at once:
// its folder is there too, and looking at the folder and trying to make the
// file first cost two calls on every lock. Any other outcome of that open goes
// the way that makes them, with that way's errors.
int OpenLockFile(const std::filesystem::path& lockFile, unsigned long* error) {
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) return fd;
  // The folder and the lock file are shared with the group, whatever the umask.
  if (!zv::CreateDirectories(lockFile.parent_path(), 0770)) {
    *error = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
    return -1;
  }
  fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd >= 0) ::fchmod(fd, 0660);
  else if (errno == EEXIST) fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) *error = zv::Win32ErrorFromErrno(errno);
  return fd;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, bool exclusive) {
  const int fd = OpenLockFile(lockFile, &error_);
  if (fd >= 0) Lock(fd, exclusive);
}

FileLock FileLock::IfThere(const std::filesystem::path& lockFile, bool exclusive) {
  FileLock lock;
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) lock.Lock(fd, exclusive);
  else lock.error_ = errno == ENOENT ? ERROR_FILE_NOT_FOUND : zv::Win32ErrorFromErrno(errno);
  return lock;
}

void FileLock::Lock(int fd, bool exclusive) {
  int rc;
  do {
    rc = ::flock(fd, exclusive ? LOCK_EX : LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error_ = zv::Win32ErrorFromErrno(errno);
    ::close(fd);
    return;
  }
  fd_ = fd;
  error_ = 0;
}

void FileLock::Release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() { Release(); }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    Release();
    fd_ = o.fd_, error_ = o.error_;
    o.fd_ = -1;
  }
  return *this;
}

}  // namespace zv
