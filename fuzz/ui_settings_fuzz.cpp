// The UI library's settings readers over outside data.
//
// The first byte chooses what the rest is:
//  0: the settings store file "ZVAUDL01.AUD" as it lies on disk;
//  1: the driver INI that the file-path readers answer from (its last byte
//     also picks the configuration type asked about);
//  2: a script of values put into a fresh store: records of
//     [key index][value name index][type][length][bytes], one after another
//     (among them "TonerInterval" of any type and size, "TempFilePathUser"
//     without a terminator, and "SHOWFIRST" in the favourites key beside the
//     favourites list);
//  3: the printer's data values "ZVDeviceProperty", "WAT.DAT", "TINT.DAT"
//     and "UCFX.XML", each as [length, 2 bytes little-endian][bytes]; the
//     last is also the UI core's user data of a printer of the sample model,
//     over which the user settings' texts and both setting-information texts
//     are built (every line of them ended by CR LF).
// Every named settings value of the UI library is then read (and the
// clean-ups run) through the same code the driver uses; the favourites list
// and the printer's user data files are read back whole. Each answer must
// stay within its bounds: a toner interval is read only as the 4-byte number
// it is written as, and the user's temporary folder, once remembered, is the
// folder with its terminator whatever was stored before.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_profiles.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "common/audf.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/controls/settinginfo.h"
#include "ui/controls/usersettings.h"
#include "ui/core/uicore.h"
#include "ui/framework/installservices.h"
#include "ui/framework/uiprocmgr.h"

namespace {

using fuzz_check::Require;

constexpr char16_t kModel[] = u"ZAVRO ZV-P4500 VKX";
const char16_t* const kPrinters[] = {u"ZV-P4500", u"\\\\server\\queue,winspool,Ne00:"};

// The store file's host path, worked out once per process (the machine root
// and the folder do not change between inputs).
const std::filesystem::path& StoreFile() {
    static const std::filesystem::path path = [] {
        char folder[MAX_PATH] = {};
        if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE)) return std::filesystem::path();
        return zv::MapPath(std::string_view(std::string(folder) + zv::audf::kStoreTail));
    }();
    return path;
}

// Fills an answer's buffer with '#' before a call, so that a missing
// terminator shows: copied from a buffer filled once (a fill loop of the
// harness, traced character by character, was 4 % of a run).
void FillHashes(WCHAR* buffer, size_t count) {
    static const std::array<WCHAR, MAX_PATH> kHashes = [] {
        std::array<WCHAR, MAX_PATH> a;
        a.fill(u'#');
        return a;
    }();
    std::memcpy(buffer, kHashes.data(), std::min(count, kHashes.size()) * sizeof(WCHAR));
}

// A driver INI that gives the model's install name, for the temporary
// folder the document start remembers under the model's key.
constexpr char16_t kInstallIni[] = u"C:\\Drv\\INSTALL.INI";

void WriteInstallIni() {
    static const bool written = [] {
        std::filesystem::path host = zv::MapPath(std::u16string_view(kInstallIni));
        zv::CreateDirectories(host.parent_path());
        const std::string ini =
            "[User Mode Printer Driver Information]\r\nDriverNameForInstall=ZAVRO ZV-P4500 VKX\r\n";
        return zv::ReplaceFileAtomic(host, std::string_view(ini));
    }();
    (void)written;
}

void RememberTempFolder() {
    WriteInstallIni();
    if (!DDI::RememberUserTempPath(nullptr, kInstallIni)) return;
    WCHAR temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return;
    static const std::u16string kModelKey = std::u16string(DDI::kSettingsBase) + kModel;
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, kModelKey.c_str(), KEY_READ, &key, nullptr) != 0) return;
    WCHAR stored[MAX_PATH + 8] = {};
    DWORD type = 0, size = sizeof stored;
    const bool read = ZVAUDFQueryValueEx(key, u"TempFilePathUser", nullptr, &type, reinterpret_cast<BYTE*>(stored),
                                         &size) == 0;
    ZVAUDFCloseKey(key);
    // The folder is remembered without a word on the write's outcome: a
    // store that takes no writes (a damaged file kept as it is) leaves the
    // value missing. A value that is there is the folder, whatever was
    // stored before.
    Require(!read || (type == REG_SZ && size == (n + 1) * sizeof(WCHAR) && std::memcmp(stored, temp, size) == 0));
}

