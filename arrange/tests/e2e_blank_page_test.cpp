// A blank page added behind a page of the combined job with the job-control
// stand-in, zvoutf and zvrastk rendering its preview: the new node's flags,
// orientation and files, its tree item behind the copied page's, and the
// preview file as ImageMagick reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "arrange/engine/work_files.h"
#include "arrange/tests/combined_fixture.h"
#include "arrange/tests/page_files.h"
#include "platform/base/endian.h"
#include "spool/job_store.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;
using zv::arr::testing::ReadFile;
using zv::arr::testing::ScratchFolder;
using zv::arr::testing::WriteFile;

struct BlankPageTest : ::testing::Test, CombinedTree {
  void SetUp() override {
    for (const char* m : {"zvjcmod", "zvoutf", "zvrastk", "zvres"})
      fs::create_symlink(fs::path(ZV_TEST_MODULES) / (std::string(m) + ".so"), dir.path() / (std::string(m) + ".so"));
    for (const auto& e : fs::directory_iterator(ZV_TEST_SAMPLE_MODEL)) fs::copy_file(e.path(), dir.path() / e.path().filename());
    fs::copy_file(ZV_TEST_SAMPLE_INI, dir.path() / "ZVP4500.INI");
    app.driverDataFile = (dir.path() / "ZVP4500.INI").string();
    store.jobCombine = dir.path().string();
    app.store = &store;
    ASSERT_TRUE(WorkFolder(store.jobCombine).Create());
    cmb = dir.path() / "CMB_FOLDER";
    // The sample model's A4 portrait page at 600 dpi, with one record.
    auto settings = zv::arr::testing::SettingsFile();
    std::memcpy(settings.data() + 20 + 5302, "ZV-P4500", 8);
    le::put16(settings.data(), 20 + 5298, 99);
    WriteFile(cmb / "S1.tmp", settings);
    WriteFile(cmb / "P1.tmp", zv::arr::testing::PageFile(zv::arr::testing::Records([](zv::spoolstream::SpoolStreamWriter& w) {
                                w.PageStart();
                                w.PageEnd();
                              }),
                              "S1.tmp"));
  }
  std::vector<std::string> Files() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(cmb)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  ScratchFolder dir;
  spl::JobStore store;
  fs::path cmb;
};

TEST_F(BlankPageTest, LandscapeBehindAPortraitPage) {
  Build("P1 P2");
  CPageData* p1 = Page("P1");
  JobFileNames names{u"S1.tmp", u"P1.tmp", u""};
  p1->SetFileNames(&names);
  p1->SetPageFlags(0x10 | kPageLinked);
  ASSERT_EQ(doc.AddBlankPage(doc.GetCombinedJob(), p1, &tree, p1->GetKey(), 1), 0);
  // The new node right behind P1, its item right behind P1's.
  COrleskData* blank = p1->GetNext();
  ASSERT_NE(blank, nullptr);
  ASSERT_EQ(blank->GetType(), kPageNode);
  auto* b = static_cast<CPageData*>(blank);
  EXPECT_EQ(b->GetPageFlags(), kPageBlank | kPageOwnLandscape | kPageLinked);
  EXPECT_EQ(b->GetOrientation(), 2u);  // one-up, no duplex: landscape
  EXPECT_EQ(ItemOf(b->GetKey()), Next(Item("P1"), TVGN_NEXT));
  EXPECT_EQ(doc.GetCombinedJob()->GetNodeCount(), 3);
  // Its three files in CMB_FOLDER, new ones, and nothing else made.
  const JobFileNames& n = b->FileNames();
  for (const std::u16string* f : {&n.first, &n.second, &n.third}) {
    EXPECT_TRUE(fs::is_regular_file(cmb / U16ToMb(*f))) << U16ToMb(*f);
    EXPECT_NE(*f, u"S1.tmp");
    EXPECT_NE(*f, u"P1.tmp");
  }
  std::vector<std::string> want = {"P1.tmp", "S1.tmp", U16ToMb(n.first), U16ToMb(n.second), U16ToMb(n.third)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Files(), want);
  const std::string preview = (cmb / U16ToMb(n.third)).string();
  if (std::system("identify -version >/dev/null 2>&1") == 0) {
    FILE* p = popen(("identify -format '%w %h' '" + preview + "'").c_str(), "r");
    char line[64] = {};
    const size_t got = fread(line, 1, sizeof line - 1, p);
    pclose(p);
    // Landscape: wider than high, 216 the longer side.
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(std::string(line, got).c_str(), "%d %d", &w, &h), 2);
    EXPECT_EQ(w, 216);
    EXPECT_LT(h, w);
  }
  // A portrait blank page behind a two-up page keeps the copied orientation.
  JobSettings two = p1->GetSettings();
  two.pagesPerSheet = 2;
  two.orientation = 2;
  p1->SetSettings(two);
  ASSERT_EQ(doc.AddBlankPage(doc.GetCombinedJob(), p1, &tree, p1->GetKey(), 0), 0);
  auto* portrait = static_cast<CPageData*>(p1->GetNext());
  EXPECT_EQ(portrait->GetOrientation(), 2u);
  EXPECT_EQ(portrait->GetPageFlags() & (kPageBlank | kPageOwnLandscape), kPageBlank);
  EXPECT_EQ(Tree(), Model());
}

}  // namespace
}  // namespace zv::arr::test
