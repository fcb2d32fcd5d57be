// The GDI banding mode's band sizes, band order and band records, driven
// through DrvStartBanding and DrvNextBand as the interface's banding loop
// drives them, with solid fills drawn into the bands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/memory.h"
#include "platform/base/proc_cast.h"
#include "platform/gdi/ddi_objects.h"
#include "render/imagecodec/imagecodec.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/banding.h"
#include "render/zvrender/blit.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/document.h"
#include "render/zvrender/recorder.h"

namespace {

namespace ss = zv::spoolstream;
using namespace zvrender;

BOOL Collect(HANDLE user, LPVOID bytes, DWORD size, LPDWORD written) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), size);
  *written = size;
  return TRUE;
}
BOOL Refuse(HANDLE, LPVOID, DWORD, LPDWORD) { return FALSE; }
BOOL EndPageOk(HANDLE) { return TRUE; }
ZV_CHECK_PROC_TYPE(EndPageOk, PFN_DrvSplEndPage);

// A PPI5MM table with one record: paper 9, string "-1" or "9".
HGLOBAL Table(RenderPDEV*, DWORD* size) {
  HGLOBAL h = GlobalAlloc(GPTR, 4 + 42);
  auto* b = static_cast<uint8_t*>(GlobalLock(h));
  b[0] = 1;
  b[4] = 9;
  b[4 + 24] = '9';
  GlobalUnlock(h);
  *size = 46;
  return h;
}
HGLOBAL NoTable(RenderPDEV*, DWORD*) { return nullptr; }

class BandingPdev {
 public:
  BandingPdev(bool colour, LONG width, LONG height, LONG orientation = 1, bool failingSink = false) {
    p = static_cast<RenderPDEV*>(GlobalAlloc(GPTR, sizeof(RenderPDEV)));
    p->renderMode = RenderModeBanding | (colour ? kModeColour : 0);
    SetPW(p->devmode, 0, WORD(kPrivateSize));
    p->page.printableWidth = DWORD(width);
    p->page.printableHeight = DWORD(height);
    p->page.orientation = orientation;
    p->page.outputPaperCode = 9;
    OutputStreamOptions o{};
    o.callback = failingSink ? &Refuse : &Collect;
    EXPECT_EQ(kOutputStreamOk, OutputStreamCreate(&o, &p->stream));
    p->stream->callbackUser = &bytes;
    p->spoolEntries[3] = zv::ProcCast<SpoolFn>(&EndPageOk);
    EXPECT_TRUE(EnableBandingPDEV(p, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(MakeBandBitmap(p));
    so.dhpdev = reinterpret_cast<DHPDEV>(p);
    SetPpi5mmReader(&Table);
  }
  ~BandingPdev() {
    SetPpi5mmReader(nullptr);
    if (p->bandSurface) EngDeleteSurface(p->bandSurface);
    DisableBandingPDEV(p);
    if (p->palette) EngDeletePalette(p->palette);
    OutputStreamClose(p->stream);
    GlobalFree(p);
  }
  // Runs one page: `draw` is called for every band with its origin.
  template <class Draw>
  bool Page(Draw draw) {
    if (!StartBandingPage(p)) return false;
    POINTL origin{};
    if (!StartBanding(&so, &origin)) return false;
    for (int guard = 0; guard < 1000; ++guard) {
      draw(origin);
      if (!NextBand(&so, &origin)) return false;
      if (origin.x == -1 && origin.y == -1) return true;
    }
    return false;
  }
  std::vector<ss::SpoolRecord> Records() {
    OutputStreamFlush(p->stream);
    taken = bytes;
    std::vector<ss::SpoolRecord> out;
    ss::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(taken.data()), taken.size()));
    ss::SpoolRecord rec;
    while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record) out.push_back(rec);
    return out;
  }
  // A solid fill of a page rectangle into the band at `origin`.
  // A solid brush of a device colour (red in bits 16-23); a grey band takes
  // its grey level.
  void Fill(POINTL origin, RECTL page, ULONG colour) {
    zv::ddi::Brush brush;
    brush.iSolidColor = colour;
    RECTL r{page.left - origin.x, page.top - origin.y, page.right - origin.x, page.bottom - origin.y};
    EXPECT_TRUE(zvrender::BitBlt(&so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &brush, nullptr, 0xF0F0));
  }
  RenderPDEV* p = nullptr;
  SURFOBJ so{};
  std::string bytes, taken;
};

