// Arbitrary bytes as a form file a registration job sends: the storage-form
// bytes are either refused, or hold the language line, the storage start
// with a name of the form-name rule, the 71-byte information record, every
// byte of the file behind its header length and the storage end, nothing
// else.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/endian.h"
#include "spool/form_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes, reason;
  if (!zv::spl::SplFormUploadBytes({data, size}, &bytes, &reason)) {
    if (reason.empty()) __builtin_trap();
    return 0;
  }
  const uint32_t header = zv::le::get32(data, 0);
  if (size < 319 || header > size || (header != 319 && header < 959)) __builtin_trap();
  const size_t name = strnlen(reinterpret_cast<const char*>(data) + 4, 25);
  if (name < 1 || name > 24) __builtin_trap();
  for (size_t i = 0; i < name; ++i) {
    const char c = static_cast<char>(data[4 + i]);
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("!%'()-_", c)) __builtin_trap();
  }
  const std::string language = data[304] == 1 ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n";
  const std::string start = "\x1d" + std::to_string(name) + "bfo{M" + std::string(reinterpret_cast<const char*>(data) + 4, name) +
                            "\x1d" "71;3ifo{M";
  const std::string body(reinterpret_cast<const char*>(data) + header, size - header);
  if (bytes.size() != language.size() + start.size() + 71 + body.size() + 5) __builtin_trap();
  if (bytes.compare(0, language.size() + start.size(), language + start) != 0) __builtin_trap();
  if (bytes.compare(language.size() + start.size() + 71, body.size(), body) != 0) __builtin_trap();
  if (bytes.compare(bytes.size() - 5, 5, "\x1d" "efoM") != 0) __builtin_trap();
  return 0;
}
