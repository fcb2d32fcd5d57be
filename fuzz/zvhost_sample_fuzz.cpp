// Fuzzes what the host tool reads from files before it installs or removes
// anything: the sample's sample.ini (the input's bytes) and the install
// manifest (the same bytes, line by line). Invariants: a sample that is
// accepted names only plain file names, so each stays in the folder it is
// joined to, and a printer form it names has a size with its imageable area
// inside; a manifest line that is accepted names a path strictly below the
// root, never the root itself nor anything outside it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_profiles.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/sample.h"

namespace fs = std::filesystem;

namespace {

void CheckStaysIn(const fs::path& folder, const std::u16string& name) {
  fs::path joined = (folder / zv::ToUtf8(name)).lexically_normal();
  fs::path rel = joined.lexically_relative(folder);
  if (rel.empty() || rel == "." || *rel.begin() == ".." || rel.has_parent_path()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = [] {
    fs::path d = zv::Root() / "zvhost-sample-fuzz";
    fs::create_directories(d);
    return d;
  }();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!zv::ReplaceFileAtomic(dir / "sample.ini", bytes)) return 0;
  try {
    zvhost::Sample s = zvhost::ReadSample(dir);
    for (const std::u16string* n : {&s.dataFile, &s.driverFile, &s.configFile})
      CheckStaysIn(dir / "driver", *n);
    if (!s.helpFile.empty()) CheckStaysIn(dir / "driver", s.helpFile);
    // An accepted printer form has a size and its imageable area inside it.
    for (const auto& f : s.forms) {
      const auto& a = f.imageableArea;
      if (f.name.empty() || f.size.cx <= 0 || f.size.cy <= 0 || a.left >= a.right || a.top >= a.bottom ||
          a.left < 0 || a.top < 0 || a.right > f.size.cx || a.bottom > f.size.cy)
        std::abort();
    }
  } catch (const zvhost::Failure& f) {
    if (f.code != 2 || f.text.empty()) std::abort();
  }
  // The sample.ini just read stays parsed in the profile layer's cache:
  // forgotten, so that the input leaves nothing allocated behind it and the
  // next one starts with nothing parsed (fuzz/fuzz_profiles.h).
  static const std::u16string forget = zv::ToU16((dir / "forget.ini").string());
  fuzz_profiles::ForgetParsed(forget.c_str());
  const fs::path root = "/zv-root";
  size_t pos = 0;
  while (pos <= bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) nl = bytes.size();
    std::string line(bytes.substr(pos, nl - pos));
    if (auto e = zvhost::ManifestEntry(line)) {
      fs::path p = (root / *e).lexically_normal();
      fs::path rel = p.lexically_relative(root);
      if (rel.empty() || rel == "." || *rel.begin() == "..") std::abort();
      if (p == root || p == root / "") std::abort();
    }
    pos = nl + 1;
  }
  return 0;
}
