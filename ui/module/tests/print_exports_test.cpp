// The entry points the spooler hook and the renderer bind by name from the
// module the driver INI names: the status utility's job notice (as the
// stand-in utility's transcript shows it) by port, and the model's default
// device properties.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/spool/spool.h"
#include "standins/zvstatus/status.h"
#include "ui/datamgr/datamgr.h"
#include "ui/module/printexports.h"
#include "ui/module/tests/module_fixture.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kPropertyBlockSize = 953;

class PrintExports : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        ostrel = reinterpret_cast<PFN_ExecuteOstrel>(GetProcAddress(module, "ExecuteOstrel"));
        defaults = reinterpret_cast<PFN_ZVGetDefaultProperty>(GetProcAddress(module, "ZVGetDefaultProperty"));
        ASSERT_NE(ostrel, nullptr);
        ASSERT_NE(defaults, nullptr);
        std::error_code ec;
        fs::copy_file(ZV_STATUS_LIBRARY, DriverFile("zvstatus.so"), fs::copy_options::overwrite_existing, ec);
        fs::copy_file(ZV_STATUS_PROGRAM, DriverFile("zvstatusmon"), fs::copy_options::overwrite_existing, ec);
        fs::remove(Transcript(), ec);
    }
    static fs::path Transcript() { return zv::MapPathUtf8("C:\\ZVStatus\\transcript.txt"); }
    static std::string Entries(size_t starts) {
        for (int i = 0; i < 500; ++i) {
            const std::string t = settings_test::ReadText(Transcript());
            if (zv::status::TranscriptStarts(t) >= starts) return t;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return settings_test::ReadText(Transcript());
    }
    // A printer of the sample driver on a port of the given name.
    static std::u16string PrinterOnPort(const std::u16string& portName, const std::u16string& printerName) {
        zv::spool::PortSpec port{portName, zv::spool::PortKind::Monitor, u"", 0};
        port.monitor = u"Local Port";
        EXPECT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPort(port));
        zv::spool::PrinterSpec p;
        p.name = printerName;
        p.driver = settings_test::kDriver;
        p.port = portName;
        EXPECT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
        return printerName;
    }

    PFN_ExecuteOstrel ostrel = nullptr;
    PFN_ZVGetDefaultProperty defaults = nullptr;
};

}  // namespace

TEST_F(PrintExports, StatusUtilityByPortAndWithoutJobData) {
    // Every port beginning with the USB-memory port's name starts nothing;
    // one that is only a shorter part of it does.
    const struct {
        std::u16string port, printer;
    } quiet[] = {
        {u"ZAVRO\\USBMemory:", u"ZV-P4500 usb"},
        {u"ZAVRO\\USBMemory:2", u"ZV-P4500 usb 2"},
    };
    for (const auto& q : quiet) {
        HANDLE h = OpenPrinterHandle(PrinterOnPort(q.port, q.printer).c_str());
        EXPECT_EQ(ostrel(h, 999999), 1);
        ClosePrinter(h);
    }
    HANDLE h = OpenPrinterHandle(PrinterOnPort(u"ZAVRO\\USBMemor", u"ZV-P4500 short").c_str());
    EXPECT_EQ(ostrel(h, 999999), 1);
    ClosePrinter(h);
    Entries(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string t = Entries(1);
    ASSERT_EQ(zv::status::TranscriptStarts(t), 1u) << t;
    EXPECT_EQ(zv::status::TranscriptValue(t, "/P"), "ZV-P4500 short");
    // The job cannot be read: this computer, the calling user, no document.
    WCHAR computer[17] = {};
    DWORD size = 16;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    EXPECT_EQ(zv::status::TranscriptValue(t, "/BH"), "\\\\" + zv::ToUtf8(computer));
    EXPECT_EQ(zv::status::TranscriptValue(t, "/BD"), "");
    EXPECT_EQ(zv::status::TranscriptValue(t, "/BI"), "999999");
    // The sample model asks for the job time (22 characters).
    EXPECT_EQ(zv::status::TranscriptValue(t, "/BTM").size(), 22u);

    // Null handle: 1, nothing started.
    EXPECT_EQ(ostrel(nullptr, 1), 1);

    // A model without bit 0 of its dwCapabilities4 hands over no job time.
    const fs::path model = DriverFile("ZVP4500C.XML");
    std::string text = settings_test::ReadText(model);
    const std::string bit = "<J aa=\"0x00000001\"/>";
    const size_t at = text.find(bit);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, bit.size(), "<J aa=\"0x00000000\"/>");
    settings_test::WriteText(model, text);
    install_test::StampKey(model);
    fs::remove(Transcript());
    h = OpenPrinterHandle(PrinterOnPort(u"LPT9:", u"ZV-P4500 no time").c_str());
    EXPECT_EQ(ostrel(h, 77), 1);
    ClosePrinter(h);
    const std::string untimed = Entries(1);
    ASSERT_EQ(zv::status::TranscriptStarts(untimed), 1u) << untimed;
    EXPECT_EQ(zv::status::TranscriptValue(untimed, "/BI"), "77");
    EXPECT_EQ(zv::status::TranscriptValue(untimed, "/BTM"), "");
}

TEST_F(PrintExports, DefaultDevicePropertiesOfTheModel) {
    std::vector<BYTE> block(kPropertyBlockSize, 0xA5);
    HANDLE printer = OpenPrinterHandle();
    EXPECT_FALSE(defaults(nullptr, block.data()));
    EXPECT_FALSE(defaults(printer, nullptr));
    EXPECT_EQ(block, std::vector<BYTE>(kPropertyBlockSize, 0xA5));

    ASSERT_TRUE(defaults(printer, block.data()));
    // The converter's block of the model's defaults, made here.
    std::vector<BYTE> expected(kPropertyBlockSize, 0);
    UIProc::CDataMgr data;
    ASSERT_TRUE(data.Initialize(printer, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 1));
    ASSERT_TRUE(data.PropertyConverter().GetDeviceProperty(expected.data(), data.Core(), 0));
    EXPECT_EQ(block, expected);
    EXPECT_NE(block, std::vector<BYTE>(kPropertyBlockSize, 0)) << "the model's defaults fill the block";
    ClosePrinter(printer);
}
