// Child processes over posix_spawn, reaped by a watcher thread each.
#include "platform/sync/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/sync/waitable.h"

extern char** environ;

namespace zv::sync {
namespace {

class Process : public zv::KernelObject, public Completion {
 public:
  Process() : KernelObject(zv::HandleKind::Process) {}
  ~Process() override {
    if (idleFd_ >= 0) ::close(idleFd_);
  }
  pid_t pid_ = 0;
  int idleFd_ = -1;     // read end of the child's input-idle pipe
  bool idle_ = false;   // the child has signalled (or its pipe closed)
  std::mutex idleLock_;
  bool terminated_ = false;
  DWORD terminateCode_ = 0;
};

DWORD ErrnoToWin32(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    case E2BIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Waits for the child to end without reaping it, records how it ended, then
// reaps it. Until the record is made the pid cannot be reused, so
// TerminateProcess (which checks the record under the same lock) never
// signals a stranger.
void Watch(std::shared_ptr<Process> p, std::shared_ptr<Thread> t) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(p->pid_), &info, WEXITED | WNOWAIT);
  } while (r != 0 && errno == EINTR);
  DWORD code = 1;
  if (r == 0) {
    if (info.si_code == CLD_EXITED)
      code = static_cast<DWORD>(info.si_status) & 0xFF;
    else
      code = 128 + static_cast<DWORD>(info.si_status);
  }
  {
    std::lock_guard<std::mutex> lk(Hub().lock);
    if (p->terminated_) code = p->terminateCode_;
    p->exitCode_ = code;
    p->done_ = true;
    t->exitCode_ = code;
    t->done_ = true;
  }
  Hub().changed.notify_all();
  int status;
  while (::waitpid(p->pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool IsExecutableFile(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The host program for a name: mapped under the root, "X.exe" also as "X",
// bare names on PATH. Empty with the last error set when not found.
std::filesystem::path ResolveProgram(const std::u16string& name) {
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  bool bare = name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos &&
              !(name.size() >= 2 && name[1] == u':');
  std::vector<std::filesystem::path> candidates;
  auto add = [&](const std::filesystem::path& p) {
    candidates.push_back(p);
    std::string s = p.filename().string();
    if (s.size() > 4 && zv::EqualsNoCase(std::string_view(s).substr(s.size() - 4), ".exe"))
      candidates.push_back(p.parent_path() / s.substr(0, s.size() - 4));
  };
  if (bare) {
    std::string file = zv::ToUtf8(name);
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
      size_t end = dirs.find(':', start);
      std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
      add(std::filesystem::path(dir.empty() ? "." : dir) / file);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else {
    std::filesystem::path mapped = zv::MapPath(std::u16string_view(name));
    if (mapped.empty()) return {};  // last error set by MapPath
    add(mapped);
  }
  for (const auto& c : candidates)
    if (IsExecutableFile(c)) return c;
  for (const auto& c : candidates) {
    if (std::filesystem::exists(c)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return {};
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return {};
}

// A command line whose program is not quoted and may contain blanks
// ("C:\Program Files\X\x.exe /P ..."): each text up to a blank (before any
// double quote) is a possible program, as Windows reads it. Of these, exactly
// one must name a program; when several do, the start is refused
// (ERROR_INVALID_NAME) rather than run whichever comes first, so that a file
// placed at a shorter reading ("C:\Program") cannot take the start over.
// False when the line needs no such reading (its first argument is quoted or
// has no blank after it); otherwise true, with program empty and the last
// error set on failure.
bool UnquotedProgramWithBlanks(std::u16string_view line, std::filesystem::path& program,
                               std::vector<std::u16string>& args) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  line.remove_prefix(start);
  if (line.empty() || line[0] == u'"') return false;
  size_t quote = line.find(u'"');
  size_t limit = quote == std::u16string_view::npos ? line.size() : quote;
  std::vector<size_t> ends;
  for (size_t i = 1; i < limit; ++i)
    if (blank(line[i]) && !blank(line[i - 1])) ends.push_back(i);
  if (quote == std::u16string_view::npos) ends.push_back(line.size());
  if (ends.size() < 2) return false;  // one reading only: the ordinary split
  DWORD savedError = GetLastError();
  std::vector<std::pair<size_t, std::filesystem::path>> found;
  for (size_t end : ends) {
    std::filesystem::path p = ResolveProgram(std::u16string(line.substr(0, end)));
    if (!p.empty()) found.emplace_back(end, p);
  }
  if (found.size() != 1) {
    program.clear();
    SetLastError(found.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
    return true;
  }
  SetLastError(savedError);
  program = found[0].second;
  args.clear();
  args.emplace_back(line.substr(0, found[0].first));
  std::vector<std::u16string> rest = zv::SplitCommandLine(u"p " + std::u16string(line.substr(found[0].first)));
  args.insert(args.end(), rest.begin() + 1, rest.end());
  return true;
}

// "A=1\0B=2\0\0" -> entries.
template <class C>
std::vector<std::string> EnvironmentBlock(const C* block) {
  std::vector<std::string> out;
  const C* p = block;
  while (*p) {
    std::basic_string<C> entry(p);
    p += entry.size() + 1;
    if constexpr (sizeof(C) == 1)
      out.push_back(zv::ToUtf8(zv::MbToU16(entry)));
    else
      out.push_back(zv::ToUtf8(entry));
  }
  return out;
}

BOOL CreateProcessCommon(const std::u16string* app, const std::u16string* cmdLine, DWORD flags,
                         const std::vector<std::string>* env, const std::u16string* cwd, DWORD startFlags,
                         PROCESS_INFORMATION* pi) {
  if (!pi || (!app && !cmdLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((flags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) || (startFlags & STARTF_USESTDHANDLES)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::u16string> args;
  std::filesystem::path program;
  if (!app && cmdLine && UnquotedProgramWithBlanks(*cmdLine, program, args)) {
    if (program.empty()) return FALSE;  // last error set
  } else {
    if (cmdLine) args = zv::SplitCommandLine(*cmdLine);
    std::u16string programName = app ? *app : (args.empty() ? std::u16string() : args[0]);
    if (args.empty()) args.push_back(programName);
    program = ResolveProgram(programName);
    if (program.empty()) return FALSE;
  }
  std::vector<std::string> argv;
  for (const auto& a : args) argv.push_back(zv::ToUtf8(a));
  std::filesystem::path dir;
  if (cwd && !cwd->empty()) {
    dir = zv::MapPath(std::u16string_view(*cwd));
    if (dir.empty() || !std::filesystem::is_directory(dir)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  return zv::SpawnProcess(program, argv, env, dir.empty() ? nullptr : &dir, pi);
}

}  // namespace
}  // namespace zv::sync

using namespace zv::sync;

namespace zv {

std::vector<std::u16string> SplitCommandLine(std::u16string_view s) {
  std::vector<std::u16string> out;
  size_t i = 0;
  const size_t n = s.size();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  // The program name: quoted or up to a blank, no escapes.
  while (i < n && blank(s[i])) ++i;
  if (i >= n) return out;
  {
    std::u16string a;
    bool quoted = false;
    for (; i < n; ++i) {
      char16_t c = s[i];
      if (c == u'"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && blank(c)) break;
      a += c;
    }
    out.push_back(std::move(a));
  }
  for (;;) {
    while (i < n && blank(s[i])) ++i;
    if (i >= n) break;
    std::u16string a;
    bool quoted = false;
    while (i < n) {
      char16_t c = s[i];
      if (c == u'\\') {
        size_t k = 0;
        while (i < n && s[i] == u'\\') {
          ++k;
          ++i;
        }
        if (i < n && s[i] == u'"') {
          a.append(k / 2, u'\\');
          if (k % 2) {
            a += u'"';
            ++i;
          }
          // An even count leaves the quote to open or close below.
        } else {
          a.append(k, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < n && s[i + 1] == u'"') {
          a += u'"';  // "" inside quotes: a literal quote, still quoted
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && blank(c)) break;
      a += c;
      ++i;
    }
    out.push_back(std::move(a));
  }
  return out;
}

std::u16string QuoteCommandLineArgument(std::u16string_view a) {
  if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(a);
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : a) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; other
    // backslashes stand for themselves.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // before the closing quote
  out += u'"';
  return out;
}

bool QuoteProgramName(std::u16string_view program, std::u16string& out) {
  if (program.empty() || program.find(u'"') != std::u16string_view::npos) return false;
  out = u"\"";
  out += program;
  out += u'"';
  return true;
}

bool BuildCommandLine(std::u16string_view program, const std::vector<std::u16string>& arguments,
                      std::u16string& out) {
  std::u16string line;
  if (!QuoteProgramName(program, line)) return false;
  for (const auto& a : arguments) {
    line += u' ';
    line += QuoteCommandLineArgument(a);
  }
  out = std::move(line);
  return true;
}

BOOL SpawnProcess(const std::filesystem::path& program, const std::vector<std::string>& argvIn,
                  const std::vector<std::string>* env, const std::filesystem::path* cwd, PROCESS_INFORMATION* pi) {
  if (!pi || program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsExecutableFile(program)) {
    SetLastError(std::filesystem::exists(program) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> args = argvIn;
  if (args.empty()) args.push_back(program.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The input-idle pipe: its write end becomes the child's descriptor
  // kInputIdleFd, named in the child's environment; the child writes a byte
  // when its main loop runs (zv::SignalInputIdle), and the end of the child
  // closes it.
  int idle[2] = {-1, -1};
  if (::pipe2(idle, O_CLOEXEC) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (idle[1] == kInputIdleFd) {
    int moved = ::fcntl(idle[1], F_DUPFD_CLOEXEC, kInputIdleFd + 1);
    ::close(idle[1]);
    idle[1] = moved;
  }
  struct PipeCloser {
    int* fds;
    ~PipeCloser() {
      for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]);
    }
  } pipeCloser{idle};
  if (idle[1] < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const std::string idleVar = std::string(kInputIdleVariable) + "=" + std::to_string(kInputIdleFd);
  std::vector<std::string> envCopy;
  std::vector<char*> envp;
  {
    if (env) {
      envCopy = *env;
    } else {
      for (char** e = environ; e && *e; ++e) envCopy.emplace_back(*e);
    }
    const std::string prefix = std::string(kInputIdleVariable) + "=";
    std::erase_if(envCopy, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    envCopy.push_back(idleVar);
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Only the standard streams reach the child.
  posix_spawn_file_actions_adddup2(&actions, idle[1], kInputIdleFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kInputIdleFd + 1);
  if (cwd && !cwd->empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  auto proc = std::make_shared<Process>();
  auto thread = std::make_shared<Thread>();
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetLastError(ErrnoToWin32(rc));
    return FALSE;
  }
  proc->pid_ = pid;
  proc->idleFd_ = idle[0];
  idle[0] = -1;
  thread->tid_ = static_cast<DWORD>(pid);
  try {
    std::thread(Watch, proc, thread).detach();
  } catch (const std::system_error&) {
    // No watcher: reap here so that nothing is left behind, and report failure.
    ::kill(pid, SIGKILL);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  pi->hProcess = zv::NewHandle(proc);
  pi->hThread = zv::NewHandle(thread);
  pi->dwProcessId = static_cast<DWORD>(pid);
  pi->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace zv

namespace {

std::u16string WideText(const char* s) { return zv::MbToU16(s); }
std::u16string WideText(const WCHAR* s) { return s; }

// CreateProcess in either character set; the environment block is wide or
// narrow as the flags say, whichever set the call is in.
template <class C, class StartupInfo>
BOOL CreateProcessT(const C* app, const C* cmdLine, DWORD flags, LPVOID envBlock, const C* cwd, StartupInfo* si,
                    LPPROCESS_INFORMATION pi) {
  std::u16string a, c, d;
  if (app) a = WideText(app);
  if (cmdLine) c = WideText(cmdLine);
  if (cwd) d = WideText(cwd);
  std::vector<std::string> env;
  if (envBlock) {
    if (flags & CREATE_UNICODE_ENVIRONMENT)
      env = EnvironmentBlock(static_cast<const WCHAR*>(envBlock));
    else
      env = EnvironmentBlock(static_cast<const char*>(envBlock));
  }
  return CreateProcessCommon(app ? &a : nullptr, cmdLine ? &c : nullptr, flags, envBlock ? &env : nullptr,
                             cwd ? &d : nullptr, si ? si->dwFlags : 0, pi);
}

}  // namespace

BOOL CreateProcessA(LPCSTR app, LPSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD flags,
                    LPVOID envBlock, LPCSTR cwd, LPSTARTUPINFOA si, LPPROCESS_INFORMATION pi) {
  return CreateProcessT(app, cmdLine, flags, envBlock, cwd, si, pi);
}

BOOL CreateProcessW(LPCWSTR app, LPWSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD flags,
                    LPVOID envBlock, LPCWSTR cwd, LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
  return CreateProcessT(app, cmdLine, flags, envBlock, cwd, si, pi);
}

BOOL GetExitCodeProcess(HANDLE h, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (h == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto p = zv::HandleObject<Process>(h, zv::HandleKind::Process);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> lk(Hub().lock);
  *exitCode = p->done_ ? p->exitCode_ : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE h, UINT exitCode) {
  if (h == GetCurrentProcess()) {
    ::_exit(static_cast<int>(exitCode & 0xFF));
  }
  auto p = zv::HandleObject<Process>(h, zv::HandleKind::Process);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> lk(Hub().lock);
  if (p->done_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!p->terminated_) {
    p->terminated_ = true;
    p->terminateCode_ = exitCode;
  }
  ::kill(p->pid_, SIGKILL);
  return TRUE;
}

DWORD WaitForInputIdle(HANDLE h, DWORD ms) {
  auto p = zv::HandleObject<Process>(h, zv::HandleKind::Process);
  if (!p) return WAIT_FAILED;
  std::lock_guard<std::mutex> lk(p->idleLock_);
  if (p->idle_ || p->idleFd_ < 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int wait = -1;
    if (ms != INFINITE) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 1 << 30)));
    }
    pollfd f{p->idleFd_, POLLIN, 0};
    int r = ::poll(&f, 1, wait);
    if (r > 0) {
      // A byte (the child's signal) or the end of the pipe (the child ended).
      p->idle_ = true;
      return 0;
    }
    if (r == 0) return WAIT_TIMEOUT;
    if (errno != EINTR) return WAIT_FAILED;
  }
}

namespace zv {

void SignalInputIdle() {
  const char* v = std::getenv(kInputIdleVariable);
  if (!v) return;
  const int fd = std::atoi(v);
  ::unsetenv(kInputIdleVariable);
  struct stat st;
  if (fd != kInputIdleFd || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const char byte = 1;
  ssize_t r;
  do {
    r = ::write(fd, &byte, 1);
  } while (r < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace zv

DWORD GetProcessId(HANDLE h) {
  if (h == GetCurrentProcess()) return GetCurrentProcessId();
  auto p = zv::HandleObject<Process>(h, zv::HandleKind::Process);
  return p ? static_cast<DWORD>(p->pid_) : 0;
}
