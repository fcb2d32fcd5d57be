// The band code of a fixed set of pages (fills, strokes, clips, raster
// operations, colours and a screen on page kinds 0, 1 and 9 in spaces 0 and
// 1) has one digest in every build: the 32-bit build sends the 64-bit build's
// bytes, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/immd.h"
#include "engine/stream/image_cache.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/stream_engine.h"
#include "engine/stream/screens.h"

namespace {

using namespace zvstream;

// FNV-1a over every host call: kind, sub-kind, length and the bytes.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  uint32_t calls = 0;
  // Add takes bytes strictly in order and h wraps modulo 2^64, so the same data in another order
  // gives another digest. The cuts between Add calls leave no trace, which is why Callback hashes
  // a length ahead of the data.
  void Add(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Static, so it can go into ImmdInitInfo as a plain function pointer; user is the Digest set
  // beside it, which must outlive the engine. The last parameter is neither read nor written.
  static int32_t Callback(uint16_t kind, uint16_t sub, void* data, uint32_t length, void* user, int32_t*) {
    auto* d = static_cast<Digest*>(user);
    // The fields are split by shifts, low byte first, so the header doesn't depend on host byte
    // order or struct padding. A length of 300 (0x12C) gives 2C 01 00 00.
    const uint8_t head[8] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8), static_cast<uint8_t>(sub),
                             static_cast<uint8_t>(sub >> 8), static_cast<uint8_t>(length),
                             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 24)};
    d->Add(head, 8);
    // A call with null data still counts: its header, length included, has already been hashed.
    if (data) d->Add(data, length);
    ++d->calls;
    return 0;
  }
};

