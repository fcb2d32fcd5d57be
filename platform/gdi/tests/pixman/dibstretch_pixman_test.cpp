// StretchDIBits in COLORONCOLOR against pixman's nearest filter: the same
// random 32-bit picture scaled to many sizes by both. The source sizes are
// odd, so that no destination centre falls exactly between two source
// pixels (where pixman's rounding and ours may choose differently).
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/dibits.h"

namespace {

TEST(StretchDIBitsPixman, ColorOnColorIsNearestNeighbour) {
  // The fixed seed gives the same pictures on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const struct {
    int sw, sh;
  } sources[] = {{7, 5}, {33, 17}, {101, 3}};
  // A destination centre lies at (2x + 1) * sw / (2 * dw) in the source. With sw odd the numerator
  // is odd and the denominator even, so it never falls on a pixel boundary. From 7 to 2 pixels the
  // centres are 1.75 and 5.25, which choose pixels 1 and 5.
  const int sizes[] = {1, 2, 3, 4, 6, 10, 16, 45, 64};
  for (const auto& src : sources) {
    std::vector<uint32_t> px(size_t(src.sw) * src.sh);
    for (auto& p : px) p = rng() & 0xFFFFFF;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = src.sw;
    // A negative height means rows from the top down, the order in which pixman reads the same
    // buffer.
    bmi.bmiHeader.biHeight = -src.sh;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, src.sw, src.sh, px.data(), src.sw * 4);
    for (int dw : sizes)
      for (int dh : sizes) {
        SCOPED_TRACE(::testing::Message() << src.sw << "x" << src.sh << " -> " << dw << "x" << dh);
        std::vector<uint32_t> want(size_t(dw) * dh, 0);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, dw, dh, want.data(), dw * 4);
        pixman_transform_t t;
        // The transform maps destination to source, hence source size over destination size: 7 to
        // 2 pixels gives a scale of 3.5.
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(src.sw) / dw),
                                    pixman_double_to_fixed(double(src.sh) / dh));
        pixman_image_set_transform(s, &t);
        pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, dw, dh);
        pixman_image_unref(d);
        HBITMAP bm = CreateBitmap(dw, dh, 1, 32, nullptr);
        HDC dc = zv::CreateSurfaceDC(bm);
        SetStretchBltMode(dc, COLORONCOLOR);
        // The result counts source rows, not destination rows, so it is src.sh whatever dh is.
        ASSERT_EQ(src.sh, StretchDIBits(dc, 0, 0, dw, dh, 0, 0, src.sw, src.sh, px.data(), &bmi, DIB_RGB_COLORS,
                                        SRCCOPY));
        // Counting the differences gives one failure for each pair of sizes instead of one for
        // each pixel.
        int wrong = 0;
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            const uint32_t w = want[size_t(y) * dw + x];  // 0x00RRGGBB
            const COLORREF c = GetPixel(dc, x, y);
            if (RGB(BYTE(w >> 16), BYTE(w >> 8), BYTE(w)) != c) ++wrong;
          }
        EXPECT_EQ(0, wrong);
        DeleteDC(dc);
        DeleteObject(bm);
      }
    pixman_image_unref(s);
  }
}

}  // namespace
