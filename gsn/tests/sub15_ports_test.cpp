// Which queues are asked over the network, at which address, and which are
// refused: the dispatch through the library object against the tests' agent.
#include <gtest/gtest.h>

#include <cstring>

#include "gsn/codes.h"
#include "gsn/gsn.h"
#include "gsn/main.h"
#include "gsn/ports.h"
#include "common/snmp/testsupport/fake_agent.h"
#include "gsn/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/spool/monitorports.h"

namespace {

using namespace gsntest;
using namespace snmptest;
using namespace zv::gsn;
using zv::spool::DwordValue;
using zv::spool::TextValue;

// Each test gets a fresh machine and an agent that answers any request with SN-42. The agent is a
// member, so it already exists when SetUp asks for its port and stores that as SnmpPort.
class PortDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshMachine();
    agent.SetScript([](const zv::snmp::Message& r) {
      return std::vector<AgentReply>{{Response(r, zv::snmp::kTagOctetString, Text("SN-42"))}};
    });
    SetEnvDword("SnmpPort", agent.Port());
    // Category 4 is switched on because the classification test reads the refusals back from this
    // log.
    SetEnvDword("GSN_LogFlag", 4);
    SetEnvText("GSN_LogPath", "C:\\GsnLog\\");
    ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::string_view("C:\\GsnLog")), 0700));
  }
  FakeAgent agent;
};

