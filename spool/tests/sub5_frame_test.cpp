// The RKP job frame: escaping and the line rule, the header's lines and
// conditions, the submission id, the trailer, the WSD filler and the dummy
// comment, the FILE item from the job's own save file; the job-information block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/job_settings.h"
#include "spool/job_info_block.h"
#include "spool/rkp_check.h"
#include "spool/rkp_frame.h"
#include "spool/tests/spool_fixture.h"

namespace zv::spl::test {
namespace {

// Stream callback that appends to the string behind the user pointer. It reports the full length
// as written, so the stream sees no short write.
BOOL ToString(HANDLE user, LPVOID bytes, DWORD length, LPDWORD written) {
  static_cast<std::string*>(static_cast<void*>(user))->append(static_cast<const char*>(bytes), length);
  *written = length;
  return TRUE;
}

// Runs `write` on a frame whose stream collects into a string.
std::string Capture(RkpFrame& f, const std::function<void(RkpFrame&)>& write) {
  std::string out;
  OutputStreamOptions o{0, nullptr, &ToString, nullptr};
  OutputStream* s = nullptr;
  EXPECT_EQ(OutputStreamCreate(&o, &s), kOutputStreamOk);
  // Must be set before the first write, because the callback appends through this pointer; out
  // therefore has to outlive the stream.
  s->callbackUser = &out;
  f.stream = s;
  write(f);
  OutputStreamClose(s);
  // The stream is closed by now, so the frame must not keep the pointer. The same frame can then
  // be captured again, as several tests do.
  f.stream = nullptr;
  return out;
}

// A frame with just the common items set; flags, capabilities, priority and page total keep their
// defaults, and tests add what they need. In the SYSTEMTIME the 4 is the day of the week and 17
// the day of the month.
RkpFrame BaseFrame() {
  RkpFrame f;
  f.header = Settings();
  f.jobId = 42;
  f.printerName = "ZV-P4500";
  f.machineName = "\\\\BENCH";
  f.userName = "anna";
  f.documentName = "report.txt";
  f.driverName = "ZAVRO ZV-P4500 VKX";
  f.osText = "Windows NT 10.00";
  f.localSubmitted = SYSTEMTIME{2026, 12, 4, 17, 9, 5, 7, 123};
  f.biasMinutes = -60;
  return f;
}

// Takes the frame by value, so writing a header leaves the caller's frame as it was. True writes
// the header; the trailer tests pass false.
std::string Header(RkpFrame f) { return Capture(f, [](RkpFrame& r) { SplWriteJobFrame(r, true); }); }

// For a plain frame this gives five lines, and the tests rely on their positions: 0 enters the
// language, 1 is SJ, 2 the job id, 3 date and printer, 4 user to CUSTOM. Optional lines follow
// from 5 on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(RkpFrame, EscapingTable) {
  struct Case {
    std::string in, out;
  };
  // A replacement takes three characters. Starting at 251 it ends at 254 and fits; starting at 252
  // it would reach 255 and is dropped with the rest of the value. Plain characters may fill all
  // 255.
  const std::string a251(251, 'a'), a252(252, 'a');
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"hi\"", "say %22hi%22"},
      {"50%", "50%25"},
      {std::string("a\x01\x09\x1f" "b\n"), "a   b "},
      {"\xc3\xa9t\xe9", "\xc3\xa9t\xe9"},  // high bytes copied
      {a251 + "\"", a251 + "%22"},          // a replacement starting at 251 fits
      {a252 + "\"x", a252},                 // one starting at 252 ends the value
      {a252 + "%", a252},
      {std::string(300, 'b'), std::string(255, 'b')},
      {std::string("ab\0cd", 5), "ab"},
  };
  // The result must match exactly: each control byte becomes one blank, so three in a row give
  // three, and a zero byte ends the value.
  for (const Case& c : cases) EXPECT_EQ(RkpEscape(c.in), c.out) << c.in.substr(0, 20);
}

