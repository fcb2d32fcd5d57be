// The SNMPv1 codec: requests against bytes worked out by hand from the BER
// rules, and replies decoded with their lengths checked.
#include <gtest/gtest.h>

#include "common/snmp/message.h"

namespace zv::snmp {
namespace {

using Bytes = std::vector<uint8_t>;

// The two names differ only in the arc before the last, 5 against 1, which is why Golden() needs a
// single parameter.
const char kSerialOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.5.1";
const char kDeviceIdOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.1.1";

// 30 2E: message; 02 01 00 version 1; 04 05 "vorta"; A0 22 GetRequest;
// 02 02 12 34 request id 0x1234; 02 01 00 error status; 02 01 00 error index;
// 30 16 list; 30 14 binding; 06 10 name (2B = 1.3, 32473 = 81 FD 59); 05 00.
Bytes Golden(uint8_t objectArc) {
  // The lengths nest, so a longer name or community changes several of them. The binding holds 18
  // octets of name and 2 of NULL, 20 = 0x14; the list adds 2 for 0x16; the PDU has 4 + 3 + 3 + 24
  // = 34 = 0x22; the message has 3 + 7 + 36 = 46 = 0x2E.
  return {0x30, 0x2E, 0x02, 0x01, 0x00, 0x04, 0x05, 'v',  'o',  'r',  't',  'a',  0xA0, 0x22, 0x02, 0x02,
          0x12, 0x34, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x16, 0x30, 0x14, 0x06, 0x10, 0x2B, 0x06,
          0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02, 0x02, 0x01, 0x01, 0x01, objectArc, 0x01, 0x05, 0x00};
}

// Encoding is compared with octets made without the codec before the same octets are decoded. A
// round trip alone would also pass if both directions shared one mistake.
TEST(SnmpCodec, GetRequestBytesForBothObjectsAndBack) {
  for (auto [text, arc] : {std::pair{kSerialOid, uint8_t(5)}, std::pair{kDeviceIdOid, uint8_t(1)}}) {
    Oid oid;
    ASSERT_TRUE(ParseOid(text, oid));
    Bytes out;
    ASSERT_TRUE(EncodeMessage(MakeRequest(kTagGetRequest, "vorta", 0x1234, {oid}), out));
    EXPECT_EQ(Golden(arc), out) << text;
    Message m;
    ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(out.data(), out.size(), m));
    EXPECT_EQ(0, m.version);
    EXPECT_EQ("vorta", m.community);
    EXPECT_EQ(kTagGetRequest, m.pduType);
    EXPECT_EQ(0x1234, m.requestId);
    ASSERT_EQ(1u, m.bindings.size());
    EXPECT_EQ(text, FormatOid(m.bindings[0].name));
    EXPECT_EQ(kTagNull, m.bindings[0].type);
    EXPECT_TRUE(m.bindings[0].value.empty());
  }
}

TEST(SnmpCodec, LengthsIntegersAndIdentifiers) {
  // The short form carries 0 to 127 in one octet. From 128 on the first octet is 0x80 plus the
  // number of length octets, so 256 becomes 82 01 00 and 65536 needs three octets behind 83.
  struct Case {
    size_t length;
    Bytes encoded;
  } lengths[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x80}}, {255, {0x81, 0xFF}}, {256, {0x82, 0x01, 0x00}},
                 {65536, {0x83, 0x01, 0x00, 0x00}}};
  for (auto& c : lengths) {
    Bytes out;
    AppendLength(out, c.length);
    EXPECT_EQ(c.encoded, out) << c.length;
  }
  // INTEGER content is two's complement in the fewest octets, with the top bit as the sign: 128
  // needs 00 80 because 80 alone reads as -128, and -129 needs FF 7F because 7F alone reads as
  // 127.
  struct IntCase {
    int32_t value;
    Bytes content;
  } ints[] = {{0, {0x00}},          {127, {0x7F}},       {128, {0x00, 0x80}},     {-1, {0xFF}},
              {-128, {0x80}},       {-129, {0xFF, 0x7F}}, {0x7FFFFFFF, {0x7F, 0xFF, 0xFF, 0xFF}},
              {int32_t(0x80000000), {0x80, 0x00, 0x00, 0x00}}};
  for (auto& c : ints) {
    EXPECT_EQ(c.content, EncodeInt32(c.value)) << c.value;
    int32_t back = 0;
    ASSERT_TRUE(DecodeInt32(Reader{c.content.data(), c.content.data() + c.content.size()}, back));
    EXPECT_EQ(c.value, back);
  }
  // A Counter of FF FF FF FF is the 32-bit pattern, a 5-octet one keeps its low 32 bits.
  Bytes ff = {0xFF, 0xFF, 0xFF, 0xFF}, five = {0x00, 0xFF, 0xFF, 0xFF, 0xFE};
  int32_t v = 0;
  ASSERT_TRUE(DecodeInt32(Reader{ff.data(), ff.data() + 4}, v));
  // Compared as unsigned because the pattern arrives in an int32_t, where FF FF FF FF is -1.
  EXPECT_EQ(0xFFFFFFFFu, uint32_t(v));
  ASSERT_TRUE(DecodeInt32(Reader{five.data(), five.data() + 5}, v));
  EXPECT_EQ(0xFFFFFFFEu, uint32_t(v));
  // Identifiers: numbers below 31 in one octet, from 31 on in the multi-octet
  // form; a reader also takes the multi-octet form of a small number (FF 15).
  Bytes id;
  // A tag value keeps the class and constructed bits in its top octet and the number below them:
  // 0xE0000015 is E0 with number 0x15, which fits in five bits, so the octet is E0 | 15 = F5.
  AppendIdentifier(id, 0xE0000015);
  EXPECT_EQ((Bytes{0xF5}), id);
  id.clear();
  // Number 0xA0 = 160 does not fit in five bits. They are all set instead (E0 | 1F = FF), and the
  // number follows in base 128 as 1 * 128 + 32, with the high bit marking that another octet
  // comes: 81 20.
  AppendIdentifier(id, 0xE00000A0);
  EXPECT_EQ((Bytes{0xFF, 0x81, 0x20}), id);
  Bytes tlv = {0xFF, 0x15, 0x01, 0x00};
  Reader r{tlv.data(), tlv.data() + tlv.size()};
  Tlv t;
  ASSERT_TRUE(ReadTlv(r, t));
  EXPECT_EQ(0xE0000015u, t.tag);
  EXPECT_EQ(1u, t.content.left());
}

