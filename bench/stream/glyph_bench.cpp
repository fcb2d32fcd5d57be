// One-bit turns and glyph placement of the command-stream engine against
// Leptonica: orientBitmap1's turns, mirrors and reflections of a 600-dpi A4
// one-bit page and of 10,000 glyphs of 10 to 60 pixels (with a per-bit loop
// as the floor), and a page of 10,000 glyph placements (masks copied and
// referenced in place, cached glyphs), recorded and encoded, against
// compositing the same glyphs into a one-bit A4 page with pixRasterop.
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/immd.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/image_cache.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;

constexpr int kPageW = 4960, kPageH = 7016;

struct Glyph {
  // Rows are (w + 7) / 8 bytes with the leftmost pixel in the top bit, the layout PerBit reads. A
  // glyph 10 wide takes 2 bytes a row and leaves 6 padding bits.
  int w, h;
  std::vector<uint8_t> bits;  // packed rows
};

// The fixed seed gives the same glyphs on every run, so times from two builds can be compared.
std::vector<Glyph> MakeGlyphs(int n) {
  std::mt19937 rng(7);
  std::vector<Glyph> out;
  for (int i = 0; i < n; ++i) {
    Glyph g{10 + static_cast<int>(rng() % 51), 10 + static_cast<int>(rng() % 51), {}};
    g.bits.resize(static_cast<size_t>((g.w + 7) / 8) * g.h);
    // ANDing two random values leaves about one bit in four set. Padding bits past the glyph's
    // width are filled as well, so rows do not end in clean zeros.
    for (auto& b : g.bits) b = static_cast<uint8_t>(rng() & rng());
    out.push_back(std::move(g));
  }
  return out;
}

// The caller owns the result and must pass it to pixDestroy.
PIX* ToPix(int w, int h, const uint8_t* bits) {
  PIX* p = pixCreate(w, h, 1);
  const int rb = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    l_uint32* line = pixGetData(p) + y * pixGetWpl(p);
    // Leptonica keeps pixels in 32-bit words with the leftmost in the high bits, so on a
    // little-endian machine a plain memcpy would swap the bytes within each word. SET_DATA_BYTE
    // picks the right byte on either order.
    for (int x = 0; x < rb; ++x) SET_DATA_BYTE(line, x, bits[static_cast<size_t>(y) * rb + x]);
  }
  return p;
}

// The floor: every pixel moved on its own.
void PerBit(int w, int h, const uint8_t* src, uint8_t* dst) {
  // Pixel (x, y) lands in row x, column h - 1 - y, a clockwise quarter turn, so output rows are h
  // pixels wide and there are w of them. With h = 20, y = 0 goes to column 19: byte 2, bit 0x10.
  // Bits are only ORed in, so dst must be zeroed beforehand.
  const int rb = (w + 7) / 8, orb = (h + 7) / 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (src[static_cast<size_t>(y) * rb + x / 8] & (0x80 >> (x % 8)))
        dst[static_cast<size_t>(x) * orb + (h - 1 - y) / 8] |= static_cast<uint8_t>(0x80 >> ((h - 1 - y) % 8));
}

struct Turn {
  const char* name;
  BitmapMatrix m;
  // Null where no Leptonica call is paired with the matrix; main then prints our time without a
  // ratio. Otherwise it returns a new PIX that the caller destroys.
  PIX* (*lept)(PIX*);
};
// Leptonica takes 1 for clockwise and -1 for counter-clockwise. The wrappers below pass a null
// destination, which makes Leptonica allocate the result and leave the source as it was, so one
// PIX can serve every run.
PIX* Rot90(PIX* p) { return pixRotate90(p, 1); }
PIX* Rot270(PIX* p) { return pixRotate90(p, -1); }
PIX* Rot180(PIX* p) { return pixRotate180(nullptr, p); }
PIX* FlipLR(PIX* p) { return pixFlipLR(nullptr, p); }
PIX* FlipTB(PIX* p) { return pixFlipTB(nullptr, p); }

