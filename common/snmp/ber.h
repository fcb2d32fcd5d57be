// BER primitives of the package's SNMPv1 codec: identifiers, lengths,
// integers and object identifiers, written by hand so that every length read
// from outside is checked against what remains of its enclosing element.
//
// An identifier is held as a 32-bit tag value: bits 29 to 31 carry the top
// three bits of the identifier octet (class and constructed bit), bits 0 to 28
// the tag number (numbers of 31 and above use the multi-octet form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::snmp {

constexpr uint32_t kTagInteger = 2;
constexpr uint32_t kTagOctetString = 4;
constexpr uint32_t kTagNull = 5;
constexpr uint32_t kTagOid = 6;
constexpr uint32_t kTagSequence = 0x20000010;
constexpr uint32_t kTagIpAddress = 0x40000000;
constexpr uint32_t kTagCounter = 0x40000001;
constexpr uint32_t kTagGauge = 0x40000002;
constexpr uint32_t kTagTimeTicks = 0x40000003;
constexpr uint32_t kTagOpaque = 0x40000004;
constexpr uint32_t kTagGetRequest = 0xA0000000;
constexpr uint32_t kTagGetNextRequest = 0xA0000001;
constexpr uint32_t kTagGetResponse = 0xA0000002;
constexpr uint32_t kTagSetRequest = 0xA0000003;

// The most arcs an object identifier may have here (a longer one is refused).
constexpr size_t kMaxOidArcs = 128;

using Oid = std::vector<uint32_t>;

// "1.3.6.1" -> arcs; false for anything but dotted decimal arcs of 32 bits
// with at least two arcs, the first 0 to 2 and the second below 40.
bool ParseOid(std::string_view text, Oid& out);
std::string FormatOid(const Oid& oid);

// A view of bytes being read: every read advances and never passes `end`.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  size_t left() const { return size_t(end - p); }
};

// One element: its tag, and its content as a reader bounded by the element.
struct Tlv {
  uint32_t tag = 0;
  Reader content{nullptr, nullptr};
};

// Reads identifier and length from r and moves r past the element. False when
// the identifier or length is malformed (indefinite form, more than four
// length octets) or the length exceeds what remains of r.
bool ReadTlv(Reader& r, Tlv& out);
// Content of an INTEGER (or Counter, Gauge, TimeTicks): big-endian,
// sign-extended from the first octet, the low 32 bits kept. False when empty.
bool DecodeInt32(const Reader& content, int32_t& out);
// Content of an OBJECT IDENTIFIER. False when empty, when an arc exceeds 32
// bits or ends unfinished, or when it has more than kMaxOidArcs arcs.
bool DecodeOid(const Reader& content, Oid& out);

// Encoding appends to a byte vector.
void AppendLength(std::vector<uint8_t>& out, size_t length);
void AppendIdentifier(std::vector<uint8_t>& out, uint32_t tag);
void AppendTlv(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& content);
std::vector<uint8_t> EncodeInt32(int32_t value);  // minimal two's-complement content
// False for an identifier of fewer than two arcs or a first pair that does
// not fit one octet (the first arc above 2, or the second 40 or above).
bool EncodeOid(const Oid& oid, std::vector<uint8_t>& content);

}  // namespace zv::snmp
