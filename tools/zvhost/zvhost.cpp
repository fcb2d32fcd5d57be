// zvhost: plays the machine around the driver package. It installs the sample
// driver and printer into a root (the simulated machine under $ZV_ROOT), lists
// what a root holds, shows the module table of a driver INI, and prints a
// file's bytes raw to a printer's port.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/cab/cab.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

#ifndef ZV_DEFAULT_MODULES_DIR
#define ZV_DEFAULT_MODULES_DIR ""
#endif
#ifndef ZV_DEFAULT_SAMPLES_DIR
#define ZV_DEFAULT_SAMPLES_DIR ""
#endif

namespace fs = std::filesystem;
using zv::ToU16;
using zv::ToUtf8;

namespace {

const char16_t* kSection = u"User Mode Printer Driver Information";
const char* kManifest = "zvhost-installed.txt";

const char* kUsage =
    "usage: zvhost [--root DIR] COMMAND [ARGS]\n"
    "\n"
    "Plays the machine around the driver package, in the root folder DIR\n"
    "(default: $ZV_ROOT, else ./var).\n"
    "\n"
    "commands:\n"
    "  install [--samples DIR] [--modules DIR]\n"
    "                      install the sample driver and its printer into the root\n"
    "  demo [--samples DIR] [--modules DIR]\n"
    "                      install into a fresh root (what an earlier install left\n"
    "                      there is removed first) and show the printer\n"
    "  list                the printers, ports and drivers of the root\n"
    "  show PRINTER        a printer, its port and its driver's module table\n"
    "  modules PRINTER|DRIVER\n"
    "                      the module table of the driver INI, as the INI names it\n"
    "  print PRINTER FILE  send the bytes of FILE raw to the printer's port\n"
    "  --help              this text\n"
    "\n"
    "The sample is read from --samples (default: the source tree's samples/);\n"
    "the modules copied into the driver folder from --modules (default: the\n"
    "build's modules/ folder).\n";

struct Failure {
  int code;
  std::string text;
};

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

std::u16string Ini(const fs::path& file, const char16_t* section, const char16_t* key, const char16_t* def = u"") {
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

class Printer {
 public:
  explicit Printer(const std::u16string& name) {
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h_, &d))
      Fail(3, "printer '" + ToUtf8(name) + "': " + Win32Text(GetLastError()));
  }
  ~Printer() {
    if (h_) ClosePrinter(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// ---- install ------------------------------------------------------------------
bool IsFileKey(const std::u16string& key);
bool IsPrinterDataKey(const std::u16string& key);
struct Sample {
  fs::path dir;
  std::u16string driver, dataFile, driverFile, configFile, helpFile, manufacturer, hardwareId, provider;
  std::u16string printer, port, comment, location;
};

Sample ReadSample(const fs::path& dir) {
  fs::path ini = dir / "sample.ini";
  std::error_code ec;
  if (!fs::is_regular_file(ini, ec)) Fail(2, "no sample at " + dir.string() + " (sample.ini is missing)");
  Sample s;
  s.dir = dir;
  s.driver = Ini(ini, u"Driver", u"Name");
  s.dataFile = Ini(ini, u"Driver", u"DataFile");
  s.driverFile = Ini(ini, u"Driver", u"DriverFile");
  s.configFile = Ini(ini, u"Driver", u"ConfigFile");
  s.helpFile = Ini(ini, u"Driver", u"HelpFile");
  s.manufacturer = Ini(ini, u"Driver", u"Manufacturer");
  s.hardwareId = Ini(ini, u"Driver", u"HardwareId");
  s.provider = Ini(ini, u"Driver", u"Provider");
  s.printer = Ini(ini, u"Printer", u"Name");
  s.port = Ini(ini, u"Printer", u"Port");
  s.comment = Ini(ini, u"Printer", u"Comment");
  s.location = Ini(ini, u"Printer", u"Location");
  if (s.driver.empty() || s.dataFile.empty() || s.driverFile.empty() || s.configFile.empty() || s.printer.empty() ||
      s.port.empty())
    Fail(2, ini.string() + ": the driver needs Name, DataFile, DriverFile and ConfigFile, the printer Name and Port");
  return s;
}

// Paths created by an install, kept so that a demo removes exactly those.
void Remember(std::vector<fs::path>& created, const fs::path& p) {
  std::error_code ec;
  if (!fs::exists(p, ec)) created.push_back(p);
}

void Copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) Fail(4, "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

// What the spooler does with a driver's configuration module when a driver or
// a printer is installed: the driver and printer initialize events, and the
// driver's default DEVMODE stored as the printer's. Skipped (and said so) while
// the module is not built, or for an event it does not export.
constexpr DWORD kDriverEventInitialize = 1;
constexpr INT kPrinterEventInitialize = 3;
constexpr DWORD kCdmDriverDefault = 2;
using DrvDriverEventFn = BOOL (*)(DWORD, DWORD, LPBYTE, LPARAM);
using DrvPrinterEventFn = BOOL (*)(LPWSTR, INT, DWORD, LPARAM);
using DrvConvertDevModeFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

// The model configuration file carries a check key in its first 256 bytes:
// after the text "<ar a=" and its opening quote, 32 upper-case hexadecimal
// digits that are the column sums (modulo 256) of the file's bytes from offset
// 256 on, in rows of 16. Packing the model writes the key of the file as it is
// installed. A file without the marker is left as it is. False when the file
// cannot be read or written.
bool StampCfgxKey(const fs::path& file) {
  auto bytes = zv::ReadWholeFile(file);
  if (!bytes) return false;
  std::string& b = *bytes;
  const size_t head = std::min<size_t>(b.size(), 256);
  size_t at = std::string_view(b.data(), head).find("<ar a=");
  if (at == std::string::npos || b.size() < 512 || at + 7 + 32 > head) return true;
  unsigned sums[16] = {};
  for (size_t i = 256; i < b.size(); ++i) sums[(i - 256) % 16] = (sums[(i - 256) % 16] + uint8_t(b[i])) & 0xFF;
  char key[33];
  for (int k = 0; k < 16; ++k) std::snprintf(key + 2 * k, 3, "%02X", sums[k]);
  b.replace(at + 7, 32, key, 32);
  return zv::ReplaceFileAtomic(file, std::string_view(b));
}

class ConfigModule {
 public:
  explicit ConfigModule(const std::u16string& path) : h_(LoadLibraryW(path.c_str())) {}
  ~ConfigModule() {
    if (h_) FreeLibrary(h_);
  }
  bool loaded() const { return h_ != nullptr; }
  template <class F>
  F Get(const char* name) const {
    return h_ ? reinterpret_cast<F>(GetProcAddress(h_, name)) : nullptr;
  }

 private:
  HMODULE h_;
};

std::vector<std::string> InstallEvents(const Sample& s) {
  std::vector<std::string> said;
  std::u16string folder = zv::spool::DriverFolderWindows(s.driver) + u"\\";
  ConfigModule m(folder + s.configFile);
  if (!m.loaded()) {
    said.push_back("configuration module " + ToUtf8(s.configFile) + " not built yet: no install events");
    return said;
  }
  std::u16string printer = s.printer;
  if (auto driverEvent = m.Get<DrvDriverEventFn>("DrvDriverEvent")) {
    Printer pr(printer);
    DWORD err;
    auto info = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(pr.get(), nullptr, 3, b, cb, n); }, err);
    if (err) Fail(3, "the printer's driver: " + Win32Text(err));
    BOOL ok = driverEvent(kDriverEventInitialize, 3, info.data(), 0);
    said.push_back(std::string("driver initialize event: ") + (ok ? "done" : "failed"));
  }
  if (auto printerEvent = m.Get<DrvPrinterEventFn>("DrvPrinterEvent")) {
    BOOL ok = printerEvent(printer.data(), kPrinterEventInitialize, 0, 0);
    said.push_back(std::string("printer initialize event: ") + (ok ? "done" : "failed"));
  }
  if (auto convert = m.Get<DrvConvertDevModeFn>("DrvConvertDevMode")) {
    LONG need = 0;
    std::vector<uint8_t> dm;
    BOOL ok = convert(printer.data(), nullptr, nullptr, &need, kCdmDriverDefault);
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER && need >= LONG(sizeof(DEVMODEW)) && need <= 0x20000) {
      dm.assign(size_t(need), 0);
      ok = convert(printer.data(), nullptr, reinterpret_cast<PDEVMODEW>(dm.data()), &need, kCdmDriverDefault);
    }
    auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
    if (ok && !dm.empty() && d->dmSize == sizeof(DEVMODEW) && sizeof(DEVMODEW) + d->dmDriverExtra <= dm.size()) {
      PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
      HANDLE h = nullptr;
      if (!OpenPrinterW(printer.data(), &h, &def)) Fail(3, "printer '" + ToUtf8(printer) + "': " + Win32Text(GetLastError()));
      PRINTER_INFO_2W set{};
      set.pDevMode = d;
      BOOL stored = SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0);
      DWORD e = GetLastError();
      ClosePrinter(h);
      if (!stored) Fail(4, "cannot store the default DEVMODE: " + Win32Text(e));
      said.push_back("default DEVMODE: " + std::to_string(sizeof(DEVMODEW) + d->dmDriverExtra) + " bytes stored");
    } else {
      said.push_back("default DEVMODE: the module gave none");
    }
  }
  return said;
}

