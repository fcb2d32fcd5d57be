// Fuzzes the engine host's script reader over arbitrary text: every line is
// split into words and its arguments read as the host reads them (numbers,
// arrays, picture files beside the script), without calling an engine.
// Invariants: no crash, no read past a buffer, every line either reads or
// gives an error, and every image record read is released.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/base/files.h"
#include "tools/enginehost/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = zv::Root() / "enginehost-script-fuzz";
    std::filesystem::create_directories(d);
    // A 4x2 colour picture and a 8x1 bitmap for the image arguments.
    std::ofstream(d / "pic.ppm", std::ios::binary) << std::string("P6\n4 2\n255\n") + std::string(24, '\x40');
    std::ofstream(d / "bits.pbm", std::ios::binary) << "P1\n8 1\n1 0 1 0 1 1 0 0\n";
    return d;
  }();
  static const std::map<std::string, enginehost::Caller> callers = enginehost::Callers();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> t = enginehost::Tokenize(line);
    if (t.empty()) continue;
    const std::string name = t[0];
    t.erase(t.begin());
    enginehost::Args a;
    a.tokens = t;
    a.scriptDir = dir;
    if (name == "IMMDInit") {
      ImmdPageGeometry g{};
      ImmdInitInfo info{};
      if (!enginehost::ParseInit(a, &g, &info) && a.error.empty()) std::abort();
      continue;
    }
    auto found = callers.find(name);
    if (found == callers.end()) continue;
    const std::string result = found->second(nullptr, a);
    if (result != "parsed" && result.rfind("error: ", 0) != 0) std::abort();
    enginehost::ReleaseRecords(a, name, "error");  // nothing was taken over
  }
  return 0;
}
