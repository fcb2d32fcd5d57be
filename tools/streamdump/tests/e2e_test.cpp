// A user's commands: the engine host drives zvrastc through scripts of fills,
// strokes, clips, raster operations, colours and a screen on page kinds 0, 1
// and 9 in spaces 0 and 1 and writes the transcript; zvstreamdump accepts it
// and paints its pages; the engine host drives zvrastk through the same
// script and assembles its bands into pages; ImageMagick's compare finds no
// differing pixel between the two.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tools/enginehost/tests/host_util.h"

namespace {

namespace fs = std::filesystem;

fs::path Source(const char* relative) {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return fs::path(src ? src : ".") / relative;
}

fs::path Dump() { return hosttest::BinaryDir() / "tools" / "streamdump" / "zvstreamdump"; }
fs::path Module(const char* name) { return hosttest::BinaryDir() / "modules" / name; }

TEST(StreamE2E, EngineHostTranscriptIsAcceptedByTheReader) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path calls = dir / "calls.bin";
  const int host = hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastc.so").string(),
                                  "--script", Source("tools/streamdump/tests/pages.immd").string(), "--out",
                                  (dir / "out").string(), "--calls", calls.string()},
                                 dir / "host.txt");
  ASSERT_EQ(host, 0) << hosttest::ReadFile(dir / "host.txt");
  const int dump = hosttest::Run({Dump().string(), calls.string()}, dir / "dump.txt");
  EXPECT_EQ(dump, 0);
  const auto lines = hosttest::Lines(hosttest::ReadFile(dir / "dump.txt"));
  int pages = 0;
  for (const std::string& l : lines) pages += l.rfind("page ", 0) == 0;
  EXPECT_EQ(pages, 3);
}

TEST(StreamE2E, PagesPaintedFromBandCodeEqualTheBandRenderersPages) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e-compare";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path script = Source("tools/streamdump/tests/compare.immd");
  // zvrastk records page kinds 0 and 1 but sends no bands for them: its copy
  // runs them as kinds 9 and 8, which have the same band windows.
  const fs::path kScript = dir / "k.immd";
  {
    std::ifstream in(script);
    std::ofstream out(kScript);
    std::string line;
    while (std::getline(in, line)) {
      if (line == "IMMDNewPage 0") line = "IMMDNewPage 9";
      if (line == "IMMDNewPage 1") line = "IMMDNewPage 8";
      out << line << "\n";
    }
  }
  fs::copy_file(Source("tools/streamdump/tests/screen.pbm"), dir / "screen.pbm");
  const fs::path c = dir / "C", k = dir / "K";
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastc.so").string(), "--script",
                           script.string(), "--out", c.string(), "--calls", (c / "calls.bin").string()},
                          dir / "c.txt"),
            0)
      << hosttest::ReadFile(dir / "c.txt");
  ASSERT_EQ(hosttest::Run({Dump().string(), (c / "calls.bin").string(), "--png", c.string()}, dir / "dump.txt"), 0)
      << hosttest::ReadFile(dir / "dump.txt");
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastk.so").string(), "--script",
                           kScript.string(), "--out", k.string(), "--page"},
                          dir / "k.txt"),
            0)
      << hosttest::ReadFile(dir / "k.txt");
  for (int p = 1; p <= 6; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", p);
    ASSERT_TRUE(fs::exists(c / name)) << name;
    ASSERT_TRUE(fs::exists(k / name)) << name;
    const fs::path metric = dir / (std::string(name) + ".ae");
    hosttest::Run({"/bin/sh", "-c",
                   "compare -metric AE \"$0\" \"$1\" null: 2>&1", (c / name).string(), (k / name).string()},
                  metric);
    EXPECT_EQ(hosttest::ReadFile(metric), "0") << name;
  }
  // Both pages are not simply white: the first page has ink.
  const fs::path mean = dir / "mean.txt";
  hosttest::Run({"/bin/sh", "-c", "identify -format '%[fx:mean]' \"$0\"", (c / "page-001.png").string()}, mean);
  EXPECT_LT(std::atof(hosttest::ReadFile(mean).c_str()), 0.95);
}

}  // namespace
