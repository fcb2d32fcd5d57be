// Calls zvrender hands back to the graphics interface's own services in the
// records mode, end to end on a printer DC: a masked blit whose two raster
// operations differ comes back as one blit per operation under the mask's
// region, and a reduction the settings ask the interface to make comes back
// as the reduced image through DrvCopyBits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printblt.h"
#include "platform/module/module.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/tests/capture_fixture.h"
#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;
namespace ss = zv::spoolstream;

class HandBack : public CaptureMachine {
 protected:
  HDC dc_ = nullptr;
  HDC src_ = nullptr;
  HBITMAP srcBitmap_ = nullptr;
  std::string bytes_;
  // Source pixel (x, y) of the 8 x 8 picture.
  static COLORREF Source(int x, int y) { return RGB(30 * x, 30 * y, 200); }
  void SetUp() override {
    CaptureMachine::SetUp();
    if (HasFatalFailure()) return;
    src_ = CreateCompatibleDC(nullptr);
    srcBitmap_ = CreateBitmap(8, 8, 1, 32, nullptr);
    SelectObject(src_, srcBitmap_);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) SetPixel(src_, x, y, Source(x, y));
  }
  void TearDown() override {
    DeleteDC(src_);
    DeleteObject(srcBitmap_);
    CaptureMachine::TearDown();
  }
  void Open(bool reduce) {
    auto dm = MakeDevmode();
    if (reduce) AddPD(dm.data(), 2124, 0x08);
    dc_ = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, dc_);
    DOCINFOW di{sizeof(DOCINFOW), u"Hand-backs", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
    ASSERT_GT(StartPage(dc_), 0);
  }
  // The image records of the page, with the clip rectangle each was drawn under.
  struct Image {
    ss::ImageBody body;
    std::vector<ss::Rect> clips;  // clip rectangle records since the last image
  };
  std::vector<Image> Close() {
    EXPECT_GT(EndPage(dc_), 0);
    EXPECT_GT(EndDoc(dc_), 0);
    EXPECT_TRUE(DeleteDC(dc_));
    bytes_ = Take().second;
    std::vector<Image> out;
    std::vector<ss::Rect> clips;
    ss::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()));
    ss::SpoolRecord rec;
    while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record) {
      if (rec.kind == ss::RecClipRect) {
        const auto& c = std::get<ss::ClipRectBody>(rec.body);
        if (c.hasRect) clips.push_back(c.rect);
      }
      if (rec.kind == ss::RecImage16 || rec.kind == ss::RecImage32) {
        out.push_back({std::get<ss::ImageBody>(rec.body), clips});
        clips.clear();
      }
    }
    return out;
  }
};

// The mask's left half is set: its 1 bits take the foreground operation
// (a copy of the source), its 0 bits the background one.
TEST_F(HandBack, MaskedBlitWithTwoOperationsIsOneBlitPerOperationUnderTheMasksRegion) {
  const BYTE rows[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0};
  HBITMAP mask = CreateBitmap(8, 8, 1, 1, rows);
  const struct {
    const char* name;
    DWORD background;                // ROP3 code of the background operation
    std::vector<uint16_t> rops;      // image records written, in order
  } cases[] = {
      {"background leaves the destination", 0x00AA0029, {0xCCCC}},
      {"background paints the brush", PATCOPY, {0xCCCC, 0xF0F0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open(false));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc_, red);
    EXPECT_TRUE(MaskBlt(dc_, 100, 200, 8, 8, src_, 0, 0, mask, 0, 0, MakeRop4(SRCCOPY, c.background)))
        << GetLastError();
    SelectObject(dc_, old);
    DeleteObject(red);
    const auto images = Close();
    ASSERT_EQ(images.size(), c.rops.size());
    for (size_t i = 0; i < images.size(); ++i) {
      const Image& im = images[i];
      EXPECT_EQ(im.body.rop4, c.rops[i]);
      // Each blit covers the whole destination, cut by its clip to the
      // mask's half: columns 100-103 for the copy, 104-107 for the brush.
      EXPECT_EQ(im.body.dest, (ss::Rect{100, 200, 108, 208}));
      ASSERT_EQ(im.clips.size(), 1u);
      EXPECT_EQ(im.clips[0], i == 0 ? (ss::Rect{100, 200, 104, 208}) : (ss::Rect{104, 200, 108, 208}));
      if (im.body.rop4 == 0xCCCC) {
        ss::DecodedImage img;
        std::string why;
        ASSERT_TRUE(im.body.hasSource);
        ASSERT_TRUE(ss::DecodeImagePart(im.body.sourcePart, &img, &why)) << why;
        const COLORREF s = Source(3, 5);
        EXPECT_EQ(ss::DecodedPixel(img, 3, 5), uint32_t(GetRValue(s)) << 16 | uint32_t(GetGValue(s)) << 8 | GetBValue(s));
      } else {
        EXPECT_FALSE(im.body.hasSource);
      }
    }
  }
  DeleteObject(mask);
}

// A reduction to half size: with the setting the interface stretches the
// picture itself (each destination pixel the source pixel under its centre:
// 1, 3, 5, 7) and zvrender records the 4 x 4 result; without it the 8 x 8
// source is recorded for the reader to reduce.
TEST_F(HandBack, ReductionTheSettingsAskForIsMadeByTheInterface) {
  for (bool reduce : {true, false}) {
    SCOPED_TRACE(reduce ? "reduced by the interface" : "recorded whole");
    ASSERT_NO_FATAL_FAILURE(Open(reduce));
    EXPECT_TRUE(StretchBlt(dc_, 40, 60, 4, 4, src_, 0, 0, 8, 8, SRCCOPY)) << GetLastError();
    const auto images = Close();
    ASSERT_EQ(images.size(), 1u);
    const ss::ImageBody& b = images[0].body;
    EXPECT_EQ(b.rop4, 0xCCCC);
    EXPECT_EQ(b.dest, (ss::Rect{40, 60, 44, 64}));
    ss::DecodedImage img;
    std::string why;
    ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
    const int side = reduce ? 4 : 8;
    ASSERT_EQ(img.width, side);
    ASSERT_EQ(img.height, side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const COLORREF s = reduce ? Source(2 * x + 1, 2 * y + 1) : Source(x, y);
        ASSERT_EQ(ss::DecodedPixel(img, x, y), uint32_t(GetRValue(s)) << 16 | uint32_t(GetGValue(s)) << 8 | GetBValue(s))
            << x << "," << y;
      }
  }
}

}  // namespace
