// Previews rendered for real: a page's records shrunk by the record
// transform, replayed by the job-control stand-in into zvoutf in preview mode
// with zvrastk, fitted and written; and the ways a module may answer,
// scripted in the stand-in's INI section, with the calls it saw.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "arrange/engine/context.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/engine/work_files.h"
#include "arrange/tests/page_files.h"
#include "platform/base/endian.h"

namespace zv::arr {
namespace {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Big filled shapes: black (500, 500)-(2500, 3000) and a grey one lower right.
std::vector<uint8_t> ShapesPage() {
  return testing::PageFile(testing::Records([](ss::SpoolStreamWriter& w) {
    w.PageStart();
    w.SolidBrush(0x000000);
    const ss::Rect black{500, 500, 2500, 3000};
    w.Rectangles(std::span<const ss::Rect>(&black, 1), ss::kDrawFill);
    w.SolidBrush(0x808080);
    const ss::Rect grey{3000, 4000, 4400, 6400};
    w.Rectangles(std::span<const ss::Rect>(&grey, 1), ss::kDrawFill);
    w.PageEnd();
  }));
}

// The sample model's settings file (A4 portrait at 600 dpi).
std::vector<uint8_t> Settings() {
  auto settings = testing::SettingsFile();
  std::memcpy(settings.data() + 20 + 5302, "ZV-P4500", 8);
  le::put16(settings.data(), 20 + 5298, 99);  // the colour table of the sample's resources
  return settings;
}

class RenderedPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* m : {"zvjcmod", "zvoutf", "zvrastk", "zvres"})
      fs::create_symlink(fs::path(ZV_TEST_MODULES) / (std::string(m) + ".so"), dir_.path() / (std::string(m) + ".so"));
    // The sample printer's driver INI and model files.
    for (const auto& e : fs::directory_iterator(ZV_TEST_SAMPLE_MODEL)) fs::copy_file(e.path(), dir_.path() / e.path().filename());
    sampleIni_ = ReadFile(ZV_TEST_SAMPLE_INI);
    folder_ = WorkFolder(dir_.path().string());
    ASSERT_TRUE(folder_.Create());
    app_.driverDataFile = (dir_.path() / "ZVP4500.INI").string();
  }
  // The sample INI with the stand-in's section.
  void Ini(const std::string& mode) {
    std::ofstream ini(dir_.path() / "ZVP4500.INI", std::ios::binary);
    ini.write(reinterpret_cast<const char*>(sampleIni_.data()), std::streamsize(sampleIni_.size()));
    ini << "\r\n[zvjcmod]\r\nPreview=" << mode << "\r\nCallLog=" << (dir_.path() / "calls.txt").string() << "\r\n";
    fs::remove(dir_.path() / "calls.txt");
  }
  std::string Calls() {
    std::ifstream in(dir_.path() / "calls.txt");
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    for (char& c : t)
      if (c == '\n') c = ' ';
    return t;
  }
  // The page's settings (colour mode, grey wish) and records in CMB_FOLDER;
  // the preview made; its result.
  int Make(const std::vector<uint8_t>& page, uint16_t colour = 0, bool greyWish = false) {
    auto settings = Settings();
    le::put16(settings.data(), 20 + 44, colour);
    if (greyWish) settings[20 + 2762] |= 1;
    WriteFile(dir_.path() / "CMB_FOLDER" / "S0001.tmp", settings);
    WriteFile(dir_.path() / "CMB_FOLDER" / "P0001.tmp", page);
    JobSettings s;
    s.resolution = 600;
    page_ = std::make_unique<CPageData>(s, JobFileNames{u"S0001.tmp", u"P0001.tmp", u""});
    return MakePageBitmapFiles(folder_, app_, page_.get());
  }
  std::string Preview() const { return (dir_.path() / "CMB_FOLDER" / "P0001.bmp").string(); }

  ScratchFolder dir_;
  WorkFolder folder_;
  ArrangerContext app_;
  std::unique_ptr<CPageData> page_;
  std::vector<uint8_t> sampleIni_;
};

