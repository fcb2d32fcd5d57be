// Name ordering, reply judgement and the copy-out of a GetNext client.
#include "common/snmp/client.h"

#include <cstring>
#include <random>

namespace zv::snmp {

// Judges a reply datagram and copies its bindings out to raw buffers. JudgeReply decodes into a
// Message and compares the request id before it looks at the content; CopyOut then moves one
// binding of such a message into the buffers of a RequestEntry. CompareOids orders names arc by
// arc, and NewRequestId supplies ids for requests.
int CompareOids(const Oid& a, const Oid& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 2 : -2;
  }
  // All shared arcs are equal here, so 1 means that a lies in the subtree below b, while 2 above
  // means that it sorts past that subtree.
  if (a.size() == b.size()) return 0;
  return a.size() > b.size() ? 1 : -1;
}

bool IsReplyPdu(uint32_t tag) {
  switch (tag) {
    case kTagGetResponse:
    case kTagPrivateReply2:
    case kTagPrivateReply0:
    case kTagPrivateReply1:
    case kTagPrivateReply3:
      return true;
    default:
      return tag >= kTagPrivateReply21 && tag <= kTagPrivateReply24;
  }
}

ReplyVerdict JudgeReply(const uint8_t* data, size_t size, int32_t requestId, size_t expectedBindings,
                        Message& reply, int& result) {
  const DecodeStatus status = DecodeMessage(data, size, reply);
  // An id is only trusted from a header that decoded in full.
  if (status != DecodeStatus::BadHeader && reply.requestId != requestId) return ReplyVerdict::Foreign;
  if (status != DecodeStatus::Ok || !IsReplyPdu(reply.pduType)) {
    result = kResultMalformed;
    return ReplyVerdict::Answer;
  }
  for (const VarBind& b : reply.bindings) {
    std::vector<uint8_t> content;
    // The name is encoded again just to measure it: 114 octets pass, 115 do not.
    if (!EncodeOid(b.name, content) || content.size() > kMaxNameContent) {
      result = kResultMalformed;
      return ReplyVerdict::Answer;
    }
  }
  if (reply.bindings.size() != expectedBindings) {
    result = kResultBindingCount;
    return ReplyVerdict::Answer;
  }
  result = reply.errorStatus;
  return ReplyVerdict::Answer;
}

int CopyOut(const VarBind& binding, const RequestEntry& entry) {
  if (entry.type) *entry.type = binding.type;
  if (entry.returnedName) {
    // The extra word is the count, so 20 words hold at most 19 arcs. The type has been stored by
    // now, but valueLength has not.
    if (binding.name.size() + 1 > entry.returnedNameWords) return kResultNameTooLong;
    entry.returnedName[0] = uint32_t(binding.name.size());
    for (size_t i = 0; i < binding.name.size(); ++i) entry.returnedName[i + 1] = binding.name[i];
  }
  size_t copied = 0;
  switch (binding.type) {
    case kTagInteger:
      if (entry.value && entry.valueCapacity >= sizeof(int32_t)) {
        std::memcpy(entry.value, &binding.integer, sizeof(int32_t));
        copied = 1;
      }
      break;
    case kTagOctetString:
    case kTagIpAddress:
      if (entry.value && entry.valueCapacity > 0) {
        copied = binding.value.size() < entry.valueCapacity ? binding.value.size() : entry.valueCapacity;
        if (copied) std::memcpy(entry.value, binding.value.data(), copied);
        // A value that fills the buffer gets no zero byte, so callers must go by the length.
        if (copied < entry.valueCapacity) entry.value[copied] = 0;
      }
      break;
    default:
      break;
  }
  if (entry.valueLength) *entry.valueLength = copied;
  return kResultOk;
}

int32_t NewRequestId() {
  // One engine per thread, seeded on first use, needs no lock.
  static thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int32_t> pick(1, 0x7FFFFFFF);
  return pick(engine);
}

}  // namespace zv::snmp
