// Form registration: the form parameter block worked out by hand from the
// settings, and form jobs through the form module's stand-in (zvpane5, whose
// transcript shows each ordinal call) and the job-control stand-in (whose
// transcript lines are what the form file receives).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/writer.h"
#include "spool/entry_points.h"
#include "spool/form_registration.h"
#include "spool/save_file.h"
#include "spool/store_job.h"
#include "spool/tests/spool_fixture.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;
using form::FormPaper;
using form::FormParams;

// Binary mode keeps the zero bytes and line ends of a form file as they are. A file that cannot be
// opened reads as an empty string, so a transcript that was never written gives no lines, which is
// what the case without a form module expects.
std::string ReadFormFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A line feed at the very end adds no empty last line, so the size of the result is the number of
// calls in the transcript.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A zero record with the fields of the block set by the edit.
std::vector<uint8_t> Record(const std::function<void(jsr::Editor&)>& edit) {
  // The editor writes straight into r, so the changes are in the vector when it is returned; words
  // the edit leaves alone stay zero.
  std::vector<uint8_t> r(jsr::kSize, 0);
  jsr::Editor e(r);
  edit(e);
  return r;
}

// A model paper-size table with one record per paper: id, width, height and
// printable dots at 600 dpi.
std::vector<uint8_t> PaperTable(std::initializer_list<std::array<uint16_t, 5>> papers) {
  // Four bytes of count, then 42 bytes per paper: the first record starts at 4, the second at 46,
  // the third at 88.
  std::vector<uint8_t> t(4 + 42 * papers.size(), 0);
  le::put32(t.data(), 0, static_cast<uint32_t>(papers.size()));
  size_t k = 0;
  for (const auto& p : papers) {
    uint8_t* r = t.data() + 4 + 42 * k++;
    le::put16(r, 0, p[0]);
    // The id is stored twice, at 0 and 2, and the bytes at 4 stay zero. For the first paper of the
    // test below, 9 lands at 4 and 6 of the table, 2100 at 10, 2970 at 12, 4760 at 14 and 6814 at
    // 16.
    le::put16(r, 2, p[0]);
    le::put16(r, 6, p[1]);
    le::put16(r, 8, p[2]);
    le::put16(r, 10, p[3]);
    le::put16(r, 12, p[4]);
  }
  return t;
}

