// The job context: ports, the work folder and its session sub-folder, the
// settings-store values, the debug switches, null handles, file modes and
// clean-up, the exported entry layer, the worker's start and bounded waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/audf.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "platform/sync/sync.h"
#include "spool/control_walk.h"
#include "spool/entry_points.h"
#include "spool/store_values.h"
#include "spool/tests/spool_fixture.h"
#include "spool/job_control.h"
#include "spool/job_info.h"
#include "spool/stamp_copy.h"
#include "spool/zvspool.h"
#include "platform/base/strings.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

// Maps a Windows-style path, such as a job's workFolder, to the host path that the std::filesystem
// and lstat checks below need.
fs::path Host(const std::string& win) { return zv::MapPath(std::string_view(win)); }
// Uses lstat, so a symbolic link would show its own mode, not its target's. A missing file gives
// -1, which matches no expected mode, so the comparison fails instead of passing unnoticed.
int Mode(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A failed ASSERT in here leaves only this helper. The calling test carries on, so a refused
// settings block also shows up in its later checks.
void RunPages(void* job, int pages) {
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  for (int p = 1; p <= pages; ++p) PrintPage(job, p);
}

TEST(JobContext, NulPortInAnyLetterCase) {
  for (const char16_t* name : {u"NulPort", u"nulport", u"NULPORT"}) {
    Machine m(zv::spool::PortKind::Nul, name);
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(job, nullptr);
    SplJob& j = *FindJob(job);
    // The null port leaves the shared lock's printing value at 0; the default machine at the end
    // of this test is the counter-case, with 1.
    EXPECT_EQ(j.outputLock->printing, 0u);
    RunPages(job, 2);
    SplEndDoc(job);
    // No playback is set here, so the listing stops after page 2, without the "end" that the
    // playback test below sees.
    EXPECT_EQ(Readable(j), "1 | 2 |");
    EXPECT_FALSE(j.Failed());
    SplClose(job);
  }
  Machine file;
  void* job = SplStartDoc(file.printer, file.jobId);
  EXPECT_EQ(FindJob(job)->outputLock->printing, 1u);
  SplClose(job);
}

// The session id is read as decimal and the sub-folder is named in hex: 26 is 1 * 16 + 10, hence
// "1a".
TEST(JobContext, SessionSubFolderAndOwnerOnlyFiles) {
  ::setenv("ZV_SESSION_ID", "26", 1);
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ::unsetenv("ZV_SESSION_ID");
  // The variable is removed before this check, because a failed ASSERT returns at once and would
  // leave the session id set for later tests.
  ASSERT_NE(job, nullptr);
  SplJob& j = *FindJob(job);
  // Guards the next line: with a shorter path, size() - 3 would wrap round and substr would throw.
  ASSERT_GE(j.workFolder.size(), 3u);
  EXPECT_EQ(j.workFolder.substr(j.workFolder.size() - 3), "\\1a");
  EXPECT_EQ(Mode(Host(j.workFolder)), 0700);
  RunPages(job, 2);
  // Page, settings and control files are all the owner's alone.
  auto files = WorkFiles(j);
  // Two pages, a settings file and the control file make four. Without this minimum, the loop
  // below would pass on an empty list.
  EXPECT_GE(files.size(), 4u);
  for (const std::string& f : files) EXPECT_EQ(Mode(Host(j.workFolder + "\\" + f)), 0600) << f;
  SplEndDoc(job);
  // Copied because j refers into the job, which may be gone once SplClose returns.
  const std::string folder = j.workFolder;
  SplClose(job);
  // Nothing of the job is left.
  EXPECT_TRUE(WorkFilesIn(folder).empty());
}

TEST(JobContext, KeepFilesKeepsEverythingButNotAConfidentialJob) {
  for (bool confidential : {false, true}) {
    Machine m;
    // Value 2 keeps the work files; the raw capture test uses 1 of the same value. It is set
    // before SplStartDoc, so the job sees it from its start.
    ASSERT_TRUE(StoreWriteDword(kDebugKey, "ZVCLUE", 2));
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(job, nullptr);
    // This shared pointer keeps the job object alive past SplClose, so that WorkFiles can still be
    // asked about it afterwards.
    auto owner = FindJob(job);
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings([&](jsr::Editor& e) {
                                              // Storage mode 3 is what makes the job confidential
                                              // here. It must override the keep-files switch, so
                                              // the same two pages leave no file at all.
                                              if (confidential) e.U32(jsr::kStorageMode, 3);
                                            }))));
    PrintPage(job, 1);
    PrintPage(job, 2);
    SplEndDoc(job);
    SplClose(job);
    auto files = WorkFiles(*owner);
    if (confidential)
      EXPECT_TRUE(files.empty());
    else
      EXPECT_EQ(files.size(), 4u);  // two pages, a settings file, the control file
  }
}

