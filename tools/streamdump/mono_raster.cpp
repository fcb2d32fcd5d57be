/*
 * Paints monochrome band code into pages that hold one byte (0 or 1, 1 being ink) per pixel and
 * plane, and turns such a page into greys or Netpbm bytes. PaintMonoPages checks the geometry,
 * settles one plane count for the transcript and runs a fresh Painter over each page. Page sends a
 * section by its first byte to Definitions, Raster or Segment, and the drawing commands in Segment
 * end in FillPixel or Source, where tiles and raster operation apply. Tiles last for a page,
 * cached images outlive it, and drawing state holds for a run of sections of one band.
 */
#include "tools/streamdump/mono_raster.h"

#include <map>

#include "engine/coders/band_raster.h"
#include "engine/coders/bit_run_decode.h"
#include "engine/coders/plane_code.h"
#include "tools/streamdump/fields.h"

namespace streamdump {

namespace {

// The wire carries raster operations in the caller's numbering; painting
// is in ink polarity: bit i of one is NOT bit 7 - i of the other.
uint8_t InkCode(uint8_t wire) {
  // For example wire 0x88 has bits 7 and 3 set, which clear bits 0 and 4 here and give 0xEE, the
  // 238 a band starts with.
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (!((wire >> (7 - i)) & 1)) r = static_cast<uint8_t>(r | (1 << i));
  return r;
}

// The code is a truth table indexed by p, s and d, which must each be 0 or 1. With 238 (binary
// 11101110) the result is s OR d whatever p is: p 0, s 0, d 1 reads bit 1, which is set.
int Rop(uint8_t code, int s, int p, int d) { return (code >> ((p << 2) | (s << 1) | d)) & 1; }

// A repeating tile with the leftmost pixel in the high bit of each byte. Definitions makes the
// width a multiple of 32, so its rows need no padding.
struct Pattern {
  int32_t widthBits = 0, rows = 0;
  std::vector<uint8_t> bits[2];
};

struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rows;  // rows of (width + 7) / 8 bytes
};

// A tile as selected for one plane.
struct Sel {
  // Points into a tile map of the Painter. Nodes of a std::map do not move, so the pointer
  // survives later definitions, and redefining the same id changes what an existing selection
  // paints.
  const Pattern* p = nullptr;
  int plane = 0;
  uint32_t phase = 0;
  // Tiles repeat from the page's left edge and, shifted by the phase, from the band's top. With 32
  // bits by 8 rows, phase 3, band row 6 and x 37, the row is (6 + 3) % 8 = 1, the byte 1 * 4 + 4 %
  // 4 = 4 and the shift 7 - 5 = 2.
  int Bit(int32_t x, int32_t bandRow) const {
    // Without a selected tile the bit reads 0; the test also keeps the modulo operations below
    // from dividing by zero.
    if (!p || p->rows <= 0 || p->widthBits < 8) return 0;
    const int32_t rowBytes = p->widthBits / 8;
    const size_t at = static_cast<size_t>((static_cast<uint32_t>(bandRow) + phase) % static_cast<uint32_t>(p->rows)) *
                          rowBytes +
                      static_cast<size_t>((x >> 3) % rowBytes);
    return (p->bits[plane][at] >> (7 - (x & 7))) & 1;
  }
};

// What the commands of a band set and its shapes read. Page replaces it with these defaults when
// the band changes.
struct BandState {
  uint8_t rop = 238;
  Sel fill[2], background[2], image[2];
  int fillOpaque = 1, sourceOpaque = 1;
};

// Paints one page. PaintMonoPages fills the members by position, so their order here must match
// its initializer.
struct Painter {
  const MonoTranscript& t;
  std::string* error;
  MonoPageImage& page;
  // Shared by the pages of a transcript, so an image defined on one page can be placed on a later
  // one; the tile maps below belong to this page.
  std::map<uint32_t, Image>& images;
  std::map<uint32_t, Pattern> patterns, patterns2;
  BandState st;
  int32_t band = -1;
  int32_t top = 0;