std::string Kinds(const std::vector<ss::SpoolRecord>& recs) {
  std::string s;
  for (auto& r : recs) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", r.kind);
    s += (s.empty() ? "" : " ") + std::string(b);
  }
  return s;
}

TEST(Banding, BandSizes) {
  const struct {
    bool colour;
    LONG width, height, orientation;
    uint32_t bandWidth, bandHeight;
  } cases[] = {
      {false, 4960, 7016, 1, 4960, 224},  // r = 1,048,576 / 4,960 = 211 -> 208; 208 + 16
      {false, 100, 50, 1, 100, 10536},
      {true, 4960, 7016, 1, 4960, 64},    // portrait, no rotation: horizontal bands
      {true, 7016, 4960, 2, 64, 4960},    // landscape: vertical bands
  };
  for (const auto& c : cases) {
    BandingPdev pd(c.colour, c.width, c.height, c.orientation);
    EXPECT_EQ(pd.p->band->width, c.bandWidth) << c.width;
    EXPECT_EQ(pd.p->band->height, c.bandHeight) << c.width;
  }
}

// A page shorter (or, in vertical bands, narrower) than one band is one band
// record of the page's own size in every band order, not a band of full
// thickness reaching past the page.
TEST(Banding, APageThinnerThanABandIsOneBandOfThePagesSize) {
  const struct {
    const char* what;
    bool colour;
    LONG width, height, orientation;
    bool held;  // RenderFlags 0x100: the orders from the other edge
  } cases[] = {
      {"monochrome, bands of 10,536 rows", false, 100, 50, 1, false},
      {"colour, top to bottom", true, 120, 40, 1, false},
      {"colour, bottom to top", true, 120, 40, 1, true},
      {"colour, right to left", true, 40, 120, 2, false},
      {"colour, left to right", true, 40, 120, 2, true},
  };
  for (const auto& c : cases) {
    BandingPdev pd(c.colour, c.width, c.height, c.orientation);
    if (c.held) pd.p->renderFlags |= 0x100;
    std::vector<POINTL> origins;
    ASSERT_TRUE(pd.Page([&](POINTL o) {
      origins.push_back(o);
      pd.Fill(o, {0, 0, c.width, c.height}, 0x404040);
    })) << c.what;
    ASSERT_EQ(origins.size(), 1u) << c.what;
    EXPECT_EQ(origins[0].x, 0) << c.what;
    EXPECT_EQ(origins[0].y, 0) << c.what;
    auto recs = pd.Records();
    ASSERT_EQ(Kinds(recs), "13 41 14") << c.what;
    const auto& b = std::get<ss::ImageBody>(recs[1].body);
    EXPECT_EQ(b.dest, (ss::Rect{0, 0, c.width, c.height})) << c.what;
    ss::DecodedImage img;
    std::string why;
    ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
    EXPECT_EQ(img.width, c.width) << c.what;
    EXPECT_EQ(img.height, c.height) << c.what;
    EXPECT_EQ(ss::DecodedPixel(img, c.width - 1, c.height - 1), 0x404040u) << c.what;
  }
}

TEST(Banding, AnEmptyPageIsAPageStartAndAPageEnd) {
  for (bool colour : {false, true}) {
    BandingPdev pd(colour, 300, 200);
    ASSERT_TRUE(pd.Page([](POINTL) {}));
    auto recs = pd.Records();
    EXPECT_EQ(Kinds(recs), "13 14");
    EXPECT_EQ(recs.back().flags, 0);
    EXPECT_EQ(pd.p->band->count, colour ? 4u : 1u);  // 200 rows in bands of 64; one monochrome band
  }
}

