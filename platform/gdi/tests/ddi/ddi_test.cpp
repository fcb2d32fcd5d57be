// The printer-driver side of the graphics interface: printer DCs driven by a
// graphics module, and the surface and palette services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/gdi/tests/ddi/test_machine.h"

namespace {

using LogFn = void (*)(std::string*);

class PrinterDriver : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Ddi Driver";
  static constexpr const char16_t* kPrinter = u"ZV Ddi Printer";
  static constexpr const char16_t* kPlain = u"ZV Plain Printer";
  HMODULE held_ = nullptr;
  LogFn log_ = nullptr;

  void SetUp() override {
    ddi_test::FreshMachine();
    ASSERT_NO_FATAL_FAILURE(ddi_test::InstallTestDriver(kDriver, ZV_DDI_TEST_DRIVER, u"zvtestdrv.so"));
    // A driver whose graphics module is not a module.
    {
      using namespace zv::spool;
      auto plain = DriverFolder(u"ZV Plain Driver");
      ASSERT_TRUE(zv::CreateDirectories(plain));
      std::ofstream(plain / "plain.so") << "not a module";
      std::ofstream(plain / "zvdrv.ini") << "[x]\n";
      DriverSpec d;
      d.name = u"ZV Plain Driver";
      d.driverFile = u"plain.so";
      d.dataFile = u"zvdrv.ini";
      d.configFile = u"zvdrv.ini";
      ASSERT_EQ(ERROR_SUCCESS, InstallDriver(d));
    }
    ASSERT_NO_FATAL_FAILURE(ddi_test::AddNulPrinter(kPrinter, kDriver));
    ASSERT_NO_FATAL_FAILURE(ddi_test::AddNulPrinter(kPlain, u"ZV Plain Driver"));
    // Holding the module keeps its log across DrvDisableDriver.
    std::u16string path = zv::spool::DriverFolderWindows(kDriver) + u"\\zvtestdrv.so";
    held_ = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, held_);
    log_ = reinterpret_cast<LogFn>(GetProcAddress(held_, "TestDriverLog"));
    ASSERT_NE(nullptr, log_);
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
  static std::vector<BYTE> Devmode(short copies) {
    std::vector<BYTE> b(sizeof(DEVMODEW) + 8, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(b.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 8;
    dm->dmCopies = copies;
    return b;
  }
};

TEST_F(PrinterDriver, DcEnablesTheModuleDrivesTheDocumentAndDisablesAtDelete) {
  auto dm = Devmode(2);
  const int objects = zv::LiveDdiObjects();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
  ASSERT_NE(nullptr, dc) << GetLastError();
  EXPECT_EQ(1, zv::EnabledGraphicsModules());
  EXPECT_EQ("EnableDriver 131072\n"
            "EnablePDEV ZV Ddi Printer caps 320 devinfo 312 patterns 6 printer devmode 2\n"
            "CompletePDEV same-hdev\n"
            "EnableSurface\n",
            Log());
  // The capabilities come from the module's GDIINFO.
  const std::pair<int, int> caps[] = {{TECHNOLOGY, DT_RASPRINTER}, {HORZSIZE, 200},     {VERTSIZE, 287},
                                      {HORZRES, 4760},             {VERTRES, 6814},     {LOGPIXELSX, 600},
                                      {LOGPIXELSY, 600},           {PHYSICALWIDTH, 4960}, {PHYSICALHEIGHT, 7014},
                                      {PHYSICALOFFSETX, 100},      {PHYSICALOFFSETY, 120}, {BITSPIXEL, 24},
                                      {PLANES, 1},                 {NUMCOLORS, -1},     {TEXTCAPS, 0x1BD5}};
  for (auto [index, value] : caps) EXPECT_EQ(value, GetDeviceCaps(dc, index)) << index;

  DOCINFOW di{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_EQ(1, StartPage(dc));
  ASSERT_EQ(1, EndPage(dc));
  ASSERT_EQ(1, EndDoc(dc));
  EXPECT_EQ("StartDoc Report job " + std::to_string(job) + " mine\nStartPage mine\nSendPage mine\nEndDoc 0 mine\n", Log());

  // A driver that ends a job it could not print (ERROR_PRINT_CANCELLED left
  // behind, its end still TRUE): the document fails with that error, and the
  // job is ended all the same (a new document can start).
  {
    auto cancelled = Devmode(14);
    HDC c = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(cancelled.data()));
    ASSERT_NE(nullptr, c);
    ASSERT_GT(StartDocW(c, &di), 0);
    ASSERT_EQ(1, StartPage(c));
    ASSERT_EQ(1, EndPage(c));
    SetLastError(0);
    EXPECT_EQ(SP_ERROR, EndDoc(c));
    EXPECT_EQ(DWORD(ERROR_PRINT_CANCELLED), GetLastError());
    EXPECT_GT(StartDocW(c, &di), 0);
    EXPECT_EQ(1, AbortDoc(c));
    EXPECT_TRUE(DeleteDC(c));
    Log();
  }

  // A second DC shares the enabled module; the last DeleteDC disables it.
  HDC dc2 = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
  ASSERT_NE(nullptr, dc2);
  EXPECT_EQ(std::string::npos, Log().find("EnableDriver"));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ("DisableSurface\nDisablePDEV\n", Log());
  EXPECT_TRUE(DeleteDC(dc2));
  EXPECT_EQ("DisableSurface\nDisablePDEV\nDisableDriver\n", Log());
  EXPECT_EQ(0, zv::EnabledGraphicsModules());
  EXPECT_EQ(objects, zv::LiveDdiObjects());
}

TEST_F(PrinterDriver, DeleteInADocumentAbortsAndARefusedStartDocFails) {
  auto dm = Devmode(1);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
  ASSERT_NE(nullptr, dc);
  Log();
  DOCINFOW refuse{sizeof(DOCINFOW), u"refuse", nullptr, nullptr, 0};
  EXPECT_EQ(SP_ERROR, StartDocW(dc, &refuse));
  DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_EQ(1, StartPage(dc));
  Log();
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ("EndDoc 1 mine\nDisableSurface\nDisablePDEV\nDisableDriver\n", Log());
}

// The driver's start of a document may use the interface (a dialog that
// asks for the job's password makes its fonts): the call runs without the
// interface's lock, which would wait for itself for ever.
TEST_F(PrinterDriver, StartDocMayUseTheInterface) {
  auto dm = Devmode(1);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
  ASSERT_NE(nullptr, dc);
  Log();
  DOCINFOW di{sizeof(DOCINFOW), u"asks", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  EXPECT_EQ("StartDoc asks job " + std::to_string(job) + " mine\nfont made\n", Log());
  // The document is under way: a second start is refused, its end goes through.
  EXPECT_EQ(SP_ERROR, StartDocW(dc, &di));
  EXPECT_EQ(1, EndDoc(dc));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrinterDriver, EnableFailuresLeaveNothingLoaded) {
  // No DEVMODE (the printer has none stored): DrvEnablePDEV refuses.
  const int objects = zv::LiveDdiObjects();
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDCW(nullptr, kPrinter, nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // The surface fails: the PDEV is disabled again.
  auto dm = Devmode(13);
  EXPECT_EQ(nullptr, CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data())));
  EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("EnableSurface\nDisablePDEV\nDisableDriver\n")) << log;
  EXPECT_EQ(0, zv::EnabledGraphicsModules());
  EXPECT_EQ(objects, zv::LiveDdiObjects());
}

TEST_F(PrinterDriver, PrinterWithoutGraphicsModuleKeepsAPlainJob) {
  HDC dc = CreateDCW(nullptr, kPlain, nullptr, nullptr);
  ASSERT_NE(nullptr, dc);
  EXPECT_FALSE(zv::PrinterDcDriver(dc, nullptr, nullptr));
  EXPECT_EQ(0, GetDeviceCaps(dc, HORZRES));
  DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
  EXPECT_GT(StartDocW(dc, &di), 0);
  EXPECT_EQ(1, EndDoc(dc));
  EXPECT_TRUE(DeleteDC(dc));
}

// Erasing sets exactly the pixels of the rectangle cut to the surface, in
// every format, from rectangles that start and end inside bytes, against
// the pixels set one by one by the format's layout: on rows with padding and
// on rows without (a width whose rows are contiguous, filled as one block),
// top-down and bottom-up, in a colour of unlike bytes and in white (one
// byte value).
TEST(DdiServices, EraseSetsTheRectanglesPixelsAndNothingElse) {
  const int bpps[] = {1, 4, 8, 16, 24, 32};
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  const RECTL rects[] = {{0, 0, 37, 5}, {3, 1, 4, 2}, {5, 0, 29, 5}, {-4, -2, 11, 3}, {9, 2, 100, 100},
                         {7, 3, 7, 4},  {20, 4, 10, 5}, {1, 1, 8, 4}, {0, 1, 32, 4},  {-1, 0, 40, 9}};
  // 37 pixels: padded rows but at 32 bits; 32: no padding in any format.
  const LONG widths[] = {37, 32};
  for (const ULONG colour : {0xA5C3E17Bu, 0xFFFFFFFFu}) {
    for (const LONG width : widths) {
      for (const FLONG direction : {FLONG(BMF_TOPDOWN), FLONG(0)}) {
        for (int f = 0; f < 6; ++f) {
          for (const RECTL& r : rects) {
            const LONG height = 5;
            HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, 0, formats[f], direction, nullptr));
            ASSERT_NE(nullptr, h);
            SURFOBJ* so = EngLockSurface(h);
            BYTE* bits = static_cast<BYTE*>(so->pvBits);
            const ptrdiff_t scan0 = static_cast<BYTE*>(so->pvScan0) - bits;
            for (ULONG i = 0; i < so->cjBits; ++i) bits[i] = BYTE(i * 37 + 11);
            std::vector<BYTE> expected(bits, bits + so->cjBits);
            const int bpp = bpps[f];
            for (LONG y = std::max<LONG>(0, r.top); y < std::min(height, r.bottom); ++y) {
              for (LONG x = std::max<LONG>(0, r.left); x < std::min(width, r.right); ++x) {
                for (int b = 0; b < bpp; ++b) {
                  // Bit b of the pixel, counted from its lowest: sub-byte
                  // pixels sit high bit first in their byte, wider ones byte
                  // by byte.
                  const bool on = (colour >> b) & 1;
                  size_t bit;
                  if (bpp < 8) {
                    bit = size_t(x) * bpp + (bpp - 1 - b);
                  } else {
                    bit = size_t(x) * bpp + (b / 8) * 8 + (7 - b % 8);
                  }
                  BYTE& byte = expected[size_t(scan0 + ptrdiff_t(y) * so->lDelta) + bit / 8];
                  const BYTE m = BYTE(0x80 >> (bit % 8));
                  byte = on ? BYTE(byte | m) : BYTE(byte & ~m);
                }
              }
            }
            RECTL copy = r;
            EXPECT_TRUE(EngEraseSurface(so, &copy, colour));
            EXPECT_EQ(expected, std::vector<BYTE>(bits, bits + so->cjBits))
                << bpp << " bits, " << width << " wide, " << (direction ? "top-down" : "bottom-up") << ", colour "
                << std::hex << colour << std::dec << ", {" << r.left << ", " << r.top << ", " << r.right << ", "
                << r.bottom << "}";
            EXPECT_TRUE(EngDeleteSurface(h));
          }
        }
      }
    }
  }
}

