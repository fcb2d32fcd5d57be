// The favourites store and the configuration file on the sample printer:
// numbering, the stored values read back through the settings store, the
// password kept out of every stored and exported copy, the refusal of
// stored values that are no DEVMODE, and the export and import with their
// messages answered from the script queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/audf.h"
#include "platform/base/endian.h"
#include "platform/window/commdlg.h"
#include "ui/controls/favoritefile.h"
#include "ui/controls/favoritestore.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/settingsvalues.h"
#include "ui/framework/pages.h"
#include "ui/settings/driver_devmode.h"

namespace controls_test {
namespace {

namespace fs = std::filesystem;
namespace le = zv::le;
using UIProc::kFavoritesFunction;

// Offset of the job password inside the DEVMODE. The tests look at the eight bytes from here, and
// in an exported file the same field lies kFavoriteFileDevmode bytes further on.
constexpr size_t kPasswordAt = DriverDevmode::kJobPassword;

// Fixture with an open dialog. key_ belongs to the printer of the dialog that was open when it was
// read, so a test that changes printers has to read it again before using Stored or StoreRaw.
class Favorites : public Controls {
public:
    // A failed ASSERT in Controls::SetUp or Open returns from that function alone, so each call is
    // followed by a check. Without it the next step would run on a dialog that was never opened.
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        Open();
        if (HasFatalFailure()) return;
        ASSERT_EQ(UIProc::GetFavoriteDataKey(dialog_.get(), &key_), 1);
        zv::ClearFileAnswers();
    }
    // The fault hook and the queued answers are global to the simulated platform. They are cleared
    // here because gtest runs TearDown even after an ASSERT has ended a test early, and before the
    // base teardown so that its own writes meet no injected fault.
    void TearDown() override {
        zv::SetWriteFaultHook(nullptr);
        zv::ClearFileAnswers();
        Controls::TearDown();
    }

    // The UI core's settings as a DEVMODE.
    std::vector<BYTE> Devmode() {
        std::vector<BYTE> d(DriverDevmode::kSize);
        EXPECT_EQ(manager_->DevmodeConverter().GetDEVMODE(d.data(), manager_->Core(), 0), 1);
        return d;
    }
    // The numbers come in list order, unsorted, and as a copy, so a caller may remove items while
    // looping over the result.
    std::vector<DWORD> Ids() {
        std::vector<DWORD> ids;
        Xml()->GetItemIds(kFavoritesFunction, ids);
        return ids;
    }
    // Adds a user favourite with a stored DEVMODE of the current settings.
    void AddUser(DWORD number, const std::u16string& name, bool store = true) {
        // The note text "note " plus the name and the icon 2475 are fixed here, and the export and
        // import tests expect these same values back. With store false the favourite is in the
        // list but has no value in the store. A failed ASSERT leaves just this helper, not the
        // calling test.
        ASSERT_EQ(UIProc::InsertFavoriteItem(dialog_.get(), number, name, u"note " + name, 2475), 1);
        if (store) {
            ASSERT_EQ(UIProc::WriteFavoriteDevmode(dialog_.get(), number, Devmode().data()), 1);
        }
    }
    bool Stored(const std::u16string& value, std::vector<uint8_t>* data) {
        return settings_test::SettingsTest::StoreGet(key_, value, data);
    }
    // Goes past the favourites functions, so a test can choose a type or a length that does not
    // fit a favourite.
    void StoreRaw(const std::u16string& value, DWORD type, const std::vector<uint8_t>& data) {
        settings_test::SettingsTest::StoreSet(key_, value, type, data);
    }
    // Taking the events empties their queue, so events of other kinds are dropped as well and a
    // second call returns just the boxes shown since the first.
    std::vector<zv::WindowEvent> Boxes() {
        std::vector<zv::WindowEvent> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e);
        return out;
    }
    // A path of the simulated machine and its host file.
    static std::u16string WinPath(const char* name) { return u"C:\\Users\\Public\\" + zv::ToU16(name); }
    static fs::path Host(const char* name) { return zv::MapPath(WinPath(name)); }
    static std::string Bytes(const fs::path& p) { return settings_test::ReadText(p); }
    static void Write(const fs::path& p, const std::string& bytes) { settings_test::WriteText(p, bytes); }

