// The job-control stand-in's work, apart from its exported calls: a section
// (what begin kept), the reading of one page file and the transcript line
// that describes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::jobcon {

// What begin keeps of the section settings.
struct Section {
  unsigned id = 0;
  std::vector<uint8_t> settings;  // 7,420 bytes
  uint32_t calls = 0;             // page calls of the section so far
  std::vector<uint8_t> page;      // the block page files are read into, kept for the next page
  // What a read of a page file takes at most: the block's size (or the
  // file's, when it is smaller).
  size_t pieceSize = size_t(1) << 20;
};

// Pages per sheet side and sides per sheet by the settings (layout flag and
// kind, duplex).
unsigned PagesPerSide(const std::vector<uint8_t>& settings);
unsigned SidesPerSheet(const std::vector<uint8_t>& settings);

std::string BeginLine(const Section& s, const char* what);

// Reads the page file (null: a blank page) and gives its transcript line;
// false with an error line when the file is missing or damaged. The
// section's call counter moves on.
bool PageLine(Section& s, const char* pageFile, int deleteFlag, const uint8_t* jobInfo, std::string* line);

}  // namespace zv::jobcon
