// The text commands of drawing scripts: their checks and the text document.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/drawscript/drawscript.h"

namespace {

using zv::drawscript::Parse;
using zv::drawscript::Script;

// Runs whole scripts through Parse and compares its outcome: faulty text lines must be refused
// with the exact message, and good ones must yield the expected number of commands. The scripts
// are parsed but not drawn, so no device context is needed. The wording after the command name
// comes from CheckText, so a change there has to be repeated in this table.
TEST(DrawScriptText, BadTextLinesAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"page\nfont DejaVu_Sans\nendpage\n", "line 2: font: wants FACE HEIGHT [bold] [italic] [underline] [strikeout] [escapement=N] ... (column 1)"},
      {"page\nfont DejaVu_Sans -100 escapement=3600\nendpage\n", "line 2: font: wants FACE HEIGHT [bold] [italic] [underline] [strikeout] [escapement=N] ... (column 1)"},
      {"page\nfont A_face_name_longer_than_thirty_one_characters -100\nendpage\n", "line 2: font: wants FACE HEIGHT [bold] [italic] [underline] [strikeout] [escapement=N] ... (column 1)"},
      {"page\nbkmode sometimes\nendpage\n", "line 2: bkmode: transparent or opaque (column 1)"},
      {"page\ntextalign middle\nendpage\n", "line 2: textalign: top, baseline or bottom (column 1)"},
      {"page\ntext 10 20\nendpage\n", "line 2: text: wants X Y and the text (column 1)"},
      {"page\ntextopaque 10 20 0 0 5\nendpage\n", "line 2: textopaque: wants X Y L T R B and the text (column 1)"},
      {"page\ntextdx 10 20 5,5 abc\nendpage\n", "line 2: textdx: one advance per character (column 1)"},
      {"page\ntextglyphs 10 20 x\nendpage\n", "line 2: textglyphs: wants X Y and glyph indices (column 1)"},
      {"text 1 2 outside\n", "line 1: text: drawing outside a page (column 1)"},
  };
  for (auto& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &s, &error)) << c.text;
    // The comparison covers the whole message, including line and column. The out-of-range rows
    // sit near the limits: escapement=3600 is one past the largest accepted value, and "5,5 abc"
    // gives two advances for three characters.
    EXPECT_EQ(c.error, error) << c.text;
  }
  Script s;
  std::string error;
  // The literal is split before "e words" because a hex escape takes in all the hex digits that
  // follow, so \x9F would otherwise swallow the e.
  ASSERT_TRUE(Parse("page\nfont DejaVu_Sans -100 bold italic underline strikeout escapement=900 width=40 charset=0\n"
                    "text 1 2 Gr\xC3\xBC\xC3\x9F" "e words\ntextdx 0 0 1,2,3 abc\nendpage\n",
                    &s, &error))
      << error;
  EXPECT_EQ(4u, s.commands.size() - 1);
}

TEST(DrawScriptText, TheTextDocumentParses) {
  std::ifstream in(std::string(ZV_SAMPLE_DOCUMENTS) + "/text");
  std::stringstream ss;
  ss << in.rdbuf();
  Script s;
  std::string error;
  ASSERT_TRUE(Parse(ss.str(), &s, &error)) << error;
  // An unopened file leaves the stream empty, and these two counts would then fail.
  EXPECT_EQ(1, s.pages);
  EXPECT_GT(s.commands.size(), 30u);
}

}  // namespace
