/*
 * Copies text and whole blocks in and out of the settings record by byte offset. Sizes are checked
 * first, so a read starting past the end is empty and a write that does not fit does nothing.
 */
#include "render/spoolstream/job_settings.h"

#include <algorithm>
#include <cstring>

namespace zv::spoolstream::jsr {

std::string View::Text(size_t off, size_t size) const {
  if (off >= r_.size()) return {};
  size = std::min(size, r_.size() - off);
  const char* p = reinterpret_cast<const char*>(r_.data() + off);
  // strnlen bounds the scan when the field has no terminating NUL.
  return std::string(p, strnlen(p, size));
}

void Editor::Text(size_t off, size_t size, std::string_view text) {
  if (size == 0 || !InBounds(r_.size(), off, size)) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memset(r_.data() + off, 0, size);
  std::memcpy(r_.data() + off, text.data(), n);
}

void Editor::Zero(size_t off, size_t len) {
  if (InBounds(r_.size(), off, len)) std::memset(r_.data() + off, 0, len);
}

bool CopyPrivatePart(std::span<uint8_t> record, std::span<const uint8_t> devmode) {
  if (record.size() < kSize || devmode.size() < kDevmodePublicSize + 2) return false;
  // The size test above guarantees that the two bytes of this length word are there.
  const uint16_t n = le::get16(devmode.data(), kDevmodePublicSize);
  if (n != kPrivateSize || !InBounds(devmode.size(), kDevmodePublicSize, n)) return false;
  std::memcpy(record.data() + kPrivate, devmode.data() + kDevmodePublicSize, n);
  return true;
}

void InitRecord(std::span<uint8_t> record) {
  if (record.size() < kSize) return;
  // Bytes beyond kSize in a longer buffer are left alone.
  std::memset(record.data(), 0, kSize);
  Editor e(record);
  e.U32(kHead28, kHead28Value);
  e.U16(kPrivateSizeWord, static_cast<uint16_t>(kPrivateSize));
}

}  // namespace zv::spoolstream::jsr
