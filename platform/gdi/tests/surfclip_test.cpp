// Every drawing call on window and memory surfaces keeps to the DC's clip:
// each call is made on a clipped canvas and on an unclipped one over the same
// ground, and the clipped canvas must equal the unclipped drawing inside the
// clip (worked out by hand from the rectangles that make it) and the ground
// outside it. Raster operations that read the destination show that every
// pixel is drawn once however many rectangles the clip has. Where cairo is
// at hand, fills, copies, stretches and inversions are also drawn by cairo
// under the same clip and compared pixel for pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/imagelist.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/regionops.h"
#include "platform/gdi/tests/rasterises.h"
#include "platform/gdi/text.h"

#if ZV_GDI_TEST_CAIRO
#include <cairo.h>
#endif

namespace surfclip_test {

// Runs a table of drawing calls on small memory canvases and judges the result pixel by pixel.
// Calls() supplies the table; for each entry an unclipped Canvas records what the call draws, then
// fresh canvases get a clip from Select, repeat the call and are read back with Pixels. Inside
// answers from plain arithmetic which of the two colours, drawn or ground, belongs at a pixel, so
// the region code is not checked against itself. The cairo part pairs some of the calls with an
// equivalent on a CairoCanvas under the same clip. Select, Inside and CairoCanvas spell out the
// same rectangles separately and must change together.
constexpr int kW = 24, kH = 16;

// The ground every canvas starts from: a colour of its own at each pixel.
COLORREF Ground(int x, int y) { return RGB(10 * x, 15 * y, (x * 7 + y * 3) % 256); }
// The source of the copies: another colour at each pixel of a 12 x 8 picture.
COLORREF Picture(int x, int y) { return RGB(255 - 20 * x, 30 * y, 200 - 10 * x); }

// A new shape needs a case in Name, Select, Inside and CairoCanvas; in Name and Inside one left
// out falls into the default and passes for Empty.
enum class Clip { Rect, Complex, Excluded, Empty };
const char* Name(Clip k) {
  switch (k) {
    case Clip::Rect: return "rectangle";
    case Clip::Complex: return "complex region";
    case Clip::Excluded: return "excluded rectangle";
    default: return "empty";
  }
}

// The clips, and whether a pixel lies inside each (by hand).
void Select(HDC dc, Clip k) {
  // The function is void because ASSERT_EQ returns from it on failure. That leaves only this
  // function: the failure is recorded, but the calling test runs on.
  switch (k) {
    // Right and bottom edges are exclusive, so this admits x 4-14 and y 3-10, which is 11 by 8
    // pixels.
    case Clip::Rect: ASSERT_EQ(SIMPLEREGION, IntersectClipRect(dc, 4, 3, 15, 11)); break;
    case Clip::Complex: {
      // Two overlapping rectangles: an outline of three bands.
      HRGN a = CreateRectRgn(2, 2, 10, 8), b = CreateRectRgn(6, 5, 20, 14);
      // The union goes back into a. Its bands are x 2-9 for y 2-4, x 2-19 for y 5-7 and x 6-19 for
      // y 8-13, so the spans change both in number of pixels and in start from band to band.
      ASSERT_EQ(COMPLEXREGION, CombineRgn(a, a, b, RGN_OR));
      ASSERT_EQ(COMPLEXREGION, SelectClipRgn(dc, a));
      // SelectClipRgn works from a copy of the region, so both handles can go while the clip stays
      // in force.
      DeleteObject(a);
      DeleteObject(b);
      break;
    }
    // With no clip set beforehand the exclusion starts from the whole surface and leaves a hole of
    // 7 by 5 pixels at x 5-11, y 4-8.
    case Clip::Excluded: ASSERT_EQ(COMPLEXREGION, ExcludeClipRect(dc, 5, 4, 12, 9)); break;
    case Clip::Empty: {
      // An empty region is needed here, not a null handle: SelectClipRgn with null removes the
      // clip and would let everything through.
      HRGN none = CreateRectRgn(0, 0, 0, 0);
      ASSERT_EQ(NULLREGION, SelectClipRgn(dc, none));
      DeleteObject(none);
      break;
    }
  }
}
// Uses the same half-open rectangles as Select. For Complex, (10, 5) misses the first rectangle,
// whose right edge is 10, but lies in the second; (5, 8) is below the first and left of the
// second, so it is outside.
bool Inside(Clip k, int x, int y) {
  auto in = [&](int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
  switch (k) {
    case Clip::Rect: return in(4, 3, 15, 11);
    case Clip::Complex: return in(2, 2, 10, 8) || in(6, 5, 20, 14);
    case Clip::Excluded: return !in(5, 4, 12, 9);
    default: return false;
  }
}

// A canvas: a 32-bit bitmap or a 24-bit DIB section (whose rows the blits
// read and write in place) in a memory DC, painted with the ground.
struct Canvas {
  // The initialiser runs before the constructor body, which already needs the DC for
  // CreateDIBSection.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  explicit Canvas(bool section) {
    if (section) {
      // The header alone can stand for a BITMAPINFO because an uncompressed 24-bit DIB needs no
      // colour table.
      BITMAPINFOHEADER h{};
      h.biSize = sizeof h;
      h.biWidth = kW;
      // Negative height puts the top row first in memory, the opposite order to PictureDib.
      h.biHeight = -kH;
      h.biPlanes = 1;
      h.biBitCount = 24;
      void* bits = nullptr;
      bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    } else {
      bm = CreateBitmap(kW, kH, 1, 32, nullptr);
    }
    old = SelectObject(dc, bm);
    // The ground has to be painted before a clip is selected, or SetPixel would leave the pixels
    // outside it unpainted.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixel(dc, x, y, Ground(x, y));
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // Returns the canvas row by row, pixel (x, y) at index y * kW + x. The tests call it with the
  // clip still selected, so they rely on GetPixel reading pixels outside the clip too.
  std::vector<COLORREF> Pixels() const {
    GdiFlush();
    std::vector<COLORREF> v;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) v.push_back(GetPixel(dc, x, y));
    return v;
  }
};

// The 12 x 8 source picture in a memory DC.
struct Source {
  // The members initialise in the order they are declared, and old needs both dc and bm;
  // reordering them would select uninitialised handles.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(12, 8, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  Source() {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) SetPixel(dc, x, y, Picture(x, y));
  }
  ~Source() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

// The same picture as a bottom-up 24-bit DIB.
struct PictureDib {
  BITMAPINFOHEADER h{};
  std::vector<BYTE> bits;
  PictureDib() {
    h.biSize = sizeof h;
    h.biWidth = 12;
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // Twelve pixels of 3 bytes make 36, already a multiple of four, so the rows need no padding.
    const size_t stride = 36;
    bits.assign(stride * 8, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        // Row 0 of the picture is stored last, at byte 36 * 7 = 252 of 288. Each pixel is stored
        // blue, green, red.
        BYTE* p = bits.data() + stride * size_t(7 - y) + 3 * size_t(x);
        const COLORREF c = Picture(x, y);
        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
      }
  }
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(&h); }
};

