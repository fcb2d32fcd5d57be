// The serial-number library against net-snmp's agent: snmpd started by the
// test on a free loopback port with its own configuration, and snmpget
// reading the same objects beside us.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "common/snmp/testsupport/snmpd.h"
#include "gsn/codes.h"
#include "gsn/tcpip.h"
#include "gsn/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"

namespace {

namespace fs = std::filesystem;
using namespace zv::gsn;

// The agent is configured with an integer here, to test a type the library does not accept as a
// string.
const char kIntegerOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.9.1";
// Deliberately left out of the agent's configuration, so that a query for it is answered with an
// error.
const char kMissingOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.7.1";
const char kSerial[] = "ZV4500-SN-0042";
const char kDeviceId[] = "MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P4500;CLS:PRINTER;";

using snmptest::Exec;
using snmptest::Output;

// All tests of the suite share one snmpd, started once and held in static members. Suite setup
// only records how far it got; SetUp turns a missing program or a silent agent into a failure of
// each test, with the reason.
class Snmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    snmpget_ = snmptest::FindProgram("snmpget");
    if (snmptest::FindProgram("snmpd").empty() || snmpget_.empty()) return;
    std::ostringstream conf;
    // The community is read-only and limited to loopback. The override lines make the agent serve
    // fixed values, so the expected strings do not depend on the host.
    conf << "rocommunity vorta 127.0.0.1\n"
         << "override " << kSerialNumberOid << " octet_str \"" << kSerial << "\"\n"
         << "override " << kDeviceIdOid << " octet_str \"" << kDeviceId << "\"\n"
         << "override " << kIntegerOid << " integer 42\n";
    agent_ = std::make_unique<snmptest::Snmpd>();
    ready_ = agent_->Start(zv::Root() / "snmpd", conf.str(), "vorta", kSerialNumberOid);
    port_ = agent_->Port();
  }
  static void TearDownTestSuite() { agent_.reset(); }
  void SetUp() override {
    ASSERT_FALSE(!agent_ || snmpget_.empty())
        << "snmpd or snmpget is missing: install the Debian packages snmpd and snmp (scripts/packages.txt)";
    ASSERT_TRUE(ready_) << "snmpd did not answer on port " << port_ << ": " << agent_->Error();
  }
  static Output Get(const char* oid, const char* community = "vorta") {
    // One second and no retries keep the refused query short. The -Oqv option prints the value
    // alone, which is the form Value expects.
    return Exec({snmpget_, "-v1", "-c", community, "-t", "1", "-r", "0", "-On", "-Oqv", agent_->Address(), oid},
                agent_->Env());
  }
  static std::string Value(const char* oid) {
    std::string v = Get(oid).out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    // snmpget puts strings in quotes but not integers: "ZV4500-SN-0042" loses its quotes here,
    // while 42 passes through unchanged. The size check keeps a lone quote from counting as both
    // ends.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }

  static inline std::string snmpget_;
  static inline std::unique_ptr<snmptest::Snmpd> agent_;
  static inline uint16_t port_ = 0;
  static inline bool ready_ = false;
};

