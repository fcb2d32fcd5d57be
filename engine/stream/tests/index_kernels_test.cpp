// Indexed images through the placement and the indexed kernels: the refusal
// without a table, the Image format byte, bytes a pixel and coding method of
// each band space, format, path and page kind, and the cut of a block at
// band boundaries on a page over 32,767 pixels wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/coders/image_decoder.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/stream/band_code.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/index_kernels.h"
#include "engine/stream/palette.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;
using immd::CBandCommand;

int32_t NullHost(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

constexpr int32_t kBand = 64;

ImmdEngine* Make(uint32_t options, int32_t w = 160, int32_t h = 200, int64_t budget = -1) {
  ImmdInitInfo info{&NullHost, nullptr, 0, options | IMMD_OPT_ALPHA, 600};
  ImmdPageGeometry g{w - 1, h - 1, kBand};
  return StreamInit(&info, &g, budget);
}

ImmdStatus Page(ImmdEngine* e, uint16_t kind, uint16_t space) {
  if (ImmdStatus st = StreamNewPage(kind, e)) return st;
  // A banded kind: one window over the whole page.
  if (kind == 1)
    if (ImmdStatus st = StreamNextBand(7, e)) return st;
  if (space)
    if (ImmdStatus st = StreamSelectSpace(space, e)) return st;
  const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  return immd::IMMDSetMatrix(unit, e);
}

std::vector<uint32_t> KernelTable(int n) {
  std::vector<uint32_t> t(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) t[static_cast<size_t>(i)] = 0x80000000u | static_cast<uint32_t>(i * 3) << 8 | (0x40u + i);
  return t;
}

// An indexed source in malloc'd memory: index (c + r) mod 4 + 1 (a repeating
// picture the coders shrink).
ImmdImageRecord Indexed(uint8_t format, int32_t w, int32_t h) {
  const bool four = format == 4 || format == 104;
  const int32_t rb = four ? (w + 1) / 2 : w;
  auto* d = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rb) * h, 1));
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t v = static_cast<uint8_t>((c + r) % 4 + 1);
      if (four) d[r * rb + c / 2] |= static_cast<uint8_t>((c & 1) ? v : v << 4);
      else d[r * rb + c] = v;
    }
  return ImmdImageRecord{d, w, h, rb, format};
}

struct Seen {
  std::vector<int> formats, methods, rows, bands, firstRows;
  std::vector<std::vector<uint8_t>> pixels;  // decoded rows of each Image
};

Seen Images(ImmdEngine* e, int pixelBytes) {
  Seen s;
  for (int32_t band = 0; band < e->bands->recordCount; ++band) {
    const immd::CBandRecord* r = e->bands->GetRecord(band);
    if (!r->list) continue;
    r->list->ForEach([&](CBandCommand* c) {
      auto* im = dynamic_cast<CImageCommand*>(c);
      if (!im) return;
      const int f = im->formatMethod & 0xF0, m = im->formatMethod & 0x0F;
      s.formats.push_back(f);
      s.methods.push_back(m);
      s.rows.push_back(im->rows);
      s.bands.push_back(band);
      s.firstRows.push_back(im->row);
      std::vector<uint8_t> raw(static_cast<size_t>(im->width) * im->rows * pixelBytes);
      if (m) {
        if (decodedImageSize(m, im->width, im->rows) != static_cast<int64_t>(raw.size()) ||
            decodeImageData(m, im->width, im->rows, im->data + 4, CodedLength(im->data) - 4, raw.data()) !=
                DecodeResult::ok)
          raw.clear();
      } else {
        std::memcpy(raw.data(), im->data, raw.size());
      }
      s.pixels.push_back(raw);
    });
  }
  return s;
}