// One table entry: draw gets the canvas DC and the DC of the source picture, and answers whether
// the call succeeded.
struct Call {
  const char* name;
  std::function<BOOL(HDC dc, HDC src)> draw;
  // Marks figures that need the rasteriser; entries that omit it are run in every build.
  bool needsRaster = false;
};

// An entry must succeed under an empty clip as well, since the clipped run expects TRUE there too.
// It may leave modes and colours changed on the DC, because each run gets a new canvas, but must
// deselect an object before deleting it.
std::vector<Call> Calls() {
  // Static so that the lambdas can use it without a capture and it outlives the returned vector.
  static PictureDib dib;
  return {
      {"FillRect", [](HDC dc, HDC) {
         HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
         const RECT r{1, 1, 22, 15};
         const BOOL ok = FillRect(dc, &r, red);
         DeleteObject(red);
         return ok;
       }},
      {"PatBlt PATCOPY", [](HDC dc, HDC) {
         HBRUSH blue = CreateSolidBrush(RGB(0, 40, 230));
         HGDIOBJ was = SelectObject(dc, blue);
         const BOOL ok = PatBlt(dc, 0, 0, kW, kH, PATCOPY);
         SelectObject(dc, was);
         DeleteObject(blue);
         return ok;
       }},
      {"PatBlt WHITENESS", [](HDC dc, HDC) { return PatBlt(dc, 3, 1, 18, 14, WHITENESS); }},
      {"PatBlt DSTINVERT", [](HDC dc, HDC) { return PatBlt(dc, 0, 0, kW, kH, DSTINVERT); }},
      {"FillRect across the whole width", [](HDC dc, HDC) {
         HBRUSH blue = CreateSolidBrush(RGB(10, 40, 200));
         // Reaches from x -3 to 28, past both sides of the canvas, so the fill is cut by the
         // surface as well as by the clip.
         const RECT r{-3, 2, kW + 5, 13};
         const BOOL ok = FillRect(dc, &r, blue);
         DeleteObject(blue);
         return ok;
       }},
      {"BitBlt SRCCOPY", [](HDC dc, HDC src) { return BitBlt(dc, 3, 2, 12, 8, src, 0, 0, SRCCOPY); }},
      {"BitBlt SRCINVERT", [](HDC dc, HDC src) { return BitBlt(dc, 1, 6, 12, 8, src, 0, 0, SRCINVERT); }},
      {"BitBlt within the canvas", [](HDC dc, HDC) { return BitBlt(dc, 4, 3, 16, 10, dc, 0, 0, SRCCOPY); }},
      {"StretchBlt twice the size", [](HDC dc, HDC src) {
         // Each source pixel becomes a block of 2 by 2, with no blending.
         SetStretchBltMode(dc, COLORONCOLOR);
         return StretchBlt(dc, 0, 0, kW, kH, src, 0, 0, 12, 8, SRCCOPY);
       }},
      {"StretchBlt halftone reduction", [](HDC dc, HDC src) {
         SetStretchBltMode(dc, HALFTONE);
         // The first call halves the picture to 6 by 4; the second copies it at its own size under
         // the same mode, over x 10-21, y 1-8.
         return StretchBlt(dc, 2, 2, 6, 4, src, 0, 0, 12, 8, SRCCOPY) &&
                StretchBlt(dc, 10, 1, 12, 8, src, 0, 0, 12, 8, SRCCOPY);
       }},
      {"StretchDIBits", [](HDC dc, HDC) {
         // The expected answer counts the 8 source scan lines, not the 16 rows drawn.
         return StretchDIBits(dc, 0, 0, kW, kH, 0, 0, 12, 8, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, SRCCOPY) == 8;
       }},
      {"SetDIBitsToDevice", [](HDC dc, HDC) {
         // Any non-zero line count passes as success, under the empty clip too.
         return SetDIBitsToDevice(dc, 5, 4, 12, 8, 0, 0, 0, 8, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS) != 0;
       }},
      {"SetPixel", [](HDC dc, HDC) {
         // The single answers are ignored because SetPixel gives CLR_INVALID outside the clip.
         // Green 255 differs from the ground everywhere, as the ground's green stops at 225.
         for (int y = 0; y < kH; ++y)
           for (int x = 0; x < kW; ++x) SetPixel(dc, x, y, RGB(x * 5, 255, y * 9));
         return TRUE;
       }},
      {"ExtTextOutW opaque", [](HDC dc, HDC) {
         SetBkColor(dc, RGB(250, 250, 0));
         const RECT r{1, 1, 23, 15};
         // The letters are compared only with their own unclipped drawing, so the test does not
         // depend on which font the DC holds.
         return ExtTextOutW(dc, 2, 2, ETO_OPAQUE, &r, u"Hg", 2, nullptr);
       }},
      {"ImageList_Draw", [](HDC dc, HDC) {
         std::vector<BYTE> bgra;
         for (int y = 0; y < 8; ++y)
           for (int x = 0; x < 12; ++x) {
             const COLORREF c = Picture(x, y);
             bgra.insert(bgra.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
           }
         HBITMAP image = CreateBitmap(12, 8, 1, 32, bgra.data());
         HIMAGELIST list = ImageList_Create(12, 8, ILC_COLOR32, 1, 1);
         // ImageList_Add answers the index of the new image, so 0 is success for the first one.
         // The list keeps its own copy of the pixels.
         const bool ok = ImageList_Add(list, image, nullptr) == 0 && ImageList_Draw(list, 0, dc, 6, 4, ILD_NORMAL);
         ImageList_Destroy(list);
         DeleteObject(image);
         return BOOL(ok);
       }},
      {"Ellipse", [](HDC dc, HDC) {
         HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
         HGDIOBJ was = SelectObject(dc, green);
         const BOOL ok = Ellipse(dc, 1, 1, 23, 15);
         SelectObject(dc, was);
         DeleteObject(green);
         return ok;
       }, true},
      {"LineTo", [](HDC dc, HDC) {
         HPEN pen = CreatePen(PS_SOLID, 3, RGB(90, 0, 90));
         HGDIOBJ was = SelectObject(dc, pen);
         const BOOL ok = MoveToEx(dc, 0, 1, nullptr) && LineTo(dc, 23, 14);
         SelectObject(dc, was);
         DeleteObject(pen);
         return ok;
       }, true},
  };
}

// The unclipped drawing is made once per call and canvas kind and serves all four clips. Both runs
// start from the same ground, which is what makes them comparable for operations that read the
// destination.
TEST(SurfaceClip, EveryCallKeepsToEveryClip) {
  const bool raster = zvtest::Rasterises();
  Source src;
  for (const Call& call : Calls()) {
    if (call.needsRaster && !raster) continue;  // the 32-bit build draws no figures
    for (bool section : {false, true}) {
      Canvas free(section);
      ASSERT_TRUE(call.draw(free.dc, src.dc)) << call.name;
      const std::vector<COLORREF> drawn = free.Pixels();
      for (Clip k : {Clip::Rect, Clip::Complex, Clip::Excluded, Clip::Empty}) {
        // A new canvas for each clip: a second DSTINVERT on the same one would undo the first, and
        // clips would accumulate.
        Canvas c(section);
        Select(c.dc, k);
        EXPECT_TRUE(call.draw(c.dc, src.dc)) << call.name;
        const std::vector<COLORREF> got = c.Pixels();
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const COLORREF want = Inside(k, x, y) ? drawn[size_t(y * kW + x)] : Ground(x, y);
            // The counter moves only on a mismatch, so at most three of the 384 pixels are
            // reported per clip. The colours print in hex as COLORREF, with red in the lowest
            // byte.
            if (got[size_t(y * kW + x)] != want && ++wrong <= 3)
              ADD_FAILURE() << call.name << (section ? " on a section" : " on a bitmap") << ", " << Name(k) << ": ("
                            << x << ", " << y << ") " << std::hex << got[size_t(y * kW + x)] << " not " << want;
          }
      }
    }
  }
}

