// Fuzzes the trace-log filter of `zvhost trace show`: the input bytes are a
// log, fed in pieces whose sizes the first byte chooses. Invariants: the lines
// shown are the same whatever the pieces, and every line shown is a trace
// line, a dump line (with dumps) or a damaged-line notice of bounded length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zvhost/trace_filter.h"

namespace {

std::vector<std::string> Show(std::string_view log, bool dumps, size_t piece) {
  std::vector<std::string> lines;
  zvhost::TraceLogFilter f(dumps, [&](std::string_view l) { lines.emplace_back(l); });
  for (size_t at = 0; at < log.size(); at += piece) f.Feed(log.substr(at, piece));
  f.Finish();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 97;
  const std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
  for (bool dumps : {false, true}) {
    const auto whole = Show(log, dumps, log.size() + 1);
    if (whole != Show(log, dumps, piece)) std::abort();
    for (const auto& l : whole) {
      const auto kind = zvhost::ClassifyTraceLine(l);
      if (kind == zvhost::TraceLineKind::Damaged && l.rfind("[damaged line: ", 0) != 0) std::abort();
      if (kind == zvhost::TraceLineKind::Other && !dumps && l.rfind("[damaged line: ", 0) != 0) std::abort();
      if (l.size() > zvhost::kLongestTraceLogLine) std::abort();
    }
  }
  return 0;
}
