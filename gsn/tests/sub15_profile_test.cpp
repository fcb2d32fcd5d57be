// The channel profile read from files the tests write, the channel table
// built from it, the command-set test, the inquiry's blocks and the reply
// filter.
#include <gtest/gtest.h>

#include <fstream>

#include "gsn/channel_table.h"
#include "gsn/printer_inf.h"
#include "gsn/profile.h"
#include "gsn/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"

namespace {

using namespace zv::gsn;
namespace fs = std::filesystem;

// Writes through the host path but returns the Windows form, which is what ReadProfileFile is
// given. The section header is added here, so body holds just the keys. An existing file of that
// name is replaced, which lets a loop reuse one name.
std::string WriteProfile(const std::string& name, const std::string& body) {
  fs::path dir = zv::MapPath(std::string_view("C:\\Profiles"));
  zv::CreateDirectories(dir, 0700);
  std::ofstream(dir / name) << "[ProfileInf]\r\n" << body;
  return "C:\\Profiles\\" + name;
}

// Lets the tables use plain ints. Each is converted to one byte, so values have to stay within 0
// to 255.
std::vector<uint8_t> B(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// Channel 02 is 0 and ends the list, so channel 03 is ignored although it has an id and a mode. In
// the file the ids are decimal, 268500994 being 0x10010002, while the status command is a list of
// hexadecimal bytes.
TEST(Profile, ChannelListEndsAtTheFirstZero) {
  auto f = WriteProfile("a.lmd",
                        "LPT_Channel00=268500994\r\nLPT_ChnlMode00=3\r\nLPT_Channel01=268435461\r\nLPT_ChnlMode01=1\r\n"
                        "LPT_ChnlStsCmd01=1b,01,40\r\nLPT_Channel02=0\r\nLPT_Channel03=268435462\r\nLPT_ChnlMode03=3\r\n");
  ChannelProfile p = ReadProfileFile(f);
  EXPECT_TRUE(p.read);
  EXPECT_EQ(0x10010002u, p.channelIds[0]);
  EXPECT_EQ(3u, p.channelModes[0]);
  EXPECT_EQ(0x10000005u, p.channelIds[1]);
  EXPECT_EQ(1u, p.channelModes[1]);
  EXPECT_EQ(B({0x1B, 0x01, 0x40}), p.statusCmds[1]);
  EXPECT_TRUE(p.statusCmds[0].empty());
  // Starts at 2 to show that nothing of the entry behind the zero got in.
  for (int i = 2; i < kMaxChannels; ++i) {
    EXPECT_EQ(0u, p.channelIds[i]) << i;
    EXPECT_EQ(0u, p.channelModes[i]) << i;
  }
}

// Parts are split at commas, and each gives one byte: the low eight bits of its digits read as
// hexadecimal, without checking them. 123 is 0x123 and keeps 0x23. An empty text has no parts, but
// a single comma has two.
TEST(Profile, ByteLists) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"1b,01,40", B({0x1B, 0x01, 0x40})},
      {"1b 01", B({0x01})},          // the space counts as -16: one part, one byte
      {"1B,,ff", B({0x1B, 0x00, 0xFF})},  // an empty part is 0
      {",", B({0, 0})},
      {"123", B({0x23})},            // only the last two digits count
      {"g", B({0x37})},              // 'g' - 48
      {"", {}},
  };
  for (auto& c : cases) EXPECT_EQ(c.bytes, ParseByteList(c.text)) << c.text;
}

// The read flag is true even without a file, so it does not tell whether a profile was found. The
// defaults then apply and the channel list is empty.
TEST(Profile, DefaultsWithoutAFile) {
  ChannelProfile p = ReadProfileFile(std::nullopt);
  EXPECT_TRUE(p.read);
  EXPECT_EQ(0u, p.channelIds[0]);
  EXPECT_EQ(5000u, p.statusNoChkTime);
  EXPECT_EQ(30000u, p.devIdNoChkTime);
  EXPECT_EQ(2048u, p.statusLength);
  EXPECT_EQ(20000u, p.packetRcvMaxTime);
  EXPECT_EQ(2048u, p.rcvDatBuffSize);
  EXPECT_EQ(1u, p.cbtEnable);
  EXPECT_EQ(4102u, p.d4PacketSize);
  EXPECT_EQ(0u, p.d4RetryMode);
  EXPECT_EQ(50u, p.d4RetryTiming);
  EXPECT_EQ(0u, p.d4RetryMax);
  ASSERT_EQ(27u, p.startJobCmd.size());
  // The length is given because the command starts with zero bytes, where a string made from the
  // literal alone would end at once.
  EXPECT_EQ(std::string("\0\0\0\x1b\x01@RKP 1284.4\n@RKP     \n", 27),
            std::string(p.startJobCmd.begin(), p.startJobCmd.end()));
  EXPECT_EQ(B({0x4C, 0x44, 0x00, 0x00, 0x4A, 0x45, 0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00}), p.endJobCmd);
  EXPECT_EQ(5000u, p.readTotalTimeOutUsb);
  EXPECT_EQ(200u, p.readIntervalTimeOutUsb);
  EXPECT_EQ(0u, p.stopCbtDummyReadUsb);
  EXPECT_EQ(1048576u, p.threadMemorySize);
  EXPECT_EQ(65536u, p.zv1394d3PacketSize);
  EXPECT_TRUE(p.oemMfg.empty());
}

