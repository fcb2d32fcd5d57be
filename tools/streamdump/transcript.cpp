/*
 * Turns the recorded bytes of an engine's host calls into pages of sections, then checks the
 * commands in those sections. ReadTranscript deals with framing alone: notes, announcements, block
 * sizes and checksums. CheckTranscript takes its result, looks at the first byte of each section
 * and passes it on as a page header, as resources or as band commands. Patterns and cached images
 * gathered in Resources are what later band commands are checked against, so sections must be
 * visited in the order they were sent. The first problem found ends the work with a message in
 * `error`.
 */
#include "tools/streamdump/transcript.h"

#include <algorithm>

#include "tools/streamdump/call_record.h"
#include "tools/streamdump/fields.h"

namespace streamdump {

// Reads the records one by one as a small state machine. Since `out` is cleared first and filled
// as sections complete, a failed read leaves the pages and sections finished before the error.
bool ReadTranscript(const uint8_t* data, size_t size, Transcript* out, std::string* error) {
  *out = Transcript{};
  if (!IsTranscriptHead(data, size)) return Fail(error, "not a transcript");
  size_t at = 8;
  // `inPage` holds from a successful note 2 to the note 8 that ends the page, `open` while a
  // section is being collected, and `closing` between note 5 or 6 and the next note 8.
  bool inPage = false, open = false, closing = false;
  Section cur;
  CallRecord rec;
  while (at < size) {
    if (!NextCallRecord(data, size, &at, &rec, error)) return false;
    const uint32_t kind = rec.kind, sub = rec.sub, length = rec.length;
    const uint32_t flags = rec.flags;
    const bool hasData = rec.hasData;
    const uint8_t* bytes = rec.bytes;
    if (kind == 0xFFFF) {
      // A note's values are 32-bit words, so its length must divide by 4.
      if (!hasData || length % 4) return Fail(error, "bad note");
      auto value = [&](uint32_t i) { return rec.NoteValue(i); };
      if (sub == 1) {
        out->lastX = value(0);
        out->lastY = value(1);
        out->bandHeight = value(2);
        out->options = static_cast<uint32_t>(value(3));
      } else if (sub == 2 && value(1) == 0) {
        if (inPage) return Fail(error, "a page opened inside a page");
        inPage = true;
        // The top bit of the 16-bit kind is dropped: 0x8009 is stored as 9. The page starts in
        // space 0 and stays there unless a note 3 changes it.
        out->pages.push_back(Page{value(0) & 0x7FFF, 0, {}});
      } else if (sub == 3 && value(1) == 0 && inPage && (value(0) == 0 || value(0) == 1)) {
        if (out->options & 2) out->pages.back().space = value(0);
      } else if (sub == 5 || sub == 6) {
        // Note 8 also follows other calls, such as a band step, so only one that comes after note
        // 5 or 6 may end the page.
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
    // Once a page has ended, a last block (0x102) is the one call still taken, and its section
    // joins the latest page. Before the first page there is nowhere to put a section, so nothing
    // is taken.
    if (out->pages.empty() || (!inPage && kind != 0x102)) return Fail(error, "band code outside a page");
    if (kind == 0x101) {
      if (open) return Fail(error, "announcement inside an open section");
      if (hasData) return Fail(error, "announcement with data");
      // The announced length counts the four checksum bytes, so even an empty section announces 4.
      if (length < 4) return Fail(error, "announced length below 4");
      cur = Section{static_cast<uint16_t>(sub), true, length, {}};
      open = true;
      continue;
    }
    if (!hasData && length) return Fail(error, "block without data");
    if (sub != 0) return Fail(error, "block with a sub-kind");
    // A block with no announcement before it starts a section of its own; the length comparison
    // further down is then skipped.
    if (!open) {
      cur = Section{};
      open = true;
    }
    if (kind == 0x100) {
      // Every block but the last is exactly full. A section of 5,000 bytes plus its checksum comes
      // as two blocks of 2,048 and a last one of 908.
      if (length != 2048) return Fail(error, "full block not of 2,048 bytes");
      cur.bytes.insert(cur.bytes.end(), bytes, bytes + length);
      if (cur.bytes.size() > (64u << 20)) return Fail(error, "section too long");
      continue;
    }
    cur.bytes.insert(cur.bytes.end(), bytes, bytes + length);
    // The checksum is taken from the joined bytes, not from the last block, so its four bytes may
    // straddle two blocks.
    if (cur.bytes.size() < 4) return Fail(error, "last block without a checksum");
    const size_t n = cur.bytes.size() - 4;
    // The checksum is the plain sum of the payload bytes modulo 2^32, stored high byte first:
    // payload 01 02 03 04 ends in 00 00 00 0A.
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += cur.bytes[i];
    if (BE32(&cur.bytes[n]) != sum) return Fail(error, "wrong checksum");
    // An announced length of 4 is accepted whatever the section's size. Any other value must equal
    // payload plus checksum: 20 payload bytes need 24, and 28 is refused.
    if (cur.announced && cur.announcedLength != 4 && cur.announcedLength != n + 4)
      return Fail(error, "announced length " + std::to_string(cur.announcedLength) + " of band " +
                             std::to_string(cur.band) + " does not match its " + std::to_string(n + 4) + " bytes");
    cur.bytes.resize(n);
    if (n % 4) return Fail(error, "section not a multiple of 4 bytes");
    out->pages.back().sections.push_back(std::move(cur));
    // The moved-from section still holds its old band and length fields, so it is reset before the
    // next one.
    cur = Section{};
    open = false;
  }
  if (open) return Fail(error, "section not closed");
  return true;
}

// Returns the first match in the order sent, or null. An id in the 0x8000 range also finds a
// two-byte tile with the same low 14 bits: 0x8003 matches tile 0x4003 if its flag is set. The
// pointer goes into `patterns` and doesn't survive adding another tile.
const PatternTile* Resources::Pattern(uint16_t id) const {
  for (const PatternTile& p : patterns) {
    if (p.id == id) return &p;
    // The two-byte tiles of 8-bit bands, written as 0x4000 | n with flag 1.
    if (p.flag && (p.id & 0xC000) == 0x4000 && (id & 0xC000) == 0x8000 && (p.id & 0x3FFF) == (id & 0x3FFF)) return &p;
  }
  return nullptr;
}

// The top two bits of the id choose the pixel size. One-bit tiles answer 0, since a pixel there is
// less than a byte.
uint32_t PatternTile::PixelBytes(int32_t) const {
  switch (id & 0xC000) {
    case 0x0000: return 0;
    case 0x4000: return flag ? 2 : 1;
    default: return 4;
  }
}

// Returns null if the id is not there. The pointer is good only until `images` changes.
const CachedImage* Resources::Image(uint16_t id) const {
  for (const CachedImage& c : images)
    if (c.id == id) return &c;
  return nullptr;
}

namespace {
// The caller must have checked that the range lies inside `b`; an empty range counts as zero.
bool ZeroBytes(const std::vector<uint8_t>& b, size_t from, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (b[from + i]) return false;
  return true;
}
// Rounds up to a multiple of 4: 5 gives 8 and 8 stays 8. Coded sizes are a 32-bit length less 4,
// so at most 0xFFFFFFFB, which still rounds to 0xFFFFFFFC without wrapping.
uint32_t Pad4(uint32_t n) { return (n + 3) & ~3u; }
}  // namespace

// Appends each record to `r`, which may already hold images from earlier pages. Each branch must
// move `at` past its header and padded data, as the next record starts there. On failure the
// records already read stay in `r`.
bool ReadResourceSection(const Section& s, Resources* r, std::string* error) {
  const std::vector<uint8_t>& b = s.bytes;
  size_t at = 0;
  while (at < b.size()) {
    if (b.size() - at < 4) return Fail(error, "truncated resource");
    const uint8_t op = b[at];
    if (op == 0xA2 || op == 0xB2) {
      if (b.size() - at < 8) return Fail(error, "truncated pattern header");
      uint32_t w, h;
      const uint32_t id = BE16(&b[at + 4]);
      // The short form has one byte for the width and keeps its flag in byte 7. The long form
      // needs 16 bits for the width, so the flag moves to byte 1.
      if (op == 0xA2) {
        w = b[at + 1];
        h = BE16(&b[at + 2]);
        if (b[at + 6] != 0 || b[at + 7] > 1) return Fail(error, "pattern header reserved byte");
      } else {
        if (b[at + 1] > 1) return Fail(error, "pattern flag");
        h = BE16(&b[at + 2]);
        w = BE16(&b[at + 6]);
      }
      const uint32_t flag = op == 0xA2 ? b[at + 7] : b[at + 1];
      // Sizes are worked out in 64 bits because 65,535 x 65,535 pixels of 4 bytes don't fit in 32.
      // A one-bit 8 x 8 tile takes 64 / 8 = 8 bytes.
      uint64_t px = uint64_t{w} * h, bytes;
      switch (id & 0xC000) {
        case 0x0000: bytes = px / 8; break;
        case 0x4000: bytes = flag ? px * 2 : px; break;  // 8-bit bands: grey, or grey and alpha
        default: bytes = px * 4; break;
      }
      const uint64_t padded = (bytes + 3) & ~uint64_t{3};
      if (w == 0 || h == 0) return Fail(error, "empty pattern");
      at += 8;
      if (padded > b.size() - at) return Fail(error, "pattern data past the section");
      if (!ZeroBytes(b, at + bytes, padded - bytes)) return Fail(error, "padding not zero");
      PatternTile tile;
      tile.id = static_cast<uint16_t>(id);
      tile.flag = static_cast<uint8_t>(flag);
      tile.width = w;
      tile.height = h;
      tile.data.assign(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + bytes));
      at += static_cast<size_t>(padded);
      r->patterns.push_back(std::move(tile));
    } else if (op == 0xAA) {
      // The count is stored less one, so 0 means one value and 255 means 256. Tables must arrive
      // numbered 0, 1, 2 and so on, and their values are low byte first, unlike the header fields.
      const uint32_t n = uint32_t{b[at + 1]} + 1;
      if (BE16(&b[at + 2]) != r->tables.size()) return Fail(error, "image table out of order");
      at += 4;
      if (uint64_t{n} * 4 > b.size() - at) return Fail(error, "image table past the section");
      std::vector<uint32_t> values(n);
      for (uint32_t i = 0; i < n; ++i) values[i] = LE32(&b[at + 4 * i]);
      r->tables.push_back(std::move(values));
      at += n * 4;
    } else if (op == 0xC0) {
      if (b.size() - at < 8) return Fail(error, "truncated cached image header");
      const uint32_t w = b[at + 1], h = b[at + 2], method = b[at + 3];
      if (w < 1 || w > 248 || h < 1 || h > 248) return Fail(error, "cached image size");
      if (method != 0 && method != 3) return Fail(error, "cached image method");
      if (b[at + 6] || b[at + 7]) return Fail(error, "reserved byte not zero");
      CachedImage img;
      img.id = static_cast<uint16_t>(BE16(&b[at + 4]));
      img.width = w;
      img.height = h;
      img.method = static_cast<uint8_t>(method);
      at += 8;
      // Each row is rounded up to whole bytes: a 10 x 2 image takes 2 x 2 = 4 bytes.
      uint32_t bytes = (w + 7) / 8 * h;
      // A coded image states its own length, which includes the four length bytes: 5 means one
      // data byte, followed by three of padding.
      if (method == 3) {
        if (b.size() - at < 4) return Fail(error, "truncated cached image");
        const uint32_t length = BE32(&b[at]);
        if (length < 4) return Fail(error, "coded length below 4");
        at += 4;
        bytes = length - 4;
      }
      if (uint64_t{Pad4(bytes)} > b.size() - at || bytes > 0x7FFFFFF0u) return Fail(error, "cached image past the section");
      if (!ZeroBytes(b, at + bytes, Pad4(bytes) - bytes)) return Fail(error, "padding not zero");
      img.data.assign(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + bytes));
      at += Pad4(bytes);
      // Images kept from earlier pages count too. An id can be sent again only after a clear, when
      // CheckTranscript has removed the old image before calling here.
      if (r->Image(img.id)) return Fail(error, "cached image sent twice");
      r->images.push_back(std::move(img));
    } else {
      return Fail(error, "not a resource record");
    }
  }
  return true;
}

// Walks the commands without painting. Each case checks its fields, then advances `at` by the
// whole command, padding included; a wrong step would make data be read as commands. `space` sets
// the raw pixel size of scaled images. `cleared` may be null, and then dropped ids are not
// tracked.
bool CheckBandSection(const Transcript& t, const Section& s, const Resources& res, std::string* error,
                      int32_t space, std::vector<uint16_t>* cleared) {
  const std::vector<uint8_t>& b = s.bytes;
  int32_t phase = -1;  // the bit phase, once a Mask1 in this section set it
  // Held to 1 to 255, as a band row is given in one byte.
  const uint32_t rows = static_cast<uint32_t>(std::max(1, std::min(t.bandHeight, 255)));
  // `lastX` is the last column, so 199 means a page 200 wide.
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
    // `p` stays at the start of the command even after `at` has moved on to its data.
    const uint8_t* p = &b[at];
    switch (p[0]) {
      case 0xA0: case 0xA1: case 0xBC:
        // 0xA0 and 0xA1 carry their value in byte 1, 0xBC in byte 3; the other two bytes must be
        // zero.
        if (p[0] != 0xBC ? (p[2] || p[3]) : (p[1] || p[2])) return Fail(error, "reserved byte not zero");
        if (p[0] == 0xA1) {
          if (p[1] > 7) return Fail(error, "bit phase past a byte");
          phase = p[1];
        }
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
        const PatternTile* tile = id ? res.Pattern(id) : nullptr;
        if (id != 0 && !tile) return Fail(error, "PutPattern of a pattern not sent");
        // The phase is the tile row of the band's first row.
        const uint32_t tilePhase = p[0] == 0xB3 ? (need(8) ? BE16(p + 6) : 0) : p[1];
        // An 8-row tile allows phases 0 to 7. Id 0 names no tile and needs phase 0. A long form
        // cut short was given phase 0 above, so that the length test below refuses it.
        if (tile ? tilePhase >= tile->height : tilePhase != 0) return Fail(error, "PutPattern phase past its tile");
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
        // Row plus height may reach the band height but not pass it: with 64 rows, row 60 and
        // height 5 make 65 and are refused.
        if (p[1] + uint32_t{p[6]} > rows || p[6] == 0) return Fail(error, "rectangle row past its band");
        if (BE16(p + 2) + BE16(p + 4) > width) return Fail(error, "rectangle past the page");
        at += 8;
        break;
      case 0x8D: case 0x84: case 0x8B: case 0x94: case 0x9D: case 0x8E: {
        const uint32_t n = BE16(p + 2);
        // Bytes per entry. 0x94 and 0x9D hold one entry for each row, counted from the start row
        // in byte 1, while the others name the row in each entry.
        const uint32_t entry = p[0] == 0x8D || p[0] == 0x8B || p[0] == 0x94 ? 4 : (p[0] == 0x9D ? 3 : 6);
        if ((p[0] != 0x94 && p[0] != 0x9D) && p[1]) return Fail(error, "reserved byte not zero");
        // The entries are padded as a whole, not one by one: three entries of 3 bytes take 9,
        // padded to 12.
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
          // The ends are inclusive and unsigned. A column of height 0 at row 5 gives r1 = 4, below
          // r0, and at row 0 it wraps to a huge value; both are refused.
          if (r1 >= rows || r0 > r1) return Fail(error, "row past its band");
          if (x1 >= width || x0 > x1 + 1) return Fail(error, "x past the page");
        }
        if (!zero(at + size_t{n} * entry, body - size_t{n} * entry)) return Fail(error, "padding not zero");
        at += body;
        break;
      }
      case 0x82: case 0x92: case 0x83: {
        // Image, ScaledImage, Bitmap: a header, then raw or coded data.
        const size_t head = p[0] == 0x92 ? 16 : 8;
        if (!need(head)) return Fail(error, "truncated command");
        uint32_t row = p[1], x = BE16(p + 2), w, n, raw;
        uint8_t fm;
        bool coded, exactLength = false;
        if (p[0] == 0x92) {
          w = BE16(p + 4);
          fm = p[6];
          n = p[7];
          if (p[12]) return Fail(error, "reserved byte not zero");
          const uint32_t srcRows = p[13], srcWidth = BE16(p + 14);
          if (srcRows == 0 || srcWidth == 0) return Fail(error, "empty source image");
          // The data covers the source image, not the size it is scaled to: 2 x 1 pixels take 8
          // bytes in space 0 and 2 in space 1.
          raw = srcRows * srcWidth * (space == 1 ? 1 : 4);
          coded = (fm & 0x0F) != 0;
        } else {
          fm = p[4];
          n = p[5];
          w = BE16(p + 6);
          if (p[0] == 0x83) {
            if (fm != 0 && fm != 0x0F) return Fail(error, "bad bitmap flag");
            coded = fm == 0x0F;
            // Coded rows start at bit 0: the printer would shift them.
            if (coded && phase > 0) return Fail(error, "coded bitmap under a bit phase");
            exactLength = true;
            // The bitmap flag has served its purpose; zero makes the switch below count one bit a
            // pixel.
            fm = 0;
          } else {
            coded = (fm & 0x0F) != 0;
          }
          uint32_t rowBytes;
          // The high half of `fm` gives the pixel size, the low half says whether the data is
          // coded. A one-bit row 13 wide takes 2 bytes, so two rows take 4.
          switch (fm & 0xF0) {
            case 0x00: rowBytes = (w + 7) / 8; break;
            case 0x20: case 0x30: case 0x60: case 0x80: case 0x90: case 0xC0: rowBytes = w; break;
            case 0xD0: rowBytes = w * 2; break;
            case 0x40: case 0x50: case 0xA0: case 0xB0: rowBytes = w * 4; break;
            default: return Fail(error, "unknown image format");
          }
          raw = rowBytes * n;
        }
        if (n == 0 || w == 0) return Fail(error, "empty image");
        if (row + n > rows) return Fail(error, "image row past its band");
        if (x + w > width) return Fail(error, "image past the page");
        at += head;
        uint32_t bytes = raw;
        if (coded) {
          if (!need(4)) return Fail(error, "truncated image");
          const uint32_t length = BE32(&b[at]);
          // The length includes its own four bytes. Image and ScaledImage need a multiple of 4,
          // while a Bitmap gives the exact length and pads after it: 5 is one byte and three
          // zeros. The coded data itself is not decoded here.
          if (length < 4 || (!exactLength && length % 4)) return Fail(error, "bad coded length");
          at += 4;
          bytes = length - 4;
        }
        const uint32_t padded = Pad4(bytes);
        if (bytes > 0x7FFFFFF0u || !need(padded)) return Fail(error, "image data past the section");
        if (!zero(at + bytes, padded - bytes)) return Fail(error, "padding not zero");
        at += padded;
        break;
      }
      case 0xC1: {
        if (!need(12) || p[7]) return Fail(error, "bad PutImage");
        const uint16_t id = static_cast<uint16_t>(BE16(p + 10));
        const CachedImage* img = res.Image(id);
        if (!img) return Fail(error, "PutImage of an image not sent");
        // A cleared image stays in `res` until the next resource section or the page end, so the
        // list has to be asked as well.
        if (cleared && std::find(cleared->begin(), cleared->end(), id) != cleared->end())
          return Fail(error, "PutImage of a cleared image");
        if (p[4] == 0 || p[5] == 0) return Fail(error, "empty PutImage");
        if (uint32_t{p[1]} + p[5] > rows) return Fail(error, "image row past its band");
        if (BE16(p + 2) + uint32_t{p[4]} > width) return Fail(error, "image past the page");
        // The part taken must lie inside the cached image: in one 10 wide, source column 6 with
        // width 4 just fits and width 5 does not.
        if (uint32_t{p[6]} + p[5] > img->height || BE16(p + 8) + uint32_t{p[4]} > img->width)
          return Fail(error, "PutImage outside its cached image");
        at += 12;
        break;
      }
      case 0xC2:
        if (p[3]) return Fail(error, "reserved byte not zero");
        // The id sits in bytes 1 and 2 here, not on an even offset. Clearing an id that was never
        // sent is accepted.
        if (cleared) cleared->push_back(static_cast<uint16_t>(BE16(p + 1)));
        at += 4;
        break;
      default:
        return Fail(error, "unknown or unread command");
    }
  }
  return true;
}

