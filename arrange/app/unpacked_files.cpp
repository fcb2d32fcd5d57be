#include "arrange/app/unpacked_files.h"

#include <algorithm>
#include <memory>

#include "arrange/engine/record_file.h"

namespace zv::arr {

namespace {

// The name in ASCII capitals, for a name that is kept; empty for any other.
std::string KeyOf(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." || name.back() == u'.' || name.back() == u' ') return {};
  std::string key;
  key.reserve(name.size());
  for (const char16_t c : name) {
    if (c < 0x20 || c >= 0x7F) return {};
    switch (c) {
      case u'<': case u'>': case u'"': case u'|': case u'?': case u'*': case u':': case u'\\': case u'/':
        return {};
      default:
        break;
    }
    key.push_back(static_cast<char>(c >= u'a' && c <= u'z' ? c - 0x20 : c));
  }
  return key;
}

}  // namespace

void UnpackedFiles::Keep(std::u16string_view name, const zv::cab::HeldBytes& bytes) {
  std::string key = KeyOf(name);
  const size_t size = bytes.bytes.size();
  if (key.empty() || size > kMaxRecordFileBytes || size > limit_ - std::min(kept_, limit_)) return;
  // A second name of the same letters in another case is read from the folder.
  auto [at, added] = files_.try_emplace(std::move(key));
  if (!added) return;
  at->second.name = name;
  at->second.held = bytes;
  kept_ += size;
}

namespace {
// Bytes of our own, held as the unpacking holds its own.
zv::cab::HeldBytes HoldCopy(std::vector<uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return zv::cab::HeldBytes{std::span<const uint8_t>(*owned), owned};
}
}  // namespace

void UnpackedFiles::Keep(std::u16string_view name, std::span<const uint8_t> bytes) {
  if (KeyOf(name).empty() || bytes.size() > kMaxRecordFileBytes || bytes.size() > limit_ - std::min(kept_, limit_))
    return;
  Keep(name, HoldCopy(std::vector<uint8_t>(bytes.begin(), bytes.end())));
}

const std::span<const uint8_t>* UnpackedFiles::Find(std::u16string_view name) const {
  const std::string key = KeyOf(name);
  if (key.empty()) return nullptr;
  const auto at = files_.find(key);
  return at != files_.end() && at->second.name == name ? &at->second.held.bytes : nullptr;
}

void UnpackedFiles::Rewritten(std::u16string_view name, std::vector<uint8_t> bytes) {
  const std::string key = KeyOf(name);
  const auto at = key.empty() ? files_.end() : files_.find(key);
  if (at == files_.end() || at->second.name != name) return;
  kept_ = kept_ - at->second.held.bytes.size() + bytes.size();
  at->second.held = HoldCopy(std::move(bytes));
}

void UnpackedFiles::Written(std::u16string_view name) {
  const std::string key = KeyOf(name);
  if (key.empty()) {
    // Which file such a name reaches is the path mapping's: none is trusted.
    files_.clear();
    kept_ = 0;
    return;
  }
  const auto at = files_.find(key);
  if (at == files_.end()) return;
  kept_ -= at->second.held.bytes.size();
  files_.erase(at);
}

}  // namespace zv::arr
