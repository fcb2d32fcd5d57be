// SNMPv1 messages of the package's own codec: a request encoded from its
// fields, a datagram decoded into them with every length checked against what
// remains of its enclosing element, so that nothing past the datagram is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/snmp/ber.h"

namespace zv::snmp {

// Requests larger than this are not encoded.
constexpr size_t kMaxRequestSize = 600;

struct VarBind {
  Oid name;
  uint32_t type = kTagNull;     // tag of the value
  std::vector<uint8_t> value;   // the value's content octets as received (or to send)
  int32_t integer = 0;          // INTEGER, Counter, Gauge, TimeTicks: the value
  Oid oidValue;                 // OBJECT IDENTIFIER: the value
};

struct Message {
  int32_t version = 0;  // 0: SNMP version 1
  std::string community;
  uint32_t pduType = kTagGetRequest;
  int32_t requestId = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::vector<VarBind> bindings;
};

// A request for the given names with NULL values.
Message MakeRequest(uint32_t pduType, std::string community, int32_t requestId, const std::vector<Oid>& names);

// False when a name cannot be encoded or the message would exceed maxSize.
bool EncodeMessage(const Message& m, std::vector<uint8_t>& out, size_t maxSize = kMaxRequestSize);

enum class DecodeStatus {
  Ok,
  BadHeader,   // message, version, community, PDU identifier or request id malformed
  BadPduData,  // error status, error index or the binding list missing or malformed
  BadBinding,  // no binding, or a binding, its name or its value malformed
};

// Decodes a datagram. The fields read before a failure stay filled in:
// after BadPduData or BadBinding the header (version, community, PDU type and
// request id) is complete. Bytes after the message are ignored.
DecodeStatus DecodeMessage(const uint8_t* data, size_t size, Message& out);

}  // namespace zv::snmp
