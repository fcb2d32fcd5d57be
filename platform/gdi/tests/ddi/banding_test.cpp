// The banding loop of printer DCs: a module whose surface is marked for
// banding gets the page's drawing calls once per band it asks for, moved by
// the band origin and cut to the band; the bands put together are the page
// the same calls draw on a surface without banding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/banding.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/text.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/gdi/tests/ddi/test_machine.h"

namespace {

using LogFn = void (*)(std::string*);
using PageFn = void (*)(std::vector<BYTE>*);

constexpr int kWidth = 90, kHeight = 70;
enum Mode : short { kDirect = 1, kRows = 2, kColumns = 3 };

class Banding : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Band Driver";
  static constexpr const char16_t* kPrinter = u"ZV Band Printer";
  HMODULE held_ = nullptr;
  LogFn log_ = nullptr;
  PageFn page_ = nullptr;

  void SetUp() override {
    ddi_test::FreshMachine();
    ASSERT_NO_FATAL_FAILURE(ddi_test::InstallTestDriver(kDriver, ZV_DDI_BAND_DRIVER, u"zvbanddrv.so"));
    ASSERT_NO_FATAL_FAILURE(ddi_test::AddNulPrinter(kPrinter, kDriver));
    std::u16string path = zv::spool::DriverFolderWindows(kDriver) + u"\\zvbanddrv.so";
    held_ = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, held_);
    log_ = reinterpret_cast<LogFn>(GetProcAddress(held_, "BandDriverLog"));
    page_ = reinterpret_cast<PageFn>(GetProcAddress(held_, "BandDriverPage"));
    ASSERT_TRUE(log_ && page_);
    Log();
  }
  void TearDown() override {
    if (held_) FreeLibrary(held_);
  }
  std::string Log() {
    std::string s;
    log_(&s);
    return s;
  }
  std::vector<BYTE> Page() {
    std::vector<BYTE> v;
    page_(&v);
    return v;
  }
  // services: the module draws paths and text with the interface's services
  // rather than declining them.
  static HDC Open(Mode mode, bool services = false) {
    std::vector<BYTE> b(sizeof(DEVMODEW), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(b.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmCopies = mode;
    dm->dmScale = services ? 1 : 0;
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, dm);
    DOCINFOW di{sizeof(DOCINFOW), u"bands", nullptr, nullptr, 0};
    if (dc && StartDocW(dc, &di) <= 0) return DeleteDC(dc), nullptr;
    return dc;
  }
  // Pixel (x, y) of a page as a COLORREF.
  static COLORREF At(const std::vector<BYTE>& page, int x, int y) {
    const BYTE* p = &page[(size_t(y) * kWidth + x) * 3];
    return RGB(p[2], p[1], p[0]);
  }
};

// Draws a page of every kind of call the interface sends to a module. The
// DC's state is changed and the objects deleted after the calls, and the
// bitmap's rows overwritten, so that a banded page shows whether the calls
// were kept with what they had when they were made.
void DrawScene(HDC dc) {
  // Blits of a bitmap: a 4 x 4 checker stretched across band edges, and a
  // same-size bitmap drawn bottom-up.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER));
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  bmi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> bits(48, 0);  // 4 rows of 12 bytes
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if ((x + y) & 1) {
        bits[y * 12 + x * 3 + 0] = 0xFF;  // blue
      } else {
        bits[y * 12 + x * 3 + 1] = 0x80;  // green
      }
  EXPECT_EQ(4, StretchDIBits(dc, 50, 14, 36, 40, 0, 0, 4, 4, bits.data(), bmi, DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(4, StretchDIBits(dc, 3, 60, 4, 4, 0, 0, 4, 4, bits.data(), bmi, DIB_RGB_COLORS, SRCINVERT));
  std::fill(bits.begin(), bits.end(), 0x00);  // the call keeps its own rows
#if ZV_DDI_RASTER
  // Paths, rasterised by the interface: a framed rectangle over four bands
  // and a clipped ellipse.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HPEN thick = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dc, red), oldPen = SelectObject(dc, thick);
  EXPECT_TRUE(Rectangle(dc, 5, 5, 45, 50));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc, blue);
  SelectObject(dc, GetStockObject(NULL_PEN));
  IntersectClipRect(dc, 10, 30, 80, 66);
  EXPECT_TRUE(Ellipse(dc, 20, 25, 75, 69));
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, thick);
  EXPECT_TRUE(MoveToEx(dc, 2, 68, nullptr));
  EXPECT_TRUE(LineTo(dc, 88, 2));
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteObject(thick);
#endif
#if ZV_DDI_FONTS
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  EXPECT_TRUE(TextOutW(dc, 30, 12, u"Band", 4));
#endif
}

