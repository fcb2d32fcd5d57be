// Image placement, masks, the image cache and screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/batching.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

// These tests call the engine's functions on a small page and check what they leave behind: the
// commands recorded in each band's list, the engine's own state, and who holds each pixel buffer.
// A fixture builds an engine, opens a page and sets a first matrix before any painting, since the
// calls under test work on that page. Most tests leave the page open and read the band lists
// directly, so this callback just reports success. The screen fill test instead closes its page
// and compares the pixels delivered to its own callback. Image buffers come from malloc and may be
// taken over by the engine; screen tiles live in vectors that stay with the test.
int32_t Ignore(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

// A page of kind 9 (32-bit bands, the whole page paintable) with the identity matrix in force.
struct Page {
  ImmdInitInfo info{};
  ImmdPageGeometry geom{};
  ImmdEngine* e = nullptr;
  // Width and height are pixel counts, while the geometry holds the last column and row: the
  // default 200 x 128 page becomes 199 and 127, and bands of 64 rows give it two bands. The matrix
  // is a parameter because the page edge test reads the orientation straight after construction.
  // Failures use EXPECT, as ASSERT returns from the function and a constructor does not allow
  // that.
  explicit Page(int32_t width = 200, int32_t height = 128, int32_t band = 64, uint32_t options = 0,
                int32_t kind = 9, const int32_t* first = nullptr) {
    info.callback = Ignore;
    info.optionFlags = options;
    info.resolution = 600;
    geom = {width - 1, height - 1, band};
    e = CreateEngine(&info, &geom, &zvband::kBandKernels);
    EXPECT_EQ(IMMDNewPage(static_cast<uint16_t>(kind), e), 0);
    const int32_t m[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(IMMDSetMatrix(first ? first : m, e), 0);
  }
  ~Page() { IMMDEnd(e); }
  ImmdPaintContext& pc() { return e->page->ctx; }
  // Returns the recorded commands of one band in list order, as pointers to the commands
  // themselves and not copies. A band on which nothing was recorded has no list, which gives an
  // empty vector here.
  std::vector<CBandCommand*> Commands(int band) {
    std::vector<CBandCommand*> out;
    CBandRecord* r = e->bands->GetRecord(band);
    if (r->list) r->list->ForEach([&](CBandCommand* c) { out.push_back(c); });
    return out;
  }
  // Filters a band's commands by their number. The cast is unchecked, so the type and the number
  // must be given as a matching pair: 130 with CImageCommand, 131 with CBitmapCommand, 133 with
  // CRectangleCommand, 146 with CScaledImageCommand.
  template <class T>
  std::vector<T*> All(int band, int id) {
    std::vector<T*> out;
    for (CBandCommand* c : Commands(band))
      if (c->Id() == id) out.push_back(static_cast<T*>(c));
    return out;
  }
  // The ASSERTs leave this helper alone on failure; the calling test carries on, with the failure
  // recorded.
  void ClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    ASSERT_EQ(IMMDRectPath(x, y, w, h, e), 0);
    ASSERT_EQ(IMMDClip(0, 0, e), 0);
  }
};

// A caller's image buffer (malloc, as the engine releases it with free).
ImmdImageRecord Image(int32_t w, int32_t h, uint8_t format, int32_t rowBytes, uint8_t fill = 0x5A) {
  // The size is worked out in size_t, so the height must be positive: a negative one would turn
  // into a huge request. Tests that need a bad height make a valid buffer first and change the
  // record afterwards.
  auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes) * h));
  std::memset(p, fill, static_cast<size_t>(rowBytes) * h);
  // The record takes the row bytes before the format, the reverse of this helper's parameters.
  return ImmdImageRecord{p, w, h, rowBytes, format};
}

TEST(ImmdImages, WhiteImagesBecomeNothingOrAWhiteRectangle) {
  Page p;
  ASSERT_EQ(IMMDSetLogicalFunc(0xCC, p.e), 0);
  // Ten pixels in 40 bytes make four bytes a pixel. The loop then puts 0 to 99 into the fourth
  // bytes, so the image counts as white by the other three alone.
  ImmdImageRecord img = Image(10, 10, 24, 40, 0xFF);
  for (int i = 0; i < 100; ++i) static_cast<uint8_t*>(img.data)[4 * i + 3] = static_cast<uint8_t>(i);  // any top byte
  EXPECT_EQ(IMMDPutImage(&img, 5, 5, 10, 10, p.e), 0);
  // A null pointer in the record shows that the engine took the buffer, even though there was
  // nothing to record.
  EXPECT_EQ(img.data, nullptr);
  EXPECT_EQ(p.e->bands->GetRecord(0)->list, nullptr);  // nothing recorded
  // After a black rectangle the white image paints one white rectangle (ROP 0xFF).
  ASSERT_EQ(IMMDSetLogicalFunc(0xF0, p.e), 0);
  ASSERT_EQ(IMMDRectPath(0, 0, 50, 50, p.e), 0);
  ASSERT_EQ(IMMDFill(0, p.e), 0);
  ASSERT_EQ(IMMDSetLogicalFunc(0xCC, p.e), 0);
  // The list already holds the black rectangle's commands. Remembering its length lets the loop
  // below look just at what the white image adds.
  const size_t before = p.Commands(0).size();
  img = Image(10, 10, 24, 40, 0xFF);
  EXPECT_EQ(IMMDPutImage(&img, 5, 5, 10, 10, p.e), 0);
  const auto cmds = p.Commands(0);
  ASSERT_GT(cmds.size(), before);
  // The loop checks that a ROP 0xFF command and a rectangle were added and that no image command
  // was; it does not check their order.
  bool rop = false, rect = false;
  for (size_t i = before; i < cmds.size(); ++i) {
    if (cmds[i]->Id() == 160 && static_cast<CLogicalFuncCommand*>(cmds[i])->code == 0xFF) rop = true;
    if (cmds[i]->Id() == 133) rect = true;
    EXPECT_NE(cmds[i]->Id(), 130);
  }
  EXPECT_TRUE(rop);
  EXPECT_TRUE(rect);
  EXPECT_EQ(p.e->page->top->rop, 0xCCu);  // restored
}

