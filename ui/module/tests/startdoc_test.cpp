// The document start as the status utility sees it (the stand-in utility in
// the driver's folder writes its argument vector and its parameter file to a
// transcript), and the POST events that free only what their PRE handed out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/endian.h"
#include "platform/gdi/docevent.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "standins/zvstatus/status.h"
#include "ui/module/docevent.h"
#include "ui/module/tests/module_fixture.h"
#include "ui/settings/driver_devmode.h"
#include "platform/base/tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;

using settings_test::ReadText;

class StartDoc : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        event = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(module, "DrvDocumentEvent"));
        ASSERT_NE(event, nullptr);
        std::error_code ec;
        fs::copy_file(ZV_STATUS_LIBRARY, DriverFile("zvstatus.so"), fs::copy_options::overwrite_existing, ec);
        fs::copy_file(ZV_STATUS_PROGRAM, DriverFile("zvstatusmon"), fs::copy_options::overwrite_existing, ec);
        fs::remove(Transcript(), ec);
    }
    static fs::path Transcript() { return zv::MapPathUtf8("C:\\ZVStatus\\transcript.txt"); }
    // The transcript once it holds `starts` entries (or after a few seconds).
    static std::string Entries(size_t starts) {
        for (int i = 0; i < 500; ++i) {
            const std::string t = ReadText(Transcript());
            size_t n = 0;
            for (size_t at = t.find("\nend\n"); at != std::string::npos; at = t.find("\nend\n", at + 1)) ++n;
            if (n >= starts) return t;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadText(Transcript());
    }
    static size_t Starts(const std::string& t) { return zv::status::TranscriptStarts(t); }
    static std::string Value(const std::string& t, const std::string& key) {
        return zv::status::TranscriptValue(t, key);
    }
    // A job of the printer opened with a DEVMODE (or the printer's own).
    DWORD StartJob(HANDLE printer, const char16_t* name) {
        std::u16string doc = name;
        DOC_INFO_1W info{doc.data(), nullptr, nullptr};
        return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    }
    INT Post(HANDLE printer, DWORD job) {
        return event(printer, nullptr, DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job, 0, nullptr);
    }
    static std::u16string ComputerName() {
        WCHAR computer[17] = {};
        DWORD size = 16;
        GetComputerNameW(computer, &size);
        return computer;
    }

    PFN_DrvDocumentEvent event = nullptr;
};

}  // namespace

TEST_F(StartDoc, TheUtilityHearsOfTheJobOnce) {
    HANDLE printer = OpenPrinterHandle();
    const DWORD job = StartJob(printer, u"Quarterly \"report\"\nnext");
    ASSERT_NE(job, 0u);
    EXPECT_EQ(Post(printer, job), 1);
    const std::string t = Entries(1);
    EXPECT_EQ(Starts(t), 1u) << t;
    EXPECT_NE(t.find("arg 1 /F\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n/BE\n"), std::string::npos) << t;
    EXPECT_EQ(Value(t, "/BI"), std::to_string(job));
    EXPECT_EQ(Value(t, "/BD"), "Quarterly  report  next") << "a quote and a line break add no line";
    EXPECT_EQ(Value(t, "/P"), "ZV-P4500");
    EXPECT_EQ(Value(t, "/M"), "ZV-P4500");
    EXPECT_EQ(Value(t, "/BTM").size(), 22u) << "the model hands the job time over";
    EXPECT_NE(t.find("\n/MON\n"), std::string::npos);
    AbortPrinter(printer);
    ClosePrinter(printer);
}

TEST_F(StartDoc, WithoutJobDataTheMachineIsThisComputer) {
    HANDLE printer = OpenPrinterHandle();
    EXPECT_EQ(Post(printer, 999999), 1);
    const std::string t = Entries(1);
    ASSERT_EQ(Starts(t), 1u) << t;
    EXPECT_EQ(Value(t, "/BH"), "\\\\" + zv::ToUtf8(ComputerName()));
    EXPECT_EQ(Value(t, "/BD"), "");
    EXPECT_EQ(Value(t, "/BI"), "999999");
    WCHAR user[257] = {};
    DWORD size = 257;
    ASSERT_TRUE(GetUserNameW(user, &size));
    EXPECT_EQ(Value(t, "/BU"), zv::ToUtf8(user));
    ClosePrinter(printer);
}

