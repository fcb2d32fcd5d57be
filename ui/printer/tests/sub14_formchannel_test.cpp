// The form back end's binding of the bidirectional library and its two
// exchanges, against the library's stand-in over loopback sockets.
#include <gtest/gtest.h>

#include "common/snmp/testsupport/fake_agent.h"
#include "platform/base/strings.h"
#include "ui/printer/formchannel.h"
#include "ui/printer/tests/fixture.h"

namespace {

using namespace printertest;
using namespace Printer;

class FormChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Timeouts t;
        // 300 ms keeps the cases that wait for an answer that never comes short; the time-outs are
        // set once for the whole suite.
        t.bidiReceiveMs = 300;
        t.formReceiveMs = 300;
        SetTimeoutsForTests(t);
    }
    // The INI comes first so that its settings already hold when the library is initialized. A
    // failed ASSERT leaves this helper but not the test that called it.
    void Bind(const std::string& ini) {
        WriteIni(ini);
        ASSERT_EQ(1, LoadQkapi(binding, zv::ToU16(QkapiModule().string())));
        ASSERT_EQ(1, BindQkapi(binding));
    }
    void TearDown() override {
        // Null when the test has unbound already or worked on a binding of its own.
        if (binding.module != nullptr) {
            EXPECT_EQ(1, UnbindQkapi(binding));
        }
    }
    QkapiBinding binding;
};

// A non-empty name goes before the INI's. A bare file name is joined to the folder with exactly
// one backslash, a full path is taken as it stands, and what is neither gives an empty path.
TEST(FormChannelPath, LoadsOnlyByFullPath) {
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* ini;
        const char16_t* path;
    } cases[] = {
        {u"C:\\Drivers\\ZV", u"", u"zvqkapi.dll", u"C:\\Drivers\\ZV\\zvqkapi.dll"},
        {u"C:\\Drivers\\ZV\\", u"QKAPI.DLL", u"zvqkapi.dll", u"C:\\Drivers\\ZV\\QKAPI.DLL"},
        {u"C:\\Drivers\\ZV", u"D:\\Other\\QKAPI.DLL", u"", u"D:\\Other\\QKAPI.DLL"},
        {u"C:\\Drivers\\ZV", u"sub\\QKAPI.DLL", u"", u""},  // a relative folder: never searched
        {u"C:\\Drivers\\ZV", u"..", u"", u""},
        {u"C:\\Drivers\\ZV", u"", u"", u""},
        {u"", u"QKAPI.DLL", u"", u""},  // no driver folder: nothing to join
    };
    for (auto& c : cases) EXPECT_EQ(std::u16string(c.path), QkapiPath(c.folder, c.name, c.ini)) << zv::ToUtf8(c.name);
    QkapiBinding b;
    // A bare file name is refused as well, and the binding stays empty.
    EXPECT_EQ(0, LoadQkapi(b, u"zvqkapi.so"));
    EXPECT_EQ(nullptr, b.module);
}

TEST_F(FormChannel, BindFailsAndUnloadsWhenTheLibraryRefuses) {
    // The bind reports its own success as 1, so a library that answers 1 to Initialize cannot have
    // that passed on: it becomes -1, while -21 and -1 come back unchanged.
    for (const char* result : {"-21", "1", "-1"}) {
        WriteIni(std::string("[QKAPI]\nInitialize=") + result + "\n");
        // A local binding keeps the fixture's empty, so TearDown has nothing to release.
        QkapiBinding b;
        ASSERT_EQ(1, LoadQkapi(b, zv::ToU16(QkapiModule().string())));
        const LONG r = BindQkapi(b);
        EXPECT_NE(1, r) << result;
        EXPECT_EQ(std::string(result) == "1" ? -1 : std::stol(result), r);
        // A failed bind clears the module and the function pointers itself; the caller has no
        // unbind to do.
        EXPECT_EQ(nullptr, b.module);
        EXPECT_EQ(nullptr, b.send);
    }
#ifdef ZV_QK_TEST_NORECV
    // Built only when the macro names a library. The result 0 tells an absent export from a
    // refusal by the library.
    QkapiBinding b;
    ASSERT_EQ(1, LoadQkapi(b, zv::ToU16(ZV_QK_TEST_NORECV)));
    EXPECT_EQ(0, BindQkapi(b));  // an export missing
    EXPECT_EQ(nullptr, b.module);
#endif
}

TEST_F(FormChannel, AFailedReleaseKeepsTheLibraryLoaded) {
    Bind("[QKAPI]\nRelease=-7\n");
    // Kept to show that the failed release leaves this same module in the binding, with its
    // functions still set.
    const HMODULE module = binding.module;
    EXPECT_EQ(-7, UnbindQkapi(binding));
    EXPECT_EQ(module, binding.module);
    EXPECT_NE(nullptr, binding.send);
    // The library is still loaded, so the second release succeeds only because the new INI text is
    // read at the time of the call.
    WriteIni("[QKAPI]\n");
    EXPECT_EQ(1, UnbindQkapi(binding));
    EXPECT_EQ(nullptr, binding.module);
    EXPECT_EQ(nullptr, binding.release);
}

