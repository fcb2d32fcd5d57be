// Shared pieces of the host tool.
#include "tools/zvhost/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/error_text.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"

namespace zvhost {

// Holds what the commands share: root and INI lookups, spooler queries, file reading and writing,
// and the command table. Functions that call Fail leave by throwing a Failure with its exit code,
// while Query, CopyFileText and WriteOutputFile hand the error back to their caller. Query does
// the sizing for both StoredPrinterDevmode and QueryDriverInfo2, and WriteWhole does the raw
// writes for CopyFileText and for output to devices.
[[noreturn]] void Fail(int code, const std::string& text) { throw Failure{code, text}; }

std::string Win32Text(DWORD e) { return zv::ErrorText(e); }

fs::path RootPath() {
  const char* r = std::getenv("ZV_ROOT");
  // A ZV_ROOT that is set but empty counts as unset; the fallback is relative to the working
  // directory.
  return fs::path(r && *r ? r : "./var");
}

void RequireRoot() {
  std::error_code ec;
  if (!fs::is_directory(RootPath(), ec))
    Fail(2, "no root at " + RootPath().string() + ": nothing is installed there (run 'zvhost install')");
}

std::u16string Ini(const fs::path& file, const char16_t* section, const char16_t* key, const char16_t* def) {
  std::vector<char16_t> buf(4096);
  std::u16string f = ToU16(file.string());
  DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), DWORD(buf.size()), f.c_str());
  return std::u16string(buf.data(), n);
}

// Keys of a section in file order.
std::vector<std::u16string> IniKeys(const std::u16string& file, const char16_t* section) {
  std::vector<char16_t> buf(65536);
  // A null key asks for the names of the section's keys, each ended by a null character, instead
  // of one value.
  DWORD n = GetPrivateProfileStringW(section, nullptr, u"", buf.data(), DWORD(buf.size()), file.c_str());
  std::vector<std::u16string> keys;
  for (DWORD i = 0; i < n;) {
    std::u16string k(buf.data() + i);
    if (k.empty()) break;
    // Steps over the name and its null: with "A" and "BC" in the buffer, the names are read at 0
    // and 2.
    i += DWORD(k.size()) + 1;
    keys.push_back(k);
  }
  return keys;
}

std::vector<uint8_t> Query(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call, DWORD& err) {
  DWORD need = 0;
  err = ERROR_SUCCESS;
  if (call(nullptr, 0, &need)) return {};
  // Too small a buffer is the expected answer to the sizing call and leaves the size in need;
  // anything else is a real failure.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    err = GetLastError();
    return {};
  }
  std::vector<uint8_t> buf(need);
  // The buffer is returned even when this second call fails, so callers must test err and not
  // whether the result is empty.
  if (!call(buf.data(), need, &need)) err = GetLastError();
  return buf;
}

std::vector<uint8_t> StoredPrinterDevmode(HANDLE printer, const std::string& name) {
  DWORD err = 0;
  auto info = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); }, err);
  if (err) Fail(3, "printer '" + name + "': " + Win32Text(err));
  if (info.size() < sizeof(PRINTER_INFO_2W)) Fail(3, "printer '" + name + "': no printer information");
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  if (pi->pDevMode == nullptr) return {};
  const auto* begin = reinterpret_cast<const uint8_t*>(pi->pDevMode);
  // The driver's private bytes follow the public part: dmSize 220 with dmDriverExtra 100 makes 320
  // bytes to copy.
  const size_t size = size_t(pi->pDevMode->dmSize) + pi->pDevMode->dmDriverExtra;
  if (begin < info.data() || size > size_t(info.data() + info.size() - begin))
    Fail(3, "printer '" + name + "': its stored DEVMODE declares more than the spooler holds");
  // Returned as a copy because pDevMode points into info, which is freed on return.
  return std::vector<uint8_t>(begin, begin + size);
}

std::vector<uint8_t> QueryDriverInfo2(HANDLE printer, DWORD& err) {
  return Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(printer, nullptr, 2, b, cb, n); }, err);
}

Printer::Printer(const std::u16string& name) {
  if (name.empty()) Fail(1, "no printer name given (an empty name names no printer)");
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  // If this throws, the destructor does not run, which is fine as no handle was opened.
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h_, &d))
    Fail(3, "printer '" + ToUtf8(name) + "': " + Win32Text(GetLastError()));
}

Printer::~Printer() {
  if (h_) ClosePrinter(h_);
}

std::vector<uint8_t> ReadDevmodeFile(const fs::path& file) {
  auto bytes = zv::ReadWholeFile(file, 1u << 16);
  if (!bytes) Fail(2, "cannot read the DEVMODE file " + file.string());
  if (bytes->size() < sizeof(DEVMODEW)) Fail(2, file.string() + " is not a DEVMODE: too short");
  std::vector<uint8_t> dm(bytes->begin(), bytes->end());
  auto* d = reinterpret_cast<const DEVMODEW*>(dm.data());
  // dmSize must match this build's structure exactly, but the file may be longer than the two
  // sizes together; the extra bytes stay in the result.
  if (d->dmSize != sizeof(DEVMODEW) || size_t(d->dmSize) + d->dmDriverExtra > dm.size())
    Fail(2, file.string() + " is not a DEVMODE: its sizes do not fit the file");
  return dm;
}

