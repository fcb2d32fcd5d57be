// zvhost install: the sample's printer on a Standard TCP/IP port.
#include "tools/zvhost/install_net.h"

#include <cstdio>

#include "platform/base/loopback.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/host.h"

namespace zvhost {

// Checks run from the cheapest to the address lookup, and the first one that does not hold ends
// the command with code 2, so a returned plan has passed them all. An empty Name means there is no
// network printer, whatever else the section holds.
std::optional<NetPrinterPlan> CheckNetPrinter(const fs::path& samples, const std::vector<std::u16string>& otherPrinters,
                                              const std::vector<std::u16string>& otherPorts) {
  const fs::path ini = samples / "sample.ini";
  NetPrinterPlan plan;
  plan.printer = Ini(ini, u"NetPrinter", u"Name");
  if (plan.printer.empty()) return std::nullopt;
  const std::string where = ini.string() + ": [NetPrinter] ";
  plan.port = Ini(ini, u"NetPrinter", u"Port");
  plan.address = Ini(ini, u"NetPrinter", u"Address");
  // The port's name becomes the name of its key under the TCP/IP monitor's
  // key, the printer's the name of a spooler record.
  if (plan.port.empty() || plan.address.empty() || plan.port.find_first_of(u"\\/,") != std::u16string::npos)
    Fail(2, where + "needs Port (a name without '\\', '/' or ',') and Address");
  // A '/' is accepted here, unlike in the port's name.
  if (plan.printer.find_first_of(u"\\,") != std::u16string::npos)
    Fail(2, where + "Name '" + ToUtf8(plan.printer) + "' cannot be a printer name");
  // Names are compared without regard to case, so "Lab" clashes with "LAB".
  for (auto& other : otherPrinters)
    if (zv::EqualsNoCase(other, plan.printer))
      Fail(2, where + "Name '" + ToUtf8(plan.printer) + "' is the name of another printer of the sample");
  for (auto& other : otherPorts)
    if (zv::EqualsNoCase(other, plan.port))
      Fail(2, where + "Port '" + ToUtf8(plan.port) + "' is the port of another printer of the sample");
  sockaddr_storage sa{};
  socklen_t len = 0;
  // Just the return code counts: the resolved address in sa and len is dropped, and the plan keeps
  // the address as text.
  if (zv::ResolveLoopback(ToUtf8(plan.address), 1, sa, len) != ERROR_SUCCESS)
    Fail(2, where + "Address '" + ToUtf8(plan.address) + "' is not a loopback address (jobs never leave this machine)");
  const std::u16string number = Ini(ini, u"NetPrinter", u"PortNumber");
  // Without a PortNumber the plan keeps its default of 9100.
  if (!number.empty()) {
    unsigned long n = 0;
    // At most five characters keeps n at 99999 or below, so the sum cannot overflow. Once digits
    // turns false it stays false: "12a" is refused for its letter, "70000" for its range, and
    // "00080" is taken as 80.
    bool digits = number.size() <= 5;
    for (char16_t c : number) {
      digits = digits && c >= u'0' && c <= u'9';
      if (digits) n = n * 10 + unsigned(c - u'0');
    }
    if (!digits || n == 0 || n > 65535)
      Fail(2, where + "PortNumber '" + ToUtf8(number) + "' is not a port number from 1 to 65535");
    plan.portNumber = DWORD(n);
  }
  return plan;
}

// Expects a plan from CheckNetPrinter and checks nothing again. The port is added first because
// the printer refers to it by name; a spooler error ends the command with code 4.
void InstallNetPrinter(const NetPrinterPlan& plan, const std::u16string& driver, bool quiet) {
  zv::spool::PortSpec ps;
  ps.name = plan.port;
  ps.kind = zv::spool::PortKind::TcpIp;
  ps.address = plan.address;
  ps.portNumber = plan.portNumber;
  if (DWORD rc = zv::spool::AddPort(ps)) Fail(4, "cannot add the port " + ToUtf8(plan.port) + ": " + Win32Text(rc));

  // A printer left from an earlier install is removed first; on a first install there is none, so
  // the result is not looked at.
  zv::spool::DeletePrinter(plan.printer);
  zv::spool::PrinterSpec p;
  p.name = plan.printer;
  p.driver = driver;
  p.port = plan.port;
  if (DWORD rc = zv::spool::AddPrinter(p))
    Fail(4, "cannot add the printer " + ToUtf8(plan.printer) + ": " + Win32Text(rc));
  if (!quiet)
    std::printf("Installed printer '%s' on the Standard TCP/IP port %s (%s, port %lu)\n", ToUtf8(plan.printer).c_str(),
                ToUtf8(plan.port).c_str(), ToUtf8(plan.address).c_str(), static_cast<unsigned long>(plan.portNumber));
}

}  // namespace zvhost
