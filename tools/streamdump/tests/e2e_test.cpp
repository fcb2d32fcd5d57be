// A user's commands: the engine host drives zvrastc through a script of fills,
// strokes, clips, raster operations and colours on page kinds 0, 1 and 9 in
// spaces 0 and 1, writes the transcript, and zvstreamdump accepts it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tools/enginehost/tests/host_util.h"

namespace {

TEST(StreamE2E, EngineHostTranscriptIsAcceptedByTheReader) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const char* src = std::getenv("ZV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const std::filesystem::path dir = hosttest::Root() / "e2e";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = std::filesystem::path(src) / "tools/streamdump/tests/pages.immd";
  const std::filesystem::path calls = dir / "calls.bin";
  const int host = hosttest::Run({hosttest::HostProgram().string(), "--engine",
                                  (hosttest::BinaryDir() / "modules" / "zvrastc.so").string(), "--script",
                                  script.string(), "--out", (dir / "out").string(), "--calls", calls.string()},
                                 dir / "host.txt");
  ASSERT_EQ(host, 0) << hosttest::ReadFile(dir / "host.txt");
  const int dump = hosttest::Run(
      {(hosttest::BinaryDir() / "tools" / "streamdump" / "zvstreamdump").string(), calls.string()}, dir / "dump.txt");
  EXPECT_EQ(dump, 0);
  const auto lines = hosttest::Lines(hosttest::ReadFile(dir / "dump.txt"));
  int pages = 0;
  for (const std::string& l : lines) pages += l.rfind("page ", 0) == 0;
  EXPECT_EQ(pages, 3);
}

}  // namespace