    // Imports the file, answering the message boxes in order.
    int Import(const char* file, std::initializer_list<int> answers = {}) {
        // The dialogs run inside ImportFavorite and take their answers from the queues, so
        // everything must be queued before the call. Older events are thrown away, which lets
        // Boxes() afterwards show the boxes of this import alone.
        zv::QueueFileAnswer(WinPath(file));
        for (int a : answers) zv::QueueBoxAnswer(a);
        zv::TakeWindowEvents();
        return UIProc::ImportFavorite(dialog_.get());
    }
    // Exports to the file (Yes to the overwrite question when it exists).
    int Export(const char* file) {
        zv::QueueFileAnswer(WinPath(file));
        // The answer is queued just when the file exists, because otherwise no question would use
        // it up and it would be left for a later message box.
        if (fs::exists(Host(file))) zv::QueueBoxAnswer(IDYES);
        return UIProc::ExportFavorite(dialog_.get());
    }
    std::u16string Name(DWORD number) {
        return UIProc::FavoriteDisplayText(dialog_.get(), Xml()->FindItem(kFavoritesFunction, number));
    }

    // Path of the store key that holds the favourites' values, below HKEY_LOCAL_MACHINE.
    std::u16string key_;
};

// The next number is the lowest free one from 1000 on, not the highest plus one: with 1000, 1001
// and 1003 taken it is 1002, and with just 1002 taken it is 1000. The order in which the
// favourites were added does not matter.
TEST_F(Favorites, NumbersCountUserFavoritesFromThousandAndSkipTheTakenOnes) {
    struct Case {
        std::vector<DWORD> users;
        DWORD next;
    } cases[] = {{{}, 1000}, {{1000, 1001, 1003}, 1002}, {{1001, 1000}, 1002}, {{1002}, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // The numbers below 1000 are the fixed entries and stay, so every case starts from a list
        // without user favourites.
        for (DWORD id : Ids())
            if (id >= 1000) Xml()->RemoveItemById(kFavoritesFunction, id, 0);
        for (DWORD id : c.users) AddUser(id, u"F" + zv::ToU16(std::to_string(id)), false);
        EXPECT_EQ(UIProc::NextFavoriteNumber(dialog_.get()), c.next);
        EXPECT_EQ(UIProc::CountUserFavorites(dialog_.get()), int(c.users.size()));
    }
    // The sample's list: the fallback, the current settings and two built-in
    // favourites; each new one directly after 101.
    for (DWORD id : Ids())
        if (id >= 1000) Xml()->RemoveItemById(kFavoritesFunction, id, 0);
    AddUser(1000, u"A", false);
    AddUser(1001, u"B", false);
    // 1000 goes in behind 101 first, then 1001 goes into the same place and pushes 1000 back, so
    // the newest user favourite stands first.
    EXPECT_EQ(Ids(), (std::vector<DWORD>{100, 101, 1001, 1000, 1, 2}));
}

// The name must match in full and in case: "office" and "Offic" find nothing even among all kinds.
// A name that exists in another kind than the one asked for counts as not found.
TEST_F(Favorites, FindsByDisplayTextWithinTheKindAsked) {
    AddUser(1000, u"Office", false);
    struct Case {
        const char16_t* name;
        UIProc::FavoriteKind kind;
        DWORD found;  // 0: not found
    } cases[] = {{u"Office", UIProc::kUserFavorite, 1000}, {u"Office", UIProc::kBuiltinFavorite, 0},
                 {u"Draft", UIProc::kBuiltinFavorite, 2},  {u"Draft", UIProc::kUserFavorite, 0},
                 {u"office", UIProc::kAnyFavorite, 0},     {u"Offic", UIProc::kAnyFavorite, 0},
                 {u"Current Settings", UIProc::kAnyFavorite, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.name));
        // Starts at 0 so that the check below also proves that a failed search leaves no number
        // behind.
        DWORD number = 0;
        EXPECT_EQ(UIProc::FindFavoriteByName(dialog_.get(), nullptr, c.name, &number, c.kind), c.found ? 1 : 0);
        EXPECT_EQ(number, c.found);
    }
}

