// The UI side of the sample installation through the host tool: the UI
// process manager as the document sheet opens it, and a printing
// application's document events with the status utility (the stand-in in the
// driver's folder writes what it was started with to its transcript).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "standins/zvstatus/status.h"
#include "platform/sync/sync.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;

class HostUi : public ::testing::Test {
protected:
    void SetUp() override {
        install = Shell(Host() + " demo 2>&1; echo rc=$?");
        ASSERT_NE(install.find("rc=0"), std::string::npos) << install;
        std::error_code ec;
        fs::remove(Transcript(), ec);
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    static std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    static fs::path Transcript() { return zv::MapPathUtf8("C:\\ZVStatus\\transcript.txt"); }
    static std::string TranscriptText() {
        std::ifstream in(Transcript(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string install;  // what demo said
    static size_t Starts(const std::string& t) { return zv::status::TranscriptStarts(t); }
    // The transcript once it holds `n` starts, or after 3 s.
    static std::string TranscriptOfStarts(size_t n) {
        std::string t = TranscriptText();
        for (int i = 0; i < 300 && Starts(t) < n; ++i) {
            Shell("sleep 0.01");
            t = TranscriptText();
        }
        return t;
    }
    static std::string Value(const std::string& t, const std::string& key) {
        return zv::status::TranscriptValue(t, key);
    }
};

}  // namespace

TEST_F(HostUi, TheManagerShowsWhatItFound) {
    // The demo ran the driver's and the printer's initialize events, which
    // made the model's tables and extracted the help files read below.
    EXPECT_NE(install.find("driver initialize event: done\n"), std::string::npos) << install;
    EXPECT_NE(install.find("printer initialize event: done\n"), std::string::npos) << install;
    const fs::path tables = zv::MapPathUtf8("C:\\ProgramData\\ZAVRO\\ZAVRO ZV-P4500 VKX\\CFGXBIN");
    std::error_code ec;
    EXPECT_FALSE(fs::is_empty(tables, ec)) << tables;
    EXPECT_FALSE(ec) << tables;
    // One help file per language of the string data, each a help file that
    // chmls reads.
    for (const char* language : {"0409", "0407"}) {
        const fs::path chm = zv::MapPathUtf8(std::string("C:\\ProgramData\\ZAVRO\\ZAVRO ZV-P4500 VKX\\HELP\\ZVHLP") +
                                             language + ".chm");
        EXPECT_NE(Shell("chmls list '" + chm.string() + "' 2>/dev/null").find(".htm"), std::string::npos) << chm;
    }
    const std::string out = Run("ui-manager ZV-P4500");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    // The install put the status utility and the overlay-form library beside
    // the driver; the printer is local and its user may administer it.
    EXPECT_NE(out.find("Flags: 0x22 status-utility administrator-or-network\n"), std::string::npos) << out;
    // The functions the manager sets, with the sample model's items: the
    // utility (583) and the bidirectional library (584) found, the user an
    // administrator (594); a file port is no USB-memory port, so 582 keeps
    // the model's item 2; the overlay form is off (511 at item 2), so 561 is
    // 2 without a search; no stored toner interval leaves 831 and 245 at the
    // model's defaults.
    for (const char* line : {"  583: 1 of 1 2\n", "  584: 1 of 1 2\n", "  594: 1 of 1 2\n", "  582: 2 of 1 2\n",
                             "  561: 2 of 1 2\n", "  831: 0 of 0 1\n", "  245: 12 of 1 6 12 24\n",
                             "  562: 1 of 1 2\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    // List 3 holds one picture per item of 834 (twelve).
    EXPECT_NE(out.find("Image lists: 1=112 2=2 3=12 4=4 5=10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Status utility: found"), std::string::npos) << out;
    EXPECT_NE(out.find("Overlay-form library: found"), std::string::npos) << out;
    EXPECT_NE(out.find("Bidirectional library: found"), std::string::npos) << out;
    // The help file of the UI language, extracted from the sample's help
    // cabinet; chmls reads back one topic per help id of the templates.
    const std::string help = "C:\\ProgramData\\ZAVRO\\ZAVRO ZV-P4500 VKX\\HELP\\ZVHLP0409.chm";
    ASSERT_NE(out.find("Help file: " + help + "\n"), std::string::npos) << out;
    const std::string topics = Shell("chmls list '" + zv::MapPathUtf8(help).string() + "' 2>/dev/null");
    std::ifstream templates(fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples/model/ZVP4500D.XML");
    std::stringstream xml;
    xml << templates.rdbuf();
    const std::string t = xml.str();
    size_t ids = 0;
    for (size_t at = t.find(" bi=\""); at != std::string::npos; at = t.find(" bi=\"", at + 1)) {
        const std::string id = t.substr(at + 5, t.find('"', at + 5) - at - 5);
        EXPECT_NE(topics.find("/html/" + id + ".htm"), std::string::npos) << id;
        ++ids;
    }
    EXPECT_GT(ids, 50u);
    const std::string missing = Run("ui-manager NoSuchPrinter");
    EXPECT_NE(missing.find("rc=3"), std::string::npos) << missing;
    EXPECT_NE(Run("ui-manager").find("rc=1"), std::string::npos);
}

TEST_F(HostUi, DocumentEventsStampTheJobAndStartTheUtilityOnce) {
    const fs::path job = zv::Root() / "job.devmode";
    const std::string out =
        Shell("ZV_USER_NAME=anne.example " + Host() + " docevents ZV-P4500 --document Report --job-devmode " +
              job.string() + " 2>&1; echo rc=$?");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Events: QUERYFILTER CREATEDCPRE CREATEDCPOST STARTDOC STARTDOCPOST STARTPAGE ENDPAGE ENDDOC "
                       "ENDDOCPOST DELETEDC\n"),
              std::string::npos)
        << out;
    const zvhost_test::Bytes d = zvhost_test::Read(job);
    ASSERT_EQ(d.size(), 7000u);
    std::u16string user, computer;
    for (size_t i = 0; i < 24 && zv::le::get16(d.data(), 5320 + 2 * i) != 0; ++i)
        user += char16_t(zv::le::get16(d.data(), 5320 + 2 * i));
    for (size_t i = 0; i < 16 && zv::le::get16(d.data(), 5368 + 2 * i) != 0; ++i)
        computer += char16_t(zv::le::get16(d.data(), 5368 + 2 * i));
    EXPECT_EQ(user, u"anne.example");
    WCHAR name[17] = {};
    DWORD size = 16;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    EXPECT_EQ(computer, std::u16string(name));
    const std::string t = TranscriptText();
    EXPECT_EQ(Starts(t), 1u) << t;
    EXPECT_EQ(Value(t, "/BD"), "Report");
    EXPECT_NE(Value(t, "/BU"), "<none>") << "the job's user, as the spooler keeps it";
    EXPECT_EQ(Value(t, "/BTM").size(), 22u);
    const size_t jobAt = out.find("Job ");
    ASSERT_NE(jobAt, std::string::npos);
    EXPECT_EQ(Value(t, "/BI"), out.substr(jobAt + 4, out.find(':', jobAt) - jobAt - 4));
}

TEST_F(HostUi, PrintingStartsTheUtilityUnlessTheArrangerTakesTheJob) {
    std::string out = Run("print ZV-P4500 --document sample");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    std::string t = TranscriptOfStarts(1);
    EXPECT_EQ(Starts(t), 1u) << t;
    EXPECT_NE(t.find("\n/BE\n"), std::string::npos) << t;
    EXPECT_EQ(Value(t, "/BTM").size(), 22u);
    EXPECT_NE(t.find("\n/MON\n"), std::string::npos);
    std::error_code ec;
    fs::remove(Transcript(), ec);
    out = Run("print ZV-P4500 --document sample --arranger");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    Shell("sleep 0.3");
    EXPECT_EQ(Starts(TranscriptText()), 0u) << TranscriptText();
}

// A job that asks for the status utility (job flag 0x800) starts it a second
// time, from the spooler hook at the job's start record, beside the document
// event's start: both are job starts (request 3, "/BE") of the same job.
TEST_F(HostUi, AJobAskingForTheUtilityStartsItFromTheSpoolerHookToo) {
    const std::string out = Run("print ZV-P4500 --document sample --status-utility");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const std::string t = TranscriptOfStarts(2);
    ASSERT_EQ(Starts(t), 2u) << t;
    size_t jobs = 0;
    for (size_t at = t.find("\n/BE\n"); at != std::string::npos; at = t.find("\n/BE\n", at + 1)) ++jobs;
    EXPECT_EQ(jobs, 2u) << t;
    std::vector<std::string> ids;
    for (size_t at = t.find("\n/BI \""); at != std::string::npos; at = t.find("\n/BI \"", at + 1))
        ids.push_back(t.substr(at + 6, t.find('"', at + 6) - at - 6));
    ASSERT_EQ(ids.size(), 2u) << t;
    EXPECT_EQ(ids[0], ids[1]) << t;
    EXPECT_NE(ids[0], "") << t;
}

// The two print-time exports through their own commands: the status utility
// told of a job by number, once, and the model's default device properties,
// which for the sample are its stored printer data byte for byte.
TEST_F(HostUi, StatusUtilityAndDefaultPropertyCommands) {
    std::string out = Run("status-utility ZV-P4500 4242");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const std::string t = TranscriptOfStarts(1);
    EXPECT_EQ(Starts(t), 1u) << t;
    EXPECT_EQ(Value(t, "/BI"), "4242") << t;
    const fs::path block = zv::Root() / "default.bin";
    out = Run("default-property ZV-P4500 --out " + block.string());
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path stored = fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples/printer/ZVDeviceProperty.bin";
    EXPECT_EQ(zvhost_test::Read(block), zvhost_test::Read(stored));
    for (const char* bad : {"status-utility ZV-P4500 4x", "status-utility ZV-P4500", "default-property ZV-P4500",
                            "default-property ZV-P4500 --into x"})
        EXPECT_NE(Run(bad).find("rc=1"), std::string::npos) << bad;
    EXPECT_NE(Run("default-property NoSuchPrinter --out " + block.string()).find("rc=3"), std::string::npos);
}
