/*
 * Runs the zvhost program as a child process and checks its exit code, its merged output and the
 * files it leaves below a scratch root. Host waits for the child and hands back a Result;
 * StartHost and Wait split that work in two, so that a test can kill a command midway or run two
 * at once. The ZvHost fixture wipes the root before each test, so a test that needs a printer
 * installs it first, and HostileSample adds a copy of the sample to spoil. Test and commands share
 * their state on disk: between commands the tests damage or read those files, or open the printer
 * through the spooler API.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/cab/cab.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/writer.h"
#include "platform/window/toplevel.h"
#include "spool/job_store.h"

#include <cstring>

// posix_spawn takes the environment as an argument, and POSIX leaves it to the program to declare
// this variable. Passing it on is how a variable set by a test, such as ZV_ARRANGE_TRACE, reaches
// the command.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The starting -1 lies outside the 0 to 255 that WEXITSTATUS can give, so a Result that was not
// filled in cannot pass for a real exit.
struct Result {
  int code = -1;
  std::string out;
};

// Runs zvhost with an argument vector, stdout and stderr together.
Result Host(std::vector<std::string> args) {
  // ZVHOST has to be set: the path becomes the first argument as a std::string, which cannot be
  // built from a null pointer.
  const char* exe = std::getenv("ZVHOST");
  args.insert(args.begin(), exe);
  // The pointers lead into the strings of args, so they are collected only after the insert, which
  // may move those strings. The list ends with a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipefd[2];
  EXPECT_EQ(0, pipe(pipefd));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Both streams go into the one pipe, so a test finds a message whichever stream the command
  // chose, in the order it was written. The child has no use for the read end and closes it.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  pid_t pid = 0;
  Result r;
  int rc = posix_spawn(&pid, exe, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's own write end has to go before the loop below: read reports the end only when the
  // last write end is closed, so with this one open the loop would hang after the child had gone.
  close(pipefd[1]);
  EXPECT_EQ(0, rc);
  char buf[4096];
  // The pipe is drained before waitpid. A child that prints more than the pipe can hold blocks
  // until someone reads, and waiting for it first would leave both processes stuck.
  for (;;) {
    ssize_t n = read(pipefd[0], buf, sizeof(buf));
    if (n <= 0) break;
    r.out.append(buf, size_t(n));
  }
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal becomes a plain 128, so it fails a check for 0 as well as one for a
  // particular error code. Wait, below, adds the signal's number instead.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

class ZvHost : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = zv::Root();
    // The root is removed and not made again: a first install creates what it needs, while a test
    // that puts files there beforehand calls create_directories itself. The error_code form keeps
    // a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(root_, ec);
    samples_ = fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples";
  }
  // samples_ is the source tree's own sample and is shared by all runs, so a test that has to
  // change a sample works on a copy or writes a small one of its own.
  fs::path root_, samples_;
};

TEST_F(ZvHost, HelpAndUsageErrors) {
  Result r = Host({"--help"});
  EXPECT_EQ(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("usage: zvhost"));
  r = Host({});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no command given"));
  r = Host({"frobnicate"});
  EXPECT_NE(0, r.code);
  // A root that does not exist is an error, whereas an existing but empty one lists no printers
  // and succeeds, as FailuresAreErrorsWithMessagesInWords checks.
  r = Host({"--root", (root_ / "nowhere").string(), "list"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no root at")) << r.out;
  // A command's own lines, without a root and whatever else is on the line;
  // print has two forms.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"print", "--help"}, {"print", "ZV-P4500", "-h"}, {"help", "print"}}) {
    r = Host(line);
    EXPECT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("print PRINTER --document NAME")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("print PRINTER FILE")) << r.out;
    // dump-stream is a different command, so finding it here would mean that the whole help was
    // printed and not just the lines for print.
    EXPECT_EQ(std::string::npos, r.out.find("dump-stream")) << r.out;
  }
  r = Host({"help", "frobnicate"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.out.find("unknown command 'frobnicate'")) << r.out;
}

TEST_F(ZvHost, DemoInstallsTheSampleIntoAFreshRootAndShowsIt) {
  fs::create_directories(root_);
  std::ofstream(root_ / "unrelated.txt") << "stays";
  Result r = Host({"demo", "--samples", samples_.string(), "--modules", ""});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Printer ZV-P4500")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("port       C:\\ZVOutput\\ZV-P4500.prn (file port")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("UserIFModule")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("CFGX                   ZVP4500C.XML         present")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("CfgxCab                ZVP4500.CAB          present")) << r.out;
  // The cabinet as a public tool reads it: the lettered configuration files.
  fs::path cab = zv::MapPath(std::string_view(
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.CAB"));
  fs::path listing = root_ / "cab-listing.txt";
  {
    // Listed into a file instead of a pipe, so nothing has to be drained before waitpid. The full
    // path is needed because posix_spawn, unlike posix_spawnp, does not search PATH.
    std::vector<std::string> args = {"/usr/bin/cabextract", "-l", cab.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, hence the order of the two conditions.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string names = *zv::ReadWholeFile(listing);
  for (const char* n : {"ZVP45001.XML", "ZVP45002.XML", "ZVP45003.XML", "ZVP45004.XML", "ZVP45009.XML", "ZVP4500C.XML",
                        "ZVP4500S.XML"})
    EXPECT_NE(std::string::npos, names.find(n)) << names;
  // An earlier demo's printer output is gone after the next demo; the rest stays.
  fs::path out = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  std::ofstream(out) << "old output";
  r = Host({"demo", "--samples", samples_.string(), "--modules", ""});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::exists(root_ / "unrelated.txt"));

  r = Host({"list"});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("ZV-P4500                 driver ZAVRO ZV-P4500 VKX")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("C:\\ZVOutput\\ZV-P4500.prn")) << r.out;
}

TEST_F(ZvHost, PrintsAFileRawToThePrintersPort) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  fs::path data = root_ / "job.bin";
  std::string bytes;
  // Cut to a byte, i * 13 takes all 256 values before it repeats, since 13 is odd: 0, 13, 26 and
  // so on, with i = 20 giving 260, that is 4. Zero bytes, line ends and bytes above 127 all occur,
  // so any text conversion on the way to the port would show.
  for (int i = 0; i < 100000; ++i) bytes += char(i * 13);
  { std::ofstream(data, std::ios::binary) << bytes; }
  Result r = Host({"print", "ZV-P4500", data.string()});
  ASSERT_EQ(0, r.code) << r.out;
  auto got = zv::ReadWholeFile(zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")));
  ASSERT_TRUE(got.has_value());
  // The whole file is compared, so a header, a trailer or a separator page added to a raw job
  // fails too.
  EXPECT_EQ(bytes, *got);
  r = Host({"print", "No Such Printer", data.string()});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no such printer")) << r.out;
  r = Host({"print", "ZV-P4500", (root_ / "missing.bin").string()});
  EXPECT_NE(0, r.code);
}

// An output file named by the user that is a pipe (as /dev/stdout is) gets
// the bytes written into it, and a link the file it names: neither is
// replaced by a file of its own (as root a device would have been).
TEST_F(ZvHost, OutputsIntoPipesAndLinksLeaveThemInPlace) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  // In this scope pipe and read name local variables and hide the POSIX functions, so a direct
  // call here would need the :: prefix.
  const fs::path file = root_ / "dm.bin", pipe = root_ / "dm.pipe", link = root_ / "dm.link";
  ASSERT_EQ(0, Host({"devmode", "ZV-P4500", file.string()}).code);
  const std::string stored = *zv::ReadWholeFile(file);
  // These bytes are the yardstick for the pipe and the link below. An empty file would make both
  // comparisons pass without proving anything.
  ASSERT_FALSE(stored.empty());

  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  std::string read;
  // Opening a FIFO blocks until its other end is opened as well, so the reader runs in a thread of
  // its own and starts before the command. Without it the command would wait in its open and Host
  // would not return.
  std::thread reader([&] { read = zv::ReadWholeFile(pipe).value_or(""); });
  const Result r = Host({"devmode", "ZV-P4500", pipe.string()});
  // join makes the thread's assignment to read visible here; the comparison below must not come
  // before it.
  reader.join();
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ(read, stored);
  // symlink_status looks at the path itself and does not follow a link, so this sees a FIFO that
  // was replaced by a file, and further down a link that was.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));

  const fs::path target = root_ / "target.bin";
  { std::ofstream(target) << "old"; }
  fs::create_symlink(target, link);
  EXPECT_EQ(0, Host({"devmode", "ZV-P4500", link.string()}).code);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(*zv::ReadWholeFile(target), stored);

  const Result folder = Host({"devmode", "ZV-P4500", root_.string()});
  EXPECT_NE(0, folder.code);
  EXPECT_NE(std::string::npos, folder.out.find("cannot write")) << folder.out;
}

TEST_F(ZvHost, InstallDeliversTheEventsAndStoresTheDefaultDevmode) {
  Result r = Host({"install", "--samples", samples_.string(), "--modules", std::getenv("ZVHOST_TEST_MODULES")});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("default DEVMODE: 228 bytes stored")) << r.out;
  std::string events = *zv::ReadWholeFile(root_ / "events.txt");
  // The log is compared as a whole, so an extra, missing or reordered call fails: the driver's
  // event comes first, then the printer's, then two DEVMODE conversions.
  EXPECT_EQ(
      "DrvDriverEvent 1 3 ZAVRO ZV-P4500 VKX C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 "
      "VKX\\ZVP4500.INI\n"
      "DrvPrinterEvent ZV-P4500 3 0\n"
      "DrvConvertDevMode ZV-P4500 2\n"
      "DrvConvertDevMode ZV-P4500 2\n",
      events);
  // A second install finds the printer there: it is upgraded to the driver
  // instead of being initialised again.
  std::filesystem::remove(root_ / "events.txt");
  // The log of the first install was removed just above, so what it holds now comes from this
  // install alone. That is what makes the absence of DrvPrinterEvent below mean something.
  r = Host({"install", "--samples", samples_.string(), "--modules", std::getenv("ZVHOST_TEST_MODULES")});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("printer upgrade: done")) << r.out;
  events = *zv::ReadWholeFile(root_ / "events.txt");
  EXPECT_NE(std::string::npos, events.find("DrvUpgradePrinter 1 ZV-P4500\n")) << events;
  EXPECT_EQ(std::string::npos, events.find("DrvPrinterEvent")) << events;
  // The printer's DEVMODE is the module's default.
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZV-P4500"), &h, &d));
  DWORD need = 0;
  // The usual pair of calls: without a buffer the function has to fail and leave the needed size
  // in need. In the second call pDevMode points into buf, so buf must outlive each use of dm.
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &need));
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
  auto* dm = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode;
  ASSERT_NE(nullptr, dm);
  EXPECT_EQ(9, dm->dmPaperSize);
  // The public DEVMODEW takes 220 bytes, so the module's private part begins there. With this
  // 8-byte mark the total is 228, the size the install reported above.
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<BYTE*>(dm) + 220, "ZVSTUB!!", 8));
  ClosePrinter(h);
}

TEST_F(ZvHost, ADriverIniThatNamesNoModulesIsAnError) {
  // A sample in its barest form: an empty model folder and a driver INI with nothing but a
  // ModelName. It still installs, so the failure checked below belongs to the modules command
  // alone.
  fs::path samples = root_ / "bare-sample";
  fs::create_directories(samples / "driver");
  fs::create_directories(samples / "model");
  std::ofstream(samples / "sample.ini") << "[Driver]\nName=ZAVRO ZV-P4500 VKX\nDataFile=ZVP4500.INI\n"
                                           "DriverFile=zvrender.dll\nConfigFile=zvui.dll\n"
                                           "[Printer]\nName=ZV-P4500\nPort=C:\\ZVOutput\\ZV-P4500.prn\n";
  std::ofstream(samples / "driver" / "ZVP4500.INI") << "[User Mode Printer Driver Information]\r\nModelName=ZV-P4500\r\n";
  ASSERT_EQ(0, Host({"install", "--samples", samples.string(), "--modules", ""}).code);
  Result r = Host({"modules", "ZV-P4500"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("names no modules")) << r.out;
  // The command takes a driver's name as well as a printer's, and both ways end at the same INI.
  r = Host({"modules", "ZAVRO ZV-P4500 VKX"});
  EXPECT_NE(0, r.code);
  // A damaged INI (bytes that are no text, a section header cut short) is
  // reported the same way and left as it is.
  fs::path installed = zv::MapPath(std::string_view(
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI"));
  // The array form keeps the zero byte inside the text: sizeof counts it, and the - 1 drops only
  // the terminator. A std::string built from the bare pointer would stop after "Inf".
  const char bytes[] = "[User Mode Printer Driver Inf\0\xff\xfe\x01UserIFModule=\x80\x81";
  std::string damaged(bytes, sizeof bytes - 1);
  { std::ofstream(installed, std::ios::binary | std::ios::trunc) << damaged; }
  r = Host({"modules", "ZV-P4500"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("names no modules")) << r.out;
  // Compared byte for byte, because the profile functions can write as well as read and a lookup
  // must not repair or rewrite the file.
  EXPECT_EQ(damaged, *zv::ReadWholeFile(installed));
  r = Host({"modules", "Unknown"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no printer or driver named")) << r.out;
}


// Starts zvhost without waiting (output dropped); the caller waits or kills.
pid_t StartHost(std::vector<std::string> args) {
  const char* exe = std::getenv("ZVHOST");
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Output goes to /dev/null and not to a pipe: nobody reads while the caller sleeps, and a full
  // pipe would stall the child and shift the moment at which the kill hits it.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  EXPECT_EQ(0, posix_spawn(&pid, exe, &fa, nullptr, argv.data(), environ));
  posix_spawn_file_actions_destroy(&fa);
  // The caller owns the child and passes the pid to Wait once, after a kill too, or it stays
  // behind as a zombie.
  return pid;
}

// Gives the exit status, or 128 plus the signal's number as shells do: a child ended by SIGKILL,
// signal 9, gives 137.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every path below a folder (links not followed), with its mode.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keys are paths relative to dir, values the bytes of regular files; a folder, link or FIFO has
  // an empty value. Two snapshots therefore differ when a path appears or goes, or when a file's
  // bytes change.
  std::map<std::string, std::string> out;
  std::error_code ec;
  // With options none, links to folders are listed but not entered, so a link to the outside
  // cannot draw outside files into the result. Errors go to ec and end the walk, so a missing
  // folder gives an empty map.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::none, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // lstat keeps a link from being taken for the file it leads to. Only regular files are read
    // afterwards, as opening a FIFO would block.
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string content;
    if (S_ISREG(st.st_mode)) content = zv::ReadWholeFile(it->path()).value_or("");
    out[it->path().lexically_relative(dir).string()] = content;
  }
  return out;
}

// A copy of the sample to spoil, outside the root, beside an outside folder
// that nothing may touch.
class HostileSample : public ZvHost {
 public:
  // The members are public because the case functions reach them through a HostileSample
  // reference, which protected access from the derived test class would not allow.
  void SetUp() override {
    ZvHost::SetUp();
    // A sibling of the root, so that paths which climb out of the root can land here. The hostile
    // manifest lines further down spell this folder's name, so a new name has to be changed there
    // too.
    base_ = root_.parent_path() / "zvhost_hostile";
    std::error_code ec;
    fs::remove_all(base_, ec);
    sample_ = base_ / "sample";
    outside_ = base_ / "outside";
    fs::create_directories(outside_);
    fs::copy(samples_, sample_, fs::copy_options::recursive);
    // The outside files exist, and one bears the driver INI's name, so the links to them resolve
    // and a climbing path has something to hit. Their contents would show any write in a snapshot.
    std::ofstream(outside_ / "victim.xml") << "<ar a=\"00000000000000000000000000000000\"/>" << std::string(600, 'x');
    std::ofstream(outside_ / "ZVP4500.INI") << "outside";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  // An empty value leaves the key in the file with nothing after the equals sign; it does not
  // delete the key. A failed ASSERT_TRUE returns only from this function, so the calling test goes
  // on with the sample unspoilt and then fails on its exit code.
  void SetIni(const fs::path& file, const std::string& section, const std::string& key, const std::string& value) {
    std::u16string f = zv::ToU16(file.string());
    ASSERT_TRUE(WritePrivateProfileStringW(zv::ToU16(section).c_str(), zv::ToU16(key).c_str(),
                                           zv::ToU16(value).c_str(), f.c_str()));
  }
  fs::path base_, sample_, outside_;
};

// Each spoilt sample is refused with a message naming what is wrong, a
// non-zero exit, and nothing written: not outside, not in the root.
TEST_F(HostileSample, PathsFromSampleDataThatLeaveTheirFolderStopTheInstallBeforeAnyWrite) {
  // what names the case in a failure, spoil changes one thing in a fresh copy, and says is the
  // part of the message that must appear, so that a refusal for some other reason does not count.
  struct Case {
    const char* what;
    std::function<void(HostileSample&)> spoil;
    const char* says;
  };
  const std::string driverIni = "driver/ZVP4500.INI";
  std::vector<Case> cases = {
      {"cabinet written outside", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Cabinet", "File", "..\\..\\..\\outside\\evil.cab"); },
       "not a plain file name"},
      {"cabinet written to a host path", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Cabinet", "File", (t.outside_ / "evil.cab").string()); },
       "not a plain file name"},
      {"cabinet packs a host file", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Cabinet", "ZVP45001.XML", "/etc/hostname"); },
       "not a plain file name"},
      {"cabinet packs a file above", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Cabinet", "ZVP45001.XML", "..\\sample.ini"); },
       "not a plain file name"},
      {"cabinet entry climbs", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Cabinet", "..\\..\\x.XML", "ZVP4500C.XML"); },
       "not a plain file name"},
      {"cabinet packs what the sample lacks", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Cabinet", "ZVP45001.XML", "hostname"); },
       "not in the sample"},
      {"CFGX stamps an outside file", [driverIni](HostileSample& t) { t.SetIni(t.sample_ / driverIni, "User Mode Printer Driver Information", "CFGX", "..\\..\\..\\..\\..\\..\\..\\..\\outside\\victim.xml"); },
       "not a plain file name"},
      {"CFGX names a host path", [driverIni](HostileSample& t) { t.SetIni(t.sample_ / driverIni, "User Mode Printer Driver Information", "CFGX", (t.outside_ / "victim.xml").string()); },
       "not a plain file name"},
      {"DataFile climbs", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Driver", "DataFile", "..\\..\\outside\\ZVP4500.INI"); },
       "not a plain file name"},
      {"ConfigFile is a host path", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Driver", "ConfigFile", "/tmp/zvui.dll"); },
       "not a plain file name"},
      {"DriverFile is ..", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Driver", "DriverFile", ".."); },
       "not a plain file name"},
      {"port climbs out of the root", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Printer", "Port", "C:\\..\\..\\..\\outside\\port.prn"); },
       "not a file path inside the root"},
      {"port relative to wherever", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Printer", "Port", "..\\outside\\port.prn"); },
       "not a file path inside the root"},
      {"model file links out", [](HostileSample& t) { fs::create_symlink("/etc/hostname", t.sample_ / "model" / "EXTRA.XML"); },
       "not a file of the sample"},
      {"driver INI links out", [](HostileSample& t) {
         // The file keeps its plain name and only becomes a link, so a check of the name alone
         // would let this sample through; the refusal has to come from looking at the file itself.
         fs::remove(t.sample_ / "driver" / "ZVP4500.INI");
         fs::create_symlink(t.outside_ / "ZVP4500.INI", t.sample_ / "driver" / "ZVP4500.INI");
       },
       "is no file of the sample"},
      {"printer form larger than its paper area allows", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Printer", "Form", "Big,100000,100000,0,0,200000,100000"); },
       "is not 'name,width,height"},
      {"printer form of no size", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Printer", "Form", "Nil,0,0,0,0,0,0"); },
       "is not 'name,width,height"},
      {"printer form with a negative edge", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Printer", "Form", "Neg,1000,1000,-5,0,900,900"); },
       "is not 'name,width,height"},
      {"model XML cut short", [](HostileSample& t) {
         // The cut leaves the start of the document intact, so reading only its first bytes would
         // not notice. The whole file has to be parsed before the install starts.
         fs::resize_file(t.sample_ / "model" / "ZVP4500C.XML", 3000);
       },
       "not well-formed XML"},
      // Read by the install after the driver and printers were in, once.
      {"DEVMODE cut short", [](HostileSample& t) { fs::resize_file(t.sample_ / "printer" / "ZV-P4500.devmode", 100); },
       "the sample DEVMODE printer\\ZV-P4500.devmode is damaged"},
      {"printer data missing", [](HostileSample& t) { fs::remove(t.sample_ / "printer" / "ZVDeviceProperty.bin"); },
       "ZVDeviceProperty.bin is missing"},
      {"printer data is a folder", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "PrinterData", "Extra", "model"); },
       "model is missing (or is no file)"},
      {"local printer's script outside", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "LocalPrinter", "Script", "../outside/victim.xml"); },
       "Script '../outside/victim.xml' is not a file of the sample folder"},
      {"local printer without its monitor", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "LocalPrinter", "Monitor", ""); },
       "[LocalPrinter] needs Port, Monitor and MonitorModule"},
      // Names the spooler refuses, or that take another printer's place:
      // once found only when the driver was already in.
      {"printer name the spooler refuses", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Printer", "Name", "ZV\\P4500"); },
       "[Printer] Name 'ZV\\P4500' cannot be a printer name"},
      {"local printer name the spooler refuses", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "LocalPrinter", "Name", "ZV,USB"); },
       "[LocalPrinter] Name 'ZV,USB' cannot be a printer name"},
      {"local printer taking the first printer's name", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "LocalPrinter", "Name", "zv-p4500"); },
       "[LocalPrinter] Name 'zv-p4500' is the name of another printer of the sample"},
      {"local printer port the spooler refuses", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "LocalPrinter", "Port", "USB,001"); },
       "[LocalPrinter] Port 'USB,001' cannot be a port name"},
      {"local printer on the first printer's port", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "LocalPrinter", "Port", "C:\\ZVOutput\\ZV-P4500.prn"); },
       "is the port of another printer of the sample"},
      {"local printer's monitor named ..", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "LocalPrinter", "Monitor", ".."); },
       "[LocalPrinter] Monitor '..' cannot be a port monitor's name"},
      {"printer data name too long", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "PrinterData", std::string(16384, 'k'), "printer/ZVDeviceProperty.bin"); },
       "[PrinterData] a name of 16384 characters is longer than a printer-data name can be (16383)"},
      {"network printer at an address off the machine", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "Address", "192.0.2.7"); },
       "[NetPrinter] Address '192.0.2.7' is not a loopback address"},
      {"network printer at a host name", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "Address", "printer.example"); },
       "[NetPrinter] Address 'printer.example' is not a loopback address"},
      {"network printer without an address", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "Address", ""); },
       "[NetPrinter] needs Port"},
      {"network port that makes registry keys", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "Port", "IP\\..\\Evil"); },
       "[NetPrinter] needs Port"},
      {"network port number out of range", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "PortNumber", "65536"); },
       "PortNumber '65536' is not a port number from 1 to 65535"},
      {"network port number zero", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "PortNumber", "0"); },
       "PortNumber '0' is not a port number"},
      {"network port number not a number", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "PortNumber", "91O0"); },
       "PortNumber '91O0' is not a port number"},
      {"network printer on the local printer's port", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "Port", "usb001"); },
       "[NetPrinter] Port 'usb001' is the port of another printer of the sample"},
      {"network printer taking the first printer's name", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "NetPrinter", "Name", "ZV-P4500"); },
       "[NetPrinter] Name 'ZV-P4500' is the name of another printer of the sample"},
      {"library file outside", [](HostileSample& t) { t.SetIni(t.sample_ / "sample.ini", "Qkapi", "File", "../outside/victim.xml"); },
       "[Qkapi] File '../outside/victim.xml' is not a file of the sample folder"},
      {"library file missing", [](HostileSample& t) { fs::remove(t.sample_ / "qkapi" / "ZVQKAPI.INI"); },
       "[Qkapi] File 'qkapi/ZVQKAPI.INI' is not a file of the sample folder"},
      {"library file links out", [](HostileSample& t) {
         // As with the driver INI, the name in sample.ini stays valid and the link's target
         // exists, so neither a check of the name nor one for existence is enough.
         fs::remove(t.sample_ / "qkapi" / "ZVQKAPI.INI");
         fs::create_symlink(t.outside_ / "ZVP4500.INI", t.sample_ / "qkapi" / "ZVQKAPI.INI");
       },
       "[Qkapi] File 'qkapi/ZVQKAPI.INI' is not a file of the sample folder"},
      {"library file without its name", [driverIni](HostileSample& t) { t.SetIni(t.sample_ / driverIni, "User Mode Printer Driver Information", "QKAPIConfigFile", ""); },
       "names no QKAPIConfigFile"},
      {"library file named to climb", [driverIni](HostileSample& t) { t.SetIni(t.sample_ / driverIni, "User Mode Printer Driver Information", "QKAPIConfigFile", "..\\..\\ZVQKAPI.INI"); },
       "QKAPIConfigFile '..\\..\\ZVQKAPI.INI' is not a plain file name"},
      {"library file in the place of the driver INI", [driverIni](HostileSample& t) { t.SetIni(t.sample_ / driverIni, "User Mode Printer Driver Information", "QKAPIConfigFile", "zvp4500.ini"); },
       "QKAPIConfigFile 'zvp4500.ini' is the name of another file of the driver's folder"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Each case starts from a fresh copy and without a root. Otherwise earlier changes would pile
    // up, the first bad entry would be reported each time, and leftovers in the root would look
    // like writes.
    fs::remove_all(sample_, ec);
    fs::remove_all(root_, ec);
    fs::copy(samples_, sample_, fs::copy_options::recursive);
    c.spoil(*this);
    // Taken after the spoiling, so any difference found later is the command's doing and not the
    // test's.
    auto outsideBefore = Snapshot(outside_);
    Result r = Host({"install", "--samples", sample_.string(), "--modules", ""});
    // Exit 2 stands for input refused before anything was changed; an install that breaks off
    // while running gives 4, as the next test shows.
    EXPECT_EQ(2, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
    EXPECT_EQ(outsideBefore, Snapshot(outside_));
    // The spooler's records, the manifest and the driver's folder are the places where an install
    // leaves its marks, so each one is looked for separately.
    EXPECT_FALSE(fs::exists(root_ / "spool")) << r.out;
    EXPECT_FALSE(fs::exists(root_ / "zvhost-installed.txt"));
    EXPECT_FALSE(fs::exists(root_ / "c" / "Windows"));
  }
  // A demo of a sample that cannot be installed leaves the earlier install.
  std::error_code ec;
  fs::remove_all(sample_, ec);
  fs::remove_all(root_, ec);
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  // Contents included, since a demo clears the earlier install before it installs again. Only a
  // sample checked before that clearing leaves this snapshot unchanged.
  auto installed = Snapshot(root_);
  fs::copy(samples_, sample_, fs::copy_options::recursive);
  fs::resize_file(sample_ / "printer" / "ZV-P4500.devmode", 100);
  Result r = Host({"demo", "--samples", sample_.string(), "--modules", ""});
  EXPECT_EQ(2, r.code) << r.out;
  EXPECT_EQ(installed, Snapshot(root_));
}

// An install that fails to register the driver, the port or the printer
// after the new driver folder took the earlier one's place puts the earlier
// install back: its driver folder and the spooler's records as they were.
TEST_F(ZvHost, AnInstallThatCannotRegisterPutsTheEarlierOneBack) {
  // Worked out in the test's own process from the same root that the commands use, so the test can
  // plant and read files in the installed driver's folder.
  const fs::path folder = zv::spool::DriverFolder(u"ZAVRO ZV-P4500 VKX");
  // Each registration fails on a folder standing where its record or lock
  // file is.
  struct Case {
    const char* what;
    // A function and not a path, because the driver's record is found by listing spool/drivers,
    // which exists only once the loop has installed. The table itself is built before that.
    std::function<fs::path()> file;
    const char* says;
  } cases[] = {
      {"driver", [&] { return fs::directory_iterator(root_ / "spool" / "drivers")->path(); }, "cannot install the driver"},
      {"port", [&] { return root_ / "spool" / "ports.rec"; }, "cannot add the port"},
      {"printer", [&] { return root_ / "spool" / "locks" / "printer-zv-p4500.lock"; }, "cannot add the printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(root_, ec);
    ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
    { std::ofstream(folder / "earlier.txt") << "the earlier driver folder"; }
    const fs::path obstacle = c.file();
    fs::remove(obstacle, ec);
    // The inner folder keeps the obstacle from being empty. An empty folder could be cleared by a
    // plain remove or replaced by renaming another folder over it, and the registration might then
    // succeed.
    fs::create_directories(obstacle / "in-the-way");
    auto before = Snapshot(root_);
    Result r = Host({"install", "--samples", samples_.string(), "--modules", ""});
    // Exit 4 and not 2: the sample itself is good, and the failure comes after the new driver
    // folder was already in place.
    EXPECT_EQ(4, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("the earlier install was put back")) << r.out;
    auto after = Snapshot(root_);
    // The manifest may name more; the locks are the spooler's own.
    for (auto* m : {&before, &after})
      for (auto it = m->begin(); it != m->end();)
        it = it->first == "zvhost-installed.txt" || it->first.rfind("spool/locks/", 0) == 0 ? m->erase(it) : std::next(it);
    // earlier.txt is part of the first snapshot but of no sample, so equality proves that the old
    // folder itself came back and not a new one with the same driver files.
    EXPECT_EQ(before, after);
    fs::remove_all(obstacle, ec);
  }
}

// A demo removes what the manifest names below the root and nothing else,
// whatever the manifest says.
TEST_F(HostileSample, AManifestNeverMakesADemoRemoveTheRootOrAnythingOutsideIt) {
  // The lines spell the root in several ways, climb above it, give absolute paths or go through a
  // link. The last one is three characters, c, a zero byte and x: the explicit length keeps the
  // zero, and code that stopped there would read "c" and remove that folder.
  const std::vector<std::string> hostile = {".", "./", "c/..", "..", "../zvhost_hostile/outside", "/", outside_.string(),
                                            "c/../..", "spool/../../zvhost_hostile", "link-out", "link-out/victim.xml",
                                            "link-up/outside", std::string("c\0x", 3)};
  for (auto& line : hostile) {
    SCOPED_TRACE(line);
    std::error_code ec;
    fs::remove_all(root_, ec);
    // The folder c has to exist before the demo, as a line such as c/.. resolves to the root only
    // when c is there.
    fs::create_directories(root_ / "c");
    fs::create_symlink(outside_, root_ / "link-out");
    fs::create_symlink(base_, root_ / "c" / "link-up");
    std::ofstream(root_ / "unrelated.txt") << "stays";
    std::ofstream(root_ / "c" / "mine.txt") << "stays";
    { std::ofstream(root_ / "zvhost-installed.txt", std::ios::binary) << line << "\n"; }
    // The snapshot covers all of base_, the sample copy as well as the outside folder, since some
    // lines name the parent of the outside folder.
    auto outsideBefore = Snapshot(base_);
    Result r = Host({"demo", "--samples", samples_.string(), "--modules", ""});
    // A line that cannot be used is passed over and is no error: the demo still installs and
    // succeeds.
    EXPECT_EQ(0, r.code) << r.out;
    EXPECT_TRUE(fs::exists(root_ / "unrelated.txt"));
    // mine.txt lies in a folder that an install also writes to, so it would be lost if the demo
    // removed c as a whole and not just the recorded paths in it.
    EXPECT_TRUE(fs::exists(root_ / "c" / "mine.txt"));
    EXPECT_EQ(outsideBefore, Snapshot(base_));
  }
  // What an install recorded is removed; a link it recorded goes, not its target.
  std::error_code ec;
  fs::remove_all(root_, ec);
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  // The manifest holds one path per line, relative to the root and with forward slashes. The line
  // appended by hand below has to keep that form to be taken as recorded.
  std::string manifest = *zv::ReadWholeFile(root_ / "zvhost-installed.txt");
  EXPECT_NE(std::string::npos, manifest.find("spool\n")) << manifest;
  fs::create_symlink(outside_, root_ / "c" / "recorded-link");
  { std::ofstream(root_ / "zvhost-installed.txt", std::ios::app) << "c/recorded-link\n"; }
  auto outsideBefore = Snapshot(outside_);
  ASSERT_EQ(0, Host({"demo", "--samples", samples_.string(), "--modules", ""}).code);
  EXPECT_FALSE(fs::exists(root_ / "c" / "recorded-link"));
  EXPECT_EQ(outsideBefore, Snapshot(outside_));
}

// The sample's network printer on its Standard TCP/IP port, and the
// bidirectional library's file in the driver's folder under the name the
// driver INI gives it, recorded in the manifest and among the driver's files:
// a reinstall of a sample without it takes it away.
TEST_F(ZvHost, TheNetworkPrinterAndTheLibraryFileAreInstalled) {
  Result r = Host({"install", "--samples", samples_.string(), "--modules", ""});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("Installed printer 'ZV-P4500 Net' on the Standard TCP/IP port IP_127.0.0.1 (127.0.0.1, port 9100)"))
      << r.out;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZV-P4500 Net"), &h, nullptr));
  DWORD need = 0;
  // Asks for the size only, so its failure is expected and its result ignored; the asserted call
  // after it does the reading. The driver query below works the same way.
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need);
  ASSERT_TRUE(GetPrinterW(h, 2, info.data(), need, &need));
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  EXPECT_EQ(u"IP_127.0.0.1", std::u16string(p2->pPortName));
  EXPECT_EQ(u"ZAVRO ZV-P4500 VKX", std::u16string(p2->pDriverName));
  need = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> driver(need);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, driver.data(), need, &need));
  ClosePrinter(h);
  std::vector<std::string> dependent;
  // The names stand one after the other, each ended by a zero, with an empty name at the close:
  // for A, B the text is A 0 B 0 0. Adding the length plus one lands on the next name or on the
  // closing zero, which ends the loop; a null pointer ends it at once.
  for (const char16_t* f = reinterpret_cast<const DRIVER_INFO_3W*>(driver.data())->pDependentFiles; f && *f;
       f += std::char_traits<char16_t>::length(f) + 1)
    dependent.push_back(zv::ToUtf8(f));
  // Only the last 11 characters are compared, the length of ZVQKAPI.INI, because the entries may
  // carry a folder. The size test comes first, as the subtraction would wrap round for a shorter
  // name and compare would throw.
  EXPECT_NE(dependent.end(), std::find_if(dependent.begin(), dependent.end(), [](const std::string& f) {
              return f.size() >= 11 && f.compare(f.size() - 11, 11, "ZVQKAPI.INI") == 0;
            })) << ::testing::PrintToString(dependent);
  // The port's address and number under the TCP/IP monitor's key.
  auto port = [] {
    HKEY k = nullptr;
    char address[64] = {};
    // One byte less than the array is offered, so the last zero stays even if the stored string
    // has no terminator of its own.
    DWORD number = 0, type = 0, cb = sizeof address - 1;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_127.0.0.1", 0,
                      KEY_READ, &k) == ERROR_SUCCESS) {
      RegQueryValueExA(k, "IPAddress", nullptr, &type, reinterpret_cast<BYTE*>(address), &cb);
      // The size goes in and comes back: after the first query cb holds the length of the address,
      // so it has to be set again for the number.
      cb = sizeof number;
      RegQueryValueExA(k, "PortNumber", nullptr, &type, reinterpret_cast<BYTE*>(&number), &cb);
      RegCloseKey(k);
    }
    // With the key missing the result is ":0", so the comparison fails with a readable text and
    // needs no separate check of the open.
    return std::string(address) + ":" + std::to_string(number);
  };
  EXPECT_EQ("127.0.0.1:9100", port());
  // The library's file, as the sample has it, and its manifest line.
  const fs::path folder = zv::spool::DriverFolder(u"ZAVRO ZV-P4500 VKX");
  EXPECT_EQ(zv::ReadWholeFile(samples_ / "qkapi" / "ZVQKAPI.INI"), zv::ReadWholeFile(folder / "ZVQKAPI.INI"));
  const std::string manifest = zv::ReadWholeFile(root_ / "zvhost-installed.txt").value_or("");
  // Searched with a line end on both sides, so a longer path that merely contains this one does
  // not count.
  EXPECT_NE(std::string::npos, manifest.find("\nc/Windows/System32/spool/drivers/x64/3/ZAVRO ZV-P4500 VKX/ZVQKAPI.INI\n"))
      << manifest;
  // A second install replaces the port and the printer; one of a sample
  // without the library's file leaves none behind.
  const fs::path copy = root_.parent_path() / "zvhost_net_sample";
  std::error_code ec;
  fs::remove_all(copy, ec);
  fs::copy(samples_, copy, fs::copy_options::recursive);
  // A different port number, 9101 in place of 9100, shows that the second install rewrites the
  // existing port and does not just leave it there.
  ASSERT_TRUE(WritePrivateProfileStringA("NetPrinter", "PortNumber", "9101", (copy / "sample.ini").c_str()));
  // A null key removes the whole section, so this sample has no library file at all, unlike one
  // whose File entry is bad, which the install refuses.
  ASSERT_TRUE(WritePrivateProfileStringA("Qkapi", nullptr, nullptr, (copy / "sample.ini").c_str()));
  r = Host({"install", "--samples", copy.string(), "--modules", ""});
  // The copy lies beside the root, where the fixture does not clean up, so it goes before the
  // assertion can leave the test.
  fs::remove_all(copy, ec);
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_EQ("127.0.0.1:9101", port());
  EXPECT_FALSE(fs::exists(folder / "ZVQKAPI.INI"));
  r = Host({"list"});
  // Counts the printer's lines by name plus the blank that follows it, moving one character past
  // each hit. Two would mean that the second install added a printer where it should replace one.
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    for (size_t at = r.out.find("ZV-P4500 Net "); at != std::string::npos; at = r.out.find("ZV-P4500 Net ", at + 1)) ++n;
    return n;
  }()) << r.out;
}

TEST_F(ZvHost, FailuresAreErrorsWithMessagesInWords) {
  // No printer at all, and only a damaged one: nothing to list is no error.
  fs::create_directories(root_);
  Result r = Host({"list"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Printers:\n  (none)")) << r.out;
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  // Every printer the sample installs, damaged.
  std::vector<std::pair<fs::path, std::string>> records;
  // The records are found by walking the tree, so the test need not know how printer folders are
  // named. The good bytes are kept beside each path for the repair below.
  for (auto& e : fs::recursive_directory_iterator(root_ / "spool" / "printers"))
    if (e.path().filename() == "printer.rec") records.emplace_back(e.path(), *zv::ReadWholeFile(e.path()));
  ASSERT_FALSE(records.empty());
  // The stream is a temporary that closes at the end of the statement, so the damage is on disk
  // before the next command starts.
  for (auto& [record, good] : records) std::ofstream(record, std::ios::trunc) << "damaged";
  r = Host({"list"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Printers:\n  (none)")) << r.out;
  // Put back because the checks below need the printer: show and modules look it up before they
  // reach its files.
  for (auto& [record, good] : records) std::ofstream(record, std::ios::trunc) << good;

  // A module folder that is not there.
  r = Host({"install", "--samples", samples_.string(), "--modules", (root_ / "nonexistent").string()});
  EXPECT_EQ(2, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("no module folder at")) << r.out;

  // A damaged cabinet and a damaged model file are no "present".
  fs::path folder = zv::spool::DriverFolder(u"ZAVRO ZV-P4500 VKX");
  // Kept so that the cabinet can be restored before the model file is cut; each of the two checks
  // then meets exactly one damaged file.
  std::string cab = *zv::ReadWholeFile(folder / "ZVP4500.CAB");
  { std::ofstream(folder / "ZVP4500.CAB", std::ios::trunc) << "twenty garbage bytes"; }
  r = Host({"show", "ZV-P4500"});
  EXPECT_EQ(3, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("CfgxCab                ZVP4500.CAB          damaged")) << r.out;
  { std::ofstream(folder / "ZVP4500.CAB", std::ios::trunc) << cab; }
  // Cut in the installed folder and not in the sample, which the install would have refused.
  fs::resize_file(folder / "ZVP4500C.XML", 3000);
  r = Host({"modules", "ZV-P4500"});
  EXPECT_EQ(3, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("ZVP4500C.XML         damaged (not well-formed XML)")) << r.out;

  // A damaged ports record: show fails as list does.
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  { std::ofstream(root_ / "spool" / "ports.rec", std::ios::trunc) << "ZVSPOOL PORTS 1\nPort=bogus\n"; }
  r = Host({"list"});
  // Unlike the damaged printer records above, which list passes over with exit 0, a damaged ports
  // record makes the whole listing fail.
  EXPECT_EQ(3, r.code) << r.out;
  r = Host({"show", "ZV-P4500"});
  EXPECT_EQ(3, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("ports: its record is damaged")) << r.out;

  // An option where a folder belongs counts as a missing folder, so "--root --help" does not print
  // the help. A plain word is taken as the folder, and the message for "--root list" says so,
  // since no command is left on the line.
  struct Said {
    std::vector<std::string> args;
    const char* says;
  } said[] = {
      {{"show", ""}, "no printer name given"},
      {{"--root"}, "--root needs a folder"},
      {{"--root", "--help"}, "--root needs a folder"},
      {{"--root", "list"}, "'--root list' took 'list' as the root folder"},
      {{"install", "--samples"}, "--samples needs a folder"},
      {{"install", "--modules"}, "--modules needs a folder"},
      {{"demo", "--samples", "--modules", "x"}, "--samples needs a folder"},
  };
  for (auto& c : said) {
    r = Host(c.args);
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.says << ": " << r.out;
  }
}

// trace show reads a damaged log to its end: a line of 100,000 zero bytes or
// of 200,000 characters is shown as damaged, the trace lines around it as
// they are.
TEST_F(ZvHost, TraceShowShowsDamagedLinesAsDamaged) {
  fs::create_directories(root_);
  Result r = Host({"trace", "show"});
  ASSERT_EQ(0, r.code) << r.out;
  const std::string kNo = "No trace log (";
  ASSERT_EQ(0u, r.out.find(kNo)) << r.out;
  // The log's place is learnt from the tool's own message. In "No trace log (/a/b)" the prefix
  // takes 14 characters and the closing bracket is at 18, which leaves the 4 characters /a/b.
  const fs::path log = r.out.substr(kNo.size(), r.out.find(")\n") - kNo.size());
  fs::create_directories(log.parent_path());
  // The 13 letters and 27 blanks fill a message column of 40, followed by the time and two
  // numbers.
  const std::string trace1 = std::string("DrvEnablePDEV") + std::string(27, ' ') + " ,08::01::02.345,0042,0043";
  // A message longer than the 40 columns, with longer numbers too, still counts as a trace line.
  const std::string trace2 = std::string(60, 'm') + " ,23::59::59.999,123456,7777";
  // With 39 characters the message is one short of the column, so this is no trace line despite
  // its tail, and only --dumps shows it.
  const std::string shortMessage = std::string(39, 'm') + " ,08::01::02.345,0042,0043";
  const std::string dump = "  lopnStyle 0 lopnWidth 1";
  {
    std::ofstream f(log, std::ios::binary);
    // The line ends are mixed on purpose of the check: CR LF, a bare LF, an empty line and a last
    // line with no end at all must each be split correctly.
    f << trace1 << "\r\n"
      << std::string(100000, '\0') << "\r\n"
      << dump << "\r\n"
      << std::string(200000, 'x') + " ,08::01::02.345,0042,0043" << "\n"
      << shortMessage << "\n"
      << "\n"
      << trace2;  // the last line without its end
  }
  r = Host({"trace", "show"});
  EXPECT_EQ(0, r.code) << r.out.substr(0, 500);
  // Without --dumps the dump line, the short message and the empty line are left out, while
  // damaged lines always show. 200026 is the 200,000 letters plus the 26 characters of the tail;
  // line ends are not counted, so the zeros are 100000 in spite of their CR LF.
  EXPECT_EQ(trace1 + "\n[damaged line: 100000 bytes]\n[damaged line: 200026 bytes]\n" + trace2 + "\n", r.out);
  r = Host({"trace", "show", "--dumps"});
  EXPECT_EQ(0, r.code) << r.out.substr(0, 500);
  // With --dumps nothing is dropped: all seven lines come back in their order, the two damaged
  // ones by their size, each closed by a bare LF.
  EXPECT_EQ(trace1 + "\n[damaged line: 100000 bytes]\n" + dump + "\n[damaged line: 200026 bytes]\n" + shortMessage +
                "\n\n" + trace2 + "\n",
            r.out);
}

// Input files that are folders, missing, endless or far too large, and
// documents that are not what the command takes: each refused in words with
// exit 2, nothing written.
TEST_F(ZvHost, BadInputFilesAreRefusedInWords) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  const fs::path folder = root_ / "a-folder";
  fs::create_directories(folder);
  const fs::path huge = root_ / "huge.bin";  // 3 GB, sparse: never read
  { std::ofstream(huge) << "x"; }
  // The cast is needed because 3 << 30 does not fit an int. This file can be refused by its size
  // alone, whereas /dev/zero below reports no size, so there the limit has to hold while reading.
  fs::resize_file(huge, uint64_t(3) << 30);
  // Here a PrintTicket lies inside the document but is not its root element, so searching for the
  // name anywhere would wrongly accept it.
  const fs::path notTicket = root_ / "not-a-ticket.xml";
  { std::ofstream(notTicket) << "<doc><psf:PrintTicket xmlns:psf=\"x\"/></doc>"; }
  // The counterpart: the root element has the right name but the wrong namespace, so both have to
  // be compared.
  const fs::path otherTicket = root_ / "other-ns.xml";
  { std::ofstream(otherTicket) << "<PrintTicket xmlns=\"urn:other\" version=\"1\"/>"; }
  const fs::path out = root_ / "out.xml";
  const std::string missing = (root_ / "missing.xml").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
    // Most cases leave this at 2, for input refused before any work. The two with a folder given
    // as the script of show-ui and dialog override it with 3.
    int code = 2;
  } cases[] = {
      {{"dump-stream", folder.string()}, "is a folder, not a file"},
      {{"dump-port", folder.string()}, "is a folder, not a file"},
      {{"dump-control", folder.string()}, "is a folder, not a file"},
      {{"image", folder.string(), (root_ / "x.png").string()}, "is a folder, not a file"},
      {{"print", "ZV-P4500", folder.string()}, "is a folder, not a file"},
      {{"print", "ZV-P4500", (root_ / "missing.bin").string()}, "missing.bin: no such file"},
      {{"print", "ZV-P4500", "/dev/zero"}, "/dev/zero has no size of its own and gave more than 256 MiB; job 1 was "
                                           "cancelled, nothing was sent"},
      {{"dump-stream", huge.string()}, "is larger than 256 MiB"},
      {{"dump-port", huge.string()}, "is larger than 256 MiB"},
      {{"dump-control", "/dev/zero"}, "is larger than 64 MiB"},
      {{"replay", "ZV-P4500", "/dev/zero"}, "is larger than 256 MiB"},
      {{"ticket", "validate", "ZV-P4500", huge.string(), "--out", out.string()}, "is larger than 16 MiB"},
      {{"ticket", "validate", "ZV-P4500", "/dev/zero", "--out", out.string()}, "is larger than 16 MiB"},
      {{"print", "ZV-P4500", "--document", folder.string()}, "a folder, not a script"},
      {{"print", "ZV-P4500", "--document", "/dev/zero"}, "larger than 4 MiB, more than a script can be"},
      {{"ticket", "validate", "ZV-P4500", missing, "--out", out.string()}, "missing.xml: no such file"},
      {{"ticket", "validate", "ZV-P4500", folder.string(), "--out", out.string()}, "is a folder, not a file"},
      {{"ticket", "validate", "ZV-P4500", notTicket.string(), "--out", out.string()},
       "not a PrintTicket (its document element is <doc>"},
      {{"ticket", "validate", "ZV-P4500", otherTicket.string(), "--out", out.string()},
       "not a PrintTicket (its document element is <PrintTicket> in the namespace 'urn:other'"},
      {{"ticket", "to-devmode", "ZV-P4500", notTicket.string(), "--out", out.string()}, "not a PrintTicket"},
      {{"show-ui", "ZV-P4500", "--script", "/dev/zero"}, "/dev/zero is larger than 4 MiB"},
      {{"dialog", "ZV-P4500", "1201", "--script", "/dev/zero"}, "/dev/zero is larger than 4 MiB"},
      {{"vkx-figures", "/dev/zero", out.string()}, "/dev/zero is larger than 4 MiB"},
      {{"analyse", folder.string()}, "is a folder, not a file"},
      {{"show-ui", "ZV-P4500", "--script", folder.string()}, "cannot read the script", 3},
      {{"dialog", "ZV-P4500", "1201", "--script", folder.string()}, "it is a folder, not a file", 3},
  };
  for (const Case& c : cases) {
    Result r = Host(c.args);
    EXPECT_EQ(c.code, r.code) << ::testing::PrintToString(c.args) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.says << ": " << r.out;
    // These are fragments of the C++ library's own exception texts. Either of them would mean that
    // a raw what() reached the user in place of the tool's wording.
    EXPECT_EQ(std::string::npos, r.out.find("filesystem error")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("basic_filebuf")) << r.out;
  }
  // All cases that take an output path share this one and none removes it, so a single check at
  // the end covers them.
  EXPECT_FALSE(fs::exists(out));
  // The endless raw job left no job behind, and nothing reached the port.
  for (auto& e : fs::recursive_directory_iterator(root_ / "spool" / "printers"))
    EXPECT_NE(".spl", e.path().extension()) << e.path();
  const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  // An empty file passes as well as a missing one: what counts is that no byte of a refused job
  // arrived.
  EXPECT_TRUE(!fs::exists(port) || fs::file_size(port) == 0);
  // The ticket lines of the help end before the next command's.
  Result r = Host({"--help"});
  EXPECT_NE(std::string::npos, r.out.find("PrintTicket provider\n")) << r.out;
}

// Previews are refused past 1000 pages, and a page whose printable area
// passes 100 million pixels, before a page is drawn (a page start costs a few
// bytes of stream), and a stream cut inside a page fails, listed or previewed.
TEST_F(ZvHost, PreviewPageCountIsBoundedAndAStreamCutMidPageFails) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  // Lets fill write a stream in memory and stores it as a file beside the root. The Flush has to
  // come before sink.bytes is read, as the writer may still hold bytes back.
  auto write = [&](const std::string& name, const std::function<void(zv::spoolstream::SpoolStreamWriter&)>& fill) {
    zv::spoolstream::MemorySink sink;
    zv::spoolstream::SpoolStreamWriter w(&sink);
    fill(w);
    EXPECT_TRUE(w.Flush());
    const fs::path file = root_.parent_path() / ("zvhost-preview-" + name + ".bin");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(sink.bytes.data()),
                                                std::streamsize(sink.bytes.size()));
    return file.string();
  };
  // Returns a function that fills a stream with n empty pages. It captures n by value because it
  // is called only after pages has returned.
  auto pages = [](int n) {
    return [n](zv::spoolstream::SpoolStreamWriter& w) {
      // Zero settings: no page size of their own, which a replay needs first.
      const std::vector<uint8_t> settings(7420, 0);
      w.Settings(zv::spoolstream::RecJobSettings, settings);
      for (int i = 0; i < n; ++i) w.PageStart() && w.PageEnd();
    };
  };
  // One page more than the limit of 1000, the smallest count that must be refused.
  const std::string many = write("many", pages(1001));
  // One whole page, then a second that is started and given a brush but has no end. The messages
  // below therefore speak of page 2, and a preview still writes page 1.
  const std::string cut = write("cut", [](zv::spoolstream::SpoolStreamWriter& w) {
    w.PageStart() && w.PageEnd() && w.PageStart() && w.SolidBrush(0xFF);
  });
  // A few bytes of settings that name a printable area of 15,000 x 15,000
  // pixels (225 million): refused before a page bitmap is made.
  const std::string vast = write("vast", [](zv::spoolstream::SpoolStreamWriter& w) {
    std::vector<uint8_t> settings(7420, 0);
    // Writes 15000, hexadecimal 3A98, into each field with the lowest byte first: 98, 3A, 0, 0.
    // The product of 225,000,000 pixels is over the limit although neither side looks unusual by
    // itself.
    for (size_t at : {zv::spoolstream::jsr::kPrintableWidth, zv::spoolstream::jsr::kPrintableHeight})
      for (int i = 0; i < 4; ++i) settings[at + i] = uint8_t(15000 >> (8 * i));
    w.Settings(zv::spoolstream::RecJobSettings, settings);
    w.PageStart() && w.PageEnd();
  });
  const fs::path png = root_.parent_path() / "zvhost-preview-png";
  // The folder's listing is compared exactly at the end, so pages left by an earlier run have to
  // go first.
  fs::remove_all(png);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"dump-stream", many, "--png", png.string()}, "the stream has 1001 pages; a preview is made for at most 1000"},
      {{"replay", "ZV-P4500", many, "--preview", png.string()},
       "the stream has 1001 pages; a preview is made for at most 1000"},
      {{"dump-stream", cut}, "the stream ends inside page 2 (cut short?)"},
      {{"dump-stream", cut, "--png", png.string()}, "the stream ends inside page 2 (cut short?); 1 page(s) written"},
      {{"dump-stream", vast, "--png", png.string()},
       "page 1: its printable area of 15000 x 15000 pixels is larger than a preview is made for (at most 100 million "
       "pixels)"},
  };
  for (const Case& c : cases) {
    Result r = Host(c.args);
    EXPECT_EQ(2, r.code) << ::testing::PrintToString(c.args) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.says << ": " << r.out;
  }
  // The refused previews drew nothing: only the cut stream's whole page is there.
  std::vector<std::string> written;
  for (auto& e : fs::directory_iterator(png)) written.push_back(e.path().filename().string());
  // All preview cases write to the same folder, so one extra name would mean that a refused stream
  // was drawn in part.
  EXPECT_EQ(written, std::vector<std::string>{"page-1.png"});
  fs::remove_all(png);
}

// A file-size limit stands in for a full disk (the limit cuts a copy short as
// a full disk does): the install says so in words, never as an I/O error, and
// keeps the earlier install.
TEST_F(ZvHost, ACopyCutShortIsNamedInWords) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  struct rlimit old {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  // Only the soft limit is lowered. The hard one stays, so the process can raise the limit again
  // without special rights.
  struct rlimit small = old;
  small.rlim_cur = 16 << 10;  // below the sample model's size
  // An ignored signal and the size limit both pass to a spawned child, so in zvhost the write
  // returns an error it can report. With the default handling the signal would end it without a
  // word.
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the process
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  Result r = Host({"install", "--samples", samples_.string(), "--modules", ""});
  // The limit binds this process as well, with all later tests in it, so it is lifted directly
  // after the command and before any check.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(4, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the file would pass the largest file this process may write")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Input/output error")) << r.out;
  EXPECT_EQ(0, Host({"show", "ZV-P4500"}).code) << "the earlier install is kept";
}

// A port that cannot take the job: its file is a folder (the system answers
// "access denied", error 5), or the job would pass the largest file the
// process may write. Each is said in words, with exit 3, and leaves no part of
// the job in the port's file.
TEST_F(ZvHost, PortWriteFailuresAreNamedInWords) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  const fs::path data = root_ / "job.bin";
  { std::ofstream(data, std::ios::binary) << std::string(100000, 'x'); }
  const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  // A folder takes the place of the port's file. Opening a folder for writing fails even for root,
  // which a file without write permission would not ensure.
  fs::remove_all(port);
  fs::create_directories(port);
  Result r = Host({"print", "ZV-P4500", data.string()});
  EXPECT_EQ(3, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("could not be sent to the port: access denied")) << r.out;
  // The bare number must not appear: the message has to carry the system's error in words.
  EXPECT_EQ(std::string::npos, r.out.find("error 5")) << r.out;
  // The folder is cleared away so that the second failure can come only from the size limit.
  fs::remove_all(port);

  struct rlimit old {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  // 16,384 bytes, far below the job's 100,000, so no file that is to take the whole job can be
  // completed.
  small.rlim_cur = 16 << 10;
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  r = Host({"print", "ZV-P4500", data.string()});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(3, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(": the file is too large")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("error 223")) << r.out;
  EXPECT_FALSE(fs::exists(port) && fs::file_size(port) != 0) << "part of the job reached the port";
}

// A document whose drawing fails on its second page, printed for the job
// arranger: the print fails, and the store afterwards holds no job handed
// over and none of the job's files (the first page was already written).
TEST_F(ZvHost, ADocumentThatFailsOnItsSecondPageIsNotHandedToTheArranger) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string()}).code);
  // Named in the environment before the print, because the arranger started by that print inherits
  // it. The wait at the end searches this log for the word "exit".
  const fs::path log = root_ / "arranger.log";
  ::setenv("ZV_ARRANGE_TRACE", log.c_str(), 1);
  const fs::path script = root_ / "fails-on-page-2.txt";
  { std::ofstream(script) << "page\nrectangle 10 10 200 200\nendpage\npage\ntransform 0 0 0 0 0 0\nendpage\n"; }
  Result r = Host({"print", "ZV-P4500", "--document", script.string(), "--arranger"});
  EXPECT_EQ(3, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("line 5: transform failed")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("handed to the job arranger")) << r.out;
  r = Host({"dump-store", "ZV-P4500"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nJobs: 0\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nRecords: 0\n")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("page list")) << r.out;
  // The arranger that the job started is asked to close and gives the store back.
  zv::spl::JobStore store;
  ASSERT_TRUE(zv::spl::SplStorePaths(store, "ZV-P4500", 8, zv::spl::StoreUserName().c_str()));
  // No window means that no arranger is running, and then there is nothing to wait for.
  if (HWND w = zv::spl::FindStoreWindow(store); w && zv::RequestWindowClose(w)) {
    bool closed = false;
    // The close is only a request, so the log is polled: at most 1000 times with 10 ms between,
    // about ten seconds. Listing the folders earlier could catch files the arranger is still
    // clearing up.
    for (int i = 0; i < 1000 && !closed; ++i) {
      closed = zv::ReadWholeFile(log).value_or("").find("exit") != std::string::npos;
      if (!closed) usleep(10000);
    }
    EXPECT_TRUE(closed);
  }
  // Nothing of the job in the work folder the arranger would read, and no
  // job entry file beside the index.
  std::vector<std::string> left;
  // ZVMI.INI may stay, as it is there for the store and not for one job; any other file here would
  // belong to the failed document.
  for (auto& e : fs::directory_iterator(zv::MapPath(std::string_view(store.jobCombine))))
    if (e.path().filename() != "ZVMI.INI") left.push_back(e.path().string());
  for (auto& e : fs::directory_iterator(zv::MapPath(std::string_view(store.storeFolder))))
    if (e.path().filename().string().rfind("ZVMITagFile_", 0) == 0) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  ::unsetenv("ZV_ARRANGE_TRACE");
}

TEST_F(ZvHost, UnderUmaskZeroNothingTheInstallMakesIsWritableByOthers) {
  // The child inherits the mask. With zero nothing is filtered out, so the modes seen below are
  // the ones that zvhost itself asked for; a usual mask of 022 would hide a file created with
  // 0666.
  mode_t old = umask(0);
  Result r = Host({"install", "--samples", samples_.string(), "--modules", std::getenv("ZVHOST_TEST_MODULES")});
  // Kept beside the root because the test writes it under the same mask, so it is writable by
  // others itself and would be reported.
  fs::path data = root_.parent_path() / "zvhost-umask-job.bin";
  { std::ofstream(data) << "a job"; }
  Result p = Host({"print", "ZV-P4500", data.string()});
  // Restored before the assertions: a failing ASSERT leaves the test at once and would hand the
  // zero mask to the tests after it.
  umask(old);
  ASSERT_EQ(0, r.code) << r.out;
  ASSERT_EQ(0, p.code) << p.out;
  std::vector<std::string> open;
  struct stat st;
  // The recursive walk starts with the root's contents and does not yield the root itself, so it
  // is checked here. 0002 is the write bit for others. Links are left out below, since their own
  // mode says nothing about access.
  if (lstat(root_.c_str(), &st) == 0 && (st.st_mode & 0002)) open.push_back(".");
  for (auto& e : fs::recursive_directory_iterator(root_))
    if (e.path().filename() != "events.txt" &&  // written by the test's own stand-in module
        lstat(e.path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 0002))
      open.push_back(e.path().lexically_relative(root_).string());
  EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open);
}

// Installs killed at any moment leave the earlier install as it was (or a
// complete new one), and the next install finishes and clears what they left.
TEST_F(ZvHost, AKilledInstallLeavesTheEarlierOneAndTheNextInstallCompletes) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  fs::path folder = zv::spool::DriverFolder(u"ZAVRO ZV-P4500 VKX");
  // An install counts as whole when the driver INI is there and the cabinet can be listed with all
  // 7 configuration files, the ones the demo test names.
  auto sound = [&] {
    std::vector<zv::cab::Entry> entries;
    return fs::is_regular_file(folder / "ZVP4500.INI") && zv::cab::List(folder / "ZVP4500.CAB", &entries) &&
           entries.size() == 7;
  };
  ASSERT_TRUE(sound());
  // The fixed seed gives the same delays in each run, though where in the install a kill lands
  // still depends on the machine's speed.
  std::mt19937 rng(15);
  for (int i = 0; i < 12; ++i) {
    pid_t pid = StartHost({"install", "--samples", samples_.string(), "--modules", ""});
    // Up to 39,999 microseconds, so a kill may come before the child has done anything, in the
    // middle of its work, or after its end.
    usleep(useconds_t(rng() % 40000));
    kill(pid, SIGKILL);
    // Reaps the child, so the check and the next install do not overlap with one that is still
    // dying.
    Wait(pid);
    // Checked directly after the kill, with no command in between that could repair things: the
    // exchange of old and new has to hold at each moment by itself.
    EXPECT_TRUE(sound()) << "after kill " << i;
  }
  Result r = Host({"install", "--samples", samples_.string(), "--modules", ""});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_TRUE(sound());
  // Names with ".zvhost-" are the working copies that a killed install can leave beside the
  // driver's folder; the install that finishes has to clear them.
  for (auto& e : fs::directory_iterator(folder.parent_path()))
    EXPECT_EQ(std::string::npos, e.path().filename().string().find(".zvhost-")) << e.path();
  // The manifest lists each path once.
  std::string manifest = *zv::ReadWholeFile(root_ / "zvhost-installed.txt");
  std::set<std::string> lines;
  size_t n = 0;
  // n counts the lines while the set merges equal ones, so the two agree only if no path occurs
  // twice. The loop expects each line, the last one too, to end in a line feed.
  for (size_t pos = 0; pos < manifest.size(); ++n) {
    size_t nl = manifest.find('\n', pos);
    lines.insert(manifest.substr(pos, nl - pos));
    pos = nl + 1;
  }
  EXPECT_EQ(lines.size(), n) << manifest;
  EXPECT_TRUE(lines.count("spool")) << manifest;
}

TEST_F(ZvHost, TwoInstallsAtOnceBothSucceedAndLeaveOneSoundInstall) {
  for (int round = 0; round < 3; ++round) {
    // In the first round there is no root yet, so both processes create everything at once; in the
    // later rounds they compete to replace an install that exists.
    pid_t a = StartHost({"install", "--samples", samples_.string(), "--modules", ""});
    pid_t b = StartHost({"install", "--samples", samples_.string(), "--modules", ""});
    // Both have to succeed: an install that finds another one at work must wait its turn and not
    // give up.
    EXPECT_EQ(0, Wait(a));
    EXPECT_EQ(0, Wait(b));
  }
  fs::path folder = zv::spool::DriverFolder(u"ZAVRO ZV-P4500 VKX");
  std::vector<zv::cab::Entry> entries;
  EXPECT_TRUE(zv::cab::List(folder / "ZVP4500.CAB", &entries));
  EXPECT_EQ(7u, entries.size());
  Result r = Host({"show", "ZV-P4500"});
  EXPECT_EQ(0, r.code) << r.out;
}

// Prints killed at any moment leave no job spooling or printing for ever, and
// the port file holds whole jobs only.
TEST_F(ZvHost, KilledPrintsLeaveNoStuckJobsAndNoPartOfAJobInThePortFile) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  fs::path data = root_.parent_path() / "zvhost-kill-job.bin";
  // 4 MiB, that is 4,194,304 equal bytes, so the port file's length alone tells how many whole
  // jobs reached it.
  std::string job(4 << 20, 'J');
  { std::ofstream(data, std::ios::binary) << job; }
  std::mt19937 rng(7);
  for (int i = 0; i < 10; ++i) {
    pid_t pid = StartHost({"print", "ZV-P4500", data.string()});
    usleep(useconds_t(rng() % 30000));
    kill(pid, SIGKILL);
    Wait(pid);
  }
  // The marker is printed after the last kill. It shows that the printer still works, and its
  // three bytes mark where the earlier jobs end.
  fs::path marker = root_.parent_path() / "zvhost-kill-marker.bin";
  { std::ofstream(marker, std::ios::binary) << "END"; }
  Result r = Host({"print", "ZV-P4500", marker.string()});
  ASSERT_EQ(0, r.code) << r.out;
  std::string port = *zv::ReadWholeFile(zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")));
  ASSERT_GE(port.size(), 3u);
  EXPECT_EQ("END", port.substr(port.size() - 3));
  // With two jobs that got through before their kill, 8,388,608 bytes stand before the marker and
  // the remainder is 0; a single byte of a broken job would leave a remainder.
  EXPECT_EQ(0u, (port.size() - 3) % job.size()) << "a part of a job reached the port: " << port.size();
  EXPECT_EQ(std::string::npos, port.substr(0, port.size() - 3).find_first_not_of('J'));
  // Jobs left: none spooling or printing.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZV-P4500"), &h, &d));
  // Ten prints and the marker make at most eleven jobs on this fresh printer, so the ids 1 to 19
  // cover them with room to spare.
  for (DWORD id = 1; id < 20; ++id) {
    DWORD need = 0;
    // For a job that exists, a call without a buffer fails with ERROR_INSUFFICIENT_BUFFER and
    // gives the size. Any other error means there is no such job, and the id is skipped.
    if (GetJobW(h, id, 1, nullptr, 0, &need) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) continue;
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetJobW(h, id, 1, buf.data(), need, &need));
    DWORD status = reinterpret_cast<JOB_INFO_1W*>(buf.data())->Status;
    EXPECT_EQ(0u, status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) << "job " << id;
  }
  ClosePrinter(h);
  // What is left is listed, each job cut short while sent, and cancelled
  // whole: no job and no job data stays.
  r = Host({"jobs", "ZV-P4500"});
  ASSERT_EQ(0, r.code) << r.out;
  // Goes through the output line by line. If every print finished or was killed before it made a
  // job the output is empty, the body does not run, and that is accepted.
  for (size_t at = 0; at < r.out.size();) {
    size_t nl = r.out.find('\n', at);
    std::string line = r.out.substr(at, nl - at);
    at = nl == std::string::npos ? r.out.size() : nl + 1;
    EXPECT_EQ(0u, line.find("ZV-P4500-")) << line;
    EXPECT_NE(std::string::npos, line.find("  stopped by an error  (zvhost-kill-job.bin)")) << line;
  }
  r = Host({"cancel", "ZV-P4500", "--all"});
  ASSERT_EQ(0, r.code) << r.out;
  r = Host({"jobs", "ZV-P4500"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("", r.out);
  std::vector<std::string> left;
  // Only the last-id file may remain in a jobs folder. Everything else there would be the record
  // or the data of a job that cancel should have taken away.
  for (auto& e : fs::recursive_directory_iterator(root_ / "spool" / "printers"))
    if (e.path().parent_path().filename() == "jobs" && e.path().filename() != "last-id")
      left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

// Listing and cancelling jobs as lpstat -o and cancel do.
TEST_F(ZvHost, JobsListsAndCancelRemovesJobs) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  // Two jobs held (paused), so that they stay.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZV-P4500"), &h, &d));
  std::vector<DWORD> ids;
  for (const char16_t* doc : {u"first.bin", u"second.bin"}) {
    DOC_INFO_1W di{const_cast<LPWSTR>(doc), nullptr, nullptr};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    ASSERT_NE(0u, id);
    DWORD w = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("12345"), 5, &w));
    // Paused before the document is ended: once EndDocPrinter has returned, the job could be sent
    // and gone before the listing sees it.
    ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_PAUSE));
    ASSERT_TRUE(EndDocPrinter(h));
    ids.push_back(id);
  }
  ClosePrinter(h);
  Result r = Host({"jobs", "ZV-P4500"});
  ASSERT_EQ(0, r.code) << r.out;
  // The id is the printer's name, a hyphen and the job number. The second one is looked for after
  // a line end and the first at position 0, so the older job has to come first.
  const std::string first = "ZV-P4500-" + std::to_string(ids[0]), second = "ZV-P4500-" + std::to_string(ids[1]);
  EXPECT_EQ(0u, r.out.find(first)) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\n" + second)) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("5  ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("  held  (second.bin)\n")) << r.out;
  // Exit 1 is for a request that makes no sense, 3 for a sensible one whose target is missing. 0
  // and 99999999999, which is beyond the 4,294,967,295 a DWORD can hold, are no job numbers at
  // all, while 999 could be one.
  struct Bad {
    std::vector<std::string> args;
    int code;
    const char* says;
  } bad[] = {
      {{"cancel", "ZV-P4500"}, 1, "'cancel' takes 2 argument(s)"},
      {{"cancel", "ZV-P4500", "x7"}, 1, "'x7' is no job of 'ZV-P4500'"},
      {{"cancel", "ZV-P4500", "0"}, 1, "'0' is no job of 'ZV-P4500'"},
      {{"cancel", "ZV-P4500", "99999999999"}, 1, "is no job of"},
      {{"cancel", "ZV-P4500", "999"}, 3, "'ZV-P4500' has no job 999"},
      {{"cancel", "Nowhere", "1"}, 3, "printer 'Nowhere': no such printer"},
      {{"jobs", "Nowhere"}, 3, "printer 'Nowhere': no such printer"},
      {{"jobs"}, 1, "'jobs' takes 1 argument(s)"},
  };
  for (const Bad& b : bad) {
    Result e = Host(b.args);
    EXPECT_EQ(b.code, e.code) << e.out;
    EXPECT_NE(std::string::npos, e.out.find(b.says)) << b.says << ": " << e.out;
  }
  // By the id jobs shows, then by number.
  r = Host({"cancel", "ZV-P4500", first});
  EXPECT_EQ(0, r.code) << r.out;
  r = Host({"jobs", "ZV-P4500"});
  EXPECT_EQ(0u, r.out.find(second)) << r.out;
  // The blank after the id keeps a longer one from matching: ZV-P4500-1 is also the start of
  // ZV-P4500-12.
  EXPECT_EQ(std::string::npos, r.out.find(first + " ")) << r.out;
  r = Host({"cancel", "ZV-P4500", std::to_string(ids[1])});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("", Host({"jobs", "ZV-P4500"}).out);
}

}  // namespace