TEST(JobContext, RawCaptureTakesExactlyTheBytesOnce) {
  Machine m;
  ASSERT_TRUE(StoreWriteDword(kDebugKey, "ZVCLUE", 1));
  const char name[] = "..\\cap.bin";  // folder parts are dropped
  HKEY k = nullptr;
  ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, kDebugKey, KEY_ALL_ACCESS, &k, nullptr), 0u);
  // sizeof counts the closing NUL too, which a REG_SZ value is meant to include in its stored
  // length.
  ZVAUDFSetValueEx(k, "ZVCLUEFILE", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
  ZVAUDFCloseKey(k);
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  // Starting the job resets the switch to 0, so one setting captures one job. That is why the
  // later parts of this test write ZVCLUE again before each start.
  EXPECT_EQ(StoreReadDword(kDebugKey, "ZVCLUE"), 0u);
  // Collects the expected capture in the order of delivery: the settings record, then the page
  // records. The page start and end calls must add nothing to the file.
  std::vector<uint8_t> all = SettingsBlock(0x11, Settings());
  ASSERT_TRUE(Deliver(job, all));
  ASSERT_TRUE(SplStartPage(job));
  auto page = PageRecords(7);
  ASSERT_TRUE(Deliver(job, page));
  all.insert(all.end(), page.begin(), page.end());
  ASSERT_TRUE(SplEndPage(job));
  SplEndDoc(job);
  SplClose(job);
  char base[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, base)));
  // The stored name was "..\cap.bin", yet the file is looked for directly in the Capture folder,
  // which shows that the ".." had no effect.
  fs::path cap = Host(std::string(base) + "\\ZAVRO\\Capture\\cap.bin");
  auto got = zv::ReadWholeFile(cap);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::string(all.begin(), all.end()));
  EXPECT_EQ(Mode(cap), 0600);
  // Never written over: the same name again gives no job.
  ASSERT_TRUE(StoreWriteDword(kDebugKey, "ZVCLUE", 1));
  // cap.bin from the first job still exists, so the start itself fails with a null handle instead
  // of giving a job without a capture.
  EXPECT_EQ(SplStartDoc(m.printer, m.jobId), nullptr);
  // Without a file name the job stays a normal job.
  ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, kDebugKey, KEY_ALL_ACCESS, &k, nullptr), 0u);
  ZVAUDFSetValueEx(k, "ZVCLUEFILE", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  ZVAUDFCloseKey(k);
  ASSERT_TRUE(StoreWriteDword(kDebugKey, "ZVCLUE", 1));
  job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  EXPECT_FALSE(FindJob(job)->Has(kRawCapture));
  SplClose(job);
}

TEST(JobContext, WaitTimeIsCreatedForATcpIpPort) {
  Machine m(zv::spool::PortKind::TcpIp, u"IP_127.0.0.1");
  // The stand-in's jobs are "RAW"; a job id without job information is not.
  void* job = SplStartDoc(m.printer, 99999);
  ASSERT_NE(job, nullptr);
  SplJob& j = *FindJob(job);
  // The handshake depends on the port and the job's data type together: job 99999 has no job
  // information and gets it, while the RAW job at the end of this test does not.
  EXPECT_TRUE(j.handshake);
  EXPECT_FALSE(IsWsdPort(j));  // its monitor is the TCP/IP one
  EXPECT_EQ(j.waitTime, 1200u);
  // The 1200 is looked up in the store as well as in the job, which shows that the value was
  // created under the printer's settings key and not just assumed in memory.
  EXPECT_EQ(StoreReadDword(j.settingsKey, "WaitTime"), 1200u);
  j.waitTime = 0;  // the close would wait this long
  SplClose(job);
  // A RAW job on the same port has no handshake.
  job = SplStartDoc(m.printer, m.jobId);
  EXPECT_FALSE(FindJob(job)->handshake);
  SplClose(job);
}

