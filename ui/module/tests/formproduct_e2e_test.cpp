// The form-overlay product's entry points of the installed driver through
// `zvhost forms PRINTER caps | spec | fit | face | base`, which binds them by
// name from the module the printer's INI names, as the product does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/endian.h"
#include "platform/base/tests/shell_output.h"
#include "spool/tests/tool_run.h"
#include "ui/core/tests/settings_fixture.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

class FormProductEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
        root = std::getenv("ZV_ROOT");
    }
    fs::path root;
};

}  // namespace

// Magnifications worked out by hand from the fit rules. W 2100, H 2970,
// PW 2000, PH 2870 leave margins of 50, so PW' 2000 and PH' 2870: two pages
// a sheet give min(2770 x 50 / 2000, 2000 x 100 / 2870) = min(69, 69) = 69,
// four min(1900 x 50 / 2000, 2770 x 50 / 2870) = min(47, 48) = 47. The form's
// own size: 2100 x 2970 on that page 100, a third of it 33 raised to 50. No
// printable width fits nothing; any other mode is 100.
TEST_F(FormProductEndToEnd, MagnificationsThroughTheProductsCall) {
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        {"2100 2970 2000 2870 2", "69\n"},
        {"2100 2970 2000 2870 4", "47\n"},
        {"2100 2970 2100 2970 2100 2970 0", "100\n"},
        {"2100 2970 2100 2970 700 990 0", "50\n"},
        {"2100 2970 0 2870 2", "No magnification fits (0xFFFF)\n"},
        {"2100 2970 2000 2870 7", "100\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Tool(std::string("forms ZV-P4500 fit ") + c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, c.said);
    }
    for (const char* bad : {"fit 1 2 3", "fit 1 2 3 70000 2", "fit 1 2 3 4 x"})
        EXPECT_EQ(Tool(std::string("forms ZV-P4500 ") + bad).status, 1) << bad;
}

// The printer's lists as the product sizes and reads them: the file the tool
// writes decoded by the decoder written from the record tables (A4 with its
// printable area in tenths of a millimetre at 1200 dpi, the user size with
// zeros and id 256, the install name), the form kinds of requests 0 and 1,
// the form-base records as the device-capabilities request counts them, and
// a resident font's face name.
TEST_F(FormProductEndToEnd, ListsKindsRecordsAndFaceNames) {
    const fs::path spec = root / "spec.bin";
    ToolRun r = Tool("forms ZV-P4500 spec --out '" + spec.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string decoded = zv_test::ShellOutput("python3 " ZV_FORM_PRINTER_DECODER " '" + spec.string() + "'");
    EXPECT_NE(decoded.find("\npaper 2100 2970 1007 1442 9 A4\n"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("\npaper 0 0 0 0 256 "), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("\ninstall ZAVRO ZV-P4500 VKX\n"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("\nkinds 1 2"), std::string::npos) << decoded;
    EXPECT_NE(r.out.find("Paper 2100 x 2970, printable 1007 x 1442, id 9, A4\n"), std::string::npos) << r.out;

    ToolRun caps = Tool("forms ZV-P4500 caps");
    EXPECT_EQ(caps.status, 0) << caps.out;
    EXPECT_EQ(caps.out, "Request 0: 1, 2 form kind(s)\nRequest 1: 99, kinds 1 2\n");

    const fs::path base = root / "base.bin";
    ToolRun b = Tool("forms ZV-P4500 base --out '" + base.string() + "'");
    ASSERT_EQ(b.status, 0) << b.out;
    const std::string records = settings_test::ReadText(base);
    ASSERT_GE(records.size(), 2u);
    const unsigned n = zv::le::get16(reinterpret_cast<const uint8_t*>(records.data()), 0);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(records.size(), 2 + size_t(n) * 96);

    ToolRun face = Tool("forms ZV-P4500 face 'ZAVRO Roman'");
    EXPECT_EQ(face.status, 0) << face.out;
    EXPECT_EQ(face.out.rfind("Face name: ", 0), 0u) << face.out;
    // No item of that name, and the vertical form of a face of character
    // set 0: no name.
    EXPECT_EQ(Tool("forms ZV-P4500 face 'No Such Font'").status, 4);
    EXPECT_EQ(Tool("forms ZV-P4500 face '@ZAVRO Roman'").status, 4);
    EXPECT_EQ(Tool("forms ZV-P4500 face '" + std::string(101, 'x') + "'").status, 1);
}