  int Planes() const { return page.planes; }
  // Planes lie one after the other, each height * width bytes. There is no bounds check, so
  // callers must have ruled out columns and rows beyond the page.
  uint8_t& Px(int plane, int32_t x, int32_t y) {
    return page.levels[(static_cast<size_t>(plane) * page.height + static_cast<size_t>(y)) * page.width +
                       static_cast<size_t>(x)];
  }
  bool InBand(int32_t row) const { return row >= 0 && row < t.bandHeight; }
  bool InPage(int32_t x) const { return x >= 0 && x <= t.lastX; }

  // A shape's rows and columns must lie in the band and the page.
  bool Check(int32_t x0, int32_t x1, int32_t r0, int32_t r1) {
    // Both ends are inclusive. Rows are tested against the band, not the page, because the last
    // band may reach below the page; the painting loops skip those rows.
    if (x0 > x1 || r0 > r1 || !InPage(x0) || !InPage(x1) || !InBand(r0) || !InBand(r1))
      return Fail(error, "shape outside its band");
    return true;
  }

  void FillPixel(int32_t x, int32_t r) {
    const int32_t y = top + r;
    if (y >= page.height) return;
    for (int p = 0; p < Planes(); ++p) {
      // When fills are not opaque the background tile is a stencil: pixels where its bit is 0 stay
      // as they are, and with no background selected nothing is painted.
      if (!st.fillOpaque && !st.background[p].Bit(x, r)) continue;
      uint8_t& d = Px(p, x, y);
      // A fill has no source bitmap, so the source operand is fixed at 1 and the fill tile is the
      // pattern operand.
      d = static_cast<uint8_t>(Rop(st.rop, 1, st.fill[p].Bit(x, r), d));
    }
  }

  bool Fill(int32_t x0, int32_t x1, int32_t r0, int32_t r1) {
    if (!Check(x0, x1, r0, r1)) return false;
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t x = x0; x <= x1; ++x) FillPixel(x, r);
    return true;
  }

  // Source rows: bit (bitOrigin + x - x0) of row (r - r0); mask: the source
  // is always a mask painted with the image tile.
  bool Source(const uint8_t* rows, size_t rowBytes, size_t available, int32_t x0, int32_t x1, int32_t r0,
              int32_t r1, uint32_t bitOrigin, bool mask, int plane = -1) {
    // This must come first: the width and row count computed below rely on ordered ends.
    if (!Check(x0, x1, r0, r1)) return false;
    // The last source bit a row needs, in 64 bits so that the sum cannot wrap. With 2-byte rows
    // and origin 5, a shape 11 pixels wide ends at bit 15 and fits; 12 pixels would need bit 16
    // and fail.
    const uint64_t lastBit = bitOrigin + static_cast<uint64_t>(x1 - x0);
    if (lastBit >= rowBytes * 8 || static_cast<uint64_t>(r1 - r0 + 1) * rowBytes > available)
      return Fail(error, "source rows shorter than the placement");
    for (int32_t r = r0; r <= r1; ++r) {
      const int32_t y = top + r;
      if (y >= page.height) continue;
      const uint8_t* row = rows + static_cast<size_t>(r - r0) * rowBytes;
      for (int32_t x = x0; x <= x1; ++x) {
        const uint64_t b = bitOrigin + static_cast<uint64_t>(x - x0);
        const int s = (row[b >> 3] >> (7 - (b & 7))) & 1;
        for (int p = 0; p < Planes(); ++p) {
          if (plane >= 0 && p != plane) continue;
          uint8_t& d = Px(p, x, y);
          const int P = st.fill[p].Bit(x, r);
          int v;
          // As a mask, source 0 leaves the pixel alone and source 1 takes the image tile's bit as
          // the source operand. Otherwise the source bit itself enters the operation, so zeros
          // paint too.
          if (mask || !st.sourceOpaque) {
            if (!s) continue;
            v = Rop(st.rop, st.image[p].Bit(x, r), P, d);
          } else {
            v = Rop(st.rop, s, P, d);
          }
          if (!st.fillOpaque && !st.background[p].Bit(x, r)) continue;
          d = static_cast<uint8_t>(v);
        }
      }
    }
    return true;
  }

