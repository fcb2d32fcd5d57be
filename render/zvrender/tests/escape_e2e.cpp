// End to end on the installed sample printer through the host tool: escapes
// on a printer DC (the pass-through bytes reach the port file verbatim through
// the spooler hook), and the trace switched in the settings store while a
// document prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/files.h"
#include "spool/tests/tool_run.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

// Runs the host tool once per step and judges it by exit status, printed text and the bytes in the
// port file. Every test starts from an emptied root and a fresh install, so nothing carries over
// between tests. Within a test the steps do share state through that root, such as the trace
// setting and its log, and their order matters.
ToolRun Host(const std::string& args) { return Tool(args); }

// Starts with a space, so it can be appended straight to a command. Without ZV_SOURCE_DIR the path
// is relative to the current folder.
std::string Devmode() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return " --devmode " + (fs::path(src ? src : ".") / "samples/printer/ZV-P4500.devmode").string();
}

// Binary mode keeps every byte as it is. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class SampleEscapes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    // With the error code a missing root is simply an empty listing instead of an exception.
    for (const auto& e : fs::directory_iterator(zv::Root(), ec)) fs::remove_all(e.path(), ec);
    ToolRun r = Host("install");
    ASSERT_EQ(0, r.status) << r.out;
  }
};

TEST_F(SampleEscapes, EscapesOnThePrinter) {
  ToolRun r = Host("escape ZV-P4500 technology" + Devmode());
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("VKX/Page\n", r.out);

  r = Host("escape ZV-P4500 query 0x71220" + Devmode());
  EXPECT_NE(std::string::npos, r.out.find("QUERYESCSUPPORT 0x71220: 1")) << r.out;
  r = Host("escape ZV-P4500 deviceid" + Devmode());
  // Twenty characters and the terminator make the 21 bytes.
  EXPECT_NE(std::string::npos, r.out.find("Device ID: MFG:ZAVRO;CMD:RKP,VK (21 bytes)")) << r.out;
  r = Host("escape ZV-P4500 copies 0" + Devmode());
  // Zero copies is refused, and the count in force stays 1.
  EXPECT_NE(std::string::npos, r.out.find("SETCOPYCOUNT 0: result 0, copies in force 1")) << r.out;
  // The sample printer's port is a file: the serial-number library refuses it,
  // and nothing was stored.
  r = Host("escape ZV-P4500 serial" + Devmode());
  EXPECT_EQ(3, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the escape answered -")) << r.out;
  r = Host("escape ZV-P4500 stored-serial" + Devmode());
  // Relies on the failed query just before: a serial number that was read would have been stored
  // and found here.
  EXPECT_NE(std::string::npos, r.out.find("the escape answered -50")) << r.out;
  r = Host("escape ZV-P4500 nonsense" + Devmode());
  EXPECT_EQ(1, r.status) << r.out;
}

TEST_F(SampleEscapes, PassThroughBytesReachThePortVerbatim) {
  const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  std::string raw = "\x1b%-12345X@PJL ECHO raw\r\n";
  // All 256 byte values, zero and line ends included, would show up any text conversion. With the
  // 24 bytes before them the file has 280.
  for (int i = 0; i < 256; ++i) raw += char(i);
  const fs::path file = zv::Root() / "raw.bin";
  std::ofstream(file, std::ios::binary) << raw;
  // Output left from earlier would otherwise be able to pass for this run's.
  fs::remove(port);
  ToolRun r = Host("escape ZV-P4500 passthrough '" + file.string() + "'" + Devmode());
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("PASSTHROUGH: " + std::to_string(raw.size()) + " bytes passed")) << r.out;
  // The driver writes a 16-byte head ahead of the raw data on its stream; full equality shows that
  // the head does not reach the port.
  EXPECT_EQ(raw, ReadFile(port));
}

TEST_F(SampleEscapes, TraceOfAPrintedDocument) {
  ToolRun r = Host("trace on");
  ASSERT_EQ(0, r.status) << r.out;
  r = Host("print ZV-P4500 --document text" + Devmode());
  ASSERT_EQ(0, r.status) << r.out;
  r = Host("trace show");
  ASSERT_EQ(0, r.status) << r.out;
  for (const char* line : {"ENTRY DrvEnablePDEV:", "ENTRY DrvStartDoc", "ENTRY DrvSendPage", "ENTRY DrvEndDoc",
                           "ENTRY DrvTextOut"})
    EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out.substr(0, 2000);
  EXPECT_EQ(std::string::npos, r.out.find("SURFOBJ:")) << "no dumps without --dumps";

  // The setting stays in the store between tool runs, so the next print picks it up.
  ASSERT_EQ(0, Host("trace on --dumps").status);
  r = Host("print ZV-P4500 --document text" + Devmode());
  ASSERT_EQ(0, r.status) << r.out;
  r = Host("trace show --dumps");
  EXPECT_NE(std::string::npos, r.out.find("SURFOBJ:Target:")) << r.out.substr(0, 2000);
  EXPECT_NE(std::string::npos, r.out.find("pwszOrg      =length:")) << r.out.substr(0, 2000);
  EXPECT_EQ(std::string::npos, r.out.find("quick brown fox")) << "the printed text is never in the log";
  // The dumps are in the log by now; without the option the view leaves them out.
  const std::string shown = Host("trace show").out;
  EXPECT_EQ(std::string::npos, shown.find("SURFOBJ:"));

  ASSERT_EQ(0, Host("trace off").status);
  // Read after switching off and before printing, so any line the print adds makes the two
  // listings differ.
  const std::string before = Host("trace show --dumps").out;
  ASSERT_EQ(0, Host("print ZV-P4500 --document text" + Devmode()).status);
  EXPECT_EQ(before, Host("trace show --dumps").out) << "nothing written with tracing off";
}

}  // namespace
