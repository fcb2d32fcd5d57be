// An exclusive or shared lock on a lock file (flock), held for one scope. Each
// lock opens its own descriptor, so two threads of one process exclude each
// other as two processes do; a holder that dies releases the lock.
#pragma once

#include <filesystem>

namespace zv {

class FileLock {
 public:
  FileLock() = default;
  // Creates the lock file (and its folder) when missing. ok() tells whether the
  // lock is held; when it is not, error() gives why (a lock file that cannot be
  // made or opened is a failure, never a lock held).
  FileLock(const std::filesystem::path& lockFile, bool exclusive);
  // The lock on a lock file that is there already; neither the file nor its
  // folder is made. Not held (ERROR_FILE_NOT_FOUND) when the file is missing,
  // and not held either when it cannot be opened for any other reason.
  static FileLock IfThere(const std::filesystem::path& lockFile, bool exclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& o) noexcept : fd_(o.fd_), error_(o.error_) { o.fd_ = -1; }
  // Lets go of the lock held (if any) and takes the other's.
  FileLock& operator=(FileLock&& o) noexcept;
  bool ok() const { return fd_ >= 0; }
  unsigned long error() const { return error_; }  // a Win32 error code

 private:
  void Lock(int fd, bool exclusive);  // locks an open lock file, or closes it
  void Release();
  int fd_ = -1;
  unsigned long error_ = 1359;  // ERROR_INTERNAL_ERROR until locked
};

}  // namespace zv
