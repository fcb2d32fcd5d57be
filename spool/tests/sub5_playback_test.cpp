// The playback worker with the job-control stand-in (zvjcmod): what reaches
// the port for each kind of job, the settings switching, the job-information
// block as the module sees it, and every failure path the stand-in can script.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "spool/control_walk.h"
#include "spool/entry_points.h"
#include "spool/notifier.h"
#include "spool/store_values.h"
#include "spool/tests/spool_fixture.h"
#include "platform/base/tests/regex.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

// Names the stand-in in the test printer's INI.
void InstallStandIn() {
  fs::path folder = zv::spool::DriverFolder(u"ZV Test Driver");
  // Without overwrite_existing, copy_file would throw if a copy of the module already lay in the
  // driver folder.
  fs::copy_file(ZV_JOBCON_STANDIN, folder / "zvjcmod.so", fs::copy_options::overwrite_existing);
  // The open truncates, so the INI holds just these two keys afterwards. The module is named with
  // .dll although the copied file ends in .so; the base name zvjcmod has to stay the same in both.
  // The tests call this before SplStartDoc.
  std::ofstream(folder / "zv.ini") << "[User Mode Printer Driver Information]\r\nModelName=ZV-TEST\r\n"
                                      "JobConModule=zvjcmod.dll\r\n";
}

