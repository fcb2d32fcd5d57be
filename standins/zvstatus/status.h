// The status-utility stand-in's shared knowledge: where its control file and
// its transcript lie in the machine root, and how the control file is read.
//
// The control file (C:\ZVStatus\control.ini, lines "key=value"):
//   job=0        the utility does not offer request 3 (default 1)
//   unicode=1    bit 0 of the flags word: UTF-16 parameter files (default 0)
//   folder=TEXT  the utility folder the block names (default: the library's)
//   program=TEXT the program file name of every request
//                (default "zvstatusmon.exe")
// Without the file the utility offers every request and takes ANSI files.
#pragma once

#include <string>

namespace zv::status {

inline constexpr char kControlFile[] = "C:\\ZVStatus\\control.ini";
inline constexpr char kTranscript[] = "C:\\ZVStatus\\transcript.txt";
inline constexpr char kProgram[] = "zvstatusmon.exe";

struct Control {
  bool job = true;
  bool unicode = false;
  std::string folder;   // UTF-8; empty: the library's own folder
  std::string program = kProgram;
};

// The control file's settings (defaults where it is missing or says nothing).
Control ReadControl();

}  // namespace zv::status

namespace zv::status {

// Reading the transcript (for tests): the number of starts, and the value of
// a line "KEY "value"" of the last parameter file copy that has it ("<none>"
// when none does).
inline size_t TranscriptStarts(const std::string& t) {
  size_t n = 0;
  for (size_t at = t.find("start "); at != std::string::npos; at = t.find("start ", at + 1))
    if (at == 0 || t[at - 1] == '\n') ++n;
  return n;
}
inline std::string TranscriptValue(const std::string& t, const std::string& key) {
  const size_t at = t.rfind("\n" + key + " \"");
  if (at == std::string::npos) return "<none>";
  const size_t from = at + key.size() + 3;
  return t.substr(from, t.find("\"\n", from) - from);
}

}  // namespace zv::status