void PrintScene(HDC dc) {
  EXPECT_EQ(1, StartPage(dc));
  DrawScene(dc);
  EXPECT_EQ(1, EndPage(dc));
}

TEST_F(Banding, BandsPutTogetherAreThePageDrawnWithoutBanding) {
  std::vector<BYTE> pages[4];
  for (Mode mode : {kDirect, kRows, kColumns}) {
    HDC dc = Open(mode);
    ASSERT_NE(nullptr, dc) << GetLastError();
    PrintScene(dc);
    pages[mode] = Page();
    EXPECT_EQ(1, EndDoc(dc));
    DeleteDC(dc);
    ASSERT_EQ(size_t(kWidth) * kHeight * 3, pages[mode].size()) << mode;
  }
  // Pixels worked out from the calls: the checker's first cell (9 x 10
  // pixels from (50, 14)) is green, its second blue; the bottom-up inverted
  // blit leaves white XOR green; nothing is drawn at the far corner.
  EXPECT_EQ(RGB(0, 0x80, 0), At(pages[kDirect], 51, 15));
  EXPECT_EQ(RGB(0, 0, 0xFF), At(pages[kDirect], 60, 15));
  EXPECT_EQ(RGB(0xFF, 0x7F, 0xFF), At(pages[kDirect], 3, 60));
  EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), At(pages[kDirect], 88, 68));
#if ZV_DDI_RASTER
  EXPECT_EQ(RGB(0xFF, 0, 0), At(pages[kDirect], 20, 20));  // inside the rectangle, in the second band
  EXPECT_EQ(RGB(0, 0, 0xFF), At(pages[kDirect], 47, 60));  // the ellipse, inside the clip
  EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), At(pages[kDirect], 47, 68));  // below the clip
#endif
  for (Mode mode : {kRows, kColumns}) {
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (At(pages[mode], x, y) != At(pages[kDirect], x, y)) ++differ;
    EXPECT_EQ(0, differ) << "mode " << mode;
  }
}

TEST_F(Banding, TheModuleIsAskedForEveryBandAndSendsThePageItself) {
  struct Case {
    Mode mode;
    const char* log;
  } cases[] = {
      // Without banding the interface sends the page.
      {kDirect, "SendPage\n"},
      // 70 rows in bands of 16; the module's last band sends the page and
      // the interface does not send it again.
      {kRows,
       "StartBanding 0,0\nNextBand 0,16\nNextBand 0,32\nNextBand 0,48\nNextBand 0,64\nNextBand -1,-1\nSendPage\n"},
      // 90 columns in bands of 20 from the right; the last band starts left
      // of the page and is cut to it.
      {kColumns,
       "StartBanding 70,0\nNextBand 50,0\nNextBand 30,0\nNextBand 10,0\nNextBand -10,0\nNextBand -1,-1\n"
       "SendPage\n"},
  };
  for (const Case& c : cases) {
    HDC dc = Open(c.mode);
    ASSERT_NE(nullptr, dc);
    Log();
    // Two pages: the second, empty, shows that the first page's calls are
    // not played again.
    PrintScene(dc);
    EXPECT_EQ(c.log, Log()) << c.mode;
    EXPECT_EQ(1, StartPage(dc));
    EXPECT_EQ(1, EndPage(dc));
    EXPECT_EQ(c.log, Log()) << c.mode;
    const std::vector<BYTE> blank = Page();
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](BYTE b) { return b == 0xFF; })) << c.mode;
    EXPECT_EQ(1, EndDoc(dc));
    DeleteDC(dc);
  }
}