// Finish fills this while it tears the job down, so a test can check everything after the job and
// the printer are closed and the job object must no longer be touched.
struct Result {
  std::string port;                // everything that reached the port
  std::vector<std::string> lines;  // its lines
  std::vector<std::string> pages;  // the page numbers of the transcript's PAGE lines ("b" for blank)
  bool failed = false;
  int workerResult = -1;
  bool lastErrorCancelled = false;
  std::vector<std::string> files;  // work files left after the close
  std::string control;             // the control file, readable
  // The pattern is " key=" up to the next blank, so sheet yields "1 2 3" for three simplex pages.
  // The key goes into the regular expression unescaped. A PAGE line without the key adds nothing,
  // so the result can hold fewer values than there were page calls.
  std::string Field(const char* key) const {  // one field of every PAGE line, separated by blanks
    std::string out;
    for (const std::string& l : lines) {
      if (l.rfind("#JC PAGE n=", 0) != 0) continue;
      zv_test::RegexMatch m;
      zv_test::Regex re(std::string(" ") + key + "=([^ ]*)");
      if (re.Search(l, &m)) out += (out.empty() ? "" : " ") + m[1];
    }
    return out;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test;
    // the bool adds 0 or 1.
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileText(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Ends the job, closes it and the printer, and gathers the Result on the way; the order matters.
// The control file and the folder name are taken while the job still exists, the work files are
// listed only after SplClose, and the port is read only after the printer is closed. The Machine
// cannot print again afterwards, since its printer handle is gone.
Result Finish(Machine& m, void* job) {
  Result r;
  auto j = FindJob(job);
  r.control = Readable(*j);
  const std::string folder = j->workFolder;
  // A value left from an earlier call could otherwise pass for a cancel. For the same reason the
  // error is read directly after SplEndDoc, before another call can replace it.
  SetLastError(0);
  SplEndDoc(job);
  r.lastErrorCancelled = GetLastError() == ERROR_PRINT_CANCELLED;
  r.failed = j->Failed();
  r.workerResult = j->workerResult.load();
  j.reset();
  SplClose(job);
  r.files = WorkFilesIn(folder);
  EndDocPrinter(m.printer);
  ClosePrinter(m.printer);
  m.printer = nullptr;
  // A machine without a capture file gives an empty port text, and then no lines and no pages.
  r.port = m.portFile.empty() ? "" : ReadFileText(m.portFile);
  std::istringstream in(r.port);
  for (std::string l; std::getline(in, l);) {
    r.lines.push_back(l);
    if (l.rfind("#JC PAGE n=", 0) == 0) {
      // The prefix "#JC PAGE n=" is 11 characters long, so the number starts at index 11 and runs
      // to the next blank. In "#JC PAGE n=12 ..." the blank is at 13 and the length is 13 - 11 =
      // 2.
      std::string n = l.substr(11, l.find(' ', 11) - 11);
      r.pages.push_back(n == "-" ? "b" : n);
    }
  }
  return r;
}

// Uses the same single blank between values as Result::Field, so both can be compared with one
// expected text.
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("ZV_JOBCON_FAIL");
    // The callback captures the fixture, so TearDown has to remove it; a notice after the fixture
    // is destroyed would otherwise write into a dead object. The failure script in the environment
    // is cleared on both sides of a test, so one test's script does not reach the next.
    SetSplNotifier([this](const std::u16string& text, const std::string& caption, HWND) {
      messages.push_back(caption + ":" + std::to_string(text.size()));
    });
  }
  void TearDown() override {
    ::unsetenv("ZV_JOBCON_FAIL");
    SetSplNotifier({});
  }
  // Prints `pages` pages with the settings; `before` runs after the job-start record.
  Result Print(Machine& m, const std::function<void(jsr::Editor&)>& edit, int pages,
               const std::function<void(void*, SplJob&)>& before = {}, bool expectPagesOk = true) {
    // Runs a whole job: job-start record, hook, pages 1 to `pages`, then Finish. Because Finish
    // closes the printer, each call needs a Machine of its own.
    InstallStandIn();
    void* job = SplStartDoc(m.printer, jobIdOverride ? jobIdOverride : m.jobId);
    EXPECT_NE(job, nullptr);
    EXPECT_TRUE(Deliver(job, SettingsBlock(0x11, Settings(edit))));
    if (before) before(job, *FindJob(job));
    for (int p = 1; p <= pages; ++p) {
      bool ok = PrintPage(job, p);
      // Callers whose pages are not played as ordinary pages pass false, and the result of the
      // page calls is then ignored.
      if (expectPagesOk) { EXPECT_TRUE(ok) << "page " << p; }
    }
    return Finish(m, job);
  }
  std::vector<std::string> messages;
  DWORD jobIdOverride = 0;  // a job id without job information: not a "RAW" job
};

// Checks the two opening lines and, counted from the end, the page count line and the three
// trailer lines. An empty pagesLine leaves the count unchecked.
void ExpectFrame(const Result& r, const std::string& pagesLine) {
  // Two opening lines, the count line and three trailer lines make six. With n = 6 the count line
  // is index 2; with fewer than four lines n - 4 would wrap round. The ASSERT leaves only this
  // helper, and the calling test goes on.
  ASSERT_GE(r.lines.size(), 6u) << r.port;
  EXPECT_EQ(r.lines[0], "\x1b\x01@RKP ");
  EXPECT_EQ(r.lines[1].rfind("@RKP SJ ID=", 0), 0u);
  const size_t n = r.lines.size();
  size_t at = n - 4;
  if (!pagesLine.empty()) { EXPECT_EQ(r.lines[at], pagesLine) << r.port; }
  EXPECT_EQ(r.lines[n - 3], "\x1b\x01@RKP ");
  EXPECT_EQ(r.lines[n - 2], "@RKP EJ ");
  EXPECT_EQ(r.lines[n - 1], "\x1b\x01@RKP ");
}

TEST_F(Playback, SimplexPagesInOrderBetweenHeaderAndTrailer) {
  Machine m;
  Result r = Print(m, {}, 3);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.workerResult, 1);
  EXPECT_EQ(Join(r.pages), "1 2 3");
  ExpectFrame(r, "@RKP JI PAGES=\"3\"");
  EXPECT_EQ(r.Count("#JC BEGIN"), 1u);
  EXPECT_EQ(r.Count("#JC END h=1 pages=3"), 1u) << r.port;
  EXPECT_EQ(r.Field("sheet"), "1 2 3");
  EXPECT_EQ(r.Field("delete"), "1 1 1");
  EXPECT_EQ(r.Field("kinds"), "13:1,14:1,32:1 13:1,14:1,32:1 13:1,14:1,32:1");
  // The transcript comes after the header and before the trailer.
  EXPECT_LT(r.port.find("@RKP JI USER="), r.port.find("#JC BEGIN"));
  // A missing "@RKP EJ" would give npos, the largest size_t, and satisfy this comparison;
  // ExpectFrame has already checked that the line is there.
  EXPECT_LT(r.port.find("#JC END"), r.port.find("@RKP EJ"));
  EXPECT_TRUE(r.files.empty()) << Join(r.files);
}

