/*
 * Turns the recorded calls of a transcript into pages of sections, then checks the commands inside
 * those sections. ReadMonoTranscript has to run first: it joins data calls, verifies and strips
 * checksums, and leaves section lengths that are multiples of four, which the later walk relies
 * on. CheckMonoTranscript then takes one Walk through the pages in order. Its Page method picks
 * Definitions, Segment or Releases by a section's first byte. Definitions fills the tile and image
 * tables that the other two look ids up in, so the order of sections decides what is valid. Both
 * passes stop at the first problem.
 */
#include "tools/streamdump/mono_transcript.h"

#include <map>
#include <set>

#include "tools/streamdump/call_record.h"
#include "tools/streamdump/fields.h"

namespace streamdump {

namespace {

// Bounds the offset at which a segment's last command may start, not where it ends: a start at
// 204,792 passes and one at 204,796 is refused, whatever the command's own length.
constexpr size_t kSegmentLimit = 204796;

// Tested on the first byte of a section. The reader uses it to lift the size cap on a data call,
// the page walk to leave the section unparsed.
bool IsRaster(uint8_t op) { return op == 0xD0 || op == 0xD1 || op == 0xE0; }

}  // namespace

// The first record that is not a note decides. Notes (0xFFFF) are stepped over together with their
// data, which is present only when bit 0 of the flags is set; a transcript holding nothing but
// notes gives false.
bool IsMonoTranscript(const uint8_t* data, size_t size) {
  if (!IsTranscriptHead(data, size)) return false;
  size_t at = 8;
  while (size - at >= 12) {
    const uint32_t kind = LE16(data + at), length = LE32(data + at + 4), flags = LE32(data + at + 8);
    at += 12;
    if (kind == 0) return true;
    if (kind != 0xFFFF) return false;
    if (flags & 1) {
      // Compared with what remains rather than by adding to the position, so a huge length cannot
      // wrap and the loop's size - at stays valid.
      if (length > size - at) return false;
      at += length;
    }
  }
  return false;
}

// A small state machine: inPage follows the page notes, open says whether an announced section
// still waits for bytes. Each call is accepted or refused by these two, and a section reaches its
// page only once complete and summed.
bool ReadMonoTranscript(const uint8_t* data, size_t size, MonoTranscript* out, std::string* error) {
  *out = MonoTranscript{};
  if (!IsTranscriptHead(data, size)) return Fail(error, "not a transcript");
  size_t at = 8;
  bool inPage = false, open = false;
  // The announced length of the open section, its four checksum bytes included.
  uint64_t want = 0;
  size_t calls = 0;
  MonoSection cur;
  CallRecord rec;
  while (at < size) {
    if (!NextCallRecord(data, size, &at, &rec, error)) return false;
    const uint32_t kind = rec.kind, sub = rec.sub, length = rec.length;
    const bool hasData = rec.hasData;
    const uint8_t* bytes = rec.bytes;
    // Notes carry 32-bit values, hence the length test. Sub 1 gives the geometry, sub 2 with a
    // second value of 0 opens a page, sub 8 closes it; other notes pass without effect.
    if (kind == 0xFFFF) {
      if (!hasData || length % 4) return Fail(error, "bad note");
      auto value = [&](uint32_t i) { return rec.NoteValue(i); };
      if (sub == 1) {
        out->lastX = value(0);
        out->lastY = value(1);
        out->bandHeight = value(2);
        out->planeMode = value(5);
      } else if (sub == 2 && value(1) == 0) {
        if (inPage) return Fail(error, "a page opened inside a page");
        inPage = true;
        out->pages.push_back(MonoPage{});
      } else if (sub == 8 && inPage) {
        if (open) return Fail(error, "section not complete at the page end");
        inPage = false;
      }
      continue;
    }
    if (kind != 0) return Fail(error, "unknown call kind");
    if (!inPage) return Fail(error, "output outside a page");
    if (!hasData) {
      if (open) return Fail(error, "announce inside an open section");
      // The checksum alone takes four bytes, so this keeps the subtraction of 4 at completion from
      // going below zero. A length of exactly 4 is an empty section whose sum must be 0.
      if (length < 4) return Fail(error, "announced length below 4");
      cur = MonoSection{static_cast<uint16_t>(sub), {}, {}};
      want = length;
      calls = 0;
      open = true;
      continue;
    }
    if (!open) return Fail(error, "data without an announce");
    if (sub != cur.id) return Fail(error, "data call of another section id");
    // While a section is open it holds fewer bytes than announced, so the subtraction cannot wrap.
    if (length > want - cur.bytes.size()) return Fail(error, "data calls longer than the announced length");
    // Has to precede the raster test, which reads the first byte of the call.
    if (length == 0) return Fail(error, "empty data call");
    // Only the first call of a section can mark it as raster; a later call that happens to begin
    // with 0xD0 is ordinary data and stays under the cap.
    const bool raster = cur.bytes.empty() && IsRaster(bytes[0]);
    if (!raster && length > 2052) return Fail(error, "data call over 2,052 bytes");
    if (raster && length != want) return Fail(error, "raster section not in one call");
    // Recorded before the bytes are appended, so it is the offset of this call's first byte;
    // Segment uses it to find commands cut by a call boundary.
    cur.callStarts.push_back(static_cast<uint32_t>(cur.bytes.size()));
    cur.bytes.insert(cur.bytes.end(), bytes, bytes + length);
    ++calls;
    if (cur.bytes.size() < want) continue;
    const size_t n = cur.bytes.size() - 4;
    uint32_t sum = 0;
    // The sum is taken modulo 2^32 over the bytes before the checksum: 01 02 03 04 needs 00 00 00
    // 0A behind it.
    for (size_t i = 0; i < n; ++i) sum += cur.bytes[i];
    if (BE32(&cur.bytes[n]) != sum) return Fail(error, "wrong checksum");
    cur.bytes.resize(n);
    if (n % 4) return Fail(error, "section not a multiple of 4 bytes");
    out->pages.back().sections.push_back(std::move(cur));
    cur = MonoSection{};
    open = false;
  }
  if (open) return Fail(error, "section left without its checksum");
  if (inPage) return Fail(error, "page not closed");
  return true;
}

namespace {

// State of one walk over all pages. Tiles are forgotten at each page start, while images outlive
// the page, so the same Walk must see the pages in their order.
struct Walk {
  const MonoTranscript& t;
  std::string* error;
  std::set<uint32_t> patterns;               // this page's tile ids
  std::map<uint32_t, bool> images;           // id -> released
  std::set<uint32_t> releasedThisPage;
  // Set by the end marks; from the next section on, Page accepts nothing but releases and empty
  // sections.
  bool endSeen = false;

