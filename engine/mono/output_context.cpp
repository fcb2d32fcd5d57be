#include "engine/mono/output_context.h"

#include <cstring>

#include "engine/stream/coders/bit_run.h"
#include "engine/stream/coders/image_coder.h"

namespace zvmono {

namespace {
constexpr uint32_t kHalfMegabyte = 524288;
uint16_t firstOf(uint16_t a, uint16_t b) { return a ? a : b; }
void be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
}  // namespace

// ------------------------------------------------------------ image registry
ImageEntry* ImageRegistry::allocEntry() {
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

ImageEntry* ImageRegistry::find(uint16_t id, bool definedOnly) {
  for (Node* n = first_; n; n = n->next)
    for (uint16_t i = 0; i < n->used; ++i) {
      ImageEntry& e = n->entries[i];
      if (e.id == id && (!definedOnly || e.state == kImageDefined)) return &e;
    }
  return nullptr;
}

size_t ImageRegistry::size() const {
  size_t s = 0;
  for (Node* n = first_; n; n = n->next) s += n->used;
  return s;
}

void ImageRegistry::freeData(immd::Heap& heap, ImageEntry& e) {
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
  while (rest) {
    Node* next = rest->next;
    heap_.Free(rest);
    rest = next;
  }
  if (wi == 0 && wn == first_) {
    heap_.Free(wn);
    first_ = last_ = nullptr;
  }
}

// ------------------------------------------------------------ pattern registry
PatternEntry* PatternRegistry::allocEntry() {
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
  forEach([&](const PatternEntry& e) {
    if (!found && e.id == id) found = &e;
  });
  return found;
}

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
  bandBitmapBytes_ = bandHeight * rowBytes + 24;
  bandBitmap_ = static_cast<uint8_t*>(heap_.Alloc(static_cast<size_t>(bandBitmapBytes_)));
  if (!bandBitmap_) {
    bandBitmapBytes_ = 0;
    return 0xFF01;
  }
  lastX_ = lastX;
  rowBytes_ = rowBytes;
  bandHeight_ = bandHeight;
  bandCount_ = bandCount;
  budget_ = bandBudget(printerMemory_, bandCount, bandHeight, rowBytes);
  return 0;
}

uint16_t COutputContext::addPatternResource(uint16_t width, uint16_t height, uint8_t* bits, uint16_t id) {
  PatternEntry* e = patterns_.allocEntry();
  if (!e) return 0xFF01;
  *e = PatternEntry{width, height, id, bits, nullptr};
  pendingPattern_ += static_cast<uint32_t>(width) * height / 8 + 8;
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
  pendingPattern2_ += (static_cast<uint32_t>(width) * height / 8) * 2 + 8;
  if (pendingPattern2_ >= static_cast<uint64_t>(printerMemory_) * kHalfMegabyte ||
      static_cast<int64_t>(pendingPattern2_) >= static_cast<int64_t>(bandHeight_) * rowBytes_)
    budget_ = 0;
  return 0;
}

uint16_t COutputContext::addImageResource(uint16_t id, uint8_t width, uint8_t height, uint8_t* data) {
  if (!data) return 0xFF02;
  int32_t rowLen = (width + 7) / 8;
  uint8_t* coded = nullptr;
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
  pendingImage_ += (e->size + 3) / 4 * 4 + 8;
  if (pendingImage_ >= static_cast<uint64_t>(printerMemory_) * kHalfMegabyte) budget_ = 0;
  return 0;
}

void COutputContext::markImageResource(uint16_t id, bool sent) {
  ImageEntry* e = residentImages_.find(id, true);
  if (!e) e = pageImages_.find(id, true);
  if (e) e->state = sent ? kImageReleasedByCommand : kImageReleasePending;
}

void COutputContext::markSent(void* self, uint16_t id) {
  static_cast<COutputContext*>(self)->markImageResource(id, true);
}

uint16_t COutputContext::sendImageDefinitions(uint16_t id) {
  uint16_t st = writer_.beginSection(pendingImage_ + 4, id);
  pageImages_.forEach([&](ImageEntry& e) {
    uint8_t h[12] = {0xAB, e.width, e.height, static_cast<uint8_t>(e.coding == 3 ? 0x0F : 0x00), 0, 0, 0, 0};
    be16(h + 4, e.id);
    const uint8_t* body = e.data;
    uint32_t bodyLen = e.size;
    int32_t fixed = 8;
    if (e.coding == 3) {
      storeBE32(h + 8, e.size);
      body = e.data + 4;
      bodyLen = e.size - 4;
      fixed = 12;
    }
    st = firstOf(st, writer_.ensureRoom(fixed));
    st = firstOf(st, writer_.writeBytes(h, static_cast<size_t>(fixed)));
    st = firstOf(st, writer_.writeBytes(body, bodyLen));
    st = firstOf(st, writer_.putZeros((e.size + 3) / 4 * 4 - e.size));
  });
  pendingImage_ = 0;
  return firstOf(st, writer_.flushBlock());
}

uint16_t COutputContext::sendPatternDefinitions(uint16_t id) {
  uint16_t st = writer_.beginSection(pendingPattern_ + pendingPattern2_ + 4, id);
  auto one = [&](const PatternEntry& e, uint8_t op) {
    uint8_t h[8] = {op, static_cast<uint8_t>(e.width / 32), 0, 0, 0, 0, 0, 0};
    be16(h + 2, e.height);
    be16(h + 4, e.id);
    size_t bytes = static_cast<size_t>(e.width) * e.height / 8;
    st = firstOf(st, writer_.ensureRoom(8));
    st = firstOf(st, writer_.writeBytes(h, 8));
    st = firstOf(st, writer_.writeBytes(e.bits, bytes));
    if (op == 0xAD) st = firstOf(st, writer_.writeBytes(e.bits2, bytes));
  };
  if (pendingPattern_) patterns_.forEach([&](const PatternEntry& e) { one(e, 0xAC); });
  if (pendingPattern2_) patterns2_.forEach([&](const PatternEntry& e) { one(e, 0xAD); });
  pendingPattern_ = pendingPattern2_ = 0;
  return firstOf(st, writer_.flushBlock());
}

uint16_t COutputContext::emitBand(CBandListV* list, uint16_t bandIndex) {
  uint16_t st = 0;
  if (pendingImage_) st = firstOf(st, sendImageDefinitions(bandIndex));
  if (pendingPattern_ + pendingPattern2_) st = firstOf(st, sendPatternDefinitions(bandIndex));
  if (list && list->byteTotal() != 0) st = firstOf(st, list->serialise(writer_, &markSent, this));
  return st;
}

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
    be16(b + 2, e.id);
    st = firstOf(st, writer_.writeBytes(b, 4));
  };
  residentImages_.forEach(send);
  pageImages_.forEach(send);
  return firstOf(st, writer_.flushBlock());
}