TEST(ImmdImages, SourceFreeRopsPaintTheAreaWithoutTheData) {
  Page p;
  // ROP 0xF0 does not use the source. The buffer's filling of 0x5A is not white, so the missing
  // image command must come from the ROP and not from the treatment of white images.
  ASSERT_EQ(IMMDSetLogicalFunc(0xF0, p.e), 0);
  ImmdImageRecord img = Image(10, 10, 24, 40);
  EXPECT_EQ(IMMDPutImage(&img, 5, 5, 10, 10, p.e), 0);
  EXPECT_TRUE(p.All<CImageCommand>(0, 130).empty());
  EXPECT_FALSE(p.All<CRectangleCommand>(0, 133).empty());
  EXPECT_EQ(p.e->imageCache->pageBuffers, nullptr);  // the data was released, not queued
}

TEST(ImmdImages, OneToOneAndScaledCommands) {
  Page p;
  ASSERT_EQ(IMMDSetLogicalFunc(0xCC, p.e), 0);
  // Ten pixels of four bytes fill the 40-byte rows exactly, and the target is also 10 x 4, so no
  // scaling is needed and the command can point at the caller's own buffer.
  ImmdImageRecord img = Image(10, 4, 24, 40);
  const void* data = img.data;
  EXPECT_EQ(IMMDPutImage(&img, 20, 8, 10, 4, p.e), 0);
  auto images = p.All<CImageCommand>(0, 130);
  ASSERT_EQ(images.size(), 1u);  // one rectangle: four equal rows
  EXPECT_EQ(images[0]->x, 20);
  EXPECT_EQ(images[0]->row, 8);
  EXPECT_EQ(images[0]->width, 10);
  EXPECT_EQ(images[0]->rows, 4);
  EXPECT_EQ(images[0]->sourceColumns, 10);
  EXPECT_EQ(images[0]->sourceRowBytes, 40);
  EXPECT_EQ(images[0]->format, 0x40);
  EXPECT_EQ(images[0]->data, data);  // the caller's buffer, taken over

  // The 10 x 4 source goes to 20 x 8 device pixels, which selects the scaled command. Its factors
  // are 16.16 fixed point: 20 / 10 = 2 is 0x20000.
  ImmdImageRecord big = Image(10, 4, 24, 40);
  EXPECT_EQ(IMMDPutImage(&big, 40, 8, 20, 8, p.e), 0);
  auto scaled = p.All<CScaledImageCommand>(0, 146);
  ASSERT_EQ(scaled.size(), 1u);
  EXPECT_EQ(scaled[0]->scaleX, 0x20000);
  EXPECT_EQ(scaled[0]->scaleY, 0x20000);
  EXPECT_EQ(scaled[0]->place.deviceWidth, 20);
  EXPECT_EQ(scaled[0]->place.deviceRows, 8);
  EXPECT_EQ(scaled[0]->sourceWidth, 10);
}

TEST(ImmdImages, PalettesAndIndexedImages) {
  Page p;
  std::vector<uint32_t> t(256);
  // A grey ramp, so entry 3 is 0x030303. The test changes that entry to 7 and back again to show
  // that the palette id follows the table's content: a different table gets another id, and the
  // restored one gets its first id back.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint32_t>(i * 0x010101);
  ASSERT_EQ(IMMDSetImageTable(256, t.data(), 0, p.e), 0);
  const int32_t id = p.pc().paletteId;
  t[3] = 7;
  ASSERT_EQ(IMMDSetImageTable(256, t.data(), 0, p.e), 0);
  EXPECT_NE(p.pc().paletteId, id);
  t[3] = 3 * 0x010101;
  ASSERT_EQ(IMMDSetImageTable(256, t.data(), 0, p.e), 0);
  EXPECT_EQ(p.pc().paletteId, id);  // the same table, the same id
  EXPECT_EQ(IMMDSetImageTable(17, t.data(), 0, p.e), IMMD_BAD_ARGUMENT);
  // A table of two entries sets the two image colours. The 256-entry palette stays in force beside
  // it, as the indexed image below still announces the earlier id.
  const uint32_t two[2] = {0x112233, 0x445566};
  ASSERT_EQ(IMMDSetImageTable(2, two, 0, p.e), 0);
  EXPECT_EQ(p.e->page->top->imageColor0Bits, 0x112233u);
  EXPECT_EQ(p.e->page->top->imageColor1Bits, 0x445566u);
  // An indexed image announces its palette.
  ASSERT_EQ(IMMDSetLogicalFunc(0xCC, p.e), 0);
  ImmdImageRecord img = Image(8, 2, 8, 8);
  ASSERT_EQ(IMMDPutImage(&img, 0, 0, 8, 2, p.e), 0);
  bool announced = false;
  for (CBandCommand* c : p.Commands(0))
    if (c->Id() == 171 && static_cast<CPutIndexColorCommand*>(c)->paletteId == id) announced = true;
  EXPECT_TRUE(announced);
  EXPECT_EQ(p.All<CImageCommand>(0, 130).at(0)->format, 0x80);
}

