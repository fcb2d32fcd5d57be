// Printer fonts, font registration ("Fcm") and position memory ("Pm", "Pc").
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/gdi/fontface.h"
#include "ui/analyser/printer_font.h"
#include "ui/analyser/tests/analyser_test_util.h"

namespace zv::analyser {
namespace {

using test::Frame;
using test::Gs;
using test::RunBytes;

// Reads up to the terminating zero, so lfFaceName must hold one.
std::u16string Face(const LOGFONTW& lf) { return std::u16string(reinterpret_cast<const char16_t*>(lf.lfFaceName)); }

TEST(PrinterFonts, Table) {
  size_t count = 0;
  const PrinterFontEntry* table = PrinterFonts(&count);
  // The loop below indexes both arrays by count, so a wrong count has to end the test here.
  ASSERT_EQ(count, 17u);
  const int32_t numbers[] = {0, 1, 2, 9, 10, 17, 25, 26, 27, 42, 43, 66, 67, 76, 77, 322, 325};
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(table[i].number, numbers[i]);

  LOGFONTW lf;
  // The arguments after the font number 9 are width 50, height 120, slant 7, angle 45, then bold,
  // italic and vertical.
  HFONT f = CreatePrinterFont(lf, 9, 50, 120, 7, 45, true, false, true);
  ASSERT_NE(f, nullptr);
  // The vertical flag puts "@" in front of the table's face name, the GDI mark of a vertical font.
  EXPECT_EQ(Face(lf), u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
  EXPECT_EQ(lf.lfCharSet, 128);
  // GDI takes a negative height as the character height without the internal leading.
  EXPECT_EQ(lf.lfHeight, -120);
  EXPECT_EQ(lf.lfWidth, 0);  // width, slope and angle leave the font alone
  EXPECT_EQ(lf.lfEscapement, 0);
  EXPECT_EQ(lf.lfOrientation, 0);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfOutPrecision, 3);
  EXPECT_EQ(lf.lfClipPrecision, 2);
  EXPECT_EQ(lf.lfQuality, 1);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x31);
  LOGFONTW made{};
  ASSERT_EQ(::GetObjectW(f, sizeof made, &made), static_cast<int>(sizeof made));
  // Compares every byte, also those behind the face name. lf starts uninitialised, so
  // CreatePrinterFont has to fill the whole structure.
  EXPECT_EQ(std::memcmp(&made, &lf, sizeof lf), 0);
  ::DeleteObject(f);

  // Number 3 is not in the table. A font is still made, with an empty face and zero attributes,
  // and the italic flag is kept.
  f = CreatePrinterFont(lf, 3, 0, 100, 0, 0, false, true, false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Face(lf), u"");
  EXPECT_EQ(lf.lfCharSet, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, 0);
  EXPECT_EQ(lf.lfOutPrecision, 0);
  EXPECT_EQ(lf.lfWeight, 0);  // not bold: 0, not 400
  EXPECT_EQ(lf.lfItalic, 1);
  ::DeleteObject(f);

