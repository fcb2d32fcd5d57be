// Image and blit recording: the records written for blits, copies and
// stretches with a source bitmap, read back with the stream library's reader
// and decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/spoolstream/image_decode.h"
#include "render/zvrender/blit.h"
#include "render/zvrender/tests/recorder_fixture.h"

namespace {

namespace ss = zv::spoolstream;
using zvtest::RecorderPdev;
using Bytes = std::vector<uint8_t>;

// A bitmap surface of the format, top-down, locked for the test's lifetime.
class Bitmap {
 public:
  // The null bits pointer leaves the allocation of the pixel storage to the engine; the tests fill
  // it afterwards through Row.
  Bitmap(LONG w, LONG h, ULONG format, FLONG flags = BMF_TOPDOWN) {
    hbm_ = EngCreateBitmap(SIZEL{w, h}, 0, format, flags, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(hbm_));
  }
  // The unlock comes first because `so` is only good while the surface exists, and deleting the
  // surface takes the storage behind it along.
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm_));
  }
  // Stepping by lDelta rather than by a width worked out here takes in the padding of the rows and
  // a negative stride. Row(0) is the top row either way, since pvScan0 addresses the top scan
  // line. The row number is not checked against the height.
  uint8_t* Row(LONG y) { return static_cast<uint8_t*>(so->pvScan0) + ptrdiff_t(y) * so->lDelta; }
  SURFOBJ* so = nullptr;

 private:
  // Kept beside `so` because the surface is deleted by its handle, not by the locked object.
  HBITMAP hbm_ = nullptr;
};

// std::get throws when the record holds another kind of body, so a wrong record fails the test
// instead of being misread.
ss::ImageBody ImageOf(const ss::SpoolRecord& r) { return std::get<ss::ImageBody>(r.body); }

// The single image record written since the last take (other records skipped).
std::vector<ss::SpoolRecord> Images(RecorderPdev& pd) {
  // Take empties the recorder, so records passed over here, such as brushes, are gone too. A later
  // check that Kinds() is empty therefore speaks only of calls made after this one.
  std::vector<ss::SpoolRecord> out;
  for (auto& r : pd.Take())
    if (r.kind == ss::RecImage16 || r.kind == ss::RecImage32) out.push_back(r);
  return out;
}

TEST(BlitRecording, RopWithoutEffectOrSourceWritesHeadsOnly) {
  RecorderPdev pd;
  Bitmap src(8, 8, BMF_8BPP);
  // An 8-bit source needs one colour per index, hence 256 entries. Their values do not matter
  // here, as no pixel is to be written.
  auto x = zv::ddi::Xlate::Table(std::vector<ULONG>(256, 0));
  RECTL d{0, 0, 8, 8};
  POINTL at{0, 0};
  // 0xAAAA keeps the destination: nothing is written, with or without a source.
  EXPECT_TRUE(zvrender::BitBlt(&pd.so, src.so, nullptr, nullptr, x.get(), &d, &at, nullptr, nullptr, nullptr, 0xAAAA));
  EXPECT_TRUE(zvrender::BitBlt(&pd.so, nullptr, nullptr, nullptr, nullptr, &d, nullptr, nullptr, nullptr, nullptr, 0xAAAA));
  EXPECT_EQ(pd.Kinds(), "");
  // 0xF0F0 (pattern copy) without a source: the brush, then a 12-byte head with flags 0.
  zv::ddi::Brush brush;
  brush.iSolidColor = 0x123456;
  POINTL org{0, 0};
  EXPECT_TRUE(zvrender::BitBlt(&pd.so, nullptr, nullptr, nullptr, nullptr, &d, nullptr, nullptr, &brush, &org, 0xF0F0));
  // Taken whole instead of through Images, because the brush record and its place before the image
  // head are part of what is checked.
  auto recs = pd.Take();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].kind, ss::RecBrush);
  EXPECT_EQ(recs[1].kind, ss::RecImage16);
  EXPECT_EQ(recs[1].length, 12u);
  EXPECT_EQ(recs[1].flags, 0);
  EXPECT_EQ(ImageOf(recs[1]).rop4, 0xF0F0);
}