TEST(IndexedPlacement, RefusedWithoutATableThePixelsStayWithTheCaller) {
  for (uint16_t space : {0, 1}) {
    ImmdEngine* e = Make(0x2);
    ASSERT_EQ(Page(e, 9, space), IMMD_OK);
    ImmdImageRecord img = Indexed(8, 6, 4);
    void* pixels = img.data;
    EXPECT_EQ(StreamPutImage(&img, 10, 10, 12, 8, e), IMMD_BAD_ARGUMENT) << "space " << space;
    EXPECT_EQ(img.data, pixels);
    // With a table the image is drawn and its pixels taken.
    const auto t = KernelTable(16);
    ASSERT_EQ(StreamSetImageTable(16, t.data(), 0, e), IMMD_OK);
    EXPECT_EQ(StreamPutImage(&img, 10, 10, 12, 8, e), IMMD_OK) << "space " << space;
    EXPECT_EQ(img.data, nullptr);
    // On 8-bit bands the copy went with the image: the next one is refused.
    if (space == 1) {
      ImmdImageRecord again = Indexed(8, 6, 4);
      EXPECT_EQ(StreamPutImage(&again, 10, 10, 12, 8, e), IMMD_BAD_ARGUMENT);
      std::free(again.data);
    }
    StreamEnd(e);
  }
}

TEST(IndexedPlacement, FormatBytesMethodsAndPixelsByPathSpaceAndPageKind) {
  struct Case {
    const char* name;
    uint32_t options;
    uint16_t kind, space;
    uint8_t format;
    int32_t scale;
    int wantFormat, pixelBytes;
    bool coded;
  };
  const Case cases[] = {
      {"indexes coded with the select-space option", 0x2, 0, 0, 8, 2, 0x80, 1, true},
      {"indexes raw without it on page kind 0", 0x0, 0, 0, 8, 2, 0x80, 1, false},
      {"4-bit indexes widened to a byte", 0x2, 1, 0, 4, 2, 0x80, 1, true},
      {"108 on 32-bit bands: one index byte", 0x2, 9, 0, 108, 2, 0x90, 1, false},
      {"104 on 32-bit bands: one index byte", 0x2, 9, 0, 104, 2, 0x90, 1, false},
      {"108 on 8-bit bands: value and alpha", 0x2, 9, 1, 108, 2, 0xD0, 2, false},
      {"mapped values coded", 0x2, 0, 1, 8, 2, 0x20, 1, true},
      {"page kind 9 never codes", 0x2, 9, 0, 8, 2, 0x80, 1, false},
      {"integer path codes on kind 1 without the option", 0x20, 1, 0, 8, 2, 0x80, 1, true},
      {"integer path 104 as 0x90", 0x20, 9, 0, 104, 3, 0x90, 1, false},
      {"integer path mapped with alpha", 0x22, 9, 1, 104, 3, 0xD0, 2, false},
  };
  const auto table = KernelTable(256);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ImmdEngine* e = Make(k.options);
    ASSERT_EQ(Page(e, k.kind, k.space), IMMD_OK);
    if (k.format >= 100) e->page->ctx.alphaMode = 2;
    ASSERT_EQ(StreamSetImageTable(256, table.data(), 0, e), IMMD_OK);
    const int32_t w = 20, h = 12;
    ImmdImageRecord img = Indexed(k.format, w, h);
    ASSERT_EQ(StreamPutImage(&img, 4, 6, w * k.scale, h * k.scale, e), IMMD_OK);
    const Seen s = Images(e, k.pixelBytes);
    ASSERT_FALSE(s.formats.empty());
    bool anyCoded = false;
    for (size_t i = 0; i < s.formats.size(); ++i) {
      EXPECT_EQ(s.formats[i], k.wantFormat);
      anyCoded |= s.methods[i] != 0;
      ASSERT_FALSE(s.pixels[i].empty()) << "undecodable rows";
    }
    EXPECT_EQ(anyCoded, k.coded);
    // The first pixel of the first Image is the image's top left pixel: its
    // index, or the table's value (and alpha).
    const uint8_t* px = s.pixels[0].data();
    const int idx = 1;  // source pixel (0, 0)
    if (k.space == 0) {
      EXPECT_EQ(px[0], idx);
    } else {
      EXPECT_EQ(px[0], 0x40 + idx);
      if (k.pixelBytes == 2) { EXPECT_EQ(px[1], 0x80); }
    }
    StreamEnd(e);
  }
}

