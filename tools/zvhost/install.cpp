// zvhost install and demo: the sample driver and printer put into a root.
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
#include "tools/zvhost/install_local.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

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
  InstallLocalPrinter(samples, modules, s.driver, created, quiet);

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

void RunInstall(const std::string& cmd, const std::vector<std::string>& rest) {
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
}

CommandRegistrar installCmd{{"install",
                             "  install [--samples DIR] [--modules DIR]\n"
                             "                      install the sample driver and its printer into the root\n",
                             10, false, [](const std::vector<std::string>& a) {
                               RunInstall("install", a);
                               return 0;
                             }}};
CommandRegistrar demoCmd{{"demo",
                          "  demo [--samples DIR] [--modules DIR]\n"
                          "                      install into a fresh root (what an earlier install left\n"
                          "                      there is removed first) and show the printer\n",
                          11, false, [](const std::vector<std::string>& a) {
                            RunInstall("demo", a);
                            return 0;
                          }}};

}  // namespace
}  // namespace zvhost
