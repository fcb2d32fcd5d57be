// The monochrome engine drawing arbitrary fills, strokes and clips in random
// greys and raster operations, images of every format (random sizes, row
// lengths, tables and matrices), masks of every ownership and cached glyphs
// (random sizes, slots, clears), in one plane and two, with printer memory 0
// or a little and tiny work limits (so that bands fall back to raster at
// random points) and an allocation budget: never a crash or a leak, and the
// reader accepts and paints every page the engine sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/mono/image_cache.h"
#include "engine/mono/image_paint.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/screen.h"
#include "engine/mono/tests/host_transcript.h"
#include "fuzz/fuzz_reader.h"
#include "tools/streamdump/mono_raster.h"
#include "tools/streamdump/mono_transcript.h"

namespace {

using zvmono_test::Transcript;

using fuzz_input::Reader;


// One plane uses this 4 x 4 tile and two planes use the 12 x 2 tile after it. The array lengths,
// 16 and 24 bytes, must stay equal to width times height as given in the ImmdMonoScreen records
// built from them.
uint8_t g_one[16] = {0, 128, 32, 160, 192, 64, 224, 96, 48, 176, 16, 144, 240, 112, 208, 80};
uint8_t g_two[24] = {10, 80, 150, 20, 90, 160, 30, 100, 170, 40, 110, 180,
                     50, 120, 190, 60, 130, 200, 70, 140, 210, 5, 75, 145};

}  // namespace