  // Reads entries with an 8-byte head, one after another, until fewer than 8 bytes are left. An id
  // that is already defined is replaced.
  bool Definitions(const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at + 8 <= b.size()) {
      const uint8_t op = b[at];
      if (op == 0xAB) {
        Image img;
        img.width = b[at + 1];
        img.height = b[at + 2];
        const uint32_t id = BE16(&b[at + 4]);
        const size_t rowLen = static_cast<size_t>((img.width + 7) / 8);
        img.rows.assign(rowLen * static_cast<size_t>(img.height), 0);
        if (b[at + 3] == 0x0F) {
          const uint32_t len = BE32(&b[at + 8]);
          // The length counts its own four bytes, and the entry is padded to a multiple of 4: a
          // length of 10 means 6 coded bytes and a step of 8 + 12 = 20.
          if (len < 4 || at + 8 + (len + 3) / 4 * 4 > b.size()) return Fail(error, "bad image definition");
          if (zvstream::decodeBitRunImage(img.width, img.height, &b[at + 12], len - 4, img.rows.data()) !=
              zvstream::DecodeResult::ok)
            return Fail(error, "image definition does not decode");
          at += 8 + (len + 3) / 4 * 4;
        } else {
          const size_t len = rowLen * static_cast<size_t>(img.height);
          if (at + 8 + len > b.size()) return Fail(error, "bad image definition");
          std::copy(b.begin() + static_cast<long>(at + 8), b.begin() + static_cast<long>(at + 8 + len), img.rows.begin());
          at += 8 + (len + 3) / 4 * 4;
        }
        images[id] = std::move(img);
      } else if (op == 0xAC || op == 0xAD) {
        Pattern p;
        p.widthBits = b[at + 1] * 32;
        p.rows = static_cast<int32_t>(BE16(&b[at + 2]));
        const uint32_t id = BE16(&b[at + 4]);
        // Bytes of one plane. A width byte of 2 means 64 bits, so 16 rows take 8 * 16 = 128 bytes,
        // and a two-plane tile (0xAD) carries 256, plane 0 first.
        const size_t len = static_cast<size_t>(p.widthBits) / 8 * static_cast<size_t>(p.rows);
        const int n = op == 0xAD ? 2 : 1;
        at += 8;
        if (at + len * n > b.size()) return Fail(error, "bad pattern definition");
        for (int k = 0; k < n; ++k) {
          p.bits[k].assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + len));
          at += len;
        }
        if (n == 1) p.bits[1] = p.bits[0];
        (op == 0xAD ? patterns2 : patterns)[id] = std::move(p);
      } else {
        return Fail(error, "unknown definition");
      }
    }
    return true;
  }

  // 0xA6 and 0xA7 look in the two-plane registry, the others in the one-plane registry, so the
  // same id can name a different tile in each. The tile must have been defined earlier on this
  // page.
  bool Select(uint8_t op, uint32_t id, uint32_t phase) {
    const bool two = op == 0xA6 || op == 0xA7;
    auto& reg = two ? patterns2 : patterns;
    auto it = reg.find(id);
    if (it == reg.end()) return Fail(error, "tile id never defined");
    Sel* slot = op == 0xA2 ? st.background : (op == 0xA5 || op == 0xA7) ? st.image : st.fill;
    // A one-plane tile serves both planes from its plane 0; a two-plane tile gives each plane its
    // own bits.
    for (int p = 0; p < 2; ++p) slot[p] = Sel{&it->second, two ? p : 0, phase};
    return true;
  }

  // Runs the drawing commands in order. Each branch must advance by exactly its command's size,
  // since the next opcode is read from there.
  bool Segment(const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at + 4 <= b.size()) {
      const uint8_t op = b[at];
      const size_t left = b.size() - at;
      // The loop guarantees only 4 bytes, so longer commands ask for their full size before
      // reading further.
      auto need = [&](size_t n) { return left >= n ? true : Fail(error, "truncated command"); };
      switch (op) {
        case 0xA0: st.rop = InkCode(b[at + 1]); at += 4; break;
        case 0xA2: case 0xA4: case 0xA5: case 0xA6: case 0xA7:
          if (!Select(op, BE16(&b[at + 2]), b[at + 1])) return false;
          at += 4;
          break;
        // Long forms of the selections above: subtracting 0x10 gives the short opcode (0xB4
        // becomes 0xA4), and the phase has 16 or 32 bits instead of 8.
        case 0xB2: case 0xB4: case 0xB5: case 0xB6: case 0xB7: {
          if (!need(8)) return false;
          const uint32_t phase = op == 0xB2 ? BE16(&b[at + 6]) : BE32(&b[at + 4]);
          if (!Select(static_cast<uint8_t>(op - 0x10), BE16(&b[at + 2]), phase)) return false;
          at += 8;
          break;
        }
        case 0xA3:
          if (b[at + 1] == 1) st.fillOpaque = BE16(&b[at + 2]) ? 1 : 0;
          else st.sourceOpaque = BE16(&b[at + 2]) ? 1 : 0;
          at += 4;
          break;
        case 0xA8: case 0xA9: at += 4; break;
        case 0xAA: images.erase(BE16(&b[at + 2])); at += 4; break;
        case 0xC5: case 0xCC: {
          const uint32_t n = BE16(&b[at + 2]);
          // Entries take 6 bytes and the command is padded to a multiple of 4: 3 entries make 4 +
          // 18 = 22, rounded to 24.
          const size_t size = (4 + 6 * n + 3) / 4 * 4;
          if (!need(size)) return false;
          for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = &b[at + 4 + 6 * i];
            // A 0xC5 entry is a span on a single row (left, row, right); a 0xCC entry is a
            // rectangle (left, right, top row, bottom row).
            const bool ok = op == 0xC5 ? Fill(static_cast<int32_t>(BE16(e)), static_cast<int32_t>(BE16(e + 4)), e[2], e[2])
                                       : Fill(static_cast<int32_t>(BE16(e)), static_cast<int32_t>(BE16(e + 2)), e[4], e[5]);
            if (!ok) return false;
          }
          at += size;
          break;
        }
        case 0xC6:
          if (!need(8) || !Fill(static_cast<int32_t>(BE16(&b[at + 2])), static_cast<int32_t>(BE16(&b[at + 4])), b[at + 1], b[at + 6]))
            return false;
          at += 8;
          break;
        case 0xCD: {
          const int32_t x0 = static_cast<int32_t>(BE16(&b[at + 2]));
          // A column block over the full band height, given by left edge and width: left 100 and
          // width 20 fill columns 100 to 119. Width 0 is an error.
          if (b[at + 1] == 0 || !Fill(x0, x0 + b[at + 1] - 1, 0, t.bandHeight - 1)) return Fail(error, "bad band rectangle");
          at += 4;
          break;
        }
        case 0xC8: case 0xC9: {
          const uint32_t n = BE16(&b[at + 2]);
          if (!need(4 + 4ull * n)) return false;
          for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = &b[at + 4 + 4 * i];
            // 0xC8 entries are vertical runs (first row, row count, column). 0xC9 entries are
            // spans on successive rows, so with a first row of 10 the third entry lands on row 12.
            const bool ok = op == 0xC8
                                ? (e[1] > 0 && Fill(static_cast<int32_t>(BE16(e + 2)), static_cast<int32_t>(BE16(e + 2)), e[0], e[0] + e[1] - 1))
                                : Fill(static_cast<int32_t>(BE16(e)), static_cast<int32_t>(BE16(e + 2)), b[at + 1] + static_cast<int32_t>(i),
                                       b[at + 1] + static_cast<int32_t>(i));
            if (!ok) return Fail(error, "run outside the band");
          }
          at += 4 + 4 * n;
          break;
        }
        case 0xC0: {
          if (!need(12)) return false;
          const int32_t f = b[at + 1], l = b[at + 5];
          const int32_t x0 = static_cast<int32_t>(BE16(&b[at + 2])), x1 = static_cast<int32_t>(BE16(&b[at + 6]));
          const size_t rowBytes = BE16(&b[at + 8]);
          const uint32_t sourceX = BE16(&b[at + 10]);
          // Checked before the row count is formed, because a last row above the first would make
          // the size of the buffer below meaningless.
          if (!Check(x0, x1, f, l) || rowBytes == 0) return Fail(error, "placement outside the band");
          const size_t rows = static_cast<size_t>(l - f + 1);
          std::vector<uint8_t> data(rows * rowBytes);
          size_t size;
          if (b[at + 4] == 3) {
            if (!need(16)) return false;
            const uint32_t len = BE32(&b[at + 12]);
            // The coded length counts its own four bytes, hence the lower limit of 4 and the len -
            // 4 passed to the decoder; the padding is only in the step.
            size = 12 + (static_cast<size_t>(len) + 3) / 4 * 4;
            if (len < 4 || !need(size)) return false;
            if (zvstream::decodeBitRunRows(x1 - x0 + 1, static_cast<int32_t>(rows), static_cast<int32_t>(rowBytes), &b[at + 16],
                                           len - 4, data.data()) != zvstream::DecodeResult::ok)
              return Fail(error, "bitmap does not decode");
          } else if (b[at + 4] == 0) {
            size = 12 + (data.size() + 3) / 4 * 4;
            if (!need(size)) return false;
            std::copy(b.begin() + static_cast<long>(at + 12), b.begin() + static_cast<long>(at + 12 + data.size()), data.begin());
          } else {
            return Fail(error, "unknown bitmap coding");
          }
          // Painted as a mask: ones take the image tile, zeros leave the page as it is.
          if (!Source(data.data(), rowBytes, data.size(), x0, x1, f, l, sourceX, true)) return false;
          at += size;
          break;
        }
        case 0xC7: {
          if (!need(12)) return false;
          const int32_t f = b[at + 1], l = b[at + 6];
          const int32_t x0 = static_cast<int32_t>(BE16(&b[at + 2])), x1 = static_cast<int32_t>(BE16(&b[at + 4]));
          const uint32_t sourceRow = b[at + 7], sourceX = BE16(&b[at + 8]), id = BE16(&b[at + 10]);
          auto it = images.find(id);
          if (it == images.end()) return Fail(error, "image id never defined");
          const Image& img = it->second;
          const size_t rowLen = static_cast<size_t>((img.width + 7) / 8);
          // Keeps the subtraction below from wrapping. A start row just past the last one passes
          // here with 0 bytes available and is refused by Source.
          if (sourceRow * rowLen > img.rows.size()) return Fail(error, "cached image placed past its rows");
          if (!Source(img.rows.data() + sourceRow * rowLen, rowLen, img.rows.size() - sourceRow * rowLen, x0, x1, f, l,
                      sourceX, true))
            return false;
          at += 12;
          break;
        }
        case 0xC1: case 0xC3: {
          if (!need(8)) return false;
          const int32_t f = b[at + 1], l = b[at + 5];
          const int32_t x0 = static_cast<int32_t>(BE16(&b[at + 2])), x1 = static_cast<int32_t>(BE16(&b[at + 6]));
          if (!Check(x0, x1, f, l)) return Fail(error, "placement outside the band");
          // The row length is not in the command but follows from the columns, so encoder and
          // reader must derive it alike.
          const size_t rowBytes = static_cast<size_t>(PlaneRowBytes(static_cast<uint32_t>(x0), static_cast<uint32_t>(x1)));
          const size_t rows = static_cast<size_t>(l - f + 1);
          const int planes = op == 0xC3 ? 2 : 1;
          if (planes == 2 && Planes() != 2) return Fail(error, "two image planes on a one-plane page");
          size_t p = at + 8;
          std::vector<uint8_t> data[2];
          for (int k = 0; k < planes; ++k) {
            // 0xC1 marks a coded plane with the value 8; 0xC3 has one flag per plane, 0x80 for the
            // first and 0x08 for the second, so one can be coded and the other raw.
            const bool coded = op == 0xC1 ? b[at + 4] == 8 : (b[at + 4] & (k == 0 ? 0x80 : 0x08)) != 0;
            data[k].assign(rows * rowBytes, 0);
            if (coded) {
              if (b.size() < p + 4) return Fail(error, "truncated command");
              const uint32_t len = BE32(&b[p]);
              if (len < 4 || len > b.size() - p) return Fail(error, "placement past the section");
              if (zvstream::decodePlane(&b[p + 4], len - 4, static_cast<int32_t>(rowBytes * 8), static_cast<int32_t>(rows),
                                        data[k].data()) != zvstream::DecodeResult::ok)
                return Fail(error, "image plane does not decode");
              // A coded plane advances by its length as given, which includes the length field,
              // while a raw plane is rounded up to 4 bytes.
              p += len;
            } else {
              const size_t len = (rows * rowBytes + 3) / 4 * 4;
              if (len > b.size() - p) return Fail(error, "placement past the section");
              std::copy(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + rows * rowBytes), data[k].begin());
              p += len;
            }
          }
          // Painting starts once all planes are decoded. The single plane of 0xC1 goes to every
          // plane of the page (-1); those of 0xC3 go to one each.
          for (int k = 0; k < planes; ++k)
            if (!Source(data[k].data(), rowBytes, data[k].size(), x0, x1, f, l, 0, false, planes == 2 ? k : -1))
              return false;
          at = p;
          break;
        }
        default:
          return Fail(error, "unknown opcode");
      }
    }
    return true;
  }

  // A raster section into the band's rows of the page.
  bool Raster(const std::vector<uint8_t>& b, int32_t id) {
    if (b.size() < 4) return Fail(error, "truncated raster section");
    const int32_t rows = b[1];
    // The head gives the row length in 32-bit words: 75 words are 300 bytes, enough for a page up
    // to 2400 pixels wide.
    const size_t rowBytes = static_cast<size_t>(BE16(&b[2])) * 4;
    if (rows != t.bandHeight || rowBytes * 8 < static_cast<size_t>(page.width))
      return Fail(error, "raster section of another band size");
    const size_t bandBytes = rowBytes * static_cast<size_t>(rows);
    // Stores the value directly, without raster operation or tiles, and drops rows below the
    // page's end.
    auto put = [&](int plane, int32_t r, int32_t x, int v) {
      if (top + r < page.height && x < page.width) Px(plane, x, top + r) = static_cast<uint8_t>(v);
    };
    (void)id;
    if (b[0] == 0xD0 || b[0] == 0xD1) {
      std::vector<uint8_t> bits(bandBytes);
      if (b[0] == 0xD0) {
        if (b.size() != 4 + bandBytes) return Fail(error, "raw raster section of another length");
        std::copy(b.begin() + 4, b.end(), bits.begin());
      } else {
        if (b.size() < 24) return Fail(error, "truncated raster section");
        const uint32_t P = BE32(&b[4]);
        // The head repeats the data length and states the width in bits and the row count; each
        // must agree with the section, so the decoder's output fits the band buffer.
        if (P % 4 || b.size() != 24 + static_cast<size_t>(P) || BE32(&b[20]) != P || BE32(&b[8]) != 0 ||
            BE32(&b[12]) != rowBytes / 4 * 32 || BE32(&b[16]) != static_cast<uint32_t>(rows))
          return Fail(error, "bad coded raster head");
        if (zvstream::decodeBandRaster(b.data() + 24, P, static_cast<int32_t>(rowBytes), rows, bits.data()) !=
            zvstream::DecodeResult::ok)
          return Fail(error, "raster section does not decode");
      }
      // One raster for both planes.
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < page.width; ++x)
          for (int p = 0; p < Planes(); ++p) put(p, r, x, (bits[r * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1);
      return true;
    }
    if (b[0] != 0xE0 || Planes() != 2) return Fail(error, "two-plane raster in a one-plane page");
    if (rows % 2) return Fail(error, "two-plane raster of an odd band");
    size_t at = 4;
    // Each half holds half of the band's rows at two bits per pixel, so a row is 2 * rowBytes long
    // and a half again fills bandBytes.
    for (int h = 0; h < 2; ++h) {
      std::vector<uint8_t> packed(bandBytes);
      if (b.size() < at + 4) return Fail(error, "truncated raster half");
      // This marks a raw half. It cannot be mistaken for a coded length, which must be a multiple
      // of 4.
      if (BE32(&b[at]) == 0xFFFFFFFFu) {
        if (b.size() < at + 4 + bandBytes) return Fail(error, "truncated raster half");
        std::copy(b.begin() + static_cast<long>(at + 4), b.begin() + static_cast<long>(at + 4 + bandBytes), packed.begin());
        at += 4 + bandBytes;
      } else {
        if (b.size() < at + 20) return Fail(error, "truncated raster half");
        const uint32_t P = BE32(&b[at]);
        if (P % 4 || BE32(&b[at + 16]) != P || BE32(&b[at + 4]) != 0 || BE32(&b[at + 8]) != rowBytes / 4 * 64 ||
            BE32(&b[at + 12]) != static_cast<uint32_t>(rows / 2) || b.size() < at + 20 + P)
          return Fail(error, "bad coded raster half");
        if (zvstream::decodeBandRaster(&b[at + 20], P, static_cast<int32_t>(2 * rowBytes), rows / 2, packed.data()) !=
            zvstream::DecodeResult::ok)
          return Fail(error, "raster half does not decode");
        at += 20 + P;
      }
      for (int32_t r = 0; r < rows / 2; ++r)
        for (int32_t x = 0; x < page.width; ++x) {
          // Pixel x sits in bits 2x and 2x + 1 counted from the left: x 5 gives bit index 10, byte
          // 1, shift 6 - 2 = 4. The pair's high bit goes to plane 0, the low one to plane 1.
          const size_t bitIndex = static_cast<size_t>(x) * 2;
          const uint8_t byte = packed[static_cast<size_t>(r) * 2 * rowBytes + bitIndex / 8];
          const int pair = (byte >> (6 - (bitIndex & 7))) & 3;
          put(0, h * rows / 2 + r, x, pair >> 1);
          put(1, h * rows / 2 + r, x, pair & 1);
        }
    }
    if (at != b.size()) return Fail(error, "raster section longer than its halves");
    return true;
  }

  // The first byte decides how a whole section is read. Definitions and cache clearing come before
  // the band test, so they leave the current band's state untouched.
  bool Page(const MonoPage& p) {
    for (const MonoSection& s : p.sections) {
      if (s.bytes.empty()) continue;
      const uint8_t op = s.bytes[0];
      const bool definitions = op == 0xAB || op == 0xAC || op == 0xAD;
      if (op == 0xAE) {
        images.clear();
        continue;
      }
      if (op == 0xF0) continue;
      if (definitions) {
        if (!Definitions(s.bytes)) return false;
        continue;
      }
      // Sections that follow each other in the same band share the state; any change of band
      // starts from the defaults, even on returning to an earlier band.
      if (s.id != band) {
        band = s.id;
        top = band * t.bandHeight;
        st = BandState{};
      }
      if (op == 0xD0 || op == 0xD1 || op == 0xE0) {
        if (!Raster(s.bytes, band)) return false;
        continue;
      }
      if (!Segment(s.bytes)) return false;
    }
    return true;
  }
};

