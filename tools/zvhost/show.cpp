// zvhost list, show and modules: what a root holds.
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
#include "platform/xml/xml.h"

#include "tools/zvhost/host.h"

namespace zvhost {

// The lambda lets Query call GetPrinterDriverW with a buffer and size of its choosing. A driver
// record without a data file gives an empty string, not an error.
std::u16string DataFileOf(HANDLE h) {
  DWORD err;
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(h, nullptr, 2, b, cb, n); }, err);
  if (err || buf.empty()) Fail(3, "the printer's driver: " + Win32Text(err));
  auto* d = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  return d->pDataFile ? d->pDataFile : u"";
}

// Some keys hold plain text. Whatever is not listed here counts as a file name, so a new text key
// has to be added or the table looks for a file of that name.
bool IsFileKey(const std::u16string& key) {
  for (const char16_t* k : {u"ModelName", u"DriverNameForInstall", u"DeviceID", u"ModuleFolder", u"OUTSTREAM"})
    if (zv::EqualsNoCase(key, k)) return false;
  return true;
}

// ShowModuleTable asks this only after IsFileKey has said yes; a match keeps the key's value from
// being looked up as a file.
bool IsPrinterDataKey(const std::u16string& key) {
  for (const char16_t* k : {u"WAT", u"TINT", u"UCFX"})
    if (zv::EqualsNoCase(key, k)) return true;
  return false;
}

// Keys that name a module (an executable or library) to load.
bool IsModuleKey(const std::u16string& key) {
  // The length test comes first because size() - 6 would wrap around on a shorter key; it also
  // rules out keys of six letters or fewer for the other tests. SmallQKAPIModule matches by its
  // ending, and find() == 0 means "starts with".
  std::u16string k = zv::ToLower(key);
  return k.size() > 6 && (k.substr(k.size() - 6) == u"module" || k.find(u"exe") != std::u16string::npos ||
                          k.find(u"qkapi") == 0 || k == u"qkpbidi");
}

// Why a file of the driver folder that can be checked (a cabinet, an XML
// document) is damaged; empty when it is sound or cannot be checked here.
std::string Damage(const fs::path& file) {
  std::string ext = file.extension().string();
  for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::error_code ec;
  // A folder or a file that has vanished is not called damaged; the error_code form keeps the test
  // from throwing.
  if (!fs::is_regular_file(file, ec)) return {};
  if (ext == ".CAB") {
    std::vector<zv::cab::Entry> entries;
    std::string message;
    if (!zv::cab::List(file, &entries, &message)) return message.empty() ? "not a cabinet" : message;
    return {};
  }
  if (ext == ".XML") {
    // The limit is 64 shifted left by 20 bits, 67,108,864 bytes.
    auto bytes = zv::ReadWholeFile(file, 64u << 20);
    if (!bytes) return "cannot be read";
    zv::xml::Document doc = zv::xml::Document::Create();
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc.loadBytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes->data()), bytes->size()), &ok);
    if (ok != VARIANT_TRUE) return "not well-formed XML";
  }
  return {};
}

// Each key's row is printed before the table is judged as a whole, so the user sees all of it even
// when the call then ends in Fail. An INI without modules is reported ahead of damaged files. A
// file that is merely missing shows in its row and does not fail the call.
void ShowModuleTable(const std::u16string& iniWin) {
  fs::path iniHost = zv::MapPath(std::u16string_view(iniWin));
  std::error_code ec;
  if (iniHost.empty() || !fs::is_regular_file(iniHost, ec)) Fail(3, "the driver INI " + ToUtf8(iniWin) + " is missing");
  // The last backslash is kept, so folder + value is a full path. In a name without one, npos + 1
  // wraps to 0 and the folder is empty.
  std::u16string folder = iniWin.substr(0, iniWin.find_last_of(u'\\') + 1);
  auto keys = IniKeys(iniWin, kSection);
  int modules = 0;
  std::vector<std::string> damaged;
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
      if (found.empty()) {
        where = "missing";
      } else if (std::string why = Damage(found); !why.empty()) {
        where = "damaged (" + why + ")";
        // Only collected here; failing at once would cut the table short.
        damaged.push_back(ToUtf8(value));
      } else {
        where = "present (" + found.filename().string() + ")";
      }
    }
    // This counts what the INI names: a module whose file is missing still counts, a key with an
    // empty value does not.
    if (IsModuleKey(key) && !value.empty()) ++modules;
    std::printf("  %-22s %-20s %s\n", ToUtf8(key).c_str(), ToUtf8(value).c_str(), where.c_str());
  }
  if (modules == 0) Fail(5, "the driver INI " + ToUtf8(iniWin) + " names no modules in its section \"" + ToUtf8(kSection) + "\"");
  if (!damaged.empty()) {
    std::string list;
    for (auto& d : damaged) list += (list.empty() ? "" : ", ") + d;
    Fail(3, "damaged file(s) in the driver folder: " + list);
  }
}