// The value name is the plain decimal number, and the value is a REG_BINARY of exactly one driver
// DEVMODE. After the delete, both the raw store and the favourites' own read must find nothing.
TEST_F(Favorites, StoresUnderTheNumberAndTheKeyTheFavoritesListUses) {
    EXPECT_EQ(UIProc::FavoriteValueName(1000), u"1000");
    AddUser(1000, u"Office");
    std::vector<uint8_t> data;
    DWORD type = 0;
    ASSERT_TRUE(settings_test::SettingsTest::StoreGet(key_, u"1000", &data, &type));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(data.size(), DriverDevmode::kSize);
    ASSERT_TRUE(UIProc::ReadStoredFavorite(1000, dialog_.get()).has_value());
    UIProc::DeleteFavoriteDevmode(1000, dialog_.get());
    EXPECT_FALSE(Stored(u"1000", &data));
    EXPECT_FALSE(UIProc::ReadFavoriteDevmode(1000, dialog_.get()).has_value());

    // The key of the list's "FAVORITELIST" value, for the printer and for a
    // network printer's name.
    ASSERT_NE(manager_->Manager().Creator().FavoritesFile(), nullptr);
    // The favourites list and the stored DEVMODEs are reached through different code. If the two
    // key paths drifted apart, a listed favourite would lose its settings.
    EXPECT_EQ(key_, manager_->Manager().Creator().FavoritesFile()->KeyPath());
    WCHAR user[257] = {};
    // GetUserNameW takes the size in characters, with room for the ending null, and writes the
    // used length back into it.
    DWORD size = 257;
    ASSERT_TRUE(GetUserNameW(user, &size));
    const std::u16string driver = manager_->DriverInfo()->pName;
    EXPECT_EQ(UIProc::GetFavoriteDataKey(driver, user, settings_test::kNetPrinter),
              ZVFILE::CAUDFFile(settings_test::kNetPrinter, driver.c_str()).KeyPath());
}

// The read and the delete on a key the caller opened give what the calls
// that open the key themselves give, for several values through one open.
TEST_F(Favorites, AnOpenKeyReadsAndDeletesAsTheCallsThatOpenIt) {
    AddUser(1000, u"Office");
    // Three bytes under a DWORD type fit neither a DWORD nor a DEVMODE. ReadFavoriteValue still
    // returns them as they are, since it does not judge the content; ReadStoredFavorite is the
    // call that does.
    StoreRaw(u"1001", REG_DWORD, {1, 2, 3});
    HKEY key = nullptr;
    ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, key_.c_str(), 0x2001F, &key, nullptr), 0);
    // 1000 holds a real favourite, 1001 the odd value and 1002 nothing, so the two ways of reading
    // are compared on missing data too.
    for (DWORD number : {1000u, 1001u, 1002u}) {
        const auto read = UIProc::ReadFavoriteValue(key, number);
        EXPECT_EQ(read, UIProc::ReadFavoriteDevmode(number, dialog_.get())) << number;
        EXPECT_EQ(read.has_value(), number != 1002) << number;
    }
    EXPECT_EQ(UIProc::ReadFavoriteValue(key, 1001), (std::vector<BYTE>{1, 2, 3}));
    UIProc::DeleteFavoriteValue(key, 1000);
    UIProc::DeleteFavoriteValue(key, 1002);  // none there: nothing happens
    EXPECT_FALSE(UIProc::ReadFavoriteValue(key, 1000).has_value());
    EXPECT_TRUE(UIProc::ReadFavoriteValue(key, 1001).has_value());
    ASSERT_EQ(ZVAUDFCloseKey(key), 0);
    std::vector<uint8_t> data;
    EXPECT_FALSE(Stored(u"1000", &data));
    EXPECT_TRUE(Stored(u"1001", &data));
    // A null key reads as no value, and the delete below has to return without doing anything.
    EXPECT_FALSE(UIProc::ReadFavoriteValue(nullptr, 1001).has_value());
    UIProc::DeleteFavoriteValue(nullptr, 1001);
}

