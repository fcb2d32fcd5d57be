// SNMPv1 message encoding and decoding.
#include "common/snmp/message.h"

namespace zv::snmp {

// Builds SNMP messages and takes them apart again with the BER primitives. EncodeMessage works
// from the inside out, because each element's length must be known before its header is written:
// bindings, list, PDU, body, message. DecodeMessage goes from the outside in, reading fields in
// wire order from the content of the element just opened. Its status tells how far it got, and
// JudgeReply relies on that to know whether the request id can be compared.
Message MakeRequest(uint32_t pduType, std::string community, int32_t requestId, const std::vector<Oid>& names) {
  Message m;
  m.pduType = pduType;
  m.community = std::move(community);
  m.requestId = requestId;
  for (auto& n : names) {
    VarBind b;
    b.name = n;
    // The binding keeps its default type and empty value, which encode as 05 00.
    m.bindings.push_back(std::move(b));
  }
  return m;
}

bool EncodeMessage(const Message& m, std::vector<uint8_t>& out, size_t maxSize) {
  std::vector<uint8_t> list;
  for (auto& b : m.bindings) {
    std::vector<uint8_t> name, bind;
    if (!EncodeOid(b.name, name)) return false;
    AppendTlv(bind, kTagOid, name);
    // The value's octets go out as stored; the integer and oidValue members play no part in
    // encoding.
    AppendTlv(bind, b.type, b.value);
    AppendTlv(list, kTagSequence, bind);
  }
  std::vector<uint8_t> pdu;
  AppendTlv(pdu, kTagInteger, EncodeInt32(m.requestId));
  AppendTlv(pdu, kTagInteger, EncodeInt32(m.errorStatus));
  AppendTlv(pdu, kTagInteger, EncodeInt32(m.errorIndex));
  AppendTlv(pdu, kTagSequence, list);
  std::vector<uint8_t> body;
  AppendTlv(body, kTagInteger, EncodeInt32(m.version));
  AppendTlv(body, kTagOctetString, std::vector<uint8_t>(m.community.begin(), m.community.end()));
  AppendTlv(body, m.pduType, pdu);
  std::vector<uint8_t> msg;
  AppendTlv(msg, kTagSequence, body);
  // The size is known only once all headers are in place. Since out is assigned after this test, a
  // refused message leaves it alone.
  if (msg.size() > maxSize) return false;
  out = std::move(msg);
  return true;
}

namespace {

// An element with the expected tag and a content of at least one octet.
bool Expect(Reader& r, uint32_t tag, Tlv& t) {
  // r has moved past the element even when the tag is wrong, so a failed call cannot be repeated
  // with another tag.
  return ReadTlv(r, t) && t.tag == tag && t.content.left() > 0;
}

bool IsIntegerType(uint32_t tag) {
  return tag == kTagInteger || tag == kTagCounter || tag == kTagGauge || tag == kTagTimeTicks;
}

bool DecodeBinding(Reader& list, VarBind& b) {
  Tlv seq, name, value;
  if (!Expect(list, kTagSequence, seq)) return false;
  if (!Expect(seq.content, kTagOid, name) || !DecodeOid(name.content, b.name)) return false;
  if (!ReadTlv(seq.content, value)) return false;  // a value may be empty
  b.type = value.tag;
  b.value.assign(value.content.p, value.content.end);
  // An empty integer value is accepted and leaves the member at 0.
  if (IsIntegerType(b.type) && value.content.left() && !DecodeInt32(value.content, b.integer)) return false;
  if (b.type == kTagOid && value.content.left() && !DecodeOid(value.content, b.oidValue)) return false;
  return true;
}

}  // namespace

DecodeStatus DecodeMessage(const uint8_t* data, size_t size, Message& out) {
  // Clears what an earlier decode left, since bindings are appended below.
  out = Message{};
  if (!data) return DecodeStatus::BadHeader;
  Reader all{data, data + size};
  Tlv msg, version, community, pdu, id;
  if (!Expect(all, kTagSequence, msg)) return DecodeStatus::BadHeader;
  Reader& body = msg.content;
  if (!Expect(body, kTagInteger, version) || !DecodeInt32(version.content, out.version)) return DecodeStatus::BadHeader;
  if (!Expect(body, kTagOctetString, community)) return DecodeStatus::BadHeader;
  out.community.assign(community.content.p, community.content.end);
  // Any PDU tag passes here, requests included; telling replies apart is the work of IsReplyPdu.
  if (!ReadTlv(body, pdu) || !pdu.content.left()) return DecodeStatus::BadHeader;
  out.pduType = pdu.tag;
  Reader& fields = pdu.content;
  // Five octets leave room for a leading zero before a full 32-bit id.
  if (!Expect(fields, kTagInteger, id) || id.content.left() > 5 || !DecodeInt32(id.content, out.requestId))
    return DecodeStatus::BadHeader;
  Tlv status, index, list;
  if (!Expect(fields, kTagInteger, status) || !DecodeInt32(status.content, out.errorStatus)) return DecodeStatus::BadPduData;
  if (!Expect(fields, kTagInteger, index) || !DecodeInt32(index.content, out.errorIndex)) return DecodeStatus::BadPduData;
  // Expect would refuse an empty list here as BadPduData; reading it with ReadTlv lets the next
  // test report BadBinding.
  if (!ReadTlv(fields, list) || list.tag != kTagSequence) return DecodeStatus::BadPduData;
  if (!list.content.left()) return DecodeStatus::BadBinding;
  while (list.content.left()) {
    VarBind b;
    if (!DecodeBinding(list.content, b)) return DecodeStatus::BadBinding;
    out.bindings.push_back(std::move(b));
  }
  return DecodeStatus::Ok;
}

}  // namespace zv::snmp