TEST(IndexedPlacement, IndexedRowsRawWhileColourRowsAreCodedWithoutTheSelectSpaceOption) {
  ImmdEngine* e = Make(0);
  ASSERT_EQ(Page(e, 0, 0), IMMD_OK);
  const auto table = KernelTable(256);
  ASSERT_EQ(StreamSetImageTable(256, table.data(), 0, e), IMMD_OK);
  ImmdImageRecord idx = Indexed(8, 20, 12);
  ASSERT_EQ(StreamPutImage(&idx, 4, 6, 40, 24, e), IMMD_OK);
  // A flat colour picture the colour coders shrink.
  auto* px = static_cast<uint32_t*>(std::malloc(20 * 12 * 4));
  for (int i = 0; i < 20 * 12; ++i) px[i] = 0x00336699u;
  ImmdImageRecord colour{px, 20, 12, 80, 24};
  ASSERT_EQ(StreamPutImage(&colour, 4, 100, 20, 12, e), IMMD_OK);
  int indexed = 0, coded = 0;
  for (int32_t band = 0; band < e->bands->recordCount; ++band) {
    const immd::CBandRecord* r = e->bands->GetRecord(band);
    if (!r->list) continue;
    r->list->ForEach([&](CBandCommand* c) {
      auto* im = dynamic_cast<CImageCommand*>(c);
      if (!im) return;
      if ((im->formatMethod & 0xF0) == 0x80) {
        ++indexed;
        EXPECT_EQ(im->formatMethod & 0x0F, 0);
      } else {
        coded += (im->formatMethod & 0x0F) != 0;
      }
    });
  }
  EXPECT_GT(indexed, 0);
  EXPECT_GT(coded, 0);
  StreamEnd(e);
}

// Allocation failures at every point of indexed drawing (free, long-page and
// integer paths, both spaces): 0xFF01 or success, never another outcome; the
// sanitizer build finds what would leak.
TEST(IndexedPlacement, AllocationFailuresGiveNoMemoryOrACompletePage) {
  struct Run {
    uint32_t options;
    uint16_t space;
    int32_t width, scale;
  } runs[] = {{0x2, 0, 160, 2}, {0x2, 1, 160, 2}, {0x22, 0, 160, 2}, {0x22, 1, 160, 3}, {0x2, 0, 40000, 2}};
  const auto table = KernelTable(256);
  for (const Run& run : runs) {
    bool completed = false;
    for (int64_t budget = 0; budget < 400 && !completed; ++budget) {
      ImmdEngine* e = Make(run.options, run.width, 200, budget);
      if (!e) continue;
      ImmdStatus st = Page(e, 0, run.space);
      if (st == IMMD_OK) st = StreamSetImageTable(256, table.data(), 0, e);
      if (st == IMMD_OK) {
        ImmdImageRecord img = Indexed(run.space ? 108 : 4, 21, 13);
        e->page->ctx.alphaMode = 2;
        st = StreamPutImage(&img, run.width - 100, 60, 21 * run.scale, 13 * run.scale, e);
        std::free(img.data);  // still the caller's only when refused
        if (st == IMMD_OK) st = StreamClosePage(e);
        completed = st == IMMD_OK;
      }
      EXPECT_TRUE(st == IMMD_OK || st == IMMD_NO_MEMORY) << std::hex << st << " budget " << budget;
      StreamEnd(e);
    }
    EXPECT_TRUE(completed) << "space " << run.space << " width " << run.width;
  }
}