// The drawing differs from the ground somewhere inside each clip, so the
// table above tells a clip kept from one ignored.
TEST(SurfaceClip, TheTableDrawsInsideEachClip) {
  Source src;
  for (const Call& call : Calls()) {
    if (call.needsRaster && !zvtest::Rasterises()) continue;
    Canvas free(false);
    ASSERT_TRUE(call.draw(free.dc, src.dc));
    const std::vector<COLORREF> drawn = free.Pixels();
    // Empty is left out, since it has no inside in which a change could show.
    for (Clip k : {Clip::Rect, Clip::Complex, Clip::Excluded}) {
      // Both flags are needed: a change inside shows that the clip lets drawing through, and one
      // outside would betray a clip that was ignored. For Excluded, outside means the hole.
      bool inside = false, outside = false;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (drawn[size_t(y * kW + x)] != Ground(x, y)) (Inside(k, x, y) ? inside : outside) = true;
      EXPECT_TRUE(inside && outside) << call.name << ", " << Name(k);
    }
  }
}

TEST(SurfaceClip, SetPixelOutsideTheClipAnswersInvalid) {
  Canvas c(false);
  Select(c.dc, Clip::Excluded);
  // (6, 5) lies in the hole of x 5-11, y 4-8, so the pixel must be refused and keep its ground;
  // (1, 1) lies clear of it and answers the colour set.
  EXPECT_EQ(CLR_INVALID, SetPixel(c.dc, 6, 5, RGB(1, 2, 3)));
  EXPECT_EQ(Ground(6, 5), GetPixel(c.dc, 6, 5));
  EXPECT_EQ(RGB(1, 2, 3), SetPixel(c.dc, 1, 1, RGB(1, 2, 3)));
}

