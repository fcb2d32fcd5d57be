// The printer's form list: net-snmp's agent serving the form table through a
// pass script (names, records in another order, a record of no name row, a
// name without record, a 6-byte record, images by position; one python
// process answering every request) to the
// bidirectional library's stand-in, snmpwalk reading the same table beside
// us; a local printer's list from the stand-in's FORMLIST reply; and the
// filters a UI core gives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/snmp/testsupport/snmpd.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/forms/printerforms.h"
#include "ui/forms/tests/testmachine.h"
#include "ui/printer/tests/fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace zv::spool;


std::string ReplyRecord(const std::string& name, const std::string& record) {
    return std::string(1, '\x01') + static_cast<char>(name.size()) + name + static_cast<char>(record.size()) + record;
}

std::string LocalRecord(int colour, int dpi) {
    std::string r = "FMI001" + std::string(65, '\0');
    r[52] = char(dpi & 255);
    r[53] = char(dpi >> 8);
    r[54] = char(colour);
    return r;
}

// "NAME:length:image" per entry.
std::string Shown(const std::vector<Forms::FormListEntry>& entries) {
    std::string s;
    for (const auto& e : entries)
        s += std::string(e.name) + ":" + std::to_string(e.length) + ":" + e.imageAddress + " ";
    return s;
}

class PrinterForms : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        python_ = snmptest::FindProgram("python3");
        snmpwalk_ = snmptest::FindProgram("snmpwalk");
        if (snmptest::FindProgram("snmpd").empty() || python_.empty() || snmpwalk_.empty()) return;
        const fs::path dir = zv::Root() / "formsnmpd";
        std::ostringstream config;
        config << "rocommunity kestrl 127.0.0.1\npass_persist .1.3.6.1.4.1.32473 " << python_ << " " << (dir / "forms.py").string()
               << "\n";
        ready_ = agent_.Start(dir, config.str(), "kestrl", "1.3.6.1.4.1.32473.1.2.2.41.1.1.3.1",
                              {{"forms.py", formtest::kFormTableScript}});
        if (!ready_) return;
        const std::string error = formtest::InstallPrinters(
            u"FDFORMS", "[x]\n",
            {{u"NetForms", {u"IP_FORMS", PortKind::TcpIp, u"127.0.0.1", 9100, u""}},
             {u"UsbForms", {u"USB002", PortKind::Monitor, u"", 0, u"USB Monitor"}},
             {u"OddForms", {u"ODD2", PortKind::Monitor, u"", 0, u"Local Port"}}});
        ASSERT_EQ("", error);
    }
    static void TearDownTestSuite() { agent_.Stop(); }
    void SetUp() override {
        ASSERT_FALSE(python_.empty() || snmpwalk_.empty()) << "python3, snmpd or snmpwalk is missing (scripts/packages.txt)";
        ASSERT_TRUE(ready_) << agent_.Error();
        fs::create_directories(printertest::QkapiFolder() / "usbforms");
        printertest::WriteIni("[NetForms]\nChannels=0x10010002:4,4:2\nSnmpPort=" + std::to_string(agent_.Port()) +
                              "\n[UsbForms]\nChannels=0x10010002:4\nReplyDir=usbforms\n[OddForms]\nChannels=0x10010002:4\n"
                              "ReplyDir=usbforms\n");
        library_ = zv::ToU16(printertest::QkapiModule().string());
    }
    static std::u16string library_;
    static inline std::string python_, snmpwalk_;
    static inline snmptest::Snmpd agent_;
    static inline bool ready_ = false;
};
std::u16string PrinterForms::library_;

TEST_F(PrinterForms, TheTableSnmpwalkShowsFilteredByColourAndResolution) {
    // The rows the agent serves, read by snmpwalk: six names, five records.
    snmptest::Output names = snmptest::Exec({snmpwalk_, "-v1", "-c", "kestrl", "-On", "-Oq", agent_.Address(),
                                             "1.3.6.1.4.1.32473.1.2.2.41.1.1.3"},
                                            agent_.Env());
    ASSERT_EQ(0, names.code);
    EXPECT_NE(std::string::npos, names.out.find(".3.4 \"MONO600\"")) << names.out;
    struct Case {
        int colour, limit;
        const char* listed;
    } cases[] = {
        // ORDER has no record, TINY's record is 6 bytes, GHOST's record
        // names no row, the 30-character name is cut to 24 bytes and finds
        // no record; images go by position (MONO600 keeps row 4's).
        {0, 0,
         "INVOICE:256:https://127.0.0.1/forms/1.jpg LETTER:80:https://127.0.0.1/forms/2.jpg "
         "MONO600:71:https://127.0.0.1/forms/4.jpg "},
        {2, 0, "INVOICE:256:https://127.0.0.1/forms/1.jpg MONO600:71:https://127.0.0.1/forms/4.jpg "},
        {1, 0, "LETTER:80:https://127.0.0.1/forms/2.jpg "},
        {2, 600, "MONO600:71:https://127.0.0.1/forms/4.jpg "},
        {1, 300, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour) + "/" + std::to_string(c.limit));
        std::vector<Forms::FormListEntry> entries(1);
        EXPECT_EQ(1, Forms::GetPrinterFormList("NetForms", library_.c_str(), entries, c.colour, c.limit));
        EXPECT_EQ(c.listed, Shown(entries));
    }
    // The counting pass alone: filtered and unfiltered counts.
    Printer::QkapiBinding binding;
    ASSERT_EQ(1, Printer::LoadQkapi(binding, library_));
    ASSERT_EQ(1, Printer::BindQkapi(binding));
    int m = -1, n = -1;
    EXPECT_EQ(1, Forms::ReadSnmpFormList("NetForms", binding, nullptr, 0, &m, &n, 2, 0));
    EXPECT_EQ(2, m);
    EXPECT_EQ(6, n);
    // Fewer entries than rows: only those are filled.
    std::vector<Forms::FormListEntry> two(2);
    EXPECT_EQ(1, Forms::ReadSnmpFormList("NetForms", binding, two.data(), 2, &m, &n, 0, 0));
    EXPECT_EQ(2, m);
    EXPECT_STREQ("LETTER", two[1].name);
    EXPECT_EQ(1, Printer::UnbindQkapi(binding));
}

