// TIFF and Exif directories, and the lines of uncompressed 8-bit RGB TIFF
// strips. The directory reader serves both a TIFF file and the TIFF structure
// inside a JPEG's "Exif" segment; from either it takes the private orientation
// record that gives the image's own turn.
#include <algorithm>
#include <cstring>

#include "ui/jpeg/imgformats.h"
#include "ui/jpeg/rowwriter.h"

namespace zvimg {
namespace {

constexpr int64_t kWindowSize = 65535;
constexpr uint16_t kTagOrientationRecord = 50693;

// The structure from the header onwards: offsets below the window's size are
// served from a pool block filled lazily by reading on from the reader's
// position; the others are read at their absolute position (only when the
// image's own turn is honoured), and the reader returns to where it was.
class DirWindow {
 public:
  DirWindow(ImageDecoder& d, int64_t base, bool big, const uint8_t header[8]) : d_(d), base_(base), big_(big) {
    if (d.lib->pool.HolderAlloc(&block_, kWindowSize) == 0) std::memcpy(block_.ptr, header, 8);
  }
  ~DirWindow() { d_.lib->pool.HolderFree(&block_); }
  bool ok() const { return block_.ptr != nullptr; }
  bool big() const { return big_; }

  // n (at most 8) bytes at structure offset o.
  const uint8_t* Bytes(int64_t o, int32_t n) {
    if (o < 0) ImgFail(IMG_E_SEEK);
    const int64_t end = d_.rd.source()->end;
    if (o + n <= kWindowSize) {
      if (o + n > filled_) {
        if (exhausted_ || base_ + o + n > end) ImgFail(IMG_E_DATA_END);
        d_.rd.Read(block_.ptr + filled_, o + n - filled_);
        filled_ = o + n;
      }
      return block_.ptr + o;
    }
    if (!d_.honourTurn) ImgFail(IMG_E_UNSUPPORTED);
    if (base_ + o + n > end) ImgFail(IMG_E_DATA_END);
    const int64_t here = d_.rd.Tell();
    d_.rd.Seek(base_ + o, false);
    d_.rd.Read(far_, n);
    if (here < end) {
      d_.rd.Seek(here, false);
    } else {
      exhausted_ = true;  // nothing more can be read on into the window
    }
    return far_;
  }
  uint32_t U16(int64_t o) {
    const uint8_t* p = Bytes(o, 2);
    return big_ ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]);
  }
  uint32_t U32(int64_t o) {
    const uint8_t* p = Bytes(o, 4);
    return big_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // Moves the reader to absolute position `pos`.
  void Position(int64_t pos) { d_.rd.Seek(pos, false); }

 private:
  ImageDecoder& d_;
  int64_t base_;
  bool big_;
  MmsHolder block_;
  int64_t filled_ = 8;
  bool exhausted_ = false;
  uint8_t far_[8] = {};
};

struct Entry {
  uint32_t tag, type, count;
  int64_t at;  // structure offset of the entry
};

int32_t TypeSize(uint32_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// Offset of value i of an entry (in the entry itself when all fit in 4 bytes).
int64_t ValueAt(DirWindow& w, const Entry& e, uint32_t i) {
  const int64_t size = TypeSize(e.type);
  if (size * int64_t(e.count) <= 4) return e.at + 8 + size * i;
  return int64_t(w.U32(e.at + 8)) + size * i;
}

// Value i of a SHORT or LONG entry; anything else is refused.
uint32_t IntValue(DirWindow& w, const Entry& e, uint32_t i) {
  if (i >= e.count) ImgFail(IMG_E_UNSUPPORTED);
  if (e.type == 3) return w.U16(ValueAt(w, e, i));
  if (e.type == 4) return w.U32(ValueAt(w, e, i));
  ImgFail(IMG_E_UNSUPPORTED);
}

// A strip table (SHORT or LONG values) into a pool block of count x 4 + 4 bytes.
void ReadTable(ImageDecoder& d, DirWindow& w, const Entry& e, MmsHolder* h, int32_t* count) {
  if (e.type != 3 && e.type != 4) ImgFail(IMG_E_UNSUPPORTED);
  if (e.count == 0) ImgFail(IMG_E_UNSUPPORTED);
  // The list must lie in the data before a block is taken for it.
  const int64_t size = TypeSize(e.type);
  if (size * int64_t(e.count) > 4) {
    const int64_t at = w.U32(e.at + 8);
    if (at + size * int64_t(e.count) > d.rd.source()->end) ImgFail(IMG_E_DATA_END);
  }
  d.lib->pool.HolderFree(h);
  if (d.lib->pool.HolderAlloc(h, int64_t(e.count) * 4 + 4)) ImgFail(IMG_E_ROW_MEMORY);
  auto* v = reinterpret_cast<uint32_t*>(h->ptr);
  for (uint32_t i = 0; i < e.count; ++i) {
    const uint32_t x = IntValue(w, e, i);
    std::memcpy(h->ptr + int64_t(i) * 4, &x, 4);
  }
  const uint32_t stop = 0xFFFFFFFFu;
  std::memcpy(h->ptr + int64_t(e.count) * 4, &stop, 4);
  (void)v;
  *count = int32_t(e.count);
}

uint32_t TableValue(const MmsHolder& h, int32_t i) {
  uint32_t v;
  std::memcpy(&v, h.ptr + int64_t(i) * 4, 4);
  return v;
}

// The private orientation record at `at`: 8 bytes not examined, an entry
// count, then entries; tag 4 of type BYTE whose count's first 16 bits (in the
// file's byte order) are 1 gives the orientation code in its first value byte.
void ReadOrientationRecord(ImageDecoder& d, DirWindow& w, int64_t at) {
  const uint32_t n = w.U16(at + 8);
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t e = at + 10 + int64_t(i) * 12;
    if (w.U16(e) != 4) continue;
    if (w.U16(e + 2) != 1 || w.U16(e + 4) != 1) continue;
    const uint8_t code = w.Bytes(e + 8, 1)[0];
    if (code <= 4) {
      d.orientation = code;
      d.exchanged = d.honourTurn && (code == 1 || code == 3);
    }
    return;
  }
}

struct TiffFields {
  bool haveWidth = false, haveHeight = false, havePhotometric = false, haveBits = false;
  int64_t width = 0, height = 0;
  int32_t samples = 0;
  int64_t rowsPerStrip = -1;
  int32_t layout = -1;
};

// Walks the first directory (at `first`); `tiff` tells whether the structure
// is a TIFF file whose image fields are taken.
void WalkFirstDirectory(ImageDecoder& d, DirWindow& w, uint32_t first, bool tiff, TiffFields& f) {
  const uint32_t n = w.U16(first);
  int64_t record = -1;
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t at = int64_t(first) + 2 + int64_t(i) * 12;
    Entry e{w.U16(at), w.U16(at + 2), w.U32(at + 4), at};
    if (e.tag == kTagOrientationRecord) {
      if (e.type == 4 && e.count >= 1) record = w.U32(at + 8);
      continue;
    }
    if (!tiff) continue;
    switch (e.tag) {
      case 256: f.width = IntValue(w, e, 0), f.haveWidth = true; break;
      case 257: f.height = IntValue(w, e, 0), f.haveHeight = true; break;
      case 259:
        if (IntValue(w, e, 0) != 1) ImgFail(IMG_E_UNSUPPORTED);
        break;
      case 262:
        if (IntValue(w, e, 0) != 2) ImgFail(IMG_E_UNSUPPORTED);
        if (f.layout < 0) f.layout = kLayoutRgb8;
        d.pixelKind = 1;
        if (f.samples == 0) f.samples = 3;
        f.havePhotometric = true;
        break;
      case 277: f.samples = int32_t(std::min<uint32_t>(IntValue(w, e, 0), 0xFFFF)); break;
      case 284:
        if (IntValue(w, e, 0) != 1) ImgFail(IMG_E_UNSUPPORTED);
        break;
      case 278: f.rowsPerStrip = IntValue(w, e, 0); break;
      case 273:
        ReadTable(d, w, e, &d.stripOffsets, &d.stripCount);
        break;
      case 279:
        ReadTable(d, w, e, &d.stripBytes, &d.stripByteCount);
        break;
      case 258:
        if (e.type != 3 || e.count < 3) ImgFail(IMG_E_UNSUPPORTED);
        for (uint32_t k = 0; k < 3; ++k)
          if (IntValue(w, e, k) != 8) ImgFail(IMG_E_UNSUPPORTED);
        f.haveBits = true;
        break;
      case 530: {
        const uint32_t h = IntValue(w, e, 0), v = IntValue(w, e, 1);
        // (2, 2) selects a layout no row writer serves: refused, not delivered black.
        if (h == 2 && v == 2) ImgFail(IMG_E_UNSUPPORTED);
        if (h == 2 && v == 1) f.layout = kLayoutYcc8b;
        break;
      }
      default: break;
    }
  }
  if (record >= 0) ReadOrientationRecord(d, w, record);
}

}  // namespace

