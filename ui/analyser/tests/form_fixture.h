// Form files for the analyser's tests: the header fields the analyser reads
// and the print data behind them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/endian.h"
#include "platform/base/files.h"

namespace zv::analyser::test {

struct FormSpec {
  int dpi = 600;
  int widthTenths = 2200;
  int heightTenths = 2970;
  bool colour = true;
  bool portrait = true;
  std::string name = "FORM1";
  std::string second = "second";
  std::string data;
};

// A form file without a page image: the 319-byte head, then the data.
inline std::string FormFile(const FormSpec& s) {
  std::string f(319, '\0');
  auto* b = reinterpret_cast<uint8_t*>(f.data());
  zv::le::put32(b, 0, 319);
  f.replace(4, s.name.size(), s.name);
  f.replace(29, s.second.size(), s.second);
  b[301] = s.portrait ? 1 : 0;
  zv::le::put16(b, 302, static_cast<uint16_t>(s.dpi));
  b[304] = s.colour ? 1 : 0;
  zv::le::put16(b, 307, static_cast<uint16_t>(s.widthTenths));
  zv::le::put16(b, 309, static_cast<uint16_t>(s.heightTenths));
  return f + s.data;
}

// Writes bytes to a Windows path of the machine root.
inline std::filesystem::path PutFile(const std::u16string& path, const std::string& bytes) {
  const std::filesystem::path host = zv::MapPath(std::u16string_view(path));
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return host;
}

inline std::string GetFile(const std::u16string& path) {
  auto b = zv::ReadWholeFile(zv::MapPath(std::u16string_view(path)));
  return b ? *b : std::string();
}

}  // namespace zv::analyser::test
