// The GetNext client's side of the codec: request bytes worked out by hand,
// BER forms at their boundaries, name ordering, the judgement of replies and
// the copy-out into the callers' fixed buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "common/snmp/client.h"

namespace zv::snmp {
namespace {

using Bytes = std::vector<uint8_t>;

// Tests the codec and the client functions against octets and results worked out by hand. O,
// Binding and Reply build the input: Binding encodes one complete element, one or more of these
// joined form a list, and Reply wraps the list into a message. Reply and Binding use the codec's
// own append functions, so the fixed byte arrays are what pins the encoding itself. The later
// tests are tables of cases run through one loop, each with a label that is printed on failure.
Oid O(const char* text) {
  Oid o;
  EXPECT_TRUE(ParseOid(text, o)) << text;
  return o;
}

// Wraps a binding list into a v1 message with the given PDU tag and id.
Bytes Reply(uint32_t pdu, int32_t id, const Bytes& list, int32_t status = 0, const char* community = "kestrl") {
  Bytes fields;
  AppendTlv(fields, kTagInteger, EncodeInt32(id));
  AppendTlv(fields, kTagInteger, EncodeInt32(status));
  AppendTlv(fields, kTagInteger, EncodeInt32(0));
  // The list holds elements that are already encoded, so this adds just the outer header.
  AppendTlv(fields, kTagSequence, list);
  Bytes body;
  AppendTlv(body, kTagInteger, EncodeInt32(0));
  AppendTlv(body, kTagOctetString, Bytes(community, community + std::strlen(community)));
  AppendTlv(body, pdu, fields);
  Bytes msg;
  AppendTlv(msg, kTagSequence, body);
  return msg;
}

Bytes Binding(const Oid& name, uint32_t type, const Bytes& value) {
  Bytes n, b, seq;
  EXPECT_TRUE(EncodeOid(name, n));
  AppendTlv(b, kTagOid, n);
  AppendTlv(b, type, value);
  // The result carries its own SEQUENCE header, which is why two of them can simply be joined to
  // make a list of two.
  AppendTlv(seq, kTagSequence, b);
  return seq;
}

// 14 arcs in 15 octets: the first two arcs share one octet and 32473 takes three.
const char kNameColumn[] = "1.3.6.1.4.1.32473.1.2.2.41.1.1.3";

TEST(SnmpClientCodec, GetNextForTheFormNameColumnMatchesHandWorkedBytes) {
  // 30 2D message; 02 01 00 version 1; 04 06 "kestrl"; A1 20 GetNextRequest;
  // 02 01 02 id 2; two zero INTEGERs; 30 15 list; 30 13 binding; 06 0F name
  // (2B = 1.3, 32473 = 81 FD 59, 41 = 29); 05 00.
  const Bytes golden = {0x30, 0x2D, 0x02, 0x01, 0x00, 0x04, 0x06, 'k',  'e',  's',  't',  'r',  'l',  0xA1, 0x20, 0x02,
                        0x01, 0x02, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x15, 0x30, 0x13, 0x06, 0x0F, 0x2B, 0x06,
                        0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02, 0x02, 0x29, 0x01, 0x01, 0x03, 0x05, 0x00};
  // The lengths add up from the inside: name 15 + 2, NULL 2, so the binding is 19 (13 hex) and the
  // list 21 (15). The PDU is 9 + 23 = 32 (20), the body 3 + 8 + 34 = 45 (2D), and the message 47
  // octets.
  Bytes out;
  ASSERT_TRUE(EncodeMessage(MakeRequest(kTagGetNextRequest, "kestrl", 2, {O(kNameColumn)}), out));
  EXPECT_EQ(golden, out);
  // A request can be decoded as well, because DecodeMessage does not judge the PDU type.
  Message back;
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(out.data(), out.size(), back));
  EXPECT_EQ(kTagGetNextRequest, back.pduType);
  EXPECT_EQ(kNameColumn, FormatOid(back.bindings.at(0).name));
}

TEST(SnmpClientCodec, TotalStatusBlockRequestIsFiftyTwoBytes) {
  // 30 32; 02 01 00; 04 06 kestrl; A0 25; 02 01 01; 02 01 00; 02 01 00; 30 1A;
  // 30 18; 06 14 + 20 name bytes ending in block 3; 05 00.
  const Bytes golden = {0x30, 0x32, 0x02, 0x01, 0x00, 0x04, 0x06, 'k',  'e',  's',  't',  'r',  'l',
                        0xA0, 0x25, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x1A,
                        0x30, 0x18, 0x06, 0x14, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01,
                        0x02, 0x02, 0x28, 0x01, 0x01, 0x02, 0x04, 0x08, 0x00, 0x01, 0x03, 0x05, 0x00};
  // Checks the hand count itself: the body is 3 + 8 + 39 = 50 octets (32 hex), plus 2 for the
  // outer header.
  ASSERT_EQ(52u, golden.size());
  Bytes out;
  ASSERT_TRUE(EncodeMessage(
      MakeRequest(kTagGetRequest, "kestrl", 1, {O("1.3.6.1.4.1.32473.1.2.2.40.1.1.2.4.8.0.1.3")}), out));
  EXPECT_EQ(golden, out);
  Message back;
  // Decodes the hand-made bytes rather than out, so this half does not depend on the encoder.
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(golden.data(), golden.size(), back));
  EXPECT_EQ(kTagGetRequest, back.pduType);
  EXPECT_EQ(1, back.requestId);
  EXPECT_EQ("kestrl", back.community);
  EXPECT_EQ("1.3.6.1.4.1.32473.1.2.2.40.1.1.2.4.8.0.1.3", FormatOid(back.bindings.at(0).name));
}

