/*
 * Turns the commands of a monochrome band list into bytes for the packet writer. A typical
 * serialise builds a small big-endian header on the stack, writes it, then appends its data or
 * entries padded to four bytes; a status of 0 means success, and a failed write stops those that
 * follow. The lengths written have to agree with what size() reports. Serialising can use a
 * command up: the pending-entry commands and the buffer holder free their buffers on the way. The
 * two rectangle commands can also grow in place through merge, before anything is written.
 */
#include "engine/mono/band_commands.h"

#include <cstring>

#include "engine/coders/image_coder.h"
#include "engine/mono/rop_polarity.h"

namespace zvmono {

namespace {

void be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// A fixed part: flushed before when it would not fit in the block.
uint16_t writeFixed(CPacketWriter& w, const uint8_t* bytes, int32_t n) {
  uint16_t st = w.ensureRoom(n);
  if (st) return st;
  return w.writeBytes(bytes, static_cast<size_t>(n));
}

// The data of a placement after its fixed part, padded to a multiple of four
// bytes. A coded buffer goes without its first four bytes (its length), which
// the fixed part carries.
uint16_t writeData(CPacketWriter& w, const uint8_t* data, uint32_t len, bool coded) {
  const uint8_t* body = coded ? data + 4 : data;
  uint32_t bodyLen = coded ? len - 4 : len;
  uint16_t st = w.writeBytes(body, bodyLen);
  // The padding follows from the whole length, as the four bytes left out do not change the
  // remainder. A coded buffer of 10 sends 6 bytes and 2 zeros. A coded length must be at least 4.
  if (!st) st = w.putZeros(static_cast<size_t>(roundUp4(len) - static_cast<int64_t>(len)));
  return st;
}

}  // namespace

uint16_t CSetRopCommand::serialise(SerialiseTarget& t) {
  // The result is stored back into the member, so convert only once per command.
  code = convertRop(code);  // back to the caller's numbering on the wire
  uint8_t b[4] = {kOpSetRop, code, 0, 0};
  return writeFixed(*t.writer, b, 4);
}

// opcode(), size() and serialise() all ask this, which keeps the announced size and the written
// form in step.
bool CTileSelectCommand::isShort() const {
  if (op == kOpBackgroundTile) return phase <= 255;
  return static_cast<int16_t>(phase) <= 255;
}

uint16_t CTileSelectCommand::serialise(SerialiseTarget& t) {
  uint8_t b[8] = {};
  if (isShort()) {
    b[0] = op;
    b[1] = static_cast<uint8_t>(phase);
    be16(b + 2, id);
    return writeFixed(*t.writer, b, 4);
  }
  // The long form has its own opcode, 0x10 above the short one (0xA4 becomes 0xB4), and takes 8
  // bytes. A phase of 300 ends up as 00 00 01 2C in bytes 4 to 7 in either branch.
  b[0] = static_cast<uint8_t>(op + 0x10);
  be16(b + 2, id);
  if (op == kOpBackgroundTile) {
    be16(b + 6, phase);
  } else {
    storeBE32(b + 4, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(phase))));
  }
  return writeFixed(*t.writer, b, 8);
}

uint16_t CSetOpacityCommand::serialise(SerialiseTarget& t) {
  uint8_t b[4] = {kOpOpacity, selector, 0, 0};
  be16(b + 2, value);
  return writeFixed(*t.writer, b, 4);
}

uint16_t CEndMarkCommand::serialise(SerialiseTarget& t) {
  uint8_t b[4] = {op, 0, 0, 0};
  return writeFixed(*t.writer, b, 4);
}

uint16_t CReleaseImageCommand::serialise(SerialiseTarget& t) {
  uint8_t b[4] = {kOpReleaseImage, 0, 0, 0};
  be16(b + 2, id);
  uint16_t st = writeFixed(*t.writer, b, 4);
  if (t.markReleased) t.markReleased(t.markCtx, id);
  return st;
}

// ---------------------------------------------------------------- bitmaps
uint32_t CPlaceBitmapCommand::dataLength() const {
  // The coded length includes its own four bytes. Raw data counts rows inclusively: rows 2..5 of
  // 12 bytes make 48.
  if (coding == 3) return zvstream::codedLength(data);
  return static_cast<uint32_t>(lastRow - firstRow + 1) * rowBytes;
}

