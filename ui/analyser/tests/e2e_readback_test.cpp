// The package's print path read back through the analyser: a document
// printed with `zvhost print --record` and played by `zvhost vkx-readback`
// (a replay through zvoutm on a printer whose engine is zvrastc and whose
// output-module stand-in writes VKX/Page print data, `[zvvkxout] Form=vkx`)
// leaves a port capture that the analyser draws. The drawn page is compared,
// on device pixels, with the page that the replay host previews (zvoutf with
// zvrastk) for the same recording.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/tests/sanitizers.h"
#include "output/tests/host_run.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"

namespace {

namespace fs = std::filesystem;
using player_test::RunHost;
using player_test::Shell;

constexpr const char* kDriverFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX";

fs::path Host(const std::string& win) { return zv::MapPath(std::string_view(win)); }

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

struct Picture {
  int w = 0, h = 0;
  std::string rgb;
  const char* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3; }
};

// A picture as ImageMagick reads it: its size and 8-bit RGB pixels (one
// run writing a binary PPM).
Picture Read(const fs::path& file) {
  Picture p;
  const std::string ppm = Shell("convert '" + file.string() + "' -depth 8 ppm:- 2>/dev/null");
  int used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d 255%n", &p.w, &p.h, &used) != 2 || used <= 0 ||
      ppm.size() != size_t(used) + 1 + size_t(p.w) * size_t(p.h) * 3)
    return Picture{};
  p.rgb = ppm.substr(size_t(used) + 1);
  return p;
}

class PrintReadBack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    const fs::path source = src ? src : ".";
    ASSERT_EQ(RunHost({"install", "--samples", (source / "samples").string()}), 0);
    // zvoutm with the command-stream engine beside the sample's modules; the
    // driver INI's engine is zvrastc (previews keep zvrastk) and the output
    // module writes VKX/Page.
    const char* bin = std::getenv("ZV_BINARY_DIR");
    const fs::path modules = fs::path(bin ? bin : ".") / "modules";
    std::error_code ec;
    for (const char* m : {"zvoutm.so", "zvrastc.so"}) {
      fs::copy_file(modules / m, Host(kDriverFolder) / m, fs::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << m << ": " << ec.message();
    }
    const fs::path ini = Host(kDriverFolder) / "ZVP4500.INI";
    std::string text = ReadText(ini);
    const std::string from = "\nIMMDModule=zvrastk.dll", to = "\nIMMDModule=zvrastc.dll";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), to);
    WriteText(ini, text + "\r\n[zvvkxout]\r\nForm=vkx\r\n");
  }
};

using zv::test::kUnderSanitizers;

// The pixels of one page that differ between the analysed page (device
// pixel (0, 0) at (120, 120)) and the preview: `widened` those whose colour
// the preview has within two pixels (a stroke made wider), `wrong` the rest.
struct Difference {
  size_t ink = 0, widened = 0, wrong = 0;
};
Difference Compare(const Picture& got, const Picture& want) {
  Difference d;
  for (int y = 0; y < want.h; ++y) {
    const auto* w = reinterpret_cast<const uint8_t*>(want.at(0, y));
    const auto* g = reinterpret_cast<const uint8_t*>(got.at(120, y + 120));
    const size_t bytes = size_t(want.w) * 3;
    for (size_t i = 0; i < bytes; i += 3) d.ink += (w[i] & w[i + 1] & w[i + 2]) != 0xFF;
    if (std::memcmp(g, w, bytes) == 0) continue;
    for (int x = 0; x < want.w; ++x) {
      const uint8_t* gp = g + 3 * size_t(x);
      if (std::memcmp(gp, w + 3 * size_t(x), 3) == 0) continue;
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx)
          near = x + dx >= 0 && x + dx < want.w && y + dy >= 0 && y + dy < want.h &&
                 std::memcmp(want.at(x + dx, y + dy), gp, 3) == 0;
      if (near) {
        ++d.widened;
      } else if (++d.wrong <= 5) {
        const uint8_t* wp = w + 3 * size_t(x);
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") analysed " << std::hex << int(gp[0]) << " " << int(gp[1])
                      << " " << int(gp[2]) << ", previewed " << int(wp[0]) << " " << int(wp[1]) << " " << int(wp[2]);
      }
    }
  }
  return d;
}