// Compares raw bytes, so the zero member counts as well as the sizes. This relies on FormPaper
// having no padding, whose bytes would be compared too.
bool operator==(const FormPaper& a, const FormPaper& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Used for the failure message only: the byte comparison can tell that two papers differ, but not
// in which member.
std::string Show(const FormPaper& p) {
  std::ostringstream s;
  s << p.width << "x" << p.height << " printable " << p.printableWidth << "x" << p.printableHeight << " code "
    << p.paperCode << " zero " << p.zero;
  return s.str();
}

// The table holds 256 with a real size and 70 with a size of -1, and 11 is not in it. These three
// must fall back to the user sizes, while 9 takes its size and printable dots from its record.
TEST(SplFormBlock, PapersComeFromTheModelOrFromTheUserSizes) {
  // A4 of the model: 210 x 297 mm, 4,760 x 6,814 printable dots at 600 dpi.
  const auto table = PaperTable({{9, 2100, 2970, 4760, 6814}, {256, 1000, 1000, 1000, 1000},
                                 {70, 0xFFFF, 0xFFFF, 100, 100}});
  // User sizes 2100 x 2970 (0.1 mm) or 850 x 1100 (1/100 inch), margins of
  // 100 left and right and 200 top and bottom (1/600 inch).
  auto user = [](int16_t unit) {
    // Returns an edit for the given unit. The margins are the same in both units: left and right
    // take 84 off the width and top and bottom 169 off the height, so 2100 x 2970 leaves 2016 x
    // 2801, and 2159 x 2794 leaves 2075 x 2625.
    return [unit](jsr::Editor& e) {
      e.U16(jsr::kUserSizes, static_cast<uint16_t>(unit));
      e.U16(jsr::kPaperWidthWord, unit == 1 ? 2100 : 850);
      e.U16(jsr::kPaperLengthWord, unit == 1 ? 2970 : 1100);
      e.U16(jsr::kMargin5338, 100);
      e.U16(jsr::kMargin5342, 100);
      e.U16(jsr::kMargin5340, 200);
      e.U16(jsr::kMargin5344, 200);
    };
  };
  struct Case {
    const char* name;
    uint16_t code;
    // Matters for the model's dots only: 6,814 x 254 / 600 and 3,407 x 254 / 300 are both
    // 2,884.59, cut to 2884. The user margins are in 1/600 inch whatever this is.
    uint16_t resolution;
    int16_t unit;
    FormPaper want;
  } cases[] = {
      // 4,760 dots x 254 / 600 = 2,015.07; at 300 dpi 2,380 dots give the same.
      {"model A4 at 600", 9, 600, 1, {2100, 2970, 2015, 2884, 9, 0}},
      {"model A4 at 300", 9, 300, 1, {2100, 2970, 2015, 2884, 9, 0}},
      // 200 x 254 / 600 = 84.67 and 400 x 254 / 600 = 169.33, cut.
      {"user paper in 0.1 mm", 1001, 600, 1, {2100, 2970, 2016, 2801, 1001, 0}},
      // (850 x 127 + 25) / 50 = 2,159 and (1,100 x 127 + 25) / 50 = 2,794.
      {"user paper in 1/100 inch", 1001, 600, 0, {2159, 2794, 2075, 2625, 1001, 0}},
      {"256 is always the user's", 256, 600, 1, {2100, 2970, 2016, 2801, 256, 0}},
      {"a size of -1 is the user's", 70, 600, 1, {2100, 2970, 2016, 2801, 70, 0}},
      {"not in the model", 11, 600, 1, {2100, 2970, 2016, 2801, 11, 0}},
  };
  for (const Case& c : cases) {
    auto r = Record([&](jsr::Editor& e) {
      // The user sizes are set in the model cases too, so a paper taken from the wrong source
      // shows: A4 has a printable width of 2015 from the table and 2016 from the user margins.
      user(c.unit)(e);
      // The resolution goes into both words; the cases do not cover a record in which the two
      // differ.
      e.U16(jsr::kUnitWidth, c.resolution);
      e.U16(jsr::kUnitDivisor, c.resolution);
    });
    const FormPaper got = SplFormPaper(jsr::View(r), c.code, table);
    EXPECT_TRUE(got == c.want) << c.name << ": " << Show(got);
  }
  // Without a model table every paper is the user's.
  auto r = Record(user(1));
  // Code 9 is the paper the table answered with 2015 above; 2016 proves that the size now comes
  // from the record.
  EXPECT_EQ(SplFormPaper(jsr::View(r), 9, {}).printableWidth, 2016);
}

// Each case starts from the same small record and changes a few words. The expected numbers are
// the codes of the form block, which differ from those of the settings: a colour word of 2 becomes
// 1, while 0 and 1 become 2.
TEST(SplFormBlock, LayoutScaleColourAndQuality) {
  struct Case {
    const char* name;
    // Changes the record after the common words are set; an empty edit tests those words alone.
    std::function<void(jsr::Editor&)> edit;
    // Orientation is passed on as it is. Pages per sheet need layout flag 0x8: kinds 1 and 2 give
    // 2, kind 3 gives 4, kind 5 gives 0. With flag 0x1 the scale is held to kScaleMax and to 50 to
    // 200, so 180 with a maximum of 150 gives 150 and 300 with a maximum of 400 gives 200. Quality
    // follows the render mode, 0 giving 3 and 2 giving 2, unless bit 5 or 6 of kWord2870 is set:
    // in monochrome these give 16 and 32, and both together in colour mode 1 give 0.
    int32_t orientation, pagesPerSheet, scale, colour, quality;
  } cases[] = {
      {"portrait monochrome", [](jsr::Editor&) {}, 2, 0, 0, 2, 3},
      {"landscape", [](jsr::Editor& e) { e.U16(jsr::kOrientation, 1); }, 1, 0, 0, 2, 3},
      {"two-up", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, 0x8), e.U16(jsr::kLayoutKind, 1); }, 2, 2, 0, 2, 3},
      {"booklet", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, 0x8), e.U16(jsr::kLayoutKind, 2); }, 2, 2, 0, 2, 3},
      {"four-up", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, 0x8), e.U16(jsr::kLayoutKind, 3); }, 2, 4, 0, 2, 3},
      {"other kind", [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, 0x8), e.U16(jsr::kLayoutKind, 5); }, 2, 0, 0, 2, 3},
      {"kind without layout", [](jsr::Editor& e) { e.U16(jsr::kLayoutKind, 3); }, 2, 0, 0, 2, 3},
      {"scale over the maximum",
       [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, 0x1), e.U16(jsr::kScalePercent, 180), e.U16(jsr::kScaleMax, 150); },
       2, 0, 150, 2, 3},
      {"scale over 200",
       [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, 0x1), e.U16(jsr::kScalePercent, 300), e.U16(jsr::kScaleMax, 400); },
       2, 0, 200, 2, 3},
      {"scale under 50",
       [](jsr::Editor& e) { e.U16(jsr::kLayoutFlags, 0x1), e.U16(jsr::kScalePercent, 20), e.U16(jsr::kScaleMax, 400); },
       2, 0, 50, 2, 3},
      {"scale as it is without the flag", [](jsr::Editor& e) { e.U16(jsr::kScalePercent, 300); }, 2, 0, 300, 2, 3},
      {"colour, mode 0", [](jsr::Editor& e) { e.U16(jsr::kColor, 2); }, 2, 0, 0, 1, 3},
      {"colour, mode 2", [](jsr::Editor& e) { e.U16(jsr::kColor, 2), e.U16(jsr::kRenderModeWord, 2); }, 2, 0, 0, 1, 2},
      {"colour, mode 1, bits 5 and 6",
       [](jsr::Editor& e) { e.U16(jsr::kColor, 2), e.U16(jsr::kRenderModeWord, 1), e.U16(jsr::kWord2870, 0x60); }, 2,
       0, 0, 1, 0},
      {"monochrome, mode 2, bit 5",
       [](jsr::Editor& e) { e.U16(jsr::kColor, 1), e.U16(jsr::kRenderModeWord, 2), e.U16(jsr::kWord2870, 0x20); }, 2,
       0, 0, 2, 16},
      {"monochrome, mode 2, bit 6",
       [](jsr::Editor& e) { e.U16(jsr::kColor, 1), e.U16(jsr::kRenderModeWord, 2), e.U16(jsr::kWord2870, 0x40); }, 2,
       0, 0, 2, 32},
  };
  for (const Case& c : cases) {
    auto r = Record([&](jsr::Editor& e) {
      e.U16(jsr::kOrientation, 2);
      e.U16(jsr::kResolutionX, 600);
      e.U16(jsr::kFormWord710, 7);
      // Must come after the common words, or the case that sets the orientation to 1 would be
      // overwritten with 2.
      c.edit(e);
    });
    const FormParams f = SplFormParams(jsr::View(r), {});
    EXPECT_EQ(f.orientation, c.orientation) << c.name;
    EXPECT_EQ(f.pagesPerSheet, c.pagesPerSheet) << c.name;
    EXPECT_EQ(f.scale, c.scale) << c.name;
    EXPECT_EQ(f.colour, c.colour) << c.name;
    EXPECT_EQ(f.quality, c.quality) << c.name;
    EXPECT_EQ(f.resolution, 600) << c.name;
    // This member is 2 in each case whatever the edit does, whereas resolution and word710 repeat
    // the words set above.
    EXPECT_EQ(f.two, 2) << c.name;
    EXPECT_EQ(f.word710, 7) << c.name;
  }
}