// 12 holds for both forms, since the extra header word of a coded bitmap is already part of its
// length: for length 10, 16 + 6 + 2 = 24 = 12 + 12.
int32_t CPlaceBitmapCommand::size() const { return 12 + roundUp4(dataLength()); }

uint16_t CPlaceBitmapCommand::serialise(SerialiseTarget& t) {
  uint8_t b[16] = {kOpPlaceBitmap, firstRow, 0, 0, coding, lastRow};
  be16(b + 2, x0);
  be16(b + 6, x1);
  be16(b + 8, rowBytes);
  uint32_t len = dataLength();
  bool coded = coding == 3;
  // The exact length goes out here, unlike the image planes, which send it rounded up to four.
  if (coded) storeBE32(b + 12, len);
  uint16_t st = writeFixed(*t.writer, b, coded ? 16 : 12);
  if (!st) st = writeData(*t.writer, data, len, coded);
  return st;
}

uint32_t CPlaceImagePlaneCommand::dataLength() const {
  if (coding == 8) return zvstream::codedLength(data);
  return static_cast<uint32_t>(lastRow - firstRow + 1) * rowBytes;
}

int32_t CPlaceImagePlaneCommand::size() const { return 8 + roundUp4(dataLength()); }

uint16_t CPlaceImagePlaneCommand::serialise(SerialiseTarget& t) {
  // rowBytes is not sent for a plane; it only serves to work out the length of raw data.
  uint8_t b[12] = {kOpPlaceImagePlane, firstRow, 0, 0, coding, lastRow};
  be16(b + 2, x0);
  be16(b + 6, x1);
  uint32_t len = dataLength();
  bool coded = coding == 8;
  if (coded) storeBE32(b + 8, static_cast<uint32_t>(roundUp4(len)));  // the rounded length
  uint16_t st = writeFixed(*t.writer, b, coded ? 12 : 8);
  if (!st) st = writeData(*t.writer, data, len, coded);
  return st;
}

namespace {
bool planeCoded(uint8_t codings, int plane) { return codings & (plane == 0 ? 0x80 : 0x08); }
}  // namespace

uint32_t CPlaceImagePlanes2Command::planeLength(int plane) const {
  if (planeCoded(codings, plane)) return zvstream::codedLength(planes[plane]);
  return static_cast<uint32_t>(lastRow - firstRow + 1) * rowBytes;
}

int32_t CPlaceImagePlanes2Command::size() const { return 8 + roundUp4(planeLength(0)) + roundUp4(planeLength(1)); }

uint16_t CPlaceImagePlanes2Command::serialise(SerialiseTarget& t) {
  uint8_t b[8] = {kOpPlaceImagePlanes2, firstRow, 0, 0, codings, lastRow};
  be16(b + 2, x0);
  be16(b + 6, x1);
  // With both planes coded this reserves 16 bytes: the header and two length words. On the wire
  // each length word stands directly before its own plane, so the second follows the first plane's
  // padded data.
  int32_t fixed = 8 + (planeCoded(codings, 0) ? 4 : 0) + (planeCoded(codings, 1) ? 4 : 0);
  uint16_t st = t.writer->ensureRoom(fixed);
  if (!st) st = t.writer->writeBytes(b, 8);
  for (int p = 0; p < 2 && !st; ++p) {
    uint32_t len = planeLength(p);
    bool coded = planeCoded(codings, p);
    if (coded) {
      uint8_t l[4];
      storeBE32(l, static_cast<uint32_t>(roundUp4(len)));
      st = t.writer->writeBytes(l, 4);
    }
    if (!st) st = writeData(*t.writer, planes[p], len, coded);
  }
  return st;
}

void CPlaceImagePlanes2Command::release(immd::Heap& h) {
  for (int p = 0; p < 2; ++p) {
    // Coded buffers go back to the coders and raw ones to the heap, chosen per plane, so codings
    // must not change while a buffer is owned.
    if (planeCoded(codings, p)) zvstream::freeCodedBuffer(owned[p]);
    else h.Free(owned[p]);
    owned[p] = nullptr;
  }
}

