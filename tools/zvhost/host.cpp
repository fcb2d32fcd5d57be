// Shared pieces of the host tool.
#include "tools/zvhost/host.h"

#include <cstdlib>

#include "platform/base/files.h"
#include "platform/base/ini.h"

namespace zvhost {

[[noreturn]] void Fail(int code, const std::string& text) { throw Failure{code, text}; }

std::string Win32Text(DWORD e) {
  switch (e) {
    case ERROR_INVALID_PRINTER_NAME: return "no such printer";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_DATA: return "its record is damaged";
    case ERROR_UNKNOWN_PRINTER_DRIVER: return "unknown printer driver";
    case ERROR_UNKNOWN_PORT: return "unknown port";
    case ERROR_CONNECTION_REFUSED: return "the printer refused the connection";
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "folder not found";
    case ERROR_INVALID_HANDLE: return "no such printer or handle";
    case ERROR_BAD_PATHNAME: return "not a usable path";
    case ERROR_INVALID_PARAMETER: return "an invalid name or value";
    case ERROR_SHARING_VIOLATION: return "in use by another process";
    default: return "error " + std::to_string(e);
  }
}

fs::path RootPath() {
  const char* r = std::getenv("ZV_ROOT");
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
  DWORD n = GetPrivateProfileStringW(section, nullptr, u"", buf.data(), DWORD(buf.size()), file.c_str());
  std::vector<std::u16string> keys;
  for (DWORD i = 0; i < n;) {
    std::u16string k(buf.data() + i);
    if (k.empty()) break;
    i += DWORD(k.size()) + 1;
    keys.push_back(k);
  }
  return keys;
}

std::vector<uint8_t> Query(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call, DWORD& err) {
  DWORD need = 0;
  err = ERROR_SUCCESS;
  if (call(nullptr, 0, &need)) return {};
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    err = GetLastError();
    return {};
  }
  std::vector<uint8_t> buf(need);
  if (!call(buf.data(), need, &need)) err = GetLastError();
  return buf;
}

std::vector<uint8_t> QueryDriverInfo2(HANDLE printer, DWORD& err) {
  return Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(printer, nullptr, 2, b, cb, n); }, err);
}

Printer::Printer(const std::u16string& name) {
  if (name.empty()) Fail(1, "no printer name given (an empty name names no printer)");
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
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
  if (d->dmSize != sizeof(DEVMODEW) || size_t(d->dmSize) + d->dmDriverExtra > dm.size())
    Fail(2, file.string() + " is not a DEVMODE: its sizes do not fit the file");
  return dm;
}

std::vector<Command>& Commands() {
  static std::vector<Command> table;
  return table;
}

void NeedArgs(const std::string& cmd, const std::vector<std::string>& args, size_t n) {
  if (args.size() != n) Fail(1, "'" + cmd + "' takes " + std::to_string(n) + " argument(s) (see zvhost --help)");
}

}  // namespace zvhost
