/*
 * Keeps a whole file in memory behind one read and write position, either as its own bytes or as a
 * view of bytes held by someone else. Reads go through held(), which picks the right one; the
 * first change copies a view into data_. Nothing reaches the disk until Commit.
 */
#include "arrange/engine/record_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/files.h"
#include "spool/job_store.h"

namespace zv::arr {

bool SpoolRecordFile::Open(const std::string& path) {
  auto bytes = spl::ReadStoreFile(path, kMaxRecordFileBytes);
  open_ = bytes.has_value();
  data_ = open_ ? std::move(*bytes) : std::vector<uint8_t>{};
  borrowed_ = {};
  isBorrowed_ = false;
  pos_ = 0;
  return open_;
}

size_t SpoolRecordFile::Read(void* out, size_t count) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, Left()));
  if (n) std::memcpy(out, held().data() + pos_, n);
  pos_ += n;
  return n;
}

std::span<const uint8_t> SpoolRecordFile::Take(size_t count) {
  if (Left() < count) return {};
  std::span<const uint8_t> s(held().data() + pos_, count);
  pos_ += count;
  return s;
}

void SpoolRecordFile::Own() {
  if (!isBorrowed_) return;
  data_.assign(borrowed_.begin(), borrowed_.end());
  borrowed_ = {};
  isBorrowed_ = false;
}

void SpoolRecordFile::Write(const void* bytes, size_t count) {
  if (!count) return;
  Own();
  // Growing to the end of the write zero-fills any gap: with 4 bytes held and the position at 8,
  // writing 4 bytes resizes to 12 and leaves bytes 4 to 7 zero.
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, bytes, count);
  pos_ += count;
}

bool SpoolRecordFile::Seek(int64_t offset, Origin origin) {
  const int64_t base = origin == Origin::Begin ? 0 : static_cast<int64_t>(pos_);
  // Compared before adding, so the position never goes negative: at 10, an offset of -10 gives 0
  // and -11 is refused.
  if (offset < -base) return false;
  pos_ = static_cast<uint64_t>(base + offset);
  return true;
}

const std::vector<uint8_t>& SpoolRecordFile::Finished() {
  Own();
  if (pos_ > data_.size()) data_.resize(pos_);
  return data_;
}

bool SpoolRecordFile::Commit(const std::string& path) {
  const std::filesystem::path host = MapPath(std::string_view(path));
  if (host.empty() || !host.has_filename()) return false;
  // mkstemp creates the file exclusively and owner-only.
  std::string temp = (host.parent_path() / ".zvwork.XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const std::vector<uint8_t>& bytes = Finished();
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    // A write may be partial, so the loop continues from done; a result of 0 counts as failure, or
    // the loop might never end.
    ok = r > 0;
    if (ok) done += static_cast<size_t>(r);
  }
  // The close result counts too, because a write error can surface there; the old file is replaced
  // only after it succeeds.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), host.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace zv::arr
