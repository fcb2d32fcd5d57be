// Result codes of the image library: 0 for success, the library's own
// numbering from 4096 for failures.
#pragma once

#include <cstdint>

namespace zvimg {

enum ImgCode : int32_t {
  IMG_OK = 0,
  IMG_E_NO_SOURCE = 4096,        // ImgOpen without a source record
  IMG_E_LINE_RANGE = 4099,       // a line outside the delivered image
  IMG_E_SIGNATURE = 4100,        // no known signature in the first four bytes
  IMG_E_MCU_TABLE = 4102,        // JPEG: MCU position table
  IMG_E_LIST_INVALID = 4103,     // metadata list not valid
  IMG_E_TAG_ABSENT = 4104,       // metadata tag absent
  IMG_E_TABLES = 4108,           // JPEG DHT / decoder tables; BMP palette memory
  IMG_E_CORRUPT = 4111,          // JPEG: corrupt entropy-coded data
  IMG_E_HUFFMAN_MEMORY = 4112,   // JPEG: Huffman decoding tables
  IMG_E_NO_SCAN = 4116,          // JPEG: EOI or end of data before the first SOS
  IMG_E_NOT_BASELINE = 4117,     // JPEG: frame other than baseline
  IMG_E_COMPONENTS = 4118,       // JPEG: components or sampling not supported
  IMG_E_RLF_HEADER = 4119,       // RLF: colour type, sample size or subsampling
  IMG_E_RLF_MEMORY = 4120,       // RLF: component line memory
  IMG_E_ROW_MEMORY = 4123,       // row buffers of a set-up
  IMG_E_UNSUPPORTED = 4124,      // BMP header / TIFF value not supported
  IMG_E_NOT_SET_UP = 4126,       // a line read from a decoder that is not set up
  IMG_E_DATA_END = 4128,         // the source delivered nothing or more than asked
  IMG_E_SEEK = 4129,             // the source seek fails
};

// The code's name ("IMG_E_DATA_END"), or "IMG_E_UNKNOWN".
const char* ImgCodeName(int32_t code);

}  // namespace zvimg