TEST(Banding, LandscapeColourPageGoesFromTheRightInVerticalBands) {
  BandingPdev pd(true, 150, 40, 2);
  std::vector<POINTL> origins;
  ASSERT_TRUE(pd.Page([&](POINTL o) {
    origins.push_back(o);
    pd.Fill(o, {0, 0, 150, 40}, 0xFF0000);  // the whole page red (blue in the low byte)
  }));
  ASSERT_EQ(origins.size(), 3u);
  EXPECT_EQ(origins[0].x, 86);
  EXPECT_EQ(origins[1].x, 22);
  EXPECT_EQ(origins[2].x, 0);
  auto recs = pd.Records();
  ASSERT_EQ(Kinds(recs), "13 41 41 41 14");
  const ss::Rect want[] = {{86, 0, 150, 40}, {22, 0, 86, 40}, {0, 0, 22, 40}};
  for (int i = 0; i < 3; ++i) {
    const auto& b = std::get<ss::ImageBody>(recs[size_t(i) + 1].body);
    EXPECT_EQ(b.dest, want[i]);
    EXPECT_EQ(b.rop4, 0xCCCC);
    EXPECT_EQ(b.sourcePart.format, ss::kImage24Bgr);
    ss::DecodedImage img;
    std::string why;
    ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
    EXPECT_EQ(ss::DecodedPixel(img, 0, 0), 0xFF0000u);
  }
}

TEST(Banding, BandOrderFromThePaperTable) {
  uint8_t table[46] = {1, 0, 0, 0, 9};
  table[4 + 24] = '9';
  uint8_t minus[46] = {1, 0, 0, 0, 9};
  minus[4 + 24] = '-', minus[4 + 25] = '1';
  const struct {
    const uint8_t* table;
    uint32_t paper;
    bool rotated, portrait, held;
    uint32_t order;
  } cases[] = {
      {table, 9, true, true, false, kBandLeftToRight},   {table, 9, true, false, false, kBandTopToBottom},
      {table, 9, true, true, true, kBandRightToLeft},    {table, 9, true, false, true, kBandBottomToTop},
      {table, 9, false, true, false, kBandTopToBottom},  {table, 9, false, false, false, kBandRightToLeft},
      {table, 9, false, true, true, kBandBottomToTop},   {table, 9, false, false, true, kBandLeftToRight},
      {minus, 9, true, true, false, kBandTopToBottom},   {table, 256, true, true, false, kBandTopToBottom},
      {table, 1000, true, true, false, kBandTopToBottom}, {table, 8, true, true, false, kBandTopToBottom},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColourBandOrder(c.table, 46, c.paper, c.rotated, c.portrait, c.held), c.order)
        << c.paper << c.rotated << c.portrait << c.held;
}

TEST(Banding, MonochromeBandsBelowRow32767TakeTheSixteenBitForm) {
  BandingPdev pd(false, 100, 33000);
  ASSERT_TRUE(pd.Page([&](POINTL o) { pd.Fill(o, {0, 0, 100, 33000}, 0x404040); }));
  auto recs = pd.Records();
  // Bands of 10,536 rows: the fourth (31,608-33,000) ends past 32,767.
  ASSERT_EQ(Kinds(recs), "13 41 41 41 42 14");
  EXPECT_EQ(std::get<ss::ImageBody>(recs[4].body).dest, (ss::Rect{0, 31608, 100, 33000}));
  EXPECT_EQ(std::get<ss::ImageBody>(recs[4].body).sourcePart.format, ss::kImage8Grey);
}

