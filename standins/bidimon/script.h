// The reply script and the transcript of the port-monitor stand-in: one pair
// of files per port under the machine root's folder "bidimon".
//
// Script: lines "key=value" (text with the escapes \r \n \f \t \\ and \xHH):
//   deviceid=BYTES       the printer's device ID
//   reply=BYTES          the raw reply to a command block
//   fail=N               every exchange fails with Win32 code N (13003, 13004, 50, 6 ...)
//   unsupported=SCHEMA   that schema answers 13005 (a name after the last ':' is enough)
//   noanswer=SCHEMA      that schema is answered with no answer (count 0)
//   delay=MS             every exchange answers after MS milliseconds (at most 60,000)
// Transcript: one line per request of every exchange, in order:
//   "<schema>\t<input bytes in hexadecimal>\n"
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zv::bidimon {

struct Script {
  std::string deviceId;
  std::string reply;
  unsigned fail = 0;
  std::vector<std::string> unsupported;
  std::vector<std::string> noAnswer;
  unsigned delayMs = 0;
};

// The port's files; characters other than letters, digits, '-' and '_' of
// the port name become '_'.
std::filesystem::path ScriptPath(const std::string& port);
std::filesystem::path TranscriptPath(const std::string& port);

// Reads a script; a missing file is an empty script. Unknown keys are ignored.
Script ReadScript(const std::string& port);
Script ParseScript(const std::string& text);
std::string Unescape(const std::string& text);
std::string Escape(const std::string& bytes);
// Writes a script (tests and the installation).
bool WriteScript(const std::string& port, const Script& script);

struct TranscriptLine {
  std::string schema;
  std::string input;  // the bytes
};
std::vector<TranscriptLine> ReadTranscript(const std::string& port);

}  // namespace zv::bidimon
