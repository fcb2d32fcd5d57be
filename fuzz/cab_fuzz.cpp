// Fuzz target for cabinets: list the files of arbitrary bytes and extract all
// of them into a private folder. Nothing may crash or hang, and nothing may be
// written outside that folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cab/cab.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path work = [] {
    std::string tmpl = (fs::temp_directory_path() / "zvcabfuzz.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    static std::string made = tmpl;
    atexit([] {
      std::error_code ec;
      fs::remove_all(made, ec);
    });
    return fs::path(tmpl);
  }();
  const fs::path cab = work / "in.cab";
  const fs::path out = work / "out";
  {
    std::ofstream f(cab, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<zv::cab::Entry> entries;
  zv::cab::List(cab, &entries);
  std::error_code ec;
  fs::remove_all(out, ec);
  zv::cab::ExtractAll(cab, out, nullptr, nullptr);
  // Only the input and the output folder may exist in the work folder.
  for (const auto& e : fs::directory_iterator(work, ec))
    if (e.path() != cab && e.path() != out) abort();
  fs::remove_all(out, ec);
  return 0;
}