// The sample document on A6 (a paper the model prints upright, a quarter
// of A4's pixels; under the sanitizers its first page alone): every pixel of
// each analysed page, device pixel (0, 0) at (120, 120) after the page start
// of 0.2 inch, is the previewed pixel, except where zvoutm's minimum line
// width (2 pixels at 600 dpi, which zvoutf's preview does not apply) widens
// a thin stroke (the thin pens of page 1): such a pixel takes the colour of
// its stroke, found in the preview within two pixels. The other pages (wide
// pens, the text page's glyphs drawn from the engine's cache across pages)
// are the preview pixel for pixel.
TEST_F(PrintReadBack, AnalysedPortCaptureIsThePreviewedDocument) {
  if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const fs::path root = std::getenv("ZV_ROOT");
  const char* src = std::getenv("ZV_SOURCE_DIR");
  const fs::path source = src ? src : ".";
  const int pages = kUnderSanitizers ? 1 : 5;
  fs::path document = source / "samples/documents/sample";
  if (pages == 1) {
    std::ifstream in(document);
    document = root / "sample1";
    std::ofstream out(document);
    for (std::string l; std::getline(in, l);) {
      out << l << "\n";
      if (l == "endpage") break;
    }
  }
  std::string devmode = ReadText(source / "samples/printer/ZV-P4500.devmode");
  ASSERT_GE(devmode.size(), 80u);
  zv::le::put16(reinterpret_cast<uint8_t*>(devmode.data()), 78, 70);  // dmPaperSize: A6
  WriteText(root / "a6.devmode", devmode);

  const fs::path stream = root / "sample.zvs", dir = root / "readback";
  ASSERT_EQ(RunHost({"print", "ZV-P4500", "--document", document.string(), "--devmode", (root / "a6.devmode").string(),
                     "--record", stream.string()}),
            0);
  ASSERT_EQ(RunHost({"vkx-readback", "ZV-P4500", stream.string(), dir.string()}), 0);
  // Only the page-language data: the job-language header, each page's
  // set-up, its image blocks and its form feed.
  const std::string capture = ReadText(dir / "capture.prn");
  ASSERT_EQ(capture.rfind("\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n\x1D" "0;0.12muE\x1D-1;", 0), 0u) << "not VKX/Page data";
  EXPECT_EQ(capture.find("ZOJB"), std::string::npos);
  EXPECT_EQ(capture.back(), '\x0c');
  size_t setups = 0;
  for (size_t at = 0; (at = capture.find("psE\x1D" "0poE\x1D" "120;120loE\x1D" "2pcsO", at)) != std::string::npos; ++at)
    ++setups;
  EXPECT_EQ(setups, size_t(pages));

  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    char name[32];
    std::snprintf(name, sizeof name, "preview/page%03d.png", page);
    const Picture want = Read(dir / name);
    const Picture got = Read(dir / ("page" + std::to_string(page) + ".png"));
    ASSERT_GT(want.w, 2000) << "A6 at 600 dpi";
    ASSERT_GT(want.h, want.w);
    // The analysed page: the band width and one more column, the page's
    // rows and one more, after the 120-pixel page start.
    ASSERT_GE(got.w, 120 + want.w + 1);
    ASSERT_EQ(got.h, 120 + want.h + 1);
    const Difference d = Compare(got, want);
    EXPECT_EQ(d.wrong, 0u);
    EXPECT_GT(d.ink, 100000u);
    EXPECT_LT(d.widened, d.ink / 10);
    if (page == 1)
      EXPECT_GT(d.widened, 0u) << "the thin pens are widened";
    else
      EXPECT_EQ(d.widened, 0u);
    // Paper before the page start. (The column and row past the preview
    // are the engine page's last ones: a figure cut by the page's edge
    // reaches them.)
    EXPECT_EQ(std::string_view(got.at(60, 60), 3), "\xFF\xFF\xFF");
  }
}

