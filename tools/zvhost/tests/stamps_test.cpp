// The stamp lists of the sample installation through the host tool: the
// model's built-in stamps, a user stamp added, listed again and found in the
// printer's store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;

// Drives the host tool as a child process and checks the text it prints, with the exit code
// appended as a last line. Installation runs before each test, and the tests then list, add, back
// up and delete stamps on one sample printer. The damaged-store test also reads and writes printer
// data directly from this process, which works because the tool gets the same root directory
// through its command line. Steps within a test build on one another, so their order matters.
class HostStamps : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string install = Run("install");
        // "rc=0\n" is five characters. The echo in Run ends the output with at least that many, so
        // the subtraction cannot wrap below zero.
        ASSERT_EQ(install.substr(install.size() - 5), "rc=0\n") << install;
    }
    // ZVHOST must be set in the environment to the tool's path before these tests run.
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    // A printer-data value of the sample printer: set, or read (empty when
    // missing).
    static void SetValue(const char16_t* name, const std::string& bytes) {
        // Local copies, because the print API takes non-const string pointers.
        std::u16string printer = u"ZV-P4500", value = name;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(OpenPrinterW(printer.data(), &h, &all));
        EXPECT_EQ(SetPrinterDataW(h, value.data(), REG_BINARY, reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                  DWORD(bytes.size())),
                  DWORD(ERROR_SUCCESS));
        ClosePrinter(h);
    }
    static std::string Value(const char16_t* name) {
        std::u16string printer = u"ZV-P4500", value = name;
        HANDLE h = nullptr;
        if (!OpenPrinterW(printer.data(), &h, nullptr)) return {};
        // Far more room than the 3656-byte store expected below. A value that did not fit would
        // fail the read and come back as an empty string.
        std::string bytes(70000, '\0');
        DWORD type = 0, size = 0;
        const DWORD rc = GetPrinterDataW(h, value.data(), &type, reinterpret_cast<BYTE*>(bytes.data()),
                                         DWORD(bytes.size()), &size);
        ClosePrinter(h);
        return rc == ERROR_SUCCESS ? bytes.substr(0, size) : std::string();
    }
};

