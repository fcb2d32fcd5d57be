// The diagnostic log: line format, categories, where the file goes and how it
// is opened, and that logging changes nothing of the caller's state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "gsn/log.h"
#include "gsn/main.h"
#include "common/snmp/testsupport/fake_agent.h"
#include "gsn/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/base/tests/regex.h"

namespace {

using namespace gsntest;
using namespace snmptest;
using namespace zv::gsn;

// Minutes are never folded into hours: tick 12059999 is 200 * 60000 + 59 * 1000 + 999, hence
// 200:59.999. The name brings its value into the line, and the error flag brings both the ### mark
// and the LastError part.
TEST(GsnLogLine, Format) {
  struct Case {
    DWORD tick;
    bool error;
    const char* name;
    const char* expected;
  } cases[] = {
      {605007, false, nullptr, "\r\n10:05.007 [77] : msg"},
      {12059999, false, "nRC", "\r\n200:59.999 [77] : msg : nRC = -5"},
      {999, true, "nRC", "\r\n### 00:00.999 [77] : msg : nRC = -5 : LastError = 13"},
      {3600000, true, nullptr, "\r\n### 60:00.000 [77] : msg : LastError = 13"},
  };
  // The value -5 and the last error 13 are passed in each round, so the rows without them show
  // that FormatLine drops them when the name is null or the error flag is off.
  for (auto& c : cases) EXPECT_EQ(c.expected, CGSNLog::FormatLine(c.tick, 77, c.error, "msg", c.name, -5, 13));

  // Message cut at 127, the name part at 127, the whole line at 255.
  std::string msg(200, 'm'), name(200, 'n');
  const std::string head = "\r\n00:00.000 [1] : ";
  EXPECT_EQ(head + std::string(127, 'm'), CGSNLog::FormatLine(0, 1, false, msg.c_str(), nullptr, 1, 0));
  // The 127 characters of the name part include its leading " : ", so 124 of the name remain and
  // the " = 1" behind it is lost.
  EXPECT_EQ(head + "m : " + std::string(124, 'n'), CGSNLog::FormatLine(0, 1, false, "m", name.c_str(), 1, 0));
  std::string line = CGSNLog::FormatLine(0, 1, false, msg.c_str(), name.c_str(), 1, 0);
  // The head takes 18 characters, the cut message 127 and the separator 3, which leaves 255 - 148
  // = 107 for the name.
  EXPECT_EQ(head + std::string(127, 'm') + " : " + std::string(255 - head.size() - 130, 'n'), line);
  // The ### mark costs 4 more characters, so the whole-line limit takes them from the end, and the
  // LastError part no longer fits.
  line = CGSNLog::FormatLine(0, 1, true, msg.c_str(), name.c_str(), 1, 0);
  EXPECT_EQ(255u, line.size());
  EXPECT_EQ("\r\n### 00:00.000 [1] : mmm", line.substr(0, 25));
}

// Gives each test an empty C:\Logs\In. Old logs must go first because lines are appended, and text
// left by an earlier test would satisfy or upset the searches.
class GsnLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(zv::MapPath(std::string_view("C:\\Logs")), ec);
    ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::string_view("C:\\Logs\\In")), 0700));
  }
  // Settings with a path. A default GSNLogSettings, as used for the log without a file, leaves
  // hasPath unset.
  static GSNLogSettings At(const std::string& prefix) {
    GSNLogSettings s;
    s.hasPath = true;
    s.pathPrefix = prefix;
    return s;
  }
  static std::string Host(const char* win) { return zv::MapPath(std::string_view(win)).string(); }
};

