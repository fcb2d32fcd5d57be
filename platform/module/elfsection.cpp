/*
 * Looks up a section by name in an ELF image held in memory or in a file. Both entry points wrap
 * their source in a read callback and leave the parsing to Find, which checks the header, settles
 * the section count and the name table, and then walks the section headers. Offsets and sizes
 * taken from the image are checked against its length before bytes are read through them. Only
 * little-endian files are accepted, of 32 or 64 bits.
 */
#include "platform/module/elfsection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/base/endian.h"

namespace zv::elf {
namespace {

// Reads `len` bytes at `off`; false when they are not all there.
using ReadFn = std::function<bool(uint64_t off, size_t len, uint8_t* dst)>;

constexpr uint32_t kShtNobits = 8;
constexpr uint16_t kShnXindex = 0xFFFF;
// Bounds the walk and keeps the table size small: 1048576 headers of 64 bytes are 64 MiB, far from
// overflowing 64 bits.
constexpr uint64_t kMaxSections = 1u << 20;

// Compares without adding off and len, whose sum could wrap round. In a file of 100 bytes, offset
// 90 allows 10 bytes but not 11, and a huge offset fails before the subtraction.
bool InFile(uint64_t fileSize, uint64_t off, uint64_t len) { return off <= fileSize && len <= fileSize - off; }

struct Shdr {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

Result Find(const ReadFn& read, uint64_t fileSize, const std::string& want, uint64_t& secOff,
            uint64_t& secSize, std::string& error) {
  // Has room for the larger of the two headers. The first 16 bytes give the class, and the class
  // decides how much is then read in full, 64 or 52 bytes.
  uint8_t id[64] = {};
  if (fileSize < 16 || !read(0, 16, id)) {
    error = "file too short for an ELF header";
    return Result::kNotElf;
  }
  // The literal is in two parts because E is a hex digit and would be taken into the escape.
  if (std::memcmp(id, "\x7f" "ELF", 4) != 0) {
    error = "not an ELF file";
    return Result::kNotElf;
  }
  const int cls = id[4];
  if (cls != 1 && cls != 2) {
    error = "unknown ELF class";
    return Result::kBad;
  }
  if (id[5] != 1) {
    error = "not a little-endian ELF file";
    return Result::kBad;
  }
  if (id[6] != 1) {
    error = "unknown ELF version";
    return Result::kBad;
  }
  const bool is64 = cls == 2;
  const size_t ehSize = is64 ? 64 : 52;
  if (!InFile(fileSize, 0, ehSize) || !read(0, ehSize, id)) {
    error = "truncated ELF header";
    return Result::kBad;
  }
  uint64_t shoff = is64 ? le::get64(id, 0x28) : le::get32(id, 0x20);
  uint16_t shentsize = le::get16(id, is64 ? 0x3A : 0x2E);
  uint64_t shnum = le::get16(id, is64 ? 0x3C : 0x30);
  uint32_t shstrndx = le::get16(id, is64 ? 0x3E : 0x32);
  const size_t entSize = is64 ? 64 : 40;
  // An ELF file may do without a section table, so this counts as a missing section and not as a
  // damaged file.
  if (shoff == 0) {
    error = "ELF file without section headers";
    return Result::kNoSection;
  }
  if (shentsize != entSize) {
    error = "unexpected ELF section header size";
    return Result::kBad;
  }

  auto readShdr = [&](uint64_t index, Shdr& s) -> bool {
    uint8_t b[64];
    uint64_t off = shoff + index * entSize;
    // Counts from the table's start to the end of this entry: 64-bit entry 2 needs 192 bytes from
    // shoff and is read at shoff + 128.
    if (!InFile(fileSize, shoff, (index + 1) * entSize) || !read(off, entSize, b)) return false;
    s.name = le::get32(b, 0);
    s.type = le::get32(b, 4);
    if (is64) {
      s.offset = le::get64(b, 0x18);
      s.size = le::get64(b, 0x20);
      s.link = le::get32(b, 0x28);
    } else {
      s.offset = le::get32(b, 0x10);
      s.size = le::get32(b, 0x14);
      s.link = le::get32(b, 0x18);
    }
    return true;
  };

  // Extended numbering: counts that do not fit the header live in section 0.
  if (shnum == 0 || shstrndx == kShnXindex) {
    Shdr s0;
    if (!readShdr(0, s0)) {
      error = "ELF section header table out of the file";
      return Result::kBad;
    }
    if (shnum == 0) shnum = s0.size;
    if (shstrndx == kShnXindex) shstrndx = s0.link;
  }
  if (shnum == 0 || shnum > kMaxSections || !InFile(fileSize, shoff, shnum * entSize)) {
    error = "ELF section header table out of the file";
    return Result::kBad;
  }
  if (shstrndx >= shnum) {
    error = "ELF section name table index out of range";
    return Result::kBad;
  }
  Shdr strtab;
  if (!readShdr(shstrndx, strtab) || strtab.type == kShtNobits || !InFile(fileSize, strtab.offset, strtab.size)) {
    error = "ELF section name table out of the file";
    return Result::kBad;
  }
  const size_t nameLen = want.size() + 1;  // with its terminator
  std::vector<uint8_t> nameBuf(nameLen);
  for (uint64_t i = 0; i < shnum; ++i) {
    Shdr s;
    if (!readShdr(i, s)) {
      error = "ELF section header out of the file";
      return Result::kBad;
    }
    if (s.name >= strtab.size) {
      if (i == 0) continue;  // the null section may carry anything
      error = "ELF section name out of the name table";
      return Result::kBad;
    }
    if (strtab.size - s.name < nameLen) continue;  // cannot hold the name we want
    if (!read(strtab.offset + s.name, nameLen, nameBuf.data())) {
      error = "ELF section name out of the file";
      return Result::kBad;
    }
    // The terminator is part of the comparison, so .data does not match .data1. The first match
    // decides, even when it then turns out unusable.
    if (std::memcmp(nameBuf.data(), want.c_str(), nameLen) != 0) continue;
    if (s.type == kShtNobits) {
      error = "section " + want + " holds no bytes in the file";
      return Result::kBad;
    }
    if (!InFile(fileSize, s.offset, s.size)) {
      error = "section " + want + " reaches past the end of the file";
      return Result::kBad;
    }
    // Checked here, before ReadSection allocates a buffer of this size.
    if (s.size > kMaxSectionSize) {
      error = "section " + want + " is too large";
      return Result::kBad;
    }
    secOff = s.offset;
    secSize = s.size;
    return Result::kFound;
  }
  error = "no section " + want;
  return Result::kNoSection;
}

}  // namespace

Result FindSection(std::span<const uint8_t> image, const std::string& name, uint64_t& offset, uint64_t& size,
                   std::string& error) {
  ReadFn read = [&](uint64_t off, size_t len, uint8_t* dst) {
    if (!InFile(image.size(), off, len)) return false;
    // An empty image may have a null data pointer, which memcpy must not get even for 0 bytes.
    if (len) std::memcpy(dst, image.data() + off, len);
    return true;
  };
  return Find(read, image.size(), name, offset, size, error);
}

Result ReadSection(const std::filesystem::path& file, const std::string& name, std::vector<uint8_t>& bytes,
                   std::string& error) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = file.string() + ": " + std::strerror(errno);
    return Result::kIoError;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = file.string() + ": not a regular file";
    ::close(fd);
    return Result::kIoError;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  // Tells a failed read from a bad offset: both make the callback return false, but only the first
  // is an I/O error and replaces what Find reported.
  bool ioFailed = false;
  ReadFn read = [&](uint64_t off, size_t len, uint8_t* dst) {
    if (!InFile(fileSize, off, len)) return false;
    size_t done = 0;
    while (done < len) {
      ssize_t n = ::pread(fd, dst + done, len - done, static_cast<off_t>(off + done));
      if (n < 0 && errno == EINTR) continue;
      // Getting 0 bytes inside the size fstat gave means the file has become shorter, which counts
      // as a read error.
      if (n <= 0) {
        ioFailed = true;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  };
  uint64_t off = 0, size = 0;
  Result r = Find(read, fileSize, name, off, size, error);
  if (r == Result::kFound) {
    // An empty section passes too: no bytes are read and the result is kFound with an empty
    // vector.
    bytes.assign(static_cast<size_t>(size), 0);
    if (!read(off, static_cast<size_t>(size), bytes.data())) {
      error = file.string() + ": cannot read section " + name;
      r = Result::kIoError;
      bytes.clear();
    }
  } else if (ioFailed) {
    error = file.string() + ": read error";
    r = Result::kIoError;
  }
  ::close(fd);
  return r;
}

}  // namespace zv::elf
