// Bitmap turns, the stretch and the glyph transform with sizes from the
// input: a depth selector, a turn, width and height (u8 each), target sizes
// (u8 each), then the pixel bytes. The glyph transform takes its byte counts
// and new size from the input too. No crash, no read outside the bits given;
// a quarter turn done four times gives the bitmap back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "arrange/engine/bitmap_turns.h"
#include "fuzz/fuzz_reader.h"

using namespace zv::arr;

namespace {

using fuzz_check::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Reader in{data, size};
  static constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};
  static constexpr int kTurns[] = {90, -90, 180, 0, 45};
  const int bpp = kDepths[in.get<uint8_t>() % 6];
  const int turn = kTurns[in.get<uint8_t>() % 5];
  const int32_t w = in.get<uint8_t>(), h = in.get<uint8_t>();
  const int32_t tw = in.get<uint8_t>(), th = in.get<uint8_t>();
  const uint16_t n = in.get<uint16_t>(), newN = in.get<uint16_t>();
  const int32_t newW = in.get<uint8_t>(), newH = in.get<uint8_t>();
  const double g = (1 + in.get<uint8_t>() % 32) / 8.0;
  std::vector<uint8_t> bytes(in.p, in.p + in.n);

  RasterBitmap b;
  b.width = w;
  b.height = h;
  b.bitsPerPixel = bpp;
  b.rowBytes = PaddedRowBytes(w, bpp);
  b.bits = bytes;  // may be shorter than the rows: the turns refuse it
  RasterBitmap r;
  if (RotateBitmap(b, turn, &r) && (turn == 90 || turn == -90)) {
    RasterBitmap r2, r3, r4;
    Require(RotateBitmap(r, turn, &r2) && RotateBitmap(r2, turn, &r3) && RotateBitmap(r3, turn, &r4));
    Require(r4.width == w && r4.height == h);
    // Compare the pixels' bytes of each row (padding may differ).
    const size_t row = (size_t(w) * bpp + 7) / 8;
    for (int32_t y = 0; y < h; ++y)
      for (size_t x = 0; x < row; ++x) {
        uint8_t mask = 0xFF;
        if (x + 1 == row && (size_t(w) * bpp) % 8) mask = static_cast<uint8_t>(0xFF00 >> ((size_t(w) * bpp) % 8));
        Require((r4.bits[y * r4.rowBytes + x] & mask) == (b.bits[y * b.rowBytes + x] & mask));
      }
  }
  if (bpp == 1) {
    RasterBitmap s;
    StretchBitmap(b, tw, th, &s);
  }
  SpoolRecordFile src(bytes), dst;
  if (TransformGlyphBitmap(src, dst, true, w, h, n, newW, newH, newN, turn, g)) Require(dst.GetLength() == newN);
  return 0;
}
