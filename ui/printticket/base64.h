// Base64 text (the standard alphabet, "=" completing the last group) of
// DEVMODE snapshots, in one run without line breaks or white space.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace PTProvider {

// The text of count bytes; false for no bytes or a text beyond 32-bit sizes.
// Throws std::bad_alloc when the text cannot be allocated.
bool EncodeBase64(const BYTE* bytes, LONG count, std::u16string* out);

// Decodes characters into out, at most *count bytes (the buffer size).  "="
// ends the text.  Every character must be of the alphabet (code units above
// 0x7F, white space and line breaks included, are refused), and a last group
// of a single character is refused.  *count becomes the number of bytes made.
bool DecodeBase64(const char16_t* text, LONG chars, BYTE* out, LONG* count);

}  // namespace PTProvider
