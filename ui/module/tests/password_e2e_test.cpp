// The password dialog of the installed driver through `zvhost password`, as
// the spooler hook calls it (no parent, no script: no dialog can be shown),
// with and without the installation's default job password.  The password
// never appears in what the tool prints or in the trace log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "spool/tests/tool_run.h"
#include "ui/core/tests/settings_fixture.h"

namespace {

using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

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

}  // namespace
