// A well-formed cabinet around fuzzed lists, given to the load. The input:
// a flags byte (bit 0: a wrong start key, bit 1: no "treeElement.tmp",
// bit 2: raw bytes after the records, bit 3: the 4-up order 2); a count of
// node files (0 to 7), each a length byte and that many UTF-8 bytes of its
// name; then records of 12 bytes each: kind (0 page, 1 job, else an unknown
// kind), byte 4, the first and second file name (an index into the node
// files, 0xFE for none, anything else a name of its own: "..\<byte>"), duplex,
// the page flags' low byte, and six bytes of the document name; the rest,
// with bit 2, as raw bytes. The checks are archive_fuzz::Env's.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/arrange_archive_env.h"
#include "platform/cab/cab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace archive_fuzz;
  static Env env;
  size_t at = 0;
  auto take = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const uint8_t flags = take();
  std::vector<std::u16string> names;
  for (int n = take() % 8; n > 0 && at < size; --n) {
    const size_t length = take() % 32;
    std::string utf8;
    while (utf8.size() < length && at < size) utf8 += char(take());
    names.push_back(zv::MbToU16(utf8, CP_UTF8));
  }
  std::string tree(4, '\0');
  tree[0] = (flags & 8) ? 2 : 0;
  auto nameOf = [&](uint8_t b) -> std::u16string {
    if (b < names.size()) return names[b];
    if (b == 0xFE) return u"";
    return u"..\\" + std::u16string(1, char16_t(b));
  };
  while (size - at >= 12) {
    TreeElementRecord r;
    const uint8_t kind = take();
    r.kind = kind < 2 ? kind : 7;
    r.inJob = take();
    r.first = nameOf(take());
    r.second = nameOf(take());
    r.duplex = take();
    r.pageFlags = take();
    for (int i = 0; i < 6; ++i) r.documentName += char16_t(take());
    std::string bytes(kTreeElementRecordSize, '\0');
    EncodeTreeElementRecord(r, reinterpret_cast<uint8_t*>(bytes.data()));
    tree += bytes;
  }
  if (flags & 4) tree.append(reinterpret_cast<const char*>(data + at), size - at);

  const fs::path sources = env.Input() / "sources";
  std::error_code ec;
  fs::create_directories(sources, ec);
  std::vector<std::pair<std::u16string, fs::path>> entries;
  auto add = [&](const std::u16string& name, const std::string& bytes) {
    const fs::path p = sources / std::to_string(entries.size());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    entries.emplace_back(name, p);
  };
  add(kAttestationFile, (flags & 1) ? "Another Driver" : zv::U16ToMb(kKey));
  for (size_t i = 0; i < names.size(); ++i) add(names[i], "node file " + std::to_string(i));
  if (!(flags & 2)) add(kTreeElementFile, tree);
  // Names the cabinet writer itself refuses make no input.
  if (!zv::cab::Create(env.Input() / "lists.zcj", entries, zv::cab::Compression::MSZIP)) return 0;
  env.LoadAndCheck(u"lists.zcj");
  return 0;
}
