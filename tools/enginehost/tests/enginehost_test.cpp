// The engine module's exports and the engine host driving it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/immd_api.h"
#include "platform/module/module.h"
#include "tools/enginehost/tests/host_util.h"

namespace {

TEST(EngineModule, ExportsEveryEntryByNameAndOrdinal) {
  HMODULE m = LoadLibraryA(hosttest::EngineModule().c_str());
  ASSERT_NE(m, nullptr) << hosttest::EngineModule();
  for (const ImmdEntryName& n : kImmdEntryNames) {
    FARPROC byOrdinal = GetProcAddress(m, MAKEINTRESOURCEA(n.ordinal));
    FARPROC byName = GetProcAddress(m, n.name);
    EXPECT_NE(byOrdinal, nullptr) << n.ordinal;
    EXPECT_EQ(byOrdinal, byName) << n.name;
  }
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1805)), nullptr);  // only the monochrome engine has it
  EXPECT_EQ(kImmdEntryCount, 71u);
  // A whole engine life through the bound entries.
  auto init = reinterpret_cast<PFN_IMMDInit>(GetProcAddress(m, MAKEINTRESOURCEA(1000)));
  auto newPage = reinterpret_cast<PFN_IMMDNewPage>(GetProcAddress(m, MAKEINTRESOURCEA(1100)));
  auto closePage = reinterpret_cast<PFN_IMMDClosePage>(GetProcAddress(m, MAKEINTRESOURCEA(1101)));
  auto end = reinterpret_cast<PFN_IMMDEnd>(GetProcAddress(m, MAKEINTRESOURCEA(1001)));
  ImmdInitInfo info{};
  ImmdPageGeometry g{99, 99, 64};
  ImmdEngine* e = init(&info, &g);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(newPage(9, e), 0);
  EXPECT_EQ(closePage(e), 0);
  EXPECT_EQ(end(e), 0);
  EXPECT_TRUE(FreeLibrary(m));
}

bool CanSpawnHost() {
#if defined(__i386__)
  return false;  // the 32-bit build runs its tests under emulation, without nested programs
#else
  return true;
#endif
}

TEST(EngineHost, RunsALifecycleScript) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  int rc = -1;
  const auto lines = hosttest::RunScript("lifecycle", R"(# lifecycle statuses
IMMDInit 99 99 64 0 0 600
IMMDGetPageResource
IMMDNewPage 10
IMMDNewPage 32777
IMMDGetPageInfo
IMMDPopGState
IMMDSetReverseSide
IMMDSetMatrix [1 2 2 4 0 0]
IMMDSetMatrix [1 0 0 1 0 0]
IMMDSetLineDash [3 2] 2 3
IMMDSetLineDash [-3 2] 2 0
IMMDClosePage
IMMDClosePage
IMMDEnd
)", &rc);
  ASSERT_EQ(rc, 0);
  const std::vector<std::string> expected = {
      "bound 71 of 71 entries",
      "2 IMMDInit -> engine",
      "3 IMMDGetPageResource -> 0x0 out=100,100",
      "4 IMMDNewPage -> 0xff02",
      "5 IMMDNewPage -> 0x0",
      "6 IMMDGetPageInfo -> 0x0 info=400,2,100,100,0,0",
      "7 IMMDPopGState -> 0xff05",
      "8 IMMDSetReverseSide -> 0x0",
      "9 IMMDSetMatrix -> 0xff02",
      "10 IMMDSetMatrix -> 0x0",
      "11 IMMDSetLineDash -> 0x0",
      "12 IMMDSetLineDash -> 0xff02",
      "13 IMMDClosePage -> 0x0",
      "14 IMMDClosePage -> 0xff02",
      "15 IMMDEnd -> 0x0",
  };
  EXPECT_EQ(lines, expected);
}

TEST(EngineHost, RejectsBadScripts) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  int rc = -1;
  const auto lines = hosttest::RunScript("badscript", "IMMDInit 99 99 64\nIMMDNoSuchCall 1\nIMMDNewPage x\nIMMDSetMatrix [1 0\n", &rc);
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "2 IMMDNoSuchCall -> error: unknown or unbound entry");
  EXPECT_EQ(lines[3], "3 IMMDNewPage -> error: not a number: x");
  EXPECT_EQ(lines[4], "4 IMMDSetMatrix -> error: missing ]");
}

