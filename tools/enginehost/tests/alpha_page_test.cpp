// A test page of translucent fills, tiles and images over a photograph, drawn
// through the engine host with option 0x200 into PNG bands that ImageMagick
// reads back; the places drawn over white are checked against values worked
// out by hand.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/enginehost/tests/host_util.h"

namespace {

bool CanSpawnHost() {
#if defined(__i386__)
  return false;  // the 32-bit build runs its tests under emulation, without nested programs
#else
  return true;
#endif
}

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

TEST(EngineHostAlpha, TranslucentTestPageReadBackByImageMagick) {
  if (!CanSpawnHost()) GTEST_SKIP() << "the host program runs only in the native build";
  const std::filesystem::path pics = hosttest::Root() / "alphapage_pictures";
  std::filesystem::create_directories(pics);
  const std::string photo = (pics / "photo.ppm").string(), glass = (pics / "glass.png").string(),
                    tile = (pics / "tile.png").string(), mono = (pics / "mono.pbm").string();
  if (hosttest::Run({"convert", "-size", "80x40", "-seed", "7", "plasma:fractal", "-depth", "8", photo},
                    pics / "convert.txt") != 0)
    GTEST_SKIP() << "ImageMagick convert is not available";
  // A picture with its own alpha (a radial fade), a small translucent tile
  // and a one-bit checkerboard.
  ASSERT_EQ(hosttest::Run({"convert", "-size", "64x64", "xc:#2040C0", "(", "-size", "64x64", "radial-gradient:white-black",
                           ")", "-alpha", "off", "-compose", "copy_opacity", "-composite", glass},
                          pics / "c2.txt"),
            0);
  ASSERT_EQ(hosttest::Run({"convert", "-size", "8x8", "xc:#C02020", "-alpha", "set", "-channel", "A", "-evaluate",
                           "set", "50%", "+channel", tile},
                          pics / "c3.txt"),
            0);
  ASSERT_EQ(hosttest::Run({"convert", "-size", "16x16", "pattern:checkerboard", "-monochrome", mono}, pics / "c4.txt"),
            0);
  std::string script = "IMMDInit 399 199 100 512 0 600\nIMMDNewPage 9\nIMMDSetMatrix [1 0 0 1 0 0]\n";
  script += "IMMDSetLogicalFunc 204\nIMMDPutImage " + photo + " 24 0 0 240 120\n";
  script += "IMMDAlphaBlend 1\nIMMDSetLogicalFunc 240\n";
  // White ground on the right, then translucent fills over the photograph and the white.
  script += "IMMDSetColor [4294967295] 0\nIMMDRectPath 250 0 150 200\nIMMDFill 0\n";
  script += "IMMDSetConstAlphaBlend 128\nIMMDSetColor [4278190335] 0\n";  // red at 128
  script += "IMMDRectPath 20 10 300 30\nIMMDFill 0\n";
  script += "IMMDSetConstAlphaBlend 255\nIMMDSetColor [2147548928] 0\n";  // green of alpha 128
  script += "IMMDRectPath 60 50 300 30\nIMMDFill 0\n";
  // A translucent tile and a one-bit tile of a colour with alpha 64.
  script += "IMMDSetScreen " + tile + " 124 0\nIMMDRectPath 100 90 280 30\nIMMDFill 0\n";
  script += "IMMDSetColor [1090453504] 0\nIMMDSetScreen " + mono + " 1 0\nIMMDRectPath 140 130 250 30\nIMMDFill 0\n";
  script += "IMMDSetScreen null 0\n";
  // An image with its own alpha and the photograph at constant alpha 100.
  script += "IMMDSetLogicalFunc 204\nIMMDPutImage " + glass + " 124 10 120 64 64\n";
  script += "IMMDSetConstAlphaBlend 100\nIMMDPutImage " + photo + " 24 300 160 80 40\n";
  script += "IMMDClosePage\nIMMDEnd\n";
  int rc = -1;
  const auto lines = hosttest::RunScript("alphapage", script, &rc);
  ASSERT_EQ(rc, 0);
  for (const std::string& l : lines) {
    if (l.find("IMMD") != std::string::npos && l.find("IMMDInit") == std::string::npos) {
      EXPECT_NE(l.find("-> 0x0"), std::string::npos) << l;
    }
  }
  const std::filesystem::path out = hosttest::Root() / "alphapage" / "out";
  const auto bands = hosttest::Lines(hosttest::ReadFile(out / "bands.txt"));
  ASSERT_EQ(bands.size(), 2u);
  for (const char* name : {"band-000.png", "band-001.png"}) {
    ASSERT_EQ(hosttest::Run({"identify", (out / name).string()}, out / "identify.txt"), 0);
    EXPECT_NE(hosttest::ReadFile(out / "identify.txt").find("PNG 400x100"), std::string::npos);
  }
  // Over white: red at 128 gives (255, 127, 127); green of alpha 128 (127, 255, 127);
  // where both meet, green over the pink.
  EXPECT_EQ(PixelOf(out / "band-000.png", 300, 20), "#FF7F7F");
  EXPECT_EQ(PixelOf(out / "band-000.png", 300, 60), "#7FFF7F");
  // The tile at alpha 50% (ImageMagick stores 128): (192, 32, 32) over white.
  const int v = ((192 * 128 + 255 * 127) * 257 + 0x8000) >> 16, w = ((32 * 128 + 255 * 127) * 257 + 0x8000) >> 16;
  char want[8];
  std::snprintf(want, sizeof want, "#%02X%02X%02X", v, w, w);
  EXPECT_EQ(PixelOf(out / "band-000.png", 300, 95), want);
  // The one-bit tile (opaque, its background colour fully transparent): blue
  // at alpha 64 where its bits are 1, the white untouched elsewhere.
  ASSERT_EQ(hosttest::Run({"convert", (out / "band-001.png").string(), "-crop", "240x30+145+30", "-format", "%c",
                           "histogram:info:-"},
                          out / "histogram.txt"),
            0);
  const std::string h = hosttest::ReadFile(out / "histogram.txt");
  EXPECT_NE(h.find("#BFBFFF"), std::string::npos) << h;
  EXPECT_NE(h.find("#FFFFFF"), std::string::npos) << h;
}

}  // namespace
