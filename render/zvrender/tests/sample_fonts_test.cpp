// The sample model's printer fonts with the package's resource module (zvres):
// a job with device fonts builds its font table from the model's font list
// and the resources, and a line in a TrueType face of one of those families
// (the sample document's fixture face) goes out as a text run whose codes are
// the line's cp1252 bytes, as iconv converts it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <filesystem>

#include "platform/gdi/ddi.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/module/module.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/devtext.h"
#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;
namespace ss = zv::spoolstream;
using CaptureFn = void (*)(std::string*, std::string*);

// The bytes of a UTF-16 text in Windows code page 1252, by iconv.
std::string Cp1252(const std::u16string& text) {
  iconv_t cd = iconv_open("CP1252", "UTF-16LE");
  EXPECT_NE(iconv_t(-1), cd);
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 2), out(text.size() * 2, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(size_t(-1), iconv(cd, &ip, &il, &op, &ol));
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

class SampleFonts : public Machine {
 protected:
  HMODULE capture_ = nullptr;
  void SetUp() override {
    Machine::SetUp();
    std::filesystem::copy_file(ZV_ZVRES_MODULE, folder_ / "zvres.so",
                               std::filesystem::copy_options::overwrite_existing);
    WriteIni("zvcapture.dll", "zvdefprop.dll", "zvres.dll");
    SetDeviceProperty(MakeProperty());
    capture_ = LoadLibraryW((zv::spool::DriverFolderWindows(kDriver) + u"\\zvcapture.so").c_str());
    ASSERT_NE(nullptr, capture_);
    ASSERT_TRUE(zv::AddPrivateFontFile(ZV_SOURCE_DIR_FOR_TESTS "/samples/documents/fonts/ZAVROSansserif-fixture.ttf"));
  }
  void TearDown() override {
    if (capture_) FreeLibrary(capture_);
  }
  // A DEVMODE of the records mode with the printer's fonts; `substitute`
  // sets the font setting that replaces TrueType faces by them.
  static std::vector<BYTE> DeviceFontDevmode(bool substitute) {
    auto dm = MakeDevmode();
    SetPW(dm.data(), 6, 2);
    SetPW(dm.data(), 2232, 0);
    SetPW(dm.data(), 58, substitute ? 0x05 : 0x04);
    return dm;
  }
  std::vector<ss::SpoolRecord> Captured() {
    std::string calls, bytes;
    reinterpret_cast<CaptureFn>(GetProcAddress(capture_, "TestCapture"))(&calls, &bytes);
    std::vector<ss::SpoolRecord> out;
    ss::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ss::SpoolRecord rec;
    while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record) out.push_back(rec);
    EXPECT_EQ(bytes.size(), r.offset());
    return out;
  }
};

// Every face of the model's list has its metrics and description in zvres,
// and the description names the family the list gives: the table is whole
// and substitution can find each face.
TEST_F(SampleFonts, TheModelsFontListIsBuiltFromThePackagesResources) {
  auto dm = DeviceFontDevmode(true);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc) << GetLastError();
  DHPDEV d;
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &d, nullptr));
  const auto* p = reinterpret_cast<const RenderPDEV*>(d);
  EXPECT_EQ(0x30003u, p->renderMode);
  const struct {
    WORD id;
    const char16_t* face;
    bool bold;
  } expected[] = {{5, u"ZAVRO Roman", false},     {6, u"ZAVRO Roman", true},     {7, u"ZAVRO Sans serif", false},
                  {8, u"ZAVRO Sans serif", true}, {23, u"ZAVRO Prestige", false}, {24, u"ZAVRO Prestige", true},
                  {25, u"ZAVRO Script", false},   {26, u"ZAVRO Script", true}};
  ASSERT_EQ(std::size(expected), p->fonts.count);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const DeviceFontEntry& e = p->fonts.entries[i];
    EXPECT_EQ(expected[i].id, e.fontId);
    EXPECT_EQ(std::u16string(expected[i].face), std::u16string(e.faceName));
    EXPECT_GT(e.height, 0u);
    const IFIMETRICS* ifi = DeviceFontIfi(e);
    ASSERT_NE(nullptr, ifi);
    EXPECT_EQ(std::u16string(expected[i].face), zv::ddi::IfiFamilyName(ifi, ifi->cjThis));
    EXPECT_EQ(expected[i].bold, (ifi->fsSelection & FM_SEL_BOLD) != 0);
  }
  DeleteDC(dc);
}

