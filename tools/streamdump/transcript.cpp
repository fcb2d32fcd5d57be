#include "tools/streamdump/transcript.h"

#include <algorithm>
#include <cstring>

namespace streamdump {

namespace {

uint32_t LE16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t LE32(const uint8_t* p) { return LE16(p) | (LE16(p + 2) << 16); }
uint32_t BE16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t BE32(const uint8_t* p) { return (BE16(p) << 16) | BE16(p + 2); }

bool Fail(std::string* error, const std::string& m) {
  if (error) *error = m;
  return false;
}

}  // namespace

bool ReadTranscript(const uint8_t* data, size_t size, Transcript* out, std::string* error) {
  *out = Transcript{};
  if (size < 8 || std::memcmp(data, "ZVCALLS1", 8) != 0) return Fail(error, "not a transcript");
  size_t at = 8;
  bool inPage = false, open = false, closing = false;
  Section cur;
  while (at < size) {
    if (size - at < 12) return Fail(error, "truncated record");
    const uint32_t kind = LE16(data + at), sub = LE16(data + at + 2);
    const uint32_t length = LE32(data + at + 4), flags = LE32(data + at + 8);
    at += 12;
    const bool hasData = flags & 1;
    if (hasData && length > size - at) return Fail(error, "record data past the end");
    const uint8_t* bytes = data + at;
    if (hasData) at += length;
    if (kind == 0xFFFF) {
      if (!hasData || length % 4) return Fail(error, "bad note");
      auto value = [&](uint32_t i) { return i * 4 + 4 <= length ? static_cast<int32_t>(LE32(bytes + i * 4)) : 0; };
      if (sub == 1) {
        out->lastX = value(0);
        out->lastY = value(1);
        out->bandHeight = value(2);
        out->options = static_cast<uint32_t>(value(3));
      } else if (sub == 2 && value(1) == 0) {
        if (inPage) return Fail(error, "a page opened inside a page");
        inPage = true;
        out->pages.push_back(Page{value(0) & 0x7FFF, {}});
      } else if (sub == 5 || sub == 6) {
        closing = inPage;  // the page's last bands come inside the call
      } else if (sub == 8 && closing) {
        if (open) return Fail(error, "section not closed at the page end");
        closing = false;
        inPage = false;
      }
      continue;
    }
    if (flags & 2) return Fail(error, "the host failed a call");
    if (kind < 0x100 || kind > 0x102) return Fail(error, "unknown call kind");
    if (out->pages.empty() || (!inPage && kind != 0x102)) return Fail(error, "band code outside a page");
    if (kind == 0x101) {
      if (open) return Fail(error, "announcement inside an open section");
      if (hasData) return Fail(error, "announcement with data");
      if (length < 4) return Fail(error, "announced length below 4");
      cur = Section{static_cast<uint16_t>(sub), true, length, {}};
      open = true;
      continue;
    }
    if (!hasData && length) return Fail(error, "block without data");
    if (sub != 0) return Fail(error, "block with a sub-kind");
    if (!open) {
      cur = Section{};
      open = true;
    }
    if (kind == 0x100) {
      if (length != 2048) return Fail(error, "full block not of 2,048 bytes");
      cur.bytes.insert(cur.bytes.end(), bytes, bytes + length);
      if (cur.bytes.size() > (64u << 20)) return Fail(error, "section too long");
      continue;
    }
    cur.bytes.insert(cur.bytes.end(), bytes, bytes + length);
    if (cur.bytes.size() < 4) return Fail(error, "last block without a checksum");
    const size_t n = cur.bytes.size() - 4;
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += cur.bytes[i];
    if (BE32(&cur.bytes[n]) != sum) return Fail(error, "wrong checksum");
    if (cur.announced && cur.announcedLength != 4 && cur.announcedLength != n + 4)
      return Fail(error, "announced length does not match");
    cur.bytes.resize(n);
    if (n % 4) return Fail(error, "section not a multiple of 4 bytes");
    out->pages.back().sections.push_back(std::move(cur));
    cur = Section{};
    open = false;
  }
  if (open) return Fail(error, "section not closed");
  return true;
}

bool ReadResourceSection(const Section& s, std::vector<uint16_t>* patterns, std::string* error) {
  const std::vector<uint8_t>& b = s.bytes;
  size_t at = 0;
  while (at < b.size()) {
    if (b.size() - at < 4) return Fail(error, "truncated resource");
    const uint8_t op = b[at];
    if (op == 0xA2 || op == 0xB2) {
      if (b.size() - at < 8) return Fail(error, "truncated pattern header");
      uint32_t w, h;
      const uint32_t id = BE16(&b[at + 4]);
      if (op == 0xA2) {
        w = b[at + 1];
        h = BE16(&b[at + 2]);
        if (b[at + 6] != 0 || b[at + 7] > 1) return Fail(error, "pattern header reserved byte");
      } else {
        if (b[at + 1] > 1) return Fail(error, "pattern flag");
        h = BE16(&b[at + 2]);
        w = BE16(&b[at + 6]);
      }
      uint64_t px = uint64_t{w} * h, bytes;
      switch (id & 0xC000) {
        case 0x0000: bytes = px / 8; break;
        case 0x4000: bytes = px; break;
        default: bytes = px * 4; break;
      }
      bytes = (bytes + 3) & ~uint64_t{3};
      if (w == 0 || h == 0) return Fail(error, "empty pattern");
      at += 8;
      if (bytes > b.size() - at) return Fail(error, "pattern data past the section");
      at += static_cast<size_t>(bytes);
      patterns->push_back(static_cast<uint16_t>(id));
    } else if (op == 0xAA) {
      const uint32_t n = uint32_t{b[at + 1]} + 1;
      at += 4;
      if (uint64_t{n} * 4 > b.size() - at) return Fail(error, "image table past the section");
      at += n * 4;
    } else {
      return Fail(error, "not a resource record");
    }
  }
  return true;
}

bool CheckBandSection(const Transcript& t, const Section& s, const std::vector<uint16_t>& patterns,
                      std::string* error) {
  const std::vector<uint8_t>& b = s.bytes;
  const uint32_t rows = static_cast<uint32_t>(std::max(1, std::min(t.bandHeight, 255)));
  const uint32_t width = static_cast<uint32_t>(t.lastX) + 1;
  size_t at = 0;
  auto need = [&](size_t n) { return b.size() - at >= n; };
  auto zero = [&](size_t from, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (b[from + i]) return false;
    return true;
  };
  while (at < b.size()) {
    if (!need(4)) return Fail(error, "truncated command");
    const uint8_t* p = &b[at];
    switch (p[0]) {
      case 0xA0: case 0xA1: case 0xBC:
        if (p[0] != 0xBC ? (p[2] || p[3]) : (p[1] || p[2])) return Fail(error, "reserved byte not zero");
        at += 4;
        break;
      case 0xA4: case 0xAC: case 0x87: case 0xAE:
        if (!zero(at + 1, 3)) return Fail(error, "reserved byte not zero");
        at += 4;
        break;
      case 0xA5: case 0xBB: case 0xAB: case 0xA6: case 0xA7: case 0xA8: case 0xA9:
        at += 4;
        break;
      case 0xA3: case 0xB3: {
        const uint16_t id = static_cast<uint16_t>(BE16(p + 2));
        if (id != 0 && std::find(patterns.begin(), patterns.end(), id) == patterns.end())
          return Fail(error, "PutPattern of a pattern not sent");
        if (p[0] == 0xB3) {
          if (!need(8) || p[1] || p[4] || p[5]) return Fail(error, "bad long PutPattern");
          at += 8;
        } else {
          at += 4;
        }
        break;
      }
      case 0xB1: case 0xB7: case 0xBD: case 0xBE:
        if (!need(8)) return Fail(error, "truncated command");
        at += 8;
        break;
      case 0x95:
        if (p[1] == 0 || BE16(p + 2) + p[1] > width) return Fail(error, "rectangle past the page");
        at += 4;
        break;
      case 0x85:
        if (!need(8) || p[7]) return Fail(error, "bad rectangle");
        if (p[1] + uint32_t{p[6]} > rows || p[6] == 0) return Fail(error, "rectangle row past its band");
        if (BE16(p + 2) + BE16(p + 4) > width) return Fail(error, "rectangle past the page");
        at += 8;
        break;
      case 0x8D: case 0x84: case 0x8B: case 0x94: case 0x9D: case 0x8E: {
        const uint32_t n = BE16(p + 2);
        const uint32_t entry = p[0] == 0x8D || p[0] == 0x8B || p[0] == 0x94 ? 4 : (p[0] == 0x9D ? 3 : 6);
        if ((p[0] != 0x94 && p[0] != 0x9D) && p[1]) return Fail(error, "reserved byte not zero");
        const size_t body = (size_t{n} * entry + 3) & ~size_t{3};
        at += 4;
        if (!need(body)) return Fail(error, "run set past the section");
        const uint8_t* q = &b[at];
        for (uint32_t i = 0; i < n; ++i, q += entry) {
          uint32_t x0 = BE16(q), x1 = x0, r0 = 0, r1 = 0;
          switch (p[0]) {
            case 0x8D: r0 = r1 = q[2]; x1 = x0 + q[3] - 1; break;
            case 0x84: r0 = r1 = q[2]; x1 = x0 + BE16(q + 4) - 1; if (q[3]) return Fail(error, "reserved byte not zero"); break;
            case 0x8B: r0 = q[2]; r1 = q[2] + q[3] - 1; break;
            case 0x94: r0 = r1 = p[1] + i; x1 = x0 + BE16(q + 2) - 1; break;
            case 0x9D: r0 = r1 = p[1] + i; x1 = x0 + q[2] - 1; break;
            default: x1 = BE16(q + 2); r0 = q[4]; r1 = q[5]; break;
          }
          if (r1 >= rows || r0 > r1) return Fail(error, "row past its band");
          if (x1 >= width || x0 > x1 + 1) return Fail(error, "x past the page");
        }
        if (!zero(at + size_t{n} * entry, body - size_t{n} * entry)) return Fail(error, "padding not zero");
        at += body;
        break;
      }
      default:
        return Fail(error, "unknown or unread command");
    }
  }
  return true;
}

bool CheckTranscript(const Transcript& t, std::string* error) {
  for (const Page& page : t.pages) {
    std::vector<uint16_t> patterns;
    for (const Section& s : page.sections) {
      if (s.bytes.empty()) continue;
      const uint8_t op = s.bytes[0];
      if (op == 0x8C) {
        if (s.bytes.size() != 4 || s.bytes[1] != 0 || BE16(&s.bytes[2]) != static_cast<uint32_t>(t.lastX))
          return Fail(error, "bad page header");
      } else if (op == 0xA2 || op == 0xB2 || op == 0xAA) {
        if (!ReadResourceSection(s, &patterns, error)) return false;
      } else if (!CheckBandSection(t, s, patterns, error)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace streamdump