TEST(SnmpClientCodec, BerFormsAtTheirBoundaries) {
  // Long-form lengths inside a reply: an OCTET STRING of 127, 128, 255 and
  // 256 bytes round-trips and its header is 04 7F, 04 81 80, 04 81 FF, 04 82 01 00.
  for (size_t n : {127u, 128u, 255u, 256u}) {
    Bytes content(n, 'x'), tlv;
    AppendTlv(tlv, kTagOctetString, content);
    // One identifier octet plus the length octets: one up to 127, two up to 255, three for 256.
    const size_t header = n < 128 ? 2 : n < 256 ? 3 : 4;
    EXPECT_EQ(n + header, tlv.size()) << n;
    // The enclosing elements need long lengths too: even for 127 the binding holds 6 + 129 = 135
    // octets.
    Bytes msg = Reply(kTagGetResponse, 7, Binding(O("1.3.6.1.2"), kTagOctetString, content));
    Message m;
    ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(msg.data(), msg.size(), m)) << n;
    EXPECT_EQ(content, m.bindings.at(0).value);
  }
  // Identifiers of tag number 31 and above take the multi-octet form.
  struct TagCase {
    uint32_t tag;
    Bytes bytes;
  } tags[] = {{0xE0000015, {0xF5}}, {0xE0000018, {0xF8}}, {0x4000001F, {0x5F, 0x1F}},
              {0x40000080, {0x5F, 0x81, 0x00}}, {kTagGetResponse, {0xA2}}};
  for (auto& c : tags) {
    Bytes id;
    AppendIdentifier(id, c.tag);
    EXPECT_EQ(c.bytes, id) << std::hex << c.tag;
    Bytes tlv = id;
    // A zero length octet completes the element, since ReadTlv refuses an identifier that stands
    // alone.
    tlv.push_back(0);
    Reader r{tlv.data(), tlv.data() + tlv.size()};
    Tlv t;
    ASSERT_TRUE(ReadTlv(r, t));
    EXPECT_EQ(c.tag, t.tag);
  }
  // The private reply tags as printers send them: FF 15 to FF 18, the
  // multi-octet form of numbers 21 to 24.
  for (uint8_t n = 0x15; n <= 0x18; ++n) {
    // Numbers below 31 fit the short form, which AppendIdentifier would write as F5 for 21. The
    // reader has to accept the long form as well and arrive at the same tag.
    const Bytes tlv = {0xFF, n, 0x00};
    Reader r{tlv.data(), tlv.data() + tlv.size()};
    Tlv t;
    ASSERT_TRUE(ReadTlv(r, t));
    EXPECT_EQ(0xE0000000u + n, t.tag);
    EXPECT_TRUE(IsReplyPdu(t.tag));
  }
  // Arcs of 128 and more in base 128.
  Bytes oid;
  // Each octet carries 7 bits, so 16383 is the last arc to fit two octets and 16384 the first to
  // need three. 4294967295 needs five, the first of them holding just the top 4 bits.
  ASSERT_TRUE(EncodeOid(O("1.3.128.16383.16384.4294967295"), oid));
  EXPECT_EQ(Bytes({0x2B, 0x81, 0x00, 0xFF, 0x7F, 0x81, 0x80, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), oid);
  Oid back;
  ASSERT_TRUE(DecodeOid({oid.data(), oid.data() + oid.size()}, back));
  EXPECT_EQ("1.3.128.16383.16384.4294967295", FormatOid(back));
  // INTEGERs of one to four bytes with the top bit set are negative; a
  // Counter FF FF FF FF is the pattern 0xFFFFFFFF.
  struct IntCase {
    Bytes content;
    int32_t value;
  } ints[] = {{{0x80}, -128},
              {{0xFF, 0x7F}, -129},
              {{0x80, 0x00, 0x00}, -8388608},
              {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
              {{0x80, 0x00, 0x00, 0x00}, int32_t(0x80000000)}};
  // For 80 00 00 the value starts as FFFFFFFF and shifts to FFFFFF80, FFFF8000 and FF800000, which
  // is -8388608.
  for (auto& c : ints) {
    int32_t v = 0;
    ASSERT_TRUE(DecodeInt32({c.content.data(), c.content.data() + c.content.size()}, v));
    EXPECT_EQ(c.value, v);
  }
  Bytes counter = Reply(kTagGetResponse, 9, Binding(O("1.3.6.1.2"), kTagCounter, {0xFF, 0xFF, 0xFF, 0xFF}));
  Message m;
  ASSERT_EQ(DecodeStatus::Ok, DecodeMessage(counter.data(), counter.size(), m));
  // The member is signed and holds -1 here; the cast brings back the unsigned count.
  EXPECT_EQ(0xFFFFFFFFu, uint32_t(m.bindings.at(0).integer));
}

TEST(SnmpClientCodec, CompareOidsOrdersNames) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1.3.6.1", "1.3.6.1", 0},         {"1.3.6.1.4", "1.3.6.1", 1},   {"1.3.6", "1.3.6.1", -1},
      {"1.3.7", "1.3.6.1", 2},           {"1.3.5.9", "1.3.6", -2},      {"1.3.6.1.4.1.32473.1.2.2.41.1.1.3.1.2.3", kNameColumn, 1},
      {"1.3.6.1.4.1.32473.1.2.2.41.1.1.4.1", kNameColumn, 2}, {"1.3.6.129", "1.3.6.128.5", 2},
  };
  for (auto& c : cases) EXPECT_EQ(c.want, CompareOids(O(c.a), O(c.b))) << c.a << " vs " << c.b;
}

