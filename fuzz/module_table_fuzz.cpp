// Fuzzes the driver INI's module table over arbitrary INI bytes: every code of
// the table (and some that are not) read with buffers of several sizes.
// Invariants: a value never overruns its buffer (the sanitizers watch the
// exact-size buffers), and a module path, when one is given, is the INI's
// folder followed by a plain relative name: it starts with that folder and
// has no ".." part, so nothing is loaded from outside the folder.
// Each input ends with the profile layer's parses forgotten
// (fuzz/fuzz_profiles.h): kept, they made libFuzzer look for a leak after
// most inputs, over half of the target's time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/module_table.h"
#include "fuzz/fuzz_profiles.h"
#include "platform/base/files.h"

namespace {

int OneInput(const uint8_t* data, size_t size) {
  static const std::string ini = "C:\\FuzzDrv\\ZVFUZZ.INI";
  static const std::filesystem::path host = [] {
    std::filesystem::path p = zv::MapPath(std::string_view(ini));
    zv::CreateDirectories(p.parent_path());
    return p;
  }();
  if (!zv::ReplaceFileAtomic(host, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const DriverModuleCode codes[] = {1, 2, 16, 17, 21, 22, 24, 27, 28, 34, 43, 87, 88, 89, 200, 201, 202, 203, 204, 205, 206, 0, 3, -1, 999};
  const std::string folder = "C:\\FuzzDrv\\";
  for (DriverModuleCode code : codes) {
    for (DWORD n : {8u, 260u}) {
      std::vector<char> value(n, '\x7f');
      GetModuleKeyValue(code, ini.c_str(), value.data(), n);
    }
    std::vector<char> path(MAX_PATH, '\x7f');
    if (GetModulePath(code, path.data(), ini.c_str())) {
      if (std::memchr(path.data(), 0, path.size()) == nullptr) std::abort();
      std::string p(path.data());
      if (p.compare(0, folder.size(), folder) != 0) std::abort();
      std::string rest = p.substr(folder.size());
      for (size_t at = 0; (at = rest.find("..", at)) != std::string::npos; ++at) {
        bool startsPart = at == 0 || rest[at - 1] == '\\' || rest[at - 1] == '/';
        bool endsPart = at + 2 == rest.size() || rest[at + 2] == '\\' || rest[at + 2] == '/';
        if (startsPart && endsPart) std::abort();
      }
      if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) std::abort();
      if (rest.find(':') != std::string::npos) std::abort();
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int r = OneInput(data, size);
  fuzz_profiles::ForgetParsed(u"C:\\FuzzDrv\\FORGET.INI");
  return r;
}