void Install(const fs::path& samples, const fs::path& modules, bool quiet) {
  Sample s = ReadSample(samples);
  fs::path root = zv::Root();
  std::vector<fs::path> created;
  Remember(created, root / "spool");
  Remember(created, root / "registry");

  fs::path folder = zv::spool::DriverFolder(s.driver);
  if (folder.empty()) Fail(2, "'" + ToUtf8(s.driver) + "' cannot be a driver name");
  Remember(created, folder);
  if (!zv::CreateDirectories(folder, 0770)) Fail(4, "cannot create " + folder.string());

  std::error_code ec;
  fs::path ini = samples / "driver" / ToUtf8(s.dataFile);
  if (!fs::is_regular_file(ini, ec)) Fail(2, "the driver INI " + ini.string() + " is missing");
  std::vector<std::u16string> dependent;
  Copy(ini, folder / ToUtf8(s.dataFile));
  // The driver folder's other files: the model files and what the build made.
  for (const fs::path& dir : {samples / "driver", samples / "model"}) {
    for (auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name == ToUtf8(s.dataFile) || e.path().extension() == ".md") continue;
      Copy(e.path(), folder / name);
      dependent.push_back(ToU16(name));
    }
  }
  // The modules the build made that the driver names: its own files and every
  // file the INI's section names ("zvui.dll" is found as zvui.so or libzvui.so).
  std::vector<std::u16string> wanted = {s.driverFile, s.configFile};
  std::u16string iniW = ToU16((folder / ToUtf8(s.dataFile)).string());
  for (auto& key : IniKeys(iniW, kSection))
    if (IsFileKey(key) && !IsPrinterDataKey(key)) wanted.push_back(Ini(folder / ToUtf8(s.dataFile), kSection, key.c_str()));
  auto stemOf = [](std::u16string n) {
    n = n.substr(n.find_last_of(u"\\/") == std::u16string::npos ? 0 : n.find_last_of(u"\\/") + 1);
    auto dot = n.find_last_of(u'.');
    return zv::ToLower(dot == std::u16string::npos ? n : n.substr(0, dot));
  };
  size_t modulesCopied = 0;
  if (!modules.empty() && fs::is_directory(modules, ec)) {
    for (auto& e : fs::directory_iterator(modules, ec)) {
      if (!e.is_regular_file() || e.path().extension() != ".so") continue;
      std::u16string stem = zv::ToLower(ToU16(e.path().stem().string()));
      if (stem.rfind(u"lib", 0) == 0 && stem.size() > 3) stem = stem.substr(3);
      const std::u16string* named = nullptr;
      for (auto& w : wanted)
        if (!w.empty() && stemOf(w) == stem) named = &w;
      if (!named) continue;
      Copy(e.path(), folder / e.path().filename());
      if (!zv::EqualsNoCase(*named, s.driverFile) && !zv::EqualsNoCase(*named, s.configFile)) dependent.push_back(*named);
      ++modulesCopied;
    }
  }

  // The model configuration file gets its check key.
  std::u16string cfgx = Ini(folder / ToUtf8(s.dataFile), kSection, u"CFGX");
  if (!cfgx.empty() && fs::is_regular_file(folder / ToUtf8(cfgx), ec) && !StampCfgxKey(folder / ToUtf8(cfgx)))
    Fail(4, "cannot write the check key of " + ToUtf8(cfgx));

  // The configuration cabinet, made from the model files as installed.
  fs::path sampleIni = samples / "sample.ini";
  std::u16string cabName = Ini(sampleIni, u"Cabinet", u"File");
  if (!cabName.empty()) {
    std::vector<std::pair<std::u16string, fs::path>> files;
    for (auto& key : IniKeys(ToU16(sampleIni.string()), u"Cabinet")) {
      if (zv::EqualsNoCase(key, u"File")) continue;
      fs::path source = folder / ToUtf8(Ini(sampleIni, u"Cabinet", key.c_str()));
      if (!fs::is_regular_file(source, ec)) Fail(2, "the cabinet's file " + source.string() + " is missing");
      files.emplace_back(key, source);
    }
    std::string message;
    if (!zv::cab::Create(folder / ToUtf8(cabName), files, zv::cab::Compression::MSZIP, &message))
      Fail(4, "cannot make the cabinet " + ToUtf8(cabName) + ": " + message);
    dependent.push_back(cabName);
  }

  zv::spool::DriverSpec d;
  d.name = s.driver;
  d.driverFile = s.driverFile;
  d.dataFile = s.dataFile;
  d.configFile = s.configFile;
  d.helpFile = s.helpFile;
  d.dependentFiles = dependent;
  d.manufacturer = s.manufacturer;
  d.hardwareId = s.hardwareId;
  d.provider = s.provider;
  if (DWORD rc = zv::spool::InstallDriver(d)) Fail(4, "cannot install the driver: " + Win32Text(rc));

  fs::path portFile = zv::MapPath(std::u16string_view(s.port));
  if (portFile.empty()) Fail(2, "the port '" + ToUtf8(s.port) + "' is not a usable file path");
  Remember(created, portFile.parent_path());
  zv::CreateDirectories(portFile.parent_path(), 0770);
  if (DWORD rc = zv::spool::AddPort({s.port, zv::spool::PortKind::File, u"", 0}))
    Fail(4, "cannot add the port: " + Win32Text(rc));

  zv::spool::DeletePrinter(s.printer);  // a second install replaces the printer
  zv::spool::PrinterSpec p;
  p.name = s.printer;
  p.driver = s.driver;
  p.port = s.port;
  p.comment = s.comment;
  p.location = s.location;
  if (DWORD rc = zv::spool::AddPrinter(p)) Fail(4, "cannot add the printer: " + Win32Text(rc));

  // Append to the list of what installs made here.
  {
    std::ofstream list(root / kManifest, std::ios::app);
    for (auto& c : created) list << fs::relative(c, root, ec).string() << "\n";
  }
  auto events = InstallEvents(s);
  if (!quiet) {
    std::printf("Installed driver '%s' (%zu module%s from %s) and printer '%s' into %s\n", ToUtf8(s.driver).c_str(),
                modulesCopied, modulesCopied == 1 ? "" : "s", modules.empty() ? "nowhere" : modules.string().c_str(),
                ToUtf8(s.printer).c_str(), root.string().c_str());
    for (auto& e : events) std::printf("  %s\n", e.c_str());
  }
}