TEST(SnmpCodec, ObjectIdentifierText) {
  Oid oid;
  // The rules broken here: at least two arcs, none empty, digits only, a first arc of at most 2, a
  // second below 40 under 1, and values within 32 bits. The limit of 40 keeps the merged first
  // number unique, since 1.40 would give 40 + 40 = 80, the same as 2.0.
  for (const char* bad : {"", "1", "1.", ".1.3", "1..3", "3.1", "1.40", "1.3.x", "1.3.4294967296", "1.3.-1"})
    EXPECT_FALSE(ParseOid(bad, oid)) << bad;
  ASSERT_TRUE(ParseOid("1.3.4294967295", oid));
  Bytes content;
  ASSERT_TRUE(EncodeOid(oid, content));
  // 1.3 merges into 40 + 3 = 0x2B. The 32 one bits of the largest arc split into four for the
  // first octet (8F) and seven for each of the next four, the last with its high bit clear.
  EXPECT_EQ((Bytes{0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), content);
  Oid back;
  ASSERT_TRUE(DecodeOid(Reader{content.data(), content.data() + content.size()}, back));
  EXPECT_EQ(oid, back);
}

// A GetResponse as an agent sends it: id 0x1234, one binding of the given value.
Bytes Response(Bytes value, uint8_t status = 0) {
  // Built from the inside out, because a length is known only once its content is complete. The
  // value comes as a whole element with its own tag and length. Lengths are written as one
  // short-form octet, and the message content is 31 octets plus the value, so the value may have
  // at most 96 octets.
  Bytes bind = {0x06, 0x03, 0x2B, 0x06, 0x01};
  bind.insert(bind.end(), value.begin(), value.end());
  Bytes list = {0x30, uint8_t(bind.size())};
  list.insert(list.end(), bind.begin(), bind.end());
  Bytes lst = {0x30, uint8_t(list.size())};
  lst.insert(lst.end(), list.begin(), list.end());
  // Error indexes count from 1, so a nonzero status points at the only binding.
  Bytes pdu = {0x02, 0x02, 0x12, 0x34, 0x02, 0x01, status, 0x02, 0x01, uint8_t(status ? 1 : 0)};
  pdu.insert(pdu.end(), lst.begin(), lst.end());
  Bytes body = {0x02, 0x01, 0x00, 0x04, 0x05, 'v', 'o', 'r', 't', 'a', 0xA2, uint8_t(pdu.size())};
  body.insert(body.end(), pdu.begin(), pdu.end());
  Bytes msg = {0x30, uint8_t(body.size())};
  msg.insert(msg.end(), body.begin(), body.end());
  return msg;
}

// One Message takes all the replies in turn, so the checks on bindings[0] also require each decode
// to replace the bindings left by the one before.
TEST(SnmpCodec, RepliesDecodeByValueType) {
  Message m;
  Bytes r = Response({0x04, 0x03, 'A', 'B', 'C'});
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(r.data(), r.size(), m));
  EXPECT_EQ(kTagGetResponse, m.pduType);
  EXPECT_EQ(0x1234, m.requestId);
  ASSERT_EQ(1u, m.bindings.size());
  EXPECT_EQ(kTagOctetString, m.bindings[0].type);
  EXPECT_EQ((Bytes{'A', 'B', 'C'}), m.bindings[0].value);

  r = Response({0x02, 0x01, 0xD6});  // INTEGER -42
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(r.data(), r.size(), m));
  EXPECT_EQ(-42, m.bindings[0].integer);

  r = Response({0x06, 0x02, 0x2B, 0x06});  // OBJECT IDENTIFIER 1.3.6
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(r.data(), r.size(), m));
  EXPECT_EQ("1.3.6", FormatOid(m.bindings[0].oidValue));

  r = Response({0x04, 0x00});  // an empty string is a value
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(r.data(), r.size(), m));
  EXPECT_TRUE(m.bindings[0].value.empty());

  r = Response({0x05, 0x00}, 2);  // noSuchName with the binding
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(r.data(), r.size(), m));
  EXPECT_EQ(2, m.errorStatus);
  EXPECT_EQ(1, m.errorIndex);

  // The same reply with a long-form message length.
  r = Response({0x04, 0x01, 'Z'});
  // BER allows the long form for a length below 128, so 22 becomes 81 22. The inner lengths stay
  // valid because the outer one counts only the octets after itself.
  Bytes longForm = {0x30, 0x81, r[1]};
  longForm.insert(longForm.end(), r.begin() + 2, r.end());
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(longForm.data(), longForm.size(), m));
  EXPECT_EQ((Bytes{'Z'}), m.bindings[0].value);
}

