// Fuzzes the readers of outside module files: the ELF section finder and the
// resource container reader, and the lookups over an accepted container.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/module/elfsection.h"
#include "platform/module/rescontainer.h"

namespace {

void Container(std::span<const uint8_t> bytes) {
  zv::res::Container c;
  std::string err;
  if (!c.Parse(bytes, err)) return;
  // Everything an accepted container says must be readable.
  volatile uint8_t sink = 0;
  for (const auto& e : c.entries()) {
    auto d = c.Data(e);
    if (!d.empty()) sink = sink ^ d.front() ^ d.back();
    if (c.Find(e.type, e.name, e.language) < 0) __builtin_trap();
    if (c.Languages(e.type, e.name).empty()) __builtin_trap();
  }
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  Container(bytes);
  uint64_t off = 0, len = 0;
  std::string err;
  if (zv::elf::FindSection(bytes, ".zvres", off, len, err) == zv::elf::Result::kFound) {
    if (off > size || len > size - off) __builtin_trap();
    Container(bytes.subspan(off, len));
  }
  return 0;
}
