// DrvPrinterEvent of the zvui module, bound by name as the spooler binds it,
// on the sample installation: a created printer and a connection get their
// printer data, the settings store and the model's key; the job arranger's
// elevation entry is registered once per model when the platform has its
// list, and the driver's removal takes it away again.  The trivial events
// answer TRUE.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/files.h"
#include "platform/registry/registry.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "ui/framework/elevation.h"
#include "ui/module/tests/module_fixture.h"

namespace {

namespace fs = std::filesystem;
using PrinterEventFn = PFN_DrvPrinterEvent;
using DriverEventFn = PFN_DrvDriverEvent;
// Unescaped this is \\SERVER\ZV-P4500: the server prefix makes it a connection's name. The tests
// also add it to the spooler as a printer, so that the event can open it.
constexpr char16_t kConnection[] = u"\\\\SERVER\\ZV-P4500";

// The sub-keys of the platform's list (empty without the list).
std::vector<std::u16string> PolicyEntries() {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UIProc::kElevationPolicyKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    // The index runs until the first call that fails, which at the end of the list is simply "no
    // more items". A missing list and a list without entries therefore both come back as an empty
    // vector.
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {};
        // Set again on each turn, because the call replaces the buffer size with the length of the
        // name it returned; a short name would otherwise shrink the room for the next one.
        DWORD n = 256;
        if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name);
    }
    RegCloseKey(key);
    return names;
}

// Failures come back as the texts <no key> and <missing>, so a failed comparison shows which step
// went wrong. `type` is written on success alone; after a failure it keeps the caller's earlier
// value.
std::u16string RegText(const std::u16string& path, const WCHAR* name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
    BYTE data[1024] = {};
    // Two bytes of the zeroed buffer are held back, so a string stored without its terminator
    // still ends in a null character. A value above 1022 bytes fails the query and reads as
    // <missing>.
    DWORD t = 0, size = sizeof data - 2;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &t, data, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return u"<missing>";
    if (type) *type = t;
    // A number becomes one character made from its lowest byte: 3 gives "3". This suits values
    // from 0 to 9; larger ones would not read as decimal text.
    if (t == REG_DWORD) return std::u16string(1, char16_t(u'0' + data[0]));
    return std::u16string(reinterpret_cast<const char16_t*>(data));
}

// Creates the list key empty, which is how a test turns the platform's list on. A failed ASSERT
// returns from this helper alone, so a test that must stop there has to check HasFatalFailure()
// itself.
void MakePlatformList() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, UIProc::kElevationPolicyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Binds both event entries by name from the loaded module and raises events through those
// pointers. The helpers hand back the raw BOOL, so the tests compare with TRUE itself and not just
// with non-zero.
class PrinterEvent : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this check
        // the lookups below would go on with a module that may not be loaded.
        if (HasFatalFailure()) return;
        printerEvent = reinterpret_cast<PrinterEventFn>(GetProcAddress(module, "DrvPrinterEvent"));
        driverEvent = reinterpret_cast<DriverEventFn>(GetProcAddress(module, "DrvDriverEvent"));
        ASSERT_NE(printerEvent, nullptr);
        ASSERT_NE(driverEvent, nullptr);
        // A connection's UI process manager reads the dialog data.
        InstallDialogData();
    }
    BOOL Event(const std::u16string& printer, INT event) {
        // The entry takes a writable string, so it gets a copy and the caller's constant stays
        // untouched.
        std::u16string name = printer;
        return printerEvent(name.data(), event, 0, 0);
    }
    // Raises the delete event with a level 3 structure in which the version, the driver name and
    // the data file are filled and the rest is zero. The strings are locals that live until the
    // call returns.
    BOOL RemoveDriver() {
        std::u16string name = settings_test::kDriver, data = IniPath();
        DRIVER_INFO_3W info{};
        info.cVersion = 3;
        info.pName = name.data();
        info.pDataFile = data.data();
        return driverEvent(DRIVER_EVENT_DELETE, 3, reinterpret_cast<LPBYTE>(&info), 0);
    }
    static std::u16string Marker() { return UIProc::ElevationMarkerKey(settings_test::kDriver); }
    // Returns the value's bytes cut to their real size. A read that fails gives an empty vector,
    // which the tests take as "not set"; a value larger than 4096 bytes would look the same.
    static std::vector<uint8_t> PrinterData(const WCHAR* name) {
        HANDLE h = OpenPrinterHandle();
        std::vector<uint8_t> data(4096);
        DWORD type = 0, needed = 0;
        const DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, data.data(), DWORD(data.size()), &needed);
        ClosePrinter(h);
        data.resize(rc == ERROR_SUCCESS ? needed : 0);
        return data;
    }

    PrinterEventFn printerEvent = nullptr;
    DriverEventFn driverEvent = nullptr;
};

}  // namespace

