// The network query against the tests' own agent: what the request carries,
// how each kind of answer ends, and what is never taken as the answer.
#include <gtest/gtest.h>

#include <cstring>

#include "gsn/codes.h"
#include "gsn/tcpip.h"
#include "common/snmp/testsupport/fake_agent.h"

namespace {

using namespace gsntest;
using namespace snmptest;
using namespace zv::gsn;
namespace snmp = zv::snmp;

// The rows of EachKindOfAnswer that expect a timeout run into this wait twice, once through the
// wrapper and once through CGSNTcpip, so a larger value slows the whole run.
constexpr DWORD kShortTimeoutMs = 300;

class SnmpQuery : public ::testing::Test {
 protected:
  // Declaration order matters: the wrapper is built with agent.Port() and tcpip with the wrapper's
  // address, so each member needs the ones above it constructed first.
  FakeAgent agent;
  CSnmpWrapper wrapper{kShortTimeoutMs, agent.Port(), "vorta"};
  CGSNTcpip tcpip{nullptr, &wrapper};

  // Returns the library's code and fills out only when that code is 0, so leftovers in the buffer
  // can't pass for an answer. The text is read up to its terminating zero. The buffer has 64
  // bytes, so room must not exceed 64.
  int Serial(std::string& out, uint32_t room = 64) {
    unsigned char buf[64];
    std::memset(buf, 0xEE, sizeof(buf));
    uint32_t len = room;
    int rc = tcpip.GetSerialNumber("127.0.0.1", buf, &len);
    out = rc == 0 ? std::string(reinterpret_cast<char*>(buf)) : std::string();
    return rc;
  }
};

TEST_F(SnmpQuery, RequestCarriesCommunityObjectAndAFreshId) {
  agent.SetScript([](const snmp::Message& r) { return std::vector<AgentReply>{{Response(r, snmp::kTagOctetString, Text("SN-1"))}}; });
  std::string s;
  ASSERT_EQ(0, Serial(s));
  EXPECT_EQ("SN-1", s);
  unsigned char buf[64];
  uint32_t len = sizeof(buf);
  // The first query used the numeric address and this one uses the name, so both spellings of
  // loopback have to reach the agent.
  ASSERT_EQ(0, tcpip.GetDeviceID("localhost", buf, &len));
  auto reqs = agent.Requests();
  ASSERT_EQ(2u, reqs.size());
  EXPECT_EQ(kSerialNumberOid, snmp::FormatOid(reqs[0].bindings.at(0).name));
  EXPECT_EQ(kDeviceIdOid, snmp::FormatOid(reqs[1].bindings.at(0).name));
  for (auto& r : reqs) {
    // SNMPv1 is written as version 0 on the wire.
    EXPECT_EQ(0, r.version);
    EXPECT_EQ("vorta", r.community);
    EXPECT_EQ(snmp::kTagGetRequest, r.pduType);
    EXPECT_GT(r.requestId, 0);
    ASSERT_EQ(1u, r.bindings.size());
    EXPECT_EQ(snmp::kTagNull, r.bindings[0].type);
  }
  // The id ties an answer to its request, so two queries must not share one; otherwise a late
  // answer to the first could be taken for the second.
  EXPECT_NE(reqs[0].requestId, reqs[1].requestId);
}

TEST_F(SnmpQuery, LengthOfTheAnswer) {
  agent.SetScript([](const snmp::Message& r) {
    return std::vector<AgentReply>{{Response(r, snmp::kTagOctetString, Text("0123456789"))}};
  });
  unsigned char buf[16];
  std::memset(buf, 0xEE, sizeof(buf));
  // Ten bytes hold the ten digits but not the terminating zero, so the call has to fail, report 10
  // + 1 = 11 and leave the buffer alone.
  uint32_t len = 10;
  EXPECT_EQ(kGsnBufferTooSmall, tcpip.GetSerialNumber("127.0.0.1", buf, &len));
  EXPECT_EQ(11u, len);
  EXPECT_EQ(0xEE, buf[0]);  // untouched
  // A null buffer with length 0 asks for the needed size only.
  len = 0;
  EXPECT_EQ(kGsnBufferTooSmall, tcpip.GetSerialNumber("127.0.0.1", nullptr, &len));
  EXPECT_EQ(11u, len);
  len = 11;
  ASSERT_EQ(0, tcpip.GetSerialNumber("127.0.0.1", buf, &len));
  EXPECT_EQ(11u, len);
  // Comparing 11 bytes covers the literal's terminating zero too; the byte after it must still
  // hold the fill.
  EXPECT_EQ(0, std::memcmp(buf, "0123456789", 11));
  EXPECT_EQ(0xEE, buf[11]);
}

// What the agent sends back, and what the query makes of it.
struct Case {
  const char* what;
  std::function<std::vector<AgentReply>(const snmp::Message&)> replies;
  // What wrapper.Get returns. It can be 0 while result is not: an integer is a valid SNMP answer,
  // and only the layer above turns it into kGsnWrongType.
  int wrapperCode;
  int result;
  // Null where no value is expected; the loop then checks the codes alone.
  const char* value;
};

TEST_F(SnmpQuery, EachKindOfAnswer) {
  using V = std::vector<AgentReply>;
  const Case cases[] = {
      {"an octet string", [](auto& r) { return V{{Response(r, snmp::kTagOctetString, Text("ABC"))}}; }, 0, 0, "ABC"},
      {"an integer", [](auto& r) { return V{{Response(r, snmp::kTagInteger, {42})}}; }, 0, kGsnWrongType, nullptr},
      {"an object identifier", [](auto& r) { return V{{Response(r, snmp::kTagOid, {0x2B, 6, 1, 4, 1})}}; }, 0,
       kGsnWrongType, nullptr},
      {"an error status with the binding",
       [](auto& r) { return V{{Response(r, snmp::kTagOctetString, Text("ABC"), 2)}}; }, 0, kGsnRefused, nullptr},
      {"another id before the right one",
       [](auto& r) {
         // The XOR with 0x55 yields an id different from the request's whatever that was, so this
         // reply must be passed over and the wait continued.
         return V{{ResponseWithId(r, r.requestId ^ 0x55, snmp::kTagOctetString, Text("STALE"))},
                  {Response(r, snmp::kTagOctetString, Text("RIGHT"))}};
       },
       0, 0, "RIGHT"},
      {"a request echoed back before the answer",
       [](auto& r) {
         // The echo carries the right id but is still a get request, so matching the id alone
         // would not be enough.
         Bytes echo;
         snmp::EncodeMessage(r, echo);
         return V{{echo}, {Response(r, snmp::kTagOctetString, Text("RIGHT"))}};
       },
       0, 0, "RIGHT"},
      {"the answer from another port, then the right one",
       [](auto& r) {
         return V{{Response(r, snmp::kTagOctetString, Text("ELSEWHERE")), true},
                  {Response(r, snmp::kTagOctetString, Text("RIGHT"))}};
       },
       0, 0, "RIGHT"},
      {"the answer from another port only",
       [](auto& r) { return V{{Response(r, snmp::kTagOctetString, Text("ELSEWHERE")), true}}; },
       SNMPWRAPPER_TIMEOUT, kGsnSnmpFailed, nullptr},
      {"silence", [](auto&) { return V{}; }, SNMPWRAPPER_TIMEOUT, kGsnSnmpFailed, nullptr},
      {"garbage", [](auto&) { return V{{Bytes{0x30, 0x03, 0xFF, 0xFF, 0xFF}}, {Bytes{1, 2, 3}}, {Bytes{}}}; },
       SNMPWRAPPER_TIMEOUT, kGsnSnmpFailed, nullptr},
      {"the answer cut short",
       [](auto& r) {
         Bytes b = Response(r, snmp::kTagOctetString, Text("ABC"));
         // The outer length now promises two bytes more than arrive. Such a datagram is ignored
         // and the wait runs out, whereas the two rows below stay readable as far as the id and
         // end with codes of their own.
         b.resize(b.size() - 2);
         return V{{b}};
       },
       SNMPWRAPPER_TIMEOUT, kGsnSnmpFailed, nullptr},
      {"our id with a malformed error status",
       [](auto& r) {
         Bytes b = Response(r, snmp::kTagOctetString, Text("ABC"));
         // 30 L 02 01 00 04 05 vorta A2 L 02 n id... : the error status's tag follows the id.
         size_t at = 14 + 2 + b[15];
         // b[15] is the length of the id, so a four-byte id gives 14 + 2 + 4 = 20. Writing 0x04
         // there puts an octet string's tag where an integer's belongs. The 14 holds only for a
         // five-letter community and one-byte lengths.
         b[at] = 0x04;
         return V{{b}};
       },
       SNMPWRAPPER_PDU_DATA, kGsnSnmpFailed, nullptr},
      {"our id with a binding that overruns",
       [](auto& r) {
         Bytes b = Response(r, snmp::kTagOctetString, Text("ABC"));
         // The last three bytes are ABC, so the fourth from the end is their length; 0x7F claims
         // 127 bytes where 3 remain.
         b[b.size() - 4] = 0x7F;  // the value's length
         return V{{b}};
       },
       SNMPWRAPPER_VARBIND, kGsnSnmpFailed, nullptr},
  };
  for (auto& c : cases) {
    agent.SetScript(c.replies);
    SnmpValue v;
    int32_t status = 0;
    int w = wrapper.Get("127.0.0.1", nullptr, kSerialNumberOid, v, status);
    EXPECT_EQ(c.wrapperCode, w) << c.what;
    wrapper.ReleaseValue(v);
    std::string s;
    EXPECT_EQ(c.result, Serial(s)) << c.what;
    if (c.value) {
      EXPECT_EQ(c.value, s) << c.what;
    }
  }
  // After all of that the same wrapper still answers.
  agent.SetScript([](auto& r) { return std::vector<AgentReply>{{Response(r, snmp::kTagOctetString, Text("OK"))}}; });
  std::string s;
  EXPECT_EQ(0, Serial(s));
  EXPECT_EQ("OK", s);
}

TEST_F(SnmpQuery, AddressesAndArguments) {
  agent.SetScript([](auto& r) { return std::vector<AgentReply>{{Response(r, snmp::kTagOctetString, Text("X"))}}; });
  unsigned char buf[16];
  uint32_t len = sizeof(buf);
  // Nothing leaves the machine: other addresses and names fail like a send.
  SnmpValue v;
  int32_t status = 0;
  for (const char* a : {"192.0.2.1", "printer.example", "::2"})
    EXPECT_EQ(SNMPWRAPPER_SEND, wrapper.Get(a, nullptr, kSerialNumberOid, v, status)) << a;
  EXPECT_EQ(kGsnSnmpFailed, tcpip.GetSerialNumber("192.0.2.1", buf, &len));
  EXPECT_EQ(SNMPWRAPPER_OID, wrapper.Get("127.0.0.1", nullptr, "1.3.x", v, status));
  EXPECT_EQ(kGsnInvalidArgument, tcpip.GetSerialNumber("", buf, &len));
  EXPECT_EQ(kGsnInvalidArgument, tcpip.GetSerialNumber(nullptr, buf, &len));
  // Has to come before the queries below that do reach the agent. Even the loopback call with the
  // malformed object identifier must fail before anything is sent.
  EXPECT_EQ(0u, agent.Requests().size());
  // A port where nothing listens: the refusal ends the wait, same result as silence.
  uint16_t closed = 0;
  {
    FakeAgent gone;
    // Only the number outlives this scope: the agent is destroyed at its end, which leaves a port
    // without a listener.
    closed = gone.Port();
  }
  CSnmpWrapper toClosed(kShortTimeoutMs, closed, "vorta");
  EXPECT_EQ(SNMPWRAPPER_TIMEOUT, toClosed.Get("127.0.0.1", nullptr, kSerialNumberOid, v, status));
  // A community given to the exchange replaces the default for that request.
  ASSERT_EQ(0, wrapper.Get("127.0.0.1", "other", kSerialNumberOid, v, status));
  EXPECT_EQ("other", agent.Requests().back().community);
}

}  // namespace
