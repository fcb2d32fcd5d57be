// Barcodes through the whole print path: text in the package's barcode fonts
// on a printer DC, recorded by zvrender, previewed by "zvhost dump-stream
// --png", and read back by zbarimg, at each of the four escapements; and a
// barcode typed one character per text call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/text.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/tests/barcode_tools.h"
#include "render/zvrender/tests/capture_fixture.h"
#include "render/zvrender/tests/fixture.h"
#include "tools/barcodefonts/families.h"
#include "ui/core/cfxinfo.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;

fs::path CfgxBin() { return zv::MapPath(std::string_view("C:\\ProgramData")) / "ZAVRO" / "ZV-P4500" / "CFGXBIN"; }

// The pages are drawn at 300 dpi: previews and readings stay quick.
struct Symbol {
  const char* family;
  int em;  // pixels at 300 dpi, above each type's minimum size
  std::u16string text;
  std::string read;  // zbarimg's line
};

const Symbol kSymbols[] = {
    {"ZAVRO Barcode EAN13", 260, u"400638133393", "EAN-13:4006381333931"},
    {"ZAVRO Barcode EAN8", 220, u"9638507", "EAN-8:96385074"},
    {"ZAVRO Barcode UPCA", 260, u"03600029145", "EAN-13:0036000291452"},
    {"ZAVRO Barcode UPCE", 260, u"123456", "EAN-13:0012345000065"},
    {"ZAVRO Barcode Code39 CD HRI", 160, u"CODE39", "CODE-39:CODE39W"},
    {"ZAVRO Barcode Code128", 120, u"Zavro-128", "CODE-128:Zavro-128"},
    {"ZAVRO Barcode ITF CD HRI", 160, u"24680135", "I2/5:0246801355"},
    {"ZAVRO Barcode NW7 CD HRI", 160, u"B1234", "Codabar:B12344B"},
    {"ZAVRO Barcode GS1-128", 160, u"(01)1234567890123", "CODE-128:0112345678901231"},
};

class DcBarcode : public CaptureMachine {
 protected:
  HDC dc_ = nullptr;
  void SetUp() override {
    if (!HaveTool("zbarimg")) {
      GTEST_SKIP() << "zbarimg missing (scripts/setup.sh installs zbar-tools)";
    }
    std::error_code ec;
    if (!fs::exists(fs::path(ZV_BARCODE_FONTS_DIR) / "ZAVROBarcodeCode128.ttf", ec)) {
      GTEST_SKIP() << "the barcode fonts were not made (python3-fonttools missing)";
    }
    CaptureMachine::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& e : fs::directory_iterator(ZV_BARCODE_FONTS_DIR))
      if (e.path().extension() == ".ttf") {
        ASSERT_TRUE(zv::AddPrivateFontFile(e.path().c_str()));
      }
    WriteBarcodeList();
  }
  // The model's barcode font list in its cached function tables.
  void WriteBarcodeList() {
    UICore::FunctionInfo2 f;
    UICore::AttributeInfo2 a;
    UICore::StringInfo s;
    for (const auto& fam : zvbarcodefonts::kFamilies) {
      f.AddItemId(990, fam.type);
      a.SetAttributeInt(990, fam.type, u"j", 9600 + fam.type);
      s.AddString(1033, 9600 + fam.type, zv::ToU16(fam.name));
    }
    ASSERT_TRUE(zv::CreateDirectories(CfgxBin()));
    for (const UICore::ICFXClassInfo* t : std::initializer_list<const UICore::ICFXClassInfo*>{&f, &a, &s}) {
      auto image = t->SaveBinary();
      std::ofstream(CfgxBin() / (zv::ToUtf8(t->GetTagName()) + ".bin"), std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
  }
  void Open() {
    auto dm = MakeDevmode();
    SetPW(dm.data(), 58, 0x04);  // the glyph store
    SetPW(dm.data(), 12, 300);
    SetWord(Block(dm), 38, 300);
    dc_ = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, dc_);
    DOCINFOW di{sizeof(DOCINFOW), u"Barcodes", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
  }
  void Text(const char* family, int em, int escapement, int x, int y, const std::u16string& text) {
    const std::u16string face = zv::ToU16(family);
    HFONT f = CreateFontW(-em, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face.c_str());
    HGDIOBJ old = SelectObject(dc_, f);
    EXPECT_TRUE(TextOutW(dc_, x, y, text.data(), int(text.size())));
    SelectObject(dc_, old);
    DeleteObject(f);
  }
  // Ends the document and previews its pages; the page PNG files.
  std::vector<fs::path> Close(const std::string& name) {
    EXPECT_GT(EndDoc(dc_), 0);
    EXPECT_TRUE(DeleteDC(dc_));
    const std::string bytes = Take().second;
    const fs::path spl = folder_ / (name + ".spl"), dir = folder_ / name;
    std::ofstream(spl, std::ios::binary) << bytes;
    const std::string out =
        RunCommand(std::string(ZV_ZVHOST) + " dump-stream " + Quote(spl.string()) + " --png " + Quote(dir.string()) + " 2>&1");
    std::vector<fs::path> pages;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    EXPECT_FALSE(pages.empty()) << out;
    return pages;
  }
};

TEST_F(DcBarcode, EverySymbolIsReadBackAtEachEscapement) {
  for (int escapement : {0, 900, 1800, 2700}) {
    SCOPED_TRACE("escapement " + std::to_string(escapement));
    Open();
    std::vector<std::string> want;
    // Three symbols a page, 1,100 pixels apart down the page; the start point
    // chosen so that the symbol grows into its own band.
    for (size_t i = 0; i < std::size(kSymbols); ++i) {
      if (i % 3 == 0) {
        ASSERT_GT(StartPage(dc_), 0);
      }
      const Symbol& s = kSymbols[i];
      const int band = 150 + int(i % 3) * 1100;
      int x = 300, y = band + 300;
      if (escapement == 900) x = 750, y = band + 950;
      if (escapement == 1800) x = 1800, y = band + 450;
      if (escapement == 2700) x = 1000, y = band;
      Text(s.family, s.em, escapement, x, y, s.text);
      want.push_back(s.read);
      if (i % 3 == 2 || i + 1 == std::size(kSymbols)) {
        ASSERT_GT(EndPage(dc_), 0);
      }
    }
    std::vector<std::string> got;
    for (const fs::path& page : Close("esc" + std::to_string(escapement)))
      for (const std::string& line : ZbarRead(page)) got.push_back(line);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got);
  }
}