TEST_F(Banding, AnAbortedPageIsNotPlayedIntoTheNextDocument) {
  HDC dc = Open(kRows);
  ASSERT_NE(nullptr, dc);
  ASSERT_EQ(1, StartPage(dc));
  DrawScene(dc);
  EXPECT_EQ(1, AbortDoc(dc));
  DOCINFOW di{sizeof(DOCINFOW), u"again", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  Log();
  ASSERT_EQ(1, StartPage(dc));
  ASSERT_EQ(1, EndPage(dc));
  const std::vector<BYTE> page = Page();
  EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](BYTE b) { return b == 0xFF; }));
  EXPECT_EQ(1, EndDoc(dc));
  DeleteDC(dc);
}

// Blits from memory DCs and pattern blits on a printer DC: which hook of the
// module each reaches, with what, and the pixels it leaves (worked out by
// hand from the 4 x 4 source whose pixel (x, y) is RGB(60x, 60y, 100)). Each
// case is drawn on a page of its own, straight and in bands.
TEST_F(Banding, BlitsOnPrinterDcsReachTheModulesBlitHooks) {
  using LogDrawingFn = void (*)(bool);
  auto logDrawing = reinterpret_cast<LogDrawingFn>(GetProcAddress(held_, "BandDriverLogDrawing"));
  ASSERT_NE(nullptr, logDrawing);
  HDC colour = CreateCompatibleDC(nullptr);
  HBITMAP colourBitmap = CreateBitmap(4, 4, 1, 32, nullptr);
  SelectObject(colour, colourBitmap);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(colour, x, y, RGB(60 * x, 60 * y, 100));
  const BYTE monoRows[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0};
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP monoBitmap = CreateBitmap(8, 8, 1, 1, monoRows);
  SelectObject(mono, monoBitmap);
  HBITMAP mask = CreateBitmap(8, 8, 1, 1, monoRows);
  const COLORREF white = RGB(255, 255, 255);
  auto src = [](int x, int y) { return RGB(60 * x, 60 * y, 100); };
  struct Pixel {
    int x, y;
    COLORREF c;
  };
  struct Case {
    const char* name;
    std::function<BOOL(HDC)> draw;
    const char* log;  // the hook and its arguments, drawn straight
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {"same-size copy", [&](HDC dc) { return BitBlt(dc, 10, 10, 4, 4, colour, 0, 0, SRCCOPY); },
       "CopyBits 10,10,14,14 src 5\n", {{11, 12, src(1, 2)}, {14, 12, white}}},
      {"same-size operation", [&](HDC dc) { return BitBlt(dc, 10, 10, 4, 4, colour, 0, 0, SRCINVERT); },
       "BitBlt 10,10,14,14 rop 6666 src 5\n", {{11, 12, RGB(255 - 60, 255 - 120, 255 - 100)}}},
      {"enlarged copy", [&](HDC dc) { return StretchBlt(dc, 10, 10, 8, 8, colour, 0, 0, 4, 4, SRCCOPY); },
       "StretchBlt 10,10,18,18 src 5\n", {{13, 15, src(1, 2)}, {17, 17, src(3, 3)}}},
      {"mirrored copy", [&](HDC dc) { return StretchBlt(dc, 20, 10, -4, 4, colour, 0, 0, 4, 4, SRCCOPY); },
       "StretchBlt 20,10,16,14 src 5\n", {{16, 10, src(3, 0)}, {19, 13, src(0, 3)}}},
      {"both mirrored is none", [&](HDC dc) { return StretchBlt(dc, 14, 14, -4, -4, colour, 4, 4, -4, -4, SRCCOPY); },
       "CopyBits 10,10,14,14 src 5\n", {{11, 12, src(1, 2)}}},
      {"enlarged operation", [&](HDC dc) { return StretchBlt(dc, 10, 10, 8, 8, colour, 0, 0, 4, 4, SRCAND); },
       "StretchBltROP 10,10,18,18 rop 8888 src 5\n", {{13, 15, src(1, 2)}}},
      {"pattern copy",
       [&](HDC dc) {
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         HGDIOBJ old = SelectObject(dc, red);
         const BOOL ok = PatBlt(dc, 30, 30, 5, 5, PATCOPY);
         SelectObject(dc, old);
         DeleteObject(red);
         return ok;
       },
       "BitBlt 30,30,35,35 rop f0f0 brush ff0000\n", {{31, 31, RGB(255, 0, 0)}, {35, 31, white}}},
      {"inverted rectangle, destination only", [&](HDC dc) { return PatBlt(dc, 30, 30, -5, -5, DSTINVERT); },
       "BitBlt 25,25,30,30 rop 5555\n", {{26, 26, RGB(0, 0, 0)}, {30, 30, white}}},
      {"monochrome source takes the text and background colours",
       [&](HDC dc) {
         SetTextColor(dc, RGB(0, 0, 255));
         SetBkColor(dc, RGB(0, 255, 0));
         const BOOL ok = BitBlt(dc, 50, 50, 8, 8, mono, 0, 0, SRCCOPY);
         SetTextColor(dc, RGB(0, 0, 0));
         SetBkColor(dc, white);
         return ok;
       },
       "CopyBits 50,50,58,58 src 1\n", {{50, 50, RGB(0, 255, 0)}, {54, 50, RGB(0, 0, 255)}, {53, 57, RGB(0, 255, 0)}}},
  };
  for (Mode mode : {kDirect, kRows}) {
    HDC dc = Open(mode);
    ASSERT_NE(nullptr, dc);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == kRows ? " (bands)" : ""));
      ASSERT_EQ(1, StartPage(dc));
      logDrawing(mode == kDirect);
      Log();
      EXPECT_TRUE(c.draw(dc)) << GetLastError();
      if (mode == kDirect) { EXPECT_EQ(c.log, Log()); }
      logDrawing(false);
      ASSERT_EQ(1, EndPage(dc));
      const std::vector<BYTE> page = Page();
      ASSERT_EQ(size_t(kWidth) * kHeight * 3, page.size());
      for (const Pixel& p : c.pixels) EXPECT_EQ(p.c, At(page, p.x, p.y)) << p.x << "," << p.y;
    }
    // A mask chooses between two operations per pixel: the module gets
    // the mask and both (background in the high byte). From mask column 2
    // its rows are 1 1 0 0: the first two columns copy the source, the
    // other two invert the white page.
    ASSERT_EQ(1, StartPage(dc));
    logDrawing(mode == kDirect);
    Log();
    EXPECT_TRUE(MaskBlt(dc, 40, 40, 4, 4, colour, 0, 0, mask, 2, 0, MakeRop4(SRCCOPY, DSTINVERT)));
    if (mode == kDirect) { EXPECT_EQ("BitBlt 40,40,44,44 rop 55cc src 5 mask\n", Log()); }
    // An operation that reads a source has none in PatBlt.
    SetLastError(0);
    EXPECT_FALSE(PatBlt(dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ("", Log());
    logDrawing(false);
    EXPECT_EQ(1, EndPage(dc));
    const std::vector<BYTE> masked = Page();
    for (int y = 40; y < 44; ++y) {
      EXPECT_EQ(src(0, y - 40), At(masked, 40, y));
      EXPECT_EQ(src(1, y - 40), At(masked, 41, y));
      EXPECT_EQ(RGB(0, 0, 0), At(masked, 42, y));
      EXPECT_EQ(RGB(0, 0, 0), At(masked, 43, y));
    }
    EXPECT_EQ(1, EndDoc(dc));
    DeleteDC(dc);
  }
  DeleteDC(colour);
  DeleteDC(mono);
  DeleteObject(colourBitmap);
  DeleteObject(monoBitmap);
  DeleteObject(mask);
}

