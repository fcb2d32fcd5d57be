// The job exchange store: names and paths, the index words, the files of a
// handed-over job read back with the store's readers, the hand-over with the
// job arranger zvarrange (started, a second copy ending, brought forward,
// slow to start, closed), the store lock held elsewhere, and owner-only
// files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/sync/process.h"
#include "platform/window/toplevel.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/records.h"
#include "spool/entry_points.h"
#include "spool/job_store.h"
#include "spool/notifier.h"
#include "spool/tests/spool_fixture.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;
namespace ph = spoolstream::pagehead;

std::vector<uint8_t> Bytes(const std::string& windowsPath) {
  auto b = ReadStoreFile(windowsPath);
  return b ? *b : std::vector<uint8_t>{};
}

std::array<uint32_t, 3> Words(const JobStore& s) {
  std::array<uint32_t, 3> w{};
  std::string err;
  EXPECT_TRUE(ParseIndexFile(Bytes(s.indexFile), &w, &err)) << err;
  return w;
}

std::vector<std::string> List(const std::string& path, bool endMarks) {
  std::vector<std::string> names;
  std::string err;
  EXPECT_TRUE(ParseListFile(Bytes(path), endMarks, &names, &err)) << path << ": " << err;
  return names;
}

std::vector<StoreRecord> Records(const JobStore& s) {
  std::vector<StoreRecord> r;
  std::string err;
  EXPECT_TRUE(ParseJobRecords(Bytes(s.jobCombine + "\\" + kJobRecordsFile), &r, &err)) << err;
  return r;
}