// The test printer with both stand-ins.
struct FormMachine {
  // The machine member is built before this body runs, so its driver folder is there to copy into.
  // The copies replace any modules of the same name.
  FormMachine() {
    fs::copy_file(ZV_JOBCON_STANDIN, m.driverFolder / "zvjcmod.so", fs::copy_options::overwrite_existing);
    fs::copy_file(ZV_PANE5_STANDIN, m.driverFolder / "zvpane5.so", fs::copy_options::overwrite_existing);
    // Appended, so the lines the ini already holds stay in force. The ini names the modules with
    // .dll although the files copied above end in .so.
    std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "JobConModule=zvjcmod.dll\r\nPane5Module=zvpane5.dll\r\n";
    transcript = (fs::path(std::getenv("ZV_ROOT")) / "pane5.log").string();
    // The transcript has to start empty, since the tests compare the whole sequence of calls.
    // Removing a file that is not there is no error.
    fs::remove(transcript);
    ::setenv("ZV_PANE5_TRANSCRIPT", transcript.c_str(), 1);
    ::unsetenv("ZV_PANE5_RESULT");
    ::unsetenv("ZV_PANE5_FORM_OFFSET");
    ::unsetenv("ZV_PANE5_FORM_SIZE");
  }
  // Only the transcript variable is cleared here. A result, offset or size set by a test stays in
  // the environment until the next FormMachine clears it in its constructor.
  ~FormMachine() { ::unsetenv("ZV_PANE5_TRANSCRIPT"); }
  // Settings of a form job with form number 77. The defaults, colour 2 and analyser level 0, are
  // the combination for which the form is registered through ordinal 20.
  static std::vector<uint8_t> FormRecord(int colour = 2, int level = 0) {
    return SettingsBlock(0x11, Settings([&](jsr::Editor& e) {
                           e.U16(jsr::kFormJob, 2);
                           e.U32(jsr::kFormNumber, 77);
                           e.U16(jsr::kColor, static_cast<uint16_t>(colour));
                           e.U16(jsr::kAnalyserLevel, static_cast<uint16_t>(level));
                           e.U16(jsr::kCopies, 3);  // a form is made once
                         }));
  }
  // One page as spool stream bytes. The marker shifts the rectangles, so pages differ in their
  // data: page 1 starts at x 1 and page 2 at x 2. The end flags tell the job what the page held,
  // which decides the side word of the form.
  static std::vector<uint8_t> Page(int marker, uint8_t endFlags) {
    spoolstream::MemorySink sink;
    spoolstream::SpoolStreamWriter w(&sink);
    w.PageStart();
    // Enough records for a page whose data holds the side word.
    for (int k = 0; k < 40; ++k) {
      const spoolstream::Rect r[1] = {{marker + k, 0, marker + k + 10, 10}};
      w.Rectangles(r, spoolstream::kDrawFill | 1);
    }
    w.PageEnd(endFlags);
    return sink.bytes;
  }
  // Prints the pages; whether every call succeeded and the job did not fail.
  bool Print(const std::vector<uint8_t>& record, int pages, uint8_t endFlags = 0, bool abort = false) {
    void* job = SplStartDoc(m.printer, m.jobId);
    // The settings record has to come before the pages, because the form file is made while it is
    // handled. If it fails, the loop below sends no page, but the job is still ended and closed.
    bool ok = Deliver(job, record);
    for (int p = 0; ok && p < pages; ++p)
      ok = SplStartPage(job) && Deliver(job, Page(p + 1, endFlags)) && SplEndPage(job);
    if (abort)
      SplAbort(job);
    else
      SplEndDoc(job);
    // Read after the end of the document, so that a failure during the end counts, and before
    // SplClose, while the handle can still be looked up.
    const bool failed = FindJob(job)->Failed();
    SplClose(job);
    return ok && !failed;
  }
  // Reads the file anew on each call, so the result shows the calls made up to that moment.
  std::vector<std::string> Calls() const { return Lines(ReadFormFile(transcript)); }
  // The form file of the first ordinal 10 call.
  std::string FormPath() const {
    for (const std::string& l : Calls()) {
      size_t at = l.find(" path=");
      // Takes the rest of the line after the 6 characters of " path=", so a path with blanks stays
      // whole; the path must therefore be the last field. A path of "-" counts as none and the
      // search goes on.
      if (l.rfind("FORM10 ", 0) == 0 && at != std::string::npos && l.substr(at + 6) != "-") return l.substr(at + 6);
    }
    return {};
  }
  Machine m;
  std::string transcript;
};