// Removes what earlier installs made in the root, nothing else.
void WipeEarlierInstall() {
  fs::path root = RootPath();
  std::error_code ec;
  fs::path manifest = root / kManifest;
  std::ifstream in(manifest);
  std::string line;
  fs::path canonRoot = fs::weakly_canonical(root, ec);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    fs::path p = fs::weakly_canonical(root / line, ec);
    auto rel = p.lexically_relative(canonRoot);
    if (rel.empty() || rel.native().substr(0, 2) == "..") continue;  // only inside the root
    fs::remove_all(p, ec);
  }
  fs::remove(manifest, ec);
}

// ---- show ----------------------------------------------------------------------
std::u16string DataFileOf(HANDLE h) {
  DWORD err;
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(h, nullptr, 2, b, cb, n); }, err);
  if (err || buf.empty()) Fail(3, "the printer's driver: " + Win32Text(err));
  auto* d = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  return d->pDataFile ? d->pDataFile : u"";
}

bool IsFileKey(const std::u16string& key) {
  for (const char16_t* k : {u"ModelName", u"DriverNameForInstall", u"DeviceID", u"ModuleFolder", u"OUTSTREAM"})
    if (zv::EqualsNoCase(key, k)) return false;
  return true;
}

bool IsPrinterDataKey(const std::u16string& key) {
  for (const char16_t* k : {u"WAT", u"TINT", u"UCFX"})
    if (zv::EqualsNoCase(key, k)) return true;
  return false;
}