TEST_F(PrinterForms, LocalPrintersGetTheInquirysListFiltered) {
    const std::string records = ReplyRecord("MONO", LocalRecord(2, 600)) + ReplyRecord("COLOUR", LocalRecord(1, 600)) +
                                ReplyRecord("FINE", LocalRecord(2, 1200)) + ReplyRecord("BAD", "FMI00");
    printertest::WriteFile(printertest::QkapiFolder() / "usbforms" / "FORMLIST",
                           "@RKP SDC FORMLIST = " + std::to_string(records.size()) + "\r\n" + records);
    std::vector<Forms::FormListEntry> entries;
    EXPECT_EQ(1, Forms::GetPrinterFormList("UsbForms", library_.c_str(), entries, 0, 0));
    EXPECT_EQ("MONO:71: COLOUR:71: FINE:71: ", Shown(entries));
    EXPECT_EQ(1, Forms::GetPrinterFormList("UsbForms", library_.c_str(), entries, 2, 600));
    EXPECT_EQ("MONO:71: ", Shown(entries));
    // A port of no rule is probed: the job-language channel makes it local.
    EXPECT_EQ(1, Forms::GetPrinterFormList("OddForms", library_.c_str(), entries, 1, 0));
    EXPECT_EQ("COLOUR:71: ", Shown(entries));
}

TEST_F(PrinterForms, NoLibraryNoList) {
    std::vector<Forms::FormListEntry> entries(1);
    EXPECT_EQ(0, Forms::GetPrinterFormList("NetForms", nullptr, entries, 0, 0));
    EXPECT_EQ(0, Forms::GetPrinterFormList("NetForms", u"QKAPI.DLL", entries, 0, 0));  // not a full path
    EXPECT_EQ(0, Forms::GetPrinterFormList("NetForms", u"C:\\no\\QKAPI.DLL", entries, 0, 0));
    EXPECT_EQ(0, Forms::GetPrinterFormList("NoSuchPrinter", library_.c_str(), entries, 0, 0));
    EXPECT_TRUE(entries.empty());
}

// A UI core with the form-resolution items (largest visible "H" 600) and the
// colour mode.
const char kModel[] = R"(<n xmlns="urn:zv-test">
  <g>
    <F a="400" n="0"><E a="1" A="l" H="300" V="300"/><E a="2" H="600" V="600"/></F>
    <F a="801" n="0"><E a="0" A="l"/><E a="1"/><E a="2"/></F>
  </g>
</n>)";

TEST_F(PrinterForms, FiltersFromTheUiCore) {
    const fs::path dir = uicore_test::ScratchDir("formfilters");
    uicore_test::WriteFile(dir / "model.xml", kModel);
    uicore_test::FixedFilePath path(dir / "model.xml");
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
    struct Case {
        BYTE flags;
        bool ignore;
        DWORD mode;
        int colour;
    } cases[] = {
        {0, false, 2, 2},    // a monochrome model: monochrome forms whatever the mode
        {0x20, true, 1, 0},  // colour ignored
        {0x20, false, 1, 2}, {0x20, false, 2, 1}, {0x20, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.mode));
        ASSERT_TRUE(core.SelectItemById(Forms::kColourModeFunction, c.mode, 0, 0));
        int colour = -1, limit = -1;
        Forms::FormFilters(&core, c.flags, c.ignore, &colour, &limit);
        EXPECT_EQ(c.colour, colour);
        EXPECT_EQ(600, limit);
    }
    // Through the printer: a monochrome model lists MONO600 alone (INVOICE
    // is 1200 dots); its record and image address come with it.
    std::vector<Forms::FormListEntry> entries;
    EXPECT_EQ(1, Forms::GetFilteredPrinterForms("NetForms", library_.c_str(), entries, &core, 0, false));
    EXPECT_EQ("MONO600:71:https://127.0.0.1/forms/4.jpg ", Shown(entries));
    BYTE record[256];
    DWORD length = 0;
    char image[260];
    EXPECT_EQ(1, Forms::GetPrinterFormInfo("NetForms", library_.c_str(), "MONO600", record, &length, image, &core, 0,
                                           false));
    EXPECT_EQ(71u, length);
    EXPECT_EQ(0, std::memcmp(record + 10, "MONO600", 8));
    EXPECT_STREQ("https://127.0.0.1/forms/4.jpg", image);
    EXPECT_EQ(0, Forms::GetPrinterFormInfo("NetForms", library_.c_str(), "INVOICE", record, &length, image, &core, 0,
                                           false));
    EXPECT_EQ(0, record[0]);
    EXPECT_EQ(0u, length);
    // A colour model with colour ignored: LETTER, a colour form of 600 dots.
    EXPECT_EQ(1, Forms::GetPrinterFormInfo("NetForms", library_.c_str(), "LETTER", record, &length, nullptr, &core,
                                           0x20, true));
    EXPECT_EQ(80u, length);
}

}  // namespace
