// The raw jobs of the form dialogs: the sample pages (against pages written
// out here by hand from the command table) and the raw document through the
// spooler to a file port.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/files.h"
#include "ui/formdlg/formjobs.h"
#include "ui/formdlg/formregjobs.h"
#include "ui/formdlg/tests/formtest_core.h"
#include "ui/forms/tests/testmachine.h"

namespace {

// One sample page at 600 dots per inch (q = 2) and at 300 (q = 1), colour
// pass, form "FORMA".
const std::string kPage600 =
    "\x1b\x01@RKP SET RS=600 PU=AU MF=OFF DX=OFF ZO=OFF SZ=OFF RI=ON SN=OFF GAMMAMODE=NORMAL SL=YES CO=1 QT=1 PK=NM\n"
    "@RKP EN LA=VKX/PAGE-COLOR\n"
    "\x1d" "5;0;1afo{MFORMA"
    "\x1d" "0;0.12muE"
    "\x1d" "120;120loE"
    "\x1d" "0sfo{M"
    "\x1d" "16;0ssF\x1d" "0spF\x1d" "0tfF\x1d" "0stF\x1d" "0weF\x1d" "10wcF\x1d" "10hpF"
    "\x1d" "0X\x1d" "90Y"
    "\x1d" "0pfo{M"
    "\x0c";
const std::string kPage300 =
    "\x1b\x01@RKP SET RS=300 PU=AU MF=OFF DX=OFF ZO=OFF SZ=OFF RI=ON SN=OFF GAMMAMODE=NORMAL SL=YES CO=1 QT=1 PK=NM\n"
    "@RKP EN LA=VKX/PAGE-COLOR\n"
    "\x1d" "5;0;1afo{MFORMA"
    "\x1d" "0;0.24muE"
    "\x1d" "60;60loE"
    "\x1d" "0sfo{M"
    "\x1d" "16;0ssF\x1d" "0spF\x1d" "0tfF\x1d" "0stF\x1d" "0weF\x1d" "10wcF\x1d" "10hpF"
    "\x1d" "0X\x1d" "45Y"
    "\x1d" "0pfo{M"
    "\x0c";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(FormSampleJob, PagesPerResolutionAndPass) {
    formdlg_test::ModelCore m;
    ASSERT_TRUE(m.Load("samplejob"));
    // The items' resolutions: 1200 >> 1 = 600, >> 2 = 300, >> 3 = 150 (no
    // page: under 300 dots per inch).
    std::string job;
    ASSERT_TRUE(UIProc::BuildFormSampleJob(&m.core, u"FORMA", 1, &job));
    EXPECT_EQ(job, kPage600 + kPage300 + "\x1b\x01");

    // With 2400 as the largest "H" every item has a page: mode 0 gives three
    // monochrome pages, then three colour pages.
    ASSERT_TRUE(m.core.SetItemAttributeInt(400, 3, u"H", 2400));
    ASSERT_TRUE(UIProc::BuildFormSampleJob(&m.core, u"FORMA", 0, &job));
    EXPECT_EQ(Count(job, "\x0c"), 6u);
    const size_t firstColour = job.find("LA=VKX/PAGE-COLOR");
    ASSERT_NE(firstColour, std::string::npos);
    EXPECT_EQ(Count(job.substr(0, firstColour), "LA=VKX/PAGE\n"), 3u);
    EXPECT_EQ(Count(job.substr(firstColour), "LA=VKX/PAGE-COLOR\n"), 3u);
    EXPECT_EQ(Count(job, "RS=1200 "), 2u);
    EXPECT_EQ(Count(job, "RS=600 "), 2u);
    EXPECT_EQ(Count(job, "RS=300 "), 2u);
    EXPECT_NE(job.find("\x1d" "0;0.06muE\x1d" "240;240loE"), std::string::npos) << "q = 4 at 1200";
    ASSERT_TRUE(UIProc::BuildFormSampleJob(&m.core, u"FORMA", 2, &job));
    EXPECT_EQ(Count(job, "\x0c"), 3u);
    EXPECT_EQ(Count(job, "PAGE-COLOR"), 0u);

    // Refused: another mode, names outside the form-name rule (no control
    // byte can reach the job), no core.
    job = "kept";
    for (const char16_t* name : {u"", u"A\x1b" u"B", u"A\nB", u"A\x1d", u"TOO_LONG_A_NAME_FOR_A_FORM", u"sp ace"})
        EXPECT_FALSE(UIProc::BuildFormSampleJob(&m.core, name, 1, &job));
    EXPECT_FALSE(UIProc::BuildFormSampleJob(&m.core, u"FORMA", 3, &job));
    EXPECT_FALSE(UIProc::BuildFormSampleJob(nullptr, u"FORMA", 1, &job));
    EXPECT_EQ(job, "kept");
    EXPECT_EQ(UIProc::FormOverlayListJob().size(), 29u);
}

TEST(FormRawJob, ReachesThePrintersPort) {
    const std::filesystem::path out = zv::MapPath(std::u16string(u"C:\\formdlg_jobs\\port.out"));
    std::error_code ec;
    std::filesystem::remove_all(out.parent_path(), ec);
    std::filesystem::create_directories(out.parent_path(), ec);
    zv::spool::PortSpec port;
    port.name = u"C:\\formdlg_jobs\\port.out";
    ASSERT_EQ(formtest::InstallPrinters(u"Form Job Driver", "[Driver]\n", {{u"Form Job Printer", port}}), "");
    const std::string job = UIProc::FormOverlayListJob();
    EXPECT_EQ(UIProc::PrintRawData(u"Form Job Printer", u"Form list", reinterpret_cast<const BYTE*>(job.data()),
                                   DWORD(job.size())),
              1);
    std::ifstream in(out, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "\x1b\x01@RKP PRINT FORMOVERLAYLIST\n");
    EXPECT_EQ(UIProc::PrintRawData(u"No Such Printer", u"Form list", reinterpret_cast<const BYTE*>(job.data()),
                                   DWORD(job.size())),
              0);
}

TEST(FormDeleteJob, BytesOfEveryTarget) {
    const std::string entry("\x1b\x01@RKP \n", 8);
    std::string job;
    // Every form, colour line.
    ASSERT_TRUE(UIProc::BuildFormDeleteJob(nullptr, 1, &job));
    EXPECT_EQ(job, entry + "@RKP EN LA=VKX/PAGE-COLOR\n" + "\x1d" "10pmE" "\x1d" "0mmE" "\x1d" "7dfo{M" +
                       std::string("\xfc\xfd\xfe\xff", 4) + "ALL" + entry);
    // One form of five characters, monochrome line: the count 9.
    ASSERT_TRUE(UIProc::BuildFormDeleteJob("FORMA", 2, &job));
    EXPECT_EQ(job, entry + "@RKP EN LA=VKX/PAGE\n" + "\x1d" "10pmE" "\x1d" "0mmE" "\x1d" "9dfo{M" +
                       std::string("\x01\x02\x03\x04", 4) + "FORMA" + entry);
    // 24 characters: the count 28, two digits.
    const std::string name24(24, 'N');
    ASSERT_TRUE(UIProc::BuildFormDeleteJob(name24.c_str(), 1, &job));
    EXPECT_NE(job.find("\x1d" "28dfo{M\x01\x02\x03\x04" + name24 + entry), std::string::npos);
    EXPECT_EQ(job.find('\0'), std::string::npos) << "no NUL byte";

    // Refused, the job untouched: colours other than 1 and 2, names outside
    // the form-name rule (control bytes, a blank, 25 characters, empty).
    job = "kept";
    for (BYTE colour : {0, 3, 255}) EXPECT_FALSE(UIProc::BuildFormDeleteJob("FORMA", colour, &job));
    for (const char* name : {"A\x1d" "B", "A B", "A\x1b", "A\nB", "", "TOO_LONG_A_NAME_FOR_A_FORM"})
        EXPECT_FALSE(UIProc::BuildFormDeleteJob(name, 1, &job)) << name;
    EXPECT_EQ(job, "kept");

    // A DEVMODE's dmColor converts to the job's encoding: colour 2 to 1,
    // monochrome 1 to 2, anything else to no job.
    EXPECT_EQ(UIProc::DeleteJobColourOf(2), 1);
    EXPECT_EQ(UIProc::DeleteJobColourOf(1), 2);
    EXPECT_EQ(UIProc::DeleteJobColourOf(0), 0);
    EXPECT_EQ(UIProc::DeleteJobColourOf(3), 0);
}