// A caller holding the page's two files in memory gets the preview that
// reading them gives, byte for byte, with the same result and name, without
// the files being read.
TEST_F(RenderedPreview, FromHeldBytesAsFromTheFiles) {
  Ini("");
  for (const bool grey : {false, true}) {
    ASSERT_EQ(Make(ShapesPage(), 2, grey), 0);
    const std::vector<uint8_t> fromFiles = ReadFile(Preview());
    const std::vector<uint8_t> settings = ReadFile(dir_.path() / "CMB_FOLDER" / "S0001.tmp");
    const std::vector<uint8_t> records = ReadFile(dir_.path() / "CMB_FOLDER" / "P0001.tmp");
    // Only the bytes are there to be read.
    for (const char* f : {"S0001.tmp", "P0001.tmp", "P0001.bmp"}) fs::remove(dir_.path() / "CMB_FOLDER" / f);
    JobSettings s;
    s.resolution = 600;
    CPageData held(s, JobFileNames{u"S0001.tmp", u"P0001.tmp", u""});
    EXPECT_EQ(MakePageBitmapFiles(folder_, app_, &held, PageFileBytes{settings, records}), 0);
    EXPECT_EQ(held.GetPreviewName(), u"P0001.bmp");
    EXPECT_EQ(ReadFile(Preview()), fromFiles) << grey;
    EXPECT_FALSE(fs::exists(dir_.path() / "CMB_FOLDER" / "TempPage.tmp"));
  }
  // Bytes that are no page: the transform fails as it does on such files.
  JobSettings s;
  s.resolution = 600;
  CPageData bad(s, JobFileNames{u"S0001.tmp", u"P0001.tmp", u""});
  const std::vector<uint8_t> junk(100, 0x41);
  EXPECT_EQ(MakePageBitmapFiles(folder_, app_, &bad, PageFileBytes{junk, junk}), -2);
  EXPECT_EQ(bad.GetPreviewName(), u"");
}

TEST_F(RenderedPreview, ShapesKeepTheirColoursAndImageMagickReadsTheFile) {
  Ini("");
  ASSERT_EQ(Make(ShapesPage()), 0);
  EXPECT_EQ(page_->GetPreviewName(), u"P0001.bmp");
  EXPECT_EQ(Calls(), "begin page end ");
  EXPECT_FALSE(fs::exists(dir_.path() / "CMB_FOLDER" / "TempDev.tmp"));
  EXPECT_FALSE(fs::exists(dir_.path() / "CMB_FOLDER" / "TempPage.tmp"));
  CDib d;
  ASSERT_TRUE(d.LoadBitmapFile(Preview()));
  const int w = d.GetWidth(), h = d.GetHeight();
  EXPECT_EQ(h, 216);
  EXPECT_LE(w, 216);
  EXPECT_EQ(le::get16(d.Packed().data(), 14), 8);
  // The page (4,720 x 6,776) maps onto the preview at about 216 / 6,776 a
  // pixel; well inside each shape, and well away from both, the colours.
  auto at = [&](double fx, double fy) {
    const int x = int(fx * w), y = int(fy * h);
    return d.GetBits()[PackedStride(w, 8) * size_t(h - 1 - y) + size_t(x)];
  };
  EXPECT_EQ(at(0.32, 0.26), 0);             // black
  EXPECT_NEAR(at(0.78, 0.77), 0x80, 2);     // grey
  EXPECT_EQ(at(0.8, 0.2), 255);             // paper
  if (std::system("identify -version >/dev/null 2>&1") == 0) {
    FILE* p = popen(("identify -format '%w %h %r' '" + Preview() + "'").c_str(), "r");
    char line[128] = {};
    const size_t n = fread(line, 1, sizeof line - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(line, n).substr(0, 24), std::to_string(w) + " 216 PseudoClass Gray");
  }
}

