// Drawing scripts: the checks of every line and the sample document.
#include "tools/drawscript/drawscript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using zv::drawscript::Parse;
using zv::drawscript::Script;

TEST(DrawScript, BadLinesAreNamedByNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"page\nlineto 1\nendpage\n", "line 2: lineto: wants X Y"},
      {"page\nfrobnicate\nendpage\n", "line 2: frobnicate: unknown drawing call 'frobnicate'"},
      {"lineto 1 2\n", "line 1: lineto: drawing outside a page"},
      {"page\npage\n", "line 2: page: a page is already open"},
      {"page\n", "line 1: the last page is not ended (endpage)"},
      {"# nothing\n", "the script has no page"},
      {"page\nbezier 0 0 1 1 2 2\nendpage\n", "line 2: bezier: wants 1 + 3n points (X Y pairs)"},
      {"page\npen solid 1 red\nendpage\n", "line 2: pen: wants STYLE WIDTH #RRGGBB"},
      {"page\npen user 5 #000000 dashes=4,x\nendpage\n", "line 2: pen: bad dash length 'x'"},
      {"page\nbrush pattern 2 2 #000000\nendpage\n", "line 2: brush: pattern wants W x H colours"},
      {"page\nbrush hatch plaid #000000\nendpage\n", "line 2: brush: hatch wants STYLE #RRGGBB"},
      {"page\npolypolygon 3,2 0 0 1 1 2 2 3 3\nendpage\n", "line 2: polypolygon: the points do not match the counts"},
      {"page\nrop2 17\nendpage\n", "line 2: rop2: wants a mix 1-16"},
      {"page\nrectangle 0 0 99999999 1\nendpage\n", "line 2: rectangle: wants L T R B"},
      {"page\ntransform 1 0 0 1 nan 0\nendpage\n", "line 2: transform: bad number 'nan'"},
      {"page\nclip polygon even 0 0 1 1 2 2\nendpage\n", "line 2: clip: wants none, rect L T R B or polygon MODE points"},
  };
  for (auto& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &s, &error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
  }
}

TEST(DrawScript, CommentsColoursAndPages) {
  Script s;
  std::string error;
  ASSERT_TRUE(Parse("# head\npage  # first\n  brush solid #00FF00 # green\nrectangle 0 0 10 10\nendpage\n\npage\nendpage\r\n",
                    &s, &error))
      << error;
  EXPECT_EQ(2, s.pages);
  ASSERT_EQ(6u, s.commands.size());
  EXPECT_EQ(3, s.commands[1].line);
  EXPECT_EQ((std::vector<std::string>{"solid", "#00FF00"}), s.commands[1].args);
}

TEST(DrawScript, TheSampleDocumentParses) {
  std::ifstream in(std::string(ZV_SAMPLE_DOCUMENTS) + "/sample");
  std::stringstream ss;
  ss << in.rdbuf();
  Script s;
  std::string error;
  ASSERT_TRUE(Parse(ss.str(), &s, &error)) << error;
  EXPECT_EQ(4, s.pages);
  EXPECT_GT(s.commands.size(), 40u);
}

}  // namespace
