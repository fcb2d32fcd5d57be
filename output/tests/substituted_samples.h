// The sample tree with A4 as a substituted paper, for the print tests that
// follow a page printed on the substitute paper (A4 fed long edge first):
// the sample model prints its output papers as themselves, so these tests
// install a copy whose A4 item of the paper sizes (function 200) carries
// "N" bit 0, with the configuration file's check key stamped again.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace player_test {

// Copies `samples` to `dir` (replacing it) and marks A4 there; the copy's
// path, or an empty path when the copy or the mark failed.
inline std::filesystem::path SamplesWithSubstitutedA4(const std::filesystem::path& samples,
                                                      const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir.parent_path(), ec);
  fs::copy(samples, dir, fs::copy_options::recursive, ec);
  if (ec) return {};
  const fs::path model = dir / "model" / "ZVP4500C.XML";
  std::string text;
  {
    std::ifstream in(model, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A4 of function 200 is the item that carries the paper names ("L").
  const size_t item = text.find("<E a=\"9\" A=\"l\" j=\"1209\" bf=\"9\" c=\"2100\" D=\"2970\" I=\"4762\" F=\"6817\" L=\"A4\"");
  const size_t end = item == std::string::npos ? item : text.find("/>", item);
  const size_t n = end == std::string::npos ? end : text.find(" N=\"0\" ", item);
  if (n == std::string::npos || n > end) return {};
  text.replace(n, 7, " N=\"1\" ");
  const size_t key = text.find("<ar a=\"");
  if (key == std::string::npos || key + 7 + 32 > 256) return {};
  for (size_t column = 0; column < 16; ++column) {
    unsigned sum = 0;
    for (size_t i = 256 + column; i < text.size(); i += 16) sum += static_cast<unsigned char>(text[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum % 256);
    text.replace(key + 7 + 2 * column, 2, hex);
  }
  std::ofstream out(model, std::ios::binary | std::ios::trunc);
  out << text;
  return out.good() ? dir : fs::path{};
}

}  // namespace player_test