// Mask 4 lets through just the query line, while 0x80000007 lets through the four categories used
// here. Skipped lines also return 1, so the file's text has to be read to tell the two outcomes
// apart.
TEST_F(GsnLogFile, CategoriesAndDataSelectTheLines) {
  for (DWORD mask : {DWORD(4), DWORD(0x80000007)}) {
    // The mask in the prefix gives each round its own file (m4Log.dat, m2147483655Log.dat), so the
    // lines of one round cannot be found in the other.
    std::string prefix = "C:\\Logs\\In\\m" + std::to_string(mask);
    CGSNLog log(mask, At(prefix));
    EXPECT_EQ(1, log.Line(kLogPrinterInf, 0, "printer", nullptr, 0));
    EXPECT_EQ(1, log.Line(kLogBidi, 0, "bidi", nullptr, 0));
    EXPECT_EQ(1, log.Line(kLogQuery, 0, "query", nullptr, 0));
    EXPECT_EQ(1, log.Line(kLogLifetime, 0, "new CPrinterInf", nullptr, 0));
    std::string text = ReadFile(zv::MapPath(std::string_view(prefix + "Log.dat")));
    bool all = mask != 4;
    EXPECT_EQ(all, text.find("printer") != std::string::npos);
    EXPECT_EQ(all, text.find("bidi") != std::string::npos);
    EXPECT_NE(std::string::npos, text.find("query"));
    EXPECT_EQ(all, text.find("new CPrinterInf") != std::string::npos);
  }
  CGSNLog log(4, At("C:\\Logs\\In\\"));
  std::string data(300, 'd');
  data[0] = '\0';  // the data's bytes as they are
  EXPECT_EQ(1, log.LineWithData(4, kMarkData, data.data(), data.size(), "with data", nullptr, 0));
  EXPECT_EQ(1, log.LineWithData(4, 0, data.data(), data.size(), "no data asked", nullptr, 0));
  std::string text = ReadFile(Host("C:\\Logs\\In\\Log.dat"));
  // The header states the full size, 300, while the comparison below covers the first 256 bytes.
  // The leading zero byte shows that the dump goes by length and does not stop as a C string
  // would.
  size_t at = text.find("with data\r\n Data(300): ");
  // Must stop the test here: npos plus the header's length would wrap to a small offset and
  // compare unrelated text.
  ASSERT_NE(std::string::npos, at);
  std::string dumped = text.substr(at + std::strlen("with data\r\n Data(300): "), 256);
  EXPECT_EQ(data.substr(0, 256), dumped);
  EXPECT_EQ(std::string::npos, text.find("no data asked\r\n Data"));
}

// The path is the prefix with Log.dat put straight behind it. Without a trailing separator the
// last folder name becomes part of the file name, so the file lands one level up.
TEST_F(GsnLogFile, PathPrefixWithAndWithoutSeparator) {
  CGSNLog inFolder(4, At("C:\\Logs\\In\\"));
  EXPECT_EQ("C:\\Logs\\In\\Log.dat", inFolder.Path());
  EXPECT_EQ(1, inFolder.Line(4, 0, "a", nullptr, 0));
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\Logs\\In\\Log.dat")));
  CGSNLog beside(4, At("C:\\Logs\\In"));
  EXPECT_EQ("C:\\Logs\\InLog.dat", beside.Path());
  EXPECT_EQ(1, beside.Line(4, 0, "b", nullptr, 0));
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\Logs\\InLog.dat")));
  // No path, or one that would not fit 259 characters: no file, lines fail quietly.
  CGSNLog none(4, GSNLogSettings{});
  EXPECT_EQ(0, none.Line(4, 0, "c", nullptr, 0));
  // 11 characters of folder, 250 of x and 7 of Log.dat make 268, over the limit, and the path is
  // then empty rather than cut.
  CGSNLog tooLong(4, At("C:\\Logs\\In\\" + std::string(250, 'x')));
  EXPECT_EQ("", tooLong.Path());
  // A category that is off is skipped, which counts as done.
  EXPECT_EQ(1, none.Line(1, 0, "d", nullptr, 0));
  // With a null first argument LogStep reports 0, like a line that could not be written.
  EXPECT_EQ(0, LogStep(nullptr, "e", nullptr, 0));
}

TEST_F(GsnLogFile, OwnerOnlyAppendedNeverThroughALink) {
  CGSNLog log(4, At("C:\\Logs\\In\\"));
  ASSERT_EQ(1, log.Line(4, 0, "one", nullptr, 0));
  ASSERT_EQ(1, log.Line(4, 0, "two", nullptr, 0));
  std::string file = Host("C:\\Logs\\In\\Log.dat");
  struct stat st {};
  ASSERT_EQ(0, ::stat(file.c_str(), &st));
  // The mask strips the file type bits, leaving the permissions to compare.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  std::string text = ReadFile(file);
  // Had the second line replaced the file, the search for "one" would give npos, which is larger
  // than any position, and the comparison would fail.
  EXPECT_LT(text.find("one"), text.find("two"));

  std::string victim = Host("C:\\Logs\\victim.txt");
  { std::ofstream(victim) << "keep"; }
  // The same log object goes on after its file has been swapped for a link. The 0 it then returns
  // shows that the path is opened again for the line; a handle kept open would still have written
  // to the removed file.
  std::filesystem::remove(file);
  std::filesystem::create_symlink(victim, file);
  EXPECT_EQ(0, log.Line(4, 0, "three", nullptr, 0));
  EXPECT_EQ("keep", ReadFile(victim));
}