  f = CreatePrinterFont(lf, 0, 0, 10, 0, 0, false, false, false);
  EXPECT_EQ(Face(lf), u"Roman");
  EXPECT_EQ(lf.lfOutPrecision, 1);
  ::DeleteObject(f);
  f = CreatePrinterFont(lf, 10, 0, 10, 0, 0, false, false, false);
  EXPECT_EQ(Face(lf), u"\uFF2D\uFF33 \u660E\u671D");
  EXPECT_EQ(lf.lfPitchAndFamily, 0x11);
  ::DeleteObject(f);
}

// Builds the commands that set the ten font values without registering a font; the caller adds an
// mcF command for that. Style is sent before width and height but is kept last in fontSettings.
std::string Settings(int number, int weight, int width, int height, int slant, int rotation, int style) {
  return Gs("16;0ssF") + Gs("0spF") + Gs(std::to_string(number) + "tfF") + Gs(std::to_string(weight) + "weF") +
         Gs(std::to_string(style) + "stF") + Gs(std::to_string(width) + "wmF") + Gs(std::to_string(height) + "hmF") +
         Gs(std::to_string(slant) + "slF") + Gs(std::to_string(rotation) + "roF");
}

// Asks GDI for the font's data, so the tests see what was really created. The structure stays zero
// if the handle gives nothing.
LOGFONTW FontOf(HFONT f) {
  LOGFONTW lf{};
  ::GetObjectW(f, sizeof lf, &lf);
  return lf;
}


// "/name.ttf" of the file a font path leads to (links followed).
std::string InstalledName(const std::string& path) {
  // The error code form does not throw. A path that cannot be resolved is returned as it is, so a
  // failed comparison shows it.
  std::error_code ec;
  const auto real = std::filesystem::canonical(path, ec);
  return ec ? path : "/" + real.filename().string();
}

// The Japanese faces of the table (and the other forms of their names) reach
// the installed Gothic and Mincho files, not the default face. Checked where
// those fonts are installed (scripts/packages.txt lists them).
TEST(PrinterFonts, JapaneseFacesReachTheirFiles) {
  const bool installed = std::filesystem::exists("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf") &&
                         std::filesystem::exists("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
  if (!installed) GTEST_SKIP() << "the Japanese Gothic and Mincho fonts are not installed";
  const struct {
    const char16_t* face;
    const char* file;
  } cases[] = {
      {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", "/ipag.ttf"},
      {u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", "/ipag.ttf"},
      {u"MS \uFF7A\uFF9E\uFF7C\uFF6F\uFF78", "/ipag.ttf"},
      {u"MS Gothic", "/ipag.ttf"},
      {u"\uFF2D\uFF33 \u660E\u671D", "/ipam.ttf"},
      {u"MS \u660E\u671D", "/ipam.ttf"},
      {u"MS Mincho", "/ipam.ttf"},
      {u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", "/ipagp.ttf"},
      {u"MS PMincho", "/ipamp.ttf"},
  };
  for (const auto& c : cases) {
    LOGFONTW lf{};
    lf.lfHeight = -100;
    std::u16string face(c.face);
    // Copies one unit more than the name has, for the terminating zero; a face must fit lfFaceName
    // with it.
    std::memcpy(lf.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(char16_t));
    auto f = zv::gdi::RealizeFont(lf, 600);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(InstalledName(f->file), c.file) << f->file;
  }
  // Printer font numbers 9 and 10 through the table.
  for (const auto& [number, file] : {std::pair{9, "/ipag.ttf"}, std::pair{10, "/ipam.ttf"}}) {
    LOGFONTW lf;
    HFONT font = CreatePrinterFont(lf, number, 0, 100, 0, 0, false, false, false);
    ASSERT_NE(font, nullptr);
    auto f = zv::gdi::RealizeFont(lf, 600);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(InstalledName(f->file), file) << f->file;
    ::DeleteObject(font);
  }
}

TEST(FontCommands, SettingsBecomeTheRegisteredFont) {
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Settings(9, 1, 40, 40, 0, 90, 1) + Gs("0;5mcF")));
  // In order: 16 and 0 from ssF, 0 from spF, then number 9, weight 1, width 40, height 40, slant
  // 0, rotation 90 and style 1.
  EXPECT_EQ(a.fontSettings, (std::array<int32_t, 10>{16, 0, 0, 9, 1, 40, 40, 0, 90, 1}));
  // The index operator below would add an empty entry for a missing number, so the presence of 5
  // is checked first.
  ASSERT_EQ(a.fonts.count(5), 1u);
  ASSERT_NE(a.currentFont, nullptr);
  EXPECT_EQ(a.fonts[5].font, a.currentFont);
  const LOGFONTW lf = FontOf(a.currentFont);
  EXPECT_EQ(Face(lf), u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");  // rotation 90: vertical
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);  // style 1
  EXPECT_EQ(lf.lfHeight, -40);
  EXPECT_EQ(a.doubleByteText, 1u);
  EXPECT_EQ(a.halfWidthOff, 1u);  // height equal to width
  EXPECT_EQ(a.fixedAdvanceOff, 0u);

  // Variable pitch, one-byte, slant + rotation of 90 is vertical too.
  CPrintDataAnalyzer b;
  // Neither 30 nor 60 makes the font vertical alone, but their sum is 90. Width 30 against height
  // 40 also leaves halfWidthOff at 0.
  RunBytes(b, Frame(Settings(26, 0, 30, 40, 30, 60, 0) + Gs("0;1mcF")));
  const LOGFONTW lf2 = FontOf(b.currentFont);
  EXPECT_EQ(Face(lf2), u"@Arial");
  EXPECT_EQ(lf2.lfWeight, 0);
  EXPECT_EQ(lf2.lfItalic, 1);  // slant above 0
  EXPECT_EQ(b.fixedAdvanceOff, 1u);
  EXPECT_EQ(b.doubleByteText, 0u);
  EXPECT_EQ(b.halfWidthOff, 0u);
}

TEST(FontCommands, RegisterSelectAndRelease) {
  // Registering number 3 twice keeps one font of that number.
  CPrintDataAnalyzer b;
  // The same number is registered twice in one run; the entry must hold the second font, which is
  // the current one.
  RunBytes(b, Frame(Settings(2, 0, 10, 10, 0, 0, 0) + Gs("0;3mcF") + Gs("0;3mcF")));
  ASSERT_EQ(b.fonts.size(), 1u);
  EXPECT_EQ(b.fonts[3].font, b.currentFont);

  // Select: another registered font comes back with its settings; an
  // unknown number keeps the current font.
  CPrintDataAnalyzer c;
  // Table font 2 is registered as 1 and table font 9 as 2, which is then current. "1;1mcF" goes
  // back to the first, and "1;7mcF" finds nothing and changes nothing.
  RunBytes(c, Frame(Settings(2, 0, 10, 10, 0, 0, 0) + Gs("0;1mcF") + Settings(9, 1, 20, 20, 0, 0, 0) + Gs("0;2mcF") +
                    Gs("1;1mcF") + Gs("1;7mcF")));
  ASSERT_EQ(c.fonts.size(), 2u);
  EXPECT_EQ(c.currentFont, c.fonts[1].font);
  EXPECT_EQ(c.fontSettings[3], 2);
  // Font 9 had set this flag, so selecting must work it out again as well as swap the handle.
  EXPECT_EQ(c.doubleByteText, 0u);
  // Other modes and a missing font number do nothing.
  RunBytes(c, Frame(Gs("2;2mcF") + Gs("1mcF")));
  EXPECT_EQ(c.currentFont, c.fonts[1].font);

  // Fonts last for one page.
  CPrintDataAnalyzer d;
  // The form feed ends the page and drops font 4, so the selection after it finds nothing and the
  // settings stay zero.
  RunBytes(d, Frame(Settings(2, 0, 10, 10, 0, 0, 0) + Gs("0;4mcF") + "\x0C" + Gs("1;4mcF")));
  EXPECT_TRUE(d.fonts.empty());
  EXPECT_EQ(d.currentFont, nullptr);
  EXPECT_EQ(d.fontSettings, (std::array<int32_t, 10>{}));
}

TEST(FontCommands, FirstFontOfANumberIsDeletedWhenReplaced) {
  CPrintDataAnalyzer a;
  a.inputKind = 1;
  Cursor cur;
  a.ParseParams("", 'm');
  // The command state is filled by hand, since RunBytes would run both commands at once and leave
  // no moment to keep the first handle.
  std::strcpy(a.mnemonic, "Fcm");
  a.commandPending = 1;
  a.Dispatch(cur, "<GS>0;3mcF");
  const HFONT first = a.currentFont;
  ASSERT_NE(first, nullptr);
  // Set again because each Dispatch call here needs a pending command.
  a.commandPending = 1;
  a.Dispatch(cur, "<GS>0;3mcF");
  EXPECT_NE(a.currentFont, nullptr);
  EXPECT_EQ(a.fonts.size(), 1u);
  // DeleteObject fails for a handle that no longer exists, so FALSE shows that replacing number 3
  // released the first font.
  EXPECT_EQ(::DeleteObject(first), FALSE);  // gone already
}

TEST(PositionMemory, StoreAndRecall) {
  struct Case {
    std::string recall;
    int32_t x, y;
  } cases[] = {
      {"1;0cP", 100, -20}, {"1;1cP", 100, 7}, {"1;2cP", 5, -20}, {"1;3cP", 5, 7}, {"2;0cP", 5, 7}, {"1cP", 5, 7},
  };
  for (const auto& c : cases) {
    // A fresh analyser for each case keeps stored positions from reaching the next one.
    CPrintDataAnalyzer a;
    RunBytes(a, Frame(Gs("100X") + Gs("-20Y") + Gs("1mP") + Gs("5X") + Gs("7Y") + Gs(c.recall)));
    EXPECT_EQ(a.currentX, c.x) << c.recall;
    EXPECT_EQ(a.currentY, c.y) << c.recall;
  }
  // A number stored again is replaced.
  CPrintDataAnalyzer a;
  // X is stored as 1, stored again as 2 and then moved to 3. Recalling gives 2: neither the first
  // store nor the last move.
  RunBytes(a, Frame(Gs("1X") + Gs("1mP") + Gs("2X") + Gs("1mP") + Gs("3X") + Gs("1;1cP")));
  EXPECT_EQ(a.currentX, 2);
}

}  // namespace
}  // namespace zv::analyser