TEST(DdiServices, BitmapsSurfacesAndPalettes) {
  // Rows: 4-byte multiples, top-down or bottom-up.
  struct Case {
    ULONG format;
    LONG width;
    LONG row;
  } cases[] = {{BMF_1BPP, 33, 8}, {BMF_4BPP, 9, 8}, {BMF_8BPP, 5, 8}, {BMF_16BPP, 3, 8}, {BMF_24BPP, 5, 16},
               {BMF_32BPP, 3, 12}};
  for (auto c : cases) {
    for (FLONG fl : {FLONG(BMF_TOPDOWN), FLONG(0)}) {
      HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{c.width, 3}, 0, c.format, fl, nullptr));
      ASSERT_NE(nullptr, h) << c.format;
      SURFOBJ* so = EngLockSurface(h);
      ASSERT_NE(nullptr, so);
      EXPECT_EQ(ULONG(c.row * 3), so->cjBits);
      EXPECT_EQ(fl ? c.row : -c.row, so->lDelta);
      EXPECT_EQ(fl ? so->pvBits : static_cast<BYTE*>(so->pvBits) + 2 * c.row, so->pvScan0);
      EXPECT_EQ(STYPE_BITMAP, so->iType);
      RECTL all{0, 0, c.width, 3};
      EXPECT_TRUE(EngEraseSurface(so, &all, 0xFFFFFFFF));
      // Every pixel bit of the rows is set, the padding is not.
      int bpp[] = {0, 1, 4, 8, 16, 24, 32};
      LONG bits = c.width * bpp[c.format];
      const BYTE* row0 = static_cast<const BYTE*>(so->pvScan0);
      EXPECT_EQ(0xFF, row0[0]);
      if (bits % 8) { EXPECT_EQ(BYTE(0xFF00 >> (bits % 8)), row0[bits / 8]); }
      EngUnlockSurface(so);
      EXPECT_TRUE(EngDeleteSurface(h));
      EXPECT_FALSE(EngDeleteSurface(h));
      EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
      EXPECT_EQ(nullptr, EngLockSurface(h));
    }
  }
  // The caller's bits stay the caller's.
  BYTE mine[16] = {};
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 4, BMF_8BPP, BMF_TOPDOWN, mine));
  SURFOBJ* so = EngLockSurface(h);
  RECTL r{1, 1, 3, 3};
  EXPECT_TRUE(EngEraseSurface(so, &r, 7));
  EXPECT_EQ(7, mine[5]);
  EXPECT_EQ(0, mine[4]);
  EngDeleteSurface(h);
  // Refused sizes and formats.
  EXPECT_EQ(nullptr, EngCreateBitmap(SIZEL{0, 4}, 0, BMF_8BPP, 0, nullptr));
  EXPECT_EQ(nullptr, EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8RLE, 0, nullptr));
  EXPECT_EQ(nullptr, EngCreateBitmap(SIZEL{4, 4}, 2, BMF_8BPP, 0, nullptr));
  EXPECT_EQ(nullptr, EngCreateBitmap(SIZEL{70000, 70000}, 0, BMF_32BPP, 0, nullptr));
  EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  // A device surface has no pixels to erase; it cannot be associated with a
  // device that does not exist.
  HSURF dev = EngCreateDeviceSurface(nullptr, SIZEL{100, 100}, BMF_24BPP);
  ASSERT_NE(nullptr, dev);
  so = EngLockSurface(dev);
  EXPECT_EQ(STYPE_DEVICE, so->iType);
  EXPECT_FALSE(EngEraseSurface(so, &r, 0));
  EXPECT_FALSE(EngAssociateSurface(dev, reinterpret_cast<HDEV>(dev), HOOK_BITBLT));
  EXPECT_TRUE(EngMarkBandingSurface(dev));
  EXPECT_TRUE(EngDeleteSurface(dev));
  // Palettes.
  ULONG grey[256];
  for (int i = 0; i < 256; ++i) grey[i] = ULONG(i * 0x010101);
  HPALETTE p = EngCreatePalette(PAL_INDEXED, 256, grey, 0, 0, 0);
  ASSERT_NE(nullptr, p);
  HPALETTE q = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(nullptr, EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(nullptr, EngCreatePalette(0x40, 0, nullptr, 0, 0, 0));
  EXPECT_TRUE(EngDeletePalette(p));
  EXPECT_TRUE(EngDeletePalette(q));
  EXPECT_FALSE(EngDeletePalette(q));
  // A surface handle is not a palette handle.
  HSURF s = EngCreateDeviceSurface(nullptr, SIZEL{1, 1}, BMF_1BPP);
  EXPECT_FALSE(EngDeletePalette(reinterpret_cast<HPALETTE>(s)));
  EXPECT_TRUE(EngDeleteSurface(s));
}

}  // namespace