// Keys that name a module (an executable or library) to load.
bool IsModuleKey(const std::u16string& key) {
  std::u16string k = zv::ToLower(key);
  return k.size() > 6 && (k.substr(k.size() - 6) == u"module" || k.find(u"exe") != std::u16string::npos ||
                          k.find(u"qkapi") == 0 || k == u"qkpbidi");
}

void ShowModuleTable(const std::u16string& iniWin) {
  fs::path iniHost = zv::MapPath(std::u16string_view(iniWin));
  std::error_code ec;
  if (iniHost.empty() || !fs::is_regular_file(iniHost, ec)) Fail(3, "the driver INI " + ToUtf8(iniWin) + " is missing");
  std::u16string folder = iniWin.substr(0, iniWin.find_last_of(u'\\') + 1);
  auto keys = IniKeys(iniWin, kSection);
  int modules = 0;
  std::printf("Module table of %s\n  [%s]\n", ToUtf8(iniWin).c_str(), ToUtf8(kSection).c_str());
  for (auto& key : keys) {
    std::u16string value = Ini(iniWin, kSection, key.c_str());
    std::string where;
    if (!IsFileKey(key)) {
      where = "";
    } else if (IsPrinterDataKey(key)) {
      where = "printer data";
    } else {
      fs::path found = zv::ResolveModulePath(ToUtf8(folder + value), {});
      if (found.empty()) {
        // Data files are looked up as they are named.
        fs::path direct = zv::MapPath(std::u16string_view(folder + value));
        if (!direct.empty() && fs::exists(direct, ec)) found = direct;
      }
      where = found.empty() ? "missing" : "present (" + found.filename().string() + ")";
    }
    if (IsModuleKey(key) && !value.empty()) ++modules;
    std::printf("  %-22s %-20s %s\n", ToUtf8(key).c_str(), ToUtf8(value).c_str(), where.c_str());
  }
  if (modules == 0) Fail(5, "the driver INI " + ToUtf8(iniWin) + " names no modules in its section \"" + ToUtf8(kSection) + "\"");
}