TEST(Banding, CompressedBandsDecodeToWhatWasDrawn) {
  // Colour bands with the method of private word +10, monochrome with 10.
  for (bool colour : {true, false}) {
    BandingPdev pd(colour, 120, 70);
    pd.p->renderFlags |= kFlagNoDeviceBlockBit3;
    SetPW(pd.p->devmode, 10, 20);
    ASSERT_TRUE(pd.Page([&](POINTL o) { pd.Fill(o, {10, 5, 60, 66}, colour ? 0x3366CC : 0x808080); }));
    auto recs = pd.Records();
    size_t images = 0;
    for (auto& r : recs) {
      if (r.kind != ss::RecImage16) continue;
      ++images;
      const auto& b = std::get<ss::ImageBody>(r.body);
      EXPECT_EQ(b.sourcePart.compression, colour ? 20 : 10);
      ss::DecodedImage img;
      std::string why;
      ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
      for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
          const LONG px = b.dest.left + x, py = b.dest.top + y;
          const bool in = px >= 10 && px < 60 && py >= 5 && py < 66;
          const uint32_t want = in ? (colour ? 0x3366CCu : 0x808080u) : 0xFFFFFFu;
          ASSERT_EQ(ss::DecodedPixel(img, x, y), want) << px << "," << py;
        }
    }
    EXPECT_EQ(images, colour ? 2u : 1u);
  }
}

TEST(Banding, WhiteBandsAreSentAsCodedAndEveryOtherBandIsCodedFromWhatWasDrawn) {
  // Colour pages of five bands (64, 64, 64, 64 and 44 rows or columns),
  // coded with the run coder: portrait in rows (band rows padded in the
  // record) and landscape in columns from the right (band rows are the
  // record's rows). Every band is drawn on (a white fill, so that none is
  // left out as blank), two with one black pixel: the last byte of the third
  // band and the first pixel of the narrow last one.
  struct Case {
    LONG orientation, width, height;
    std::vector<POINTL> black;
  };
  for (const Case& c : {Case{1, 50, 300, {{49, 191}, {0, 256}}}, Case{2, 300, 50, {{171, 49}, {0, 0}}}}) {
    SCOPED_TRACE(c.orientation);
    BandingPdev pd(true, c.width, c.height, c.orientation);
    pd.p->renderFlags |= kFlagNoDeviceBlockBit3;
    SetPW(pd.p->devmode, 10, 30);
    ASSERT_TRUE(pd.Page([&](POINTL o) {
      pd.Fill(o, {0, 0, c.width, c.height}, 0xFFFFFF);
      for (POINTL k : c.black) pd.Fill(o, {k.x, k.y, k.x + 1, k.y + 1}, 0);
    }));
    // A white whole band coded on its own, from rows laid out as the
    // record's (pixels, then the row's padding as zeros).
    const LONG bw = c.orientation == 1 ? c.width : 64, bh = c.orientation == 1 ? 64 : c.height;
    const size_t stride = ImageRowStride(bw, 24);
    std::vector<uint8_t> white(stride * size_t(bh), 0), coded(white.size()), work(64);
    for (LONG y = 0; y < bh; ++y) std::memset(white.data() + stride * size_t(y), 0xFF, size_t(bw) * 3);
    ImageCompressRequest q;
    q.methodCode = ImageMethodCode(30);
    q.width = bw;
    q.height = bh;
    q.source = {bw, -bh, 24, white.data()};
    q.output = coded.data();
    q.capacity = coded.size();
    q.work = work.data();
    q.workSize = GetCompressedSizeBound(q.methodCode, 0, 0, bw, bh, q.source);
    ASSERT_LE(q.workSize, work.size());
    coded.resize(CompressImageRows(q));
    ASSERT_FALSE(coded.empty());

    auto recs = pd.Records();
    std::vector<const ss::ImageBody*> bands;
    for (auto& r : recs)
      if (r.kind == ss::RecImage16) bands.push_back(&std::get<ss::ImageBody>(r.body));
    ASSERT_EQ(bands.size(), 5u);
    for (size_t i = 0; i < bands.size(); ++i) {
      const ss::ImageBody& b = *bands[i];
      EXPECT_EQ(b.sourcePart.compression, 30) << i;
      if (i == 0 || i == 1 || i == 3) {
        const std::vector<uint8_t> data(b.sourcePart.data.begin(), b.sourcePart.data.end());
        EXPECT_EQ(data, coded) << "band " << i;
      }
      ss::DecodedImage img;
      std::string why;
      ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
      ASSERT_EQ(img.width * img.height, (i == 4 ? 44 : 64) * (c.orientation == 1 ? c.width : c.height)) << i;
      for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
          const LONG px = b.dest.left + x, py = b.dest.top + y;
          bool dark = false;
          for (POINTL k : c.black) dark = dark || (k.x == px && k.y == py);
          ASSERT_EQ(ss::DecodedPixel(img, x, y), dark ? 0u : 0xFFFFFFu) << "band " << i << " at " << px << "," << py;
        }
    }
  }
}

