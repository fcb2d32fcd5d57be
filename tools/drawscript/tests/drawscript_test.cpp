// Drawing scripts: the checks of every line and the sample document.
#include "tools/drawscript/drawscript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using zv::drawscript::Parse;
using zv::drawscript::Script;

// Each row is a whole script with one mistake, and Parse must return false with exactly the
// message given, so rewording a message means changing its row too. A message runs as line,
// drawing call, reason and column. Two rows differ because no single call is at fault: the page
// left open has no column, and the script without a page has neither line nor column.
TEST(DrawScript, BadLinesAreNamedByNumber) {
  const struct {
    const char* text;
    // The column is that of a whole argument when the message quotes one, and otherwise 1 or
    // wherever the call starts. In "transform 1 0 0 1 nan 0" the word nan starts at column 19. The
    // x in dashes=4,x and the paint in rop=paint are only parts of an argument, so those rows
    // expect column 1.
    const char* error;
  } cases[] = {
      {"page\nlineto 1\nendpage\n", "line 2: lineto: wants X Y (column 1)"},
      // Columns count from 1, tabs as one character; a quoted argument is
      // the one named.
      {"page\n  \tlineto 1\nendpage\n", "line 2: lineto: wants X Y (column 4)"},
      {"page\n pen solid  1 #000000 geometric caps=round\nendpage\n", "line 2: pen: unknown pen option 'caps=round' (column 33)"},
      {"page\nfrobnicate\nendpage\n", "line 2: frobnicate: unknown drawing call 'frobnicate' (column 1)"},
      {"lineto 1 2\n", "line 1: lineto: drawing outside a page (column 1)"},
      {"page\npage\n", "line 2: page: a page is already open (column 1)"},
      {"page\n", "line 1: the last page is not ended (endpage)"},
      {"# nothing\n", "the script has no page"},
      {"page\nbezier 0 0 1 1 2 2\nendpage\n", "line 2: bezier: wants 1 + 3n points (X Y pairs) (column 1)"},
      {"page\npen solid 1 red\nendpage\n", "line 2: pen: wants STYLE WIDTH #RRGGBB (column 1)"},
      {"page\npen user 5 #000000 dashes=4,x\nendpage\n", "line 2: pen: bad dash length 'x' (column 1)"},
      {"page\nbrush pattern 2 2 #000000\nendpage\n", "line 2: brush: pattern wants W x H colours (column 1)"},
      {"page\nbrush hatch plaid #000000\nendpage\n", "line 2: brush: hatch wants STYLE #RRGGBB (column 1)"},
      {"page\npolypolygon 3,2 0 0 1 1 2 2 3 3\nendpage\n", "line 2: polypolygon: the points do not match the counts (column 1)"},
      {"page\nrop2 17\nendpage\n", "line 2: rop2: wants a mix 1-16 (column 1)"},
      {"page\nrectangle 0 0 99999999 1\nendpage\n", "line 2: rectangle: wants L T R B (column 1)"},
      {"page\ntransform 1 0 0 1 nan 0\nendpage\n", "line 2: transform: bad number 'nan' (column 19)"},
      // Decimals stand where coordinates and widths do, nowhere else.
      {"page\nlineto 1.5 1e3\nendpage\n", "line 2: lineto: wants X Y (column 1)"},
      {"page\nrectangle 0 0 nan 1\nendpage\n", "line 2: rectangle: wants L T R B (column 1)"},
      {"page\nrop2 7.5\nendpage\n", "line 2: rop2: wants a mix 1-16 (column 1)"},
      {"page\npen solid -0.5 #000000\nendpage\n", "line 2: pen: wants STYLE WIDTH #RRGGBB (column 1)"},
      {"page\nbezierto 1 1 2 2\nendpage\n", "line 2: bezierto: wants 3n points (X Y pairs) (column 1)"},
      {"page\npolylineto 1\nendpage\n", "line 2: polylineto: wants at least one point (X Y pairs) (column 1)"},
      {"page\nmiterlimit 0.5\nendpage\n", "line 2: miterlimit: wants a limit of at least 1 (column 1)"},
      {"page\nclip path nand\nendpage\n", "line 2: clip: clip path wants and, or, xor, diff or copy (column 1)"},
      {"page\nclip region or alternate 3,2 0 0 1 1 2 2 3 3 4 4\nendpage\n",
       "line 2: clip: clip region: the points do not match the counts (each ring at least 3) (column 1)"},
      {"page\nclip region or even 3 0 0 1 1 2 2\nendpage\n",
       "line 2: clip: clip region wants MODE alternate|winding N1,N2,... and the points (column 1)"},
      {"page\nimage a.png 0 0 10\nendpage\n", "line 2: image: wants FILE X Y DW DH [SX SY SW SH] [rop=R] (column 1)"},
      {"page\nimage ../a.png 0 0 10 10\nendpage\n", "line 2: image: '../a.png' is no path below the script's folder (column 7)"},
      {"page\nimage /etc/a.png 0 0 10 10\nendpage\n", "line 2: image: '/etc/a.png' is no path below the script's folder (column 7)"},
      {"page\nimage a//b.png 0 0 10 10\nendpage\n", "line 2: image: 'a//b.png' is no path below the script's folder (column 7)"},
      {"page\nimage a.png 0 0 10 10 0 0 1.5 2\nendpage\n", "line 2: image: bad number '1.5' (column 27)"},
      {"page\nimage a.png 0 0 10 10 0 0 0 2\nendpage\n", "line 2: image: the source rectangle is empty (column 1)"},
      {"page\nimage a.png 0 0 10 10 rop=paint\nendpage\n", "line 2: image: unknown raster operation 'paint' (column 1)"},
      {"page\nimageblt a.png 0 0 5\nendpage\n", "line 2: imageblt: wants FILE X Y [DW DH] [rop=R] (column 1)"},
      {"page\nimagemask a.png 0 0\nendpage\n", "line 2: imagemask: wants FILE MASK X Y [rop=F,B] (column 1)"},
      {"page\nimagemask a.png m.bmp 0 0 rop=srccopy\nendpage\n",
       "line 2: imagemask: rop= wants two raster operations F,B (column 1)"},
      {"page\npaper a4\nendpage\n", "line 2: paper: inside a page (the paper changes between pages) (column 1)"},
      {"paper a9\npage\nendpage\n",
       "line 1: paper: wants a paper (letter legal executive a3 a4 a5 b4 b5, or a paper code) and portrait or landscape (column 1)"},
      {"paper 9 sideways\npage\nendpage\n",
       "line 1: paper: wants a paper (letter legal executive a3 a4 a5 b4 b5, or a paper code) and portrait or landscape (column 1)"},
      {"page\nbrushorigin 1.5 2\nendpage\n", "line 2: brushorigin: wants X Y (device pixels) (column 1)"},
      {"page\nbrush solid sys:31\nendpage\n", "line 2: brush: solid wants #RRGGBB (column 1)"},
      {"page\nclip polygon even 0 0 1 1 2 2\nendpage\n", "line 2: clip: wants none, rect L T R B, polygon MODE points, path MODE or region MODE FILL counts points (column 1)"},
  };
  for (auto& c : cases) {
    // Script and error are made anew for each row, so a message left from the row before cannot
    // make this one pass.
    Script s;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &s, &error)) << c.text;
    // The std::string on one side makes this compare the characters, not the pointers. The script
    // text is printed on failure because the loop gives no other hint of which row broke.
    EXPECT_EQ(c.error, error) << c.text;
  }
}