TEST_F(DcBarcode, TypedOneCharacterPerCallTheLastSymbolCoversTheEarlierOnes) {
  Open();
  ASSERT_GT(StartPage(dc_), 0);
  // Each call at the advance of the previous characters (Code 128: 234/1,024
  // em a digit, 468 another character): each one is joined and redrawn.
  const std::u16string text = u"AB12CD";
  int x = 300;
  for (char16_t c : text) {
    Text("ZAVRO Barcode Code128", 120, 0, x, 500, std::u16string(1, c));
    x += ((c >= u'0' && c <= u'9' ? 234 : 468) * 120 + 512) / 1024;
  }
  // A disallowed character in the middle: barcode, plain glyph, barcode. A
  // symbol is longer than its typed text (quiet zone, start, check, stop), so
  // the text leaves room after the "?" for the first symbol to end.
  {
    HFONT f = CreateFontW(-160, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"ZAVRO Barcode Code39 CD HRI");
    HGDIOBJ old = SelectObject(dc_, f);
    const INT dx[] = {68, 68, 68, 500, 68, 68, 68};
    EXPECT_TRUE(ExtTextOutW(dc_, 300, 1500, 0, nullptr, u"ABC?123", 7, dx));
    SelectObject(dc_, old);
    DeleteObject(f);
  }
  ASSERT_GT(EndPage(dc_), 0);
  const auto pages = Close("typed");
  ASSERT_EQ(1u, pages.size());
  auto got = ZbarRead(pages[0]);
  std::sort(got.begin(), got.end());
  // ABC: 10 + 11 + 12 = 33 -> X; 123: 6 -> 6.
  EXPECT_EQ((std::vector<std::string>{"CODE-128:AB12CD", "CODE-39:1236", "CODE-39:ABCX"}), got);
}

TEST_F(DcBarcode, TheBarcodesDocumentPrintsEveryFamilyAtItsMinimumSize) {
  // samples/documents/barcodes through zvhost on this machine's printer (its
  // model's cached tables list the fonts): every family at its minimum size
  // (the postal one is not read by zbarimg), larger sizes, the four
  // escapements (45 degrees: plain glyphs), invalid runs (plain glyphs), a
  // disallowed character in a run, and a barcode typed one character a call.
  {
    // The printer's stored DEVMODE: the document's (600 dpi, A4).
    auto dm = MakeDevmode();
    HANDLE h = OpenPrinterAdmin();
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
    reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode = Public(dm.data());
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
    ClosePrinter(h);
  }
  const fs::path spl = folder_ / "barcodes.spl", dir = folder_ / "barcodes";
  std::string out = RunCommand(std::string(ZV_ZVHOST) + " print 'ZV Render Printer' --document " +
                               Quote(std::string(ZV_SOURCE_DIR_FOR_TESTS) + "/samples/documents/barcodes") +
                               " --record " + Quote(spl.string()) + " 2>&1");
  ASSERT_NE(std::string::npos, out.find("3 page(s)")) << out;
  out = RunCommand(std::string(ZV_ZVHOST) + " dump-stream " + Quote(spl.string()) + " --png " + Quote(dir.string()) +
                   " 2>&1");
  std::vector<std::string> got;
  for (int page = 1; page <= 3; ++page)
    for (const std::string& line : ZbarRead(dir / ("page-" + std::to_string(page) + ".png"))) got.push_back(line);
  std::vector<std::string> want = {
      "EAN-8:96385074", "EAN-8:55123457", "EAN-13:4006381333931", "EAN-13:5901234123457",
      "EAN-13:0036000291452", "EAN-13:0012345000065", "EAN-8:12345670", "EAN-13:9780201379624",
      "CODE-39:CODE-39", "CODE-39:ZAVRO $12.50", "CODE-39:A1B2C3$", "CODE-39:CODE39W",
      "CODE-128:Zavro-128 ok", "I2/5:12345678", "I2/5:01234567", "I2/5:123457", "I2/5:0246801355",
      "Codabar:A1234A", "Codabar:B1234B", "Codabar:C-$:/.+0D", "Codabar:A40156+B", "Codabar:D987D",
      "Codabar:A55555A", "Codabar:A12346A", "Codabar:A12-34:A", "CODE-128:011234567890123110abc1",
      "CODE-128:0112345678901231",
      // Page 3.
      "EAN-13:4006381333931", "CODE-128:1234567", "CODE-39:ESC0B", "CODE-39:ESC90K", "CODE-39:ESC180K",
      "CODE-39:ESC270K", "CODE-39:ABCX", "CODE-39:1236", "CODE-128:AB12CD"};
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(want, got);
}

}  // namespace
