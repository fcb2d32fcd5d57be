// Band raster coding.
#include "engine/coders/band_raster.h"

#include <cstring>

namespace zvstream {

namespace {

// Ring indices run from 0 to 255, so 0x100 can't be mistaken for one.
constexpr uint16_t kEmpty = 0x100;
// Must stay equal to kDecodeRowsUp in the decoder, or copies would read other rows.
constexpr int kRowsUp[5] = {1, 3, 6, 8, 12};  // places 3 to 7

class Output {
 public:
  Output(uint8_t* out, int32_t limit) : out_(out), limit_(limit) {}
  void Byte(uint8_t b) {
    if (pos_ < limit_)
      out_[pos_++] = b;
    else
      overflow_ = true;
  }
  // The decoder stops at the first byte below 255, so 300 goes out as 255, 45 and exactly 255 as
  // 255, 0.
  void Extension(int32_t rest) {
    while (rest >= 255) Byte(255), rest -= 255;
    Byte(static_cast<uint8_t>(rest));
  }
  int32_t Pos() const { return pos_; }
  bool Overflow() const { return overflow_; }

 private:
  uint8_t* out_;
  int32_t limit_;
  int32_t pos_ = 0;
  bool overflow_ = false;
};

}  // namespace

int codeBandRaster(const uint8_t* rows, int32_t rowBytes, int32_t rowCount, uint8_t* output, int32_t limit,
                   int32_t* outLength, BandRasterTable* table) {
  if (rowBytes <= 0 || rowBytes % 4 || rowCount < 0 || limit < 0) return 0;
  const int32_t W = rowBytes / 4;
  for (uint16_t& s : table->slot) s = kEmpty;
  // Needs no clearing: an entry is read only through a slot set during this call, after the entry
  // was written.
  uint32_t ring[256];
  int ringIndex = 0;
  Output out(output, limit);
  auto word = [&](int32_t r, int32_t j) {
    uint32_t v;
    std::memcpy(&v, rows + static_cast<size_t>(r) * rowBytes + 4 * static_cast<size_t>(j), 4);
    return v;
  };
  auto halfAt = [&](uint32_t position) {  // a half by its index in the raster
    return static_cast<uint16_t>(rows[2 * static_cast<size_t>(position)] << 8 | rows[2 * static_cast<size_t>(position) + 1]);
  };
  for (int32_t r = 0; r < rowCount; ++r) {
    // A group of four literal words takes at most 17 bytes for 16, hence 17/16; the 8 leaves room
    // for command and extension bytes. A 64-byte row needs 76 free bytes. Very long rows can need
    // more extension bytes, which the overflow test at the end catches.
    if (static_cast<int64_t>(limit) - out.Pos() < static_cast<int64_t>(rowBytes) * 17 / 16 + 8) return 0;
    // Rows of places 3 to 7; a place above the first row is the row 1 up.
    int32_t up[5];
    // In row 5 the places 1 and 3 up give rows 4 and 2, while 6, 8 and 12 all fall back to row 4.
    // The decoder applies the same fallback.
    for (int k = 0; k < 5; ++k) up[k] = r - kRowsUp[k] >= 0 ? r - kRowsUp[k] : r - 1;
    auto matches = [&](int code, int32_t j, uint32_t v) {
      if (code < 3) return j > code && word(r, j - 1 - code) == v;
      return r > 0 && word(up[code - 3], j) == v;
    };
    const unsigned all = r > 0 ? 0xFFu : 0x07u;
    int32_t j = 0;
    while (j < W) {
      // Copy run: narrow the candidates word by word.
      unsigned candidates = all;
      int32_t copy = 0;
      while (j < W) {
        const uint32_t v = word(r, j);
        unsigned keep = 0;
        for (int c = 0; c < 8; ++c)
          if ((candidates >> c & 1) && matches(c, j, v)) keep |= 1u << c;
        if (!keep) break;
        candidates = keep;
        ++copy, ++j;
      }
      int reference = 0;
      if (copy)
        while (!(candidates >> reference & 1)) ++reference;
      // Literal run: words equal to no place.
      const int32_t first = j;
      // If the copy run was empty, the word at j matches no place, so at least one literal
      // follows. A command therefore never has both lengths 0, which the decoder rejects.
      while (j < W) {
        const uint32_t v = word(r, j);
        bool any = false;
        for (int c = 0; c < 8 && !any; ++c) any = (all >> c & 1) && matches(c, j, v);
        if (any) break;
        ++j;
      }
      const int32_t literal = j - first;
      // Copy 9, place 2 and literal 1 give 7 << 5 | 2 << 2 | 1 = 0xE9, then an extension byte of
      // 2.
      out.Byte(static_cast<uint8_t>((copy < 7 ? copy : 7) << 5 | reference << 2 | (literal < 3 ? literal : 3)));
      if (copy >= 7) out.Extension(copy - 7);
      if (literal >= 3) out.Extension(literal - 3);
      // Literal words in groups of 4, each with a flag byte of the halves
      // sent whole.
      for (int32_t g = first; g < j; g += 4) {
        // Collected first because the flag byte goes out ahead of the halves but is known only
        // after all of them are looked up.
        uint8_t group[16];
        int bytes = 0;
        uint8_t flags = 0;
        const int32_t end = g + 4 < j ? g + 4 : j;
        for (int32_t w = g; w < end; ++w)
          for (int half = 0; half < 2; ++half) {
            // Counted in halves from the start of the raster, so a distance may reach back into
            // earlier rows.
            const uint32_t position = (static_cast<uint32_t>(r) * static_cast<uint32_t>(W) + static_cast<uint32_t>(w)) * 2 + half;
            const uint8_t* p = rows + 2 * static_cast<size_t>(position);
            const uint16_t h = static_cast<uint16_t>(p[0] << 8 | p[1]);
            const unsigned hash = ((h >> 4) + h) & 0xFFF;
            const uint16_t slot = table->slot[hash];
            if (slot != kEmpty) {
              const uint32_t earlier = ring[slot];
              const uint32_t d = position - earlier;
              // The slot may be stale, since its ring entry can have been reused, or belong to
              // another half with the same hash, so the value itself is compared. A second half at
              // distance 1 is sent whole, which keeps distance bytes from being 0.
              if (earlier < position && d <= 255 && (half == 0 || d > 1) && halfAt(earlier) == h) {
                group[bytes++] = static_cast<uint8_t>(half == 0 ? d : d - 1);
                continue;
              }
            }
            flags = static_cast<uint8_t>(flags | 1u << (2 * (w - g) + half));
            group[bytes++] = p[0];
            group[bytes++] = p[1];
            // Only halves sent whole are entered. A half found by distance keeps its old position,
            // until that lies more than 255 halves back and the half is sent whole again.
            table->slot[hash] = static_cast<uint16_t>(ringIndex);
            ring[ringIndex] = position;
            ringIndex = (ringIndex + 1) & 0xFF;
          }
        out.Byte(flags);
        for (int i = 0; i < bytes; ++i) out.Byte(group[i]);
      }
    }
  }
  if (out.Overflow()) return 0;
  *outLength = out.Pos();
  return 1;
}

}  // namespace zvstream