// A queue is asked only if its port is of a known monitor and yields a usable address. Ports that
// are refused for another reason carry a working address where possible, so that a wrong decision
// would reach the agent and be noticed.
TEST_F(PortDispatch, ClassificationTable) {
  AddNamedPort("USB001", "Local Port");
  AddNamedPort("LPT1:", "Local Port");
  AddNamedPort("zvusb_7", "Local Port");
  AddNamedPort("ZV1394D3_0", "Other Monitor");
  AddNamedPort("ZVS_LPT1", "Local Port");
  AddFilePort("C:\\out\\file.prn");
  AddNulPort();
  // The address is good but the monitor is not a known one, so the monitor's name decides.
  AddNamedPort("OTHER_1", "Other Monitor", {TextValue(u"IpAddress", u"127.0.0.1")});
  AddNamedPort("GONE_1", "ZavroNet Print Port", {TextValue(u"IpAddress", u"127.0.0.1")});
  AddTcpPort("IP_A", "127.0.0.1", "");
  AddTcpPort("IP_H", "", "localhost");
  AddTcpPort("IP_E", "", "");
  // Address type 4 is refused in spite of its address, while type 1 with the same address is
  // asked.
  AddNamedPort("ZNP_4", "ZavroNet Print Port", {DwordValue(u"PrinterAddressType", 4), TextValue(u"IpAddress", u"127.0.0.1")});
  AddNamedPort("ZNP_IP", "ZavroNet Print Port", {DwordValue(u"PrinterAddressType", 1), TextValue(u"IpAddress", u"127.0.0.1")});
  // No address type and an empty IpAddress: PrinterAddress is used in its place.
  AddNamedPort("ZNP_PA", "ZavroNet Print Port", {TextValue(u"IpAddress", u""), TextValue(u"PrinterAddress", u"localhost")});
  AddNamedPort("ZNP_E", "ZavroNet Print Port", {DwordValue(u"PrinterAddressType", 2)});

  struct Case {
    const char* port;
    int32_t expected;
    bool asked;  // the agent got a request
  } cases[] = {
      {"USB001", GSN_REFUSED, false},          {"LPT1:", GSN_REFUSED, false},
      {"zvusb_7", GSN_REFUSED, false},         {"ZV1394D3_0", GSN_REFUSED, false},
      {"ZVS_LPT1", GSN_REFUSED, false},        {"C:\\out\\file.prn", GSN_REFUSED, false},
      {"NulPort", GSN_REFUSED, false},         {"OTHER_1", GSN_REFUSED, false},
      {"GONE_1", GSN_REFUSED, false},          {"IP_A", GSN_OK, true},
      {"IP_H", GSN_OK, true},                  {"IP_E", GSN_REFUSED, false},
      {"ZNP_4", GSN_REFUSED, false},           {"ZNP_IP", GSN_OK, true},
      {"ZNP_PA", GSN_OK, true},                {"ZNP_E", GSN_REFUSED, false},
  };
  int n = 0;
  // Queues are named by the position of their case, P0 to P15. The second loop counts the same
  // way, and P9 further down is IP_A, so a row inserted above it changes what that check uses.
  for (auto& c : cases) AddPrinterOn("P" + std::to_string(n++), c.port);
  // Comes after the queues are added, so that P8 names a port that no longer exists.
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::DeletePort(u"GONE_1"));  // the printer keeps naming it

  std::unique_ptr<CGSNMain> m;
  ASSERT_EQ(0, CGSNMain::Create(m));
  n = 0;
  for (auto& c : cases) {
    std::string printer = "P" + std::to_string(n++);
    // The agent's list grows over the whole loop, so a case is judged by whether the count rises
    // and not by its value.
    size_t before = agent.Requests().size();
    unsigned char buf[32];
    // The filler makes a write into the buffer of a refused call visible.
    std::memset(buf, 0xEE, sizeof(buf));
    uint32_t len = sizeof(buf);
    EXPECT_EQ(c.expected, m->GetSerialNumber(printer.c_str(), buf, &len)) << c.port;
    EXPECT_EQ(c.asked, agent.Requests().size() > before) << c.port;
    if (c.expected == GSN_OK) {
      EXPECT_STREQ("SN-42", reinterpret_cast<char*>(buf)) << c.port;
      // The five characters of SN-42 and the terminator.
      EXPECT_EQ(6u, len);
    } else {
      EXPECT_EQ(0xEE, buf[0]) << c.port;  // nothing written
      EXPECT_EQ(sizeof(buf), len) << c.port;  // the length unchanged
    }
  }
  // The refusals of a known monitor are logged as invalid connections.
  std::string log = ReadFile(zv::MapPath(std::string_view("C:\\GsnLog\\Log.dat")));
  for (const char* port : {"ZNP_4", "IP_E", "ZNP_E", "OTHER_1"}) {
    std::string at = "GetSerialNumber - PortName : " + std::string(port) + " = 0";
    size_t p = log.find(at);
    ASSERT_NE(std::string::npos, p) << port;
    // Searching from this port's own line and requiring the hit before the next "- End" ties the
    // message to this query. If it is missing, npos fails the comparison. The caller sees the
    // internal -101 as -1.
    size_t next = log.find("- Invalid Connection : nRC = -101", p);
    EXPECT_LT(next, log.find("- End", p)) << port;
  }
  // Unknown printers and missing arguments.
  uint32_t len = 8;
  EXPECT_EQ(GSN_INVALID_ARGUMENT, m->GetSerialNumber("Nobody", nullptr, &len));
  EXPECT_EQ(GSN_INVALID_ARGUMENT, m->GetSerialNumber(nullptr, nullptr, &len));
  // P9 is a queue that answered above, so the missing length alone causes the refusal.
  EXPECT_EQ(GSN_INVALID_ARGUMENT, m->GetDeviceID("P9", nullptr, nullptr));
  std::string longName(300, 'P');
  EXPECT_EQ(GSN_INVALID_ARGUMENT, m->GetDeviceID(longName.c_str(), nullptr, &len));
}