// The community is not part of the judgement, so a reply carrying another one still counts as the
// answer.
TEST(SnmpClientCodec, JudgeReplyTakesOnlyOurAnswer) {
  const Oid row = O("1.3.6.1.4.1.32473.1.2.2.41.1.1.3.1");
  const Bytes one = Binding(row, kTagOctetString, {'A'});
  Bytes two = one;
  two.insert(two.end(), one.begin(), one.end());
  // The six starting arcs take 5 octets and the 54 added ones 3 each, 167 in all. With 60 arcs the
  // name stays under kMaxOidArcs, so it is the limit on content octets that refuses it.
  Oid longName = O("1.3.6.1.4.1");
  while (longName.size() < 60) longName.push_back(200000);  // 3 bytes each: past 114
  Bytes good = Reply(kTagGetResponse, 77, one);
  // The outer length now promises three octets more than remain, so decoding stops at the first
  // element.
  Bytes truncated(good.begin(), good.end() - 3);
  Bytes garbled = good;
  // Changes the outer tag from SEQUENCE to another one, which the header check refuses.
  garbled[0] = 0x31;
  struct Case {
    const char* what;
    Bytes datagram;
    ReplyVerdict verdict;
    int result;
  } cases[] = {
      {"answer", good, ReplyVerdict::Answer, 0},
      {"private reply tag", Reply(0xE0000016, 77, one), ReplyVerdict::Answer, 0},
      {"private primitive C2", Reply(kTagPrivateReply2, 77, one), ReplyVerdict::Answer, 0},
      {"another id", Reply(kTagGetResponse, 76, one), ReplyVerdict::Foreign, 0},
      {"our request sent back", Reply(kTagGetNextRequest, 77, one), ReplyVerdict::Answer, -3},
      {"a GetRequest", Reply(kTagGetRequest, 77, one), ReplyVerdict::Answer, -3},
      {"a SetRequest", Reply(kTagSetRequest, 77, one), ReplyVerdict::Answer, -3},
      {"two bindings", Reply(kTagGetResponse, 77, two), ReplyVerdict::Answer, -1},
      {"error status 2", Reply(kTagGetResponse, 77, one, 2), ReplyVerdict::Answer, 2},
      {"name past 114 bytes", Reply(kTagGetResponse, 77, Binding(longName, kTagNull, {})), ReplyVerdict::Answer, -3},
      {"truncated", truncated, ReplyVerdict::Answer, -3},
      {"garbled", garbled, ReplyVerdict::Answer, -3},
      {"empty", {}, ReplyVerdict::Answer, -3},
      {"other community", Reply(kTagGetResponse, 77, one, 0, "public"), ReplyVerdict::Answer, 0},
  };
  for (auto& c : cases) {
    Message m;
    // No case expects 99, so an answer that left result unset would show up.
    int result = 99;
    // The empty case may pass a null pointer with size 0, which DecodeMessage reports as a bad
    // header.
    EXPECT_EQ(c.verdict, JudgeReply(c.datagram.data(), c.datagram.size(), 77, 1, m, result)) << c.what;
    // A Foreign verdict does not set result, so the 0 in that row is not compared.
    if (c.verdict == ReplyVerdict::Answer) {
      EXPECT_EQ(c.result, result) << c.what;
    }
  }
}