// Hatch and pattern brushes in fills and pattern blits, strokes, and opaque
// text: drawn straight, in rows of 16 and in columns of 20 from the right
// (the last one starting left of the page), each with the paths and text
// declined (the interface rasterises them and sends blits) and with the
// module drawing them through the services. Every page equals the one drawn
// straight with declined calls; its pixels are checked against the tiles by
// hand: the diagonal cross hatch (rows 81 42 24 18 18 24 42 81) and a 3 x 5
// pattern that divides neither 16 nor 20, both anchored at the page origin.
TEST_F(Banding, PatternBrushesPathsAndTextInBandsAreThePageDrawnStraight) {
  const COLORREF white = RGB(255, 255, 255), blue = RGB(0, 0, 255);
  auto patternColour = [](int x, int y) {
    const int i = (y % 5) * 3 + x % 3;
    return i % 3 == 0 ? RGB(255, 0, 0) : i % 3 == 1 ? RGB(0, 160, 0) : RGB(250, 250, 0);
  };
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP tile = CreateBitmap(3, 5, 1, 32, nullptr);
  SelectObject(mem, tile);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(mem, x, y, patternColour(x, y));
  auto scene = [&](HDC dc) {
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, blue);
    HBRUSH pattern = CreatePatternBrush(tile);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    SetBkColor(dc, white);
    HGDIOBJ oldBrush = SelectObject(dc, hatch), oldPen = SelectObject(dc, pen);
#if ZV_DDI_RASTER
    EXPECT_TRUE(Rectangle(dc, 5, 5, 45, 40));
    SelectObject(dc, pattern);
    SelectObject(dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Rectangle(dc, 40, 20, 89, 67));
    IntersectClipRect(dc, 0, 0, 60, 70);
    SelectObject(dc, pen);
    EXPECT_TRUE(Ellipse(dc, 50, 2, 80, 18));
    SelectClipRgn(dc, nullptr);
#endif
    SelectObject(dc, hatch);
    EXPECT_TRUE(PatBlt(dc, 8, 45, 25, 20, PATCOPY)) << GetLastError();
#if ZV_DDI_FONTS
    SetTextColor(dc, RGB(128, 0, 0));
    SetBkColor(dc, RGB(200, 255, 255));
    SetBkMode(dc, OPAQUE);
    EXPECT_TRUE(TextOutW(dc, 46, 1, u"Bands", 5));
    SetBkMode(dc, TRANSPARENT);
#endif
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(hatch);
    DeleteObject(pattern);
    DeleteObject(pen);
  };
  struct Run {
    Mode mode;
    bool services;
  } runs[] = {{kDirect, false}, {kDirect, true}, {kRows, false}, {kRows, true}, {kColumns, false}, {kColumns, true}};
  std::vector<BYTE> reference;
  for (const Run& r : runs) {
    SCOPED_TRACE(std::to_string(r.mode) + (r.services ? " services" : " declined"));
    HDC dc = Open(r.mode, r.services);
    ASSERT_NE(nullptr, dc) << GetLastError();
    ASSERT_EQ(1, StartPage(dc));
    scene(dc);
    ASSERT_EQ(1, EndPage(dc)) << GetLastError();
    const std::vector<BYTE> page = Page();
    EXPECT_EQ(1, EndDoc(dc));
    DeleteDC(dc);
    ASSERT_EQ(size_t(kWidth) * kHeight * 3, page.size());
    // The hatch of the pattern blit (8..33 x 45..65).
    auto hatchAt = [&](int x, int y) {
      static constexpr BYTE kRows[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
      return (kRows[y % 8] & (0x80 >> (x % 8))) ? blue : white;
    };
    for (int y = 45; y < 65; ++y)
      for (int x = 8; x < 33; ++x) ASSERT_EQ(hatchAt(x, y), At(page, x, y)) << x << "," << y;
#if ZV_DDI_RASTER
    // Inside the framed hatch rectangle, clear of its 3-pixel pen.
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 40; ++x) ASSERT_EQ(hatchAt(x, y), At(page, x, y)) << x << "," << y;
    // The pattern rectangle across band edges, to the page's right edge.
    for (int y = 24; y < 66; ++y)
      for (int x = 46; x < 88; ++x) ASSERT_EQ(patternColour(x, y), At(page, x, y)) << x << "," << y;
#endif
    if (reference.empty()) {
      reference = page;
      continue;
    }
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (At(page, x, y) != At(reference, x, y) && ++differ < 5) ADD_FAILURE() << x << "," << y;
    EXPECT_EQ(0, differ);
  }
  DeleteDC(mem);
  DeleteObject(tile);
}

}  // namespace

