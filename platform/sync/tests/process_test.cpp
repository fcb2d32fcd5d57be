// Starting programs: arguments reach the child unchanged, exit codes, waits
// with time-outs, termination, environment and folder, and reaping.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/sync/process.h"
#include "platform/sync/tests/child.h"

namespace {

// Checks how command lines are quoted, built and split, and how child processes are started,
// waited for, ended and reaped. Most process cases build a command line for the helper program,
// start it through CreateProcessW or CreateProcessA, wait on the process handle and then compare
// the exit code or the file the helper wrote. That file is complete only once the wait has
// succeeded, so it is read afterwards. Output files and program links live in folders under
// zv::Root() and survive between runs, which is why some cases remove old ones first.
std::filesystem::path Dir() {
  auto d = zv::Root() / "process-test";
  std::filesystem::create_directories(d);
  return d;
}

// Binary mode and the stream buffer keep NUL bytes, which the helper uses to end each argument. A
// file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::u16string Quote(const std::u16string& a) { return zv::QuoteCommandLineArgument(a); }

// The start of a command line that runs the helper.
std::u16string Child() {
  std::u16string c = Quote(zv::ToU16(ZV_SYNC_CHILD));
  // Under the emulator the helper's path becomes the first argument of the emulator. Each path is
  // quoted on its own, so blanks in either one do not split it.
  return synctest::Emulated() ? Quote(zv::ToU16(ZV_SYNC_CHILD_EMULATOR)) + u" " + c : c;
}

// Starts the helper with a command line; returns its process information.
PROCESS_INFORMATION Start(std::u16string cmd) {
  PROCESS_INFORMATION pi{};
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  // The call takes a writable buffer, hence the copy in cmd. A fatal gtest assertion cannot be
  // used in a function that returns a value, so after a failure pi comes back zeroed and callers
  // test hProcess themselves.
  EXPECT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << zv::ToUtf8(cmd) << " error " << GetLastError();
  return pi;
}

// Asks without blocking until waitpid fails with ECHILD, meaning that no such child is left. A
// child that still runs gives 0 and the loop goes on, for 400 looks 5 ms apart, about two seconds.
bool Reaped(DWORD pid) {
  for (int i = 0; i < 400; ++i) {
    int status;
    if (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) < 0 && errno == ECHILD) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(Process, SplitCommandLineByWindowsRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  };
  // Each backslash of the command line is written twice in these literals. The case p a\\\\\\\"b
  // is thus the line p a\\\"b: of the three backslashes the first two give one, and the third
  // makes the quote a plain character.
  const Case cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"  prog\t a  ", {u"prog", u"a"}},
      {u"\"C:\\Program Files\\x.exe\" /f", {u"C:\\Program Files\\x.exe", u"/f"}},
      {u"C:\\dir\\\"x y\" z", {u"C:\\dir\\x y", u"z"}},  // first: quotes only, no escapes
      {u"p \"a b\" c", {u"p", u"a b", u"c"}},
      {u"p a\\\\b", {u"p", u"a\\\\b"}},          // backslashes without a quote stay
      {u"p a\\\"b", {u"p", u"a\"b"}},            // \" -> "
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},    // \\" -> \ and a quote that opens
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},      // \\\" -> \"
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},        // "" inside quotes
      {u"p \"\"", {u"p", u""}},                  // an empty argument
      {u"p \"unterminated arg", {u"p", u"unterminated arg"}},
      {u"p \"drv,prn,user\"", {u"p", u"drv,prn,user"}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zv::ToUtf8(c.line));
    EXPECT_EQ(zv::SplitCommandLine(c.line), c.args);
  }
}