// The stored date is compared with the day the job was submitted. An earlier day erases stale
// files and rewrites the date, the same day does neither, and a later day only corrects the date.
TEST(JobContext, LastEraseTimeRules) {
  struct Case {
    const char* what;
    int dayShift;  // stored date relative to the submission
    bool erased;
    bool rewritten;
  };
  for (const Case& c : {Case{"same day: nothing", 0, false, false}, Case{"earlier: erase", -2, true, true},
                        Case{"later: rewrite only", 3, false, true}}) {
    Machine m;
    // A first job is opened only to learn the submission time, work folder and settings key. It is
    // closed before the stale files are planted, so that the second start is the one that meets
    // them.
    void* probe = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(probe, nullptr);
    auto owner = FindJob(probe);
    SYSTEMTIME sub = owner->submitted;
    const std::string folder = owner->workFolder, key = owner->settingsKey;
    SplClose(probe);
    // A stale work file of this user with the signature, and one without it.
    fs::path stale = Host(folder + "\\DSP0ABC.tmp"), foreign = Host(folder + "\\DSP0ABD.tmp");
    std::ofstream(stale) << "ZAVROPrintDriver" << "old";
    std::ofstream(foreign) << "something else";
    struct utimbuf old{::time(nullptr) - 3 * 86400, ::time(nullptr) - 3 * 86400};
    ::utime(stale.c_str(), &old);
    ::utime(foreign.c_str(), &old);
    SYSTEMTIME stored = sub;
    FILETIME ft;
    SystemTimeToFileTime(&sub, &ft);
    // FILETIME counts units of 100 ns, so a day is 86,400 * 10,000,000 = 864,000,000,000 units. A
    // shift of -2 converts to a large unsigned value, and the wrapping sum still lands two days
    // earlier.
    uint64_t v = FileTimeToU64(ft) + int64_t(c.dayShift) * 86400LL * 10000000LL;
    FILETIME shifted = U64ToFileTime(v);
    FileTimeToSystemTime(&shifted, &stored);
    ASSERT_TRUE(StoreWriteBinary(key, "LastEraseTime", &stored, sizeof stored));
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(!fs::exists(stale), c.erased) << c.what;
    EXPECT_TRUE(fs::exists(foreign)) << c.what;
    auto now = StoreReadBinary(key, "LastEraseTime");
    ASSERT_TRUE(now);
    SYSTEMTIME after;
    std::memcpy(&after, now->data(), sizeof after);
    // Only day and month are compared: a shift of -2 or 3 days always changes the day of the
    // month, so a corrected date differs from the stored one, while the same-day case must match
    // it.
    EXPECT_EQ(after.wDay != stored.wDay || after.wMonth != stored.wMonth, c.rewritten) << c.what;
    SplClose(job);
  }
}

TEST(JobContext, NullAndUnknownHandles) {
  DWORD w = 5;
  uint8_t b[4] = {};
  int notAJob = 0;
  // The second handle is a valid address that no SplStartDoc returned. It must be refused exactly
  // like null, not used as a job.
  for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(&notAJob)}) {
    EXPECT_FALSE(SplWrite(h, b, 4, &w));
    EXPECT_EQ(w, 0u);
    EXPECT_FALSE(SplStartPage(h));
    EXPECT_FALSE(SplEndPage(h));
    // These three return nothing, so the test is simply that they come back without touching the
    // memory behind the handle.
    SplEndDoc(h);
    SplAbort(h);
    SplClose(h);
    EXPECT_FALSE(SplSetRkpComment(h, b));
  }
}