namespace {

// Everything of a path a module or the rasteriser reads: the object's
// fields, the sub-paths, the pieces as PATHOBJ_bEnum hands them out and the
// bounds.
std::string PathText(zv::ddi::Path& p) {
  std::string s = "fl " + std::to_string(p.fl) + " curves " + std::to_string(p.cCurves) + "\n";
  for (const auto& sp : p.SubPaths()) {
    s += sp.closed ? "closed" : "open";
    for (size_t i = 0; i < sp.points.size(); ++i)
      s += " " + std::to_string(sp.points[i].x) + "," + std::to_string(sp.points[i].y) +
           (i && sp.bezier[i - 1] ? "b" : "");
    s += "\n";
  }
  PATHOBJ_vEnumStart(&p);
  PATHDATA pd{};
  BOOL more;
  do {
    more = PATHOBJ_bEnum(&p, &pd);
    s += "piece " + std::to_string(pd.flags);
    for (ULONG i = 0; i < pd.count; ++i) s += " " + std::to_string(pd.pptfx[i].x) + "," + std::to_string(pd.pptfx[i].y);
    s += "\n";
  } while (more);
  RECTFX b;
  PATHOBJ_vGetBounds(&p, &b);
  return s + "bounds " + std::to_string(b.xLeft) + "," + std::to_string(b.yTop) + "," + std::to_string(b.xRight) +
         "," + std::to_string(b.yBottom);
}

}  // namespace

