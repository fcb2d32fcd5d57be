// Test support for the zvui module's exports: the sample driver and printer
// installed with the model's check key stamped, the settings store in place,
// the UI resource module beside the driver, and zvui loaded through the
// platform loader (ZV_UI_MODULE_W names the built module).
#pragma once

#include <gtest/gtest.h>

#include "platform/module/module.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace module_test {

class ZvuiModuleTest : public install_test::InstallTest {
protected:
    // A fixture binds its exports after this, once HasFatalFailure() is false.
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        if (HasFatalFailure()) return;
        module = LoadLibraryW(u"" ZV_UI_MODULE_W);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }

    HMODULE module = nullptr;
};

}  // namespace module_test
