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
  // lock is held.
  FileLock(const std::filesystem::path& lockFile, bool exclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace zv