// A call's path is moved to each band it is played into by writing its
// points over the copy it kept: each band's path is the one BandPath makes
// for that band, whatever a module wrote into the path handed to it before
// (its pieces' points, its fields, an enumeration left half-way), and the
// copy and its pieces' memory stay the same from band to band.
TEST(BandPaths, ACallsCopyMovedToEachBandIsTheBandsOwnPath) {
  using zv::ddi::Path;
  auto fx = [](LONG x, LONG y) { return POINTFIX{x * 16 + 3, y * 16 - 5}; };
  Path lines;  // lines, a curve, a closed figure and a figure after it
  lines.MoveTo(fx(1, 2));
  lines.LineTo(fx(40, 2));
  lines.BezierTo(fx(50, 10), fx(30, 60), fx(5, 70));
  lines.LineTo(fx(3, 30));
  lines.Close();
  lines.LineTo(fx(80, 80));
  lines.MoveTo(fx(-7, 1000));
  Path pieces;  // pieces as they stand
  pieces.AddPiece(PD_BEGINSUBPATH, {fx(2, 2), fx(10, 2), fx(10, 10)});
  pieces.AddPiece(PD_ENDSUBPATH | PD_CLOSEFIGURE, {fx(2, 10)});
  Path both = lines;  // sub-paths and pieces: BandPath keeps the sub-paths alone
  both.AddPiece(PD_BEGINSUBPATH | PD_ENDSUBPATH, {fx(5, 5), fx(6, 6)});
  const std::vector<POINTL> origins = {{0, 0}, {0, 64}, {64, 64}, {-3, 7000}, {64, 64}, {1 << 20, -(1 << 20)}};
  for (Path* source : {&lines, &pieces, &both}) {
    SCOPED_TRACE(PathText(*source));
    zv::gdi::BandPathCopy copy;
    Path* first = nullptr;
    const POINTFIX* firstPoints = nullptr;
    for (POINTL origin : origins) {
      zv::gdi::Band band;
      band.active = true;
      band.origin = origin;
      band.page = RECTL{origin.x, origin.y, origin.x + 64, origin.y + 64};
      Path& moved = copy.For(*source, band);
      Path expected = zv::gdi::BandPath(*source, band);
      EXPECT_EQ(PathText(expected), PathText(moved)) << origin.x << "," << origin.y;
      if (!first) {
        first = &moved;
        firstPoints = moved.Pieces()[0].points.data();
      }
      EXPECT_EQ(first, &moved);
      if (source != &both) {
        EXPECT_EQ(firstPoints, moved.Pieces()[0].points.data());
      }
      // A module writes into what it was handed and stops half-way.
      PATHOBJ_vEnumStart(&moved);
      PATHDATA pd{};
      PATHOBJ_bEnum(&moved, &pd);
      for (ULONG i = 0; i < pd.count; ++i) pd.pptfx[i] = POINTFIX{7, 7};
      moved.fl = 0x55;
      moved.cCurves = 99;
    }
  }
}

