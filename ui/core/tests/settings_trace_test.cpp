// The trace log and the small services: line layout, the switch, the size
// bound, who may switch tracing on, and the string, file and spooler helpers.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <locale.h>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/tests/settings_fixture.h"
#include "ui/core/traceservices.h"
#include "platform/base/tests/regex.h"
#include "platform/base/tests/scoped_env.h"

using namespace settings_test;

namespace {

// Checks tracing from the outside: SetMode writes the TraceMode text to the settings store,
// WriteTraceLog is called, and the bytes of the log file are compared. As the switch lives in the
// store, a test has to set it before it expects output. The account test forks a child that gives
// up root and tries to set the switch through its own object. The later tests call the secret
// blanking, string, file, spooler and locale helpers directly and look at their results.
class TraceLog : public SettingsTest {
protected:
    static std::filesystem::path LogFile() { return AppData() / "ZAVRO" / "PRINTER" / "trace.log"; }
    static void SetMode(const char16_t* text) { StoreSetText(u"SOFTWARE\\ZAVRO\\PRINTER\\", u"TraceMode", text); }
};

TEST_F(TraceLog, LinesHaveTheFixedLayout) {
    SetMode(u"1");
    WriteTraceLog("CConvPageDev::GetDEVMODE START", nullptr, 1, 0);
    WriteTraceLog("ENTRY DrvDocumentPropertySheets", nullptr);
    // Exactly the padding width, the boundary at which no space is added any more.
    std::string exactly40(40, 'm');
    WriteTraceLog(exactly40.c_str(), nullptr);
    std::string text = ReadText(LogFile());

    // message padded to 40, " ,", hh::mm::ss.mmm, process id, thread id, CRLF.
    zv_test::Regex line(R"((.{40,}) ,([0-9]{2})::([0-9]{2})::([0-9]{2})\.([0-9]{3}),([0-9]{4,}),([0-9]{4,})\r\n)");
    std::string rebuilt;
    std::vector<std::string> messages;
    // Groups 2 to 5 are the time, 6 the process id and 7 the thread id. The matches are also
    // joined again, because FindAll alone would pass over stray bytes between lines without
    // notice.
    for (const zv_test::RegexMatch& m : line.FindAll(text)) {
        rebuilt += m.str();
        messages.push_back(m[1]);
        EXPECT_LT(std::stoi(m[2]), 24);
        EXPECT_LT(std::stoi(m[3]), 60);
        // Allows second 60, a leap second.
        EXPECT_LT(std::stoi(m[4]), 61);
        // The ids have at least four digits; stoi reads them as decimal even with leading zeros,
        // so "0042" equals 42.
        EXPECT_EQ(static_cast<int>(GetCurrentProcessId()), std::stoi(m[6]));
        EXPECT_EQ(static_cast<int>(GetCurrentThreadId()), std::stoi(m[7]));
    }
    EXPECT_EQ(text, rebuilt) << "every byte belongs to a well-formed line";
    ASSERT_EQ(3u, messages.size());
    // The message has 30 characters, so ten spaces follow; the next one has 31 and gets nine.
    EXPECT_EQ("CConvPageDev::GetDEVMODE START          ", messages[0]);
    EXPECT_EQ("ENTRY DrvDocumentPropertySheets         ", messages[1]);
    EXPECT_EQ(exactly40, messages[2]) << "40 characters or more: no padding, \" ,\" follows directly";

    // The hour is UTC.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // The first " ," sits right after the 40 characters of the padded message, so the hour starts
    // two characters further on.
    auto hourAt = text.find(" ,") + 2;
    int hour = std::stoi(text.substr(hourAt, 2));
    // The clock is read after the line was written, so the hour may have moved on in between: a
    // logged 23 with a current 0 is accepted through the modulo.
    EXPECT_TRUE(hour == now.wHour || (hour + 1) % 24 == now.wHour);
}

TEST_F(TraceLog, NothingIsWrittenWithTracingOff) {
    WriteTraceLog("no store", nullptr);
    // Each of these reads as an even number: 0, 2, 16 for the hexadecimal text, and 0 for text
    // that is no number. The odd 3 below does switch tracing on, so being non-zero is not enough.
    for (const char16_t* mode : {u"0", u"2", u"0x10", u"none"}) {
        SetMode(mode);
        WriteTraceLog("off", "raw");
        EXPECT_FALSE(std::filesystem::exists(LogFile())) << zv::ToUtf8(mode);
    }
    SetMode(u"3");
    WriteTraceLog("on", nullptr);
    EXPECT_TRUE(std::filesystem::exists(LogFile()));
    // Switching off takes effect at the next line.
    SetMode(u"0");
    // Read after switching off, so the comparison covers just the last call.
    auto before = ReadText(LogFile());
    WriteTraceLog("off again", nullptr);
    EXPECT_EQ(before, ReadText(LogFile()));
}

TEST_F(TraceLog, RawTextAndLongMessages) {
    SetMode(u"1");
    WriteTraceLog(nullptr, "dump 00 01 02\r\n");
    WriteTraceLog(nullptr, "tail");
    EXPECT_EQ("dump 00 01 02\r\ntail", ReadText(LogFile())) << "raw text only: no time stamp";
    // Starts the next part with no log, so that the file size can be checked exactly.
    std::filesystem::remove(LogFile());

    std::string longMessage(300, 'L');
    // The cut also takes the time stamp and the line end, since 300 characters already pass the
    // bound. What is left is 255 characters of message plus the one raw character, 256 bytes.
    WriteTraceLog(longMessage.c_str(), "R");
    std::string text = ReadText(LogFile());
    EXPECT_EQ(256u, text.size()) << "the line is cut at 255 characters, then the raw text";
    EXPECT_EQ(std::string(255, 'L'), text.substr(0, 255));
    EXPECT_EQ('R', text.back());
}

TEST_F(TraceLog, TheLogIsBoundedInSize) {
    SetMode(u"1");
    std::filesystem::create_directories(LogFile().parent_path());
    // Fills the log to exactly the limit, the smallest size at which the next line must start a
    // new file.
    WriteText(LogFile(), std::string(kTraceLogLimit, 'x'));
    WriteTraceLog("after the limit", nullptr);
    auto old = AppData() / "ZAVRO" / "PRINTER" / "trace.log.old";
    ASSERT_TRUE(std::filesystem::exists(old));
    // The old log keeps its exact size, so the new line went to the new file and not to the end of
    // the old one.
    EXPECT_EQ(kTraceLogLimit, std::filesystem::file_size(old));
    std::string text = ReadText(LogFile());
    EXPECT_EQ(0u, text.find("after the limit")) << "a new log begins";
    // The log is not readable by other accounts.
    struct stat st{};
    ASSERT_EQ(0, stat(LogFile().c_str(), &st));
    EXPECT_EQ(0u, st.st_mode & 0007);
}

// An account outside the store's group may read the trace switch but cannot
// turn tracing on.
TEST_F(TraceLog, OtherAccountsCannotSwitchTracingOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    DDI::CIFAUDF s;
    // SetTraceMode does not create the base key, so the key has to exist before the switch can be
    // set to 0.
    StoreCreate(u"SOFTWARE\\ZAVRO\\PRINTER");
    ASSERT_TRUE(s.SetTraceMode(0));
    // Let the other account reach the root's folders (as on a real machine).
    for (auto p = zv::Root(); p != p.root_path(); p = p.parent_path()) {
        struct stat st{};
        // Adds read and search rights for others on the root and each folder above it. Without
        // them the child would fail on the path, and the refusal would prove nothing about the
        // store.
        if (stat(p.c_str(), &st) == 0) chmod(p.c_str(), st.st_mode | 0005);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        DDI::CIFAUDF other;
        bool switched = other.SetTraceMode(1) != 0;
        // _exit ends the child at once, so it does not run on into the remaining tests or the test
        // program's own cleanup.
        _exit(switched ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: switched on by another account; 3: could not change account";
    // Asks the store again from the parent, so a child that reported failure but still changed the
    // value would be caught.
    EXPECT_EQ(0, s.GetTraceMode());
}

TEST(TraceSecrets, DevmodeSecretsAreBlanked) {
    std::vector<BYTE> dm(7000, 0xAB);
    BlankDevmodeSecrets(dm.data(), dm.size());
    for (size_t i = 0; i < dm.size(); ++i) {
        // Forty bytes, offsets 2212 to 2251, must be zero; the filler is non-zero, so one byte too
        // many or too few shows.
        bool secret = i >= 2212 && i < 2252;
        ASSERT_EQ(secret ? 0 : 0xAB, dm[i]) << i;
    }
    // The image ends inside the secret range: just bytes 2212 to 2215 exist to be blanked, and the
    // length must stop the write there.
    std::vector<BYTE> shortImage(2216, 0xAB);
    BlankDevmodeSecrets(shortImage.data(), shortImage.size());
    EXPECT_EQ(0xAB, shortImage[2211]);
    EXPECT_EQ(0, shortImage[2215]);
    BlankDevmodeSecrets(nullptr, 7000);
}

// ---- Small services ------------------------------------------------------------------

TEST(SmallServices, StripPrinterName) {
    // The text is cut at the first comma before the part after the last backslash is taken.
    // "a,b\c" shows the order: it gives "a", whereas the other order would give "c".
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"\\\\server\\queue,winspool,Ne00:", u"queue"},
        {u"\\\\server\\queue", u"queue"},
        {u"ZV-P4500", u"ZV-P4500"},
        {u"a,b\\c", u"a"},
        {u"", u""},
        {u"trailing\\", u""},
    };
    for (auto [in, out] : cases) {
        std::u16string s = in;
        StripPrinterName(&s);
        EXPECT_EQ(std::u16string(out), s) << zv::ToUtf8(in);
    }
}

TEST(SmallServices, EndsWithIgnoreCase) {
    EXPECT_EQ(1, EndsWithIgnoreCase(u"model.XML", u".xml"));
    EXPECT_EQ(1, EndsWithIgnoreCase(u"ABC", u"abc"));
    EXPECT_EQ(1, EndsWithIgnoreCase(u"abc", u""));
    // The text is shorter than the ending here, so a comparison counted from the end must check
    // the lengths first.
    EXPECT_EQ(0, EndsWithIgnoreCase(u"xml", u".xml"));
    EXPECT_EQ(0, EndsWithIgnoreCase(u"model.xmlx", u".xml"));
    EXPECT_EQ(0, EndsWithIgnoreCase(nullptr, u"a"));
    EXPECT_EQ(0, EndsWithIgnoreCase(u"a", nullptr));
}

// A suite name of its own is needed, since GoogleTest does not let TEST and TEST_F share one and
// SmallServices uses TEST.
class FileServices : public SettingsTest {};

TEST_F(FileServices, FileExistsAndCreateSubFolder) {
    WriteText(zv::MapPath(std::u16string_view(u"C:\\Files\\a.txt")), "a");
    EXPECT_EQ(1, FileExists(u"C:\\Files\\a.txt"));
    EXPECT_EQ(1, FileExists(u"c:\\FILES\\A.TXT")) << "found without regard to case";
    EXPECT_EQ(1, FileExists(u"C:\\Files\\?.txt")) << "a pattern";
    EXPECT_EQ(0, FileExists(u"C:\\Files\\*.dat"));
    EXPECT_EQ(0, FileExists(u"C:\\Files")) << "a folder";
    EXPECT_EQ(0, FileExists(u"C:\\Files\\b.txt"));
    EXPECT_EQ(0, FileExists(nullptr));

    std::u16string folder = u"C:\\Files";
    EXPECT_EQ(1, CreateSubFolder(&folder, u"Sub"));
    EXPECT_EQ(u"C:\\Files\\Sub", folder);
    EXPECT_TRUE(std::filesystem::is_directory(zv::MapPath(std::u16string_view(folder))));
    // A folder that already ends in a backslash must not get a second one before the new part.
    folder = u"C:\\Files\\";
    EXPECT_EQ(1, CreateSubFolder(&folder, u"Sub")) << "already there";
    EXPECT_EQ(u"C:\\Files\\Sub", folder);
    // The parent is missing too, and the call does not make it: one level is created at most.
    folder = u"C:\\No\\Such";
    EXPECT_EQ(0, CreateSubFolder(&folder, u"X"));
    EXPECT_EQ(u"C:\\No\\Such\\X", folder) << "extended even on failure";
    folder.clear();
    EXPECT_EQ(0, CreateSubFolder(&folder, u"X"));
    EXPECT_EQ(u"", folder);
}

TEST_F(FileServices, PrinterAndDriverInformation) {
    InstallSample();
    EXPECT_EQ(nullptr, AllocPrinterInfo2(nullptr));
    EXPECT_EQ(nullptr, AllocDriverInfo2(nullptr));
    HANDLE h = OpenPrinterHandle();
    // The block belongs to the caller, who frees it with GlobalFree; the strings are read before
    // that, while the block is still there.
    PRINTER_INFO_2W* p = AllocPrinterInfo2(h);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(std::u16string(kPrinter), p->pPrinterName);
    EXPECT_EQ(std::u16string(kDriver), p->pDriverName);
    GlobalFree(p);
    DRIVER_INFO_2W* d = AllocDriverInfo2(h);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(std::u16string(kDriver), d->pName);
    EXPECT_EQ(0, lstrcmpiW(IniPath().c_str(), d->pDataFile));
    GlobalFree(d);
    ClosePrinter(h);

    // Information longer than the room it is first read into is read whole.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // Opened with full access, because changing the printer needs more than the plain use access
    // that OpenPrinterHandle asks for by default.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &all));
    p = AllocPrinterInfo2(h);
    ASSERT_NE(nullptr, p);
    const std::u16string comment(20000, u'c');
    // Points the field at the local string for the SetPrinterW call. GlobalFree below releases the
    // block and leaves that string alone; it is still needed for the comparison.
    p->pComment = const_cast<LPWSTR>(comment.c_str());
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(p), 0)) << GetLastError();
    GlobalFree(p);
    p = AllocPrinterInfo2(h);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(comment, p->pComment);
    EXPECT_EQ(std::u16string(kPrinter), p->pPrinterName);
    GlobalFree(p);
    ClosePrinter(h);

    std::u16string user = u"kept";
    ASSERT_EQ(1, GetCurrentUserName(&user));
    EXPECT_FALSE(user.empty());
    EXPECT_EQ(0, GetCurrentUserName(nullptr));
}

TEST(SmallServices, LocalePaper) {
    const zv_test::ScopedEnv all("LC_ALL", "C");
    // In the Windows numbering of paper sizes 9 is A4 and 1 is Letter.
    EXPECT_EQ(9u, GetLocaleDefaultPaperId());
    // A Letter locale, where the machine has one.
    if (locale_t us = newlocale(LC_PAPER_MASK, "en_US.UTF-8", static_cast<locale_t>(0))) {
        // The locale object just proves that the machine has this locale; the environment variable
        // is what the function is tested with.
        freelocale(us);
        all.Set("en_US.UTF-8");
        EXPECT_EQ(1u, GetLocaleDefaultPaperId());
    }
}

}  // namespace