TEST_F(StartDoc, NotForTheArrangersJobsNorTheUsbMemoryPort) {
    // A job whose DEVMODE sends it to the job arranger.
    {
        std::vector<BYTE> dm(DriverDevmode::kSize, 0);
        HANDLE plain = OpenPrinterHandle();
        std::u16string device = settings_test::kPrinter;
        DOCEVENT_CREATEDCPRE in{nullptr, device.data(), nullptr, FALSE};
        PDEVMODEW handed = nullptr;
        ASSERT_EQ(event(plain, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof handed, &handed), 1);
        std::memcpy(dm.data(), handed, dm.size());
        event(plain, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
        ClosePrinter(plain);
        zv::le::put32(dm.data(), DriverDevmode::kJobFlags,
                      zv::le::get32(dm.data(), DriverDevmode::kJobFlags) | DriverDevmode::kJobArranger);
        std::u16string name = settings_test::kPrinter;
        PRINTER_DEFAULTSW defaults{nullptr, reinterpret_cast<PDEVMODEW>(dm.data()), PRINTER_ACCESS_USE};
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
        const DWORD job = StartJob(printer, u"to the arranger");
        ASSERT_NE(job, 0u);
        EXPECT_EQ(Post(printer, job), 1);
        AbortPrinter(printer);
        ClosePrinter(printer);
    }
    // A printer on the USB-memory port.
    {
        zv::spool::PortSpec port{u"ZAVRO\\USBMemory:", zv::spool::PortKind::Monitor, u"", 0};
        port.monitor = u"Local Port";
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPort(port));
        zv::spool::PrinterSpec p;
        p.name = u"ZV-P4500 USB memory";
        p.driver = settings_test::kDriver;
        p.port = port.name;
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
        HANDLE printer = OpenPrinterHandle(u"ZV-P4500 USB memory");
        EXPECT_EQ(Post(printer, 999999), 1);
        ClosePrinter(printer);
    }
    // A start that does happen afterwards is the only entry (given the time a
    // start before it would have needed to reach the transcript).
    HANDLE printer = OpenPrinterHandle();
    EXPECT_EQ(Post(printer, 999999), 1);
    Entries(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string t = Entries(1);
    EXPECT_EQ(Starts(t), 1u) << t;
    ClosePrinter(printer);
}

// The implementation object in this process (the module loaded above keeps
// its own set of live DEVMODEs).
TEST_F(StartDoc, PostFreesOnlyWhatItsPreHandedOut) {
    HANDLE printer = OpenPrinterHandle();
    DDI::CZVPageDrvDocumentEventImp imp;
    const size_t before = DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount();
    std::u16string device = settings_test::kPrinter;
    DOCEVENT_CREATEDCPRE in{nullptr, device.data(), nullptr, FALSE};
    PDEVMODEW handed = nullptr;
    ASSERT_EQ(imp.CreateDCPre(printer, sizeof in, &in, &handed), 1);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount(), before + 1);
    // A pointer the module never handed out is left alone.
    std::vector<BYTE> foreign(DriverDevmode::kSize, 0x5A);
    PDEVMODEW other = reinterpret_cast<PDEVMODEW>(foreign.data());
    EXPECT_EQ(imp.CreateDCPost(printer, sizeof other, &other), 1);
    EXPECT_EQ(other, reinterpret_cast<PDEVMODEW>(foreign.data()));
    EXPECT_EQ(imp.ResetDCPost(printer, sizeof other, &other), 1);
    EXPECT_EQ(foreign[100], 0x5A);
    EXPECT_EQ(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount(), before + 1);
    // Its own, once; a copy of the pointer kept by the caller frees nothing.
    PDEVMODEW copy = handed;
    EXPECT_EQ(imp.CreateDCPost(printer, sizeof handed, &handed), 1);
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount(), before);
    EXPECT_EQ(imp.ResetDCPost(printer, sizeof copy, &copy), 1);
    EXPECT_EQ(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount(), before);
    // A reset's DEVMODE the same way.
    PDEVMODEW reset = nullptr;
    PDEVMODEW none = nullptr;
    ASSERT_EQ(imp.ResetDCPre(printer, sizeof none, &none, &reset), 1);
    EXPECT_EQ(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount(), before + 1);
    EXPECT_EQ(imp.ResetDCPost(printer, sizeof reset, &reset), 1);
    EXPECT_EQ(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount(), before);
    ClosePrinter(printer);
}

// The job time text through the process's zone, its local digits checked
// against date(1) in the same zone.
TEST(JobTimeZone, TheTextOfAZoneAheadOfUtcMatchesDate) {
    const zv_test::ScopedEnv zoneVariable("TZ", nullptr);
    struct Case {
        const char* tz;  // POSIX: "ZVT-1" is one hour ahead of UTC
        const char* text;
    } const cases[] = {{"ZVT-1", "20250101005959999+0100"},
                       {"ZVT-9", "20250101085959999+0900"},
                       {"ZVT+5:30", "20241231182959999-0530"},
                       {"UTC0", "20241231235959999-0000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        zoneVariable.Set(c.tz);
        TIME_ZONE_INFORMATION zone{};
        ASSERT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
        SYSTEMTIME t{2024, 12, 2, 31, 23, 59, 59, 999};
        LONG bias = 0;
        ASSERT_TRUE(DDI::ToLocalTime(&t, &bias, zone));
        char* text = DDI::CJobmib().FormatJobTimeText(t, bias);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        // 2024-12-31 23:59:59 UTC is 1735689599 seconds after the epoch.
        const std::string local =
            zv_test::ShellOutput(std::string("TZ='") + c.tz + "' date -d @1735689599 +%Y%m%d%H%M%S");
        EXPECT_EQ(std::string(text, 14), local.substr(0, 14));
        delete[] text;
    }
}

TEST_F(StartDoc, ADocumentCannotStartWithoutTheModelsData) {
    HANDLE printer = OpenPrinterHandle();
    EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
    std::error_code ec;
    fs::remove(DriverFile("ZVP4500C.XML"), ec);
    EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), -1);
    // The start that follows the job's creation never fails.
    EXPECT_EQ(Post(printer, 999999), 1);
    ClosePrinter(printer);
}
