// Finding the resource section in ELF files, with every header checked.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/base/endian.h"
#include "platform/module/elfsection.h"

namespace fs = std::filesystem;
using zv::elf::Result;

namespace {

using Blob = std::vector<uint8_t>;

// A small ELF file: header, ".shstrtab", ".zvres" (payload) and ".text"
// bytes, then the section header table at the end.
struct Elf {
  Blob bytes;
  bool is64;
  size_t shoff, ent;
  // Section headers sit back to back from shoff, so header 2 of an Elf64 file starts at shoff +
  // 128. The damage cases add a field's offset to this.
  size_t Shdr(size_t i) const { return shoff + i * ent; }
};

// Builds the file front to back and writes the headers last, once the offsets are known. With nine
// payload bytes and the default name, an Elf64 file has its names at 64, the payload at 88,
// ".text" at 97 and the section headers at 104, 360 bytes in all.
Elf MakeElf(bool is64, const Blob& payload, const char* name = ".zvres") {
  using namespace zv::le;
  Elf e;
  e.is64 = is64;
  e.ent = is64 ? 64 : 40;
  const size_t eh = is64 ? 64 : 52;
  // The lengths 11 and 7 are given because the literals hold zero bytes, at which a plain C string
  // would end. The second literal's leading zero terminates `name`.
  std::string strtab = std::string("\0.shstrtab\0", 11) + name + std::string("\0.text\0", 7);
  // Offsets into the name table: 1 skips the leading zero, 11 is the length of the first literal,
  // and ".text" follows the name and its zero, at 18 for ".zvres".
  const uint32_t nameShstr = 1, nameRes = 11, nameText = static_cast<uint32_t>(11 + std::strlen(name) + 1);
  Blob b(eh, 0);
  const size_t strOff = b.size();
  b.insert(b.end(), strtab.begin(), strtab.end());
  while (b.size() % 8) b.push_back(0);
  const size_t resOff = b.size();
  b.insert(b.end(), payload.begin(), payload.end());
  const size_t textOff = b.size();
  b.insert(b.end(), 4, 0x90);
  while (b.size() % 8) b.push_back(0);
  e.shoff = b.size();
  // Room for four zeroed headers. Header 0 is never filled in, as ELF reserves it as the null
  // section. No pointer into b may be taken before this resize.
  b.resize(b.size() + 4 * e.ent, 0);
  // The literal is split because "\x7fE" would be read as one hex escape.
  std::memcpy(b.data(), "\x7f" "ELF", 4);
  b[4] = is64 ? 2 : 1;
  b[5] = 1;
  b[6] = 1;
  put16(b.data(), 16, 3);  // shared object
  // Both classes state the same four facts at different places: where the section headers start,
  // their size, their count (4) and the index of the name table (1). Only the table offset changes
  // width.
  if (is64) {
    put64(b.data(), 0x28, e.shoff);
    put16(b.data(), 0x3A, 64);
    put16(b.data(), 0x3C, 4);
    put16(b.data(), 0x3E, 1);
  } else {
    put32(b.data(), 0x20, static_cast<uint32_t>(e.shoff));
    put16(b.data(), 0x2E, 40);
    put16(b.data(), 0x30, 4);
    put16(b.data(), 0x32, 1);
  }
  // Writes name, type, offset and size of header i; the other fields stay zero. Type 3 is a string
  // table, type 1 a section with bytes in the file.
  auto sec = [&](size_t i, uint32_t nm, uint32_t type, size_t off, size_t size) {
    uint8_t* s = b.data() + e.shoff + i * e.ent;
    put32(s, 0, nm);
    put32(s, 4, type);
    if (is64) {
      put64(s, 0x18, off);
      put64(s, 0x20, size);
    } else {
      put32(s, 0x10, static_cast<uint32_t>(off));
      put32(s, 0x14, static_cast<uint32_t>(size));
    }
  };
  sec(1, nameShstr, 3, strOff, strtab.size());
  sec(2, nameRes, 1, resOff, payload.size());
  sec(3, nameText, 1, textOff, 4);
  // sec writes through b, so the bytes are moved out only after its last call.
  e.bytes = std::move(b);
  return e;
}

Result Find(const Blob& b, Blob* out = nullptr, std::string* why = nullptr) {
  uint64_t off = 0, size = 0;
  std::string err;
  Result r = zv::elf::FindSection(b, ".zvres", off, size, err);
  // `out` is written only on kFound, as offset and size describe a section only then.
  if (r == Result::kFound && out) out->assign(b.begin() + off, b.begin() + off + size);
  if (why) *why = err;
  return r;
}

// The parameter is true for a 64-bit file and false for a 32-bit one, so each TEST_P runs once for
// each class.
class ElfSection : public ::testing::TestWithParam<bool> {};

TEST_P(ElfSection, FindsTheSection) {
  const Blob payload = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Elf e = MakeElf(GetParam(), payload);
  Blob got;
  ASSERT_EQ(Find(e.bytes, &got), Result::kFound);
  EXPECT_EQ(got, payload);
  EXPECT_EQ(Find(MakeElf(GetParam(), payload, ".other").bytes), Result::kNoSection);
  // A prefix of the wanted name is another name.
  EXPECT_EQ(Find(MakeElf(GetParam(), payload, ".zvresx").bytes), Result::kNoSection);
  // The reverse case: a comparison that stopped at the end of the section's own name would accept
  // this one.
  EXPECT_EQ(Find(MakeElf(GetParam(), payload, ".zvre").bytes), Result::kNoSection);
}

// The section headers end the file, so even a cut of one byte damages them. kNoSection is not
// accepted here, as it would make a cut file look like a whole one without resources.
TEST_P(ElfSection, EveryTruncationIsRefused) {
  Elf e = MakeElf(GetParam(), Blob(40, 0xAB));
  for (size_t n = 0; n < e.bytes.size(); ++n) {
    Blob cut(e.bytes.begin(), e.bytes.begin() + n);
    Result r = Find(cut);
    EXPECT_TRUE(r == Result::kNotElf || r == Result::kBad) << n;
  }
}

TEST_P(ElfSection, DamagedHeadersAreRefused) {
  const bool is64 = GetParam();
  const Elf good = MakeElf(is64, Blob(24, 0x5A));
  // Takes the field's offset in both classes and writes 8 or 4 bytes to match. The positions come
  // from `good`, which holds for every case because each damages a copy with the same layout.
  auto setShdr = [&](Blob& b, size_t i, size_t field64, size_t field32, uint64_t v) {
    const size_t at = good.Shdr(i) + (is64 ? field64 : field32);
    if (is64)
      zv::le::put64(b.data(), at, v);
    else
      zv::le::put32(b.data(), at, static_cast<uint32_t>(v));
  };
  auto offsetOf = [&](Blob& b, size_t i, uint64_t v) { setShdr(b, i, 0x18, 0x10, v); };
  auto sizeOf = [&](Blob& b, size_t i, uint64_t v) { setShdr(b, i, 0x20, 0x14, v); };
  // The wrap cases choose sizes whose end overflows: in Elf64 the section starts at 88, and 88 +
  // (2^64 - 5) comes out as 83, which looks inside the file. Type 8 marks a section that has no
  // bytes in the file. The extended cases are valid ELF: a count of 0 or a name index of 0xFFFF
  // sends the reader to header 0 for the real value.
  struct Case {
    const char* what;
    std::function<void(Blob&)> damage;
    Result expect;
  } cases[] = {
      {"magic", [](Blob& b) { b[1] = 'X'; }, Result::kNotElf},
      {"class", [](Blob& b) { b[4] = 3; }, Result::kBad},
      {"big-endian", [](Blob& b) { b[5] = 2; }, Result::kBad},
      {"version", [](Blob& b) { b[6] = 2; }, Result::kBad},
      {"no section headers", [&](Blob& b) { if (is64) zv::le::put64(b.data(), 0x28, 0); else zv::le::put32(b.data(), 0x20, 0); }, Result::kNoSection},
      {"section headers past the end", [&](Blob& b) { if (is64) zv::le::put64(b.data(), 0x28, ~0ull - 8); else zv::le::put32(b.data(), 0x20, 0xFFFFFFF0u); }, Result::kBad},
      {"entry size", [&](Blob& b) { zv::le::put16(b.data(), is64 ? 0x3A : 0x2E, 32); }, Result::kBad},
      {"too many sections", [&](Blob& b) { zv::le::put16(b.data(), is64 ? 0x3C : 0x30, 0xFFFE); }, Result::kBad},
      {"name table index", [&](Blob& b) { zv::le::put16(b.data(), is64 ? 0x3E : 0x32, 4); }, Result::kBad},
      {"name table past the end", [&](Blob& b) { offsetOf(b, 1, b.size()); }, Result::kBad},
      {"name table size wraps", [&](Blob& b) { sizeOf(b, 1, is64 ? ~0ull : 0xFFFFFFFFu); }, Result::kBad},
      {"name table without bytes", [&](Blob& b) { zv::le::put32(b.data(), good.Shdr(1) + 4, 8); }, Result::kBad},
      {"name past its table", [&](Blob& b) { zv::le::put32(b.data(), good.Shdr(2), 0x7FFF); }, Result::kBad},
      {"section past the end", [&](Blob& b) { offsetOf(b, 2, b.size() - 8); }, Result::kBad},
      {"section size wraps", [&](Blob& b) { sizeOf(b, 2, is64 ? ~0ull - 4 : 0xFFFFFFFBu); }, Result::kBad},
      {"section without bytes", [&](Blob& b) { zv::le::put32(b.data(), good.Shdr(2) + 4, 8); }, Result::kBad},
      {"extended count", [&](Blob& b) { zv::le::put16(b.data(), is64 ? 0x3C : 0x30, 0); sizeOf(b, 0, 4); }, Result::kFound},
      {"extended count too large", [&](Blob& b) { zv::le::put16(b.data(), is64 ? 0x3C : 0x30, 0); sizeOf(b, 0, is64 ? ~0ull : 0xFFFFFFFFu); }, Result::kBad},
      {"extended name table index", [&](Blob& b) { zv::le::put16(b.data(), is64 ? 0x3E : 0x32, 0xFFFF); zv::le::put32(b.data(), good.Shdr(0) + (is64 ? 0x28 : 0x18), 1); }, Result::kFound},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that damage does not add up.
    Blob b = good.bytes;
    c.damage(b);
    std::string why;
    EXPECT_EQ(Find(b, nullptr, &why), c.expect) << c.what << ": " << why;
    // A reason is required for kNoSection as well as for the errors.
    if (c.expect != Result::kFound) {
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, ElfSection, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Elf64") : std::string("Elf32"); });

TEST(ElfSectionFile, TheLinkedModuleCarriesTheCompiledContainer) {
  Blob section;
  std::string err;
  ASSERT_EQ(zv::elf::ReadSection(ZV_TESTMOD_PATH, ".zvres", section, err), Result::kFound) << err;
  std::ifstream in(ZV_TESTMOD_BLOB, std::ios::binary);
  Blob blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(blob.empty());
  // The section may be longer than the compiled container, for instance by padding, so only its
  // front is compared. This check also keeps the iterators below in range.
  ASSERT_GE(section.size(), blob.size());
  EXPECT_EQ(Blob(section.begin(), section.begin() + blob.size()), blob);

  EXPECT_EQ(zv::elf::ReadSection("/nonexistent/file.so", ".zvres", section, err), Result::kIoError);
  // A directory exists but has no bytes to read, so it counts as an I/O error and not as a bad
  // file.
  EXPECT_EQ(zv::elf::ReadSection(fs::temp_directory_path(), ".zvres", section, err), Result::kIoError);
  // A file ELF by its magic but cut short.
  const fs::path cut = fs::path(std::getenv("ZV_ROOT")) / "cut.so";
  fs::create_directories(cut.parent_path());
  {
    // The inner block closes both streams, so the half file is fully written before ReadSection
    // opens it.
    std::ifstream src(ZV_TESTMOD_PATH, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  EXPECT_EQ(zv::elf::ReadSection(cut, ".zvres", section, err), Result::kBad);
  EXPECT_FALSE(err.empty());
}

}  // namespace
