/*
 * Maps a numeric result code to the text of its enumerator through one switch, keeping no state
 * and allocating nothing.
 */
#include "ui/jpeg/imgcodes.h"

namespace zvimg {

// The result points to a string literal, so it stays valid for the whole run and the caller must
// not free it.
const char* ImgCodeName(int32_t code) {
  switch (code) {
    case IMG_OK: return "IMG_OK";
    case IMG_E_NO_SOURCE: return "IMG_E_NO_SOURCE";
    case IMG_E_LINE_RANGE: return "IMG_E_LINE_RANGE";
    case IMG_E_SIGNATURE: return "IMG_E_SIGNATURE";
    case IMG_E_MCU_TABLE: return "IMG_E_MCU_TABLE";
    case IMG_E_LIST_INVALID: return "IMG_E_LIST_INVALID";
    case IMG_E_TAG_ABSENT: return "IMG_E_TAG_ABSENT";
    case IMG_E_TABLES: return "IMG_E_TABLES";
    case IMG_E_CORRUPT: return "IMG_E_CORRUPT";
    case IMG_E_HUFFMAN_MEMORY: return "IMG_E_HUFFMAN_MEMORY";
    case IMG_E_NO_SCAN: return "IMG_E_NO_SCAN";
    case IMG_E_NOT_BASELINE: return "IMG_E_NOT_BASELINE";
    case IMG_E_COMPONENTS: return "IMG_E_COMPONENTS";
    case IMG_E_RLF_HEADER: return "IMG_E_RLF_HEADER";
    case IMG_E_RLF_MEMORY: return "IMG_E_RLF_MEMORY";
    case IMG_E_ROW_MEMORY: return "IMG_E_ROW_MEMORY";
    case IMG_E_UNSUPPORTED: return "IMG_E_UNSUPPORTED";
    case IMG_E_NOT_SET_UP: return "IMG_E_NOT_SET_UP";
    case IMG_E_DATA_END: return "IMG_E_DATA_END";
    case IMG_E_SEEK: return "IMG_E_SEEK";
    // The parameter is a plain integer, so gaps in the numbering, such as 4097, also end here.
    default: return "IMG_E_UNKNOWN";
  }
}

}  // namespace zvimg
