// UIProc::FileStamp: what tells one state of a file from another (device,
// inode, size, modification and change times: zv::FileIdentity), for what the
// UI library keeps of a file it read while the file stays as it was.  A
// rewrite in place that keeps the size and falls within the file system's
// time resolution of the previous write looks the same.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/base/file_identity.h"

namespace UIProc {

using FileStamp = zv::FileIdentity;

// The stamp of a regular file; none when it is missing or not a regular file.
inline std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
    struct stat st {};
    FileStamp stamp;
    if (!zv::FileIdentityOf(file.c_str(), &stamp, &st) || !S_ISREG(st.st_mode)) return std::nullopt;
    return stamp;
}

}  // namespace UIProc
