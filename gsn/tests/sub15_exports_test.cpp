// The module as its callers bind it: exports by name, the life cycle under
// one lock with counted initialisations, and the two-call length protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <thread>

#include "gsn/gsn.h"
#include "common/snmp/testsupport/fake_agent.h"
#include "gsn/tests/fixture.h"
#include "platform/module/module.h"

namespace {

using namespace gsntest;
using namespace snmptest;

// Members are initialised in the order they are declared, so h has to stay first: the lookups
// below it use the handle.
struct Gsn {
  HMODULE h = LoadLibraryA(ZV_GSN_MODULE);
  PFN_GSNInitialize init = reinterpret_cast<PFN_GSNInitialize>(GetProcAddress(h, "GSNInitialize"));
  PFN_GSNRelease release = reinterpret_cast<PFN_GSNRelease>(GetProcAddress(h, "GSNRelease"));
  PFN_GSNGetDeviceID deviceId = reinterpret_cast<PFN_GSNGetDeviceID>(GetProcAddress(h, "GSNGetDeviceID"));
  PFN_GSNGetSerialNumber serial = reinterpret_cast<PFN_GSNGetSerialNumber>(GetProcAddress(h, "GSNGetSerialNumber"));
  ~Gsn() { FreeLibrary(h); }
};

class GsnExports : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshMachine();
    ASSERT_TRUE(gsn.h) << zv::ModuleErrorText();
    ASSERT_TRUE(gsn.init && gsn.release && gsn.deviceId && gsn.serial);
    // The lambda reads answer at the time of each request, so a test can change the text between
    // two calls without a new script.
    agent.SetScript([this](const zv::snmp::Message& r) {
      return std::vector<AgentReply>{{Response(r, zv::snmp::kTagOctetString, Text(answer))}};
    });
    // The settings are read at initialisation, so the agent's port must be stored before a test
    // calls init; otherwise requests would go to port 161.
    SetEnvDword("SnmpPort", agent.Port());
    AddTcpPort("IP_N", "127.0.0.1", "");
    AddPrinterOn("Net", "IP_N");
  }
  Gsn gsn;
  FakeAgent agent;
  std::string answer = "0123456789";
};

// Two inits need two releases: the first leaves one user and the object still answers, the second
// removes it. A null buffer is enough to tell the states apart, since GSN_BUFFER_TOO_SMALL means
// that the agent was reached.
TEST_F(GsnExports, LifeCycle) {
  uint32_t len = 0;
  EXPECT_EQ(GSN_NOT_INITIALIZED, gsn.release());
  EXPECT_EQ(GSN_NOT_INITIALIZED, gsn.serial("Net", nullptr, &len));
  EXPECT_EQ(GSN_NOT_INITIALIZED, gsn.deviceId("Net", nullptr, &len));
  ASSERT_EQ(0, gsn.init());
  EXPECT_EQ(0, gsn.init());  // keeps the object
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, gsn.serial("Net", nullptr, &len));
  EXPECT_EQ(0, gsn.release());
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, gsn.serial("Net", nullptr, &len));  // one user left
  EXPECT_EQ(0, gsn.release());
  EXPECT_EQ(GSN_NOT_INITIALIZED, gsn.release());
  EXPECT_EQ(GSN_NOT_INITIALIZED, gsn.serial("Net", nullptr, &len));
  ASSERT_EQ(0, gsn.init());  // again after release
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, gsn.deviceId("Net", nullptr, &len));
  EXPECT_EQ(0, gsn.release());
}

TEST_F(GsnExports, LengthProtocol) {
  ASSERT_EQ(0, gsn.init());
  unsigned char buf[64];
  // The 0xEE filling shows stray writes: buf[0] must keep it after a refused call, and buf[11]
  // after a call that writes 11 bytes.
  std::memset(buf, 0xEE, sizeof(buf));
  uint32_t len = 0;
  ASSERT_EQ(GSN_BUFFER_TOO_SMALL, gsn.serial("Net", nullptr, &len));
  EXPECT_EQ(11u, len);
  uint32_t exact = len;
  ASSERT_EQ(0, gsn.serial("Net", buf, &exact));
  EXPECT_EQ(len, exact);
  // Eleven bytes are compared so that the closing NUL is checked along with the ten digits.
  EXPECT_EQ(0, std::memcmp(buf, "0123456789", 11));
  // No buffer with a large length: still too small, nothing written anywhere.
  len = 4096;
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, gsn.serial("Net", nullptr, &len));
  EXPECT_EQ(11u, len);
  std::memset(buf, 0xEE, sizeof(buf));
  len = 10;
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, gsn.serial("Net", buf, &len));
  EXPECT_EQ(11u, len);
  EXPECT_EQ(0xEE, buf[0]);
  len = 11;
  ASSERT_EQ(0, gsn.serial("Net", buf, &len));
  EXPECT_STREQ("0123456789", reinterpret_cast<char*>(buf));
  EXPECT_EQ(0xEE, buf[11]);
  // The device ID the same way.
  answer = "MFG:ZAVRO;MDL:ZV-P4500;";
  len = 0;
  ASSERT_EQ(GSN_BUFFER_TOO_SMALL, gsn.deviceId("Net", nullptr, &len));
  ASSERT_EQ(answer.size() + 1, len);
  ASSERT_EQ(0, gsn.deviceId("Net", buf, &len));
  EXPECT_EQ(answer, reinterpret_cast<char*>(buf));
  EXPECT_EQ(0, gsn.release());
}

// Each thread takes and gives back its own use of the library, so one thread's release must not
// remove the object while the other is querying.
TEST_F(GsnExports, TwoCallersOnTwoThreads) {
  std::atomic<int> failures{0};
  auto caller = [&] {
    for (int i = 0; i < 20; ++i) {
      if (gsn.init() != 0) ++failures;
      unsigned char buf[32];
      // Set anew in each round, because the call overwrites it with the size needed, here 11.
      uint32_t len = sizeof(buf);
      if (gsn.serial("Net", buf, &len) != 0 || std::strcmp(reinterpret_cast<char*>(buf), "0123456789") != 0)
        ++failures;
      if (gsn.release() != 0) ++failures;
    }
  };
  std::thread a(caller), b(caller);
  a.join();
  b.join();
  EXPECT_EQ(0, failures.load());
  // The 40 inits and 40 releases must cancel out, leaving nothing to release.
  EXPECT_EQ(GSN_NOT_INITIALIZED, gsn.release());
}

TEST_F(GsnExports, CommunityAndPortFromTheSettings) {
  // ReadSettings cuts the 300 characters to kMaxCommunity, and the agent's record of the request
  // shows what was really sent.
  SetEnvText("ReadCommunity", std::string(300, 'c'));
  ASSERT_EQ(0, gsn.init());
  uint32_t len = 0;
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, gsn.serial("Net", nullptr, &len));
  EXPECT_EQ(std::string(256, 'c'), agent.Requests().back().community);  // at most 256 characters
  EXPECT_EQ(0, gsn.release());
  ClearEnv();
  // ClearEnv removed the port as well. The next init then finds no ReadCommunity and falls back to
  // the default.
  SetEnvDword("SnmpPort", agent.Port());
  ASSERT_EQ(0, gsn.init());
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, gsn.serial("Net", nullptr, &len));
  EXPECT_EQ("vorta", agent.Requests().back().community);
  EXPECT_EQ(0, gsn.release());
}

}  // namespace