// A failed ASSERT returns from Page only, so the calling test goes on to its next page and the
// digest check fails as well.
void Page(ImmdEngine* e, uint16_t kind, uint16_t space) {
  ASSERT_EQ(StreamNewPage(kind, e), 0);
  if (space) { ASSERT_EQ(StreamSelectSpace(space, e), 0); }
  const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
  ASSERT_EQ(immd::IMMDSetMatrix(identity, e), 0);
  const bool window = kind == 1;
  // Kind 1 moves to a band before it draws and again after the second fill, with path and colour
  // state set in between.
  if (window) { ASSERT_EQ(StreamNextBand(5, e), 0); }
  // Space 1 takes one-byte values, space 0 24-bit colours with red in the low byte.
  const uint32_t red = space ? 128 : 255, green = space ? 64 : 0xFF00, grey = space ? 200 : 0x808080;
  ASSERT_EQ(immd::IMMDRectPath(50, 40, 500, 300, e), 0);
  // No colour or raster operation has been set on this page yet, so this fill uses what the engine
  // holds at that point, which may come from the page before.
  ASSERT_EQ(immd::IMMDFill(1, e), 0);
  ASSERT_EQ(immd::IMMDSetColor(&red, 0, e), 0);
  ASSERT_EQ(immd::IMMDSetLogicalFunc(0x5A, e), 0);
  const int32_t ellipse[4] = {200, 100, 700, 500};
  ASSERT_EQ(immd::IMMDEllipsePath(ellipse, e), 0);
  ASSERT_EQ(immd::IMMDFill(0, e), 0);
  if (window) { ASSERT_EQ(StreamNextBand(5, e), 0); }
  ASSERT_EQ(immd::IMMDSetColor(&green, 0, e), 0);
  ASSERT_EQ(immd::IMMDSetLogicalFunc(0xF0, e), 0);
  ASSERT_EQ(immd::IMMDSetLineWidth(9, e), 0);
  ASSERT_EQ(immd::IMMDMoveTo(20, 700, e), 0);
  const int32_t line[4] = {1100, 880, 300, 600};
  // The count is in points, not integers: 2 points from 4 values, going on from (20, 700).
  ASSERT_EQ(immd::IMMDLinesTo(line, 2, e), 0);
  ASSERT_EQ(immd::IMMDStroke(e), 0);
  ASSERT_EQ(immd::IMMDRectPath(700, 450, 300, 300, e), 0);
  ASSERT_EQ(immd::IMMDClip(1, 0, e), 0);
  ASSERT_EQ(immd::IMMDSetColor(&grey, 0, e), 0);
  const int32_t clipped[4] = {600, 400, 500, 500};
  ASSERT_EQ(immd::IMMDEllipsePath(clipped, e), 0);
  ASSERT_EQ(immd::IMMDFill(1, e), 0);
  // Without this the screened rectangle, which starts at x 60, would still be subject to the clip
  // that starts at x 700.
  ASSERT_EQ(immd::IMMDClearClip(e), 0);
  // An 8 by 8 tile of one byte a row. It lives on the stack, so the page is closed before Page
  // returns.
  uint8_t bits[8] = {0x88, 0x44, 0x22, 0x11, 0xCC, 0x33, 0xAA, 0x55};
  ImmdImageRecord screen{bits, 8, 8, 1, 1};
  ASSERT_EQ(immd::IMMDSetScreen(&screen, 0, e), 0);
  ASSERT_EQ(immd::IMMDRectPath(60, 500, 400, 380, e), 0);
  ASSERT_EQ(immd::IMMDFill(1, e), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
}

TEST(StreamTranscript, SameBytesInEveryBuild) {
  Digest d;
  ImmdInitInfo info{&Digest::Callback, &d, 0, IMMD_OPT_SELECT_SPACE, 150};
  ImmdPageGeometry g{1199, 899, 64};
  ImmdEngine* e = StreamInit(&info, &g);
  ASSERT_NE(e, nullptr);
  // Six pages run through one engine into one digest, so changing their order or number changes
  // both expected values.
  for (uint16_t kind : {0, 1, 9})
    for (uint16_t space : {0, 1}) Page(e, kind, space);
  // The engine ends before the checks, so calls made while ending are counted too.
  StreamEnd(e);
  EXPECT_EQ(d.calls, 180u);
  EXPECT_EQ(d.h, 4289884722416634307ull) << "the band code changed: if on purpose, take the new digest from the 64-bit build";
}

// Masks (copied, in place, coded, turned, scaled, sheared), one-bit images
// and cached glyphs on page kinds 0 and 9.
TEST(StreamTranscript, ImagePagesSameBytesInEveryBuild) {
  Digest d;
  ImmdInitInfo info{&Digest::Callback, &d, 0, IMMD_OPT_SELECT_SPACE, 150};
  ImmdPageGeometry g{599, 399, 64};
  ImmdEngine* e = StreamInit(&info, &g);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(immd::IMMDSetImageCacheInfo(16, e), 0);
  // 29 one-bit pixels need 4 bytes a row, which leaves 3 spare bits at the end of a row.
  uint8_t bits[4 * 40];
  // For example, byte 0 is 0xFF, byte 1 is 0x25 & 0xF0 = 0x20 and byte 5 is 0xB9 & 0x3C = 0x38.
  for (int i = 0; i < 160; ++i) bits[i] = static_cast<uint8_t>(i % 7 == 0 ? 0xFF : (i * 37) & (i % 5 ? 0xF0 : 0x3C));
  for (uint16_t kind : {0, 9}) {
    ASSERT_EQ(StreamNewPage(kind, e), 0);
    const int32_t matrices[][6] = {{1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 300, 20}, {-1, 0, 0, -1, 500, 300},
                                   {2, 0, 0, 2, 10, 200}, {2, 1, -1, 2, 300, 150}, {1, 0, 0, -1, 100, 380}};
    for (const auto& m : matrices) {
      ASSERT_EQ(immd::IMMDSetMatrix(m, e), 0);
      // With own 0 the shared array is lent; with own 1 a heap copy is offered, placed 20 to the
      // right.
      for (uint16_t own : {0, 1}) {
        ImmdImageRecord mask{own ? std::malloc(160) : bits, 29, 40, 4, 1};
        if (own) std::memcpy(mask.data, bits, 160);
        ASSERT_EQ(StreamPutImageMask(&mask, 20 * own, 10, own, e), 0);
        // Data still set after the call was not taken over, so the test frees it.
        if (mask.data && own) std::free(mask.data);
      }
      ImmdImageRecord img{std::malloc(160), 29, 40, 4, 1};
      std::memcpy(img.data, bits, 160);
      ASSERT_EQ(StreamPutImage(&img, 60, 20, 58, 60, e), 0);
      // Sheared and scaled matrices have no device form for a glyph.
      const bool unit = m[0] * m[0] + m[1] * m[1] == 1;
      ASSERT_EQ(StreamSetImageCache(0, 29, 40, 0, bits, 3, e), unit ? 0 : IMMD_BAD_ARGUMENT);
      // Must return 0 even when the set just above was refused.
      ASSERT_EQ(StreamPutImageCache(100, 40, 3, e), 0);
    }
    ASSERT_EQ(StreamClosePage(e), 0);
  }
  StreamEnd(e);
  EXPECT_EQ(d.calls, 42u);
  EXPECT_EQ(d.h, 16199982811160523916ull) << "the band code changed: if on purpose, take the new digest from the 64-bit build";
}

// Grey, word and colour images (copied in place, sampled, replicated, coded)
// under turns, scales and a rotation on page kinds 0 and 9 in both spaces,
// with and without the integer-scaled path.
TEST(StreamTranscript, GreyWordAndColourImagePagesSameBytesInEveryBuild) {
  // Declared outside the options loop, so the output of both engines runs into one digest.
  Digest d;
  for (uint32_t options : {IMMD_OPT_SELECT_SPACE | IMMD_OPT_ALPHA,
                           IMMD_OPT_SELECT_SPACE | IMMD_OPT_ALPHA | IMMD_OPT_TRIAL_COMPRESSION}) {
    ImmdInitInfo info{&Digest::Callback, &d, 0, options, 150};
    ImmdPageGeometry g{599, 399, 64};
    ImmdEngine* e = StreamInit(&info, &g);
    ASSERT_NE(e, nullptr);
    for (uint16_t kind : {0, 9})
      for (uint16_t space : {0, 1}) {
        ASSERT_EQ(StreamNewPage(kind, e), 0);
        if (space) { ASSERT_EQ(StreamSelectSpace(1, e), 0); }
        const int32_t matrices[][6] = {{1, 0, 0, 1, 0, 0},     {0, 1, -1, 0, 300, 20}, {-1, 0, 0, -1, 500, 300},
                                       {2, 0, 0, 3, 10, 200}, {2, 1, -1, 2, 300, 150}, {0, -1, -1, 0, 400, 380}};
        for (const auto& m : matrices) {
          ASSERT_EQ(immd::IMMDSetMatrix(m, e), 0);
          for (uint8_t f : {uint8_t{24}, uint8_t{124}, uint8_t{254}, uint8_t{255}}) {
            // Format 255 is drawn in space 1 only: 3 images a matrix in space 0, 4 in space 1.
            if (f == 255 && space == 0) continue;
            ASSERT_EQ(immd::IMMDAlphaBlend(f == 124 || f == 254 ? 2 : 0, e), 0);
            // Rows carry 4 bytes of padding, so the row length differs from the pixel bytes: 96,
            // 50 or 27 for 4, 2 or 1 bytes a pixel.
            const int32_t bpp = f == 255 ? 1 : f == 254 ? 2 : 4, w = 23, h = 17, rb = w * bpp + 4;
            auto* px = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rb) * h));
            // Runs of 7 equal bytes, with a step up at byte 40 of a row: with 96-byte rows, byte
            // 50 is 7 * 13 + 91 = 182. The 27-byte rows never reach that step.
            for (int32_t i = 0; i < rb * h; ++i) px[i] = static_cast<uint8_t>((i / 7) * 13 + (i % rb < 40 ? 0 : 91));
            ImmdImageRecord img{px, w, h, rb, f};
            ASSERT_EQ(StreamPutImage(&img, 10, 10, w * 2, h * 2, e), 0) << int{f};
            // Null shows that the engine has taken the buffer, so px must not be freed here.
            ASSERT_EQ(img.data, nullptr);
          }
        }
        ASSERT_EQ(StreamClosePage(e), 0);
      }
    StreamEnd(e);
  }
  EXPECT_EQ(d.calls, 638u);
  EXPECT_EQ(d.h, 6774053710098188933ull) << "the band code changed: if on purpose, take the new digest from the 64-bit build";
}