// The spooler's own rendering form into zvoutm: with the driver INI naming
// zvoutm as the page player (PrnPageModule) and the job-control stand-in's
// rendering form ([zvjcmod] Form=render), `zvhost print` itself, through
// the spooler hook, leaves the VKX/Page data at the port, inside the job's
// RKP frame: byte for byte what `zvhost vkx-readback` writes for a
// recording of the same page, so the analyser draws the same page from it.
// No module changes for it: the INI chooses the player. (Four runs of the
// host tool, about 20 s under the sanitizers, for a path whose modules the
// case above already runs there: left to the plain build.)
TEST_F(PrintReadBack, SpooledJobRenderedThroughZvoutmIsTheReadBackCapture) {
  if (kUnderSanitizers) GTEST_SKIP() << "the modules' sanitizer run is the case above";
  if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const fs::path root = std::getenv("ZV_ROOT");
  const char* src = std::getenv("ZV_SOURCE_DIR");
  const fs::path source = src ? src : ".";
  // A small page on A6 (a fill, a wide pen, a thin one and a hatch near its
  // top: few bands hold ink, and white bands are not sent).
  const fs::path document = root / "spooled1";
  WriteText(document,
            "page\n"
            "pen solid 0 #000000\n"
            "brush solid #FFD700\n"
            "rectangle 300 300 1300 700\n"
            "brush hatch diagcross #0000FF\n"
            "rectangle 1600 300 2200 700\n"
            "pen solid 40 #800000 geometric cap=round join=round\n"
            "polyline 300 900 900 1100 1500 900\n"
            "pen solid 0 #008000\n"
            "moveto 300 1200\n"
            "lineto 2200 1250\n"
            "endpage\n");
  std::string devmode = ReadText(source / "samples/printer/ZV-P4500.devmode");
  ASSERT_GE(devmode.size(), 80u);
  zv::le::put16(reinterpret_cast<uint8_t*>(devmode.data()), 78, 70);  // dmPaperSize: A6
  const fs::path a6 = root / "spooled-a6.devmode";
  WriteText(a6, devmode);

  const fs::path stream = root / "spooled.zvs", dir = root / "spooled-readback";
  ASSERT_EQ(RunHost({"print", "ZV-P4500", "--document", document.string(), "--devmode", a6.string(), "--record",
                     stream.string()}),
            0);
  ASSERT_EQ(RunHost({"vkx-readback", "ZV-P4500", stream.string(), dir.string()}), 0);
  const std::string capture = ReadText(dir / "capture.prn");
  ASSERT_EQ(capture.rfind("\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n", 0), 0u);

  const fs::path ini = Host(kDriverFolder) / "ZVP4500.INI";
  const std::string kept = ReadText(ini);
  std::string rendering = kept;
  const std::string from = "\nPrnPageModule=zvoutf.dll", to = "\nPrnPageModule=zvoutm.dll";
  const size_t at = rendering.find(from);
  ASSERT_NE(at, std::string::npos);
  rendering.replace(at, from.size(), to);
  WriteText(ini, rendering + "\r\n[zvjcmod]\r\nForm=render\r\n");
  const fs::path port = Host("C:\\ZVOutput\\ZV-P4500.prn");
  fs::remove(port);
  const int printed = RunHost({"print", "ZV-P4500", "--document", document.string(), "--devmode", a6.string()});
  WriteText(ini, kept);
  ASSERT_EQ(printed, 0);
  const std::string spooled = ReadText(port);
  EXPECT_EQ(spooled.rfind("\x1B\x01@RKP \n@RKP SJ ID=", 0), 0u) << "the job's frame";
  const size_t data = spooled.find(capture);
  ASSERT_NE(data, std::string::npos) << "the port holds the read-back capture";
  EXPECT_EQ(spooled.compare(data + capture.size(), 18, "@RKP JI PAGES=\"1\"\n"), 0);

  const fs::path drawn = root / "spooled-pages";
  ASSERT_EQ(RunHost({"analyse", port.string(), "--png", drawn.string()}), 0);
  const Picture got = Read(drawn / "page1.png"), want = Read(dir / "page1.png");
  ASSERT_GT(want.w, 2000);
  EXPECT_EQ(got.w, want.w);
  EXPECT_EQ(got.h, want.h);
  EXPECT_TRUE(got.rgb == want.rgb) << "the analysed pages differ";
  size_t ink = 0;
  for (size_t i = 0; i + 2 < got.rgb.size(); i += 3) ink += got.rgb.compare(i, 3, "\xFF\xFF\xFF") != 0;
  EXPECT_GT(ink, 100000u) << "the page's shapes are drawn";
}

// The command's refusals: its arguments, and a printer that does not print
// through zvrastc with the page-language form (checked before anything is
// played).
TEST_F(PrintReadBack, RefusesWhatItCannotReadBack) {
  const fs::path ini = Host(kDriverFolder) / "ZVP4500.INI";
  const std::string kept = ReadText(ini);
  std::string plain = kept;
  plain.replace(plain.find("Form=vkx"), 8, "Form=records");
  WriteText(ini, plain);
  const fs::path root = std::getenv("ZV_ROOT");
  const std::string stream = (root / "refused.zvs").string();
  WriteText(stream, "not a stream");
  struct Case {
    std::string args;
    int status;
    const char* text;
  } cases[] = {
      {"vkx-readback ZV-P4500", 1, "give PRINTER, FILE and DIR"},
      {"vkx-readback ZV-P4500 a b --png", 1, "unknown option '--png'"},
      {"vkx-readback ZV-P4500 '" + (root / "none.zvs").string() + "' out", 2, "no such file"},
      {"vkx-readback ZV-P4500 '" + stream + "' '" + (root / "refused").string() + "'", 2,
       "must name IMMDModule=zvrastc.dll and, in [zvvkxout], Form=vkx (it names IMMDModule=zvrastc.dll, "
       "Form=records)"},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = zv_test::ShellOutput(std::string(std::getenv("ZVHOST")) + " " + c.args + " 2>&1", &status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
  }
  WriteText(ini, kept);
  EXPECT_FALSE(fs::exists(root / "refused")) << "nothing is made for a refused printer";
}

}  // namespace
