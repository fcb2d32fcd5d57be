/*
 * Builds the simulated machine that the serial-number tests run on. FreshMachine has to come
 * first, since it deletes the spooler, registry and drive folders that the other helpers fill, and
 * it installs the driver that AddPrinterOn refers to. The tests then add a port and a printer on
 * it. The settings helpers write the key that ReadSettings reads, so their values must be in place
 * before the library is initialised. Failures are reported through gtest; an ASSERT ends only the
 * helper it is in, and the calling test runs on.
 */
#include "gsn/tests/fixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "gsn/settings.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "platform/spool/monitorports.h"

namespace gsntest {

namespace fs = std::filesystem;
using zv::ToU16;

void FreshMachine() {
  std::error_code ec;
  // The error code is ignored on purpose: on the first run these folders don't exist yet.
  for (const char* d : {"spool", "registry", "c"}) fs::remove_all(zv::Root() / d, ec);
  fs::path folder = zv::spool::DriverFolder(u"GSN Test");
  ASSERT_TRUE(zv::CreateDirectories(folder, 0770));
  std::ofstream(folder / "GSNTEST.INI") << "[User Mode Printer Driver Information]\r\nSmallQKAPIModule=zvGSN.dll\r\n";
  // Each file holds just its own name; the spooler needs files to install, not working modules.
  for (const char* f : {"zvrender.dll", "zvui.dll"}) std::ofstream(folder / f) << f;
  zv::spool::DriverSpec d;
  d.name = u"GSN Test";
  d.driverFile = u"zvrender.dll";
  d.dataFile = u"GSNTEST.INI";
  d.configFile = u"zvui.dll";
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::InstallDriver(d));
}

void AddPrinterOn(const std::string& printer, const std::string& port) {
  zv::spool::PrinterSpec p;
  p.name = ToU16(printer);
  p.driver = u"GSN Test";
  p.port = ToU16(port);
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p)) << printer;
}

void AddFilePort(const std::string& winPath) {
  zv::spool::PortSpec s;
  s.name = ToU16(winPath);
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPort(s));
}

void AddNulPort() {
  zv::spool::PortSpec s;
  s.name = u"NulPort";
  s.kind = zv::spool::PortKind::Nul;
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPort(s));
}

void AddTcpPort(const std::string& port, const std::string& ipAddress, const std::string& hostName) {
  zv::spool::PortSpec s;
  s.name = ToU16(port);
  s.kind = zv::spool::PortKind::TcpIp;
  // The port is added with a fixed address first. The registry values written below then replace
  // what the monitor would report, which lets a test leave either one empty.
  s.address = u"localhost";
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPort(s));
  // The monitor's values exactly as the test wants them.
  HKEY k = nullptr;
  std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + port;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  // Size plus one stores the NUL as well, so an empty string becomes a one-byte value, not a
  // missing one.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(ipAddress.c_str()),
                                          DWORD(ipAddress.size() + 1)));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>(hostName.c_str()),
                                          DWORD(hostName.size() + 1)));
  RegCloseKey(k);
}

void AddNamedPort(const std::string& port, const std::string& monitor, std::vector<zv::spool::MonitorValue> values) {
  zv::spool::PortSpec s;
  s.name = ToU16(port);
  s.kind = zv::spool::PortKind::Monitor;
  s.monitor = ToU16(monitor);
  s.monitorValues = std::move(values);
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPort(s)) << port;
}

void ConnectUserDevice(const std::string& local, const std::string& remote) {
  HKEY k = nullptr;
  // The key is under the current user, so the connection belongs to that user and not to the
  // machine.
  std::string key = "Network\\" + local;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "RemotePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(remote.c_str()),
                                          DWORD(remote.size() + 1)));
  RegCloseKey(k);
}

namespace {
// Creates the key when it is absent, and the caller closes it. EXPECT is used because ASSERT can't
// stand in a function that returns a value.
HKEY EnvKey() {
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, zv::gsn::kEnvKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  return k;
}
}  // namespace

void SetEnvDword(const char* name, DWORD value) {
  HKEY k = EnvKey();
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
  RegCloseKey(k);
}

void SetEnvText(const char* name, const std::string& value) {
  HKEY k = EnvKey();
  // The stored NUL counts towards the reader's limits: a GSN_LogPath of 259 characters is 260
  // bytes and still accepted.
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1)));
  RegCloseKey(k);
}

void ClearEnv() {
  for (const char* v : {"GSN_LogFlag", "GSN_LogPath", "ReadCommunity", "SnmpPort"}) {
    HKEY k = EnvKey();
    // The result is ignored, as a value that was never set can't be deleted. SnmpPort goes too, so
    // a test that still needs its agent must set the port again.
    RegDeleteValueA(k, v);
    RegCloseKey(k);
  }
}

std::string ReadFile(const std::string& hostPath) {
  auto t = zv::ReadWholeFile(hostPath);
  return t ? *t : std::string();
}

}  // namespace gsntest
