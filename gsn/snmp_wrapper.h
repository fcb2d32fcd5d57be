// The SNMP exchange of the serial-number library: one SNMPv1 GetRequest for
// one object, sent over UDP to a loopback address, and the first matching
// answer within the time-out. The socket is made at the first request and
// kept until the wrapper goes (the library's release).
//
// A request carries a random request id; only a GetResponse with that id from
// the address and port queried is taken as the answer. Anything else that
// arrives (a late answer to an earlier request, a datagram from elsewhere, a
// datagram that does not decode far enough to show its id) is dropped and the
// wait goes on until the time-out.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gsn/codes.h"
#include "platform/base/types.h"

namespace zv::gsn {

constexpr DWORD kSnmpTimeoutMs = 3000;

// The answer's value: its syntax (the BER tag: 4 octet string, 2 integer,
// 6 object identifier, ...) and content octets.
struct SnmpValue {
  uint32_t syntax = 0;
  std::vector<uint8_t> bytes;
};

enum class ReplyVerdict { Answer, NotOurs, BadPduData, BadBinding };

// Judges one datagram from the queried peer against the request id. Answer
// fills value and errorStatus from the first binding.
ReplyVerdict ParseReply(const uint8_t* data, size_t size, int32_t requestId, SnmpValue& value, int32_t& errorStatus);

class CSnmpWrapper {
 public:
  // community: the default read community; port: the agent's UDP port.
  CSnmpWrapper(DWORD timeoutMs, uint16_t port, std::string community);
  ~CSnmpWrapper();
  CSnmpWrapper(const CSnmpWrapper&) = delete;
  CSnmpWrapper& operator=(const CSnmpWrapper&) = delete;

  // The GET exchange: 0 with the value and the answer's error status, or a
  // _tagSNMPWRAPPER_ERROR code. community null: the default.
  int Get(const char* address, const char* community, const char* oid, SnmpValue& value, int32_t& errorStatus);
  // Frees a value's storage.
  void ReleaseValue(SnmpValue& value);

  DWORD Timeout() const { return timeoutMs_; }

 private:
  int Socket(int family);

  DWORD timeoutMs_;
  uint16_t port_;
  std::string community_;
  int socket4_ = -1, socket6_ = -1;
};

}  // namespace zv::gsn
