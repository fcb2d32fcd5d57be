// User paper sizes on the installed sample printer, through the host tool:
// the paper-size combo of the document sheet opens the user paper-size
// dialog, which switches to inches and back, saves "Postcard" (100 x 148
// mm) and ends with OK; OK in the sheet gives the DEVMODE of paper 1001.
// The printer's user data, read back through the spooler, holds the paper in
// the document and the output paper sizes; a job printed with the DEVMODE
// goes out on paper 1001.  Saving needs the right to administer the
// printer: the network printer, which never gets it, keeps no user paper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "platform/spool/spool.h"
#include "spool/tests/tool_run.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

// The user-data file the sample driver's INI names under "UCFX": printer
// data of that name.
constexpr char16_t kUserData[] = u"ZVP4500X.DAT";

// The paper-size dialog's steps: a picture in millimetres, one in inches,
// back to millimetres, the name and the size, save, a picture of the list.
constexpr char kPaperSteps[] =
    "dialog 1207\n"
    "render paper-mm\n"
    "click 15702\n"
    "render paper-inches\n"
    "click 15701\n"
    "settext 15718 Postcard\n"
    "track 15709 1000\n"
    "track 15712 1480\n"
    "click 15715\n"
    "render paper-saved\n"
    "click 1\n";

fs::path Root() { return fs::path(std::getenv("ZV_ROOT")); }

fs::path WriteScript(const std::string& name, const std::string& text) {
    const fs::path file = Root() / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The printer's user data as the spooler gives it (empty when it has none).
std::string UserData(const std::u16string& printer) {
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    std::u16string value = kUserData;
    std::string bytes(1 << 20, '\0');
    DWORD type = 0, size = 0;
    const DWORD rc =
        GetPrinterDataW(h, value.data(), &type, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), &size);
    ClosePrinter(h);
    return rc == ERROR_SUCCESS ? bytes.substr(0, size) : std::string();
}

// What xmllint's XPath gives for an attribute of an item of a function of
// the user-data document (the document's default namespace left aside).
std::string UserItemAttribute(const fs::path& doc, int function, int item, const char* attribute) {
    const std::string xpath = "string(//*[local-name()='F'][@a='" + std::to_string(function) +
                              "']/*[local-name()='E'][@a='" + std::to_string(item) + "']/@" + attribute + ")";
    int status = -1;
    std::string out = zv_test::ShellOutput("xmllint --xpath \"" + xpath + "\" '" + doc.string() + "' 2>&1", &status);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return status == 0 ? out : "(xmllint " + std::to_string(status) + ": " + out + ")";
}

TEST(UserPaperEndToEnd, SavedInTheDialogChosenInTheSheetAndPrinted) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    const fs::path pngs = Root() / "sheet";
    const fs::path devmode = Root() / "postcard.dm";
    // The basic page (the sheet's second) has the paper-size combo.
    const fs::path script =
        WriteScript("postcard.txt", std::string("page 2\nchoose 10101 Custom Size...\nclick 1\n\n") + kPaperSteps);
    const ToolRun sheet = Tool("properties ZV-P4500 --script '" + script.string() + "' --png '" + pngs.string() +
                               "' --out '" + devmode.string() + "'");
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    ASSERT_NE(sheet.out.find("\nOK\n"), std::string::npos) << sheet.out;

    // The DEVMODE names the user paper with its size in tenths of a
    // millimetre (dmFields 0x2 | 0x4 | 0x8: paper size, length and width).
    const std::string dm = ReadAll(devmode);
    ASSERT_EQ(dm.size(), 7000u);
    const auto* b = reinterpret_cast<const uint8_t*>(dm.data());
    EXPECT_EQ(zv::le::get32(b, 72) & 0xEu, 0xEu);
    EXPECT_EQ(zv::le::get16(b, 78), 1001);
    EXPECT_EQ(zv::le::get16(b, 80), 1480);
    EXPECT_EQ(zv::le::get16(b, 82), 1000);

    // The dialog's pictures in millimetres, in inches and with the saved
    // paper, as ImageMagick reads them at the size the tool names.
    for (const char* name : {"paper-mm", "paper-inches", "paper-saved"}) {
        const fs::path png = pngs / (std::string(name) + ".png");
        ASSERT_TRUE(fs::exists(png)) << name << "\n" << sheet.out;
        int status = -1;
        const std::string size = zv_test::ShellOutput("identify -format '%w x %h' '" + png.string() + "'", &status);
        ASSERT_EQ(status, 0) << name;
        EXPECT_NE(sheet.out.find("Rendered '" + std::string(name) + "' " + size + " pixels"), std::string::npos)
            << name << "\n" << sheet.out;
    }

    // The user data through the spooler: a sound document with the paper in
    // both lists.
    const std::string data = UserData(u"ZV-P4500");
    ASSERT_FALSE(data.empty());
    const fs::path doc = Root() / "userdata.xml";
    std::ofstream(doc, std::ios::binary) << data;
    int status = -1;
    const std::string lint = zv_test::ShellOutput("xmllint --noout '" + doc.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << lint;
    for (int function : {200, 203}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(UserItemAttribute(doc, function, 1001, "c"), "1000");
        EXPECT_EQ(UserItemAttribute(doc, function, 1001, "D"), "1480");
    }

    // Printed with that DEVMODE: the job goes out on paper 1001 (which the
    // printing side knows from the user data).
    const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
    std::error_code ec;
    fs::remove(port, ec);
    const ToolRun print = Tool("print ZV-P4500 --document text --devmode '" + devmode.string() + "'");
    ASSERT_EQ(print.status, 0) << print.out;
    const std::string job = ReadAll(port);
    EXPECT_NE(job.find("#JC BEGIN h=1 paper=1001 orient=1 "), std::string::npos) << job;
}

// The user paper-size dialog on its own, as `zvhost dialog` runs it.  A
// connection to a shared queue never gets the right to administer the
// printer: the dialog hides its save button, the typed name stays a new one
// (OK stays disabled, so the script runs out and the dialog ends as Cancel)
// and nothing is stored.  The local printer, which the tool's user
// administers, keeps the saved paper and ends with OK on it.
TEST(UserPaperEndToEnd, SavingNeedsTheRightToAdministerThePrinter) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    const ToolRun connect = Tool("connect '\\\\OFFICE\\ZV-P4500' --like ZV-P4500");
    ASSERT_EQ(connect.status, 0) << connect.out;
    const fs::path script = WriteScript("save.txt", kPaperSteps);
    const struct {
        const char* printer;
        const char* folder;
        bool saved;
        int ended;  // the dialog's result: 1 OK, 2 Cancel
    } rows[] = {{"\\\\OFFICE\\ZV-P4500", "connection", false, 2}, {"ZV-P4500", "local", true, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.printer);
        const ToolRun run = Tool(std::string("dialog '") + row.printer + "' 1207 --script '" + script.string() +
                                 "' --png-each '" + (Root() / row.folder).string() + "'");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("Dialog ended with " + std::to_string(row.ended) + "\n"), std::string::npos) << run.out;
        const std::string data = UserData(zv::ToU16(row.printer));
        EXPECT_EQ(data.find("Postcard") != std::string::npos, row.saved) << data;
    }
}

}  // namespace
