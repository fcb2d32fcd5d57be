// "zvhost driverdata" on the demo installation: a set written to a DEVMODE
// file and read back from it, a list answer, and refused input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
namespace le = zv::le;
using zvhost_test::Read;
using zvhost_test::Shell;

// Installs the demo again before each test and runs the tool as a separate process. The shell
// appends "rc=" and the exit status to the merged output, so one string comparison checks the
// answer and the status together.
class HostDriverData : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zv::Root() / "work";
        std::error_code ec;
        fs::create_directories(dir, ec);
        ASSERT_NE(Shell(Host() + " demo 2>&1; echo rc=$?").find("rc=0"), std::string::npos);
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    fs::path dir;
};

}  // namespace

TEST_F(HostDriverData, SetCopiesWritesTheDevmodeAndGetReadsItBack) {
    const fs::path out = dir / "dm.bin";
    EXPECT_EQ(Run("driverdata ZV-P4500 set 10 3 --out " + out.string()),
              "result 0\n7000 bytes written to " + out.string() + "\nrc=0\n");
    auto dm = Read(out);
    ASSERT_EQ(dm.size(), 7000u);
    // The size check above keeps this read inside the buffer. Offset 86 is that of the Unicode
    // layout: 64 bytes of device name, four 16-bit fields, the 32-bit dmFields and five more
    // 16-bit fields.
    EXPECT_EQ(le::geti16(dm.data(), 86), 3);  // dmCopies
    EXPECT_EQ(Run("driverdata ZV-P4500 get 10 --devmode " + out.string()), "result 0\n3\nrc=0\n");
    // The printer's stored DEVMODE is left as it was.
    EXPECT_EQ(Run("driverdata ZV-P4500 get 10"), "result 0\n1\nrc=0\n");
}

TEST_F(HostDriverData, AnswersListsAndStructures) {
    EXPECT_EQ(Run("driverdata ZV-P4500 range 60"), "result 0\n1 1000 1002 2 1004 1006\nrc=0\n");
    EXPECT_EQ(Run("driverdata ZV-P4500 range 190"), "result 0\n50 50 -50 -50 5\nrc=0\n");
    // Dots at 600 per inch become tenths of a millimetre by integer division, which drops the
    // fraction: 4762 * 254 / 600 = 2015 and 6817 * 254 / 600 = 2885.
    EXPECT_EQ(Run("driverdata ZV-P4500 get 30"),
              "result 0\n2100 2970 " + std::to_string(4762 * 254 / 600) + " " + std::to_string(6817 * 254 / 600) +
                  " 21 21 9\nrc=0\n");
}

// The exit status tells the refusals apart: 3 with a negative result for a well-formed request, 1
// for a malformed command, 2 for a DEVMODE file that is too short.
TEST_F(HostDriverData, RefusedInput) {
    EXPECT_EQ(Run("driverdata ZV-P4500 set 10 0"), "result -2\nrc=3\n");
    EXPECT_EQ(Run("driverdata ZV-P4500 range 250"), "result -3\nrc=3\n");
    EXPECT_NE(Run("driverdata ZV-P4500 frob 10").find("rc=1"), std::string::npos);
    EXPECT_NE(Run("driverdata ZV-P4500 set 10").find("rc=1"), std::string::npos);
    const fs::path shortFile = dir / "short.bin";
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // the tool opens it.
    std::ofstream(shortFile, std::ios::binary) << std::string(300, '\0');
    EXPECT_NE(Run("driverdata ZV-P4500 get 10 --devmode " + shortFile.string()).find("rc=2"), std::string::npos);
}
