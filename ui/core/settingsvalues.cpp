#include "ui/core/settingsvalues.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/audf.h"
#include "platform/base/file_identity.h"
#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/com/com.h"
#include "platform/xml/xml.h"
#include "ui/core/traceservices.h"

namespace {

constexpr WCHAR kTraceModeName[] = u"TraceMode";
constexpr WCHAR kDocFlagName[] = u"CONFIG_UPDATE_FLAG_DOCPROP";
constexpr WCHAR kPrnFlagName[] = u"CONFIG_UPDATE_FLAG_PRNTPROP";
constexpr WCHAR kExtPathName[] = u"CONFIG_EXTFILE_PATH";
constexpr WCHAR kSection[] = u"User Mode Printer Driver Information";
constexpr DWORD kWriteAccess = 0x2001F;
constexpr DWORD kString260 = 260;

// One store handle, closed when it goes out of scope.
class StoreKey {
public:
    StoreKey() = default;
    StoreKey(const StoreKey&) = delete;
    StoreKey& operator=(const StoreKey&) = delete;
    ~StoreKey() { Close(); }

    bool Open(const std::u16string& path, DWORD access) {
        Close();
        return ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), access, &key_, nullptr) == ERROR_SUCCESS;
    }
    bool Create(const std::u16string& path) {
        Close();
        return ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key_, nullptr) ==
               ERROR_SUCCESS;
    }
    bool OpenOrCreate(const std::u16string& path, DWORD access = KEY_ALL_ACCESS) {
        return Open(path, access) || Create(path);
    }
    void Adopt(HKEY key) {
        Close();
        key_ = key;
    }
    DWORD Close() {
        DWORD rc = ERROR_SUCCESS;
        if (key_ != nullptr) rc = ZVAUDFCloseKey(key_);
        key_ = nullptr;
        return rc;
    }
    HKEY get() const { return key_; }

    // Reads a value of at most limit bytes into data; true with *size the bytes read.
    bool Read(const WCHAR* name, void* data, DWORD limit, DWORD* size = nullptr) const {
        DWORD type = 0, n = limit;
        if (ZVAUDFQueryValueEx(key_, name, nullptr, &type, static_cast<BYTE*>(data), &n) != ERROR_SUCCESS) {
            return false;
        }
        if (size != nullptr) *size = n;
        return true;
    }
    bool Write(const WCHAR* name, DWORD type, const void* data, DWORD size) const {
        return ZVAUDFSetValueEx(key_, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    }
    // A string value written with 260 bytes of data: the text, its terminator
    // and zero filler.
    bool WriteString260(const WCHAR* name, const std::u16string& text) const {
        WCHAR buffer[kString260 / 2] = {};
        zv::StrCopy(buffer, kString260 / 2, text);
        return Write(name, REG_SZ, buffer, kString260);
    }
    // A string value of at most 260 bytes, terminated after the bytes read.
    bool ReadString260(const WCHAR* name, std::u16string* text) const {
        WCHAR buffer[kString260 / 2 + 1] = {};
        DWORD n = 0;
        if (!Read(name, buffer, kString260, &n)) return false;
        buffer[n / 2] = 0;
        *text = buffer;
        return true;
    }

private:
    HKEY key_ = nullptr;
};

std::u16string ValuesStr(const WCHAR* s) { return s != nullptr ? std::u16string(s) : std::u16string(); }

std::u16string ModelPath(const WCHAR* model) { return std::u16string(DDI::kSettingsBase) + ValuesStr(model); }

const WCHAR* FlagName(int kind) {
    switch (kind) {
        case DDI::kConfigFlagPrinterSettings:
            return kPrnFlagName;
        case DDI::kConfigFlagDocumentSettings:
            return kDocFlagName;
        default:
            return nullptr;
    }
}

std::u16string ShortName(const std::u16string& printer) {
    std::u16string s = printer;
    StripPrinterName(&s);
    return s;
}