TEST_F(Playback, ConfidentialTextsOnlyInTheStorageLine) {
  Machine m;
  Result r = Print(
      m,
      [](jsr::Editor& e) {
        e.U32(jsr::kJobOptions2736, 0x800);  // the storage line
        e.U32(jsr::kStorageMode, 3);
        e.Text(jsr::kConfidentialPassword, 8, "4711");
        e.Text(jsr::kConfidentialUserId, 16, "agent");
        e.Text(jsr::kConfidentialJobName, 16, "plans");
      },
      2);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.Count("@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"4711\" AUID=\"agent\" TITLE=\"plans\""), 1u)
      << r.port;
  for (const std::string& l : r.lines)
    if (l.rfind("#JC ", 0) == 0) {
      EXPECT_EQ(l.find("4711"), std::string::npos);
      EXPECT_EQ(l.find("agent"), std::string::npos);
    }
  // Equal first and last positions mean the password occurs once. Both would also be npos if it
  // were absent, but the count of the storage line above rules that out.
  EXPECT_EQ(r.port.find("4711"), r.port.rfind("4711"));
}

TEST_F(Playback, JobKindsPlayInTheControlStreamsOrder) {
  struct Case {
    const char* what;
    std::function<void(jsr::Editor&)> edit;
    int pages;
    const char* played;
    const char* sheets;  // sheet+side of every page call
    const char* pagesLine;
  };
  // The page count line follows the paper and the copies, not the page calls. Duplex plays three
  // pages and a blank on two sheets, both sides, and reports 2. The booklet fills five pages up to
  // eight places with three blanks. Two uncollated copies of two pages are played once each but
  // reported as 2 * 2 = 4.
  const Case cases[] = {
      {"automatic duplex", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex); }, 3, "1 2 3 b",
       "1F 1B 2F 2B", "@RKP JI PAGES=\"2\""},
      {"booklet of 5, binding 0",
       [](jsr::Editor& e) {
         e.U16(jsr::kLayoutFlags, jsr::kLayoutPageLayout);
         e.U16(jsr::kLayoutKind, 2);
       },
       5, "5 4 3 b b 2 1 b", "1F 1F 2F 2F 3F 3F 4F 4F", "@RKP JI PAGES=\"2\""},
      {"reverse order", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, jsr::kLayoutReverse); }, 3, "3 2 1",
       "1F 2F 3F", "@RKP JI PAGES=\"3\""},
      {"uncollated copies 2 are left to the printer", [](jsr::Editor& e) { e.U16(jsr::kCopies, 2); }, 2, "1 2",
       "1F 2F", "@RKP JI PAGES=\"4\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    Result r = Print(m, c.edit, c.pages);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(Join(r.pages), c.played);
    std::string sheets;
    std::istringstream s(r.Field("sheet")), d(r.Field("side"));
    // Pairs the nth sheet with the nth side: "1 1 2 2" and "F B F B" become "1F 1B 2F 2B". The
    // loop stops at the shorter list.
    for (std::string a, b; s >> a && d >> b;) sheets += (sheets.empty() ? "" : " ") + a + b;
    EXPECT_EQ(sheets, c.sheets);
    ExpectFrame(r, c.pagesLine);
  }
}

TEST_F(Playback, CollatedCopiesReplayTheJobAndDeleteOnlyInTheLastRepeat) {
  Machine m;
  Result r = Print(
      m,
      [](jsr::Editor& e) {
        e.U16(jsr::kCopies, 2);
        e.U16(jsr::kCollate, 1);
      },
      3);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(Join(r.pages), "1 2 3 1 2 3");
  // The page files are needed again for the second copy, so the first three calls must not ask for
  // deletion and the last three must. The count line is 3 pages * 2 copies = 6.
  EXPECT_EQ(r.Field("delete"), "0 0 0 1 1 1");
  // The module is handed one copy at a time.
  EXPECT_NE(r.port.find("#JC BEGIN h=1 paper=9 orient=1 copies=1"), std::string::npos) << r.port;
  ExpectFrame(r, "@RKP JI PAGES=\"6\"");
  EXPECT_TRUE(r.files.empty()) << Join(r.files);
}

