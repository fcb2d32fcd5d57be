#include "platform/window/toplevel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/window/window.h"

namespace {

namespace fs = std::filesystem;

// Handles of shared windows: bit 31, the owner's process id and a number.
constexpr uintptr_t kSharedTag = 0x80000000u;

std::mutex g_lock;
std::atomic<unsigned> g_next{0};
// The numbers of this process's windows that are open (under g_lock): a
// file of this process's id and one of them is a window of its own, never a
// leftover of an ended process.
std::bitset<256> g_open;

uintptr_t Value(HWND h) { return reinterpret_cast<uintptr_t>(h); }
bool IsShared(HWND h) { return (Value(h) & kSharedTag) != 0 && Value(h) <= 0xFFFFFFFFu; }
pid_t OwnerOf(HWND h) { return static_cast<pid_t>((Value(h) & ~kSharedTag) >> 8); }

// The folder of the list, made owner-only on first use; empty when it is not
// a plain folder of this account closed to others.
fs::path Folder() {
  fs::path run = zv::Root() / "run";
  fs::path dir = run / "windows";
  ::mkdir(run.c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077))
    return {};
  return dir;
}

std::string Name(HWND h) {
  char b[2 * sizeof(uintptr_t) + 1];  // any handle value in hex
  std::snprintf(b, sizeof b, "%08lx", static_cast<unsigned long>(Value(h)));
  return b;
}

bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

using Props = std::map<std::string, uintptr_t>;

bool ReadProps(const fs::path& file, Props* props) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    (*props)[line.substr(0, tab)] = static_cast<uintptr_t>(std::strtoull(line.c_str() + tab + 1, nullptr, 16));
  }
  return true;
}

// Written whole under a new name, then renamed over the old file.
bool WriteProps(const fs::path& file, const Props& props) {
  std::string text;
  for (auto& [k, v] : props) {
    char b[32];
    std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
    text += k + "\t" + b + "\n";
  }
  fs::path tmp = file;
  tmp += ".new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool ValidName(LPCSTR s) {
  if (!s || !*s) return false;
  size_t n = 0;
  for (const char* p = s; *p; ++p, ++n)
    if (static_cast<unsigned char>(*p) < 0x20 || n >= 255) return false;
  return true;
}

// The file of a live window; empty (with the last error) otherwise.
fs::path FileOf(HWND h, bool own) {
  fs::path dir = IsShared(h) ? Folder() : fs::path();
  if (dir.empty() || (own && OwnerOf(h) != ::getpid()) || !Alive(OwnerOf(h))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return {};
  }
  fs::path f = dir / Name(h);
  struct stat st;
  if (::lstat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return {};
  }
  return f;
}

}  // namespace

HWND zv::CreateSharedTopLevelWindow() {
  std::lock_guard<std::mutex> g(g_lock);
  fs::path dir = Folder();
  if (dir.empty()) return nullptr;
  for (int tries = 0; tries < 256; ++tries) {
    unsigned n = g_next++ & 0xFF;
    uintptr_t v = kSharedTag | (static_cast<uintptr_t>(::getpid()) << 8) | n;
    HWND h = reinterpret_cast<HWND>(v);
    fs::path f = dir / Name(h);
    int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A file left by an ended process with this id and number goes; one
      // of this process's open windows stays.
      if (errno == EEXIST && !g_open[n]) ::unlink(f.c_str());
      continue;
    }
    ::close(fd);
    g_open[n] = true;
    for (const char* kind : {".fg", ".close"}) {
      fs::path r = f;
      r += kind;
      ::unlink(r.c_str());
    }
    return h;
  }
  return nullptr;
}

BOOL zv::DestroySharedTopLevelWindow(HWND h) {
  std::lock_guard<std::mutex> g(g_lock);
  fs::path f = FileOf(h, true);
  if (f.empty()) return FALSE;
  for (const char* kind : {".fg", ".close"}) {
    fs::path r = f;
    r += kind;
    ::unlink(r.c_str());
  }
  if (OwnerOf(h) == ::getpid()) g_open[Value(h) & 0xFF] = false;
  return ::unlink(f.c_str()) == 0;
}

