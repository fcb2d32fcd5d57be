// The driver's named settings values in the settings store: paths, types,
// sizes and the name forms of local and network printers.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/tests/settings_fixture.h"
#include "ui/core/traceservices.h"
#include "platform/base/tests/scoped_env.h"

using namespace settings_test;

namespace {

// Checks DDI::CIFAUDF from both sides: values it writes are read back through the fixture's store
// helpers, and values seeded there are read through it. Each test starts without a store, and
// several use that state to show which calls create keys and which need them to exist. Some tests
// change the store from a forked child or switch to another machine root, because an object in use
// has to notice changes it did not make itself. The capture tests also look at the files made,
// their modes and what is refused.
const std::u16string kBase = u"SOFTWARE\\ZAVRO\\PRINTER\\";
// Printers and the shared branches such as CFGXBIN, TempSTS and MultiLanguage are sub-keys of this
// model key.
const std::u16string kModel = kModelKey;
const char16_t* kModelName = u"ZAVRO ZV-P4500 VKX";

// The current user's name is one part of the LangID path, so tests build the expected path with
// the same call as the library's own user lookup offers.
std::u16string User() {
    std::u16string u;
    EXPECT_EQ(1, GetCurrentUserName(&u));
    return u;
}

class SettingsValues : public SettingsTest {};

TEST_F(SettingsValues, TraceModeTextIsReadAsACInteger) {
    DDI::CIFAUDF s;
    EXPECT_EQ(0, s.GetTraceMode()) << "no store at all";
    EXPECT_FALSE(s.SetTraceMode(5)) << "no base key";
    EXPECT_FALSE(StoreKeyExists(kBase)) << "SetTraceMode creates nothing";

    // The usual C prefixes count: 0x11 is hexadecimal and 021 octal, both 17. Leading space is
    // skipped, text after the digits is ignored, and text without digits gives 0.
    const std::pair<const char16_t*, LONG> cases[] = {
        {u"1", 1}, {u"0x11", 17}, {u"021", 17}, {u"abc", 0}, {u"-3", -3}, {u" 7", 7}, {u"3 and more", 3}};
    for (auto [text, value] : cases) {
        StoreSetText(kBase, u"TraceMode", text);
        EXPECT_EQ(value, s.GetTraceMode()) << zv::ToUtf8(text);
    }
    // Succeeds now because StoreSetText above has made the base key; the same call failed at the
    // start of the test.
    ASSERT_TRUE(s.SetTraceMode(-12));
    std::vector<uint8_t> d;
    DWORD type = 0;
    ASSERT_TRUE(StoreGet(kBase, u"TraceMode", &d, &type));
    EXPECT_EQ(REG_SZ, type);
    EXPECT_EQ(260u, d.size()) << "always 260 bytes";
    EXPECT_EQ(u"-12", StoreText(kBase, u"TraceMode"));
    EXPECT_EQ(-12, s.GetTraceMode());
    // A value longer than 260 bytes is not read.
    StoreSet(kBase, u"TraceMode", REG_SZ, std::vector<uint8_t>(300, '1'));
    EXPECT_EQ(0, s.GetTraceMode());
}

// The switch is seen at the next call whoever changes it: this process, or
// another one writing the store in between (each time the same size).
TEST_F(SettingsValues, TraceModeChangesAreSeenAtTheNextCall) {
    DDI::CIFAUDF s;
    StoreSetText(kBase, u"TraceMode", u"0");
    EXPECT_EQ(0, s.GetTraceMode());
    // Asked again with nothing changed in between, so an answer kept from the first call is
    // compared as well.
    EXPECT_EQ(0, s.GetTraceMode());
    for (int round = 0; round < 20; ++round) {
        // The text changes each round while the writer changes every two rounds: rounds 0 and 1
        // write here, 2 and 3 in a child. So each writer sets both values.
        const char16_t* text = round % 2 ? u"0" : u"1";
        if (round % 4 < 2) {
            StoreSetText(kBase, u"TraceMode", text);
        } else {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                HKEY key = nullptr;
                std::vector<uint8_t> bytes;
                // Spells out the stored form by hand, each character followed by a zero byte: "1"
                // becomes 31 00, and the terminator 00 00 follows.
                for (const char16_t* p = text; *p; ++p) bytes.push_back(uint8_t(*p)), bytes.push_back(0);
                bytes.push_back(0), bytes.push_back(0);
                // The chain stops at the first call that fails, and the child reports the outcome
                // through its exit code, which the parent checks before it asks for the value.
                bool ok = ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, kBase.c_str(), KEY_ALL_ACCESS, &key, nullptr) == 0 &&
                          ZVAUDFSetValueEx(key, u"TraceMode", 0, REG_SZ, bytes.data(), DWORD(bytes.size())) == 0 &&
                          ZVAUDFCloseKey(key) == 0;
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            // A failed write in the child ends the test here, so it cannot be mistaken for a
            // change that was not noticed.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(round % 2 ? 0 : 1, s.GetTraceMode()) << "round " << round;
        EXPECT_EQ(round % 2 ? 0 : 1, s.GetTraceMode()) << "round " << round << ", asked again";
    }
    // The store gone: no tracing, asked twice; a store made again by another
    // process is seen at the next call.
    std::filesystem::remove(AppData() / "ZAVRO" / "PRINTER" / "ZVAUDL01.AUD");
    EXPECT_EQ(0, s.GetTraceMode());
    EXPECT_EQ(0, s.GetTraceMode());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child has to make the whole store again, file and base key, since the file was
        // removed above.
        StoreSetText(kBase, u"TraceMode", u"1");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(1, s.GetTraceMode()) << "a store another process made";
}

// The switch belongs to the machine root in use: another root (named by an
// absolute ZV_ROOT, or by a relative one from another working folder) has a
// store and a switch of its own.
TEST_F(SettingsValues, TraceModeFollowsTheRoot) {
    const std::filesystem::path top = zv::Root() / "roots";
    const zv_test::ScopedEnv root("ZV_ROOT", std::getenv("ZV_ROOT"));
    // The working folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::error_code ec;
    // SetUp does not clear this folder, so what an earlier run that stopped halfway left behind is
    // removed here.
    std::filesystem::remove_all(top, ec);
    DDI::CIFAUDF s;
    // Switches the root first and writes second, so the mode goes to the store of the new root. A
    // null mode switches without touching any store.
    auto useRoot = [&](const std::filesystem::path& dir, const char16_t* mode) {
        root.Set(dir.c_str());
        if (mode) StoreSetText(kBase, u"TraceMode", mode);
    };
    // Two roots by absolute paths, the same size of store in each.
    useRoot(top / "a", u"1");
    useRoot(top / "b", u"0");
    useRoot(top / "a", nullptr);
    // Back in the first root nothing has been written since, so a value kept from the second root
    // would show as 0 here.
    EXPECT_EQ(1, s.GetTraceMode());
    useRoot(top / "b", nullptr);
    EXPECT_EQ(0, s.GetTraceMode());
    useRoot(top / "a", nullptr);
    EXPECT_EQ(1, s.GetTraceMode());
    // One relative name, two working folders.
    ASSERT_TRUE(std::filesystem::create_directories(top / "x") && std::filesystem::create_directories(top / "y"));
    std::filesystem::current_path(top / "x");
    // The relative name "r" means x/r here and y/r further down: two stores under one and the same
    // ZV_ROOT text.
    useRoot("r", u"1");
    std::filesystem::current_path(top / "y");
    useRoot("r", u"0");
    EXPECT_EQ(0, s.GetTraceMode());
    std::filesystem::current_path(top / "x");
    // ZV_ROOT has not changed since the last answer, just the working folder, so an answer tied to
    // the variable's text alone would be wrong.
    EXPECT_EQ(1, s.GetTraceMode());
    std::filesystem::current_path(top / "y");
    EXPECT_EQ(0, s.GetTraceMode());
    // Leaves the tree before it is deleted; until here the working folder is top/y.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(top, ec);
}

TEST_F(SettingsValues, ConfigurationFlagsOfLocalAndNetworkPrinters) {
    DDI::CIFAUDF s;
    EXPECT_FALSE(s.MarkConfigUpdated(kModelName)) << "no model key";
    EXPECT_FALSE(s.WriteConfigUpdateFlag(u"ZV-P4500", kModelName, 1)) << "no printer key: not created";
    // The refused write must not leave an empty printer key behind.
    EXPECT_FALSE(StoreKeyExists(kModel + u"\\ZV-P4500"));

    // The flag reads as a decimal 1.
    const std::pair<const char16_t*, bool> texts[] = {{u"1", true}, {u"0001", true}, {u"1x", true},
                                                      {u"0", false}, {u"2", false},  {u"0x1", false}};
    for (auto [text, on] : texts) {
        StoreSetText(kModel + u"\\ZV-P4500", u"CONFIG_UPDATE_FLAG_DOCPROP", text);
        // Kind 2 reads the DOCPROP value. The value must equal 1, so "2" is off, and it is read as
        // decimal: "0x1" stops at the x and gives 0, unlike the trace switch, which takes
        // hexadecimal.
        EXPECT_EQ(on, s.ReadConfigUpdateFlag(u"ZV-P4500", kModelName, 2) != 0) << zv::ToUtf8(text);
    }
    EXPECT_FALSE(s.ReadConfigUpdateFlag(u"ZV-P4500", kModelName, 3));
    EXPECT_TRUE(s.WriteConfigUpdateFlag(u"ZV-P4500", kModelName, 3)) << "another kind writes nothing";

    // Pending flags of a local printer, a network printer (full name: two key
    // parts) and another sub-key.
    for (const char16_t* p : {u"ZV-P4500", u"\\\\server\\queue"}) {
        // For the network name this puts three backslashes in a row; the empty key parts drop out
        // and model\server\queue is left, with "server" as a key of its own in between.
        std::u16string key = kModel + u"\\" + p;
        StoreSetText(key, u"CONFIG_UPDATE_FLAG_DOCPROP", u"1");
        StoreSetText(key, u"CONFIG_UPDATE_FLAG_PRNTPROP", u"1");
        EXPECT_TRUE(s.ReadConfigUpdateFlag(p, kModelName, 1));
    }
    EXPECT_TRUE(StoreKeyExists(kModel + u"\\server\\queue"));
    // This key has no flags at all, so it shows whether marking writes them anew or just changes
    // those that exist.
    StoreCreate(kModel + u"\\CFGXBIN");

    ASSERT_TRUE(s.MarkConfigUpdated(kModelName));
    // Marking reaches each key below the model at any depth used here, also "server", which came
    // about just as a parent, and CFGXBIN, which is no printer.
    for (const char16_t* p : {u"ZV-P4500", u"\\\\server\\queue", u"CFGXBIN", u"server"}) {
        std::u16string key = kModel + u"\\" + p;
        for (const char16_t* v : {u"CONFIG_UPDATE_FLAG_DOCPROP", u"CONFIG_UPDATE_FLAG_PRNTPROP"}) {
            std::vector<uint8_t> d;
            ASSERT_TRUE(StoreGet(key, v, &d)) << zv::ToUtf8(key);
            // The text "0" takes four bytes with its terminator, yet the value is stored at the
            // fixed size of 260 bytes, as the trace switch is.
            EXPECT_EQ(260u, d.size());
            EXPECT_EQ(u"0", StoreText(key, v));
        }
    }
    for (int kind : {1, 2}) {
        EXPECT_FALSE(s.ReadConfigUpdateFlag(u"ZV-P4500", kModelName, kind));
        EXPECT_FALSE(s.ReadConfigUpdateFlag(u"\\\\server\\queue", kModelName, kind));
    }

    ASSERT_TRUE(s.DeleteConfigUpdateFlags(kModelName));
    std::vector<uint8_t> d;
    // Deleting covers the same keys that marking wrote to, so no flag is left on a key that is not
    // a printer.
    for (const char16_t* p : {u"ZV-P4500", u"\\\\server\\queue", u"CFGXBIN", u"server"}) {
        EXPECT_FALSE(StoreGet(kModel + u"\\" + p, u"CONFIG_UPDATE_FLAG_DOCPROP", &d));
        EXPECT_FALSE(StoreGet(kModel + u"\\" + p, u"CONFIG_UPDATE_FLAG_PRNTPROP", &d));
        EXPECT_TRUE(StoreKeyExists(kModel + u"\\" + p)) << "the keys stay";
    }
}

TEST_F(SettingsValues, PrinterNameForms) {
    EXPECT_EQ(u",,server,queue", MakePrinterKeyName(u"\\\\server\\queue"));
    // The port part is cut at the first comma before the backslashes turn into commas. In the
    // other order the leading comma of the result would count as the cut and leave nothing.
    EXPECT_EQ(u",,server,queue", MakePrinterKeyName(u"\\\\server\\queue,winspool,Ne00:"));
    EXPECT_EQ(u"ZV-P4500", MakePrinterKeyName(u"ZV-P4500"));
    EXPECT_EQ(u"", MakePrinterKeyName(nullptr));

    DDI::CIFAUDF s;
    // Language and extended folder under the key name.
    ASSERT_TRUE(s.WriteUserLangID(kModelName, u"\\\\server\\queue", 1041));
    std::vector<uint8_t> d;
    DWORD type = 0;
    // The printer's key name is a single key part here because its backslashes became commas; the
    // raw name would split into several levels.
    ASSERT_TRUE(StoreGet(kModel + u"\\MultiLanguage\\" + User() + u"\\,,server,queue", u"LangID", &d, &type));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(Dword(1041), d);
    EXPECT_EQ(1041u, s.ReadUserLangID(kModelName, u"\\\\server\\queue"));
    // Status values under the short name.
    s.SetNames(u"\\\\server\\queue", kModelName);
    BYTE status[52];
    // The largest product is 51 * 3 = 153, which fits a byte, so all 52 values differ and a
    // shifted or shortened copy is noticed.
    for (int i = 0; i < 52; ++i) status[i] = static_cast<BYTE>(i * 3);
    ASSERT_TRUE(s.WriteTonerAndPhotoStatus(status));
    // The status lies under "queue", the name without its server, whereas the language above uses
    // the form with commas.
    ASSERT_TRUE(StoreGet(kModel + u"\\TempSTS\\queue", u"TonerAndPhotoSts", &d, &type));
    EXPECT_EQ(REG_BINARY, type);
    EXPECT_EQ(std::vector<uint8_t>(status, status + 52), d);
    BYTE back[52] = {};
    ASSERT_TRUE(s.ReadTonerAndPhotoStatus(back));
    EXPECT_EQ(0, memcmp(status, back, 52));
    // The largest DWORD has to come back as an ordinary value and not be taken for an error mark.
    ASSERT_TRUE(s.WriteTonerInterval(0xFFFFFFFFu));
    DWORD interval = 0;
    ASSERT_TRUE(s.ReadTonerInterval(&interval));
    EXPECT_EQ(0xFFFFFFFFu, interval);
    ASSERT_TRUE(s.DeleteTonerAndPhotoStatus());
    EXPECT_FALSE(s.ReadTonerAndPhotoStatus(back));
    // A second delete finds no value and reports failure, so callers cannot take a zero result as
    // proof that something is still stored.
    EXPECT_FALSE(s.DeleteTonerAndPhotoStatus());
    // A status value larger than 52 bytes is neither read nor deleted.
    StoreSet(kModel + u"\\TempSTS\\queue", u"TonerAndPhotoSts", REG_BINARY, std::vector<uint8_t>(60, 1));
    EXPECT_FALSE(s.ReadTonerAndPhotoStatus(back));
    EXPECT_FALSE(s.DeleteTonerAndPhotoStatus());
    // Confirms that the refused delete left the oversized value in place.
    EXPECT_TRUE(StoreGet(kModel + u"\\TempSTS\\queue", u"TonerAndPhotoSts", &d));
}

TEST_F(SettingsValues, UserLanguageFallsBackToTheInstallDefault) {
    DDI::CIFAUDF s;
    // Neither a user value nor an install default exists yet, and 0 is the answer for that.
    EXPECT_EQ(0u, s.ReadUserLangID(kModelName, u"ZV-P4500"));
    ASSERT_TRUE(s.WriteInstallDefaultLangID(kModelName, 1033));
    EXPECT_EQ(1033u, s.ReadUserLangID(kModelName, u"ZV-P4500"));
    ASSERT_TRUE(s.WriteUserLangID(kModelName, u"ZV-P4500", 0));
    EXPECT_EQ(1033u, s.ReadUserLangID(kModelName, u"ZV-P4500")) << "0 counts as unset";
    ASSERT_TRUE(s.WriteUserLangID(kModelName, u"ZV-P4500", 1031));
    EXPECT_EQ(1031u, s.ReadUserLangID(kModelName, u"ZV-P4500"));
    // This printer has no user value, so it gets the install default and not the 1031 stored for
    // the other printer.
    EXPECT_EQ(1033u, s.ReadUserLangID(kModelName, u"Other"));
}

// The extended folder, the user's language, the configuration flag, the
// table time and the status values are read again whenever the store
// changed, whoever changed it: this process, or another one writing between
// two reads (each time a value of the same size, so the file keeps its size;
// the interval in odd rounds with another type, so it is no interval),
// deleting the key, or removing the store file and making it again.
TEST_F(SettingsValues, KeptReadsSeeEveryChangeOfTheStore) {
    // One object serves the whole test, so anything it keeps between reads has to stand up to each
    // change below.
    DDI::CIFAUDF s;
    s.SetNames(u"ZV-P4500", kModelName);
    const std::u16string printerKey = kModel + u"\\ZV-P4500";
    const std::u16string langKey = kModel + u"\\MultiLanguage\\" + User() + u"\\ZV-P4500";
    const std::u16string timeKey = kModel + u"\\CFGXBIN\\ZV-P4500";
    const std::u16string statusKey = kModel + u"\\TempSTS\\ZV-P4500";
    // Both paths have the same length, so the change cannot be told from the size of the value.
    auto folderOf = [](int round) { return round % 2 ? u"C:\\ProgramData\\ZAVRO\\A" : u"C:\\ProgramData\\ZAVRO\\B"; };
    // Odd and even rounds differ in each value. Round 6 stores folder B, language 1036, flag "0",
    // bytes that carry 6 and a DWORD interval; round 7 stores folder A, 1031, "1", bytes that
    // carry 7 and a binary interval.
    auto write = [&](int round) {
        StoreSetText(printerKey, u"CONFIG_EXTFILE_PATH", folderOf(round));
        const DWORD lang = round % 2 ? 1031 : 1036;
        StoreSet(langKey, u"LangID", REG_DWORD, {uint8_t(lang), uint8_t(lang >> 8), 0, 0});
        StoreSetText(printerKey, u"CONFIG_UPDATE_FLAG_PRNTPROP", round % 2 ? u"1" : u"0");
        const uint8_t r = uint8_t(round);
        StoreSet(timeKey, u"FileTime", REG_BINARY, {r, 1, 2, 3, 4, 5, 6, 7});
        StoreSet(statusKey, u"TonerAndPhotoSts", REG_BINARY, std::vector<uint8_t>(52, r));
        StoreSet(statusKey, u"TonerInterval", round % 2 ? REG_BINARY : REG_DWORD, {r, 0, 0, 0});
    };
    // Runs what in a child process and waits for it.
    auto inChild = [](auto what) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            what();
            // A failed ASSERT or EXPECT in the child would not reach the parent's result, so it is
            // turned into the exit code.
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    auto expect = [&](bool present, int round, const char* what) {
        // The first ask must see the change; the second must give the same answer when nothing has
        // changed since.
        for (int ask = 0; ask < 2; ++ask) {
            std::u16string folder;
            EXPECT_EQ(present, s.ReadExtFilePath(kModelName, u"ZV-P4500", &folder) != FALSE) << what << ask;
            if (present) {
                EXPECT_EQ(folderOf(round), folder) << what << ask;
            }
            // With the keys gone the answer is 0, as this test stores no install default to fall
            // back to.
            EXPECT_EQ(present ? (round % 2 ? 1031u : 1036u) : 0u, s.ReadUserLangID(kModelName, u"ZV-P4500"))
                << what << ask;
            EXPECT_EQ(present && round % 2 == 1,
                      s.ReadConfigUpdateFlag(u"ZV-P4500", kModelName, DDI::kConfigFlagPrinterSettings) != FALSE)
                << what << ask;
            BYTE time[8] = {};
            EXPECT_EQ(present, s.ReadCfgxBinFileTime(kModelName, u"ZV-P4500", time) != FALSE) << what << ask;
            if (present) {
                EXPECT_EQ(round, time[0]) << what << ask;
            }
            BYTE status[DDI::kTonerStatusSize] = {};
            EXPECT_EQ(present, s.ReadTonerAndPhotoStatus(status) != FALSE) << what << ask;
            if (present) {
                EXPECT_EQ(std::vector<BYTE>(DDI::kTonerStatusSize, BYTE(round)),
                          std::vector<BYTE>(status, status + DDI::kTonerStatusSize))
                    << what << ask;
            }
            // A marker the store never holds in this test: when the value is missing or has the
            // wrong type, the read must fail and leave it unchanged.
            DWORD interval = 0xA5A5A5A5u;
            EXPECT_EQ(present && round % 2 == 0, s.ReadTonerInterval(&interval) != FALSE) << what << ask;
            EXPECT_EQ(present && round % 2 == 0 ? DWORD(round) : 0xA5A5A5A5u, interval) << what << ask;
        }
    };
    for (int round = 0; round < 12; ++round) {
        // Rounds 0, 1, 4, 5, 8 and 9 write in this process, the others in a child, so changes of
        // writer in both directions are covered.
        if (round % 4 < 2)
            write(round);
        else
            inChild([&] { write(round); });
        expect(true, round, round % 4 < 2 ? "this process, ask " : "another process, ask ");
    }
    // Another process deletes the keys; then the store file goes and another
    // process makes it again.
    inChild([&] {
        // The four deletes take away all the values that write() set, because each of them lies
        // directly under one of these keys.
        EXPECT_EQ(0u, ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, printerKey.c_str()));
        EXPECT_EQ(0u, ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, langKey.c_str()));
        EXPECT_EQ(0u, ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, timeKey.c_str()));
        EXPECT_EQ(0u, ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, statusKey.c_str()));
    });
    expect(false, 0, "keys deleted by another process, ask ");
    // The keys are made again by this process after another one deleted them, so a remembered
    // "missing" must be dropped too.
    write(1);
    expect(true, 1, "written again, ask ");
    std::filesystem::remove(AppData() / "ZAVRO" / "PRINTER" / "ZVAUDL01.AUD");
    expect(false, 0, "no store file, ask ");
    // The same round as before the removal, so the new store holds equal values and just the file
    // itself is new.
    inChild([&] { write(1); });
    expect(true, 1, "a store another process made, ask ");
}