void ShowPrinter(const std::u16string& name) {
  Printer pr(name);
  DWORD err;
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(pr.get(), 2, b, cb, n); }, err);
  if (err) Fail(3, "printer '" + ToUtf8(name) + "': " + Win32Text(err));
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  std::u16string port = p->pPortName;
  std::string portKind = "unknown port";
  for (auto& e : zv::spool::ListPorts()) {
    if (!zv::EqualsNoCase(e.name, port)) continue;
    if (e.kind == zv::spool::PortKind::File)
      portKind = "file port, writes to " + zv::spool::FilePortTarget(port).string();
    else if (e.kind == zv::spool::PortKind::Nul)
      portKind = "discards what it is sent";
    else
      portKind = "Standard TCP/IP port";
  }
  std::u16string ini = DataFileOf(pr.get());
  std::printf("Printer %s\n", ToUtf8(p->pPrinterName).c_str());
  std::printf("  driver     %s\n", ToUtf8(p->pDriverName).c_str());
  std::printf("  port       %s (%s)\n", ToUtf8(port).c_str(), portKind.c_str());
  if (p->pComment && *p->pComment) std::printf("  comment    %s\n", ToUtf8(p->pComment).c_str());
  std::printf("  driver INI %s\n\n", ToUtf8(ini).c_str());
  ShowModuleTable(ini);
}