// The names of the direct sub-keys of a key path (empty when it is missing).
bool SubKeyNames(const std::u16string& path, std::vector<std::u16string>* names) {
    StoreKey key;
    if (!key.Open(path, KEY_READ)) return false;
    for (DWORD i = 0;; ++i) {
        WCHAR name[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        if (ZVAUDFEnumKey(key.get(), i, name, &length) != ERROR_SUCCESS) break;
        names->emplace_back(name);
    }
    return true;
}

// The sub-trees of a model key that hold no printer keys.
bool IsReservedSubKey(const std::u16string& name) {
    static const char16_t* const kReserved[] = {u"MultiLanguage", u"FavoriteData", u"CFGXBIN", u"TempSTS",
                                                u"SerialID"};
    for (const char16_t* r : kReserved) {
        if (zv::EqualsNoCase(name, r)) return true;
    }
    return false;
}

// The keys below a model key that may hold configuration flags: every direct
// sub-key, and below each one that is not a reserved sub-tree its own direct
// sub-keys (a network printer "\\server\queue" keeps its flags in server\queue).
bool FlagKeys(const WCHAR* model, std::vector<std::u16string>* keys) {
    std::vector<std::u16string> direct;
    if (!SubKeyNames(ModelPath(model), &direct)) return false;
    for (const std::u16string& d : direct) {
        keys->push_back(d);
        if (IsReservedSubKey(d)) continue;
        std::vector<std::u16string> below;
        SubKeyNames(ModelPath(model) + u"\\" + d, &below);
        for (const std::u16string& b : below) keys->push_back(d + u"\\" + b);
    }
    return true;
}

std::u16string CommonAppData() {
    WCHAR folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE)) return {};
    return folder;
}

std::u16string ValuesDriveAndDirectory(const std::u16string& path) {
    size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

}  // namespace

std::u16string UIProc::GetFavoriteDataKey(const std::u16string& driverName, const std::u16string& userName,
                                          const std::u16string& printerName) {
    return std::u16string(DDI::kSettingsBase) + driverName + u"\\FavoriteData\\" + userName + u"\\" + printerName;
}

std::u16string MakePrinterKeyName(const WCHAR* printerName) {
    std::u16string name = ValuesStr(printerName);
    size_t comma = name.find(u',');
    if (comma != std::u16string::npos) name.erase(comma);
    for (char16_t& c : name) {
        if (c == u'\\') c = u',';
    }
    return name;
}