TEST_F(Playback, OrientationOnlySectionReBeginsItsHandle) {
  Machine m;
  InstallStandIn();
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  PrintPage(job, 1);
  // Only orientation and sizes differ from the first section while the paper stays 9, so the open
  // handle is begun again instead of being ended.
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([](jsr::Editor& e) {
                                            e.U16(jsr::kOrientation, 2);
                                            e.U32(jsr::kPrintableWidth, 6800);
                                            e.U32(jsr::kPrintableHeight, 4800);
                                            e.U32(jsr::kSheetWidth, 6800);
                                            e.U32(jsr::kSheetHeight, 4800);
                                          }))));
  PrintPage(job, 2);
  // A change of paper: a new section (end, then begin).
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([](jsr::Editor& e) { e.U16(jsr::kPaperCode, 11); }))));
  PrintPage(job, 3);
  Result r = Finish(m, job);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(Join(r.pages), "1 2 3");
  std::vector<std::string> jc;
  // BEGIN and REBEGIN lines are cut before " copies"; a line without that text stays whole,
  // because substr with npos takes everything.
  for (const auto& l : r.lines)
    if (l.rfind("#JC ", 0) == 0 && l.rfind("#JC PAGE", 0) != 0) jc.push_back(l.substr(0, l.find(" copies")));
  // Handle 1 spans both orientations and so ends with pages=2. The third record does not mention
  // orientation, yet handle 2 begins with orient=1 and not the 2 of the record before: each record
  // carries a full set of settings, not a change to the last one.
  EXPECT_EQ(Join(jc),
            "#JC BEGIN h=1 paper=9 orient=1 #JC REBEGIN h=1 paper=9 orient=2 #JC END h=1 pages=2 "
            "#JC BEGIN h=2 paper=11 orient=1 #JC END h=2 pages=1");
  // Every page names the settings file it was recorded with.
  std::istringstream names(r.Field("settings"));
  std::set<std::string> distinct;
  for (std::string n; names >> n;) {
    EXPECT_TRUE(zv_test::RegexFullMatch(n, "DSP[0-9A-Fa-f]+\\.tmp")) << n;
    distinct.insert(n);
  }
  // Three settings records were delivered, one before each page, so three different files must be
  // named.
  EXPECT_EQ(distinct.size(), 3u);
}

TEST_F(Playback, FailingCallsEndTheJobFailedWithItsTrailer) {
  struct Case {
    const char* script;
    bool failed;
    const char* jcLines;  // the module's BEGIN/REBEGIN/END lines
    const char* played;
  };
  // begin=1 fails before a page is played, so the module leaves no line. page=2 fails after the
  // landscape re-begin, so the open handle must still be ended, and only page 1 appears. begin=2
  // fails once handle 1 has been ended for the new paper.
  const Case cases[] = {
      {"begin=1", true, "", ""},
      {"page=2", true, "#JC BEGIN #JC REBEGIN #JC END", "1"},
      {"begin=2", true, "#JC BEGIN #JC END", "1"},
      // A re-begin that fails: the old handle is ended before a new begin.
      {"rebegin=1", false, "#JC BEGIN #JC END #JC BEGIN #JC END", "1 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ::setenv("ZV_JOBCON_FAIL", (std::string(c.script) + ",seq=" + std::to_string(::rand())).c_str(), 1);
    Machine m;
    InstallStandIn();
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
    PrintPage(job, 1);
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([&](jsr::Editor& e) {
                                              e.U16(jsr::kOrientation, 2);
                                              e.U32(jsr::kPrintableWidth, 6800);
                                              e.U32(jsr::kPrintableHeight, 4800);
                                              e.U32(jsr::kSheetWidth, 6800);
                                              e.U32(jsr::kSheetHeight, 4800);
                                              // The orientation change alone would only re-begin
                                              // handle 1. This case needs a new paper so that a
                                              // second begin takes place and can fail.
                                              if (std::string(c.script) == "begin=2") e.U16(jsr::kPaperCode, 11);
                                            }))));
    // The result is not asserted, since the worker plays while the test prints and may already
    // have failed the job.
    PrintPage(job, 2);
    Result r = Finish(m, job);
    EXPECT_EQ(r.failed, c.failed);
    EXPECT_EQ(r.lastErrorCancelled, c.failed);
    EXPECT_EQ(r.workerResult, c.failed ? 0 : 1);
    std::vector<std::string> jc;
    for (const auto& l : r.lines)
      if (l.rfind("#JC ", 0) == 0 && l.rfind("#JC PAGE", 0) != 0) jc.push_back(l.substr(0, l.find(" h=")));
    EXPECT_EQ(Join(jc), c.jcLines);
    EXPECT_EQ(Join(r.pages), c.played);
    // The frame must be complete even for begin=1, where no page was played. The page count
    // differs between the cases, so it is left unchecked.
    ExpectFrame(r, "");
    EXPECT_TRUE(r.files.empty()) << Join(r.files);
  }
}