void List() {
  DWORD need = 0, count = 0;
  std::vector<uint8_t> buf;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  if (!EnumPrintersW(flags, nullptr, 2, nullptr, 0, &need, &count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) Fail(3, "printers: " + Win32Text(GetLastError()));
    buf.resize(need);
    if (!EnumPrintersW(flags, nullptr, 2, buf.data(), need, &need, &count)) Fail(3, "printers: " + Win32Text(GetLastError()));
  }
  std::printf("Printers:\n");
  auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    std::printf("  %-24s driver %s, port %s\n", ToUtf8(printers[i].pPrinterName).c_str(),
                ToUtf8(printers[i].pDriverName).c_str(), ToUtf8(printers[i].pPortName).c_str());
  if (!count) std::printf("  (none)\n");
  buf.clear();
  count = 0;
  if (!EnumPortsW(nullptr, 2, nullptr, 0, &need, &count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) Fail(3, "ports: " + Win32Text(GetLastError()));
    buf.resize(need);
    if (!EnumPortsW(nullptr, 2, buf.data(), need, &need, &count)) Fail(3, "ports: " + Win32Text(GetLastError()));
  }
  std::printf("Ports:\n");
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    std::printf("  %-24s %s\n", ToUtf8(ports[i].pPortName).c_str(), ToUtf8(ports[i].pDescription).c_str());
  if (!count) std::printf("  (none)\n");
  std::printf("Drivers:\n");
  auto drivers = zv::spool::ListDrivers();
  for (auto& d : drivers)
    std::printf("  %-24s %s\n", ToUtf8(d).c_str(), zv::spool::DriverFolder(d).string().c_str());
  if (drivers.empty()) std::printf("  (none)\n");
}

void Modules(const std::u16string& name) {
  // A printer's driver, or a driver by name.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, &d)) {
    std::u16string ini;
    try {
      ini = DataFileOf(h);
    } catch (...) {
      ClosePrinter(h);
      throw;
    }
    ClosePrinter(h);
    ShowModuleTable(ini);
    return;
  }
  for (auto& drv : zv::spool::ListDrivers()) {
    if (!zv::EqualsNoCase(drv, name)) continue;
    // The data file of the driver: the INI in its folder named by its record.
    fs::path folder = zv::spool::DriverFolder(drv);
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) {
      std::string ext = e.path().extension().string();
      for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (ext == ".INI") {
        ShowModuleTable(zv::spool::DriverFolderWindows(drv) + u"\\" + ToU16(e.path().filename().string()));
        return;
      }
    }
    Fail(3, "driver '" + ToUtf8(name) + "' has no driver INI in " + folder.string());
  }
  Fail(3, "no printer or driver named '" + ToUtf8(name) + "'");
}

