// The driver's capabilities on the sample installation through the host tool
// (zvhost devcaps, which asks through the spooler client's
// DeviceCapabilitiesW), with the paper sizes read back by the Python decoder
// written from the layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;

// Installs the sample printer under the test root before each test, so the capabilities queried
// belong to a printer that exists there.
class HostDevCaps : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zv::Root() / "work";
        std::error_code ec;
        fs::create_directories(dir, ec);
        const std::string install = Run("install");
        // Run ends its text with the exit status, so the last five characters show whether the
        // installation succeeded.
        ASSERT_EQ(install.substr(install.size() - 5), "rc=0\n") << install;
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    // Sets or clears the second paper unit (flags P bit 0x800 at byte 807)
    // in the printer's stored device properties.
    void PaperUnit(bool installed) {
        std::u16string name = u"ZV-P4500";
        // Full access is requested because the record is written back through the same handle.
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
        WCHAR value[] = u"ZVDeviceProperty";
        std::vector<BYTE> record(953);
        DWORD type = 0, size = 0;
        ASSERT_EQ(GetPrinterDataW(h, value, &type, record.data(), 953, &size), DWORD(ERROR_SUCCESS));
        // The exact size is checked first because the change below relies on a fixed byte offset
        // in this layout.
        ASSERT_EQ(size, 953u);
        // The flags are a little-endian word starting at byte 807, so bit 0x800 falls in the high
        // byte, 808, as 0x08. The other bits are kept.
        if (installed)
            record[808] |= 0x08;
        else
            record[808] &= BYTE(~0x08);
        ASSERT_EQ(SetPrinterDataW(h, value, REG_BINARY, record.data(), 953), DWORD(ERROR_SUCCESS));
        ClosePrinter(h);
    }
    fs::path dir;
};

}  // namespace

TEST_F(HostDevCaps, PaperNamesSizesAndBins) {
    const std::string names = Run("devcaps ZV-P4500 papernames");
    // The 16 is the capability's index in DeviceCapabilitiesW (DC_PAPERNAMES), not a number of
    // papers; likewise 3 is for paper sizes and 6 for bins.
    EXPECT_NE(names.find("papernames (16): "), std::string::npos) << names;
    for (const char* paper : {"\n  A4\n", "\n  Letter\n", "\n  Envelope C5\n", "\n  Custom Size\n",
                              "\n  ZV Card 120 x 180\n"})
        EXPECT_NE(names.find(paper), std::string::npos) << paper << names;
    EXPECT_EQ(names.substr(names.size() - 5), "rc=0\n");

    const fs::path out = dir / "s.bin";
    const std::string sizes = Run("devcaps ZV-P4500 papersize --out " + out.string());
    EXPECT_EQ(sizes.substr(0, 15), "papersize (3): ") << sizes;
    EXPECT_NE(sizes.find("\n  2100 x 2970\n"), std::string::npos) << sizes;
    // The raw result saved by --out is decoded separately, so this check does not depend on the
    // tool's own printing.
    const std::string pairs = Shell("python3 " ZV_DEVCAPS_DECODER " 3 " + out.string());
    // Sizes are in tenths of a millimetre, so Letter, 215.9 by 279.4 mm, reads 2159 2794.
    // Comparing the first 20 characters also fixes the order, A4 then Letter.
    EXPECT_EQ(pairs.substr(0, 20), "2100 2970\n2159 2794\n") << pairs;
    EXPECT_NE(pairs.find("1200 1800\n"), std::string::npos) << "the printer's own card";

    // Clearing the bit first gives a known start whatever the installation stored. Four bins are
    // then listed, and setting it adds only 259, between 258 and 260, making five.
    PaperUnit(false);
    std::string bins = Run("devcaps ZV-P4500 bins");
    EXPECT_EQ(bins, "bins (6): 4\n  263\n  257\n  258\n  260\nrc=0\n");
    PaperUnit(true);
    bins = Run("devcaps ZV-P4500 bins");
    EXPECT_EQ(bins, "bins (6): 5\n  263\n  257\n  258\n  259\n  260\nrc=0\n");

    // Errors: an unknown capability or printer, and the usage.
    EXPECT_NE(Run("devcaps ZV-P4500 nonsense").find("unknown capability 'nonsense'"), std::string::npos);
    // 1801 is the system's code for an invalid printer name, so this checks that the error is
    // passed through as well as the failure.
    EXPECT_NE(Run("devcaps NoSuchPrinter bins").find("GDI_ERROR (error 1801: no such printer)"), std::string::npos);
    EXPECT_NE(Run("devcaps").find("usage: zvhost devcaps PRINTER CAP"), std::string::npos);
    EXPECT_NE(Run("--help").find("devcaps PRINTER CAP"), std::string::npos);
}