TEST(RkpFrame, HeaderOfAPlainJobByteForByte) {
  RkpFrame f = BaseFrame();
  const std::string want =
      "\x1b\x01@RKP \n"
      "@RKP SJ ID=\"42\"\n"
      "@RKP JI ID=\"42\"\n"
      "@RKP JI DATE=\"2026/12/17 09:05:07\" PRINTER=\"ZV-P4500\"\n"
      "@RKP JI USER=\"anna\" MACHINE=\"\\\\BENCH\" OS=\"Windows NT 10.00\" DOCUMENT=\"report.txt\" "
      "DRIVER=\"ZAVRO ZV-P4500 VKX\" CUSTOM=\"\"\n";
  EXPECT_EQ(Header(f), want);
  std::string trailer = Capture(f, [](RkpFrame& r) { SplWriteJobFrame(r, false); });
  EXPECT_EQ(trailer, "\x1b\x01@RKP \n@RKP EJ \n\x1b\x01@RKP \n");
  // Without a page total the trailer has no PAGES line. With one, that line comes first, before
  // the language is entered again for EJ.
  f.totalPages = 6;
  trailer = Capture(f, [](RkpFrame& r) { SplWriteJobFrame(r, false); });
  EXPECT_EQ(trailer, "@RKP JI PAGES=\"6\"\n\x1b\x01@RKP \n@RKP EJ \n\x1b\x01@RKP \n");
}

TEST(RkpFrame, LongAndQuotedValuesKeepEveryLineWithin255) {
  RkpFrame f = BaseFrame();
  f.documentName = std::string(150, 'd') + "\"" + std::string(149, 'e');  // 300 characters
  f.printerName = std::string(259, 'p');
  // Escaping makes three characters of each percent sign, 777 in all, so CUSTOM has to be cut to
  // fit its line.
  f.comment = std::string(259, '%');
  f.caps5390 = kCapSubmission;
  std::string h = Header(f);
  for (const std::string& l : Lines(h)) EXPECT_LE(l.size(), 255u) << l.substr(0, 40);
  // The quote sits at 150, well before the cut, so it must appear as %22 with the text going on
  // behind it.
  EXPECT_NE(h.find("DOCUMENT=\"" + std::string(150, 'd') + "%22eee"), std::string::npos);
  EXPECT_EQ(h.find(std::string(150, 'd') + "\""), std::string::npos);
  // A value never loses half of an escape at the cut.
  for (const std::string& l : Lines(h)) {
    size_t c = l.find("CUSTOM=\"");
    if (c == std::string::npos) continue;
    // Skips the 8 characters of CUSTOM=" and drops the closing quote, as CUSTOM is the last item
    // of its line. The value consists of %25 only, so a length that is no multiple of 3 would mean
    // a split escape.
    std::string v = l.substr(c + 8, l.size() - c - 9);
    EXPECT_EQ(v.size() % 3, 0u);
  }
}

TEST(RkpFrame, UserEndingInBackslashEndsItsLine) {
  RkpFrame f = BaseFrame();
  f.userName = "DOMAIN\\";
  auto lines = Lines(Header(f));
  // The five lines of a plain header and one more, because MACHINE can no longer share the line of
  // USER.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "@RKP JI USER=\"DOMAIN\\\"");
  EXPECT_EQ(lines[5].rfind("@RKP JI MACHINE=", 0), 0u) << lines[5];
  // The blank variant puts a blank after the value; the line still ends.
  f.caps5386 = kCapBlankAfterValue;
  lines = Lines(Header(f));
  EXPECT_EQ(lines[4], "@RKP JI USER=\"DOMAIN\\ \"");
  EXPECT_EQ(lines[5].rfind("@RKP JI MACHINE=\"\\\\BENCH \"", 0), 0u) << lines[5];
}