TEST(JobContext, ExportedEntryLayer) {
  HMODULE mod = LoadLibraryA(ZVSPOOL_MODULE);
  ASSERT_NE(mod, nullptr);
  auto enable = reinterpret_cast<PFN_ZvEnable>(GetProcAddress(mod, "ZvEnable"));
  ASSERT_NE(enable, nullptr);
  ZV_SPOOL_ENTRY table[ZV_SPOOL_SLOTS] = {};
  ASSERT_TRUE(enable(table));
  // The order is the contract: each name must stand at the index of its slot, because a caller
  // reaches the functions by position in the table. The names run alphabetically, from abort to
  // write.
  const char* names[ZV_SPOOL_SLOTS] = {"DrvSplAbort",   "DrvSplClose",     "DrvSplEndDoc",      "DrvSplEndPage",
                                       "DrvSplStartDoc", "DrvSplStartPage", "DrvSplWritePrinter"};
  for (int i = 0; i < ZV_SPOOL_SLOTS; ++i)
    EXPECT_EQ(table[i], GetProcAddress(mod, names[i])) << names[i];
  EXPECT_NE(GetProcAddress(mod, "ZVSetRKPComment"), nullptr);
  EXPECT_NE(GetProcAddress(mod, "ZVSetOwnerWindow"), nullptr);
  // Nothing else of the hook's code is exported.
  EXPECT_EQ(GetProcAddress(mod, "_ZN2zv3spl11SplStartDocEPvm"), nullptr);
  // A whole job through the module's own table.
  Machine m;
  auto start = reinterpret_cast<PFN_DrvSplStartDoc>(table[ZV_SLOT_START_DOC]);
  auto write = reinterpret_cast<PFN_DrvSplWritePrinter>(table[ZV_SLOT_WRITE_PRINTER]);
  auto close = reinterpret_cast<PFN_DrvSplClose>(table[ZV_SLOT_CLOSE]);
  auto comment = reinterpret_cast<PFN_ZVSetRKPComment>(GetProcAddress(mod, "ZVSetRKPComment"));
  HANDLE job = start(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  // The comment record is passed as 18 16-bit values; those not listed are zero. A null record is
  // refused even though the job handle is good.
  int16_t c[18] = {1, 2, 3};
  EXPECT_TRUE(comment(job, c));
  EXPECT_FALSE(comment(job, nullptr));
  auto block = SettingsBlock(0x11, Settings());
  DWORD written = 0;
  EXPECT_TRUE(write(job, block.data(), static_cast<DWORD>(block.size()), &written));
  EXPECT_EQ(written, 7424u);
  // The job is closed before FreeLibrary, since the function pointers taken from the table point
  // into the module's code.
  close(job);
  FreeLibrary(mod);
}

// A playback stand-in: binds without a module and plays until the end of the
// job (opcode 254) or a stop request.
class PlaybackStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first callback replaces the binding of a playback module and reports success; the second
    // is the body that the worker runs.
    SetPlayback([](SplJob&) { return true; },
                [](SplJob& job, WorkerControl& c) {
                  while (!c.StopRequested()) {
                    auto ops = ControlOps(job);
                    // The list may still be empty when the worker first looks, and back() on an
                    // empty vector is undefined, so emptiness is tested first.
                    if (!ops.empty() && ops.back() == kOpEndJob) return;
                    c.Progress();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  }
                });
  }
  // The callbacks are not tied to one job. Clearing them keeps the tests outside this fixture
  // running without playback.
  void TearDown() override { SetPlayback({}, {}); }
};

TEST_F(PlaybackStandIn, WorkerStartsAtTheFirstPageAndEndsAtTheEndOfTheJob) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  SplJob& j = *FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  EXPECT_TRUE(PrintPage(job, 1));
  // The settings block and one whole page are enough to start the worker; it does not wait for the
  // end of the job.
  EXPECT_TRUE(j.worker.Started());
  // Between pages the gate is closed; inside a page it is open.
  EXPECT_FALSE(j.gate.IsOpen());
  ASSERT_TRUE(SplStartPage(job));
  EXPECT_TRUE(j.gate.IsOpen());
  ASSERT_TRUE(Deliver(job, PageRecords(2)));
  EXPECT_TRUE(SplEndPage(job));
  SplEndDoc(job);
  EXPECT_FALSE(j.worker.Running());
  EXPECT_EQ(Readable(j), "1 | 2 | end");
  EXPECT_FALSE(j.Failed());
  SplClose(job);
}

