// The bidirectional channel client: the model check and the channel choice
// from tables, then the client against the library's stand-in, which plays
// the printer from its INI section and carries the job-language exchange over
// TCP to the fake printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "platform/base/dialog_results.h"
#include "platform/base/strings.h"
#include "platform/window/menu.h"
#include "ui/ddi/qkapidll.h"
#include "common/snmp/testsupport/fake_agent.h"
#include "ui/printer/bidi.h"
#include "ui/printer/printerconfig.h"
#include "ui/printer/statusreply.h"
#include "ui/printer/storedstatus.h"
#include "ui/printer/totalstatus.h"
#include "ui/printer/tests/blockprinter.h"
#include "ui/printer/tests/fixture.h"

namespace {

using namespace printertest;

// The MDL value equals FakeManager's default model name, so the model check passes unless a test
// changes the model.
const char kDeviceId[] = "MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P4500;CLS:PRINTER;";

// Plays the UI side of the client with settable answers: a test fills the fields, calls CBidi and
// then looks at what was recorded in boxes, waits and stored. library points to the fixture's dll
// and is not owned.
struct FakeManager : DDI::IBidiManager {
    std::u16string printer = u"ZV-P4500 Net";
    std::u16string model = u"ZV-P4500";
    UIProc::CQkapiDll* library = nullptr;
    DWORD printerFlags = 0, uiFlags = 0;
    // An id left out of this map makes Text fail, which is how a test takes a text away.
    std::map<int, std::u16string> texts = {
        {1240, u"Driver"}, {2001, u"Refused"}, {7005, u"Library failed"}, {7006, u"Library busy"},
        {7017, u"Acquisition failed"}};
    struct Box {
        HWND owner;
        std::u16string body, caption;
        UINT style;
    };
    std::vector<Box> boxes;

    std::u16string PrinterName() override { return printer; }
    std::u16string ModelName() override { return model; }
    UIProc::CQkapiDll* Library() override { return library; }
    DWORD PrinterInfoFlags() override { return printerFlags; }
    DWORD UIInfoFlags() override { return uiFlags; }
    bool Text(int id, std::u16string& out) override {
        auto it = texts.find(id);
        if (it == texts.end()) return false;
        out = it->second;
        return true;
    }
    int MessageBox(HWND owner, const std::u16string& body, const std::u16string& caption, UINT style) override {
        boxes.push_back({owner, body, caption, style});
        return IDOK;
    }

    // The UI core's items, the status utility, the clock and the store.
    bool hasCore = true;
    std::map<DWORD, int> items;
    bool utility = true;
    // The third member is the day of the week, so this is 10 December 2026, 09:30.
    SYSTEMTIME now{2026, 12, 4, 10, 9, 30, 0, 0};
    std::optional<std::vector<BYTE>> stored;
    bool HasCore() override { return hasCore; }
    DDI::IConfigurationCore* configuration = nullptr;
    DDI::IConfigurationCore* ConfigurationCore() override { return configuration; }
    // Fails without a UI core or for a function not listed, and then leaves *item as the caller
    // set it; the defaults in AutoAcquire depend on that.
    bool CurrentItem(DWORD function, int* item) override {
        auto it = items.find(function);
        if (!hasCore || it == items.end()) return false;
        *item = it->second;
        return true;
    }
    bool StatusUtilityFound() override { return utility; }
    void LocalTime(SYSTEMTIME* t) override { *t = now; }
    // Copies as many bytes as the vector holds, so stored must have exactly the 52 bytes of a
    // record.
    bool ReadStoredRecord(BYTE record[52]) override {
        if (!stored) return false;
        std::copy(stored->begin(), stored->end(), record);
        return true;
    }
    bool WriteStoredRecord(const BYTE record[52]) override {
        stored.emplace(record, record + 52);
        return true;
    }
    bool DeleteStoredRecord() override {
        bool had = stored.has_value();
        stored.reset();
        return had;
    }

