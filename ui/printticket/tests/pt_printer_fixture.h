// The installed sample printer for the PrintTicket tests: driver, printer,
// model package and UI resources, with the sample's stored DEVMODE.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/spool/spool.h"
#include "ui/manager/tests/install/install_fixture.h"
#include "ui/printticket/tests/pt_test_util.h"

namespace pt_test {

inline std::vector<BYTE> ReadBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

class SamplePrinter : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        if (HasFatalFailure()) return;
        stored = ReadBytes(settings_test::SourceDir() / "samples/printer/ZV-P4500.devmode");
        ASSERT_EQ(stored.size(), 7000u);
        StoreDevmode(stored);
        printer = OpenPrinterHandle();
        ASSERT_NE(printer, nullptr);
    }
    void TearDown() override {
        if (printer) ClosePrinter(printer);
        InstallTest::TearDown();
    }

    // Makes the bytes the printer's stored DEVMODE.
    static void StoreDevmode(std::vector<BYTE> dm) {
        HANDLE h = OpenPrinterHandle(settings_test::kPrinter, PRINTER_ACCESS_ADMINISTER);
        DWORD need = 0;
        GetPrinterW(h, 2, nullptr, 0, &need);
        std::vector<BYTE> buf(need);
        ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
        info->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
        ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
        ClosePrinter(h);
    }

    // The printer's stored DEVMODE as the host tool writes it.
    static std::vector<BYTE> HostToolDevmode(const std::string& name) {
        auto file = WorkDir() / name;
        int status = -1;
        std::string out = Shell(std::string(ZV_ZVHOST) + " devmode ZV-P4500 " + Quote(file) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return ReadBytes(file);
    }

    std::vector<BYTE> stored;
    HANDLE printer = nullptr;
};

}  // namespace pt_test