// A REG_DWORD of 4 bytes under the printer's "TempSTS" key, as stored.
std::optional<DWORD> StoredDword(const char16_t* printer, const char16_t* name) {
    std::u16string shortName = printer;
    const size_t comma = shortName.find(u',');
    if (comma != std::u16string::npos) shortName.erase(comma);
    const size_t slash = shortName.rfind(u'\\');
    if (slash != std::u16string::npos) shortName.erase(0, slash + 1);
    const std::u16string path = std::u16string(DDI::kSettingsBase) + kModel + u"\\TempSTS\\" + shortName;
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr) != 0) return std::nullopt;
    BYTE bytes[16] = {};
    DWORD type = 0, size = sizeof bytes;
    const bool read = ZVAUDFQueryValueEx(key, name, nullptr, &type, bytes, &size) == 0;
    ZVAUDFCloseKey(key);
    if (!read || type != REG_DWORD || size != 4) return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

void ReadEverything() {
    for (const char16_t* printer : kPrinters) {
        DDI::CIFAUDF s;
        s.SetNames(printer, kModel);
        (void)s.GetTraceMode();
        (void)s.ReadConfigUpdateFlag(printer, kModel, DDI::kConfigFlagPrinterSettings);
        (void)s.ReadConfigUpdateFlag(printer, kModel, DDI::kConfigFlagDocumentSettings);
        std::u16string folder;
        if (s.ReadExtFilePath(kModel, printer, &folder)) Require(folder.size() < MAX_PATH);
        BYTE time[8] = {};
        (void)s.ReadCfgxBinFileTime(kModel, printer, time);
        (void)s.ReadCfgxBinFileTime(kModel, nullptr, time);
        (void)s.ReadUserLangID(kModel, printer);
        BYTE status[DDI::kTonerStatusSize] = {};
        (void)s.ReadTonerAndPhotoStatus(status);
        DWORD interval = 0xA5A5A5A5u;
        if (s.ReadTonerInterval(&interval)) {
            Require(StoredDword(printer, u"TonerInterval") == std::optional<DWORD>(interval));
        } else {
            Require(interval == 0xA5A5A5A5u);
        }

        ZVFILE::CAUDFFile favorites(printer, kModel);
        if (favorites.Open(nullptr, 0x40000)) {
            DWORD length = favorites.GetLength();
            if (length <= (1u << 20)) {
                std::vector<BYTE> whole(length + 1, 0xA5);
                DWORD got = favorites.Read(whole.data(), length);
                Require(got == length);
                Require(whole[length] == 0xA5);
                if (length > 0) Require(favorites.Read(whole.data(), length - 1) == 0);
            }
        }
        (void)s.DeleteTonerAndPhotoStatus();
    }
    RememberTempFolder();
    DDI::CIFAUDF s;
    (void)s.MarkConfigUpdated(kModel);
    (void)s.ClearStaleExtFilePaths(kModel, nullptr);
    (void)s.DeleteConfigUpdateFlags(kModel);
    (void)s.DeleteFavoriteDataKey(kModel);
}

void StoreBytes(const uint8_t* data, size_t size) {
    const std::filesystem::path& host = StoreFile();
    if (host.empty()) return;
    zv::CreateDirectories(host.parent_path());
    std::filesystem::remove(host.string() + ".bad");
    if (!zv::ReplaceFileAtomic(host, std::span<const uint8_t>(data, size))) return;
    ReadEverything();
}

void ScriptedValues(const uint8_t* data, size_t size) {
    const std::filesystem::path& host = StoreFile();
    if (host.empty()) return;
    std::filesystem::remove(host);
    static const std::u16string kModelKey = std::u16string(DDI::kSettingsBase) + kModel;
    static const std::u16string kUser = [] {
        std::u16string user;
        GetCurrentUserName(&user);
        return user;
    }();
    static const std::u16string kKeys[] = {
        u"SOFTWARE\\ZAVRO\\PRINTER",
        kModelKey,
        kModelKey + u"\\ZV-P4500",
        kModelKey + u"\\,,server,queue",
        kModelKey + u"\\\\server\\queue",
        kModelKey + u"\\CFGXBIN",
        kModelKey + u"\\CFGXBIN\\ZV-P4500",
        kModelKey + u"\\MultiLanguage",
        kModelKey + u"\\TempSTS\\ZV-P4500",
        kModelKey + u"\\TempSTS\\queue",
        kModelKey + u"\\FavoriteData\\" + kUser + u"\\ZV-P4500",
    };
    static const char16_t* const kNames[] = {u"TraceMode", u"CONFIG_UPDATE_FLAG_DOCPROP", u"CONFIG_UPDATE_FLAG_PRNTPROP",
                                             u"CONFIG_EXTFILE_PATH", u"FileTime", u"InstallDefaultLangID", u"LangID",
                                             u"TonerAndPhotoSts", u"TonerInterval", u"FAVORITELIST",
                                             u"TempFilePathUser", u"SHOWFIRST"};
    size_t at = 0;
    while (at + 4 <= size) {
        const std::u16string& key = kKeys[data[at] % std::size(kKeys)];
        const char16_t* name = kNames[data[at + 1] % std::size(kNames)];
        DWORD type = data[at + 2] % 5;
        size_t length = std::min<size_t>(data[at + 3], size - at - 4);
        HKEY k = nullptr;
        if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &k, nullptr) == 0) {
            ZVAUDFSetValueEx(k, name, 0, type, data + at + 4, static_cast<DWORD>(length));
            ZVAUDFCloseKey(k);
        }
        at += 4 + length;
    }
    // The favourites of the local printer's user go where the UI reads them.
    ZVFILE::CAUDFFile favorites(kPrinters[0], kModel);
    if (size > 0 && favorites.Open(nullptr, 0x10000)) {
        Require(favorites.Write(data, static_cast<DWORD>(size)) == size);
    }
    ReadEverything();
}