// The new forms that parse: decimals, mixed figures, clips of every mode,
// pictures with their options.
TEST(DrawScript, FractionsFiguresClipsAndPicturesParse) {
  Script s;
  std::string error;
  // Counts must agree with the figures given: winding 3,4 means rings of three and four points, so
  // 14 numbers follow. Parse gets only text and no folder; reading the pictures themselves is
  // checked through ParseFile in the next test.
  ASSERT_TRUE(Parse("page\npen solid 0.25 #000000 geometric dashes=1.5,0.5\nbeginpath\nmoveto 1.5 -2.25\n"
                    "bezierto 3 3 4 4 5.5 5\npolylineto 6 6 7 7\nclosefigure\nendpath\nclip path xor\n"
                    "clip region diff winding 3,4 0 0 9 0 9 9 0 0 5 0 5 5 0 5\nmiterlimit 2.5\n"
                    "image pictures/photo.png 0.5 0.5 64 48 rop=0x00CC0020\nimageblt photo.png 1 1 rop=srcand\n"
                    "imagemask stamp1.bmp stampmask1.bmp 3 4 rop=srcand,patcopy\nendpage\n"
                    "paper 11 landscape\npage\nbrushorigin 3 -4\nbrush solid sys:13\nendpage\n",
                    &s, &error))
      << error;
  // Fifteen commands from the first page to its endpage, then paper, then four for the second
  // page. The paper line counts as a command although it stands between pages, and so do page and
  // endpage.
  EXPECT_EQ(20u, s.commands.size());
  EXPECT_EQ(2, s.pages);
}

