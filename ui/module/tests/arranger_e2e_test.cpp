// The job arranger's entry points of the installed driver through
// `zvhost arrange ui`, which binds them by name from the module the printer's
// INI names, one resource handle per run, as the arranger does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/endian.h"
#include "platform/spool/spool.h"
#include "spool/tests/tool_run.h"
#include "ui/core/tests/settings_fixture.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

class ArrangerUiEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
        const fs::path folder = zv::spool::DriverFolder(settings_test::kDriver);
        settings_test::WriteText(folder / "ZVMI4500S.XML", R"(<?xml version="1.0" encoding="UTF-8"?>
<y><F a="0x409" A="l">
  <E a="10000" w="Combine jobs"/>
  <E a="10050" w="#1200"/>
  <h a="1034" w="100,200,400"/>
</F></y>
)");
        settings_test::WriteText(folder / "ZVMI4500D.XML", R"(<?xml version="1.0" encoding="UTF-8"?>
<T><F a="101" O="0x80C800C4" ad="Sans Serif"><h a="0x409" H="0" V="0" U="200" f="100" B="8" T="##10000"/></F></T>
)");
        out = fs::path(std::getenv("ZV_ROOT")) / "validated.devmode";
    }
    fs::path out;
};

}  // namespace

TEST_F(ArrangerUiEndToEnd, TextsListsTemplatesHelpAndValidation) {
    const struct {
        std::string args, expected;
    } cases[] = {
        {"string 10000", "Combine jobs\n"},
        {"string 10050", "Paper Size\n"},  // the driver's string 1200
        {"string 10999", "\n"},
        {"dynamic 1034", "100,200,400\n"},
        {"template 101", "Template 101: 0 control(s), caption \"Combine jobs\"\n"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool("arrange ui ZV-P4500 " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.out;
        EXPECT_EQ(r.out, c.expected) << c.args;
    }
    ToolRun help = Tool("arrange ui ZV-P4500 help");
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_NE(help.out.find("zvarrange.chm\n"), std::string::npos) << help.out;

    ToolRun v = Tool("arrange ui ZV-P4500 validate --out '" + out.string() + "'");
    ASSERT_EQ(v.status, 0) << v.out;
    const std::string dm = settings_test::ReadText(out);
    ASSERT_EQ(dm.size(), 7000u);
    const auto* b = reinterpret_cast<const uint8_t*>(dm.data());
    EXPECT_EQ(zv::le::get16(b, 68) + zv::le::get16(b, 70), 7000u);  // dmSize + dmDriverExtra
    EXPECT_EQ(zv::le::get16(b, 78), 9u);                             // the sample model's A4
    // Through the print path's check, from the file just written.
    ToolRun again = Tool("arrange ui ZV-P4500 validate --devmode '" + out.string() + "' --call-type 21 --out '" +
                         out.string() + "'");
    EXPECT_EQ(again.status, 0) << again.out;
}

TEST_F(ArrangerUiEndToEnd, BadArgumentsAreRefused) {
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"arrange ui ZV-P4500 string ten", 1},
        {"arrange ui ZV-P4500 colour 1", 1},
        {"arrange ui ZV-P4500 validate", 1},
        {"arrange ui ZV-P4500 template 999", 4},
        {"arrange ui NO-SUCH-PRINTER help", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Tool(c.args).status, c.status) << c.args;
    settings_test::WriteText(out, std::string(100, 'x'));
    EXPECT_EQ(Tool("arrange ui ZV-P4500 validate --devmode '" + out.string() + "' --out '" + out.string() + "'").status,
              1);
}