// Pieces made again after the points changed are cut as a new path's are.
TEST(BandPaths, PiecesMadeAgainInTheirMemoryAreCutAsANewPathsAre) {
  using zv::ddi::Path;
  Path q;
  q.MoveTo({0, 0});
  for (int i = 1; i < 8; ++i) q.LineTo({i * 16, 0});
  q.BezierTo({1, 1}, {2, 2}, {3, 3});
  q.LineTo({9, 9});
  q.SetSplit(3);
  Path r = q;
  const size_t before = r.Pieces().size();
  ASSERT_TRUE(r.TakeMovedPoints(q, 16, -32));
  Path s;
  s.MoveTo({-16, 32});
  for (int i = 1; i < 8; ++i) s.LineTo({i * 16 - 16, 32});
  s.BezierTo({-15, 33}, {-14, 34}, {-13, 35});
  s.LineTo({-7, 41});
  s.SetSplit(3);
  EXPECT_EQ(PathText(s), PathText(r));
  EXPECT_EQ(before, r.Pieces().size());
  // Another shape is refused and changes nothing.
  Path other;
  other.MoveTo({0, 0});
  other.LineTo({5, 5});
  EXPECT_FALSE(r.TakeMovedPoints(other, 0, 0));
  EXPECT_EQ(PathText(s), PathText(r));
}

// A kept call's clip set for each band in place is the clip BandClip gives
// the band, field by field, whatever a module's enumeration or writes left
// in it: for a trivial clip (the band's rectangle), a rectangle and a
// region (cut to the band), and the zero band (the clip as it is).
TEST(BandPaths, AClipSetForEachBandInPlaceIsTheBandsClip) {
  using zv::ddi::Clip;
  auto text = [](const Clip& c) {
    std::string s = std::to_string(c.iUniq) + " " + std::to_string(c.rclBounds.left) + "," +
                    std::to_string(c.rclBounds.top) + "," + std::to_string(c.rclBounds.right) + "," +
                    std::to_string(c.rclBounds.bottom) + " " + std::to_string(c.iDComplexity) + " " +
                    std::to_string(c.iFComplexity) + " " + std::to_string(c.iMode) + " " +
                    std::to_string(c.fjOptions) + " cursor " + std::to_string(c.cursor) + " direction " +
                    std::to_string(c.direction) + " order " + std::to_string(c.order.size()) +
                    (c.outline ? " outline" : "") + " |";
    for (const RECTL& r : c.rects)
      s += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
    return s;
  };
  const std::vector<Clip> clips = {Clip(), Clip::Rect(RECTL{10, 20, 300, 400}, 7),
                                   Clip::Region({{0, 0, 50, 30}, {70, 0, 90, 30}, {0, 30, 200, 90}}, 9)};
  for (const Clip& page : clips) {
    Clip kept;
    for (POINTL origin : std::vector<POINTL>{{0, 0}, {64, 0}, {0, 64}, {128, 128}, {0, 0}}) {
      zv::gdi::Band band;
      band.active = origin.x || origin.y || &page != &clips[0];
      band.origin = origin;
      band.page = RECTL{origin.x, origin.y, origin.x + 64, origin.y + 64};
      zv::gdi::SetBandClip(kept, page, band);
      EXPECT_EQ(text(zv::gdi::BandClip(page, band)), text(kept)) << origin.x << "," << origin.y;
      // A module enumerates the clip, stops half-way and writes into it.
      CLIPOBJ_cEnumStart(&kept, TRUE, CT_RECTANGLES, CD_LEFTDOWN, 0);
      kept.iMode = 0x33;
      kept.fjOptions = 0x44;
      kept.iUniq = 77;
    }
  }
}
