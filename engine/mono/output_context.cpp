/*
 * Keeps the image and pattern resources of a page and writes the finished page through the section
 * writer. beginPage sets the page's sizes and allocates one band area, which the lists from
 * createList borrow as work space and sendRasterBand uses to build sections. Registering a
 * resource adds its coded size to a pending count, and emitPage sends the definitions ahead of the
 * bands, each band as its command list or as raster. resetPage then closes the cycle and carries
 * the images still defined over to later pages.
 */
#include "engine/mono/output_context.h"

#include <cstring>

#include "engine/coders/bit_run.h"
#include "engine/coders/image_coder.h"

namespace zvmono {

namespace {
constexpr uint32_t kHalfMegabyte = 524288;
// Both arguments are evaluated before the call, so in st = firstNonZeroOf(st, write) the write is
// still tried after an earlier failure. The chain runs to its end and reports the first error.
uint16_t firstNonZeroOf(uint16_t a, uint16_t b) { return a ? a : b; }
void storeBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
}  // namespace

// ------------------------------------------------------------ image registry
ImageEntry* ImageRegistry::allocEntry() {
  // Nodes are appended at the tail and never move, so entry pointers stay valid while more are
  // added, until keepDefined compacts the chain. used and next are not set here, which relies on
  // zeroed memory from Alloc.
  if (!last_ || last_->used == 100) {
    Node* n = static_cast<Node*>(heap_.Alloc(sizeof(Node)));
    if (!n) return nullptr;
    if (last_) last_->next = n;
    else first_ = n;
    last_ = n;
  }
  ImageEntry* e = &last_->entries[last_->used++];
  *e = ImageEntry{};
  return e;
}

// An id can occur more than once, for example when it is defined again after a release.
// definedOnly passes over the released entries; among the rest the earliest wins.
ImageEntry* ImageRegistry::find(uint16_t id, bool definedOnly) {
  for (Node* n = first_; n; n = n->next)
    for (uint16_t i = 0; i < n->used; ++i) {
      ImageEntry& e = n->entries[i];
      if (e.id == id && (!definedOnly || e.state == kImageDefined)) return &e;
    }
  return nullptr;
}

// The state is not looked at, so an image already marked for release is still found.
const ImageEntry* ImageRegistry::findSized(uint16_t id, bool nonEmpty) const {
  for (Node* n = first_; n; n = n->next)
    for (uint16_t i = 0; i < n->used; ++i) {
      const ImageEntry& e = n->entries[i];
      if (e.id == id && (!nonEmpty || (e.width && e.height))) return &e;
    }
  return nullptr;
}

size_t ImageRegistry::size() const {
  size_t s = 0;
  for (Node* n = first_; n; n = n->next) s += n->used;
  return s;
}

void ImageRegistry::freeData(immd::Heap& heap, ImageEntry& e) {
  // Coding 3 marks a buffer that came from the coder and has to go back through its own release
  // function; other data belongs to the heap.
  if (e.coding == 3) zvstream::freeCodedBuffer(e.data);
  else heap.Free(e.data);
  e.data = nullptr;
}

void ImageRegistry::clear() {
  for (Node* n = first_; n;) {
    Node* next = n->next;
    for (uint16_t i = 0; i < n->used; ++i) freeData(heap_, n->entries[i]);
    heap_.Free(n);
    n = next;
  }
  first_ = last_ = nullptr;
}

// Takes over the other registry's nodes and then compacts the joined chain in place. Both
// registries must use the same heap, because nodes and data of either are freed through this one.
void ImageRegistry::keepDefined(ImageRegistry& other) {
  if (other.first_) {
    if (last_) last_->next = other.first_;
    else first_ = other.first_;
    last_ = other.last_;
    other.first_ = other.last_ = nullptr;
  }
  Node* wn = first_;
  uint16_t wi = 0;
  for (Node* rn = first_; rn; rn = rn->next) {
    uint16_t used = rn->used;
    for (uint16_t ri = 0; ri < used; ++ri) {
      ImageEntry e = rn->entries[ri];
      if (e.state != kImageDefined) {
        freeData(heap_, e);
        continue;
      }
      // The write position moves on only when one more entry needs room, so it never passes the
      // reading node and wn cannot run off the chain. With nodes of 100 and 30 entries and 50 of
      // the first released, the remaining 80 end up in the first node and the second is freed.
      if (wi == 100) {
        wn->used = 100;
        wn = wn->next;
        wi = 0;
      }
      wn->entries[wi++] = e;
    }
  }
  if (!wn) return;
  wn->used = wi;
  Node* rest = wn->next;
  wn->next = nullptr;
  last_ = wn;
  // Entries in these nodes were either copied forward or had their data freed above, so only the
  // nodes themselves go.
  while (rest) {
    Node* next = rest->next;
    heap_.Free(rest);
    rest = next;
  }
  // An empty chain is left as two null pointers, since allocEntry takes a non-null last_ as a node
  // to fill.
  if (wi == 0 && wn == first_) {
    heap_.Free(wn);
    first_ = last_ = nullptr;
  }
}

// ------------------------------------------------------------ pattern registry
PatternEntry* PatternRegistry::allocEntry() {
  // New nodes go to the front, so only the first one can have room, and a walk does not follow the
  // order of registration.
  if (!first_ || first_->used == 50) {
    Node* n = static_cast<Node*>(heap_.Alloc(sizeof(Node)));
    if (!n) return nullptr;
    n->next = first_;
    first_ = n;
  }
  PatternEntry* e = &first_->entries[first_->used++];
  *e = PatternEntry{};
  return e;
}

const PatternEntry* PatternRegistry::find(uint16_t id) const {
  const PatternEntry* found = nullptr;
  // forEach has no early exit; the test on found keeps the first match.
  forEach([&](const PatternEntry& e) {
    if (!found && e.id == id) found = &e;
  });
  return found;
}

// Frees the nodes only. The bits were registered by pointer and stay with whoever supplied them.
void PatternRegistry::clear() {
  for (Node* n = first_; n;) {
    Node* next = n->next;
    heap_.Free(n);
    n = next;
  }
  first_ = nullptr;
}

// ------------------------------------------------------------ context
int32_t bandBudget(uint32_t printerMemoryMB, int32_t bandCount, int32_t bandHeight, int32_t rowBytes) {
  // The smaller of a band's share of printer memory and half its raster size. For 100 bands of 64
  // rows at 640 bytes, half is 20480: 16 MB gives a share of 167772, so the budget is 20480, while
  // 1 MB gives 10485, which is then the budget. Zero bands would divide by zero.
  if (bandCount <= 0) return 0;
  float memory = static_cast<float>(printerMemoryMB) * 1048576.0f;
  float share = memory / static_cast<float>(bandCount);
  float half = static_cast<float>(bandHeight) * static_cast<float>(rowBytes) * 0.5f;
  return static_cast<int32_t>(share > half ? half : share);
}

COutputContext::COutputContext(immd::Heap& heap, ImmdHostCallback callback, void* user, uint32_t printerMemoryMB,
                               int32_t workLimit, uint32_t optionFlags)
    : heap_(heap), writer_(callback, user), printerMemory_(printerMemoryMB), workLimit_(workLimit),
      options_(optionFlags), pageImages_(heap), residentImages_(heap), patterns_(heap), patterns2_(heap) {}

COutputContext::~COutputContext() {
  heap_.Free(bandBitmap_);
  pageImages_.clear();
  residentImages_.clear();
}

uint16_t COutputContext::beginPage(int32_t lastX, int32_t rowBytes, int32_t bandHeight, int32_t bandCount) {
  heap_.Free(bandBitmap_);
  // Room for a raster band section built in place (a one-plane band's bytes
  // with its 24-byte head and sum; in two-plane mode both halves with their
  // heads), so that sending a raster band never needs memory.
  const int32_t bandBytes = bandHeight * rowBytes;
  // The two-plane extra of 48 is a 4-byte head, 20 bytes before each coded half and a 4-byte sum.
  // 64 rows of 640 bytes need 81968 bytes, or 40992 with one plane.
  bandBitmapBytes_ = twoPlanes_ ? 2 * bandBytes + 48 : bandBytes + 32;
  fallbacks_ = 0;
  bandBitmap_ = static_cast<uint8_t*>(heap_.Alloc(static_cast<size_t>(bandBitmapBytes_)));
  if (!bandBitmap_) {
    bandBitmapBytes_ = 0;
    return 0xFF01;
  }
  lastX_ = lastX;
  rowBytes_ = rowBytes;
  bandHeight_ = bandHeight;
  bandCount_ = bandCount;
  // Computed anew for each page, which also undoes a budget that resources of the page before had
  // set to 0.
  budget_ = bandBudget(printerMemory_, bandCount, bandHeight, rowBytes);
  return 0;
}

// Stores the pointer without copying, so the bits must stay in place until the registry is
// cleared. Ids are not compared here; callers that may repeat one use the Once form.
uint16_t COutputContext::addPatternResource(uint16_t width, uint16_t height, uint8_t* bits, uint16_t id) {
  PatternEntry* e = patterns_.allocEntry();
  if (!e) return 0xFF01;
  *e = PatternEntry{width, height, id, bits, nullptr};
  // Counts what sendPatternDefinitions will write, the bits plus an 8-byte head: a 128 by 128 tile
  // adds 2056.
  pendingPattern_ += static_cast<uint32_t>(width) * height / 8 + 8;
  // Once the pending patterns reach half the printer's memory or the size of one raster band, the
  // budget is 0 until beginPage computes it again.
  if (pendingPattern_ >= static_cast<uint64_t>(printerMemory_) * kHalfMegabyte ||
      static_cast<int64_t>(pendingPattern_) >= static_cast<int64_t>(bandHeight_) * rowBytes_)
    budget_ = 0;
  return 0;
}

uint16_t COutputContext::addTwoPlanePatternResource(uint16_t width, uint16_t height, uint8_t* bits, uint8_t* bits2,
                                                    uint16_t id) {
  PatternEntry* e = patterns2_.allocEntry();
  if (!e) return 0xFF01;
  *e = PatternEntry{width, height, id, bits, bits2};
  // Both planes share one 8-byte head, so only the bits are doubled.
  pendingPattern2_ += (static_cast<uint32_t>(width) * height / 8) * 2 + 8;
  if (pendingPattern2_ >= static_cast<uint64_t>(printerMemory_) * kHalfMegabyte ||
      static_cast<int64_t>(pendingPattern2_) >= static_cast<int64_t>(bandHeight_) * rowBytes_)
    budget_ = 0;
  return 0;
}

uint16_t COutputContext::addPatternResourceOnce(uint16_t width, uint16_t height, uint8_t* bits, uint16_t id) {
  // Only the id is compared: a second registration with other bits is ignored and the first stays
  // in force.
  if (patterns_.find(id)) return 0;
  return addPatternResource(width, height, bits, id);
}

uint16_t COutputContext::addTwoPlanePatternResourceOnce(uint16_t width, uint16_t height, uint8_t* bits,
                                                        uint8_t* bits2, uint16_t id) {
  if (patterns2_.find(id)) return 0;
  return addTwoPlanePatternResource(width, height, bits, bits2, id);
}

// The counts have to go with the entries, because sendPatternDefinitions announces its section
// length from them.
void COutputContext::dropPatternResources() {
  patterns_.clear();
  patterns2_.clear();
  pendingPattern_ = 0;
  pendingPattern2_ = 0;
}

// Takes ownership of data: from here it is kept in the entry, replaced by its coded form, or freed
// if no entry can be made.
uint16_t COutputContext::addImageResource(uint16_t id, uint8_t width, uint8_t height, uint8_t* data) {
  if (!data) return 0xFF02;
  int32_t rowLen = (width + 7) / 8;
  uint8_t* coded = nullptr;
  // A single row is kept as it is, and so is an image for which the coder returns null.
  if (height != 1) coded = zvstream::codeBitRunRows(width, height, rowLen, data);
  ImageEntry* e = pageImages_.allocEntry();
  if (!e) {
    zvstream::freeCodedBuffer(coded);
    heap_.Free(data);
    return 0xFF01;
  }
  e->width = width;
  e->height = height;
  e->id = id;
  e->state = kImageDefined;
  if (coded) {
    heap_.Free(data);
    e->coding = 3;
    e->data = coded;
    e->size = zvstream::codedLength(coded);
  } else {
    e->coding = 0;
    e->data = data;
    e->size = static_cast<uint32_t>(rowLen) * height;
  }
  // Data is padded to four bytes and headed by eight: 13 bytes count as 24. The same sum fits
  // coded data, whose head is 12 bytes but whose first 4 bytes are not sent: 12 + 9 + 3 = 24.
  pendingImage_ += (e->size + 3) / 4 * 4 + 8;
  if (pendingImage_ >= static_cast<uint64_t>(printerMemory_) * kHalfMegabyte) budget_ = 0;
  return 0;
}

// Resident images are searched first, and only defined entries match. A release still pending is
// written by finishPage, while one that went out with a list is not repeated; keepDefined frees
// both kinds.
void COutputContext::markImageResource(uint16_t id, bool sent) {
  ImageEntry* e = residentImages_.find(id, true);
  if (!e) e = pageImages_.find(id, true);
  if (e) e->state = sent ? kImageReleasedByCommand : kImageReleasePending;
}

void COutputContext::markSent(void* self, uint16_t id) {
  static_cast<COutputContext*>(self)->markImageResource(id, true);
}

uint16_t COutputContext::sendImageDefinitions(uint16_t id) {
  // The length given to beginSection is the number of bytes written plus 4, as in the other
  // sections here. Entries are therefore sent whatever their state, since pendingImage_ counted
  // them all.
  uint16_t st = writer_.beginSection(pendingImage_ + 4, id);
  pageImages_.forEach([&](ImageEntry& e) {
    uint8_t h[12] = {0xAB, e.width, e.height, static_cast<uint8_t>(e.coding == 3 ? 0x0F : 0x00), 0, 0, 0, 0};
    storeBe16(h + 4, e.id);
    const uint8_t* body = e.data;
    uint32_t bodyLen = e.size;
    int32_t fixed = 8;
    if (e.coding == 3) {
      storeBE32(h + 8, e.size);
      body = e.data + 4;
      bodyLen = e.size - 4;
      fixed = 12;
    }
    st = firstNonZeroOf(st, writer_.ensureRoom(fixed));
    st = firstNonZeroOf(st, writer_.writeBytes(h, static_cast<size_t>(fixed)));
    st = firstNonZeroOf(st, writer_.writeBytes(body, bodyLen));
    st = firstNonZeroOf(st, writer_.putZeros((e.size + 3) / 4 * 4 - e.size));
  });
  // emitBand sends definitions only for a non-zero count, so clearing it keeps later bands from
  // repeating them.
  pendingImage_ = 0;
  return firstNonZeroOf(st, writer_.flushBlock());
}

uint16_t COutputContext::sendPatternDefinitions(uint16_t id) {
  uint16_t st = writer_.beginSection(pendingPattern_ + pendingPattern2_ + 4, id);
  auto one = [&](const PatternEntry& e, uint8_t op) {
    // The width goes out in units of 32 pixels in one byte, so it has to be a multiple of 32 and
    // no more than 8160.
    uint8_t h[8] = {op, static_cast<uint8_t>(e.width / 32), 0, 0, 0, 0, 0, 0};
    storeBe16(h + 2, e.height);
    storeBe16(h + 4, e.id);
    size_t bytes = static_cast<size_t>(e.width) * e.height / 8;
    st = firstNonZeroOf(st, writer_.ensureRoom(8));
    st = firstNonZeroOf(st, writer_.writeBytes(h, 8));
    st = firstNonZeroOf(st, writer_.writeBytes(e.bits, bytes));
    if (op == 0xAD) st = firstNonZeroOf(st, writer_.writeBytes(e.bits2, bytes));
  };
  // Each kind is sent only if it has bytes pending, which keeps the written amount equal to the
  // announced sum of both counts.
  if (pendingPattern_) patterns_.forEach([&](const PatternEntry& e) { one(e, 0xAC); });
  if (pendingPattern2_) patterns2_.forEach([&](const PatternEntry& e) { one(e, 0xAD); });
  pendingPattern_ = pendingPattern2_ = 0;
  return firstNonZeroOf(st, writer_.flushBlock());
}

CBandListV* COutputContext::createList(uint16_t bandIndex) {
  CBandListV* l = CBandListV::create(heap_, bandIndex, bandHeight_, options_, this);
  // All lists get the same area, so nothing in it can be expected to survive work on another list
  // or a raster band being sent. beginPage must have run first.
  if (l) l->setWorkArea(bandBitmap_, bandBitmapBytes_);
  return l;
}

bool COutputContext::findPattern(uint16_t id, bool twoPlane, TileLookup* out) const {
  const PatternEntry* e = (twoPlane ? patterns2_ : patterns_).find(id);
  if (!e) return false;
  *out = TileLookup{e->bits, e->bits2, e->width, e->height};
  return true;
}

// A resident image hides a page image with the same id. The result points at the stored data,
// which may be in coded form, as its coding field tells.
bool COutputContext::findImage(uint16_t id, bool nonEmpty, ImageLookup* out) const {
  const ImageEntry* e = residentImages_.findSized(id, nonEmpty);
  if (!e) e = pageImages_.findSized(id, nonEmpty);
  if (!e) return false;
  *out = ImageLookup{e->width, e->height, e->coding, e->data, e->size};
  return true;
}

// Definitions go ahead of the band, because its commands refer to them by id. Images are defined
// even before a raster band, whereas patterns are skipped once no list is left to use them.
uint16_t COutputContext::emitBand(CBandListV* list, uint16_t bandIndex, bool listsFollow) {
  uint16_t st = 0;
  const bool raster = list && list->fallenBack();
  if (pendingImage_) st = firstNonZeroOf(st, sendImageDefinitions(bandIndex));
  if (pendingPattern_ + pendingPattern2_) {
    // Definitions go out while any band still to be sent is a list that
    // may select them; only when none is are they dropped.
    if (!raster || listsFollow) st = firstNonZeroOf(st, sendPatternDefinitions(bandIndex));
    else pendingPattern_ = pendingPattern2_ = 0;
  }
  if (raster) return firstNonZeroOf(st, sendRasterBand(*list->raster(0), list->raster(1), bandIndex));
  if (list && list->byteTotal() != 0) st = firstNonZeroOf(st, list->serialise(writer_, &markSent, this));
  return st;
}

namespace {

void be32(uint8_t* p, uint32_t v) { storeBE32(p, v); }

// Packs two one-bit rows into one row of two-bit pixels: each pair of bytes
// (a of the first plane, b of the second) becomes a big-endian 16-bit word
// whose bit pairs from the top are (a7 b7), (a6 b6) ... (a0 b0).
void PackTwoPlanes(const uint8_t* a, const uint8_t* b, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    uint16_t w = 0;
    // For a = 0x80 and b = 0x01 the top pair is 10 and the lowest is 01, so the word is 0x8001.
    for (int k = 7; k >= 0; --k) w = static_cast<uint16_t>((w << 2) | (((a[i] >> k) & 1) << 1) | ((b[i] >> k) & 1));
    out[2 * i] = static_cast<uint8_t>(w >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(w);
  }
}

}  // namespace

// Builds the whole section in bandBitmap_ and sends it in one call, so the planes passed in must
// not lie in that area. Each section ends in a sum over all bytes before it.
uint16_t COutputContext::sendRasterBand(const BandRaster& first, const BandRaster* second, uint16_t bandId) {
  const int32_t rows = first.rows, rowBytes = first.rowBytes;
  const int32_t bandBytes = rows * rowBytes;
  const uint32_t words = static_cast<uint32_t>(rowBytes / 4);
  uint8_t* out = bandBitmap_;
  if (!out) return 0xFF01;
  if (!second) {
    if (bandBitmapBytes_ < bandBytes + 32) return 0xFF01;
    int32_t len = 0;
    uint32_t total;
    if (zvstream::codeBandRaster(first.bits, rowBytes, rows, out + 24, bandBytes, &len, &coderTable_) == 1) {
      // Rounds the coded length up to four bytes, 13 to 16; the gap is cleared so that the sum and
      // the output do not depend on old contents.
      const uint32_t P = static_cast<uint32_t>(len + 3) / 4 * 4;
      std::memset(out + 24 + len, 0, P - static_cast<uint32_t>(len));
      out[0] = 0xD1;
      out[1] = static_cast<uint8_t>(rows);
      storeBe16(out + 2, static_cast<uint16_t>(words));
      be32(out + 4, P);
      be32(out + 8, 0);
      // Pixels in a row: 640 bytes are 160 words, or 5120 pixels.
      be32(out + 12, words * 32);
      be32(out + 16, static_cast<uint32_t>(rows));
      be32(out + 20, P);
      // 24 bytes of head, the padded data and 4 bytes of sum.
      total = P + 28;
    } else {
      out[0] = 0xD0;
      out[1] = static_cast<uint8_t>(rows);
      storeBe16(out + 2, static_cast<uint16_t>(words));
      std::memcpy(out + 4, first.bits, static_cast<size_t>(bandBytes));
      total = static_cast<uint32_t>(bandBytes) + 8;
    }
    storeBE32(out + total - 4, byteSum(out, total - 4));
    return writer_.sendWhole(out, total, bandId);
  }
  if (!twoPlanes_ || bandBitmapBytes_ < 2 * bandBytes + 48) return 0xFF01;
  // Both planes packed at two bits a pixel behind room for the head; each
  // half is coded into its plane's own bits, which are no longer needed.
  uint8_t* area = out + 24;
  PackTwoPlanes(first.bits, second->bits, static_cast<size_t>(bandBytes), area);
  // Half the rows at twice the row length fill exactly bandBytes, which is why the second half
  // starts at that offset. This holds only for an even number of rows.
  const int32_t halfRows = rows / 2;
  int32_t len[2] = {0, 0};
  bool coded[2];
  uint8_t* codeOut[2] = {first.bits, second->bits};
  // Both halves are coded before the section is written, since writing it reuses the area that
  // holds the packed pixels. The planes' own bits are overwritten, so the band cannot be coded
  // from them again.
  for (int h = 0; h < 2; ++h)
    coded[h] = zvstream::codeBandRaster(area + static_cast<size_t>(h) * bandBytes, 2 * rowBytes, halfRows,
                                        codeOut[h], bandBytes, &len[h], &coderTable_) == 1;
  out[0] = 0xE0;
  out[1] = static_cast<uint8_t>(rows);
  storeBe16(out + 2, static_cast<uint16_t>(words));
  uint32_t at = 4;
  for (int h = 0; h < 2; ++h) {
    const uint8_t* packed = area + static_cast<size_t>(h) * bandBytes;
    if (coded[h]) {
      const uint32_t P = static_cast<uint32_t>(len[h] + 3) / 4 * 4;
      be32(out + at, P);
      be32(out + at + 4, 0);
      be32(out + at + 8, words * 64);
      be32(out + at + 12, static_cast<uint32_t>(halfRows));
      be32(out + at + 16, P);
      std::memcpy(out + at + 20, codeOut[h], static_cast<size_t>(len[h]));
      std::memset(out + at + 20 + len[h], 0, P - static_cast<uint32_t>(len[h]));
      at += 20 + P;
    } else {
      be32(out + at, 0xFFFFFFFFu);
      // Source and target overlap: a first half left uncoded moves from offset 24 down to offset
      // 8.
      std::memmove(out + at + 4, packed, static_cast<size_t>(bandBytes));
      at += 4 + static_cast<uint32_t>(bandBytes);
    }
  }
  storeBE32(out + at, byteSum(out, at));
  return writer_.sendWhole(out, at + 4, bandId);
}

// Entries are counted first because the section length must be known before the first write.
// Without a pending release no section is sent. The states stay as they are, and resetPage later
// drops these entries.
uint16_t COutputContext::finishPage(uint16_t id) {
  size_t count = 0;
  auto countPending = [&](ImageEntry& e) {
    if (e.state == kImageReleasePending) ++count;
  };
  residentImages_.forEach(countPending);
  pageImages_.forEach(countPending);
  if (!count) return 0;
  uint16_t st = writer_.beginSection(static_cast<uint32_t>(count * 4 + 4), id);
  auto send = [&](ImageEntry& e) {
    if (e.state != kImageReleasePending) return;
    uint8_t b[4] = {0xAA, 0, 0, 0};
    storeBe16(b + 2, e.id);
    st = firstNonZeroOf(st, writer_.writeBytes(b, 4));
  };
  residentImages_.forEach(send);
  pageImages_.forEach(send);
  return firstNonZeroOf(st, writer_.flushBlock());
}

uint16_t COutputContext::emitPage(CBandListV** lists, int32_t bandCount, bool* clearAll) {
  // Only the bands from the first to the last list are sent. Null entries between them are
  // skipped, and all section ids before the bands use the first band's number.
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < bandCount; ++i)
    if (lists[i]) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return 0;  // nothing drawn: nothing sent, the clear-all flag stays
  uint16_t st = 0;
  uint16_t firstId = static_cast<uint16_t>(first);
  if (clearAll && *clearAll) {
    st = firstNonZeroOf(st, [&] {
      uint8_t b[4] = {0xAE, 0, 0, 0};
      uint16_t s = writer_.beginSection(8, firstId);
      s = firstNonZeroOf(s, writer_.writeBytes(b, 4));
      return firstNonZeroOf(s, writer_.flushBlock());
    }());
    *clearAll = false;
  }
  {
    uint8_t b[4] = {0xF0, 0, 0, 0};
    storeBe16(b + 2, static_cast<uint16_t>(lastX_));
    st = firstNonZeroOf(st, writer_.beginSection(8, firstId));
    st = firstNonZeroOf(st, writer_.writeBytes(b, 4));
    st = firstNonZeroOf(st, writer_.flushBlock());
  }
  // Resources over their limits: the printer keeps no room for lists, so
  // every band before the last goes out as raster.
  const int64_t bandBytes = static_cast<int64_t>(bandHeight_) * rowBytes_;
  if (static_cast<uint64_t>(pendingImage_) + pendingPattern_ + pendingPattern2_ >=
          static_cast<uint64_t>(printerMemory_) * kHalfMegabyte ||
      pendingPattern_ >= bandBytes || pendingPattern2_ >= bandBytes) {
    // The first rendering that fails ends the loop, and the remaining bands stay lists.
    for (int32_t i = first; i < last; ++i)
      if (lists[i] && lists[i]->renderBandFallback() != 0) break;
  }
  // The last band: its limits are checked once more before each end mark (a
  // list over them goes out as raster). Done ahead of the other bands, which
  // it does not touch, so that whether it goes out as a list is known when
  // the definitions are due.
  CBandListV* l = lists[last];
  // A list that falls back at either check takes no further marks. The section after the last band
  // then supplies them, as raster has no commands to carry them.
  for (uint8_t mark : {kOpEndMarkB, kOpEndMarkA}) {
    if (!l->fallenBack()) st = firstNonZeroOf(st, l->checkLimits());
    if (!l->fallenBack()) st = firstNonZeroOf(st, l->addEndMark(mark));
  }
  // Which bands from here on still go out as lists.
  auto listsFrom = [&](int32_t i) {
    for (int32_t j = i; j <= last; ++j)
      if (lists[j] && !lists[j]->fallenBack()) return true;
    return false;
  };
  for (int32_t i = first; i < last; ++i) {
    if (!lists[i]) continue;
    st = firstNonZeroOf(st, emitBand(lists[i], static_cast<uint16_t>(i), listsFrom(i)));
    // Done whatever the status, so that all entries of the array are null on return and
    // discardPage finds nothing left to free.
    heap_.Delete(lists[i]);
    lists[i] = nullptr;
  }
  st = firstNonZeroOf(st, emitBand(l, static_cast<uint16_t>(last), listsFrom(last)));
  if (l->fallenBack()) {
    uint8_t b[8] = {0xA8, 0, 0, 0, 0xA9, 0, 0, 0};
    st = firstNonZeroOf(st, writer_.beginSection(12, static_cast<uint16_t>(last)));
    st = firstNonZeroOf(st, writer_.writeBytes(b, 8));
    st = firstNonZeroOf(st, writer_.flushBlock());
  }
  // Releases come after the last band, when no command that uses the images is still to be sent.
  st = firstNonZeroOf(st, finishPage(static_cast<uint16_t>(last)));
  heap_.Delete(l);
  lists[last] = nullptr;
  return st;
}

// Gives up the lists without writing anything; resources and their pending counts are left for
// resetPage.
void COutputContext::discardPage(CBandListV** lists, int32_t bandCount) {
  for (int32_t i = 0; i < bandCount; ++i) {
    heap_.Delete(lists[i]);
    lists[i] = nullptr;
  }
}

// Lists hold bandBitmap_ as their work area, so emitPage or discardPage has to dispose of them
// before this call.
void COutputContext::resetPage() {
  heap_.Free(bandBitmap_);
  bandBitmap_ = nullptr;
  bandBitmapBytes_ = 0;
  // Images still defined become resident, where findImage sees them on later pages; released ones
  // are freed with their data.
  residentImages_.keepDefined(pageImages_);
  pendingImage_ = 0;
  patterns_.clear();
  patterns2_.clear();
  pendingPattern_ = pendingPattern2_ = 0;
  lastX_ = rowBytes_ = bandHeight_ = bandCount_ = -1;
}

}  // namespace zvmono
