// Image, ScaledImage, Bitmap, PutImage and ClearImage on the stream, the
// cached images of the resource section, growing and shrinking global blocks,
// and buffers handed to a band before its commands point into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/stream/band_code.h"
#include "engine/stream/global_block.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;
using Bytes = std::vector<uint8_t>;

struct Call {
  uint16_t kind, sub;
  uint32_t length;
  Bytes data;
};
struct Host {
  std::vector<Call> calls;
  int failFrom = -1;  // fail every call from this index on
  int failTo = -1;    // up to this one
  static int32_t Callback(uint16_t kind, uint16_t sub, void* data, uint32_t length, void* user, int32_t*) {
    Host* h = static_cast<Host*>(user);
    Call c{kind, sub, length, {}};
    if (data) c.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    const int index = static_cast<int>(h->calls.size());
    h->calls.push_back(std::move(c));
    return index >= h->failFrom && index <= h->failTo ? IMMD_HOST_FAILURE : 0;
  }
  // Bytes of every section, checksums stripped (checked elsewhere).
  std::vector<Bytes> Sections() const {
    std::vector<Bytes> out;
    Bytes cur;
    for (const Call& c : calls) {
      if (c.kind == kAnnounce) continue;
      cur.insert(cur.end(), c.data.begin(), c.data.end());
      if (c.kind == kBlockLast) {
        cur.resize(cur.size() - 4);
        out.push_back(cur);
        cur.clear();
      }
    }
    return out;
  }
};

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(w >> s));
  return b;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The command's bytes through the writer; its size must be what it writes.
Bytes Encode(const immd::CBandCommand& c) {
  Host host;
  immd::Heap heap;
  CodeWriter w;
  EXPECT_TRUE(OpenCodeWriter(w, heap, &Host::Callback, &host));
  EXPECT_EQ(EncodeCommand(w, &c), 0);
  EXPECT_EQ(StreamSize(&c), w.used);
  Bytes b(w.block, w.block + w.used);
  w.used = 0;
  CloseCodeWriter(w);
  return b;
}

// A coded buffer: its length (machine order, with itself) and the bytes.
Bytes Coded(const Bytes& body) {
  Bytes b(4);
  const uint32_t n = static_cast<uint32_t>(body.size() + 4);
  std::memcpy(b.data(), &n, 4);
  return Cat(b, body);
}

// The only command of a list, made by a builder.
struct OneList {
  immd::Heap heap;
  immd::BandCommandList& list = *immd::CreateCommandList(heap, 2, 0, 0);  // kind 2: opens empty
  ~OneList() { immd::DeleteCommandList(heap, &list); }
  const immd::CBandCommand& Only() {
    const immd::CBandCommand* found = nullptr;
    list.ForEach([&](immd::CBandCommand* c) { found = c; });
    return *found;
  }
};

TEST(ImageCommands, StreamForms) {
  // A one-bit Bitmap of 13 x 2 raw: two rows of two bytes, no padding.
  const Bytes bits = {0xF0, 0x08, 0x0F, 0x10};
  {
    OneList l;
    ASSERT_EQ(AppendBitmapCommand(l.heap, &l.list, 3, 0x0102, 13, 2, false, bits.data()), 0);
    EXPECT_EQ(Encode(l.Only()), Cat(Words({0x83030102, 0x0002000D}), bits));
    EXPECT_EQ(l.list.byteTotal, 12u);
  }
  // Coded Bitmap: its length exactly (9), then the five bytes, padding.
  const Bytes coded = Coded({1, 2, 3, 4, 5});
  {
    OneList l;
    ASSERT_EQ(AppendBitmapCommand(l.heap, &l.list, 0, 7, 40, 3, true, coded.data()), 0);
    EXPECT_EQ(Encode(l.Only()), Cat(Words({0x83000007, 0x0F030028, 9}), {1, 2, 3, 4, 5, 0, 0, 0}));
  }
  // Coded Image: the length word padded to 12.
  {
    OneList l;
    ASSERT_EQ(AppendImageCommand(l.heap, &l.list, 1, 2, 40, 3, 0x40, 3, coded.data(), 0), 0);
    EXPECT_EQ(Encode(l.Only()), Cat(Words({0x82010002, 0x43030028, 12}), {1, 2, 3, 4, 5, 0, 0, 0}));
  }
  // Raw Image of three 8-bit pixels in two rows: 6 bytes and 2 of padding.
  const Bytes gray = {10, 20, 30, 40, 50, 60};
  {
    OneList l;
    ASSERT_EQ(AppendImageCommand(l.heap, &l.list, 4, 5, 3, 2, 0x80, 0, gray.data(), 0), 0);
    EXPECT_EQ(Encode(l.Only()), Cat(Words({0x82040005, 0x80020003}), {10, 20, 30, 40, 50, 60, 0, 0}));
  }
  // ScaledImage of a 2 x 1 source on 32-bit bands (8 data bytes): steps are
  // the low halves of the 16.16 values; without blend the format is 0.
  const Bytes px = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    OneList l;
    ASSERT_EQ(AppendScaledImageCommand(l.heap, &l.list, 2, 0x300, 0x120, 9, 2, 1, 0x40, 0, 0x28000, 0x18000,
                                       px.data(), 0, 0),
              0);
    EXPECT_EQ(Encode(l.Only()),
              Cat(Words({0x92020300, 0x01200009, 0x80008000, 0x00010002}), px));
  }
  // The same on 8-bit bands with blend: format 0x40 becomes 0xA0, data 2 bytes.
  {
    OneList l;
    ASSERT_EQ(AppendScaledImageCommand(l.heap, &l.list, 0, 0, 4, 1, 2, 1, 0x40, 0, 0x20000, 0x10000, px.data(), 1,
                                       1),
              0);
    EXPECT_EQ(Encode(l.Only()), Cat(Words({0x92000000, 0x0004A001, 0x00000000, 0x00010002}), {1, 2, 0, 0}));
  }
  {
    OneList l;
    ASSERT_EQ(AppendPutImageCommand(l.heap, &l.list, 5, 0x0203, 17, 9, 4, 0x0102, 0x0033), 0);
    EXPECT_EQ(Encode(l.Only()), Words({0xC1050203, 0x11090400, 0x01020033}));
  }
  {
    OneList l;
    ASSERT_EQ(AddClearImage(l.heap, &l.list, 0x1234), 0);
    EXPECT_EQ(Encode(l.Only()), Words({0xC2123400}));
  }
}

