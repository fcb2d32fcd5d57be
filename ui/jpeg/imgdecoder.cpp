/*
 * Takes one image from raw bytes to delivered lines: opening recognises the format by its
 * signature and calls that format's reader, set-up fixes rectangle, turn and row memory, and line
 * reads copy pixels out. The state field enforces this order: set-up needs a successful open, line
 * reads need a successful set-up, and finishing steps back so that set-up can run again. Format
 * readers report trouble by throwing, which becomes a result code here. Row memory comes from the
 * pool in the library context, which also lists the open decoders.
 */
#include "ui/jpeg/imgdecoder.h"

#include <algorithm>
#include <cstring>

#include "ui/jpeg/imgformats.h"
#include "ui/jpeg/jpegdecoder.h"
#include "ui/jpeg/ptaglist.h"
#include "ui/jpeg/rowwriter.h"

namespace zvimg {
namespace {

constexpr int32_t kBlockBase = 24;

// Runs one library operation: a failure anywhere below returns its code here.
template <class F>
int32_t Guarded(ImageDecoder* d, F&& f) {
  if (!d) return IMG_E_NO_SOURCE;
  try {
    f();
    return IMG_OK;
  } catch (const ImgFailure& e) {
    // Only ImgFailure becomes a code; an exception of another type passes on to the caller.
    return e.code;
  }
}

void Unregister(ImageDecoder* d) {
  for (auto& e : d->lib->open)
    if (e == d) e = nullptr;
}

// The band start is forgotten together with the buffer; otherwise a later line read could take the
// band as present and copy from released memory.
void ReleaseRows(ImageDecoder* d) {
  d->lib->pool.HolderFree(&d->rowBuf);
  d->bandStart = kNotGiven;
}

// Reads a little-endian container table at the reader's position and gives the
// value of the entry with `tag` (false when absent among the first `limit`).
bool FindEntry(ByteReader& r, uint32_t tag, uint32_t limit, uint32_t* value) {
  const uint32_t n = r.U16(false);
  for (uint32_t i = 0; i < n && i < limit; ++i) {
    const uint32_t t = r.U16(false), type = r.U16(false), count = r.U32(false), v = r.U32(false);
    if (type > 5) return false;
    if (t == tag) {
      *value = v;
      return true;
    }
    // The first value was read as part of the entry and further ones follow it directly, 4 bytes
    // each: a count of 3 skips 8 bytes to reach the next entry.
    if (count > 1) r.Skip(int64_t(count) * 4 - 4);
  }
  return false;
}

}  // namespace

ImageDecoder::~ImageDecoder() { delete jpeg; }

void ImgLibrary::Init(uint8_t* poolBase, uint32_t poolSize) {
  pool.Init(poolBase, poolSize);
  for (auto& e : open) e = nullptr;
}

int32_t ImgImageWidth(const ImageDecoder* d) {
  // Turn states 1 and 3 are quarter turns, so a stored 300 x 200 image with exchanged sides
  // reports 200 x 300.
  return (d->exchanged && (d->orientation == 1 || d->orientation == 3)) ? d->height : d->width;
}
int32_t ImgImageHeight(const ImageDecoder* d) {
  return (d->exchanged && (d->orientation == 1 || d->orientation == 3)) ? d->width : d->height;
}

bool ImgWalkContainer(ImageDecoder* d) {
  ByteReader& r = d->rd;
  const int64_t start = r.Tell();
  try {
    uint8_t sig[6];
    r.Read(sig, 6);
    // Six bytes are compared, so the zero byte behind the five letters must match too.
    if (std::memcmp(sig, "ZVPIF", 6) != 0) {
      r.Seek(start, false);
      return false;
    }
    r.Skip(6);
    r.Skip(4);
    for (int i = 0; i < 3; ++i) r.Skip(r.U16(false));
    r.Skip(32);
    uint32_t first = r.U32(false);
    for (int i = 0; i < 4; ++i) r.U32(false);
    r.Seek(first, false);
    int64_t t[5] = {};
    // Walks a chain of four tables: the value of entry 9999, added to the container's start, is
    // the position of the next table. The first three links must be non-zero because the walk
    // follows them; the fourth may be zero.
    for (int i = 1; i <= 4; ++i) {
      uint32_t v = 0;
      if (!FindEntry(r, 9999, UINT32_MAX, &v)) throw ImgFailure{IMG_E_DATA_END};
      if (v == 0 && i <= 3) throw ImgFailure{IMG_E_DATA_END};
      t[i] = start + v;
      if (i < 4) r.Seek(t[i], false);
    }
    uint32_t index = 0;
    r.Seek(t[1], false);
    uint32_t v2002 = 0;
    if (FindEntry(r, 2002, UINT32_MAX, &v2002)) {
      r.Seek(v2002, false);
      uint32_t v2108 = 0;
      if (!FindEntry(r, 2108, UINT32_MAX, &v2108)) throw ImgFailure{IMG_E_DATA_END};
      // The stored number counts from 1, so 3 becomes index 2. Without entry 2002 the index stays
      // 0 and the first image is taken.
      index = v2108 - 1;
    }
    r.Seek(t[3], false);
    uint32_t v4001 = 0;
    if (!FindEntry(r, 4001, index + 1, &v4001)) throw ImgFailure{IMG_E_DATA_END};
    r.Seek(v4001, false);
    if (r.U16(false) <= index) throw ImgFailure{IMG_E_DATA_END};
    if (index) r.Skip(int64_t(index) * 4 - 4);
    r.Seek(r.U32(false), false);
    const uint32_t k = r.U16(false);
    r.Skip(int64_t(k) * 4);
    r.Skip(24);
    r.Skip(r.U16(false));
    r.Skip(int64_t(r.U16(false)) + 4);
    return true;
  } catch (const ImgFailure&) {
    // A failure anywhere in the walk counts as "no container". A failing seek back is swallowed as
    // well, so this function reports trouble only through its result.
    try {
      r.Seek(start, false);
    } catch (const ImgFailure&) {
    }
    return false;
  }
}

int32_t ImgOpen(ImageDecoder* d, const uint16_t* /*tags*/, int32_t honourTurn, int32_t mode, ImageSource* src,
                const void* /*key*/) {
  if (!d || !src) return IMG_E_NO_SOURCE;
  return Guarded(d, [&] {
    // Fresh decoder state.
    d->orientation = 4;
    d->exchanged = false;
    d->bandStart = kNotGiven;
    d->flags = 0;
    d->params = DecodeParams{};
    d->honourTurn = honourTurn;
    d->mode = mode;
    d->state = kStateOpen;
    d->rd.Attach(src);
    // The result is not needed: the signature search below starts at the embedded image or, after
    // the seek back, at the original position.
    if (src->handle) ImgWalkContainer(d);
    // Signature: at most four bytes, with a window of the three before.
    uint8_t w[3] = {};
    bool found = false;
    // JPEG and BMP need only the last two bytes to match, so up to two stray bytes may precede
    // them; RLF and TIFF need all four. The loop stops right behind the signature, which is where
    // the openers expect the reader to stand.
    for (int i = 0; i < 4 && !found; ++i) {
      const int b = d->rd.GetByte();
      if (w[2] == 0xFF && b == 0xD8) {
        d->flags = kFamilyJpeg, d->type = kFmtJpeg, found = true;
      } else if (w[0] == 'R' && w[1] == 'L' && w[2] == 'F' && b == 0) {
        d->flags = kFamilyRlf, d->type = kFmtRlf, found = true;
      } else if (w[2] == 'B' && b == 'M') {
        d->flags = kFamilyBmp, d->type = kFmtBmp, found = true;
      } else if (w[0] == 'M' && w[1] == 'M' && w[2] == 0 && b == 0x2A) {
        d->flags = kFamilyTiff, d->type = kFmtTiff, d->bigEndian = true, found = true;
      } else if (w[0] == 'I' && w[1] == 'I' && w[2] == 0x2A && b == 0) {
        d->flags = kFamilyTiff, d->type = kFmtTiff, d->bigEndian = false, found = true;
      } else {
        w[0] = w[1];
        w[1] = w[2];
        w[2] = uint8_t(b);
      }
    }
    if (!found) ImgFail(IMG_E_SIGNATURE);
    PtagRelease(d);
    PtagCreate(d);
    switch (d->type) {
      case kFmtBmp: BmpOpen(*d); break;
      case kFmtRlf: RlfOpen(*d); break;
      case kFmtJpeg: JpegOpen(*d); break;
      case kFmtTiff: TiffOpen(*d); break;
      default: ImgFail(IMG_E_UNSUPPORTED);
    }
    bool registered = false;
    // Looks for the decoder first so that opening it again does not take a second slot. When no
    // slot is free, the open still succeeds without an entry in the table.
    for (auto& e : d->lib->open) registered |= e == d;
    for (auto& e : d->lib->open) {
      if (registered) break;
      if (!e) {
        e = d;
        registered = true;
      }
    }
    d->state = kStateRegistered;
  });
}

int32_t ImgSetup(ImageDecoder* d, const DecodeParams* in) {
  if (!d || !in) return IMG_E_NO_SOURCE;
  // A failed open leaves the state at kStateOpen, so it is refused here before any format data is
  // touched.
  if (d->state != kStateRegistered && d->state != kStateSetUp) return IMG_E_NOT_SET_UP;
  return Guarded(d, [&] {
    DecodeParams p = *in;
    const int32_t W = d->width, H = d->height;
    // One missing value discards the whole rectangle in favour of the full image.
    if (p.x == kNotGiven || p.y == kNotGiven || p.width == kNotGiven || p.height == kNotGiven) {
      p.x = p.y = 0;
      p.width = W;
      p.height = H;
    }
    if (p.x < 0 || p.x >= W) p.x = 0;
    if (p.y < 0 || p.y >= H) p.y = 0;
    // Bad values are corrected rather than refused: with W = 100, x = 30 and width = 200, the
    // width becomes 70. Callers that need an exact size must compare outWidth and outLines
    // afterwards.
    if (p.width <= 0 || p.width > W - p.x) p.width = W - p.x;
    if (p.height <= 0 || p.height > H - p.y) p.height = H - p.y;
    // Any other format number falls back to 24-bit output, including the 7 that the memory entry
    // passes.
    if (p.format != kOut24 && p.format != kOut32) p.format = kOut24;
    if (p.turn != 90 && p.turn != 180 && p.turn != 270) p.turn = 0;
    // Turn state: the extra turn, then the image's own steps on 4 -> 1 -> 2 -> 3 -> 4.
    int32_t ts = 0;
    if (d->honourTurn) {
      // State 4 means upright. A turn of 90 starts at 1, and an image orientation of 1 adds one
      // step, giving 2; no extra turn with orientation 3 goes 4, 1, 2, 3. With honourTurn at 0 the
      // state stays 0 and the requested turn is ignored too.
      ts = p.turn == 90 ? 1 : p.turn == 180 ? 2 : p.turn == 270 ? 3 : 4;
      const int steps = (d->orientation >= 1 && d->orientation <= 3) ? d->orientation : 0;
      for (int i = 0; i < steps; ++i) ts = ts == 4 ? 1 : ts + 1 > 4 ? 1 : ts + 1;
    }
    // JPEG bands always cover the whole image; the RLF line reader serves every
    // turn state: it delivers as stored.
    if (d->type == kFmtJpeg) {
      p.x = p.y = 0;
      p.width = W;
      p.height = H;
    }
    if (d->type == kFmtRlf) {
      ts = 0;
      p.x = p.y = 0;
      p.width = W;
      p.height = H;
    }
    // Reduction is applied by the JPEG band decoder only.
    p.shift = 0;
    d->params = p;
    d->turnState = ts;
    // States 1 and 3 swap the sides: a 300 x 200 rectangle is delivered as 200 lines' worth of
    // pixels across and 300 lines down.
    const bool across = ts == 1 || ts == 3;
    d->outWidth = across ? p.height : p.width;
    d->outLines = across ? p.width : p.height;
    ReleaseRows(d);
    d->curLine = 0;
    const int32_t layout = d->Layout();
    if (d->type == kFmtJpeg) {
      if (!d->jpeg || W <= 0 || H <= 0) ImgFail(IMG_E_ROW_MEMORY);
      JpegSetup(*d);
    } else if (d->type == kFmtBmp || d->type == kFmtTiff) {
      d->outPixel = OutputPixelBytes(layout);
      int32_t e = 1;
      if (ts == 3) {
        // State 3 uses taller blocks when the pool has room, from 1 to 5 times 24 lines. With
        // 2,000,000 bytes free and 1000 pixels across, u is 20 and c is 5; 50 output lines cap the
        // factor at 50 / 24 + 1 = 3, so a block holds 72 lines.
        const uint32_t F = d->lib->pool.LargestFree();
        const int64_t u = d->outWidth > 0 ? int64_t(F) / (int64_t(d->outWidth) * 3 * 32) : 0;
        const int32_t c = u <= 3 ? 1 : u > 23 ? 5 : int32_t(u / 4);
        e = std::min<int32_t>(d->outLines / kBlockBase + 1, c);
      }
      d->blockLines = kBlockBase * e;
      const int64_t bytes = int64_t(d->blockLines) * d->outWidth * d->outPixel;
      if (bytes > 0 && d->lib->pool.HolderAlloc(&d->rowBuf, bytes)) ImgFail(IMG_E_ROW_MEMORY);
    } else {
      d->outPixel = 3;
      d->blockLines = 1;
      const int64_t bytes = int64_t(d->outWidth) * (d->pixelKind == 5 ? 4 : 3);
      if (bytes > 0 && d->lib->pool.HolderAlloc(&d->rowBuf, bytes)) ImgFail(IMG_E_ROW_MEMORY);
    }
    d->state = kStateSetUp;
  });
}

int32_t ImgSeekLine(ImageDecoder* d, int32_t line) {
  if (!d) return IMG_E_NO_SOURCE;
  if (line < 0 || line >= d->outLines) return IMG_E_LINE_RANGE;
  d->curLine = line;
  return IMG_OK;
}

int32_t ImgReadLine(ImageDecoder* d, uint8_t* out) {
  if (!d || !out) return IMG_E_NO_SOURCE;
  if (d->state != kStateSetUp) return IMG_E_NOT_SET_UP;
  const int32_t line = d->curLine;
  if (line < 0 || line >= d->outLines) return IMG_E_LINE_RANGE;
  const int32_t outBytes = d->params.format == kOut32 ? 4 : 3;
  const int32_t code = Guarded(d, [&] {
    if (d->type == kFmtBmp || d->type == kFmtTiff) {
      if (d->bandStart == kNotGiven || line < d->bandStart || line >= d->bandStart + d->blockLines) {
        const int32_t first = line / d->blockLines * d->blockLines;
        const int32_t count = std::min(d->blockLines, d->outLines - first);
        // Cleared before decoding, so a throw halfway cannot leave a partly overwritten buffer
        // marked as a valid band.
        d->bandStart = kNotGiven;
        BmpReadBlock(*d, first, count);
        d->bandStart = first;
      }
      const uint8_t* row = d->rowBuf.ptr + int64_t(line - d->bandStart) * d->outWidth * d->outPixel;
      for (int32_t x = 0; x < d->outWidth; ++x) {
        const uint8_t* s = row + int64_t(x) * d->outPixel;
        uint8_t* o = out + int64_t(x) * outBytes;
        o[0] = s[0], o[1] = s[1], o[2] = s[2];
        if (outBytes == 4) o[3] = d->outPixel == 4 ? s[3] : 0;
      }
    } else if (d->type == kFmtJpeg) {
      JpegBandFor(*d, line);
      JpegCopyLine(*d, line, out, outBytes);
    } else if (d->type == kFmtRlf) {
      RlfReadLine(*d, d->rowBuf.ptr);
      for (int32_t x = 0; x < d->outWidth; ++x) {
        const uint8_t* s = d->rowBuf.ptr + int64_t(x) * 3;
        uint8_t* o = out + int64_t(x) * outBytes;
        o[0] = s[0], o[1] = s[1], o[2] = s[2];
        if (outBytes == 4) o[3] = 0;
      }
    } else {
      ImgFail(IMG_E_UNSUPPORTED);
    }
  });
  // After a failure the caller's line and the row buffer are filled with 128 and the band is
  // dropped, so the next read decodes afresh. The current line does not advance, so a repeated
  // call tries the same line.
  if (code != IMG_OK) {
    if (d->rowBuf.ptr) std::memset(d->rowBuf.ptr, 128, d->rowBuf.size);
    if (d->type == kFmtJpeg && d->jpeg) JpegAbandonBand(*d);
    d->bandStart = kNotGiven;
    std::memset(out, 128, size_t(d->outWidth) * outBytes);
    return code;
  }
  d->curLine = line + 1;
  return IMG_OK;
}

int32_t ImgFinish(ImageDecoder* d) {
  if (!d) return IMG_E_NO_SOURCE;
  // Only a set-up decoder has anything to finish; an image that never opened
  // stays unopened (so it cannot be set up afterwards).
  if (d->state != kStateSetUp) return IMG_OK;
  // The opened image and its registration stay, so ImgSetup may follow without another ImgOpen.
  ReleaseRows(d);
  if (d->jpeg) JpegFinish(*d);
  d->state = kStateRegistered;
  return IMG_OK;
}

int32_t ImgClose(ImageDecoder* d) {
  if (!d) return IMG_E_NO_SOURCE;
  // Works after a failed open too, since unregistering a decoder that has no slot changes nothing.
  // The format closers run before the pool is released as a whole, while their holders still refer
  // to live blocks.
  ReleaseRows(d);
  if (d->type == kFmtBmp) BmpClose(*d);
  if (d->type == kFmtRlf) RlfClose(*d);
  if (d->type == kFmtTiff) TiffClose(*d);
  JpegClose(*d);
  PtagRelease(d);
  Unregister(d);
  d->state = kStateOpen;
  d->lib->pool.ReleaseAll();
  return IMG_OK;
}

}  // namespace zvimg