// The printer, its port and the INI's name are gathered before the first line is printed, so a
// failure in any of them leaves no half-written report. The module table comes last, as it can
// fail after printing.
void ShowPrinter(const std::u16string& name) {
  Printer pr(name);
  DWORD err;
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(pr.get(), 2, b, cb, n); }, err);
  if (err) Fail(3, "printer '" + ToUtf8(name) + "': " + Win32Text(err));
  // The strings that p points to lie inside buf, so buf must stay unchanged until the last of them
  // is printed.
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  std::u16string port = p->pPortName;
  std::string portKind = "unknown port";
  // The ports as the spooler enumerates them, so that a damaged ports record
  // is an error here as it is for list.
  {
    DWORD need = 0, count = 0;
    // With a buffer of size 0 the call fails with ERROR_INSUFFICIENT_BUFFER as soon as there is a
    // port to report. That answer counts as good here, since only other errors matter and the
    // ports themselves come from ListPorts.
    if (!EnumPortsW(nullptr, 1, nullptr, 0, &need, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
      Fail(3, "ports: " + Win32Text(GetLastError()));
  }
  // Port names are compared without regard to case; a port that matches no entry keeps the text
  // "unknown port".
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

// Printers and ports are each asked for twice, first for the size and then for the data. If the
// first call already succeeds there is nothing to list: count is 0 and the loop over the empty
// buffer does not run.
void List() {
  DWORD need = 0, count = 0;
  std::vector<uint8_t> buf;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  if (!EnumPrintersW(flags, nullptr, 2, nullptr, 0, &need, &count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) Fail(3, "printers: " + Win32Text(GetLastError()));
    // need covers the structures and the strings they point to, so it is larger than count times
    // the structure's size.
    buf.resize(need);
    if (!EnumPrintersW(flags, nullptr, 2, buf.data(), need, &need, &count)) Fail(3, "printers: " + Win32Text(GetLastError()));
  }
  std::printf("Printers:\n");
  auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    std::printf("  %-24s driver %s, port %s\n", ToUtf8(printers[i].pPrinterName).c_str(),
                ToUtf8(printers[i].pDriverName).c_str(), ToUtf8(printers[i].pPortName).c_str());
  if (!count) std::printf("  (none)\n");
  // The buffer is used again for the ports, so the printers pointer must not be used from here on.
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

// The printer is tried first, so its name wins over a driver of the same name; a name that cannot
// be opened as a printer is looked up among the drivers.
void Modules(const std::u16string& name) {
  // A printer's driver, or a driver by name.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, &d)) {
    std::u16string ini;
    // The handle is a plain one, so a failure in DataFileOf has to close it before passing on.
    // ShowModuleTable runs after the close and needs no such guard.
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
    // With the error_code a folder that cannot be opened gives an empty iteration, which ends in
    // the Fail below.
    for (auto& e : fs::directory_iterator(folder, ec)) {
      std::string ext = e.path().extension().string();
      for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (ext == ".INI") {
        // The folder is searched by its host path, but ShowModuleTable takes a Windows path, so
        // the found file name is joined to the folder's Windows form.
        ShowModuleTable(zv::spool::DriverFolderWindows(drv) + u"\\" + ToU16(e.path().filename().string()));
        return;
      }
    }
    Fail(3, "driver '" + ToUtf8(name) + "' has no driver INI in " + folder.string());
  }
  Fail(3, "no printer or driver named '" + ToUtf8(name) + "'");
}

CommandRegistrar listCmd{{"list", "  list                the printers, ports and drivers of the root\n", 20, true,
                          [](const std::vector<std::string>& a) {
                            NeedArgs("list", a, 0);
                            List();
                            return 0;
                          }}};
CommandRegistrar showCmd{{"show", "  show PRINTER        a printer, its port and its driver's module table\n", 21, true,
                          [](const std::vector<std::string>& a) {
                            // The count is checked before a[0] is read, which an empty list does
                            // not have.
                            NeedArgs("show", a, 1);
                            ShowPrinter(ToU16(a[0]));
                            return 0;
                          }}};
CommandRegistrar modulesCmd{{"modules",
                             "  modules PRINTER|DRIVER\n"
                             "                      the module table of the driver INI, as the INI names it\n",
                             22, true, [](const std::vector<std::string>& a) {
                               NeedArgs("modules", a, 1);
                               Modules(ToU16(a[0]));
                               return 0;
                             }}};

}  // namespace zvhost
