// The file object the record walkers work on: read, write, seek from the
// start or from the current position, position and length. A source is read
// whole into memory once, so a walk makes no system call per record and a
// copied record is handed out as a view of the bytes, never allocated; a
// destination collects its bytes in memory and reaches its path only whole
// (written to a new owner-only file and renamed over the name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::arr {

// The largest work file the walkers read (a page of the display list).
inline constexpr size_t kMaxRecordFileBytes = size_t{64} << 20;

class SpoolRecordFile {
 public:
  enum class Origin { Begin, Current };

  SpoolRecordFile() = default;  // an open, empty file for writing
  explicit SpoolRecordFile(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  // A source over bytes held elsewhere (which must outlive it), read where
  // they lie, at the start; they are copied only when the file is written.
  static SpoolRecordFile Over(std::span<const uint8_t> bytes) {
    SpoolRecordFile f;
    f.borrowed_ = bytes;
    f.isBorrowed_ = true;
    return f;
  }

  // Reads the file at a Windows-form or host path (a link, a file that is no
  // regular file or one larger than kMaxRecordFileBytes: false).
  bool Open(const std::string& path);
  bool IsOpen() const { return open_; }
  void Close() { open_ = false; }

  // Up to `count` bytes from the position on; the count read.
  size_t Read(void* out, size_t count);
  // `count` bytes at the position, and the position moved past them; an
  // empty span (the position unchanged) when fewer are left.
  std::span<const uint8_t> Take(size_t count);
  // Writes at the position (a position past the end fills the gap with zero
  // bytes) and moves it.
  void Write(const void* bytes, size_t count);
  void Write(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  // false (the position unchanged) for a position before the start.
  bool Seek(int64_t offset, Origin origin);
  uint64_t GetPosition() const { return pos_; }
  // The bytes held; a destination's length also counts a position moved past
  // its last byte (the gap reads as zeros).
  uint64_t GetLength() const { return held().size() > pos_ ? held().size() : pos_; }
  uint64_t Left() const { return pos_ < held().size() ? held().size() - pos_ : 0; }
  // Moves the position to the next multiple of 4.
  void Align4() { pos_ = (pos_ + 3) & ~uint64_t{3}; }

  std::span<const uint8_t> bytes() const { return held(); }
  // The n bytes held at `at` for rewriting in place; null when they are not
  // all held.
  uint8_t* MutableBytes(uint64_t at, size_t n) {
    Own();
    return at <= data_.size() && n <= data_.size() - at ? data_.data() + at : nullptr;
  }
  // Reserves room for a destination of about this size.
  void Reserve(size_t n) {
    Own();
    data_.reserve(n);
  }
  // The bytes with a trailing gap filled.
  const std::vector<uint8_t>& Finished();
  // Writes the bytes to `path` through a new owner-only file in the same
  // folder renamed over the name; on failure nothing is left under it.
  bool Commit(const std::string& path);

 private:
  std::span<const uint8_t> held() const { return isBorrowed_ ? borrowed_ : std::span<const uint8_t>(data_); }
  // Borrowed bytes become the file's own before it is changed.
  void Own();

  std::vector<uint8_t> data_;
  std::span<const uint8_t> borrowed_;
  bool isBorrowed_ = false;
  uint64_t pos_ = 0;
  bool open_ = true;
};

}  // namespace zv::arr