// The general time-out keys feed the USB fields when no USB key is given, and the USB key sets
// them as well. The retry defaults depend on the mode: 50 and 0 without one, 4 and 25 with one.
TEST(Profile, RetryValuesAndUsbTimeOutsFollowTheirKeys) {
  ChannelProfile off = ReadProfileFile(WriteProfile("r0.lmd", "LPT_D4RetryMax=7\r\nLPT_ReadTotalTimeOut=900\r\n"
                                                              "LPT_ReadIntervalTimeOut=30\r\nLPT_StopCBTDummyRead=1\r\n"));
  EXPECT_EQ(50u, off.d4RetryTiming);
  EXPECT_EQ(0u, off.d4RetryMax);  // read only with a retry mode
  EXPECT_EQ(900u, off.readTotalTimeOutUsb);
  EXPECT_EQ(30u, off.readIntervalTimeOutUsb);
  EXPECT_EQ(1u, off.stopCbtDummyReadUsb);
  ChannelProfile on = ReadProfileFile(WriteProfile("r1.lmd", "LPT_D4RetryMode=1\r\nLPT_ReadTotalTimeOutUSB=77\r\n"
                                                             "LPT_OEMMFG00=ZAVRO\r\nLPT_OEMMFG01=\r\nLPT_OEMMFG02=X\r\n"));
  EXPECT_EQ(4u, on.d4RetryTiming);
  EXPECT_EQ(25u, on.d4RetryMax);
  EXPECT_EQ(77u, on.readTotalTimeOutUsb);
  // The manufacturer list ends at the first empty entry, so the X at 02 is not taken.
  EXPECT_EQ(std::vector<std::string>{"ZAVRO"}, on.oemMfg);
  ChannelProfile set = ReadProfileFile(WriteProfile("r2.lmd", "LPT_D4RetryMode=2\r\nLPT_D4RetryMax=3\r\nLPT_D4RetryTiming=9\r\n"));
  EXPECT_EQ(9u, set.d4RetryTiming);
  EXPECT_EQ(3u, set.d4RetryMax);
}

// 65536 is the largest size accepted. Zero or anything larger falls back to 2048 instead of being
// cut to the limit, so a huge value in the file cannot cause a huge allocation.
TEST(Profile, ReceiveBufferIsBounded) {
  struct Case {
    const char* value;
    DWORD size;
  } cases[] = {{"0", 2048}, {"1024", 1024}, {"65536", 65536}, {"65537", 2048}, {"4294967295", 2048}};
  for (auto& c : cases) {
    ChannelProfile p = ReadProfileFile(WriteProfile("b.lmd", std::string("LPT_RcvDatBuffSize=") + c.value + "\r\n"));
    EXPECT_EQ(c.size, p.ReceiveBufferSize()) << c.value;
  }
}

// Tests that look up a profile through an installed printer. The printer, its driver and its port
// are all named after the one string given to Driver, so each test picks a name not yet used on
// its machine.
class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override { gsntest::FreshMachine(); }
  // A driver of its own with these dependent files, and a printer on it.
  void Driver(const std::string& name, std::vector<std::u16string> dependent) {
    fs::path folder = zv::spool::DriverFolder(zv::ToU16(name));
    ASSERT_TRUE(zv::CreateDirectories(folder, 0770));
    // The three driver files are created here, but the dependent ones are merely registered by
    // name. A test that reads one has to write it itself, as the D5 test does.
    for (const char* f : {"zvrender.dll", "zvui.dll", "D.INI"}) std::ofstream(folder / f) << f;
    zv::spool::DriverSpec d;
    d.name = zv::ToU16(name);
    d.driverFile = u"zvrender.dll";
    d.dataFile = u"D.INI";
    d.configFile = u"zvui.dll";
    d.dependentFiles = std::move(dependent);
    // The driver and the port come before the printer, which refers to both by name.
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::InstallDriver(d));
    zv::spool::PortSpec s;
    s.name = u"C:\\out\\" + zv::ToU16(name);
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPort(s));
    zv::spool::PrinterSpec p;
    p.name = zv::ToU16(name);
    p.driver = d.name;
    p.port = s.name;
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
  }
};

