// Datagrams from the printer as answers to the UI's GetNext requests: the
// reply judgement and the copy-out of every binding into the callers' buffer
// sizes over arbitrary bytes.  Nothing may be read past the datagram or
// written past a buffer; a name the judgement accepts fits the decoder's
// room and orders against itself as equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/snmp/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> datagram(data, data + size);
  const uint8_t* p = datagram.empty() ? nullptr : datagram.data();
  for (size_t expected : {size_t(1), size_t(3)}) {
    zv::snmp::Message reply;
    int result = 99;
    const auto verdict = zv::snmp::JudgeReply(p, size, 2, expected, reply, result);
    if (verdict != zv::snmp::ReplyVerdict::Answer) continue;
    if (result == 0 && reply.bindings.size() != expected) std::abort();
    if (result != -3) {
      for (const auto& b : reply.bindings) {
        if (zv::snmp::CompareOids(b.name, b.name) != 0) std::abort();
        // The callers' value buffers (form name, information, image address,
        // printer address) and returned-name buffers of 20 words.
        for (size_t capacity : {size_t(25), size_t(256), size_t(260), size_t(8)}) {
          std::vector<uint8_t> value(capacity);
          std::vector<uint32_t> name(20);
          uint32_t type = 0;
          size_t length = 0;
          zv::snmp::RequestEntry e{b.name, &type, value.data(), capacity, &length, name.data(), name.size()};
          const int copied = zv::snmp::CopyOut(b, e);
          if (length > capacity) std::abort();
          if (copied == 0 && name[0] != b.name.size()) std::abort();
        }
      }
    }
  }
  return 0;
}