// The clip is in surface pixels; a window origin moves the drawing, not the
// clip.
TEST(SurfaceClip, TheClipStaysPutUnderAWindowOrigin) {
  Canvas c(true);
  Select(c.dc, Clip::Rect);
  // Logical (10, 10) now maps to surface (0, 0), so the rectangle below covers exactly the canvas.
  ASSERT_TRUE(SetWindowOrgEx(c.dc, 10, 10, nullptr));
  const RECT r{10, 10, 10 + kW, 10 + kH};
  ASSERT_TRUE(FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  // Lands on surface pixels 0-2, outside the clip, and must leave no white. Taken unmapped, (10,
  // 10) would fall within the clip's 4-14 by 3-10 and white would show.
  ASSERT_TRUE(PatBlt(c.dc, 10, 10, 3, 3, WHITENESS));
  // GetPixel takes logical coordinates as well, so the origin must be back at zero before Pixels
  // reads the canvas.
  ASSERT_TRUE(SetWindowOrgEx(c.dc, 0, 0, nullptr));
  const std::vector<COLORREF> got = c.Pixels();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      EXPECT_EQ(Inside(Clip::Rect, x, y) ? RGB(0, 0, 0) : Ground(x, y), got[size_t(y * kW + x)]) << x << ", " << y;
}

#if ZV_GDI_TEST_CAIRO
// cairo drawing the same under the same clip, into an RGB image over the
// same ground.
struct CairoCanvas {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = nullptr;
  explicit CairoCanvas(Clip k) {
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // The stride comes in bytes and is divided by 4 to step in 32-bit pixels, held as red, green,
    // blue from bit 16 down.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF c = Ground(x, y);
        px[y * stride + x] = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
      }
    // Tells cairo that the pixels were written behind its back, before it draws on them.
    cairo_surface_mark_dirty(s);
    cr = cairo_create(s);
    // Hard edges for both the clip and the fills; partly covered pixels would have no counterpart
    // in the GDI drawing.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    switch (k) {
      // cairo takes width and height, not the far corner: 15 - 4 = 11 and 11 - 3 = 8.
      case Clip::Rect: cairo_rectangle(cr, 4, 3, 11, 8); break;
      case Clip::Complex:
        // Under the winding rule the overlap at x 6-9, y 5-7 counts as inside; even-odd would
        // punch it out.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_rectangle(cr, 2, 2, 8, 6);
        cairo_rectangle(cr, 6, 5, 14, 9);
        break;
      case Clip::Excluded:
        // Here even-odd is wanted: points in the inner rectangle are enclosed twice and so drop
        // out, leaving the hole.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, 0, 0, kW, kH);
        cairo_rectangle(cr, 5, 4, 7, 5);
        break;
      case Clip::Empty: cairo_rectangle(cr, 0, 0, 0, 0); break;
    }
    // Uses the fill rule and antialiasing current at this moment and consumes the path, so both
    // must be set earlier. The rule is then put back for the drawing that follows.
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  ~CairoCanvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  std::vector<COLORREF> Pixels() {
    // Pending drawing must be completed before the pixel memory is read directly.
    cairo_surface_flush(s);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    std::vector<COLORREF> v;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = px[y * stride + x];
        v.push_back(RGB((p >> 16) & 255, (p >> 8) & 255, p & 255));
      }
    return v;
  }
};