// Each round plays page 1 and then spoils one thing for page 2: 0 removes the page file, 1 cuts
// the settings file short, 2 damages the control file. The same outcome is expected each time: a
// failed job with page 1 and a complete trailer that counts one page.
TEST_F(Playback, MissingPageFileOrDamagedSettingsOrControlFileFailsTheJob) {
  for (int what = 0; what < 3; ++what) {
    SCOPED_TRACE(what);
    Machine m;
    InstallStandIn();
    void* job = SplStartDoc(m.printer, m.jobId);
    auto j = FindJob(job);
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
    ASSERT_TRUE(PrintPage(job, 1));
    // Page 1 has to be played before the damage, or the expected "1" would not hold. The wait
    // gives up after 500 * 2 ms, about one second.
    if (what == 2) {
      // The control file is damaged under the worker (its first opcode).
      for (int i = 0; i < 500 && j->recordsPlayed.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // Opening with in and out together keeps the contents; out alone would empty the file. The
      // damaged opcode belongs to a part already played, so the test relies on the worker reading
      // it again.
      std::fstream f(zv::MapPath(std::string_view(j->control.path)), std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(16);
      f.put(0x77);
    }
    // Page 2 starts a new section; its page file is lost, or its settings
    // file damaged, before the worker plays it.
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([](jsr::Editor& e) { e.U16(jsr::kPaperCode, 11); }))));
    // The page is delivered in separate steps instead of through PrintPage, because the files have
    // to be spoiled after the records are in and before SplEndPage completes the page.
    ASSERT_TRUE(SplStartPage(job));
    ASSERT_TRUE(Deliver(job, PageRecords(2)));
    if (what == 0) {
      fs::remove(zv::MapPath(std::string_view(j->pageFileName)));
    } else if (what == 1) {
      // Truncating leaves just these 16 characters in the settings file and nothing behind them.
      std::ofstream(zv::MapPath(std::string_view(j->settingsFileName)), std::ios::binary | std::ios::trunc)
          << "ZAVROPrintDriver";
    }
    SplEndPage(job);
    j.reset();
    Result r = Finish(m, job);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.workerResult, 0);
    EXPECT_EQ(Join(r.pages), "1");
    ExpectFrame(r, "@RKP JI PAGES=\"1\"");
  }
}

TEST_F(Playback, StatusSheetWritesItsLineAndPagesOne) {
  Machine m;
  // Two pages are sent, but neither reaches the module, and the count line says 1 whatever the
  // number of pages.
  Result r = Print(m, [](jsr::Editor& e) { e.U16(674, 2); }, 2, {}, false);
  EXPECT_TRUE(r.pages.empty());
  EXPECT_EQ(r.Count("#JC "), 0u);
  EXPECT_EQ(r.Count("@RKP PRINT SUPPLYSTATUSSHEET"), 1u);
  ExpectFrame(r, "@RKP JI PAGES=\"1\"");
  EXPECT_EQ(r.workerResult, 1);
}

TEST_F(Playback, FormFileNamedForRegistrationGoesInPlaceOfThePages) {
  Machine m;
  // A form file of 319 header bytes: the name FORMA, colour byte 2.
  std::string form(319, '\0');
  // The header size is stored low byte first: 0x3F + 0x01 * 256 = 319, the length the string was
  // created with.
  form[0] = 0x3F, form[1] = 0x01;
  form.replace(4, 5, "FORMA");
  form[304] = 2;
  // The literal is split because a hex escape takes every hex digit that follows; "\x1d7X" would
  // read 1d7 as one value. The three bytes added here are the form's body behind the header.
  form += "\x1d" "7X";
  const fs::path dir = zv::MapPath(std::u16string_view(u"C:\\RegJob"));
  fs::create_directories(dir);
  std::ofstream(dir / "FORMA.zfp", std::ios::binary | std::ios::trunc) << form;
  auto named = [](const std::u16string& file) {
    // The name is captured by value, since the returned function runs after the parameter is gone.
    return [file](jsr::Editor& e) {
      e.U32(jsr::kSaveToFile, 1);
      e.U16(jsr::kSaveToFileKind, 3);
      const std::u16string folder = u"C:\\RegJob\\";
      for (size_t i = 0; i < folder.size(); ++i) e.U16(jsr::kSaveToFileFolder + 2 * i, folder[i]);
      for (size_t i = 0; i < file.size(); ++i) e.U16(4120 + 2 * i, file[i]);
    };
  };
  Result r = Print(m, named(u"FORMA.zfp"), 1, {}, false);
  EXPECT_EQ(r.Count("#JC "), 0u) << "no page of the job's own";
  EXPECT_NE(r.port.find(" FILE=\"FORMA\" PREVIEW=\"2\""), std::string::npos) << r.port;
  EXPECT_NE(r.port.find("@RKP EN LA=VKX/PAGE\n\x1d" "5bfo{MFORMA\x1d" "71;3ifo{MFMI001"), std::string::npos) << r.port;
  // The count line follows the form's closing bytes without a newline, so it does not start a line
  // of its own and ExpectFrame cannot be used here.
  EXPECT_NE(r.port.find("\x1d" "7X\x1d" "efoM@RKP JI PAGES=\"1\""), std::string::npos) << r.port;
  EXPECT_EQ(r.workerResult, 1);
  // A file that is no form file: the job fails and nothing reaches the port.
  std::ofstream(dir / "BAD.zfp", std::ios::binary | std::ios::trunc) << "not a form";
  Machine m2;
  Result bad = Print(m2, named(u"BAD.zfp"), 1, {}, false);
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(bad.workerResult, 0);
  EXPECT_EQ(bad.port, "");
}

