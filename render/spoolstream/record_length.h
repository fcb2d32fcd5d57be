// The length rules of the SpoolStream: how long the record at an offset of a
// stream is, found from its kind, its flags and the counts and lengths inside
// it. Every reader of the package goes through this one function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::spoolstream {

enum class LengthStatus {
  Ok,         // *length is the record's length; it lies inside the stream
  Unknown,    // the byte is no record kind: report it and move on by one byte
  Truncated,  // the record (or a count or length needed to size it) runs past the end
  End,        // offset is at (or past) the end of the stream
};

// Length of the record at `offset` of `stream`. Settings records are padded to
// a multiple of 4 counted from the start of the stream. On Truncated, *length
// holds the length the record claims when it could be worked out (0 when even
// the fields that size it are missing), saturated at SIZE_MAX.
LengthStatus RecordLength(std::span<const uint8_t> stream, size_t offset, size_t* length);

// An image record's part whose length word is 1 carries no image but a text:
// NUL-terminated and padded with NULs so that its length, NULs included, is a
// multiple of 4. Its length from `at` (the byte after the length word): up to
// and including the first NUL that ends a multiple of 4. false when the stream
// ends first.
bool TextDataLength(std::span<const uint8_t> stream, size_t at, size_t* length);
constexpr uint32_t kTextDataPart = 1;  // the length word of a text data part

}  // namespace zv::spoolstream