TEST_F(SettingsValues, ExtendedFolderAndTableTime) {
    DDI::CIFAUDF s;
    std::u16string folder;
    EXPECT_FALSE(s.ReadExtFilePath(kModelName, u"\\\\server\\queue", &folder));
    StoreSetText(kModel + u"\\,,server,queue", u"CONFIG_EXTFILE_PATH", u"C:\\ProgramData\\ZAVRO\\X");
    ASSERT_TRUE(s.ReadExtFilePath(kModelName, u"\\\\server\\queue", &folder));
    EXPECT_EQ(u"C:\\ProgramData\\ZAVRO\\X", folder);
    // 300 bytes read as missing; 260 are taken.
    std::u16string long150(149, u'x');
    // 149 characters and the terminator are 150 units, 300 bytes. The 129 below make 130 units,
    // 260 bytes, which is the largest size taken.
    StoreSetText(kModel + u"\\,,server,queue", u"CONFIG_EXTFILE_PATH", long150);
    EXPECT_FALSE(s.ReadExtFilePath(kModelName, u"\\\\server\\queue", &folder));
    std::u16string long130(129, u'y');
    StoreSetText(kModel + u"\\,,server,queue", u"CONFIG_EXTFILE_PATH", long130);
    ASSERT_TRUE(s.ReadExtFilePath(kModelName, u"\\\\server\\queue", &folder));
    EXPECT_EQ(long130, folder);

    const BYTE time[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE back[8] = {};
    // Without a printer name the value belongs to the CFGXBIN key itself; it has not been written
    // yet, so the read fails.
    EXPECT_FALSE(s.ReadCfgxBinFileTime(kModelName, nullptr, back));
    ASSERT_TRUE(s.WriteCfgxBinFileTime(kModelName, nullptr, time));
    ASSERT_TRUE(s.ReadCfgxBinFileTime(kModelName, nullptr, back));
    EXPECT_EQ(0, memcmp(time, back, 8));
    // Passes the name in its comma form for writing and the plain printer name for reading below;
    // both must end at the same key.
    ASSERT_TRUE(s.WriteCfgxBinFileTime(kModelName, u",,server,queue", time));
    std::vector<uint8_t> d;
    DWORD type = 0;
    ASSERT_TRUE(StoreGet(kModel + u"\\CFGXBIN\\,,server,queue", u"FileTime", &d, &type));
    EXPECT_EQ(REG_BINARY, type);
    EXPECT_EQ(8u, d.size());
    ASSERT_TRUE(s.ReadCfgxBinFileTime(kModelName, u"\\\\server\\queue", back)) << "read under the key name";
    // A shorter value is read as far as it goes; what it lacks is 0.
    StoreSet(kModel + u"\\CFGXBIN", u"FileTime", REG_BINARY, {9, 8, 7});
    // The filler is non-zero, so the zeros expected after the three stored bytes prove that the
    // read clears the rest.
    memset(back, 0xEE, 8);
    ASSERT_TRUE(s.ReadCfgxBinFileTime(kModelName, nullptr, back));
    const BYTE shortTime[8] = {9, 8, 7, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(shortTime, back, 8));
}

TEST_F(SettingsValues, StaleExtendedFoldersAreCleared) {
    InstallSample();
    // Installed configuration: the sample's, version 104.
    DWORD version = 0;
    ASSERT_TRUE(GetCfgxVersion(IniPath().c_str(), &version, nullptr));
    EXPECT_EQ(104u, version);
    auto sample = ReadText(SourceDir() / "samples/model/ZVP4500C.XML");
    auto same = zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZAVRO\\Same\\ZVP4500C.XML"));
    auto older = zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZAVRO\\Older\\ZVP4500C.XML"));
    WriteText(same, sample);
    std::string old = sample;
    // Replaces exactly the 13 characters of the version element. 0x67 is 103, one below the
    // installed 104, and shows that hexadecimal text is understood.
    old.replace(old.find("<am a=\"104\"/>"), 13, "<am a=\"0x67\"/>");
    WriteText(older, old);
    // The third argument names another folder to read the configuration from; null in the first
    // call meant the installed one.
    ASSERT_TRUE(GetCfgxVersion(IniPath().c_str(), &version, u"C:\\ProgramData\\ZAVRO\\Older"));
    EXPECT_EQ(0x67u, version);
    EXPECT_FALSE(GetCfgxVersion(IniPath().c_str(), &version, u"C:\\ProgramData\\ZAVRO\\Missing"));
    // Version text that is no number reads as 0, as a C conversion reads it.
    for (const char* text : {"abc", "", "12abc", "-1"}) {
        std::string odd = sample;
        odd.replace(odd.find("<am a=\"104\"/>"), 13, std::string("<am a=\"") + text + "\"/>");
        WriteText(zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZAVRO\\Odd\\ZVP4500C.XML")), odd);
        // Set to a value that none of the texts gives, so a call that succeeds without writing the
        // version would fail the comparison.
        version = 77;
        ASSERT_TRUE(GetCfgxVersion(IniPath().c_str(), &version, u"C:\\ProgramData\\ZAVRO\\Odd")) << text;
        // Digits count up to the first other character, so "12abc" gives 12; "-1" wraps to
        // 0xFFFFFFFF in the unsigned result, and "abc" and the empty text give 0.
        EXPECT_EQ(std::string(text) == "12abc" ? 12u : std::string(text) == "-1" ? 0xFFFFFFFFu : 0u, version) << text;
    }

    // A holds the installed version, B an older one with a trailing backslash on the path, C a
    // folder that does not exist, and D has no value, so the walk must cope with a key that has
    // nothing to clear.
    auto seed = [&] {
        StoreSetText(kModel + u"\\A", u"CONFIG_EXTFILE_PATH", u"C:\\ProgramData\\ZAVRO\\Same");
        StoreSetText(kModel + u"\\B", u"CONFIG_EXTFILE_PATH", u"C:\\ProgramData\\ZAVRO\\Older\\");
        StoreSetText(kModel + u"\\C", u"CONFIG_EXTFILE_PATH", u"C:\\ProgramData\\ZAVRO\\Missing");
        StoreCreate(kModel + u"\\D");
    };
    seed();
    DDI::CIFAUDF s;
    ASSERT_TRUE(s.ClearStaleExtFilePaths(kModelName, IniPath().c_str()));
    std::vector<uint8_t> d;
    EXPECT_TRUE(StoreGet(kModel + u"\\A", u"CONFIG_EXTFILE_PATH", &d));
    EXPECT_FALSE(StoreGet(kModel + u"\\B", u"CONFIG_EXTFILE_PATH", &d));
    EXPECT_FALSE(StoreGet(kModel + u"\\C", u"CONFIG_EXTFILE_PATH", &d));
    seed();
    // Without an INI there is no installed version to compare with, and the extended paths are
    // removed from all the keys, also from A, which the first call kept.
    ASSERT_TRUE(s.ClearStaleExtFilePaths(kModelName, nullptr));
    for (const char16_t* k : {u"\\A", u"\\B", u"\\C"}) EXPECT_FALSE(StoreGet(kModel + k, u"CONFIG_EXTFILE_PATH", &d));
    EXPECT_FALSE(s.ClearStaleExtFilePaths(u"No Such Model", nullptr));
}

TEST_F(SettingsValues, DebugCaptureOnlyInsideTheCaptureFolder) {
    DDI::CIFAUDF s;
    const std::u16string folder = u"C:\\ProgramData\\ZAVRO\\PRINTER\\Capture\\";
    // Fills the name up so that the whole path has 200 characters, 402 bytes with the terminator,
    // well above the 260 bytes at which the text values in the other tests end.
    std::u16string path = folder + std::u16string(200 - folder.size(), u'c');
    ASSERT_EQ(200u, path.size());
    ASSERT_TRUE(s.SetDebugCapture(path.c_str()));
    std::vector<uint8_t> d;
    DWORD type = 0;
    // Unlike the other values here, the capture switch lies under the WOW6432Node branch and not
    // under kBase.
    const std::u16string key = u"SOFTWARE\\WOW6432Node\\ZAVRO\\PRINTER\\ZVCLUE";
    ASSERT_TRUE(StoreGet(key, u"ZVCLUE", &d, &type));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(Dword(1), d);
    ASSERT_TRUE(StoreGet(key, u"ZVCLUEFILE", &d, &type));
    EXPECT_EQ(REG_SZ, type);
    EXPECT_EQ(Utf16(path), d) << "all 200 characters and the terminator";

    // Covers a file elsewhere, a climb out by dot-dot, a sub-folder, the folder without a file
    // name, dot-dot as the file name, a sibling folder whose name merely begins with Capture, and
    // a network path.
    const char16_t* refused[] = {u"C:\\Windows\\System32\\config\\SAM",
                                 u"C:\\ProgramData\\ZAVRO\\PRINTER\\Capture\\..\\ZVAUDL01.AUD",
                                 u"C:\\ProgramData\\ZAVRO\\PRINTER\\Capture\\sub\\x.prn",
                                 u"C:\\ProgramData\\ZAVRO\\PRINTER\\Capture\\",
                                 u"C:\\ProgramData\\ZAVRO\\PRINTER\\Capture\\..",
                                 u"C:\\ProgramData\\ZAVRO\\PRINTER\\CaptureX\\a.prn",
                                 u"\\\\server\\share\\a.prn"};
    for (const char16_t* p : refused) {
        EXPECT_FALSE(s.SetDebugCapture(p)) << zv::ToUtf8(p);
        EXPECT_FALSE(IsDebugCapturePathAccepted(p));
    }
    EXPECT_FALSE(s.SetDebugCapture(nullptr));
    // The comma operator reads the value into d again before the comparison, so the refusals above
    // are checked against the store and not against the earlier copy.
    EXPECT_EQ(Utf16(path), (StoreGet(key, u"ZVCLUEFILE", &d), d)) << "refusals change nothing";
    EXPECT_TRUE(IsDebugCapturePathAccepted(u"c:\\programdata\\zavro\\printer\\capture\\job.prn"));
}

// The capture file is made new inside the capture folder, never opened over
// an existing file or a link, and readable by its owner only.
TEST_F(SettingsValues, DebugCaptureFileIsNeverOverwritten) {
    const std::u16string folder = u"C:\\ProgramData\\ZAVRO\\PRINTER\\Capture\\";
    std::filesystem::path host = AppData() / "ZAVRO" / "PRINTER" / "Capture";
    // Makes just the parent folder, so that the Capture folder has to come from the call under
    // test.
    std::filesystem::create_directories(host.parent_path());
    const std::u16string job = folder + u"job.prn";

    HANDLE h = OpenDebugCaptureFile(job.c_str());
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "first", 5, &written, nullptr));
    CloseHandle(h);
    struct stat st{};
    ASSERT_EQ(0, stat((host / "job.prn").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ASSERT_EQ(0, stat(host.c_str(), &st)) << "the capture folder is made when missing";
    EXPECT_EQ(0700u, st.st_mode & 0777);

    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenDebugCaptureFile(job.c_str())) << "an existing capture stays";
    EXPECT_EQ("first", ReadText(host / "job.prn"));

    // A link planted under the capture name is not followed.
    std::filesystem::path victim = AppData() / "victim.txt";
    WriteText(victim, "keep");
    // The link points to an existing file outside the capture folder, so an open that followed it
    // would reach that file; its text is compared afterwards.
    std::filesystem::create_symlink(victim, host / "link.prn");
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenDebugCaptureFile((folder + u"link.prn").c_str()));
    EXPECT_EQ("keep", ReadText(victim));

    for (const char16_t* p : {u"C:\\ProgramData\\ZAVRO\\PRINTER\\trace.log",
                              u"C:\\ProgramData\\ZAVRO\\PRINTER\\Capture\\..\\x.prn"}) {
        EXPECT_EQ(INVALID_HANDLE_VALUE, OpenDebugCaptureFile(p)) << zv::ToUtf8(p);
    }
    // With its dot-dot part resolved, the second path would name this file one level above
    // Capture, so its absence shows that the refusal came before anything was created.
    EXPECT_FALSE(std::filesystem::exists(AppData() / "ZAVRO" / "PRINTER" / "x.prn"));
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenDebugCaptureFile(nullptr));
}