TEST(ImmdImages, ClippedImagesStartAtTheClippedColumnAndBandsSplitRectangles) {
  Page p;
  ASSERT_EQ(IMMDSetLogicalFunc(0xCC, p.e), 0);
  // The image covers columns 10 to 29 and rows 60 to 69. The clip starts at column 15, so five
  // source pixels (20 bytes) are skipped and 15 columns remain. Bands are 64 rows high, so rows 60
  // to 63 go to band 0 and the other six to band 1, whose data starts 4 * 84 + 20 = 356 bytes into
  // the buffer.
  p.ClipRect(15, 0, 100, 128);
  ImmdImageRecord img = Image(20, 10, 24, 84);  // padded rows
  const auto* data = static_cast<const uint8_t*>(img.data);
  ASSERT_EQ(IMMDPutImage(&img, 10, 60, 20, 10, p.e), 0);
  auto first = p.All<CImageCommand>(0, 130);
  auto second = p.All<CImageCommand>(1, 130);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0]->x, 15);
  EXPECT_EQ(first[0]->width, 15);
  EXPECT_EQ(first[0]->sourceColumns, 15);
  EXPECT_EQ(first[0]->row, 60);
  EXPECT_EQ(first[0]->rows, 4);
  EXPECT_EQ(first[0]->data, data + 5 * 4);
  EXPECT_EQ(first[0]->sourceRowBytes, 84);
  EXPECT_EQ(second[0]->row, 0);
  EXPECT_EQ(second[0]->rows, 6);
  EXPECT_EQ(second[0]->data, data + 4 * 84 + 5 * 4);  // source row advanced by 4
}

TEST(ImmdImages, BadRecordsAreRefusedBeforeTheBufferIsTaken) {
  Page p;
  struct Case {
    int32_t w, h, rowBytes;
    uint8_t format;
  } cases[] = {
      {10, 10, 10, 255},  // grey on a page in space 0
      {10, 10, 40, 124},  // alpha format without an alpha mode
      {10, 10, 39, 24},   // rows shorter than one packed row
      {9, 1, 1, 1},       // one-bit rows of 1 byte for 9 pixels
      {0, 10, 10, 8},     {10, -1, 10, 8}, {10, 10, 0, 8}, {10, 10, 10, 77},
  };
  for (const Case& c : cases) {
    // The buffer is made with one row of 64 bytes whatever the case says, and the bad sizes are
    // written into the record afterwards, so a zero or negative size does not reach malloc.
    ImmdImageRecord img = Image(c.w > 0 ? c.w : 1, 1, c.format, 64);
    img.width = c.w;
    img.height = c.h;
    img.rowBytes = c.rowBytes;
    void* keep = img.data;
    EXPECT_EQ(IMMDPutImage(&img, 0, 0, 10, 10, p.e), IMMD_BAD_ARGUMENT) << int(c.format) << " " << c.rowBytes;
    // A refused record leaves the buffer with the caller, so the pointer must be unchanged and the
    // test frees it. This differs from the calls further down, where status 0 or a memory failure
    // means that the engine has released it.
    EXPECT_EQ(img.data, keep);
    std::free(keep);
  }
  // Invisible images are released with status 0.
  ImmdImageRecord img = Image(4, 4, 8, 4);
  EXPECT_EQ(IMMDPutImage(&img, 0, 0, 0, 4, p.e), 0);
  EXPECT_EQ(img.data, nullptr);
  // A new buffer is needed because the call before released the old one. The image is then placed
  // at x = 5000, far right of the 200-pixel page.
  img = Image(4, 4, 8, 4);
  EXPECT_EQ(IMMDPutImage(&img, 5000, 0, 4, 4, p.e), 0);
  EXPECT_EQ(img.data, nullptr);
}

TEST(ImmdImages, FailedConversionReportsNoMemoryAndReleasesTheBuffer) {
  Page p;
  ASSERT_EQ(IMMDSetLogicalFunc(0xCC, p.e), 0);
  // Close to a 30-degree rotation scaled by 1000 (cosine 0.866, sine 0.5). The image would need a
  // converted copy, and for such an angle none is made, which is reported as lack of memory.
  const int32_t rot[6] = {866, 500, -500, 866, 50, 50};  // no right angle
  ASSERT_EQ(IMMDSetMatrix(rot, p.e), 0);
  ImmdImageRecord img = Image(8, 8, 1, 1);
  EXPECT_EQ(IMMDPutImage(&img, 0, 0, 8, 8, p.e), IMMD_NO_MEMORY);
  EXPECT_EQ(img.data, nullptr);
  // Memory running out in the conversion: the same.
  const int32_t id[6] = {0, 1, -1, 0, 100, 0};
  // Despite its name this matrix is a quarter turn, x' = 100 - y and y' = x. The image then needs
  // a turned copy, which gives the allocation budget something to fail.
  ASSERT_EQ(IMMDSetMatrix(id, p.e), 0);
  img = Image(8, 8, 24, 32);
  // A budget of 0 makes the next allocation fail and -1 lifts the limit. It is lifted right after
  // the call, so that later calls can allocate again.
  SetAllocationBudget(p.e, 0);
  EXPECT_EQ(IMMDPutImage(&img, 0, 0, 8, 8, p.e), IMMD_NO_MEMORY);
  SetAllocationBudget(p.e, -1);
  EXPECT_EQ(img.data, nullptr);
  // A scale that would make a copy beyond any memory: "out of memory".
  ASSERT_EQ(IMMDSetScale(100000.0f, p.e), 0);
  // A side of 100 pixels times 100000 is ten million device pixels. Rows of 400 bytes are long
  // enough for all three formats (13, 100 and 400 bytes needed), so the row check cannot be what
  // refuses them.
  for (uint8_t format : {1, 8, 24}) {
    img = Image(100, 100, format, 400);
    EXPECT_EQ(IMMDPutImage(&img, 0, 0, 100, 100, p.e), IMMD_NO_MEMORY) << int(format);
    EXPECT_EQ(img.data, nullptr);
  }
}

