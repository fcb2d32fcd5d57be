// Fuzzes GUID text parsing (UTF-16 text from the input bytes). Invariant: text
// that parses formats back to the same text, up to the case of hex digits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  text = text.c_str();  // the calls see the text up to its first terminator
  CLSID c;
  HRESULT hr = CLSIDFromString(text.c_str(), &c);
  IID i;
  HRESULT hi = IIDFromString(text.c_str(), &i);
  if (SUCCEEDED(hr) != SUCCEEDED(hi)) std::abort();
  if (FAILED(hr)) {
    if (!(c == CLSID_NULL)) std::abort();
    return 0;
  }
  WCHAR back[39];
  if (StringFromGUID2(c, back, 39) != 39) std::abort();
  if (text.size() != 38) std::abort();
  for (size_t k = 0; k < 38; ++k) {
    char16_t a = text[k], b = back[k];
    if (a >= u'a' && a <= u'f') a = static_cast<char16_t>(a - u'a' + u'A');
    if (a != b) std::abort();
  }
  return 0;
}
