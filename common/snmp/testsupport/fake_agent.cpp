/*
 * Runs a scripted UDP peer on a thread of its own. The thread decodes each datagram, records it,
 * asks the script for replies and sends them to the requester from the main or the second socket.
 * The script and the recorded requests are shared with the test's thread under lock_, while stop_
 * is atomic. The response builders turn a decoded request into reply octets for scripts to return.
 */
#include "common/snmp/testsupport/fake_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace snmptest {

namespace {
// Binding to port 0 lets the kernel choose a free port, which getsockname then reports.
int BoundSocket(uint16_t& port) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}
}  // namespace

FakeAgent::FakeAgent() {
  uint16_t otherPort = 0;
  socket_ = BoundSocket(port_);
  other_ = BoundSocket(otherPort);
  thread_ = std::thread([this] { Run(); });
}

FakeAgent::~FakeAgent() {
  // The order matters: the thread must have ended before the sockets it polls are closed.
  stop_ = true;
  thread_.join();
  ::close(socket_);
  ::close(other_);
}

void FakeAgent::SetScript(Script s) {
  std::lock_guard<std::mutex> hold(lock_);
  script_ = std::move(s);
}

std::vector<zv::snmp::Message> FakeAgent::Requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

void FakeAgent::Run() {
  std::vector<uint8_t> buf(65536);
  while (!stop_) {
    pollfd p{socket_, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ when no datagram arrives.
    if (::poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = ::recvfrom(socket_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    zv::snmp::Message m;
    if (zv::snmp::DecodeMessage(buf.data(), size_t(n), m) != zv::snmp::DecodeStatus::Ok) continue;
    std::vector<AgentReply> replies;
    {
      std::lock_guard<std::mutex> hold(lock_);
      requests_.push_back(m);
      // The script runs with lock_ held, so it must not call SetScript() or Requests(), which take
      // the same non-recursive mutex.
      if (script_) replies = script_(m);
    }
    for (auto& r : replies)
      ::sendto(r.fromOtherPort ? other_ : socket_, r.bytes.data(), r.bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&from), len);
  }
}

Bytes ResponseWithId(const zv::snmp::Message& request, int32_t id, uint32_t type, const Bytes& value,
                     int32_t status) {
  zv::snmp::Message m = request;
  m.pduType = zv::snmp::kTagGetResponse;
  m.requestId = id;
  m.errorStatus = status;
  m.errorIndex = status ? 1 : 0;
  if (!m.bindings.empty()) {
    m.bindings.resize(1);
    m.bindings[0].type = type;
    m.bindings[0].value = value;
  }
  Bytes out;
  zv::snmp::EncodeMessage(m, out, SIZE_MAX);
  return out;
}

Bytes Response(const zv::snmp::Message& request, uint32_t type, const Bytes& value, int32_t status) {
  return ResponseWithId(request, request.requestId, type, value, status);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace snmptest