// The mode chooses the PENDING and KEEPJOB pair: 0 gives 0 and 1, 1 gives 2 and 1, 2 gives 1 and
// 2, 3 gives 1 and 0. The unlisted mode 7 gives 0 and 0.
TEST(RkpFrame, StorageModes) {
  struct Case {
    uint32_t mode;
    const char* line;
  };
  const Case cases[] = {
      {0, "@RKP JI PENDING=\"0\" KEEPJOB=\"1\" AUID=\"u1\" TITLE=\"t1\""},
      {1, "@RKP JI PENDING=\"2\" KEEPJOB=\"1\" AUID=\"u1\" TITLE=\"t1\""},
      {2, "@RKP JI PENDING=\"1\" KEEPJOB=\"2\" AUID=\"u1\" TITLE=\"t1\""},
      {3, "@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"pw\" AUID=\"u1\" TITLE=\"t1\""},
      {7, "@RKP JI PENDING=\"0\" KEEPJOB=\"0\" AUID=\"u1\" TITLE=\"t1\""},
  };
  for (const Case& c : cases) {
    RkpFrame f = BaseFrame();
    f.flags = kRkpStorageLine;
    f.storageMode = c.mode;
    // The password is filled in for each mode, but only mode 3 may write it; the other expected
    // lines show that it stays out.
    std::strcpy(f.password, "pw");
    std::strcpy(f.userId, "u1");
    std::strcpy(f.jobName, "t1");
    auto lines = Lines(Header(f));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], c.line);
  }
  // PREVIEW with the capability bit, from frame flag 0x4; no storage line without flag 0x1.
  RkpFrame f = BaseFrame();
  f.flags = kRkpStorageLine | kRkpPreview;
  f.caps5386 = kCapPreviewItem;
  // PREVIEW stands between KEEPJOB and AUID. The user id and title are not set here, and their
  // items are still written, with empty values.
  EXPECT_EQ(Lines(Header(f))[5], "@RKP JI PENDING=\"0\" KEEPJOB=\"1\" PREVIEW=\"1\" AUID=\"\" TITLE=\"\"");
  f.flags = 0;
  EXPECT_EQ(Lines(Header(f)).size(), 5u);
}

// The id has fixed columns: 1 + 16 machine + 16 user + 28 document + 10 job number + 17 time + 5
// offset = 93. Short texts are filled with blanks and the job number with leading zeros.
TEST(RkpFrame, SubmissionId) {
  struct Case {
    int32_t bias;
    const char* offset;
  };
  // The bias is in minutes and its sign turns round: -330 is 5 hours 30 ahead and gives +0530, 300
  // gives -0500. Zero is written with a minus.
  for (const Case& c : {Case{-540, "+0900"}, Case{300, "-0500"}, Case{0, "-0000"}, Case{-330, "+0530"}}) {
    RkpFrame f = BaseFrame();
    f.biasMinutes = c.bias;
    f.machineName = "\\\\A-VERY-LONG-MACHINE-NAME";
    std::string id = BuildSubmissionId(f);
    // Has to stop the test on failure, because substr throws when its start lies past the end of
    // the string.
    ASSERT_EQ(id.size(), 93u);
    EXPECT_EQ(id.substr(0, 1), "0");
    // The name has 24 characters after its two backslashes; the last 16 are kept, not the first.
    EXPECT_EQ(id.substr(1, 16), "ONG-MACHINE-NAME");
    EXPECT_EQ(id.substr(17, 16), "anna            ");
    EXPECT_EQ(id.substr(33, 28), "report.txt" + std::string(18, ' '));
    EXPECT_EQ(id.substr(61, 10), "0000000042");
    EXPECT_EQ(id.substr(71, 17), "20261217090507123");
    EXPECT_EQ(id.substr(88, 5), c.offset);
  }
  RkpFrame f = BaseFrame();
  f.caps5390 = kCapSubmission;
  EXPECT_EQ(Lines(Header(f))[2], "@RKP JI ID=\"42\" SUBMISSION=\"" + BuildSubmissionId(f) + "\"");
}