// ---------------------------------------------------------------- shapes
uint16_t CSpansCommand::serialise(SerialiseTarget& t) {
  CPacketWriter& w = *t.writer;
  uint16_t st = 0;
  // Flushes early, with a margin of 197 bytes beyond the entries. If the flush fails, the entries
  // stay with the command until release.
  if (w.blockCount() + 197 + 6 * count > kBlockBytes) st = w.flushBlock();
  if (st) return st;
  uint8_t b[4] = {kOpSpans, 0, 0, 0};
  be16(b + 2, count);
  st = w.writeBytes(b, 4);
  for (uint16_t i = 0; i < count && !st; ++i) {
    const auto e = entry<SpanEntry>(i);
    // The wire order differs from SpanEntry: the row and a zero byte go between x0 and x1.
    uint8_t s[6] = {0, 0, e.row, 0, 0, 0};
    be16(s, e.x0);
    be16(s + 4, e.x1);
    st = w.writeBytes(s, 6);
  }
  // An odd count leaves two bytes to fill: 3 spans take 4 + 18 = 22 bytes and are padded to 24.
  if (!st) st = w.putZeros(static_cast<size_t>(size() - 4 - 6 * count));
  // The entries are freed even after a failed write, so a second serialise would have nothing to
  // read.
  release(*t.heap);
  return st;
}

uint16_t CRectsCommand::serialise(SerialiseTarget& t) {
  CPacketWriter& w = *t.writer;
  // Asks for room for the header and all entries at once, not just the header.
  uint16_t st = w.ensureRoom(4 + 6 * count);
  if (st) return st;
  uint8_t b[4] = {kOpRects, 0, 0, 0};
  be16(b + 2, count);
  st = w.writeBytes(b, 4);
  for (uint16_t i = 0; i < count && !st; ++i) {
    const auto e = entry<RectEntry>(i);
    uint8_t s[6] = {0, 0, 0, 0, e.first, e.last};
    be16(s, e.x0);
    be16(s + 2, e.x1);
    st = w.writeBytes(s, 6);
  }
  if (!st) st = w.putZeros(static_cast<size_t>(size() - 4 - 6 * count));
  release(*t.heap);
  return st;
}

uint16_t CColumnRunsCommand::serialise(SerialiseTarget& t) {
  CPacketWriter& w = *t.writer;
  uint8_t b[4] = {kOpColumnRuns, 0, 0, 0};
  be16(b + 2, count);
  // Only the header gets reserved room; the entries follow byte by byte. They are four bytes each,
  // so no padding is needed.
  uint16_t st = writeFixed(w, b, 4);
  for (uint16_t i = 0; i < count && !st; ++i) {
    const auto e = entry<ColumnRunEntry>(i);
    uint8_t s[4] = {e.first, e.length, 0, 0};
    be16(s + 2, e.x);
    for (int k = 0; k < 4 && !st; ++k) st = w.putByte(s[k]);
  }
  release(*t.heap);
  return st;
}

uint16_t CRowRunsCommand::serialise(SerialiseTarget& t) {
  CPacketWriter& w = *t.writer;
  uint8_t b[4] = {kOpRowRuns, first, 0, 0};
  be16(b + 2, count);
  uint16_t st = writeFixed(w, b, 4);
  for (uint16_t i = 0; i < count && !st; ++i) {
    uint8_t s[4];
    be16(s, array[i].x0);
    be16(s + 2, array[i].x1);
    for (int k = 0; k < 4 && !st; ++k) st = w.putByte(s[k]);
  }
  t.heap->Free(array);
  array = nullptr;
  return st;
}

uint16_t CRectCommand::serialise(SerialiseTarget& t) {
  uint8_t b[8] = {kOpRect, first, 0, 0, 0, 0, last, 0};
  be16(b + 2, x0);
  be16(b + 4, x1);
  return writeFixed(*t.writer, b, 8);
}

