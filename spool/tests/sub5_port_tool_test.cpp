// zvhost dump-port on a port capture the hook wrote, and on broken frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "spool/tests/tool_run.h"

using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

namespace {


std::string WriteTemp(const std::string& name, const std::string& bytes) {
  // The process id keeps test processes running side by side apart. The same name used twice in
  // one process overwrites the file, and the caller has to remove it.
  std::string p = (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string();
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

TEST(HostTool, DumpPortShowsTheFrameAndMasksSecrets) {
  const std::string frame =
      "\x1b\x01@RKP \n@RKP SJ ID=\"7\"\n@RKP JI ID=\"7\"\n@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"9876\" "
      "AUID=\"me\" TITLE=\"t\"\n#JC PAGE n=1\n#JC PAGE n=2\n@RKP JI PAGES=\"2\"\n"
      "\x1b\x01@RKP \n@RKP EJ \n\x1b\x01@RKP \n";
  std::string file = WriteTemp("port-good", frame);
  ToolRun r = Tool("dump-port " + file);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("1 job"), std::string::npos);
  // Each "#JC PAGE n=1" line is 12 characters and a newline, so two lines make 2 * 13 = 26 bytes.
  EXPECT_NE(r.out.find("between: 2 lines, 26 bytes, 2 page calls"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pages: @RKP JI PAGES=\"2\""), std::string::npos);
  EXPECT_NE(r.out.find("PASSWORD=\"***\" AUID=\"***\" TITLE=\"***\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("9876"), std::string::npos);
  std::filesystem::remove(file);
}

TEST(HostTool, DumpPortFailsOnBrokenFrames) {
  // The first capture stops after a page line, with no trailer. The second has its trailer, but a
  // stray quote inside the USER value.
  for (const std::string& bytes :
       {std::string("\x1b\x01@RKP \n@RKP SJ ID=\"7\"\n#JC PAGE n=1\n"),
        std::string("\x1b\x01@RKP \n@RKP SJ ID=\"7\"\n@RKP JI USER=\"a\"b\"\n\x1b\x01@RKP \n@RKP EJ \n\x1b\x01@RKP \n")}) {
    std::string file = WriteTemp("port-bad", bytes);
    ToolRun r = Tool("dump-port " + file);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("problem: "), std::string::npos) << r.out;
    std::filesystem::remove(file);
  }
  // An over-long storage line, its last value cut short: still masked, to
  // the line's end.
  const std::string longLine = "\x1b\x01@RKP \n@RKP SJ ID=\"7\"\n@RKP JI PENDING=\"1\" TITLE=\"" +
                               std::string(200000, 't') + "\" PASSWORD=\"secret-" + std::string(100000, 's') + "\n";
  // The password value has no closing quote, so masking cannot depend on finding one. It also
  // stands behind 200000 characters of title, far into the line.
  std::string file = WriteTemp("port-long", longLine);
  ToolRun r = Tool("dump-port " + file);
  EXPECT_EQ(r.status, 3) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("TITLE=\"***"), std::string::npos) << r.out.substr(0, 300);
  EXPECT_EQ(r.out.find("secret"), std::string::npos);
  EXPECT_EQ(r.out.find("ttt"), std::string::npos);
  std::filesystem::remove(file);
  // A folder is no capture.
  r = Tool("dump-port " + std::filesystem::temp_directory_path().string());
  // The exit status tells the cases apart: 0 for a good frame, 3 for a broken one, 2 for a path
  // that cannot be read as a capture, 1 for a missing argument.
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("is a folder, not a file"), std::string::npos) << r.out;
  EXPECT_EQ(Tool("dump-port /nonexistent/port.prn").status, 2);
  EXPECT_EQ(Tool("dump-port").status, 1);
}

}  // namespace
