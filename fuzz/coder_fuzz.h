// Shared part of the coder fuzz targets. An input is a 4-byte head (width as
// 16 bits low byte first, a row count, one more parameter byte) and the code.
// Decoding must end with a result and stay inside its buffers; a decoded
// picture coded again must decode to itself.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace coder_fuzz {

struct Head {
  int32_t width, rows, extra;
  const uint8_t* code;
  size_t length;
};

inline bool Split(const uint8_t* data, size_t size, int32_t maxWidth, Head* h) {
  if (size < 4) return false;
  h->width = (data[0] | data[1] << 8) % (maxWidth + 1);
  h->rows = data[2];
  h->extra = data[3];
  h->code = data + 4;
  h->length = size - 4;
  return true;
}

using fuzz_check::Require;

}  // namespace coder_fuzz