// A run has three stages: the first bytes choose the page and engine settings, up to 60 opcodes
// then draw on one page, and at last the recorded transcript is read back, checked and painted.
// Bytes are consumed in a fixed sequence, so adding or moving a read changes what existing corpus
// inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  Transcript host;
  const uint8_t flags = r.get<uint8_t>();
  const bool two = flags & 1;
  static const int32_t kBands[] = {8, 16, 32, 64, 100, 200};
  const int32_t bandHeight = kBands[r.get<uint8_t>() % 6];
  // Each side runs from 16 to 526 in steps of two: a byte of 0 gives 16, a byte of 255 gives 16 +
  // 510.
  const int32_t width = 16 + r.get<uint8_t>() * 2, height = 16 + r.get<uint8_t>() * 2;
  ImmdMonoScreen matrix = two ? ImmdMonoScreen{12, 2, 0, g_two} : ImmdMonoScreen{4, 4, 0, g_one};
  ImmdMonoInitInfo info{};
  info.callback = &Transcript::callback;
  info.userData = &host;
  info.optionFlags = (flags & 2 ? 0x10u : 0u) | (flags & 4 ? 0x800u : 0u);
  info.resolution = 600;
  info.tableSelection = two ? 1u : 0u;
  info.screen = &matrix;
  info.bandBudgetKb = static_cast<uint16_t>(r.get<uint8_t>() % 3);
  info.resolutionValue = (flags & 8) ? r.get<uint16_t>() : (1u << 20);
  info.lastWord = 4;
  // The geometry holds last coordinates, not sizes: a page 16 wide has a last column of 15.
  ImmdPageGeometry g{width - 1, height - 1, bandHeight};
  ImmdEngine* e = zvmono::MonoInit(&info, &g);
  if (!e) return 0;
  // The harness writes the set-up record itself, repeating the geometry, the resolution, the plane
  // mode and the last word handed to MonoInit. A change to one of those settings must be made here
  // too, or the reader works from a different page than the engine.
  host.note(1, {width - 1, height - 1, bandHeight, 0, 600, two ? 1 : 0, 0, 0, 4});
  // The budget is read here but armed only once the page is open and the unit matrix is set, so it
  // limits the drawing steps rather than the set-up. Without the flag it is -1, the same value
  // that later lifts it.
  const int64_t budget = (flags & 16) ? int64_t{r.get<uint16_t>()} : -1;
  host.note(2, {0, 0});
  if (zvmono::MonoNewPage(0, e) == 0) {
    const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
    immd::IMMDSetMatrix(unit, e);
    e->heap.FailAfter(budget);
    for (int step = 0; step < 60 && r.n; ++step) {
      const uint8_t op = r.get<uint8_t>();
      // Yields -32 to limit + 31, so shapes can start or end off the page on either side. With a
      // limit of 16, the remainder is 0 to 79 and the result -32 to 47.
      auto coord = [&](int32_t limit) { return static_cast<int32_t>(r.get<uint16_t>() % (limit + 64)) - 32; };
      // A screen or tint pattern: one-bit or grey, up to 300 x 12 pixels.
      auto pattern = [&](std::vector<uint8_t>* bytes, int32_t* w, int32_t* h, uint8_t* format) {
        *format = (r.get<uint8_t>() & 1) ? 8 : 1;
        *w = 1 + r.get<uint16_t>() % 300;
        *h = 1 + r.get<uint8_t>() % 12;
        // One-bit rows are rounded up to whole bytes: 300 pixels take 38 bytes, so 12 rows take
        // 456. Grey rows take one byte a pixel.
        const size_t n = static_cast<size_t>(*format == 1 ? (*w + 7) / 8 : *w) * static_cast<size_t>(*h);
        bytes->resize(n);
        for (auto& b : *bytes) b = r.get<uint8_t>();
      };
      // A source of random size, format and row length (heap rows, as the
      // engine takes them over).
      auto source = [&](uint8_t format, ImmdImageRecord* rec) {
        const int32_t w = 1 + r.get<uint8_t>() % 64, h = 1 + r.get<uint8_t>() % 48;
        const int32_t packed = format == 1 ? (w + 7) / 8 : format == 4 ? (w + 1) / 2 : w;
        // The row length lies between one byte under the packed length and three over. A one-bit
        // image up to 8 pixels wide can thus get a length of 0; the record keeps that 0, while the
        // allocation below counts at least one byte a row.
        const int32_t rb = packed + r.get<uint8_t>() % 5 - 1;  // sometimes too short
        const size_t n = static_cast<size_t>(rb > 0 ? rb : 1) * static_cast<size_t>(h);
        // The pixels come from malloc because the image calls may take them over; the cases that
        // call this must free them when the engine does not. The block has no slack, so a read
        // past the last row is visible to the address sanitizer.
        auto* px = static_cast<uint8_t*>(std::malloc(n));
        for (size_t i = 0; i < n; ++i) px[i] = r.get<uint8_t>();
        *rec = ImmdImageRecord{px, w, h, rb, format};
      };
      // The remainder picks the operation, while the top bit of the same byte stays available as a
      // variant switch. Operation 10, for example, comes with the bit clear from 10 and with it
      // set from 148 (6 * 23 + 10).
      switch (op % 23) {
        case 0: {
          const uint32_t rgb = r.get<uint8_t>() * 0x010101u;
          zvmono::MonoSetColor(&rgb, 0, e);
          break;
        }
        case 1: zvmono::MonoSetLogicalFunc(r.get<uint8_t>(), e); break;
        case 2: immd::IMMDRectPath(coord(width), coord(height), coord(width), coord(height), e); break;
        case 3: {
          const int32_t box[4] = {coord(width), coord(height), coord(width), coord(height)};
          immd::IMMDEllipsePath(box, e);
          break;
        }
        case 4: {
          immd::IMMDMoveTo(coord(width), coord(height), e);
          const int32_t pts[6] = {coord(width), coord(height), coord(width), coord(height), coord(width), coord(height)};
          immd::IMMDLinesTo(pts, 3, e);
          break;
        }
        case 5: zvmono::MonoFill(r.get<uint8_t>() % 3, e); break;
        case 6:
          immd::IMMDSetLineWidth(r.get<uint8_t>() % 24, e);
          zvmono::MonoStroke(e);
          break;
        case 7: immd::IMMDClip(r.get<uint8_t>() % 2, 0, e); break;
        case 8: immd::IMMDPushGState(e); break;
        case 9: zvmono::MonoPopGState(e); break;
        case 10: {
          std::vector<uint8_t> bytes;
          int32_t w, h;
          uint8_t format;
          pattern(&bytes, &w, &h, &format);
          // The record points into a vector that is destroyed at the end of this case, and its row
          // length must agree with the size pattern() allotted.
          ImmdImageRecord rec{bytes.data(), w, h, format == 1 ? (w + 7) / 8 : w, format};
          zvmono::MonoSetScreen((op & 0x80) ? nullptr : &rec, static_cast<int16_t>(r.get<uint8_t>() % 3), e);
          break;
        }
        case 11: {
          std::vector<uint8_t> bytes;
          int32_t w, h;
          uint8_t format;
          pattern(&bytes, &w, &h, &format);
          ImmdTintBitmap tint{bytes.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, format};
          zvmono::MonoSetTintBlock(&tint, coord(width) * 2, coord(height) * 2, r.get<uint8_t>() % 2, e);
          break;
        }
        case 12: {
          const uint32_t rgb = r.get<uint8_t>() * 0x010101u;
          zvmono::MonoSetColor(&rgb, 1, e);
          break;
        }
        case 13: {
          // The unit matrix, a quarter or half turn (about the page), or a scale.
          static const int32_t kMatrices[5][6] = {
              {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}, {2, 0, 0, 2, 0, 0}};
          int32_t m[6];
          std::memcpy(m, kMatrices[r.get<uint8_t>() % 5], sizeof m);
          // A negative factor would turn the page into negative coordinates, so the offset moves
          // it back. For the half turn on a page 16 wide, column 0 lands on 15 and column 15 on 0.
          if (m[2] < 0 || m[0] < 0) m[4] = width - 1;
          if (m[1] < 0 || m[3] < 0) m[5] = height - 1;
          immd::IMMDSetMatrix(m, e);
          break;
        }
        case 14: {
          // Formats 255 and 24 get rows of about one byte a pixel, as source() packs only 1 and 4
          // more tightly.
          static const uint8_t kFormats[] = {1, 4, 8, 255, 24};
          ImmdImageRecord rec;
          source(kFormats[r.get<uint8_t>() % 5], &rec);
          const int32_t x = coord(width), y = coord(height), w = coord(width), h = coord(height);
          // Only a bad-argument status leaves the pixels with the caller. After any other status,
          // failures included, they belong to the engine, and a free here would be a double free.
          if (zvmono::MonoPutImage(&rec, x, y, w, h, e) == IMMD_BAD_ARGUMENT) std::free(rec.data);
          break;
        }
        case 15: {
          static const uint16_t kTypes[] = {2, 16, 256, 7};
          const uint16_t type = kTypes[r.get<uint8_t>() % 4];
          // The table is exactly as long as its type number says, so type 7 passes seven entries.
          std::vector<uint32_t> entries(type);
          for (auto& v : entries) v = r.get<uint32_t>();
          zvmono::MonoSetImageTable(type, entries.data(), e);
          break;
        }
        case 16: immd::IMMDSetBackground(r.get<uint8_t>() % 2, e); break;
        case 17: {
          ImmdImageRecord rec;
          source(1, &rec);
          const uint16_t own = r.get<uint8_t>() % 3;
          void* px = rec.data;
          const ImmdStatus st = zvmono::MonoPutImageMask(&rec, coord(width), coord(height), own, e);
          // With ownership 0 the caller keeps the pixels whatever the status; with 1 or 2 it gets
          // them back only on a bad argument. The pointer was saved before the call, so this does
          // not depend on what the call leaves in the record.
          if (own == 0 || st == IMMD_BAD_ARGUMENT) std::free(px);
          break;
        }
        case 18: {
          // Sizes run from -1 to 250, so empty and negative glyphs are tried as well. The buffer
          // still counts at least one byte a row and one row.
          const int16_t w = static_cast<int16_t>(r.get<uint8_t>() % 252) - 1, h = static_cast<int16_t>(r.get<uint8_t>() % 252) - 1;
          std::vector<uint8_t> bits(static_cast<size_t>(w > 0 ? (w + 7) / 8 : 1) * static_cast<size_t>(h > 0 ? h : 1));
          for (auto& b : bits) b = r.get<uint8_t>();
          zvmono::MonoSetImageCache(w, h, bits.data(), r.get<uint8_t>() % 36, e);
          break;
        }
        case 19: zvmono::MonoPutImageCache(coord(width), coord(height), r.get<uint8_t>() % 36, e); break;
        case 20:
          if (op & 0x80) zvmono::MonoClearImageCacheAll(e);
          else zvmono::MonoClearImageCache(r.get<uint8_t>() % 36, e);
          break;
        case 21: zvmono::MonoSetImageCacheInfo(r.get<uint8_t>() % 40, e); break;
        case 22: {
          // Skewed, rotated and scaled matrices (masks and images sample).
          static const int32_t kMatrices[4][6] = {
              {1, 1, 0, 1, 0, 0}, {3, 1, -1, 3, 0, 0}, {1, 0, 2, 1, 0, 0}, {-2, 1, 1, 1, 0, 0}};
          int32_t m[6];
          std::memcpy(m, kMatrices[r.get<uint8_t>() % 4], sizeof m);
          // The offset is random here, unlike in case 13, so the skewed page may fall partly or
          // wholly outside the real one.
          m[4] = coord(width);
          m[5] = coord(height);
          immd::IMMDSetMatrix(m, e);
          break;
        }
      }
    }
    // The budget is lifted before closing, so closing allocates under the same setting as a run
    // that had no budget. The status is noted whatever it is.
    e->heap.FailAfter(-1);
    const ImmdStatus closed = zvmono::MonoClosePage(e);
    host.note(8, {closed});
  }
  // The engine is ended before the replay; the transcript lives in host, outside the engine, and
  // stays readable.
  zvmono::MonoEnd(e);
  streamdump::MonoTranscript t;
  std::string error;
  std::vector<streamdump::MonoPageImage> pages;
  // The stages run in order and stop at the first refusal. They also run when the page could not
  // be opened, so a transcript with only the set-up and page-start notes must be accepted too.
  if (!streamdump::ReadMonoTranscript(host.out.data(), host.out.size(), &t, &error) ||
      !streamdump::CheckMonoTranscript(t, &error) || !streamdump::PaintMonoPages(t, &pages, &error))
    std::abort();  // the engine sent something its reader refuses
  return 0;
}
