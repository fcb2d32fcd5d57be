// The SNMP exchange over UDP.
#include "gsn/snmp_wrapper.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/snmp/message.h"
#include "gsn/settings.h"
#include "platform/base/loopback.h"

namespace zv::gsn {

namespace {

constexpr size_t kMaxDatagram = 65536;

// Compares family, port and address only. A memcmp of the whole structure would also compare
// padding and, for IPv6, the flow label and scope, which can differ for the same peer.
bool SamePeer(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    auto& x = reinterpret_cast<const sockaddr_in&>(a);
    auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  auto& x = reinterpret_cast<const sockaddr_in6&>(a);
  auto& y = reinterpret_cast<const sockaddr_in6&>(b);
  return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
}

// Gives a positive, non-zero 32-bit id. If getrandom fails or returns fewer than four bytes, the
// clock's tick count is used instead. The mask clears the sign bit, and a zero left after it
// becomes 1: 0x80000000 masks to 0 and gives 1.
int32_t NewRequestId() {
  uint32_t v = 0;
  if (getrandom(&v, sizeof(v), 0) != sizeof(v))
    v = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  v &= 0x7FFFFFFF;
  return int32_t(v ? v : 1);
}

}  // namespace

ReplyVerdict ParseReply(const uint8_t* data, size_t size, int32_t requestId, SnmpValue& value, int32_t& errorStatus) {
  snmp::Message m;
  snmp::DecodeStatus st = snmp::DecodeMessage(data, size, m);
  // The type and id are tested before the errors in the body, so a damaged answer to another
  // request is only passed over and can't end the current wait. BadHeader comes first because the
  // fields of m mean nothing then.
  if (st == snmp::DecodeStatus::BadHeader || m.pduType != snmp::kTagGetResponse || m.requestId != requestId)
    return ReplyVerdict::NotOurs;
  if (st == snmp::DecodeStatus::BadPduData) return ReplyVerdict::BadPduData;
  // An answer that decodes but has no binding is treated as a bad one, which keeps bindings[0]
  // below in range.
  if (st == snmp::DecodeStatus::BadBinding || m.bindings.empty()) return ReplyVerdict::BadBinding;
  value.syntax = m.bindings[0].type;
  value.bytes = std::move(m.bindings[0].value);
  errorStatus = m.errorStatus;
  return ReplyVerdict::Answer;
}

CSnmpWrapper::CSnmpWrapper(DWORD timeoutMs, uint16_t port, std::string community)
    : timeoutMs_(timeoutMs), port_(port), community_(std::move(community)) {}

CSnmpWrapper::~CSnmpWrapper() {
  if (socket4_ >= 0) ::close(socket4_);
  if (socket6_ >= 0) ::close(socket6_);
}

int CSnmpWrapper::Socket(int family) {
  // Holding the member by reference stores the new descriptor in place. A failed creation leaves
  // it negative, so the next request tries again.
  int& s = family == AF_INET ? socket4_ : socket6_;
  if (s < 0) s = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  return s;
}

void CSnmpWrapper::ReleaseValue(SnmpValue& value) {
  value.bytes.clear();
  // clear() alone keeps the vector's capacity; shrink_to_fit asks for it to be given back.
  value.bytes.shrink_to_fit();
  value.syntax = 0;
}

int CSnmpWrapper::Get(const char* address, const char* community, const char* oidText, SnmpValue& value,
                      int32_t& errorStatus) {
  if (!address) return SNMPWRAPPER_ENTITY;
  sockaddr_storage peer{};
  socklen_t peerLen = 0;
  // The simulated machine reaches loopback addresses only: anything else is
  // refused like a send that fails.
  if (zv::ResolveLoopback(address, port_, peer, peerLen) != ERROR_SUCCESS) return SNMPWRAPPER_SEND;
  int s = Socket(peer.ss_family);
  if (s < 0) return SNMPWRAPPER_STARTUP;

  // An explicit community is read for at most kMaxCommunity bytes, so longer text is cut rather
  // than refused.
  std::string comm = community ? std::string(community, strnlen(community, kMaxCommunity)) : community_;
  snmp::Oid oid;
  if (!oidText || !snmp::ParseOid(oidText, oid)) return SNMPWRAPPER_OID;
  int32_t id = NewRequestId();
  std::vector<uint8_t> request;
  if (!snmp::EncodeMessage(snmp::MakeRequest(snmp::kTagGetRequest, comm, id, {oid}), request))
    return SNMPWRAPPER_PDU;

  std::vector<uint8_t> buf(kMaxDatagram);
  // What is still queued (late answers to earlier requests, errors of earlier
  // peers) belongs to no request of ours.
  for (int i = 0; i < 1024; ++i) {
    // The loop stops when the queue is empty. A pending ECONNREFUSED is consumed by the recv that
    // reports it, so draining goes on after it, and the 1,024 rounds bound the work if datagrams
    // keep coming.
    ssize_t n = ::recv(s, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && errno != ECONNREFUSED && errno != EINTR) break;
  }
  // Connecting a UDP socket sends nothing: it sets the peer, has the kernel filter out other
  // senders and lets an ICMP port-unreachable show up as a receive error. Doing it for each
  // request lets one socket serve different addresses.
  if (::connect(s, reinterpret_cast<sockaddr*>(&peer), peerLen) != 0) return SNMPWRAPPER_SEND;
  ssize_t sent;
  do {
    sent = ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != ssize_t(request.size())) return SNMPWRAPPER_SEND;

  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so dropped datagrams don't lengthen the wait: with 3,000 ms, a
  // stray one after 1,200 ms leaves 1,800 ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return SNMPWRAPPER_TIMEOUT;
    pollfd p{s, POLLIN, 0};
    int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return SNMPWRAPPER_TIMEOUT;
    sockaddr_storage from{};
    socklen_t fromLen = sizeof(from);
    // MSG_TRUNC returns the datagram's real length even when it was cut to fit, which is what the
    // size test below relies on.
    ssize_t n = ::recvfrom(s, buf.data(), buf.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return SNMPWRAPPER_TIMEOUT;  // the peer refused (port unreachable): no answer will come
    }
    if (size_t(n) > buf.size()) continue;  // larger than any datagram we take whole: dropped
    if (!SamePeer(from, peer)) continue;
    SnmpValue v;
    int32_t status = 0;
    switch (ParseReply(buf.data(), size_t(n), id, v, status)) {
      // Inside the switch, continue applies to the surrounding for loop, so the wait resumes with
      // the time that is left.
      case ReplyVerdict::NotOurs: continue;
      case ReplyVerdict::BadPduData: return SNMPWRAPPER_PDU_DATA;
      case ReplyVerdict::BadBinding: return SNMPWRAPPER_VARBIND;
      case ReplyVerdict::Answer:
        // The caller's value and status are written only here; every other return leaves them as
        // they were.
        value = std::move(v);
        errorStatus = status;
        return SNMPWRAPPER_OK;
    }
  }
}

}  // namespace zv::gsn