std::vector<Command>& Commands() {
  // Built on first use, because registrars in other source files may run before this file's own
  // statics are initialised.
  static std::vector<Command> table;
  return table;
}

namespace {

// Writes all n bytes to fd: 0, or the errno of the write that failed (a
// write that takes nothing counts as a full disk).
int WriteWhole(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const char*>(data);
  for (size_t done = 0; done < n;) {
    // A write may take only part of the data; the next one starts at done, so 4096 taken out of
    // 65536 leaves 61440 to go.
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : ENOSPC;
    done += size_t(w);
  }
  return 0;
}

}  // namespace

bool WriteOutputFile(const fs::path& file, std::span<const uint8_t> bytes) {
  std::error_code ec;
  // Follows links, so target describes the file a link names, not the link.
  const fs::file_status target = fs::status(file, ec);
  if (fs::exists(target)) {
    if (fs::is_directory(target)) {
      errno = EISDIR;
      return false;
    }
    if (!fs::is_regular_file(target)) {
      // A device or a pipe: written into, never replaced.
      const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      const int err = WriteWhole(fd, bytes.data(), bytes.size());
      if (::close(fd) != 0 && err == 0) return false;
      // Set after close, which may have changed errno; the write's own error is the one reported.
      errno = err;
      return err == 0;
    }
  }
  // A link to a file: the file it names is replaced, the link stays.
  const fs::path to = fs::is_symlink(fs::symlink_status(file, ec)) && fs::exists(target) ? fs::canonical(file, ec) : file;
  if (zv::ReplaceFileAtomic(ec ? file : to, bytes)) return true;
  if (errno == 0) errno = EIO;
  return false;
}

std::string WriteErrorText(int error) {
  switch (error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file would pass the largest file this process may write";
    default: return std::strerror(error);
  }
}

std::string CopyFileText(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return "cannot read it: " + std::string(std::strerror(errno));
  // Opened only once the source is open, so an unreadable source leaves an existing target
  // untouched. From here on the target is truncated, and a later failure leaves it incomplete.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return WriteErrorText(e);
  }
  std::vector<char> piece(1 << 16);
  std::string why;
  while (why.empty()) {
    const ssize_t n = ::read(in, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = "cannot read it: " + std::string(std::strerror(errno));
    if (n <= 0) break;
    if (const int err = WriteWhole(out, piece.data(), size_t(n))) why = WriteErrorText(err);
  }
  ::close(in);
  // The mode given to open is reduced by the umask and ignored for an existing file, so it is set
  // again here. The why.empty() tests keep the first error.
  if (::fchmod(out, 0644) != 0 && why.empty()) why = std::strerror(errno);
  // Some file systems report a failed write only at close.
  if (::close(out) != 0 && why.empty()) why = WriteErrorText(errno);
  return why;
}

std::vector<uint8_t> ReadInputFile(const fs::path& file, uint64_t limit) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) Fail(2, file.string() + ": no such file");
    Fail(2, "cannot read " + file.string() + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) Fail(2, file.string() + " is a folder, not a file");
  const std::string tooLarge = file.string() + " is larger than " + std::to_string(limit >> 20) +
                               " MiB, more than such a file can be; nothing was read";
  // Refuses an oversized regular file before opening it; the check in the loop covers devices,
  // pipes and files that grow meanwhile.
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) Fail(2, tooLarge);
  // Read in pieces, never more than the limit (a device or a pipe has no size).
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(2, "cannot read " + file.string() + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> piece(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may overwrite errno.
      int e = errno;
      ::close(fd);
      Fail(2, "cannot read " + file.string() + ": " + std::strerror(e));
    }
    if (n == 0) break;
    // Checked before the piece is appended, so bytes never passes the limit; an input of exactly
    // limit bytes is accepted.
    if (bytes.size() + size_t(n) > limit) {
      ::close(fd);
      Fail(2, tooLarge);
    }
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
  }
  ::close(fd);
  return bytes;
}

std::string ReadScriptFile(const std::string& cmd, const std::string& file) {
  struct stat st;
  // These two cases are caught here to exit with 3; ReadInputFile would exit with 2 for them.
  if (::stat(file.c_str(), &st) != 0) Fail(3, cmd + ": cannot read the script " + file + ": no such file");
  if (S_ISDIR(st.st_mode)) Fail(3, cmd + ": cannot read the script " + file + ": it is a folder, not a file");
  const std::vector<uint8_t> bytes = ReadInputFile(file, uint64_t(4) << 20);
  return std::string(bytes.begin(), bytes.end());
}

void NeedArgs(const std::string& cmd, const std::vector<std::string>& args, size_t n) {
  if (args.size() != n) Fail(1, "'" + cmd + "' takes " + std::to_string(n) + " argument(s) (see zvhost --help)");
}

}  // namespace zvhost
