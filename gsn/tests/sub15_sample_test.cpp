// The sample installation's printer on USB001: the host tool asks it as
// zvrender's escape would, through the spooler's bidirectional channel and
// the port-monitor stand-in playing the sample's reply script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gsn/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "standins/bidimon/script.h"

namespace {

struct Output {
  int code = -1;
  std::string out;
};

std::string Quoted(const std::string& a) {
  std::string q = "'";
  for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Output RunTool(const std::vector<std::string>& args) {
  std::string cmd;
  for (auto& a : args) cmd += Quoted(a) + " ";
  cmd += "2>/dev/null";
  Output o;
  o.out = zv_test::ShellOutput(cmd, &o.code);
  return o;
}

TEST(SampleUsbPrinter, HostToolReadsTheScriptedSerialNumberAndDeviceId) {
  const char* zvhost = std::getenv("ZVHOST");
  const char* modules = std::getenv("ZV_MODULES_DIR");
  ASSERT_TRUE(zvhost && modules);
  gsntest::FreshMachine();
  std::string root = zv::Root().string();
  Output install = RunTool({zvhost, "--root", root, "install", "--modules", modules});
  ASSERT_EQ(0, install.code) << install.out;

  // What the sample's script plays, read independently of the library.
  zv::bidimon::Script script = zv::bidimon::ReadScript("USB001");
  ASSERT_FALSE(script.deviceId.empty());
  auto at = script.reply.find("SERIALNUMBER=");
  ASSERT_NE(std::string::npos, at);
  std::string serial = script.reply.substr(at + 13, script.reply.find("\r\n", at) - at - 13);
  EXPECT_EQ("ZV4500-0012345", serial);

  Output r = RunTool({zvhost, "--root", root, "serial", "ZV-P4500 USB"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("Serial number: " + serial + "\nGSNGetSerialNumber: 0\n", r.out);
  r = RunTool({zvhost, "--root", root, "serial", "ZV-P4500 USB", "--device-id"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("Device ID: " + script.deviceId + "\nGSNGetDeviceID: 0\n", r.out);
  // The driver INI's DeviceID is what the sample printer announces.
  auto ini = zv::ReadWholeFile(std::string(std::getenv("ZV_SOURCE_DIR")) + "/samples/driver/ZVP4500.INI");
  ASSERT_TRUE(ini);
  EXPECT_NE(std::string::npos, ini->find("DeviceID=" + script.deviceId));

  auto t = zv::bidimon::ReadTranscript("USB001");
  ASSERT_FALSE(t.empty());
  EXPECT_EQ("\\Printer.ZAVRO_SCHEMA:SetPrinterName", t[0].schema);
}

}  // namespace
