// The page image viewer: loading the three kinds of picture file, checked
// heads, fitting, turning and reducing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/endian.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/files.h"
#include "ui/analyser/tests/analyser_test_util.h"
#include "ui/analyser/tests/form_fixture.h"
#include "ui/analyser/viewer.h"

namespace zv::analyser {
namespace {

using test::FormSpec;
using test::Gs;

// A plain BMP file image of w x h 32-bit pixels, pixel (x, y) = (x, y, 7).
std::string Bmp32(int32_t w, int32_t h) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
    }
  Bytes file;
  size_t size = 0;
  EXPECT_TRUE(BuildBmpFile(w, h, 32, px.data(), &size, nullptr, file));
  return std::string(file.begin(), file.end());
}

TEST(PageViewer, Fit) {
  CPageImageViewer v;
  test::PutFile(u"C:\\viewer\\big.bmp", Bmp32(4992, 4));
  // Only the head's sizes matter to the fit: a tall picture by its head.
  v.Current().requestedPath = u"C:\\viewer\\big.bmp";
  bool fresh = false;
  ASSERT_EQ(v.LoadPage(&fresh), 0);
  v.Current().height = -6800;
  v.Update(RECT{0, 0, 500, 700});
  EXPECT_EQ(v.Current().zoomDenominator, 10);
  EXPECT_DOUBLE_EQ(v.Current().zoom, 0.1);
  v.Current().width = 100;
  v.Current().height = 100;
  v.Update(RECT{0, 0, 500, 700});
  EXPECT_EQ(v.Current().zoomDenominator, 2);  // a small picture is still halved
  v.Update(RECT{0, 0, 0, 700});               // no client area: unchanged
  EXPECT_EQ(v.Current().zoomDenominator, 2);
  v.Update(RECT{0, 0, 500, -1});
  EXPECT_EQ(v.Current().zoomDenominator, 2);
}

TEST(PageViewer, LoadRenderTurn) {
  test::PutFile(u"C:\\viewer\\small.bmp", Bmp32(10, 6));
  CPageImageViewer v;
  v.Current().requestedPath = u"C:\\viewer\\small.bmp";
  bool fresh = false;
  ASSERT_EQ(v.LoadPage(&fresh), 0);
  EXPECT_TRUE(fresh);
  ASSERT_EQ(v.LoadPage(&fresh), 0);  // the same path: loaded once
  EXPECT_FALSE(fresh);
  EXPECT_EQ(v.Current().width, 10);
  EXPECT_EQ(v.Current().height, -6);
  v.Update(RECT{0, 0, 100, 100});
  double scale = 0;
  v.Render(true, &scale);
  EXPECT_EQ(scale, 1.0);
  int32_t w = 0, h = 0;
  Bytes rgb;
  ASSERT_TRUE(v.DisplayRgb(w, h, rgb));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  // Pixel (1, 1) averages x 2..3 and y 2..3: (2.5, 2.5) rounded.
  EXPECT_EQ(rgb[(1 * 5 + 1) * 3 + 2], 3);  // blue byte is the x
  EXPECT_EQ(rgb[(1 * 5 + 1) * 3 + 0], 7);  // red
  // A quarter turn exchanges the sides.
  v.Current().requestedRotation = 90;
  v.Render(false, &scale);
  ASSERT_TRUE(v.DisplayRgb(w, h, rgb));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);
  // Nothing changed: nothing is redone.
  const uint8_t* before = v.Current().display.data();
  v.Render(false, &scale);
  EXPECT_EQ(v.Current().display.data(), before);
}

// Draw: StretchDIBits onto a window's DC of the headless window system.
TEST(PageViewer, DrawsIntoAWindow) {
  const COLORREF fill = RGB(9, 9, 9);
  HWND wnd = zv::CreateTestWindow(nullptr, 100, 100, fill);
  ASSERT_NE(wnd, nullptr);
  HDC dc = GetDC(wnd);
  ASSERT_NE(dc, nullptr);
  const RECT client{0, 0, 100, 100};
  {
    // Fitted: the reduced picture (5 x 3) drawn as it is at the top left.
    test::PutFile(u"C:\\viewer\\draw.bmp", Bmp32(10, 6));
    CPageImageViewer v;
    v.Current().requestedPath = u"C:\\viewer\\draw.bmp";
    bool fresh = false;
    ASSERT_EQ(v.LoadPage(&fresh), 0);
    v.Update(client);
    double scale = 0;
    v.Render(fresh, &scale);
    ASSERT_EQ(scale, 1.0);
    EXPECT_EQ(v.Draw(wnd, dc, scale, client), 3);
    int32_t w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(v.DisplayRgb(w, h, rgb));
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        EXPECT_EQ(GetPixel(dc, x, y), RGB(p[0], p[1], p[2])) << x << "," << y;
      }
    EXPECT_EQ(GetPixel(dc, 5, 0), fill);
    EXPECT_EQ(GetPixel(dc, 0, 3), fill);
  }
  {
    // Drawn at a scale below 1 (an 8-bit picture that is not fitted): the
    // window DC's default stretch keeps black, so a one-pixel line at
    // column 0 of an 8 x 4 white picture stays in the 4 x 2 drawing (taking
    // the centres, columns 1, 3, 5 and 7, would lose it).
    Bytes px(8 * 4, 255), pal(1024, 0), file;
    for (int i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = uint8_t(i);
    for (int y = 0; y < 4; ++y) px[size_t(y) * 8] = 0;
    size_t size = 0;
    ASSERT_TRUE(BuildBmpFile(8, 4, 8, px.data(), &size, pal.data(), file));
    test::PutFile(u"C:\\viewer\\line.bmp", std::string(file.begin(), file.end()));
    CPageImageViewer v;
    v.Current().requestedPath = u"C:\\viewer\\line.bmp";
    bool fresh = false;
    ASSERT_EQ(v.LoadPage(&fresh), 0);
    v.Current().zoomDenominator = 1;
    v.Current().zoom = 0.5;
    double scale = 0;
    v.Render(fresh, &scale);
    ASSERT_EQ(scale, 0.5);
    RECT all = client;
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(v.Draw(wnd, dc, scale, client), 4);
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(GetPixel(dc, 0, y), RGB(0, 0, 0)) << y;
      for (int x = 1; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, y), RGB(255, 255, 255)) << x << "," << y;
    }
  }
  ReleaseDC(wnd, dc);
  DestroyWindow(wnd);
}