std::string ReadLog(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitFor(const std::string& log, const std::string& text, int ms = 10000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (ReadLog(log).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The job arranger binds the driver's UI library at start-up: the test UI
// library as the driver's UserIFModule.
void InstallTestUi(const fs::path& driverFolder) {
  fs::copy_file(ZV_TEST_UILIB, driverFolder / "uilib.so", fs::copy_options::overwrite_existing);
  std::ofstream(driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
}

// A machine whose driver INI names the job arranger, and its trace.
struct ArrangerMachine {
  explicit ArrangerMachine(const std::u16string& printer = u"ZV Test", bool install = true, int slowStartMs = 0)
      : m(zv::spool::PortKind::File, u"FILE1:", u"", printer) {
    if (install) {
      fs::copy_file(slowStartMs ? ZV_SLOW_START : ZV_ARRANGER, m.driverFolder / "zvarrange");
      std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "PreviewJobEditExe=zvarrange.exe\r\n";
      InstallTestUi(m.driverFolder);
      ::setenv("ZV_SLOW_START_PROGRAM", ZV_ARRANGER, 1);
      ::setenv("ZV_SLOW_START_MS", std::to_string(slowStartMs).c_str(), 1);
    }
    log = (fs::path(std::getenv("ZV_ROOT")) / "arranger.log").string();
    ::setenv("ZV_ARRANGE_TRACE", log.c_str(), 1);
    SetStoreLockWait(10000);
    std::string name = zv::U16ToMb(printer);
    EXPECT_TRUE(SplStorePaths(store, name.c_str(), name.size(), StoreUserName().c_str()));
  }
  ~ArrangerMachine() {
    Close();
    SetSplNotifier({});
  }
  // Asks a running arranger's window to close and waits for its end.
  void Close() {
    if (ReadLog(log).find("ready") == std::string::npos || ReadLog(log).find("exit") != std::string::npos) return;
    for (int i = 0; i < 500 && !FindStoreWindow(store); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (HWND w = FindStoreWindow(store)) zv::RequestWindowClose(w);
    WaitFor(log, "exit");
  }
  std::vector<uint8_t> Record(uint8_t kind = spoolstream::RecJobSettings, uint32_t flags = 0x400) {
    return SettingsBlock(kind, Settings([&](jsr::Editor& e) { e.U32(jsr::kJobFlags, flags); }));
  }
  // One document of the given pages; the entry points' results in order.
  std::string Print(int pages, void** keep = nullptr) {
    std::string r;
    if (documents++) {
      // Each document is a spooler job of its own.
      EndDocPrinter(m.printer);
      DOC_INFO_1W di{const_cast<LPWSTR>(u"test document"), nullptr, nullptr};
      m.jobId = StartDocPrinterW(m.printer, 1, reinterpret_cast<LPBYTE>(&di));
    }
    void* job = SplStartDoc(m.printer, m.jobId);
    if (!job) return "nojob";
    r += Deliver(job, Record()) ? "S" : "s";
    for (int p = 0; p < pages; ++p) r += PrintPage(job, p + 1) ? "P" : "p";
    if (keep) {
      *keep = job;
      return r;
    }
    SetLastError(0);
    SplEndDoc(job);
    r += GetLastError() == 0 ? "E" : "e";
    SplClose(job);
    return r;
  }
  Machine m;
  int documents = 0;
  JobStore store;
  std::string log;
};

TEST(SplStore, NamesAreFileSafeInEveryPath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Office: Floor 2/Left", "Office, Floor 2,Left"},
      {"a!b\"c*d/e:f<g>h?i\\j|k", "a,b,c,d,e,f,g,h,i,j,k"},
      {"..", ",,"},
      {"..\\..\\x", "..,..,x"},
      {"tab\there", "tab,here"},
      {"plain name", "plain name"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileSafeName(c.in), c.out) << c.in;

  FreshRoot();
  JobStore s;
  const std::string printer = "Office: Floor 2/Left";
  ASSERT_TRUE(SplStorePaths(s, printer.c_str(), printer.size(), "../evil"));
  EXPECT_EQ(s.storeName, "ZVMI_Office, Floor 2,Left_..,evil");
  EXPECT_TRUE(s.indexFile.ends_with("\\AppData\\LocalLow\\ZAVRO\\ZVMI\\ZVMI__Office, Floor 2,Left.dat")) << s.indexFile;
  EXPECT_TRUE(s.tagFile.ends_with("\\AppData\\LocalLow\\ZAVRO\\ZVMI\\ZVMITagFile.TMP")) << s.tagFile;
  EXPECT_TRUE(s.jobCombine.ends_with("\\ZAVRO\\ZVMI\\Office, Floor 2,Left\\JobCombine")) << s.jobCombine;
  EXPECT_EQ(s.commonJobCombine, "C:\\ProgramData\\ZAVRO\\ZVMI\\Office, Floor 2,Left\\..,evil\\JobCombine");
  // No name lets a path climb: every component below the base is a plain name.
  for (const std::string& p : {s.indexFile, s.jobCombine, s.commonJobCombine})
    EXPECT_EQ(p.find("\\..\\"), std::string::npos) << p;
}

TEST(SplStore, OpeningCreatesTheIndexOnceAndWordsChangeOneAtATime) {
  FreshRoot();
  JobStore s;
  ASSERT_TRUE(SplOpenJobStore(s, "P", 1, "u"));
  EXPECT_EQ(Bytes(s.indexFile), std::vector<uint8_t>(12, 0));
  EXPECT_TRUE(SplSetStoreSpoolWord(s, 1));
  EXPECT_TRUE(SplSetStoreWord(s, 2, 7));
  EXPECT_TRUE(SplSetTagReady(s));
  // A second opener keeps what is there.
  JobStore again;
  ASSERT_TRUE(SplOpenJobStore(again, "P", 1, "u"));
  EXPECT_EQ(Words(again), (std::array<uint32_t, 3>{1, 1, 7}));
  EXPECT_EQ(SplGetStoreArrangerWord(s), 7u);
  // A short index file reads as nothing and refuses writes.
  fs::resize_file(zv::MapPath(std::string_view(s.indexFile)), 8);
  EXPECT_FALSE(SplGetStoreArrangerWord(s).has_value());
  EXPECT_FALSE(SplSetStoreSpoolWord(s, 0));
  // A link in the index file's place is never written through.
  fs::path target = fs::path(std::getenv("ZV_ROOT")) / "target";
  std::ofstream(target) << std::string(12, 'x');
  fs::remove(zv::MapPath(std::string_view(s.indexFile)));
  fs::create_symlink(target, zv::MapPath(std::string_view(s.indexFile)));
  EXPECT_FALSE(SplSetStoreSpoolWord(s, 0));
  EXPECT_EQ(ReadLog(target.string()), std::string(12, 'x'));
}

TEST(SplStore, RecordKeysUpToThirtyTwoCharactersAreKept) {
  FreshRoot();
  JobStore s;
  ASSERT_TRUE(SplOpenJobStore(s, "P", 1, "u"));
  // A 7-digit job id on the 17th: 12:34:56.789 gives the time word 0x8b22e315.
  SYSTEMTIME t{};
  t.wDay = 17;
  t.wHour = 12;
  t.wMinute = 34;
  t.wSecond = 56;
  t.wMilliseconds = 789;
  EXPECT_EQ(StoreTimeWord(t), 0x8b22e315u);
  std::string entry = JobEntryPath(s, 1234567, StoreTimeWord(t));
  std::string key = entry.substr(entry.rfind('\\') + 1);
  EXPECT_EQ(key, "ZVMITagFile_1234567_8b22e315.TMP");
  ASSERT_EQ(key.size(), 32u);
  std::u16string doc(63, u'd');
  EXPECT_TRUE(SplAppendJobListRecord(s, key.c_str(), key.size(), doc.c_str(), doc.size()));
  EXPECT_TRUE(SplAppendJobListRecord(s, "k", 1, u"", 0));  // an empty name is written too
  EXPECT_FALSE(SplAppendJobListRecord(s, (key + "X").c_str(), 33, u"x", 1));
  EXPECT_FALSE(SplAppendJobListRecord(s, "", 0, u"x", 1));
  auto bytes = Bytes(s.jobCombine + "\\ZVMIJob.TMP");
  ASSERT_EQ(bytes.size(), 320u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 32), key);  // the key fills its field
  EXPECT_EQ(le::get16(bytes.data(), 32 + 2 * 63), 0);               // the name keeps its terminator
  auto recs = Records(s);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].key, key);
  EXPECT_EQ(recs[0].documentName, doc);
  EXPECT_EQ(recs[1].key, "k");
  EXPECT_EQ(recs[1].documentName, u"");
}

TEST(SplStore, ReadersRefuseDamagedFiles) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool endMarks;
    bool ok;
  } lists[] = {
      {{1, 'a', 0, 0xFF, 1, 'b', 0, 0xFF}, true, true},
      {{1, 'a', 0, 1, 'b', 0}, false, true},
      {{1, 'a', 0}, true, false},              // no end mark
      {{1, 'a', 'b'}, false, false},           // no terminator
      {{1, '.', '.', 0}, false, false},        // not a file name
      {{1, 'a', '\\', 'b', 0}, false, false},  // a folder
      {{1, 0, 0xFF}, true, false},             // empty name
      {{7, 1, 'a', 0}, false, false},          // stray byte
      {{}, true, true},
  };
  for (const Case& c : lists) {
    std::vector<std::string> names;
    std::string err;
    EXPECT_EQ(ParseListFile(c.bytes, c.endMarks, &names, &err), c.ok) << err;
  }
  std::array<uint32_t, 3> w;
  std::string err;
  EXPECT_FALSE(ParseIndexFile(std::vector<uint8_t>(11, 0), &w, &err));
  EXPECT_FALSE(ParseIndexFile(std::vector<uint8_t>(13, 0), &w, &err));
  std::vector<StoreRecord> recs;
  EXPECT_FALSE(ParseJobRecords(std::vector<uint8_t>(159, 0), &recs, &err));
  std::vector<uint8_t> rec(160, 0);
  EXPECT_FALSE(ParseJobRecords(rec, &recs, &err));  // empty key
  rec[0] = 'k';
  std::fill(rec.begin() + 32, rec.end(), 'x');
  EXPECT_FALSE(ParseJobRecords(rec, &recs, &err));  // name without terminator
}

