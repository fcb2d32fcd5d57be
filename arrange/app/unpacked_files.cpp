#include "arrange/app/unpacked_files.h"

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

void UnpackedFiles::Keep(std::u16string_view name, std::span<const uint8_t> bytes) {
  std::string key = KeyOf(name);
  if (key.empty() || bytes.size() > kMaxRecordFileBytes || bytes.size() > limit_ - kept_) return;
  // A second name of the same letters in another case is read from the folder.
  auto [at, added] = files_.try_emplace(std::move(key));
  if (!added) return;
  at->second.name = name;
  at->second.bytes.assign(bytes.begin(), bytes.end());
  kept_ += bytes.size();
}

std::vector<uint8_t>* UnpackedFiles::Find(std::u16string_view name) {
  const std::string key = KeyOf(name);
  if (key.empty()) return nullptr;
  const auto at = files_.find(key);
  return at != files_.end() && at->second.name == name ? &at->second.bytes : nullptr;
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
  kept_ -= at->second.bytes.size();
  files_.erase(at);
}

}  // namespace zv::arr
