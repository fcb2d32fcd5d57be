// Helpers of the image library tests that check against public tools: a
// tool's presence, a private work folder, and files written and read whole.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zvimg::test {

// Whether the shell finds `tool`.
inline bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The folder `name` under the machine root (or the temporary folder), made.
inline std::filesystem::path WorkDir(const char* name) {
  const char* root = std::getenv("ZV_ROOT");
  std::filesystem::path d = std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) / name;
  std::filesystem::create_directories(d);
  return d;
}

// Runs `cmd` through the shell; its exit status as std::system gives it.
inline int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

// ImageMagick's count of differing pixels between two pictures, as the first
// word of its report ("0" when equal; the whole report when it has no count).
inline std::string CompareAe(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::filesystem::path out = a.string() + ".ae";
  Shell("compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2>'" + out.string() + "'");
  std::ifstream f(out, std::ios::binary);
  const std::string t((std::istreambuf_iterator<char>(f)), {});
  const size_t end = t.find_first_of(" \n");
  return end == 0 ? t : t.substr(0, end);
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// A binary PPM (maxval 255) of `rgb`, 3 bytes a pixel.
inline void WritePpm(const std::filesystem::path& p, int w, int h, const std::vector<uint8_t>& rgb) {
  std::ofstream f(p, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

}  // namespace zvimg::test