// The type must be REG_DWORD and the length exactly four bytes. The bytes 0, 0, 1, 0 are 65536 in
// little-endian order and count as on, so a test of the first byte alone would be wrong.
TEST_F(Favorites, ShowFirstIsOnlyANonzeroDword) {
    struct Case {
        DWORD type;
        std::vector<uint8_t> data;
        bool on;
    } cases[] = {{REG_DWORD, {1, 0, 0, 0}, true},  {REG_DWORD, {0, 0, 0, 0}, false},
                 {REG_DWORD, {0, 0, 1, 0}, true},  {REG_BINARY, {1, 0, 0, 0}, false},
                 {REG_DWORD, {1, 0}, false},       {REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false}};
    // Nothing has been stored yet, and a missing value reads as off.
    EXPECT_FALSE(UIProc::ReadShowFirst(dialog_.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        StoreRaw(UIProc::kShowFirstValue, c.type, c.data);
        EXPECT_EQ(UIProc::ReadShowFirst(dialog_.get()), c.on);
    }
}

TEST_F(Favorites, ThePasswordNeverReachesTheStoreOrTheFileAndApplyingKeepsTheTypedOne) {
    ASSERT_EQ(UIProc::SetFunctionString(manager_.get(), 602, u"1234"), 1);
    std::vector<DWORD> papers;
    Xml()->GetItemIds(200, papers);
    ASSERT_GE(papers.size(), 2u);
    // Picks a paper other than the current one, so that the favourite holds a value which was
    // really set and can be told from the default.
    const DWORD saved = Value(200) == papers[0] ? papers[1] : papers[0];
    Set(200, saved);
    const std::vector<BYTE> sheet = Devmode();
    // Shows first that the live settings do carry the password. Without this, the zeros found in
    // the store and in the file would prove nothing.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(sheet.data() + kPasswordAt), 4), "1234");
    AddUser(1000, u"Office");
    std::vector<uint8_t> stored;
    ASSERT_TRUE(Stored(u"1000", &stored));
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + kPasswordAt, stored.begin() + kPasswordAt + 8),
              std::vector<uint8_t>(8, 0));
    ASSERT_EQ(Export("office.zpc"), 1);
    const std::string file = Bytes(Host("office.zpc"));
    ASSERT_EQ(file.size(), UIProc::kFavoriteFileSize);
    // The same eight bytes in the exported record, which must be zero there as well.
    EXPECT_EQ(file.substr(UIProc::kFavoriteFileDevmode + kPasswordAt, 8), std::string(8, '\0'));

    // Applying the favourite brings its paper back and leaves 602 as typed,
    // even when typed anew.
    Set(200, saved == papers[0] ? papers[1] : papers[0]);
    // The stored copy has zeros in the password field. Applying it must neither blank function 602
    // nor bring back 1234, so 9876, typed after the favourite was saved, has to survive while the
    // paper returns to the saved one.
    ASSERT_EQ(UIProc::SetFunctionString(manager_.get(), 602, u"9876"), 1);
    auto favorite = UIProc::ReadStoredFavorite(1000, dialog_.get());
    ASSERT_TRUE(favorite.has_value());
    UIProc::ApplyFavoriteDevmode(dialog_.get(), favorite->data());
    std::u16string password;
    UIProc::GetFunctionString(manager_.get(), 602, &password);
    EXPECT_EQ(password, u"9876");
    EXPECT_EQ(Value(200), saved);
}

// The stored value has to pass two tests: its exact length and the sizes in its DEVMODE header.
// One byte less, one byte more, and the right length with a zeroed header are all refused.
TEST_F(Favorites, AValueThatIsNoDevmodeIsNoFavoriteAndItsExportKeepsTheOldFile) {
    AddUser(1000, u"Office");
    std::vector<uint8_t> good;
    ASSERT_TRUE(Stored(u"1000", &good));
    std::vector<uint8_t> damaged = good;
    le::put32(damaged.data(), 0x44, 0);  // dmSize and dmDriverExtra
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(good.begin(), good.end() - 1), [&] {
            auto v = good;
            v.push_back(0);
            return v;
        }(),
        damaged, {}};
    for (const auto& value : bad) {
        SCOPED_TRACE(value.size());
        // The empty entry stands for a favourite with no stored value at all, so the value is
        // deleted instead of being written with no bytes.
        if (value.empty()) {
            UIProc::DeleteFavoriteDevmode(1000, dialog_.get());
        } else {
            StoreRaw(u"1000", REG_BINARY, value);
        }
        EXPECT_FALSE(UIProc::ReadStoredFavorite(1000, dialog_.get()).has_value());
        Write(Host("old.zpc"), "the user's own file");
        // The helper has queued Yes to the overwrite question, as the file exists. The export must
        // still fail with the old contents in place, so the favourite has to be checked before the
        // file is opened for writing.
        EXPECT_EQ(Export("old.zpc"), 0);
        EXPECT_EQ(Bytes(Host("old.zpc")), "the user's own file");
    }
}

