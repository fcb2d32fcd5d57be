// End to end on the installed sample printer through the host tool: the paper
// code a job's head carries. The driver's document event marks the job's
// paper in the DEVMODE's user-size entry whenever the paper has an imageable
// area of its own, as every paper of the sample model has; the job still goes
// out with the printer's code for a paper the model lists (A4: 9), and as the
// user size 256 for a size of the user's own or a form the model does not
// list. The job keeps the paper source its DEVMODE or --source asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "spool/tests/tool_run.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

ToolRun Host(const std::string& args) { return Tool(args); }

fs::path SampleDevmode() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return fs::path(src ? src : ".") / "samples/printer/ZV-P4500.devmode";
}

// The sample DEVMODE with another paper: code, length and width in 0.1 mm.
fs::path DevmodeWithPaper(const std::string& name, short paper, short length, short width) {
  std::ifstream in(SampleDevmode(), std::ios::binary);
  std::vector<char> dm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(7000u, dm.size());
  uint32_t fields = 0;
  std::memcpy(&fields, dm.data() + 72, 4);
  fields |= 0x2 | 0x4 | 0x8;  // paper size, length and width
  std::memcpy(dm.data() + 72, &fields, 4);
  const short words[3] = {paper, length, width};
  std::memcpy(dm.data() + 78, words, sizeof words);
  const fs::path file = zv::Root() / name;
  std::ofstream(file, std::ios::binary).write(dm.data(), std::streamsize(dm.size()));
  return file;
}

// The job settings line of dump-stream for a job of the text document.
std::string JobLine(const std::string& devmodeOption, const std::string& name) {
  const fs::path stream = zv::Root() / (name + ".zvs");
  ToolRun r = Host("print ZV-P4500 --document text --record " + stream.string() + devmodeOption);
  EXPECT_EQ(0, r.status) << r.out;
  ToolRun d = Host("dump-stream " + stream.string());
  EXPECT_EQ(0, d.status) << d.out;
  const size_t at = d.out.find("RecJobSettings");
  if (at == std::string::npos) return "no job settings in:\n" + d.out;
  return d.out.substr(at, d.out.find('\n', at) - at);
}

TEST(PaperEndToEnd, TheJobHeadCarriesThePapersCodeOrTheUserSizeAndTheSourceAskedFor) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(zv::Root(), ec)) fs::remove_all(e.path(), ec);
  ToolRun r = Host("install");
  ASSERT_EQ(0, r.status) << r.out;

  struct Case {
    const char* what;
    std::string devmode;
    const char* paper;
    const char* source;
  } cases[] = {
      {"the printer's stored DEVMODE: A4", "", " paper=9 ", " source=263 "},
      {"the sample DEVMODE: A4 from tray 1", " --devmode " + SampleDevmode().string(), " paper=9 ", " source=258 "},
      {"Legal", " --devmode " + DevmodeWithPaper("legal.dm", 5, 3556, 2159).string(), " paper=5 ", " source=258 "},
      {"a size of the user's own, 120 x 180 mm",
       " --devmode " + DevmodeWithPaper("user.dm", 256, 1800, 1200).string(), " paper=256 ", " source=258 "},
      {"the printer's form 119, which the model does not list",
       " --devmode " + DevmodeWithPaper("form.dm", 119, 1800, 1200).string(), " paper=256 ", " source=258 "},
      {"--source 257: the multi-purpose tray", " --source 257", " paper=9 ", " source=257 "},
      {"--source 260 over the sample DEVMODE's tray 1", " --source 260 --devmode " + SampleDevmode().string(),
       " paper=9 ", " source=260 "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = JobLine(c.devmode, "job" + std::to_string(n++));
    EXPECT_NE(std::string::npos, line.find(c.paper)) << line;
    EXPECT_NE(std::string::npos, line.find(c.source)) << line;
  }
  // A source the model does not offer is refused, not printed from another.
  r = Host("print ZV-P4500 --document text --source 999 --record " + (zv::Root() / "none.zvs").string());
  EXPECT_EQ(2, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("--source 999")) << r.out;
}

// The paper source a job asks for reaches the printer's data: with the
// job-control stand-in's monochrome rendering form the pages are played by
// zvoutw, whose RKP settings line names the job's source by the model's
// short name of the tray ("PU=", the paper-source table the model installs).
TEST(PaperEndToEnd, TheChosenSourceIsNamedInThePrintersSettingsLine) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(zv::Root(), ec)) fs::remove_all(e.path(), ec);
  ToolRun r = Host("install");
  ASSERT_EQ(0, r.status) << r.out;
  fs::path ini;
  for (const auto& e : fs::recursive_directory_iterator(zv::Root()))
    if (e.path().filename() == "ZVP4500.INI") ini = e.path();
  ASSERT_FALSE(ini.empty());
  std::ofstream(ini, std::ios::app) << "\r\n[zvjcmod]\r\nForm=render-mono\r\n";
  const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  struct Case {
    const char* options;
    const char* item;
  } cases[] = {
      {"", " PU=AUTO "},  // the printer's stored DEVMODE: automatic selection
      {" --source 257", " PU=MP "},
      {" --source 258", " PU=T1 "},
      {" --source 259", " PU=T2 "},
      {" --source 260", " PU=MAN "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove(port);
    r = Host(std::string("print ZV-P4500 --document text --monochrome") + c.options);
    ASSERT_EQ(0, r.status) << r.out;
    std::ifstream in(port, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = data.find("@RKP SET ");
    ASSERT_NE(std::string::npos, at) << data.substr(0, 200);
    const std::string line = data.substr(at, data.find('\n', at) - at);
    EXPECT_NE(std::string::npos, line.find(c.item)) << line;
  }
}

}  // namespace