TEST_F(PrinterEvent, TheTrivialEventsAnswerTrue) {
    // The last code, 99, is none of the spooler's named printer events, so the answer to an
    // unknown event is checked as well.
    for (INT e : {PRINTER_EVENT_DELETE, PRINTER_EVENT_DELETE_CONNECTION, PRINTER_EVENT_ATTRIBUTES_CHANGED,
                  PRINTER_EVENT_CACHE_DELETE, PRINTER_EVENT_CACHE_REFRESH, PRINTER_EVENT_CONFIGURATION_CHANGE,
                  PRINTER_EVENT_CONFIGURATION_UPDATE, 99}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(Event(settings_test::kPrinter, e), TRUE);
    }
    // A printer that does not open: nothing to do, TRUE.
    EXPECT_EQ(Event(u"no such printer", PRINTER_EVENT_INITIALIZE), TRUE);
    EXPECT_EQ(Event(u"no such printer", PRINTER_EVENT_ADD_CONNECTION), TRUE);
    // Called directly, since Event() passes a pointer to a string and cannot hand over a null
    // name.
    EXPECT_EQ(printerEvent(nullptr, PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
    // The trivial events leave the printer without device properties.
    EXPECT_TRUE(PrinterData(u"ZVDeviceProperty").empty());
}

TEST_F(PrinterEvent, InitializeGivesThePrinterItsDataWithoutThePlatformList) {
    std::error_code ec;
    fs::remove(AppData() / "ZAVRO" / "PRINTER" / "ZVAUDL01.AUD", ec);
    // Checked before the event, so that the 953 bytes found after it can be credited to the event
    // and not to the installation.
    ASSERT_TRUE(PrinterData(u"ZVDeviceProperty").empty());
    EXPECT_EQ(Event(settings_test::kPrinter, PRINTER_EVENT_INITIALIZE), TRUE);
    EXPECT_EQ(PrinterData(u"ZVDeviceProperty").size(), 953u);
    const std::vector<uint8_t> module = PrinterData(u"QKAPI4Name");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(module.data())), u"zvqkapi.dll");
    EXPECT_TRUE(StoreKeyExists(settings_test::kModelKey));
    // No platform list on this system: nothing registered, not even the
    // marker.
    EXPECT_TRUE(PolicyEntries().empty());
    EXPECT_FALSE(StoreKeyExists(Marker()));
}

