// zvhost photo-sample on the sample installation: every mode and effect writes
// a 120 x 161 PNG that ImageMagick reads, the palette a 16 x 16 one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;

TEST(HostPhotoSample, EveryModeAndEffect) {
  if (std::system("command -v identify >/dev/null") != 0) GTEST_SKIP() << "ImageMagick missing";
  std::error_code ec;
  for (const char* d : {"spool", "registry", "c", "run"}) fs::remove_all(zv::Root() / d, ec);
  const std::string host = std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string();
  ASSERT_NE(std::string::npos, Shell(host + " demo 2>&1; echo rc=$?").find("rc=0"));
  const std::string dir = fs::current_path().string() + "/";
  for (int mode = -1; mode <= 4; ++mode)
    for (int effect = 0; effect <= 3; ++effect) {
      const std::string out = dir + "ps" + std::to_string(mode) + "_" + std::to_string(effect) + ".png";
      const std::string r = Shell(host + " photo-sample ZV-P4500 --mode " + std::to_string(mode) + " --effect " +
                                  std::to_string(effect) + " " + out + " --palette " + dir + "pal.png 2>&1; echo rc=$?");
      EXPECT_NE(std::string::npos, r.find("rc=0")) << r;
      EXPECT_EQ(Shell("identify -format '%m %w %h' " + out), "PNG 120 161") << mode << " " << effect;
    }
  EXPECT_EQ(Shell("identify -format '%m %w %h' " + dir + "pal.png"), "PNG 16 16");
  // A correction changes the picture; a bad value is a usage error.
  EXPECT_NE(Shell("compare -metric AE " + dir + "ps-1_0.png " + dir + "ps3_2.png null: 2>&1"), "0");
  EXPECT_NE(std::string::npos, Shell(host + " photo-sample ZV-P4500 --mode x out.png 2>&1; echo rc=$?").find("rc=1"));
  // The printer's settings: correction mode 0 (217's default item 0),
  // effect 0, strength 5 (no 408 in the sample).
  const std::string r = Shell(host + " photo-sample ZV-P4500 --from-printer " + dir + "printer.png 2>&1; echo rc=$?");
  ASSERT_NE(std::string::npos, r.find("rc=0")) << r;
  ASSERT_NE(std::string::npos, Shell(host + " photo-sample ZV-P4500 --mode 0 --effect 0 --strength 5 " + dir +
                                     "mode1.png 2>&1; echo rc=$?").find("rc=0"));
  EXPECT_EQ(Shell("compare -metric AE " + dir + "printer.png " + dir + "mode1.png null: 2>&1"), "0");
}

}  // namespace