// Callers read GetLastError after a logged step, so a line has to put back whatever its own file
// work changes. Both the plain and the error form are tried, as the latter also prints the value.
TEST_F(GsnLogFile, LastErrorUnchangedByALine) {
  CGSNLog log(4, At("C:\\Logs\\In\\"));
  for (DWORD mark : {DWORD(0), kMarkError}) {
    SetLastError(1234);
    log.Line(4, mark, "step", "nRC", -1);
    EXPECT_EQ(1234u, GetLastError());
  }
  // Even when the write fails.
  CGSNLog broken(4, At("C:\\Logs\\Missing\\"));
  // A value other than 1234, so that a leftover from the loop cannot pass for a restored one.
  SetLastError(4321);
  EXPECT_EQ(0, broken.Line(4, kMarkError, "step", nullptr, 0));
  EXPECT_EQ(4321u, GetLastError());
  EXPECT_NE(std::string::npos, ReadFile(Host("C:\\Logs\\In\\Log.dat")).find("### ") );
  // The error line shows the caller's 1234, so the value is taken before opening or writing the
  // file can change it.
  EXPECT_NE(std::string::npos, ReadFile(Host("C:\\Logs\\In\\Log.dat")).find(" : LastError = 1234"));
}

// A whole query with category 4: every line has the format, the dispatcher's
// and the network query's steps appear in order, the community never does.
TEST(GsnLogQuery, LinesOfOneQuery) {
  FreshMachine();
  FakeAgent agent;
  agent.SetScript([](const zv::snmp::Message& r) {
    return std::vector<AgentReply>{{Response(r, zv::snmp::kTagOctetString, Text("SN-9"))}};
  });
  SetEnvDword("SnmpPort", agent.Port());
  SetEnvDword("GSN_LogFlag", 4);
  SetEnvText("GSN_LogPath", "C:\\QLog\\");
  SetEnvText("ReadCommunity", "s3cret-community");
  std::error_code ec;
  // Lines are compared as one exact list, so an older log must be gone. The folder is made here
  // because a line into a missing folder fails.
  std::filesystem::remove_all(zv::MapPath(std::string_view("C:\\QLog")), ec);
  ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::string_view("C:\\QLog")), 0700));
  AddTcpPort("IP_Q", "127.0.0.1", "");
  AddPrinterOn("NetQ", "IP_Q");
  std::unique_ptr<CGSNMain> m;
  ASSERT_EQ(0, CGSNMain::Create(m));
  unsigned char buf[16];
  uint32_t len = sizeof(buf);
  ASSERT_EQ(0, m->GetSerialNumber("NetQ", buf, &len));
  // No room for the reply: the query ends in the internal -102, which the caller sees as -4. Both
  // numbers appear in the expected lines below.
  len = 0;
  ASSERT_EQ(-4, m->GetDeviceID("NetQ", nullptr, &len));
  // Proves that the community really went out in the request; without this its absence from the
  // log would mean little.
  ASSERT_EQ("s3cret-community", agent.Requests().at(0).community);
  std::string text = ReadFile(zv::MapPath(std::string_view("C:\\QLog\\Log.dat")));
  EXPECT_EQ(std::string::npos, text.find("s3cret"));

  // Group 2 is lazy so that a trailing LastError falls into group 3 and not into the message.
  // Minutes may have more than two digits.
  zv_test::Regex line(R"(^(### )?\d{2,}:\d{2}\.\d{3} \[-?\d+\] : ([^\r\n]*?)( : LastError = -?\d+)?$)");
  std::vector<std::string> messages;
  size_t pos = 0;
  ASSERT_EQ(0u, text.find("\r\n"));
  // Each line begins with its line break and none ends with one, so a line runs from pos + 2 to
  // the next break, or to the end of the text for the last. Adding 2 to pos keeps the search from
  // finding the same break again.
  while ((pos = text.find("\r\n", pos)) != std::string::npos) {
    size_t next = text.find("\r\n", pos + 2);
    std::string l = text.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    zv_test::RegexMatch mt;
    ASSERT_TRUE(line.FullMatch(l, &mt)) << l;
    EXPECT_EQ(mt.matched[1], mt.matched[3]) << l;  // error lines, and only they, carry the last error
    messages.push_back(mt[2]);
    pos += 2;
  }
  // Order and number both count: an added, dropped or moved log step in either call makes the
  // comparison fail.
  std::vector<std::string> expected = {
      "CGSNMain::GetSerialNumber - Start",
      "CGSNMain::GetSerialNumber - PortName : IP_Q = 0",
      "CGSNTcpip::SnmpGet : nRC = 0",
      "CGSNTcpip::GetSerialNumber : nRC = 0",
      "CGSNMain::GetSerialNumber - End : nRC = 0",
      "CGSNMain::GetSerialNumber - SerialNumber Data : SN-9 = 0",
      "CGSNMain::GetDeviceID - Start",
      "CGSNMain::GetDeviceID - PortName : IP_Q = 0",
      "CGSNTcpip::SnmpGet : nRC = -102",
      "CGSNTcpip::GetDeviceID : nRC = -102",
      "CGSNMain::GetDeviceID - End : nRC = -4",
  };
  EXPECT_EQ(expected, messages);
  ClearEnv();
}

}  // namespace