    // The wait dialog: what was shown and closed, with the status reads
    // and message boxes made by then.
    struct Wait {
        bool shown;
        int message;
        HWND window;
        int statusReads, boxes;
    };
    std::vector<Wait> waits;
    bool waitWindow = true;  // false: the dialog cannot be made
    // The handle is made up from the number of entries in waits, 0x5000 for the first, so that a
    // close can be matched to its show. The counts are taken at this moment and so fix the order
    // against status reads and message boxes.
    HWND ShowWaitWindow(int message) override {
        HWND w = waitWindow ? HWND(uintptr_t(0x5000 + waits.size())) : nullptr;
        waits.push_back({true, message, w, printertest::Count("QKGetStatus"), int(boxes.size())});
        return w;
    }
    void CloseWaitWindow(HWND window) override {
        waits.push_back({false, 0, window, printertest::Count("QKGetStatus"), int(boxes.size())});
    }
};

std::string Raw(const char* s, size_t n) { return std::string(s, n); }

// SetUp writes a fresh INI, which also empties the transcript, and loads the library's copy before
// handing it to the manager; a test then makes its own CBidi. A test that calls WriteIni again
// starts counting calls anew.
class Bidi : public ::testing::Test {
protected:
    // Short time-outs keep the failing exchanges quick. The setting outlasts a single test, so a
    // test that changes it calls this function again at its end.
    static void SetUpTestSuite() {
        Printer::Timeouts t;
        t.bidiReceiveMs = 300;
        t.formReceiveMs = 300;
        Printer::SetTimeoutsForTests(t);
    }
    void SetUp() override {
        WriteIni(Ini());
        ASSERT_EQ(1, dll.Load(zv::ToU16(QkapiModule().string()).c_str(), 0));
        manager.library = &dll;
    }
    // library goes into the [QKAPI] section and extraNet into that of the network printer. The USB
    // section comes last, so a line appended to the result belongs to it. Channels lists type:bits
    // pairs, and their order matters to the channel choice.
    static std::string Ini(const std::string& extraNet = "", const std::string& library = "") {
        return "[QKAPI]\n" + library + "\n[ZV-P4500 Net]\nDeviceID=" + kDeviceId +
               "\nChannels=0x10010002:4,4:2,0x10000003:1\nRkpPort=" + std::to_string(FakePrinter::Get().rkpPort) +
               "\nStatusFile=status.bin\n" + extraNet + "\n[ZV-P4500 USB]\nDeviceID=" + kDeviceId +
               "\nChannels=0x10010002:4\nReplyDir=usb\n";
    }
    UIProc::CQkapiDll dll;
    FakeManager manager;
};

// The rule runs one way: the device's value must be the beginning of the model name, not the
// reverse. "AB-1" fits "AB-1 Series", but "XP-1000" does not fit "XP-100", which ends too soon.
TEST(BidiModelCheck, DeviceValueMustBeginTheModelName) {
    struct Case {
        std::string id;
        const char* model;
        bool match;
    } cases[] = {
        {"MDL:AB-1;", "AB-1 Series", true},
        {"MDL:AB-1;", "AB-", false},
        {"MDL:XP-1000;", "XP-100", false},
        {"MDL:XP-100;", "XP-100 Series", true},
        {"MFG:X;MDL:AB-1", "AB-1 Series", true},                   // no ';' after it: up to the end
        {"MFG:X;MDL:AB-1", "XY-9", false},                         // ... and compared (once every model)
        {Raw("MDL:AB-1\0MDL:Q", 14), "AB-1", true},              // up to its first zero byte
        {Raw("MDL:AB-1\0;", 10), "AB-1", false},                  // the ';' is found: the zero is in the value
        {"MDL:ZZ-7;CMD:RKP;MDL:AB-1;", "AB-1 Series", true},        // several keys: any one
        {"MDL:ZZ-7;CMD:RKP;MDL:AB-1;", "QQ", false},
        {"MDL:;", "AB-1", false},                                   // an empty value names no model
        {"MDL:", "AB-1", false},
        {"xMDL", "AB-1", false},
        {"", "AB-1", false},
        {"CLS:PRINTER;MDL:ZV-P4500;", "ZV-P4500", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.match, DDI::ModelMatches(reinterpret_cast<const BYTE*>(c.id.data()), c.id.size(), c.model))
            << c.id << " / " << c.model;
}

// A record is taken when its bits share one with the mask and its type is allowed for that kind;
// the first such record wins. In the mixed list kind 2 passes over 0x10010002 and takes
// 0x10000006, while kind 3 takes the first.
TEST(BidiChannelChoice, ListsAreTriedPerRecordInLibraryOrder) {
    // Builds eight-byte records: the type in four bytes and the bits in two, low byte first, then
    // two bytes of 0xEE, so that a choice influenced by the filler would show.
    auto records = [](std::initializer_list<std::pair<uint32_t, uint16_t>> list) {
        std::vector<BYTE> out;
        for (auto [type, bits] : list) {
            for (int i = 0; i < 4; ++i) out.push_back(BYTE(type >> (8 * i)));
            out.push_back(BYTE(bits));
            out.push_back(BYTE(bits >> 8));
            out.push_back(0xEE);
            out.push_back(0xEE);
        }
        return out;
    };
    const auto two = records({{0x10000003, 1}, {0x10010002, 4}});
    const auto jobOnly = records({{0x10010002, 4}});
    const auto mixed = records({{0x10010002, 4}, {0x10000006, 4}});
    struct Case {
        const std::vector<BYTE>* list;
        DWORD mask;
        int kind;
        bool chosen;
        DWORD type;
    } cases[] = {
        {&two, 4, 3, true, 0x10010002}, {&two, 3, 3, true, 0x10000003}, {&jobOnly, 4, 2, false, 0},
        {&two, 4, 4, false, 0},         {&two, 8, 3, false, 0},         {&mixed, 4, 2, true, 0x10000006},
        {&mixed, 4, 3, true, 0x10010002},
    };
    for (auto& c : cases) {
        DWORD type = 0;
        EXPECT_EQ(c.chosen, DDI::ChooseChannel(c.list->data(), c.list->size() / 8, c.mask, c.kind, type))
            << c.kind << "/" << c.mask;
        if (c.chosen) {
            EXPECT_EQ(c.type, type);
        }
    }
}

// The two failures differ in more than the text: -21 brings a plain box without owner, -1 a
// warning box that belongs to the owner. A failure is not remembered, so the same client succeeds
// once the INI allows it.
TEST_F(Bidi, InitializeShowsItsMessagesAndTriesAgainNextTime) {
    struct Case {
        const char* result;
        int showMessages;
        const char16_t* caption;  // null: no box
        const char16_t* body;
        bool withOwner;
        UINT style;
    } cases[] = {
        {"-21", 1, u"Driver", u"Library busy", false, MB_OK},
        {"-1", 1, u"Refused", u"Library failed", true, MB_OK | MB_ICONWARNING},
        {"-1", 0, nullptr, nullptr, false, 0},
    };
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    for (auto& c : cases) {
        // The library follows the INI as it stands at the call; the test changes it twice per case
        // without loading the library again.
        WriteIni(Ini("", std::string("Initialize=") + c.result));
        DDI::CBidi bidi;
        manager.boxes.clear();
        EXPECT_EQ(0, bidi.Initialize(&manager, owner, c.showMessages)) << c.result;
        EXPECT_EQ(nullptr, bidi.library);
        if (c.caption == nullptr) {
            EXPECT_TRUE(manager.boxes.empty());
        } else {
            ASSERT_EQ(1u, manager.boxes.size()) << c.result;
            EXPECT_EQ(c.caption, manager.boxes[0].caption);
            EXPECT_EQ(c.body, manager.boxes[0].body);
            EXPECT_EQ(c.withOwner ? owner : nullptr, manager.boxes[0].owner);
            EXPECT_EQ(c.style, manager.boxes[0].style);
        }
        // The next call tries again, and succeeds once the library does.
        WriteIni(Ini());
        EXPECT_EQ(1, bidi.Initialize(&manager, owner, 1));
        EXPECT_EQ(1, bidi.initialised);
        EXPECT_EQ(1, bidi.Initialize(&manager, owner, 1));
        EXPECT_EQ(1, Count("QKInitialize"));  // not repeated once it succeeded
    }
    // Released once, by the client that prepared it.
    EXPECT_EQ(1, Count("QKRelease")) << Transcript();
}

// No box is shown in part: once text 7005 is gone, the count stays at the one box of the first
// attempt, although the caption could still be found. ShowMessage reports this with -1.
TEST_F(Bidi, InitializeWithoutLibraryOrTextsShowsWhatItCan) {
    DDI::CBidi bidi;
    manager.library = nullptr;
    EXPECT_EQ(0, bidi.Initialize(&manager, nullptr, 1));
    ASSERT_EQ(1u, manager.boxes.size());
    EXPECT_EQ(u"Refused", manager.boxes[0].caption);
    // A missing text shows no box at all.
    manager.texts.erase(7005);
    EXPECT_EQ(0, bidi.Initialize(&manager, nullptr, 1));
    EXPECT_EQ(1u, manager.boxes.size());
    EXPECT_EQ(-1, bidi.ShowMessage(nullptr, &manager, 2001, 7005, MB_OK));
    EXPECT_EQ(0, Count("QKInitialize"));
}

TEST_F(Bidi, OpenChannelChecksTheModelAndChoosesTheChannel) {
    DDI::CBidi bidi;
    ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
    // The first three cases choose by mask and succeed; the others fail. "ZV-P45" is shorter than
    // the device's "ZV-P4500" and so does not match, kind 4 and the USB printer with kind 2 find
    // no channel, and the unknown printer name counts as a library failure.
    struct Case {
        const char* printer;
        const char16_t* model;
        DWORD mask;
        int kind;
        int ok;
        BYTE error;
        DWORD type;
    } cases[] = {
        {"ZV-P4500 Net", u"ZV-P4500", 4, 3, 1, 0xFF, 0x10010002},
        {"ZV-P4500 Net", u"ZV-P4500 Series", 3, 3, 1, 0xFF, 4},  // (4, bits 2) comes before (0x10000003, 1)
        {"ZV-P4500 Net", u"ZV-P4500", 2, 2, 1, 0xFF, 4},
        {"ZV-P4500 Net", u"ZV-P45", 4, 3, 0, DDI::kBidiWrongModel, 0},
        {"ZV-P4500 Net", u"ZV-P4500", 4, 4, 0, DDI::kBidiNoChannel, 0},
        {"ZV-P4500 USB", u"ZV-P4500", 4, 2, 0, DDI::kBidiNoChannel, 0},  // only the job-language channel
        {"Nobody", u"ZV-P4500", 4, 3, 0, DDI::kBidiLibraryFailed, 0},
    };
    for (auto& c : cases) {
        manager.model = c.model;
        HANDLE handle = nullptr;
        DWORD type = 0;
        // 0xFF stands for untouched: a successful open leaves the error byte as it was.
        BYTE error = 0xFF;
        EXPECT_EQ(c.ok, bidi.OpenChannel(&manager, c.printer, &handle, c.mask, &type, &error, c.kind)) << c.printer;
        EXPECT_EQ(c.error, error);
        if (c.ok) {
            EXPECT_EQ(c.type, type);
            EXPECT_NE(nullptr, handle);
            bidi.CloseChannel(handle);
        }
    }
    BYTE error = 0xFF;
    EXPECT_EQ(0, bidi.OpenChannel(&manager, nullptr, nullptr, 4, nullptr, &error, 3));
    EXPECT_EQ(DDI::kBidiNoInput, error);
    // A client on which Initialize was not called cannot open a channel, even though another one
    // in the same test is prepared.
    DDI::CBidi unprepared;
    HANDLE h = nullptr;
    EXPECT_EQ(0, unprepared.OpenChannel(&manager, "ZV-P4500 Net", &h, 4, nullptr, &error, 3));
    EXPECT_EQ(DDI::kBidiLibraryFailed, error);
}

// Both channels of this printer carry bit 4, so the type found tells which list was used. Bit 0x8
// of the printer flags selects the list with 0x10000006, unless the UI flags carry 0x8 as well;
// the last case shows that the lower three printer bits have no effect.
TEST_F(Bidi, OpenPrinterChannelTakesTheListKindFromTheModelFlags) {
    WriteIni(Ini() + "\n[Kinds]\nDeviceID=MDL:ZV-P4500;\nChannels=0x10010002:4,0x10000006:4\n");
    manager.printer = u"Kinds";
    DDI::CBidi bidi;
    ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
    struct Case {
        DWORD printerFlags, uiFlags, type;
    } cases[] = {{0x8, 0, 0x10000006}, {0x8, 0x8, 0x10010002}, {0, 0, 0x10010002}, {0x7, 0, 0x10010002}};
    for (auto& c : cases) {
        manager.printerFlags = c.printerFlags;
        manager.uiFlags = c.uiFlags;
        HANDLE h = nullptr;
        DWORD type = 0;
        ASSERT_EQ(1, bidi.OpenPrinterChannel(&manager, &h, 4, &type, nullptr));
        EXPECT_EQ(c.type, type) << c.printerFlags << "/" << c.uiFlags;
        bidi.CloseChannel(h);
    }
}

TEST_F(Bidi, ReadStatusReadsTheBlockAndClosesTheChannel) {
    std::string block(17, '\0');
    block[0] = char(177);
    block += "0A1B2C3D";
    WriteFile(QkapiFolder() / "status.bin", block);
    DDI::CBidi bidi;
    ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
    HANDLE h = nullptr;
    ASSERT_EQ(1, bidi.OpenPrinterChannel(&manager, &h, 4, nullptr, nullptr));
    std::vector<BYTE> out;
    // The bytes come back whole, head included, since skipping the head is left to
    // CreateRequestStatus.
    EXPECT_EQ(block.size(), bidi.ReadStatus(out, &h));
    EXPECT_EQ(block, std::string(out.begin(), out.end()));
    EXPECT_EQ(block, std::string(dll.LastStatus().begin(), dll.LastStatus().end()));
    // This test does not call CloseChannel: ReadStatus has closed the channel, so the handle must
    // be opened again before its next use.
    EXPECT_EQ(1, Count("QKCloseChannel"));
    // Without a status the channel is closed too.
    fs::remove(QkapiFolder() / "status.bin");
    ASSERT_EQ(1, bidi.OpenPrinterChannel(&manager, &h, 4, nullptr, nullptr));
    EXPECT_EQ(0u, bidi.ReadStatus(out, &h));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(2, Count("QKCloseChannel"));
}

// An exchange is sent up to three times. With two receive failures the third attempt succeeds and
// gives 1; with three the result is 3 and the output stays empty.
TEST_F(Bidi, SendReceiveRetriesOverTheJobLanguageChannel) {
    FakePrinter& printer = FakePrinter::Get();
    ASSERT_NE(0, printer.rkpPort) << "the fake printer (python3) did not start";
    const std::string reply = "@RKP TOTALSTATUS\r\nSTATUS=10001\r\n";
    WriteFile(printer.replies / "TOTALSTATUS", reply);
    const std::string inquiry = "\x1b\x01@RKP INQUIRE TOTALSTATUS\n";
    struct Case {
        int failures;
        int result;
        int sends;
    } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 3, 3}};
    for (auto& c : cases) {
        WriteIni(Ini("ReceiveFailures=" + std::to_string(c.failures)));
        DDI::CBidi bidi;
        ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
        HANDLE h = nullptr;
        ASSERT_EQ(1, bidi.OpenPrinterChannel(&manager, &h, 4, nullptr, nullptr));
        std::vector<BYTE> out;
        DWORD length = 0;
        EXPECT_EQ(c.result, bidi.SendReceive(h, reinterpret_cast<const BYTE*>(inquiry.data()), DWORD(inquiry.size()),
                                             out, &length))
            << c.failures;
        bidi.CloseChannel(h);
        EXPECT_EQ(c.sends, Count("QKSend")) << c.failures;
        if (c.result == 1) {
            EXPECT_EQ(reply, std::string(out.begin(), out.end()));
            EXPECT_EQ(reply.size(), length);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
    // An announced reply above the bound is refused in every attempt.
    WriteFile(printer.replies / "TOTALSTATUS", std::string(70000, 'x'));
    WriteIni(Ini());
    DDI::CBidi bidi;
    ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
    HANDLE h = nullptr;
    ASSERT_EQ(1, bidi.OpenPrinterChannel(&manager, &h, 4, nullptr, nullptr));
    std::vector<BYTE> out;
    EXPECT_EQ(3, bidi.SendReceive(h, reinterpret_cast<const BYTE*>(inquiry.data()), DWORD(inquiry.size()), out,
                                  nullptr));
    bidi.CloseChannel(h);
    EXPECT_EQ(3, Count("QKSend"));
    // The transcript shows that the length alone led to the refusal: the attempts stop before the
    // data are received.
    EXPECT_EQ(std::string::npos, Transcript().find(" buffer 300")) << "a receive into a buffer was made";
}

// The time-out of 60 ms lies between the two delays: 20 ms is answered at the first attempt, 80 ms
// misses all three.
TEST_F(Bidi, SendReceiveGivesUpOnAPrinterSlowerThanTheTimeOut) {
    fs::create_directories(QkapiFolder() / "usb");
    WriteFile(QkapiFolder() / "usb" / "TOTALSTATUS", "LOCAL STATUS");
    Printer::Timeouts t;
    t.bidiReceiveMs = 60;
    Printer::SetTimeoutsForTests(t);
    manager.printer = u"ZV-P4500 USB";
    const std::string inquiry = "\x1b\x01@RKP INQUIRE TOTALSTATUS\n";
    struct Case {
        int delay, result;
    } cases[] = {{20, 1}, {80, 3}};
    for (auto& c : cases) {
        // Appended behind the last section, DelayMs applies to the USB printer this test uses.
        WriteIni(Ini() + "DelayMs=" + std::to_string(c.delay) + "\n");
        DDI::CBidi bidi;
        ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
        HANDLE h = nullptr;
        ASSERT_EQ(1, bidi.OpenPrinterChannel(&manager, &h, 4, nullptr, nullptr));
        std::vector<BYTE> out;
        EXPECT_EQ(c.result, bidi.SendReceive(h, reinterpret_cast<const BYTE*>(inquiry.data()), DWORD(inquiry.size()),
                                             out, nullptr))
            << c.delay;
        EXPECT_EQ(c.result == 1 ? 1 : 3, Count("QKSend"));
        bidi.CloseChannel(h);
    }
    SetUpTestSuite();
}

// The USB section names no port, only ReplyDir, so the answer comes from the file written here,
// which bears the name of the inquiry.
TEST_F(Bidi, SendReceiveOnALocalPrinterAnswersFromItsReplyFiles) {
    fs::create_directories(QkapiFolder() / "usb");
    WriteFile(QkapiFolder() / "usb" / "TOTALSTATUS", "LOCAL STATUS");
    manager.printer = u"ZV-P4500 USB";
    DDI::CBidi bidi;
    ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
    HANDLE h = nullptr;
    DWORD type = 0;
    ASSERT_EQ(1, bidi.OpenPrinterChannel(&manager, &h, 4, &type, nullptr));
    EXPECT_EQ(DDI::kChannelJobLanguage, type);
    const std::string inquiry = "\x1b\x01@RKP INQUIRE TOTALSTATUS\n";
    std::vector<BYTE> out;
    EXPECT_EQ(1, bidi.SendReceive(h, reinterpret_cast<const BYTE*>(inquiry.data()), DWORD(inquiry.size()), out,
                                  nullptr));
    EXPECT_EQ("LOCAL STATUS", std::string(out.begin(), out.end()));
    bidi.CloseChannel(h);
}

}  // namespace

namespace {


}  // namespace

// The bound applies to the text without the 24-byte head: 224 bytes leave 200 characters and are
// accepted, 223 leave 199 and are refused.
TEST_F(Bidi, TotalStatusOverTheJobLanguageChannelNeedsTwoHundredBytesOfText) {
    FakePrinter& printer = FakePrinter::Get();
    ASSERT_NE(0, printer.rkpPort) << "the fake printer (python3) did not start";
    // Only the job-language channel is listed, so the exchange cannot go over SNMP instead.
    WriteIni("[QKAPI]\n[ZV-P4500 Net]\nDeviceID=" + std::string(kDeviceId) +
             "\nChannels=0x10010002:3\nRkpPort=" + std::to_string(printer.rkpPort) + "\n");
    const std::string head = "@RKP TOTALSTATUS 0000\r\n\n";  // 24 bytes
    ASSERT_EQ(24u, head.size());
    struct Case {
        size_t size;
        bool accepted;
    } cases[] = {{224, true}, {223, false}, {400, true}};
    DDI::CBidi bidi;
    int closes = 0;
    for (const auto& c : cases) {
        WriteFile(printer.replies / "TOTALSTATUS", head + TotalText(c.size - 24));
        auto status = bidi.GetTotalStatus(&manager, nullptr);
        EXPECT_EQ(c.accepted, status != nullptr) << c.size;
        if (status) {
            EXPECT_EQ(0x11, status->TotalStatusField1());
            EXPECT_EQ(0x0102, status->TotalStatusField6());
            EXPECT_EQ(1, status->TotalStatusField10());
        }
        // The INI is not rewritten in this loop, so the count adds up over the cases; one close
        // per call is expected, refused replies included.
        EXPECT_EQ(++closes, Count("QKCloseChannel")) << c.size;
    }
    // Another version behind the head.
    WriteFile(printer.replies / "TOTALSTATUS", head + "B1" + TotalText(300).substr(2));
    EXPECT_EQ(nullptr, bidi.GetTotalStatus(&manager, nullptr));
    EXPECT_EQ(nullptr, bidi.GetTotalStatus(static_cast<DDI::IBidiManager*>(nullptr), nullptr));
}


// Bit 0x40 of the UI flags selects the block requests; without it a single request fetches the
// status. The client goes on after a block of 251 bytes and stops after a shorter one, after the
// ninth, or at a reply whose request id does not match.
TEST_F(Bidi, TotalStatusOverSnmpInBlocksAndSingle) {
    snmptest::FakeAgent agent;
    WriteIni("[QKAPI]\n[ZV-P4500 Net]\nDeviceID=" + std::string(kDeviceId) +
             "\nChannels=0x10010002:4,4:2\nSnmpPort=" + std::to_string(agent.Port()) + "\n");
    struct Case {
        const char* name;
        DWORD uiFlags;
        BlockPrinter printer;
        bool accepted;
        std::vector<uint32_t> blocks;
    } cases[] = {
        {"blocks of 251, 251, 40", 0x40, {{251, 251, 40}}, true, {1, 2, 3}},
        {"nine full blocks", 0x40, {std::vector<size_t>(9, 251)}, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"block 2 with another id", 0x40, {{251, 251, 40}, 2}, false, {1, 2}},
        {"single reply", 0, {{}, 0, true}, true, {1}},
    };
    DDI::CBidi bidi;
    for (const auto& c : cases) {
        // The agent keeps the requests of earlier cases, so only those from this index on belong
        // to the current one.
        const size_t before = agent.Requests().size();
        agent.SetScript(c.printer);
        manager.uiFlags = c.uiFlags;
        auto status = bidi.GetTotalStatus(&manager, nullptr);
        EXPECT_EQ(c.accepted, status != nullptr) << c.name;
        if (status) {
            EXPECT_EQ(0x11, status->TotalStatusField1()) << c.name;
            EXPECT_EQ(0x0102, status->TotalStatusField6()) << c.name;
        }
        auto requests = agent.Requests();
        std::vector<uint32_t> blocks;
        for (size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(zv::snmp::kTagGetRequest, requests[i].pduType);
            // The last number of the requested name is the block number, so this list shows which
            // blocks were asked for and where the client stopped.
            blocks.push_back(requests[i].bindings.at(0).name.back());
        }
        EXPECT_EQ(c.blocks, blocks) << c.name;
    }
}

namespace {

// A status block: the 17-byte head, then "B1" (or `version`) and the bytes set.
std::string StatusBlock(std::vector<std::pair<size_t, BYTE>> set, BYTE version = 0xB1) {
    // Index 79 is the highest that can be set; at throws beyond it rather than writing outside the
    // data.
    std::vector<BYTE> data(80, 0);
    data[0] = version;
    for (auto [k, v] : set) data.at(k) = v;
    // 'H' is not a hexadecimal digit, so a reader that did not skip the head would get version 0
    // and reject the block.
    std::string out(17, 'H');
    for (BYTE b : data) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

// Copying avoids reading the bytes through a pointer to another type; raw must hold at least the
// record's size.
DDI::TonerAndPhotoStatusRecord Record(const std::vector<BYTE>& raw) {
    DDI::TonerAndPhotoStatusRecord r{};
    std::memcpy(&r, raw.data(), sizeof r);
    return r;
}

// The day of the week stays 0, as the due check does not read it.
SYSTEMTIME At(WORD month, WORD day, WORD hour, WORD minute) { return SYSTEMTIME{2026, month, 0, day, hour, minute, 0, 0}; }

}  // namespace

// The comparison is exact to the minute: with 2 hours after 09:30 the record is not due at 11:29
// and is due at 11:30. A new month makes it due even with an interval of 1000 hours; without a UI
// core only a change of month or year does.
TEST(StoredStatus, AcquisitionIsDue) {
    DDI::TonerAndPhotoStatusRecord stored{};
    stored.acquired = At(3, 10, 9, 30);
    struct Case {
        const char* name;
        bool record;
        SYSTEMTIME now;
        bool core;
        int interval;
        bool due;
    } cases[] = {
        {"one minute early", true, At(3, 10, 11, 29), true, 2, false},
        {"on the hour", true, At(3, 10, 11, 30), true, 2, true},
        {"next day", true, At(3, 11, 0, 0), true, 48, false},
        {"interval 0", true, At(3, 10, 9, 30), true, 0, true},
        {"another month", true, At(4, 1, 0, 0), true, 1000, true},
        {"no UI core", true, At(3, 30, 0, 0), false, 0, false},
        {"no record", false, At(3, 10, 9, 30), false, 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.due, DDI::IsAcquisitionDue(c.record ? &stored : nullptr, c.now, c.core, c.interval)) << c.name;
    // The 31st against the 1st of the next month.
    stored.acquired = At(1, 31, 23, 0);
    // One hour later by the clock, far short of the 1000 hours, but the month has changed.
    EXPECT_TRUE(DDI::IsAcquisitionDue(&stored, At(2, 1, 0, 0), true, 1000));
    SYSTEMTIME nextYear = At(1, 31, 23, 0);
    // Month, day and time are the same as stored, so only the comparison of the year can make this
    // due.
    nextYear.wYear = 2027;
    EXPECT_TRUE(DDI::IsAcquisitionDue(&stored, nextYear, true, 1000));
}

// The cases set single data bytes. Byte 9 is the lowest of the three that hold the 24 status bits,
// so 0xA5 there gives flags 0xA500, while a bit in byte 8 lies above 0xFF and gives none. Without
// type 0x108C and kind 0x82 together these bits have no effect.
TEST(StoredStatus, LevelsAndFlagsOfTheRecord) {
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, BYTE>> bytes;
        uint32_t flags;
    } cases[] = {
        {"0x108C with kind 0x82: the 24 status bits", {{2, 0x10}, {3, 0x8C}, {6, 0x82}, {9, 0xA5}}, 0xA500},
        {"0x108C with kind 0x82, bits above 0xFF ignored", {{2, 0x10}, {3, 0x8C}, {6, 0x82}, {8, 0x01}}, 0},
        {"0x108C with another kind", {{2, 0x10}, {3, 0x8C}, {6, 0x81}, {9, 0xA5}}, 0},
        {"0xA0B with bits 0x3", {{2, 0x0A}, {3, 0x0B}, {15, 0x03}}, 0x100},
        {"0xA0B with bit 0x2", {{2, 0x0A}, {3, 0x0B}, {15, 0x02}}, 0x100},
        {"another type with bits 0x3", {{2, 0x0A}, {3, 0x0C}, {15, 0x03}}, 0},
        // 0x90 in byte 15: bits 0x80 and 0x10; 0x45 in 14: 0x4000, 0x400, 0x100;
        // 0x82 in 13: 0x800000 (no flag) and 0x20000.
        {"the 48 status bits of every printer", {{15, 0x90}, {14, 0x45}, {13, 0x82}},
         0x08 | 0x01 | 0x10 | 0x400 | 0x100 | 0x80},
        {"bits 0x4000-0x8000 and 0x200000", {{14, 0xC0}, {13, 0x20}}, 0x10 | 0x20 | 0x8000},
    };
    for (const auto& c : cases) {
        const std::string raw = StatusBlock(c.bytes);
        auto reply = DDI::CreateRequestStatus(reinterpret_cast<const BYTE*>(raw.data()), raw.size());
        ASSERT_NE(reply, nullptr) << c.name;
        DDI::TonerAndPhotoStatusRecord r{};
        ASSERT_EQ(1, DDI::StoreStatusRecord(reply.get(), &r));
        EXPECT_EQ(c.flags, r.flags) << c.name << std::hex << " got 0x" << r.flags;
    }
    // The levels skip bytes 20 to 22: the 99s in 20 and 22 must not appear in the result. 0xFF and
    // 0x80 show the signed read, -1 and -128.
    const std::string raw = StatusBlock({{16, 0xFF}, {17, 50}, {18, 0x80}, {19, 1}, {23, 2}, {24, 3}, {25, 4}, {26, 100},
                                         {20, 99}, {22, 99}});
    auto reply = DDI::CreateRequestStatus(reinterpret_cast<const BYTE*>(raw.data()), raw.size());
    DDI::TonerAndPhotoStatusRecord r{};
    ASSERT_EQ(1, DDI::StoreStatusRecord(reply.get(), &r));
    const int32_t want[8] = {-1, 50, -128, 1, 2, 3, 4, 100};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], r.levels[i]) << "level " << i + 1;
    EXPECT_EQ(0, DDI::StoreStatusRecord(reply.get(), nullptr));
}

