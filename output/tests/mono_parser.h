// A reader of zvoutw's job bytes for the tests.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace player_test {

// A reader of zvoutw's output written from the command rules: RKP lines end
// with LF; a page-language command is GS, its parameters and a name of
// lower-case letters (or "{") ended by one capital; "cdb{I" is followed by
// exactly the bytes its first parameter announces; FF ends a page; ESC 0x01
// "@RKP " LF ends the job.
struct Parsed {
  std::vector<std::string> commands;  // names with parameters, in order
  std::vector<std::string> sections;  // the raw bytes of each section
  int pages = 0;
  bool jobEnd = false;
  bool ok = true;
  std::string error;
};

inline Parsed ParseMonoJob(const std::string& b) {
  Parsed p;
  size_t i = 0;
  auto fail = [&](const std::string& why) {
    p.ok = false;
    p.error = why + " at " + std::to_string(i);
  };
  while (i < b.size() && p.ok) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (b.compare(i, 5, "@RKP ") == 0) {
      size_t lf = b.find('\n', i);
      if (lf == std::string::npos) return fail("RKP line without LF"), p;
      i = lf + 1;
    } else if (c == 0x1D) {
      size_t j = i + 1;
      while (j < b.size() && !(std::isupper(static_cast<unsigned char>(b[j])) && j > i + 1 &&
                               (std::islower(static_cast<unsigned char>(b[j - 1])) || b[j - 1] == '{')))
        ++j;
      if (j >= b.size()) return fail("unterminated command"), p;
      std::string cmd = b.substr(i + 1, j - i);
      p.commands.push_back(cmd);
      i = j + 1;
      if (cmd.size() >= 5 && cmd.compare(cmd.size() - 5, 5, "cdb{I") == 0) {
        unsigned long n = std::strtoul(cmd.c_str(), nullptr, 10);
        if (i + n > b.size()) return fail("section shorter than announced"), p;
        p.sections.push_back(b.substr(i, n));
        i += n;
      }
    } else if (c == 0x0C) {
      ++p.pages;
      ++i;
    } else if (c == 0x1B) {
      if (b.compare(i, 8, "\x1b\x01@RKP \n") != 0) return fail("bad job end"), p;
      p.jobEnd = true;
      i += 8;
      if (i != b.size()) return fail("bytes after the job end"), p;
    } else {
      return fail("unexpected byte"), p;
    }
  }
  return p;
}

}  // namespace player_test
