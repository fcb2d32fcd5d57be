/*
 * Replaces a network image path in a stamp record with the path of a local copy. The path is read
 * from the record, the image is loaded whole into memory and written to a new work file, and only
 * then is the record changed, so every failure leaves it as it was.
 */
#include "spool/stamp_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "spool/job.h"
#include "spool/work_files.h"

namespace zv::spl {

namespace {
constexpr size_t kPathOffset = 200;

bool OnNetwork(const std::u16string& path) {
  if (path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') && (path[1] == u'\\' || path[1] == u'/')) return true;
  if (path.size() >= 2 && path[1] == u':') {
    // GetDriveTypeW wants a root directory, so "Z:" is passed as "Z:\".
    std::u16string root = path.substr(0, 2) + u"\\";
    return GetDriveTypeW(reinterpret_cast<LPCWSTR>(root.c_str())) == DRIVE_REMOTE;
  }
  return false;
}
}  // namespace

bool CopyNetworkStampImage(SplJob& job, std::span<uint8_t> stamp) {
  if (stamp.size() < kPathOffset + 2) return true;
  std::u16string path;
  for (size_t off = kPathOffset; off + 1 < stamp.size(); off += 2) {
    char16_t c = static_cast<char16_t>(le::get16(stamp.data(), off));
    if (!c) break;
    path += c;
  }
  if (path.empty() || !OnNetwork(path)) return true;
  std::filesystem::path host = zv::MapPath(std::u16string_view(path));
  if (host.empty()) return false;
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; fstat then rejects anything
  // but a regular file.
  int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  std::vector<uint8_t> bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxStampImage;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    while (have < bytes.size()) {
      ssize_t r = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (r <= 0) break;
      have += static_cast<size_t>(r);
    }
    // A file that shrank after fstat comes up short and counts as a failure.
    ok = have == bytes.size();
  }
  ::close(fd);
  if (!ok) return false;
  std::string copy;
  HANDLE h = SplCreateWorkFile(job, &copy, "DSP", false);
  if (h == INVALID_HANDLE_VALUE) return false;
  ok = WriteAll(h, bytes.data(), bytes.size());
  CloseHandle(h);
  std::u16string wide = zv::MbToU16(copy);
  // The new path needs its terminator inside the record: 904 bytes leave 704 after the offset, so
  // 351 characters fit and 352 do not.
  if (!ok || (wide.size() + 1) * 2 > stamp.size() - kPathOffset) {
    DeleteFileA(copy.c_str());
    return false;
  }
  job.extraFiles.push_back(copy);
  // Clearing to the end supplies the terminator and removes what is left of a longer old path.
  std::fill(stamp.begin() + kPathOffset, stamp.end(), 0);
  for (size_t i = 0; i < wide.size(); ++i) le::put16(stamp.data(), kPathOffset + 2 * i, wide[i]);
  return true;
}

}  // namespace zv::spl
