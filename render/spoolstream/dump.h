// A text listing of a SpoolStream: one line per record (offset, kind name,
// flags, length and the fields that matter), the unrecognised bytes and a
// record past the end with their offsets, and a summary of pages and records.
// The listing follows the glyph store as a reader keeps it (restarted by each
// settings record, and at each page start when the settings make pages
// self-contained): a reference to a glyph id that is not kept is an
// inconsistent record. A stream without a settings record (a page file's)
// has its references taken as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

namespace zv::spoolstream {

struct DumpSummary {
  size_t records = 0;
  size_t pages = 0;       // page-start records
  size_t unknown = 0;     // bytes reported as unrecognised
  size_t problems = 0;    // records with an inconsistency
  bool truncated = false; // a record runs past the end
  bool Clean() const { return unknown == 0 && problems == 0 && !truncated; }
};

// Lists `stream`; offsets printed are baseOffset + the offset in the stream
// (a page file's stream begins after its 968-byte head).
DumpSummary DumpStream(std::span<const uint8_t> stream, std::ostream& out, size_t baseOffset = 0);

}  // namespace zv::spoolstream
