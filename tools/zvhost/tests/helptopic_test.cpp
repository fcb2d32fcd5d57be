// zvhost help-topic on the sample installation: a topic of the help file
// that the UI language chose, written out byte for byte as chmls (fp-utils)
// extracts it, and the failures with their exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/files.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;

// ZVHOST must name the tool, since a std::string cannot be built from a null pointer. Passing
// zv::Root() as --root makes the tool write under the same folder the test reads.
std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
// Shell returns only standard output, so the error text is merged into it and the exit code is
// appended as a last "rc=N" line for the checks to search.
std::string Zvhost(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(HostHelpTopic, WritesTheTopicOfTheSamplesHelpFile) {
    const std::string install = Zvhost("demo");
    ASSERT_NE(install.find("rc=0"), std::string::npos) << install;
    const std::string help = "C:\\ProgramData\\ZAVRO\\ZAVRO ZV-P4500 VKX\\HELP\\ZVHLP0409.chm";
    const fs::path out = zv::Root() / "topic.html";
    // 30101 is the paper size's help id in the sample's dialog templates.
    const std::string shown = Zvhost("help-topic ZV-P4500 30101 --out " + out.string());
    ASSERT_NE(shown.find("rc=0"), std::string::npos) << shown;
    // The expected text runs over three lines of output and stops after "Found: ", so what the
    // tool reports there is left open.
    EXPECT_NE(shown.find("Help file: " + help + "\nTopic: /html/30101.htm\nFound: "), std::string::npos) << shown;
    const std::string html = Slurp(out);
    EXPECT_NE(html.find("<title>Paper Size</title>"), std::string::npos) << html;
    if (fs::exists("/usr/bin/chmls")) {
        const fs::path ref = zv::Root() / "reference.html";
        Shell("chmls extract '" + zv::MapPathUtf8(help).string() + "' /html/30101.htm '" + ref.string() +
              "' >/dev/null 2>&1");
        // If chmls wrote nothing, Slurp gives an empty string for the missing file; that cannot
        // equal a page whose title was checked above, so a failed extraction does not pass
        // unnoticed.
        EXPECT_EQ(Slurp(ref), html) << "as chmls extracts it";
    }
    // Five digits with leading zeros.
    const std::string padded = Zvhost("help-topic ZV-P4500 123");
    // Only the padding is checked here (123 becomes 00123); the sample has no such topic, and the
    // first case below expects rc=3 for the same command.
    EXPECT_NE(padded.find("Topic: /html/00123.htm\n"), std::string::npos) << padded;

    // Malformed arguments end with 1, well-formed requests that cannot be met with 3.
    struct Case {
        const char* args;
        const char* rc;
        const char* text;
    } cases[] = {
        {"help-topic ZV-P4500 123", "rc=3", "has no topic /html/00123.htm"},
        {"help-topic ZV-P4500 12x", "rc=1", "must be a decimal number"},
        {"help-topic ZV-P4500 -5", "rc=1", "must be a decimal number"},
        {"help-topic ZV-P4500 1234567890", "rc=1", "at most 9 digits"},
        {"help-topic ZV-P4500 30101 --png x", "rc=1", "unknown argument '--png'"},
        {"help-topic ZV-P4500", "rc=1", "usage: zvhost help-topic"},
        {"help-topic NoSuchPrinter 30101", "rc=3", "no such printer"},
        {"help-topic ZV-P4500 30101 --out /nonexistent/dir/t.html", "rc=3", "cannot write"},
    };
    for (const Case& c : cases) {
        const std::string r = Zvhost(c.args);
        EXPECT_NE(r.find(c.rc), std::string::npos) << c.args << "\n" << r;
        EXPECT_NE(r.find(c.text), std::string::npos) << c.args << "\n" << r;
    }
}

}  // namespace
