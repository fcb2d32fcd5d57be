// The engine module's exports and the engine host driving it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/immd_api.h"
#include "platform/module/module.h"
#include "tools/enginehost/tests/host_util.h"

namespace {

TEST(EngineModule, ExportsEveryEntryByNameAndOrdinal) {
  HMODULE m = LoadLibraryA(hosttest::EngineModule().c_str());
  ASSERT_NE(m, nullptr) << hosttest::EngineModule();
  for (const ImmdEntryName& n : kImmdEntryNames) {
    FARPROC byOrdinal = GetProcAddress(m, MAKEINTRESOURCEA(n.ordinal));
    FARPROC byName = GetProcAddress(m, n.name);
    EXPECT_NE(byOrdinal, nullptr) << n.ordinal;
    EXPECT_EQ(byOrdinal, byName) << n.name;
  }
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1805)), nullptr);  // only the monochrome engine has it
  EXPECT_EQ(kImmdEntryCount, 71u);
  // A whole engine life through the bound entries.
  auto init = reinterpret_cast<PFN_IMMDInit>(GetProcAddress(m, MAKEINTRESOURCEA(1000)));
  auto newPage = reinterpret_cast<PFN_IMMDNewPage>(GetProcAddress(m, MAKEINTRESOURCEA(1100)));
  auto closePage = reinterpret_cast<PFN_IMMDClosePage>(GetProcAddress(m, MAKEINTRESOURCEA(1101)));
  auto end = reinterpret_cast<PFN_IMMDEnd>(GetProcAddress(m, MAKEINTRESOURCEA(1001)));
  ImmdInitInfo info{};
  ImmdPageGeometry g{99, 99, 64};
  ImmdEngine* e = init(&info, &g);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(newPage(9, e), 0);
  EXPECT_EQ(closePage(e), 0);
  EXPECT_EQ(end(e), 0);
  EXPECT_TRUE(FreeLibrary(m));
}

bool CanSpawnHost() {
#if defined(__i386__)
  return false;  // the 32-bit build runs its tests under emulation, without nested programs
#else
  return true;
#endif
}

TEST(EngineHost, RunsALifecycleScript) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  int rc = -1;
  const auto lines = hosttest::RunScript("lifecycle", R"(# lifecycle statuses
IMMDInit 99 99 64 0 0 600
IMMDGetPageResource
IMMDNewPage 10
IMMDNewPage 32777
IMMDGetPageInfo
IMMDPopGState
IMMDSetReverseSide
IMMDSetMatrix [1 2 2 4 0 0]
IMMDSetMatrix [1 0 0 1 0 0]
IMMDSetLineDash [3 2] 2 3
IMMDSetLineDash [-3 2] 2 0
IMMDClosePage
IMMDClosePage
IMMDEnd
)", &rc);
  ASSERT_EQ(rc, 0);
  const std::vector<std::string> expected = {
      "bound 71 of 71 entries",
      "2 IMMDInit -> engine",
      "3 IMMDGetPageResource -> 0x0 out=100,100",
      "4 IMMDNewPage -> 0xff02",
      "5 IMMDNewPage -> 0x0",
      "6 IMMDGetPageInfo -> 0x0 info=400,2,100,100,0,0",
      "7 IMMDPopGState -> 0xff05",
      "8 IMMDSetReverseSide -> 0x0",
      "9 IMMDSetMatrix -> 0xff02",
      "10 IMMDSetMatrix -> 0x0",
      "11 IMMDSetLineDash -> 0x0",
      "12 IMMDSetLineDash -> 0xff02",
      "13 IMMDClosePage -> 0x0",
      "14 IMMDClosePage -> 0xff02",
      "15 IMMDEnd -> 0x0",
  };
  EXPECT_EQ(lines, expected);
}

TEST(EngineHost, RejectsBadScripts) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  int rc = -1;
  const auto lines = hosttest::RunScript("badscript", "IMMDInit 99 99 64\nIMMDNoSuchCall 1\nIMMDNewPage x\nIMMDSetMatrix [1 0\n", &rc);
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "2 IMMDNoSuchCall -> error: unknown or unbound entry");
  EXPECT_EQ(lines[3], "3 IMMDNewPage -> error: not a number: x");
  EXPECT_EQ(lines[4], "4 IMMDSetMatrix -> error: missing ]");
}

}  // namespace