TEST(ImmdImages, ImagesWithMasksAreNotSupported) {
  Page p;
  // Both buffers are released although the call is not supported, so the caller must not free them
  // after this status.
  ImmdImageRecord a = Image(4, 4, 24, 16), b = Image(4, 4, 1, 1);
  EXPECT_EQ(IMMDPutImageWithMask(&a, &b, p.e), IMMD_NOT_SUPPORTED);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(b.data, nullptr);
}

TEST(ImmdImages, MasksPaintBitmapsAndKeepTheCallersBuffer) {
  Page p;
  // Sixteen one-bit pixels need two bytes, but the rows here are four bytes long, so the engine's
  // packed copy differs in layout from the caller's buffer. Placed at row 62, the mask has two
  // rows in band 0 and two in band 1.
  ImmdImageRecord mask = Image(16, 4, 1, 4, 0xF0);
  const std::vector<uint8_t> before(static_cast<uint8_t*>(mask.data), static_cast<uint8_t*>(mask.data) + 16);
  ASSERT_EQ(IMMDPutImageMask(&mask, 10, 62, 0, p.e), 0);
  ASSERT_NE(mask.data, nullptr);
  EXPECT_EQ(0, std::memcmp(mask.data, before.data(), 16));
  auto a = p.All<CBitmapCommand>(0, 131), b = p.All<CBitmapCommand>(1, 131);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0]->rows, 2);
  EXPECT_EQ(b[0]->rows, 2);
  EXPECT_EQ(b[0]->data, a[0]->data + 2 * 2);  // the engine's copy, rows of 2 bytes
  std::free(mask.data);
  // A mask must be of format 1. On refusal the buffer stays with the caller even when the fourth
  // argument is 1, the value that otherwise hands it to the engine, as the last case shows.
  ImmdImageRecord bad = Image(16, 4, 8, 16);
  EXPECT_EQ(IMMDPutImageMask(&bad, 0, 0, 1, p.e), IMMD_BAD_ARGUMENT);
  std::free(bad.data);
  ImmdImageRecord owned = Image(16, 4, 1, 2);
  EXPECT_EQ(IMMDPutImageMask(&owned, 10, 10, 1, p.e), 0);
  EXPECT_EQ(owned.data, nullptr);
}

// ---------------------------------------------------------------- image cache