namespace {

// Requests to a window are bytes appended to a file beside the window's, one
// per request, taken by its owner. Both sides hold the file's lock while they
// work on it: a request appends only to the file still at the request's name
// (otherwise it opens again), and a take renames the file first and counts it
// under the lock, so that a request opened before the rename but written after
// it is waited for and counted, never written into a file already taken.
BOOL AppendRequest(HWND h, const char* kind) {
  fs::path f = FileOf(h, false);
  if (f.empty()) return FALSE;
  f += kind;
  for (int tries = 0; tries < 1000; ++tries) {
    int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FALSE;
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat opened, named;
    if (r != 0 || ::fstat(fd, &opened) != 0) {
      ::close(fd);
      return FALSE;
    }
    if (::lstat(f.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
      ::close(fd);  // taken meanwhile: the request goes into the next file
      continue;
    }
    const char one = 1;
    bool ok = ::write(fd, &one, 1) == 1;
    ::close(fd);
    return ok;
  }
  return FALSE;
}

UINT TakeRequests(HWND h, const char* kind) {
  std::lock_guard<std::mutex> g(g_lock);
  fs::path f = FileOf(h, true);
  if (f.empty()) return 0;
  f += kind;
  // Taken by renaming, so that a request appended meanwhile is never lost.
  fs::path taken = f;
  taken += ".taken";
  if (::rename(f.c_str(), taken.c_str()) != 0) return 0;
  UINT n = 0;
  int fd = ::open(taken.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = static_cast<UINT>(st.st_size);
    ::unlink(taken.c_str());
    ::close(fd);
  } else {
    ::unlink(taken.c_str());
  }
  return n;
}

}  // namespace

UINT zv::TakeForegroundRequests(HWND h) { return TakeRequests(h, ".fg"); }
UINT zv::TakeCloseRequests(HWND h) { return TakeRequests(h, ".close"); }
BOOL zv::RequestWindowClose(HWND h) { return AppendRequest(h, ".close"); }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  fs::path dir = Folder();
  std::vector<HWND> list;
  std::error_code ec;
  if (!dir.empty()) {
    for (auto& e : fs::directory_iterator(dir, ec)) {
      std::string n = e.path().filename().string();
      if (n.size() != 8 || n.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
      HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(n.c_str(), nullptr, 16)));
      if (!IsShared(h)) continue;
      if (!Alive(OwnerOf(h))) continue;
      list.push_back(h);
    }
  }
  for (HWND h : list)
    if (!proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL SetPropA(HWND h, LPCSTR name, HANDLE data) {
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_lock);
  fs::path f = FileOf(h, true);
  if (f.empty()) return FALSE;
  Props props;
  if (!ReadProps(f, &props)) return FALSE;
  props[name] = reinterpret_cast<uintptr_t>(data);
  return WriteProps(f, props);
}

HANDLE GetPropA(HWND h, LPCSTR name) {
  if (!ValidName(name)) return nullptr;
  fs::path f = FileOf(h, false);
  Props props;
  if (f.empty() || !ReadProps(f, &props)) return nullptr;
  auto it = props.find(name);
  return it == props.end() ? nullptr : reinterpret_cast<HANDLE>(it->second);
}

HANDLE RemovePropA(HWND h, LPCSTR name) {
  if (!ValidName(name)) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  fs::path f = FileOf(h, true);
  Props props;
  if (f.empty() || !ReadProps(f, &props)) return nullptr;
  auto it = props.find(name);
  if (it == props.end()) return nullptr;
  HANDLE v = reinterpret_cast<HANDLE>(it->second);
  props.erase(it);
  WriteProps(f, props);
  return v;
}

BOOL SetForegroundWindow(HWND h) { return AppendRequest(h, ".fg"); }
