/*
 * Encodes image commands as 32-bit words and manages the records of cached images. The builders
 * check their arguments, fill a command and append it to a band's list, adding its StreamBytes to
 * the list's total; Encode later writes the same number of bytes. For cached images,
 * ImageCacheResourceBytes must run first, because it settles the method and length that
 * WriteImageCacheResources sends, and MarkImageCacheSent follows once the section is out.
 * PutCachedImageBands cuts a placement at band boundaries and brings each band's state up to date
 * before its PutImage.
 */
#include "engine/stream/image_commands.h"

#include <algorithm>
#include <cstring>

#include "engine/core/band_surface.h"

namespace zvstream {

using namespace immd;

// A null pointer here is allowed and leaves all cached images raw.
CompressImageDataFn cachedImageCoder = &CodeCachedImageBits;

namespace {
inline uint32_t PadTo4(uint32_t n) { return (n + 3) & ~3u; }
// The first byte lands in the top bits. Each value is cut to 8 bits, so callers may pass a 16-bit
// field shifted and unshifted to get its high and low byte.
inline uint32_t PackWord(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return ((b0 & 0xFF) << 24) | ((b1 & 0xFF) << 16) | ((b2 & 0xFF) << 8) | (b3 & 0xFF);
}
inline uint32_t PackWordHalf(uint32_t b0, uint32_t b1, uint32_t h) { return PackWord(b0, b1, h >> 8, h); }

// Data after the header: the coded length word and the bytes after it, or the
// raw bytes; then padding.
ImmdStatus PutData(CodeWriter& w, const uint8_t* data, uint32_t raw, bool coded, bool exactLength) {
  // A coded buffer of 13 bytes sends the length word (13 if exact, else 16), then 9 bytes of code
  // and 3 zeros, 16 bytes in all. The length word is rewritten through PutCodeWord because the
  // buffer holds it in machine order.
  ImmdStatus st = IMMD_OK;
  uint32_t n = raw;
  if (coded) {
    const uint32_t length = CodedLength(data);
    st = PutCodeWord(w, exactLength ? length : PadTo4(length));
    data += 4;
    n = length - 4;
  }
  if (st == IMMD_OK) st = PutCodeBytes(w, data, n);
  if (st == IMMD_OK) st = PutCodeZeros(w, PadTo4(n) - n);
  return st;
}

// Must agree with what PutData writes, padding included, since the byte totals of the lists are
// built from it.
uint32_t DataBytes(const uint8_t* data, uint32_t raw, bool coded) { return coded ? PadTo4(CodedLength(data)) : PadTo4(raw); }

// Takes ownership of the command: a failed append deletes it. Null is accepted so that builders
// can pass on a failed allocation. The data the command points to is not freed here.
template <class T>
ImmdStatus Append(Heap& h, BandCommandList* l, T* c) {
  if (!c) return IMMD_NO_MEMORY;
  if (AppendBandCommand(h, l, c) != IMMD_OK) {
    h.Delete(c);
    return IMMD_NO_MEMORY;
  }
  l->byteTotal += c->StreamBytes();
  l->lastRectangle = nullptr;
  return IMMD_OK;
}
}  // namespace

// One-bit rows round up to whole bytes, so 10 pixels take 2. The builders call this with width 1
// and treat 0 as an unknown format.
uint32_t FormatRowBytes(uint8_t format, uint32_t width) {
  switch (format) {
    case 0x00: return (width + 7) / 8;
    case 0x20: case 0x30: case 0x60: case 0x80: case 0x90: case 0xC0: return width;
    case 0xD0: return width * 2;
    case 0x40: case 0x50: case 0xA0: case 0xB0: return width * 4;
    default: return 0;
  }
}

uint32_t CodedLength(const uint8_t* coded) {
  uint32_t n;
  // Copied bytewise, so the buffer needs no particular alignment.
  std::memcpy(&n, coded, 4);
  return n;
}

uint32_t CImageCommand::StreamBytes() const {
  const bool coded = (formatMethod & 0x0F) != 0;
  return 8 + DataBytes(data, FormatRowBytes(formatMethod & 0xF0, width) * rows, coded);
}

ImmdStatus CImageCommand::Encode(CodeWriter& w) const {
  const bool coded = (formatMethod & 0x0F) != 0;
  // Row 5 and x 0x0123 give the word 0x82050123; the top byte equals Id().
  ImmdStatus st = PutCodeWord(w, PackWordHalf(0x82, row, x));
  if (st == IMMD_OK) st = PutCodeWord(w, PackWordHalf(formatMethod, rows, width));
  if (st == IMMD_OK) st = PutData(w, data, FormatRowBytes(formatMethod & 0xF0, width) * rows, coded, false);
  return st;
}

uint32_t CScaledImageCommand::StreamBytes() const {
  const bool coded = (formatMethod & 0x0F) != 0;
  // 16 is the four header words that Encode writes before the data; the two must change together.
  return 16 + DataBytes(data, uint32_t{sourceWidth} * sourceRows * pixelBytes, coded);
}

ImmdStatus CScaledImageCommand::Encode(CodeWriter& w) const {
  const bool coded = (formatMethod & 0x0F) != 0;
  ImmdStatus st = PutCodeWord(w, PackWordHalf(0x92, row, x));
  if (st == IMMD_OK) st = PutCodeWord(w, PackWord(outWidth >> 8, outWidth, formatMethod, outRows));
  if (st == IMMD_OK) st = PutCodeWord(w, (uint32_t{stepX} << 16) | stepY);
  if (st == IMMD_OK) st = PutCodeWord(w, PackWordHalf(0, sourceRows, sourceWidth));
  if (st == IMMD_OK) st = PutData(w, data, uint32_t{sourceWidth} * sourceRows * pixelBytes, coded, false);
  return st;
}

uint32_t CBitmapCommand::StreamBytes() const { return 8 + DataBytes(data, (width + 7u) / 8 * rows, coded); }

ImmdStatus CBitmapCommand::Encode(CodeWriter& w) const {
  ImmdStatus st = PutCodeWord(w, PackWordHalf(0x83, row, x));
  if (st == IMMD_OK) st = PutCodeWord(w, PackWordHalf(coded ? 0x0F : 0x00, rows, width));
  // Unlike Image and ScaledImage, the length word here carries the exact coded length, not the
  // padded one.
  if (st == IMMD_OK) st = PutData(w, data, (width + 7u) / 8 * rows, coded, true);
  return st;
}

ImmdStatus CPutImageCommand::Encode(CodeWriter& w) const {
  ImmdStatus st = PutCodeWord(w, PackWordHalf(0xC1, row, x));
  if (st == IMMD_OK) st = PutCodeWord(w, PackWord(width, rows, firstImageRow, 0));
  if (st == IMMD_OK) st = PutCodeWord(w, (uint32_t{firstImageColumn} << 16) | entryId);
  return st;
}

// Id 0x0105 gives the word 0xC2010500.
ImmdStatus CClearImageCommand::Encode(CodeWriter& w) const { return PutCodeWord(w, PackWord(0xC2, entryId >> 8, entryId, 0)); }

ImmdStatus AppendImageCommand(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint8_t rows,
                              uint8_t format, uint8_t method, const uint8_t* data, uint8_t blend) {
  // Formats are folded first and then swapped for their blended forms, so 0x50 with blending ends
  // as 0xA0 by way of 0x40. Formats without a blended form pass unchanged.
  if (format == 0x50) format = 0x40;
  if (format == 0x30) format = 0x20;
  if (blend) {
    if (format == 0x40) format = 0xA0;
    else if (format == 0x80) format = 0x60;
    else if (format == 0x20) format = 0xC0;
  }
  if ((format != 0x00 && FormatRowBytes(format, 1) == 0) || method > 0x0F || !data) return IMMD_BAD_ARGUMENT;
  // The length counts its own four bytes; below 4, the subtraction in PutData would wrap to a huge
  // count.
  if (method && CodedLength(data) < 4) return IMMD_BAD_ARGUMENT;
  auto* c = h.New<CImageCommand>();
  if (c) {
    c->row = row;
    c->x = x;
    c->width = width;
    c->rows = rows;
    c->formatMethod = static_cast<uint8_t>(format | method);
    c->data = data;
  }
  return Append(h, l, c);
}

ImmdStatus AppendScaledImageCommand(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t outWidth,
                                    uint8_t outRows, uint16_t sourceWidth, uint8_t sourceRows, uint8_t format,
                                    uint8_t method, int32_t stepX, int32_t stepY, const uint8_t* data, uint8_t blend,
                                    int32_t space) {
  // Without blending the format code is sent as 0 whatever was passed, so the raw size comes from
  // pixelBytes and not from the format.
  if (!blend) format = 0;
  else if (format == 0x40) format = 0xA0;
  if ((format != 0x00 && FormatRowBytes(format, 1) == 0) || method > 0x0F || !data) return IMMD_BAD_ARGUMENT;
  if (method && CodedLength(data) < 4) return IMMD_BAD_ARGUMENT;
  auto* c = h.New<CScaledImageCommand>();
  if (c) {
    c->row = row;
    c->x = x;
    c->outWidth = outWidth;
    c->outRows = outRows;
    c->sourceWidth = sourceWidth;
    c->sourceRows = sourceRows;
    c->formatMethod = static_cast<uint8_t>(format | method);
    c->stepX = static_cast<uint16_t>(stepX);
    c->stepY = static_cast<uint16_t>(stepY);
    c->pixelBytes = space == 1 ? 1 : 4;
    c->data = data;
  }
  return Append(h, l, c);
}

ImmdStatus AppendBitmapCommand(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint8_t rows,
                               bool coded, const uint8_t* data) {
  if (!data || (coded && CodedLength(data) < 4)) return IMMD_BAD_ARGUMENT;
  auto* c = h.New<CBitmapCommand>();
  if (c) {
    c->row = row;
    c->x = x;
    c->width = width;
    c->rows = rows;
    c->coded = coded;
    c->data = data;
  }
  return Append(h, l, c);
}

ImmdStatus AppendPutImageCommand(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint8_t width, uint8_t rows,
                                 uint8_t firstImageRow, uint16_t firstImageColumn, uint16_t entryId) {
  auto* c = h.New<CPutImageCommand>();
  if (c) {
    c->row = row;
    c->x = x;
    c->width = width;
    c->rows = rows;
    c->firstImageRow = firstImageRow;
    c->firstImageColumn = firstImageColumn;
    c->entryId = entryId;
  }
  return Append(h, l, c);
}

ImmdStatus AddClearImage(Heap& h, BandCommandList* l, uint16_t entryId) {
  auto* c = h.New<CClearImageCommand>();
  if (c) c->entryId = entryId;
  return Append(h, l, c);
}

// ------------------------------------------------------------ cached images

namespace {
// Visits retired records too, because commands placed earlier on the page may still name them.
template <class F>
void ForEachRecord(const ImageCacheRecords& c, F f) {
  for (ImageCacheRecord* r = c.slots; r; r = r->next) f(r);
  for (ImageCacheRecord* r = c.retired; r; r = r->next) f(r);
}
uint32_t RawBytes(const ImageCacheRecord& r) { return (r.width + 7u) / 8 * r.height; }
}  // namespace

uint32_t ImageCacheResourceBytes(Heap& h, ImageCacheRecords& c) {
  uint32_t total = 0;
  ForEachRecord(c, [&](ImageCacheRecord* r) {
    if (r->skip || !r->bits) return;
    // Method 0 means not coded yet, so raw records are tried again on a later call, while coded
    // ones only have their length read.
    if (r->method == 0) {
      r->encodedLength = RawBytes(*r);
      if (cachedImageCoder) {
        if (uint8_t* coded = cachedImageCoder(h, r->bits, r->width, r->height)) {
          // The code must be strictly shorter. A 24 by 24 image has 72 raw bytes; a code of 50
          // replaces them and adds 8 + 52 = 60 bytes to the total.
          if (CodedLength(coded) < r->encodedLength) {
            h.Free(r->bits);
            r->bits = coded;
            r->method = 3;
            r->encodedLength = CodedLength(coded);
          } else {
            h.Free(coded);
          }
        }
      }
    } else {
      r->encodedLength = CodedLength(r->bits);
    }
    total += 8 + PadTo4(r->encodedLength);
  });
  return total;
}

ImmdStatus WriteImageCacheResources(CodeWriter& w, const ImageCacheRecords& c) {
  ImmdStatus st = IMMD_OK;
  ForEachRecord(c, [&](ImageCacheRecord* r) {
    // The loop cannot be left early, so after a failure the remaining records are passed over and
    // the first error is kept.
    if (st != IMMD_OK || r->skip || !r->bits) return;
    st = PutCodeWord(w, PackWord(0xC0, r->width, r->height, r->method));
    if (st == IMMD_OK) st = PutCodeWord(w, uint32_t{r->id} << 16);
    if (st == IMMD_OK) st = PutData(w, r->bits, r->encodedLength, r->method != 0, true);
  });
  return st;
}

void MarkImageCacheSent(ImageCacheRecords& c) {
  ForEachRecord(c, [](ImageCacheRecord* r) { r->skip = 1; });
}

ImmdStatus ReleaseImageCacheRecords(Heap& h, ImageCacheRecords& c, CBandRecord* finalBand, int32_t pageKind) {
  ImmdStatus st = IMMD_OK;
  while (ImageCacheRecord* r = c.retired) {
    // After one failed hand-over the status stays set, and the bits of that record and of those
    // after it are freed at once.
    if (r->bits && finalBand && finalBand->list && pageKind > 1 && st == IMMD_OK) {
      st = AddDeferredFree(h, finalBand, r->bits, nullptr);
      // Cleared because the band owns the bits now; the Free below must not release them too.
      if (st == IMMD_OK) r->bits = nullptr;
    }
    h.Free(r->bits);
    h.Free(r->streamBits);
    c.retired = r->next;
    h.Delete(r);
  }
  return st;
}

void FreeImageCacheRecords(Heap& h, ImageCacheRecords& c) {
  ReleaseImageCacheRecords(h, c, nullptr, 0);
  // The table only points at records of this list, so it is freed afterwards without a walk of its
  // own.
  while (ImageCacheRecord* r = c.slots) {
    h.Free(r->bits);
    h.Free(r->streamBits);
    c.slots = r->next;
    h.Delete(r);
  }
  h.Free(c.table);
  c.table = nullptr;
  c.tableSize = 0;
}

// ------------------------------------------------------------ cached images in bands

ImmdStatus SyncCachedImageState(Heap& h, CBandRecord* r, uint8_t row, uint16_t x, uint16_t entryId,
                                uint8_t firstImageRow, uint16_t firstImageColumn, uint8_t width, uint8_t rows,
                                ImmdPaintContext* pc) {
  // The printer takes the column as its source phase: the next image or
  // bitmap that needs a phase sends it again.
  r->bitPhase = static_cast<int32_t>(uint32_t{firstImageColumn} << 16);
  r->scalePhaseX = r->bitPhase;
  if (ImmdStatus st = r->EmitFillState(h, pc)) return st;
  if (ImmdStatus st = r->EmitImageColors(h, pc)) return st;
  // The image blend descriptor is state of the image it is meant for, so it
  // goes before the PutImage.
  if (pc->alphaMode == 1 && !SameBlendDesc(&r->imageRange, &pc->imageRange)) {
    if (ImmdStatus st = BuildAlphaBlendTable(h, r->list, 1, pc->imageRange)) return st;
    r->imageRange = pc->imageRange;
  }
  return AppendPutImageCommand(h, r->list, row, x, width, rows, firstImageRow, firstImageColumn, entryId);
}

ImmdStatus PutCachedImageBands(ImmdEngine* e, int32_t originX, int32_t originY, const SixteenthBox& box,
                               const ImageCacheRecord& entry) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImmdPaintContext* pc = &e->page->ctx;
  const int32_t bandHeight = e->bandHeight;
  // Whole pixels by rounding down: 168 sixteenths become 10. Origin and box are cut the same way,
  // so their differences stay within the image.
  const int32_t left = box.left >> 4, top = box.top >> 4, right = box.right >> 4, bottom = box.bottom >> 4;
  const int32_t ox = originX >> 4, oy = originY >> 4;
  int32_t m = bottom - top;
  const int32_t w = right - left;
  int32_t l = top % bandHeight;
  int32_t t = top / bandHeight;
  int32_t o = std::min(m, bandHeight - l);
  if (w <= 0 || o <= 0 || top < 0 || left < 0) return IMMD_OK;
  int32_t r = top - oy;
  const int32_t column = left - ox;
  // Fields of the command: the part must lie inside the cached image.
  if (r < 0 || column < 0 || r + m > entry.height || column + w > entry.width) return IMMD_BAD_ARGUMENT;
  // With bands of 128 rows, a 20-row image at row 120 puts 8 rows in band 0 at row 120, then 12 in
  // band 1 at row 0, starting from image row 8. Rows past the last band are dropped without an
  // error.
  while (m > 0 && t < pc->bandCount && t < e->bands->recordCount) {
    CBandRecord* rec = e->bands->GetRecord(t);
    if (ImmdStatus st = rec->CreateList(e->heap, static_cast<uint16_t>(t), pc)) return st;
    if (ImmdStatus st = SyncCachedImageState(e->heap, rec, static_cast<uint8_t>(l), static_cast<uint16_t>(left),
                                             entry.id, static_cast<uint8_t>(r), static_cast<uint16_t>(column),
                                             static_cast<uint8_t>(w), static_cast<uint8_t>(o), pc))
      return st;
    l = 0;
    r += o;
    m -= o;
    o = std::min(bandHeight, m);
    ++t;
  }
  return IMMD_OK;
}

}  // namespace zvstream
