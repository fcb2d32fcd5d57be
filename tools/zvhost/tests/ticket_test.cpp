// zvhost ticket: the print system's calls on the sample printer's PrintTicket
// provider through the installed configuration module, with the documents
// read back by xmllint, the DEVMODE snapshot decoded by base64 -d and the
// DEVMODEs compared by cmp.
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
using zvhost_test::ShellLine;
using zvhost_test::Bytes;
using zvhost_test::Read;
using zvhost_test::Write;

constexpr size_t kJobFlags = 2348;    // the job flags word of the driver's DEVMODE
constexpr size_t kResolutionMode = 222;  // the value of function 804

class HostTicket : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zv::Root() / "work";
        std::error_code ec;
        fs::create_directories(dir, ec);
        std::string install = ShellLine(Host() + " demo 2>&1; echo rc=$?");
        ASSERT_NE(install.find("rc=0"), std::string::npos) << install;
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    std::string Run(const std::string& args) { return ShellLine(Host() + " " + args + " 2>&1; echo rc=$?"); }
    std::string XPath(const fs::path& file, const std::string& expr) {
        return ShellLine("xmllint --xpath \"" + expr + "\" '" + file.string() + "' 2>&1");
    }
    std::string P(const std::string& name) { return (dir / name).string(); }
    fs::path dir;
};

std::string Named(const std::string& tag, const std::string& name) {
    return "//*[local-name()='" + tag + "'][substring-after(@name,':')='" + name + "']";
}