TEST(ImageCommands, FormatCodesOfImages) {
  // {given format, blend byte, format on the stream}
  const uint8_t cases[][3] = {{0x50, 0, 0x40}, {0x30, 0, 0x20}, {0x40, 1, 0xA0}, {0x50, 1, 0xA0}, {0x80, 1, 0x60},
                              {0x20, 1, 0xC0}, {0x30, 1, 0xC0}, {0x90, 1, 0x90}, {0x00, 1, 0x00}, {0xD0, 0, 0xD0}};
  const Bytes data(64, 0);
  for (const auto& c : cases) {
    OneList l;
    ASSERT_EQ(AppendImageCommand(l.heap, &l.list, 0, 0, 2, 1, c[0], 0, data.data(), c[1]), 0);
    EXPECT_EQ(Encode(l.Only())[4], c[2]) << int{c[0]} << "/" << int{c[1]};
  }
  OneList l;
  EXPECT_EQ(AppendImageCommand(l.heap, &l.list, 0, 0, 2, 1, 0x10, 0, data.data(), 0), IMMD_BAD_ARGUMENT);
  immd::Heap none;
  none.FailAfter(0);
  EXPECT_EQ(AddClearImage(none, &l.list, 1), IMMD_NO_MEMORY);
  EXPECT_EQ(l.list.byteTotal, 0u);
}

TEST(ImageCommands, CoreImageCommandsHaveNoStreamForm) {
  // The host-side renderer's image command shares id 130: it is refused, not
  // misread.
  immd::CImageCommand core;
  Host host;
  immd::Heap heap;
  CodeWriter w;
  ASSERT_TRUE(OpenCodeWriter(w, heap, &Host::Callback, &host));
  EXPECT_EQ(EncodeCommand(w, &core), IMMD_NOT_SUPPORTED);
  CloseCodeWriter(w);
}

// ------------------------------------------------------------ cached images

ImmdEngine* Make(Host& host, int64_t budget = -1) {
  ImmdInitInfo info{&Host::Callback, &host, 0, 0, 600};
  ImmdPageGeometry g{99, 127, 64};
  return StreamInit(&info, &g, budget);
}

ImmdStatus NewPage(uint16_t kind, ImmdEngine* e) {
  if (ImmdStatus st = StreamNewPage(kind, e)) return st;
  const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
  return immd::IMMDSetMatrix(identity, e);
}

ImmdStatus FillRect(ImmdEngine* e, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (ImmdStatus st = immd::IMMDRectPath(x, y, w, h, e)) return st;
  return immd::IMMDFill(1, e);
}

ImageCacheRecord* AddRecord(ImmdEngine* e, ImageCacheRecord** list, uint16_t id, uint8_t w, uint8_t h) {
  auto* r = e->heap.New<ImageCacheRecord>();
  r->id = id;
  r->width = w;
  r->height = h;
  const uint32_t n = (w + 7u) / 8 * h;
  r->bits = static_cast<uint8_t*>(e->heap.Alloc(n));
  for (uint32_t i = 0; i < n; ++i) r->bits[i] = static_cast<uint8_t>(0x80 | i);
  r->next = *list;
  *list = r;
  return r;
}

