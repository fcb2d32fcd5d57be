// The password dialog of the installed driver through `zvhost password`, as
// the spooler hook calls it (no parent, no script: no dialog can be shown),
// with and without the installation's default job password; and the spooler
// hook asking for it when a confidential job comes without its texts, through
// `zvhost print --script`.  The password never appears in what the tool
// prints, in the trace log or in the port listing.
#include <gtest/gtest.h>

#include <cctype>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/files.h"
#include "spool/tests/tool_run.h"
#include "ui/core/tests/settings_fixture.h"

namespace {

using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

// Whether `text` holds `number` as a number of its own (no digit before or
// after it): a process id such as 15678 in a trace line is not the
// password 5678.
bool HasNumber(const std::string& text, const std::string& number) {
    for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
        const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
        const size_t end = at + number.size();
        const bool digitAfter = end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]));
        if (!digitBefore && !digitAfter) return true;
    }
    return false;
}

TEST(PasswordEndToEnd, NoDesktopPathWithAndWithoutTheDefault) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    ASSERT_EQ(Tool("trace on").status, 0);
    ToolRun none = Tool("password ZV-P4500 --job report");
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_NE(none.out.find("Result: 2 (cancel the job)"), std::string::npos) << none.out;

    EXPECT_NE(Tool("job-password ZV-P4500 12345").status, 0);
    ToolRun set = Tool("job-password ZV-P4500 4711");
    EXPECT_EQ(set.status, 0) << set.out;
    ToolRun given = Tool("password ZV-P4500 --user carol --job report");
    EXPECT_EQ(given.status, 0) << given.out;
    EXPECT_NE(given.out.find("Result: 1 (use the texts)\nUser name: carol\nJob name: report\nPassword: ****\n"),
              std::string::npos)
        << given.out;
    for (const ToolRun& r : {set, given}) EXPECT_EQ(r.out.find("4711"), std::string::npos) << r.out;
    const std::string trace = settings_test::ReadText(std::filesystem::path(std::getenv("ZV_ROOT")) / "c" /
                                                      "ProgramData" / "ZAVRO" / "PRINTER" / "trace.log");
    EXPECT_NE(trace.find("DispPasswordDialog"), std::string::npos);
    EXPECT_EQ(trace.find("4711"), std::string::npos);
}

// A confidential job printed without its password: the spooler hook asks
// through the job-password dialog (template 1238). The port's storage line
// carries what the dialog gave; a script that runs out before the dialog
// ends ends it as Cancel, which cancels the job (nothing reaches the port).
// Without a script no dialog can be shown: the installation's default job
// password is used, and without one the job is cancelled.
TEST(PasswordEndToEnd, ConfidentialJobAsksThroughTheDialog) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    ASSERT_EQ(Tool("trace on").status, 0);
    const std::filesystem::path root = std::getenv("ZV_ROOT");
    const std::filesystem::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
    auto script = [&](const std::string& name, const std::string& steps) {
        const std::filesystem::path file = root / name;
        settings_test::WriteText(file, "dialog 1238\n" + steps);
        return " --script '" + file.string() + "'";
    };
    auto portText = [&] {
        std::ifstream in(port, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string print = "print ZV-P4500 --document sample --confidential '' carol report";
    // The spooler hook asks for no job of id 1: the first job goes out as it
    // came, with an empty password.
    {
        std::filesystem::remove(port);
        ToolRun r = Tool(print + script("first.txt", "settext 17002 9999\nend 1\n"));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(portText().find("PASSWORD=\"\" AUID=\"carol\" TITLE=\"report\""), std::string::npos);
    }
    // The dialog is ended by its script (the OK button's own class comes
    // with the settings controls).
    const struct {
        const char* name;
        std::string options;
        int status;
        const char* line;  // the storage line in the port file; null: no job there
    } cases[] = {
        {"typed and confirmed", script("ok.txt", "settext 17002 5678\nsettext 17008 minutes\nend 1\n"), 0,
         "@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"5678\" AUID=\"carol\" TITLE=\"minutes\"\n"},
        {"script runs out", script("short.txt", "settext 17002 5678\n"), 3, nullptr},
        {"no desktop, no default", "", 3, nullptr},
        {"no desktop, the default", "", 0,
         "@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"4711\" AUID=\"carol\" TITLE=\"report\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "no desktop, the default") {
            ASSERT_EQ(Tool("job-password ZV-P4500 4711").status, 0);
        }
        std::filesystem::remove(port);
        ToolRun r = Tool(print + c.options);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.out.find("ran out") != std::string::npos, std::string(c.name) == "script runs out") << r.out;
        const std::string sent = portText();
        if (c.line) {
            EXPECT_NE(sent.find(c.line), std::string::npos) << sent.substr(0, 800);
            ToolRun d = Tool("dump-port '" + port.string() + "'");
            EXPECT_EQ(d.status, 0) << d.out;
            EXPECT_NE(d.out.find("PASSWORD="), std::string::npos) << d.out;
            for (const char* password : {"\"5678\"", "\"4711\""})
                EXPECT_EQ(d.out.find(password), std::string::npos) << d.out;
        } else {
            EXPECT_EQ(sent.find("@RKP JI"), std::string::npos) << sent.substr(0, 800);
        }
        for (const char* password : {"5678", "4711"}) EXPECT_FALSE(HasNumber(r.out, password)) << r.out;
    }
    const std::string trace = settings_test::ReadText(root / "c" / "ProgramData" / "ZAVRO" / "PRINTER" / "trace.log");
    for (const char* password : {"5678", "4711"}) EXPECT_FALSE(HasNumber(trace, password)) << password;
}

}  // namespace
