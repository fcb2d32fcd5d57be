// The printer and driver events of the installed driver as the host tool
// raises them for the spooler: a connection, the removal of every printer,
// then of the driver, which leaves none of its folders below the common
// application data and none of its keys in the settings store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/audf.h"
#include "spool/tests/tool_run.h"
#include "ui/core/tests/settings_fixture.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

bool StoreHas(const std::u16string& path) {
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr) != 0) return false;
    ZVAUDFCloseKey(key);
    return true;
}

TEST(RemovalEndToEnd, ConnectionThenPrintersThenDriver) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    const fs::path driverData = fs::path(std::getenv("ZV_ROOT")) / "c" / "ProgramData" / "ZAVRO" / "ZAVRO ZV-P4500 VKX";
    ASSERT_TRUE(fs::exists(driverData / "CFGXBIN")) << "the install made the model's tables";

    ToolRun c = Tool("connect \\\\\\\\SERVER\\\\ZV-P4500");
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("connection event: done"), std::string::npos) << c.out;
    ToolRun refused = Tool("remove-driver 'ZAVRO ZV-P4500 VKX'");
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(fs::exists(driverData / "CFGXBIN"));

    for (const char* p : {"ZV-P4500", "'ZV-P4500 USB'", "'ZV-P4500 Net'", "'\\\\SERVER\\ZV-P4500'"}) {
        ToolRun r = Tool(std::string("remove-printer ") + p);
        EXPECT_EQ(r.status, 0) << p << ": " << r.out;
        EXPECT_NE(r.out.find("delete event: done"), std::string::npos) << r.out;
    }
    ToolRun d = Tool("remove-driver 'ZAVRO ZV-P4500 VKX'");
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find("driver delete event: done"), std::string::npos) << d.out;
    for (const char* f : {"HELP", "CFGXBIN", "CFGXCAB"}) EXPECT_FALSE(fs::exists(driverData / f)) << f;
    const std::u16string model = settings_test::kModelKey;
    for (const char16_t* k : {u"\\MultiLanguage", u"\\FavoriteData", u"\\CFGXBIN", u"\\TempSTS", u"\\SerialID"})
        EXPECT_FALSE(StoreHas(model + k));
    EXPECT_NE(Tool("remove-driver 'ZAVRO ZV-P4500 VKX'").status, 0) << "gone already";
}

}  // namespace
