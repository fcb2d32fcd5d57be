// End to end: a page of the printed sample taken from the job exchange store
// (zvarrange holding the store), turned by 90 degrees and shrunk to half with
// `zvhost arrange transform --turn 90 --scale 0.5`, and its grey copy made
// with `zvhost arrange grey`; both replay through `zvhost replay --preview`
// into PNGs that ImageMagick reads back: the turned page with width and
// height exchanged and halved, the grey one with R = G = B everywhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/tests/regex.h"
#include "platform/window/toplevel.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Up to a minute: the arranger starts as a process of its own, and on a
// loaded machine (the whole suite on two cores) that can take many seconds.
bool WaitFor(const fs::path& p, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    if (ReadAll(p).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return ReadAll(p).find(text) != std::string::npos;
}

std::string Shell(const std::string& cmd, int* status) { return zv_test::ShellOutput(cmd + " 2>&1", status); }

// The one PNG the preview wrote into the folder.
fs::path PngIn(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") return e.path();
  return {};
}

std::pair<int, int> SizeOf(const fs::path& png) {
  int status = 0;
  const std::string out = Shell("identify -format '%w %h' " + png.string(), &status);
  int w = 0, h = 0;
  if (status != 0 || std::sscanf(out.c_str(), "%d %d", &w, &h) != 2) return {-1, -1};
  return {w, h};
}

// The largest saturation of the picture's pixels (0 when R = G = B in all).
double Saturation(const fs::path& png) {
  int status = 0;
  const std::string out = Shell("convert " + png.string() +
                                    " -colorspace HSL -channel G -separate +channel -format '%[max]' info:",
                                &status);
  EXPECT_EQ(status, 0) << out;
  return status == 0 ? std::stod(out) : -1;
}

class ArrangePageFilesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = 0;
    Shell("identify -version", &status);
    if (status != 0) GTEST_SKIP() << "ImageMagick identify not found";
    ASSERT_TRUE(FreshInstalledRoot());
    root = std::getenv("ZV_ROOT");
    log = root / "arranger.log";
    ::setenv("ZV_ARRANGE_TRACE", log.c_str(), 1);
  }
  void TearDown() override {
    JobStore s;
    if (!SplStorePaths(s, "ZV-P4500", 8, StoreUserName().c_str())) return;
    if (HWND w = FindStoreWindow(s); w && zv::RequestWindowClose(w)) {
      EXPECT_TRUE(WaitFor(log, "exit"));
    }
  }
  // A page file replayed as it stands: its head names its settings file,
  // which the replay host reads from the page file's folder.
  fs::path Preview(const std::string& name, const fs::path& page) {
    const fs::path dir = root / name;
    fs::create_directories(dir);
    ToolRun r = Tool("replay ZV-P4500 " + page.string() + " --preview " + dir.string());
    EXPECT_EQ(r.status, 0) << r.out;
    return PngIn(dir);
  }
  // The settings-file name in a page file's head.
  static std::string SettingsNameIn(const fs::path& page) {
    const std::string p = ReadAll(page);
    if (p.size() < 968) return {};
    return std::string(p.c_str() + 924, strnlen(p.c_str() + 924, 32));
  }
  fs::path root, log;
};

TEST_F(ArrangePageFilesEndToEnd, TurnedHalvedAndGreyPagesReplay) {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  const std::string devmode = (fs::path(src ? src : ".") / "samples/printer/ZV-P4500.devmode").string();
  ToolRun p = Tool("print ZV-P4500 --document sample --arranger --devmode " + devmode);
  ASSERT_EQ(p.status, 0) << p.out;
  ASSERT_TRUE(WaitFor(log, "pool 1")) << ReadAll(log);
  ToolRun a = Tool("arrange pool ZV-P4500");
  ASSERT_EQ(a.status, 0) << a.out;
  zv_test::Regex files(R"(    files: settings (RSN[0-9A-F]{4}\.tmp), page (RSN[0-9A-F]{4}\.tmp)\n)");
  const auto found = files.FindAll(a.out);
  ASSERT_FALSE(found.empty()) << a.out;
  JobStore s;
  ASSERT_TRUE(SplStorePaths(s, "ZV-P4500", 8, StoreUserName().c_str()));
  const fs::path settings = zv::MapPath(std::string_view(s.jobCombine + "\\" + std::string(found[0][1])));
  const fs::path page = zv::MapPath(std::string_view(s.jobCombine + "\\" + std::string(found[0][2])));

  // The store's settings file (the signature and a settings record with its
  // head: 7,440 bytes) is what the page's head names.
  ASSERT_EQ(fs::file_size(settings), 7440u);
  const std::string named = SettingsNameIn(page);
  ASSERT_EQ(named, std::string(found[0][1]));

  // The grey copy, beside a copy of the settings file its head names.
  const fs::path work = root / "work", greyDir = work / "grey", turnDir = work / "turned";
  fs::create_directories(greyDir);
  fs::create_directories(turnDir);
  fs::copy_file(page, work / "page.tmp");
  fs::copy_file(settings, greyDir / named);
  ToolRun g = Tool("arrange grey " + (work / "page.tmp").string() + " " + (greyDir / "page.tmp").string());
  ASSERT_EQ(g.status, 0) << g.out;
  EXPECT_EQ(fs::file_size(greyDir / "page.tmp"), fs::file_size(work / "page.tmp"));
  ASSERT_EQ(SettingsNameIn(greyDir / "page.tmp"), named);
  const fs::path grey = Preview("grey", greyDir / "page.tmp");
  ASSERT_FALSE(grey.empty());
  // The grey page has the page's size.
  const auto [w, h] = SizeOf(grey);
  ASSERT_GT(w, 0);
  // Every pixel R = G = B: the largest saturation ImageMagick finds is 0.
  EXPECT_EQ(Saturation(grey), 0.0);

  // The turned pair: the new settings file under the name the new page's
  // head keeps, so the page replays with the turned settings.
  ToolRun t = Tool("arrange transform " + settings.string() + " " + page.string() + " " +
                   (turnDir / named).string() + " " + (turnDir / "page.tmp").string() + " --turn 90 --scale 0.5");
  ASSERT_EQ(t.status, 0) << t.out;
  ASSERT_EQ(SettingsNameIn(turnDir / "page.tmp"), named);
  EXPECT_EQ(fs::file_size(turnDir / named), 7440u);
  const auto [tw, th] = SizeOf(Preview("turned", turnDir / "page.tmp"));
  // The preview adds a margin of its own (unscaled): within 1 %.
  EXPECT_NEAR(tw, h / 2, h / 100) << w << "x" << h << " turned " << tw << "x" << th;
  EXPECT_NEAR(th, w / 2, w / 100);
  // The store's own files are unchanged.
  EXPECT_EQ(ReadAll(page), ReadAll(work / "page.tmp"));
}

}  // namespace
}  // namespace zv::spl::test