TEST_F(Snmpd, HostToolReadsWhatSnmpgetReads) {
  const char* zvhost = std::getenv("ZVHOST");
  ASSERT_TRUE(zvhost);
  gsntest::FreshMachine();
  std::string root = zv::Root().string();
  Output install = Exec({zvhost, "--root", root, "install", "--modules", std::getenv("ZV_MODULES_DIR")});
  ASSERT_EQ(0, install.code) << install.out;
  gsntest::AddTcpPort("IP_127.0.0.1", "127.0.0.1", "");
  zv::spool::PrinterSpec p;
  p.name = u"NetPrinter";
  p.driver = u"ZAVRO ZV-P4500 VKX";
  p.port = u"IP_127.0.0.1";
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
  // The tool runs in its own process and is given no port argument, so the agent's port reaches it
  // through this setting, which must be in place before the first serial command.
  gsntest::SetEnvDword("SnmpPort", port_);

  std::string serial = Value(kSerialNumberOid), deviceId = Value(kDeviceIdOid);
  EXPECT_EQ(kSerial, serial);
  EXPECT_EQ(kDeviceId, deviceId);
  Output r = Exec({zvhost, "--root", root, "serial", "NetPrinter"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("Serial number: " + serial + "\nGSNGetSerialNumber: 0\n", r.out);
  r = Exec({zvhost, "--root", root, "serial", "NetPrinter", "--device-id"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("Device ID: " + deviceId + "\nGSNGetDeviceID: 0\n", r.out);
  // A queue the library refuses: the tool fails with the code.
  gsntest::AddNulPort();
  // Only the name and port change; the driver set above is kept for the second queue.
  p.name = u"NulPrinter";
  p.port = u"NulPort";
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
  r = Exec({zvhost, "--root", root, "serial", "NulPrinter"});
  EXPECT_EQ(3, r.code);
  EXPECT_EQ("", r.out);
  // Exit code 1 stands for a wrong command line, here a missing queue name and then an unknown
  // option; 3 stands for a well-formed request that fails, as with the unknown queue below.
  EXPECT_EQ(1, Exec({zvhost, "--root", root, "serial"}).code);
  EXPECT_EQ(1, Exec({zvhost, "--root", root, "serial", "NetPrinter", "--serial"}).code);
  EXPECT_EQ(3, Exec({zvhost, "--root", root, "serial", "Nobody"}).code);
  gsntest::ClearEnv();
}

TEST_F(Snmpd, AnswersOtherThanAString) {
  CSnmpWrapper wrapper(kSnmpTimeoutMs, port_, "vorta");
  CGSNTcpip tcpip(nullptr, &wrapper);
  unsigned char buf[64];
  uint32_t len = sizeof(buf);
  // snmpget reading 42 shows that the object exists, so the -9 below comes from its type and not
  // from a failed query.
  EXPECT_EQ("42", Value(kIntegerOid));
  EXPECT_EQ(-9, MapResult(tcpip.SnmpGet("127.0.0.1", kIntegerOid, buf, &len)));
  // The agent lacks the object: noSuchName with the binding.
  EXPECT_NE(0, Get(kMissingOid).code);
  // Set again so that the check after the call shows that a refused query leaves the length as it
  // was.
  len = sizeof(buf);
  EXPECT_EQ(-1, MapResult(tcpip.SnmpGet("127.0.0.1", kMissingOid, buf, &len)));
  EXPECT_EQ(sizeof(buf), len);
}

TEST_F(Snmpd, RefusedCommunityTimesOutAndTheNextQuerySucceeds) {
  EXPECT_NE(0, Get(kSerialNumberOid, "wrong").code);  // snmpget gets no answer either
  // The library object's community is one the agent refuses: no answer, -10.
  CSnmpWrapper wrapper(1000, port_, "wrong");
  CGSNTcpip tcpip(nullptr, &wrapper);
  unsigned char buf[64];
  uint32_t len = sizeof(buf);
  EXPECT_EQ(-10, MapResult(tcpip.GetSerialNumber("127.0.0.1", buf, &len)));
  EXPECT_EQ(sizeof(buf), len);
  // The next request on the same socket, with the agent's community, is answered.
  SnmpValue v;
  // Starts at -1 so that the 0 checked below must have been written by Get.
  int32_t status = -1;
  ASSERT_EQ(SNMPWRAPPER_OK, wrapper.Get("localhost", "vorta", kSerialNumberOid, v, status));
  EXPECT_EQ(0, status);
  // 4 is the BER tag of an octet string. The bytes are compared by their count, so a terminating
  // zero among them would make the test fail.
  EXPECT_EQ(4u, v.syntax);
  EXPECT_EQ(std::string(kSerial), std::string(v.bytes.begin(), v.bytes.end()));
  wrapper.ReleaseValue(v);
}

}  // namespace
