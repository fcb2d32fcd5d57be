// The grey copy of a page: every colour of its records made grey, every
// record kept at its length, so the copy is exactly as long as the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "arrange/engine/record_file.h"

namespace zv::arr {

// (38 R + 76 G + 14 B) >> 7.
constexpr uint8_t GrayLevel(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((38 * r + 76 * g + 14 * b) >> 7);
}

// Walks the source from its position to its end and writes every record
// made grey. false when a record runs past the end of the file or breaks
// the counts of its image data (the page is not sent grey).
bool CopyPageFileGray(SpoolRecordFile& src, SpoolRecordFile& dst);
// One record at the source's position (`length` bytes), written grey.
bool CopyRecordGray(uint8_t kind, SpoolRecordFile& src, size_t length, SpoolRecordFile& dst);
// One image data part in place (`part`: the n bytes after its length word).
bool CopyImageDataGray(uint8_t* part, size_t n);
// The grey copy of a page file (its head unchanged) written whole to `out`.
bool WriteGreyPageFile(const std::string& page, const std::string& out);

}  // namespace zv::arr
