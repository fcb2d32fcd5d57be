// Fuzzes the splitting of command lines (UTF-16 text from the input bytes).
// Invariant: building a command line again from the split program and
// arguments with the platform's quoting and splitting it gives the same
// program and arguments (a program that holds a double quote cannot be
// carried and is refused).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sync/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string line;
  for (size_t i = 0; i + 1 < size; i += 2) line += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::vector<std::u16string> args = zv::SplitCommandLine(line);
  if (args.empty()) return 0;
  std::vector<std::u16string> rest(args.begin() + 1, args.end());
  std::u16string program = args[0].empty() ? u"p" : args[0];
  std::u16string again;
  if (!zv::BuildCommandLine(program, rest, again)) {
    if (program.find(u'"') == std::u16string::npos) std::abort();
    return 0;
  }
  std::vector<std::u16string> back = zv::SplitCommandLine(again);
  if (back.size() != args.size() || back[0] != program) std::abort();
  for (size_t i = 1; i < args.size(); ++i)
    if (back[i] != args[i]) std::abort();
  return 0;
}