TEST_F(Playback, EntryNotClosedIsNotPlayedUntilItsEnd) {
  Machine m;
  InstallStandIn();
  void* job = SplStartDoc(m.printer, m.jobId);
  auto j = FindJob(job);
  // Two pages on one sheet: the first entry stays open until the second page.
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings([](jsr::Editor& e) {
                                            e.U16(jsr::kLayoutFlags, jsr::kLayoutPageLayout);
                                            e.U16(jsr::kLayoutKind, 1);
                                          }))));
  ASSERT_TRUE(PrintPage(job, 1));
  EXPECT_EQ(Readable(*j), "1");
  // The worker polls several times meanwhile; nothing is played.
  SplStartPage(job);
  // Waits up to 30 * 10 ms = 300 ms and normally runs to the end; a record played too early stops
  // the loop at once and fails the check below.
  for (int i = 0; i < 30 && j->recordsPlayed.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(j->recordsPlayed.load(), 0u);
  Deliver(job, PageRecords(2));
  SplEndPage(job);
  j.reset();
  Result r = Finish(m, job);
  EXPECT_EQ(Join(r.pages), "1 2");
  EXPECT_EQ(r.Field("sheet"), "1 1");
}

TEST_F(Playback, NulPortTakesNothingAndTheJobEndsNormally) {
  Machine m(zv::spool::PortKind::Nul, u"NulPort");
  Result r = Print(m, {}, 2);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.workerResult, 1);
  EXPECT_TRUE(r.port.empty());
}

TEST_F(Playback, ManualDuplexHeaderAtTheTurnAndFrameFlags) {
  Machine m;
  // Three pages leave the last sheet without a back, so the first pass plays a blank and page 2,
  // and the second pass pages 1 and 3. Flag 0x2 marks the calls of the first pass only.
  auto manual = [](jsr::Editor& e) {
    e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex);
    e.U32(jsr::kJobOptions2760, 0x200);
    e.U32(5390, 1u << 13);
  };
  Result r = Print(m, manual, 3);
  EXPECT_FALSE(r.failed);
  // "m4 s | 2 | ^ 1 | 3 |": the header comes only with the turn value.
  EXPECT_EQ(Join(r.pages), "b 2 1 3");
  EXPECT_EQ(r.Count("@RKP SJ"), 1u);
  EXPECT_EQ(r.Count("@RKP JOBCONTROL MANUALDUPLEX=\"4\""), 1u) << r.port;
  // The enter line is two control bytes, the five characters "@RKP " and a newline, 8 bytes
  // together, so the header starts at offset 8.
  EXPECT_EQ(r.port.find("@RKP SJ"), 2u + 6u);  // right after the enter line
  EXPECT_EQ(r.Field("flags"), "0x2 0x2 0x0 0x0");
  // Turn mode 1, copies 1: the side counter starts at the copies word.
  EXPECT_EQ(r.Field("counter"), "1 1 1 1");
  ExpectFrame(r, "");
}

