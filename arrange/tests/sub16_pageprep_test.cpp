// Work-file paths, merged settings files and page preparation, on files in a
// folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "arrange/engine/context.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/page_prep.h"
#include "arrange/engine/record_walk.h"
#include "arrange/engine/settings_files.h"
#include "arrange/tests/page_files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/reader.h"

namespace zv::arr {
namespace {

using testing::PageFile;
using testing::ReadFile;
using testing::Records;
using testing::ScratchFolder;
using testing::SettingsFile;
using testing::SettingsSpec;
using testing::WriteFile;
namespace ss = zv::spoolstream;
namespace fs = std::filesystem;

TEST(WorkFilesTest, PathRule) {
  WorkFolder folder("C:\\U\\JobCombine");
  // The second name begins with a separator, which must not be doubled in the joined path. The
  // empty name yields the folder with its closing separator.
  std::u16string a = u"RSN1A.tmp", b = u"\\RSN1A.tmp", empty;
  MakeWorkFilePath(folder, a);
  MakeWorkFilePath(folder, b);
  MakeWorkFilePath(folder, empty);
  EXPECT_EQ(a, u"C:\\U\\JobCombine\\CMB_FOLDER\\RSN1A.tmp");
  EXPECT_EQ(b, a);
  EXPECT_EQ(empty, u"C:\\U\\JobCombine\\CMB_FOLDER\\");
  StripFolder(a);
  EXPECT_EQ(a, u"RSN1A.tmp");
  // Without any separator there is nothing to strip, and the name stays whole.
  std::u16string bare = u"x.tmp";
  StripFolder(bare);
  EXPECT_EQ(bare, u"x.tmp");
}

TEST(WorkFilesTest, UniqueNamesAreMadeExclusivelyAndOwnerOnly) {
  ScratchFolder dir;
  const std::u16string folder = MbToU16(dir.path().string());
  std::set<std::u16string> names;
  // The files made so far stay in the folder, so each further call has to find a name that is
  // still free. The set insertion below fails on a repeat.
  for (int i = 0; i < 20; ++i) {
    std::u16string made = MakeUniqueWorkFile(folder, u"ROTATED");
    ASSERT_FALSE(made.empty());
    StripFolder(made);
    const std::string n = U16ToMb(made);
    ASSERT_EQ(n.size(), 11u) << n;  // three prefix characters, four hex digits, ".tmp"
    EXPECT_EQ(n.substr(0, 3), "ROT");
    EXPECT_EQ(n.substr(7), ".tmp");
    EXPECT_TRUE(names.insert(made).second);
    struct stat st;
    // lstat describes the name itself, so a symbolic link would show up as a link and fail the
    // regular-file check, where stat would follow it.
    ASSERT_EQ(::lstat((dir.path() / n).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// A JobCombine folder with CMB_FOLDER and files in it.
class PagePrepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = WorkFolder(dir_.path().string());
    // Put and FileCount work inside CMB_FOLDER, so a failed Create stops the test here.
    ASSERT_TRUE(folder_.Create());
    cmb_ = dir_.path() / "CMB_FOLDER";
  }
  void Put(const std::string& name, const std::vector<uint8_t>& b) { WriteFile(cmb_ / name, b); }
  std::vector<uint8_t> Get(const std::u16string& name) { return ReadFile(cmb_ / U16ToMb(name)); }
  std::string Path(const std::string& name) { return (cmb_ / name).string(); }
  // Offsets count from behind the first 20 bytes of the file: D(file, 4) reads the four bytes from
  // 24 on. W does the same for 16-bit words.
  static uint32_t D(const std::vector<uint8_t>& file, size_t off) { return le::get32(file.data(), 20 + off); }
  static uint16_t W(const std::vector<uint8_t>& file, size_t off) { return le::get16(file.data(), 20 + off); }
  // Counting the entries before and after a call shows whether a refused operation left a file
  // behind.
  size_t FileCount() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(cmb_)) ++n;
    return n;
  }

  // Declared first and so destroyed last, after the two members that hold paths into it.
  ScratchFolder dir_;
  WorkFolder folder_;
  fs::path cmb_;
};

// The caller owns the page. The default names match the S.tmp and P.tmp files that the tests put
// in the folder, and the third name stays empty.
CPageData* MakePage(uint32_t paper, uint32_t flags, const char16_t* settings = u"S.tmp", const char16_t* page = u"P.tmp") {
  JobSettings s;
  s.paperSize = paper;
  s.pageFlags = flags;
  s.resolution = 600;
  JobFileNames n{settings, page, u""};
  return new CPageData(s, n);
}

TEST_F(PagePrepTest, MergeRows) {
  SettingsSpec landscape{.width = 6776, .height = 4720, .orientation = 2};
  Put("A.tmp", SettingsFile(landscape));
  Put("B.tmp", SettingsFile());
  SettingsSpec other;
  other.resolution = 300;
  Put("C.tmp", SettingsFile(other));
  // The two pages differ in their flags alone. With 0x00 the merge records paper 9 in word 680;
  // with 0x80 that word stays 0.
  std::unique_ptr<CPageData> a4(MakePage(9, 0x80)), a4onA3(MakePage(9, 0x00));
  struct Row {
    const char* name;
    bool mergePage;
    int pps;
    const CPageData* page;
    uint16_t orientation;
    uint32_t w, h;
    uint16_t paper680;
  };
  // Two up turns the landscape input back: orientation 1 and 4720 x 6776, although the request
  // asks for section orientation 2. A clear mergePage gives the same result as a set one for one
  // page per sheet.
  for (const Row& r : std::vector<Row>{{"landscape A4, one up", true, 1, a4.get(), 2, 6776, 4720, 0},
                                       {"the same two up", true, 2, a4.get(), 1, 4720, 6776, 0},
                                       {"paper 9 recorded as index 0", true, 1, a4onA3.get(), 2, 6776, 4720, 9},
                                       {"merge page clear", false, 1, a4.get(), 2, 6776, 4720, 0}}) {
    SCOPED_TRACE(r.name);
    // Set anew for each row, because the merge replaces it with the name of the file it wrote.
    // A.tmp itself stays as it was and serves all rows.
    std::u16string first = u"A.tmp";
    MergeRequest q{.mergePage = r.mergePage, .pagesPerSheet = r.pps, .sectionOrientation = 2, .page = r.page,
                   .driverName = u"ZV Test"};
    ASSERT_TRUE(MergeSettingsFiles(folder_, first, u"B.tmp", q));
    EXPECT_EQ(first.substr(0, 3), u"RSN");
    const auto out = Get(first);
    ASSERT_EQ(out.size(), kSettingsFileSize);
    EXPECT_EQ(W(out, 36), r.orientation);
    // The file holds the size twice, width at 4 and 12, height at 8 and 16, and both copies must
    // follow a turn.
    EXPECT_EQ(D(out, 4), r.w);
    EXPECT_EQ(D(out, 12), r.w);
    EXPECT_EQ(D(out, 8), r.h);
    EXPECT_EQ(D(out, 16), r.h);
    EXPECT_EQ(W(out, 680), r.paper680);
    if (r.paper680) {
      EXPECT_EQ(W(out, 664), 2100);
      EXPECT_EQ(W(out, 672), 2970);
    }
    EXPECT_EQ(W(out, 676), 1);
    // The driver INI lies in the driver's own folder.
    const std::string ini(reinterpret_cast<const char*>(out.data() + 20 + 56));
    // The file name comes from the driver name in capitals without its space: "ZV Test" gives
    // ZVTEST.INI. The text is read up to its first zero byte.
    EXPECT_EQ(ini, U16ToMb(spool::DriverFolderWindows(u"ZV Test")) + "\\ZVTEST.INI");
  }
  // Different resolutions: refused, nothing written, `first` unchanged.
  const size_t before = FileCount();
  std::u16string first = u"A.tmp";
  MergeRequest q{.mergePage = true, .pagesPerSheet = 1, .sectionOrientation = 1, .driverName = u"ZV Test"};
  EXPECT_FALSE(MergeSettingsFiles(folder_, first, u"C.tmp", q));
  EXPECT_EQ(first, u"A.tmp");
  EXPECT_EQ(FileCount(), before);
}

// The point (10, 20) of a page after the operation, from its 0x32 record.
ss::Point FirstPoint(const std::vector<uint8_t>& pageFile) {
  // The records start behind the fixed page head, so the reader must be given the bytes after it.
  std::vector<uint8_t> rec(pageFile.begin() + ss::pagehead::kSize, pageFile.end());
  ss::SpoolStreamReader r(rec);
  ss::SpoolRecord x;
  while (r.Next(&x) == ss::SpoolStreamReader::Step::Record)
    if (x.kind == ss::RecPathPoints) return std::get<ss::PathPointsBody>(x.body).PointAt(0);
  // Stands for a page without path points. The rows below expect no such point: even the one with
  // x = -1 has y = 22.
  return {-1, -1};
}

std::vector<uint8_t> SamplePage() {
  return PageFile(Records([](ss::SpoolStreamWriter& w) {
    w.PageStart();
    // The two coordinates of the first point differ, so a turn that mixes up x and y cannot pass
    // unseen.
    w.PathPoints(0, ss::kItemPolyline, std::vector<ss::Point>{{10, 20}, {30, 40}}, false);
    w.PageEnd(1);
  }));
}

TEST_F(PagePrepTest, RotateAndTransformPageFiles) {
  Put("S.tmp", SettingsFile());  // 4720 x 6776 portrait
  Put("P.tmp", SamplePage());
  std::unique_ptr<CPageData> page(MakePage(9, 0x80));
  // A turn by -90 maps (x, y) to (y, W - x). With W = 4720 the point (10, 20) goes to (20, 4710),
  // and the page size becomes 6776 x 4720.
  ASSERT_TRUE(RotatePageFiles(folder_, *page, Path("S2.tmp"), Path("P2.tmp"), 1.0, -90));
  auto s = ReadFile(cmb_ / "S2.tmp");
  EXPECT_EQ(D(s, 4), 6776u);
  EXPECT_EQ(D(s, 8), 4720u);
  EXPECT_EQ(W(s, 36), 1);  // orientation unchanged
  EXPECT_EQ(FirstPoint(ReadFile(cmb_ / "P2.tmp")), (ss::Point{20, 4720 - 10}));  // offset (0, 4720)

  struct Row {
    double angle;
    bool fit;
    ss::Point want;
  };
  // For 30 degrees, x = 10 cos 30 - 20 sin 30 = -1.34 and y = 10 sin 30 + 20 cos 30 = 22.32,
  // stored as (-1, 22). The row with angle 0 must stay last, because the comparison after the loop
  // reads the P3.tmp it leaves.
  for (const Row& r : std::vector<Row>{{90, false, {4720 - 10, 6776 - 20}},  // a half turn, offset (W, H)
                                       {30, false, {-1, 22}},                 // turned about 0, no offset
                                       {0, false, {10, 20}}}) {
    ASSERT_TRUE(TransformPageFile(Path("S.tmp"), Path("P.tmp"), Path("S3.tmp"), Path("P3.tmp"), r.angle, 1.0, 600,
                                  r.fit));
    EXPECT_EQ(FirstPoint(ReadFile(cmb_ / "P3.tmp")), r.want) << r.angle;
  }
  // At angle 0 and scale 1 the page is copied unchanged.
  EXPECT_EQ(ReadFile(cmb_ / "P3.tmp"), ReadFile(cmb_ / "P.tmp"));
}

TEST_F(PagePrepTest, FourQuarterTurnsGiveBackThePage) {
  Put("S.tmp", SettingsFile());
  Put("P.tmp", SamplePage());
  std::string s = Path("S.tmp"), p = Path("P.tmp");
  for (int i = 0; i < 4; ++i) {
    // New names for every turn keep S.tmp and P.tmp as they were for the comparison at the end.
    const std::string ns = Path("S" + std::to_string(i) + "q.tmp"), np = Path("P" + std::to_string(i) + "q.tmp");
    ASSERT_TRUE(RotatePageFilesAt(s, p, ns, np, 1.0, 90, 600));
    s = ns;
    p = np;
  }
  // Each turn works on the output of the one before, so an offset wrong by a single unit would add
  // up and break the byte-for-byte match.
  EXPECT_EQ(ReadFile(p), ReadFile(cmb_ / "P.tmp"));
  EXPECT_EQ(ReadFile(s), ReadFile(cmb_ / "S.tmp"));
}

TEST_F(PagePrepTest, RescaleAndBlankPages) {
  EXPECT_NEAR(RescaleFactor(9, 0x00), 0.6966, 0.0001);
  // Factor 0 means that the page already fits its paper. RescalePageToPaper then returns false and
  // leaves the names alone, as checked below.
  EXPECT_EQ(RescaleFactor(9, 0x80), 0);
  Put("S.tmp", SettingsFile());
  Put("P.tmp", SamplePage());
  std::unique_ptr<CPageData> onA3(MakePage(9, 0x00)), own(MakePage(9, 0x80));
  JobFileNames names = onA3->FileNames();
  ASSERT_TRUE(RescalePageToPaper(folder_, names, *onA3));
  EXPECT_EQ(names.second.substr(0, 3), u"RES");
  // The scaled values lose their fractions and are not rounded: 6.966 becomes 6 and 13.932 becomes
  // 13.
  EXPECT_EQ(FirstPoint(Get(names.second)), (ss::Point{6, 13}));  // 10 and 20 x 0.6966
  names = own->FileNames();
  EXPECT_FALSE(RescalePageToPaper(folder_, names, *own));
  EXPECT_EQ(names.second, u"P.tmp");

  ArrangerContext app;
  app.colorDevice = 1;
  app.languageFlag = 8;
  // Both names are passed by reference and used again below, so the checks read whatever files the
  // call names.
  std::u16string settings = u"S.tmp", pageName = u"P.tmp";
  // The last argument is the orientation. S.tmp is portrait, so 2 must also swap its size to 6776
  // x 4720.
  ASSERT_TRUE(MakeBlankPageFiles(folder_, app, settings, pageName, 2));
  const auto blank = Get(pageName);
  ASSERT_EQ(blank.size(), 976u);
  // The file has 976 bytes, so the part from 968 on is its last eight bytes, the end of a page
  // with nothing drawn on it.
  EXPECT_EQ(std::vector<uint8_t>(blank.begin() + 968, blank.end()),
            (std::vector<uint8_t>{0x13, 0, 0, 0, 0x14, 0x0A, 0, 0}));
  const auto s = Get(settings);
  EXPECT_EQ(W(s, 36), 2);
  EXPECT_EQ(D(s, 4), 6776u);
  EXPECT_EQ(D(s, 8), 4720u);
}

TEST_F(PagePrepTest, AddPageToPrintJob) {
  Put("S.tmp", SettingsFile());
  Put("P.tmp", SamplePage());
  JobSettings js;
  JobFileNames jn;
  CJobData job(&js, &jn);
  // Missing arguments give 2, while 0 means that the page was added.
  EXPECT_EQ(AddPageToPrintJob(folder_, nullptr, nullptr), 2);
  // A turned page with flags 0x1 but no 0x800: turned by -90 only.
  std::unique_ptr<CPageData> turned(MakePage(9, 0x80 | kPageLinked));
  turned->SetFlags(kNodeTurned);
  turned->SetRotation(90);
  ASSERT_EQ(AddPageToPrintJob(folder_, &job, turned.get()), 0);
  // AddPageToPrintJob raises the count itself, unlike a bare AppendPage.
  EXPECT_EQ(job.GetPageCount(), 1u);
  const CPageData* added = job.GetFirstPage();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->FileNames().first.substr(0, 3), u"ROT");
  // The same point as in the -90 case of RotateAndTransformPageFiles: the stored rotation of 90 is
  // undone on the page file.
  EXPECT_EQ(FirstPoint(Get(added->FileNames().second)), (ss::Point{20, 4720 - 10}));
  // A page that needs nothing is added with its own files.
  std::unique_ptr<CPageData> plain(MakePage(9, 0x80));
  ASSERT_EQ(AddPageToPrintJob(folder_, &job, plain.get()), 0);
  EXPECT_EQ(job.GetPageCount(), 2u);
}

TEST_F(PagePrepTest, BrokenPagesLeaveNoOutputAndLinksAreNotFollowed) {
  Put("S.tmp", SettingsFile());
  auto broken = SamplePage();
  broken.resize(broken.size() - 6);  // the last records run past the end
  Put("B.tmp", broken);
  // The settings input is whole and just the page is cut short, yet neither output may remain, so
  // a caller does not find half a pair.
  EXPECT_FALSE(TransformPageFile(Path("S.tmp"), Path("B.tmp"), Path("S4.tmp"), Path("P4.tmp"), 90, 0.5, 600, false));
  EXPECT_FALSE(fs::exists(cmb_ / "S4.tmp"));
  EXPECT_FALSE(fs::exists(cmb_ / "P4.tmp"));
  // A link planted at the output name is replaced, its target untouched.
  Put("P.tmp", SamplePage());
  WriteFile(dir_.path() / "victim", {1, 2, 3});
  fs::create_symlink(dir_.path() / "victim", cmb_ / "P5.tmp");
  // Angle 0 and scale 1 take the plain copy path, which has to replace the link too and not write
  // through it.
  ASSERT_TRUE(TransformPageFile(Path("S.tmp"), Path("P.tmp"), Path("S5.tmp"), Path("P5.tmp"), 0, 1, 600, false));
  EXPECT_EQ(ReadFile(dir_.path() / "victim"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(fs::is_symlink(cmb_ / "P5.tmp"));
}

}  // namespace
}  // namespace zv::arr
