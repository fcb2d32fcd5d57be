/*
 * Collects the planes of one page, sent band by band, and writes them as picture files: plane 0 as
 * a one-bit PBM, planes 1 to 4 as 8-bit PGM. Start takes the page's geometry and empties the
 * buffers, Band decodes each buffer into its place in a page-sized plane with one byte per pixel,
 * and End writes the planes that received something and closes the page. An empty plane buffer
 * means that no band of it came, which End also uses to tell grey pages from colour ones.
 */
#include "standins/outputmodule/page_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "output/tests/plane_decoder.h"

namespace zvstandin {
namespace {

// Low byte first, unlike the header entry in Band, which has its high byte first.
uint16_t Get16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }

// Fills eight bits by repeating the value's own bits, so that full scale stays full scale: at
// depth 5, 31 gives 248 | 7 = 255 and 22 gives 176 | 5 = 181. The depth must be at least 1, or the
// loop would not advance.
uint8_t Widen(uint8_t t, uint32_t depth) {
  if (depth >= 8) return t;
  unsigned v = 0;
  for (int shift = 8 - int(depth); shift > -int(depth); shift -= int(depth))
    v |= shift >= 0 ? unsigned(t) << shift : unsigned(t) >> -shift;
  return uint8_t(v);
}

}  // namespace

void PageFiles::Start(const std::string& dir, uint32_t page, const uint8_t* pageBand, uint32_t depth) {
  dir_ = dir;
  page_ = page;
  depth_ = depth;
  rowBytes_ = pageBand ? Get16(pageBand, 0) : 0;
  bandHeight_ = pageBand ? Get16(pageBand, 2) : 0;
  bands_ = pageBand ? Get16(pageBand, 4) : 0;
  width_ = pageBand ? Get16(pageBand, 6) : 0;
  height_ = pageBand ? Get16(pageBand, 8) : 0;
  // Width and height are held within the bands' area, so End cannot read past a row or past the
  // plane.
  if (width_ == 0 || width_ > rowBytes_) width_ = rowBytes_;
  if (height_ == 0 || height_ > bands_ * bandHeight_) height_ = bands_ * bandHeight_;
  for (auto& p : planes_) p.clear();
  for (auto& s : sent_) s.clear();
  if (rowBytes_ == 0 || bandHeight_ == 0 || bands_ == 0) dir_.clear();  // nothing to picture
}

bool PageFiles::Band(uint32_t band, uint32_t plane, const uint8_t* buffer, uint32_t size, uint32_t compressed) {
  if (!Active() || plane > 4 || band >= bands_) return false;
  const size_t q = size_t(rowBytes_) * bandHeight_;
  std::vector<uint8_t>& pic = planes_[plane];
  if (pic.empty()) {
    pic.assign(q * bands_, 0);
    sent_[plane].assign(bands_, 0);
  }
  uint8_t* dst = pic.data() + q * band;
  sent_[plane][band] = 1;
  if (size == 0) return true;  // a plane without ink
  if (size < 128 + 2 * bandHeight_) return false;
  const uint8_t* header = buffer;
  const uint8_t* data = buffer + 128;
  const size_t bytes = size - 128;
  if (compressed == 1) {
    zvtest::DecodedPlane d = zvtest::DecodePlane(header, data, bytes, rowBytes_, bandHeight_, uint32_t(q));
    if (!d.error.empty()) return false;
    // Attribute values are kept unwidened, as End tests their lowest bit.
    const uint32_t depth = plane == 0 ? 8 : depth_;
    for (size_t i = 0; i < q; ++i) dst[i] = Widen(d.values[i], depth);
    return true;
  }
  const uint32_t entry = uint32_t(header[0]) << 8 | header[1];
  if (entry == rowBytes_ && bytes >= q) {  // raw rows
    std::memcpy(dst, data, q);
    return true;
  }
  if (plane == 0 && entry == rowBytes_ / 8) {  // packed attribute rows, padded to 8 bytes
    // For 4,000 row bytes an entry is 500 and the stride 504. The last row may come without its
    // padding.
    const size_t stride = (size_t(entry) + 7) & ~size_t(7);
    if (bytes < stride * (bandHeight_ - 1) + entry) return false;
    for (uint32_t r = 0; r < bandHeight_; ++r)
      for (uint32_t x = 0; x < rowBytes_; ++x)
        dst[size_t(r) * rowBytes_ + x] = (data[stride * r + x / 8] >> (7 - x % 8)) & 1;
    return true;
  }
  return false;
}

// A file that fails does not stop the others; the result is false if any failed.
bool PageFiles::End() {
  if (!Active()) return true;
  bool ok = true;
  // Every band of a colour page starts with its attribute plane; a page
  // without one is a grey page, whose single plane holds grey levels.
  const bool grey = planes_[0].empty();
  for (uint32_t plane = 0; plane < 5; ++plane) {
    const std::vector<uint8_t>& pic = planes_[plane];
    if (pic.empty()) continue;
    char name[64];
    std::snprintf(name, sizeof name, plane == 0 ? "/page%03u-attr.pbm" : "/page%03u-plane%u.pgm", page_, plane);
    FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    if (!f) {
      ok = false;
      continue;
    }
    std::fprintf(f, plane == 0 ? "P4\n%u %u\n" : "P5\n%u %u\n255\n", width_, height_);
    std::vector<uint8_t> row;
    for (uint32_t y = 0; y < height_; ++y) {
      const uint8_t* src = pic.data() + size_t(y) * rowBytes_;
      if (plane == 0) {
        row.assign((width_ + 7) / 8, 0);
        for (uint32_t x = 0; x < width_; ++x)
          if (src[x] & 1) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      } else {
        row.resize(width_);
        // PGM has 255 as white, so ink amounts are inverted; colour bands that never came are 0
        // and turn out as paper.
        if (!grey)
          for (uint32_t x = 0; x < width_; ++x) row[x] = uint8_t(255 - src[x]);
        else if (sent_[plane][y / bandHeight_])
          std::memcpy(row.data(), src, width_);
        else
          std::fill(row.begin(), row.end(), uint8_t(255));  // a band the player left out: paper
      }
      if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) ok = false;
    }
    // Buffered bytes may fail to reach the disk only at the close, so its result counts too.
    if (std::fclose(f) != 0) ok = false;
  }
  dir_.clear();
  return ok;
}

}  // namespace zvstandin