TEST_F(Playback, ManualDuplexOnAWsdPortWritesTheFillerBeforeItsHeader) {
  Machine m(zv::spool::PortKind::Monitor, u"WSD-0001", u"WSD Port");
  jobIdOverride = 99999;  // the spooler's own jobs are "RAW", which gets no filler
  Result r = Print(
      m,
      [](jsr::Editor& e) {
        e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex);
        e.U32(jsr::kJobOptions2760, 0x200);
      },
      2);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(Join(r.pages), "2 1");
  // The filler takes exactly 65536 bytes, its newline being the last at 65535, and the 8 bytes of
  // the enter line follow it.
  ASSERT_GE(r.port.size(), 65536u + 8u);
  EXPECT_EQ(r.port.substr(0, 15), "\x1b\x01@RKP COMMENT ");
  EXPECT_EQ(r.port[65535], '\n');
  EXPECT_EQ(r.port.substr(65536, 9), "\x1b\x01@RKP \n@");
  // The search starts behind the filler's own "@RKP COMMENT" at offset 2, so a hit would be a
  // second filler.
  EXPECT_EQ(r.port.find("@RKP COMMENT", 16), std::string::npos);
}

TEST_F(Playback, ManualDuplexTurnModeTwoFlipMarkerAndSideCounter) {
  Machine m;
  auto manual = [](jsr::Editor& e) {
    e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex);
    e.U32(jsr::kJobOptions2760, 0x200);
    e.U16(jsr::kOrientation, 2);  // landscape, word 0 is 0: X is true
  };
  // Print runs this hook after the job-start record and before the first page, so turn mode 2 is
  // in place when the pages are recorded.
  Result r = Print(m, manual, 2, [](void*, SplJob& j) { j.duplexOrder[0] = 2; });
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(Join(r.pages), "2 1");
  // First pass: 0x2 and the flip marker (word 688 is 0, X true); second pass: neither.
  EXPECT_EQ(r.Field("flags"), "0xa 0x0");
  EXPECT_EQ(r.Field("counter"), "1 1");
}

TEST_F(Playback, AbortWritesTheTrailerAndReportsFailure) {
  Machine m;
  InstallStandIn();
  void* job = SplStartDoc(m.printer, m.jobId);
  auto j = FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  ASSERT_TRUE(PrintPage(job, 1));
  for (int i = 0; i < 500 && j->recordsPlayed.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Without this check an abort before page 1 was played could pass for a playback fault further
  // down.
  ASSERT_EQ(j->recordsPlayed.load(), 1u);
  // The abort takes the place of SplEndDoc, so the test closes job and printer itself instead of
  // calling Finish.
  SplAbort(job);
  EXPECT_TRUE(j->Failed());
  EXPECT_EQ(j->workerResult.load(), 0);
  const std::string folder = j->workFolder;
  j.reset();
  SplClose(job);
  EndDocPrinter(m.printer);
  ClosePrinter(m.printer);
  m.printer = nullptr;
  std::string port = ReadFileText(m.portFile);
  EXPECT_NE(port.find("#JC PAGE n=1 "), std::string::npos) << port;
  EXPECT_NE(port.find("@RKP JI PAGES=\"1\"\n\x1b\x01@RKP \n@RKP EJ \n"), std::string::npos) << port;
}

TEST_F(Playback, TcpIpHandshakeHoldsTheWorkerForTheWaitTime) {
  Machine m(zv::spool::PortKind::TcpIp, u"IP_127.0.0.1");
  InstallStandIn();
  // The wait time has to be stored before SplStartDoc, as the job already holds it when the start
  // returns.
  ASSERT_TRUE(StoreWriteDword("SOFTWARE\\ZAVRO\\PRINTER\\ZV Test Driver", "WaitTime", 150));
  void* job = SplStartDoc(m.printer, 99999);  // not RAW: the handshake is on
  auto j = FindJob(job);
  ASSERT_TRUE(j->handshake);
  ASSERT_EQ(j->waitTime, 150u);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  ASSERT_TRUE(PrintPage(job, 1));
  SplEndDoc(job);
  EXPECT_FALSE(j->Failed());
  // The worker has written the job and waits for the release.
  EXPECT_TRUE(j->worker.Running());
  // The clock starts after SplEndDoc has returned, so the 150 ms must pass inside SplClose.
  const auto t0 = std::chrono::steady_clock::now();
  j.reset();
  SplClose(job);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
}

}  // namespace
}  // namespace zv::spl::test