TEST(DrawScript, PicturesAreReadWhenTheScriptIsRead) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("drawscript-pictures-" + std::to_string(::getpid()));
  // A failed ASSERT leaves the test before the removal at its end, so an old folder may still be
  // there. It has to go first, since copy_file without options fails when the target exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "pictures");
  std::filesystem::copy_file(std::string(ZV_SAMPLE_DOCUMENTS) + "/pictures/photo.png", dir / "pictures/photo.png");
  // The name ends in .png but the contents are plain text, so the error expected below shows that
  // the ending alone does not make a picture acceptable.
  std::ofstream(dir / "pictures/bad.png") << "not a picture";
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before ParseFile opens it. Opening it also empties a file that is already there.
  auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
  write("good", "page\nimage pictures/photo.png 0 0 64 48\nendpage\n");
  write("missing", "page\n\nimage pictures/none.png 0 0 64 48\nendpage\n");
  // The first picture is good and the mask is not, so the message must name the second file, which
  // shows that both are read.
  write("bad", "page\nimagemask pictures/photo.png pictures/bad.png 0 0\nendpage\n");
  write("inner", "page\nimage pictures/bad.png 0 0 1 1\nendpage\n");
  write("outer", "include inner\n");
  // One Script and one error serve all the calls below. The exact comparisons hold only if each
  // failing call replaces the message instead of adding to it.
  Script s;
  std::string error;
  ASSERT_TRUE(zv::drawscript::ParseFile(dir / "good", &s, &error)) << error;
  // ParseFile records the folder that holds the script, the one the picture names were resolved
  // against.
  EXPECT_EQ(dir, s.folder);
  EXPECT_FALSE(zv::drawscript::ParseFile(dir / "missing", &s, &error));
  EXPECT_EQ((dir / "missing").string() + ": line 3: image: 'pictures/none.png': cannot be read", error);
  EXPECT_FALSE(zv::drawscript::ParseFile(dir / "bad", &s, &error));
  EXPECT_EQ((dir / "bad").string() + ": line 2: imagemask: 'pictures/bad.png': not a BMP, PNG, JPEG, GIF or icon file", error);
  EXPECT_FALSE(zv::drawscript::ParseFile(dir / "outer", &s, &error));
  // The picture is refused while inner is being read, so the message carries the path and line of
  // inner, not of outer, which was the file asked for.
  EXPECT_EQ((dir / "inner").string() + ": line 2: image: 'pictures/bad.png': not a BMP, PNG, JPEG, GIF or icon file", error);
  std::filesystem::remove_all(dir);
}

TEST(DrawScript, CommentsColoursAndPages) {
  Script s;
  std::string error;
  // A # followed by a space starts a comment, even after a call, while #00FF00 stays an argument.
  // The last line ends in \r\n, and the \r must not become part of endpage.
  ASSERT_TRUE(Parse("# head\npage  # first\n  brush solid #00FF00 # green\nrectangle 0 0 10 10\nendpage\n\npage\nendpage\r\n",
                    &s, &error))
      << error;
  EXPECT_EQ(2, s.pages);
  // An ASSERT, because the lines below index commands[1], which must exist.
  ASSERT_EQ(6u, s.commands.size());
  EXPECT_EQ(3, s.commands[1].line);
  EXPECT_EQ((std::vector<std::string>{"solid", "#00FF00"}), s.commands[1].args);
}

TEST(DrawScript, TheSampleDocumentParsesWithItsTextPage) {
  Script s;
  std::string error;
  ASSERT_TRUE(zv::drawscript::ParseFile(std::string(ZV_SAMPLE_DOCUMENTS) + "/sample", &s, &error)) << error;
  EXPECT_EQ(5, s.pages);
  // A lower bound only, so the sample can gain or lose a few commands without breaking this test.
  EXPECT_GT(s.commands.size(), 40u);
  // The fifth page is the text document's, its commands named after it.
  size_t pages = 0, text = 0;
  for (const auto& c : s.commands) {
    // The comparison adds 1 for a page command and 0 for others. Since it runs before the check
    // below, the fifth page command itself is already expected to come from the included script.
    pages += c.op == "page";
    if (pages == 5) {
      EXPECT_EQ("text", c.source) << c.op;
      text += c.op == "text";
    } else {
      // An empty source marks a command written in the script that was opened, not in an include.
      EXPECT_EQ("", c.source) << c.op;
    }
  }
  EXPECT_GT(text, 10u);
}

