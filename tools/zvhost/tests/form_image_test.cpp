// Page images end to end: form files whose data only set pages up are
// analysed (zvhost analyse embeds their page images), zvhost form-image
// writes them as PNG, and ImageMagick reads each back: white, at the page
// raster's size. The same data as print data give the same PNGs through
// analyse --png; --view writes the window the viewer draws its reduced
// picture into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/endian.h"
#include "platform/base/tests/shell_output.h"

namespace {

namespace fs = std::filesystem;

std::string Zvhost(const std::string& args, int* status) {
  return zv_test::ShellOutput(std::string(std::getenv("ZVHOST")) + " " + args + " 2>&1", status);
}

fs::path WorkDir() {
  const char* root = std::getenv("ZV_ROOT");
  const fs::path dir = fs::path(root ? root : "/tmp") / "form-image";
  fs::create_directories(dir);
  return dir;
}

bool HaveImageMagick() { return std::system("command -v identify >/dev/null 2>&1") == 0; }

// "W H MIN": the size and the least channel value (0..1) of a PNG.
std::string Identify(const fs::path& png) {
  int status = -1;
  return zv_test::ShellOutput("identify -format '%w %h %[fx:minima]' '" + png.string() + "' 2>&1", &status);
}

struct Form {
  const char* name;
  int dpi, widthTenths, heightTenths;
  bool colour, portrait;
  std::string data;  // the form's own print data (never empty: a form holds some)
};

// A form file without a page image: the header fields, then the data.
std::string FormBytes(const Form& f) {
  std::string b(319, '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  zv::le::put32(p, 0, 319);
  b.replace(4, 5, "FORM1");
  p[301] = f.portrait ? 1 : 0;
  zv::le::put16(p, 302, static_cast<uint16_t>(f.dpi));
  p[304] = f.colour ? 1 : 0;
  zv::le::put16(p, 307, static_cast<uint16_t>(f.widthTenths));
  zv::le::put16(p, 309, static_cast<uint16_t>(f.heightTenths));
  return b + f.data;
}

// The page raster of the form's (last) page: the paper in dots as the form
// prologue computes it, plus 1 and the offset dpi / 5 (margin 0), rows
// rounded up to 8 pixels; exchanged for landscape; one less in both
// directions for orientation 3.
std::pair<int, int> RasterSize(const Form& f, bool turned3) {
  const auto dots = [&](int tenths) {
    return (static_cast<int>((tenths - 100) * f.dpi / 254.0 + 0.5) + 31) / 32 * 32;
  };
  int w = dots(f.widthTenths), h = dots(f.heightTenths);
  if (!f.portrait) std::swap(w, h);
  const int offset = f.dpi / 5;
  int rw = w + 1 + offset, rh = h + 1 + offset;
  if (turned3) {
    rw -= 1;
    rh -= 1;
  }
  return {(rw + 7) / 8 * 8, rh};
}

TEST(ZvhostFormImage, PagesOfFormFilesAndPrintData) {
  ASSERT_NE(std::getenv("ZVHOST"), nullptr);
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path dir = WorkDir();
  // A second page in orientation 3: orientation 3 set in the first page,
  // that page ended, then a page start in it.
  const std::string turn = "\x1D" "3poE\x0C\x1D" "120;120loE";
  const std::string turn1200 = "\x1D" "3poE\x0C\x1D" "240;240loE";
  // Colour and grey, A4 and custom sizes, orientations 0 and 3, 300, 600
  // and 1,200 dpi, each at least once.
  const Form forms[] = {
      {"a4-colour-300", 300, 2100, 2970, true, true, "\x1D" "100X"},
      {"custom-grey-600-turned", 600, 600, 400, false, true, turn},
      {"custom-colour-1200-turned", 1200, 400, 300, true, true, turn1200},
      {"custom-grey-1200-landscape", 1200, 400, 300, false, false, "\x1D" "100X"},
  };

  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const bool turned = !f.data.empty() && f.data.find("3poE") != std::string::npos;
    const fs::path form = dir / (std::string(f.name) + ".zfp");
    std::ofstream(form, std::ios::binary | std::ios::trunc) << FormBytes(f);
    int status = -1;
    std::string out = Zvhost("analyse --in-place '" + form.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;

    // The page image block names the last page's image; its compression is
    // 30 for colour and 10 for grey.
    std::ifstream in(form, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 959u + 54);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    ASSERT_EQ(b[319], 1);
    const uint32_t image = zv::le::get32(b, 877);
    EXPECT_EQ(zv::le::get32(b, image + 30), f.colour ? 30u : 10u);

    const auto [w, h] = RasterSize(f, turned);
    const fs::path png = dir / (std::string(f.name) + ".png");
    out = Zvhost("form-image '" + form.string() + "' '" + png.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Identify(png), std::to_string(w) + " " + std::to_string(h) + " 1");

    // The same data as print data (its prologue written out): the same PNG
    // through the sink.
    const fs::path pages = dir / (std::string(f.name) + "-pages");
    fs::remove_all(pages);
    const fs::path prn = dir / (std::string(f.name) + ".prn");
    {
      const auto dots = [&](int tenths) {
        return (static_cast<int>((tenths - 100) * f.dpi / 254.0 + 0.5) + 31) / 32 * 32;
      };
      char line[200];
      std::string data = f.colour ? "\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n" : "\x1B\x01@RKP EN LA=VKX/PAGE\n";
      std::snprintf(line, sizeof line, "\x1D" "0;%.2fmuE\x1D-1;%d;%dpsE\x1D%dpoE\x1D%d;%dloE", 72.0 / f.dpi,
                    dots(f.widthTenths), dots(f.heightTenths), f.portrait ? 0 : 1, f.dpi / 5, f.dpi / 5);
      data += line;
      if (f.colour) data += "\x1D" "2pcsO";
      data += f.data + "\x0C";
      std::ofstream(prn, std::ios::binary | std::ios::trunc) << data;
    }
    out = Zvhost("analyse '" + prn.string() + "' --png '" + pages.string() + "' --bmp", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path last = pages / (turned ? "page2.png" : "page1.png");
    ASSERT_TRUE(fs::exists(last)) << out;
    // Both PNGs are written from the decoded pixels by one writer: equal
    // pixels give equal files.
    const auto bytesOf = [](const fs::path& p) {
      std::ifstream f(p, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(f)), {});
    };
    EXPECT_TRUE(bytesOf(png) == bytesOf(last));
    EXPECT_TRUE(fs::exists(pages / "page1.bmp"));
  }

  // The viewer in a window of 500 x 700: the window's surface, white (the
  // page and the window background alike).
  const fs::path view = dir / "view.png";
  int status = -1;
  const std::string out =
      Zvhost("form-image '" + (dir / "a4-colour-300.zfp").string() + "' '" + view.string() + "' --view 500x700",
             &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(Identify(view), "500 700 1");
  // The A4 page at 300 dpi needs a reduction by the whole number g that
  // fits both sides.
  const auto [w, h] = RasterSize(forms[0], false);
  const int g = std::max({2, w / 501 + 1, h / 701 + 1});
  EXPECT_NE(out.find("reduced by " + std::to_string(g) + " as " + std::to_string((w + g - 1) / g) + "x" +
                     std::to_string((h + g - 1) / g) + " in a window of 500x700"),
            std::string::npos)
      << out;
}

// A black picture of 1,000 x 600 in a window of 300 x 200 is reduced by 4
// (1,000 / 4 = 250 fits 300; 600 / 3 fits 200): black at 250 x 150 in the
// top-left corner, the rest the window's white.
TEST(ZvhostFormImage, ViewDrawsIntoTheWindow) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's identify is not installed";
  const fs::path dir = WorkDir();
  const int32_t w = 1000, h = 600;
  std::string bmp(54 + size_t(w) * h * 4, '\0');
  auto* p = reinterpret_cast<uint8_t*>(bmp.data());
  p[0] = 'B', p[1] = 'M';
  zv::le::put32(p, 2, uint32_t(bmp.size()));
  zv::le::put32(p, 10, 54);
  zv::le::put32(p, 14, 40);
  zv::le::put32(p, 18, uint32_t(w));
  zv::le::put32(p, 22, uint32_t(-h));
  zv::le::put16(p, 26, 1);
  zv::le::put16(p, 28, 32);
  zv::le::put32(p, 34, uint32_t(w) * h * 4);
  const fs::path picture = dir / "black.bmp", png = dir / "black-view.png";
  std::ofstream(picture, std::ios::binary) << bmp;
  int status = -1;
  const std::string out = Zvhost("form-image '" + picture.string() + "' '" + png.string() + "' --view 300x200",
                                 &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("reduced by 4 as 250x150 in a window of 300x200"), std::string::npos) << out;
  EXPECT_EQ(Identify(png), "300 200 0");
  // The least and largest value of three parts: the picture, the strip to
  // its right and the strip below it.
  const auto range = [&](const char* crop) {
    return zv_test::ShellOutput("convert '" + png.string() + "' -crop " + crop +
                                    " +repage -format '%[fx:minima] %[fx:maxima]' info: 2>&1",
                                &status);
  };
  EXPECT_EQ(range("250x150+0+0"), "0 0");
  EXPECT_EQ(range("50x200+250+0"), "1 1");
  EXPECT_EQ(range("300x50+0+150"), "1 1");
}

TEST(ZvhostFormImage, Refusals) {
  const fs::path dir = WorkDir();
  std::ofstream(dir / "bare.zfp", std::ios::binary) << std::string(400, '\0');
  int status = -1;
  std::string out = Zvhost("form-image '" + (dir / "bare.zfp").string() + "' '" + (dir / "x.png").string() + "'",
                           &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("no page image"), std::string::npos) << out;
  out = Zvhost("form-image only-one.zfp", &status);
  EXPECT_EQ(status, 1);
  out = Zvhost("form-image a.zfp b.png --view 0x5", &status);
  EXPECT_EQ(status, 1);
  out = Zvhost("form-image --help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("form-image FORM OUT.png [--view WxH]"), std::string::npos) << out;
  out = Zvhost("analyse x.prn --bmp", &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