TEST(PageViewer, FormFilesAndSiblings) {
  // A form file without the page-image block does not load.
  FormSpec s;
  s.dpi = 100;
  s.widthTenths = 500;
  s.heightTenths = 400;
  s.data = Gs("100X");
  test::PutFile(u"C:\\viewer\\form.zfp", test::FormFile(s));
  CPageImageViewer v;
  v.Current().requestedPath = u"C:\\viewer\\form.zfp";
  bool fresh = false;
  EXPECT_EQ(v.LoadPage(&fresh), 1);

  // The analyser stores the page; the viewer then loads it.
  CPrintDataAnalyzer a;
  PageImage stored;
  Bytes storedData;
  a.pageImageSink = [&](const PageImage& p, const std::u16string&) {
    stored.head = p.head;
    storedData.assign(p.data, p.data + p.size);
  };
  ASSERT_EQ(a.AnalyzeFile(nullptr, u"C:\\viewer\\form.zfp", 1), 1);
  ASSERT_EQ(v.LoadPage(&fresh), 0);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(v.Current().width, a.pageRaster->rowWords);
  EXPECT_EQ(v.Current().height, -a.pageRaster->rows);
  EXPECT_EQ(v.Current().bitsPerPixel, 32);

  // A missing bitmap whose "zbp" sibling exists: the sibling is decoded.
  std::string zbp(stored.head.begin(), stored.head.end());
  zbp.append(storedData.begin(), storedData.end());
  test::PutFile(u"C:\\viewer\\page.zbp", zbp);
  Bytes picture;
  ASSERT_EQ(LoadPictureFile(u"C:\\viewer\\page.bmp", picture), 1);
  const int32_t w = le::geti32(picture.data(), 18), h = -le::geti32(picture.data(), 22);
  ASSERT_EQ(picture.size(), 54u + static_cast<size_t>(w) * h * 4);
  for (size_t i = 54; i < picture.size(); i += 4) ASSERT_EQ(picture[i], 255) << i;
  EXPECT_EQ(LoadPictureFile(u"C:\\viewer\\none.bmp", picture), 0);
}

TEST(PageViewer, HeadsAreChecked) {
  const std::string good = Bmp32(4, 2);
  const auto with = [&](size_t at, uint32_t v) {
    std::string b = good;
    le::put32(reinterpret_cast<uint8_t*>(b.data()), at, v);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"zero width", with(18, 0)},
      {"huge width", with(18, 0x7FFFFFFF)},
      {"zero height", with(22, 0)},
      {"pixels beyond the file", with(22, 0xFFFFF000)},
      {"depth 24", with(28, 24)},
      {"unknown compression", with(30, 3)},
      {"head only", good.substr(0, 54)},
  };
  Bytes picture;
  for (const auto& c : bad) {
    test::PutFile(u"C:\\viewer\\bad.bmp", c.bytes);
    EXPECT_EQ(LoadPictureFile(u"C:\\viewer\\bad.bmp", picture), 0) << c.what;
  }
  // A one-bit picture: rows of (w + 7) / 8 bytes, shown as grey.
  Bytes one;
  size_t size = 0;
  const uint8_t bits[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // 2 rows of 4-byte padded bits
  const uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};
  ASSERT_TRUE(BuildBmpFile(9, 2, 1, bits, &size, palette, one));
  test::PutFile(u"C:\\viewer\\one.bmp", std::string(one.begin(), one.end()));
  CPageImageViewer v;
  v.Current().requestedPath = u"C:\\viewer\\one.bmp";
  bool fresh = false;
  ASSERT_EQ(v.LoadPage(&fresh), 0);
  EXPECT_EQ(v.Current().file.size(), 54u + 8 + 2 * 2);
  v.Current().zoomDenominator = 1;  // drawn at its size
  v.Current().zoom = 1.0;
  double scale = 0;
  v.Render(true, &scale);
  int32_t w = 0, h = 0;
  Bytes rgb;
  ASSERT_TRUE(v.DisplayRgb(w, h, rgb));
  EXPECT_EQ(w, 9);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(rgb[0], 0);                  // set bit: black
  EXPECT_EQ(rgb[3], 255);                // clear bit: white
  EXPECT_EQ(rgb[(9 + 1) * 3], 0);        // row 1, pixel 1
}

TEST(PageViewer, Enlargement) {
  // Two pixels far apart in luminance blend; near ones repeat.
  const uint8_t px[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  Bytes out;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(EnlargePixels32(px, 2, 1, 2.0, out, w, h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[4], 127);  // halfway from black to white
  EXPECT_EQ(out[8], 255);  // the last column repeats
  EXPECT_EQ(out[12], 255);
  const uint8_t near[8] = {100, 100, 100, 0, 104, 100, 100, 0};
  ASSERT_TRUE(EnlargePixels32(near, 2, 1, 2.0, out, w, h));
  EXPECT_EQ(out[4], 100);  // repeated, not blended
}

}  // namespace
}  // namespace zv::analyser