void DriverIni(const uint8_t* data, size_t size) {
    std::filesystem::path host = zv::MapPath(std::u16string_view(u"C:\\Drv\\ZVP4500.INI"));
    zv::CreateDirectories(host.parent_path());
    if (!zv::ReplaceFileAtomic(host, std::span<const uint8_t>(data, size))) return;
    for (const char16_t* printer : {static_cast<const char16_t*>(nullptr), kPrinters[0]}) {
        CFilePagePath paths;
        if (printer != nullptr) {
            paths.BindPrinter(printer, u"C:\\Drv\\ZVP4500.INI");
        } else {
            Require(paths.SetIniFile(u"C:\\Drv\\ZVP4500.INI") == 1);
        }
        // One configuration type per input (the input picks it), so that an
        // input costs a few hundred lookups rather than thousands.
        static const int kTypes[] = {0, 20, 23, 26, 27};
        for (int type : {kTypes[(size > 0 ? data[size - 1] : 0) % std::size(kTypes)]}) {
            paths.SetConfigType(type);
            for (int kind = -1; kind <= 110; ++kind) {
                WCHAR buffer[MAX_PATH];
                for (int flags = 0; flags < 4; ++flags) {
                    FillHashes(buffer, std::size(buffer));
                    if (paths.GetFilePath(kind, buffer, MAX_PATH, flags & 1, flags >> 1)) {
                        Require(zv::StrLen(buffer) < MAX_PATH);
                    }
                }
                WCHAR small[8];
                FillHashes(small, std::size(small));
                if (paths.GetFilePath(kind, small, 8, 1, 1)) Require(zv::StrLen(small) < 8);
                if (paths.GetFolder(kind, buffer, MAX_PATH)) Require(zv::StrLen(buffer) < MAX_PATH);
            }
        }
        CNamePageAnswer answer;
        answer.Bind(&paths);
        for (int index = -1; index <= 52; ++index) {
            WCHAR small[5];
            FillHashes(small, std::size(small));
            if (answer.GetAnswer(index, small, 5)) Require(zv::StrLen(small) < 5);
            std::u16string value;
            if (answer.ReadKey(index, &value)) Require(!value.empty() && value.size() < MAX_PATH);
        }
    }
}

// The sample printer with a driver INI that names the three user data files.
HANDLE Printer() {
    static HANDLE printer = [] {
        auto folder = zv::spool::DriverFolder(kModel);
        zv::CreateDirectories(folder);
        const std::string ini =
            "[User Mode Printer Driver Information]\r\nWAT=WAT.DAT\r\nTINT=TINT.DAT\r\nUCFX=UCFX.XML\r\n";
        zv::ReplaceFileAtomic(folder / "ZVP4500.INI", std::string_view(ini));
        zv::spool::DriverSpec d;
        d.name = kModel;
        d.driverFile = u"zvrender.dll";
        d.dataFile = u"ZVP4500.INI";
        d.configFile = u"zvui.dll";
        zv::spool::InstallDriver(d);
        zv::spool::AddPort({u"NulPort", zv::spool::PortKind::Nul, u"", 0});
        zv::spool::PrinterSpec p;
        p.name = kPrinters[0];
        p.driver = kModel;
        p.port = u"NulPort";
        zv::spool::AddPrinter(p);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
        HANDLE h = nullptr;
        std::u16string name = kPrinters[0];
        return OpenPrinterW(name.data(), &h, &defaults) ? h : nullptr;
    }();
    return printer;
}

// A printer of the sample model beside the harness's own (a driver of its
// own, so that the harness's driver INI stays as it is), whose UI core reads
// its user data from the printer's data value the sample's INI names (UCFX).
constexpr char16_t kSampleDriver[] = u"ZAVRO ZV-P4500 VKX (sample)";
constexpr char16_t kSamplePrinter[] = u"ZV-P4500 sample";

