// Ports of named monitors: listed with their monitor, values under the
// monitor's key, jobs appended to a file, removable.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "platform/spool/monitorports.h"
#include "platform/spool/spool.h"

namespace {

using namespace zv::spool;

// Holds copies of the two strings, because the pointers that EnumPortsA hands out lead into a
// buffer that is gone once Ports() returns.
struct Port {
  std::string name, monitor;
};

// Lists the ports in two steps: a call without a buffer yields the byte count in need, then a
// buffer of that size is filled. The first call is expected to fail, so its result is not looked
// at.
std::vector<Port> Ports() {
  DWORD need = 0, n = 0;
  EnumPortsA(nullptr, 2, nullptr, 0, &need, &n);
  std::vector<BYTE> buf(need);
  EXPECT_TRUE(EnumPortsA(nullptr, 2, buf.data(), need, &need, &n));
  std::vector<Port> out;
  auto* p = reinterpret_cast<PORT_INFO_2A*>(buf.data());
  for (DWORD i = 0; i < n; ++i) out.push_back({p[i].pPortName, p[i].pMonitorName});
  return out;
}

PortSpec Named(const char16_t* name, const char16_t* monitor) {
  PortSpec s;
  s.name = name;
  s.kind = PortKind::Monitor;
  s.monitor = monitor;
  return s;
}

TEST(MonitorPorts, ListedWithTheirMonitorValuesStoredJobsAppended) {
  std::error_code ec;
  std::filesystem::remove_all(zv::Root(), ec);
  ASSERT_EQ(ERROR_SUCCESS, AddPort(Named(u"USB001", u"Local Port")));
  PortSpec net = Named(u"ZNP_1", u"ZavroNet Print Port");
  // One number and one text value, so that both kinds are read back from the registry below.
  net.monitorValues = {DwordValue(u"PrinterAddressType", 1), TextValue(u"IpAddress", u"127.0.0.1")};
  ASSERT_EQ(ERROR_SUCCESS, AddPort(net));
  PortSpec tcp;
  tcp.name = u"IP_127.0.0.1";
  tcp.kind = PortKind::TcpIp;
  tcp.address = u"127.0.0.1";
  ASSERT_EQ(ERROR_SUCCESS, AddPort(tcp));

  auto ports = Ports();
  // The list follows the order of adding, which the indexes rely on. The last port names no
  // monitor of its own, yet is listed with TCPMON.DLL.
  ASSERT_EQ(3u, ports.size());
  EXPECT_EQ("USB001", ports[0].name);
  EXPECT_EQ("Local Port", ports[0].monitor);
  EXPECT_EQ("ZavroNet Print Port", ports[1].monitor);
  EXPECT_EQ("TCPMON.DLL", ports[2].monitor);

  HKEY k = nullptr;
  std::u16string key = MonitorPortKey(u"ZavroNet Print Port", u"ZNP_1");
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k));
  char addr[32];
  DWORD cb = sizeof(addr), type = 0, kind = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "IpAddress", nullptr, &type, reinterpret_cast<BYTE*>(addr), &cb));
  EXPECT_STREQ("127.0.0.1", addr);
  // The text query left its own byte count in cb, so it is set back to the size of a DWORD before
  // the next query.
  cb = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "PrinterAddressType", nullptr, &type, reinterpret_cast<BYTE*>(&kind), &cb));
  EXPECT_EQ(1u, kind);
  RegCloseKey(k);

  // A printer on the USB port: two jobs end up one after the other in its file.
  ASSERT_TRUE(zv::CreateDirectories(DriverFolder(u"D"), 0770));
  { std::ofstream(DriverFolder(u"D") / "D.INI") << "[x]\n"; }
  // One file plays all three parts of the driver, as nothing here loads it.
  DriverSpec d;
  d.name = u"D";
  d.dataFile = u"D.INI";
  d.driverFile = d.configFile = u"D.INI";
  ASSERT_EQ(ERROR_SUCCESS, InstallDriver(d));
  PrinterSpec pr;
  pr.name = u"Usb";
  pr.driver = u"D";
  pr.port = u"USB001";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(pr));
  // The blank that ends the first text makes the join visible: the file must read "first second",
  // so the second job neither replaces the first nor adds a separator.
  for (const char* text : {"first ", "second"}) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(const_cast<char*>("Usb"), &h, nullptr));
    DOC_INFO_1A di{const_cast<char*>("doc"), nullptr, nullptr};
    ASSERT_NE(0u, StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&di)));
    DWORD w = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>(text), DWORD(std::strlen(text)), &w));
    ASSERT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
  }
  auto sent = zv::ReadWholeFile(MonitorPortTarget(u"USB001"));
  ASSERT_TRUE(sent);
  EXPECT_EQ("first second", *sent);

  // Bad monitor names are refused; a removed port is gone from the list.
  PortSpec bad = Named(u"X1", u"");
  // The port name X1 stays the same, so the refusal comes from the monitor name.
  for (const char16_t* m : {u"", u"a\\b", u"..", u"a,b"}) {
    bad.monitor = m;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, AddPort(bad));
  }
  EXPECT_EQ(ERROR_SUCCESS, DeletePort(u"ZNP_1"));
  EXPECT_EQ(ERROR_UNKNOWN_PORT, DeletePort(u"ZNP_1"));
  // Three ports were added and one removed; a count of two also shows that the four refused ones
  // left nothing behind.
  EXPECT_EQ(2u, Ports().size());
}

}  // namespace