// A picture argument naming a device or a folder is refused with the line's
// error instead of being read for ever.
TEST(EngineHost, RefusesPicturesThatAreNotFiles) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  int rc = -1;
  const auto lines = hosttest::RunScript("notfiles", "IMMDInit 99 99 64\nIMMDNewPage 9\nIMMDPutImage /dev/zero 24 0 0 1 1\n"
                                         "IMMDPutImage / 24 0 0 1 1\nIMMDEnd\n", &rc);
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "3 IMMDPutImage -> error: not a picture file: /dev/zero");
  EXPECT_EQ(lines[4], "4 IMMDPutImage -> error: not a picture file: /");
  EXPECT_EQ(lines[5], "5 IMMDEnd -> 0x0");
}

// Scripts place images read from PNM and PNG pictures with a format byte;
// records the engine does not take over are released by the host.
TEST(EngineHost, ScriptsPlaceImagesFromPictures) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  const std::filesystem::path pics = hosttest::Root() / "picture_files";
  std::filesystem::create_directories(pics);
  {
    std::ofstream ppm(pics / "pic.ppm", std::ios::binary);
    ppm << "P6\n4 2\n255\n";
    for (int i = 0; i < 8; ++i) ppm << static_cast<char>(30 * i) << static_cast<char>(255 - 30 * i) << '\x40';
  }
  const std::string ppm = (pics / "pic.ppm").string(), png = (pics / "pic.png").string();
  const bool havePng = hosttest::Run({"convert", ppm, png}, pics / "convert.txt") == 0;
  int rc = -1;
  std::string script = "IMMDInit 99 99 64 0 0 600\nIMMDNewPage 9\nIMMDSetMatrix [1 0 0 1 0 0]\nIMMDSetLogicalFunc 204\n";
  script += "IMMDPutImage " + ppm + " 24 10 10 4 2\n";
  script += "IMMDPutImage " + ppm + " 1 10 20 8 4\n";
  script += "IMMDPutImage " + ppm + " 124 10 10 4 2\n";  // an alpha format without an alpha mode
  script += "IMMDPutImage " + ppm + " 77 10 10 4 2\n";
  script += "IMMDPutImage " + (pics / "missing.png").string() + " 24 10 10 4 2\n";
  script += "IMMDPutImageMask " + ppm + " 1 30 30 1\n";
  script += "IMMDPutImageMask " + ppm + " 1 30 30 0\n";
  script += "IMMDSetScreen " + ppm + " 1 0\n";
  script += "IMMDPutImageWithMask " + ppm + " 24 " + ppm + " 1\n";
  script += "IMMDPutImage " + (havePng ? png : ppm) + " 8 40 40 8 4\n";
  script += "IMMDClosePage\nIMMDEnd\n";
  const auto lines = hosttest::RunScript("pictures", script, &rc);
  EXPECT_EQ(rc, 1);  // two lines are errors
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[5], "5 IMMDPutImage -> 0x0");
  EXPECT_EQ(lines[6], "6 IMMDPutImage -> 0x0");
  EXPECT_EQ(lines[7], "7 IMMDPutImage -> 0xff02");
  EXPECT_EQ(lines[8], "8 IMMDPutImage -> error: unknown image format 77");
  EXPECT_EQ(lines[9].rfind("9 IMMDPutImage -> error: cannot open", 0), 0u) << lines[9];
  EXPECT_EQ(lines[10], "10 IMMDPutImageMask -> 0x0");
  EXPECT_EQ(lines[11], "11 IMMDPutImageMask -> 0x0");
  EXPECT_EQ(lines[12], "12 IMMDSetScreen -> 0x0");
  EXPECT_EQ(lines[13], "13 IMMDPutImageWithMask -> 0xff08");
  EXPECT_EQ(lines[14], "14 IMMDPutImage -> 0x0");
  EXPECT_EQ(lines[15], "15 IMMDClosePage -> 0x0");
}