// Mapped indexes on 8-bit bands equal the grey image of the expanded
// picture drawn by the grey sampler (an independent kernel family) through
// the same matrix: magnified, turned, rotated and sheared.
TEST(IndexedPlacement, MappedIndexesEqualTheGreySamplerOnTheExpandedPicture) {
  struct Case {
    int32_t a, b, c, d, w, h;
  } cases[] = {{1, 0, 0, 1, 31, 17}, {2, 1, -1, 2, 20, 16}, {-1, 0, 1, -1, 18, 9}, {1, 0, 1, 4, 25, 8},
               {0, 1, -1, 0, 23, 30}};
  const auto table = KernelTable(256);
  const int32_t sw = 12, sh = 9;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "matrix " << k.a << "," << k.b << "," << k.c << "," << k.d);
    std::vector<std::vector<uint8_t>> pages[2];
    for (int pass = 0; pass < 2; ++pass) {
      ImmdEngine* e = Make(0x2);
      ASSERT_EQ(Page(e, 9, 1), IMMD_OK);
      const int32_t m[6] = {k.a, k.b, k.c, k.d, 70, 60};
      ASSERT_EQ(immd::IMMDSetMatrix(m, e), IMMD_OK);
      ImmdImageRecord img = Indexed(8, sw, sh);
      for (int32_t i = 0; i < sw * sh; ++i) static_cast<uint8_t*>(img.data)[i] = static_cast<uint8_t>(i * 7 + 3);
      if (pass == 0) {
        ASSERT_EQ(StreamSetImageTable(256, table.data(), 0, e), IMMD_OK);
      } else {
        // The picture expanded through the table's value bytes.
        for (int32_t i = 0; i < sw * sh; ++i) {
          uint8_t* p = static_cast<uint8_t*>(img.data) + i;
          *p = static_cast<uint8_t>(table[*p] & 0xFF);
        }
        img.format = 255;
      }
      ASSERT_EQ(StreamPutImage(&img, 0, 0, k.w, k.h, e), IMMD_OK);
      const Seen seen = Images(e, 1);
      ASSERT_FALSE(seen.pixels.empty());
      pages[pass] = seen.pixels;
      for (int f : seen.formats) EXPECT_EQ(f, 0x20);
      StreamEnd(e);
    }
    EXPECT_EQ(pages[0], pages[1]);
  }
}

// The kernels called as the scan converter calls them, on a page 40,000
// pixels wide.
TEST(IndexedKernels, LargePageBlockSplitsAtBandsAndTheRowEntryNeverCodes) {
  ImmdEngine* e = Make(0x2, 40000, 300);
  ASSERT_EQ(Page(e, 0, 0), IMMD_OK);
  const auto table = KernelTable(256);
  ASSERT_EQ(StreamSetImageTable(256, table.data(), 0, e), IMMD_OK);
  ImmdPaintContext& pc = e->page->ctx;
  ImmdImageRecord img = Indexed(8, 1000, 200);
  pc.image = img;
  // Upright unit steps; source column of device column x is x - 39,000.
  const int32_t t[6] = {0x10000, 0, 0, 0x10000, 16 * -39000, 0};
  std::memcpy(pc.imageTransform, t, sizeof t);
  ASSERT_EQ(kIndexedImageLongKernels.rect(39500, 39519, 54, 153, &pc), IMMD_OK);
  ASSERT_EQ(kIndexedImageLongKernels.span(39500, 39519, 160, &pc), IMMD_OK);
  const Seen s = Images(e, 1);
  ASSERT_EQ(s.rows.size(), 4u);
  EXPECT_EQ(s.rows, (std::vector<int>{10, 64, 26, 1}));
  EXPECT_EQ(s.bands, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(s.firstRows, (std::vector<int>{54, 0, 0, 32}));
  // The block's bands are offered to the coder (they shrink), the row is raw.
  EXPECT_NE(s.methods[0], 0);
  EXPECT_EQ(s.methods[3], 0);
  // Device column 39,500 of row 54 samples source column 500 of row 54, and
  // the rows run on without a seam across the bands.
  EXPECT_EQ(s.pixels[0][0], (500 + 54) % 4 + 1);
  EXPECT_EQ(s.pixels[1][0], (500 + 64) % 4 + 1);
  EXPECT_EQ(s.pixels[2][20 * 25 + 19], (519 + 153) % 4 + 1);
  pc.image = ImmdImageRecord{};
  std::free(img.data);
  StreamEnd(e);
}

TEST(IndexedKernels, ReplicationRefusesAnOrientationOutsideTheEight) {
  ImmdEngine* e = Make(0x20);
  ASSERT_EQ(Page(e, 9, 0), IMMD_OK);
  const auto table = KernelTable(16);
  ASSERT_EQ(StreamSetImageTable(16, table.data(), 0, e), IMMD_OK);
  ImmdPaintContext& pc = e->page->ctx;
  ImmdImageRecord img = Indexed(4, 5, 4);
  pc.image = img;
  const int32_t t[6] = {2, 3, 3, 9, 0, 0};  // orientation 9: no member
  std::memcpy(pc.imageTransform, t, sizeof t);
  EXPECT_EQ(kReplicateIndexedImageKernels.rect(0, 8, 0, 6, &pc), IMMD_BAD_ARGUMENT);
  EXPECT_TRUE(Images(e, 1).formats.empty());
  pc.image = ImmdImageRecord{};
  std::free(img.data);
  StreamEnd(e);
}

// The band code of indexed pages (both spaces, free, integer and turned
// placements, page kinds 0 and 1, a page 40,000 pixels wide) has one digest
// in every build: the 32-bit build sends the 64-bit build's bytes.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  static int32_t Callback(uint16_t kind, uint16_t sub, void* data, uint32_t length, void* user, int32_t*) {
    auto* d = static_cast<Digest*>(user);
    const uint32_t head[3] = {kind, sub, length};
    const auto* hb = reinterpret_cast<const uint8_t*>(head);
    for (size_t i = 0; i < sizeof head; ++i) d->h = (d->h ^ hb[i]) * 1099511628211ull;
    const auto* b = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; b && i < length; ++i) d->h = (d->h ^ b[i]) * 1099511628211ull;
    return 0;
  }
};