bool IsDebugCapturePathAccepted(const WCHAR* capturePath) {
    if (capturePath == nullptr) return false;
    std::u16string path = capturePath;
    if (path.size() >= MAX_PATH) return false;
    std::u16string appData = CommonAppData();
    if (appData.empty()) return false;
    std::u16string folder = appData + DDI::kCaptureFolderTail;
    if (path.size() <= folder.size()) return false;
    if (!zv::EqualsNoCase(std::u16string_view(path).substr(0, folder.size()), folder)) return false;
    std::u16string name = path.substr(folder.size());
    if (name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

HANDLE OpenDebugCaptureFile(const WCHAR* capturePath) {
    if (!IsDebugCapturePathAccepted(capturePath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The capture holds other users' print data: owner only. The folder is
    // made when missing (its parent exists once the store does).
    std::u16string folder = CommonAppData() + DDI::kCaptureFolderTail;
    folder.pop_back();
    CreateDirectoryW(folder.c_str(), const_cast<SECURITY_ATTRIBUTES*>(zv::OwnerOnlyFolderAttributes()));
    static zv::FileModeDescriptor mode{zv::FileModeDescriptor::kMagic, 0600};
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &mode, FALSE};
    return CreateFileW(capturePath, GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL GetCfgxVersion(const WCHAR* iniPath, DWORD* version, const WCHAR* extFolder) {
    if (iniPath == nullptr || version == nullptr) return FALSE;
    WCHAR value[MAX_PATH] = {};
    GetPrivateProfileStringW(kSection, u"CFGX", u"None", value, MAX_PATH, iniPath);
    if (std::u16string(value) == u"None") return FALSE;
    std::u16string folder = extFolder != nullptr ? std::u16string(extFolder) : ValuesDriveAndDirectory(iniPath);
    if (!folder.empty() && folder.back() != u'\\') folder.push_back(u'\\');
    std::u16string path = folder + value;
    if (path.size() >= MAX_PATH) return FALSE;

    zv::xml::Document doc = zv::xml::Document::Create();
    doc.put_async(VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (doc.load(path, &ok) != S_OK || ok != VARIANT_TRUE) return FALSE;
    zv::xml::Node node;
    if (doc.selectSingleNode(u"//n/i/a/am", &node) != S_OK) return FALSE;
    std::u16string text;
    if (node.getAttribute(u"a", &text) != S_OK) return FALSE;
    // Read as a C unsigned number with automatic base: text that is no number
    // reads as 0 and is a version all the same, so a folder whose version
    // text is not a number is compared (0 with 0), not dropped for it.
    *version = zv::WcsToULong(text.c_str(), nullptr, 0);
    return TRUE;
}

namespace {

// The root the store file's path was made for: the text of ZV_ROOT when that
// is an absolute path (the root follows from the text alone, and comparing it
// costs no file status call), else the root itself.
struct StoreRoot {
    bool fromEnv = false;
    std::string root;
    bool operator==(const StoreRoot&) const = default;
};
StoreRoot CurrentStoreRoot() {
    const char* env = std::getenv("ZV_ROOT");
    const bool fromEnv = env != nullptr && env[0] == '/';
    return StoreRoot{fromEnv, fromEnv ? std::string(env) : zv::Root().string()};
}

// The store file's host path under a root; empty when the common application
// data folder is not known.
std::filesystem::path StoreFileOf() {
    const std::u16string appData = CommonAppData();
    if (appData.empty()) return {};
    return zv::MapPath(std::u16string_view(appData + zv::ToU16(zv::audf::kStoreTail)));
}

// What GetTraceMode last read, and the store file it read it from.
struct TraceSwitchSeen {
    StoreRoot root;
    std::filesystem::path store;
    bool known = false;
    zv::FileIdentity file;
    uint64_t writeBacks = 0;  // this process's own writes of the store
    LONG mode = 0;
    // The last read found no store file (the switch then reads 0).
    bool absent = false;
};
std::mutex& TraceSwitchLock() {
    static std::mutex m;
    return m;
}
TraceSwitchSeen& TraceSwitch() {
    static TraceSwitchSeen seen;
    return seen;
}

// ---- Reads kept for the process ----------------------------------------------------
//
// Every UI core a query opens reads the printer's extended model folder and
// the user's language from the store, and each read takes the store's mutex,
// opens and reads its file. The outcome of a read (found or not, and the
// bytes) is kept while the store file is the one it was read from: the same
// device, inode, size, modification and change times, and no write-back of
// this process since. Every store write replaces the file whole (another
// process's too), which gives it a new inode and times, so a change is seen
// at the next read. A read is kept only when the file's identity was the same
// before and after it, so a write that fell between is never kept under the
// older identity. Failures other than "no such key or value" (a store that
// cannot be opened, a mutex not had in time) are not kept.
struct StoreIdentity {
    StoreRoot root;
    std::filesystem::path file;
    zv::FileIdentity identity;
    uint64_t writeBacks = 0;
    bool operator==(const StoreIdentity& o) const {
        return root == o.root && file == o.file && identity == o.identity && writeBacks == o.writeBacks;
    }
};

struct KeptRead {
    std::u16string key;
    std::u16string value;
    DWORD limit = 0;
    bool found = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

struct KeptReads {
    std::mutex lock;
    bool valid = false;
    StoreIdentity identity;
    // The store path made for the last root asked about.
    StoreRoot pathRoot;
    std::filesystem::path path;
    std::vector<KeptRead> reads;
};
KeptReads& Kept() {
    static KeptReads kept;
    return kept;
}
constexpr size_t kMostKeptReads = 64;

// The identity of the store file now; false when there is no file (or no
// path for it).
bool StoreIdentityNow(StoreIdentity* out) {
    KeptReads& kept = Kept();
    out->root = CurrentStoreRoot();
    {
        std::lock_guard<std::mutex> g(kept.lock);
        if (kept.path.empty() || !(kept.pathRoot == out->root)) {
            kept.path = StoreFileOf();
            kept.pathRoot = out->root;
        }
        out->file = kept.path;
    }
    out->writeBacks = zv::audf::WriteBackCount();
    return zv::FileIdentityOf(out->file.c_str(), &out->identity);
}

// The read of a value of at most limit bytes from the key at path (opened
// for reading), as StoreKey::Open and StoreKey::Read give it: true with the
// bytes in data, their count in *size and the value's type in *type; false
// when the key or value is missing, the value is longer than limit, or the
// store fails.
bool ReadKept(const std::u16string& path, const WCHAR* name, void* data, DWORD limit, DWORD* size = nullptr,
              DWORD* type = nullptr) {
    KeptReads& kept = Kept();
    StoreIdentity before;
    const bool known = StoreIdentityNow(&before);
    const std::u16string value = ValuesStr(name);
    auto give = [&](const KeptRead& r) {
        if (!r.found) return false;
        if (!r.bytes.empty()) std::memcpy(data, r.bytes.data(), r.bytes.size());
        if (size != nullptr) *size = DWORD(r.bytes.size());
        if (type != nullptr) *type = r.type;
        return true;
    };
    if (known) {
        std::lock_guard<std::mutex> g(kept.lock);
        if (kept.valid && kept.identity == before) {
            for (const KeptRead& r : kept.reads)
                if (r.limit == limit && r.key == path && r.value == value) return give(r);
        }
    }
    // Read as every read did: its outcome is kept only when it is one of the
    // store's answers for this file.
    KeptRead read;
    read.key = path;
    read.value = value;
    read.limit = limit;
    bool keep = false;
    HKEY key = nullptr;
    const DWORD opened = ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr);
    if (opened == ERROR_SUCCESS) {
        DWORD n = limit;
        const DWORD rc = ZVAUDFQueryValueEx(key, name, nullptr, &read.type, static_cast<BYTE*>(data), &n);
        if (rc == ERROR_SUCCESS) {
            read.found = true;
            read.bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
        }
        keep = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_MORE_DATA;
        ZVAUDFCloseKey(key);
    } else {
        keep = opened == ERROR_FILE_NOT_FOUND;
    }
    if (keep && known) {
        StoreIdentity after;
        if (StoreIdentityNow(&after) && after == before) {
            std::lock_guard<std::mutex> g(kept.lock);
            if (!kept.valid || !(kept.identity == before)) {
                kept.reads.clear();
                kept.identity = before;
                kept.valid = true;
            }
            if (kept.reads.size() >= kMostKeptReads) kept.reads.clear();
            kept.reads.push_back(read);
        }
    }
    if (!read.found) return false;
    if (size != nullptr) *size = DWORD(read.bytes.size());
    if (type != nullptr) *type = read.type;
    return true;
}

// A string value of at most 260 bytes, terminated after the bytes read, as
// StoreKey::ReadString260 gives it.
bool ReadKeptString260(const std::u16string& path, const WCHAR* name, std::u16string* text) {
    WCHAR buffer[kString260 / 2 + 1] = {};
    DWORD n = 0;
    if (!ReadKept(path, name, buffer, kString260, &n)) return false;
    buffer[n / 2] = 0;
    *text = buffer;
    return true;
}

}  // namespace

namespace DDI {

void CIFAUDF::SetNames(const WCHAR* printerName, const WCHAR* modelName) {
    printer_ = ValuesStr(printerName);
    model_ = ValuesStr(modelName);
}

BOOL CIFAUDF::CreateStoreKey(const WCHAR* keyPath, HKEY* key) {
    if (keyPath == nullptr || key == nullptr) return FALSE;
    {
        StoreKey base;
        if (!base.OpenOrCreate(kSettingsBase)) return FALSE;
    }
    HKEY made = nullptr;
    if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath, KEY_ALL_ACCESS, &made, nullptr) != ERROR_SUCCESS) {
        return FALSE;
    }
    *key = made;
    return TRUE;
}

// The switch is read anew for every call, but only when the store file changed
// since the last read: every write of the store replaces its file, so its
// identity (device, inode, size, modification and change times), and the
// count of this process's own write-backs, tell whether the value can have
// changed. With the store unchanged a call costs one file status call (and
// the root's own where ZV_ROOT does not name it by an absolute path); the
// next line after a switch sees the new value. A store file that is not there (the switch is off)
// costs the same one status call until the file appears.
LONG CIFAUDF::GetTraceMode() {
    std::mutex& lock = TraceSwitchLock();
    TraceSwitchSeen& seen = TraceSwitch();
    const StoreRoot root = CurrentStoreRoot();
    auto sameRoot = [&] { return seen.root == root; };
    std::filesystem::path store;
    {
        std::lock_guard<std::mutex> g(lock);
        if (!sameRoot() || seen.store.empty()) {
            seen = TraceSwitchSeen{};
            seen.root = root;
            seen.store = StoreFileOf();
        }
        store = seen.store;
    }
    zv::FileIdentity file;
    const bool present = !store.empty() && zv::FileIdentityOf(store.c_str(), &file);
    const bool missing = !present && !store.empty() && errno == ENOENT;
    {
        std::lock_guard<std::mutex> g(lock);
        if (present && seen.known && !seen.absent && sameRoot() && seen.file == file &&
            seen.writeBacks == zv::audf::WriteBackCount())
            return seen.mode;
        // Still no store file: the switch is still off, without opening the
        // store again (which maps its path and makes its folders each time).
        if (missing && seen.known && seen.absent && sameRoot()) return 0;
    }
    const uint64_t writeBacks = zv::audf::WriteBackCount();
    LONG mode = ReadTraceMode();
    if (present || (missing && mode == 0)) {
        std::lock_guard<std::mutex> g(lock);
        if (sameRoot()) {
            seen.known = true;
            seen.absent = !present;
            seen.file = file;
            seen.writeBacks = writeBacks;
            seen.mode = mode;
        }
    }
    return mode;
}

LONG CIFAUDF::ReadTraceMode() {
    StoreKey base;
    if (!base.Open(kSettingsBase, KEY_READ)) return 0;
    WCHAR buffer[kString260] = {};
    if (!base.Read(kTraceModeName, buffer, kString260)) return 0;
    buffer[kString260 - 1] = 0;
    return zv::WcsToLong(buffer, nullptr, 0);
}

BOOL CIFAUDF::SetTraceMode(LONG mode) {
    {
        std::lock_guard<std::mutex> g(TraceSwitchLock());
        TraceSwitch().known = false;  // read it again, whatever the file looks like
    }
    StoreKey base;
    if (!base.Open(kSettingsBase, KEY_ALL_ACCESS)) return FALSE;
    if (!base.WriteString260(kTraceModeName, zv::ToU16(std::to_string(mode)))) return FALSE;
    return base.Close() == ERROR_SUCCESS;
}

BOOL CIFAUDF::ReadConfigUpdateFlag(const WCHAR* printerName, const WCHAR* model, int kind) {
    const WCHAR* name = FlagName(kind);
    if (name == nullptr) return FALSE;
    std::u16string text;
    if (!ReadKeptString260(ModelPath(model) + u"\\" + ValuesStr(printerName), name, &text)) return FALSE;
    return zv::WcsToLong(text.c_str(), nullptr, 10) == 1;
}

BOOL CIFAUDF::WriteConfigUpdateFlag(const WCHAR* printerName, const WCHAR* model, int kind) {
    StoreKey key;
    if (!key.Open(ModelPath(model) + u"\\" + ValuesStr(printerName), kWriteAccess)) return FALSE;
    const WCHAR* name = FlagName(kind);
    if (name == nullptr) return TRUE;
    if (!key.WriteString260(name, u"0")) return FALSE;
    return key.Close() == ERROR_SUCCESS;
}

BOOL CIFAUDF::MarkConfigUpdated(const WCHAR* model) {
    std::vector<std::u16string> keys;
    if (!FlagKeys(model, &keys)) return FALSE;
    for (const std::u16string& k : keys) {
        WriteConfigUpdateFlag(k.c_str(), model, kConfigFlagDocumentSettings);
        WriteConfigUpdateFlag(k.c_str(), model, kConfigFlagPrinterSettings);
    }
    return TRUE;
}

BOOL CIFAUDF::DeleteConfigUpdateFlags(const WCHAR* model) {
    std::vector<std::u16string> keys;
    if (!FlagKeys(model, &keys)) return FALSE;
    for (const std::u16string& k : keys) {
        StoreKey key;
        if (!key.Open(ModelPath(model) + u"\\" + k, KEY_ALL_ACCESS)) continue;
        ZVAUDFDeleteValue(key.get(), kDocFlagName);
        ZVAUDFDeleteValue(key.get(), kPrnFlagName);
    }
    return TRUE;
}

BOOL CIFAUDF::ReadExtFilePath(const WCHAR* model, const WCHAR* printerName, std::u16string* folder) {
    if (folder == nullptr) return FALSE;
    return ReadKeptString260(ModelPath(model) + u"\\" + MakePrinterKeyName(printerName), kExtPathName, folder)
               ? TRUE
               : FALSE;
}

BOOL CIFAUDF::ClearStaleExtFilePaths(const WCHAR* model, const WCHAR* iniPath) {
    std::vector<std::u16string> printers;
    if (!SubKeyNames(ModelPath(model), &printers)) return FALSE;
    for (const std::u16string& p : printers) {
        std::u16string keyPath = ModelPath(model) + u"\\" + p;
        std::u16string ext;
        {
            StoreKey key;
            if (!key.Open(keyPath, KEY_READ) || !key.ReadString260(kExtPathName, &ext)) continue;
        }
        bool stale = true;
        if (iniPath != nullptr) {
            HRESULT hr = CoInitialize(nullptr);
            DWORD installed = 0, extended = 0;
            stale = !(GetCfgxVersion(iniPath, &installed, nullptr) &&
                      GetCfgxVersion(iniPath, &extended, ext.c_str()) && installed == extended);
            if (SUCCEEDED(hr)) CoUninitialize();
        }
        if (!stale) continue;
        StoreKey key;
        if (key.Open(keyPath, KEY_ALL_ACCESS)) ZVAUDFDeleteValue(key.get(), kExtPathName);
    }
    return TRUE;
}

BOOL CIFAUDF::ReadCfgxBinFileTime(const WCHAR* model, const WCHAR* printerName, BYTE fileTime[8]) {
    if (fileTime == nullptr) return FALSE;
    std::u16string path = ModelPath(model) + u"\\CFGXBIN";
    if (printerName != nullptr) path += u"\\" + MakePrinterKeyName(printerName);
    // 8 bytes at most; a shorter value is read as it is, the bytes it lacks
    // being 0 (so it matches no real file time and the tables are rebuilt).
    BYTE buffer[8] = {};
    if (!ReadKept(path, u"FileTime", buffer, 8)) return FALSE;
    std::memcpy(fileTime, buffer, 8);
    return TRUE;
}

BOOL CIFAUDF::WriteCfgxBinFileTime(const WCHAR* model, const WCHAR* printerPart, const BYTE fileTime[8]) {
    if (fileTime == nullptr) return FALSE;
    std::u16string path = ModelPath(model) + u"\\CFGXBIN";
    if (printerPart != nullptr) path += u"\\" + std::u16string(printerPart);
    StoreKey key;
    if (!key.OpenOrCreate(path)) return FALSE;
    if (!key.Write(u"FileTime", REG_BINARY, fileTime, 8)) return FALSE;
    return key.Close() == ERROR_SUCCESS;
}

DWORD CIFAUDF::ReadUserLangID(const WCHAR* model, const WCHAR* printerName) {
    std::u16string user;
    if (!GetCurrentUserName(&user)) return 0;
    std::u16string ml = ModelPath(model) + u"\\MultiLanguage";
    {
        DWORD lang = 0;
        if (ReadKept(ml + u"\\" + user + u"\\" + MakePrinterKeyName(printerName), u"LangID", &lang, 4) &&
            lang != 0) {
            return lang;
        }
    }
    DWORD lang = 0;
    if (!ReadKept(ml, u"InstallDefaultLangID", &lang, 4)) return 0;
    return lang;
}

BOOL CIFAUDF::WriteUserLangID(const WCHAR* model, const WCHAR* printerName, DWORD langId) {
    std::u16string user;
    if (!GetCurrentUserName(&user)) return FALSE;
    StoreKey key;
    if (!key.OpenOrCreate(ModelPath(model) + u"\\MultiLanguage\\" + user + u"\\" + MakePrinterKeyName(printerName))) {
        return FALSE;
    }
    if (!key.Write(u"LangID", REG_DWORD, &langId, 4)) return FALSE;
    return key.Close() == ERROR_SUCCESS;
}

BOOL CIFAUDF::WriteInstallDefaultLangID(const WCHAR* model, DWORD langId) {
    StoreKey key;
    if (!key.OpenOrCreate(ModelPath(model) + u"\\MultiLanguage")) return FALSE;
    if (!key.Write(u"InstallDefaultLangID", REG_DWORD, &langId, 4)) return FALSE;
    return key.Close() == ERROR_SUCCESS;
}

namespace {

std::u16string TempStsPath(const std::u16string& model, const std::u16string& printer) {
    return std::u16string(kSettingsBase) + model + u"\\TempSTS\\" + ShortName(printer);
}

bool OpenForWrite(CIFAUDF& self, const std::u16string& path, StoreKey* key) {
    if (key->Open(path, kWriteAccess)) return true;
    HKEY made = nullptr;
    if (!self.CreateStoreKey(path.c_str(), &made)) return false;
    key->Adopt(made);
    return true;
}

}  // namespace

BOOL CIFAUDF::WriteTonerAndPhotoStatus(const BYTE record[kTonerStatusSize]) {
    if (record == nullptr) return FALSE;
    StoreKey key;
    if (!OpenForWrite(*this, TempStsPath(model_, printer_), &key)) return FALSE;
    if (!key.Write(u"TonerAndPhotoSts", REG_BINARY, record, kTonerStatusSize)) return FALSE;
    return key.Close() == ERROR_SUCCESS;
}

BOOL CIFAUDF::ReadTonerAndPhotoStatus(BYTE record[kTonerStatusSize]) {
    if (record == nullptr) return FALSE;
    return ReadKept(TempStsPath(model_, printer_), u"TonerAndPhotoSts", record, kTonerStatusSize) ? TRUE : FALSE;
}

BOOL CIFAUDF::DeleteTonerAndPhotoStatus() {
    StoreKey key;
    if (!key.Open(TempStsPath(model_, printer_), KEY_ALL_ACCESS)) return FALSE;
    BYTE record[kTonerStatusSize];
    if (!key.Read(u"TonerAndPhotoSts", record, kTonerStatusSize)) return FALSE;
    if (ZVAUDFDeleteValue(key.get(), u"TonerAndPhotoSts") != ERROR_SUCCESS) return FALSE;
    return key.Close() == ERROR_SUCCESS;
}

BOOL CIFAUDF::WriteTonerInterval(DWORD interval) {
    StoreKey key;
    if (!OpenForWrite(*this, TempStsPath(model_, printer_), &key)) return FALSE;
    if (!key.Write(u"TonerInterval", REG_DWORD, &interval, 4)) return FALSE;
    return key.Close() == ERROR_SUCCESS;
}

BOOL CIFAUDF::ReadTonerInterval(DWORD* interval) {
    if (interval == nullptr) return FALSE;
    // Only the 4-byte number the writer stores: a value of another type or
    // size is no stored interval, and *interval stays as it was.
    DWORD type = 0, value = 0, size = 0;
    if (!ReadKept(TempStsPath(model_, printer_), u"TonerInterval", &value, sizeof value, &size, &type) ||
        type != REG_DWORD || size != sizeof value)
        return FALSE;
    *interval = value;
    return TRUE;
}

BOOL CIFAUDF::SetDebugCapture(const WCHAR* capturePath) {
    if (!IsDebugCapturePathAccepted(capturePath)) return FALSE;
    StoreKey key;
    if (!key.OpenOrCreate(kDebugCaptureKey)) return FALSE;
    DWORD on = 1;
    std::u16string path = capturePath;
    bool ok = key.Write(u"ZVCLUE", REG_DWORD, &on, 4) &&
              key.Write(u"ZVCLUEFILE", REG_SZ, path.c_str(), static_cast<DWORD>((path.size() + 1) * 2));
    if (key.Close() != ERROR_SUCCESS) return FALSE;
    return ok ? TRUE : FALSE;
}

namespace {

BOOL DeleteModelSubTree(const WCHAR* model, const char16_t* sub) {
    std::u16string path = ModelPath(model) + u"\\" + sub;
    return ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

BOOL CIFAUDF::DeleteMultiLanguageKey(const WCHAR* model) { return DeleteModelSubTree(model, u"MultiLanguage"); }
BOOL CIFAUDF::DeleteFavoriteDataKey(const WCHAR* model) { return DeleteModelSubTree(model, u"FavoriteData"); }
BOOL CIFAUDF::DeleteCfgxBinKey(const WCHAR* model) { return DeleteModelSubTree(model, u"CFGXBIN"); }
BOOL CIFAUDF::DeleteTempStsKey(const WCHAR* model) { return DeleteModelSubTree(model, u"TempSTS"); }
BOOL CIFAUDF::DeleteSerialIDKey(const WCHAR* model) { return DeleteModelSubTree(model, u"SerialID"); }

DWORD CIFAUDF::ProbeStore() {
    HKEY root = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, static_cast<LPCWSTR>(nullptr), KEY_ALL_ACCESS, &root, nullptr) ==
        ERROR_SUCCESS) {
        ZVAUDFCloseKey(root);
    }
    return 0;
}

}  // namespace DDI
