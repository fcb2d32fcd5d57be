// The identity of the user, the machine, the session and the system version.
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/strings.h"
#include "platform/sync/sync.h"

namespace {

bool EnvText(const char* var, std::string& out) {
  const char* v = std::getenv(var);
  if (!v || !*v) return false;
  out = v;
  return true;
}

// The account's name of the effective user (UTF-8), or false when it cannot
// be read. The password database is read once per process for each effective
// user: a process that changes user reads it again, and a name that could not
// be read is asked for again at the next call.
bool UserName(std::string& out) {
  if (EnvText("ZV_USER_NAME", out)) return true;
  static std::mutex mutex;
  static bool known = false;
  static uid_t knownUid = 0;
  static std::string* knownName = new std::string;  // used until the process ends
  const uid_t uid = ::geteuid();
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (known && knownUid == uid) {
      out = *knownName;
      return true;
    }
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* res = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) != 0 || !res || !res->pw_name || !*res->pw_name)
    return false;
  out = res->pw_name;
  std::lock_guard<std::mutex> hold(mutex);
  known = true, knownUid = uid, *knownName = out;
  return true;
}

// The machine's name as Windows reports it: the host name's first label in
// capitals, at most 15 characters.
bool ComputerName(std::u16string& out) {
  std::string name;
  if (!EnvText("ZV_COMPUTER_NAME", name)) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return false;
    name = host;
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  if (name.empty()) return false;
  out = zv::ToUpper(zv::ToU16(name));
  if (out.size() > MAX_COMPUTERNAME_LENGTH) out.resize(MAX_COMPUTERNAME_LENGTH);
  return true;
}

// The two Windows name calls. The size is required; a name that cannot be
// read fails with ERROR_NOT_FOUND. The size is in characters with the
// terminator on the way in; a buffer that is too small fails with the size
// needed (GetUserName: ERROR_INSUFFICIENT_BUFFER, GetComputerName:
// ERROR_BUFFER_OVERFLOW). On success GetUserName's size counts the terminator
// and GetComputerName's does not.
enum class NameCall { User, Computer };

template <class C>
BOOL ReturnName(NameCall call, C* buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string wide;
  std::string user;
  bool found = call == NameCall::User ? UserName(user) : ComputerName(wide);
  if (!found) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  if (call == NameCall::User) wide = zv::ToU16(user);
  std::basic_string<C> name;
  if constexpr (sizeof(C) == 1) name = zv::U16ToMb(wide);
  else name = wide;
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(call == NameCall::User ? ERROR_INSUFFICIENT_BUFFER : ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = call == NameCall::User ? need : need - 1;
  return TRUE;
}

std::mutex g_versionLock;
std::optional<zv::ReportedVersion> g_version;

bool ParseVersion(const std::string& text, zv::ReportedVersion& v) {
  DWORD parts[4] = {0, 0, 0, VER_PLATFORM_WIN32_NT};
  size_t n = 0;
  const char* p = text.c_str();
  while (*p && n < 4) {
    char* end = nullptr;
    errno = 0;
    unsigned long x = std::strtoul(p, &end, 10);
    if (end == p || errno || x > 0xFFFFFFFFul) return false;
    parts[n++] = static_cast<DWORD>(x);
    p = end;
    if (*p == '.') ++p;
    else if (*p) return false;
  }
  if (n < 2) return false;
  v.major = parts[0];
  v.minor = parts[1];
  v.build = n >= 3 ? parts[2] : 0;
  v.platformId = parts[3];
  return true;
}

template <class Info, class C>
BOOL FillVersion(Info* info, C* csdOut) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  zv::ReportedVersion v = zv::GetReportedVersion();
  if (v.fail) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platformId;
  std::memset(csdOut, 0, 128 * sizeof(C));
  if constexpr (sizeof(C) == 1) {
    std::string csd = zv::U16ToMb(v.csd);
    std::memcpy(csdOut, csd.data(), std::min<size_t>(csd.size(), 127));
  } else {
    std::copy_n(v.csd.begin(), std::min<size_t>(v.csd.size(), 127), csdOut);
  }
  return TRUE;
}

template <class Ex>
void FillVersionEx(Ex* ex) {
  ex->wServicePackMajor = 0;
  ex->wServicePackMinor = 0;
  ex->wSuiteMask = 0x100;  // single-user terminal services, as a workstation reports
  ex->wProductType = VER_NT_WORKSTATION;
  ex->wReserved = 0;
}

// GetVersionEx: the size field names the plain or the extended record.
template <class Ex, class Info>
BOOL GetVersionExT(Info* info) {
  if (info && info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(Ex)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!FillVersion(info, info ? info->szCSDVersion : nullptr)) return FALSE;
  if (info->dwOSVersionInfoSize == sizeof(Ex)) FillVersionEx(static_cast<Ex*>(info));
  return TRUE;
}

}  // namespace

namespace zv {

void SetReportedVersion(const ReportedVersion& v) {
  std::lock_guard<std::mutex> lk(g_versionLock);
  g_version = v;
}

ReportedVersion GetReportedVersion() {
  {
    std::lock_guard<std::mutex> lk(g_versionLock);
    if (g_version) return *g_version;
  }
  ReportedVersion v;
  std::string text;
  if (EnvText("ZV_WINDOWS_VERSION", text)) {
    ReportedVersion parsed;
    if (ParseVersion(text, parsed)) v = parsed;
  }
  return v;
}

}  // namespace zv

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) { return ReturnName(NameCall::User, buffer, size); }

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) { return ReturnName(NameCall::User, buffer, size); }

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) { return ReturnName(NameCall::Computer, buffer, size); }

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) { return ReturnName(NameCall::Computer, buffer, size); }

BOOL GetVersionExA(LPOSVERSIONINFOA info) { return GetVersionExT<OSVERSIONINFOEXA>(info); }

BOOL GetVersionExW(LPOSVERSIONINFOW info) { return GetVersionExT<OSVERSIONINFOEXW>(info); }

BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId) {
  if (!sessionId) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (processId != GetCurrentProcessId() && ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD id = 1;
  const char* s = std::getenv("ZV_SESSION_ID");
  if (s && *s) {
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(s, &end, 10);
    if (!errno && !*end && v <= 0xFFFFFFFFul) id = static_cast<DWORD>(v);
  }
  *sessionId = id;
  return TRUE;
}
