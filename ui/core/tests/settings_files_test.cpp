// Per-printer data: the device-property block, the user data files as printer
// data or real files, the favourites list in the settings store, the copy of
// mirrored files back into printer data, and the registry key wrapper.
#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "ui/core/coreelements.h"
#include "ui/core/modelinfo.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/tests/settings_fixture.h"
#include "ui/core/traceservices.h"

using namespace settings_test;

namespace {

// Byte i is seed + 7i modulo 256, so Pattern(10, 50) starts 50, 57, 64. As 7 is odd, the bytes
// repeat only after 256, and a shifted or cut copy does not compare equal by chance the way a
// block of equal bytes would.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Gives each test an installed sample printer and an open handle to it. The handle has no
// administration right, so tests that write spooler data directly open a second handle that has
// it.
class PrinterData : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        InstallSample();
        printer_ = OpenPrinterHandle();
    }
    // GoogleTest runs TearDown even when SetUp stopped at a fatal failure, so the handle may still
    // be null here.
    void TearDown() override {
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    // Printer data as the spooler holds it; false when missing.
    bool Value(const char16_t* name, std::vector<uint8_t>* data) {
        // GetPrinterDataW takes a non-const name pointer, hence the local copy.
        std::u16string n = name;
        DWORD type = 0, needed = 0;
        // With no buffer this call only asks for the size. ERROR_MORE_DATA means there is data to
        // fetch and ERROR_SUCCESS means an empty value; any other code is reported as missing.
        DWORD rc = GetPrinterDataW(printer_, n.data(), &type, nullptr, 0, &needed);
        if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return false;
        data->assign(needed, 0);
        return GetPrinterDataW(printer_, n.data(), &type, data->data(), needed, &needed) == ERROR_SUCCESS;
    }
    // Writes straight to the spooler, past the classes under test, so the copy in the settings
    // store does not change. It needs its own handle because printer_ may not write.
    void SetValue(const char16_t* name, const std::vector<uint8_t>& data) {
        HANDLE admin = OpenPrinterHandle(kPrinter, PRINTER_ACCESS_ADMINISTER);
        std::u16string n = name;
        ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(admin, n.data(), REG_BINARY, const_cast<BYTE*>(data.data()),
                                                 static_cast<DWORD>(data.size())));
        ClosePrinter(admin);
    }
    // Plain concatenation: the folder string has to end in its own separator.
    std::u16string DataFile(const char16_t* name) { return DriverFolderW() + name; }

    // Owned by the fixture and closed in TearDown; tests only lend it to the objects they
    // exercise.
    HANDLE printer_ = nullptr;
};

// Walks the record through missing, written, read back and stored at the wrong size. The plain
// numbers are Windows error codes: 2 is ERROR_FILE_NOT_FOUND and 234 is ERROR_MORE_DATA.
TEST_F(PrinterData, DeviceProperty) {
    BYTE buffer[kDevicePropertySize] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(2u, GetDeviceProperty(printer_, buffer, &size)) << "missing";

    HANDLE admin = OpenPrinterHandle(kPrinter, PRINTER_ACCESS_ADMINISTER);
    auto record = Pattern(kDevicePropertySize, 3);
    ASSERT_EQ(ERROR_SUCCESS, SetDeviceProperty(admin, record.data(), kDevicePropertySize));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetDeviceProperty(printer_, record.data(), kDevicePropertySize))
        << "a handle without administration cannot write";

    // A null buffer with size 0 is the size query: the call fails with 234 but leaves the needed
    // 953 in size.
    size = 0;
    EXPECT_EQ(234u, GetDeviceProperty(printer_, nullptr, &size));
    EXPECT_EQ(953u, size);
    size = sizeof buffer;
    ASSERT_EQ(0u, GetDeviceProperty(printer_, buffer, &size));
    EXPECT_EQ(0, memcmp(record.data(), buffer, kDevicePropertySize));
    // The buffer really has room for all 953 bytes; the stated 100 is what counts. The call
    // overwrites size with the needed length, so it must be set again before the next read.
    size = 100;
    EXPECT_EQ(234u, GetDeviceProperty(printer_, buffer, &size)) << "a stated buffer too small for the record";
    EXPECT_EQ(953u, size);
    // Without a size pointer there is no stated length to check, so the caller must provide room
    // for the whole record.
    EXPECT_EQ(0u, GetDeviceProperty(printer_, buffer, nullptr));

    // The setter accepts 900 bytes; it is the reader that rejects a stored length other than 953.
    // The comparison below relies on buffer still holding the record from the earlier successful
    // reads.
    auto wrong = Pattern(900, 1);
    ASSERT_EQ(ERROR_SUCCESS, SetDeviceProperty(admin, wrong.data(), 900));
    size = sizeof buffer;
    EXPECT_EQ(0xFFFFFFFFu, GetDeviceProperty(printer_, buffer, &size));
    EXPECT_EQ(0, memcmp(record.data(), buffer, kDevicePropertySize)) << "buffer untouched";
    ClosePrinter(admin);
}