TEST(ImmdImageCache, StoringReplacingAndPainting) {
  Page p;
  ImmdImageCache& c = *p.e->imageCache;
  ASSERT_EQ(IMMDSetImageCacheInfo(16, p.e), 0);
  // The second call returns 0 but changes nothing: the cache keeps the 16 slots of the first call,
  // so valid slot numbers are 0 to 15.
  ASSERT_EQ(IMMDSetImageCacheInfo(64, p.e), 0);
  EXPECT_EQ(c.slotCount, 16);
  // A 248 x 248 one-bit entry has rows of 31 bytes. It is accepted, while a width of 249, a width
  // of zero and slot 16 are refused.
  std::vector<uint8_t> bits(31 * 248, 0xFF);
  EXPECT_EQ(IMMDSetImageCache(0, 248, 248, 0, bits.data(), 3, p.e), 0);
  EXPECT_EQ(IMMDSetImageCache(0, 249, 1, 0, bits.data(), 3, p.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetImageCache(0, 0, 10, 0, bits.data(), 3, p.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetImageCache(0, 8, 8, 0, bits.data(), 16, p.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDPutImageCache(0, 0, 5, p.e), IMMD_BAD_ARGUMENT);  // empty slot
  CachedImage* first = c.slots[3];
  const uint8_t glyph[8] = {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x00, 0x00};
  ASSERT_EQ(IMMDSetImageCache(0, 8, 8, 0, glyph, 3, p.e), 0);
  // Recorded Bitmap commands point straight into an entry's data, as the checks below show. An
  // entry that is replaced must therefore stay in memory while commands may still refer to it, so
  // it moves to the retired list.
  EXPECT_EQ(c.retiredFirst, first);  // retired, not freed
  EXPECT_EQ(c.slots[3]->serial, 3 + 16);
  // A glyph across a band boundary under a rectangular clip: two Bitmaps.
  ASSERT_EQ(IMMDPutImageCache(20, 60, 3, p.e), 0);
  // The glyph's eight rows start at row 60, so four fall in band 0 and four in band 1. Its rows
  // are one byte each, so the second command's data starts four bytes further on.
  auto a = p.All<CBitmapCommand>(0, 131), b = p.All<CBitmapCommand>(1, 131);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0]->data, c.slots[3]->data);
  EXPECT_EQ(a[0]->rows, 4);
  EXPECT_EQ(b[0]->row, 0);
  EXPECT_EQ(b[0]->data, c.slots[3]->data + 4);
  // Outside the clip: nothing.
  const size_t n = p.Commands(1).size();
  // Row 500 is below the 128-row page. The call still succeeds, and the unchanged command count
  // shows that it recorded nothing.
  EXPECT_EQ(IMMDPutImageCache(20, 500, 3, p.e), 0);
  EXPECT_EQ(p.Commands(1).size(), n);
  // A 1 x 1 zero entry paints nothing.
  const uint8_t zero = 0;
  ASSERT_EQ(IMMDSetImageCache(0, 1, 1, 0, &zero, 4, p.e), 0);
  EXPECT_EQ(IMMDPutImageCache(20, 70, 4, p.e), 0);
  EXPECT_EQ(p.Commands(1).size(), n);
  // Under a scale factor the entry is resampled: up to 32,767 pixels a side
  // it is stored, beyond it is refused before anything is made (the budget
  // of one allocation would fail any attempt), the slot unchanged.
  {
    CachedImage* before = c.slots[3];
    // The graphics state is saved so that the factor of 200 ends with this block. With allocations
    // set to fail, getting the bad-argument status instead of the memory one shows that the size
    // is checked first. The sides are 164 * 200 = 32,800 and 248 * 200 = 49,600, against 163 * 200
    // = 32,600 for the one that fits.
    ASSERT_EQ(IMMDPushGState(p.e), 0);
    ASSERT_EQ(IMMDSetScale(200.0f, p.e), 0);
    std::vector<uint8_t> wide(21 * 8, 0x81);
    p.e->heap.FailAfter(0);
    EXPECT_EQ(IMMDSetImageCache(0, 164, 8, 0, wide.data(), 3, p.e), IMMD_BAD_ARGUMENT);  // 32,800 wide
    EXPECT_EQ(IMMDSetImageCache(0, 8, 248, 0, wide.data(), 3, p.e), IMMD_BAD_ARGUMENT);  // 49,600 tall
    p.e->heap.FailAfter(-1);
    EXPECT_EQ(c.slots[3], before);
    ASSERT_EQ(IMMDSetImageCache(0, 163, 8, 0, wide.data(), 5, p.e), 0);  // 32,600
    EXPECT_EQ(c.slots[5]->width, 32600);
    EXPECT_EQ(c.slots[5]->height, 1600);
    ASSERT_EQ(IMMDPopGState(p.e), 0);
  }
  // No right angle: refused with "out of memory", the slot unchanged.
  CachedImage* kept = c.slots[3];
  const int32_t rot[6] = {866, 500, -500, 866, 0, 0};
  ASSERT_EQ(IMMDSetMatrix(rot, p.e), 0);
  EXPECT_EQ(IMMDSetImageCache(0, 8, 8, 0, glyph, 3, p.e), IMMD_NO_MEMORY);
  EXPECT_EQ(c.slots[3], kept);
  EXPECT_EQ(IMMDClearImageCache(3, p.e), 0);
  EXPECT_EQ(c.slots[3], nullptr);
  // Clearing a slot that is already empty succeeds; a slot number outside the cache is an error.
  EXPECT_EQ(IMMDClearImageCache(3, p.e), 0);
  EXPECT_EQ(IMMDClearImageCache(16, p.e), IMMD_BAD_ARGUMENT);
}

TEST(ImmdImageCache, TurnedEntriesAndClipsThatAreNoRectangle) {
  Page p;
  ASSERT_EQ(IMMDSetImageCacheInfo(4, p.e), 0);
  // The quarter turn maps x' = 150 - y and y' = x, so what ran downwards in the entry now runs to
  // the left.
  const int32_t turn[6] = {0, 1, -1, 0, 150, 0};
  ASSERT_EQ(IMMDSetMatrix(turn, p.e), 0);
  const uint8_t glyph[3] = {0xE0, 0x00, 0x00};  // 3 wide, 3 high: the top row set
  ASSERT_EQ(IMMDSetImageCache(0, 3, 3, 0, glyph, 0, p.e), 0);
  const CachedImage& img = *p.e->imageCache->slots[0];
  // The entry's three rows become three columns to the left of its anchor point, so the anchor
  // lies at x = 3 of the turned bitmap and still at y = 0.
  EXPECT_EQ(img.originX, 3.0f);
  EXPECT_EQ(img.originY, 0.0f);
  // Under a triangle clip the entry goes through the scan converter.
  ImmdEngine* e = p.e;
  // The triangle has corners (0, 0), (100, 0) and (0, 100). The 3 x 3 glyph at (10, 10) lies
  // wholly inside it, so the clip's shape changes the way it is painted but does not cut it away.
  ASSERT_EQ(IMMDMoveTo(0, 0, e), 0);
  const int32_t pts[4] = {100, 0, 0, 100};
  ASSERT_EQ(IMMDLinesTo(pts, 2, e), 0);
  ASSERT_EQ(IMMDClosePath(e), 0);
  ASSERT_EQ(IMMDClip(0, 0, e), 0);
  ASSERT_EQ(IMMDPutImageCache(10, 10, 0, e), 0);
  EXPECT_FALSE(p.All<CBitmapCommand>(0, 131).empty());
}

// A solid glyph swept across the right and bottom page edges under every page
// orientation, on pages whose band bitmaps are a column narrower than the page
// (kind 7) and on full-width ones (kind 9): every Bitmap stays inside the band
// window's columns (and so inside the band bitmap) and inside its band, and the
// last paintable column is still reached.
TEST(ImmdImageCache, GlyphsAtThePageEdgesStayInsideTheBandBitmaps) {
  constexpr int32_t W = 43, H = 90, B = 30;
  const int32_t turns[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
  std::vector<int> orientations;
  for (int32_t kind : {7, 9}) {
    for (const auto& t : turns) {
      // The turn is passed as the page's first matrix, and the orientation is read straight after.
      // Later matrices in the sweep keep the same turn and change the translation alone.
      const int32_t first[6] = {t[0], t[1], t[2], t[3], 0, 0};
      Page p(W, H, B, 0, kind, first);
      orientations.push_back(p.pc().orientation);
      const int32_t columns = kind == 7 ? W - 1 : W;
      ASSERT_EQ(p.e->bands->surface.width, columns);
      ASSERT_EQ(IMMDSetImageCacheInfo(1, p.e), 0);
      const std::vector<uint8_t> solid(8, 0xFF);
      ASSERT_EQ(IMMDSetImageCache(0, 8, 8, 0, solid.data(), 0, p.e), 0);
      // The anchor moves from column 27 to 51 and from row 74 to 98 on a 43 x 90 page. Whichever
      // way the turn lays out the 8 x 8 glyph, it goes from wholly inside the page to wholly
      // outside.
      for (int32_t d = -12; d <= 12; ++d) {
        const int32_t right[6] = {t[0], t[1], t[2], t[3], W - 4 + d, 40};
        ASSERT_EQ(IMMDSetMatrix(right, p.e), 0);
        ASSERT_EQ(IMMDPutImageCache(0, 0, 0, p.e), 0);
        const int32_t bottom[6] = {t[0], t[1], t[2], t[3], 20, H - 4 + d};
        ASSERT_EQ(IMMDSetMatrix(bottom, p.e), 0);
        ASSERT_EQ(IMMDPutImageCache(0, 0, 0, p.e), 0);
      }
      int32_t rightmost = -1;
      for (int band = 0; band < (H + B - 1) / B; ++band)
        for (CBitmapCommand* c : p.All<CBitmapCommand>(band, 131)) {
          SCOPED_TRACE(testing::Message() << "kind " << kind << " orientation " << p.pc().orientation << " band "
                                          << band << " x " << c->x << " width " << c->width);
          EXPECT_LE(c->x + c->width, columns);
          EXPECT_LE(c->row + c->rows, std::min(B, H - band * B));
          rightmost = std::max(rightmost, c->x + c->width - 1);
        }
      // The upper limits alone would also hold if nothing were painted or the cut came too early,
      // so the last column of the bitmap must be reached as well: 41 for kind 7 and 42 for kind 9.
      EXPECT_EQ(rightmost, columns - 1) << "kind " << kind << " orientation " << p.pc().orientation;
    }
  }
  // The list is sorted because the test asks that the four turns give four different orientations
  // on both kinds of page, not which turn gives which.
  std::sort(orientations.begin(), orientations.end());
  EXPECT_EQ(orientations, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
}

// -------------------------------------------------------------------- screens

ImmdImageRecord Tile(int32_t w, int32_t h, uint8_t format, std::vector<uint8_t>& store, int32_t rowBytes) {
  // The record points into the vector, which keeps the memory. Making another tile with the same
  // vector overwrites or moves the bits, so a record made earlier from it must not be used
  // afterwards.
  store.assign(static_cast<size_t>(rowBytes) * h, 0);
  return ImmdImageRecord{store.data(), w, h, rowBytes, format};
}

TEST(ImmdScreens, OneBitTilesAreWidenedToWords) {
  Page p;
  std::vector<uint8_t> s;
  ImmdImageRecord t = Tile(8, 8, 1, s, 1);
  // Each row gets its own value, 0x81 to 0x88, so a row that is copied to the wrong place shows
  // up. Every row must then hold its byte four times, as 8 pixels repeat to 32.
  for (int y = 0; y < 8; ++y) s[y] = static_cast<uint8_t>(0x81 + y);
  ASSERT_EQ(IMMDSetScreen(&t, 0, p.e), 0);
  const ImmdImageRecord& g = p.e->page->top->tile;
  EXPECT_EQ(g.width, 32);
  EXPECT_EQ(g.rowBytes, 4);
  for (int y = 0; y < 8; ++y)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<const uint8_t*>(g.data)[4 * y + k], 0x81 + y);
  EXPECT_NE(p.pc().patternId, 0);
  EXPECT_EQ(p.e->page->top->patternMode, 0);
  // The tile is repeated until its rows end on a whole 32-bit word, at the least common multiple
  // of its width and 32: 12 becomes 96, 40 becomes 160, and 64 stays. Only pixel 0 is set, so set
  // bits must appear exactly at the multiples of the original width.
  for (auto [w, want] : {std::pair{12, 96}, {40, 160}, {64, 64}}) {
    ImmdImageRecord r = Tile(w, 2, 1, s, (w + 7) / 8);
    s[0] = 0x80;  // pixel 0 of row 0
    ASSERT_EQ(IMMDSetScreen(&r, 1, p.e), 0);
    const ImmdImageRecord& d = p.e->page->top->tile;
    EXPECT_EQ(d.width, want) << w;
    const auto* bits = static_cast<const uint8_t*>(d.data);
    for (int x = 0; x < want; ++x)
      EXPECT_EQ((bits[x >> 3] >> (7 - (x & 7))) & 1, x % w == 0 ? 1 : 0) << w << " at " << x;
  }
}

TEST(ImmdScreens, PhaseAlignmentAt600Dpi) {
  Page p(200, 128, 64, IMMD_OPT_SCREEN_PHASE);
  std::vector<uint8_t> s;
  ImmdImageRecord t = Tile(8, 8, 1, s, 1);
  s[0] = 0x80;  // the pixel (0, 0)
  ASSERT_EQ(IMMDSetScreen(&t, 0, p.e), 0);
  const ImmdImageRecord& g = p.e->page->top->tile;
  const auto* bits = static_cast<const uint8_t*>(g.data);
  // Columns wrap at 32: 0 + 28 = 28, 8 + 28 gives 4, 16 + 28 gives 12 and 24 + 28 gives 20. The
  // loops collect by row and then by column, hence the order of the expected list.
  std::vector<std::pair<int, int>> set;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x)
      if ((bits[y * 4 + (x >> 3)] >> (7 - (x & 7))) & 1) set.emplace_back(x, y);
  // Copies of the pixel at x 0, 8, 16, 24 moved right by 28 and down by 4.
  EXPECT_EQ(set, (std::vector<std::pair<int, int>>{{4, 4}, {12, 4}, {20, 4}, {28, 4}}));
}

TEST(ImmdScreens, ColourClassesChecksAndFailures) {
  Page p;
  std::vector<uint8_t> s;
  ImmdImageRecord white = Tile(4, 4, 24, s, 16);
  std::memset(s.data(), 0xFF, s.size());
  for (int i = 0; i < 16; ++i) s[4 * i + 3] = 0;  // the fourth byte is not weighed
  ASSERT_EQ(IMMDSetScreen(&white, 0, p.e), 0);
  EXPECT_EQ(p.e->page->top->tileColorClass, 1);
  // In a ternary ROP the upper four bits hold the results where the pattern is 1. A white tile is
  // 1 everywhere, so of 0xA8 just the upper digit A counts, and repeating it gives 0xAA.
  setPaintForFill(*p.e->page->top, &p.pc(), 0xA8);
  EXPECT_EQ(p.pc().rop, 0xAAu);  // folds to "leave the destination"
  ImmdImageRecord grey = Tile(4, 4, 24, s, 16);
  std::memset(s.data(), 0x80, s.size());
  ASSERT_EQ(IMMDSetScreen(&grey, 0, p.e), 0);
  EXPECT_EQ(p.e->page->top->tileColorClass, 2);
  EXPECT_EQ(p.e->page->top->patternMode, 1);

  const uint16_t id = p.pc().patternId;
  std::vector<uint8_t> big;
  // 0x4000 pixels is the largest side accepted, in either direction; in one-bit form such a row
  // takes 0x800 bytes. The cases below go one pixel beyond it, or have a side of zero.
  ImmdImageRecord t = Tile(0x4000, 1, 1, big, 0x800);
  EXPECT_EQ(IMMDSetScreen(&t, 0, p.e), 0);
  ImmdImageRecord tall = Tile(8, 0x4000, 1, big, 1);
  EXPECT_EQ(IMMDSetScreen(&tall, 0, p.e), 0);
  const uint16_t now = p.pc().patternId;
  for (auto [w, h] : {std::pair{0x4001, 1}, {8, 0x4001}, {0, 8}, {8, 0}}) {
    ImmdImageRecord bad{big.data(), w, h, 0x1000, 1};
    EXPECT_EQ(IMMDSetScreen(&bad, 0, p.e), IMMD_BAD_ARGUMENT) << w << "x" << h;
  }
  ImmdImageRecord eight = Tile(4, 4, 8, s, 4);
  EXPECT_EQ(IMMDSetScreen(&eight, 0, p.e), IMMD_BAD_ARGUMENT);  // format 8 in space 0
  EXPECT_EQ(p.pc().patternId, now);
  EXPECT_NE(id, now);
  // Memory failures keep the previous screen, the phase roll's included.
  const ImmdImageRecord kept = p.e->page->top->tile;
  ImmdImageRecord one = Tile(8, 8, 1, s, 1);
  s[3] = 0x11;
  // The budget grows by one each round, so the failure moves to a later allocation each time,
  // until a budget is large enough and the loop ends. After each failure the tile pointer and
  // pattern id must be those of the screen before.
  for (int n = 0; n < 4; ++n) {
    SetAllocationBudget(p.e, n);
    const ImmdStatus st = IMMDSetScreen(&one, 0, p.e);
    SetAllocationBudget(p.e, -1);
    if (st == 0) break;
    EXPECT_EQ(st, IMMD_NO_MEMORY);
    EXPECT_EQ(p.e->page->top->tile.data, kept.data);
    EXPECT_EQ(p.pc().patternId, now);
  }
  // No bitmap: back to plain colour.
  EXPECT_EQ(IMMDSetScreen(nullptr, 1, p.e), 0);
  EXPECT_EQ(p.e->page->top->tile.data, nullptr);
  EXPECT_EQ(p.pc().patternId, 0);
}

TEST(ImmdScreens, PhaseRollThatRunsOutOfMemoryKeepsThePreviousScreen) {
  Page p(200, 128, 64, IMMD_OPT_SCREEN_PHASE);
  std::vector<uint8_t> s;
  ImmdImageRecord t = Tile(8, 8, 1, s, 1);
  s[0] = 0x80;
  ASSERT_EQ(IMMDSetScreen(&t, 0, p.e), 0);
  const ImmdImageRecord kept = p.e->page->top->tile;
  // Changing a bit makes the second call describe a different screen. The tile pointer must still
  // be the first one's afterwards, so the new tile may not replace it before the roll has
  // succeeded.
  s[1] = 0x40;
  // Allocations: the turned copy, the widened tile, then the roll's copy.
  SetAllocationBudget(p.e, 3);
  EXPECT_EQ(IMMDSetScreen(&t, 0, p.e), IMMD_NO_MEMORY);
  SetAllocationBudget(p.e, -1);
  EXPECT_EQ(p.e->page->top->tile.data, kept.data);
}

TEST(ImmdScreens, TurnedWithThePage) {
  Page p;
  const int32_t turn[6] = {0, 1, -1, 0, 150, 0};
  ASSERT_EQ(IMMDSetMatrix(turn, p.e), 0);
  std::vector<uint8_t> s;
  ImmdImageRecord t = Tile(8, 4, 1, s, 1);
  s[0] = 0x80;  // (0, 0) becomes (3, 0) of the 4 x 8 turned tile
  ASSERT_EQ(IMMDSetScreen(&t, 0, p.e), 0);
  // The 8 x 4 tile becomes 4 wide and 8 high, and its rows are then repeated eight times to reach
  // 32 pixels.
  const ImmdImageRecord& g = p.e->page->top->tile;
  EXPECT_EQ(g.width, 32);
  EXPECT_EQ(g.height, 8);
  EXPECT_EQ(static_cast<const uint8_t*>(g.data)[0], 0x11);  // 0001 repeated
  const int32_t rot[6] = {866, 500, -500, 866, 0, 0};
  ASSERT_EQ(IMMDSetMatrix(rot, p.e), 0);
  EXPECT_EQ(IMMDSetScreen(&t, 0, p.e), IMMD_NO_MEMORY);  // no device form
  std::vector<uint8_t> c;
  ImmdImageRecord colour = Tile(2, 2, 24, c, 8);
  EXPECT_EQ(IMMDSetScreen(&colour, 0, p.e), 0);  // used unrotated
}

// A fill through an 8 x 8 one-bit screen under every orientation: the page
// holds the turned tile stamped over it, anchored at the page's corner.
TEST(ImmdScreens, FillsThroughTurnedScreensStampTheTurnedTile) {
  struct Unit {
    int32_t a, b, c, d;
  } units[] = {{1, 0, 0, 1}, {-1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0},
               {0, -1, -1, 0}, {1, 0, 0, -1}, {0, 1, 1, 0}, {-1, 0, 0, 1}};
  // The set bits draw a triangle: the left column, the diagonal and the bottom row. For example,
  // 0xA0 in row 2 sets pixels 0 and 2.
  const uint8_t tile[8] = {0x80, 0xC0, 0xA0, 0x90, 0x88, 0x84, 0x82, 0xFF};
  for (const Unit& u : units) {
    std::vector<uint32_t> page;
    ImmdInitInfo info{};
    // The page is 64 rows high with bands of 64, so one call delivers all of it and the vector can
    // be assigned instead of extended. The length is in bytes, four to a pixel.
    info.callback = [](uint16_t, uint16_t, void* bits, uint32_t length, void* user, int32_t*) -> int32_t {
      auto* out = static_cast<std::vector<uint32_t>*>(user);
      out->assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + length / 4);
      return 0;
    };
    info.userData = &page;
    ImmdPageGeometry geom{63, 63, 64};
    ImmdEngine* e = CreateEngine(&info, &geom, &zvband::kBandKernels);
    ASSERT_EQ(IMMDNewPage(9, e), 0);
    const int32_t id[6] = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(IMMDSetMatrix(id, e), 0);
    // Translation by 64 where an axis is reversed, so that user 0..64 covers the page.
    const int32_t m[6] = {u.a, u.b, u.c, u.d, (u.a < 0 || u.c < 0) ? 64 : 0, (u.b < 0 || u.d < 0) ? 64 : 0};
    ASSERT_EQ(IMMDSetMatrix(m, e), 0);
    const ImmdImageRecord rec{const_cast<uint8_t*>(tile), 8, 8, 1, 1};
    ASSERT_EQ(IMMDSetScreen(&rec, 1, e), 0);
    // Colour 0 is painted where the screen's bit is set and colour 1 where it is clear. Two
    // colours that share no bits make a swap of the two visible.
    const uint32_t ink = 0x0000FF, paper = 0x00FF00;
    ASSERT_EQ(IMMDSetColor(&ink, 0, e), 0);
    ASSERT_EQ(IMMDSetColor(&paper, 1, e), 0);
    ASSERT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
    ASSERT_EQ(IMMDRectPath(0, 0, 64, 64, e), 0);
    ASSERT_EQ(IMMDFill(0, e), 0);
    ASSERT_EQ(IMMDClosePage(e), 0);
    ASSERT_EQ(page.size(), 64u * 64u);
    int errors = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The source pixel of device pixel (x, y) of the turned 8 x 8 tile.
        const int tx = x % 8, ty = y % 8;
        int sx = tx, sy = ty;
        if (u.b == 0) {
          sx = u.a < 0 ? 7 - tx : tx;
          sy = u.d < 0 ? 7 - ty : ty;
        } else {  // the mapping table of the quarter turns and transposes
          sx = u.b > 0 ? ty : 7 - ty;
          sy = u.c > 0 ? tx : 7 - tx;
        }
        const bool bit = (tile[sy] >> (7 - sx)) & 1;
        const uint32_t want = bit ? ink : paper;
        // The mask leaves the fourth byte out of the comparison. Each mismatch is counted, but
        // just the first three are reported, so that a wrong turn does not flood the log.
        if ((page[static_cast<size_t>(y) * 64 + x] & 0xFFFFFF) != want && ++errors < 4)
          ADD_FAILURE() << "matrix " << u.a << "," << u.b << "," << u.c << "," << u.d << " pixel " << x << "," << y;
      }
    EXPECT_EQ(errors, 0);
    IMMDEnd(e);
  }
}

}  // namespace