const Turn kTurns[] = {
    {"quarter turn (0,1,-1,0)", {0, 1, -1, 0, 1}, Rot90},   {"quarter turn (0,-1,1,0)", {0, -1, 1, 0, 1}, Rot270},
    {"half turn", {-1, 0, 0, -1, 1}, Rot180},               {"mirror", {-1, 0, 0, 1, 1}, FlipLR},
    {"flip", {1, 0, 0, -1, 1}, FlipTB},                     {"reflection (0,1,1,0)", {0, 1, 1, 0, 1}, nullptr},
    {"reflection (0,-1,-1,0)", {0, -1, -1, 0, 1}, nullptr},
};

// The user pointer must be a uint64_t, as set in ImmdInitInfo below.
int32_t CountingHost(uint16_t, uint16_t, void*, uint32_t length, void* user, int32_t*) {
  *static_cast<uint64_t*>(user) += length;
  return 0;
}

}  // namespace

int main() {
  immd::Heap heap;
  std::printf("one-bit turns (best of 3, ms; ratio = ours / Leptonica)\n");
  {
    std::vector<uint8_t> page(static_cast<size_t>((kPageW + 7) / 8) * kPageH);
    std::mt19937 rng(1);
    // Three ANDed values leave about one bit in eight set, sparser than the glyphs.
    for (auto& b : page) b = static_cast<uint8_t>(rng() & rng() & rng());
    PIX* pix = ToPix(kPageW, kPageH, page.data());
    // Sized for the turned page: 7016 pixels make rows of 877 bytes, and there are 4960 such rows.
    std::vector<uint8_t> floor(static_cast<size_t>((kPageH + 7) / 8) * ((kPageW + 7) & ~7));
    // A single run suits the zeroed buffer, as PerBit never clears a bit.
    const double perBit = zvbench::Best([&] { PerBit(kPageW, kPageH, page.data(), floor.data()); }, 1);
    for (const Turn& t : kTurns) {
      // A turned page is a turned image: no second copy for the stream.
      const double ours = zvbench::Best(
          [&] { freeOrientedBitmap(heap, orientBitmap1(heap, kPageW, kPageH, page.data(), t.m, false, false)); }, 3);
      if (t.lept) {
        // Freeing the result is timed here as it is in our own run, so both sides pay for one
        // allocation and one release per turn.
        const double theirs = zvbench::Best([&] { PIX* r = t.lept(pix); pixDestroy(&r); }, 3);
        std::printf("  A4 page %-24s ours %8.2f  Leptonica %8.2f  ratio %.2f\n", t.name, ours, theirs, ours / theirs);
      } else {
        std::printf("  A4 page %-24s ours %8.2f\n", t.name, ours);
      }
    }
    std::printf("  A4 page per-bit quarter turn (floor)  %8.2f\n", perBit);
    pixDestroy(&pix);
  }
  const std::vector<Glyph> glyphs = MakeGlyphs(10000);
  {
    std::vector<PIX*> pixes;
    // Converted before any timing starts, so the cost of ToPix stays out of the Leptonica figures.
    for (const Glyph& g : glyphs) pixes.push_back(ToPix(g.w, g.h, g.bits.data()));
    for (const Turn& t : kTurns) {
      const double ours = zvbench::Best(
          [&] {
            // The last argument is left at its default here, whereas the page run above passes
            // false for it.
            for (const Glyph& g : glyphs) freeOrientedBitmap(heap, orientBitmap1(heap, g.w, g.h, g.bits.data(), t.m, false));
          },
          3);
      if (t.lept) {
        const double theirs = zvbench::Best(
            [&] {
              for (PIX* p : pixes) {
                PIX* r = t.lept(p);
                pixDestroy(&r);
              }
            },
            3);
        std::printf("  10,000 glyphs %-24s ours %8.2f  Leptonica %8.2f  ratio %.2f\n", t.name, ours, theirs, ours / theirs);
      } else {
        std::printf("  10,000 glyphs %-24s ours %8.2f\n", t.name, ours);
      }
    }
    // The largest turned glyph, 60 x 60, needs 60 rows of 8 bytes, or 480 bytes, well inside these
    // 4096.
    std::vector<uint8_t> out(64 * 64);
    const double perBit = zvbench::Best(
        [&] {
          for (const Glyph& g : glyphs) {
            // Needed because PerBit only sets bits: without it, each glyph would be merged with
            // those before it. The clearing counts towards the floor's time.
            std::memset(out.data(), 0, out.size());
            PerBit(g.w, g.h, g.bits.data(), out.data());
          }
        },
        3);
    std::printf("  10,000 glyphs per-bit quarter turn (floor)  %8.2f\n", perBit);

    // A page of 10,000 placements against compositing on the host.
    std::mt19937 rng(3);
    std::vector<std::pair<int, int>> at;
    // The margin of 64 keeps each glyph wholly on the page: the largest x is 4895, and 4895 + 60
    // is still below 4960. The peer therefore never has to clip.
    for (size_t i = 0; i < glyphs.size(); ++i)
      at.push_back({static_cast<int>(rng() % (kPageW - 64)), static_cast<int>(rng() % (kPageH - 64))});
    const double host = zvbench::Best(
        [&] {
          // Creating the blank page is part of the timed work, as creating the engine is in our
          // runs.
          PIX* page = pixCreate(kPageW, kPageH, 1);
          for (size_t i = 0; i < glyphs.size(); ++i)
            pixRasterop(page, at[i].first, at[i].second, glyphs[i].w, glyphs[i].h, PIX_SRC | PIX_DST, pixes[i], 0, 0);
          pixDestroy(&page);
        },
        3);
    // The mode also indexes kModes below, so the two orders must agree.
    for (int mode = 0; mode < 3; ++mode) {
      uint64_t bytes = 0;
      const double ours = zvbench::Best(
          [&] {
            ImmdInitInfo info{&CountingHost, &bytes, 0, IMMD_OPT_SELECT_SPACE, 600};
            // The geometry takes the last column and row, 4959 and 7015, not the sizes.
            ImmdPageGeometry g{kPageW - 1, kPageH - 1, 128};
            ImmdEngine* e = StreamInit(&info, &g);
            StreamNewPage(0, e);
            const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
            immd::IMMDSetMatrix(identity, e);
            if (mode == 2) {
              // The slots are filled with the first 256 glyphs before anything is placed, and the
              // filling is timed too.
              immd::IMMDSetImageCacheInfo(256, e);
              for (int s = 0; s < 256; ++s)
                StreamSetImageCache(0, static_cast<int16_t>(glyphs[s].w), static_cast<int16_t>(glyphs[s].h), 0,
                                    glyphs[s].bits.data(), static_cast<uint16_t>(s), e);
            }
            for (size_t i = 0; i < glyphs.size(); ++i) {
              if (mode == 2) {
                // Slots repeat every 256 placements: i = 300 draws glyph 44 at the position drawn
                // for 300.
                StreamPutImageCache(at[i].first, at[i].second, static_cast<uint16_t>(i % 256), e);
                continue;
              }
              const Glyph& gl = glyphs[i];
              ImmdImageRecord rec{nullptr, gl.w, gl.h, (gl.w + 7) / 8, 1};
              if (mode == 1) {
                // Each placement gets a heap block of its own, so this mode's time includes the
                // malloc and the copy.
                rec.data = std::malloc(gl.bits.size());
                std::memcpy(rec.data, gl.bits.data(), gl.bits.size());
              } else {
                rec.data = const_cast<uint8_t*>(gl.bits.data());
              }
              StreamPutImageMask(&rec, at[i].first, at[i].second, mode == 1 ? 1 : 0, e);
              // The record went in by address, so its data pointer is read again after the call: a
              // block still named there is released here, a cleared pointer is left alone.
              if (mode == 1 && rec.data) std::free(rec.data);
            }
            // Closing the page and ending the engine stay inside the timed run, so encoding is
            // counted as well as recording.
            StreamClosePage(e);
            StreamEnd(e);
          },
          3);
      static const char* kModes[] = {"masks copied", "masks in place", "cached glyphs"};
      std::printf("  page of 10,000 %-15s recorded and encoded %8.2f  pixRasterop %8.2f  ratio %.2f\n", kModes[mode],
                  ours, host, ours / host);
    }
    for (PIX* p : pixes) pixDestroy(&p);
  }
  return 0;
}