TEST(SnmpClientCodec, CopyOutRespectsTheCallersBuffers) {
  const Oid name = O("1.3.6.1.4.1.32473.1.2.2.41.1.1.3.1");
  struct Case {
    const char* what;
    VarBind bind;
    size_t capacity;
    Bytes want;  // bytes expected at the start of the buffer
    size_t length;
  };
  // The expected bytes come from the integer member, not from the two content octets FF FE.
  VarBind integer{name, kTagInteger, {0xFF, 0xFE}, -2, {}};
  VarBind text{name, kTagOctetString, Bytes(30, 'f'), 0, {}};
  VarBind empty{name, kTagOctetString, {}, 0, {}};
  VarBind ip{name, kTagIpAddress, {127, 0, 0, 1}, 0, {}};
  VarBind counter{name, kTagCounter, {0x05}, 5, {}};
  const int32_t minusTwo = -2;
  Bytes minusTwoBytes(4);
  // Copying from an int32_t gives the expected bytes in the machine's own order, as CopyOut does.
  std::memcpy(minusTwoBytes.data(), &minusTwo, 4);
  Case cases[] = {
      {"integer", integer, 8, minusTwoBytes, 1},
      {"string cut to 25", text, 25, Bytes(25, 'f'), 25},
      {"string that fits", text, 256, Bytes(30, 'f'), 30},
      {"empty string: one zero byte", empty, 25, {0}, 0},
      {"address", ip, 8, {127, 0, 0, 1, 0}, 4},
      {"counter copies no value", counter, 8, {0xAA}, 0},
  };
  for (auto& c : cases) {
    // Four guard bytes follow the stated capacity, and the AA fill also shows where nothing was
    // written.
    Bytes buffer(c.capacity + 4, 0xAA);
    uint32_t type = 0;
    // Starts at a value no case expects, so a length of 0 proves that it was stored.
    size_t length = 99;
    uint32_t returned[20] = {};
    // The 15 arcs and the count word take 16 of the 20 words.
    RequestEntry e{name, &type, buffer.data(), c.capacity, &length, returned, 20};
    ASSERT_EQ(0, CopyOut(c.bind, e)) << c.what;
    EXPECT_EQ(c.bind.type, type) << c.what;
    EXPECT_EQ(c.length, length) << c.what;
    // Compares just the bytes listed in want: the address includes its closing zero, and the
    // counter's AA shows an untouched buffer.
    EXPECT_TRUE(std::equal(c.want.begin(), c.want.end(), buffer.begin())) << c.what;
    EXPECT_EQ(Bytes(4, 0xAA), Bytes(buffer.end() - 4, buffer.end())) << c.what << ": written past the buffer";
    ASSERT_EQ(name.size(), returned[0]);
    EXPECT_EQ(Oid(returned + 1, returned + 1 + name.size()), name);
  }
  // A 25-arc name does not fit a 20-word buffer: -3 and the buffer untouched.
  Oid longName = O("1.3.6.1.4.1.32473.1.2.2.41.1.1.3");
  while (longName.size() < 25) longName.push_back(1);
  // One word more than the entry is told about, so a write just past the limit would be seen.
  uint32_t returned[21];
  std::fill(std::begin(returned), std::end(returned), 0xEEEEEEEE);
  VarBind b{longName, kTagOctetString, {'x'}, 0, {}};
  // The null pointers also show that type, value and length are optional. The name needs 25 + 1
  // words, more than the 20 on offer.
  RequestEntry e{name, nullptr, nullptr, 0, nullptr, returned, 20};
  EXPECT_EQ(-3, CopyOut(b, e));
  for (uint32_t w : returned) EXPECT_EQ(0xEEEEEEEEu, w);
}

}  // namespace
}  // namespace zv::snmp
