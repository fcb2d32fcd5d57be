// BER primitives of the SNMPv1 codec.
#include "common/snmp/ber.h"

#include <charconv>

namespace zv::snmp {

// Converts object identifiers, integers and tag-length-value elements between memory and BER
// octets. On the reading side ReadTlv moves a Reader past one element and returns the content as a
// narrower Reader, so nested elements are opened by calling it again on that content. On the
// writing side the content has to be complete before AppendTlv can put the identifier and length
// in front of it.
bool ParseOid(std::string_view text, Oid& out) {
  out.clear();
  size_t pos = 0;
  // The bound includes text.size() so that a trailing dot, as in "1.3.", gives one more round with
  // an empty part and is refused.
  while (pos <= text.size()) {
    size_t dot = text.find('.', pos);
    if (dot == std::string_view::npos) dot = text.size();
    std::string_view part = text.substr(pos, dot - pos);
    // Ten digits are enough for 4294967295 and keep the 64-bit sum from overflowing.
    if (part.empty() || part.size() > 10) return false;
    uint64_t v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu || out.size() >= kMaxOidArcs) return false;
    out.push_back(uint32_t(v));
    pos = dot + 1;
    if (dot == text.size()) break;
  }
  return out.size() >= 2 && out[0] <= 2 && out[1] < 40;
}

std::string FormatOid(const Oid& oid) {
  std::string s;
  for (size_t i = 0; i < oid.size(); ++i) {
    if (i) s += '.';
    s += std::to_string(oid[i]);
  }
  return s;
}

bool ReadTlv(Reader& r, Tlv& out) {
  if (r.left() < 2) return false;
  uint8_t first = *r.p++;
  // The top three bits move to bits 29 to 31: octet A2 gives A0000000, and its low five bits make
  // the tag A0000002.
  uint32_t tag = uint32_t(first & 0xE0) << 24;
  uint32_t number = first & 0x1F;
  if (number == 0x1F) {
    // Multi-octet tag number: base 128, bit 7 set on all but the last octet.
    number = 0;
    for (int n = 0;; ++n) {
      if (!r.left() || n == 4) return false;
      uint8_t b = *r.p++;
      number = (number << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    if (number > 0x1FFFFFFF) return false;
  }
  out.tag = tag | number;
  if (!r.left()) return false;
  uint8_t lb = *r.p++;
  size_t length = 0;
  if (lb < 0x80) {
    length = lb;
  } else {
    size_t n = lb & 0x7F;
    if (n == 0 || n > 4 || r.left() < n) return false;  // indefinite or absurd
    for (size_t i = 0; i < n; ++i) length = (length << 8) | *r.p++;
  }
  // Comparing lengths before adding to the pointer keeps the content's end inside r.
  if (length > r.left()) return false;
  out.content = Reader{r.p, r.p + length};
  r.p += length;
  return true;
}

bool DecodeInt32(const Reader& c, int32_t& out) {
  if (!c.left()) return false;
  // Starting from all ones carries the sign of a short value: FF 7F becomes FFFFFF7F, which is
  // -129.
  uint32_t v = (c.p[0] & 0x80) ? 0xFFFFFFFFu : 0u;
  for (const uint8_t* q = c.p; q < c.end; ++q) v = (v << 8) | *q;
  out = int32_t(v);
  return true;
}

bool DecodeOid(const Reader& c, Oid& out) {
  out.clear();
  if (!c.left()) return false;
  out.push_back(c.p[0] / 40);
  out.push_back(c.p[0] % 40);
  uint64_t arc = 0;
  bool open = false;
  for (const uint8_t* q = c.p + 1; q < c.end; ++q) {
    arc = (arc << 7) | (*q & 0x7F);
    // Testing after every octet keeps arc within 32 bits before the next shift, so the 64-bit
    // value cannot overflow.
    if (arc > 0xFFFFFFFFu) return false;
    open = (*q & 0x80) != 0;
    if (!open) {
      if (out.size() >= kMaxOidArcs) return false;
      out.push_back(uint32_t(arc));
      arc = 0;
    }
  }
  // Still open means that the last octet announced another one, as in 2B 81.
  return !open;
}

void AppendLength(std::vector<uint8_t>& out, size_t length) {
  if (length < 0x80) {
    out.push_back(uint8_t(length));
    return;
  }
  // Octets are collected lowest first and written in reverse: 300 gives 82 01 2C.
  uint8_t bytes[sizeof(size_t)];
  int n = 0;
  for (size_t v = length; v; v >>= 8) bytes[n++] = uint8_t(v & 0xFF);
  out.push_back(uint8_t(0x80 | n));
  while (n) out.push_back(bytes[--n]);
}

void AppendIdentifier(std::vector<uint8_t>& out, uint32_t tag) {
  uint8_t top = uint8_t((tag >> 24) & 0xE0);
  uint32_t number = tag & 0x1FFFFFFF;
  if (number < 31) {
    out.push_back(uint8_t(top | number));
    return;
  }
  out.push_back(uint8_t(top | 0x1F));
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = uint8_t(number & 0x7F);
    number >>= 7;
  } while (number);
  while (n) {
    --n;
    // n reaches 0 at the last octet, the one that must go without the continuation bit: number 128
    // gives 81 00.
    out.push_back(uint8_t(bytes[n] | (n ? 0x80 : 0)));
  }
}

void AppendTlv(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& content) {
  AppendIdentifier(out, tag);
  AppendLength(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
}

std::vector<uint8_t> EncodeInt32(int32_t value) {
  std::vector<uint8_t> b;
  uint32_t u = uint32_t(value);
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(u >> (i * 8)));
  // Drop leading octets that only repeat the sign of the next one.
  size_t skip = 0;
  // Stops at the last octet, so 0 stays 00. 128 stays 00 80, because dropping the zero would make
  // it negative.
  while (skip < 3 && ((b[skip] == 0x00 && !(b[skip + 1] & 0x80)) || (b[skip] == 0xFF && (b[skip + 1] & 0x80))))
    ++skip;
  return std::vector<uint8_t>(b.begin() + long(skip), b.end());
}

bool EncodeOid(const Oid& oid, std::vector<uint8_t>& content) {
  content.clear();
  if (oid.size() < 2 || oid[0] > 2 || oid[1] >= 40 || oid.size() > kMaxOidArcs) return false;
  // At most 2 * 40 + 39 = 119, which fits one octet without a continuation bit.
  content.push_back(uint8_t(oid[0] * 40 + oid[1]));
  for (size_t i = 2; i < oid.size(); ++i) {
    uint8_t bytes[5];
    int n = 0;
    uint32_t v = oid[i];
    do {
      bytes[n++] = uint8_t(v & 0x7F);
      v >>= 7;
    } while (v);
    while (n) {
      --n;
      content.push_back(uint8_t(bytes[n] | (n ? 0x80 : 0)));
    }
  }
  return true;
}

}  // namespace zv::snmp