std::string Kinds(const std::vector<std::string>& calls) {
  std::string out;
  // The first word of a line is its call. A line without a blank is taken whole, since find then
  // returns npos.
  for (const std::string& l : calls) out += (out.empty() ? "" : " ") + l.substr(0, l.find(' '));
  return out;
}

std::string Field(const std::string& line, const std::string& key) {
  // The blank in front keeps a key from matching the tail of a longer one. A missing field and an
  // empty one both give an empty string.
  size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return {};
  // Skips the blank, the key and the equals sign: for " form=77" that is 4 + 2 characters, which
  // leaves 77. The value ends at the next blank or at the end of the line.
  at += key.size() + 2;
  return line.substr(at, line.find(' ', at) - at);
}

TEST(SplFormJob, OnePageGoesIntoTheFormFileAtItsDataOffset) {
  FormMachine f;
  // Two pages are sent although a form holds one, so that the checks below can show that the
  // second is left out.
  ASSERT_TRUE(f.Print(f.FormRecord(), 2, 0x2));
  const auto calls = f.Calls();
  // Made, registered by the worker's end, ended by the document end.
  ASSERT_EQ(Kinds(calls), "FORM10 FORM20 FORM9");
  EXPECT_EQ(Field(calls[0], "doc"), "test");  // "test document": the field ends at the blank
  EXPECT_EQ(Field(calls[0], "form"), "77");
  EXPECT_EQ(Field(calls[1], "form"), "77");
  EXPECT_EQ(Field(calls[1], "side"), "0x8000");  // a page without colour (bit 1, not bit 2)
  EXPECT_EQ(Field(calls[1], "levels"), "0:");      // the test model has no command levels
  // The form is registered with the same block it was made with.
  EXPECT_EQ(Field(calls[1], "params"), Field(calls[0], "params"));
  EXPECT_EQ(Field(calls[2], "zero"), "0");
  const std::string path = f.FormPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Field(calls[2], "path"), path);
  // The block: portrait, the user paper of the record (no model table), colour.
  const std::string params = Field(calls[0], "params");
  // The transcript shows the block in hex, two digits a byte with the low byte first, so a 32-bit
  // 1 reads 01000000 and byte n starts at digit 2n.
  ASSERT_EQ(params.size(), 2 * sizeof(FormParams));
  EXPECT_EQ(params.substr(0, 8), "01000000");                  // orientation 1
  // Digit 40 is byte 20: 4 bytes of orientation, then the width, height, printable width and
  // printable height of the paper at 4 bytes each.
  EXPECT_EQ(params.substr(8 + 8 * 4, 8), "09000000");          // paper code 9
  EXPECT_EQ(params.substr(2 * 64, 8), "02000000");             // the constant 2
  EXPECT_EQ(params.substr(2 * 68, 8), "01000000");             // colour
  // The file: its offset word, zeros up to it, then the first page only,
  // once and without a job frame.
  const std::string file = ReadFormFile(zv::MapPath(std::string_view(path)));
  ASSERT_GT(file.size(), 64u);
  EXPECT_EQ(le::get32(reinterpret_cast<const uint8_t*>(file.data()), 0), 64u);
  // The search starts behind the 4-byte offset word, so bytes 4 to 63 must be zero and the data
  // must begin exactly where that word says.
  EXPECT_EQ(file.find_first_not_of('\0', 4), 64u);
  EXPECT_EQ(file.find("#JC BEGIN"), 64u);
  EXPECT_NE(file.find("#JC PAGE n=1 "), std::string::npos) << file.substr(64);
  EXPECT_EQ(file.find("#JC PAGE n=2 "), std::string::npos) << file.substr(64);
  // Searches again from one character past the first hit; finding nothing means the page was
  // written once.
  EXPECT_EQ(file.find("#JC PAGE n=1 ", file.find("#JC PAGE n=1 ") + 1), std::string::npos);
  EXPECT_EQ(file.find("@RKP"), std::string::npos);
}