// The sample page's printer-font lines: the plain line goes out in font 7,
// the line asked bold in the face's bold font 8, both as runs of cp1252 codes
// at the interface's positions; another face stays glyph bitmaps. Without
// the font setting the same line is drawn as glyph bitmaps.
TEST_F(SampleFonts, ALineInTheFixtureFaceIsATextRunOfThePrintersFont) {
  const std::u16string line = u"Printer font line: ZAVRO Sans serif, Gr\u00FC\u00DFe \u20AC";
  const std::string codes = Cp1252(line);
  ASSERT_EQ(line.size(), codes.size());
  for (bool substitute : {true, false}) {
    SCOPED_TRACE(substitute);
    auto dm = DeviceFontDevmode(substitute);
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, dc);
    DOCINFOW di{sizeof(DOCINFOW), u"Fonts", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    SetBkMode(dc, TRANSPARENT);
    HFONT plain = CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"ZAVRO Sans serif");
    HFONT bold = CreateFontW(-100, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"ZAVRO Sans serif");
    HFONT other = CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    HGDIOBJ old = SelectObject(dc, plain);
    zv::TextLayout layout;
    ASSERT_TRUE(zv::LayoutText(dc, 300, 4000, 0, line.data(), UINT(line.size()), nullptr, &layout));
    EXPECT_NE(std::string::npos, layout.fontFile.find("ZAVROSansserif-fixture.ttf"));
    ASSERT_TRUE(TextOutW(dc, 300, 4000, line.data(), int(line.size())));
    SelectObject(dc, bold);
    ASSERT_TRUE(TextOutW(dc, 300, 1380, u"bold", 4));
    SelectObject(dc, other);
    ASSERT_TRUE(TextOutW(dc, 300, 500, u"Sans", 4));
    SelectObject(dc, old);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    for (HFONT f : {plain, bold, other}) DeleteObject(f);
    std::vector<ss::TextBody> runs;
    size_t bitmaps = 0;
    uint8_t pageFlags = 0xFF;
    for (const auto& r : Captured()) {
      if (auto* t = std::get_if<ss::TextBody>(&r.body)) runs.push_back(*t);
      bitmaps += r.kind == ss::RecMonoBitmap16 || r.kind == ss::RecMonoBitmap32;
      if (r.kind == ss::RecPageEnd) pageFlags = r.flags;
    }
    if (!substitute) {
      EXPECT_TRUE(runs.empty());
      EXPECT_EQ(line.size() + 8, bitmaps);
      EXPECT_EQ(0, pageFlags);
      continue;
    }
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(4u, bitmaps);  // "Sans" in DejaVu Sans
    EXPECT_EQ(1, pageFlags & 1);  // the page announces text runs
    EXPECT_EQ(7, runs[0].fontSelector);
    ASSERT_EQ(line.size(), runs[0].glyphs.size());
    for (size_t i = 0; i < line.size(); ++i) {
      EXPECT_EQ(uint8_t(codes[i]), runs[0].glyphs[i].code) << i;
      EXPECT_EQ(layout.positions[i].x, runs[0].glyphs[i].pos.x) << i;
      EXPECT_EQ(layout.positions[i].y, runs[0].glyphs[i].pos.y) << i;
    }
    EXPECT_EQ(8, runs[1].fontSelector);
    ASSERT_EQ(4u, runs[1].glyphs.size());
    EXPECT_EQ('b', runs[1].glyphs[0].code);
  }
}

}  // namespace
