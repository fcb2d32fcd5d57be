// The identity of a file as one status call sees it: its device, inode,
// size, and modification and change times to the nanosecond. Two equal
// identities of one path say that the file was neither replaced (a new inode,
// or the same inode number on another device) nor written (size and
// modification time) nor had its status changed (the change time moves with
// every write, rename onto it, link count and mode change, and cannot be set
// back by a caller). Kept outcomes of reading a file (parsed profiles, store
// reads) hold while the file's identity is the one they were read under.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace zv {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;

  static FileIdentity Of(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
  }

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at a host path (following links) in *id, and its
// status in *st when asked for; false with errno set when there is no status.
inline bool FileIdentityOf(const char* hostPath, FileIdentity* id, struct stat* st = nullptr) {
  struct stat local {};
  struct stat& s = st != nullptr ? *st : local;
  if (hostPath == nullptr || *hostPath == 0) {
    errno = ENOENT;
    return false;
  }
  if (::stat(hostPath, &s) != 0) return false;
  *id = FileIdentity::Of(s);
  return true;
}

// The real-time clock that stamps files, in nanoseconds.
inline int64_t FileClockNowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Whether a file read at readNs (FileClockNowNs) under the identity `before`,
// and found with `after` once read, had settled: the same identity around the
// read and its status changed more than a second before it. A later write of
// the file in place cannot then keep that identity (its change time falls
// after the read, whatever the file system's clock step), so what was read
// may be kept while the file's identity stays `before`.
inline bool SettledRead(const FileIdentity& before, const FileIdentity& after, int64_t readNs) {
  return after == before && readNs - before.changedNs > 1000000000;
}

}  // namespace zv
