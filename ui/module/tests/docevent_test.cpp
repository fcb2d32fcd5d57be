// DrvDocumentEvent of the zvui module for the sample printer, called as the
// graphics interface calls it around a printer DC: the DEVMODE of a DC being
// created or reset is rebuilt from the printer's settings and stamped with the
// user and computer names; the other events answer success; an event it does
// not know is passed back as not handled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/endian.h"
#include "platform/gdi/docevent.h"
#include "platform/sync/sync.h"
#include "ui/module/docevent.h"
#include "ui/module/tests/module_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace {

namespace le = zv::le;
using namespace DriverDevmode;

class DocumentEvent : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        event = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(module, "DrvDocumentEvent"));
        ASSERT_NE(event, nullptr);
        printer = OpenPrinterHandle();
        ASSERT_NE(printer, nullptr);
    }
    void TearDown() override {
        if (printer) ClosePrinter(printer);
        ZvuiModuleTest::TearDown();
        ::unsetenv("ZV_USER_NAME");
    }
    // CREATEDCPRE with the caller's DEVMODE (or none): the answer and the
    // DEVMODE handed back (copied; the module's buffer is freed by POST).
    INT CreatePre(const std::vector<BYTE>* dm, std::vector<BYTE>* handedCopy) {
        std::u16string device = settings_test::kPrinter;
        DOCEVENT_CREATEDCPRE in{nullptr, device.data(),
                                dm ? reinterpret_cast<PDEVMODEW>(const_cast<BYTE*>(dm->data())) : nullptr, FALSE};
        PDEVMODEW handed = nullptr;
        const INT r = event(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof handed, &handed);
        Take(handed, handedCopy);
        EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr), 1);
        EXPECT_EQ(handed, nullptr) << "the POST event frees the DEVMODE and clears the pointer";
        // A second POST finds nothing left to free.
        EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr), 1);
        return r;
    }
    static void Take(PDEVMODEW handed, std::vector<BYTE>* copy) {
        copy->clear();
        if (!handed) return;
        const auto* b = reinterpret_cast<const BYTE*>(handed);
        copy->assign(b, b + size_t(handed->dmSize) + handed->dmDriverExtra);
    }
    static std::u16string Text(const std::vector<BYTE>& d, size_t at, size_t chars) {
        std::u16string s;
        for (size_t i = 0; i < chars && le::get16(d.data(), at + 2 * i) != 0; ++i)
            s += char16_t(le::get16(d.data(), at + 2 * i));
        return s;
    }
    // The driver's default DEVMODE (rebuilt without a caller DEVMODE).
    std::vector<BYTE> Default() {
        std::vector<BYTE> d;
        EXPECT_EQ(CreatePre(nullptr, &d), 1);
        return d;
    }

    PFN_DrvDocumentEvent event = nullptr;
    HANDLE printer = nullptr;
};

}  // namespace

TEST_F(DocumentEvent, EventsItDoesNotChangeAnswerSuccessAndUnknownOnesAreNotHandled) {
    BYTE filter[64];
    std::memset(filter, 0xAB, sizeof filter);
    DWORD job = 7;
    const struct {
        INT event;
        ULONG cbIn;
        PVOID in;
        INT answer;
    } cases[] = {
        {DOCUMENTEVENT_STARTPAGE, 0, nullptr, 1},   {DOCUMENTEVENT_ENDPAGE, 0, nullptr, 1},
        {DOCUMENTEVENT_ENDDOC, 0, nullptr, 1},      {DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 1},
        {DOCUMENTEVENT_ABORTDOC, 0, nullptr, 1},    {DOCUMENTEVENT_DELETEDC, 0, nullptr, 1},
        {DOCUMENTEVENT_ESCAPE, 0, nullptr, 1},      {DOCUMENTEVENT_QUERYFILTER, 0, nullptr, 1},
        {DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job, 1},
        {DOCUMENTEVENT_STARTDOC, 0, nullptr, 1},  // the printer's model data opens
        {0, 0, nullptr, 0},                         {15, 0, nullptr, 0},
        {-1, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        const bool filterOut = c.event == DOCUMENTEVENT_QUERYFILTER;
        EXPECT_EQ(event(printer, nullptr, c.event, c.cbIn, c.in, filterOut ? sizeof filter : 0,
                        filterOut ? filter : nullptr),
                  c.answer);
    }
    for (BYTE b : filter) ASSERT_EQ(b, 0xAB) << "the filter is left as it was: every event stays delivered";
}

TEST_F(DocumentEvent, CreateWithoutDevmodeHandsTheModelsSettingsWithTheLogicalPrinterBlockAndTheNames) {
    ::setenv("ZV_USER_NAME", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 1);  // 30 characters
    // The printer has no stored DEVMODE of the driver: the model's settings.
    std::vector<BYTE> d = Default();
    ASSERT_EQ(d.size(), kSize);
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(d.data())));
    EXPECT_EQ(le::geti16(d.data(), kPaperSize), 9);
    // The logical-printer block (worked out from the sample model's i/a
    // block and its resolutions): version 256, the language, the largest
    // resolution of function 400 (1200 x 1200); the resolution of the
    // current item (600 x 600) in the words the renderer copies to the job.
    EXPECT_EQ(le::get16(d.data(), 4876), 256);
    EXPECT_EQ(le::get16(d.data(), 4880), 1033);
    EXPECT_EQ(le::get16(d.data(), 4914), 1200);
    EXPECT_EQ(le::get16(d.data(), 4916), 1200);
    EXPECT_EQ(le::get16(d.data(), 232), 600);
    EXPECT_EQ(le::get16(d.data(), 234), 600);
    // The user name cut to its 24-character field, the computer name as the
    // system gives it.
    EXPECT_EQ(Text(d, kJobUserName, 24), u"ABCDEFGHIJKLMNOPQRSTUVW");
    EXPECT_EQ(le::get16(d.data(), kJobUserName + 2 * 23), 0);
    WCHAR computer[17] = {};
    DWORD size = 16;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    EXPECT_EQ(Text(d, kJobComputerName, 16), std::u16string(computer));
}