TEST_F(ProfileFile, FoundAmongTheDependentFilesByItsEnding) {
  // Two entries have the ending; the first in the list wins.
  Driver("D1", {u"a.txt", u"model.lmd", u"other.LMD"});
  auto f = FindProfileFile("D1");
  ASSERT_TRUE(f);
  std::string folder = zv::ToUtf8(zv::spool::DriverFolderWindows(u"D1"));
  EXPECT_EQ(folder + "\\model.lmd", *f);

  Driver("D3", {u"x.dll"});
  // A driver without such a file and an unknown printer give the same empty result, so a caller
  // cannot tell them apart.
  EXPECT_FALSE(FindProfileFile("D3"));
  EXPECT_FALSE(FindProfileFile("No Such Printer"));

  Driver("D4", {std::u16string(250, u'a') + u".LMD", u"later.lmd"});
  EXPECT_FALSE(FindProfileFile("D4"));  // with its folder far over 259 characters: ends the search
}

// The list is a run of names that each end in a zero byte, with an empty name at the end. A bare
// name gets the folder of the driver file; one with a folder of its own stays as it is. The ending
// is matched in any case.
TEST(ProfileFilePick, NamesFoldersAndLengths) {
  // Passes data and size, since the zero bytes inside the list would end a C string after its
  // first name.
  auto pick = [](const std::string& list, const char* driver) {
    return PickProfileFile(list.data(), list.size(), driver).value_or("none");
  };
  const char* drv = "C:\\Drv\\zvrender.dll";
  EXPECT_EQ("C:\\Drv\\model.lmd", pick(std::string("a.dll\0model.lmd\0b.LMD\0\0", 23), drv));
  EXPECT_EQ("C:\\Other\\P.Lmd", pick(std::string("C:\\Other\\P.Lmd\0\0", 17), drv));
  EXPECT_EQ("m.lmd", pick(std::string("m.lmd\0\0", 7), "zvrender.dll"));  // no folder to take
  // The dot belongs to the ending, so a file called just lmd does not match.
  EXPECT_EQ("none", pick(std::string("a.dll\0lmd\0\0", 12), drv));
  // 255 + 4 = 259 characters still pass and 256 + 4 = 260 do not. The name that is too long ends
  // the search, so x.lmd after it is not considered.
  std::string n259 = std::string(255, 'a') + ".LMD", n260 = std::string(256, 'a') + ".lmd";
  EXPECT_EQ(n259, pick(n259 + std::string("\0\0", 2), drv));  // too long for the folder: kept bare
  EXPECT_EQ("none", pick(n260 + std::string("\0x.lmd\0\0", 8), drv));
  EXPECT_EQ("C:\\Drv\\abc.lmd", pick(std::string("abc.lmd", 7), drv));  // an unterminated list stays within its size
}

TEST_F(ProfileFile, ReadForAPrinterFromItsDriverFolder) {
  Driver("D5", {u"ZVP.LMD"});
  // Must follow the call to Driver, which creates the folder.
  std::ofstream(zv::spool::DriverFolder(u"D5") / "ZVP.LMD") << "[ProfileInf]\r\nLPT_Channel00=268500994\r\nLPT_ChnlMode00=3\r\n"
                                                                "LPT_DevIDNoChkTime=0\r\n";
  ChannelProfile p = ReadProfile("D5");
  EXPECT_EQ(0x10010002u, p.channelIds[0]);
  // A zero in the file is a real value and is not replaced by the default of 30000.
  EXPECT_EQ(0u, p.devIdNoChkTime);
}

// A profile built in memory, with its channels in the order given. The index is not checked, so
// the list must not exceed kMaxChannels pairs.
ChannelProfile Channels(std::initializer_list<std::pair<DWORD, DWORD>> list) {
  ChannelProfile p;
  int i = 0;
  for (auto& [id, mode] : list) {
    p.channelIds[i] = id;
    p.channelModes[i++] = mode;
  }
  p.read = true;
  return p;
}

