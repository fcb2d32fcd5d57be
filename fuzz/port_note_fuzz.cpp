// Fuzzes the reading of a file port's note (the first line of the input
// bytes is the port's file, the rest the note). Invariant: a length is given
// only for a note that names exactly that file, and it is the note's number.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/spool/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t nl = bytes.find('\n');
  const std::string target = nl == std::string::npos ? "/root/c/port.prn" : bytes.substr(0, nl);
  const std::string note = nl == std::string::npos ? bytes : bytes.substr(nl + 1);
  const auto length = zv::spool::PortNoteLength(note, target);
  if (!length) return 0;
  const size_t end = note.find('\n');
  if (end == std::string::npos || note.substr(end + 1) != target + "\n") std::abort();
  if (std::to_string(*length) != note.substr(0, end).erase(0, std::min(note.find_first_not_of('0'), end - 1)))
    std::abort();
  return 0;
}