// The colour of one pixel of a picture, as ImageMagick reads it ("#RRGGBB").
std::string PixelOf(const std::filesystem::path& png, int x, int y) {
  const std::filesystem::path out = png.string() + ".px";
  const int rc = hosttest::Run({"convert", png.string(), "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                "-depth", "8", "txt:-"},
                               out);
  if (rc != 0) return "convert failed";
  const std::string text = hosttest::ReadFile(out);
  const size_t hash = text.find('#', text.find('\n'));
  return hash == std::string::npos ? text : text.substr(hash, 7);
}

// A page of rectangles painted with several raster operations; the bands are
// read back by ImageMagick and checked against colours worked out by hand
// (colours are 0x00BBGGRR; the band holds red, green, blue in bytes 0-2).
TEST(EngineHost, RopPageReadBackByImageMagick) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  int rc = -1;
  const auto lines = hosttest::RunScript("roppage", R"(IMMDInit 199 127 64 0 0 600
IMMDNewPage 9
IMMDSetMatrix [1 0 0 1 0 0]
# copy red
IMMDSetLogicalFunc 240
IMMDSetColor [255] 0
IMMDRectPath 10 10 50 30
IMMDFill 0
# pattern XOR green over the red and the white
IMMDSetColor [65280] 0
IMMDSetLogicalFunc 90
IMMDRectPath 40 20 50 60
IMMDFill 0
# pattern AND blue
IMMDSetColor [16711680] 0
IMMDSetLogicalFunc 160
IMMDRectPath 100 5 40 40
IMMDFill 0
IMMDRectPath 15 15 10 10
IMMDFill 0
# invert the destination
IMMDSetLogicalFunc 85
IMMDRectPath 150 70 30 40
IMMDFill 0
# blackness, across the band border
IMMDSetLogicalFunc 0
IMMDRectPath 10 60 20 10
IMMDFill 0
IMMDClosePage
IMMDEnd
)", &rc);
  ASSERT_EQ(rc, 0);
  const std::filesystem::path out = hosttest::Root() / "roppage" / "out";
  const auto bands = hosttest::Lines(hosttest::ReadFile(out / "bands.txt"));
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0], "band 0 kind=0x500 number=0 length=51200 box=0,0,199,63 file=band-000.png");
  EXPECT_EQ(bands[1], "band 1 kind=0x500 number=1 length=51200 box=0,0,199,63 file=band-001.png");
  for (const char* name : {"band-000.png", "band-001.png"}) {
    ASSERT_EQ(hosttest::Run({"identify", (out / name).string()}, out / "identify.txt"), 0);
    EXPECT_NE(hosttest::ReadFile(out / "identify.txt").find("PNG 200x64"), std::string::npos);
  }
  struct Probe {
    const char* band;
    int x, y;
    const char* rgb;
  } probes[] = {
      {"band-000.png", 10, 10, "#FF0000"},  // red
      {"band-000.png", 59, 39, "#FFFF00"},  // red XOR green = yellow
      {"band-000.png", 60, 40, "#FF00FF"},  // white XOR green = magenta
      {"band-000.png", 39, 39, "#FF0000"},  // left of the XOR rectangle
      {"band-000.png", 89, 20, "#FF00FF"},
      {"band-000.png", 90, 20, "#FFFFFF"},  // right edge is outside
      {"band-000.png", 120, 20, "#0000FF"}, // white AND blue
      {"band-000.png", 20, 20, "#000000"},  // red AND blue
      {"band-001.png", 60, 15, "#FF00FF"},  // the XOR rectangle goes on in band 1 (row 79)
      {"band-001.png", 60, 16, "#FFFFFF"},  // row 80 is outside
      {"band-001.png", 160, 20, "#000000"}, // NOT white
      {"band-000.png", 160, 63, "#FFFFFF"}, // above the inverted rectangle
      {"band-001.png", 149, 20, "#FFFFFF"},
      {"band-000.png", 15, 60, "#000000"},  // blackness in band 0 ...
      {"band-001.png", 29, 5, "#000000"},   // ... and in band 1
      {"band-001.png", 29, 6, "#FFFFFF"},
  };
  for (const Probe& p : probes) EXPECT_EQ(PixelOf(out / p.band, p.x, p.y), p.rgb) << p.band << " " << p.x << "," << p.y;
}