TEST(SplStore, ArrangerJobsAreHandedOverAndTheArrangerBroughtForward) {
  ArrangerMachine a(u"Office: Floor 2/Left");
  std::u16string calls;
  SetSplNotifier([&](const std::u16string& t, const std::string&, HWND) { calls += t; });
  void* job = nullptr;
  EXPECT_EQ(a.Print(2, &job), "SPP");
  // While the job is written word 1 reads 1; the index was made with zeros.
  auto w = Words(a.store);
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(w[2], 1u);  // the arranger started and holds the store
  SplEndDoc(job);
  SplClose(job);
  EXPECT_EQ(Words(a.store), (std::array<uint32_t, 3>{1, 0, 1}));
  EXPECT_EQ(a.Print(1), "SPE");  // a second document: a second job
  EXPECT_TRUE(calls.empty());

  const std::string arg = "ZV Test Driver,Office: Floor 2/Left," + StoreUserName();
  // The second job's arranger found the first serving the same names. Both
  // write to one log, so the first one's lines may fall between the second
  // one's: the second start is the second arguments line, and its answer
  // comes after it.
  EXPECT_TRUE(WaitFor(a.log, "second instance")) << ReadLog(a.log);
  const std::string log = ReadLog(a.log);
  const std::string args = "args " + arg + "\n";
  EXPECT_EQ(log.find(args + "ready\n"), 0u) << log;
  const size_t second = log.find(args, args.size());
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_NE(log.find("\nsecond instance\n", second), std::string::npos) << log;
  EXPECT_TRUE(WaitFor(a.log, "forward"));
  // The running arranger reads both jobs into its pool (a real program: on
  // a loaded machine the forwarded job can take longer than the start).
  EXPECT_TRUE(WaitFor(a.log, "pool 2", 30000)) << ReadLog(a.log);
  // The store as the arranger reads it: two jobs in the tag file, each with
  // its job entry file naming a page list, the records keyed by entry name.
  auto tags = List(a.store.tagFile, true);
  ASSERT_EQ(tags.size(), 2u);
  auto recs = Records(a.store);
  ASSERT_EQ(recs.size(), 2u);
  size_t pagesSeen = 0;
  for (size_t j = 0; j < 2; ++j) {
    EXPECT_EQ(recs[j].key, tags[j]);
    EXPECT_EQ(recs[j].documentName, u"test document");
    auto lists = List(a.store.storeFolder + "\\" + tags[j], true);
    ASSERT_EQ(lists.size(), 1u);
    auto pages = List(a.store.jobCombine + "\\" + lists[0], false);
    ASSERT_EQ(pages.size(), j == 0 ? 2u : 1u);
    for (size_t p = 0; p < pages.size(); ++p, ++pagesSeen) {
      auto page = Bytes(a.store.jobCombine + "\\" + pages[p]);
      ASSERT_GT(page.size(), ph::kSize);
      EXPECT_EQ(std::vector<uint8_t>(page.begin() + ph::kSize, page.end()), PageRecords(static_cast<int>(p) + 1));
      std::string settings(reinterpret_cast<const char*>(page.data()) + ph::kSettingsFile);
      auto js = Bytes(a.store.jobCombine + "\\" + settings);
      ASSERT_EQ(js.size(), 16u + 4 + jsr::kSize) << settings;
      EXPECT_EQ(std::string(js.begin(), js.begin() + 16), "ZAVROPrintDriver");
      EXPECT_EQ(le::get32(js.data(), 16), 0x11u);
      EXPECT_EQ(le::get32(js.data(), 20 + jsr::kJobFlags), 0u);  // 0x400 cleared
    }
  }
  EXPECT_EQ(pagesSeen, 3u);
  // The printer name is file-safe in the folders made.
  EXPECT_TRUE(fs::is_directory(zv::MapPath(std::string_view(a.store.jobCombine))));
  EXPECT_NE(a.store.jobCombine.find("\\Office, Floor 2,Left\\"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(zv::MapPath(std::string_view(a.store.commonJobCombine))));

  // Every store folder and file is its owner's only.
  fs::path base = zv::MapPath(std::string_view(a.store.storeFolder));
  // Below the all-users folder the user's own folder is the owner-only one.
  fs::path common = zv::MapPath(std::string_view(a.store.commonJobCombine)).parent_path();
  for (const fs::path& top : {base, common}) {
    struct stat st;
    ASSERT_EQ(::lstat(top.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << top;
    for (auto& e : fs::recursive_directory_iterator(top)) {
      struct stat st;
      ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << e.path();
    }
  }
}

TEST(SplStore, WithoutTheArrangerTheJobCombineFolderIsEmptiedButItsIni) {
  ArrangerMachine a;
  JobStore s;
  std::string name = "ZV Test";
  ASSERT_TRUE(SplOpenJobStore(s, name.c_str(), name.size(), StoreUserName().c_str()));
  fs::path jc = zv::MapPath(std::string_view(s.jobCombine));
  std::ofstream(jc / "ZVMI.INI") << "[kept]";
  fs::create_directories(jc / "sub" / "deeper");
  std::ofstream(jc / "sub" / "deeper" / "f") << "x";
  fs::path outside = fs::path(std::getenv("ZV_ROOT")) / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep") << "x";
  fs::create_directory_symlink(outside, jc / "link");
  void* job = nullptr;
  EXPECT_EQ(a.Print(1, &job), "SP");
  // While it runs the arranger holds word 2; its start emptied the folder
  // but ZVMI.INI (the job's files are made after it).
  EXPECT_EQ(Words(a.store)[2], 1u);
  EXPECT_TRUE(fs::exists(jc / "ZVMI.INI"));
  EXPECT_FALSE(fs::exists(jc / "sub"));
  fs::create_directories(jc / "sub" / "deeper");
  std::ofstream(jc / "sub" / "deeper" / "f") << "x";
  fs::create_directory_symlink(outside, jc / "link2");
  // Closed before the job is: word 2 back to 0, the folder emptied again.
  a.Close();
  ASSERT_NE(ReadLog(a.log).find("exit"), std::string::npos);
  EXPECT_EQ(Words(a.store)[2], 0u);
  EXPECT_EQ(Words(a.store)[0], 0u);
  SplEndDoc(job);
  SplClose(job);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(jc)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"ZVMI.INI"});
  EXPECT_TRUE(fs::exists(outside / "keep"));  // the link went, not what it pointed to
  EXPECT_EQ(List(a.store.tagFile, true).size(), 1u);
}

TEST(SplStore, ASlowArrangerStillFindsItsJob) {
  ArrangerMachine a(u"ZV Test", true, 1500);
  EXPECT_EQ(a.Print(1), "SPE");
  EXPECT_NE(ReadLog(a.log).find("ready"), std::string::npos);  // ready before the hook went on
  // The close found word 2 set: the job's files are still there.
  auto tags = List(a.store.tagFile, true);
  ASSERT_EQ(tags.size(), 1u);
  auto lists = List(a.store.storeFolder + "\\" + tags[0], true);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(List(a.store.jobCombine + "\\" + lists[0], false).size(), 1u);
  EXPECT_EQ(Records(a.store).size(), 1u);
  EXPECT_TRUE(WaitFor(a.log, "pool 1")) << ReadLog(a.log);
}

// One copy per key, printer and user: a second copy for the same three names
// ends at once, another user's copy for the same printer starts. (On one
// account both users' stores share the per-user work folder and the
// printer's index file, so the copies run here without jobs.)
TEST(SplStore, OneArrangerPerDriverPrinterAndUser) {
  Machine m(zv::spool::PortKind::File, u"FILE1:", u"", u"P");
  InstallTestUi(m.driverFolder);
  const fs::path root = std::getenv("ZV_ROOT");
  struct Copy {
    std::string arg, log;
    PROCESS_INFORMATION pi{};
  } copies[] = {{"ZV Test Driver,P,me", (root / "a.log").string()},
                {"ZV Test Driver,P,me", (root / "b.log").string()},
                {"ZV Test Driver,P,someone", (root / "c.log").string()},
                {"ZV Test Driver,P,", (root / "d.log").string()},
                {"ZV Test Driver,P", (root / "e.log").string()}};
  for (Copy& c : copies) {
    std::vector<std::string> env = {"ZV_ROOT=" + root.string(), "ZV_ARRANGE_TRACE=" + c.log};
    ASSERT_TRUE(zv::SpawnProcess(ZV_ARRANGER, {"zvarrange", c.arg}, &env, nullptr, &c.pi));
    EXPECT_EQ(WaitForInputIdle(c.pi.hProcess, 10000), 0u) << c.arg;
  }
  EXPECT_EQ(ReadLog(copies[0].log), "args ZV Test Driver,P,me\nready\npool 0\n");
  EXPECT_EQ(ReadLog(copies[1].log), "args ZV Test Driver,P,me\nsecond instance\n");
  EXPECT_TRUE(WaitFor(copies[2].log, "ready"));
  // The second copy and those with an empty or missing field have ended.
  for (int i : {1, 3, 4}) EXPECT_EQ(WaitForSingleObject(copies[i].pi.hProcess, 10000), 0u) << copies[i].arg;
  DWORD code = 0;
  GetExitCodeProcess(copies[3].pi.hProcess, &code);
  EXPECT_EQ(code, 2u);
  for (const char* user : {"me", "someone"}) {
    JobStore s;
    ASSERT_TRUE(SplStorePaths(s, "P", 1, user));
    HWND w = FindStoreWindow(s);
    ASSERT_NE(w, nullptr) << user;
    EXPECT_TRUE(zv::RequestWindowClose(w));
  }
  for (int i : {0, 2}) {
    EXPECT_EQ(WaitForSingleObject(copies[i].pi.hProcess, 10000), 0u);
    EXPECT_TRUE(ReadLog(copies[i].log).ends_with("exit\n")) << ReadLog(copies[i].log);
  }
  for (Copy& c : copies) {
    CloseHandle(c.pi.hProcess);
    CloseHandle(c.pi.hThread);
  }
}

TEST(SplStore, FailuresAreReportedAndLeaveNothing) {
  {
    // No arranger to start: the job start fails and the user is told.
    ArrangerMachine a(u"ZV Test", false);
    int told = 0;
    SetSplNotifier([&](const std::u16string&, const std::string&, HWND) { ++told; });
    EXPECT_EQ(a.Print(1).substr(0, 1), "s");
    EXPECT_EQ(told, 1);
  }
  {
    // The store lock held by another process for longer than the limit.
    ArrangerMachine a;
    int told = 0;
    SetSplNotifier([&](const std::u16string&, const std::string&, HWND) { ++told; });
    JobStore s;
    ASSERT_TRUE(SplOpenJobStore(s, "ZV Test", 7, StoreUserName().c_str()));
    PROCESS_INFORMATION pi{};
    const std::string held = (fs::path(std::getenv("ZV_ROOT")) / "held.log").string();
    ::setenv("ZV_HOLDLOCK_LOG", held.c_str(), 1);
    ASSERT_TRUE(zv::SpawnProcess(ZV_HOLD_LOCK, {"zvholdlock", s.storeName, "10000"}, nullptr, nullptr, &pi));
    ASSERT_EQ(WaitForInputIdle(pi.hProcess, 10000), 0u);
    ASSERT_NE(ReadLog(held).find("held"), std::string::npos);
    SetStoreLockWait(100);
    EXPECT_FALSE(SplSetStoreSpoolWord(s, 1));
    EXPECT_EQ(a.Print(1), "spe");
    EXPECT_EQ(told, 1);
    // The holder ends without releasing: the lock is abandoned, and had again.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    SetStoreLockWait(10000);
    EXPECT_TRUE(SplSetStoreSpoolWord(s, 1));
  }
  {
    // A failure in the middle: nothing of the job stays in the store.
    ArrangerMachine a;
    int told = 0;
    SetSplNotifier([&](const std::u16string&, const std::string&, HWND) { ++told; });
    void* job = nullptr;
    EXPECT_EQ(a.Print(1, &job), "SP");
    ASSERT_TRUE(SplStartPage(job));
    // The JobCombine folder goes away for a moment: the page cannot be listed.
    fs::path jc = zv::MapPath(std::string_view(a.store.jobCombine));
    fs::path away = jc;
    away += ".away";
    fs::rename(jc, away);
    std::ofstream(jc) << "not a folder";
    EXPECT_FALSE(SplEndPage(job));
    fs::remove(jc);
    fs::rename(away, jc);
    EXPECT_FALSE(SplStartPage(job));  // every later call fails
    DWORD written = 0;
    EXPECT_FALSE(SplWrite(job, "x", 1, &written));
    SetLastError(0);
    SplEndDoc(job);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    SplClose(job);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Bytes(a.store.tagFile).empty());
    size_t files = 0;
    for (auto& e : fs::directory_iterator(jc)) files += e.path().filename() != "ZVMIJob.TMP";
    EXPECT_EQ(files, 0u);
  }
}