// Follows one record from the printer to the store and back: byte 26 is level 8, so 0xFE arrives
// as -2, and bit 0x10 of byte 15 becomes flag 0x01.
TEST_F(Bidi, RequestStatusStoresTheRecordWithTheTime) {
    manager.now = At(5, 6, 7, 8);
    WriteFile(QkapiFolder() / "status.bin", StatusBlock({{16, 40}, {26, 0xFE}, {15, 0x10}}));
    DDI::CBidi bidi;
    ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0));
    ASSERT_EQ(1, bidi.RequestStatus(&manager));
    ASSERT_TRUE(manager.stored);
    auto r = Record(*manager.stored);
    EXPECT_EQ(5, r.acquired.wMonth);
    EXPECT_EQ(8, r.acquired.wMinute);
    EXPECT_EQ(40, r.levels[0]);
    EXPECT_EQ(-2, r.levels[7]);
    EXPECT_EQ(0x01u, r.flags);
    DDI::TonerAndPhotoStatusRecord read{};
    EXPECT_EQ(1, bidi.ReadStoredStatus(&manager, &read));
    EXPECT_EQ(0, std::memcmp(&read, manager.stored->data(), 52));
    EXPECT_EQ(1, Count("QKCloseChannel"));

    // A total status where the status block was expected: an all-zero record.
    WriteFile(QkapiFolder() / "status.bin", StatusBlock({{16, 40}}, 0x81));
    // The request counts as done although the block was of another version, and the earlier record
    // is overwritten.
    ASSERT_EQ(1, bidi.RequestStatus(&manager));
    // The time is zero too, because it is taken only once the block is accepted.
    EXPECT_EQ(std::vector<BYTE>(52, 0), *manager.stored);
    // No status: nothing stored.
    fs::remove(QkapiFolder() / "status.bin");
    manager.stored.reset();
    EXPECT_EQ(0, bidi.RequestStatus(&manager));
    EXPECT_FALSE(manager.stored);
    EXPECT_EQ(0, bidi.ReadStoredStatus(&manager, &read));
    EXPECT_EQ(0, bidi.DiscardStoredStatus(&manager));
}