// The ids in table order, so a comparison also covers the order of the channels.
std::vector<uint32_t> Ids(const CChannelTable& t) {
  std::vector<uint32_t> v;
  for (int i = 0; i < t.Count(); ++i) v.push_back(t.Entry(i).id);
  return v;
}

// Two channels depend on the printer. The D4 channel stays if the command set lists D4 or the port
// starts with zv1394d3_, in any case; the pages channel stays if it lists VKXPAGES-01 or -02. The
// other two stay in each row, and the order of the profile is kept.
TEST(ChannelTable, SpecialChannelsByPortAndCommandSet) {
  ChannelProfile p = Channels({{kCommandChannel, 3}, {kD4Channel, 3}, {kPagesChannel, 3}, {0x10000001, 0x10003}});
  struct Case {
    const char* port;
    const char* deviceId;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"USB001", "MFG:Z;CMD:VKXPAGES-01,D4;", {kCommandChannel, kD4Channel, kPagesChannel, 0x10000001}},
      {"USB001", "CMD:XD4;", {kCommandChannel, 0x10000001}},
      {"USB001", "CMD:AD4,VKXPAGES-02", {kCommandChannel, kPagesChannel, 0x10000001}},
      {"zv1394d3_0", "CMD:RKP;", {kCommandChannel, kD4Channel, 0x10000001}},
      {"ZV1394D3", "CMD:RKP;", {kCommandChannel, 0x10000001}},
      {"USB001", "CMD:VKXPAGES-03;", {kCommandChannel, 0x10000001}},
      {"USB001", "MDL:D4;", {kCommandChannel, 0x10000001}},
      {nullptr, "CMD:D4-X", {kCommandChannel, kD4Channel, 0x10000001}},
  };
  for (auto& c : cases) {
    CChannelTable t;
    // A new table for each case, so that no entry of the previous one can remain.
    t.Build(p, c.port, reinterpret_cast<const uint8_t*>(c.deviceId), strlen(c.deviceId));
    EXPECT_EQ(c.ids, Ids(t)) << (c.port ? c.port : "-") << " " << c.deviceId;
  }
  CChannelTable t;
  t.Build(p, "USB001", nullptr, 0);
  // Without a device id the D4 and pages channels drop out, so entry 1 is now 0x10000001, and its
  // mode 0x10003 is stored as 3.
  EXPECT_EQ(0x3u, t.Entry(1).mode);  // the low half of the mode
  EXPECT_EQ(0, CChannelTable().Count());
  CChannelTable empty;
  EXPECT_EQ(0, empty.Build(ChannelProfile{}, "USB001", nullptr, 0));
  EXPECT_FALSE(empty.FindCommandChannel());
}

// Finding the channel and being able to use it are separate questions: mode 1 is found but not
// usable. Further bits do no harm, as 7 shows, and 0x10001 fails because bit 1 is missing.
TEST(ChannelTable, CommandChannelNeedsBothModeBits) {
  for (DWORD mode : {0u, 1u, 2u, 3u, 7u, 0x10001u}) {
    CChannelTable t;
    t.Build(Channels({{kCommandChannel, mode}}), "USB001", nullptr, 0);
    EXPECT_TRUE(t.FindCommandChannel());
    EXPECT_EQ((mode & 3) == 3, t.CommandChannelUsable()) << mode;
  }
}

// A name counts if it follows CMD: or a comma directly and ends at a comma, semicolon, hyphen or
// the end of the data. So AD4 and D4X do not match D4, while D4-1 does. The search ends at the
// semicolon that closes the list, and upper and lower case differ.
TEST(ChannelTable, HasCommandSetName) {
  struct Case {
    const char* deviceId;
    bool found;
  } cases[] = {
      {"CMD:D4;", true},        {"CMD:X,D4;", true},    {"CMD:D4,X", true},   {"CMD:D4-1,X;", true},
      {"CMD:XD4;", false},      {"CMD:AD4,X;", false},  {"CMD:D4X;", false},  {"CMD:X;D4", false},
      {"CMD:;D4", false},       {"CMD:", false},        {"D4", false},        {"MDL:X;CMD:AD4,D4", true},
      {"cmd:D4", false},        {"CMD:D4", true},
  };
  for (auto& c : cases)
    EXPECT_EQ(c.found, HasCommandSetName("D4", reinterpret_cast<const uint8_t*>(c.deviceId), strlen(c.deviceId)))
        << c.deviceId;
  // The name is properly set off by a comma but lies more than 1030 characters into the list,
  // beyond the part that is searched.
  std::string longList = "CMD:" + std::string(1030, 'X') + ",D4;";
  EXPECT_FALSE(HasCommandSetName("D4", reinterpret_cast<const uint8_t*>(longList.data()), longList.size()));
  EXPECT_EQ(nullptr, FindBytes("", 0, "abc", 3));
  EXPECT_EQ(nullptr, FindBytes("abcd", 4, "abc", 3));
  const char* data = "xxabc";
  // The result points behind the match, not at it: 2 + 3 = 5. Here that is the end of the data, so
  // a caller has to check the remaining length before reading from it.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(data) + 5, FindBytes("abc", 3, data, 5));
}