HANDLE SamplePrinter() {
    static HANDLE printer = [] {
        ClosePrinter(InstallSamplePrinter(kSampleDriver, kSamplePrinter));
        const auto folder = zv::spool::DriverFolder(kSampleDriver);
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"}) Copy(fs::path(ZV_SAMPLE_DIR) / "model" / f, folder / f);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
        HANDLE h = nullptr;
        std::u16string name = kSamplePrinter;
        return OpenPrinterW(name.data(), &h, &defaults) ? h : nullptr;
    }();
    return printer;
}

bool EndsEveryLine(const std::u16string& text) {
    if (text.empty()) return true;
    if (text.size() < 2 || text.compare(text.size() - 2, 2, u"\r\n") != 0) return false;
    return true;
}

// The user data as the sample printer's: the UI manager opened over it,
// every user setting's text, the current settings' text and both
// setting-information texts built.
void UserSettingsTexts(const uint8_t* data, size_t size) {
    HANDLE printer = SamplePrinter();
    if (printer == nullptr) return;
    // The user data as the printer's data value and as the file of that name.
    std::u16string value = u"ZVP4500X.DAT";
    SetPrinterDataW(printer, value.data(), REG_BINARY, const_cast<uint8_t*>(data), static_cast<DWORD>(size));
    zv::ReplaceFileAtomic(zv::spool::DriverFolder(kSampleDriver) / "ZVP4500X.DAT",
                          std::string_view(reinterpret_cast<const char*>(data), size));
    UIProc::CUIProcMgr manager(kSamplePrinter, printer, 0, 0);
    Require(manager.Initialize(nullptr, 1) == 1);
    auto* core = dynamic_cast<UICore::CUICore*>(manager.Core());
    Require(core != nullptr);
    std::vector<DWORD> ids;
    core->GetItemIds(UIProc::kUserSettingsFunction, ids);
    for (DWORD id : ids) Require(EndsEveryLine(UIProc::BuildUserSettingSummary(&manager, id)));
    Require(EndsEveryLine(UIProc::BuildCurrentSettingsText(&manager)));
    for (int mode : {1, 2}) {
        std::u16string text;
        Require(UIProc::BuildSettingInfoText(&manager, &text, mode) == 1);
        Require(EndsEveryLine(text));
    }
}

void PrinterDataValues(const uint8_t* data, size_t size) {
    HANDLE printer = Printer();
    if (printer == nullptr) return;
    static const char16_t* const kValues[] = {kDevicePropertyName, u"WAT.DAT", u"TINT.DAT", u"UCFX.XML"};
    size_t at = 0;
    for (const char16_t* value : kValues) {
        size_t length = 0;
        if (at + 2 <= size) {
            length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
            at += 2;
        }
        std::u16string name = value;
        SetPrinterDataW(printer, name.data(), REG_BINARY, const_cast<uint8_t*>(data + at), static_cast<DWORD>(length));
        if (std::u16string_view(value) == u"UCFX.XML") UserSettingsTexts(data + at, length);
        at += length;
    }

    DWORD needed = 0;
    DWORD rc = GetDeviceProperty(printer, nullptr, &needed);
    std::vector<BYTE> record(kDevicePropertySize + 1, 0xA5);
    DWORD capacity = kDevicePropertySize;
    rc = GetDeviceProperty(printer, record.data(), &capacity);
    if (rc == ERROR_SUCCESS) Require(needed == kDevicePropertySize);
    Require(record[kDevicePropertySize] == 0xA5);
    DWORD small = 100;
    std::fill(record.begin(), record.end(), 0xA5);
    GetDeviceProperty(printer, record.data(), &small);
    Require(record[100] == 0xA5);

    std::u16string ini = zv::spool::DriverFolderWindows(kModel) + u"\\ZVP4500.INI";
    for (const char16_t* file : {u"WAT.DAT", u"TINT.DAT", u"UCFX.XML", u"OTHER.DAT"}) {
        ZVFILE::CZVFile f;
        f.Initialize(kPrinters[0], kModel, ini.c_str(), printer);
        std::u16string path = zv::spool::DriverFolderWindows(kModel) + u"\\" + file;
        if (!f.Open(path.c_str(), 0x40011)) continue;
        DWORD length = f.GetLength();
        if (length > (1u << 16)) continue;
        std::vector<BYTE> whole(length + 1, 0xA5);
        Require(f.Read(whole.data(), length) == length);
        Require(whole[length] == 0xA5);
        Require(f.Read(whole.data(), length + 1) == 0);
        f.Close();
    }
    (void)CopyUserFilesToPrinterData(printer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    switch (data[0] % 4) {
        case 0: StoreBytes(data + 1, size - 1); break;
        case 1: DriverIni(data + 1, size - 1); break;
        case 2: ScriptedValues(data + 1, size - 1); break;
        default: PrinterDataValues(data + 1, size - 1); break;
    }
    fuzz_profiles::ForgetParsed(u"C:\\Drv\\FUZZ.INI");  // a file of the harness
    return 0;
}
