#include "platform/registry/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/files.h"

namespace zv {

FileLock::FileLock(const std::filesystem::path& lockFile, bool exclusive) {
  // The folder and the lock file are shared with the group, whatever the umask.
  if (!zv::CreateDirectories(lockFile.parent_path(), 0770)) {
    error_ = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
    return;
  }
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd >= 0) ::fchmod(fd, 0660);
  else if (errno == EEXIST) fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error_ = zv::Win32ErrorFromErrno(errno);
    return;
  }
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

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace zv