TEST(Process, BuiltCommandLinesSplitBackToTheirArguments) {
  // These are the shapes that break simple quoting: blanks, embedded quotes, empty text, and
  // backslashes before a quote or at the end, where they would swallow the closing quote unless
  // doubled.
  const std::vector<std::u16string> args = {
      u"plain", u"with space", u"tab\there", u"quote\"inside", u"\"both\" ends", u"trailing\\",
      u"two trailing\\\\", u"back\\\"quote", u"back\\\\\"two", u"a\\b c", u"", u"\"", u"\\",
      u"\u00FCml\u00E4ut \u65E5\u672C", u"\"\"", u"line\nbreak", u"; rm -rf / $(x) `y` | z &"};
  // The second program ends in a backslash. The first word of a line knows no escapes, so that
  // backslash must not be doubled as it would be in an argument.
  const std::u16string programs[] = {u"C:\\Program Files\\ZAVRO\\util.exe", u"C:\\dir with blank\\",
                                     u"C:\\plain\\util.exe", u"/opt/a\tb/prog"};
  for (const auto& program : programs) {
    SCOPED_TRACE(zv::ToUtf8(program));
    std::u16string line;
    ASSERT_TRUE(zv::BuildCommandLine(program, args, line));
    std::vector<std::u16string> back = zv::SplitCommandLine(line);
    // Fatal on purpose: back[0] and back.begin() + 1 below would be out of range for an empty
    // result.
    ASSERT_EQ(back.size(), args.size() + 1);
    EXPECT_EQ(back[0], program);
    EXPECT_EQ(std::vector<std::u16string>(back.begin() + 1, back.end()), args);
  }
  // Each argument alone as well: no neighbour hides a fault.
  for (const auto& a : args) {
    std::vector<std::u16string> back = zv::SplitCommandLine(u"p " + zv::QuoteCommandLineArgument(a));
    ASSERT_EQ(back.size(), 2u) << zv::ToUtf8(a);
    EXPECT_EQ(back[1], a);
  }
  // Plain arguments stay as they are; a program is always quoted.
  EXPECT_EQ(zv::QuoteCommandLineArgument(u"/P"), u"/P");
  EXPECT_EQ(zv::QuoteCommandLineArgument(u"a\\b"), u"a\\b");
  EXPECT_EQ(zv::QuoteCommandLineArgument(u"a\\ b\\"), u"\"a\\ b\\\\\"");
  // The start text shows that a refused build leaves the output string as it was.
  std::u16string line = u"untouched";
  EXPECT_FALSE(zv::BuildCommandLine(u"C:\\a\"b.exe", {u"x"}, line)) << "a program with a quote cannot be carried";
  EXPECT_FALSE(zv::BuildCommandLine(u"", {u"x"}, line));
  EXPECT_EQ(line, u"untouched");
  ASSERT_TRUE(zv::BuildCommandLine(u"C:\\x y\\p.exe", {u"/P", u"P 1"}, line));
  EXPECT_EQ(line, u"\"C:\\x y\\p.exe\" /P \"P 1\"");
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  auto out = Dir() / "args.bin";
  std::vector<std::u16string> args = {u"plain", u"with space", u"quote\"inside", u"\"both\" ends",
                                      u"trailing\\", u"back\\\\slash \\\" mix", u"", u"tab\there",
                                      u"\u00FCml\u00E4ut", u"; rm -rf / $(x) `y` | z &"};
  std::u16string cmd = Child() + u" args " + Quote(zv::ToU16(out.string()));
  for (const auto& a : args) cmd += u" " + Quote(a);
  PROCESS_INFORMATION pi = Start(cmd);
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_NE(pi.hThread, nullptr);
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 10000), 0u);
  // The output file may be read only after this wait, when the helper has closed it.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0) << "the main thread ended with it";
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  std::string expected;
  // The NUL is added as a one-character string because a "\0" literal would count as empty text.
  // The empty argument therefore still contributes one byte.
  for (const auto& a : args) expected += zv::ToUtf8(a) + std::string(1, '\0');
  EXPECT_EQ(ReadFile(out), expected);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(Reaped(pi.dwProcessId));
}

TEST(Process, ExitCodesAndNarrowForm) {
  // 255 is the largest code that fits the eight bits a POSIX exit status carries.
  for (int want : {0, 3, 255}) {
    std::string cmd = zv::ToUtf8(Child()) + " exit " + std::to_string(want);
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                               &pi));
    // Closing the handles at once (as launchers do) still reaps the child.
    CloseHandle(pi.hThread);
    // This round closes the process handle without waiting, so it can check the reaping but not
    // the exit code; the other two rounds check the code.
    if (want == 3) {
      CloseHandle(pi.hProcess);
      EXPECT_TRUE(Reaped(pi.dwProcessId));
      continue;
    }
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1234;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(want));
    CloseHandle(pi.hProcess);
  }
}

TEST(Process, WaitTimesOutThenTerminate) {
  // The child would sleep for a minute, far longer than the waits here, so it is still running
  // until TerminateProcess ends it.
  PROCESS_INFORMATION pi = Start(Child() + u" sleep 60000");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 77));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  // The code given to TerminateProcess must be reported as the exit code, not a number derived
  // from a signal.
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 77u);
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1)) << "already ended";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(Reaped(pi.dwProcessId));
}