TEST_F(HostStamps, BuiltInStampsThenAUserStampInTheStore) {
    const std::string list = Run("stamps ZV-P4500");
    EXPECT_NE(list.find("rc=0"), std::string::npos) << list;
    for (const char* line : {"     0  entry     kind 0  layout 0  None (string 2101)",
                             "     1  built-in  kind 3  layout 1  CONFIDENTIAL (string 2381)",
                             "     2  built-in  kind 3  layout 1  DRAFT (string 2382)",
                             "     3  built-in  kind 3  layout 2  COPY (string 2383)"})
        EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;
    // Ids are per list: 2 is DRAFT in the plain list but another stamp here.
    const std::string tints = Run("stamps ZV-P4500 --security-text");
    EXPECT_NE(tints.find("     2  built-in  kind 3  layout 3  Internal Use Only (string 2392)"), std::string::npos)
        << tints;

    // Must come before the first add. It also shows that the listings above created no store.
    EXPECT_NE(Run("stamps ZV-P4500 --store").find("rc=4"), std::string::npos) << "no store yet";
    const std::string added = Run("stamps ZV-P4500 --add Mine");
    EXPECT_NE(added.find("added 769 'Mine'\nrc=0"), std::string::npos) << added;
    EXPECT_NE(Run("stamps ZV-P4500 --add Mine").find("rc=4"), std::string::npos) << "the name is taken";
    const std::string again = Run("stamps ZV-P4500");
    EXPECT_NE(again.find("   769  user      kind"), std::string::npos) << again;
    EXPECT_NE(again.find("  Mine\n"), std::string::npos) << again;
    const std::string store = Run("stamps ZV-P4500 --store");
    EXPECT_NE(store.find("version 0x20000, header 40, record size 904, 4 records"), std::string::npos) << store;
    EXPECT_NE(store.find("   769  user"), std::string::npos) << store;

    // A 904-byte record file as a user stamp; anything else is refused.
    const fs::path record = zv::Root() / "stamp.rec";
    {
        // The inner block closes the stream, so the bytes are on disk before the tool opens the
        // file.
        std::ofstream f(record, std::ios::binary);
        std::string bytes(904, '\0');
        bytes[738] = 4;  // a picture stamp
        f << bytes;
    }
    const std::string fromFile = Run("stamps ZV-P4500 --add Picture --from " + record.string());
    EXPECT_NE(fromFile.find("added 770 'Picture'"), std::string::npos) << fromFile;
    // The kind listed is the byte set at offset 738 of the record file.
    EXPECT_NE(Run("stamps ZV-P4500").find("   770  user      kind 4"), std::string::npos);
    {
        // Reopening truncates the file, leaving 5 bytes instead of 904.
        std::ofstream f(record, std::ios::binary);
        f << "short";
    }
    EXPECT_NE(Run("stamps ZV-P4500 --add Other --from " + record.string()).find("rc=3"), std::string::npos);

    // A backup is stored under the negated id, 769 becoming -769, and shows in the store dump but
    // not in the plain list.
    EXPECT_NE(Run("stamps ZV-P4500 --backup 769").find("backed up 769\nrc=0"), std::string::npos);
    const std::string backed = Run("stamps ZV-P4500 --store");
    EXPECT_NE(backed.find("  -769  user"), std::string::npos) << backed;
    EXPECT_EQ(Run("stamps ZV-P4500").find("-769"), std::string::npos) << "a backup is not listed";
    EXPECT_NE(Run("stamps ZV-P4500 --delete 769").find("deleted 769\nrc=0"), std::string::npos);
    // The second delete finds 769 gone, although its backup was made before.
    EXPECT_NE(Run("stamps ZV-P4500 --delete 769").find("rc=4"), std::string::npos);
    EXPECT_NE(Run("stamps ZV-P4500 --delete 5").find("rc=1"), std::string::npos) << "not a user id";
    EXPECT_NE(Run("stamps NoSuchPrinter").find("rc="), std::string::npos);
    // Together with the line above, this accepts any non-zero exit code for an unknown printer.
    EXPECT_EQ(Run("stamps NoSuchPrinter").find("rc=0"), std::string::npos);
    EXPECT_NE(Run("stamps ZV-P4500 --bogus").find("rc=1"), std::string::npos);
}

// The sample keeps its stores as printer data: a damaged store is kept in a
// value of its own, and the next save leaves that value alone.
TEST_F(HostStamps, DamagedPrinterDataStoreKeptAside) {
    // As long as the store's header, with no records after it. Read as little-endian, bytes 00 00
    // 03 00 give 0x30000, where a good store has 0x20000.
    std::string damaged(40, '\0');
    damaged[0] = 0x00;
    damaged[2] = 0x03;  // version 0x30000
    SetValue(u"ZVP4500W.DAT", damaged);
    const std::string list = Run("stamps ZV-P4500");
    EXPECT_NE(list.find("kept aside as ZVP4500W.DAT.damaged\n"), std::string::npos) << list;
    // The built-in stamps are still listed when the store cannot be used.
    EXPECT_NE(list.find("     3  built-in"), std::string::npos) << list;
    EXPECT_EQ(damaged, Value(u"ZVP4500W.DAT.damaged"));
    const std::string added = Run("stamps ZV-P4500 --add Fresh");
    EXPECT_NE(added.find("added 769 'Fresh'\nrc=0"), std::string::npos) << added;
    // The new store replaces the damaged bytes under the original name: a 40-byte header and four
    // 904-byte records, 3656 bytes.
    EXPECT_EQ(40u + 4 * 904, Value(u"ZVP4500W.DAT").size());
    EXPECT_EQ(damaged, Value(u"ZVP4500W.DAT.damaged")) << "no save replaces it";
}

}  // namespace