uint16_t COutputContext::emitPage(CBandListV** lists, int32_t bandCount, bool* clearAll) {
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
    st = firstOf(st, [&] {
      uint8_t b[4] = {0xAE, 0, 0, 0};
      uint16_t s = writer_.beginSection(8, firstId);
      s = firstOf(s, writer_.writeBytes(b, 4));
      return firstOf(s, writer_.flushBlock());
    }());
    *clearAll = false;
  }
  {
    uint8_t b[4] = {0xF0, 0, 0, 0};
    be16(b + 2, static_cast<uint16_t>(lastX_));
    st = firstOf(st, writer_.beginSection(8, firstId));
    st = firstOf(st, writer_.writeBytes(b, 4));
    st = firstOf(st, writer_.flushBlock());
  }
  for (int32_t i = first; i < last; ++i) {
    if (!lists[i]) continue;
    st = firstOf(st, emitBand(lists[i], static_cast<uint16_t>(i)));
    heap_.Delete(lists[i]);
    lists[i] = nullptr;
  }
  CBandListV* l = lists[last];
  st = firstOf(st, l->addEndMark(kOpEndMarkB));
  st = firstOf(st, l->addEndMark(kOpEndMarkA));
  st = firstOf(st, emitBand(l, static_cast<uint16_t>(last)));
  st = firstOf(st, finishPage(static_cast<uint16_t>(last)));
  heap_.Delete(l);
  lists[last] = nullptr;
  return st;
}

void COutputContext::discardPage(CBandListV** lists, int32_t bandCount) {
  for (int32_t i = 0; i < bandCount; ++i) {
    heap_.Delete(lists[i]);
    lists[i] = nullptr;
  }
}

void COutputContext::resetPage() {
  heap_.Free(bandBitmap_);
  bandBitmap_ = nullptr;
  bandBitmapBytes_ = 0;
  residentImages_.keepDefined(pageImages_);
  pendingImage_ = 0;
  patterns_.clear();
  patterns2_.clear();
  pendingPattern_ = pendingPattern2_ = 0;
  lastX_ = rowBytes_ = bandHeight_ = bandCount_ = -1;
}

}  // namespace zvmono