TEST_F(Favorites, ExportWritesTheRecordAToolDecodes) {
    // Characters that Windows forbids in file names are dropped, not replaced. The whole result is
    // held to 259 characters, which is MAX_PATH without the ending null.
    EXPECT_EQ(UIProc::FavoriteFileName(u"A/B:C"), u"ABC.zpc");
    EXPECT_EQ(UIProc::FavoriteFileName(u"\"*/:<>?\\|x"), u"x.zpc");
    EXPECT_EQ(UIProc::FavoriteFileName(std::u16string(300, u'n')).size(), 259u);
    AddUser(1000, u"A/B:C");
    zv::QueueFileAnswer(WinPath("abc.zpc"));
    zv::TakeWindowEvents();
    ASSERT_EQ(UIProc::ExportFavorite(dialog_.get()), 1);
    // Guards the checks in the loop, which would pass unseen if no save dialog had been shown.
    bool asked = false;
    for (auto& e : zv::TakeWindowEvents())
        if (e.kind == zv::WindowEvent::SaveFile) {
            asked = true;
            EXPECT_EQ(e.extension, u"zpc");
            EXPECT_EQ(e.size, 520u);
            EXPECT_EQ(e.caption, u"Export");
            EXPECT_EQ(e.style, DWORD(OFN_OVERWRITEPROMPT));
            EXPECT_EQ(e.items, (std::vector<std::u16string>{u"Configuration File (*.zpc)", u"*.zpc",
                                                            u"all files(*.*)", u"*.*"}));
        }
    EXPECT_TRUE(asked);
    EXPECT_EQ(fs::file_size(Host("abc.zpc")), 7584u);
    // Decoded by Python's struct module, not by the code under test.
    const std::string script =
        "import struct,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "icon,=struct.unpack_from('<I',b,0)\n"
        "t=lambda o,n: b[o:o+2*n].decode('utf-16-le').split('\\0')[0]\n"
        "print(len(b),icon,t(4,33),t(70,256),t(582,32),b[7582:]==b'\\0\\0',sep='|')\n";
    // The layout the script reads: the icon as a little-endian DWORD at 0, the name as 33 UTF-16
    // units at 4 (4 + 66 = 70), the note as 256 units at 70 (70 + 512 = 582), then the DEVMODE,
    // which begins with the 32 units of the driver name, and two zero bytes from 7582 to the end.
    const fs::path py = Host("decode.py");
    Write(py, script);
    std::string out;
    // -I and -S keep the host's Python environment variables, user packages and site module out of
    // the run.
    FILE* p = popen(("python3 -S -I " + py.string() + " " + Host("abc.zpc").string()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    while (fgets(line, sizeof line, p) != nullptr) out += line;
    // A script that raised an error, or a missing python3, ends with a nonzero status and is
    // caught here before the output is compared.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(out, "7584|2475|A/B:C|note A/B:C|" + zv::ToUtf8(manager_->DriverInfo()->pName) + "|True\n");
}

TEST_F(Favorites, ImportCarriesTheFavoriteToASecondPrinterOfTheDriver) {
    AddUser(1000, u"Office");
    ASSERT_EQ(Export("office.zpc"), 1);
    const std::string file = Bytes(Host("office.zpc"));
    std::vector<uint8_t> original;
    ASSERT_TRUE(Stored(u"1000", &original));

    // A second printer of the same driver, with favourites of its own.
    Close();
    // The dialog is closed first, then the manager goes and then the printer handle the manager
    // was built on. The shared pointer and printer_ are nulled at once, so that nothing stale is
    // left if an assertion below ends the test.
    manager_.reset();
    bidi_test::Shared().manager = nullptr;
    ClosePrinter(printer_);
    printer_ = nullptr;
    zv::spool::PrinterSpec spec;
    spec.name = u"ZV-P4500 Second";
    spec.driver = settings_test::kDriver;
    spec.port = u"NulPort";
    ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(spec));
    // OpenPrinterW takes a pointer to non-const characters, hence the copy of the name.
    std::u16string name = spec.name;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    manager_ = std::make_unique<CUIProcMgr>(spec.name.c_str(), printer_, 0, 0);
    bidi_test::Shared().manager = manager_.get();
    ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
    Open();
    // key_ still names the first printer's key and must follow the new dialog.
    ASSERT_EQ(UIProc::GetFavoriteDataKey(dialog_.get(), &key_), 1);
    // Takes number 1000 on the second printer, so the import cannot keep its old number and has to
    // use 1001.
    AddUser(1000, u"Home");

    ASSERT_EQ(Import("office.zpc"), 1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Ids(), (std::vector<DWORD>{100, 101, 1001, 1000, 1, 2}));
    DWORD current = 0;
    Xml()->GetCurrentItemId(kFavoritesFunction, &current);
    EXPECT_EQ(current, 1001u);
    EXPECT_EQ(Name(1001), u"Office");
    auto* item = Xml()->FindItem(kFavoritesFunction, 1001);
    EXPECT_EQ(UIProc::FavoriteComment(dialog_.get(), item), u"note Office");
    EXPECT_EQ(UIProc::FavoriteIcon(dialog_.get(), kFavoritesFunction, 1001), 2475);
    // The import leaves no change mark behind.
    EXPECT_EQ(Xml()->GetChangeMark(), 0);
    std::vector<uint8_t> imported;
    ASSERT_TRUE(Stored(u"1001", &imported));
    ASSERT_EQ(imported.size(), original.size());
    // The DEVMODE carries its favourite's number in a 16-bit field, which the import rewrites from
    // the old number to the one given here.
    EXPECT_EQ(le::get16(imported.data(), DriverDevmode::kFavorite), 1001u);
    for (size_t i = 0; i < imported.size(); ++i) {
        // The number field differs by design and the password field is left out; every other byte
        // must arrive unchanged.
        if ((i >= DriverDevmode::kFavorite && i < DriverDevmode::kFavorite + 2) ||
            (i >= kPasswordAt && i < kPasswordAt + 8))
            continue;
        ASSERT_EQ(imported[i], original[i]) << "offset " << i;
    }
    // The list of the second printer is kept with its user data: the user
    // favourites in their order, with their names.
    Close();
    // The old manager is destroyed before the new one is made, so the list read below can come
    // only from what was saved.
    manager_.reset();
    manager_ = std::make_unique<CUIProcMgr>(spec.name.c_str(), printer_, 0, 0);
    bidi_test::Shared().manager = manager_.get();
    ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
    std::vector<DWORD> users;
    for (DWORD id : Ids())
        if (id >= 1000) users.push_back(id);
    EXPECT_EQ(users, (std::vector<DWORD>{1001, 1000}));
    auto* reloaded = Xml()->FindItem(kFavoritesFunction, 1001);
    ASSERT_NE(reloaded, nullptr);
    std::u16string y;
    reloaded->GetYString(&y);
    EXPECT_EQ(y, u"Office");
}

// Each refusal must show exactly one message, return 0 and leave the list as it was.
TEST_F(Favorites, ImportRefusesWithItsMessagesBeforeTouchingAnything) {
    AddUser(1000, u"Office");
    ASSERT_EQ(Export("office.zpc"), 1);
    const std::string good = Bytes(Host("office.zpc"));
    // Overwrites bytes in place and keeps the length, so a changed file still passes the size
    // check and fails at the field the case is about.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string f = good;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    // The length is given because the literal contains nulls. Five letters and the ending null
    // make six UTF-16 units, or 12 bytes; "Draft" is a built-in favourite of the sample.
    const std::string utf16Draft("D\0r\0a\0f\0t\0\0\0", 12);
    // message is the number of the string the box must show. The "short and nameless" case has two
    // faults, an empty name and a missing byte, and expects the bad file message, which fixes that
    // the size is checked before the name.
    struct Case {
        const char* what;
        std::string file;
        DWORD message;
    } cases[] = {
        {"one byte short", good.substr(0, good.size() - 1), UIProc::kImportBadFile},
        {"one byte long", good + '\0', UIProc::kImportBadFile},
        {"short and nameless", with(4, std::string(2, '\0')).substr(1), UIProc::kImportBadFile},
        {"no driver DEVMODE", with(582 + 0x44, std::string(4, '\0')), UIProc::kImportBadFile},
        {"another driver", with(582, std::string("X\0", 2)), UIProc::kImportOtherDriver},
        {"a built-in name", with(4, utf16Draft), UIProc::kImportBuiltinName},
        {"an empty name", with(4, std::string(2, '\0')), UIProc::kImportEmptyName},
    };
    const std::vector<DWORD> ids = Ids();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Host("in.zpc"), c.file);
        EXPECT_EQ(Import("in.zpc"), 0);
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, S(c.message));
        EXPECT_EQ(boxes[0].caption, S(2002));
        EXPECT_EQ(Ids(), ids);
    }
    // Cancel in the open dialog: nothing at all.
    zv::QueueFileAnswer(u"", true);
    zv::TakeWindowEvents();
    EXPECT_EQ(UIProc::ImportFavorite(dialog_.get()), 0);
    EXPECT_TRUE(Boxes().empty());
}

