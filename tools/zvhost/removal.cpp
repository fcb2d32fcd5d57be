// zvhost connect, remove-printer and remove-driver: the host tool plays the
// spooler towards the driver's configuration module, as install does: a
// connection gets the printer event of a new connection, a removed printer
// the delete event (of a connection for "\\server\queue"), a removed driver
// the driver's delete event with its level-3 information before its files go.
// The events are raised here and nowhere else.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/config_module.h"
#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

using DrvPrinterEventFn = PFN_DrvPrinterEvent;
using DrvDriverEventFn = PFN_DrvDriverEvent;

// The configuration module of an installed driver, in its folder.
std::u16string ConfigModulePath(const zv::spool::DriverSpec& d) {
  // The separator is added here, so the folder is expected without a trailing backslash.
  return zv::spool::DriverFolderWindows(d.name) + u"\\" + d.configFile;
}

// GetDriverSpec returns 0 on success and an error code otherwise. Callers need no check of their
// own, as an unknown driver ends the command with code 3.
zv::spool::DriverSpec DriverOf(const std::u16string& driver) {
  zv::spool::DriverSpec d;
  if (DWORD rc = zv::spool::GetDriverSpec(driver, &d)) Fail(3, "driver '" + ToUtf8(driver) + "': " + Win32Text(rc));
  return d;
}

// The driver and port of an installed printer.
PRINTER_INFO_2W* InfoOf(const Printer& p, std::vector<BYTE>& buf) {
  // The returned structure and the strings it points to lie inside buf, so the caller has to keep
  // buf alive and unchanged for as long as it reads them.
  DWORD need = 0;
  // Called with no buffer just to learn the size. Its failure is expected, so only need is looked
  // at; a need still at 0 means that the printer could not be read.
  GetPrinterW(p.get(), 2, nullptr, 0, &need);
  buf.assign(need, 0);
  if (need == 0 || !GetPrinterW(p.get(), 2, buf.data(), need, &need)) Fail(3, "cannot read the printer");
  return reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
}

// Loads the driver's configuration module for this one event. A handler that fails or is absent is
// only printed: the caller goes on, and the exit code does not change.
void PrinterEvent(const std::u16string& driver, const std::u16string& printer, INT event, const char* what) {
  LoadedConfigModule m(ConfigModulePath(DriverOf(driver)));
  if (auto fn = m.Get<DrvPrinterEventFn>("DrvPrinterEvent")) {
    // The event function takes a writable string, so it gets a copy instead of the caller's const
    // name.
    std::u16string name = printer;
    std::printf("  %s event: %s\n", what, fn(name.data(), event, 0, 0) ? "done" : "failed");
  } else {
    std::printf("  %s event: the configuration module has none\n", what);
  }
}

// connect \\SERVER\QUEUE [--like PRINTER]: a connection to a shared queue,
// served by the driver of an installed printer (the first one, or --like).
int Connect(const std::vector<std::string>& a) {
  const char* usage = "usage: zvhost connect \\\\SERVER\\QUEUE [--like PRINTER]";
  // Either the name alone or the name with --like and its value: two arguments, or three with
  // another word in the middle, give the usage text.
  if (a.empty() || (a.size() != 1 && a.size() != 3) || (a.size() == 3 && a[1] != "--like")) Fail(1, usage);
  const std::u16string name = ToU16(a[0]);
  // The search starts behind the two leading backslashes, so cut is the one between server and
  // queue. For \\srv\q it is 5, and the queue starts at 6.
  const size_t cut = name.find(u'\\', 2);
  // Five characters is the shortest valid name, as in \\s\q. cut == 2 means an empty server, cut +
  // 1 at the end an empty queue, and a further backslash a path deeper than server and queue.
  if (name.size() < 5 || name.substr(0, 2) != u"\\\\" || cut == std::u16string::npos || cut == 2 ||
      cut + 1 >= name.size() || name.find(u'\\', cut + 1) != std::u16string::npos)
    Fail(1, "connect: the name must be \\\\SERVER\\QUEUE");
  std::u16string like = a.size() == 3 ? ToU16(a[2]) : u"";
  if (like.empty()) {
    DWORD need = 0, count = 0;
    // Asks for local printers only, so without --like a connection made earlier is not picked as
    // the source of the driver.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need);
    if (need == 0 || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), need, &need, &count) || count == 0)
      Fail(3, "connect: no installed printer to take the driver from (zvhost install first)");
    // Copied into a string at once, since the name lies in buf, which ends with this block.
    like = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPrinterName;
  }
  zv::spool::PrinterSpec spec;
  {
    // The connection borrows both driver and port from the installed printer; nothing is asked of
    // the server named in the connection.
    Printer p(like);
    std::vector<BYTE> buf;
    const PRINTER_INFO_2W* info = InfoOf(p, buf);
    spec.driver = info->pDriverName;
    spec.port = info->pPortName;
  }
  spec.name = name;
  // The printer is added before the event is raised, so the driver's handler is told of a
  // connection that already exists. Removal goes the other way round.
  if (DWORD rc = zv::spool::AddPrinter(spec)) Fail(4, "connect: " + Win32Text(rc));
  std::printf("Connected to '%s' with the driver '%s'\n", a[0].c_str(), ToUtf8(spec.driver).c_str());
  // A failed event does not undo the connection; the command still returns 0.
  PrinterEvent(spec.driver, name, PRINTER_EVENT_ADD_CONNECTION, "connection");
  return 0;
}