TEST_F(PrinterData, UserDataFilesAsPrinterData) {
    ZVFILE::CZVFile f;
    f.Initialize(kPrinter, kDriver, IniPath().c_str(), printer_);
    ASSERT_EQ(ZVFILE::CZVFile::Mode::PrinterData, f.GetMode());

    EXPECT_FALSE(f.Open(DataFile(u"OTHER.DAT").c_str(), kFileOpenWrite)) << "not a WAT, TINT or UCFX file";
    EXPECT_FALSE(f.Open(nullptr, 0));
    EXPECT_FALSE(f.Open(DataFile(u"zvp4500w.dat").c_str(), kFileOpenExisting)) << "no data yet";
    ASSERT_TRUE(f.Open(DataFile(u"zvp4500w.dat").c_str(), kFileOpenWrite)) << "the match ignores case";
    // The path is reduced to the bare file name in its upper-case spelling, without the folder.
    // That name is also the name of the printer data value.
    EXPECT_EQ(u"ZVP4500W.DAT", std::u16string(f.GetFilePath()));

    // Writes mirror into the model key only if it already exists, so it has to be created before
    // the first one.
    StoreCreate(kModelKey);
    auto hundred = Pattern(100, 9);
    EXPECT_EQ(100u, f.Write(hundred.data(), 100));
    // After 100 bytes and then 10, the value is 10 bytes long: not 110, and not 100 with a new
    // beginning.
    auto ten = Pattern(10, 50);
    EXPECT_EQ(10u, f.Write(ten.data(), 10));
    std::vector<uint8_t> v;
    ASSERT_TRUE(Value(u"ZVP4500W.DAT", &v));
    EXPECT_EQ(ten, v) << "each write replaces the whole value";
    ASSERT_TRUE(StoreGet(kModelKey, u"ZVP4500W.DAT", &v));
    EXPECT_EQ(ten, v) << "mirrored into the store";
    EXPECT_EQ(10u, f.GetLength());
    EXPECT_TRUE(f.Open(DataFile(u"ZVP4500W.DAT").c_str(), kFileOpenExisting));

    // Reads start at the beginning; a read longer than the value gives 0.
    SetValue(u"ZVP4500W.DAT", {1, 2, 3, 4, 5, 6});
    BYTE buf[16] = {};
    EXPECT_EQ(0u, f.Read(buf, 10));
    EXPECT_EQ(4u, f.Read(buf, 4));
    EXPECT_EQ(0, memcmp(buf, "\1\2\3\4", 4));
    // There is no read position in this mode: the second read gives byte 1 again, where a real
    // file would go on with 5.
    EXPECT_EQ(4u, f.Read(buf, 4));
    EXPECT_EQ(1, buf[0]);

    // Remove leaves one zero byte in printer data and in the mirror.
    ASSERT_TRUE(f.Remove());
    // The value still exists after Remove, with length 1. Code that asks whether a file is there
    // must not take that for a missing value.
    ASSERT_TRUE(Value(u"ZVP4500W.DAT", &v));
    EXPECT_EQ(std::vector<uint8_t>{0}, v);
    ASSERT_TRUE(StoreGet(kModelKey, u"ZVP4500W.DAT", &v));
    EXPECT_EQ(std::vector<uint8_t>{0}, v);
    EXPECT_FALSE(f.Close()) << "no file handle in printer-data mode";

    // A clone works on the same value.
    IFile* copy = f.Clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(u"ZVP4500W.DAT", std::u16string(copy->GetFilePath()));
    EXPECT_EQ(1u, copy->GetLength());
    // The clone goes back through Destroy of the object that made it, not through delete.
    f.Destroy(copy);
}

