// Page geometry, GDIINFO, DEVINFO and the paper source, against values worked
// out by hand from the DEVMODE of fixture.h (A4, 600 dpi, printable 4760 x
// 6816, margins 100 horizontal and 120 vertical in 1/600 inch).
#include "render/zvrender/geometry.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "platform/base/strings.h"
#include "render/zvrender/tests/fixture.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "render/spoolstream/job_settings.h"
#include "render/zvrender/document.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/settings/convpageprop.h"

namespace {

using namespace zvtest;

struct Result {
  int ok;
  std::unique_ptr<RenderPDEV> pdev;
  GDIINFO gi;
  DEVINFO di;
};

Result Enable(std::vector<BYTE> dm, std::vector<BYTE> prop = MakeProperty()) {
  Result r{0, std::make_unique<RenderPDEV>(), {}, {}};
  std::memset(r.pdev.get(), 0, sizeof(RenderPDEV));
  BYTE block[kDeviceBlockSize];
  std::memcpy(block, Block(dm), sizeof block);
  r.ok = SetupPDEVFromDevmode(r.pdev.get(), block, prop.data(), dm.data());
  if (!r.ok) return r;
  FillGdiInfo(r.pdev.get(), sizeof r.gi, &r.gi);
  FillDevInfo(&r.di, sizeof r.di, r.pdev.get());
  MapPaperSource(r.pdev.get(), block, prop.data());
  return r;
}

struct Expected {
  const char* what;
  ULONG horzSize, vertSize, horzRes, vertRes, logPixels, aspectX, aspectXY;
  LONG denStyle, offX, offY, physW, physH;
  DWORD scale;
};

void Check(const Expected& e, const Result& r) {
  SCOPED_TRACE(e.what);
  ASSERT_EQ(1, r.ok);
  const GDIINFO& g = r.gi;
  EXPECT_EQ(0x500u, g.ulVersion);
  EXPECT_EQ(DT_RASPRINTER, g.ulTechnology);
  EXPECT_EQ(e.horzSize, g.ulHorzSize);
  EXPECT_EQ(e.vertSize, g.ulVertSize);
  EXPECT_EQ(e.horzRes, g.ulHorzRes);
  EXPECT_EQ(e.vertRes, g.ulVertRes);
  EXPECT_EQ(e.logPixels, g.ulLogPixelsX);
  EXPECT_EQ(e.logPixels, g.ulLogPixelsY);
  EXPECT_EQ(e.aspectX, g.ulAspectX);
  EXPECT_EQ(e.aspectX, g.ulAspectY);
  EXPECT_EQ(e.aspectXY, g.ulAspectXY);
  EXPECT_EQ(0x1BD5u, g.flTextCaps);
  EXPECT_EQ(1, g.xStyleStep);
  EXPECT_EQ(e.denStyle, g.denStyleStep);
  EXPECT_EQ(e.offX, g.ptlPhysOffset.x);
  EXPECT_EQ(e.offY, g.ptlPhysOffset.y);
  EXPECT_EQ(e.physW, g.szlPhysSize.cx);
  EXPECT_EQ(e.physH, g.szlPhysSize.cy);
  EXPECT_EQ(e.scale, r.pdev->page.scaleX);
  EXPECT_EQ(e.scale, r.pdev->page.scaleY);
  // The PDEV's printable size is what GDI was told.
  EXPECT_EQ(e.horzRes, r.pdev->page.printableWidth);
  EXPECT_EQ(e.vertRes, r.pdev->page.printableHeight);
}

TEST(Geometry, A4At600DpiPortraitAndLandscape) {
  // Portrait: printable 4760 x 6816, physical 4960 x 7056; sizes 4760*254/6000
  // = 201 and 6816*254/6000 = 288 mm; aspect 600*1000/100/100 = 60, aspect XY
  // 6000*1414/100000 = 84; style step 6000/500 = 12.
  Check({"portrait", 201, 288, 4760, 6816, 600, 60, 84, 12, 100, 120, 4960, 7056, 1000}, Enable(MakeDevmode()));
  // Landscape: the printable halves swap (6816 x 4760) and so do the margins
  // (left from +44 = 120, top from +42 = 100).
  auto dm = MakeDevmode();
  Public(dm.data())->dmOrientation = 2;
  Check({"landscape", 288, 201, 6816, 4760, 600, 60, 84, 12, 120, 100, 7056, 4960, 1000}, Enable(dm));
  // dmScale 50 doubles the millimetres and halves the pixels per inch:
  // (201*100+25)/50 = 402, (600*100*50+50)/100 = 300.
  dm = MakeDevmode();
  Public(dm.data())->dmScale = 50;
  Result r = Enable(dm);
  EXPECT_EQ(402u, r.gi.ulHorzSize);
  EXPECT_EQ(576u, r.gi.ulVertSize);
  EXPECT_EQ(300u, r.gi.ulLogPixelsX);
  // With +2124 bit 2 the sizes come from the paper: 2100/10 - ((100*254/600+5)/10)*2
  // = 210 - 8 = 202 and 297 - ((120*254/600+5)/10)*2 = 297 - 10 = 287.
  dm = MakeDevmode();
  SetPD(dm.data(), 2124, 0x4);
  r = Enable(dm);
  EXPECT_EQ(202u, r.gi.ulHorzSize);
  EXPECT_EQ(287u, r.gi.ulVertSize);
}

TEST(Geometry, ScalingToAnotherPaper) {
  // A4 scaled to A5 (output paper 11: 1480 x 2100 in 0.1 mm, printable 3296 x
  // 4760): x = (1480-100)*1000/(2100-100) = 690, y = (2100-100)*1000/(2970-100)
  // = 696; both 690. Pixels: 4760*690/1000 = 3284, 6816*690/1000 = 4703.
  auto dm = MakeDevmode();
  BYTE* d = dm.data();
  SetPW(d, 18, 0x1);
  SetPW(d, 40, 11);
  SetPW(d, 132, 1480);
  SetPW(d, 136, 2100);
  SetPW(d, 128, 3296);
  SetPW(d, 130, 4760);
  Result r = Enable(dm);
  Check({"A4 on A5", 201, 288, 3284, 4703, 414, 41, 58, 8, 69, 82, 3422, 4868, 690}, r);
  EXPECT_EQ(11u, r.pdev->page.outputPaperCode);
  EXPECT_EQ(3296u, r.pdev->page.outputPrintableWidth);
  EXPECT_EQ(4760u, r.pdev->page.outputPrintableHeight);
  EXPECT_EQ(11, PW(r.pdev->devmode, 40));
  // The stored percentages (+18 bit 1): 73 % and 81 % give 730 and 810, then
  // both the smaller.
  SetPW(d, 18, 0x3);
  SetPW(d, 36, 73);
  SetPW(d, 38, 81);
  r = Enable(dm);
  EXPECT_EQ(730u, r.pdev->page.scaleX);
  EXPECT_EQ(730u, r.pdev->page.scaleY);
  // A document paper no larger than its border cannot be scaled: refused.
  SetPW(d, 18, 0x1);
  SetPW(d, 84, 100);
  EXPECT_EQ(0, Enable(dm).ok);
}

TEST(Geometry, PagesPerSheet) {
  // The layout rectangle is the whole A4 (0, 0, 2100, 2970 in 0.1 mm): 4960 x
  // 7015 pixels. Two a sheet: X = (7015-2*120)*50/4960 = 68, Y = 4960*100/7015
  // = 70: factor 680. Four a sheet: X = (4960-2*120)*50/4960 = 47,
  // Y = (7015-2*100)*50/7015 = 48: factor 470.
  struct Case {
    WORD kind;
    DWORD scale;
  } cases[] = {{1, 680}, {2, 680}, {3, 470}, {4, 1000}};
  for (auto c : cases) {
    auto dm = MakeDevmode();
    BYTE* d = dm.data();
    SetPW(d, 18, 0x8);
    SetPW(d, 42, c.kind);
    BYTE* rect = d + kPublicSize + 140;
    SetDword(rect, 8, 2100);
    SetDword(rect, 12, 2970);
    Result r = Enable(dm);
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(c.scale, r.pdev->page.scaleX) << c.kind;
    EXPECT_EQ(c.scale, r.pdev->page.scaleY) << c.kind;
    EXPECT_EQ(4760u * c.scale / 1000, r.gi.ulHorzRes) << c.kind;
    // An arranger job keeps 1000 whatever the kind.
    SetPD(d, 2128, 0x400);
    SetPW(d, 18, 0x8);
    SetPW(d, 42, c.kind);
    EXPECT_EQ(1000u, Enable(dm).pdev->page.scaleX);
  }
  EXPECT_EQ(68, FitScaleFactor(4960, 7015, 120, 100, 1, 600, 1, false));
  EXPECT_EQ(47, FitScaleFactor(4960, 7015, 120, 100, 1, 600, 3, false));
  // Landscape two a sheet: X = (7015-240)*50/4960 = 68 (l = 0), Y = 4960*100/7015 = 70.
  EXPECT_EQ(68, FitScaleFactor(4960, 7015, 120, 100, 2, 600, 1, false));
  // Paper 527 at 600 dpi (l = 80): X = (7015-240)*50/4960 = 68, Y = (4960-80)*100/7015 = 69.
  EXPECT_EQ(68, FitScaleFactor(4960, 7015, 120, 100, 1, 600, 2, true));
  // Four a sheet on 527: X = (4960 - 2*(120-80))*50/4960 = 49, Y = 48.
  EXPECT_EQ(48, FitScaleFactor(4960, 7015, 120, 100, 1, 600, 3, true));
  // Kinds outside 1..3 and zero extents: 100.
  EXPECT_EQ(100, FitScaleFactor(4960, 7015, 120, 100, 1, 600, 0, false));
  EXPECT_EQ(100, FitScaleFactor(0, 0, 120, 100, 1, 600, 1, false));
}

TEST(Geometry, UserDefinedSize) {
  // Paper code 300 is the first user-size entry (flag bit 0): 1500 x 2000 in
  // 0.1 mm at 600 dpi gives (1500*600+127)/254 = 3543 by (2000*600+127)/254 =
  // 4724; printable 3343 x 4484; 3343*254/6000 = 141 and 4484*254/6000 = 189 mm.
  auto dm = MakeDevmode();
  BYTE* d = dm.data();
  Public(d)->dmPaperSize = 300;
  SetPW(d, 76, 300);
  d[kPublicSize + 78] = 1;
  SetPW(d, 84, 1500);
  SetPW(d, 88, 2000);
  Result r = Enable(dm);
  Check({"user size", 141, 189, 3343, 4484, 600, 60, 84, 12, 100, 120, 3543, 4724, 1000}, r);
  EXPECT_EQ(256u, r.pdev->page.paperCode);
  EXPECT_EQ(256u, r.pdev->page.outputPaperCode);
  EXPECT_EQ(256, Public(r.pdev->devmode)->dmPaperSize);
  EXPECT_EQ(256, PW(r.pdev->devmode, 40));
  EXPECT_EQ(0u, r.pdev->page.rotation);
  // The same code in the second entry (+124 with +126), flag clear: not user-defined.
  d[kPublicSize + 78] = 0;
  SetPW(d, 124, 300);
  d[kPublicSize + 126] = 0x2;
  EXPECT_FALSE(IsUserDefinedPaper(d, 300));
  d[kPublicSize + 126] = 0x3;
  EXPECT_TRUE(IsUserDefinedPaper(d, 300));
  // Rotation is bit 1 of +126 when the output paper is not user-defined.
  dm = MakeDevmode();
  dm[kPublicSize + 126] = 0x2;
  EXPECT_EQ(1u, Enable(dm).pdev->page.rotation);
}

TEST(Geometry, Paper527) {
  // Portrait: the device margins +42 and +46 become 80 (1/600 inch) at 600 dpi,
  // 40 at 300, 160 at 1200, and 80 at any other resolution.
  struct Case {
    WORD deviceRes;
    WORD res;
    DWORD left;
  } cases[] = {{600, 600, 80}, {300, 300, 20}, {1200, 1200, 320}, {400, 400, 53}};
  for (auto c : cases) {
    auto dm = MakeDevmode();
    BYTE* d = dm.data();
    Public(d)->dmPaperSize = 527;
    SetPW(d, 12, c.res);
    SetWord(Block(dm), 38, c.deviceRes);
    Result r = Enable(dm);
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(c.left, r.pdev->page.leftMargin) << c.res;
    EXPECT_EQ(120u * c.res / 600, r.pdev->page.topMargin) << c.res;
  }
  // Landscape: printable from +172 (height) and +174 (width), margins unchanged.
  auto dm = MakeDevmode();
  BYTE* d = dm.data();
  Public(d)->dmPaperSize = 527;
  Public(d)->dmOrientation = 2;
  SetPW(d, 172, 3000);
  SetPW(d, 174, 5000);
  Result r = Enable(dm);
  ASSERT_EQ(1, r.ok);
  EXPECT_EQ(5000u, r.pdev->page.printableWidth);
  EXPECT_EQ(3000u, r.pdev->page.printableHeight);
  EXPECT_EQ(120u, r.pdev->page.leftMargin);
  EXPECT_EQ(100u, r.pdev->page.topMargin);
  // Two a sheet onto output paper 527 at 400 dpi: c = 80*400/600 = 53 pixels.
  dm = MakeDevmode();
  d = dm.data();
  Public(d)->dmPaperSize = 527;
  SetPW(d, 12, 400);
  SetPW(d, 18, 0x8);
  SetPW(d, 42, 3);
  BYTE* rect = d + kPublicSize + 140;
  SetDword(rect, 8, 2100);
  SetDword(rect, 12, 2970);
  r = Enable(dm);
  ASSERT_EQ(1, r.ok);
  // w = 400*((21000000+127)/254)/10000 = 3307, h = 400*116929/10000 = 4677;
  // l = 0 at 400 dpi; d from the margin +42, which paper 527 set to 80: 53 pixels.
  // X = (3307 - 2*53)*50/3307 = 48, Y = (4677 - 2*53)*50/4677 = 48.
  EXPECT_EQ(480u, r.pdev->page.scaleX);
}

TEST(Geometry, ZeroPrintableSizeFails) {
  auto dm = MakeDevmode();
  SetPW(dm.data(), 80, 0);
  EXPECT_EQ(0, Enable(dm).ok);
}

TEST(Geometry, DevInfoAndMaximumCopies) {
  zv::SetAnsiCodePage(932);
  auto dm = MakeDevmode();
  Result r = Enable(dm);
  EXPECT_EQ(0x53Fu, r.di.flGraphicsCaps);
  EXPECT_EQ(80, r.di.lfDefaultFont.lfHeight);  // 600*96/720
  EXPECT_EQ(128, r.di.lfDefaultFont.lfCharSet);
  EXPECT_EQ(0x12, r.di.lfDefaultFont.lfPitchAndFamily);
  EXPECT_EQ(0, r.di.lfAnsiVarFont.lfCharSet);
  EXPECT_EQ(0x31, r.di.lfAnsiFixFont.lfPitchAndFamily);
  EXPECT_EQ(8, r.di.cxDither);
  EXPECT_EQ(999u, r.pdev->page.maximumCopies);
  EXPECT_EQ(64u << 20, r.pdev->page.printerMemory);
  // The code page changed since: the default font loses its character set.
  zv::SetAnsiCodePage(1252);
  DEVINFO di{};
  FillDevInfo(&di, sizeof di, r.pdev.get());
  EXPECT_EQ(0, di.lfDefaultFont.lfCharSet);
  // +2096 bit 1: no journaling. +20 = 303: no maximum copies.
  SetPD(dm.data(), 2096, 0x2);
  SetPW(dm.data(), 20, 303);
  r = Enable(dm);
  EXPECT_EQ(0x253Fu, r.di.flGraphicsCaps);
  EXPECT_EQ(0u, r.pdev->page.maximumCopies);
  // Only min(size, 312) bytes are written.
  BYTE small[16];
  std::memset(small, 0xEE, sizeof small);
  FillDevInfo(reinterpret_cast<DEVINFO*>(small), 4, r.pdev.get());
  EXPECT_EQ(0x3F, small[0]);
  EXPECT_EQ(0xEE, small[4]);
}

// The paper source against device properties written by the settings'
// converter from the sample model, and the model's paper table read through
// the driver INI. The printer query gives each tray's paper source item the
// text id ("j") of the paper loaded in it as "bl"; the sample model names
// A4 (9) 1209, Letter (1) 1201, Legal (5) 1205, A5 (11) 1211 and the user
// size (256) 1256, and its paper sources are 263, 257, 258, 259 and 260 in
// that order.
struct Tray {
  WORD source, paper;  // paper 0: none reported
};

std::vector<BYTE> WrittenProperty(std::initializer_list<Tray> trays) {
  uicore_test::FixedFilePath path(std::filesystem::path(ZV_SAMPLE_MODEL_DIR) / "ZVP4500C.XML");
  UICore::CUICore core;
  EXPECT_NE(0, core.Initialize(&path, nullptr, nullptr, nullptr));
  for (const Tray& t : trays) {
    LONG text = 0;
    if (t.paper) {
      EXPECT_NE(0, core.GetItemAttributeInt(200, t.paper, u"j", &text)) << t.paper;
    }
    EXPECT_NE(0, core.SetItemAttributeInt(201, t.source, u"bl", text)) << t.source;
    EXPECT_NE(0, core.SetItemAttributeInt(201, t.source, u"bm", text ? 60086 : 0)) << t.source;
  }
  std::vector<BYTE> prop(zvrender::kDevicePropertySize, 0xCC);
  CConvPageProp conv;
  EXPECT_EQ(1, conv.GetDeviceProperty(prop.data(), &core, 0));
  return prop;
}

class PaperSource : public Machine {
 protected:
  // Enables a PDEV for dm and the device properties; the paper table is
  // read through the test machine's INI unless a reader is given.
  Result Enable(std::vector<BYTE> dm, const std::vector<BYTE>& prop, PaperTableReader reader = nullptr) {
    Result r{0, std::make_unique<RenderPDEV>(), {}, {}};
    std::memset(r.pdev.get(), 0, sizeof(RenderPDEV));
    std::strncpy(r.pdev->iniPath, iniWin_.c_str(), sizeof r.pdev->iniPath - 1);
    BYTE block[kDeviceBlockSize];
    std::memcpy(block, Block(dm), sizeof block);
    r.ok = reader ? SetupPDEVFromDevmode(r.pdev.get(), block, prop.data(), dm.data(), reader)
                  : SetupPDEVFromDevmode(r.pdev.get(), block, prop.data(), dm.data());
    if (r.ok) r.ok = reader ? MapPaperSource(r.pdev.get(), block, prop.data(), reader)
                            : MapPaperSource(r.pdev.get(), block, prop.data());
    return r;
  }
  static std::vector<BYTE> Job(short source, short paper, BYTE block60 = 0x8) {
    auto dm = MakeDevmode();
    Public(dm.data())->dmDefaultSource = source;
    Public(dm.data())->dmPaperSize = paper;
    Block(dm)[60] = block60;
    return dm;
  }
};

TEST_F(PaperSource, WrittenTableMapsTheSourceToTheTrayHoldingThePaper) {
  // The writer's own layout, by hand: the third entry is tray 258 with A4.
  auto written = WrittenProperty({{258, 9}, {259, 5}});
  EXPECT_EQ(258, Word(written.data(), 901 + 16));
  EXPECT_EQ(1209, Word(written.data(), 901 + 16 + 2));
  EXPECT_EQ(1205, Word(written.data(), 901 + 24 + 2));

  struct Case {
    const char* what;
    short source, paper;
    BYTE block60;
    std::initializer_list<Tray> trays;
    WORD expected;
  } cases[] = {
      {"kept: its tray holds the paper", 259, 9, 0x8, {{258, 9}, {259, 9}}, 259},
      {"moved to the first tray holding the paper", 257, 9, 0x8, {{257, 1}, {258, 5}, {259, 9}, {260, 9}}, 259},
      {"no tray holds it: the first with a paper", 257, 11, 0x8, {{258, 5}, {259, 9}}, 258},
      {"no tray reports a paper: kept", 257, 9, 0x8, {}, 257},
      {"a source without an entry", 270, 9, 0x8, {{259, 9}}, 259},
      {"a paper the model does not list", 257, 70, 0x8, {{259, 9}}, 259},
      {"source 263 kept", 263, 9, 0x8, {{259, 9}}, 263},
      {"source 266 kept", 266, 9, 0x8, {{259, 9}}, 266},
      {"device block bit 3 clear: kept", 257, 9, 0xF7, {{259, 9}}, 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Enable(Job(c.source, c.paper, c.block60), WrittenProperty(c.trays));
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(c.expected, r.pdev->page.paperSource);
    EXPECT_EQ(SHORT(c.expected), Public(r.pdev->devmode)->dmDefaultSource);
    EXPECT_EQ(c.paper, Public(r.pdev->devmode)->dmPaperSize);
  }
}

TEST_F(PaperSource, UserDefinedPaperGoesToTheTrayWithTheUserSize) {
  // Paper 300 is the DEVMODE's user size, which the model does not list: it
  // is the model's user size 256, so tray 260 (user size) wins over tray 258
  // (A4), which is first.
  auto dm = Job(257, 300);
  SetPW(dm.data(), 76, 300);
  dm[kPublicSize + 78] = 1;
  SetPW(dm.data(), 84, 1500);
  SetPW(dm.data(), 88, 2000);
  Result r = Enable(dm, WrittenProperty({{258, 9}, {260, 256}}));
  ASSERT_EQ(1, r.ok);
  EXPECT_EQ(260u, r.pdev->page.paperSource);
  EXPECT_EQ(256, Public(r.pdev->devmode)->dmPaperSize);
  // A4 in a user-size entry with bit 0 (as the settings mark a paper with an
  // imageable area) is still the model's A4 for the trays: tray 258.
  dm = Job(257, 9);
  SetPW(dm.data(), 76, 9);
  dm[kPublicSize + 78] = 1;
  r = Enable(dm, WrittenProperty({{258, 9}, {260, 256}}));
  ASSERT_EQ(1, r.ok);
  EXPECT_EQ(258u, r.pdev->page.paperSource);
}

HGLOBAL NoTable(RenderPDEV*, DWORD* size) {
  *size = 0;
  return nullptr;
}

// The settings mark a user-size entry (bit 0 of its flag) for the user size
// 256, for a paper with an imageable area of its own ("cw" 1: every paper of
// the sample model) and for a paper without a printer paper name ("M" -1).
// Only the paper the printer does not know by its code is printed as a user
// size: a listed paper keeps its code, its printable area and the rotation
// bit of +126. Worked out from the fixture DEVMODE (printable 4760 x 6816,
// margins 100 and 120, 600 dpi) and the user size 150 x 200 mm: (1500 x 600
// + 127) / 254 = 3543, (2000 x 600 + 127) / 254 = 4724.
TEST_F(PaperSource, OnlyAPaperThePrinterDoesNotKnowIsAUserSize) {
  struct Case {
    const char* what;
    short paper;
    WORD entry76;
    BYTE flag78;
    WORD entry124;
    BYTE flag126;
    PaperTableReader reader;
    DWORD code, physW, physH, rotation;
  } cases[] = {
      {"A4 marked for its own area", 9, 9, 1, 9, 0x2, nullptr, 9, 4960, 7056, 1},
      {"A4 marked in the second entry", 9, 0, 0, 9, 0x3, nullptr, 9, 4960, 7056, 1},
      {"Letter marked, rotation bit clear", 1, 1, 1, 1, 0x0, nullptr, 1, 4960, 7056, 0},
      {"the user size", 256, 256, 1, 9, 0x2, nullptr, 256, 3543, 4724, 0},
      {"a form the model does not list", 119, 119, 1, 119, 0x3, nullptr, 256, 3543, 4724, 0},
      {"an entry without the mark", 119, 119, 0, 0, 0x2, nullptr, 119, 4960, 7056, 1},
      {"no paper table: the mark alone", 9, 9, 1, 0, 0x2, &NoTable, 256, 3543, 4724, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dm = Job(263, c.paper);
    SetPW(dm.data(), 76, c.entry76);
    dm[kPublicSize + 78] = c.flag78;
    SetPW(dm.data(), 124, c.entry124);
    dm[kPublicSize + 126] = c.flag126;
    SetPW(dm.data(), 84, 1500);
    SetPW(dm.data(), 88, 2000);
    Result r = Enable(dm, WrittenProperty({}), c.reader);
    ASSERT_EQ(1, r.ok);
    const PageGeometry& g = r.pdev->page;
    EXPECT_EQ(c.code, g.paperCode);
    EXPECT_EQ(c.code, g.outputPaperCode);
    EXPECT_EQ(c.physW, g.physicalWidth);
    EXPECT_EQ(c.physH, g.physicalHeight);
    EXPECT_EQ(c.rotation, g.rotation);
    EXPECT_EQ(SHORT(c.code), Public(r.pdev->devmode)->dmPaperSize);
    // The job head: the paper code and the rotation flag (word 0).
    const std::vector<BYTE> head = BuildJobSettingsRecord(r.pdev.get(), true);
    EXPECT_EQ(SHORT(c.code), SHORT(Word(head.data(), zv::spoolstream::jsr::kPaperCode)));
    EXPECT_EQ(c.rotation, Word(head.data(), zv::spoolstream::jsr::kRotationFlag));
  }
}

// The other fields the renderer reads from the device properties, in a record
// the settings' converter wrote (from a buffer full of 0xCC): it leaves the
// id bytes 5 to 16 zero, so the id list is empty, and the printer memory is
// the capacity it writes at 31: the sample model's default configuration
// (221 item 2) has "af" 256 and "an" 1024, 262,144 KB.
TEST_F(PaperSource, WrittenPropertiesGiveNoIdsAndTheCapacity) {
  auto written = WrittenProperty({{258, 9}});
  for (size_t i = 5; i < 17; ++i) EXPECT_EQ(0, written[i]) << i;
  Result r = Enable(Job(263, 9), written);
  ASSERT_EQ(1, r.ok);
  EXPECT_EQ(0u, r.pdev->idCount);
  EXPECT_EQ(262144u, r.pdev->page.printerMemory);
}

TEST(Geometry, IsPrinterPaperReadsTheNameOnlyInsideTheTable) {
  // A4 named "A4", paper 70 named "-1", the user size 256 named "CUSTOM",
  // paper 71 named "-10"; a count of 6 over four records.
  std::vector<BYTE> t(4 + 4 * 42, 0);
  SetDword(t.data(), 0, 6);
  const struct {
    WORD code;
    const char* name;
  } records[] = {{9, "A4"}, {70, "-1"}, {256, "CUSTOM"}, {71, "-10"}};
  for (size_t i = 0; i < 4; ++i) {
    SetWord(t.data(), 4 + 42 * i, records[i].code);
    std::memcpy(t.data() + 4 + 42 * i + 24, records[i].name, std::strlen(records[i].name));
  }
  const DWORD all = DWORD(t.size());
  struct Case {
    const char* what;
    const BYTE* table;
    DWORD size, paper;
    bool expected;
  } cases[] = {
      {"a listed printer paper", t.data(), all, 9, true},
      {"named -1: no printer paper", t.data(), all, 70, false},
      {"the user size itself", t.data(), all, 256, false},
      {"a name that only begins with -1", t.data(), all, 71, true},
      {"not listed", t.data(), all, 5, false},
      {"a record cut by the size", t.data(), 4 + 42 * 3 + 41, 71, false},
      {"no table", nullptr, all, 9, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, IsPrinterPaper(c.table, c.size, c.paper)) << c.what;
}

TEST_F(PaperSource, DamagedInputMovesNothingItCannotRead) {
  // Without the model's paper table nothing says which tray holds the
  // paper: the source stays.
  Result r = Enable(Job(257, 9), WrittenProperty({{259, 9}}), &NoTable);
  ASSERT_EQ(1, r.ok);
  EXPECT_EQ(257u, r.pdev->page.paperSource);

  // The old reading (a count at 123, 68-byte entries from 127) finds
  // nothing to follow: a record with only those bytes keeps the source, and
  // a count of 0xFFFF there reads nothing beyond the record.
  auto old = MakeProperty();
  SetWord(old.data(), 123, 0xFFFF);
  SetWord(old.data(), 127, 259);
  SetWord(old.data(), 129, 9);
  r = Enable(Job(257, 9), old);
  EXPECT_EQ(257u, r.pdev->page.paperSource);

  // An entry without an item id is empty whatever else it holds: the paper
  // it names is not followed to source 0.
  auto prop = MakeProperty();
  SetWord(prop.data(), 901, 0);
  SetWord(prop.data(), 903, 1209);
  SetWord(prop.data(), 909, 258);
  SetWord(prop.data(), 911, 1205);
  r = Enable(Job(257, 9), prop);
  EXPECT_EQ(258u, r.pdev->page.paperSource);

  // The sixth entry is the last one read: a seventh (at 949) is not.
  prop = MakeProperty();
  SetWord(prop.data(), 901 + 40, 260);
  SetWord(prop.data(), 901 + 42, 1209);
  r = Enable(Job(257, 9), prop);
  EXPECT_EQ(260u, r.pdev->page.paperSource);
  prop = MakeProperty();
  SetWord(prop.data(), 949, 260);
  SetWord(prop.data(), 951, 1209);
  r = Enable(Job(257, 9), prop);
  EXPECT_EQ(257u, r.pdev->page.paperSource);
}

TEST(Geometry, PaperTextIdReadsOnlyInsideTheTable) {
  // Three records (A4 1209, Letter 1201, A4 again 9999) and a count of 5.
  std::vector<BYTE> t(4 + 3 * 42, 0);
  SetDword(t.data(), 0, 5);
  const WORD records[3][2] = {{9, 1209}, {1, 1201}, {9, 9999}};
  for (size_t i = 0; i < 3; ++i) {
    SetWord(t.data(), 4 + 42 * i, records[i][0]);
    SetWord(t.data(), 4 + 42 * i + 4, records[i][1]);
  }
  const DWORD all = DWORD(t.size());
  struct Case {
    const char* what;
    const BYTE* table;
    DWORD size, paper;
    WORD expected;
  } cases[] = {
      {"the first record of the code", t.data(), all, 9, 1209},
      {"a later record", t.data(), all, 1, 1201},
      {"not listed", t.data(), all, 5, 0},
      {"a record cut by the size", t.data(), 4 + 42 + 41, 1, 0},
      {"no room for the count", t.data(), 3, 9, 0},
      {"no table", nullptr, all, 9, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, PaperTextId(c.table, c.size, c.paper)) << c.what;
}

TEST_F(PaperSource, PrinterDcMapsTheSourceFromTheStoredProperties) {
  // Through the driver: the stored record and the model of the driver INI.
  SetDeviceProperty(WrittenProperty({{257, 1}, {259, 9}}));
  auto dm = Job(257, 9);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc) << GetLastError();
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &dhpdev, &surface));
  auto* p = reinterpret_cast<RenderPDEV*>(dhpdev);
  EXPECT_EQ(259u, p->page.paperSource);
  EXPECT_EQ(259, Public(p->devmode)->dmDefaultSource);
  // The job head the spooler hook gets carries the mapped source.
  const std::vector<BYTE> head = BuildJobSettingsRecord(p, true);
  EXPECT_EQ(259, SHORT(Word(head.data(), zv::spoolstream::jsr::kPaperSource)));
  EXPECT_EQ(9, SHORT(Word(head.data(), zv::spoolstream::jsr::kPaperCode)));
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