// Patterns and tables start afresh on each page, while cached images are copied in from the page
// before and handed on at the end. A page may thus place an image whose record went out earlier.
bool CheckTranscript(const Transcript& t, std::string* error) {
  Resources job;  // cached images outlive their page
  for (const Page& page : t.pages) {
    Resources res;
    res.images = job.images;
    std::vector<uint16_t> cleared;  // ids the printer was told to drop
    for (const Section& s : page.sections) {
      // An empty section has no first byte to tell its type by.
      if (s.bytes.empty()) continue;
      const uint8_t op = s.bytes[0];
      if (op == 0x8C) {
        if (s.bytes.size() != 4 || s.bytes[1] != 0 || BE16(&s.bytes[2]) != static_cast<uint32_t>(t.lastX))
          return Fail(error, "bad page header");
      } else if (op == 0xA2 || op == 0xB2 || op == 0xAA || op == 0xC0) {
        // A dropped id may be defined again.
        for (uint16_t id : cleared)
          res.images.erase(std::remove_if(res.images.begin(), res.images.end(),
                                          [&](const CachedImage& c) { return c.id == id; }),
                           res.images.end());
        // The list is emptied once the old images are gone; otherwise an id defined again by this
        // section would still be refused as cleared.
        cleared.clear();
        if (!ReadResourceSection(s, &res, error)) return false;
      } else if (!CheckBandSection(t, s, res, error, page.space, &cleared)) {
        return false;
      }
    }
    // Dropped ids are gone for the pages that follow.
    for (uint16_t id : cleared)
      res.images.erase(std::remove_if(res.images.begin(), res.images.end(), [&](const CachedImage& c) { return c.id == id; }),
                       res.images.end());
    job.images = res.images;
  }
  return true;
}

}  // namespace streamdump
