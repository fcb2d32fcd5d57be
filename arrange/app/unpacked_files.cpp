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

namespace {
// Bytes of our own, held as the unpacking holds its own.
zv::cab::HeldBytes HoldCopy(std::vector<uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return zv::cab::HeldBytes{std::span<const uint8_t>(*owned), owned};
}
}  // namespace

void UnpackedFiles::Hold(std::u16string_view name, const zv::cab::HeldBytes& bytes, size_t cost) {
  std::string key = KeyOf(name);
  if (key.empty() || bytes.bytes.size() > kMaxRecordFileBytes || cost > limit_ - std::min(kept_, limit_)) return;
  // A second name of the same letters in another case is read from the folder.
  auto [at, added] = files_.try_emplace(std::move(key));
  if (!added) return;
  at->second.name = name;
  at->second.held = bytes;
  at->second.cost = cost;
  kept_ += cost;
}

void UnpackedFiles::Keep(std::u16string_view name, const zv::cab::HeldBytes& bytes) {
  // The unpacking's buffer may be up to twice as large as the bytes in it.
  Hold(name, bytes, 2 * bytes.bytes.size());
}

void UnpackedFiles::Keep(std::u16string_view name, std::span<const uint8_t> bytes) {
  if (KeyOf(name).empty() || bytes.size() > kMaxRecordFileBytes || bytes.size() > limit_ - std::min(kept_, limit_))
    return;
  Hold(name, HoldCopy(std::vector<uint8_t>(bytes.begin(), bytes.end())), bytes.size());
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
  kept_ = kept_ - at->second.cost + bytes.size();
  at->second.cost = bytes.size();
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
  kept_ -= at->second.cost;
  files_.erase(at);
}

}  // namespace zv::arr
