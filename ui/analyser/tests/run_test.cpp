// A run: the input kinds, the form-file prologue, the main loop and the
// entry points over files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/strings.h"
#include "ui/analyser/files.h"
#include "ui/analyser/tests/analyser_test_util.h"
#include "ui/analyser/tests/form_fixture.h"

namespace zv::analyser {
namespace {

using test::FormFile;
using test::FormSpec;
using test::Frame;
using test::Gs;
using test::RunBytes;

// Feeds byte strings and files to fresh analysers and compares the return value, the items read
// and the analyser's public state with fixed values. The earlier tests go through RunBytes,
// sometimes with a path whose extension decides whether the bytes may be a form file. The later
// ones call AnalyzeFile on files they write first, or drive the file chooser with scripted
// answers. A return of 0 means the input was refused, 1 that it was run. State such as currentX
// and pageNumber stays readable after a run, so it shows how far the commands were carried out.
TEST(AnalyserRun, InputKinds) {
  struct Case {
    // Built from a literal without a length, so a zero byte inside a case would cut it short.
    std::string bytes;
    int result;
    int kind;
  } cases[] = {
      {"\x1B\x01@", 1, 1},  // shorter than 13 bytes: still print data
      {"\x1B\x01@RKP EN LA=VKX/PAGE\n", 1, 1},
      {"<23456789012@", 1, 2},
      {"<2345678901@", 0, 0},   // "@" at 11
      {"<GS>rhE\r\n", 0, 0},    // shorter than 13 bytes
      {"TXA9 ver 1.0\r\n", 1, 3},
      {"TXA9?ver", 1, 3},       // the fifth byte is not examined
      {"TXA9 vex 1.0\r\n", 0, 0},
      {"TXA9 ve", 0, 0},
      {"\x1B\x02@RKP\n", 0, 0},
      {"plain text", 0, 0},
  };
  for (const auto& c : cases) {
    // A new analyser for each case, so a kind found earlier cannot show up in a refused one.
    CPrintDataAnalyzer a;
    EXPECT_EQ(RunBytes(a, c.bytes).result, c.result) << c.bytes;
    EXPECT_EQ(a.inputKind, c.kind) << c.bytes;
    EXPECT_EQ(a.formFile, 0u);
  }
  CPrintDataAnalyzer a;
  EXPECT_EQ(a.AnalyzeBuffer("", u"C:\\x\\a.prn"), 0);
  // The bytes alone would pass, as the first case above shows; the path without a folder is what
  // refuses them.
  EXPECT_EQ(a.AnalyzeBuffer("\x1B\x01@", u"no-folder.prn"), 0);
}

TEST(AnalyserRun, JobOfTheMonochromePlayer) {
  // The head of what the monochrome player writes for a page, framed as the
  // spooler hook frames a job: the frame is recognised and the commands are
  // read up to the first raster bytes, which no item begins with.
  const char* source = std::getenv("ZV_SOURCE_DIR");
  // Must be fatal: building a std::string from a null pointer on the next line is undefined.
  ASSERT_NE(source, nullptr);
  const std::string job = test::GetFile(
      zv::ToU16(std::string(source) + "/ui/analyser/tests/data/zvoutw_job_head.prn"));
  ASSERT_FALSE(job.empty());
  CPrintDataAnalyzer a;
  const auto r = RunBytes(a, job);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(test::Items(r), (std::vector<std::string>{"<GS>rhE", "<GS>2;0mmE", "<GS>0;.12muE", "<GS>A"}));
  EXPECT_EQ(a.monoLanguage, 0u);  // its language line names the colour language
  // In the colour language "Emm" 2 ends the interpretation: the later
  // commands are read but not carried out.
  EXPECT_EQ(a.interpreting, 0u);
  // Item 2 is "0;.12muE", the first after "2;0mmE": it is still listed, but its numbers are not
  // taken.
  EXPECT_TRUE(r.items[2].params.empty());
  EXPECT_EQ(a.pageNumber, 1u);
}

TEST(AnalyserRun, FormFilePrologue) {
  FormSpec s;
  s.data = Gs("100X") + Gs("0;3mcF");
  CPrintDataAnalyzer a;
  // The upper-case extension here and the lower-case one below are both accepted, so the match
  // ignores case.
  auto r = RunBytes(a, FormFile(s), u"C:\\forms\\FORM1.ZFP");
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(a.formFile, 1u);
  EXPECT_EQ(a.inputKind, 1);
  EXPECT_EQ(a.monoLanguage, 0u);
  EXPECT_EQ(test::Items(r), (std::vector<std::string>{"<GS>0;0.12muE", "<GS>-1;4992;6784psE", "<GS>0poE",
                                                      "<GS>120;120loE", "<GS>2pcsO", "<GS>100X", "<GS>0;3mcF",
                                                      "--- FF ---"}));
  EXPECT_EQ(a.pageNumber, 2u);  // the prologue's form feed ends the last page

  // Monochrome, landscape, 300 dpi: the plain language line and no "2pcsO".
  s.colour = false;
  s.portrait = false;
  s.dpi = 300;
  // 100 tenths of a millimetre come off each dimension before scaling: 1100 leaves 1,000 and 100
  // leaves 0. A page height of 0 is still accepted.
  s.widthTenths = 1100;
  s.heightTenths = 100;
  CPrintDataAnalyzer b;
  r = RunBytes(b, FormFile(s), u"C:\\forms\\form1.zfp");
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(b.monoLanguage, 1u);
  // 1,000 x 300 / 254 = 1181.1 -> 1181 -> 1184; 0 -> 0.
  EXPECT_EQ(test::Items(r), (std::vector<std::string>{"<GS>0;0.24muE", "<GS>-1;1184;0psE", "<GS>1poE",
                                                      "<GS>60;60loE", "<GS>100X", "<GS>0;3mcF", "--- FF ---"}));

  std::string prologue;
  ASSERT_TRUE(BuildFormPrologue(FormFile(s), u"C:\\f\\x.zfp", prologue));
  // The language line is exactly 22 characters, its line feed included.
  EXPECT_EQ(prologue.substr(0, 22), "\x1B\x01@RKP EN LA=VKX/PAGE\n");
  EXPECT_EQ(prologue.back(), '\x0C');
}

TEST(AnalyserRun, FormFilesRefused) {
  FormSpec s;
  s.data = Gs("100X");
  std::string atEnd = FormFile(s);
  // The first dword of a form file is the offset of its print data. Set to the file size it leaves
  // no data at all; one more points past the end.
  zv::le::put32(atEnd.data(), 0, static_cast<uint32_t>(atEnd.size()));
  std::string beyond = atEnd;
  zv::le::put32(beyond.data(), 0, static_cast<uint32_t>(atEnd.size() + 1));
  FormSpec zeroDpi = s;
  zeroDpi.dpi = 0;
  FormSpec negativeDpi = s;
  negativeDpi.dpi = -600;
  std::string shortHead(40, '\0');
  // The offset 8 lies inside the 40 bytes, so the offset check cannot be what refuses this file.
  zv::le::put32(shortHead.data(), 0, 8);
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string path;
  } cases[] = {
      {"data offset at the file size", atEnd, u"C:\\f\\a.zfp"},
      {"data offset beyond the file", beyond, u"C:\\f\\a.zfp"},
      {"resolution 0", FormFile(zeroDpi), u"C:\\f\\a.zfp"},
      {"negative resolution", FormFile(negativeDpi), u"C:\\f\\a.zfp"},
      {"header shorter than its fields", shortHead, u"C:\\f\\a.zfp"},
      {"other extension", FormFile(s), u"C:\\f\\a.zfpx"},
      {"no extension", FormFile(s), u"C:\\f.d\\a"},
  };
  // The last two cases hold a well-formed form file, so only the path refuses them. In "C:\f.d\a"
  // the dot belongs to the folder and must not be taken for an extension.
  for (const auto& c : cases) {
    CPrintDataAnalyzer a;
    EXPECT_EQ(RunBytes(a, c.bytes, c.path).result, 0) << c.what;
  }
}

TEST(AnalyserRun, PagesEndAtFormFeedsAndForceEndsTheRun) {
  CPrintDataAnalyzer a;
  auto r = RunBytes(a, Frame(Gs("1X") + "\x0C" + Gs("2X")));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(a.pageNumber, 2u);  // the last page has no form feed: not ended
  EXPECT_EQ(a.currentX, 2);

  CPrintDataAnalyzer b;
  r = RunBytes(b, Frame(Gs("1X") + Gs("forceE") + Gs("5X") + "\x0C"));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(test::Items(r), (std::vector<std::string>{"<GS>1X", "<GS>forceE"}));
  // "forceE" ends the page as well as the run: the count goes from 1 to 2 although the form feed
  // behind it is never read.
  EXPECT_EQ(b.pageNumber, 2u);
  EXPECT_EQ(b.currentX, 1);

  // "breakE" has no effect; the run goes on.
  CPrintDataAnalyzer c;
  r = RunBytes(c, Frame(Gs("breakE") + Gs("5X")));
  EXPECT_EQ(c.currentX, 5);
  EXPECT_EQ(r.items[0].row, 0);
}

TEST(AnalyserRun, InitialState) {
  CPrintDataAnalyzer a;
  EXPECT_EQ(a.pageNumber, 1u);
  EXPECT_EQ(a.inputKind, 0);
  EXPECT_EQ(a.interpreting, 1u);
  EXPECT_EQ(a.dpi, 600);
  EXPECT_EQ(a.params.size(), CPrintDataAnalyzer::kMaxParams);
  // Two entries of four bytes: index 0 is white, index 1 black, the fourth byte 0 in both.
  EXPECT_EQ(a.monoPalette, (std::array<uint8_t, 8>{255, 255, 255, 0, 0, 0, 0, 0}));
  // Four bytes to an entry, so grey 200 starts at byte 800 and its unused fourth byte is 803.
  EXPECT_EQ(a.greyPalette[4 * 200], 200);
  EXPECT_EQ(a.greyPalette[4 * 200 + 3], 0);
  // Init again after a run starts afresh.
  RunBytes(a, Frame(test::Gs("5X") + "\x0C"));
  // Shows that the run did change the state, without which the checks after Init would prove
  // nothing.
  EXPECT_EQ(a.pageNumber, 2u);
  a.Init();
  EXPECT_EQ(a.pageNumber, 1u);
  EXPECT_EQ(a.currentX, 0);
  EXPECT_EQ(a.inputKind, 0);
}

TEST(AnalyserRun, ResetReleasesTheFontsAndKeepsInterpreting) {
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("0;3mcF") + Gs("rhE") + Gs("1;3mcF")));
  EXPECT_TRUE(a.fonts.empty());
  EXPECT_EQ(a.currentFont, nullptr);
  EXPECT_EQ(a.interpreting, 1u);
  EXPECT_EQ(a.dpi, 600);
}

