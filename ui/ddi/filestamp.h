// UIProc::FileStamp: what tells one state of a file from another (device,
// inode, size, modification and change times), for what the UI library keeps
// of a file it read while the file stays as it was.  A rewrite in place that
// keeps the size and falls within the file system's time resolution of the
// previous write looks the same.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace UIProc {

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; none when it is missing or not a regular file.
inline std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

}  // namespace UIProc
