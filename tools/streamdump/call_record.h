// The records of a transcript of host calls (the engine host's --calls
// file): after the 8-byte "ZVCALLS1" head, each record is a call kind and
// sub-kind (16 bits each), a length and flags (32 bits each, bit 0 of the
// flags: the data follows), then the data. Kind 0xFFFF is a note of the
// host, its data 32-bit values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/streamdump/fields.h"

namespace streamdump {

struct CallRecord {
  uint32_t kind = 0, sub = 0, length = 0, flags = 0;
  bool hasData = false;
  const uint8_t* bytes = nullptr;  // the data when hasData

  // Value i of a note; 0 past its data.
  int32_t NoteValue(uint32_t i) const {
    return i * 4 + 4 <= length ? static_cast<int32_t>(LE32(bytes + i * 4)) : 0;
  }
};

inline bool IsTranscriptHead(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, "ZVCALLS1", 8) == 0;
}

// Reads the record at `at` (which must be short of `size`) and steps past
// it; false with a message when it does not fit.
inline bool NextCallRecord(const uint8_t* data, size_t size, size_t* at, CallRecord* r, std::string* error) {
  if (size - *at < 12) return Fail(error, "truncated record");
  const uint8_t* p = data + *at;
  r->kind = LE16(p);
  r->sub = LE16(p + 2);
  r->length = LE32(p + 4);
  r->flags = LE32(p + 8);
  *at += 12;
  r->hasData = r->flags & 1;
  if (r->hasData && r->length > size - *at) return Fail(error, "record data past the end");
  r->bytes = data + *at;
  if (r->hasData) *at += r->length;
  return true;
}

}  // namespace streamdump