  // Rows count from 0, so bandHeight itself is outside. Callers that pass start + count - 1 must
  // refuse a zero count first: 0 + 0 - 1u turns into -1 in the cast and would pass.
  bool Row(uint32_t r) const { return static_cast<int32_t>(r) < t.bandHeight; }
  // Inclusive, because lastX is the last column and not the width.
  bool X(uint32_t x) const { return static_cast<int32_t>(x) <= t.lastX; }

  // Steps from definition to definition by computed length and records the ids. Nothing but
  // definitions may stand in such a section.
  bool Definitions(const MonoSection& s) {
    const auto& b = s.bytes;
    size_t at = 0;
    while (at < b.size()) {
      if (b.size() - at < 8) return Fail(error, "truncated definition");
      const uint8_t op = b[at];
      if (op == 0xAB) {
        const uint32_t w = b[at + 1], h = b[at + 2], coding = b[at + 3], id = BE16(&b[at + 4]);
        if (BE16(&b[at + 6])) return Fail(error, "non-zero reserved byte");
        uint64_t len;
        if (coding == 0x0F) {
          if (b.size() - at < 12) return Fail(error, "truncated image definition");
          // The coded length counts its own four bytes. The position therefore moves on by 8 and
          // not 12, leaving the length word inside the data.
          len = BE32(&b[at + 8]);
          if (len < 4) return Fail(error, "bad coded image length");
          at += 8;
        } else if (coding == 0) {
          // Raw rows are whole bytes: 10 pixels by 3 rows take 2 x 3 = 6 bytes, padded to 8 below,
          // and the last two must be zero.
          len = uint64_t{(w + 7) / 8} * h;
          at += 8;
        } else {
          return Fail(error, "unknown image coding");
        }
        const uint64_t padded = (len + 3) / 4 * 4;
        if (padded > b.size() - at) return Fail(error, "image definition past the section");
        for (uint64_t i = len; i < padded; ++i)
          if (b[at + i]) return Fail(error, "non-zero padding");
        at += padded;
        // Defining an id again, even a released one, makes it usable again.
        images[id] = false;
      } else if (op == 0xAC || op == 0xAD) {
        // The width byte counts units of 32 pixels, so rows are whole words and no padding is
        // needed: width byte 1 and 16 rows give 64 bytes, or 128 for 0xAD.
        const uint32_t w = b[at + 1] * 32u, h = BE16(&b[at + 2]), id = BE16(&b[at + 4]);
        if (BE16(&b[at + 6])) return Fail(error, "non-zero reserved byte");
        const uint64_t len = uint64_t{w} * h / 8 * (op == 0xAD ? 2 : 1);
        at += 8;
        if (len > b.size() - at) return Fail(error, "pattern definition past the section");
        at += len;
        patterns.insert(id);
      } else {
        return Fail(error, "unknown definition");
      }
    }
    return true;
  }

