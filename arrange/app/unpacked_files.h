// The bytes of the files an archive load unpacked, kept from the unpacking so
// that the settings checks and the previews of the loaded pages use them
// instead of reading every file of CMB_FOLDER again.
//
// Kept bytes stand for the file of that name in the folder only as long as
// nothing else writes it, so the load tells every name it writes there (a
// preview, a scratch file). Only names of printable ASCII characters that the
// host's path mapping finds as they are (no trailing dot or space, none of
// the characters a Windows name refuses) are kept, and of names that differ
// only in letter case the first; every other file is read from the folder as
// before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cab/cab.h"

namespace zv::arr {

class UnpackedFiles {
 public:
  // Kept bytes in all (beyond it the files are read from the folder); a
  // file held where the unpacking left it counts twice its size, as the
  // unpacking's buffer may be up to twice as large.
  static constexpr size_t kDefaultLimit = size_t{256} << 20;

  explicit UnpackedFiles(size_t limit = kDefaultLimit) : limit_(limit) {}

  // The bytes of the file unpacked under this name, held where the
  // unpacking left them (no copy). A file above the largest work file read
  // (kMaxRecordFileBytes), one that would pass the limit and one of a name
  // that is not kept (above) are not kept.
  void Keep(std::u16string_view name, const zv::cab::HeldBytes& bytes);
  // The same with a copy of the bytes.
  void Keep(std::u16string_view name, std::span<const uint8_t> bytes);
  // The kept bytes of the file of exactly this name, or null.
  const std::span<const uint8_t>* Find(std::u16string_view name) const;
  // The kept file of exactly this name was written again with these bytes:
  // they are kept in place of the old ones.
  void Rewritten(std::u16string_view name, std::vector<uint8_t> bytes);
  // A file of this name was written in the folder: the file any letter case
  // of it names is no longer kept.
  void Written(std::u16string_view name);

  // What the kept files count against the limit.
  size_t BytesKept() const { return kept_; }

 private:
  struct File {
    std::u16string name;  // exactly as unpacked
    zv::cab::HeldBytes held;
    size_t cost = 0;  // what it counts against the limit
  };
  void Hold(std::u16string_view name, const zv::cab::HeldBytes& bytes, size_t cost);
  size_t limit_;
  size_t kept_ = 0;
  std::unordered_map<std::string, File> files_;  // by the name in capitals
};

}  // namespace zv::arr