TEST(RkpFrame, PriorityRule) {
  RkpFrame f = BaseFrame();
  EXPECT_EQ(Header(f).find("PRIORITY"), std::string::npos);
  f.priority = 99;
  EXPECT_NE(Lines(Header(f))[4].find(" DRIVER=\"ZAVRO ZV-P4500 VKX\" PRIORITY=\"99\" CUSTOM="), std::string::npos);
  // When the line cannot take it, PRIORITY starts a new JI line.
  f.driverName = std::string(120, 'v');
  f.documentName = std::string(40, 'x');
  auto lines = Lines(Header(f));
  bool found = false;
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), 255u);
    if (l.rfind("@RKP JI PRIORITY=\"99\"", 0) == 0) found = true;
  }
  EXPECT_TRUE(found);
  // Only a priority: the line is still written.
  RkpFrame g;
  g.header = Settings();
  // Nothing but the settings and the priority is set, so the other items come out empty rather
  // than being left out.
  g.priority = 5;
  EXPECT_NE(Header(g).find("@RKP JI USER=\"\" MACHINE=\"\" OS=\"\" DOCUMENT=\"\" DRIVER=\"\" PRIORITY=\"5\""),
            std::string::npos);
}

TEST(RkpFrame, JobControlLineAndCommentsInOrder) {
  RkpFrame f = BaseFrame();
  f.caps5390 = kCapJobControlLine;
  // The editor changes f.header in place, so it can be used again further down to clear the
  // manual-duplex bit, and the next header shows the change.
  jsr::Editor e(f.header);
  e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex);
  e.U32(jsr::kJobOptions2760, 1u << 9);
  f.turnValue = 3;
  SplCommentNode a{}, b{};
  // The 18 values of a node are all different, so two swapped items would show in the expected
  // line. The second list is negative, with the lowest 16-bit value in front.
  for (int i = 0; i < 18; ++i) {
    a.values[i] = static_cast<int16_t>(i);
    b.values[i] = static_cast<int16_t>(-1 - i);
  }
  b.values[0] = -32768;
  f.comments = {a, b};
  auto lines = Lines(Header(f));
  // Five plain lines, the JOBCONTROL line and one CO line for each comment node, in the order of
  // the list.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], "@RKP JOBCONTROL MANUALDUPLEX=\"3\"");
  EXPECT_EQ(lines[6],
            "@RKP CO PRINTSETTING OR=0 PS=1 PL=2 PW=3 CP=4 CR=5 DU=6 CL=7 TF=8 TA=9 TP=10 RE=11 ZR=12 ZZ=13 ZP=14 "
            "ZF=15 MT=16 PG=17");
  EXPECT_EQ(lines[7],
            "@RKP CO PRINTSETTING OR=-32768 PS=-2 PL=-3 PW=-4 CP=-5 CR=-6 DU=-7 CL=-8 TF=-9 TA=-10 TP=-11 RE=-12 "
            "ZR=-13 ZZ=-14 ZP=-15 ZF=-16 MT=-17 PG=-18");
  // Without the manual-duplex bit of the header settings: no JOBCONTROL line.
  e.U32(jsr::kJobOptions2760, 0);
  EXPECT_EQ(Header(f).find("JOBCONTROL"), std::string::npos);
}

TEST(RkpFrame, FormRegistrationAndSaveToFileHaveNoFrame) {
  RkpFrame f = BaseFrame();
  // A form job of kind 2 writes neither header nor trailer, so the output holds only the form's
  // own data.
  jsr::Editor(f.header).U16(jsr::kFormJob, 2);
  EXPECT_EQ(Header(f), "");
  EXPECT_EQ(Capture(f, [](RkpFrame& r) { SplWriteJobFrame(r, false); }), "");
  RkpFrame g = BaseFrame();
  jsr::Editor e(g.header);
  e.U32(jsr::kSaveToFile, 1);
  // Kind 2 suppresses the frame; the FILE test further down uses kind 3, for which the header is
  // written.
  e.U32(jsr::kSaveToFileKind, 2);
  EXPECT_EQ(Header(g), "");
  e.U16(jsr::kNoHeaderWord, 1);  // not a save to file by word 712
  EXPECT_NE(Header(g), "");
}

