// The trace log filter of `zvhost trace show`.
#include "tools/zvhost/trace_filter.h"

namespace zvhost {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Steps back over exactly n digits (n > 0) or at least `atLeast` (n == 0)
// before `end`; returns the new end, or npos when they are not there.
size_t BackOverDigits(std::string_view s, size_t end, size_t n, size_t atLeast = 0) {
  size_t at = end;
  while (at > 0 && Digit(s[at - 1]) && (n == 0 || end - at < n)) --at;
  const size_t got = end - at;
  if (n ? got != n : got < atLeast) return std::string_view::npos;
  return at;
}

bool BackOver(std::string_view s, size_t& end, std::string_view text) {
  if (end < text.size() || s.substr(end - text.size(), text.size()) != text) return false;
  end -= text.size();
  return true;
}

}  // namespace

TraceLineKind ClassifyTraceLine(std::string_view line) {
  if (line.size() > kLongestTraceLogLine) return TraceLineKind::Damaged;
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return TraceLineKind::Damaged;
  // From the end: ",TTTT" ",PPPP" (four digits or more), ".mmm", "::SS",
  // "::MM", " ,HH", and at least 40 characters of message before them.
  size_t end = line.size();
  struct Step {
    size_t digits, atLeast;
    std::string_view before;
  } steps[] = {{0, 4, ","}, {0, 4, ","}, {3, 0, "."}, {2, 0, "::"}, {2, 0, "::"}, {2, 0, " ,"}};
  for (const Step& s : steps) {
    end = BackOverDigits(line, end, s.digits, s.atLeast);
    if (end == std::string_view::npos || !BackOver(line, end, s.before)) return TraceLineKind::Other;
  }
  return end >= 40 ? TraceLineKind::Trace : TraceLineKind::Other;
}

void TraceLogFilter::Feed(std::string_view piece) {
  while (!piece.empty()) {
    size_t nl = piece.find('\n');
    std::string_view part = piece.substr(0, nl);
    lineBytes_ += part.size();
    if (!part.empty()) endsWithCr_ = part.back() == '\r';
    if (line_.size() <= kLongestTraceLogLine)
      line_.append(part.substr(0, kLongestTraceLogLine + 1 - line_.size()));
    if (nl == std::string_view::npos) return;
    EndLine();
    piece.remove_prefix(nl + 1);
  }
}

void TraceLogFilter::Finish() {
  if (lineBytes_) EndLine();
}

void TraceLogFilter::EndLine() {
  std::string_view line = line_;
  const bool crlf = lineBytes_ > 0 && endsWithCr_;
  if (crlf && lineBytes_ == line.size()) line.remove_suffix(1);
  switch (ClassifyTraceLine(line)) {
    case TraceLineKind::Trace:
      show_(line);
      break;
    case TraceLineKind::Other:
      if (dumps_) show_(line);
      break;
    case TraceLineKind::Damaged: {
      show_("[damaged line: " + std::to_string(lineBytes_ - (crlf ? 1 : 0)) + " bytes]");
      break;
    }
  }
  line_.clear();
  lineBytes_ = 0;
  endsWithCr_ = false;
}

}  // namespace zvhost