TEST(SnmpCodec, MalformedRepliesAreRefusedWithoutReadingPastThem) {
  const Bytes good = Response({0x04, 0x03, 'A', 'B', 'C'});
  // Every truncation fails (the outer length then exceeds what is there).
  for (size_t n = 0; n < good.size(); ++n) {
    // Each prefix gets a vector of its own, so the octets cut off do not lie behind its end for
    // the decoder to find.
    Bytes cut(good.begin(), good.begin() + long(n));
    Message m;
    EXPECT_NE(DecodeStatus::Ok, DecodeMessage(cut.empty() ? nullptr : cut.data(), cut.size(), m)) << n;
  }
  // Offsets in the good reply: 0 message, 2 version, 5 community, 12 PDU, 14 request id, 18 error
  // status, 21 error index, 24 binding list, 26 binding, 28 name, 33 value; a length sits one
  // further on. Damage up to the request id gives BadHeader, from there to the list header
  // BadPduData, and inside the list BadBinding. Changing Response() moves these offsets.
  struct Case {
    const char* what;
    size_t at;
    Bytes with;
    DecodeStatus expected;
  } cases[] = {
      {"message not a sequence", 0, {0x31}, DecodeStatus::BadHeader},
      {"indefinite length", 1, {0x80}, DecodeStatus::BadHeader},
      {"five length octets", 1, {0x85}, DecodeStatus::BadHeader},
      {"version not an integer", 2, {0x04}, DecodeStatus::BadHeader},
      {"community not a string", 5, {0x02}, DecodeStatus::BadHeader},
      {"community longer than the message", 6, {0x7F}, DecodeStatus::BadHeader},
      {"request id not an integer", 14, {0x04}, DecodeStatus::BadHeader},
      {"error status not an integer", 18, {0x04}, DecodeStatus::BadPduData},
      {"error index of length 0", 22, {0x00}, DecodeStatus::BadPduData},
      {"binding list not a sequence", 24, {0x31}, DecodeStatus::BadPduData},
      {"binding not a sequence", 26, {0x31}, DecodeStatus::BadBinding},
      {"name not an identifier", 28, {0x04}, DecodeStatus::BadBinding},
      {"name overruns its binding", 29, {0x0F}, DecodeStatus::BadBinding},
      {"value overruns its binding", 34, {0x09}, DecodeStatus::BadBinding},
  };
  for (auto& c : cases) {
    Bytes b = good;
    // A row overwrites one octet in place, so the size and the other octets stay right and the
    // refusal can come only from that change.
    std::copy(c.with.begin(), c.with.end(), b.begin() + long(c.at));
    Message m;
    EXPECT_EQ(c.expected, DecodeMessage(b.data(), b.size(), m)) << c.what;
  }
  // An empty binding list and an identifier arc that never ends.
  Bytes empty = {0x30, 0x18, 0x02, 0x01, 0x00, 0x04, 0x05, 'v', 'o', 'r', 't', 'a', 0xA2, 0x0C,
                 0x02, 0x02, 0x12, 0x34, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x00};
  Message m;
  EXPECT_EQ(DecodeStatus::BadBinding, DecodeMessage(empty.data(), empty.size(), m));
  EXPECT_EQ(0x1234, m.requestId);  // the header is there for the caller to match
  Bytes open = Response({0x06, 0x02, 0x2B, 0x86});
  EXPECT_EQ(DecodeStatus::BadBinding, DecodeMessage(open.data(), open.size(), m));
}

}  // namespace
}  // namespace zv::snmp

