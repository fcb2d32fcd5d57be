// Fuzzes the splitting of command lines (UTF-16 text from the input bytes).
// Invariant: quoting each argument after the program name and splitting the
// joined line again gives the same arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sync/process.h"

namespace {

std::u16string Quote(const std::u16string& a) {
  if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string::npos) return a;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : a) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string line;
  for (size_t i = 0; i + 1 < size; i += 2) line += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::vector<std::u16string> args = zv::SplitCommandLine(line);
  if (args.size() < 2) return 0;
  std::u16string again = u"p";
  for (size_t i = 1; i < args.size(); ++i) again += u" " + Quote(args[i]);
  std::vector<std::u16string> back = zv::SplitCommandLine(again);
  if (back.size() != args.size()) std::abort();
  for (size_t i = 1; i < args.size(); ++i)
    if (back[i] != args[i]) std::abort();
  return 0;
}