// Compares complete blocks byte for byte. The length checks before each comparison guard the
// expected text itself, where a miscounted literal would be hard to spot.
TEST(Blocks, CommandAndTerminateBlocksByTheirTables) {
  auto cmd = BuildCommandBlock(reinterpret_cast<const uint8_t*>(kSerialInquiry), kSerialInquiryLength);
  const std::string golden = std::string("\x1b\x01", 2) + "@RKP INQUIRE SERIALNUMBER \r\n" + "@RKP ID\r\n" +
                             std::string("\x1b\x01", 2) + "@RKP \r\n";
  ASSERT_EQ(48u, golden.size());
  EXPECT_EQ(golden, std::string(cmd.begin(), cmd.end()));
  auto term = BuildTerminateBlock();
  // 26 bytes, given by length because of the zeros, and two echoes of 9 bytes make 44.
  const std::string goldenTerm = std::string("\1\0\0\0\1\0\0\0\0\0\0\0\x09\0\0\0\x09\0\0\0\0\0\0\0\x0c\x0a", 26) +
                                 "@RKP ID\r\n@RKP ID\r\n";
  ASSERT_EQ(44u, goldenTerm.size());
  EXPECT_EQ(goldenTerm, std::string(term.begin(), term.end()));
}

// Status lines are removed up to their line feed or the end, and the last ID echo is cut up to its
// form feed or the end. What remains is the answer. A reply of nothing but status gives -9, yet
// one with just an ID echo succeeds with length 0. A table without the command channel also gives
// -9, and empty input gives -7.
TEST(ReplyFilter, Table) {
  CChannelTable with;
  with.Build(Channels({{kCommandChannel, 3}}), "USB001", nullptr, 0);
  CChannelTable without;
  without.Build(Channels({{0x10000001, 3}}), "USB001", nullptr, 0);
  // 33 bytes long, which is why the row with room for 10 fails.
  const std::string serial = "@RKP ANSWER SERIALNUMBER=ABC123\r\n";
  struct Case {
    const CChannelTable* table;
    std::string raw;
    uint32_t outSize;
    int rc;
    std::string left;
  } cases[] = {
      {&with, "@RKP STATUS CODE=10001\n" + serial + "@RKP ID\r\nMFG:ZAVRO;\f", 64, 0, serial},
      {&with, "@RKP ID\r\nMFG:ZAVRO;\f", 64, 0, ""},
      {&with, serial + "@RKP STATUS CODE=1\n@RKP STATUS CODE=2", 64, 0, serial},
      {&with, "@RKP ID\r\nA\f@RKP ID\r\nB\f", 64, 0, "@RKP ID\r\nA\f"},
      {&with, serial + "@RKP ID\r\nno form feed", 64, 0, serial},
      {&with, "@RKP STATUS CODE=10001\n", 64, -9, ""},
      {&with, "@RKP ID\r\n@RKP ID\r\n", 64, 0, "@RKP ID\r\n"},  // the last echo cut, the first left
      {&with, "@RKP STATUS CODE=1\n@RKP ID\r\nX", 64, 0, ""},
      {&with, serial, 10, -9, ""},
      {&without, serial, 64, -9, ""},
      {&with, "", 64, -7, ""},
  };
  for (auto& c : cases) {
    uint8_t out[64] = {};
    // Goes in as the room in out and comes back as the length kept, so it is set anew for each
    // case and must not exceed the 64 bytes of the array.
    uint32_t size = c.outSize;
    int rc = FilterReply(*c.table, reinterpret_cast<const uint8_t*>(c.raw.data()), c.raw.size(), out, &size);
    EXPECT_EQ(c.rc, rc) << c.raw;
    // The output and its length are compared just for rc 0; the failing rows make no statement
    // about them.
    if (rc == 0) { EXPECT_EQ(c.left, std::string(reinterpret_cast<char*>(out), size)) << c.raw; }
  }
}

}  // namespace
