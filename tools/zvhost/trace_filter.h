// The filter of `zvhost trace show`: which lines of a trace log are trace
// lines, dump lines or damaged, read a piece at a time without recursion so
// that a line of any length (zero bytes left in a damaged log) costs a bounded
// amount of memory and stack.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zvhost {

enum class TraceLineKind {
  Trace,    // "<message, 40 or more characters> ,HH::MM::SS.mmm,PPPP,TTTT"
  Other,    // any other text (the object dumps between trace lines)
  Damaged,  // control bytes, or longer than any line the writers make
};

// A trace log line's kind (without its line end).
TraceLineKind ClassifyTraceLine(std::string_view line);

// Lines longer than this are damaged: no writer makes one (a trace line is
// at most 255 characters, a dump line far less than this).
inline constexpr size_t kLongestTraceLogLine = 64 * 1024;

// Feeds a log through the filter in pieces of any size; `show` receives each
// line to print: trace lines, the other lines with `dumps`, and every damaged
// line as "[damaged line: N bytes]".
class TraceLogFilter {
 public:
  TraceLogFilter(bool dumps, std::function<void(std::string_view)> show) : dumps_(dumps), show_(std::move(show)) {}
  void Feed(std::string_view piece);
  void Finish();  // the last line, when the log does not end with a line end

 private:
  void EndLine();
  bool dumps_;
  std::function<void(std::string_view)> show_;
  std::string line_;       // the line so far, up to kLongestTraceLogLine + 1 bytes
  size_t lineBytes_ = 0;   // its whole length
  bool endsWithCr_ = false;  // its last byte is a carriage return
};

}  // namespace zvhost