TEST_F(DocumentEvent, CreateAndResetKeepTheCallersSettingsThroughTheDriversSettings) {
    std::vector<BYTE> caller = Default();
    ASSERT_EQ(caller.size(), kSize);
    // An application's choices (public fields) and the driver's own
    // (reverse order, the booklet layout) in a DEVMODE of the driver.
    le::put16(caller.data(), kCopies, 3);
    le::put16(caller.data(), kPaperSize, 1);
    le::put16(caller.data(), kWordA, le::get16(caller.data(), kWordA) | kA537);
    std::vector<BYTE> d;
    ASSERT_EQ(CreatePre(&caller, &d), 1);
    ASSERT_EQ(d.size(), kSize);
    EXPECT_EQ(le::geti16(d.data(), kCopies), 3);
    EXPECT_EQ(le::geti16(d.data(), kPaperSize), 1);
    EXPECT_NE(le::get16(d.data(), kWordA) & kA537, 0);

    // Reset with a new DEVMODE: pvIn points to the application's DEVMODE.
    le::put16(caller.data(), kPaperSize, 5);
    PDEVMODEW app = reinterpret_cast<PDEVMODEW>(caller.data());
    PDEVMODEW handed = nullptr;
    ASSERT_EQ(event(printer, nullptr, DOCUMENTEVENT_RESETDCPRE, sizeof app, &app, sizeof handed, &handed), 1);
    ASSERT_NE(handed, nullptr);
    Take(handed, &d);
    EXPECT_EQ(le::geti16(d.data(), kPaperSize), 5);
    EXPECT_EQ(le::geti16(d.data(), kCopies), 3);
    EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_RESETDCPOST, sizeof handed, &handed, 0, nullptr), 1);
    EXPECT_EQ(handed, nullptr);

    // Nowhere to hand a DEVMODE: the event fails and makes nothing.
    EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_RESETDCPRE, sizeof app, &app, 0, nullptr), -1);
    std::u16string device = settings_test::kPrinter;
    DOCEVENT_CREATEDCPRE in{nullptr, device.data(), app, FALSE};
    EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, 0, nullptr), -1);
}

TEST_F(DocumentEvent, ADevmodeNotOfTheDriverGivesTheDriversOwnWithWhatCanBeTakenOver) {
    const struct {
        const char* what;
        WORD specVersion, driverVersion, size, extra;
        SHORT paper;  // in the caller's DEVMODE
        SHORT want;   // in the one handed back (0: what the model's function list takes over)
    } cases[] = {
        {"another driver's", 0x401, 0x0123, 220, 0, 1, 0},
        {"a private size word that does not match", 0x401, 0x500, 220, 6780, 1, 0},
        {"too short for the standard fields: the model's settings", 0x401, 0x0123, 40, 0, 1, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> caller(kSize, 0);
        le::put16(caller.data(), kSpecVersionOff, c.specVersion);
        le::put16(caller.data(), kDriverVersionOff, c.driverVersion);
        le::put16(caller.data(), kDmSize, c.size);
        le::put16(caller.data(), kDmDriverExtra, c.extra);
        le::put16(caller.data(), kPrivateSizeWord, 6779);
        le::put32(caller.data(), kFields, kDmPaperSize);
        le::put16(caller.data(), kPaperSize, WORD(c.paper));
        std::vector<BYTE> d;
        ASSERT_EQ(CreatePre(&caller, &d), 1);
        ASSERT_EQ(d.size(), kSize);
        EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(d.data())));
        if (c.want) { EXPECT_EQ(le::geti16(d.data(), kPaperSize), c.want); }
        EXPECT_EQ(le::get16(d.data(), 4876), 256) << "the logical-printer block is there";
    }
}