TEST(AnalyserRun, AnalyzeFileOverFiles) {
  FormSpec s;
  s.dpi = 100;  // a small page
  s.data = Gs("100X");
  // Written anew each time, because the runs below change the file itself and an earlier result
  // must not be the input.
  test::PutFile(u"C:\\analyser-run\\form.zfp", FormFile(s));
  test::PutFile(u"C:\\analyser-run\\empty.prn", "");
  {
    CPrintDataAnalyzer a;
    EXPECT_EQ(a.AnalyzeFile(nullptr, u"C:\\analyser-run\\form.zfp", 1), 1);
    EXPECT_EQ(a.outputFolder, u"C:\\analyser-run");
    EXPECT_EQ(a.inputPath, u"C:\\analyser-run\\form.zfp");
    EXPECT_EQ(a.quiet, 1u);
    EXPECT_EQ(a.currentX, 100);
    a.Terminate();
  }
  {
    CPrintDataAnalyzer a;  // the spooler hook's form: a narrow path
    // Reads the file as the first run left it, so a return of 1 also shows that a rewritten form
    // can be opened again.
    EXPECT_EQ(a.AnalyzeFile(nullptr, std::string("C:\\analyser-run\\form.zfp"), 1), 1);
  }
  for (const char16_t* path : {u"C:\\analyser-run\\missing.zfp", u"C:\\analyser-run\\empty.prn", u"form.zfp"}) {
    CPrintDataAnalyzer a;
    EXPECT_EQ(a.AnalyzeFile(nullptr, path, 1), 0) << zv::ToUtf8(path);
  }
  // Each of the two runs stored its page's image in front of the print data.
  const std::string after = test::GetFile(u"C:\\analyser-run\\form.zfp");
  // Must be fatal, since byte 319 is indexed next and substr throws if its start lies past the
  // end.
  ASSERT_GT(after.size(), 959u);
  EXPECT_EQ(after[319], 1);
  EXPECT_EQ(after.substr(after.size() - s.data.size()), s.data);
  // The offset in the first dword has to move with the data: the image pushes the data back, and a
  // stale offset would make the next run read image bytes as commands.
  EXPECT_EQ(zv::le::get32(reinterpret_cast<const uint8_t*>(after.data()), 0), after.size() - s.data.size());
}