// Ordinal 20 is called only with colour 2 and analyser level 0. With level 100 the file goes to
// the analyser instead, and with colour 1 and level 0 neither happens. Ordinal 9 ends the form
// file in all five cases.
TEST(SplFormJob, TheEndRegistersOrLeavesItToThePatch) {
  struct Case {
    const char* name;
    int colour;
    int level;
    uint8_t endFlags;
    const char* calls;
    const char* side;  // of the ordinal 20 call
    bool analysed;
  } cases[] = {
      {"colour job, mono page", 2, 0, 0x2, "FORM10 FORM20 FORM9", "0x8000", false},
      {"colour page", 2, 0, 0x6, "FORM10 FORM20 FORM9", "0x0", false},
      {"colour mode 1", 1, 0, 0x2, "FORM10 FORM9", "", false},
      {"analyser level", 2, 100, 0x2, "FORM10 FORM9", "", true},
      {"analyser level, colour mode 1", 1, 100, 0x2, "FORM10 FORM9", "", true},
  };
  for (const Case& c : cases) {
    FormMachine f;
    // The list can still hold files from earlier cases, so only its growth during this case is
    // checked.
    const size_t analysed = AnalysedFiles().size();
    ASSERT_TRUE(f.Print(f.FormRecord(c.colour, c.level), 1, c.endFlags)) << c.name;
    const auto calls = f.Calls();
    EXPECT_EQ(Kinds(calls), c.calls) << c.name;
    // Only a transcript of three lines has an ordinal 20 call, and it is the second; the two-line
    // cases have no side to compare.
    if (calls.size() == 3) { EXPECT_EQ(Field(calls[1], "side"), c.side) << c.name; }
    ASSERT_EQ(AnalysedFiles().size(), analysed + (c.analysed ? 1 : 0)) << c.name;
    if (c.analysed) { EXPECT_EQ(AnalysedFiles().back(), f.FormPath()) << c.name; }
  }
}