// A taken name gets the prefix "(n) - " with a number not yet in use, so a second import of the
// same file becomes "(2) - Office". Answering No to the question ends the import with nothing
// added.
TEST_F(Favorites, ImportRenamesATakenNameAndStopsAtTen) {
    AddUser(1000, u"Office");
    ASSERT_EQ(Export("office.zpc"), 1);
    // No keeps the list as it is.
    EXPECT_EQ(Import("office.zpc", {IDNO}), 0);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, S(UIProc::kImportRenameQuestion));
    EXPECT_EQ(UIProc::CountUserFavorites(dialog_.get()), 1);
    ASSERT_EQ(Import("office.zpc", {IDYES}), 1);
    EXPECT_EQ(Name(1001), u"(1) - Office");
    ASSERT_EQ(Import("office.zpc", {IDYES}), 1);
    EXPECT_EQ(Name(1002), u"(2) - Office");
    // A long name is cut to 32 characters after the prefix.
    const std::u16string longName(32, u'L');
    // The 32 letters fill the name field, which has 33 units with its ending null.
    AddUser(1003, longName);
    ASSERT_EQ(Export("long.zpc"), 1);
    ASSERT_EQ(Import("long.zpc", {IDYES}), 1);
    // The prefix "(1) - " has 6 characters, so 26 of the 32 letters remain.
    EXPECT_EQ(Name(1004), u"(1) - " + std::u16string(26, u'L'));
    // 1000 to 1004 exist already, and these five bring the count to ten. They need no stored
    // DEVMODE, as the limit goes by the list.
    for (DWORD n = 1005; n < 1010; ++n) AddUser(n, u"U" + zv::ToU16(std::to_string(n)), false);
    ASSERT_EQ(UIProc::CountUserFavorites(dialog_.get()), 10);
    EXPECT_EQ(Import("office.zpc", {IDYES}), 0);
    boxes = Boxes();
    // "Office" is taken, yet the one box shown is the limit message, so the count is checked
    // before the rename question is asked.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, S(UIProc::kImportTooMany));
}