TEST_F(FormChannel, JobLanguageChannelMissingFailsAfterTenAttempts) {
    Bind("[Snmp only]\nChannels=4:2\n[Several bits]\nChannels=0x10000001:1,0x10010006:1\nReplyDir=.\n");
    EXPECT_EQ(-5, OpenPrinterChannel(binding, "Snmp only", kFormChannelJobLanguage));
    // Each attempt asks twice, once for the size and once for the entries: 10 x 2 = 20.
    EXPECT_EQ(20, Count("QKGetAvailableChannel"));  // ten probes and ten reads
    EXPECT_EQ(0, Count("QKOpenChannel"));
    // One result carries both outcomes: a positive value is the channel's handle, a negative one
    // the error.
    const LONG h = OpenPrinterChannel(binding, "Snmp only", kFormChannelSnmp);
    EXPECT_GT(h, 0);
    // A match on the first attempt adds just its two calls, 20 + 2.
    EXPECT_EQ(22, Count("QKGetAvailableChannel"));
    binding.closeChannel(ChannelHandle(h));
    // The first entry with any requested bit matches.
    for (LONG type : {kFormChannelSnmp, kFormChannelJobLanguage}) {
        const LONG c = OpenPrinterChannel(binding, "Several bits", type);
        EXPECT_GT(c, 0) << type;
        binding.closeChannel(ChannelHandle(c));
    }
    // 8 shares no bit with 0x10000001 or 0x10010006, so neither entry matches.
    EXPECT_EQ(-5, OpenPrinterChannel(binding, "Several bits", 8));
    // A printer the library does not know: its answer after the attempts.
    EXPECT_EQ(-5, OpenPrinterChannel(binding, "Nobody", kFormChannelSnmp));
}

TEST_F(FormChannel, SnmpDatagramOfExactlyTheCapacity) {
    snmptest::FakeAgent agent;
    // The agent answers with 40 plain bytes that are no SNMP message; the exchange hands them over
    // without decoding them.
    const size_t capacity = 40;
    agent.SetScript([&](const zv::snmp::Message&) {
        return std::vector<snmptest::AgentReply>{{snmptest::Bytes(capacity, 0x41), false}};
    });
    Bind("[Net]\nChannels=4:2\nSnmpPort=" + std::to_string(agent.Port()) + "\n");
    zv::snmp::Message m = zv::snmp::MakeRequest(zv::snmp::kTagGetNextRequest, "kestrl", 5, {{1, 3, 6, 1}});
    std::vector<uint8_t> request;
    ASSERT_TRUE(zv::snmp::EncodeMessage(m, request));
    // Two bytes past the capacity: index 40 takes the terminating zero, index 41 must keep its
    // 0xEE. A caller's buffer therefore needs capacity + 1 bytes.
    std::vector<BYTE> reply(capacity + 2, 0xEE);
    DWORD received = 99;
    EXPECT_EQ(1, SnmpSendReceive("Net", binding, request.data(), LONG(request.size()), reply.data(), capacity,
                                 &received));
    EXPECT_EQ(capacity, received);
    EXPECT_EQ(0, reply[capacity]);      // the terminating zero inside the buffer
    EXPECT_EQ(0xEE, reply[capacity + 1]);
    EXPECT_EQ(1, Count("QKCloseChannel"));
    // One byte more than the capacity: nothing taken.
    EXPECT_EQ(0, SnmpSendReceive("Net", binding, request.data(), LONG(request.size()), reply.data(), capacity - 1,
                                 &received));
    EXPECT_EQ(0u, received);
    // A request of length 0 is refused.
    EXPECT_EQ(0, SnmpSendReceive("Net", binding, request.data(), 0, reply.data(), capacity, &received));
}