TEST(AnalyserRun, WithoutAPathTheChooserAsksOnlyWithAWindow) {
  FormSpec s;
  s.data = Gs("100X");
  test::PutFile(u"C:\\analyser-run\\chosen.txt", Frame(Gs("7X")));
  {
    CPrintDataAnalyzer a;
    auto chooser = std::make_shared<ScriptedFileChooser>(std::vector<std::u16string>{u"C:\\analyser-run\\chosen"});
    // The test keeps its own reference, so the requests can be read after the run.
    a.chooser = chooser;
    EXPECT_EQ(a.AnalyzeFile(nullptr, static_cast<const WCHAR*>(nullptr), 1), 0);
    EXPECT_TRUE(chooser->requests.empty());  // never shown without a window
  }
  {
    CPrintDataAnalyzer a;
    auto chooser = std::make_shared<ScriptedFileChooser>(std::vector<std::u16string>{u"C:\\analyser-run\\chosen"});
    a.chooser = chooser;
    // An arbitrary non-null value, not a real window; it is only handed through and compared. The
    // call differs from the refused one above in nothing else.
    const HWND window = reinterpret_cast<HWND>(0x10);
    EXPECT_EQ(a.AnalyzeFile(window, static_cast<const WCHAR*>(nullptr), 1), 1);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].owner, window);
    EXPECT_EQ(chooser->requests[0].kind, kChooseAnyFile);
    // The scripted answer has no extension; "txt" was added to it.
    EXPECT_EQ(a.inputPath, u"C:\\analyser-run\\chosen.txt");
    EXPECT_EQ(a.currentX, 7);
    EXPECT_EQ(a.ownerWindow, window);
  }
  {
    CPrintDataAnalyzer a;  // cancelled
    a.chooser = std::make_shared<ScriptedFileChooser>(std::vector<std::u16string>{});
    EXPECT_EQ(a.AnalyzeFile(reinterpret_cast<HWND>(0x10), static_cast<const WCHAR*>(nullptr), 1), 0);
  }
}

