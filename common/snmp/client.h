// What a client of the codec does with one GetNext exchange beyond the
// messages themselves: name ordering, the judgement of a reply (is it the
// answer to our request, and what does it say), and the copy of each reply
// binding into the caller's fixed-size buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/snmp/message.h"

namespace zv::snmp {

// Private-class reply PDUs some printers answer with: accepted like a
// GetResponse when they carry our request id.
constexpr uint32_t kTagPrivateReply2 = 0xC0000002;
constexpr uint32_t kTagPrivateReply0 = 0xE0000000;
constexpr uint32_t kTagPrivateReply1 = 0xE0000001;
constexpr uint32_t kTagPrivateReply3 = 0xE0000003;
constexpr uint32_t kTagPrivateReply21 = 0xE0000015;
constexpr uint32_t kTagPrivateReply24 = 0xE0000018;

// The longest encoded name content a reply may carry (a longer one makes the
// reply malformed rather than being cut).
constexpr size_t kMaxNameContent = 114;

// 0 equal; 1 when b is a proper prefix of a; -1 when a is a proper prefix of
// b; 2 or -2 when the first arc that differs is greater or smaller in a.
int CompareOids(const Oid& a, const Oid& b);

// Whether a PDU tag may answer a request: GetResponse and the private reply
// tags; never GetRequest, GetNextRequest or SetRequest.
bool IsReplyPdu(uint32_t tag);

// Results of a request, as the callers see them.
constexpr int kResultOk = 0;
constexpr int kResultTooLarge = 1;        // the request does not fit 600 bytes
constexpr int kResultExchangeFailed = 5;  // nothing (acceptable) came back
constexpr int kResultBindingCount = -1;   // no name, or the reply's binding count differs
constexpr int kResultNameTooLong = -3;    // a returned name does not fit the caller's buffer
constexpr int kResultMalformed = -3;      // a reply that does not decode

enum class ReplyVerdict {
  Answer,   // our reply: judge its content
  Foreign,  // another request id: not the answer to this request
};

// Decodes a datagram and decides whether it answers the request with
// `requestId`. Answer with `result` set: -3 for a datagram that does not
// decode, a request PDU, a name of more than kMaxNameContent content octets;
// -1 when the binding count differs from `expectedBindings`; otherwise the
// reply's error status. Foreign when it decodes with another request id (the
// caller keeps waiting for its own).
ReplyVerdict JudgeReply(const uint8_t* data, size_t size, int32_t requestId, size_t expectedBindings,
                        Message& reply, int& result);

// One requested name with the caller's buffers for the answer.
struct RequestEntry {
  Oid name;
  uint32_t* type = nullptr;       // the reply value's tag (always stored)
  uint8_t* value = nullptr;       // value buffer
  size_t valueCapacity = 0;       // its size in bytes
  size_t* valueLength = nullptr;  // bytes copied (1 for an INTEGER)
  uint32_t* returnedName = nullptr;  // counted name: word 0 the arc count, then the arcs
  size_t returnedNameWords = 0;      // its size in words, count included
};

// Copies one binding into an entry's buffers: the type always; the returned
// name when a buffer is given (kResultNameTooLong when it does not fit, and
// nothing of the name is written); an INTEGER as its 32-bit value with length 1 (needs 4 bytes of buffer); an OCTET
// STRING or IpAddress as its bytes cut to the buffer, length the bytes copied
// (an empty value stores one zero byte when there is room, length 0); any
// other type copies no value (length 0). kResultOk otherwise.
int CopyOut(const VarBind& binding, const RequestEntry& entry);

// A random request id above 0 for each request.
int32_t NewRequestId();

}  // namespace zv::snmp
