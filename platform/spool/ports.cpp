// Sending a finished job to its port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/loopback.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/registry/filelock.h"
#include "platform/registry/registry.h"
#include "platform/spool/internal.h"

namespace zv::spool {

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kSendTimeoutMs = 30000;

DWORD ErrnoCode(int e) {
  switch (e) {
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EPIPE:
    case ECONNRESET: return ERROR_WRITE_FAULT;
    default: {
      DWORD c = zv::Win32ErrorFromErrno(e);
      return c ? c : ERROR_WRITE_FAULT;
    }
  }
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// Copies the spooled bytes to a descriptor; for a socket, send never raises SIGPIPE.
DWORD Pump(const std::filesystem::path& data, int out, bool socket, const std::filesystem::path& target = {}) {
  Fd in(::open(data.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return ErrnoCode(errno);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoCode(errno);
    }
    if (n == 0) return ERROR_SUCCESS;
    for (ssize_t off = 0; off < n;) {
      if (!socket)
        if (int e = zv::WriteFault(target, size_t(n - off))) return ErrnoCode(e);
      ssize_t w = socket ? ::send(out, buf + off, size_t(n - off), MSG_NOSIGNAL) : ::write(out, buf + off, size_t(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ERROR_TIMEOUT;
        return ErrnoCode(errno);
      }
      if (w == 0) return ERROR_WRITE_FAULT;
      off += w;
    }
  }
}

// A job reaches a file whole or not at all.
// Replacing (an output file): the bytes go to a temporary file beside it that
// is renamed over it once complete.
// Appending (a file port): the file's length before the job is noted first (in
// `note`, beside the port's lock, flushed to disk); a failure cuts the file
// back to that length, and a sender killed midway leaves the note behind, from
// which the next sender of the port, holding the same lock, cuts it back
// before it writes. The note says which file it was written for, but the file
// cut is always the port's own (`target`): a note naming any other file is
// not the port's and is dropped untouched, and a length at or past the file's
// end cuts nothing.
DWORD CutBack(const std::filesystem::path& note, const std::filesystem::path& target) {
  auto text = zv::ReadWholeFile(note, 4096);
  if (!text) return ERROR_SUCCESS;  // no job was cut short
  DWORD rc = ERROR_SUCCESS;
  if (const auto length = PortNoteLength(*text, target)) {
    Fd file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (file.get() >= 0 && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > *length &&
        ::ftruncate(file.get(), off_t(*length)) != 0)
      rc = ErrnoCode(errno);
  }
  if (!rc) ::unlink(note.c_str());
  return rc;
}

DWORD ToFile(const std::filesystem::path& target, const std::filesystem::path& data, const std::filesystem::path& note) {
  if (target.empty()) return GetLastError() ? GetLastError() : ERROR_BAD_PATHNAME;
  const bool append = !note.empty();
  if (append) {
    if (DWORD rc = CutBack(note, target)) return rc;
  }
  std::filesystem::path tmp =
      append ? target : target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".part");
  Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0660));
  if (out.get() < 0) {
    // A missing folder is a missing path, as Windows tells it.
    if (errno == ENOENT) return ERROR_PATH_NOT_FOUND;
    return ErrnoCode(errno);
  }
  struct stat st;
  if (::fstat(out.get(), &st) != 0) return ErrnoCode(errno);
  if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;  // a port file is a file
  if (append && !zv::ReplaceFileAtomic(note, std::to_string(st.st_size) + "\n" + target.string() + "\n", 0600))
    return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  DWORD rc = Pump(data, out.get(), false, append ? target : tmp);
  if (!rc && ::fsync(out.get()) != 0 && errno != EINVAL && errno != EROFS) rc = ErrnoCode(errno);
  if (!rc && ::close(out.release()) != 0) rc = ErrnoCode(errno);
  if (!rc && !append && ::rename(tmp.c_str(), target.c_str()) != 0) rc = ErrnoCode(errno);
  if (rc) {
    if (append) {
      if (::ftruncate(out.get() >= 0 ? out.get() : -1, st.st_size) != 0) (void)::truncate(target.c_str(), st.st_size);
      CutBack(note, target);
    } else {
      ::unlink(tmp.c_str());
    }
    return rc;
  }
  if (append) ::unlink(note.c_str());
  return ERROR_SUCCESS;
}