// Among these cases only the missing status utility gives 0; a printer that does not answer still
// gives 1, with a message and the old record deleted. Cases that stop earlier must not open a
// channel and must leave the record as it was.
TEST_F(Bidi, AutoAcquireAsksWhenDueAndDropsTheRecordOnFailure) {
    const std::string block = StatusBlock({{16, 77}});
    const std::vector<BYTE> old(52, 0xAB);  // another year: always due
    struct Case {
        const char* name;
        bool utility, core, statusFile;
        std::map<DWORD, int> items;
        int result;
        bool asked;      // the printer was asked for its status
        bool kept;       // the old record is still there
        bool box;        // text 7017 was shown
    } cases[] = {
        {"no status utility", false, true, true, {{245, 0}}, 0, false, true, false},
        {"no UI core", true, false, true, {}, 1, false, true, false},
        {"automatic acquisition off", true, true, true, {{831, 1}, {245, 0}}, 1, false, true, false},
        {"never", true, true, true, {{831, 0}, {245, -2}}, 1, false, true, false},
        {"every page start", true, true, true, {{831, 0}, {245, 0}}, 1, true, false, false},
        {"due after 2 hours", true, true, true, {{245, 2}}, 1, true, false, false},
        {"failed request", true, true, false, {{245, 0}}, 1, true, false, true},
    };
    for (const auto& c : cases) {
        WriteIni(Ini());
        if (c.statusFile) WriteFile(QkapiFolder() / "status.bin", block);
        else fs::remove(QkapiFolder() / "status.bin");
        manager.utility = c.utility;
        manager.hasCore = c.core;
        manager.items = c.items;
        // Set again for each case, since a case that asks the printer replaces or deletes it.
        manager.stored = old;
        manager.boxes.clear();
        DDI::CBidi bidi;
        EXPECT_EQ(c.result, bidi.AutoAcquire(&manager, HWND(0x77))) << c.name;
        EXPECT_EQ(c.asked, Count("QKOpenChannel") > 0) << c.name;
        EXPECT_EQ(c.kept, manager.stored == old) << c.name;
        if (c.asked && !c.box) {
            ASSERT_TRUE(manager.stored) << c.name;
            EXPECT_EQ(77, Record(*manager.stored).levels[0]) << c.name;
        }
        ASSERT_EQ(c.box ? 1u : 0u, manager.boxes.size()) << c.name;
        if (c.box) {
            EXPECT_FALSE(manager.stored) << c.name;
            EXPECT_EQ(u"Driver", manager.boxes[0].caption);
            EXPECT_EQ(u"Acquisition failed", manager.boxes[0].body);
            EXPECT_EQ(UINT(MB_OK), manager.boxes[0].style);
            EXPECT_EQ(HWND(0x77), manager.boxes[0].owner);
        }
    }
    // Stored at 09:30 with an interval of 2 hours: not due at 11:29.
    WriteIni(Ini());
    WriteFile(QkapiFolder() / "status.bin", block);
    manager.utility = manager.hasCore = true;
    manager.items = {{245, 2}};
    DDI::TonerAndPhotoStatusRecord r{};
    r.acquired = At(3, 10, 9, 30);
    manager.stored.emplace(reinterpret_cast<BYTE*>(&r), reinterpret_cast<BYTE*>(&r) + 52);
    manager.now = At(3, 10, 11, 29);
    DDI::CBidi bidi;
    EXPECT_EQ(0, bidi.IsAcquisitionDue(&manager));
    // Not being due is a success too: 1 without a channel being opened.
    EXPECT_EQ(1, bidi.AutoAcquire(&manager, nullptr));
    EXPECT_EQ(0, Count("QKOpenChannel"));
    manager.now = At(3, 10, 11, 30);
    EXPECT_EQ(1, bidi.IsAcquisitionDue(&manager));
    EXPECT_EQ(1, bidi.AutoAcquire(&manager, nullptr));
    // The count started at the INI written before the check at 11:29, so this one open belongs to
    // the call at 11:30.
    EXPECT_EQ(1, Count("QKOpenChannel"));
    EXPECT_EQ(1, bidi.DiscardStoredStatus(&manager));
}