  // Only looks the id up. Marking it as released is left to the callers, which do so after this
  // test succeeds.
  bool Image(uint32_t id) {
    auto it = images.find(id);
    if (it == images.end()) return Fail(error, "image id never defined");
    if (it->second) return Fail(error, "cached image used after its release");
    return true;
  }

  // Checks from up to but not including to; the caller must know that the range lies inside b.
  bool Zero(const std::vector<uint8_t>& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (b[i]) return Fail(error, "non-zero reserved byte or padding");
    return true;
  }

  // One list segment: every command parsed; fixed parts inside one call.
  bool Segment(const MonoSection& s) {
    const auto& b = s.bytes;
    size_t at = 0, lastStart = 0;
    // A call may begin exactly at the command or right behind its fixed part, but not between: a
    // 12-byte part at 2,040 is refused when a call starts at 2,048.
    auto fixedInOneCall = [&](size_t start, size_t fixed) {
      for (uint32_t c : s.callStarts)
        if (c > start && c < start + fixed) return false;
      return true;
    };
    while (at < b.size()) {
      const size_t left = b.size() - at;
      if (left < 4) return Fail(error, "truncated command");
      const uint8_t op = b[at];
      // size is the whole command and moves the position; fixed is the leading part that one call
      // must hold. Data behind the fixed part may run across calls.
      size_t size = 4, fixed = 4;
      lastStart = at;
      switch (op) {
        case 0xA0: if (!Zero(b, at + 2, at + 4)) return false; break;
        case 0xA2: case 0xA4: case 0xA5: case 0xA6: case 0xA7:
          if (!patterns.count(BE16(&b[at + 2]))) return Fail(error, "tile id never defined");
          break;
        case 0xB2: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
          size = fixed = 8;
          if (left < 8) return Fail(error, "truncated command");
          if (!Zero(b, at + 1, at + 2)) return false;
          if (!patterns.count(BE16(&b[at + 2]))) return Fail(error, "tile id never defined");
          break;
        case 0xA3:
          if (b[at + 1] > 1) return Fail(error, "bad opacity selector");
          if (BE16(&b[at + 2]) != 0 && BE16(&b[at + 2]) != 0xFFFF) return Fail(error, "bad opacity value");
          break;
        // The rest of this segment is still parsed as usual; the mark takes effect with the next
        // section.
        case 0xA8: case 0xA9:
          if (!Zero(b, at + 1, at + 4)) return false;
          endSeen = true;
          break;
        case 0xAA: {
          if (!Zero(b, at + 1, at + 2)) return false;
          const uint32_t id = BE16(&b[at + 2]);
          if (!Image(id)) return false;
          images[id] = true;  // gone from the printer from here on
          break;
        }
        case 0xC0: case 0xC1: {
          fixed = op == 0xC0 ? 12 : 8;
          if (left < fixed) return Fail(error, "truncated command");
          const uint32_t f = b[at + 1], x0 = BE16(&b[at + 2]), coding = b[at + 4], l = b[at + 5],
                         x1 = BE16(&b[at + 6]);
          if (!Row(f) || !Row(l) || f > l || !X(x0) || !X(x1) || x0 > x1) return Fail(error, "placement outside the band");
          uint64_t len;
          // Each of the two opcodes has its own code for coded data. The length word follows the
          // header and counts itself, so a 0xC1 with length 10 takes 8 + 12 = 20 bytes.
          if ((op == 0xC0 && coding == 3) || (op == 0xC1 && coding == 8)) {
            if (left < fixed + 4) return Fail(error, "truncated command");
            len = BE32(&b[at + fixed]);
            if (len < 4) return Fail(error, "bad coded length");
            len = (len + 3) / 4 * 4;
          } else if (coding == 0) {
            // Image planes carry no row length: their rows are whole 32-bit
            // words over x0..x1.
            const uint64_t rowBytes = op == 0xC0 ? BE16(&b[at + 8]) : PlaneRowBytes(x0, x1);
            // For 0xC0 with a row length of 5 and three rows this is 15 bytes, then 16 after
            // rounding.
            len = rowBytes * (l - f + 1);
            len = (len + 3) / 4 * 4;
          } else {
            return Fail(error, "unknown placement coding");
          }
          if (op == 0xC0 && !Zero(b, at + 10, at + 12)) return false;
          size = fixed + len;
          // Must come after size is computed: the length word is already part of len and would be
          // counted twice. It joins the fixed part only for the call boundary test.
          if (coding) fixed += 4;
          if (size > left) return Fail(error, "placement past the section");
          break;
        }
        case 0xC3: {
          const uint32_t f = b[at + 1], x0 = BE16(&b[at + 2]), codings = b[at + 4], l = b[at + 5],
                         x1 = BE16(&b[at + 6]);
          if (!Row(f) || !Row(l) || f > l || !X(x0) || !X(x1) || x0 > x1) return Fail(error, "placement outside the band");
          // Bit 0x80 says that the first plane is coded, bit 0x08 the second; the planes may
          // differ, and the other bits must be clear.
          if (codings & 0x77) return Fail(error, "unknown placement coding");
          fixed = 8;
          size_t p = at + 8;
          for (int plane = 0; plane < 2; ++plane) {
            uint64_t len;
            if (codings & (plane == 0 ? 0x80 : 0x08)) {
              if (b.size() < p + 4) return Fail(error, "truncated command");
              len = BE32(&b[p]);
              if (len < 4 || len % 4) return Fail(error, "bad coded length");
              fixed += 4;
            } else {
              // Columns 0 to 99 need (99 + 32) / 32 = 4 words, so 16 bytes a row and 160 for ten
              // rows.
              len = PlaneRowBytes(x0, x1) * (l - f + 1);
            }
            if (len > b.size() - p) return Fail(error, "placement past the section");
            p += len;
          }
          size = p - at;
          break;
        }
        case 0xC5: case 0xCC: {
          if (!Zero(b, at + 1, at + 2)) return false;
          const uint32_t n = BE16(&b[at + 2]);
          if (n == 0 || n > 64) return Fail(error, "bad entry count");
          // Six-byte entries are padded to a whole word: three entries make 4 + 18 = 22, rounded
          // to 24, and the two spare bytes must be zero. The whole command counts as fixed, so the
          // entries cannot be split between calls.
          size = fixed = (4 + 6 * n + 3) / 4 * 4;
          if (size > left) return Fail(error, "entries past the section");
          for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = &b[at + 4 + 6 * i];
            if (op == 0xC5) {
              // A span entry is column, row, a zero byte and column; the rectangle entry below
              // holds two columns and then two rows.
              if (!X(BE16(e)) || !X(BE16(e + 4)) || !Row(e[2]) || e[3]) return Fail(error, "span outside the band");
            } else if (!X(BE16(e)) || !X(BE16(e + 2)) || !Row(e[4]) || !Row(e[5])) {
              return Fail(error, "rectangle outside the band");
            }
          }
          if (!Zero(b, at + 4 + 6 * n, at + size)) return false;
          break;
        }
        case 0xC6:
          size = fixed = 8;
          if (left < 8) return Fail(error, "truncated command");
          if (!Row(b[at + 1]) || !Row(b[at + 6]) || !X(BE16(&b[at + 2])) || !X(BE16(&b[at + 4])) || b[at + 7])
            return Fail(error, "rectangle outside the band");
          break;
        case 0xC7:
          size = fixed = 12;
          if (left < 12) return Fail(error, "truncated command");
          if (!Row(b[at + 1]) || !Row(b[at + 6]) || !X(BE16(&b[at + 2])) || !X(BE16(&b[at + 4])))
            return Fail(error, "placement outside the band");
          if (!Image(BE16(&b[at + 10]))) return false;
          break;
        case 0xC8: case 0xC9: {
          if (op == 0xC8 && b[at + 1]) return Fail(error, "non-zero reserved byte");
          const uint32_t n = BE16(&b[at + 2]);
          // fixed stays 4 here, so unlike the entries of 0xC5 and 0xCC this list may run across
          // calls. The 64-bit product holds the largest count, 65,535 entries or 262,144 bytes.
          size = 4 + 4ull * n;
          if (size > left) return Fail(error, "entries past the section");
          for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = &b[at + 4 + 4 * i];
            // A 0xC8 entry is a first row, a row count and a column: in a band of 100 rows, row 98
            // with count 2 ends at 99 and passes, count 3 does not. A 0xC9 entry has two columns,
            // its row being the command's row plus its index.
            if (op == 0xC8 ? (!Row(e[0]) || e[1] == 0 || !Row(e[0] + e[1] - 1u) || !X(BE16(e + 2)))
                           : (!Row(b[at + 1] + i) || !X(BE16(e)) || !X(BE16(e + 2))))
              return Fail(error, "run outside the band");
          }
          break;
        }
        case 0xCD:
          // The byte is a width and the position its first column: column 100 with width 10 must
          // have column 109 on the page.
          if (b[at + 1] == 0 || !X(BE16(&b[at + 2])) || !X(BE16(&b[at + 2]) + b[at + 1] - 1u))
            return Fail(error, "band rectangle outside the page");
          break;
        default:
          return Fail(error, "unknown opcode");
      }
      // Waits until after the switch because several commands settle their fixed part only while
      // being parsed.
      if (!fixedInOneCall(at, fixed)) return Fail(error, "a command's fixed part split between two calls");
      at += size;
    }
    if (lastStart >= kSegmentLimit) return Fail(error, "segment longer than its limit");
    return true;
  }

