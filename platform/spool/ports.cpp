// Sending a finished job to its port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/loopback.h"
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
DWORD Pump(const std::filesystem::path& data, int out, bool socket) {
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

DWORD ToFile(const std::filesystem::path& target, const std::filesystem::path& data, bool append) {
  if (target.empty()) return GetLastError() ? GetLastError() : ERROR_BAD_PATHNAME;
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0660));
  if (out.get() < 0) {
    // A missing folder is a missing path, as Windows tells it.
    if (errno == ENOENT) return ERROR_PATH_NOT_FOUND;
    return ErrnoCode(errno);
  }
  DWORD rc = Pump(data, out.get(), false);
  if (rc) return rc;
  if (::fsync(out.get()) != 0 && errno != EINVAL && errno != EROFS) return ErrnoCode(errno);
  if (::close(out.release()) != 0) return ErrnoCode(errno);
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

std::filesystem::path FilePortTarget(std::u16string_view portName) { return zv::MapPath(portName); }

DWORD SendToPort(const PrinterRecord& printer, const JobRecord& job, const std::filesystem::path& data) {
  if (!job.outputFile.empty()) return ToFile(zv::MapPath(job.outputFile), data, false);
  std::vector<PortRecord> ports;
  DWORD rc;
  {
    zv::FileLock spoolLock(SpoolDir() / "locks" / "spool.lock", false);
    rc = ReadPorts(ports);
  }
  if (rc) return rc;
  const PortRecord* port = nullptr;
  for (auto& p : ports)
    if (zv::EqualsNoCase(p.name, printer.port)) port = &p;
  if (!port) return ERROR_UNKNOWN_PORT;
  if (port->kind == PortKind::Nul) return ERROR_SUCCESS;
  zv::FileLock portLock(SpoolDir() / "locks" / ("port-" + FolderName(port->name) + ".lock"), true);
  if (!portLock.ok()) return ERROR_ACCESS_DENIED;
  if (port->kind == PortKind::File) return ToFile(FilePortTarget(port->name), data, true);
  if (port->kind == PortKind::Monitor) {
    std::filesystem::path target = MonitorPortTarget(port->name);
    zv::CreateDirectories(target.parent_path(), 0770);
    return ToFile(target, data, true);
  }
  return ToTcp(port->name, data);
}

}  // namespace zv::spool