namespace {

// The selections a UI core receives; every function has items 1 and 2.
struct SelectionLog : DDI::IConfigurationCore {
    std::vector<std::pair<DWORD, LONG>> log;
    // These three are the functions the test below looks for in the log; for other numbers Items
    // is empty and HasItem false.
    bool HasFunction(DWORD f) override { return f == 541 || f == 596 || f == 805; }
    int FunctionKind(DWORD) override { return 0; }
    std::vector<LONG> Items(DWORD f) override { return HasFunction(f) ? std::vector<LONG>{1, 2} : std::vector<LONG>{}; }
    bool HasItem(DWORD f, LONG i) override { return HasFunction(f) && (i == 1 || i == 2); }
    std::optional<LONG> Attribute(DWORD, LONG, const char16_t*) override { return std::nullopt; }
    void SetAttribute(DWORD, LONG, const char16_t*, LONG) override {}
    void Select(DWORD f, LONG i) override { log.push_back({f, i}); }
};

}  // namespace

// Initialize is not called here: GetFromPrinter prepares the library itself. Its first three
// selections, 596 to 2, 805 to 1 and 596 to 1, do not depend on the block, as they appear on
// failure as well.
TEST_F(Bidi, GetFromPrinterAppliesTheBlockOrShowsWhyNot) {
    SelectionLog core;
    manager.configuration = &core;
    // Bit 0x20 of byte 55 is what Option541 reads; the selection of item 1 of function 541 is
    // expected from it.
    WriteFile(QkapiFolder() / "status.bin", StatusBlock({{55, 0x20}}));
    DDI::CBidi bidi;
    ASSERT_EQ(1, bidi.GetFromPrinter(&manager));
    ASSERT_GE(core.log.size(), 5u);
    const std::vector<std::pair<DWORD, LONG>> first = {{596, 2}, {805, 1}, {596, 1}};
    const std::vector<std::pair<DWORD, LONG>> head(core.log.begin(), core.log.begin() + 3);
    EXPECT_EQ(first, head);
    EXPECT_NE(core.log.end(), std::find(core.log.begin(), core.log.end(), std::pair<DWORD, LONG>{541, 1}));
    EXPECT_TRUE(manager.boxes.empty());

    // No status block: text 7006 under 1240, no owner, and nothing applied.
    fs::remove(QkapiFolder() / "status.bin");
    core.log.clear();
    EXPECT_EQ(0, bidi.GetFromPrinter(&manager));
    // The whole log is compared this time: after the first three selections nothing may follow.
    EXPECT_EQ(first, core.log);
    ASSERT_EQ(1u, manager.boxes.size());
    EXPECT_EQ(u"Library busy", manager.boxes[0].body);
    EXPECT_EQ(u"Driver", manager.boxes[0].caption);
    EXPECT_EQ(nullptr, manager.boxes[0].owner);
    EXPECT_EQ(UINT(MB_OK), manager.boxes[0].style);

    // Without a UI core nothing is attempted.
    manager.configuration = nullptr;
    EXPECT_EQ(0, bidi.GetFromPrinter(&manager));
    // Still the box from the failure above, so this refusal shows no message.
    EXPECT_EQ(1u, manager.boxes.size());
}