TEST_F(RenderedPreview, ABlankPageIsWhite) {
  Ini("");
  ASSERT_EQ(Make(testing::PageFile(testing::Records([](ss::SpoolStreamWriter& w) {
              w.PageStart();
              w.PageEnd();
            }))),
            0);
  CDib d;
  ASSERT_TRUE(d.LoadBitmapFile(Preview()));
  const size_t stride = PackedStride(d.GetWidth(), 8);
  for (int y = 0; y < d.GetHeight(); ++y)
    for (int x = 0; x < d.GetWidth(); ++x) ASSERT_EQ(d.GetBits()[stride * size_t(y) + size_t(x)], 255) << x << "," << y;
}

// What the module delivers, and how the preview comes out.
TEST_F(RenderedPreview, ScriptedModules) {
  struct Case {
    const char* mode;
    uint16_t colour;
    bool greyWish;
    int result;
    int bpp;  // of the preview file, 0 none
    const char* calls;
  } cases[] = {
      {"colour-table", 0, false, 0, 8, "begin page end "},  // a coloured table comes out grey
      {"24", 0, false, 0, 24, "begin page end "},
      {"32", 0, false, 0, 24, "begin page end "},
      {"32", 2, true, 0, 8, "begin page end "},             // grey with the grey wish of a colour job
      {"32", 1, true, 0, 24, "begin page end "},            // the wish counts only for colour mode 2
      {"no-bitmap", 0, false, -2, 0, "begin page end "},
      {"page-fails", 0, false, -2, 0, "begin page "},        // no end call after a failed page
      {"begin-fails", 0, false, -2, 0, "begin "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " colour " + std::to_string(c.colour));
    Ini(c.mode);
    fs::remove(Preview());
    EXPECT_EQ(Make(ShapesPage(), c.colour, c.greyWish), c.result);
    EXPECT_EQ(Calls(), c.calls);
    // The third name ends in bmp even when rendering failed.
    EXPECT_EQ(page_->GetPreviewName(), u"P0001.bmp");
    CDib d;
    EXPECT_EQ(d.LoadBitmapFile(Preview()), c.bpp != 0);
    if (c.bpp) {
      EXPECT_EQ(le::get16(d.Packed().data(), 14), c.bpp);
    }
  }
}

TEST_F(RenderedPreview, PagesThatGiveNoPreview) {
  Ini("");
  // A device-font text run: the replay needs a font source for it, so the
  // page call fails and no preview is made.
  EXPECT_EQ(Make(testing::PageFile(testing::Records([](ss::SpoolStreamWriter& w) {
              w.PageStart();
              ss::TextSpec t;
              t.glyphs.push_back({65, {100, 100}});
              w.Text(t);
              w.PageEnd();
            }))),
            -2);
  EXPECT_EQ(Calls(), "begin page ");
  EXPECT_FALSE(fs::exists(Preview()));

  // No page start after the head (the head itself holds a 0x13, page number
  // 19): no page call, the end call still made, no bitmap, no preview.
  Ini("");
  auto settings = Settings();
  auto page = testing::PageFile(testing::Records([](ss::SpoolStreamWriter& w) { w.SolidBrush(0); }));
  le::put32(page.data(), ss::pagehead::kPageNumber, 19);
  WriteFile(dir_.path() / "TS.tmp", settings);
  WriteFile(dir_.path() / "TP.tmp", page);
  EXPECT_FALSE(RenderJobPreview(app_, (dir_.path() / "TS.tmp").string(), (dir_.path() / "TP.tmp").string(),
                                dir_ / "x.bmp", 600));
  EXPECT_EQ(Calls(), "begin end ");

  // A settings file shorter than the settings record: refused before the
  // module is loaded.
  settings.resize(7439);
  WriteFile(dir_.path() / "TS.tmp", settings);
  fs::remove(dir_.path() / "calls.txt");
  EXPECT_FALSE(RenderJobPreview(app_, (dir_.path() / "TS.tmp").string(), (dir_.path() / "TP.tmp").string(),
                                dir_ / "x.bmp", 600));
  EXPECT_EQ(Calls(), "");
  // A driver INI without the module.
  app_.driverDataFile = (dir_.path() / "none.ini").string();
  EXPECT_FALSE(RenderJobPreview(app_, dir_ / "TS.tmp", dir_ / "TP.tmp", dir_ / "x.bmp", 600));
}

}  // namespace
}  // namespace zv::arr
