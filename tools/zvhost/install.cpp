// zvhost install and demo: the sample driver and printer put into a root.
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "platform/registry/filelock.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "platform/xml/xml.h"
#include "tools/zvhost/install_forms.h"
#include "tools/zvhost/install_local.h"
#include "tools/zvhost/install_net.h"
#include "tools/zvhost/install_qkapi.h"

#include "tools/zvhost/config_module.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/sample.h"

// After the platform headers, whose names some of its macros would take.
#include <fcntl.h>

namespace zvhost {
namespace {

bool Inside(const fs::path& p, const fs::path& folder) {
  auto rel = p.lexically_relative(folder);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// A file of the sample: a regular file that, its links followed, lies in the
// sample folder.
bool SampleFile(const fs::path& file, const fs::path& sampleReal) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  fs::path real = fs::canonical(file, ec);
  return !ec && Inside(real, sampleReal);
}

// Whether bytes are a well-formed XML document.
bool WellFormedXml(const fs::path& file, std::string* why) {
  auto bytes = zv::ReadWholeFile(file, 64u << 20);
  if (!bytes) {
    *why = "cannot be read";
    return false;
  }
  zv::xml::Document doc = zv::xml::Document::Create();
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc.loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes->data()), bytes->size()), &ok);
  if (ok == VARIANT_TRUE) return true;
  zv::xml::ParseError e;
  doc.get_parseError(&e);
  *why = "is not well-formed XML (" + ToUtf8(e.reason) + ", line " + std::to_string(e.line) + ")";
  return false;
}

void Copy(const fs::path& from, const fs::path& to) {
  if (std::string why = CopyFileText(from, to); !why.empty())
    Fail(4, "cannot copy " + from.string() + " to " + to.string() + ": " + why);
}

// What the spooler does with a driver's configuration module when a driver or
// a printer is installed: the driver and printer initialize events, and the
// driver's default DEVMODE stored as the printer's. Skipped (and said so) while
// the module is not built, or for an event it does not export.
constexpr DWORD kDriverEventInitialize = 1;
constexpr INT kPrinterEventInitialize = 3;
constexpr DWORD kCdmDriverDefault = 2;
using DrvDriverEventFn = PFN_DrvDriverEvent;
using DrvPrinterEventFn = PFN_DrvPrinterEvent;
using DrvUpgradePrinterFn = PFN_DrvUpgradePrinter;
// DRIVER_UPGRADE_INFO_1: the printer's name and the old driver's folder.
struct UpgradeInfo1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
};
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

