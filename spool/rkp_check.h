// Reading a port capture back as RKP frames: the fillers, enter lines, header
// lines, status-sheet lines, PAGES lines and end lines, with what lies
// between them summarised, and the frame's rules checked (a job-language line
// of at most 255 characters, items KEY="value" without a stray quote or a
// control byte, every job ended by its trailer). Used by `zvhost dump-port`
// and the frame's fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::spl {

enum class RkpElementKind { Filler, Enter, Header, StatusSheet, Pages, End, Between };

struct RkpElement {
  RkpElementKind kind;
  size_t offset = 0;
  size_t bytes = 0;
  std::string text;        // the line (without LF); for Between the first line
  size_t lines = 1;        // Between: lines merged
  size_t pageLines = 0;    // Between: transcript lines of page calls ("#JC PAGE")
};

struct RkpCaptureReport {
  std::vector<RkpElement> elements;
  std::vector<std::string> problems;  // "offset N: what"
  size_t jobs = 0;                    // "@RKP SJ" lines
};

// Checks one job-language line (without its LF); false with the reason.
bool CheckRkpLine(std::string_view line, std::string* problem);
RkpCaptureReport ReadRkpCapture(std::span<const uint8_t> capture);
const char* RkpElementName(RkpElementKind k);

}  // namespace zv::spl