TEST_F(PlaybackStandIn, AbortStopsTheWorkerAndCloseOutlivesNothing) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  // Held weakly on purpose. A shared pointer kept here would keep the job alive, and the expiry
  // check after SplClose could not succeed.
  std::weak_ptr<SplJob> weak = FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  EXPECT_TRUE(PrintPage(job, 1));
  SplAbort(job);
  {
    // The block limits this strong reference to the checks after the abort: the job still exists,
    // is marked as failed and has no running worker. It must be released before SplClose.
    auto strong = weak.lock();
    ASSERT_TRUE(strong);
    EXPECT_TRUE(strong->Failed());
    EXPECT_FALSE(strong->worker.Running());
  }
  SplClose(job);
  EXPECT_TRUE(weak.expired());
}

TEST_F(PlaybackStandIn, PassThroughBytesReachThePortUnlessItIsTheNullPort) {
  for (bool nul : {false, true}) {
    // The machine is held by pointer so that it can be destroyed in the middle of the test, before
    // the port file is read.
    auto m = nul ? std::make_unique<Machine>(zv::spool::PortKind::Nul, u"NulPort") : std::make_unique<Machine>();
    void* job = SplStartDoc(m->printer, m->jobId);
    ASSERT_NE(job, nullptr);
    SplJob& j = *FindJob(job);
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
    ASSERT_TRUE(SplStartPage(job));
    // The fifth byte is the number of raw bytes to follow: 5 for "hello" here, 3 for "abc" in the
    // job-control test below. The head has to arrive as a write of its own.
    std::vector<uint8_t> head = {0x17, 0, 0, 0, 5, 0, 0, 0, 'Z', 'A', 'V', 'R', 'O', 0, 0, 0};
    DWORD w = 0;
    ASSERT_TRUE(SplWrite(job, head.data(), 16, &w));
    EXPECT_EQ(w, 16u);
    EXPECT_TRUE(j.Has(kPassThrough));
    ASSERT_TRUE(Deliver(job, {'h', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(SplEndPage(job));
    SplEndDoc(job);
    SplClose(job);
    // The port file's name is copied out first, since the machine that holds it is destroyed on
    // the next line.
    const std::string port = m->portFile;
    m.reset();  // ends the spooler document: the job goes to the port
    if (!nul) {
      auto got = zv::ReadWholeFile(port);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, "hello");
    }
  }
}

TEST(OutputGateTest, WaitEndsOnOpenStopOrTime) {
  OutputGate g;
  std::atomic<bool> stop{false};
  // A new gate is open, so even a wait of zero milliseconds succeeds. Once it is closed, the 5 ms
  // wait below runs out and gives false.
  EXPECT_TRUE(g.WaitOpen(stop, std::chrono::milliseconds(0)));
  g.Close();
  EXPECT_FALSE(g.WaitOpen(stop, std::chrono::milliseconds(5)));
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g.Open();
  });
  // The limit of 30 seconds is far above the 10 ms delay, so the wait is ended by Open on the
  // other thread and not by time.
  EXPECT_TRUE(g.WaitOpen(stop, std::chrono::seconds(30)));
  t.join();
  g.Close();
  std::thread s([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The flag is set before Notify, so the woken waiter finds it. The gate stays closed, and the
    // wait therefore gives false.
    stop = true;
    g.Notify();
  });
  EXPECT_FALSE(g.WaitOpen(stop, std::chrono::seconds(30)));
  s.join();
}

}  // namespace
}  // namespace zv::spl::test