// Screens under the eight unit orientations (one-bit, colour and, on 8-bit
// bands, 8-bit tiles, with the page phase) and magnified colour images on
// the turned path (coded on page kind 0, raw on 9, whole rows and cuts).
TEST(StreamTranscript, ScreenAndScaledImagePagesSameBytesInEveryBuild) {
  Digest d;
  ImmdInitInfo info{&Digest::Callback, &d, 0, IMMD_OPT_SELECT_SPACE | IMMD_OPT_SCREEN_PHASE, 150};
  ImmdPageGeometry g{399, 299, 64};
  ImmdEngine* e = StreamInit(&info, &g);
  ASSERT_NE(e, nullptr);
  // The origin sits near the middle of the page, so the negative coordinates below stay on it in
  // all eight orientations.
  const int32_t turns[8][6] = {{1, 0, 0, 1, 200, 150},  {0, 1, -1, 0, 200, 150}, {-1, 0, 0, -1, 200, 150},
                               {0, -1, 1, 0, 200, 150}, {0, -1, -1, 0, 200, 150}, {1, 0, 0, -1, 200, 150},
                               {0, 1, 1, 0, 200, 150},  {-1, 0, 0, 1, 200, 150}};
  uint8_t one[2 * 12];
  uint32_t colour[5 * 3];
  for (int i = 0; i < 24; ++i) one[i] = static_cast<uint8_t>(i * 29 + 3);
  for (int i = 0; i < 15; ++i) colour[i] = static_cast<uint32_t>(i * 0x0107F3u) & 0xFFFFFF;
  for (uint16_t kind : {0, 9}) {
    for (uint16_t space : {0, 1}) {
      for (const auto& m : turns) {
        ASSERT_EQ(StreamNewPage(kind, e), 0);
        if (space) { ASSERT_EQ(StreamSelectSpace(1, e), 0); }
        ASSERT_EQ(immd::IMMDSetMatrix(m, e), 0);
        ImmdImageRecord t1{one, 12, 12, 2, 1};
        ASSERT_EQ(StreamSetScreen(&t1, 0, e), 0);
        ASSERT_EQ(immd::IMMDRectPath(-120, -80, 110, 70, e), 0);
        ASSERT_EQ(immd::IMMDFill(1, e), 0);
        ImmdImageRecord tc{colour, 5, 3, 20, static_cast<uint8_t>(space ? 8 : 24)};
        // In space 1 the same array is read as 8-bit pixels, 5 bytes a row, so only its first 15
        // of 60 bytes are used.
        if (space) tc.rowBytes = 5;
        ASSERT_EQ(StreamSetScreen(&tc, 1, e), 0);
        ASSERT_EQ(immd::IMMDRectPath(10, -80, 110, 70, e), 0);
        ASSERT_EQ(immd::IMMDFill(1, e), 0);
        ASSERT_EQ(StreamSetScreen(nullptr, 1, e), 0);
        if (space == 0) {
          for (int32_t scale : {2, 3}) {
            // A fresh copy for each call, because StreamPutImage takes the buffer over and colour
            // is needed again on later pages.
            ImmdImageRecord img{std::malloc(sizeof colour), 5, 3, 20, 24};
            std::memcpy(img.data, colour, sizeof colour);
            // The target is 3 * scale times the 5 by 3 source: 30 by 18 at x -20, then 45 by 27 at
            // x 20.
            ASSERT_EQ(StreamPutImage(&img, -100 + 40 * scale, 20, 5 * scale * 3, 3 * scale * 3, e), 0);
          }
        }
        ASSERT_EQ(StreamClosePage(e), 0);
      }
    }
  }
  StreamEnd(e);
  EXPECT_EQ(d.calls, 184u);
  EXPECT_EQ(d.h, 17784630531650034960ull) << "the band code changed: if on purpose, take the new digest from the 64-bit build";
}

}  // namespace
