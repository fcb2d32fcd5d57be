// The monochrome player's job writer: golden bytes for a table of job records.
#include <functional>
#include <gtest/gtest.h>

#include "output/player/mono_job.h"
#include "output/tests/player_fixture.h"

namespace {

using namespace player_test;

constexpr char GS = 0x1D;

// Expected commands are built through this prefix because a hex escape takes in each hex digit
// that follows it: "\x1D0poE" would be read as one oversized escape, not as the byte followed by
// 0poE.
std::string G(const std::string& s) { return std::string(1, GS) + s; }

// The fixture holds the job as a raw pointer. A test that destroys the job itself must set the
// pointer back to null, or TearDown would destroy it a second time.
class MonoJobTest : public PlayerFixture {
 protected:
  zvout::MonoJob* job = nullptr;
  Bytes ori = PaperOriImage(9, {{12, 0, 1}, {9, 0, 0}});
  int32_t Init() {
    capture_.bytes.clear();
    return zvout::MonoInitJob(&job, Record(), capture_.stream, ori.data(), ori.size(), "");
  }
  // Bytes can still sit in the stream's buffer after a job call, so the stream is flushed before
  // the capture is read.
  std::string Flushed() {
    OutputStreamFlush(capture_.stream);
    return capture_.bytes;
  }
  // The job goes first because destroying it still writes closing bytes to the stream that belongs
  // to the base fixture.
  void TearDown() override {
    if (job) zvout::MonoDestroyJob(job);
    PlayerFixture::TearDown();
  }
};

// The number before muE is 72 divided by the resolution: .12 here for 600 dpi, .24 and .06 in the
// 300 and 1200 dpi cases below.
TEST_F(MonoJobTest, DefaultJobGolden) {
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(Flushed(),
            "@RKP SE LA=VKX/PAGE\n"
            "@RKP SET RS=FN PS=A4 OU=FD FI=NN OS=OFF ZO=OFF EC=ON SZ=OFF RI=OFF SN=OFF PGIMODE=ON SL=NO "
            "CO=1 QT=1 PK=PLN FC=FR TO=0 LO=0\n"
            "@RKP EN LA=VKX/PAGE\n" +
                G("rhE") + G("2;0mmE") + G("0;.12muE") + G("A4psE") + G("0poE") + G("NRMptE"));
  capture_.bytes.clear();
  ASSERT_EQ(zvout::MonoDestroyJob(job), 0);
  job = nullptr;
  EXPECT_EQ(capture_.bytes, "\x1b\x01@RKP \n");
}

TEST_F(MonoJobTest, RecordsAndTheirBytes) {
  struct Case {
    const char* what;
    std::function<void(jsr::Editor&)> set;
    std::vector<std::string> contains;
    std::vector<std::string> absent;
  } cases[] = {
      {"custom paper", [](jsr::Editor& e) {
         // The margins are added to the sheet before it is written: 4800 + 2 x 120 = 5040 and 6600
         // + 2 x 120 = 6840.
         e.U16(jsr::kPaperCode, 1000);
         e.U32(jsr::kSheetWidth, 4800), e.U32(jsr::kSheetHeight, 6600);
         for (size_t m : {jsr::kMargin5338, jsr::kMargin5340, jsr::kMargin5342, jsr::kMargin5344}) e.U16(m, 120);
       }, {G("-1;5040;6840psE")}, {}},
      {"custom paper landscape", [](jsr::Editor& e) {
         // Orientation 2 writes the long side first. Only one margin is set, so 6600 + 120 = 6720
         // while 4800 stays as it is.
         e.U16(jsr::kPaperCode, 1000), e.U16(jsr::kOrientation, 2);
         e.U32(jsr::kSheetWidth, 4800), e.U32(jsr::kSheetHeight, 6600);
         e.U16(jsr::kMargin5338, 120);
       }, {G("-1;6720;4800psE"), G("1poE")}, {}},
      {"duplex binding 1", [](jsr::Editor& e) {
         // Offsets are tenths of a millimetre turned into dots: 50 x 600 / 254 gives 118. The
         // second offset, 500, is first limited to the maximum of 100, which gives 236, and the
         // back side takes it with a minus sign.
         e.U16(jsr::kLayoutFlags, 0x4), e.U16(jsr::kDuplexWord688, 1), e.U16(jsr::kDuplexWord690, 50);
         e.U16(jsr::kDuplexWord692, 500), e.U16(jsr::kMaxOffset, 100);
       }, {G("3;0;118fsoO"), G("3;0;-236bsoO"), G("1dpsE")}, {}},
      {"duplex 2dps", [](jsr::Editor& e) {
         e.U16(jsr::kLayoutFlags, 0x4), e.U32(jsr::kJobOptions2736, 0x10);
       }, {G("3;0;0fsoO"), G("2dpsE")}, {}},
      {"300 dpi", [](jsr::Editor& e) { e.U16(jsr::kResolutionX, 300); }, {" RS=QK", G("0;.24muE")}, {}},
      {"1200 dpi", [](jsr::Editor& e) { e.U16(jsr::kResolutionX, 1200); }, {" RS=SU", " SZ=OFF SN=OFF", G("0;.06muE")}, {" RI="}},
      {"form job", [](jsr::Editor& e) { e.U16(jsr::kFormJob, 2); }, {G("rhE"), G("A4psE")}, {"@RKP"}},
      {"save to file", [](jsr::Editor& e) {
         e.U8(jsr::kSaveToFile, 1), e.U16(jsr::kSaveToFileKind, 2);
       }, {G("rhE")}, {"@RKP"}},
      {"copies -1", [](jsr::Editor& e) { e.U16(jsr::kCopies, 0xFFFF); }, {" CO=1 QT=1"}, {"4294967295"}},
      {"copies to QT", [](jsr::Editor& e) {
         e.U16(jsr::kCopies, 3), e.U16(jsr::kMediaWord, 303);
       }, {" CO=1 QT=3"}, {}},
      {"source and multi-feed", [](jsr::Editor& e) { e.U16(jsr::kPaperSource, 266); }, {" RS=FN PU=MP MF=ON PS=A4"}, {}},
      {"MF all", [](jsr::Editor& e) {
         e.U16(jsr::kPaperSource, 266), e.U32(jsr::kDeviceFlags5390, 4), e.U32(jsr::kJobOptions2736, 1u << 28);
       }, {" PU=MP MF=ALL"}, {}},
      {"MF off", [](jsr::Editor& e) { e.U16(jsr::kPaperSource, 7), e.U16(jsr::kDeviceWord5352, 2); }, {" PU=T1 MF=OFF"}, {}},
      {"substituted paper", [](jsr::Editor& e) { e.U16(jsr::kPaperCode, 12); }, {" PS=B4", G("A4psE")}, {"B4psE"}},
      {"WA on", [](jsr::Editor& e) { e.U16(jsr::kPaperCode, 527); }, {" PS=WA WA=ON", G("LTWpsE")}, {}},
      {"finisher", [](jsr::Editor& e) {
         e.U16(jsr::kMediaWord, 306), e.U16(jsr::kPlaybackFlags, 0x8000 | 0x4000), e.U16(jsr::kWord2744, 3);
       }, {" OU=FIN FI=BI SO=LE OS=ON", " EC=ON", " BD=LE"}, {}},
      {"SG and mmE", [](jsr::Editor& e) {
         e.U32(jsr::kDeviceFlags5386, 1u << 16), e.U16(jsr::kPlaybackFlags, 0x4);
         e.U32(jsr::kDeviceFlags5390, 1u << 21), e.U32(jsr::kJobOptions2760, 1u << 11), e.U16(jsr::kMargin5338, 96);
       }, {" SG=ON", G("2;1;2mmE")}, {}},
      {"offsets", [](jsr::Editor& e) {
         // These words are signed tenths printed without a leading zero or an empty fraction: 15
         // becomes 1.5, 0xFFFB is -5 and becomes -.5, and 20 becomes 2.
         e.U16(jsr::kLayoutFlags, 0x4), e.U16(jsr::kWord694, 15), e.U16(jsr::kWord2780, 0xFFFB);
         e.U16(jsr::kWord696, 20), e.U32(jsr::kDeviceFlags5386, 1);
       }, {" TO=1.5 TB=-.5 LO=2 LB=0"}, {}},
      {"no SZ DL SL TO", [](jsr::Editor& e) { e.U32(jsr::kJobOptions2760, 8); }, {" PGIMODE=ON CO=1"}, {" SZ=", " SL=", " TO="}},
      {"colour", [](jsr::Editor& e) { e.U16(jsr::kColor, 2), e.U16(jsr::kWord2868, 4); },
       {" GAMMAMODE=SRGB", "@RKP EN LA=VKX/PAGE-COLOR\n"}, {"PGIMODE"}},
      {"EAN DC FE", [](jsr::Editor& e) {
         e.U32(jsr::kDeviceFlags5394, 0x1000), e.U32(jsr::kJobFlags, 0x40), e.U8(jsr::kDeviceByte5396, 1);
         e.U16(jsr::kBackOrientation2794, 2), e.U16(jsr::kBackOrientation2796, 1), e.U32(jsr::kDeviceFlags5390, 1u << 22);
         e.U8(jsr::kWord2870, 0x80);
       }, {" EAN128=ON CO=1", " FE=SEF DC=ON\n"}, {}},
      {"page type", [](jsr::Editor& e) { e.U16(jsr::kWord2742, 7), e.U16(jsr::kWord2740, 6); }, {" PK=THK", G("THICKptE")}, {}},
  };
  for (const Case& c : cases) {
    // SetUp and TearDown are called by hand so that each case edits a fresh default record. The
    // framework also calls them around the whole test, so the fixture has to bear SetUp twice in a
    // row.
    SetUp();
    jsr::Editor e = Ed();
    c.set(e);
    ASSERT_EQ(Init(), 0) << c.what;
    std::string out = Flushed();
    for (const std::string& s : c.contains) EXPECT_NE(out.find(s), std::string::npos) << c.what << ": " << out;
    for (const std::string& s : c.absent) EXPECT_EQ(out.find(s), std::string::npos) << c.what << ": " << out;
    capture_.bytes.clear();
    ASSERT_EQ(zvout::MonoDestroyJob(job), 0);
    job = nullptr;
    bool rkp = !zvout::MonoRkpSuppressed(Record());
    // Comparing two truth values checks both directions: the closing line appears exactly when the
    // record does not suppress the @RKP lines.
    EXPECT_EQ(capture_.bytes == "\x1b\x01@RKP \n", rkp) << c.what;
    TearDown();
  }
}

TEST_F(MonoJobTest, NoPaperTable) {
  RemoveTable(kCfgxPpi5mm);
  // A failed start must leave the pointer null, since TearDown destroys whatever it finds there.
  EXPECT_EQ(Init(), -30);
  EXPECT_EQ(job, nullptr);
}

TEST_F(MonoJobTest, PerPageOffsetsOncePerSide) {
  jsr::Editor e = Ed();
  e.U16(jsr::kLayoutFlags, 0x4);
  // Bit 9 moves the orientation and offset commands from the job's head to the start of a page.
  // They are written when the side changes, so the repeated call for the same side adds nothing.
  e.U32(jsr::kJobOptions2760, 1u << 9);
  e.U16(jsr::kDuplexWord690, 50), e.U16(jsr::kDuplexWord692, 50), e.U16(jsr::kMaxOffset, 1000);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(Flushed().find("poE"), std::string::npos);  // written per page
  uint32_t front = 0, back = 0x4;
  capture_.bytes.clear();
  zvout::MonoInitPage(job, &front);
  zvout::MonoInitPage(job, &front);
  EXPECT_EQ(Flushed(), G("0poE") + G("3;118;0fsoO"));
  capture_.bytes.clear();
  zvout::MonoInitPage(job, &back);
  zvout::MonoInitPage(job, &back);
  // The back page also uses fsoO, not bsoO; only the sign of the offset tells the sides apart.
  EXPECT_EQ(Flushed(), G("0poE") + G("3;-118;0fsoO"));
}

TEST_F(MonoJobTest, ResetPageOrientationAlternates) {
  jsr::Editor e = Ed();
  e.U16(jsr::kLayoutFlags, 0x4), e.U16(jsr::kDuplexWord688, 1), e.U16(jsr::kDuplexWord690, 50);
  e.U16(jsr::kDuplexWord692, 50), e.U16(jsr::kMaxOffset, 1000);
  ASSERT_EQ(Init(), 0);
  // A reset switches between orientation 0 and 3, and the offset moves from the second number to
  // the first with it. The record is not touched between the calls, so the job itself remembers
  // which of the two is current.
  const std::string own = G("0poE") + G("3;0;118fsoO") + G("3;0;-118bsoO");
  EXPECT_NE(Flushed().find(own), std::string::npos);
  capture_.bytes.clear();
  zvout::MonoResetPageOrientation(job);
  EXPECT_EQ(Flushed(), G("3poE") + G("3;118;0fsoO") + G("3;-118;0bsoO"));
  capture_.bytes.clear();
  zvout::MonoResetPageOrientation(job);
  EXPECT_EQ(Flushed(), own);
  capture_.bytes.clear();
  zvout::MonoResetPageOrientation(job);
  EXPECT_EQ(Flushed(), G("3poE") + G("3;118;0fsoO") + G("3;-118;0bsoO"));
}

TEST_F(MonoJobTest, SectionsAndPages) {
  ASSERT_EQ(Init(), 0);
  Flushed();
  capture_.bytes.clear();
  uint32_t word = 0;
  const char data[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
  zvout::MonoInitPage(job, &word);
  // A call with null data announces a length, and calls with data then use it up. Of the 10 bytes
  // announced, the first call takes 6 and the next offers 6 more, so only 4, "ghij", go out.
  EXPECT_EQ(zvout::MonoSectionOut(job, 3, nullptr, 10), 0);
  EXPECT_EQ(zvout::MonoSectionOut(job, 3, data, 6), 0);
  // Beyond the announced length: exactly the announced bytes, and a failure.
  EXPECT_EQ(zvout::MonoSectionOut(job, 3, data + 6, 6), int32_t(0x80000000u));
  EXPECT_EQ(zvout::MonoSectionOut(job, 3, nullptr, 2), 0);  // same id: length only
  EXPECT_EQ(zvout::MonoSectionOut(job, 3, data, 2), 0);
  EXPECT_EQ(zvout::MonoTerminatePage(job, 0), 0);
  zvout::MonoInitPage(job, &word);
  EXPECT_EQ(zvout::MonoSectionOut(job, 3, nullptr, 1), 0);  // a new page repeats the id
  EXPECT_EQ(zvout::MonoSectionOut(job, 3, data, 1), 0);
  EXPECT_EQ(zvout::MonoTerminatePage(job, 1), 0);
  // A page ended with 0 closes with a form feed, one ended with 1 with 3dpsE. The capture is read
  // without a flush, so ending a page must itself push the bytes out.
  EXPECT_EQ(capture_.bytes, G("0;3;1;1lbaI") + G("10;0;0cdb{I") + "abcdefghij" + G("2;0;0cdb{I") + "ab" + "\x0c" +
                                G("0;3;1;1lbaI") + G("1;0;0cdb{I") + "a" + G("3dpsE"));
}

TEST_F(MonoJobTest, StreamFailureIsReported) {
  ASSERT_EQ(Init(), 0);
  // The stream now fails from its first byte. The page start's result is not looked at; the
  // failure must still surface in the later calls, as -5 or as 0x80000000 from the section call.
  capture_.failAfter = 0;
  uint32_t word = 0;
  zvout::MonoInitPage(job, &word);
  EXPECT_EQ(zvout::MonoTerminatePage(job, 0), -5);
  EXPECT_EQ(zvout::MonoSectionOut(job, 1, nullptr, 4), int32_t(0x80000000u));
  EXPECT_EQ(zvout::MonoDestroyJob(job), -5);
  // The pointer is dropped although destroying returned -5: the job counts as gone even when its
  // closing bytes could not be written.
  job = nullptr;
  EXPECT_EQ(zvout::MonoDestroyJob(nullptr), -1);
}

}  // namespace
