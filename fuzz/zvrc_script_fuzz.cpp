// Fuzzes the resource compiler over arbitrary script text (files it names are
// looked up beside the script; a few small ones are there). Invariants: either
// errors are given, or a container that the resource container reader takes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "platform/module/rescontainer.h"
#include "tools/zvrc/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path script = [] {
    std::filesystem::path dir = zv::Root() / "zvrc-fuzz";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "data.bin", std::ios::binary) << std::string("\x01\x02\x03\x04", 4);
    std::ofstream(dir / "empty.bin", std::ios::binary) << "";
    // A 1x1 24-bit BMP and a one-image ICO.
    static const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1,
                                        0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
    std::ofstream(dir / "one.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    return dir / "fuzz.rc";
  }();
  std::string text(reinterpret_cast<const char*>(data), size);
  zvrc::Result r = zvrc::CompileText(text, script);
  if (r.errors.empty()) {
    zv::res::Container c;
    std::string error;
    if (!c.Parse(std::span<const uint8_t>(r.container.data(), r.container.size()), error)) std::abort();
  }
  return 0;
}
