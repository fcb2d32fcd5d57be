// The record walk over settings files and page files: ReadSpoolRecord finds
// where the record at the position ends through the stream library's length
// rules (the one place that knows them), ReadRecordText reads a text data
// part, and WalkRecords hands each record to a processor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "arrange/engine/record_file.h"

namespace zv::arr {

enum class RecordStep {
  Record,     // a record of a known kind; the position is past it
  Unknown,    // a byte that is no kind; the position moved by one byte
  Truncated,  // the record runs past the end of the file; the position is at the end
  End,        // the position is at or past the end
};

// The step and the record's length at the position of `file`.
RecordStep NextRecord(SpoolRecordFile& file, uint8_t* kind, size_t* length);

// Moves the position past the record there: true for a known kind, false for
// any other byte (moved by one byte). A record that runs past the end leaves
// the position at the end of the file, so a walk ends.
bool ReadSpoolRecord(SpoolRecordFile& file, uint8_t* kind);

// Appends to `text` the NUL-padded text at the position, up to and with the
// NUL that ends a multiple of 4 bytes read; false (position at the end) when
// the file ends first.
bool ReadRecordText(SpoolRecordFile& file, std::string* text);

// Passes the first `head` bytes of `src` (the page head or a settings file's
// signature) to `dst` unchanged; false when the file is shorter.
bool CopyFileHead(SpoolRecordFile& src, SpoolRecordFile& dst, size_t head);

// Walks from the position to the end: each record is handed to `process`
// with the source positioned at its start and its length; the processor must
// leave the source after the record. false when the processor fails, when a
// record runs past the end of the file, or when a processor does not leave
// the source at the record's end.
using RecordProcessor = std::function<bool(uint8_t kind, bool known, SpoolRecordFile& src, size_t length)>;
bool WalkRecords(SpoolRecordFile& src, const RecordProcessor& process);

}  // namespace zv::arr
