// Datagrams from the network as answers to an SNMP GetRequest: the codec's
// decoder and the serial-number library's reply judgement over arbitrary
// bytes. Nothing may be read past the datagram; a decoded message is encoded
// again and must decode to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/snmp/message.h"
#include "gsn/snmp_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the datagram's size, so that a read past it is caught.
  std::vector<uint8_t> datagram(data, data + size);
  const uint8_t* p = datagram.empty() ? nullptr : datagram.data();
  zv::snmp::Message m;
  if (zv::snmp::DecodeMessage(p, size, m) == zv::snmp::DecodeStatus::Ok) {
    std::vector<uint8_t> again;
    if (zv::snmp::EncodeMessage(m, again, SIZE_MAX)) {
      zv::snmp::Message back;
      if (zv::snmp::DecodeMessage(again.data(), again.size(), back) != zv::snmp::DecodeStatus::Ok) std::abort();
      if (back.requestId != m.requestId || back.errorStatus != m.errorStatus || back.bindings.size() != m.bindings.size())
        std::abort();
    }
  }
  zv::gsn::SnmpValue value;
  int32_t status = 0;
  zv::gsn::ParseReply(p, size, m.requestId, value, status);
  zv::gsn::ParseReply(p, size, 1, value, status);
  return 0;
}