TEST(RkpFrame, WsdFillerAndDummyComment) {
  auto b = WsdCommentFiller();
  ASSERT_EQ(b.size(), 65536u);
  // The prefix has 15 characters and the line feed is one, which leaves 65,520 bytes of 0xFF
  // between them.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 15), "\x1b\x01@RKP COMMENT ");
  for (size_t i = 15; i < b.size() - 1; ++i) ASSERT_EQ(b[i], 0xFF) << i;
  EXPECT_EQ(b.back(), '\n');
  std::string port;
  {
    // The machine lives only in this block, so it is gone before the port file is read; its path
    // is copied out first.
    Machine m;
    WriteRkpDummyComment(m.printer);
    port = m.portFile;
  }
  std::ifstream in(port, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "\x1b\x01@RKP \n@RKP CO dummy\n");
}

TEST(RkpFrame, FileItemOnlyFromTheJobsOwnSaveFileEscaped) {
  FreshRoot();
  std::filesystem::create_directories(zv::MapPath(std::string_view("C:\\save")));
  // Writes a file whose leading word states a length that includes the word itself. The claimed
  // value is passed separately so that the test can make it wrong.
  auto writeFile = [](const std::string& text, uint32_t claimed) {
    std::ofstream out(zv::MapPath(std::string_view("C:\\save\\out.prn")), std::ios::binary | std::ios::trunc);
    uint8_t len[4];
    le::put32(len, 0, claimed);
    out.write(reinterpret_cast<const char*>(len), 4);
    out << text;
  };
  RkpFrame f = BaseFrame();
  jsr::Editor e(f.header);
  e.U32(jsr::kSaveToFile, 1);
  e.U32(jsr::kSaveToFileKind, 3);
  const std::u16string folder = u"C:\\save", name = u"out.prn";
  // The folder and the name are stored as 16-bit characters, hence two bytes a step; the name
  // starts at 4120 of the settings.
  for (size_t i = 0; i < folder.size(); ++i) e.U16(jsr::kSaveToFileFolder + 2 * i, folder[i]);
  for (size_t i = 0; i < name.size(); ++i) e.U16(4120 + 2 * i, name[i]);
  const std::string text = "a\"\n@RKP EJ";
  // The text has 10 characters, so the correct length is 14.
  writeFile(text, 4 + text.size());
  // Not the job's own file: no FILE item.
  EXPECT_EQ(Header(f).find("FILE="), std::string::npos);
  f.ownSaveFile = "C:\\save\\out.prn";
  auto lines = Lines(Header(f));
  // The quote becomes %22 and the line feed a blank, so text from the file cannot close the value
  // or start an RKP line of its own.
  EXPECT_NE(lines[3].find(" FILE=\"a%22 @RKP EJ\" PREVIEW=\"2\""), std::string::npos) << lines[3];
  // A leading length past the file's end: nothing.
  writeFile(text, 400);
  EXPECT_EQ(Header(f).find("FILE="), std::string::npos);
  // A length of 2 is smaller than the 4 bytes of the length word itself, so there is no text to
  // take.
  writeFile(text, 2);
  EXPECT_EQ(Header(f).find("FILE="), std::string::npos);
}

TEST(JobInfoBlock, OffsetsAndCutTexts) {
  RkpFrame f = BaseFrame();
  f.flags = 0xB;
  // The text fields are 260 bytes apart, from 8 to 268 to 528 to 788, so 259 characters and the
  // closing zero fit and the 300 are cut to 259.
  f.printerName = std::string(300, 'p');
  f.priority = 7;
  f.totalPages = 9;
  f.storageMode = 3;
  // Copies eight characters without a closing zero, which is why the check below reads the field
  // with an explicit length.
  std::memcpy(f.password, "12345678", 8);
  f.turnValue = 4;
  JobInfoExtra x;
  x.sideCounter = -2;
  x.pagesEnded = 11;
  auto b = BuildJobInfoBlock(f, x);
  ASSERT_EQ(b.size(), 2312u);
  const uint8_t* p = b.data();
  EXPECT_EQ(le::get32(p, 0), 42u);
  EXPECT_EQ(le::get32(p, 4), 0xBu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 8)), std::string(259, 'p'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 268)), "\\\\BENCH");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 528)), "anna");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 788)), "report.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1568)), "Windows NT 10.00");
  EXPECT_EQ(le::get32(p, 1956), 7u);
  EXPECT_EQ(le::get16(p, 1964), 2026);
  // The milliseconds are the last of the eight 16-bit words of a SYSTEMTIME, 14 bytes in; the time
  // ends at 1980, where the bias follows.
  EXPECT_EQ(le::get16(p, 1964 + 14), 123);
  EXPECT_EQ(le::geti32(p, 1980), -60);
  EXPECT_EQ(le::get32(p, 1984), 9u);
  // Read as signed, like the bias, because the counter can be below zero.
  EXPECT_EQ(le::geti32(p, 1988), -2);
  EXPECT_EQ(le::get32(p, 1992), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1996), 8), "12345678");
  EXPECT_EQ(le::get32(p, 2036), 0u);
  EXPECT_EQ(le::get32(p, 2040), 4u);
  EXPECT_EQ(le::get32(p, 2048), 11u);
}

}  // namespace
}  // namespace zv::spl::test