namespace zv::spl::test {
namespace {

// Booklet, manual duplex and reverse settings are each run to a normal end and to an abort. Both
// ways must leave the work folder empty after the close.
TEST(JobContext, NoFileOfTheJobIsLeftAfterTheClose) {
  struct Case {
    const char* what;
    std::function<void(jsr::Editor&)> settings;
    bool abortMidway;
  };
  auto booklet = [](jsr::Editor& e) {
    e.U16(jsr::kLayoutFlags, jsr::kLayoutPageLayout);
    e.U16(jsr::kLayoutKind, 2);
  };
  auto manual = [](jsr::Editor& e) {
    e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex | jsr::kLayoutReverse);
    e.U32(jsr::kJobOptions2760, 0x200);
  };
  for (const Case& c : {Case{"booklet", booklet, false}, Case{"booklet aborted", booklet, true},
                        Case{"manual duplex, reverse", manual, false}, Case{"manual duplex aborted", manual, true}}) {
    Machine m;
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(job, nullptr);
    const std::string folder = FindJob(job)->workFolder;
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings(c.settings))));
    PrintPage(job, 1);
    PrintPage(job, 2);
    // A second settings record arrives between pages. It repeats the case's own settings first and
    // then changes only the paper code, so the layout stays the same while the job has a second
    // settings file to clean up.
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x12, Settings([&](jsr::Editor& e) {
                                              c.settings(e);
                                              e.U16(jsr::kPaperCode, 11);
                                            }))));
    PrintPage(job, 3);
    // The abort takes the place of SplEndDoc; SplClose follows in both cases and is the point
    // after which nothing may remain.
    if (c.abortMidway)
      SplAbort(job);
    else
      SplEndDoc(job);
    SplClose(job);
    EXPECT_TRUE(WorkFilesIn(folder).empty()) << c.what;
  }
}

TEST(JobContext, NetworkStampImageIsCopiedSafely) {
  for (int kind : {0, 1, 2}) {  // 0 a regular file, 1 a link, 2 too large
    Machine m;
    std::filesystem::path share = zv::MapPath(std::u16string_view(u"\\\\server\\share"));
    std::filesystem::create_directories(share);
    std::filesystem::path real = share / "real.bmp";
    std::ofstream(real) << "BMimage";
    // The link points to a good image, so a refusal can only come from its being a link, not from
    // its content.
    if (kind == 1) std::filesystem::create_symlink(real, share / "stamp.bmp");
    if (kind == 0) std::filesystem::copy_file(real, share / "stamp.bmp");
    if (kind == 2) {
      std::ofstream(share / "stamp.bmp") << "BM";
      // Grows the two-byte file to one byte over the limit, the smallest size that has to be
      // refused.
      std::filesystem::resize_file(share / "stamp.bmp", kMaxStampImage + 1);
    }
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(job, nullptr);
    SplJob& j = *FindJob(job);
    ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings([](jsr::Editor& e) {
                                              e.U16(jsr::kStampsOn, 1);
                                              const char16_t path[] = u"\\\\server\\share\\stamp.bmp";
                                              // Writes the path as 16-bit units from byte 200 of
                                              // the stamp record, two bytes for each character;
                                              // the read-back below starts at the same offset.
                                              for (size_t i = 0; path[i]; ++i)
                                                e.U16(jsr::kStampRecord + 200 + 2 * i, path[i]);
                                            }))));
    PrintPage(job, 1);  // the control file is checked before the worker would start
    std::u16string now;
    // Rebuilds the path the job now holds, low byte first: 0x5C and 0x00 give a backslash. The
    // test on off + 1 keeps the second byte inside the buffer, and a zero unit ends the text.
    for (size_t off = 200; off + 1 < j.firstPageStamp.size(); off += 2) {
      char16_t ch = static_cast<char16_t>(j.firstPageStamp[off] | (j.firstPageStamp[off + 1] << 8));
      if (!ch) break;
      now += ch;
    }
    if (kind == 0) {
      EXPECT_EQ(j.firstPageStampFlag, 1u);
      auto copy = zv::ReadWholeFile(zv::MapPath(std::u16string_view(now)));
      ASSERT_TRUE(copy) << zv::ToUtf8(now);
      EXPECT_EQ(*copy, "BMimage");
    } else {
      // A refused image only switches the stamp off. The settings block was still accepted above,
      // so the job itself goes on.
      EXPECT_EQ(j.firstPageStampFlag, 0u) << kind;
    }
    const std::string folder = j.workFolder;
    SplEndDoc(job);
    SplClose(job);
    EXPECT_TRUE(WorkFilesIn(folder).empty());
  }
}

}  // namespace
}  // namespace zv::spl::test