TEST(IndexedTranscript, SameBytesInEveryBuild) {
  struct Run {
    uint32_t options;
    int32_t width;
  } runs[] = {{0x2, 900}, {0x22, 900}, {0x2, 40000}};
  const auto table = KernelTable(256);
  const auto small = KernelTable(16);
  Digest d;
  for (const Run& run : runs)
    for (uint16_t kind : {0, 1})
      for (uint16_t space : {0, 1}) {
        ImmdInitInfo info{&Digest::Callback, &d, 0, run.options | IMMD_OPT_ALPHA, 600};
        ImmdPageGeometry g{run.width - 1, 399, kBand};
        ImmdEngine* e = StreamInit(&info, &g);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(Page(e, kind, space), IMMD_OK);
        e->page->ctx.alphaMode = 2;
        const int32_t mats[][6] = {{1, 0, 0, 1, run.width - 300, 10},
                                   {0, 1, -1, 0, run.width - 100, 60},
                                   {2, 1, -1, 2, run.width - 250, 150},
                                   {-1, 0, 0, 1, run.width - 20, 250}};
        uint8_t formats[] = {8, 4, 108, 104};
        for (int i = 0; i < 4; ++i) {
          ASSERT_EQ(StreamSetImageTable(i == 1 ? 16 : 256, i == 1 ? small.data() : table.data(), 0, e), IMMD_OK);
          ASSERT_EQ(immd::IMMDSetMatrix(mats[i], e), IMMD_OK);
          ImmdImageRecord img = Indexed(formats[i], 23, 17);
          for (int32_t k = 0; k < img.rowBytes * 17; ++k) static_cast<uint8_t*>(img.data)[k] ^= static_cast<uint8_t>(k * 5);
          ASSERT_EQ(StreamPutImage(&img, 0, 0, 46, 34, e), IMMD_OK);
        }
        ASSERT_EQ(StreamClosePage(e), IMMD_OK);
        StreamEnd(e);
      }
  EXPECT_EQ(d.h, 0x50d75b705bc36c5bull) << std::hex << d.h;
}

}  // namespace