TEST_F(PrinterData, WritesFailWithoutAdministrationAndTheStoreStaysUntouched) {
    zv::spool::PrinterSpec p;
    p.name = u"Locked";
    p.driver = kDriver;
    p.port = u"NulPort";
    // The printer refuses handles with administration rights, which makes the write and the
    // removal below fail.
    p.refuseAdminister = true;
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
    // The key exists beforehand, so the missing mirror value checked below can only come from the
    // failed write and not from a missing key.
    StoreCreate(kModelKey);
    ZVFILE::CZVFile f;
    f.Initialize(u"Locked", kDriver, IniPath().c_str(), nullptr);
    // Flags of 0 open a data file that has no value yet; only kFileOpenExisting insists on stored
    // data.
    ASSERT_TRUE(f.Open(DataFile(u"ZVP4500T.DAT").c_str(), 0));
    BYTE data[4] = {1, 2, 3, 4};
    EXPECT_EQ(0u, f.Write(data, 4));
    EXPECT_FALSE(f.Remove());
    std::vector<uint8_t> v;
    EXPECT_FALSE(StoreGet(kModelKey, u"ZVP4500T.DAT", &v));
    EXPECT_EQ(0u, f.GetLength()) << "the printer handle is opened on demand for reading";
}

TEST_F(PrinterData, OutstreamFileUsesRealFiles) {
    // The fixture has already installed the sample with the default INI. The driver folder is
    // removed and the set-up repeated with the OUTSTREAM line, which switches the mode. Calling
    // the base SetUp by name leaves printer_ as it is.
    std::filesystem::remove_all(zv::spool::DriverFolder(kDriver));
    SettingsTest::SetUp();
    InstallSample("OUTSTREAM=FILE\r\n");
    ZVFILE::CZVFile f;
    f.Initialize(kPrinter, kDriver, IniPath().c_str(), nullptr);
    ASSERT_EQ(ZVFILE::CZVFile::Mode::RealFile, f.GetMode());
    std::u16string path = u"C:\\Data\\user.dat";
    // The code under test uses Windows paths, while the test checks the disk through MapPath. The
    // folder must exist first, as opening a file does not create its parent.
    zv::CreateDirectories(zv::MapPath(std::u16string_view(u"C:\\Data")));
    EXPECT_FALSE(f.Remove()) << "no file open: nothing deleted";

    ASSERT_TRUE(f.Open(path.c_str(), kFileOpenWrite | kFileOpenRead | kFileOpenCreateAlways));
    EXPECT_EQ(5u, f.Write("hello", 5));
    EXPECT_EQ(5u, f.GetLength());
    EXPECT_EQ(0u, f.SeekToBegin());
    char buf[8] = {};
    EXPECT_EQ(5u, f.Read(buf, 8));
    EXPECT_EQ("hello", std::string(buf, 5));
    // Positions by hand: 1 from the beginning, 2 further on is 3, and the end of "hello" is 5.
    EXPECT_EQ(1u, f.Seek(1, FILE_BEGIN));
    EXPECT_EQ(3u, f.Seek(2, FILE_CURRENT));
    EXPECT_EQ(5u, f.SeekToEnd());
    EXPECT_EQ(5u, f.GetPosition());
    IFileStatus st{};
    ASSERT_TRUE(f.GetStatus(&st));
    EXPECT_EQ(5u, st.length);
    EXPECT_NE(0u, st.lastWriteTime.dwLowDateTime | st.lastWriteTime.dwHighDateTime);

    // The position is at the end, 5, when the clone is made. Its three bytes therefore land behind
    // "hello" and give the eight bytes "helloabc" checked after closing.
    IFile* copy = f.Clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3u, copy->Write("abc", 3)) << "the duplicate shares the position";
    f.Destroy(copy);
    EXPECT_TRUE(f.Flush());
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());
    EXPECT_EQ("helloabc", ReadText(zv::MapPath(std::u16string_view(path))));

    EXPECT_FALSE(f.Open(u"C:\\Data\\new.dat", kFileOpenExisting)) << "open existing of a missing file";
    ASSERT_TRUE(f.Open(u"C:\\Data\\new.dat", kFileOpenCreateNew | kFileOpenWrite));
    EXPECT_FALSE(ZVFILE::CZVFile().Open(nullptr, 0));
    // Remove acts on the file opened last, here new.dat, and is called while that file is still
    // open. Rename below takes both paths and needs no open file.
    ASSERT_TRUE(f.Remove());
    EXPECT_FALSE(std::filesystem::exists(zv::MapPath(std::u16string_view(u"C:\\Data\\new.dat"))));
    EXPECT_TRUE(f.Rename(path.c_str(), u"C:\\Data\\moved.dat"));
    EXPECT_TRUE(std::filesystem::exists(zv::MapPath(std::u16string_view(u"C:\\Data\\moved.dat"))));
}

