// Starting other programs. A program is started with posix_spawn and an
// argument vector, never through a shell: CreateProcess splits its command
// line into arguments by the Windows rules, and zv::SpawnProcess takes the
// vector directly. Every child is reaped when it ends (no zombies), whether or
// not its handles are still open; its process handle can be waited for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/types.h"
#include "platform/sync/sync.h"

// Creation flags. CREATE_SUSPENDED is refused (ERROR_NOT_SUPPORTED); the rest
// concern consoles and windows and are accepted without effect, except
// CREATE_UNICODE_ENVIRONMENT, which says the environment block is UTF-16.
constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DEBUG_ONLY_THIS_PROCESS = 0x00000002;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESIZE = 0x00000002;
constexpr DWORD STARTF_USEPOSITION = 0x00000004;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
static_assert(sizeof(STARTUPINFOW) == (sizeof(void*) == 8 ? 104 : 68));
static_assert(sizeof(STARTUPINFOA) == sizeof(STARTUPINFOW));
using LPSTARTUPINFOA = STARTUPINFOA*;
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// The program is lpApplicationName when given, else the first argument of the
// command line. Windows-form paths are mapped under the root (zv::MapPath); a
// program named "X.exe" that does not exist is looked for as "X"; a bare name
// is looked for on PATH. The environment block ("A=1\0B=2\0\0", UTF-16 with
// CREATE_UNICODE_ENVIRONMENT) replaces the caller's environment when given;
// the current folder is a Windows-form or host path. The child gets only the
// standard input, output and error of the caller (STARTF_USESTDHANDLES is not
// supported and refused with ERROR_NOT_SUPPORTED).
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

// STILL_ACTIVE while running; the exit status, or the code given to
// TerminateProcess; a child ended by a signal it did not handle gives 128 +
// the signal number.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Kills the child (SIGKILL); its exit code becomes uExitCode. FALSE with
// ERROR_ACCESS_DENIED when it has already ended.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// Waits until the child started by CreateProcess / zv::SpawnProcess signals
// that its main loop runs (zv::SignalInputIdle), or has ended: 0. WAIT_TIMEOUT
// when neither happens within dwMilliseconds (INFINITE: no limit);
// WAIT_FAILED for a bad handle. Once signalled, later waits return 0 at once.
DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);
DWORD GetProcessId(HANDLE hProcess);

namespace zv {

// Every started child gets the write end of its input-idle pipe as this
// descriptor, named by this environment variable.
constexpr int kInputIdleFd = 3;
inline constexpr char kInputIdleVariable[] = "ZV_INPUT_IDLE_FD";

// Called by a program when its main loop first waits for input: ends the
// WaitForInputIdle of the process that started it. Nothing when the program
// was not started through this platform, and nothing the second time.
void SignalInputIdle();

// Starts program with argv (argv[0] included; when argv is empty the program
// path is used), the environment env ("NAME=value" entries; null: the
// caller's) in the folder cwd (null or empty: the caller's). All text UTF-8;
// paths are host paths. Fills pi as CreateProcess does; FALSE with the last
// error set (ERROR_FILE_NOT_FOUND when the program does not exist).
BOOL SpawnProcess(const std::filesystem::path& program, const std::vector<std::string>& argv,
                  const std::vector<std::string>* env, const std::filesystem::path* cwd, PROCESS_INFORMATION* pi);

// Splits a command line into arguments by the rules of the Windows C run
// time: the first argument ends at the first blank unless it is quoted (and
// then contains no escapes); the others honour double quotes, "" inside
// quotes, and backslashes before a double quote (2n -> n and a quote that
// opens or closes, 2n+1 -> n and a literal quote).
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// The inverse of SplitCommandLine. QuoteCommandLineArgument gives an argument
// after the first as it must stand in a command line: unchanged when it is
// not empty and holds no blank, tab or double quote, else between double
// quotes with every double quote and every backslash run before a quote (or
// before the closing quote) escaped. QuoteProgramName gives the first
// argument by its own rule (between quotes, no escapes): false, with out
// untouched, for a name that holds a double quote or is empty, which no
// command line can carry. BuildCommandLine joins a program and arguments with
// blanks; false when the program cannot be quoted. Splitting the result gives
// the program and the arguments back unchanged.
std::u16string QuoteCommandLineArgument(std::u16string_view argument);
bool QuoteProgramName(std::u16string_view program, std::u16string& out);
bool BuildCommandLine(std::u16string_view program, const std::vector<std::u16string>& arguments,
                      std::u16string& out);

}  // namespace zv