// A coder that codes every image as one byte.
uint8_t* OneByteCoder(immd::Heap& h, const uint8_t*, uint32_t, uint32_t) {
  auto* b = static_cast<uint8_t*>(h.Alloc(5));
  const uint32_t n = 5;
  std::memcpy(b, &n, 4);
  b[4] = 0x5A;
  return b;
}

TEST(ImageCache, RecordsGoOutOnceForTheJob) {
  Host host;
  ImmdEngine* e = Make(host);
  ASSERT_NE(e, nullptr);
  StreamState& s = *StateOf(e);
  AddRecord(e, &s.cache.slots, 0x0021, 10, 2);  // 2 bytes a row: 4 bytes
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(NewPage(0, e), 0);
    ASSERT_EQ(FillRect(e, 0, 0, 10, 10), 0);
    ASSERT_EQ(StreamClosePage(e), 0);
  }
  StreamEnd(e);
  const std::vector<Bytes> sections = host.Sections();
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(sections[0], Cat(Words({0xC00A0200, 0x00210000}), {0x80, 0x81, 0x82, 0x83}));
  int records = 0;
  for (const Bytes& b : sections) records += b[0] == 0xC0;
  EXPECT_EQ(records, 1) << "sent on the first page only";
}

TEST(ImageCache, CodedWhenSmallerAndRetiredRecordsFreedAtPageEnd) {
  const CompressImageDataFn before = cachedImageCoder;
  cachedImageCoder = &OneByteCoder;
  Host host;
  ImmdEngine* e = Make(host);
  StreamState& s = *StateOf(e);
  AddRecord(e, &s.cache.slots, 1, 1, 1);     // 1 raw byte: kept raw
  AddRecord(e, &s.cache.retired, 2, 64, 8);  // 64 raw bytes: coded
  ASSERT_EQ(NewPage(3, e), 0);
  ASSERT_EQ(FillRect(e, 0, 0, 10, 10), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  cachedImageCoder = before;
  EXPECT_EQ(s.cache.retired, nullptr);
  ASSERT_NE(s.cache.slots, nullptr);
  EXPECT_EQ(s.cache.slots->skip, 1);
  StreamEnd(e);
  const std::vector<Bytes> sections = host.Sections();
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(sections[0], Cat(Cat(Words({0xC0010100, 0x00010000}), {0x80, 0, 0, 0}),
                             Cat(Words({0xC0400803, 0x00020000, 5}), {0x5A, 0, 0, 0})));
}

TEST(ImageCache, RecordThatDidNotReachTheHostGoesOutAgain) {
  Host host;
  host.failFrom = 0;
  host.failTo = 0;  // the first page's resource announcement fails
  ImmdEngine* e = Make(host);
  StreamState& s = *StateOf(e);
  AddRecord(e, &s.cache.slots, 7, 8, 1);
  ASSERT_EQ(NewPage(0, e), 0);
  ASSERT_EQ(FillRect(e, 0, 0, 10, 10), 0);
  EXPECT_EQ(StreamClosePage(e), IMMD_HOST_FAILED);
  EXPECT_EQ(s.cache.slots->skip, 0);
  const size_t first = host.calls.size();
  ASSERT_EQ(NewPage(0, e), 0);
  ASSERT_EQ(FillRect(e, 0, 0, 10, 10), 0);
  EXPECT_EQ(StreamClosePage(e), 0);
  EXPECT_EQ(s.cache.slots->skip, 1);
  StreamEnd(e);
  ASSERT_GT(host.calls.size(), first + 1);
  EXPECT_EQ(host.calls[first].kind, kAnnounce);
  EXPECT_EQ(host.calls[first].length, 8u + 4 + 4);
}

TEST(ImageCommands, BandWithImagesIsEncoded) {
  // A Bitmap whose bits the band owns (handed over before the command is
  // made) on band 0 of a page with a band step; the sanitizer build sees any
  // read of freed bits.
  Host host;
  ImmdEngine* e = Make(host);
  ASSERT_EQ(NewPage(0, e), 0);
  ASSERT_EQ(FillRect(e, 0, 0, 10, 10), 0);
  auto* bits = static_cast<uint8_t*>(e->heap.Alloc(4));
  bits[0] = 0xAA;
  ASSERT_EQ(DeferBufferRelease(e, bits, 0), 0);
  immd::CBandRecord* r = e->bands->GetRecord(0);
  ASSERT_NE(r->list, nullptr);
  ASSERT_EQ(AppendBitmapCommand(e->heap, r->list, 1, 2, 16, 2, false, bits), 0);
  ASSERT_EQ(AppendPutImageCommand(e->heap, r->list, 0, 0, 1, 1, 0, 0, 9), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  const std::vector<Bytes> sections = host.Sections();
  ASSERT_EQ(sections.size(), 2u);
  const Bytes& band = sections[0];
  const Bytes bitmap = Cat(Words({0x83010002, 0x00020010}), {0xAA, 0, 0, 0});
  EXPECT_NE(std::search(band.begin(), band.end(), bitmap.begin(), bitmap.end()), band.end());
}

TEST(ImageCache, CachedImageCrossingBandsIsOnePutImagePerBand) {
  // Origin (5, 50), visible box x 10..29, rows 60..127, in 1/16 pixel; bands
  // of 64 rows: 4 rows in band 0 (from image row 10), 64 in band 1 (from row
  // 14); image column 5 throughout. Rows past the page's last band are not
  // placed.
  Host host;
  ImmdEngine* e = Make(host);
  StreamState& s = *StateOf(e);
  ImageCacheRecord* entry = AddRecord(e, &s.cache.slots, 0x21, 40, 100);
  ASSERT_EQ(NewPage(9, e), 0);
  ASSERT_EQ(PutCachedImageBands(e, 5 * 16, 50 * 16, {10 * 16, 60 * 16, 30 * 16, 140 * 16}, *entry), 0);
  // A box reaching outside the cached image is refused.
  EXPECT_EQ(PutCachedImageBands(e, 5 * 16, 50 * 16, {10 * 16, 60 * 16, 50 * 16, 70 * 16}, *entry),
            IMMD_BAD_ARGUMENT);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  const std::vector<Bytes> sections = host.Sections();
  ASSERT_EQ(sections.size(), 3u);  // resources, two bands
  EXPECT_EQ(sections[0][0], 0xC0);
  const Bytes expect[2] = {Words({0xC13C000A, 0x14040A00, 0x00050021}), Words({0xC100000A, 0x14400E00, 0x00050021})};
  for (int band = 0; band < 2; ++band) {
    const Bytes& b = sections[1 + band];
    EXPECT_NE(std::search(b.begin(), b.end(), expect[band].begin(), expect[band].end()), b.end()) << band;
  }
}

TEST(DeferBufferRelease, FailedHandOverFreesTheBufferBeforeAnyCommandUsesIt) {
  Host host;
  ImmdEngine* e = Make(host);
  ASSERT_EQ(StreamNewPage(0, e), 0);
  e->heap.FailAfter(0);
  // The band's deferred-free block cannot be made: the buffer is freed (no
  // leak under the sanitizer) and nothing may point into it.
  EXPECT_EQ(DeferBufferRelease(e, std::malloc(16), 1), IMMD_NO_MEMORY);
  e->heap.FailAfter(-1);
  // Bands past the page are the last band; without a page the buffer goes at once.
  EXPECT_EQ(DeferBufferRelease(e, e->heap.Alloc(16), 99), 0);
  ASSERT_EQ(StreamDisposePage(e), 0);
  EXPECT_EQ(DeferBufferRelease(e, e->heap.Alloc(16), 0), 0);
  StreamEnd(e);
}

// ------------------------------------------------------------ global blocks

TEST(GlobalBlock, Resize) {
  immd::Heap h;
  auto* b = static_cast<uint8_t*>(h.AllocBlock(8));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(immd::Heap::BlockSize(b), 8u);
  std::memset(b, 0x11, 8);
  // Grow: the content kept, the rest zero.
  b = static_cast<uint8_t*>(ResizeGlobalBlock(h, b, 16));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(immd::Heap::BlockSize(b), 16u);
  EXPECT_EQ(b[7], 0x11);
  EXPECT_EQ(b[8], 0);
  EXPECT_EQ(b[15], 0);
  // Shrink.
  b = static_cast<uint8_t*>(ResizeGlobalBlock(h, b, 4));
  EXPECT_EQ(immd::Heap::BlockSize(b), 4u);
  EXPECT_EQ(b[3], 0x11);
  // 0 means the current size.
  b = static_cast<uint8_t*>(ResizeGlobalBlock(h, b, 0));
  EXPECT_EQ(immd::Heap::BlockSize(b), 4u);
  // Without memory: shrinking keeps the old block, growing fails and leaves
  // the old block with the caller.
  h.FailAfter(0);
  EXPECT_EQ(ResizeGlobalBlock(h, b, 2), b);
  EXPECT_EQ(ResizeGlobalBlock(h, b, 64), nullptr);
  EXPECT_EQ(ResizeGlobalBlock(h, nullptr, 4), nullptr);
  h.FailAfter(-1);
  h.FreeBlock(b);
}

}  // namespace