// The source picture as a cairo image.
cairo_surface_t* CairoPicture() {
  // The caller owns the surface and destroys it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 12, 8);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const COLORREF c = Picture(x, y);
      px[y * stride + x] = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }
  cairo_surface_mark_dirty(s);
  return s;
}

// Each case states one drawing twice, once per library, and the two must stay in step; whole pixel
// vectors are compared, so the ground outside the clip counts too.
TEST(SurfaceClip, FillsCopiesStretchesAndInversionsMatchCairo) {
  struct Case {
    const char* name;
    std::function<BOOL(HDC, HDC)> ours;
    std::function<void(cairo_t*, cairo_surface_t*)> cairo;
  };
  const Case cases[] = {
      {"FillRect",
       [](HDC dc, HDC) {
         HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
         const RECT r{1, 1, 22, 15};
         const BOOL ok = FillRect(dc, &r, red);
         DeleteObject(red);
         return ok;
       },
       [](cairo_t* cr, cairo_surface_t*) {
         cairo_set_source_rgb(cr, 220 / 255.0, 0, 0);
         cairo_rectangle(cr, 1, 1, 21, 14);
         cairo_fill(cr);
       }},
      {"FillRect across the whole width",
       [](HDC dc, HDC) {
         HBRUSH blue = CreateSolidBrush(RGB(10, 40, 200));
         const RECT r{-3, 2, kW + 5, 13};
         const BOOL ok = FillRect(dc, &r, blue);
         DeleteObject(blue);
         return ok;
       },
       [](cairo_t* cr, cairo_surface_t*) {
         cairo_set_source_rgb(cr, 10 / 255.0, 40 / 255.0, 200 / 255.0);
         // The same fill already cut to the canvas: x 0 to kW, and 13 - 2 = 11 rows.
         cairo_rectangle(cr, 0, 2, kW, 11);
         cairo_fill(cr);
       }},
      {"BitBlt SRCCOPY", [](HDC dc, HDC src) { return BitBlt(dc, 3, 2, 12, 8, src, 0, 0, SRCCOPY); },
       [](cairo_t* cr, cairo_surface_t* pic) {
         // The offset puts the picture's first pixel at (3, 2); the rectangle then limits the fill
         // to its 12 by 8 pixels.
         cairo_set_source_surface(cr, pic, 3, 2);
         cairo_rectangle(cr, 3, 2, 12, 8);
         cairo_fill(cr);
       }},
      {"StretchBlt twice the size",
       [](HDC dc, HDC src) {
         SetStretchBltMode(dc, COLORONCOLOR);
         return StretchBlt(dc, 0, 0, kW, kH, src, 0, 0, 12, 8, SRCCOPY);
       },
       [](cairo_t* cr, cairo_surface_t* pic) {
         // The scale must precede the source, which is fixed to the coordinates in force when it
         // is set. The clip was set before it and keeps its size.
         cairo_scale(cr, 2, 2);
         cairo_set_source_surface(cr, pic, 0, 0);
         // Nearest matches COLORONCOLOR: the centre of pixel (5, 3) falls at (2.75, 1.75) in the
         // picture and takes pixel (2, 1) whole, where a smoothing filter would blend neighbours.
         cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
         cairo_paint(cr);
       }},
      {"PatBlt DSTINVERT", [](HDC dc, HDC) { return PatBlt(dc, 0, 0, kW, kH, DSTINVERT); },
       [](cairo_t* cr, cairo_surface_t*) {
         // 255 - d for every channel: the difference from white.
         cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
         cairo_set_source_rgb(cr, 1, 1, 1);
         cairo_paint(cr);
       }},
  };
  Source src;
  cairo_surface_t* pic = CairoPicture();
  for (const Case& c : cases)
    for (bool section : {false, true})
      for (Clip k : {Clip::Rect, Clip::Complex, Clip::Excluded, Clip::Empty}) {
        Canvas ours(section);
        Select(ours.dc, k);
        ASSERT_TRUE(c.ours(ours.dc, src.dc)) << c.name;
        // A new context each time keeps one case's scale or operator from reaching the next.
        CairoCanvas theirs(k);
        c.cairo(theirs.cr, pic);
        EXPECT_EQ(theirs.Pixels(), ours.Pixels()) << c.name << (section ? " on a section, " : " on a bitmap, ")
                                                  << Name(k);
      }
  cairo_surface_destroy(pic);
}
#endif

}  // namespace surfclip_test