// The address of a TCP/IP port: a loopback address only (the simulated machine
// never reaches a real network).
DWORD TcpAddress(std::u16string_view port, sockaddr_storage& sa, socklen_t& len) {
  HKEY k = nullptr;
  std::u16string key = TcpPortKey(port);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return ERROR_UNKNOWN_PORT;
  auto readText = [&](const char16_t* name) {
    char16_t buf[128] = {};
    DWORD cb = sizeof(buf) - 2, type = 0;
    if (RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS || type != REG_SZ)
      return std::u16string();
    return std::u16string(buf);
  };
  std::u16string addr = readText(u"IPAddress");
  if (addr.empty()) addr = readText(u"HostName");
  DWORD number = 0, cb = 4, type = 0;
  LONG rc = RegQueryValueExW(k, u"PortNumber", nullptr, &type, reinterpret_cast<BYTE*>(&number), &cb);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || number == 0 || number > 65535) return ERROR_UNKNOWN_PORT;
  return zv::ResolveLoopback(zv::ToUtf8(addr), uint16_t(number), sa, len);
}

DWORD ToTcp(std::u16string_view port, const std::filesystem::path& data) {
  sockaddr_storage sa;
  socklen_t len = 0;
  DWORD rc = TcpAddress(port, sa, len);
  if (rc) return rc;
  Fd s(::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.get() < 0) return ErrnoCode(errno);
  if (::connect(s.get(), reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    if (errno != EINPROGRESS) return ErrnoCode(errno);
    pollfd p{s.get(), POLLOUT, 0};
    int r;
    do {
      r = ::poll(&p, 1, kConnectTimeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return ERROR_TIMEOUT;
    int err = 0;
    socklen_t el = sizeof(err);
    if (r < 0 || ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &el) != 0) return ErrnoCode(errno);
    if (err) return ErrnoCode(err);
  }
  // Blocking sends from here, each bounded by a timeout.
  int flags = ::fcntl(s.get(), F_GETFL);
  ::fcntl(s.get(), F_SETFL, flags & ~O_NONBLOCK);
  timeval tv{kSendTimeoutMs / 1000, 0};
  ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  rc = Pump(data, s.get(), true);
  if (rc) return rc;
  if (::shutdown(s.get(), SHUT_WR) != 0) return ErrnoCode(errno);
  return ERROR_SUCCESS;
}

}  // namespace

std::optional<uint64_t> PortNoteLength(std::string_view note, const std::filesystem::path& target) {
  const size_t nl = note.find('\n');
  if (nl == std::string_view::npos || nl == 0 || nl > 19 || note.find_first_not_of("0123456789") != nl) return {};
  if (note.substr(nl + 1) != target.string() + "\n") return {};  // not this port's note
  uint64_t length = 0;
  for (char c : note.substr(0, nl)) length = length * 10 + uint64_t(c - '0');
  if (length > uint64_t(INT64_MAX)) return {};
  return length;
}

std::filesystem::path FilePortTarget(std::u16string_view portName) { return zv::MapPathInRoot(portName); }

DWORD SendToPort(const PrinterRecord& printer, const JobRecord& job, const std::filesystem::path& data) {
  if (!job.outputFile.empty()) return ToFile(zv::MapPathInRoot(job.outputFile), data, {});
  std::vector<PortRecord> ports;
  DWORD rc;
  {
    zv::FileLock spoolLock(LockDir() / "spool.lock", false);
    if (!spoolLock.ok()) return spoolLock.error();
    rc = ReadPorts(ports);
  }
  if (rc) return rc;
  const PortRecord* port = nullptr;
  for (auto& p : ports)
    if (zv::EqualsNoCase(p.name, printer.port)) port = &p;
  if (!port) return ERROR_UNKNOWN_PORT;
  if (port->kind == PortKind::Nul) return ERROR_SUCCESS;
  const std::string portFile = "port-" + FolderName(port->name);
  DWORD lockDirError = ERROR_SUCCESS;
  const std::filesystem::path locks = LockDir(&lockDirError);
  if (lockDirError) return lockDirError;  // no port note where others could plant one
  zv::FileLock portLock(locks / (portFile + ".lock"), true);
  if (!portLock.ok()) return portLock.error();
  if (port->kind == PortKind::File)
    return ToFile(FilePortTarget(port->name), data, locks / (portFile + ".pending"));
  if (port->kind == PortKind::Monitor) {
    std::filesystem::path target = MonitorPortTarget(port->name);
    zv::CreateDirectories(target.parent_path(), 0770);
    return ToFile(target, data, locks / (portFile + ".pending"));
  }
  return ToTcp(port->name, data);
}

}  // namespace zv::spool