TEST_F(HostTicket, CapabilitiesReadBackByXmllint) {
    std::string out = Run("ticket caps ZV-P4500 --out " + P("caps.xml"));
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("versions: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("DllCanUnloadNow: S_OK"), std::string::npos) << out;
    EXPECT_EQ(ShellLine("xmllint --noout " + P("caps.xml") + " 2>&1; echo $?"), "0");
    const fs::path f = dir / "caps.xml";
    // Every prefixed name resolves where it stands.
    EXPECT_EQ(XPath(f, "count(//*[contains(@name,':')][not(namespace::*[name()=substring-before(../@name,':')])])"), "0");
    EXPECT_EQ(XPath(f, "string(" + Named("Option", "ISOA4") + Named("ScoredProperty", "MediaSizeWidth") + ")"), "210000");
    const std::string copies = Named("ParameterDef", "JobCopiesAllDocuments");
    EXPECT_EQ(XPath(f, "string(" + copies + Named("Property", "MinValue") + ")"), "1");
    EXPECT_EQ(XPath(f, "string(" + copies + Named("Property", "MaxValue") + ")"), "999");
    const std::string img = Named("Property", "PageImageableSize");
    EXPECT_EQ(XPath(f, "string(" + img + Named("Property", "ImageableSizeWidth") + ")"), "210000");
    EXPECT_EQ(XPath(f, "string(" + img + Named("Property", "ImageableSizeHeight") + ")"), "297000");
    EXPECT_EQ(XPath(f, "string(" + img + Named("Property", "OriginWidth") + ")"), "5000");
    EXPECT_EQ(XPath(f, "string(" + img + Named("Property", "ExtentWidth") + ")"), "200000");
    EXPECT_EQ(XPath(f, "string(" + img + Named("Property", "ExtentHeight") + ")"), "287000");
    // The snapshot's default is the printer's stored DEVMODE.
    ASSERT_NE(Run("devmode ZV-P4500 " + P("stored.bin")).find("rc=0"), std::string::npos);
    ShellLine("xmllint --xpath \"string(" + Named("ParameterDef", "PageDevmodeSnapshot") + Named("Property", "DefaultValue") +
          ")\" " + P("caps.xml") + " | base64 -d > " + P("default.bin"));
    EXPECT_EQ(ShellLine("cmp " + P("stored.bin") + " " + P("default.bin") + " 2>&1; echo $?"), "0");
}

TEST_F(HostTicket, DevmodeThroughATicketAndBack) {
    ASSERT_NE(Run("devmode ZV-P4500 " + P("stored.bin")).find("rc=0"), std::string::npos);
    Bytes dm = Read(dir / "stored.bin");
    ASSERT_EQ(dm.size(), 7000u);
    // Bits 0x80 and 0x100 of the job flags are cleared by whatever hands a
    // DEVMODE back: start from a DEVMODE without them.
    le::put32(dm.data(), kJobFlags, le::get32(dm.data(), kJobFlags) & ~0x180u);
    Write(dir / "input.bin", dm);

    std::string out = Run("ticket from-devmode ZV-P4500 " + P("input.bin") + " --out " + P("ticket.xml"));
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_EQ(ShellLine("xmllint --noout " + P("ticket.xml") + " 2>&1; echo $?"), "0");
    ShellLine("xmllint --xpath \"string(" + Named("ParameterInit", "PageDevmodeSnapshot") + ")\" " + P("ticket.xml") +
          " | base64 -d > " + P("snapshot.bin"));
    EXPECT_EQ(ShellLine("cmp " + P("input.bin") + " " + P("snapshot.bin") + " 2>&1; echo $?"), "0");

    out = Run("ticket to-devmode ZV-P4500 " + P("ticket.xml") + " --devmode " + P("input.bin") + " --out " +
              P("back.bin"));
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    // Byte for byte but one: a resolution read from a ticket selects item 1
    // of function 804 (the word at 222) before it applies the option.
    EXPECT_EQ(ShellLine("cmp -l " + P("input.bin") + " " + P("back.bin") + " | tr -s ' '"), " 223 0 1");
    ASSERT_EQ(dm[kResolutionMode], 0);

    // A ticket turned to landscape comes back with dmOrientation 2.
    ShellLine("sed 's/psk:Portrait/psk:Landscape/' " + P("ticket.xml") + " > " + P("landscape.xml"));
    out = Run("ticket to-devmode ZV-P4500 " + P("landscape.xml") + " --devmode " + P("input.bin") + " --out " +
              P("landscape.bin"));
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    Bytes turned = Read(dir / "landscape.bin");
    ASSERT_EQ(turned.size(), 7000u);
    EXPECT_EQ(le::get16(turned.data(), 76), 2);  // dmOrientation

    // Without --devmode the printer's stored DEVMODE is the input.
    out = Run("ticket to-devmode ZV-P4500 " + P("landscape.xml") + " --out " + P("fromstored.bin"));
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_EQ(le::get16(Read(dir / "fromstored.bin").data(), 76), 2);
}

TEST_F(HostTicket, ValidationAndRefusals) {
    ASSERT_NE(Run("devmode ZV-P4500 " + P("stored.bin")).find("rc=0"), std::string::npos);
    ASSERT_NE(Run("ticket from-devmode ZV-P4500 " + P("stored.bin") + " --out " + P("ticket.xml")).find("rc=0"),
              std::string::npos);
    std::string out = Run("ticket validate ZV-P4500 " + P("ticket.xml") + " --out " + P("valid.xml"));
    EXPECT_NE(out.find("ValidatePrintTicket: 0x00040002"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_EQ(ShellLine("xmllint --noout " + P("valid.xml") + " 2>&1; echo $?"), "0");

    // A ticket without any feature, a file that is no XML, a DEVMODE of the
    // wrong size, a missing --out: clear errors, no crash.
    ShellLine("printf '<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/"
              "printschemaframework\"/>' > " + P("empty.xml"));
    out = Run("ticket to-devmode ZV-P4500 " + P("empty.xml") + " --out " + P("none.bin"));
    EXPECT_NE(out.find("ConvertPrintTicketToDevMode: 0x80004005"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=3"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "none.bin"));
    // A PrintTicket element of another namespace is no ticket: refused before the provider sees it.
    ShellLine("printf '<psf:PrintTicket xmlns:psf=\"x\"/>' > " + P("foreign.xml"));
    out = Run("ticket to-devmode ZV-P4500 " + P("foreign.xml") + " --out " + P("none.bin"));
    EXPECT_NE(out.find("not a PrintTicket"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "none.bin"));
    ShellLine("printf 'not xml' > " + P("bad.xml"));
    EXPECT_NE(Run("ticket validate ZV-P4500 " + P("bad.xml") + " --out " + P("x.xml")).find("rc=2"), std::string::npos);
    Bytes small = Read(dir / "stored.bin");
    small.resize(6999);
    le::put16(small.data(), 70, uint16_t(le::get16(small.data(), 70) - 1));  // dmDriverExtra one less
    Write(dir / "small.bin", small);
    out = Run("ticket from-devmode ZV-P4500 " + P("small.bin") + " --out " + P("x.xml"));
    EXPECT_NE(out.find("0x80004005"), std::string::npos) << out;
    EXPECT_NE(Run("ticket caps ZV-P4500").find("rc=1"), std::string::npos);
    EXPECT_NE(Run("ticket caps NO-SUCH-PRINTER --out " + P("x.xml")).find("rc=3"), std::string::npos);
}

}  // namespace