// The job time text: local time to the millisecond and the zone's offset,
// whose sign is the opposite of the bias (UTC = local + bias).
TEST(JobTimeText, LocalTimeAndOffsetFromTheBias) {
    const struct {
        SYSTEMTIME t;
        LONG bias;
        const char* text;
    } cases[] = {
        {{2024, 3, 2, 5, 14, 7, 9, 45}, -540, "20240305140709045+0900"},
        {{2024, 3, 2, 5, 14, 7, 9, 45}, 0, "20240305140709045-0000"},
        {{1999, 12, 5, 31, 23, 59, 59, 999}, 330, "19991231235959999-0530"},
        {{2030, 1, 2, 1, 0, 0, 0, 0}, -345, "20300101000000000+0545"},
    };
    DDI::CJobmib maker;
    for (const auto& c : cases) {
        char* text = maker.FormatJobTimeText(c.t, c.bias);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(std::strlen(text), 22u);
        delete[] text;
    }
}

TEST(JobTimeText, ToLocalTimeGivesTheZonesBias) {
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = -540;  // nine hours east, no daylight saving
    SYSTEMTIME t{2024, 3, 2, 5, 5, 7, 9, 45};
    LONG bias = 0;
    EXPECT_TRUE(DDI::ToLocalTime(&t, &bias, zone));
    EXPECT_EQ(bias, -540);
    EXPECT_EQ(t.wHour, 14);
    EXPECT_EQ(t.wDay, 5);
    EXPECT_EQ(t.wMinute, 7);
}

// A document start keeps the user's temporary folder under the model's key,
// where the spooler hook reads it through the store's narrow interface; a
// stale value is replaced, and a driver INI without an install name writes
// nothing (not even into the key every model shares).
TEST_F(DocumentEvent, StartDocRemembersTheUsersTemporaryFolderUnderTheModelsKey) {
    WCHAR temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    ASSERT_GT(n, 0u);
    char tempAnsi[MAX_PATH] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, temp, -1, tempAnsi, MAX_PATH, nullptr, nullptr), 0);
    auto stored = [](const char* key) -> std::string {
        HKEY h = nullptr;
        if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, key, KEY_READ, &h) != 0) return "<no key>";
        char text[600] = {};
        DWORD size = sizeof text, type = 0;
        const DWORD r = ZVAUDFQueryValueEx(h, "TempFilePathUser", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        ZVAUDFCloseKey(h);
        if (r != 0) return "<no value>";
        return type == REG_SZ ? std::string(text) : "<not text>";
    };
    const char* modelKey = "SOFTWARE\\ZAVRO\\PRINTER\\ZAVRO ZV-P4500 VKX";  // the sample INI's install name
    EXPECT_EQ(DDI::DriverNameForInstall(settings_test::kPrinter, IniPath().c_str()),
              u"ZAVRO ZV-P4500 VKX");

    EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(stored(modelKey), tempAnsi);

    // A value that no longer matches is replaced.
    HKEY h = nullptr;
    ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, modelKey, KEY_ALL_ACCESS, &h), 0u);
    const char old[] = "C:\\Old\\Temp\\";
    ASSERT_EQ(ZVAUDFSetValueEx(h, "TempFilePathUser", 0, REG_SZ, reinterpret_cast<const BYTE*>(old), sizeof old), 0u);
    ASSERT_EQ(ZVAUDFCloseKey(h), 0u);
    EXPECT_EQ(stored(modelKey), old);
    EXPECT_EQ(event(printer, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(stored(modelKey), tempAnsi);

    // No install name: nothing is remembered, under the shared key either.
    const std::filesystem::path ini = IniHostPath();
    std::string text = settings_test::ReadText(ini);
    const size_t at = text.find("DriverNameForInstall=");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, text.find('\n', at) - at + 1);
    settings_test::WriteText(ini, text);
    EXPECT_EQ(DDI::DriverNameForInstall(nullptr, IniPath().c_str()), u"");
    EXPECT_FALSE(DDI::RememberUserTempPath(settings_test::kPrinter, IniPath().c_str()));
    EXPECT_EQ(stored("SOFTWARE\\ZAVRO\\PRINTER"), "<no value>");
    EXPECT_EQ(stored("SOFTWARE\\ZAVRO\\PRINTER\\"), "<no value>");
}