// Included scripts: spliced in at their place, only between pages, only from
// the same folder, nested a few levels at most; errors name the file.
TEST(DrawScript, IncludesAreScriptsOfTheSameFolder) {
  // The prefix differs from that of the picture test, so the two tests do not delete each other's
  // files within one process.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("drawscript-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
  write("inner", "page\nrectangle 0 0 1 1\nendpage\n");
  write("outer", "# only includes\ninclude inner\npage\nendpage\ninclude inner\n");
  write("self", "include self\n");
  write("broken", "page\nlineto 1\nendpage\n");
  write("usesbroken", "include broken\n");
  Script s;
  std::string error;
  ASSERT_TRUE(zv::drawscript::ParseFile(dir / "outer", &s, &error)) << error;
  EXPECT_EQ(3, s.pages);
  std::string ops;
  // Each command becomes its name, with @ and the include's name when it came from one, so a
  // single string comparison checks order and origin together.
  for (const auto& c : s.commands) ops += c.op + (c.source.empty() ? "" : "@" + c.source) + " ";
  // No include command is left after ParseFile, and including the same script twice is allowed:
  // its commands simply appear twice.
  EXPECT_EQ("page@inner rectangle@inner endpage@inner page endpage page@inner rectangle@inner endpage@inner ", ops);
  const struct {
    const char* text;
    std::string error;
  } bad[] = {
      {"page\ninclude inner\nendpage\n", "line 2: include: inside a page (column 1)"},
      {"include ../inner\n", "line 1: include: wants the name of a script in the same folder (column 1)"},
      {"include /etc/passwd\n", "line 1: include: wants the name of a script in the same folder (column 1)"},
      {"include inner other\n", "line 1: include: wants the name of a script in the same folder (column 1)"},
  };
  for (const auto& b : bad) {
    write("case", b.text);
    EXPECT_FALSE(zv::drawscript::ParseFile(dir / "case", &s, &error)) << b.text;
    // ParseFile puts the script's path and a colon before the message.
    EXPECT_EQ((dir / "case").string() + ": " + b.error, error);
  }
  EXPECT_FALSE(zv::drawscript::ParseFile(dir / "self", &s, &error));
  // Only part of the message is compared, so the test does not fix how many levels are allowed or
  // which one reports it.
  EXPECT_NE(std::string::npos, error.find("include: nested too deep")) << error;
  EXPECT_FALSE(zv::drawscript::ParseFile(dir / "usesbroken", &s, &error));
  EXPECT_EQ((dir / "broken").string() + ": line 2: lineto: wants X Y (column 1)", error);
  EXPECT_FALSE(zv::drawscript::ParseFile(dir / "missing", &s, &error));
  EXPECT_EQ((dir / "missing").string() + ": cannot be read", error);
  // Fan-out: each level includes the next 20 times, 160,000 pages in 7 small
  // files; refused as the pages add up, not after making them all.
  write("d", "page\nendpage\n");
  // Pages multiply by 20 per level: c has 20, b 400, a 8,000 and top 160,000. The error expected
  // is about pages, so these four nested includes must stay within the nesting limit.
  const std::pair<const char*, const char*> levels[] = {{"c", "d"}, {"b", "c"}, {"a", "b"}, {"top", "a"}};
  for (const auto& [name, next] : levels) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += std::string("include ") + next + "\n";
    write(name, text.c_str());
  }
  EXPECT_FALSE(zv::drawscript::ParseFile(dir / "top", &s, &error));
  // The first a brings 8,000 pages, and five b's of the second bring the sum to 10,000, so the
  // limit is passed early in the second of top's twenty includes.
  EXPECT_NE(std::string::npos, error.find("the script with its includes has more than 10000 pages")) << error;
  // A folder, and a device that never ends.
  EXPECT_FALSE(zv::drawscript::ParseFile(dir, &s, &error));
  EXPECT_EQ(dir.string() + ": a folder, not a script", error);
  // The device reports no useful size beforehand, so the limit has to hold for the bytes actually
  // read; reading to the end would never return.
  EXPECT_FALSE(zv::drawscript::ParseFile("/dev/zero", &s, &error));
  EXPECT_EQ("/dev/zero: larger than 4 MiB, more than a script can be", error);
  // Parse alone keeps the include, which drawing refuses.
  ASSERT_TRUE(Parse("include inner\n", &s, &error)) << error;
  // Parse succeeds here with no pages, although a script holding only a comment fails for having
  // none: an include left in place is enough.
  EXPECT_EQ(0, s.pages);
  std::filesystem::remove_all(dir);
}

}  // namespace