// The side patch of an output file whose page data starts at an offset: bit
// 15 of the word at 285 of the page data, nothing else, and nothing at all
// when the file does not hold the whole word.
TEST(SplFormJob, TheSidePatchStaysWithinThePageData) {
  struct Case {
    const char* name;
    uint32_t base;
    // The word covers bytes 285 and 286 of the page data, so the file needs base + 287 bytes: with
    // a base of 64, 351 are enough and 350 are not.
    size_t size;
    int colour;
    uint16_t side;
    bool patched;
  } cases[] = {
      {"form file", 64, 64 + 400, 2, 0x8000, true},
      {"save file", 0, 400, 2, 0x8000, true},
      {"side 0 clears the bit", 64, 64 + 400, 2, 0, true},
      {"colour mode 1", 64, 64 + 400, 1, 0x8000, false},
      {"one byte short", 64, 64 + 286, 2, 0x8000, false},
      {"just long enough", 64, 64 + 287, 2, 0x8000, true},
  };
  for (const Case& c : cases) {
    FreshRoot();
    const fs::path file = fs::path(std::getenv("ZV_ROOT")) / "out.bin";
    std::string bytes(c.size, '\0');
    // Neighbouring bytes differ, so a write at a wrong place changes the comparison with the whole
    // file.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    std::ofstream(file, std::ios::binary) << bytes;
    SplJob job;
    // The job takes the descriptor over: SplFinishSaveFile leaves saveFd at -1, and the test does
    // not close it itself.
    job.saveFd = ::open(file.c_str(), O_RDWR);
    job.saveHostPath = file.string();
    job.savePath = "C:\\out.bin";
    job.outputBase = c.base;
    job.formSide = c.side;
    jsr::Editor e(job.sectionSettings);
    e.U16(jsr::kColor, static_cast<uint16_t>(c.colour));
    // The same level as the analyser cases above, where the form is not registered through ordinal
    // 20.
    e.U16(jsr::kAnalyserLevel, 100);
    SplFinishSaveFile(job, true);
    EXPECT_EQ(job.saveFd, -1) << c.name;
    std::string want = bytes;
    if (c.patched) {
      // The word is stored low byte first, so its bit 15 is bit 7 of the byte at 286. With base 64
      // that byte is 350 x 7 + 1, cut to 0x93; side 0 turns it into 0x13 and keeps the other seven
      // bits.
      const size_t hi = c.base + 286;
      want[hi] = static_cast<char>((static_cast<uint8_t>(want[hi]) & 0x7F) | (c.side >> 8));
    }
    EXPECT_EQ(ReadFormFile(file), want) << c.name;
  }
}

