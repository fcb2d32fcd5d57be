// The band code reader: transcripts made by zvrastc are accepted; hand-broken
// copies are refused with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/coders/image_coder.h"
#include "engine/core/immd.h"
#include "engine/stream/image_cache.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/stream_engine.h"
#include "tools/streamdump/paint.h"
#include "tools/streamdump/tests/transcript_writer.h"
#include "tools/streamdump/transcript.h"

namespace {

using namespace streamdump_test;

// Kind-0 page with a pattern, a full-height rectangle and a small rectangle.
Bytes MakeTranscript() {
  Bytes b = {'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
  ImmdInitInfo info{&Callback, &b, 0, IMMD_OPT_SELECT_SPACE, 600};
  ImmdPageGeometry g{199, 127, 64};
  ImmdEngine* e = zvstream::StreamInit(&info, &g);
  Note(b, 1, {199, 127, 64, IMMD_OPT_SELECT_SPACE, 600});
  Note(b, 2, {0, zvstream::StreamNewPage(0, e)});
  const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
  immd::IMMDSetMatrix(identity, e);
  const uint8_t tile[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  uint8_t* bits = static_cast<uint8_t*>(e->heap.Alloc(8));
  std::memcpy(bits, tile, 8);
  ImmdImageRecord record{bits, 8, 8, 1, 1};
  e->page->ctx.patternId = e->patterns->FindOrAdd(&record);
  immd::IMMDRectPath(0, 0, 150, 64, e);
  immd::IMMDFill(1, e);
  immd::IMMDRectPath(10, 70, 20, 5, e);
  immd::IMMDFill(1, e);
  Note(b, 5, {});
  Note(b, 8, {zvstream::StreamClosePage(e)});
  Note(b, 7, {});
  Note(b, 8, {zvstream::StreamEnd(e)});
  return b;
}

std::string Read(const Bytes& b) {
  streamdump::Transcript t;
  std::string error;
  if (!streamdump::ReadTranscript(b.data(), b.size(), &t, &error)) return error;
  if (!streamdump::CheckTranscript(t, &error)) return error;
  return "";
}

// Offset of the n-th record's data with the given kind.
size_t DataOf(const Bytes& b, uint16_t kind, int nth) {
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const uint32_t k = b[at] | (b[at + 1] << 8);
    uint32_t length, flags;
    std::memcpy(&length, &b[at + 4], 4);
    std::memcpy(&flags, &b[at + 8], 4);
    at += 12;
    if (k == kind && (flags & 1) && nth-- == 0) return at;
    if (flags & 1) at += length;
  }
  return 0;
}

// Offset of the n-th record header of the given kind.
size_t RecordOf(const Bytes& b, uint16_t kind, int nth) {
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const uint32_t k = b[at] | (b[at + 1] << 8);
    uint32_t length, flags;
    std::memcpy(&length, &b[at + 4], 4);
    std::memcpy(&flags, &b[at + 8], 4);
    if (k == kind && nth-- == 0) return at;
    at += 12 + ((flags & 1) ? length : 0);
  }
  return 0;
}

TEST(StreamDump, AcceptsTheEnginesTranscript) {
  const Bytes b = MakeTranscript();
  EXPECT_EQ(Read(b), "");
  streamdump::Transcript t;
  std::string error;
  ASSERT_TRUE(streamdump::ReadTranscript(b.data(), b.size(), &t, &error));
  ASSERT_EQ(t.pages.size(), 1u);
  EXPECT_GE(t.pages[0].sections.size(), 3u);  // header, resources, bands
}

// A script of fills, strokes, clips and band steps on page kinds 1 and 9 in
// both spaces, with the engine's allocations failing after `budget`; the
// transcript with the host's notes, and whether every call succeeded.
Bytes BudgetTranscript(int64_t budget, bool* complete, bool* onlyMemory) {
  Bytes b = {'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
  ImmdInitInfo info{&Callback, &b, 0, IMMD_OPT_SELECT_SPACE, 600};
  ImmdPageGeometry g{199, 191, 64};
  ImmdEngine* e = zvstream::StreamInit(&info, &g, budget);
  *complete = false;
  *onlyMemory = true;
  if (!e) return b;
  Note(b, 1, {199, 191, 64, IMMD_OPT_SELECT_SPACE, 600});
  bool ok = true;
  // The first failure must be the memory shortage (later calls may answer
  // what follows from it, as "no current point" after a failed move).
  auto check = [&](ImmdStatus st) {
    if (st != 0 && ok && st != IMMD_NO_MEMORY) *onlyMemory = false;
    if (st != 0) ok = false;
  };
  for (uint16_t kind : {1, 9}) {
    for (uint16_t space : {0, 1}) {
      const ImmdStatus np = zvstream::StreamNewPage(kind, e);
      Note(b, 2, {kind, np});
      check(np);
      if (np) continue;
      const ImmdStatus ss = zvstream::StreamSelectSpace(space, e);
      Note(b, 3, {space, ss});
      check(ss);
      const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
      check(immd::IMMDSetMatrix(identity, e));
      auto nextBand = [&](int16_t step) {
        Note(b, 4, {step});
        const ImmdStatus st = zvstream::StreamNextBand(step, e);
        Note(b, 8, {st});
        check(st);
      };
      if (kind == 1) nextBand(1);
      check(immd::IMMDSetLineWidth(3, e));
      check(immd::IMMDRectPath(5, 5, 60, 40, e));
      check(immd::IMMDClip(1, 0, e));
      check(immd::IMMDRectPath(0, 0, 90, 90, e));
      check(immd::IMMDFill(1, e));
      check(immd::IMMDClearClip(e));
      check(immd::IMMDSetLogicalFunc(0x5A, e));
      check(immd::IMMDMoveTo(0, 0, e));
      const int32_t pts[4] = {190, 100, 10, 180};
      check(immd::IMMDLinesTo(pts, 2, e));
      check(immd::IMMDStroke(e));
      nextBand(1);
      const int32_t ellipse[4] = {20, 60, 150, 120};
      check(immd::IMMDEllipsePath(ellipse, e));
      check(immd::IMMDFill(0, e));
      // A mask handed over, a one-bit image, a turned mask and cached glyphs
      // (the record's pixels are cleared when the engine took them).
      uint8_t bits[3 * 20];
      for (int i = 0; i < 60; ++i) bits[i] = static_cast<uint8_t>(i * 29 + 3);
      ImmdImageRecord mask{std::malloc(60), 20, 20, 3, 1};
      std::memcpy(mask.data, bits, 60);
      check(zvstream::StreamPutImageMask(&mask, 100, 130, 1, e));
      std::free(mask.data);
      ImmdImageRecord image{std::malloc(60), 20, 20, 3, 1};
      std::memcpy(image.data, bits, 60);
      check(zvstream::StreamPutImage(&image, 130, 130, 40, 40, e));
      std::free(image.data);
      const int32_t turned[6] = {0, 1, -1, 0, 60, 140};
      check(immd::IMMDSetMatrix(turned, e));
      ImmdImageRecord own0{bits, 20, 20, 3, 1};
      check(zvstream::StreamPutImageMask(&own0, 0, 0, 0, e));
      check(immd::IMMDSetImageCacheInfo(8, e));
      check(zvstream::StreamSetImageCache(0, 20, 20, 0, bits, 1, e));
      check(immd::IMMDSetMatrix(identity, e));
      check(zvstream::StreamPutImageCache(160, 100, 1, e));
      check(zvstream::StreamPutImageCache(10, 170, 1, e));
      Note(b, 5, {});
      const ImmdStatus cp = zvstream::StreamClosePage(e);
      Note(b, 8, {cp});
      check(cp);
    }
  }
  Note(b, 7, {});
  Note(b, 8, {zvstream::StreamEnd(e)});
  *complete = ok;
  return b;
}

TEST(StreamDump, AllocationFailuresGiveNoMemoryOrCompletePagesTheReaderAccepts) {
  bool complete = false, onlyMemory = true;
  const Bytes full = BudgetTranscript(-1, &complete, &onlyMemory);
  ASSERT_TRUE(complete);
  ASSERT_EQ(Read(full), "");
  bool reached = false;
  for (int64_t budget = 0; budget < 2000 && !reached; ++budget) {
    const Bytes b = BudgetTranscript(budget, &complete, &onlyMemory);
    EXPECT_TRUE(onlyMemory) << budget;
    EXPECT_EQ(Read(b), "") << budget;
    if (complete) {
      reached = true;
      EXPECT_EQ(b, full) << "a complete run sends what an unlimited one sends";
    }
  }
  EXPECT_TRUE(reached);
}

TEST(StreamDump, CachedImageSentOnceServesLaterPages) {
  // A cached image placed on two pages: its record goes out on the first
  // page only, and the PutImage of the second page names it all the same.
  Bytes b = {'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
  ImmdInitInfo info{&Callback, &b, 0, 0, 600};
  ImmdPageGeometry g{199, 127, 64};
  ImmdEngine* e = zvstream::StreamInit(&info, &g);
  Note(b, 1, {199, 127, 64, 0, 600});
  auto* r = e->heap.New<zvstream::ImageCacheRecord>();
  r->id = 7;
  r->width = 16;
  r->height = 40;
  r->bits = static_cast<uint8_t*>(e->heap.Alloc(2 * 40));
  zvstream::StateOf(e)->cache.slots = r;
  for (int page = 0; page < 2; ++page) {
    Note(b, 2, {9, zvstream::StreamNewPage(9, e)});
    ASSERT_EQ(zvstream::PutCachedImageBands(e, 0, 50 * 16, {0, 50 * 16, 16 * 16, 90 * 16}, *r), 0);
    Note(b, 5, {});
    Note(b, 8, {zvstream::StreamClosePage(e)});
  }
  Note(b, 7, {});
  Note(b, 8, {zvstream::StreamEnd(e)});
  EXPECT_EQ(Read(b), "");
  streamdump::Transcript t;
  std::string error;
  ASSERT_TRUE(streamdump::ReadTranscript(b.data(), b.size(), &t, &error));
  ASSERT_EQ(t.pages.size(), 2u);
  EXPECT_EQ(t.pages[0].sections.size(), 3u);  // resources, bands 0 and 1
  EXPECT_EQ(t.pages[1].sections.size(), 2u);  // bands 0 and 1
}

TEST(StreamDump, PaintsThePage) {
  // The 8 x 8 tile has rows AA and 55 by turns, opaque, ink black on white:
  // a checkerboard in the rectangle of band 0 and in the small one of band 1
  // (phase 0: band 1 starts at row 64, a multiple of 8).
  const Bytes b = MakeTranscript();
  streamdump::Transcript t;
  std::string error;
  ASSERT_TRUE(streamdump::ReadTranscript(b.data(), b.size(), &t, &error));
  std::vector<streamdump::PageImage> pages;
  ASSERT_TRUE(streamdump::PaintPages(t, &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 1u);
  const streamdump::PageImage& p = pages[0];
  ASSERT_EQ(p.width, 200);
  ASSERT_EQ(p.height, 128);
  ASSERT_EQ(p.channels, 3);
  auto at = [&](int x, int y) { return p.pixels[(static_cast<size_t>(y) * 200 + x) * 3]; };
  const struct {
    int x, y, value;
  } cases[] = {{0, 0, 0}, {1, 0, 255}, {0, 1, 255}, {1, 1, 0}, {149, 63, 0}, {150, 0, 255}, {0, 64, 255},
               {10, 70, 0}, {11, 70, 255}, {29, 74, 255}, {30, 70, 255}, {10, 75, 255}};
  for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.value) << c.x << "," << c.y;
}

TEST(StreamDump, BandsFarBelowThePagePaintNothing) {
  // A tall band height and a high band number put the band's top past what
  // 32 bits hold: the band lies below the page and leaves it white.
  const Bytes b = MakeTranscript();
  streamdump::Transcript t;
  std::string error;
  ASSERT_TRUE(streamdump::ReadTranscript(b.data(), b.size(), &t, &error));
  t.bandHeight = 1 << 20;
  for (streamdump::Section& s : t.pages[0].sections) s.band = 40000;
  std::vector<streamdump::PageImage> pages;
  ASSERT_TRUE(streamdump::PaintPages(t, &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 1u);
  for (uint8_t v : pages[0].pixels) ASSERT_EQ(v, 255);
}

TEST(StreamDump, RefusesBrokenTranscripts) {
  const Bytes good = MakeTranscript();
  // Section order: page header, resources, band 0, band 1.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> breakIt;
  };
  const Case cases[] = {
      {"wrong checksum", [](Bytes& b) { b[DataOf(b, 0x102, 0) + 7] ^= 1; }},
      {"full block not of 2,048 bytes", [](Bytes& b) { b[DataOf(b, 0x102, 0) - 12] = 0x00; }},
      {"announced length 28 of band 0 does not match its 24 bytes", [](Bytes& b) { b[RecordOf(b, 0x101, 2) + 4] += 4; }},
      {"PutPattern of a pattern not sent",
       [](Bytes& b) {
         // The pattern record's id 1 becomes 2 (its data is unchanged); the
         // section's sum is corrected.
         const size_t at = DataOf(b, 0x102, 1);
         b[at + 5] = 2;
         b[at + 19] += 1;
       }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.breakIt(b);
    EXPECT_EQ(Read(b), c.what);
  }
}

TEST(StreamDump, RefusesBadBandFields) {
  streamdump::Transcript t;
  t.lastX = 199;
  t.bandHeight = 64;
  std::string error;
  struct Case {
    Bytes bytes;
    const char* what;
  };
  const Case cases[] = {
      {{0x84, 0, 0, 1, 0, 10, 2, 0, 0, 5, 0, 1}, "padding not zero"},
      {{0x85, 60, 0, 10, 0, 5, 5, 0}, "rectangle row past its band"},
      {{0x8D, 0, 0, 1, 0, 10, 64, 5}, "row past its band"},
      {{0x8D, 0, 0, 1, 0, 198, 1, 5}, "x past the page"},
      {{0xA3, 0, 0, 3}, "PutPattern of a pattern not sent"},
      {{0xA4, 0, 1, 0}, "reserved byte not zero"},
      {{0xF0, 0, 0, 0}, "unknown or unread command"},
      // Image commands: 13 x 2 one-bit bitmap needs 4 data bytes.
      {{0x83, 0, 0, 0, 0, 2, 0, 13, 1, 2, 3}, "image data past the section"},
      {{0x83, 0, 0, 0, 0, 2, 0, 13, 1, 2, 3, 4, 0}, "truncated command"},
      {{0x83, 63, 0, 0, 0, 2, 0, 13, 1, 2, 3, 4}, "image row past its band"},
      {{0x83, 0, 0, 195, 0, 1, 0, 13, 1, 2, 0, 1}, "image past the page"},
      {{0x83, 0, 0, 0, 0x0F, 1, 0, 13, 0, 0, 0, 5, 9, 0, 0, 1}, "padding not zero"},
      {{0x82, 0, 0, 0, 0x10, 1, 0, 1, 0, 0, 0, 0}, "unknown image format"},
      {{0x82, 0, 0, 0, 0x43, 1, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}, "bad coded length"},
      {{0x92, 0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0}, "reserved byte not zero"},
      {{0xC1, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 9}, "PutImage of an image not sent"},
      {{0xC2, 0, 9, 1}, "reserved byte not zero"},
  };
  for (const Case& c : cases) {
    streamdump::Section s;
    s.bytes = c.bytes;
    EXPECT_FALSE(streamdump::CheckBandSection(t, s, {}, &error));
    EXPECT_EQ(error, c.what);
  }
}

TEST(StreamDump, ImageCommandsAndCachedImages) {
  streamdump::Transcript t;
  t.lastX = 199;
  t.bandHeight = 64;
  std::string error;
  // A resource section with a raw 10 x 2 cached image (4 bytes) and a coded
  // one (length 5: one byte and padding).
  streamdump::Section res;
  res.bytes = {0xC0, 10, 2, 0, 0, 0x21, 0, 0, 1, 2, 3, 4,
               0xC0, 64, 8, 3, 0, 0x22, 0, 0, 0, 0, 0, 5, 0x5A, 0, 0, 0};
  streamdump::Resources r;
  ASSERT_TRUE(streamdump::ReadResourceSection(res, &r, &error)) << error;
  ASSERT_EQ(r.images.size(), 2u);
  EXPECT_EQ(r.images[1].data, (Bytes{0x5A}));
  // Bitmap 13 x 2 raw, coded Image, raw ScaledImage (2 x 1 source, 4 bytes a
  // pixel), PutImage of entry 0x21 inside its 10 x 2, ClearImage.
  streamdump::Section band;
  band.bytes = {0x83, 3, 0, 5, 0, 2, 0, 13, 1, 2, 3, 4,
                0x82, 0, 0, 0, 0x43, 3, 0, 40, 0, 0, 0, 12, 1, 2, 3, 4, 5, 0, 0, 0,
                0x92, 0, 0, 0, 0, 9, 0, 2, 0x80, 0, 0x80, 0, 0, 1, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8,
                0xC1, 0, 0, 10, 4, 2, 0, 0, 0, 6, 0, 0x21,
                0xC2, 0, 0x21, 0};
  EXPECT_TRUE(streamdump::CheckBandSection(t, band, r, &error)) << error;
  // In space 1 the scaled image's data is one byte a pixel: the rest is read
  // as commands.
  EXPECT_FALSE(streamdump::CheckBandSection(t, band, r, &error, 1));
  // A PutImage reaching outside its cached image.
  band.bytes = {0xC1, 0, 0, 10, 5, 2, 0, 0, 0, 6, 0, 0x21};
  EXPECT_FALSE(streamdump::CheckBandSection(t, band, r, &error));
  EXPECT_EQ(error, "PutImage outside its cached image");
  // Bad cached-image records.
  const std::pair<Bytes, const char*> bad[] = {
      {{0xC0, 0, 2, 0, 0, 1, 0, 0}, "cached image size"},
      {{0xC0, 8, 1, 2, 0, 1, 0, 0, 0, 0, 0, 0}, "cached image method"},
      {{0xC0, 8, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "padding not zero"},
      {{0xC0, 8, 1, 3, 0, 1, 0, 0, 0, 0, 0, 2}, "coded length below 4"},
  };
  for (const auto& [bytes, what] : bad) {
    streamdump::Section s;
    s.bytes = bytes;
    streamdump::Resources none;
    EXPECT_FALSE(streamdump::ReadResourceSection(s, &none, &error));
    EXPECT_EQ(error, what);
  }
}

TEST(StreamDump, BitPhasesAndDroppedImages) {
  streamdump::Transcript t;
  t.lastX = 199;
  t.bandHeight = 64;
  std::string error;
  streamdump::Section band;
  // A coded bitmap after a bit phase of 3: its decoded rows would be shifted.
  band.bytes = {0xA1, 3, 0, 0, 0x83, 0, 0, 0, 0x0F, 1, 0, 8, 0, 0, 0, 5, 0x5A, 0, 0, 0};
  EXPECT_FALSE(streamdump::CheckBandSection(t, band, {}, &error));
  EXPECT_EQ(error, "coded bitmap under a bit phase");
  band.bytes[1] = 0;
  EXPECT_TRUE(streamdump::CheckBandSection(t, band, {}, &error)) << error;
  band.bytes = {0xA1, 8, 0, 0};
  EXPECT_FALSE(streamdump::CheckBandSection(t, band, {}, &error));
  EXPECT_EQ(error, "bit phase past a byte");
  // A PutImage of an id a ClearImage dropped.
  streamdump::Resources r;
  streamdump::Section res;
  res.bytes = {0xC0, 8, 1, 0, 0, 0x21, 0, 0, 0xFF, 0, 0, 0};
  ASSERT_TRUE(streamdump::ReadResourceSection(res, &r, &error)) << error;
  band.bytes = {0xC2, 0, 0x21, 0, 0xC1, 0, 0, 10, 8, 1, 0, 0, 0, 0, 0, 0x21};
  std::vector<uint16_t> cleared;
  EXPECT_FALSE(streamdump::CheckBandSection(t, band, r, &error, 0, &cleared));
  EXPECT_EQ(error, "PutImage of a cleared image");
}

// A mask referenced in the caller's rows at bit phase 3, a one-bit image in
// its two colours and a cached glyph, painted by the reader from zvrastc's
// transcript: every pixel is the source's.
TEST(StreamDump, PaintsBitmapsImagesAndCachedGlyphs) {
  Bytes b = {'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
  ImmdInitInfo info{&Callback, &b, 0, IMMD_OPT_SELECT_SPACE, 600};
  ImmdPageGeometry g{199, 127, 64};
  ImmdEngine* e = zvstream::StreamInit(&info, &g);
  Note(b, 1, {199, 127, 64, IMMD_OPT_SELECT_SPACE, 600});
  Note(b, 2, {0, zvstream::StreamNewPage(0, e)});
  const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
  immd::IMMDSetMatrix(identity, e);
  uint8_t src[2 * 30];
  for (int i = 0; i < 60; ++i) src[i] = static_cast<uint8_t>(i * 73 + 11);
  auto bit = [&](int x, int y) { return (src[y * 2 + x / 8] >> (7 - x % 8)) & 1; };
  // The mask, 13 x 30, seen from source column 3 on.
  auto* rows = static_cast<uint8_t*>(std::malloc(60));
  std::memcpy(rows, src, 60);
  immd::IMMDPushGState(e);
  immd::IMMDRectPath(13, 0, 100, 128, e);
  immd::IMMDClip(0, 0, e);
  ImmdImageRecord mask{rows, 13, 30, 2, 1};
  ASSERT_EQ(zvstream::StreamPutImageMask(&mask, 10, 50, 1, e), 0);
  immd::IMMDPopGState(e);
  // The one-bit image at twice its size; the glyph twice, 13 x 30.
  auto* pixels = static_cast<uint8_t*>(std::malloc(60));
  std::memcpy(pixels, src, 60);
  ImmdImageRecord image{pixels, 13, 30, 2, 1};
  ASSERT_EQ(zvstream::StreamPutImage(&image, 40, 10, 26, 60, e), 0);
  ASSERT_EQ(immd::IMMDSetImageCacheInfo(4, e), 0);
  ASSERT_EQ(zvstream::StreamSetImageCache(0, 13, 30, 0, src, 1, e), 0);
  ASSERT_EQ(zvstream::StreamPutImageCache(100, 20, 1, e), 0);
  ASSERT_EQ(zvstream::StreamPutImageCache(150, 60, 1, e), 0);
  Note(b, 5, {});
  Note(b, 8, {zvstream::StreamClosePage(e)});
  Note(b, 7, {});
  Note(b, 8, {zvstream::StreamEnd(e)});
  ASSERT_EQ(Read(b), "");
  streamdump::Transcript t;
  std::string error;
  ASSERT_TRUE(streamdump::ReadTranscript(b.data(), b.size(), &t, &error));
  std::vector<streamdump::PageImage> pages;
  ASSERT_TRUE(streamdump::PaintPages(t, &pages, &error)) << error;
  const streamdump::PageImage& p = pages[0];
  auto ink = [&](int x, int y) { return p.pixels[(static_cast<size_t>(y) * 200 + x) * 3] == 0 ? 1 : 0; };
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 13; ++x) {
      if (x >= 3) {
        EXPECT_EQ(ink(10 + x, 50 + y), bit(x, y)) << "mask " << x << "," << y;
      }
      EXPECT_EQ(ink(100 + x, 20 + y), bit(x, y)) << "glyph " << x << "," << y;
      EXPECT_EQ(ink(150 + x, 60 + y), bit(x, y)) << "glyph " << x << "," << y;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(ink(40 + 2 * x + k % 2, 10 + 2 * y + k / 2), bit(x, y)) << "image";
    }
    EXPECT_EQ(ink(12, 50 + y), 0) << "clipped away";
  }
}

// Image commands of more than one bit a pixel: 32-bit words (colour bytes 0
// to 2), value bytes raw and coded, a method that codes another pixel size
// and an alpha form refused.
TEST(StreamDump, PaintsGreyAndColourImagesAndFlagsTheRest) {
  auto paint = [](int32_t space, const Bytes& band, std::string* error) {
    streamdump::Transcript t;
    t.lastX = 15;
    t.lastY = 3;
    t.bandHeight = 4;
    streamdump::Page page;
    page.space = space;
    streamdump::Section s;
    s.announced = true;
    s.bytes = {0xA0, 0xCC, 0, 0};  // source copy
    s.bytes.insert(s.bytes.end(), band.begin(), band.end());
    page.sections.push_back(s);
    t.pages.push_back(page);
    std::vector<streamdump::PageImage> pages;
    if (!streamdump::PaintPages(t, &pages, error)) return streamdump::PageImage{};
    return pages[0];
  };
  std::string error;
  // Two colour words at (3, 1).
  const Bytes colour = {0x82, 1, 0, 3, 0x40, 1, 0, 2, 10, 20, 30, 0, 40, 50, 60, 0};
  streamdump::PageImage p = paint(0, colour, &error);
  ASSERT_EQ(error, "");
  const size_t at = (1 * 16 + 3) * 3;
  EXPECT_EQ(Bytes(p.pixels.begin() + at, p.pixels.begin() + at + 6), (Bytes{10, 20, 30, 40, 50, 60}));
  // Grey 16 x 4 coded with method 1 by the engine's coder, on 8-bit bands.
  uint8_t grey[64];
  for (int i = 0; i < 64; ++i) grey[i] = i < 40 ? 9 : i == 50 ? 1 : 200;
  uint8_t* code = zvstream::compressImageDataWithin(16, 4, 1, grey, 1 << 20);
  ASSERT_NE(code, nullptr);
  const uint32_t n = zvstream::codedLength(code);
  Bytes g = {0x82, 0, 0, 0, 0x21, 4, 0, 16, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  g.insert(g.end(), code + 4, code + n);
  while (g.size() % 4) g.push_back(0);
  zvstream::freeCodedBuffer(code);
  p = paint(1, g, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(p.pixels, Bytes(grey, grey + 64));
  // A method that codes one byte a pixel under a 32-bit format; an alpha form.
  Bytes wrong = {0x82, 0, 0, 0, 0x41, 1, 0, 1, 0, 0, 0, 8, 1, 2, 3, 4};
  paint(0, wrong, &error);
  EXPECT_EQ(error, "image method does not fit the format");
  Bytes alpha = {0x82, 0, 0, 0, 0xA0, 1, 0, 1, 1, 2, 3, 4};
  paint(0, alpha, &error);
  EXPECT_EQ(error, "images with alpha are not painted yet");
}

}  // namespace