TEST(AnalyserChooser, KindsAndAnswers) {
  test::PutFile(u"C:\\analyser-chooser\\a.zfp", "x");
  test::PutFile(u"C:\\analyser-chooser\\b.txt", "x");
  const HWND w = reinterpret_cast<HWND>(0x20);
  // Each request uses up one answer, in order, so the calls below must keep this order. The fifth
  // request finds none left, which counts as cancelled.
  ScriptedFileChooser chooser({u"C:\\analyser-chooser\\a", u"C:\\analyser-chooser\\b", u"C:\\analyser-chooser\\c.zfp",
                               std::u16string(300, u'a')});
  std::u16string path;
  EXPECT_EQ(ChooseInputFile(&chooser, w, path, kChooseFormFile, u"C:\\analyser-chooser"), 1);
  EXPECT_EQ(path, u"C:\\analyser-chooser\\a.zfp");
  // The length is given because the text holds zero characters, at the first of which the string
  // would otherwise end: 16+1+5+1+14+1+3+2 = 43.
  EXPECT_EQ(chooser.requests[0].filter,
            std::u16string(u"zfp files(*.zfp)\0*.zfp\0all files(*.*)\0*.*\0\0", 43));
  EXPECT_EQ(chooser.requests[0].initialFolder, u"C:\\analyser-chooser");
  EXPECT_EQ(chooser.requests[0].flags, OFN_FILEMUSTEXIST);
  EXPECT_EQ(ChooseInputFile(&chooser, w, path, kChooseAnyFile, u"C:\\ignored"), 1);
  EXPECT_EQ(path, u"C:\\analyser-chooser\\b.txt");
  EXPECT_EQ(chooser.requests[1].filter, std::u16string(u"all files(*.*)\0*.*\0\0", 20));
  EXPECT_EQ(chooser.requests[1].defaultExtension, u"txt");
  // The folder passed in is used for form files only; for any file it is dropped.
  EXPECT_TRUE(chooser.requests[1].initialFolder.empty());
  EXPECT_EQ(ChooseInputFile(&chooser, w, path, kChooseFormFile, nullptr), 0);  // no such file
  EXPECT_EQ(ChooseInputFile(&chooser, w, path, kChooseAnyFile, nullptr), 0);   // beyond the buffer
  EXPECT_EQ(ChooseInputFile(&chooser, w, path, kChooseAnyFile, nullptr), 0);   // cancelled
  EXPECT_EQ(ChooseInputFile(&chooser, nullptr, path, kChooseAnyFile, nullptr), 0);
  // Six calls but five requests: the one without a window returns before the chooser is asked.
  EXPECT_EQ(chooser.requests.size(), 5u);
}

}  // namespace
}  // namespace zv::analyser