// With a 100 x 10 bitmap, the first case maps 110 source columns to 220, two for one, so cutting
// 10 columns at the left moves the left edge by 20. The second maps 15 rows to 30 and loses 5 at
// the top, which moves the top by 10. The third loses 50 of 100 columns at the right and keeps 100
// of 200; the fourth does the same with rows.
TEST(BlitRecording, SourceClippedToItsBitmapMovesTheDestinationInProportion) {
  const struct {
    RECTL src, dst;
    RECTL wantSrc, wantDst;
    bool ok;
  } cases[] = {
      {{-10, 0, 100, 10}, {0, 0, 220, 10}, {0, 0, 100, 10}, {20, 0, 220, 10}, true},
      {{0, -5, 100, 10}, {0, 0, 100, 30}, {0, 0, 100, 10}, {0, 10, 100, 30}, true},
      {{50, 0, 150, 10}, {0, 0, 200, 10}, {50, 0, 100, 10}, {0, 0, 100, 10}, true},
      {{0, 0, 100, 20}, {0, 0, 100, 40}, {0, 0, 100, 10}, {0, 0, 100, 20}, true},
      {{10, 0, 10, 10}, {0, 0, 20, 10}, {}, {}, false},    // empty source
      {{100, 0, 120, 10}, {0, 0, 20, 10}, {}, {}, false},  // wholly outside
  };
  for (const auto& c : cases) {
    // Both rectangles are changed in place, so each case works on copies and the table keeps its
    // inputs for the comparison.
    RECTL s = c.src, d = c.dst;
    EXPECT_EQ(zvrender::ClipSourceToBitmap(SIZEL{100, 10}, &s, &d), c.ok);
    // After a refusal the contents of the rectangles are not checked; a caller has only the return
    // value to go by.
    if (!c.ok) continue;
    EXPECT_EQ(std::memcmp(&s, &c.wantSrc, sizeof s), 0) << s.left << " " << s.top << " " << s.right << " " << s.bottom;
    EXPECT_EQ(std::memcmp(&d, &c.wantDst, sizeof d), 0) << d.left << " " << d.top << " " << d.right << " " << d.bottom;
  }
  // Through the stretch hook: one record with the moved rectangles.
  RecorderPdev pd;
  Bitmap src(100, 10, BMF_8BPP);
  auto x = zv::ddi::Xlate::Table(std::vector<ULONG>(256, 0x808080));
  RECTL s{-10, 0, 100, 10}, d{0, 0, 220, 10};
  ASSERT_TRUE(zvrender::StretchBlt(&pd.so, src.so, nullptr, nullptr, x.get(), nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  auto recs = Images(pd);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(ImageOf(recs[0]).dest, (ss::Rect{20, 0, 220, 10}));
  EXPECT_EQ(ImageOf(recs[0]).source, (ss::Rect{0, 0, 100, 10}));
  // The part sent covers the bitmap's 100 columns, not the 110 that were asked for.
  EXPECT_EQ(ImageOf(recs[0]).sourcePart.width, 100);
  // An empty source rectangle records nothing and fails.
  RECTL e{5, 0, 5, 10};
  EXPECT_FALSE(zvrender::StretchBlt(&pd.so, src.so, nullptr, nullptr, x.get(), nullptr, nullptr, &d, &e, nullptr, COLORONCOLOR));
  // The record of the good stretch was already taken by Images, so an empty list shows that the
  // refused call wrote nothing.
  EXPECT_EQ(pd.Kinds(), "");
}

// The 20 pixels start at 13, in byte 1, whose first pixel is 8. The source thus becomes 5 to 25,
// and the 25 pixels from the byte's start need 4 bytes, which is also the stride. Two such rows
// make the 8 data bytes. Each test byte holds its column in the high digit and its row in the low
// one, so bytes 1 to 4 read 10, 20, 30, 40 and then 11, 21, 31, 41.
TEST(BlitRecording, OneBitSourceIsSentFromTheByteOfItsLeftPixel) {
  RecorderPdev pd;
  Bitmap src(64, 2, BMF_1BPP);
  for (LONG y = 0; y < 2; ++y)
    for (int i = 0; i < 8; ++i) src.Row(y)[i] = uint8_t(0x10 * i + y);
  auto x = zv::ddi::Xlate::Table({0x000000, 0xFFFFFF});
  RECTL d{100, 100, 120, 102};
  POINTL at{13, 0};
  ASSERT_TRUE(zvrender::BitBlt(&pd.so, src.so, nullptr, nullptr, x.get(), &d, &at, nullptr, nullptr, nullptr, 0xCCCC));
  auto recs = Images(pd);
  ASSERT_EQ(recs.size(), 1u);
  const ss::ImageBody b = ImageOf(recs[0]);
  EXPECT_EQ(b.source, (ss::Rect{5, 0, 25, 2}));  // pixel 13 is pixel 5 of byte 1
  EXPECT_EQ(b.sourcePart.format, ss::kImage1Bit);
  EXPECT_EQ(b.sourcePart.width, 25);
  EXPECT_EQ(b.sourcePart.stride, 4);
  ASSERT_EQ(b.sourcePart.data.size(), 8u);
  EXPECT_EQ(Bytes(b.sourcePart.data.begin(), b.sourcePart.data.end()), (Bytes{0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41}));
  // Two palette entries of four bytes each, the fourth byte being zero.
  EXPECT_EQ(Bytes(b.sourcePart.palette.begin(), b.sourcePart.palette.end()), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
}

TEST(BlitRecording, ColourBytesAreWrittenBlueGreenRed) {
  RecorderPdev pd;
  for (ULONG format : {BMF_32BPP, BMF_24BPP}) {
    const size_t unit = format == BMF_32BPP ? 4 : 3;
    Bitmap src(2, 1, format);
    const uint8_t px[4] = {0x11, 0x22, 0x33, 0x44};  // red, green, blue (, fourth) of a red-first source
    std::memcpy(src.Row(0), px, unit);
    std::memcpy(src.Row(0) + unit, px, unit);
    // This translation marks the source as red first, so red and blue have to change places on the
    // way into the record.
    auto x = zv::ddi::Xlate::Rgb(PAL_RGB);
    RECTL d{0, 0, 2, 1};
    POINTL at{0, 0};
    ASSERT_TRUE(zvrender::BitBlt(&pd.so, src.so, nullptr, nullptr, x.get(), &d, &at, nullptr, nullptr, nullptr, 0xCCCC));
    auto recs = Images(pd);
    ASSERT_EQ(recs.size(), 1u);
    const ss::ImagePart part = ImageOf(recs[0]).sourcePart;
    EXPECT_EQ(part.format, unit == 4 ? ss::kImage32Bit : ss::kImage24Bgr);
    EXPECT_EQ(part.compression, 0);
    // The fourth byte of a 32-bit pixel stays where it is. Two 24-bit pixels take 6 bytes, and the
    // row is filled with zeros to 8.
    const Bytes want = unit == 4 ? Bytes{0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44} : Bytes{0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0, 0};
    EXPECT_EQ(Bytes(part.data.begin(), part.data.end()), want);
  }
}

TEST(BlitRecording, InvertedDestinationsAreWrittenOnceWithMirroredRows) {
  RecorderPdev pd;
  Bitmap src(4, 2, BMF_8BPP);
  const uint8_t rows[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  for (LONG y = 0; y < 2; ++y) std::memcpy(src.Row(y), rows[y], 4);
  std::vector<ULONG> table(256);
  // Multiplying by 0x010101 puts the index into all three channels, which gives a grey ramp with a
  // different colour for each index.
  for (int i = 0; i < 256; ++i) table[size_t(i)] = ULONG(i) * 0x010101u;
  auto x = zv::ddi::Xlate::Table(table);
  const struct {
    RECTL dst;
    Bytes data;
  } cases[] = {
      {{40, 10, 0, 30}, {4, 3, 2, 1, 8, 7, 6, 5}},  // right < left: each row reversed
      {{0, 30, 40, 10}, {5, 6, 7, 8, 1, 2, 3, 4}},  // bottom < top: rows from the last
      {{40, 30, 0, 10}, {8, 7, 6, 5, 4, 3, 2, 1}},  // both
  };
  // A row of four one-byte pixels needs no padding, so the data can be compared whole. The
  // destination comes back in ascending order in each case, and the mirroring shows only in the
  // order of the pixels.
  for (const auto& c : cases) {
    RECTL s{0, 0, 4, 2}, d = c.dst;
    ASSERT_TRUE(zvrender::StretchBlt(&pd.so, src.so, nullptr, nullptr, x.get(), nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    auto recs = Images(pd);
    ASSERT_EQ(recs.size(), 1u);
    const ss::ImageBody b = ImageOf(recs[0]);
    EXPECT_EQ(b.dest, (ss::Rect{0, 10, 40, 30}));
    EXPECT_EQ(b.source, (ss::Rect{0, 0, 4, 2}));
    EXPECT_EQ(Bytes(b.sourcePart.data.begin(), b.sourcePart.data.end()), c.data);
  }
  // The mirror marks do not stay: the next stretch is upright.
  RECTL s{0, 0, 4, 2}, d{0, 0, 4, 2};
  ASSERT_TRUE(zvrender::StretchBlt(&pd.so, src.so, nullptr, nullptr, x.get(), nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  auto recs = Images(pd);
  ASSERT_EQ(recs.size(), 1u);
  // Index 1 is the top left pixel; a mirror left over from the cases above would put 4, 5 or 8
  // here.
  EXPECT_EQ(ImageOf(recs[0]).sourcePart.data[0], 1);
}

// Monochrome jobs: 1-bit black-and-white images compressed with method 5,
// others not; grey images with method 10 or 11 by their enlargement; a
// compressed result no smaller than the source dropped.
TEST(BlitRecording, MonochromeCompressionChoices) {
  RecorderPdev pd(false);
  pd.p->page.resolutionX = pd.p->page.resolutionY = 600;
  Bitmap one(64, 16, BMF_1BPP);
  // Eight rows of index 0 followed by eight of index 1 give long runs of equal bytes, which
  // compress well.
  for (LONG y = 0; y < 16; ++y) std::memset(one.Row(y), y < 8 ? 0x00 : 0xFF, 8);
  const struct {
    const char* what;
    std::vector<ULONG> palette;
    uint16_t compression;
  } bw[] = {
      {"black, white", {0x000000, 0xFFFFFF}, 5},
      {"white, black", {0xFFFFFF, 0x000000}, 5},
      {"red, white", {0xFF0000, 0xFFFFFF}, 0},
  };
  for (const auto& c : bw) {
    // The pixels are the same in the three cases; only the palette decides about the compression.
    // Red and white is still a two-colour image, but not a black and white one.
    auto x = zv::ddi::Xlate::Table(c.palette);
    RECTL d{0, 0, 64, 16};
    POINTL at{0, 0};
    ASSERT_TRUE(zvrender::BitBlt(&pd.so, one.so, nullptr, nullptr, x.get(), &d, &at, nullptr, nullptr, nullptr, 0xCCCC));
    auto recs = Images(pd);
    ASSERT_EQ(recs.size(), 1u) << c.what;
    const ss::ImagePart part = ImageOf(recs[0]).sourcePart;
    EXPECT_EQ(part.compression, c.compression) << c.what;
    // Whatever the form, the reader gives the same picture: rows 0-7 of the
    // colour of index 0, rows 8-15 of index 1, in grey.
    ss::DecodedImage img;
    std::string why;
    ASSERT_TRUE(ss::DecodeImagePart(part, &img, &why)) << why;
    // The weights 38, 76 and 14 add up to 128, so the shift by 7 keeps white at 255 and black at
    // 0. Red gives 38 * 255 >> 7 = 75, or 0x4B4B4B. The parameter c hides the loop's c.
    const auto grey = [](ULONG c) { return ((38 * (c >> 16 & 255) + 76 * (c >> 8 & 255) + 14 * (c & 255)) >> 7) * 0x010101u; };
    // Row 2 lies in the half of index 0 and row 12 in that of index 1, so swapped colours or rows
    // would show.
    EXPECT_EQ(zv::spoolstream::DecodedPixel(img, 3, 2), grey(c.palette[0])) << c.what;
    EXPECT_EQ(zv::spoolstream::DecodedPixel(img, 60, 12), grey(c.palette[1])) << c.what;
  }

  Bitmap grey(40, 8, BMF_8BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG i = 0; i < 40; ++i) grey.Row(y)[i] = uint8_t(4 * i + y);
  std::vector<ULONG> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[size_t(i)] = ULONG(i) * 0x010101u;
  auto x = zv::ddi::Xlate::Table(ramp);
  // Widths of 60 and 100 from 40 are enlargements of 1.5 and 2.5. The change of method lies
  // somewhere between them, and these cases do not fix the exact point. The unscaled image goes
  // with the smaller enlargement.
  const struct {
    LONG dw, dh;
    uint16_t method;
  } scales[] = {{60, 12, 10}, {100, 20, 11}, {40, 8, 10}};
  for (const auto& c : scales) {
    RECTL s{0, 0, 40, 8}, d{0, 0, c.dw, c.dh};
    ASSERT_TRUE(zvrender::StretchBlt(&pd.so, grey.so, nullptr, nullptr, x.get(), nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    auto recs = Images(pd);
    ASSERT_EQ(recs.size(), 1u);
    const ss::ImagePart part = ImageOf(recs[0]).sourcePart;
    EXPECT_EQ(part.compression, c.method) << c.dw;
    EXPECT_EQ(part.format, ss::kImage8Bit);  // converted and compressed: format 2 and the grey palette
    // 256 entries of four bytes.
    EXPECT_EQ(part.paletteBytes, 1024u);
  }

  // Noise does not compress below the source's size: grey rows, uncompressed.
  Bitmap noise(40, 8, BMF_8BPP);
  // A fixed seed gives the same bytes on each run. They are taken from bit 16 upwards because the
  // low bits of such a generator repeat after a short period.
  uint32_t seed = 7;
  for (LONG y = 0; y < 8; ++y)
    for (LONG i = 0; i < 40; ++i) noise.Row(y)[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  RECTL s{0, 0, 40, 8}, d{0, 0, 40, 8};
  ASSERT_TRUE(zvrender::StretchBlt(&pd.so, noise.so, nullptr, nullptr, x.get(), nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  auto recs = Images(pd);
  ASSERT_EQ(recs.size(), 1u);
  const ss::ImagePart part = ImageOf(recs[0]).sourcePart;
  EXPECT_EQ(part.compression, 0);
  EXPECT_EQ(part.format, ss::kImage8Grey);
  EXPECT_EQ(part.paletteBytes, 0u);
  // The ramp turns index i into grey i, and the grey weights leave a grey value as it is, so the
  // rows sent equal the source bytes.
  EXPECT_EQ(Bytes(part.data.begin(), part.data.begin() + 40), Bytes(noise.Row(0), noise.Row(0) + 40));
}

TEST(BlitRecording, MonochromeColourImagesBecomeGreyRows) {
  RecorderPdev pd(false);
  pd.p->page.resolutionX = 600;
  Bitmap src(3, 1, BMF_24BPP);
  const uint8_t px[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0};  // red, green, blue (blue first in memory)
  std::memcpy(src.Row(0), px, 9);
  RECTL d{0, 0, 3, 1};
  POINTL at{0, 0};
  // No translation is passed: a 24-bit pixel carries its own colour, while an indexed one needs
  // the table.
  ASSERT_TRUE(zvrender::BitBlt(&pd.so, src.so, nullptr, nullptr, nullptr, &d, &at, nullptr, nullptr, nullptr, 0xCCCC));
  auto recs = Images(pd);
  ASSERT_EQ(recs.size(), 1u);
  const ss::ImagePart part = ImageOf(recs[0]).sourcePart;
  EXPECT_EQ(part.format, ss::kImage8Grey);
  // Three one-byte pixels are filled up to a row of 4, so only the first three bytes are compared
  // below. They work out as 75, 151 and 27.
  EXPECT_EQ(part.stride, 4);
  // (76 G + 38 R + 14 B) >> 7.
  EXPECT_EQ(Bytes(part.data.begin(), part.data.begin() + 3), (Bytes{(38 * 255) >> 7, (76 * 255) >> 7, (14 * 255) >> 7}));
}

TEST(BlitRecording, RefusedSources) {
  RecorderPdev pd;
  Bitmap indexed(8, 8, BMF_8BPP);
  RECTL d{0, 0, 8, 8};
  POINTL at{0, 0};
  // An 8-bit source without a translation table cannot be sized.
  EXPECT_FALSE(zvrender::BitBlt(&pd.so, indexed.so, nullptr, nullptr, nullptr, &d, &at, nullptr, nullptr, nullptr, 0xCCCC));
  // RLE sources are refused by every hook.
  SURFOBJ rle = *indexed.so;
  // Only this copy of the surface header changes its format. It shares the pixels of `indexed`,
  // which stays a plain 8-bit bitmap and remains the one that is released.
  rle.iBitmapFormat = BMF_8RLE;
  RECTL s{0, 0, 8, 8};
  EXPECT_FALSE(zvrender::BitBlt(&pd.so, &rle, nullptr, nullptr, nullptr, &d, &at, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_FALSE(zvrender::StretchBlt(&pd.so, &rle, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  EXPECT_FALSE(zvrender::StretchBltROP(&pd.so, &rle, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR, nullptr, 0xCCCC));
  // CopyBits wants exactly one of its surfaces to be the device. Marking the page as such leaves
  // the RLE format as the ground for refusal.
  pd.so.iType = STYPE_DEVICE;
  EXPECT_FALSE(zvrender::CopyBits(&pd.so, &rle, nullptr, nullptr, &d, &at));
  EXPECT_EQ(pd.Kinds(), "");
}

TEST(BlitRecording, CopiesBetweenTheDeviceAndABitmap) {
  RecorderPdev pd;
  pd.so.iType = STYPE_DEVICE;
  Bitmap bmp(4, 2, BMF_24BPP);
  // Any value but 0xFF would do: the read-back below must be seen to overwrite it. Four pixels of
  // three bytes fill 12 bytes a row.
  std::memset(bmp.Row(0), 0x20, 12);
  std::memset(bmp.Row(1), 0x20, 12);
  RECTL d{0, 0, 4, 2};
  POINTL at{0, 0};
  // Neither or both surfaces the device: refused.
  SetLastError(0);
  EXPECT_FALSE(zvrender::CopyBits(bmp.so, bmp.so, nullptr, nullptr, &d, &at));
  // The error code was cleared just before the call, so this value comes from the refusal itself.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(zvrender::CopyBits(&pd.so, &pd.so, nullptr, nullptr, &d, &at));
  // A read-back of the page gives white.
  bmp.so->dhpdev = pd.so.dhpdev;
  EXPECT_TRUE(zvrender::CopyBits(bmp.so, &pd.so, nullptr, nullptr, &d, &at));
  // The second row is checked, which shows that the fill goes past the first one.
  EXPECT_EQ(Bytes(bmp.Row(1), bmp.Row(1) + 12), Bytes(12, 0xFF));
  EXPECT_EQ(pd.Kinds(), "");
  // A bitmap onto the page: an image record with ROP 0xCCCC.
  std::memset(bmp.Row(0), 0x40, 12);
  // The same 4 x 2 size as the bitmap, so the copy is one to one and only the position differs.
  RECTL at2{10, 20, 14, 22};
  EXPECT_TRUE(zvrender::CopyBits(&pd.so, bmp.so, nullptr, nullptr, &at2, &at));
  auto recs = Images(pd);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(ImageOf(recs[0]).rop4, 0xCCCC);
  EXPECT_EQ(ImageOf(recs[0]).dest, (ss::Rect{10, 20, 14, 22}));
  EXPECT_EQ(ImageOf(recs[0]).sourcePart.data[0], 0x40);
}

TEST(BlitRecording, CoordinatesBeyondSixteenBitsTakeTheWideForm) {
  RecorderPdev pd;
  Bitmap src(4, 4, BMF_24BPP);
  // 32767 is the largest signed 16-bit value, so the first case still fits, and the second leaves
  // the narrow form through its right edge alone. The third takes the wide form although -32768
  // would fit into 16 bits.
  const struct {
    RECTL dst;
    uint8_t kind;
  } cases[] = {{{32760, 0, 32767, 4}, ss::RecImage16}, {{32764, 0, 32768, 4}, ss::RecImage32}, {{-32768, 0, -32764, 4}, ss::RecImage32}};
  for (const auto& c : cases) {
    RECTL d = c.dst;
    RECTL s{0, 0, 4, 4};
    ASSERT_TRUE(zvrender::StretchBlt(&pd.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    auto recs = Images(pd);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, c.kind) << c.dst.left;
  }
}

}  // namespace

namespace {

// ROP 0xEA is D | (P & S): with P = F0, S = CC and D = AA, P & S is C0, and C0 | AA is EA. Once P
// & S has been drawn into a bitmap, that bitmap serves as the source, and what remains is S | D,
// CC | AA = EE.
TEST(BlitRecording, MonochromeSourceAndBrushAreCombinedFirst) {
  // Destination or (pattern and source): the pattern and the source are drawn
  // into a 24-bit bitmap first, which is recorded with "source or destination".
  RecorderPdev pd(false);
  Bitmap src(8, 1, BMF_1BPP);
  src.Row(0)[0] = 0xF0;  // white, white, white, white, black ...
  auto x = zv::ddi::Xlate::Table({0x000000, 0xFFFFFF});
  zv::ddi::Brush brush;
  brush.iSolidColor = 0x808080;
  RECTL d{10, 10, 18, 11};
  POINTL at{0, 0}, org{0, 0};
  ASSERT_TRUE(zvrender::BitBlt(&pd.so, src.so, nullptr, nullptr, x.get(), &d, &at, nullptr, &brush, &org, 0xEAEA));
  auto recs = pd.Take();
  ASSERT_EQ(recs.size(), 1u);  // no brush record
  const ss::ImageBody b = std::get<ss::ImageBody>(recs[0].body);
  EXPECT_EQ(b.rop4, 0xEEEE);
  EXPECT_EQ(b.dest, (ss::Rect{10, 10, 18, 11}));
  // The combined bitmap goes through the same conversion to grey as other colour images of a
  // monochrome job.
  EXPECT_EQ(b.sourcePart.format, ss::kImage8Grey);
  ss::DecodedImage img;
  std::string why;
  ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
  // White and 0x808080 leave 0x808080 in the first four pixels, and black and the brush leave 0 in
  // the rest. The conversion keeps the value: 128 * 128 >> 7 = 128.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(ss::DecodedPixel(img, i, 0), i < 4 ? 0x808080u : 0u) << i;
}

}  // namespace