// Grey bands: a page in 8-bit space, then a black-and-white band of a colour
// page, both written as grey pictures that ImageMagick reads back.
TEST(EngineHost, GreyAndBlackAndWhiteBandsReadBackByImageMagick) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  int rc = -1;
  // Options 0x2 (8-bit space allowed) and 0x80 (black-and-white bands).
  const auto lines = hosttest::RunScript("greypage", R"(IMMDInit 99 127 64 130 0 600
IMMDNewPage 9
IMMDSelectSpace 1
IMMDSetMatrix [1 0 0 1 0 0]
IMMDSetLogicalFunc 240
IMMDSetColor [64] 0
IMMDRectPath 10 10 20 20
IMMDFill 0
# pattern XOR 255: inverts the grey and the white
IMMDSetLogicalFunc 90
IMMDSetColor [255] 0
IMMDRectPath 20 20 20 20
IMMDFill 0
IMMDClosePage
IMMDNewPage 9
IMMDSetMatrix [1 0 0 1 0 0]
IMMDSetLogicalFunc 240
IMMDSetColor [0] 0
IMMDRectPath 10 70 20 10
IMMDFill 0
IMMDClosePage
IMMDEnd
)", &rc);
  ASSERT_EQ(rc, 0);
  const std::filesystem::path out = hosttest::Root() / "greypage" / "out";
  const auto bands = hosttest::Lines(hosttest::ReadFile(out / "bands.txt"));
  ASSERT_EQ(bands.size(), 2u);
  // Rows of 104 bytes: 100 pixels rounded up to 8 bytes; the black-and-white
  // band has 26 row words.
  EXPECT_EQ(bands[0], "band 0 kind=0x500 number=0 length=6656 box=0,0,103,63 file=band-000.png");
  EXPECT_EQ(bands[1], "band 1 kind=0x900 number=1 length=6656 box=0,0,25,63 file=band-001.png");
  for (const char* name : {"band-000.png", "band-001.png"}) {
    ASSERT_EQ(hosttest::Run({"identify", (out / name).string()}, out / "identify.txt"), 0);
    const std::string id = hosttest::ReadFile(out / "identify.txt");
    EXPECT_NE(id.find("PNG 104x64"), std::string::npos) << id;
    EXPECT_NE(id.find("Gray"), std::string::npos) << id;
  }
  struct Probe {
    const char* band;
    int x, y;
    const char* grey;
  } probes[] = {
      {"band-000.png", 10, 10, "#404040"}, {"band-000.png", 25, 25, "#BFBFBF"},  // 0x40 XOR 0xFF
      {"band-000.png", 35, 35, "#000000"}, {"band-000.png", 39, 39, "#000000"},
      {"band-000.png", 40, 39, "#FFFFFF"}, {"band-000.png", 5, 5, "#FFFFFF"},
      {"band-001.png", 10, 6, "#000000"},  {"band-001.png", 29, 15, "#000000"},
      {"band-001.png", 30, 15, "#FFFFFF"}, {"band-001.png", 29, 16, "#FFFFFF"},
  };
  for (const Probe& p : probes) EXPECT_EQ(PixelOf(out / p.band, p.x, p.y), p.grey) << p.band << " " << p.x << "," << p.y;
}

