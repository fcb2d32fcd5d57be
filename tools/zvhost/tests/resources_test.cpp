// zvhost resources on the sample installation: the resource modules are
// installed with the driver, their resources are listed, decoded and written
// in forms that public tools read, and the UI library's resource object loads
// the installed zvbmp.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/tests/host_tool_util.h"
#include "ui/ddi/uipageresource.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;

// Runs the zvhost command line as a child process and searches its printed text, then loads one
// module in-process. A single demo install, made once for the suite under zv::Root(), serves all
// four tests, so none of them may alter it. The tool gets that same root through --root, which is
// why the in-process test finds what the tool installed. Exit codes travel as an rc= line at the
// end of the captured output.
class HostResources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::error_code ec;
    // Leftovers of an earlier run would let the checks pass on old files; the error_code overload
    // keeps remove_all from throwing.
    for (const char* d : {"spool", "registry", "c", "run"}) fs::remove_all(zv::Root() / d, ec);
    const std::string out = Shell(Host() + " demo 2>&1; echo rc=$?");
    ASSERT_NE(std::string::npos, out.find("rc=0")) << out;
  }
  // ZVHOST must be set in the environment, since the string is built straight from what getenv
  // returns.
  static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
  // The echo follows a semicolon, not &&, so the exit code is printed after a failure too.
  static std::string Resources(const std::string& args) {
    return Shell(Host() + " resources ZV-P4500 " + args + " 2>&1; echo rc=$?");
  }
  static std::string Out(const std::string& name) { return (fs::current_path() / name).string(); }
};

TEST_F(HostResources, ModulesArePresentAfterTheDemoInstall) {
  const std::string out = Shell(Host() + " modules ZV-P4500 2>&1");
  // The match includes the column padding, so a change in the table's layout fails here as well.
  EXPECT_NE(std::string::npos, out.find("ResourceModule         zvres.dll            present")) << out;
  EXPECT_NE(std::string::npos, out.find("UIResourceModule       zvbmp.dll            present")) << out;
}

TEST_F(HostResources, ListsAndDecodes) {
  std::string out = Resources("ResourceModule");
  EXPECT_NE(std::string::npos, out.find("188 resources")) << out;
  out = Resources("UIResourceModule --type 14");
  EXPECT_NE(std::string::npos, out.find("82 resources")) << out;
  out = Resources("ResourceModule --type 525 --id 99");
  for (const char* want : {"magic           ZVTT", "version         1024", "option word     0x2BFF", "level code      0",
                           "resolution list at 128144", "resolution list at 128208",
                           "600   dpi: 3 records at 127904: [matrix 98672, 128x128, level 64]", "rc=0"})
    EXPECT_NE(std::string::npos, out.find(want)) << want << "\n" << out;
  out = Resources("ResourceModule --type 517 --id 5");
  for (const char* want : {"face            ZAVRO Roman", "extension at    58", "scale 8-4200", "translation table 1",
                           "<1D>16;0ssF<1D>0spF<1D>0tfF<1D>0stF<1D>0weF"})
    EXPECT_NE(std::string::npos, out.find(want)) << want << "\n" << out;
  // The two failures must stay distinguishable: this id gives rc=3, an unknown module key rc=1.
  out = Resources("ResourceModule --type 517 --id 9");
  EXPECT_NE(std::string::npos, out.find("rc=3")) << out;
  out = Resources("NoSuchKey");
  EXPECT_NE(std::string::npos, out.find("rc=1")) << out;
}

TEST_F(HostResources, WrittenResourcesReadWithPublicTools) {
  // Asserted before reading back, because files in the working directory are not removed and an
  // old b.bmp could answer instead.
  ASSERT_NE(std::string::npos, Resources("UIResourceModule --type 2 --id 2290 --out " + Out("b.bmp")).find("rc=0"));
  EXPECT_EQ("16 16 BMP3 RLE", Shell("identify -format '%w %h %m %C' " + Out("b.bmp")));
  ASSERT_NE(std::string::npos, Resources("UIResourceModule --type 1001 --id 4 --out " + Out("t4.bmp")).find("rc=0"));
  // %B is the file size: 256 x 256 pixel bytes (65536), 256 palette entries of 4 (1024) and 54
  // header bytes make 66614, and the expected file has 2 more.
  EXPECT_EQ("256 256 8 66616", Shell("identify -format '%w %h %z %B' " + Out("t4.bmp")));
  EXPECT_EQ("Grayscale", Shell("identify -format '%[type]' " + Out("t4.bmp")));
  ASSERT_NE(std::string::npos,
            Resources("UIResourceModule --type 2 --name idb_zavro_bitmap --out " + Out("logo.bmp")).find("rc=0"));
  EXPECT_EQ("139 28", Shell("identify -format '%w %h' " + Out("logo.bmp")));
  struct Icon {
    int id, size, bpp;
  };
  // One icon for each depth: 8, 32, 4 and 24 bits.
  for (const Icon& i : {Icon{3440, 150, 8}, Icon{3200, 32, 32}, Icon{3001, 32, 4}, Icon{2450, 32, 24}}) {
    const std::string file = Out("icon" + std::to_string(i.id) + ".ico");
    ASSERT_NE(std::string::npos,
              Resources("UIResourceModule --type 14 --id " + std::to_string(i.id) + " --out " + file).find("rc=0"));
    const std::string size = std::to_string(i.size);
    // identify prints once per image, so equality also requires that the file holds a single
    // image.
    EXPECT_EQ(size + " " + size, Shell("identify -format '%w %h' " + file)) << i.id;
    EXPECT_NE(std::string::npos, Shell("icotool -l " + file + " 2>/dev/null")
                                     .find("--width=" + size + " --height=" + size + " --bit-depth=" + std::to_string(i.bpp)))
        << i.id;
  }
}

TEST_F(HostResources, TheUiResourceObjectLoadsTheInstalledModule) {
  const std::u16string path = zv::spool::DriverFolderWindows(u"ZAVRO ZV-P4500 VKX") + u"\\zvbmp.dll";
  UIProc::CUIPageResource res;
  ASSERT_EQ(1, res.Load(path.c_str(), 1));
  HBITMAP photo = LoadBitmapW(res.Module(), MAKEINTRESOURCEW(2310));
  ASSERT_NE(nullptr, photo);
  // Zeroed so that a failed GetObjectW shows up as wrong dimensions.
  BITMAP bm{};
  GetObjectW(photo, sizeof bm, &bm);
  EXPECT_EQ(120, bm.bmWidth);
  EXPECT_EQ(161, bm.bmHeight);
  // A bitmap from LoadBitmapW belongs to the caller, who must delete it.
  DeleteObject(photo);
}

}  // namespace