// FakeManager notes in each wait entry how many status reads and boxes there were at that moment,
// and the test reads the order of events from those counts.
TEST_F(Bidi, TheWaitDialogIsShownWhileThePrinterIsAsked) {
    // The status is read with a size probe and a read; the dialog is shown
    // with text 5012 before and closed after, before any message box, and
    // closed on a failed exchange too.
    SelectionLog core;
    manager.configuration = &core;
    // statusReads is 2 when the printer has a block, the probe and the read, and 1 when the probe
    // finds nothing and the read is left out.
    struct Case {
        const char* name;
        bool getFromPrinter;  // else RequestStatus
        bool status;          // the printer has a status block
        bool window;          // the dialog could be made
        int result, statusReads;
    } cases[] = {
        {"get from printer", true, true, true, 1, 2},
        {"get from printer, no status", true, false, true, 0, 1},
        {"request status", false, true, true, 1, 2},
        {"request status, no status", false, false, true, 0, 1},
        {"no dialog: the exchange goes on", false, true, false, 1, 2},
    };
    for (const auto& c : cases) {
        WriteIni(Ini());
        if (c.status) WriteFile(QkapiFolder() / "status.bin", StatusBlock({{16, 9}}));
        else fs::remove(QkapiFolder() / "status.bin");
        manager.waits.clear();
        manager.boxes.clear();
        manager.waitWindow = c.window;
        DDI::CBidi bidi;
        ASSERT_EQ(1, bidi.Initialize(&manager, nullptr, 0)) << c.name;
        EXPECT_EQ(c.result, c.getFromPrinter ? bidi.GetFromPrinter(&manager) : bidi.RequestStatus(&manager)) << c.name;
        ASSERT_EQ(2u, manager.waits.size()) << c.name;
        EXPECT_TRUE(manager.waits[0].shown);
        EXPECT_EQ(DDI::kTextWaitForPrinter, manager.waits[0].message) << c.name;
        EXPECT_EQ(0, manager.waits[0].statusReads) << c.name;
        EXPECT_FALSE(manager.waits[1].shown);
        // Holds for the null handle too: the close is called with it even when no dialog could be
        // made.
        EXPECT_EQ(manager.waits[0].window, manager.waits[1].window) << c.name;
        EXPECT_EQ(c.statusReads, manager.waits[1].statusReads) << c.name;
        // A box counted here would have been shown while the dialog was still open.
        EXPECT_EQ(0, manager.waits[1].boxes) << c.name;
        // GetFromPrinter reports a failure itself; RequestStatus only returns 0 and leaves the
        // message to its caller, as AutoAcquire shows one.
        EXPECT_EQ(c.getFromPrinter && !c.result ? 1u : 0u, manager.boxes.size()) << c.name;
    }
    manager.waitWindow = true;
}