namespace zv::snmp {
namespace {

// Replies that net-snmp's agent sent to GetRequests with id 0x1234ABCD.
TEST(SnmpCodec, RepliesCapturedFromNetSnmp) {
  // Two digits make one octet, so the text needs an even number of them; a single digit left over
  // ends the loop unread.
  auto hex = [](const char* h) {
    std::vector<uint8_t> b;
    for (; h[0] && h[1]; h += 2) b.push_back(uint8_t(std::stoi(std::string(h, 2), nullptr, 16)));
    return b;
  };
  auto serial = hex("303e0201000405766f727461a23202041234abcd0201000201003024302206102b0601040181fd5901020201"
                    "01010501040e5a56343530302d534e2d30303432");
  Message m;
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(serial.data(), serial.size(), m));
  EXPECT_EQ(kTagGetResponse, m.pduType);
  EXPECT_EQ(0x1234ABCD, m.requestId);
  ASSERT_EQ(1u, m.bindings.size());
  EXPECT_EQ("1.3.6.1.4.1.32473.1.2.2.1.1.1.5.1", FormatOid(m.bindings[0].name));
  EXPECT_EQ(std::string("ZV4500-SN-0042"), std::string(m.bindings[0].value.begin(), m.bindings[0].value.end()));
  // Encoding the decoded reply gives the agent's bytes back.
  std::vector<uint8_t> again;
  // This holds because the agent used the shortest form for its lengths and integers, as the
  // encoder does. A reply with a long-form length such as 81 22 would not come back unchanged.
  ASSERT_TRUE(EncodeMessage(m, again));
  EXPECT_EQ(serial, again);

  auto noSuchName = hex("30300201000405766f727461a22402041234abcd0201020201013016301406102b0601040181fd5901020201"
                        "010107010500");
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(noSuchName.data(), noSuchName.size(), m));
  EXPECT_EQ(2, m.errorStatus);
  EXPECT_EQ(1, m.errorIndex);
  // at(0) throws on an empty list, so a reply without bindings fails here instead of being read
  // out of range.
  EXPECT_EQ(kTagNull, m.bindings.at(0).type);
  auto integer = hex("30310201000405766f727461a22502041234abcd0201000201003017301506102b0601040181fd59010202"
                     "010101090102012a");
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(integer.data(), integer.size(), m));
  EXPECT_EQ(kTagInteger, m.bindings.at(0).type);
  EXPECT_EQ(42, m.bindings.at(0).integer);
}

}  // namespace
}  // namespace zv::snmp
