// Page images stored in arbitrary form files: the file is replaced only in
// the layouts the analyser knows; any other file stays as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "ui/analyser/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::u16string path = u"C:\\fuzz-embed\\form.zfp";
  static const std::filesystem::path host = [] {
    auto h = zv::MapPath(std::u16string_view(path));
    std::filesystem::create_directories(h.parent_path());
    return h;
  }();
  const std::string before(reinterpret_cast<const char*>(data), size);
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(before.data(), std::streamsize(before.size()));
  static const std::string heads(54, 'h'), pixels(12, 'p');
  const int r = zv::analyser::EmbedPageImage(path, heads.data(), heads.size(), pixels.data(), pixels.size());
  const auto after = zv::ReadWholeFile(host);
  if (!after) __builtin_trap();
  if (!r && *after != before) __builtin_trap();
  if (r) {
    if (after->size() != before.size() + heads.size() + pixels.size() + (zv::le::get32(data, 0) == 319 ? 640 : 0))
      __builtin_trap();
    if (zv::le::get32(after->data(), 0) > after->size()) __builtin_trap();
  }
  return 0;
}