// Bounds are inclusive. The rectangle is absorbed only where one rectangle can still describe the
// result; 0xFFFF leaves this one unchanged and the caller has to keep the new one separately.
uint16_t CRectCommand::merge(int32_t nx0, int32_t nx1, int32_t nf, int32_t nl, int32_t) {
  int32_t ox0 = x0, ox1 = x1, of = first, ol = last;
  if (of <= nf && ox0 <= nx0 && nl <= ol && nx1 <= ox1) return 0;
  if (nx0 <= ox0 && nf <= of && ol <= nl && ox1 <= nx1) {
    x0 = static_cast<uint16_t>(nx0);
    x1 = static_cast<uint16_t>(nx1);
    first = static_cast<uint8_t>(nf);
    last = static_cast<uint8_t>(nl);
    return 0;
  }
  // Same columns: the rows may overlap or just touch. Rows 0..9 take in 10..14 and become 0..14,
  // while 11..14 would leave a gap and is refused.
  if (nx0 == ox0 && nx1 == ox1) {
    if (of <= nf && nf <= ol + 1 && nl > ol) {
      last = static_cast<uint8_t>(nl);
      return 0;
    }
    if (nf <= of && of - 1 <= nl && nl <= ol) {
      first = static_cast<uint8_t>(nf);
      return 0;
    }
    return 0xFFFF;
  }
  // Same rows, growing to the right: columns 10..19 take in 20..29 and become 10..29.
  if (nf == of && nl == ol) {
    if (ox0 <= nx0 && nx0 <= ox1 + 1 && nx1 > ox1) {
      x1 = static_cast<uint16_t>(nx1);
      return 0;
    }
    if (nx0 <= ox0 && ox1 - 1 <= nx1 && nx1 <= ox1) {
      x0 = static_cast<uint16_t>(nx0);
      return 0;
    }
  }
  return 0xFFFF;
}

uint16_t CBandRectCommand::serialise(SerialiseTarget& t) {
  uint8_t b[4] = {kOpBandRect, width, 0, 0};
  be16(b + 2, x0);
  return writeFixed(*t.writer, b, 4);
}

uint16_t CBandRectCommand::merge(int32_t nx0, int32_t nx1, int32_t nf, int32_t nl, int32_t bandHeight) {
  // This command has no rows on the wire and only one byte of width, so it accepts just rectangles
  // of the full band height that are at most 255 columns wide.
  if (nx1 - nx0 + 1 >= 256 || nf != 0 || nl != bandHeight - 1) return 0xFFFF;
  // e is the first column past the strip.
  int32_t ox0 = x0, e = x0 + width;
  if (nx0 >= ox0) {
    // Grows to the right: x0 100 with width 20 has e = 120, so columns 120..139 touch it and the
    // width becomes 40.
    if (nx0 <= e && nx1 + 1 > e && nx1 - ox0 + 1 < 256) {
      width = static_cast<uint8_t>(nx1 - ox0 + 1);
      return 0;
    }
    // An equal start goes on to the next test, where a new strip that ends no later than this one
    // is absorbed without a change.
    if (nx0 > ox0) return 0xFFFF;
  }
  // Grows to the left while the right edge stays: columns 90..99 before 100..119 give x0 90 and
  // width 30.
  if (ox0 - 1 <= nx1 && nx1 + 1 <= e && e - nx0 < 256) {
    x0 = static_cast<uint16_t>(nx0);
    width = static_cast<uint8_t>(e - nx0);
    return 0;
  }
  return 0xFFFF;
}

uint16_t CPlaceCachedImageCommand::serialise(SerialiseTarget& t) {
  uint8_t b[12] = {kOpPlaceCachedImage, firstRow, 0, 0, 0, 0, lastRow, sourceRow};
  be16(b + 2, x0);
  be16(b + 4, x1);
  be16(b + 8, sourceX);
  be16(b + 10, imageId);
  return writeFixed(*t.writer, b, 12);
}

void CPlaceBitmapCommand::release(immd::Heap& h) {
  // coding picks the matching way to free, so it must still be the value the buffer was made with.
  if (coding == 3) zvstream::freeCodedBuffer(owned);
  else h.Free(owned);
  owned = nullptr;
}

void CPlaceImagePlaneCommand::release(immd::Heap& h) {
  if (coding == 8) zvstream::freeCodedBuffer(owned);
  else h.Free(owned);
  owned = nullptr;
}

// ---------------------------------------------------------------- members
uint16_t CSegmentCommand::serialise(SerialiseTarget& t) {
  // The previous segment's last bytes go out before the new section opens.
  uint16_t st = t.writer->flushBlock();
  // The section is opened even after a failed flush; the earlier status is the one returned.
  uint16_t st2 = t.writer->beginSection(static_cast<uint32_t>(length), t.bandId);
  return st ? st : st2;
}

void CBufferHolderCommand::release(immd::Heap& h) {
  if (coded) zvstream::freeCodedBuffer(buffer);
  else h.Free(buffer);
  buffer = nullptr;
}

uint16_t CBufferHolderCommand::serialise(SerialiseTarget& t) {
  // Writes nothing and frees the buffer when its turn comes, so a holder must stand after the
  // image commands that point into it.
  release(*t.heap);
  return 0;
}

}  // namespace zvmono