TEST(Banding, MonochromeBandsOfOneRowAndOddWidthsAreCodedFromWhatWasDrawn) {
  // One-row pages (a single band of one row) of widths whose rows are and
  // are not a whole number of words, white and with a black last pixel,
  // printed twice on one PDEV so that the second white band is the one kept.
  for (LONG width : {1L, 7L, 101L, 128L}) {
    BandingPdev pd(false, width, 1);
    pd.p->renderFlags |= kFlagNoDeviceBlockBit3;
    for (bool dark : {false, true, false, true}) {
      pd.bytes.clear();
      ASSERT_TRUE(pd.Page([&](POINTL o) {
        pd.Fill(o, {0, 0, width, 1}, 0xFFFFFF);
        if (dark) pd.Fill(o, {width - 1, 0, width, 1}, 0);
      }));
      auto recs = pd.Records();
      ASSERT_EQ(Kinds(recs), "13 41 14") << width;
      const auto& b = std::get<ss::ImageBody>(recs[1].body);
      EXPECT_EQ(b.sourcePart.compression, 10);
      ss::DecodedImage img;
      std::string why;
      ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
      ASSERT_EQ(img.width, width);
      ASSERT_EQ(img.height, 1);
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ(ss::DecodedPixel(img, x, 0), dark && x == width - 1 ? 0u : 0xFFFFFFu) << width << " at " << x;
    }
  }
}

