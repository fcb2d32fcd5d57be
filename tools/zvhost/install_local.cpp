// zvhost install: the sample's printer on a local port of the port-monitor stand-in.
#include "tools/zvhost/install_local.h"

#include <cstdio>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "standins/bidimon/script.h"
#include "tools/zvhost/host.h"

namespace zvhost {

void InstallLocalPrinter(const fs::path& samples, const fs::path& modules, const std::u16string& driver,
                         const std::function<void(const fs::path&)>& willCreate, bool quiet) {
  fs::path ini = samples / "sample.ini";
  std::u16string printer = Ini(ini, u"LocalPrinter", u"Name");
  if (printer.empty()) return;
  std::u16string port = Ini(ini, u"LocalPrinter", u"Port");
  std::u16string monitor = Ini(ini, u"LocalPrinter", u"Monitor");
  std::u16string module = Ini(ini, u"LocalPrinter", u"MonitorModule");
  std::u16string script = Ini(ini, u"LocalPrinter", u"Script");
  if (port.empty() || monitor.empty() || module.empty() || monitor.find(u'\\') != std::u16string::npos ||
      module.find_first_of(u"\\/") != std::u16string::npos)
    Fail(2, ini.string() + ": [LocalPrinter] needs Port, Monitor and MonitorModule (a bare file name)");

  // The monitor's module into the system folder, named by the monitor's key.
  std::error_code ec;
  std::u16string stem = module.substr(0, module.find_last_of(u'.'));
  fs::path built = modules / (ToUtf8(stem) + ".so");
  fs::path system = zv::MapPath(std::string_view("C:\\Windows\\System32"));
  if (fs::is_regular_file(built, ec)) {
    zv::CreateDirectories(system, 0770);
    if (!fs::exists(system / built.filename(), ec)) willCreate(system / built.filename());
    fs::copy_file(built, system / built.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) Fail(4, "cannot copy " + built.string() + ": " + ec.message());
  } else if (!quiet) {
    std::printf("  (the monitor module %s is not built: the local printer will not answer)\n", built.string().c_str());
  }
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + monitor;
  std::u16string value = u"C:\\Windows\\System32\\" + module;
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ||
      RegSetValueExW(k, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD((value.size() + 1) * sizeof(char16_t))))
    Fail(4, "cannot register the port monitor " + ToUtf8(monitor));
  RegCloseKey(k);

  zv::spool::PortSpec ps;
  ps.name = port;
  ps.kind = zv::spool::PortKind::Monitor;
  ps.monitor = monitor;
  if (DWORD rc = zv::spool::AddPort(ps)) Fail(4, "cannot add the port " + ToUtf8(port) + ": " + Win32Text(rc));

  if (!script.empty()) {
    fs::path from = samples / ToUtf8(script);
    // The script must be a file of the sample folder, wherever links lead.
    fs::path inside = fs::weakly_canonical(from, ec).lexically_relative(fs::weakly_canonical(samples, ec));
    if (script.find(u'\\') != std::u16string::npos || fs::path(ToUtf8(script)).is_absolute() || inside.empty() ||
        inside.native().rfind("..", 0) == 0 || !fs::is_regular_file(from, ec))
      Fail(2, ini.string() + ": [LocalPrinter] Script '" + ToUtf8(script) + "' is not a file of the sample folder");
    fs::path to = zv::bidimon::ScriptPath(ToUtf8(port));
    if (!fs::exists(to.parent_path(), ec)) willCreate(to.parent_path());
    zv::CreateDirectories(to.parent_path(), 0770);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) Fail(4, "cannot copy the reply script " + from.string() + ": " + ec.message());
  }

  zv::spool::DeletePrinter(printer);
  zv::spool::PrinterSpec p;
  p.name = printer;
  p.driver = driver;
  p.port = port;
  if (DWORD rc = zv::spool::AddPrinter(p)) Fail(4, "cannot add the printer " + ToUtf8(printer) + ": " + Win32Text(rc));
  if (!quiet) std::printf("Installed printer '%s' on %s of the monitor '%s'\n", ToUtf8(printer).c_str(),
                          ToUtf8(port).c_str(), ToUtf8(monitor).c_str());
}

}  // namespace zvhost