TEST(FileOpenFlags, Translation) {
    struct Case {
        DWORD flags, access, share, disposition, attributes;
    };
    // The first row gives the defaults for flags of 0. Rows five to seven fix the precedence of
    // the disposition bits: 0x10000 wins over 0x20000, which wins over 0x40000. Row four shows
    // that FILE_ATTRIBUTE_NORMAL is dropped once other attributes are asked for, and the last row
    // that 0x800 stays in the attributes unchanged.
    const Case cases[] = {
        {0, GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL},
        {0x3, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL},
        {0x8 | 0x60, GENERIC_ALL, FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL},
        {0x4 | 0x10 | 0x300, GENERIC_EXECUTE, FILE_SHARE_READ, OPEN_ALWAYS,
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {0x10000 | 0x20000 | 0x40000, GENERIC_READ, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL},
        {0x20000 | 0x40000 | 0x400, GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_SYSTEM},
        {0x40000 | 0x1000 | 0x2000, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL},
        {0x800 | 0x4000, GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_DIRECTORY | 0x800},
    };
    for (const Case& c : cases) {
        FileOpenArgs a = TranslateFileOpenFlags(c.flags);
        EXPECT_EQ(c.access, a.access) << std::hex << c.flags;
        EXPECT_EQ(c.share, a.share) << std::hex << c.flags;
        EXPECT_EQ(c.disposition, a.disposition) << std::hex << c.flags;
        EXPECT_EQ(c.attributes, a.attributes) << std::hex << c.flags;
    }
}

TEST_F(PrinterData, CopyUserFilesBackIntoPrinterData) {
    // Having nothing to copy counts as success; a null printer handle does not.
    EXPECT_TRUE(CopyUserFilesToPrinterData(printer_)) << "no model key: nothing to copy";
    EXPECT_FALSE(CopyUserFilesToPrinterData(nullptr));
    auto wat = Pattern(33, 1), ucfx = Pattern(700, 2);
    // Only two of the three user files are put in the store. The copy still succeeds as a whole,
    // and the third gets no printer data value.
    StoreSet(kModelKey, u"ZVP4500W.DAT", REG_BINARY, wat);
    StoreSet(kModelKey, u"ZVP4500X.DAT", REG_BINARY, ucfx);
    ASSERT_TRUE(CopyUserFilesToPrinterData(printer_));
    std::vector<uint8_t> v;
    ASSERT_TRUE(Value(u"ZVP4500W.DAT", &v));
    EXPECT_EQ(wat, v);
    ASSERT_TRUE(Value(u"ZVP4500X.DAT", &v));
    EXPECT_EQ(ucfx, v);
    EXPECT_FALSE(Value(u"ZVP4500T.DAT", &v)) << "not in the store: skipped";

    std::u16string printerName, driverName, ini;
    ASSERT_TRUE(GetPrinterAndDriverNames(printer_, &printerName, &driverName, &ini));
    EXPECT_EQ(std::u16string(kPrinter), printerName);
    EXPECT_EQ(std::u16string(kDriver), driverName);
    EXPECT_EQ(0, lstrcmpiW(IniPath().c_str(), ini.c_str()));
    // The model key exists by now because StoreSet above wrote into it. 33 is the size of wat.
    EXPECT_TRUE(MirrorToStore(kDriver, u"X", wat.data(), 33));
    EXPECT_FALSE(MirrorToStore(u"Other Model", u"X", wat.data(), 33)) << "the model key is not created";
}

TEST_F(PrinterData, CopyWithAnIniWithoutUserFileKeys) {
    auto folder = zv::spool::DriverFolder(kDriver);
    // The names of the files to copy come from the INI and not from the values in the store. With
    // those keys gone, the stored ZVP4500W.DAT is left alone and the call still succeeds.
    WriteText(folder / "ZVP4500.INI", "[User Mode Printer Driver Information]\r\nModelName=ZV-P4500\r\n");
    StoreSet(kModelKey, u"ZVP4500W.DAT", REG_BINARY, Pattern(8, 1));
    EXPECT_TRUE(CopyUserFilesToPrinterData(printer_));
    std::vector<uint8_t> v;
    EXPECT_FALSE(Value(u"ZVP4500W.DAT", &v));
}

// ---- Favourites ----------------------------------------------------------------------------

class Favorites : public SettingsTest {};

TEST_F(Favorites, StoredAndReadBackWhole) {
    ZVFILE::CAUDFFile f(kNetPrinter, kDriver);
    std::u16string user;
    ASSERT_EQ(1, GetCurrentUserName(&user));
    // The printer name is appended as it is, so three backslashes meet after the user name: one
    // separator and the two that start \\server\queue. The registry treats the run as one
    // separator, which is why the key is found below as user\server\queue.
    EXPECT_EQ(std::u16string(kModelKey) + u"\\FavoriteData\\" + user + u"\\\\\\server\\queue", f.KeyPath());

    EXPECT_FALSE(f.Open(nullptr, 0)) << "missing key";
    EXPECT_EQ(0u, f.Write("x", 1)) << "missing key is not created by a write";
    // Three levels of Open: kFileOpenCreateNew makes the key, flags of 0 need only the key, and
    // kFileOpenExisting needs a stored list as well.
    ASSERT_TRUE(f.Open(nullptr, kFileOpenCreateNew));
    EXPECT_TRUE(StoreKeyExists(std::u16string(kModelKey) + u"\\FavoriteData\\" + user + u"\\server\\queue"))
        << "the printer name's backslashes separate key parts";
    EXPECT_FALSE(f.Open(nullptr, kFileOpenExisting)) << "no list yet";
    EXPECT_TRUE(f.Open(nullptr, 0));

    // Two favourites' worth of DEVMODE bytes.
    auto list = Pattern(14000, 5);
    EXPECT_EQ(14000u, f.Write(list.data(), 14000));
    EXPECT_EQ(14000u, f.GetLength());
    EXPECT_TRUE(f.Open(nullptr, kFileOpenExisting));
    std::vector<uint8_t> back(20000, 0);
    EXPECT_EQ(14000u, f.Read(back.data(), 20000));
    back.resize(14000);
    EXPECT_EQ(list, back);
    // The vector holds 14000 bytes, but the stated 13999 decides. A list is never handed out cut
    // short, since a partial DEVMODE would be of no use.
    EXPECT_EQ(0u, f.Read(back.data(), 13999)) << "larger than the buffer: nothing";

    ASSERT_TRUE(f.Remove());
    EXPECT_EQ(1u, f.GetLength());
    EXPECT_TRUE(f.Open(nullptr, kFileOpenExisting)) << "one zero byte is a list of size 1";
    // No file handle stands behind this class: Close succeeds anyway, there is no path or clone to
    // give, and seeking stays at 0.
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(nullptr, f.Clone());
    EXPECT_EQ(nullptr, f.GetFilePath());
    EXPECT_EQ(0u, f.Seek(5, 0));

    // Another printer has its own list.
    ZVFILE::CAUDFFile other(kPrinter, kDriver);
    EXPECT_EQ(0u, other.GetLength());
}

// ---- Registry key wrapper ------------------------------------------------------------------

class RegistryKeys : public SettingsTest {};

TEST_F(RegistryKeys, CreateSetAndDeleteTrees) {
    // FALSE as the third argument opens without creating; the leaves below pass TRUE to create
    // their keys. The calls on the unopened object must fail quietly.
    ZVREG::CRegistryReal missing(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZvTest", FALSE, 0);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(u"", missing.GetFirstSubKeyName());
    EXPECT_FALSE(missing.RegDeleteKeyTree(u"x"));
    EXPECT_FALSE(missing.RegKeySetValue(u"v", u"t"));

    ZVREG::CRegistryReal root;
    EXPECT_TRUE(root.RegKeyCreate(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZvTest", 0)) << "new";
    // The result tells whether the key is new, not whether the call worked: it is false for an
    // existing key, yet the object is open afterwards.
    EXPECT_FALSE(root.RegKeyCreate(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZvTest", 0)) << "existing";
    ASSERT_TRUE(root.IsOpen());
    ASSERT_TRUE(root.RegKeySetValue(u"Name", u"value"));
    BYTE data[32] = {};
    DWORD size = sizeof data, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(root.Key(), u"Name", nullptr, &type, data, &size));
    EXPECT_EQ(REG_SZ, type);
    // The size includes the terminating null: "value" has 5 characters, so (5 + 1) x 2 = 12 bytes.
    EXPECT_EQ(12u, size) << "(length + 1) x 2";

    // Three levels, several children on each.
    for (const char16_t* a : {u"A", u"B", u"C"})
        for (const char16_t* b : {u"x", u"y"})
            for (const char16_t* c : {u"1", u"2", u"3"}) {
                // Creating a leaf also creates the keys above it. The loops make 3 x 2 x 3 = 18
                // leaves under 6 and 3 parent keys.
                std::u16string path = std::u16string(u"SOFTWARE\\ZvTest\\Tree\\") + a + u"\\" + b + u"\\" + c;
                ZVREG::CRegistryReal leaf(HKEY_LOCAL_MACHINE, path.c_str(), TRUE, 0);
                ASSERT_TRUE(leaf.IsOpen());
                ASSERT_TRUE(leaf.RegKeySetValue(u"v", path.c_str()));
            }
    EXPECT_EQ(u"Tree", root.GetFirstSubKeyName());
    // RegDeleteKeyW refuses a key that still has subkeys, so a tree has to go from the leaves up.
    // Several children on each level show up an enumeration that skips siblings while it deletes.
    ASSERT_TRUE(root.RegDeleteKeyTree(u"Tree"));
    EXPECT_EQ(u"", root.GetFirstSubKeyName());
    ZVREG::CRegistryReal gone(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZvTest\\Tree", FALSE, 0);
    EXPECT_FALSE(gone.IsOpen());
    EXPECT_FALSE(root.RegDeleteKeyTree(u"Tree"));
    ZVREG::CRegistryReal still(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZvTest", FALSE, 0);
    EXPECT_TRUE(still.IsOpen()) << "the key itself stays";
}

// ---- Printer information holder --------------------------------------------------------------

TEST_F(PrinterData, PrinterHandleInfoLoadsOnce) {
    UserIF::CPrinterHandleInfo info;
    // A null handle is accepted but loads nothing, so a true result does not promise that
    // PrinterInfo is set. It does not use up the one load either: the next call with a real handle
    // fills the data.
    EXPECT_TRUE(info.Load(nullptr));
    EXPECT_EQ(nullptr, info.PrinterInfo());
    ASSERT_TRUE(info.Load(printer_));
    ASSERT_NE(nullptr, info.PrinterInfo());
    ASSERT_NE(nullptr, info.DriverInfo());
    const PRINTER_INFO_2W* first = info.PrinterInfo();
    EXPECT_EQ(std::u16string(kPrinter), first->pPrinterName);
    EXPECT_TRUE(info.Load(printer_));
    // The same pointer after a second Load shows that the data was not fetched again, so pointers
    // taken earlier stay valid.
    EXPECT_EQ(first, info.PrinterInfo());
}

}  // namespace

// The user-items document saved through the printer's user data file: as
// printer data (each write replaces the value whole) and, with OUTSTREAM=FILE,
// as a real file written beside the target and renamed over it.
TEST_F(PrinterData, UserItemsDocumentThroughTheUserDataFile) {
    for (bool realFiles : {false, true}) {
        SCOPED_TRACE(realFiles ? "real files" : "printer data");
        if (realFiles) {
            // The second pass starts from a fresh driver folder whose INI selects real files;
            // otherwise the first pass's set-up would still apply.
            std::filesystem::remove_all(zv::spool::DriverFolder(kDriver));
            SettingsTest::SetUp();
            InstallSample("OUTSTREAM=FILE\r\n");
        }
        StoreCreate(kModelKey);  // the mirror goes only into an existing model key
        ZVFILE::CZVFile source;
        source.Initialize(kPrinter, kDriver, IniPath().c_str(), printer_);
        const std::u16string target = DataFile(u"ZVP4500X.DAT");
        UICore::CModelInfoHandler handler;
        // Load reports a missing document with a nonzero result, whereas Save below reports
        // success with 1.
        EXPECT_NE(0, handler.Load(target.c_str(), &source)) << "nothing stored yet";
        auto* item = new UICore::CCoreItemInfo();
        item->SetTagName(u"E");
        item->AddAttribute(u"a", u"50");
        item->AddAttribute(u"k", u"l");
        item->SetText(u"z", u"My paper");
        std::vector<UICore::CCoreItemInfo*> items{item};
        ASSERT_TRUE(handler.StoreFunctionItems(200, items, -1, 1));
        // The item remains the caller's. It is gone before Save runs, so the handler must not keep
        // the pointer past StoreFunctionItems.
        delete item;
        ASSERT_EQ(1, handler.Save(target.c_str()));

        std::string saved;
        if (realFiles) {
            auto host = zv::MapPath(std::u16string_view(target));
            saved = ReadText(host);
            // The temporary file beside the target must have been renamed away, not left behind.
            EXPECT_FALSE(std::filesystem::exists(host.string() + ".tmp"));
        } else {
            std::vector<uint8_t> v;
            ASSERT_TRUE(Value(u"ZVP4500X.DAT", &v));
            saved.assign(v.begin(), v.end());
            std::vector<uint8_t> d;
            EXPECT_TRUE(StoreGet(std::u16string(kModelKey), u"ZVP4500X.DAT", &d)) << "mirrored into the store";
            EXPECT_EQ(v, d);
        }
        // Guards the subtraction below: size() is unsigned, and with fewer than 4 bytes size() - 4
        // would wrap around.
        ASSERT_GE(saved.size(), 4u);
        EXPECT_EQ(0u, saved.find("<?xml"));
        // The closing tag is 4 characters long, so its last occurrence must start exactly 4 before
        // the end. Any trailing byte, such as a terminator or the rest of a longer older value,
        // breaks the equality.
        EXPECT_EQ(saved.size() - 4, saved.rfind("</m>")) << "the document ends whole";
        EXPECT_NE(std::string::npos, saved.find("My paper"));
    }
}