// A test page of images drawn by the engine module into PNG bands: a
// photograph 1:1 and enlarged by 2 and 3 (checked with compare -metric AE
// against ImageMagick's -sample of the same picture), by 1.5, an indexed
// image, one-bit images in two image colours, a line of glyphs from the image
// cache, and a grey page in 8-bit space.
TEST(EngineHost, ImagePageReadBackByImageMagick) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  const std::filesystem::path pics = hosttest::Root() / "imagepage_pictures";
  std::filesystem::create_directories(pics);
  const std::string photo = (pics / "photo.ppm").string();
  if (hosttest::Run({"convert", "-size", "32x24", "-seed", "5", "plasma:fractal", "-depth", "8", photo},
                    pics / "convert.txt") != 0)
    GTEST_SKIP() << "ImageMagick convert is not available";
  std::string palette = "[";
  for (int i = 0; i < 256; ++i) palette += std::to_string((i * 0x010203u) & 0xFFFFFF) + (i < 255 ? " " : "]");
  std::string glyph = "[";
  const int rows[10] = {0x3C, 0x42, 0x81, 0x81, 0xFF, 0x81, 0x81, 0x81, 0x81, 0x00};
  for (int r = 0; r < 10; ++r) glyph += std::to_string(rows[r]) + (r < 9 ? " " : "]");
  std::string script = "IMMDInit 399 179 180 2 0 600\nIMMDNewPage 9\nIMMDSetMatrix [1 0 0 1 0 0]\n"
                       "IMMDSetLogicalFunc 204\n";
  script += "IMMDPutImage " + photo + " 24 5 5 32 24\n";
  script += "IMMDPutImage " + photo + " 24 45 5 64 48\n";
  script += "IMMDPutImage " + photo + " 24 120 5 96 72\n";
  script += "IMMDPutImage " + photo + " 24 230 5 48 36\n";
  script += "IMMDSetImageTable 256 " + palette + " 0\n";
  script += "IMMDPutImage " + photo + " 8 290 5 64 48\n";
  script += "IMMDSetImageTable 2 [16777215 12582912] 0\n";
  script += "IMMDPutImage " + photo + " 1 5 100 32 24\n";
  script += "IMMDSetImageTable 2 [65280 128] 0\n";
  script += "IMMDPutImage " + photo + " 1 45 100 64 48\n";
  script += "IMMDSetImageCacheInfo 2\nIMMDSetImageCache 0 8 10 1 " + glyph + " 0\n";
  script += "IMMDSetImageTable 2 [16777215 0] 0\n";
  for (int i = 0; i < 20; ++i) script += "IMMDPutImageCache " + std::to_string(130 + 10 * i) + " 120 0\n";
  script += "IMMDClosePage\nIMMDNewPage 9\nIMMDSelectSpace 1\nIMMDSetMatrix [1 0 0 1 0 0]\nIMMDSetLogicalFunc 204\n";
  script += "IMMDPutImage " + photo + " 255 5 5 64 48\nIMMDClosePage\nIMMDEnd\n";
  int rc = -1;
  const auto lines = hosttest::RunScript("imagepage", script, &rc);
  ASSERT_EQ(rc, 0);
  for (const std::string& l : lines)
    if (l.find("IMMD") != std::string::npos && l.find("IMMDInit") == std::string::npos) {
      EXPECT_NE(l.find("-> 0x0"), std::string::npos) << l;
    }
  const std::filesystem::path out = hosttest::Root() / "imagepage" / "out";
  const auto bands = hosttest::Lines(hosttest::ReadFile(out / "bands.txt"));
  ASSERT_EQ(bands.size(), 2u);
  // compare -metric AE between the band's rectangle and ImageMagick's sample.
  struct Placed {
    int k, x, y;
  } placed[] = {{1, 5, 5}, {2, 45, 5}, {3, 120, 5}};
  for (const Placed& p : placed) {
    const std::string w = std::to_string(32 * p.k), h = std::to_string(24 * p.k);
    const std::string cut = (out / ("cut" + std::to_string(p.k) + ".ppm")).string();
    const std::string want = (out / ("want" + std::to_string(p.k) + ".ppm")).string();
    ASSERT_EQ(hosttest::Run({"convert", (out / "band-000.png").string(), "-crop",
                             w + "x" + h + "+" + std::to_string(p.x) + "+" + std::to_string(p.y), "+repage", "-depth",
                             "8", cut},
                            out / "cut.txt"),
              0);
    ASSERT_EQ(hosttest::Run({"convert", photo, "-sample", std::to_string(100 * p.k) + "%", "-depth", "8", want},
                            out / "want.txt"),
              0);
    const std::string ae = (out / "ae.txt").string();
    hosttest::Run({"sh", "-c", "compare -metric AE '" + cut + "' '" + want + "' null: 2> '" + ae + "'"},
                  out / "compare.txt");
    EXPECT_EQ(hosttest::ReadFile(ae), "0") << "x" << p.k;
  }
  // The one-bit images in their two image colours, the glyphs in black, and
  // the grey page's image.
  const std::string c1 = PixelOf(out / "band-000.png", 5, 100), c2 = PixelOf(out / "band-000.png", 45, 100);
  EXPECT_TRUE(c1 == "#FFFFFF" || c1 == "#0000C0") << c1;
  EXPECT_TRUE(c2 == "#00FF00" || c2 == "#800000") << c2;
  EXPECT_EQ(PixelOf(out / "band-000.png", 130 + 2, 120), "#000000");
  EXPECT_NE(bands[1].find("kind=0x500"), std::string::npos) << bands[1];
  EXPECT_NE(PixelOf(out / "band-001.png", 20, 20), "#FFFFFF");
}

}  // namespace