void ExifRead(ImageDecoder& d, int32_t len) {
  ByteReader& r = d.rd;
  const int64_t base = r.Tell();
  const int64_t segmentEnd = base + len;
  if (len < 8) {
    r.Skip(len);
    return;
  }
  uint8_t header[8];
  r.Read(header, 8);
  const bool big = header[0] == 'M' && header[1] == 'M';
  if (!big && !(header[0] == 'I' && header[1] == 'I')) {
    r.Skip(len - 8);
    return;
  }
  {
    DirWindow w(d, base, big, header);
    if (w.ok()) {
      TiffFields f;
      WalkFirstDirectory(d, w, w.U32(4), false, f);
    }
  }
  // On behind the segment (seek back into what was read, or skip forward).
  if (segmentEnd < r.source()->end) {
    r.Seek(segmentEnd, false);
  } else {
    ImgFail(IMG_E_DATA_END);
  }
}

void TiffOpen(ImageDecoder& d) {
  ByteReader& r = d.rd;
  const int64_t base = r.Tell() - 4;
  uint8_t header[8] = {uint8_t(d.bigEndian ? 'M' : 'I'), uint8_t(d.bigEndian ? 'M' : 'I'),
                       uint8_t(d.bigEndian ? 0 : 42), uint8_t(d.bigEndian ? 42 : 0)};
  r.Read(header + 4, 4);
  TiffFields f;
  d.stripCount = d.stripByteCount = 0;
  {
    DirWindow w(d, base, d.bigEndian, header);
    if (!w.ok()) ImgFail(IMG_E_ROW_MEMORY);
    WalkFirstDirectory(d, w, w.U32(4), true, f);
  }
  if (!f.haveWidth || !f.haveHeight || !f.havePhotometric || !f.haveBits || d.stripCount == 0)
    ImgFail(IMG_E_UNSUPPORTED);
  if (f.width <= 0 || f.width > INT32_MAX / 4 || f.height <= 0 || f.height > INT32_MAX) ImgFail(IMG_E_UNSUPPORTED);
  if (f.samples < 3) ImgFail(IMG_E_UNSUPPORTED);
  // No RowsPerStrip, or 0: one strip of the whole image.
  if (f.rowsPerStrip <= 0 || f.rowsPerStrip > f.height) f.rowsPerStrip = f.height;
  const int64_t strips = (f.height + f.rowsPerStrip - 1) / f.rowsPerStrip;
  if (strips > d.stripCount) ImgFail(IMG_E_UNSUPPORTED);
  if (d.stripByteCount && d.stripByteCount < strips) ImgFail(IMG_E_UNSUPPORTED);
  const int64_t lineBytes = f.width * f.samples;
  for (int64_t s = 0; s < strips; ++s) {
    const int64_t lines = std::min(f.rowsPerStrip, f.height - s * f.rowsPerStrip);
    const int64_t need = lines * lineBytes;
    if (d.stripByteCount && int64_t(TableValue(d.stripBytes, int32_t(s))) < need) ImgFail(IMG_E_UNSUPPORTED);
    if (base + int64_t(TableValue(d.stripOffsets, int32_t(s))) + need > r.source()->end) ImgFail(IMG_E_DATA_END);
  }
  d.width = int32_t(f.width);
  d.height = int32_t(f.height);
  d.samples = f.samples;
  d.rowsPerStrip = int32_t(f.rowsPerStrip);
  d.tiffBase = base;
  d.dataOffset = base + TableValue(d.stripOffsets, 0);
  d.flags = uint16_t((d.flags & 0xF0FF) | f.layout);
  r.Seek(d.dataOffset, false);
}

void TiffSeekPixel(ImageDecoder& d, int32_t y, int32_t x) {
  const int32_t strip = y / d.rowsPerStrip, within = y % d.rowsPerStrip;
  const int64_t at = d.tiffBase + int64_t(TableValue(d.stripOffsets, strip)) +
                     (int64_t(within) * d.width + x) * d.samples;
  d.rd.Seek(at, false);
}

void TiffClose(ImageDecoder& d) {
  d.lib->pool.HolderFree(&d.stripOffsets);
  d.lib->pool.HolderFree(&d.stripBytes);
  d.stripCount = d.stripByteCount = 0;
}

}  // namespace zvimg
