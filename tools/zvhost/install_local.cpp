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

// Name decides whether there is anything to do: an empty one yields no plan, while a Name with
// incomplete or unusable companions ends in Fail with code 2. InstallLocalPrinter relies on these
// checks and does not repeat them.
std::optional<LocalPrinterPlan> CheckLocalPrinter(const fs::path& samples, const fs::path& modules) {
  fs::path ini = samples / "sample.ini";
  LocalPrinterPlan plan;
  plan.printer = Ini(ini, u"LocalPrinter", u"Name");
  if (plan.printer.empty()) return std::nullopt;
  plan.port = Ini(ini, u"LocalPrinter", u"Port");
  plan.monitor = Ini(ini, u"LocalPrinter", u"Monitor");
  plan.module = Ini(ini, u"LocalPrinter", u"MonitorModule");
  std::u16string script = Ini(ini, u"LocalPrinter", u"Script");
  // Monitor becomes the last part of a registry key path, so a backslash in it would create a
  // nested key. MonitorModule is appended to the system folder's path, so a slash of either kind
  // would lead out of that folder.
  if (plan.port.empty() || plan.monitor.empty() || plan.module.empty() ||
      plan.monitor.find(u'\\') != std::u16string::npos || plan.module.find_first_of(u"\\/") != std::u16string::npos)
    Fail(2, ini.string() + ": [LocalPrinter] needs Port, Monitor and MonitorModule (a bare file name)");
  std::error_code ec;
  // The stem ends at the last dot: "mon.dll" gives "mon", looked up as "mon.so". Without a dot the
  // search returns npos and substr keeps the whole name.
  std::u16string stem = plan.module.substr(0, plan.module.find_last_of(u'.'));
  // A module that was not built is no error: plan.built stays empty and the install goes on
  // without copying it.
  if (!modules.empty() && fs::is_regular_file(modules / (ToUtf8(stem) + ".so"), ec))
    plan.built = modules / (ToUtf8(stem) + ".so");
  if (!script.empty()) {
    fs::path from = samples / ToUtf8(script);
    // The script must be a file of the sample folder, wherever links lead.
    fs::path inside = fs::weakly_canonical(from, ec).lexically_relative(fs::weakly_canonical(samples, ec));
    // With links resolved, a script inside the folder has a relative path such as "sub/a.txt",
    // while one outside starts with "..". The prefix test also refuses a file in the folder whose
    // own name begins with two dots.
    if (script.find(u'\\') != std::u16string::npos || fs::path(ToUtf8(script)).is_absolute() || inside.empty() ||
        inside.native().rfind("..", 0) == 0 || !fs::is_regular_file(from, ec))
      Fail(2, ini.string() + ": [LocalPrinter] Script '" + ToUtf8(script) + "' is not a file of the sample folder");
    plan.script = from;
  }
  return plan;
}

void InstallLocalPrinter(const LocalPrinterPlan& plan, const std::u16string& driver,
                         const std::function<void(const fs::path&)>& willCreate, bool quiet) {
  // The monitor's module into the system folder, named by the monitor's key.
  std::error_code ec;
  fs::path system = zv::MapPath(std::string_view("C:\\Windows\\System32"));
  if (!plan.built.empty()) {
    zv::CreateDirectories(system, 0770);
    // Tested before the copy, since afterwards the file always exists; a module that is merely
    // overwritten is not given to willCreate.
    if (!fs::exists(system / plan.built.filename(), ec)) willCreate(system / plan.built.filename());
    if (std::string why = CopyFileText(plan.built, system / plan.built.filename()); !why.empty())
      Fail(4, "cannot copy " + plan.built.string() + ": " + why);
  } else if (!quiet) {
    std::printf("  (the monitor module %s is not built: the local printer will not answer)\n", ToUtf8(plan.module).c_str());
  }
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + plan.monitor;
  std::u16string value = u"C:\\Windows\\System32\\" + plan.module;
  HKEY k = nullptr;
  // Both calls return 0 on success, and || stops at the first failure, so the value is written
  // only through an opened key. Its size is in bytes with the terminating null: 10 characters take
  // 22 bytes.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ||
      RegSetValueExW(k, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD((value.size() + 1) * sizeof(char16_t))))
    Fail(4, "cannot register the port monitor " + ToUtf8(plan.monitor));
  RegCloseKey(k);

  zv::spool::PortSpec ps;
  ps.name = plan.port;
  ps.kind = zv::spool::PortKind::Monitor;
  ps.monitor = plan.monitor;
  if (DWORD rc = zv::spool::AddPort(ps)) Fail(4, "cannot add the port " + ToUtf8(plan.port) + ": " + Win32Text(rc));

  if (!plan.script.empty()) {
    fs::path to = zv::bidimon::ScriptPath(ToUtf8(plan.port));
    // What is announced here is the script's folder, not the script itself, and it must be
    // announced before the next line creates it.
    if (!fs::exists(to.parent_path(), ec)) willCreate(to.parent_path());
    zv::CreateDirectories(to.parent_path(), 0770);
    if (std::string why = CopyFileText(plan.script, to); !why.empty())
      Fail(4, "cannot copy the reply script " + plan.script.string() + ": " + why);
  }

  // The result is ignored because a first install has no printer of this name to delete.
  zv::spool::DeletePrinter(plan.printer);
  zv::spool::PrinterSpec p;
  p.name = plan.printer;
  p.driver = driver;
  p.port = plan.port;
  if (DWORD rc = zv::spool::AddPrinter(p))
    Fail(4, "cannot add the printer " + ToUtf8(plan.printer) + ": " + Win32Text(rc));
  if (!quiet) std::printf("Installed printer '%s' on %s of the monitor '%s'\n", ToUtf8(plan.printer).c_str(),
                          ToUtf8(plan.port).c_str(), ToUtf8(plan.monitor).c_str());
}

}  // namespace zvhost