TEST(Process, WindowsPathsEnvironmentAndFolder) {
  // A program installed under the root as "C:\Tools\zvchild" is found from
  // its Windows name with ".exe".
  auto tools = zv::Root() / "c" / "Tools";
  std::filesystem::create_directories(tools);
  // create_symlink fails if the name exists, so a link from an earlier run goes first. The link
  // has no extension, while the command line asks for zvchild.exe.
  std::filesystem::remove(tools / "zvchild");
  std::filesystem::create_symlink(synctest::Program(), tools / "zvchild");
  auto out = Dir() / "env.txt";
  std::u16string cmd = u"C:\\Tools\\zvchild.exe ";
  // In the emulated build the link leads to the emulator, which needs the helper's path as its
  // first argument.
  if (synctest::Emulated()) cmd += Quote(zv::ToU16(ZV_SYNC_CHILD)) + u" ";
  cmd += u"env " + Quote(zv::ToU16(out.string())) + u" ZV_PROBE";
  // Each entry of the block ends with a NUL and one more NUL ends the block. They are appended one
  // by one because a literal with a NUL inside would be cut there.
  std::u16string envBlock = u"ZV_PROBE=v\u00E4lue with space";
  envBlock += u'\0';
  envBlock += u"OTHER=1";
  envBlock += u'\0';
  envBlock += u'\0';
  PROCESS_INFORMATION pi{};
  STARTUPINFOW si{};
  si.cb = sizeof si;
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                             envBlock.data(), nullptr, &si, &pi))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The a with two dots, U+00E4 in the block, must arrive as the UTF-8 bytes C3 A4.
  EXPECT_EQ(ReadFile(out), "v\xC3\xA4lue with space");

  // The folder given is the child's current folder; zv::SpawnProcess takes argv directly.
  auto cwdOut = Dir() / "cwd.txt";
  std::filesystem::path folder = tools;
  std::vector<std::string> argv = synctest::Argv({"cwd", cwdOut.string()});
  ASSERT_TRUE(zv::SpawnProcess(synctest::Program(), argv, nullptr, &folder, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // getcwd returns a path with symbolic links resolved, so the expected folder is resolved in the
  // same way before comparing.
  EXPECT_EQ(std::filesystem::path(ReadFile(cwdOut)), std::filesystem::canonical(folder));

  // Failures.
  std::u16string missing = u"C:\\Tools\\nothing.exe";
  SetLastError(0);
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A command that could run as it stands, so each refusal below is due to the one flag or folder
  // that is wrong.
  std::u16string ok = Child() + u" exit 0";
  EXPECT_FALSE(CreateProcessW(nullptr, ok.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                              &pi));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(CreateProcessW(nullptr, ok.data(), nullptr, nullptr, FALSE, 0, nullptr, u"C:\\No\\Such\\Folder", &si,
                              &pi));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // Uses the file written by the environment check above: it exists but has no execute permission,
  // which must give a different error from a missing program.
  EXPECT_FALSE(zv::SpawnProcess(Dir() / "env.txt", {}, nullptr, nullptr, &pi)) << "not executable";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(WaitForInputIdle(nullptr, 0), WAIT_FAILED);
}

TEST(Process, UnquotedProgramPathWithBlanks) {
  // "C:\Program Files\ZV Tools\zvchild.exe" written without quotes, as some
  // launchers build their command lines.
  auto folder = zv::Root() / "c" / "Program Files" / "ZV Tools";
  std::filesystem::create_directories(folder);
  std::filesystem::remove(folder / "zvchild");
  std::filesystem::create_symlink(synctest::Program(), folder / "zvchild");
  auto out = Dir() / "unquoted.bin";
  // Without quotes the program could end at any blank: C:\Program, then C:\Program Files\ZV, then
  // the full path to zvchild.exe. Only the last of these may exist for this first start to
  // succeed.
  std::u16string cmd = u"C:\\Program Files\\ZV Tools\\zvchild.exe ";
  if (synctest::Emulated()) cmd += Quote(zv::ToU16(ZV_SYNC_CHILD)) + u" ";
  cmd += u"args " + Quote(zv::ToU16(out.string())) + u" /P \"Printer 1\" /V\n";
  PROCESS_INFORMATION pi{};
  STARTUPINFOW si{};
  si.cb = sizeof si;
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The length is given because the text contains NULs: 3 bytes for /P, 10 for Printer 1 and 4 for
  // /V, 17 in all. The newline does not separate arguments, so it stays part of the last one.
  EXPECT_EQ(ReadFile(out), std::string("/P\0Printer 1\0/V\n\0", 17));

  // A program placed at a shorter reading makes the line ambiguous: refused,
  // neither program runs.
  auto planted = zv::Root() / "c" / "Program Files" / "ZV";
  std::filesystem::remove(planted);
  std::filesystem::create_symlink(synctest::Program(), planted);
  // With the old output gone, a file found after the refused call would mean that a program had
  // run.
  std::filesystem::remove(out);
  SetLastError(0);
  EXPECT_FALSE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(std::filesystem::exists(out));
  // A link left in place would make the first start of this case ambiguous in the next run.
  std::filesystem::remove(planted);

  // Here no reading of the line leads to a program, so the answer is a missing file and not an
  // ambiguous name.
  std::u16string none = u"C:\\Program Files\\Nothing Here\\x.exe /a";
  EXPECT_FALSE(CreateProcessW(nullptr, none.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