TEST_F(PortDispatch, AddressValuesAreBounded) {
  // 128 bytes with no terminator: 127 characters kept. A longer text: not read.
  std::vector<uint8_t> raw(128, 'a');
  // Stored as binary so that the value really ends without a terminator.
  zv::spool::MonitorValue ip{u"IpAddress", REG_BINARY, raw};
  AddNamedPort("ZNP_RAW", "ZavroNet Print Port", {ip});
  char address[kAddressSize];
  // Filled with x behind an empty start: if the lookup left out the terminator, the x's would show
  // up after the 127 characters.
  std::memset(address, 'x', sizeof(address));
  address[0] = 0;
  ASSERT_EQ(PORTCHECK_KNOWN, LookupPortAddress("ZNP_RAW", address));
  EXPECT_EQ(std::string(127, 'a'), std::string(address));
  AddNamedPort("ZNP_LONG", "ZavroNet Print Port",
               {TextValue(u"IpAddress", std::u16string(200, u'b')), TextValue(u"PrinterAddress", u"localhost")});
  std::memset(address, 0, sizeof(address));
  // The 200-character IpAddress is not shortened but passed over, and the lookup goes on to
  // PrinterAddress.
  ASSERT_EQ(PORTCHECK_KNOWN, LookupPortAddress("ZNP_LONG", address));
  EXPECT_STREQ("localhost", address);
  EXPECT_EQ(PORTCHECK_NOT_USABLE, LookupPortAddress("NOT_THERE", address));
}

TEST_F(PortDispatch, StandardTcpIpAndNetworkLptPorts) {
  AddTcpPort("IP_10.0.0.9", "127.0.0.1", "");
  EXPECT_TRUE(IsStandardTcpIpPort("IP_10.0.0.9"));
  EXPECT_FALSE(IsStandardTcpIpPort("ip_10.0.0.9"));  // case-sensitive
  EXPECT_FALSE(IsStandardTcpIpPort("IP_10.0.0"));
  EXPECT_FALSE(IsStandardTcpIpPort("USB001"));

  ConnectUserDevice("LPT2", "\\\\server\\queue");
  // A share on the host Client does not count as a network port. Clientele in the next line shows
  // that the whole host name is compared and not just its beginning.
  ConnectUserDevice("LPT3", "\\\\Client\\LPT1");
  ConnectUserDevice("LPT4", "\\\\Clientele\\queue");
  struct Case {
    const char* port;
    bool net;
  } cases[] = {{"LPT2", true}, {"LPT2:", true}, {"LPT3", false}, {"LPT4", true},
               {"LPT5", false}, {"lpt2", false}, {"USB001", false}};
  // The colon is optional but the case matters: LPT2 and LPT2: match, lpt2 does not. LPT5 has no
  // connection and so is no network port.
  for (auto& c : cases) EXPECT_EQ(c.net, IsNetLptPort(c.port)) << c.port;

  // Unlike the two tests above, this one ignores case and goes by the start of the name. ZV1394 by
  // itself is not enough; it needs the underscore, or D3 and the underscore, after it.
  for (const char* local : {"USB001", "LPT1:", "zvusb", "ZV1394_X", "ZV1394D3_X", "zvs_lpt9", "usb"})
    EXPECT_TRUE(IsLocalPortName(local)) << local;
  for (const char* other : {"IP_1", "US", "ZV1394", "COM1", "", "FILE:"}) EXPECT_FALSE(IsLocalPortName(other)) << other;
}

// Several internal codes share one exported code, for example -107, -19 and -3 all become -3, so
// the way back is not unique. Codes such as -16, -18, -110 and 5 pass through unchanged.
TEST(ResultMap, EveryInternalCode) {
  struct Case {
    int internal;
    int32_t exported;
  } cases[] = {{0, 0},      {-101, -1},  {-1, -1},    {-2, -2},    {-107, -3},  {-19, -3},   {-3, -3},
               {-102, -4},  {-5, -4},    {-103, -5},  {-7, -5},    {-104, -6},  {-8, -6},    {-9, -7},
               {-106, -8},  {-10, -8},   {-108, -9},  {-109, -10}, {-105, -100}, {-15, -100}, {-14, -100},
               {-13, -100}, {-12, -100}, {-11, -100}, {-6, -100},  {-4, -100},  {-16, -16},  {-18, -18},
               {-110, -110}, {-100, -100}, {5, 5}};
  for (auto& c : cases) EXPECT_EQ(c.exported, MapResult(c.internal)) << c.internal;
}

}  // namespace