// A job closed after its pages without its document end (the application
// gave up, or its DC went): nothing is handed over and nothing stays, so the
// store never lists a job whose entry names no pages.
TEST(SplStore, AJobClosedWithoutItsDocumentEndIsNotHandedOver) {
  ArrangerMachine a;
  void* job = nullptr;
  EXPECT_EQ(a.Print(2, &job), "SPP");
  SplClose(job);
  EXPECT_TRUE(Bytes(a.store.tagFile).empty());
  const fs::path jc = zv::MapPath(std::string_view(a.store.jobCombine));
  size_t files = 0;
  for (auto& e : fs::directory_iterator(jc)) files += e.path().filename() != "ZVMIJob.TMP";
  EXPECT_EQ(files, 0u);
  for (auto& e : fs::directory_iterator(zv::MapPath(std::string_view(a.store.storeFolder))))
    EXPECT_EQ(e.path().filename().string().find("ZVMITagFile_"), std::string::npos) << e.path();
}

TEST(SplStore, WaitForInputIdleEndsWhenTheChildSignalsOrEnds) {
  FreshRoot();
  std::string log = (fs::path(std::getenv("ZV_ROOT")) / "idle.log").string();
  ::setenv("ZV_HOLDLOCK_LOG", log.c_str(), 1);
  PROCESS_INFORMATION pi{};
  // Holding a lock nobody else wants: the child signals at once.
  ASSERT_TRUE(zv::SpawnProcess(ZV_HOLD_LOCK, {"zvholdlock", "idle-test", "300"}, nullptr, nullptr, &pi));
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 10000), 0u);
  EXPECT_NE(ReadLog(log).find("held"), std::string::npos);  // it signalled after holding, not before
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // A child that never signals and does not end: the wait times out.
  ASSERT_TRUE(zv::SpawnProcess("/bin/sleep", {"sleep", "1"}, nullptr, nullptr, &pi));
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  // Once it ends, the wait is over.
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 10000), 0u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

}  // namespace
}  // namespace zv::spl::test
