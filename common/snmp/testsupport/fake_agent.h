// An SNMP agent of the tests on a loopback UDP port, answering as a script
// says: whatever a sound agent never does (replies with other ids, from other
// ports, garbled or cut short, silence) as well as answers of fixed content.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/snmp/message.h"

namespace snmptest {

using Bytes = std::vector<uint8_t>;

struct AgentReply {
  Bytes bytes;
  bool fromOtherPort = false;  // sent from a second socket of the agent
};

class FakeAgent {
 public:
  using Script = std::function<std::vector<AgentReply>(const zv::snmp::Message& request)>;
  FakeAgent();
  ~FakeAgent();
  uint16_t Port() const { return port_; }
  void SetScript(Script s);
  // The requests received so far (those that decoded).
  std::vector<zv::snmp::Message> Requests();

 private:
  void Run();
  int socket_ = -1, other_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  Script script_;
  std::vector<zv::snmp::Message> requests_;
  std::thread thread_;
};

// A GetResponse to `request` with its id (or `id` when given), one binding of
// the requested name with the value, and an error status.
Bytes Response(const zv::snmp::Message& request, uint32_t type, const Bytes& value, int32_t status = 0);
Bytes ResponseWithId(const zv::snmp::Message& request, int32_t id, uint32_t type, const Bytes& value,
                     int32_t status = 0);
Bytes Text(const std::string& s);

}  // namespace snmptest