namespace zv::spl::test {
namespace {

TEST(RkpCapture, ElementsOfAFrameAndItsRules) {
  RkpFrame f = BaseFrame();
  // Makes the trailer write its PAGES line, which the report lists as the element "pages".
  f.totalPages = 2;
  std::string good = Capture(f, [](RkpFrame& r) {
    // The filler goes through the same stream ahead of the frame, so the capture starts with it.
    auto b = WsdCommentFiller();
    OutputStreamWrite(r.stream, b.data(), static_cast<DWORD>(b.size()));
    SplWriteJobFrame(r, true);
    OutputStreamWriteString(r.stream, "#JC PAGE n=1\n#JC PAGE n=2\n");
    SplWriteJobFrame(r, false);
  });
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  RkpCaptureReport r = ReadRkpCapture(bytes(good));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.jobs, 1u);
  std::string kinds;
  for (const auto& e : r.elements) kinds += std::string(RkpElementName(e.kind)) + ",";
  EXPECT_EQ(kinds, "filler,enter,header,header,header,header,between,pages,enter,end,enter,");
  // Element 6 is "between", the data from the header to the trailer, and it counts the two page
  // lines written there.
  EXPECT_EQ(r.elements[6].pageLines, 2u);

  struct Bad {
    const char* what;
    std::string capture;
    // Part of the first reported problem only, so a capture may cause more than one. The long
    // line, for example, has 18 + 250 + 1 = 269 characters.
    const char* problem;
  };
  const std::string enter = "\x1b\x01@RKP \n", trailer = "\x1b\x01@RKP \n@RKP EJ \n\x1b\x01@RKP \n";
  const Bad bad[] = {
      {"line over 255", enter + "@RKP SJ ID=\"1\"\n@RKP JI DOCUMENT=\"" + std::string(250, 'd') + "\"\n" + trailer,
       "characters (at most 255)"},
      {"unescaped quote", enter + "@RKP SJ ID=\"1\"\n@RKP JI USER=\"a\"b\"\n" + trailer, "unescaped quote"},
      {"control byte", enter + "@RKP SJ ID=\"1\"\n@RKP JI USER=\"a\tb\"\n" + trailer, "control byte 9"},
      {"missing trailer", enter + "@RKP SJ ID=\"1\"\n#JC PAGE n=1\n", "has no trailer"},
      {"short filler", std::string("\x1b\x01@RKP COMMENT \xff\xff\n", 18) + enter + "@RKP SJ ID=\"1\"\n" + trailer,
       "65,536 expected"},
  };
  for (const Bad& b : bad) {
    RkpCaptureReport x = ReadRkpCapture(bytes(b.capture));
    // Has to stop the test when nothing was reported, because the next line reads the first
    // problem.
    ASSERT_FALSE(x.problems.empty()) << b.what;
    EXPECT_NE(x.problems.front().find(b.problem), std::string::npos) << b.what << ": " << x.problems.front();
  }
}

}  // namespace
}  // namespace zv::spl::test