TEST_F(SettingsValues, DeletingTheDriverRemovesTheModelsSubTrees) {
    DDI::CIFAUDF s;
    const char16_t* subs[] = {u"MultiLanguage", u"FavoriteData", u"CFGXBIN", u"TempSTS", u"SerialID"};
    // The value sits two levels below each sub-key, so a delete that removed just empty keys or a
    // single level would not pass.
    for (const char16_t* sub : subs) StoreSetText(kModel + u"\\" + sub + u"\\deep\\er", u"v", u"x");
    StoreSetText(kModel + u"\\ZV-P4500", u"CONFIG_UPDATE_FLAG_DOCPROP", u"1");
    EXPECT_TRUE(s.DeleteMultiLanguageKey(kModelName));
    EXPECT_TRUE(s.DeleteFavoriteDataKey(kModelName));
    EXPECT_TRUE(s.DeleteCfgxBinKey(kModelName));
    EXPECT_TRUE(s.DeleteTempStsKey(kModelName));
    EXPECT_TRUE(s.DeleteSerialIDKey(kModelName));
    // Removes the flag values but keeps the printer's key, unlike the calls above, which take away
    // whole branches.
    EXPECT_TRUE(s.DeleteConfigUpdateFlags(kModelName));
    for (const char16_t* sub : subs) EXPECT_FALSE(StoreKeyExists(kModel + u"\\" + sub)) << zv::ToUtf8(sub);
    EXPECT_TRUE(StoreKeyExists(kModel + u"\\ZV-P4500"));
    std::vector<uint8_t> d;
    EXPECT_FALSE(StoreGet(kModel + u"\\ZV-P4500", u"CONFIG_UPDATE_FLAG_DOCPROP", &d));
    EXPECT_FALSE(s.DeleteSerialIDKey(kModelName)) << "already gone";
}

TEST_F(SettingsValues, CreateStoreKeyAndProbe) {
    DDI::CIFAUDF s;
    // The store file does not exist before this; probing returns 0 and leaves a store behind.
    EXPECT_EQ(0u, s.ProbeStore());
    EXPECT_TRUE(std::filesystem::exists(AppData() / "ZAVRO" / "PRINTER" / "ZVAUDL01.AUD"));
    HKEY key = nullptr;
    // Makes both missing levels, A and B, in one call and hands an open key to the caller, who has
    // to close it.
    ASSERT_TRUE(s.CreateStoreKey((kModel + u"\\A\\B").c_str(), &key));
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(0u, ZVAUDFSetValueEx(key, u"x", 0, REG_DWORD, Dword(7).data(), 4));
    EXPECT_EQ(0u, ZVAUDFCloseKey(key));
    std::vector<uint8_t> d;
    EXPECT_TRUE(StoreGet(kModel + u"\\A\\B", u"x", &d));
    // The base key came into being as a parent of the deeper key, so the switch can be set here
    // although it fails on a fresh store.
    EXPECT_TRUE(s.SetTraceMode(1)) << "the base key now exists";
}

}  // namespace
