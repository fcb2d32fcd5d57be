// Arbitrary bytes as a form file the form module made: the data offset read
// from it is either refused or lies within the file, after its own word.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/base/endian.h"
#include "spool/form_registration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("form", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const auto offset = zv::spl::SplFormDataOffset(fd);
  ::close(fd);
  if (offset) {
    if (size < 4 || *offset < 4 || *offset > size || *offset != zv::le::get32(data, 0)) __builtin_trap();
  } else if (size >= 4) {
    const uint32_t word = zv::le::get32(data, 0);
    if (word >= 4 && word <= size) __builtin_trap();  // a good offset refused
  }
  return 0;
}