TEST_F(PrinterEvent, RegistrationOncePerModelAndRemovalWithTheDriver) {
    MakePlatformList();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Event(settings_test::kPrinter, PRINTER_EVENT_INITIALIZE), TRUE);
    const auto entries = PolicyEntries();
    ASSERT_EQ(entries.size(), 1u);
    // The entry's name is appended without a separator, so the key constant has to end in a
    // backslash itself.
    const std::u16string entry = std::u16string(UIProc::kElevationPolicyKey) + entries[0];
    DWORD type = 0;
    EXPECT_EQ(RegText(entry, u"AppName", &type), u"zvarrange.exe");
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(RegText(entry, u"AppPath"), DriverFolderW());
    EXPECT_EQ(RegText(entry, u"Policy", &type), u"3");
    EXPECT_EQ(type, DWORD(REG_DWORD));
    std::vector<uint8_t> guid;
    ASSERT_TRUE(StoreGet(Marker(), u"GUID", &guid));
    // A GUID without braces has 36 characters; with the terminator that is 37 UTF-16 units of 2
    // bytes, 74 in all.
    EXPECT_EQ(guid.size(), 74u);
    // The marker keeps the GUID bare while the list's entry is named with braces. This pairing is
    // how a removal can find the entry that belongs to the model.
    EXPECT_EQ(u"{" + StoreText(Marker(), u"GUID") + u"}", entries[0]);

    // A second printer of the model and a connection register nothing more.
    zv::spool::PrinterSpec second;
    second.name = u"ZV-P4500 second";
    second.driver = settings_test::kDriver;
    second.port = u"NulPort";
    // The printer must exist before its event is raised: an event for a name that does not open
    // also answers TRUE, and the test would then prove nothing.
    ASSERT_EQ(zv::spool::AddPrinter(second), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(Event(second.name, PRINTER_EVENT_INITIALIZE), TRUE);
    second.name = kConnection;
    ASSERT_EQ(zv::spool::AddPrinter(second), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(Event(kConnection, PRINTER_EVENT_ADD_CONNECTION), TRUE);
    // Comparing the names and not just the count also shows that the first GUID was kept and not
    // replaced by a new one.
    EXPECT_EQ(PolicyEntries(), entries);

    // The driver's removal deletes both.
    EXPECT_EQ(RemoveDriver(), TRUE);
    EXPECT_TRUE(PolicyEntries().empty());
    EXPECT_FALSE(StoreKeyExists(Marker()));
}

// Here the connection's event comes first, with no marker present, so it has to do the
// registration itself; in the test before, it merely found one already made.
TEST_F(PrinterEvent, AddConnectionRegistersForAConnection) {
    MakePlatformList();
    zv::spool::PrinterSpec p;
    p.name = kConnection;
    p.driver = settings_test::kDriver;
    p.port = u"NulPort";
    ASSERT_EQ(zv::spool::AddPrinter(p), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(Event(kConnection, PRINTER_EVENT_ADD_CONNECTION), TRUE);
    EXPECT_TRUE(StoreKeyExists(settings_test::kModelKey));
    EXPECT_EQ(PolicyEntries().size(), 1u);
    EXPECT_TRUE(StoreKeyExists(Marker()));
}

TEST_F(PrinterEvent, RemovalWithAMissingOrCraftedGuid) {
    MakePlatformList();
    // An entry that is not ours must survive whatever the marker says.
    HKEY other = nullptr;
    const std::u16string otherName = u"{00000000-0000-4000-8000-000000000001}";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(UIProc::kElevationPolicyKey) + otherName).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);
    // The path would lead out of the list if it were appended to the list's key. The braced case
    // names the foreign entry exactly, although a marker normally holds no braces. The wrong shape
    // has a single dash where a GUID has four.
    const struct {
        const char* what;
        bool withGuid;
        std::u16string guid;
    } cases[] = {
        {"no GUID value", false, u""},
        {"a path instead of a GUID", true, u"..\\..\\..\\Microsoft"},
        {"a braced GUID", true, otherName},
        {"a GUID of the wrong shape", true, u"00000000000000004000800000000000-0001"},
        {"an empty GUID", true, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case relies on the turn before having deleted the marker, as values left in it
        // would mix with the new ones. The case without a GUID writes another value, so that the
        // marker key exists all the same.
        if (c.withGuid)
            StoreSetText(Marker(), u"GUID", c.guid);
        else
            StoreSet(Marker(), u"Other", REG_DWORD, {1, 0, 0, 0});
        // TRUE is expected even though no entry is deleted: an unusable GUID costs the marker, and
        // the list stays as it was.
        EXPECT_EQ(UIProc::RemoveElevationPolicy(settings_test::kDriver), TRUE);
        EXPECT_FALSE(StoreKeyExists(Marker()));
        EXPECT_EQ(PolicyEntries(), std::vector<std::u16string>{otherName});
    }
    // Without a marker there is nothing to remove.
    EXPECT_EQ(UIProc::RemoveElevationPolicy(settings_test::kDriver), TRUE);
}

TEST_F(PrinterEvent, OnlyTheDriversOwnFolderAndAPlainNameAreRegistered) {
    MakePlatformList();
    const auto ini = IniHostPath();
    const std::string original = settings_test::ReadText(ini);
    // The climbing folder starts with the driver's own folder, so comparing the beginning alone
    // would accept it. The registering case stands last because nothing removes its entry, and a
    // refused case after it would still count one.
    const struct {
        const char* what;
        std::string from, to;
        bool registered;
    } cases[] = {
        {"a module folder elsewhere", "[User Mode Printer Driver Information]",
         "[User Mode Printer Driver Information]\nModuleFolder=C:\\Other\\", false},
        {"a module folder that climbs", "[User Mode Printer Driver Information]",
         "[User Mode Printer Driver Information]\nModuleFolder=" + zv::ToUtf8(DriverFolderW()) + "..\\..\\", false},
        {"an arranger name with a folder", "PreviewJobEditExe=zvarrange.exe",
         "PreviewJobEditExe=..\\tools\\zvarrange.exe", false},
        {"a module folder below the driver's", "[User Mode Printer Driver Information]",
         "[User Mode Printer Driver Information]\nModuleFolder=" + zv::ToUtf8(DriverFolderW()) + "bin\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case edits a fresh copy of the original text, so no change carries over. Replacing
        // the section header with itself plus a line makes ModuleFolder the first setting of that
        // section.
        std::string text = original;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        settings_test::WriteText(ini, text);
        EXPECT_EQ(UIProc::RegisterElevationPolicy(settings_test::kPrinter, IniPath().c_str(), settings_test::kDriver, 8,
                                                  3),
                  c.registered ? TRUE : FALSE);
        EXPECT_EQ(PolicyEntries().size(), c.registered ? 1u : 0u);
        EXPECT_EQ(StoreKeyExists(Marker()), c.registered);
    }
    settings_test::WriteText(ini, original);
}

// Every write of a clean registration failed in turn (the registry and the
// settings store both write through the platform's file writer): each run
// ends with the whole registration or with nothing a later event would take
// for one, and the next event then registers.
TEST_F(PrinterEvent, AFailingWriteLeavesTheWholeRegistrationOrNothing) {
    MakePlatformList();
    if (HasFatalFailure()) return;
    int writes = 0, failAt = 0;
    bool sawFailure = false;
    for (failAt = 1; failAt < 64; ++failAt) {
        SCOPED_TRACE(failAt);
        writes = 0;
        // With failAt 3, writes 1 and 2 pass, the third reports a full disk and later ones pass
        // again, so writes made to undo a half-done registration can succeed.
        zv::SetWriteFaultHook([&](const fs::path&, size_t) { return ++writes == failAt ? ENOSPC : 0; });
        const BOOL rc =
            UIProc::RegisterElevationPolicy(settings_test::kPrinter, IniPath().c_str(), settings_test::kDriver, 8, 3);
        // Taken out before the checks: the hook refers to this function's counters, and the
        // removal below writes too, which would be counted or failed.
        zv::SetWriteFaultHook(nullptr);
        // False once failAt exceeds the number of writes a registration makes: with five writes,
        // the run with failAt 6 ends without a fault.
        const bool faultHit = writes >= failAt;
        const auto entries = PolicyEntries();
        // TRUE is accepted even when a write was failed, provided that the entry, its values and
        // the marker are all there and agree.
        if (rc == TRUE) {
            ASSERT_EQ(entries.size(), 1u);
            const std::u16string entry = std::u16string(UIProc::kElevationPolicyKey) + entries[0];
            EXPECT_EQ(RegText(entry, u"AppName"), u"zvarrange.exe");
            EXPECT_EQ(RegText(entry, u"AppPath"), DriverFolderW());
            EXPECT_EQ(RegText(entry, u"Policy"), u"3");
            EXPECT_EQ(u"{" + StoreText(Marker(), u"GUID") + u"}", entries[0]);
            // Gives the next run an empty start; with the marker left in place, a registration
            // made once per model would have nothing to write.
            EXPECT_EQ(UIProc::RemoveElevationPolicy(settings_test::kDriver), TRUE);
            if (!faultHit) break;  // every write of a registration was tried
        } else {
            // Remembered so that the test cannot pass when no injected fault ever made a
            // registration fail.
            sawFailure = true;
            EXPECT_TRUE(entries.empty());
            EXPECT_FALSE(StoreKeyExists(Marker()));
        }
        EXPECT_TRUE(PolicyEntries().empty());
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_GE(failAt, 5);  // the marker, the entry and its three values at least
    // Shows that the loop ended through its break, after a run without a fault, and not by
    // reaching its bound.
    EXPECT_LT(failAt, 64);
    EXPECT_EQ(UIProc::RegisterElevationPolicy(settings_test::kPrinter, IniPath().c_str(), settings_test::kDriver, 8, 3),
              TRUE);
    EXPECT_EQ(PolicyEntries().size(), 1u);
}
