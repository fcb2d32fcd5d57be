// Finding a named section in an ELF file without loading it.
//
// Reads ELF32 and ELF64 little-endian files (any object type). Every field
// that locates something is checked against the size of the file before it is
// used: section header table, section name table, names, and the section's
// own bytes. Nothing of the file is ever executed or mapped executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zv::elf {

enum class Result {
  kFound,     // the section is there; its bytes were returned
  kNoSection, // a valid ELF file without that section
  kNotElf,    // the file does not start with the ELF magic
  kBad,       // an ELF file whose headers are damaged or unsupported
  kIoError,   // the file could not be opened or read
};

// Upper bound of a section we agree to read (resource sections are a few MB).
constexpr uint64_t kMaxSectionSize = 512ull * 1024 * 1024;

// Looks the section `name` up in an ELF image held in memory. On kFound,
// `offset` and `size` locate the section's bytes inside `image`.
Result FindSection(std::span<const uint8_t> image, const std::string& name, uint64_t& offset,
                   uint64_t& size, std::string& error);

// The same over a file, reading only the headers and the section itself.
Result ReadSection(const std::filesystem::path& file, const std::string& name,
                   std::vector<uint8_t>& bytes, std::string& error);

}  // namespace zv::elf