// `upgrade`: the printer was there before this install, so it is upgraded
// to the driver (DrvUpgradePrinter at level 1) instead of being initialised.
std::vector<std::string> InstallEvents(const Sample& s, bool upgrade) {
  std::vector<std::string> said;
  std::u16string folder = zv::spool::DriverFolderWindows(s.driver) + u"\\";
  LoadedConfigModule m(folder + s.configFile);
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
  auto upgradePrinter = upgrade ? m.Get<DrvUpgradePrinterFn>("DrvUpgradePrinter") : nullptr;
  if (upgradePrinter) {
    std::u16string old = folder;
    UpgradeInfo1 info{printer.data(), old.data()};
    BOOL ok = upgradePrinter(1, reinterpret_cast<LPBYTE>(&info));
    said.push_back(std::string("printer upgrade: ") + (ok ? "done" : "failed"));
  } else if (auto printerEvent = m.Get<DrvPrinterEventFn>("DrvPrinterEvent")) {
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

std::vector<std::string> ReadManifest(const fs::path& root) {
  std::vector<std::string> lines;
  auto text = zv::ReadWholeFile(root / kManifest, 1u << 20);
  if (!text) return lines;
  size_t pos = 0;
  while (pos < text->size()) {
    size_t nl = text->find('\n', pos);
    if (nl == std::string::npos) nl = text->size();
    std::string line = text->substr(pos, nl - pos);
    if (ManifestEntry(line)) lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

// Adds what this install is about to make to the manifest, before it is made,
// so that a demo removes it even when the install is cut short.
void RecordInManifest(const fs::path& root, const std::vector<fs::path>& created) {
  std::vector<std::string> lines = ReadManifest(root);
  std::error_code ec;
  bool changed = false;
  for (auto& c : created) {
    std::string rel = c.lexically_relative(root).string();
    if (!ManifestEntry(rel)) continue;
    if (std::find(lines.begin(), lines.end(), rel) != lines.end()) continue;
    lines.push_back(rel);
    changed = true;
  }
  if (!changed && fs::exists(root / kManifest, ec)) return;
  std::string text;
  for (auto& l : lines) text += l + "\n";
  if (!zv::ReplaceFileAtomic(root / kManifest, std::string_view(text), 0644))
    Fail(4, "cannot write " + (root / kManifest).string() + ": " + Win32Text(GetLastError()));
}

// The folder an install prepares a driver's files in, beside the driver's
// folder, and the one the driver's earlier files are moved to: dot names the
// spooler never lists. Any found by a later install (which holds the install
// lock) were left by an install that was cut short.
constexpr const char* kStagingPrefix = ".zvhost-staging-";
constexpr const char* kRetiredPrefix = ".zvhost-retired-";

void RemoveLeftovers(const fs::path& driversDir) {
  std::error_code ec;
  for (auto& e : fs::directory_iterator(driversDir, ec)) {
    std::string n = e.path().filename().string();
    if (n.rfind(kStagingPrefix, 0) == 0 || n.rfind(kRetiredPrefix, 0) == 0) fs::remove_all(e.path(), ec);
  }
}

// Puts staging in the place of folder in one step (the folder's earlier files,
// if any, end in retired). False with errno set when it cannot.
bool Swap(const fs::path& staging, const fs::path& folder, const fs::path& retired) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return ::rename(staging.c_str(), folder.c_str()) == 0;
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    fs::rename(staging, retired, ec);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without an exchange: two renames.
  if (::rename(folder.c_str(), retired.c_str()) != 0) return false;
  if (::rename(staging.c_str(), folder.c_str()) != 0) {
    int e = errno;
    ::rename(retired.c_str(), folder.c_str());
    errno = e;
    return false;
  }
  return true;
}

// Everything the install reads, read and checked before anything is written:
// a sample that cannot be installed leaves the root as it is.
struct InstallPlan {
  fs::path samples, modules, ini, sampleIni;
  Sample s;
  std::vector<std::pair<std::string, fs::path>> sources;
  std::u16string cfgx, cabName;
  std::vector<std::pair<std::u16string, std::u16string>> cabEntries;
  // The help cabinet: its name and its entries, each a help file the build
  // compiled (modules/help); none when the build made no help files.
  struct HelpCab {
    std::u16string name;
    std::vector<std::pair<std::u16string, fs::path>> entries;
  };
  std::vector<HelpCab> helpCabs;
  fs::path portFile;
  std::optional<LocalPrinterPlan> local;
  std::optional<NetPrinterPlan> net;
  std::optional<QkapiConfigPlan> qkapi;
  SamplePrinterData printerData;
  std::vector<fs::path> forms;
};

InstallPlan CheckInstall(const fs::path& samples, const fs::path& modules) {
  InstallPlan plan;
  plan.samples = samples;
  plan.modules = modules;
  Sample& s = plan.s;
  s = ReadSample(samples);
  std::error_code ec;
  const fs::path sampleReal = fs::canonical(samples, ec);
  if (ec) Fail(2, "no sample at " + samples.string());
  const fs::path sampleIni = plan.sampleIni = samples / "sample.ini";
  if (!modules.empty() && !fs::is_directory(modules, ec))
    Fail(2, "no module folder at " + modules.string() + " (give --modules the build's modules/ folder)");
  if (!zv::spool::DriverFolder(s.driver).has_filename()) Fail(2, "'" + ToUtf8(s.driver) + "' cannot be a driver name");

  // The driver folder's files: the driver INI, the model files and whatever
  // else the sample's driver/ and model/ folders hold (not their notes).
  fs::path ini = plan.ini = samples / "driver" / ToUtf8(s.dataFile);
  if (!SampleFile(ini, sampleReal)) Fail(2, "the driver INI " + ini.string() + " is missing (or is no file of the sample)");
  auto& sources = plan.sources;
  sources = {{ToUtf8(s.dataFile), ini}};
  for (const fs::path& dir : {samples / "driver", samples / "model"}) {
    for (auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      if (name == ToUtf8(s.dataFile) || e.path().extension() == ".md") continue;
      if (e.is_directory(ec)) continue;
      if (!SampleFile(e.path(), sampleReal))
        Fail(2, e.path().string() + " is not a file of the sample (a link out of it?); nothing was installed");
      std::string ext = e.path().extension().string();
      for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
      std::string why;
      if (ext == ".XML" && !WellFormedXml(e.path(), &why))
        Fail(2, "the model file " + e.path().string() + " " + why + "; nothing was installed");
      sources.emplace_back(name, e.path());
    }
  }
  auto shipped = [&](const std::u16string& name) {
    for (auto& [n, p] : sources)
      if (zv::EqualsNoCase(ToU16(n), name)) return true;
    return false;
  };
  // The model configuration file named by the driver INI.
  std::u16string& cfgx = plan.cfgx;
  cfgx = Ini(ini, kSection, u"CFGX");
  if (!cfgx.empty()) NeedPlainName(ini, "CFGX", cfgx);
  // The configuration cabinet: its name and its entries, each a file of the
  // driver folder under a plain name.
  std::u16string& cabName = plan.cabName;
  cabName = Ini(sampleIni, u"Cabinet", u"File");
  auto& cabEntries = plan.cabEntries;
  if (!cabName.empty()) {
    NeedPlainName(sampleIni, "the cabinet File", cabName);
    for (auto& key : IniKeys(ToU16(sampleIni.string()), u"Cabinet")) {
      if (zv::EqualsNoCase(key, u"File")) continue;
      std::u16string source = Ini(sampleIni, u"Cabinet", key.c_str());
      NeedPlainName(sampleIni, "the cabinet entry", key);
      NeedPlainName(sampleIni, "the cabinet's file", source);
      if (!shipped(source)) Fail(2, sampleIni.string() + ": the cabinet's file " + ToUtf8(source) + " is not in the sample");
      cabEntries.emplace_back(key, source);
    }
  }
  // The help cabinets (the driver's and the job arranger's), made from the
  // help files the build compiled.
  for (const char16_t* section : {u"HelpCabinet", u"ArrangerHelpCabinet"}) {
    const std::u16string helpCab = Ini(sampleIni, section, u"File");
    if (helpCab.empty() || modules.empty()) continue;
    NeedPlainName(sampleIni, "the help cabinet File", helpCab);
    std::vector<std::pair<std::u16string, fs::path>> entries;
    for (auto& key : IniKeys(ToU16(sampleIni.string()), section)) {
      if (zv::EqualsNoCase(key, u"File")) continue;
      const std::u16string source = Ini(sampleIni, section, key.c_str());
      NeedPlainName(sampleIni, "the help cabinet entry", key);
      NeedPlainName(sampleIni, "the help cabinet's file", source);
      const fs::path built = modules / "help" / ToUtf8(source);
      if (fs::is_regular_file(built, ec)) entries.emplace_back(key, built);
    }
    if (!entries.empty()) plan.helpCabs.push_back({helpCab, std::move(entries)});
  }
  // The port: a file inside the root.
  fs::path& portFile = plan.portFile;
  portFile = zv::MapPathInRoot(std::u16string_view(s.port));
  if (portFile.empty() || !portFile.has_filename())
    Fail(2, sampleIni.string() + ": the port '" + ToUtf8(s.port) + "' is not a file path inside the root");

  if (!zv::spool::ValidPrinterName(s.printer))
    Fail(2, sampleIni.string() + ": [Printer] Name '" + ToUtf8(s.printer) + "' cannot be a printer name");

  // The printers' settings, the local and the network printer, and the
  // bidirectional library's file that plays them.
  plan.printerData = ReadSamplePrinterData(samples);
  plan.local = CheckLocalPrinter(samples, modules);
  std::vector<std::u16string> printers = {s.printer}, ports = {s.port};
  if (plan.local) {
    // Names the spooler would refuse, or that would take the sample printer's
    // place or its port's, once the install had begun.
    const std::string where = sampleIni.string() + ": [LocalPrinter] ";
    const LocalPrinterPlan& l = *plan.local;
    if (!zv::spool::ValidPrinterName(l.printer))
      Fail(2, where + "Name '" + ToUtf8(l.printer) + "' cannot be a printer name");
    if (zv::EqualsNoCase(l.printer, s.printer))
      Fail(2, where + "Name '" + ToUtf8(l.printer) + "' is the name of another printer of the sample");
    if (!zv::spool::ValidPortName(l.port)) Fail(2, where + "Port '" + ToUtf8(l.port) + "' cannot be a port name");
    if (zv::EqualsNoCase(l.port, s.port))
      Fail(2, where + "Port '" + ToUtf8(l.port) + "' is the port of another printer of the sample");
    if (!zv::spool::ValidMonitorName(l.monitor))
      Fail(2, where + "Monitor '" + ToUtf8(l.monitor) + "' cannot be a port monitor's name");
    printers.push_back(l.printer);
    ports.push_back(l.port);
  }
  plan.net = CheckNetPrinter(samples, printers, ports);
  plan.qkapi = CheckQkapiConfig(samples, ini, shipped);
  plan.forms = CheckSampleForms(samples);
  return plan;
}

// What an install changed, put back as it was when the install cannot
// finish: the driver's earlier folder in the place of the new one, and the
// spooler's records of the driver, the ports and the printers.
class InstallRollback {
 public:
  InstallRollback(const fs::path& folder, const fs::path& retired, zv::spool::SavedRecords records)
      : folder_(folder), retired_(retired), records_(std::move(records)) {}
  ~InstallRollback() {
    if (done_) return;
    if (swapped_) {
      std::error_code ec;
      if (fs::exists(retired_, ec)) {
        // The earlier files back in place, the new ones to the retired name
        // (removed with it).
        const fs::path aside = retired_.string() + ".new";
        if (::rename(folder_.c_str(), aside.c_str()) == 0) {
          ::rename(retired_.c_str(), folder_.c_str());
          fs::rename(aside, retired_, ec);
        }
      } else {
        fs::remove_all(folder_, ec);  // there were none
      }
    }
    zv::spool::RestoreRecords(records_);
  }
  InstallRollback(const InstallRollback&) = delete;
  InstallRollback& operator=(const InstallRollback&) = delete;
  void Swapped() { swapped_ = true; }
  void Done() { done_ = true; }

 private:
  fs::path folder_, retired_;
  zv::spool::SavedRecords records_;
  bool swapped_ = false, done_ = false;
};

void ApplyInstall(const InstallPlan& plan, bool quiet) {
  const Sample& s = plan.s;
  const fs::path& modules = plan.modules;
  const fs::path& ini = plan.ini;
  const auto& sources = plan.sources;
  const std::u16string& cfgx = plan.cfgx;
  const std::u16string& cabName = plan.cabName;
  const auto& cabEntries = plan.cabEntries;
  const fs::path& portFile = plan.portFile;
  std::error_code ec;
  // One install at a time.
  fs::path root = zv::Root();
  zv::FileLock lock(root / ".zvhost-install.lock", true);
  if (!lock.ok()) Fail(3, "cannot take the install lock in " + root.string() + ": " + Win32Text(DWORD(lock.error())));
  const fs::path folder = zv::spool::DriverFolder(s.driver);
  const fs::path driversDir = folder.parent_path();
  {
    std::vector<fs::path> created;
    for (const fs::path& p : {root / "spool", root / "registry", folder, portFile.parent_path()})
      if (!fs::exists(p, ec)) created.push_back(p);
    if (plan.qkapi) created.push_back(folder / ToUtf8(plan.qkapi->name));
    RecordInManifest(root, created);
  }
  if (!zv::CreateDirectories(driversDir, 0755)) Fail(4, "cannot create " + driversDir.string());
  RemoveLeftovers(driversDir);
  const std::string tag = std::to_string(::getpid());
  const fs::path staging = driversDir / (kStagingPrefix + tag);
  const fs::path retired = driversDir / (kRetiredPrefix + tag);
  if (::mkdir(staging.c_str(), 0755) != 0) Fail(4, "cannot create " + staging.string() + ": " + std::strerror(errno));
  ::chmod(staging.c_str(), 0755);
  struct Cleanup {
    fs::path a, b;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(a, e);
      fs::remove_all(b, e);
    }
  } cleanup{staging, retired};
  std::vector<std::u16string> printers = {s.printer};
  if (plan.local) printers.push_back(plan.local->printer);
  if (plan.net) printers.push_back(plan.net->printer);
  InstallRollback rollback(folder, retired, zv::spool::SaveRecords(s.driver, printers));

  std::vector<std::u16string> dependent;
  for (auto& [name, from] : sources) {
    Copy(from, staging / name);
    if (name != ToUtf8(s.dataFile)) dependent.push_back(ToU16(name));
  }
  // The bidirectional library's file, under the name the driver INI gives it.
  if (plan.qkapi) {
    Copy(plan.qkapi->from, staging / ToUtf8(plan.qkapi->name));
    dependent.push_back(plan.qkapi->name);
  }
  // The modules the build made that the driver names: its own files and every
  // file the INI's section names ("zvui.dll" is found as zvui.so or libzvui.so).
  // The display-list players `zvhost replay` plays into go with them, the one
  // the INI does not name (zvoutm) too, and so does the status utility's
  // program, which its interface library names (zvstatusmon, beside it).
  std::vector<std::u16string> wanted = {s.driverFile, s.configFile, u"zvoutf.dll", u"zvoutw.dll", u"zvoutm.dll",
                                        u"zvstatusmon.exe"};
  std::u16string iniW = ToU16(ini.string());
  for (auto& key : IniKeys(iniW, kSection))
    if (IsFileKey(key) && !IsPrinterDataKey(key)) wanted.push_back(Ini(ini, kSection, key.c_str()));
  auto stemOf = [](std::u16string n) {
    n = n.substr(n.find_last_of(u"\\/") == std::u16string::npos ? 0 : n.find_last_of(u"\\/") + 1);
    auto dot = n.find_last_of(u'.');
    return zv::ToLower(dot == std::u16string::npos ? n : n.substr(0, dot));
  };
  size_t modulesCopied = 0;
  if (!modules.empty()) {
    for (auto& e : fs::directory_iterator(modules, ec)) {
      // Modules, and the programs the INI names ("zvarrange.exe" is found as
      // the program zvarrange).
      const bool program = e.is_regular_file() && e.path().extension().empty() &&
                           (fs::status(e.path(), ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
      if (!e.is_regular_file() || (e.path().extension() != ".so" && !program)) continue;
      std::u16string stem = zv::ToLower(ToU16((program ? e.path().filename() : e.path().stem()).string()));
      if (stem.rfind(u"lib", 0) == 0 && stem.size() > 3) stem = stem.substr(3);
      const std::u16string* named = nullptr;
      for (auto& w : wanted)
        if (!w.empty() && stemOf(w) == stem) named = &w;
      if (!named) continue;
      Copy(e.path(), staging / e.path().filename());
      if (program) fs::permissions(staging / e.path().filename(), fs::perms(0755), ec);
      if (!zv::EqualsNoCase(*named, s.driverFile) && !zv::EqualsNoCase(*named, s.configFile)) dependent.push_back(*named);
      ++modulesCopied;
    }
  }

  // The model configuration file gets its check key.
  if (!cfgx.empty() && fs::is_regular_file(staging / ToUtf8(cfgx), ec) && !StampCfgxKey(staging / ToUtf8(cfgx)))
    Fail(4, "cannot write the check key of " + ToUtf8(cfgx));

  // The configuration cabinet, made from the model files as installed.
  if (!cabName.empty()) {
    std::vector<std::pair<std::u16string, fs::path>> files;
    for (auto& [entry, source] : cabEntries) {
      std::string found;
      for (auto& [n, p] : sources)
        if (zv::EqualsNoCase(ToU16(n), source)) found = n;
      files.emplace_back(entry, staging / found);
    }
    std::string message;
    if (!zv::cab::Create(staging / ToUtf8(cabName), files, zv::cab::Compression::MSZIP, &message))
      Fail(4, "cannot make the cabinet " + ToUtf8(cabName) + ": " + message);
    dependent.push_back(cabName);
  }

  // The help cabinets.
  for (const auto& cab : plan.helpCabs) {
    std::string message;
    if (!zv::cab::Create(staging / ToUtf8(cab.name), cab.entries, zv::cab::Compression::MSZIP, &message))
      Fail(4, "cannot make the help cabinet " + ToUtf8(cab.name) + ": " + message);
    dependent.push_back(cab.name);
  }

  // The driver's files, complete, take the place of the earlier ones at once.
  if (!Swap(staging, folder, retired))
    Fail(4, "cannot put the driver's files into " + folder.string() + ": " + std::strerror(errno));
  rollback.Swapped();
  // From here a failure puts the earlier install back.
  const std::string putBack = "; the earlier install was put back";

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
  if (DWORD rc = zv::spool::InstallDriver(d)) Fail(4, "cannot install the driver: " + Win32Text(rc) + putBack);

  if (!zv::CreateDirectories(portFile.parent_path(), 0770))
    Fail(4, "cannot create " + portFile.parent_path().string() + putBack);
  if (DWORD rc = zv::spool::AddPort({s.port, zv::spool::PortKind::File, u"", 0}))
    Fail(4, "cannot add the port: " + Win32Text(rc) + putBack);

  // A second install replaces the printer, which is then upgraded.
  bool existed = false;
  {
    HANDLE h = nullptr;
    std::u16string name = s.printer;
    existed = OpenPrinterW(name.data(), &h, nullptr) != FALSE;
    if (existed) ClosePrinter(h);
  }
  zv::spool::DeletePrinter(s.printer);
  zv::spool::PrinterSpec p;
  p.name = s.printer;
  p.driver = s.driver;
  p.port = s.port;
  p.comment = s.comment;
  p.location = s.location;
  p.forms = s.forms;
  if (DWORD rc = zv::spool::AddPrinter(p)) Fail(4, "cannot add the printer: " + Win32Text(rc) + putBack);
  std::vector<std::string> events;
  try {
    if (plan.local)
      InstallLocalPrinter(*plan.local, s.driver, [&](const fs::path& made) { RecordInManifest(root, {made}); }, quiet);
    if (plan.net) InstallNetPrinter(*plan.net, s.driver, quiet);
    events = StoreSamplePrinterData(plan.printerData, s.printer);
    for (auto& e : InstallSampleForms(plan.forms, [&](const fs::path& made) { RecordInManifest(root, {made}); }))
      events.push_back(e);
    for (auto& e : InstallEvents(s, existed)) events.push_back(e);
  } catch (const Failure& f) {
    Fail(f.code, f.text + putBack);
  }
  rollback.Done();
  if (!quiet) {
    std::printf("Installed driver '%s' (%zu module%s from %s) and printer '%s' into %s\n", ToUtf8(s.driver).c_str(),
                modulesCopied, modulesCopied == 1 ? "" : "s", modules.empty() ? "nowhere" : modules.string().c_str(),
                ToUtf8(s.printer).c_str(), root.string().c_str());
    for (auto& e : events) std::printf("  %s\n", e.c_str());
  }
}

// Removes what earlier installs made in the root, nothing else: each manifest
// entry names a path strictly below the root, reached without leaving it
// through a link; the root itself is never removed.
void WipeEarlierInstall() {
  fs::path root = RootPath();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  fs::path realRoot = fs::canonical(root, ec);
  if (ec) return;
  for (const std::string& line : ReadManifest(root)) {
    fs::path rel = *ManifestEntry(line);
    fs::path p = root / rel;
    // The folder holding it, its links followed, must lie in the root (or be it).
    fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec || (parent != realRoot && !Inside(parent, realRoot))) continue;
    fs::remove_all(parent / p.filename(), ec);  // a link itself goes, never what it leads to
  }
  fs::remove(root / kManifest, ec);
}

void RunInstall(const std::string& cmd, const std::vector<std::string>& rest) {
  fs::path samples = ZV_DEFAULT_SAMPLES_DIR, modules = ZV_DEFAULT_MODULES_DIR;
  for (size_t k = 0; k < rest.size(); ++k) {
    if (rest[k] == "--samples" || rest[k] == "--modules") {
      if (k + 1 >= rest.size() || rest[k + 1].rfind("--", 0) == 0)
        Fail(1, cmd + ": " + rest[k] + " needs a folder (see zvhost --help)");
      (rest[k] == "--samples" ? samples : modules) = rest[k + 1];
      ++k;
    } else {
      Fail(1, "unknown argument '" + rest[k] + "' to " + cmd + " (see zvhost --help)");
    }
  }
  if (samples.empty()) Fail(1, "no sample folder known: give --samples DIR");
  // A sample that cannot be installed leaves the root as it is, even for a demo.
  const InstallPlan plan = CheckInstall(samples, modules);
  if (cmd == "demo") WipeEarlierInstall();
  ApplyInstall(plan, false);
  if (cmd == "demo") {
    Sample s = ReadSample(samples);
    std::printf("\n");
    ShowPrinter(s.printer);
  }
}

CommandRegistrar installCmd{{"install",
                             "  install [--samples DIR] [--modules DIR]\n"
                             "                      install the sample driver and its printers into the root\n",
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