int RemovePrinter(const std::vector<std::string>& a) {
  NeedArgs("remove-printer", a, 1);
  const std::u16string name = ToU16(a[0]);
  std::u16string driver;
  {
    // The driver's name has to be read while the printer still exists, and it is copied because
    // buf ends with the block.
    Printer p(name);
    std::vector<BYTE> buf;
    driver = InfoOf(p, buf)->pDriverName;
  }
  // The name alone decides: \\srv\q counts as a connection, Office as a local printer.
  const bool connection = name.substr(0, 2) == u"\\\\";
  // Raised before the deletion, so the handler can still reach the printer by its name. A failed
  // handler does not stop the removal.
  PrinterEvent(driver, name, connection ? PRINTER_EVENT_DELETE_CONNECTION : PRINTER_EVENT_DELETE,
               connection ? "connection delete" : "printer delete");
  if (DWORD rc = zv::spool::DeletePrinter(name)) Fail(4, "remove-printer: " + Win32Text(rc));
  std::printf("Removed printer '%s'\n", a[0].c_str());
  return 0;
}

int RemoveDriver(const std::vector<std::string>& a) {
  NeedArgs("remove-driver", a, 1);
  const std::u16string name = ToU16(a[0]);
  // Looked up first, so an unknown driver fails here; the record also supplies the name and file
  // names used below.
  zv::spool::DriverSpec d = DriverOf(name);
  // Refused while a printer uses it, before the module hears of it.
  DWORD need = 0, count = 0;
  // Connections are counted along with local printers, as one made by the connect command uses its
  // driver just as much.
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &need, &count);
  std::vector<BYTE> buf(need);
  // A need of 0 means that there are no printers, so nothing can hold the driver and the check is
  // skipped.
  if (need != 0 && EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buf.data(), need, &need,
                                 &count)) {
    const auto* list = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
      if (list[i].pDriverName && zv::EqualsNoCase(std::u16string_view(list[i].pDriverName), d.name))
        Fail(4, "remove-driver: the printer '" + ToUtf8(list[i].pPrinterName) + "' still uses the driver");
  }
  {
    const std::u16string folder = zv::spool::DriverFolderWindows(d.name) + u"\\";
    // DRIVER_INFO_3W holds only pointers, so these strings must live until the event function
    // returns. The three paths are full ones: the driver's folder followed by the file name in its
    // record.
    std::u16string driverName = d.name, env = u"Windows x64", driverPath = folder + d.driverFile,
                   dataFile = folder + d.dataFile, configFile = folder + d.configFile;
    // Zero-initialised, so the members not set below, such as the help file and the dependent
    // files, reach the driver as null.
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = driverName.data();
    info.pEnvironment = env.data();
    info.pDriverPath = driverPath.data();
    info.pDataFile = dataFile.data();
    info.pConfigFile = configFile.data();
    // m is confined to this block so that its lifetime ends before DeleteDriver takes the files,
    // the module's own among them.
    LoadedConfigModule m(ConfigModulePath(d));
    if (auto fn = m.Get<DrvDriverEventFn>("DrvDriverEvent"))
      std::printf("  driver delete event: %s\n",
                  fn(DRIVER_EVENT_DELETE, 3, reinterpret_cast<LPBYTE>(&info), 0) ? "done" : "failed");
    else
      std::printf("  driver delete event: the configuration module has none\n");
  }
  // Reached whatever the delete event answered: a driver that reports failure is removed all the
  // same.
  if (DWORD rc = zv::spool::DeleteDriver(d.name)) Fail(4, "remove-driver: " + Win32Text(rc));
  std::printf("Removed driver '%s' and its files\n", a[0].c_str());
  return 0;
}

// Registered at program start like the two commands below; the handlers are reached through these
// entries alone.
CommandRegistrar connectCmd{{"connect",
                             "  connect \\\\SERVER\\QUEUE [--like PRINTER]\n"
                             "                      a connection to a shared queue with the driver of an\n"
                             "                      installed printer; the driver hears of the connection\n",
                             29, true, Connect}};
CommandRegistrar removePrinterCmd{{"remove-printer",
                                   "  remove-printer PRINTER\n"
                                   "                      remove a printer or connection after the driver's\n"
                                   "                      delete event\n",
                                   29, true, RemovePrinter}};
CommandRegistrar removeDriverCmd{{"remove-driver",
                                  "  remove-driver DRIVER\n"
                                  "                      the driver's delete event, then its record and files\n"
                                  "                      (refused while a printer uses it)\n",
                                  29, true, RemoveDriver}};

}  // namespace
}  // namespace zvhost