TEST(SplFormJob, AFailingModuleOrABadFormFileFailsTheJob) {
  struct Case {
    const char* name;
    // A null result, offset or size leaves its variable unset, as the FormMachine constructor left
    // it.
    const char* result;
    const char* offset;
    const char* size;
    bool module;
    // Where the module made a file with a bad offset, ordinal 9 still has to end it. Where it
    // answered 0 there is nothing to end, and without a module there is no call at all.
    const char* calls;
  } cases[] = {
      {"module answers 0", "0", nullptr, nullptr, true, "FORM10"},
      {"offset 0", nullptr, "0", "64", true, "FORM10 FORM9"},
      {"offset inside its own word", nullptr, "2", "64", true, "FORM10 FORM9"},
      {"offset past the end", nullptr, "65", "64", true, "FORM10 FORM9"},
      {"offset far past the end", nullptr, "0xFFFFFFFF", "64", true, "FORM10 FORM9"},
      {"no module named", nullptr, nullptr, nullptr, false, ""},
  };
  for (const Case& c : cases) {
    FormMachine f;
    // Opened without append, so the ini is written anew and the Pane5Module line of the
    // constructor is gone, while job control stays configured.
    if (!c.module)
      std::ofstream(f.m.driverFolder / "zv.ini") << "[User Mode Printer Driver Information]\r\nModelName=ZV-TEST\r\n"
                                                    "JobConModule=zvjcmod.dll\r\n";
    // These must be set after FormMachine is built, because its constructor clears them, and
    // before the settings record is delivered.
    if (c.result) ::setenv("ZV_PANE5_RESULT", c.result, 1);
    if (c.offset) ::setenv("ZV_PANE5_FORM_OFFSET", c.offset, 1);
    if (c.size) ::setenv("ZV_PANE5_FORM_SIZE", c.size, 1);
    void* job = SplStartDoc(f.m.printer, f.m.jobId);
    // The settings record fails, the job is failed and its pages are dropped.
    EXPECT_FALSE(Deliver(job, f.FormRecord())) << c.name;
    EXPECT_TRUE(FindJob(job)->Failed()) << c.name;
    // The calls for a page still succeed on a failed job, so the caller can run through its
    // document; the page itself goes nowhere, as the worker check below shows.
    EXPECT_TRUE(SplStartPage(job) && Deliver(job, f.Page(1, 0)) && SplEndPage(job)) << c.name;
    SplEndDoc(job);
    EXPECT_FALSE(FindJob(job)->worker.Started()) << c.name;
    SplClose(job);
    EXPECT_EQ(Kinds(f.Calls()), c.calls) << c.name;
    // A form file that was made is left as the module made it.
    if (std::string path = f.FormPath(); !path.empty()) {
      // 64 is the size the offset cases ask of the module, so no page data was added behind it.
      EXPECT_EQ(ReadFormFile(zv::MapPath(std::string_view(path))).size(), 64u) << c.name;
    }
  }
}

TEST(SplFormJob, AnAbortEndsTheFormFile) {
  FormMachine f;
  // An aborted job counts as failed, so Print returns false although its record and page were
  // sent.
  EXPECT_FALSE(f.Print(f.FormRecord(), 1, 0, true));
  const auto calls = f.Calls();
  EXPECT_EQ(Kinds(calls), "FORM10 FORM9");
  // No ordinal 20 call stands between the two, so the aborted form is not registered, yet the file
  // that was made is the one that is ended.
  EXPECT_EQ(Field(calls.back(), "path"), f.FormPath());
}

}  // namespace
}  // namespace zv::spl::test
