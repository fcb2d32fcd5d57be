// The A4 pages of the stream tool's end-to-end script, run through zvrastc in
// this process (the module loaded and bound as the engine host binds it, the
// script's lines called through the host's readers): every host call, its
// kind, sub-kind, length and bytes, has one digest in every build, so the
// 32-bit build sends the 64-bit build's transcript byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/immd_api.h"
#include "platform/module/module.h"
#include "tools/enginehost/script.h"

namespace {

namespace fs = std::filesystem;

fs::path FromEnv(const char* name, const char* relative) {
  const char* d = std::getenv(name);
  return fs::path(d ? d : ".") / relative;
}

// FNV-1a over every host call.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  uint32_t calls = 0;
  void Add(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  static int32_t Callback(uint16_t kind, uint16_t sub, void* data, uint32_t length, void* user, int32_t*) {
    auto* d = static_cast<Digest*>(user);
    const uint8_t head[8] = {static_cast<uint8_t>(kind),         static_cast<uint8_t>(kind >> 8),
                             static_cast<uint8_t>(sub),          static_cast<uint8_t>(sub >> 8),
                             static_cast<uint8_t>(length),       static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    d->Add(head, 8);
    if (data) d->Add(data, length);
    ++d->calls;
    return 0;
  }
};

TEST(ScriptDigest, A4PagesThroughZvrastcSameTranscriptInEveryBuild) {
  const fs::path script = FromEnv("ZV_SOURCE_DIR", "tools/streamdump/tests/a4.immd");
  HMODULE module = LoadLibraryA(FromEnv("ZV_BINARY_DIR", "modules/zvrastc.so").c_str());
  ASSERT_NE(module, nullptr);
  std::map<std::string, void*> entries;
  for (const ImmdEntryName& n : kImmdEntryNames)
    if (void* f = reinterpret_cast<void*>(GetProcAddress(module, n.name))) entries[n.name] = f;
  const std::map<std::string, enginehost::Caller> callers = enginehost::Callers();
  std::ifstream in(script);
  ASSERT_TRUE(in) << script;
  Digest d;
  ImmdEngine* e = nullptr;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> t = enginehost::Tokenize(line);
    if (t.empty()) continue;
    const std::string name = t[0];
    t.erase(t.begin());
    ASSERT_TRUE(entries.count(name)) << lineNo << " " << name;
    enginehost::Args a;
    a.tokens = t;
    if (name == "IMMDInit") {
      ImmdPageGeometry g{};
      ImmdInitInfo info{};
      ASSERT_TRUE(enginehost::ParseInit(a, &g, &info)) << a.error;
      info.callback = &Digest::Callback;
      info.userData = &d;
      e = reinterpret_cast<PFN_IMMDInit>(entries[name])(&info, &g);
      ASSERT_NE(e, nullptr);
      continue;
    }
    a.engine = e;
    a.scriptDir = script.parent_path();
    const std::string result = callers.at(name)(entries[name], a);
    enginehost::ReleaseRecords(a, name, result);
    // Every call of the script succeeds (the cache entry's id is its result).
    EXPECT_TRUE(result == "0x0" || (name == "IMMDSetImageCache" && result.rfind("0x", 0) == 0))
        << lineNo << " " << name << " -> " << result;
    if (name == "IMMDEnd") e = nullptr;
  }
  if (e) reinterpret_cast<PFN_IMMDEnd>(entries["IMMDEnd"])(e);
  FreeLibrary(module);
  EXPECT_EQ(d.calls, 254u);
  EXPECT_EQ(d.h, 2346920444698733191ull) << "the band code changed: if on purpose, take the new digest from the 64-bit build";
}

}  // namespace