TEST(Banding, ABandIsWhiteWhereItWasNotDrawnWhateverTheBandsBeforeItDrew) {
  // After each band only the rows drawn on are made white again, so each
  // case draws in one band, leaves the next blank (nothing drawn, nothing
  // sent), draws elsewhere in a later band and fills white alone in another:
  // every band sent must decode to white but where it was drawn itself (an
  // erase that misses rows an earlier band drew shows them in a later one).
  // Rectangles are page pixels; a fill is drawn with the band as its
  // destination and cut by a clip of the given rows (band pixels), or drawn
  // into the rectangle itself with no clip. Colour pages in rows (portrait)
  // and in columns from the right (landscape), coded and not; monochrome
  // pages of one band each, two to a PDEV.
  struct Fill {
    int page, band;
    RECTL rect;
    ULONG colour;
    bool clipped;
  };
  struct Case {
    const char* name;
    bool colour;
    LONG orientation, width, height;
    bool coded;
    std::vector<Fill> fills;
  };
  const Case cases[] = {
      {"colour rows, coded", true, 1, 50, 300, true,
       {{0, 0, {5, 40, 20, 60}, 0, false}, {0, 2, {30, 130, 45, 135}, 0x3366CC, false},
        {0, 3, {0, 200, 50, 203}, 0xFFFFFF, false}, {0, 4, {10, 290, 11, 300}, 0, true}}},
      {"colour rows, not coded", true, 1, 50, 300, false,
       {{0, 0, {5, 0, 20, 64}, 0, true}, {0, 2, {30, 129, 45, 131}, 0, false}, {0, 3, {0, 250, 50, 251}, 0xFFFFFF, false}}},
      {"colour columns, coded", true, 2, 300, 50, true,
       {{0, 0, {240, 3, 300, 9}, 0, false}, {0, 2, {150, 40, 160, 50}, 0x3366CC, true},
        {0, 3, {70, 0, 100, 20}, 0xFFFFFF, false}, {0, 4, {0, 0, 1, 1}, 0, false}}},
      {"monochrome, coded", false, 1, 60, 40, true,
       {{0, 0, {3, 2, 50, 30}, 0, false}, {1, 0, {10, 35, 20, 40}, 0x808080, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BandingPdev pd(c.colour, c.width, c.height, c.orientation);
    if (c.coded) {
      pd.p->renderFlags |= kFlagNoDeviceBlockBit3;
      SetPW(pd.p->devmode, 10, 30);
    }
    const int pages = c.fills.back().page + 1;
    for (int page = 0; page < pages; ++page) {
      pd.bytes.clear();
      int band = 0;
      ASSERT_TRUE(pd.Page([&](POINTL o) {
        for (const Fill& f : c.fills) {
          if (f.page != page || f.band != band) continue;
          if (!f.clipped) {
            pd.Fill(o, f.rect, f.colour);
            continue;
          }
          // The band as destination, the fill's rectangle as the clip.
          zv::ddi::Brush brush;
          brush.iSolidColor = f.colour;
          RECTL whole{0, 0, LONG(pd.p->band->width), LONG(pd.p->band->height)};
          zv::ddi::Clip clip = zv::ddi::Clip::Rect(
              RECTL{f.rect.left - o.x, f.rect.top - o.y, f.rect.right - o.x, f.rect.bottom - o.y}, 0);
          EXPECT_TRUE(zvrender::BitBlt(&pd.so, nullptr, nullptr, &clip, nullptr, &whole, nullptr, nullptr, &brush,
                                       nullptr, 0xF0F0));
        }
        ++band;
      }));
      size_t sent = 0;
      for (const auto& r : pd.Records()) {
        if (r.kind != ss::RecImage16 && r.kind != ss::RecImage32) continue;
        ++sent;
        const auto& b = std::get<ss::ImageBody>(r.body);
        EXPECT_EQ(b.sourcePart.compression, c.coded ? (c.colour ? 30 : 10) : 0);
        ss::DecodedImage img;
        std::string why;
        ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
        for (int32_t y = 0; y < img.height; ++y)
          for (int32_t x = 0; x < img.width; ++x) {
            const LONG px = b.dest.left + x, py = b.dest.top + y;
            uint32_t want = 0xFFFFFF;
            for (const Fill& f : c.fills)
              if (f.page == page && px >= f.rect.left && px < f.rect.right && py >= f.rect.top && py < f.rect.bottom)
                want = f.colour;
            ASSERT_EQ(ss::DecodedPixel(img, x, y), want) << "page " << page << " at " << px << "," << py;
          }
      }
      size_t drawn = 0;
      for (const Fill& f : c.fills) drawn += f.page == page;
      EXPECT_EQ(sent, drawn) << "page " << page;
    }
  }
}

TEST(Banding, FailuresOfTheBandLoop) {
  {
    // No paper table: DrvStartBanding fails.
    BandingPdev pd(true, 100, 100);
    SetPpi5mmReader(&NoTable);
    ASSERT_TRUE(StartBandingPage(pd.p));
    POINTL origin{};
    SetLastError(0);
    EXPECT_FALSE(StartBanding(&pd.so, &origin));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  {
    // A band the sink does not take fails the band.
    BandingPdev pd(false, 100, 100, 1, true);
    ASSERT_TRUE(StartBandingPage(pd.p));
    POINTL origin{};
    StartBanding(&pd.so, &origin);
    pd.Fill(origin, {0, 0, 10, 10}, 0);
    EXPECT_FALSE(NextBand(&pd.so, &origin));
  }
}

}  // namespace

namespace {

TEST(Banding, StretchesAndCopiesAreDrawnIntoTheBand) {
  BandingPdev pd(true, 40, 10);
  pd.so.iType = STYPE_DEVICE;
  HBITMAP hbm = EngCreateBitmap(SIZEL{2, 1}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(hbm));
  const uint8_t px[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  std::memcpy(src->pvScan0, px, 6);
  ASSERT_TRUE(pd.Page([&](POINTL) {
    RECTL d{0, 0, 4, 2}, s{0, 0, 2, 1};
    EXPECT_TRUE(zvrender::StretchBlt(&pd.so, src, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    RECTL c{10, 5, 12, 6};
    POINTL at{0, 0};
    EXPECT_TRUE(zvrender::CopyBits(&pd.so, src, nullptr, nullptr, &c, &at));
  }));
  EngUnlockSurface(src);
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
  auto recs = pd.Records();
  ASSERT_EQ(Kinds(recs), "13 41 14");
  ss::DecodedImage img;
  std::string why;
  ASSERT_TRUE(ss::DecodeImagePart(std::get<ss::ImageBody>(recs[1].body).sourcePart, &img, &why)) << why;
  const struct {
    int32_t x, y;
    uint32_t rgb;
  } want[] = {{0, 0, 0x302010}, {1, 1, 0x302010}, {2, 0, 0x605040}, {3, 1, 0x605040}, {4, 0, 0xFFFFFF},
              {10, 5, 0x302010}, {11, 5, 0x605040}, {12, 5, 0xFFFFFF}};
  for (const auto& w : want) EXPECT_EQ(ss::DecodedPixel(img, w.x, w.y), w.rgb) << w.x << "," << w.y;
}

}  // namespace

namespace {

// A band page put together from its band records: pixel (x, y) of the page
// as a device colour, white where no band was sent.
struct PageImage {
  LONG w, h;
  std::vector<uint32_t> px;
  PageImage(LONG width, LONG height) : w(width), h(height), px(size_t(width) * size_t(height), 0xFFFFFF) {}
  void Add(const std::vector<ss::SpoolRecord>& recs) {
    for (const auto& r : recs) {
      if (r.kind != ss::RecImage16 && r.kind != ss::RecImage32) continue;
      const auto& b = std::get<ss::ImageBody>(r.body);
      ss::DecodedImage img;
      std::string why;
      ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
      // (A page's first band keeps the band's size even where the page is
      // shorter: its rows below the page are left out here.)
      for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
          const int64_t px0 = int64_t(b.dest.left) + x, py0 = int64_t(b.dest.top) + y;
          if (px0 >= 0 && py0 >= 0 && px0 < w && py0 < h) px[size_t(py0) * w + size_t(px0)] = ss::DecodedPixel(img, x, y);
        }
    }
  }
};

}  // namespace

// Pattern and hatch brushes drawn band by band lie on the page as if the page
// were drawn in one piece: each band's brush origin is moved back by the
// band's place on the page. The expected pixels come from the tiles
// themselves, anchored at the page's origin. The 3 x 5 pattern divides
// neither the 64 pixels of a colour band nor a monochrome band's rows, and
// the landscape page's bands start at 86 and 22 (from the right edge), so a
// band-relative pattern would show a seam at every band edge.
TEST(Banding, PatternAndHatchBrushesLieOnThePageAsDrawnInOnePiece) {
  zv::ddi::BrushTile pattern;
  pattern.cx = 3;
  pattern.cy = 5;
  for (int i = 0; i < 15; ++i) pattern.colours.push_back(i % 4 == 0 ? 0xFF0000u : i % 4 == 1 ? 0x00FF00u : 0xFFFFFFu);
  const zv::ddi::BrushTile hatch = zv::ddi::HatchTile(HS_DIAGCROSS, 0x0000FF, 0xFFFFFF);
  const struct {
    const char* name;
    bool colour;
    LONG width, height, orientation;
  } cases[] = {
      {"colour rows", true, 150, 200, 1},
      {"colour columns from the right", true, 150, 40, 2},
      {"monochrome rows", false, 100, 12000, 1},
  };
  for (const auto& c : cases) {
    for (bool isHatch : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (isHatch ? ", hatch" : ", pattern"));
      const zv::ddi::BrushTile& tile = isHatch ? hatch : pattern;
      BandingPdev pd(c.colour, c.width, c.height, c.orientation);
      SURFOBJ patternSurface{};
      patternSurface.sizlBitmap = SIZEL{tile.cx, tile.cy};
      zv::ddi::Brush brush;
      brush.tile = std::make_shared<zv::ddi::BrushTile>(tile);
      brush.realize = [&](BRUSHOBJ* b) {
        return RealizeBrush(b, &pd.so, isHatch ? nullptr : &patternSurface, nullptr, nullptr, isHatch ? HS_DIAGCROSS : 6);
      };
      int bands = 0;
      ASSERT_TRUE(pd.Page([&](POINTL o) {
        ++bands;
        RECTL r{-o.x, -o.y, c.width - o.x, c.height - o.y};
        POINTL org{0, 0};
        EXPECT_TRUE(zvrender::BitBlt(&pd.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &brush, &org, 0xF0F0));
      }));
      EXPECT_GE(bands, 2);
      PageImage page(c.width, c.height);
      ASSERT_NO_FATAL_FAILURE(page.Add(pd.Records()));
      int differ = 0;
      for (LONG y = 0; y < c.height; ++y)
        for (LONG x = 0; x < c.width; ++x) {
          uint32_t want = tile.colours[size_t(y % tile.cy) * size_t(tile.cx) + size_t(x % tile.cx)];
          if (!c.colour) {
            const uint32_t g = (38 * (want >> 16 & 255) + 76 * (want >> 8 & 255) + 14 * (want & 255)) >> 7;
            want = g * 0x010101u;
          }
          if (page.px[size_t(y) * c.width + x] != want && ++differ < 5) ADD_FAILURE() << x << "," << y;
        }
      EXPECT_EQ(differ, 0);
    }
  }
}

// A stretch with a raster operation is drawn into the band (not dropped):
// a 2 x 2 picture enlarged to 4 x 4 with SRCINVERT over the white band gives
// each source pixel's inverse in a 2 x 2 block.
TEST(Banding, StretchWithARasterOperationIsDrawnIntoTheBand) {
  BandingPdev pd(true, 40, 20);
  HBITMAP hb = EngCreateBitmap(SIZEL{2, 2}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(hb));
  ASSERT_NE(src, nullptr);
  const uint32_t colours[4] = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF};  // red in bits 16-23
  for (int i = 0; i < 4; ++i) {
    uint8_t* p = static_cast<uint8_t*>(src->pvScan0) + (i / 2) * src->lDelta + (i % 2) * 3;
    p[0] = uint8_t(colours[i]), p[1] = uint8_t(colours[i] >> 8), p[2] = uint8_t(colours[i] >> 16);
  }
  ASSERT_TRUE(pd.Page([&](POINTL o) {
    RECTL d{10 - o.x, 5 - o.y, 14 - o.x, 9 - o.y}, s{0, 0, 2, 2};
    EXPECT_TRUE(zvrender::StretchBltROP(&pd.so, src, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                                        COLORONCOLOR, nullptr, 0x6666));
  }));
  PageImage page(40, 20);
  ASSERT_NO_FATAL_FAILURE(page.Add(pd.Records()));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(page.px[size_t(5 + y) * 40 + size_t(10 + x)], ~colours[(y / 2) * 2 + x / 2] & 0xFFFFFFu) << x << "," << y;
  EXPECT_EQ(page.px[size_t(4) * 40 + 10], 0xFFFFFFu);
  EngUnlockSurface(src);
  EngDeleteSurface(reinterpret_cast<HSURF>(hb));
}