// An import has two parts, the list item and the stored DEVMODE. When the second cannot be
// written, the first must not remain either.
TEST_F(Favorites, AnImportWhoseStoreWriteFailsLeavesNoFavorite) {
    AddUser(1000, u"Office");
    ASSERT_EQ(Export("office.zpc"), 1);
    // Both parts of the original are removed, so the import meets no taken name and can use 1000
    // again. Otherwise the rename question would come first, and the old value would spoil the
    // last check.
    Xml()->RemoveItemById(kFavoritesFunction, 1000, 0);
    UIProc::DeleteFavoriteDevmode(1000, dialog_.get());
    const std::vector<DWORD> ids = Ids();
    // The hook returns an errno value for a write that is to fail and 0 for one that may go on. It
    // picks the file by a part of its name, so writes to other files still succeed.
    zv::SetWriteFaultHook([](const fs::path& p, size_t) {
        return p.filename().string().find("ZVAUDL01") != std::string::npos ? ENOSPC : 0;
    });
    EXPECT_EQ(Import("office.zpc"), 0);
    zv::SetWriteFaultHook(nullptr);
    EXPECT_EQ(Ids(), ids);
    std::vector<uint8_t> data;
    EXPECT_FALSE(Stored(u"1000", &data));
}

}  // namespace
}  // namespace controls_test