namespace zv::spl::test {
namespace {

// Names a job-control module in the printer's INI (a copy of `module` in the
// driver folder), or none.
void SetJobControl(const char* module) {
  // Both tests call this after the Machine is made and before SplStartDoc, so the job finds this
  // INI in the driver's folder.
  std::filesystem::path folder = zv::spool::DriverFolder(u"ZV Test Driver");
  // Opening for output empties an existing file, so a call with null leaves an INI that has no
  // JobConModule line.
  std::ofstream ini(folder / "zv.ini");
  ini << "[User Mode Printer Driver Information]\r\nModelName=ZV-TEST\r\n";
  if (module) {
    // Each module is installed under the same name. Without overwrite_existing, copy_file would
    // throw if an earlier case had left its copy there.
    std::filesystem::copy_file(module, folder / "zvjobcon.so", std::filesystem::copy_options::overwrite_existing);
    ini << "JobConModule=zvjobcon.so\r\n";
  }
}

TEST(JobControlBinding, AllFiveOrdinalsFromThePrintersIni) {
  struct Case {
    const char* module;
    bool bound;
  };
  for (const Case& c : {Case{ZV_TEST_JOBCON, true}, Case{ZV_TEST_JOBCON_PARTIAL, false}, Case{nullptr, false}}) {
    Machine m;
    SetJobControl(c.module);
    void* job = SplStartDoc(m.printer, m.jobId);
    ASSERT_NE(job, nullptr);
    SplJob& j = *FindJob(job);
    // Binding is all or nothing: a module that cannot supply every entry counts as no module, and
    // jobControlModule must then be null, just as when the INI names none.
    EXPECT_EQ(SplBindJobControl(j), c.bound) << (c.module ? c.module : "none");
    if (c.bound)
      for (void* e : j.jobControlEntries) EXPECT_NE(e, nullptr);
    else
      EXPECT_EQ(j.jobControlModule, nullptr);
    SplClose(job);
  }
}

TEST(JobControlBinding, PassThroughWithTheJobControlModule) {
  Machine m;
  SetJobControl(ZV_TEST_JOBCON);
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  ASSERT_TRUE(SplStartPage(job));
  std::vector<uint8_t> head = {0x17, 0, 0, 0, 3, 0, 0, 0, 'Z', 'A', 'V', 'R', 'O', 0, 0, 0};
  DWORD w = 0;
  // Accepted although no playback is set, because the job-control module can be bound. The intake
  // test sends the same kind of head without a module and is refused.
  ASSERT_TRUE(SplWrite(job, head.data(), 16, &w));
  ASSERT_TRUE(Deliver(job, {'a', 'b', 'c'}));
  // The pass-through count is used up: further bytes of the page are dropped.
  ASSERT_TRUE(Deliver(job, {'x', 'y'}));
  EXPECT_TRUE(SplEndPage(job));
  SplEndDoc(job);
  SplClose(job);
  const std::string port = m.portFile;
  // Ends the spooler document so that the job reaches the port file. The playback test gets the
  // same effect by destroying its machine.
  EndDocPrinter(m.printer);
  auto got = zv::ReadWholeFile(port);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "abc");
}

}  // namespace
}  // namespace zv::spl::test

namespace zv::spl::test {
namespace {

TEST(JobContext, SecondJobHostsByImageName) {
  // Letter case does not matter, but the whole name does: "MOTHWING2.EXE" counts while
  // "Mothwing3.exe" does not, so a common beginning is not enough. An empty name is no host.
  for (auto [name, host] : {std::pair{"Mothwing.exe", true}, {"MOTHWING2.EXE", true}, {"pagespan.exe", true},
                            {"Mothwing3.exe", false}, {"spool_tests", false}, {"", false}})
    EXPECT_EQ(IsSecondJobHost(name), host) << name;
  // The process that runs these tests must not be taken for such a host either.
  EXPECT_FALSE(IsSecondJobHost(ProcessImageName()));
}

}  // namespace
}  // namespace zv::spl::test