  // Reads four bytes per step without a length test, relying on the reader's multiple-of-four
  // rule. An id listed twice fails the second time, since the first entry has marked it as
  // released.
  bool Releases(const MonoSection& s) {
    for (size_t at = 0; at < s.bytes.size(); at += 4) {
      if (s.bytes[at] != 0xAA || s.bytes[at + 1]) return Fail(error, "bad release entry");
      const uint32_t id = BE16(&s.bytes[at + 2]);
      if (!Image(id)) return false;
      images[id] = true;
    }
    return true;
  }

  // Takes an optional clear-all, the required header and then the band sections; a page with no
  // sections at all is accepted.
  bool Page(const MonoPage& p) {
    patterns.clear();
    releasedThisPage.clear();
    endSeen = false;
    size_t i = 0;
    const auto& ss = p.sections;
    if (ss.empty()) return true;
    if (ss[i].bytes.size() == 4 && ss[i].bytes[0] == 0xAE) {
      if (!Zero(ss[i].bytes, 1, 4)) return false;
      // Forgets the ids altogether, so using an old one now reports it as never defined rather
      // than released.
      images.clear();
      ++i;
    }
    if (i >= ss.size() || ss[i].bytes.size() != 4 || ss[i].bytes[0] != 0xF0 || ss[i].bytes[1])
      return Fail(error, "page without its header");
    if (static_cast<int32_t>(BE16(&ss[i].bytes[2])) != t.lastX) return Fail(error, "page header of another width");
    const uint16_t firstId = ss[i].id;
    if (i > 0 && ss[0].id != firstId) return Fail(error, "clear-all under another id");
    ++i;
    // Ids may repeat, as a band can have several sections, but may not fall, and none may be below
    // the header's.
    int32_t lastBand = firstId;
    for (; i < ss.size(); ++i) {
      const MonoSection& s = ss[i];
      if (s.id < lastBand) return Fail(error, "bands out of order");
      lastBand = s.id;
      if (s.bytes.empty()) continue;  // an empty segment: still summed
      const uint8_t op = s.bytes[0];
      if (endSeen) {
        if (op != 0xAA) return Fail(error, "output after the page's end marks");
        if (!Releases(s)) return false;
        continue;
      }
      // The first byte settles the kind for the whole section, so definitions and list commands
      // cannot share one.
      if (op == 0xAB || op == 0xAC || op == 0xAD) {
        if (!Definitions(s)) return false;
      } else if (IsRaster(op)) {
        continue;  // raster bands: one call, checked by the reader
      } else if (s.bytes.size() == 8 && op == 0xA8 && s.bytes[4] == 0xA9) {
        if (!Zero(s.bytes, 1, 4) || !Zero(s.bytes, 5, 8)) return false;
        endSeen = true;
      } else if (!Segment(s)) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

// Expects the result of a successful ReadMonoTranscript. Band rows are single bytes in the
// commands, which fits the limit of 255 on the band height.
bool CheckMonoTranscript(const MonoTranscript& t, std::string* error) {
  if (t.bandHeight <= 0 || t.bandHeight > 255 || t.lastX <= 0) return Fail(error, "bad geometry note");
  // The initialisers follow the order of Walk's members, so moving or inserting a member there
  // means changing this line too.
  Walk w{t, error, {}, {}, {}, false};
  for (size_t p = 0; p < t.pages.size(); ++p)
    if (!w.Page(t.pages[p])) {
      // Puts the page number, counted from 1, before the message, as in "page 2: tile id never
      // defined".
      if (error) *error = "page " + std::to_string(p + 1) + ": " + *error;
      return false;
    }
  return true;
}

}  // namespace streamdump