void Print(const std::u16string& name, const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) Fail(2, "cannot read " + file.string());
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(2, "cannot read " + file.string());
  Printer pr(name);
  std::u16string doc = ToU16(file.filename().string());
  DOC_INFO_1W di{doc.data(), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD job = StartDocPrinterW(pr.get(), 1, reinterpret_cast<LPBYTE>(&di));
  if (!job) Fail(3, "cannot start a job on '" + ToUtf8(name) + "': " + Win32Text(GetLastError()));
  std::vector<char> buf(65536);
  uint64_t total = 0;
  while (in) {
    in.read(buf.data(), std::streamsize(buf.size()));
    DWORD n = DWORD(in.gcount()), w = 0;
    if (!n) break;
    if (!WritePrinter(pr.get(), buf.data(), n, &w)) {
      DWORD e = GetLastError();
      AbortPrinter(pr.get());
      Fail(3, "job " + std::to_string(job) + ": " + Win32Text(e));
    }
    total += n;
  }
  if (!EndDocPrinter(pr.get()))
    Fail(3, "job " + std::to_string(job) + " could not be sent to the port: " + Win32Text(GetLastError()));
  std::printf("Job %u: %llu bytes sent to '%s'\n", job, static_cast<unsigned long long>(total), ToUtf8(name).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    size_t i = 0;
    while (i < args.size() && args[i].rfind("--", 0) == 0) {
      if (args[i] == "--help" || args[i] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      if (args[i] == "--root" && i + 1 < args.size()) {
        setenv("ZV_ROOT", fs::absolute(args[i + 1]).c_str(), 1);
        i += 2;
        continue;
      }
      Fail(1, "unknown option '" + args[i] + "' (see zvhost --help)");
    }
    if (i >= args.size()) Fail(1, "no command given (see zvhost --help)");
    std::string cmd = args[i++];
    std::vector<std::string> rest(args.begin() + long(i), args.end());
    auto need = [&](size_t n) {
      if (rest.size() != n) Fail(1, "'" + cmd + "' takes " + std::to_string(n) + " argument(s) (see zvhost --help)");
    };
    if (cmd == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (cmd == "install" || cmd == "demo") {
      fs::path samples = ZV_DEFAULT_SAMPLES_DIR, modules = ZV_DEFAULT_MODULES_DIR;
      for (size_t k = 0; k < rest.size(); ++k) {
        if (rest[k] == "--samples" && k + 1 < rest.size()) samples = rest[++k];
        else if (rest[k] == "--modules" && k + 1 < rest.size()) modules = rest[++k];
        else Fail(1, "unknown argument '" + rest[k] + "' to " + cmd);
      }
      if (samples.empty()) Fail(1, "no sample folder known: give --samples DIR");
      if (cmd == "demo") WipeEarlierInstall();
      Install(samples, modules, false);
      if (cmd == "demo") {
        Sample s = ReadSample(samples);
        std::printf("\n");
        ShowPrinter(s.printer);
      }
      return 0;
    }
    RequireRoot();
    if (cmd == "list") {
      need(0);
      List();
    } else if (cmd == "show") {
      need(1);
      ShowPrinter(ToU16(rest[0]));
    } else if (cmd == "modules") {
      need(1);
      Modules(ToU16(rest[0]));
    } else if (cmd == "print") {
      need(2);
      Print(ToU16(rest[0]), rest[1]);
    } else {
      Fail(1, "unknown command '" + cmd + "' (see zvhost --help)");
    }
    return 0;
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "zvhost: %s\n", f.text.c_str());
    return f.code;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zvhost: %s\n", e.what());
    return 4;
  }
}