// Looks at the whole transcript in advance, so that all pages get the same number of planes.
bool UsesTwoPlanes(const MonoTranscript& t) {
  if (t.planeMode == 1) return true;
  for (const MonoPage& p : t.pages)
    for (const MonoSection& s : p.sections)
      if (!s.bytes.empty() && (s.bytes[0] == 0xE0 || s.bytes[0] == 0xAD)) return true;
  return false;
}

}  // namespace

std::vector<uint8_t> MonoPageImage::Grey() const {
  std::vector<uint8_t> g(static_cast<size_t>(width) * height);
  const size_t n = g.size();
  for (size_t i = 0; i < n; ++i) {
    // Two planes give four greys, plane 0 weighing double: levels 0,0 are 255, 0,1 are 170, 1,0
    // are 85 and 1,1 are 0.
    if (planes == 1) g[i] = levels[i] ? 0 : 255;
    else g[i] = static_cast<uint8_t>(255 - 85 * (2 * levels[i] + levels[n + i]));
  }
  return g;
}

std::vector<uint8_t> NetpbmOf(const MonoPageImage& page) {
  std::string head;
  std::vector<uint8_t> out;
  if (page.planes == 1) {
    head = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
    out.assign(head.begin(), head.end());
    const size_t rowBytes = static_cast<size_t>(page.width + 7) / 8;
    for (int32_t y = 0; y < page.height; ++y) {
      std::vector<uint8_t> row(rowBytes);
      for (int32_t x = 0; x < page.width; ++x)
        if (page.levels[static_cast<size_t>(y) * page.width + x]) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  }
  head = "P5\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n255\n";
  out.assign(head.begin(), head.end());
  const std::vector<uint8_t> g = page.Grey();
  out.insert(out.end(), g.begin(), g.end());
  return out;
}

bool PaintMonoPages(const MonoTranscript& t, std::vector<MonoPageImage>* pages, std::string* error,
                    size_t maxPixels) {
  pages->clear();
  // Commands carry rows in one byte and columns in two, hence the limits; they also keep the size
  // arithmetic below in range.
  if (t.bandHeight <= 0 || t.bandHeight > 255 || t.lastX <= 0 || t.lastY < 0 || t.lastX > 65535 || t.lastY > 65535)
    return Fail(error, "bad geometry note");
  // Tested before any page is allocated. The limit counts the pixels of one page, not its planes.
  if (static_cast<uint64_t>(t.lastX + 1) * static_cast<uint64_t>(t.lastY + 1) > maxPixels)
    return Fail(error, "page too large to paint");
  const int planes = UsesTwoPlanes(t) ? 2 : 1;
  std::map<uint32_t, Image> images;
  for (size_t i = 0; i < t.pages.size(); ++i) {
    MonoPageImage img;
    img.width = t.lastX + 1;
    img.height = t.lastY + 1;
    img.planes = planes;
    // Pages start without ink, which Grey shows as white.
    img.levels.assign(static_cast<size_t>(img.width) * img.height * planes, 0);
    Painter p{t, error, img, images, {}, {}, {}, -1, 0};
    if (!p.Page(t.pages[i])) {
      // Puts the page number, counted from 1, before the Painter's message. Pages finished earlier
      // stay in the output vector.
      if (error) *error = "page " + std::to_string(i + 1) + ": " + *error;
      return false;
    }
    pages->push_back(std::move(img));
  }
  return true;
}

}  // namespace streamdump