TEST_F(FormChannel, SnmpExchangeFailures) {
    snmptest::FakeAgent agent;
    agent.SetScript([](const zv::snmp::Message&) { return std::vector<snmptest::AgentReply>{{{1, 2, 3}, false}}; });
    const std::string section = "[Net]\nChannels=4:2\nSnmpPort=" + std::to_string(agent.Port()) + "\n";
    std::vector<uint8_t> request;
    ASSERT_TRUE(zv::snmp::EncodeMessage(zv::snmp::MakeRequest(zv::snmp::kTagGetNextRequest, "kestrl", 5, {{1, 3, 6, 1}}),
                                        request));
    const LONG length = LONG(request.size());
    // The capacity of 600 passed below and one byte for the terminating zero.
    std::vector<BYTE> reply(601);
    DWORD received = 0;
    struct Case {
        const char* extra;
        int ok;
    } cases[] = {{"", 1}, {"ShortSend=1\n", 0}, {"ReceiveZero=1\n", 0}, {"Channels=0x10010002:4\n", 0}};
    // The extra line joins the [Net] section. The last case gives Channels a second time, and its
    // value replaces the SNMP channel, so no channel is opened at all.
    for (auto& c : cases) {
        Bind(section + c.extra);
        EXPECT_EQ(c.ok, SnmpSendReceive("Net", binding, request.data(), length, reply.data(), 600, &received)) << c.extra;
        // A failure has to set the size back to 0, as the first case left 3 in it.
        EXPECT_EQ(c.ok ? 3u : 0u, received);
        // One close for one open, also when the send or the receive fails; none where the open
        // itself failed.
        EXPECT_EQ(Count("QKOpenChannel") > 0 ? 1 : 0, Count("QKCloseChannel")) << "channel left open: " << c.extra;
        EXPECT_EQ(1, UnbindQkapi(binding));
    }
    // Silence: nothing within the time-out.
    agent.SetScript([](const zv::snmp::Message&) { return std::vector<snmptest::AgentReply>{}; });
    Bind(section);
    EXPECT_EQ(0, SnmpSendReceive("Net", binding, request.data(), length, reply.data(), 600, &received));
}

TEST_F(FormChannel, FormListInquiryOverTheFakePrinterAndFromReplyFiles) {
    FakePrinter& printer = FakePrinter::Get();
    // Port 0 stands for a fake printer that is not running.
    ASSERT_NE(0, printer.rkpPort) << "the fake printer (python3) did not start";
    const std::string list = "@RKP SDC FORMLIST\r\nFORM1 \"Invoice\"\r\nFORM2 \"Letter\"\r\n";
    WriteFile(printer.replies / "FORMLIST", list);
    fs::create_directories(QkapiFolder() / "usb");
    WriteFile(QkapiFolder() / "usb" / "FORMLIST", "USB LIST");
    // "Net" has a port and reaches the fake printer; "USB" has a reply folder, and its answer
    // comes from the file named after the inquiry.
    Bind("[Net]\nChannels=0x10010002:4,4:2\nRkpPort=" + std::to_string(printer.rkpPort) +
         "\n[USB]\nChannels=0x10010002:4\nReplyDir=usb\n");
    struct Case {
        const char* printer;
        std::string reply;
    } cases[] = {{"Net", list}, {"USB", "USB LIST"}};
    for (auto& c : cases) {
        DWORD size = 0;
        // The first call has no buffer: -4 with the size needed. The second, with exactly that
        // size, returns 0, which is success here, whereas SnmpSendReceive returns 1.
        EXPECT_EQ(-4, SendFormListInquiry(c.printer, binding, nullptr, 0, &size)) << c.printer;
        EXPECT_EQ(c.reply.size(), size);
        std::vector<BYTE> buffer(size);
        DWORD received = 0;
        EXPECT_EQ(0, SendFormListInquiry(c.printer, binding, buffer.data(), size, &received));
        EXPECT_EQ(c.reply.size(), received);
        EXPECT_EQ(c.reply, std::string(buffer.begin(), buffer.end()));
    }
    // The size inquiries that ended in -4 have closed their channels too.
    EXPECT_EQ(Count("QKOpenChannel"), Count("QKCloseChannel"));
    // The log shows the line feed as a backslash and an n, hence the doubled backslash.
    EXPECT_NE(std::string::npos, ReadFile(printer.dir / "log").find("@RKP SDC FORMLIST\\n"));
    // QKReceive answering 0: the error result 0 with the reported size 0.
    ASSERT_EQ(1, UnbindQkapi(binding));
    Bind("[USB]\nChannels=0x10010002:4\nReplyDir=usb\nReceiveZero=1\n");
    std::vector<BYTE> buffer(64);
    // 77 shows that the size is really written, since the result 0 alone looks like success.
    DWORD received = 77;
    EXPECT_EQ(0, SendFormListInquiry("USB", binding, buffer.data(), 64, &received));
    EXPECT_EQ(0u, received);
    // A short send: the send's result, the channel closed.
    ASSERT_EQ(1, UnbindQkapi(binding));
    Bind("[USB]\nChannels=0x10010002:4\nReplyDir=usb\nShortSend=1\n");
    // "@RKP SDC FORMLIST" and its line feed make 18 bytes, so 17 is one short; a positive result
    // is thus a failure.
    EXPECT_EQ(17, SendFormListInquiry("USB", binding, buffer.data(), 64, &received));
    EXPECT_EQ(1, Count("QKCloseChannel"));
    // Only the SNMP channel: -5 after ten attempts.
    ASSERT_EQ(1, UnbindQkapi(binding));
    Bind("[Snmp]\nChannels=4:2\n");
    EXPECT_EQ(-5, SendFormListInquiry("Snmp", binding, buffer.data(), 64, &received));
}

}  // namespace
