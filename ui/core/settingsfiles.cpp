/*
 * Moves per-printer data between the spooler, the settings store, plain files and the registry.
 * CZVFile and CAUDFFile put the IFile interface over these places: the first over a disk file or a
 * printer-data value, the second over a favourites value in the store. For CZVFile, Initialize
 * picks the backing from the driver INI and Open then binds a file or value name, which the later
 * calls act on. Printer-data writes go through a short-lived administering handle and are then
 * mirrored to the store, from where CopyUserFilesToPrinterData can bring them back. The registry
 * wrapper and the printer-information cache stand apart from that path.
 */
#include "ui/core/settingsfiles.h"

#include <cstring>
#include <vector>

#include "common/audf.h"
#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/base/ini.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"

namespace {

constexpr const WCHAR* kUserFileKeys[] = {u"WAT", u"TINT", u"UCFX"};
constexpr DWORD kFileAttributeCompressed = 0x800;
constexpr WCHAR kFavoriteListName[] = u"FAVORITELIST";

// Lets the Win32 structures and callers hand over null strings: null becomes an empty string
// instead of reaching the std::u16string constructor, which must not get null.
std::u16string Str(const WCHAR* s) { return s != nullptr ? std::u16string(s) : std::u16string(); }

// Keeps the trailing separator so that a file name can be appended directly: "C:\drv\a.ini" gives
// "C:\drv\". A path without a separator gives an empty string.
std::u16string SettingsFileDriveAndDirectory(const std::u16string& path) {
    size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// The INI value of a user data file key; empty for "None".
std::u16string UserFileName(const std::u16string& iniPath, const WCHAR* key) {
    WCHAR value[MAX_PATH] = {};
    // "None" is also the default, so a missing key and an explicit "None" end up the same. The
    // comparison below is case-sensitive.
    GetPrivateProfileStringW(kDriverIniSection, key, u"None", value, MAX_PATH, iniPath.c_str());
    std::u16string v = value;
    return v == u"None" ? std::u16string() : v;
}

// A printer handle opened for administration, closed when it goes out of scope.
class AdminPrinter {
public:
    explicit AdminPrinter(const std::u16string& name) {
        // OpenPrinterW takes a non-const name, hence the local copy. The constructor cannot report
        // failure, so callers must test get() for null before using the handle.
        std::u16string n = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
        if (!OpenPrinterW(n.data(), &handle_, &defaults)) handle_ = nullptr;
    }
    // Copying is barred because two objects would close the same handle.
    AdminPrinter(const AdminPrinter&) = delete;
    AdminPrinter& operator=(const AdminPrinter&) = delete;
    ~AdminPrinter() {
        if (handle_ != nullptr) ClosePrinter(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

// Returns the Win32 result unchanged. The spooler signature wants non-const pointers for both name
// and data: the name is copied, while the data is only cast because the call just reads it.
DWORD SetPrinterValue(HANDLE printer, const std::u16string& name, const BYTE* data, DWORD size) {
    std::u16string n = name;
    return SetPrinterDataW(printer, n.data(), REG_BINARY, const_cast<BYTE*>(data), size);
}

// Size of a printer-data value, 0 when missing or on failure.
DWORD PrinterValueSize(HANDLE printer, const std::u16string& name) {
    std::u16string n = name;
    DWORD type = 0, needed = 0;
    // A null buffer of size 0 only asks for the length. ERROR_MORE_DATA is therefore the normal
    // answer for a value that has content, and is accepted next to ERROR_SUCCESS.
    DWORD rc = GetPrinterDataW(printer, n.data(), &type, nullptr, 0, &needed);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return 0;
    return needed;
}

}  // namespace

// Builds each CreateFile argument from its own group of flag bits and fills in a default for a
// group with no bit set. For example, flags 0x3 give read and write access, while sharing falls
// back to FILE_SHARE_READ and the attributes to FILE_ATTRIBUTE_NORMAL.
FileOpenArgs TranslateFileOpenFlags(DWORD flags) {
    FileOpenArgs a{};
    if (flags & 0x1) a.access |= GENERIC_READ;
    if (flags & 0x2) a.access |= GENERIC_WRITE;
    if (flags & 0x4) a.access |= GENERIC_EXECUTE;
    if (flags & 0x8) a.access |= GENERIC_ALL;
    if (a.access == 0) a.access = GENERIC_READ;
    if (flags & 0x10) a.share |= FILE_SHARE_READ;
    if (flags & 0x20) a.share |= FILE_SHARE_WRITE;
    if (flags & 0x40) a.share |= FILE_SHARE_DELETE;
    if (a.share == 0) a.share = FILE_SHARE_READ;
    // The flag bits are not the Win32 attribute values, so they can't be passed through: flag
    // 0x800 selects the directory attribute, while the attribute whose value is 0x800 is selected
    // by flag 0x4000.
    if (flags & 0x100) a.attributes |= FILE_ATTRIBUTE_READONLY;
    if (flags & 0x200) a.attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (flags & 0x400) a.attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (flags & 0x800) a.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (flags & 0x1000) a.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (flags & 0x2000) a.attributes |= FILE_ATTRIBUTE_NORMAL;
    if (flags & 0x4000) a.attributes |= kFileAttributeCompressed;
    if (a.attributes == 0) a.attributes = FILE_ATTRIBUTE_NORMAL;
    // The order sets the precedence when several disposition flags are given: create-new wins over
    // create-always, which wins over open-existing. With none of them the file is opened, or
    // created if missing.
    if (flags & kFileOpenCreateNew) {
        a.disposition = CREATE_NEW;
    } else if (flags & kFileOpenCreateAlways) {
        a.disposition = CREATE_ALWAYS;
    } else if (flags & kFileOpenExisting) {
        a.disposition = OPEN_EXISTING;
    } else {
        a.disposition = OPEN_ALWAYS;
    }
    return a;
}

// ---- Printer-data functions ----------------------------------------------------------------

DWORD SetDeviceProperty(HANDLE printer, const BYTE* data, DWORD size) {
    return SetPrinterValue(printer, kDevicePropertyName, data, size);
}

DWORD GetDeviceProperty(HANDLE printer, BYTE* buffer, DWORD* size) {
    std::u16string name = kDevicePropertyName;
    DWORD type = 0, needed = 0;
    // The length is probed first, so that a missing, empty or wrongly sized value is sorted out
    // before the caller's buffer is touched.
    DWORD rc = GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed);
    if (rc == ERROR_FILE_NOT_FOUND || ((rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && needed == 0)) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return rc;
    // Size query: a null buffer needs somewhere to put the length, so size may be null only when a
    // buffer is given. This comes before the 953-byte check, so a query reports whatever length is
    // stored.
    if (buffer == nullptr) {
        if (size == nullptr) return ERROR_INVALID_PARAMETER;
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed != kDevicePropertySize) return 0xFFFFFFFFu;
    // A caller that states its buffer size gets no more than it has room for.
    if (size != nullptr && *size < kDevicePropertySize) {
        *size = kDevicePropertySize;
        return ERROR_MORE_DATA;
    }
    DWORD got = 0;
    // The limit passed is the fixed block size, not the probed length, so the read can't run past
    // 953 bytes even if the value has grown since the probe. A caller passing a null size must
    // supply at least that much room.
    return GetPrinterDataW(printer, name.data(), &type, buffer, kDevicePropertySize, &got);
}

BOOL MirrorToStore(const WCHAR* model, const WCHAR* valueName, const BYTE* data, DWORD size) {
    HKEY key = nullptr;
    std::u16string path = std::u16string(DDI::kSettingsBase) + Str(model);
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) {
        return FALSE;
    }
    DWORD rc = ZVAUDFSetValueEx(key, valueName, 0, REG_BINARY, data, size);
    // The key is closed whether or not the value was set, and a failing close also counts as
    // failure.
    DWORD closed = ZVAUDFCloseKey(key);
    return rc == ERROR_SUCCESS && closed == ERROR_SUCCESS;
}

BOOL GetPrinterAndDriverNames(HANDLE printer, std::u16string* printerName, std::u16string* driverName,
                              std::u16string* iniPath) {
    PRINTER_INFO_2W* info = AllocPrinterInfo2(printer);
    if (info == nullptr) return FALSE;
    // The strings lie inside the information block, so they are copied out before the block is
    // freed.
    if (printerName != nullptr) *printerName = Str(info->pPrinterName);
    GlobalFree(info);

    DWORD needed = 0;
    // Called only for the size it leaves in needed. With no buffer the call is expected to fail,
    // so its result is not looked at.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return FALSE;
    DRIVER_INFO_2W* driver = AllocDriverInfo2(printer);
    // The printer name is already filled in here, so this still counts as success; driverName and
    // iniPath are left as the caller passed them.
    if (driver == nullptr) return TRUE;
    if (driverName != nullptr) *driverName = Str(driver->pName);
    // The driver's data file is what the rest of the code reads as the driver INI.
    if (iniPath != nullptr) *iniPath = Str(driver->pDataFile);
    GlobalFree(driver);
    return TRUE;
}

BOOL CopyUserFilesToPrinterData(HANDLE printer) {
    std::u16string printerName, driverName, iniPath;
    if (!GetPrinterAndDriverNames(printer, &printerName, &driverName, &iniPath)) return FALSE;

    HKEY key = nullptr;
    std::u16string path = std::u16string(DDI::kSettingsBase) + driverName;
    // A model without a store key has nothing mirrored, which is not an error.
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) {
        return TRUE;
    }
    BOOL result = TRUE;
    for (const WCHAR* k : kUserFileKeys) {
        std::u16string name = UserFileName(iniPath, k);
        // Keys that name no file, and files that the store doesn't hold, are skipped without
        // changing the result.
        if (name.empty()) continue;
        DWORD type = 0, size = 0;
        if (ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
        std::vector<BYTE> data(size);
        // The second query updates size to the length actually read, and that length is what gets
        // written to the printer.
        if (ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) continue;
        AdminPrinter admin(printerName);
        result = admin.get() != nullptr && SetPrinterValue(admin.get(), name, data.data(), size) == ERROR_SUCCESS;
    }
    ZVAUDFCloseKey(key);
    return result;
}

// ---- CZVFile ---------------------------------------------------------------------------------

namespace ZVFILE {

// Closes the printer handle only if PrinterHandle opened it; one passed to Initialize stays with
// the caller.
CZVFile::~CZVFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (ownsPrinter_ && printer_ != nullptr) ClosePrinter(printer_);
}

void CZVFile::Initialize(const WCHAR* printerName, const WCHAR* modelName, const WCHAR* iniPath, HANDLE printer) {
    printerName_ = Str(printerName);
    modelName_ = Str(modelName);
    iniPath_ = Str(iniPath);
    // A handle opened lazily for the previous printer has to go before printer_ is overwritten, or
    // it would leak.
    if (ownsPrinter_ && printer_ != nullptr) ClosePrinter(printer_);
    printer_ = printer;
    ownsPrinter_ = false;
    WCHAR value[32] = {};
    GetPrivateProfileStringW(kDriverIniSection, u"OUTSTREAM", u"None", value, 32, iniPath_.c_str());
    // Only the exact text "FILE" selects a real file. A missing entry reads as "None" and so
    // selects printer data. An object that was never initialized stays in real-file mode.
    mode_ = std::u16string(value) == u"FILE" ? Mode::RealFile : Mode::PrinterData;
}

// Opens the printer by name on first need, with default access, and keeps the handle for later
// calls. A failed open leaves printer_ null, so the next call tries again. This handle serves
// reads; SetValue opens its own with administer rights.
HANDLE CZVFile::PrinterHandle() {
    if (printer_ == nullptr && !printerName_.empty()) {
        std::u16string n = printerName_;
        HANDLE h = nullptr;
        if (OpenPrinterW(n.data(), &h, nullptr)) {
            printer_ = h;
            ownsPrinter_ = true;
        }
    }
    return printer_;
}

DWORD CZVFile::ValueSize() {
    HANDLE printer = PrinterHandle();
    // An empty path_ means that Open has not bound a value yet. In printer-data mode path_ holds
    // the bare value name, not a full path.
    if (printer == nullptr || path_.empty()) return 0;
    return PrinterValueSize(printer, path_);
}

bool CZVFile::SetValue(const BYTE* data, DWORD size) {
    if (path_.empty()) return false;
    AdminPrinter admin(printerName_);
    if (admin.get() == nullptr) return false;
    if (SetPrinterValue(admin.get(), path_, data, size) != ERROR_SUCCESS) return false;
    // The store keeps a copy; a failing copy does not undo the write.
    MirrorToStore(modelName_.c_str(), path_.c_str(), data, size);
    return true;
}

IFile* CZVFile::Clone() {
    auto* copy = new (std::nothrow) CZVFile();
    if (copy == nullptr) return nullptr;
    copy->mode_ = mode_;
    copy->path_ = path_;
    copy->printerName_ = printerName_;
    copy->modelName_ = modelName_;
    copy->iniPath_ = iniPath_;
    copy->printer_ = printer_;
    // The copied handle is only borrowed by the clone, so the clone's destructor does not close it
    // a second time.
    copy->ownsPrinter_ = false;
    if (file_ != INVALID_HANDLE_VALUE) {
        HANDLE dup = nullptr;
        // A duplicated handle refers to the same open file, so the original and the clone share
        // one file position: a read or seek through either moves both.
        if (!DuplicateHandle(GetCurrentProcess(), file_, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            delete copy;
            return nullptr;
        }
        copy->file_ = dup;
    }
    return copy;
}

void CZVFile::Destroy(IFile* file) { delete file; }

BOOL CZVFile::Open(const WCHAR* path, DWORD flags) {
    if (mode_ == Mode::RealFile) {
        if (path == nullptr) return FALSE;
        // Reopening replaces the file held so far, which must be closed first to keep its handle
        // from leaking.
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
        FileOpenArgs a = TranslateFileOpenFlags(flags);
        path_ = path;
        file_ = CreateFileW(path, a.access, a.share, nullptr, a.disposition, a.attributes, nullptr);
        return file_ != INVALID_HANDLE_VALUE ? TRUE : FALSE;
    }

    if (path == nullptr) return FALSE;
    // Callers pass a full path, but the value is stored under the bare name. Each INI name is
    // therefore joined to the INI's folder and compared without regard to case. With the INI at
    // "C:\drv\a.ini" and WAT=mark.dat, opening "C:\DRV\mark.dat" binds "mark.dat". Any other path
    // is refused.
    std::u16string folder = SettingsFileDriveAndDirectory(iniPath_);
    bool bound = false;
    for (const WCHAR* k : kUserFileKeys) {
        std::u16string name = UserFileName(iniPath_, k);
        if (name.empty()) continue;
        std::u16string full = folder + name;
        if (lstrcmpiW(full.c_str(), path) == 0) {
            path_ = name;
            bound = true;
            break;
        }
    }
    if (!bound) return FALSE;
    // Open-existing demands a value that has content. Without that flag the binding alone is
    // enough, and the value first comes into being when Write sets it.
    if (flags & kFileOpenExisting) return ValueSize() > 0 ? TRUE : FALSE;
    return TRUE;
}

DWORD CZVFile::Read(void* buffer, DWORD count) {
    if (buffer == nullptr) return 0;
    if (mode_ == Mode::RealFile) {
        DWORD got = 0;
        if (!ReadFile(file_, buffer, count, &got, nullptr)) return 0;
        return got;
    }
    HANDLE printer = PrinterHandle();
    DWORD size = ValueSize();
    // A request for more than is stored yields nothing rather than a short read: with 100 bytes
    // stored, count 40 returns 40 and count 120 returns 0.
    if (printer == nullptr || size == 0 || size < count) return 0;
    // The spooler hands out a value only as a whole, so it is fetched completely and the front
    // part copied. No position is kept, so each read starts at the first byte.
    std::vector<BYTE> whole(size);
    std::u16string n = path_;
    DWORD type = 0, got = 0;
    if (GetPrinterDataW(printer, n.data(), &type, whole.data(), size, &got) != ERROR_SUCCESS) return 0;
    std::memcpy(buffer, whole.data(), count);
    return count;
}

DWORD CZVFile::Write(const void* buffer, DWORD count) {
    if (buffer == nullptr && count != 0) return 0;
    if (mode_ == Mode::RealFile) {
        DWORD written = 0;
        if (!WriteFile(file_, buffer, count, &written, nullptr)) return written;
        return written;
    }
    // The whole value is replaced, not appended to: two writes of 10 bytes leave 10 bytes. Callers
    // must pass the full content in one call.
    return SetValue(static_cast<const BYTE*>(buffer), count) ? count : 0;
}

BOOL CZVFile::Close() {
    // In printer-data mode no file handle is ever opened, so there is nothing to close and the
    // result is FALSE.
    if (file_ == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return TRUE;
}

BOOL CZVFile::Flush() { return FlushFileBuffers(file_); }

DWORD CZVFile::GetLength() {
    if (mode_ == Mode::RealFile) return GetFileSize(file_, nullptr);
    return ValueSize();
}

// The position calls work on the file handle alone and mean something only in real-file mode. The
// null high part limits them to 32-bit offsets.
DWORD CZVFile::Seek(LONG distance, DWORD method) { return SetFilePointer(file_, distance, nullptr, method); }
DWORD CZVFile::SeekToBegin() { return SetFilePointer(file_, 0, nullptr, FILE_BEGIN); }
DWORD CZVFile::SeekToEnd() { return SetFilePointer(file_, 0, nullptr, FILE_END); }
DWORD CZVFile::GetPosition() { return SetFilePointer(file_, 0, nullptr, FILE_CURRENT); }

const WCHAR* CZVFile::GetFilePath() { return path_.c_str(); }

BOOL CZVFile::GetStatus(IFileStatus* status) {
    if (status == nullptr) return FALSE;
    // Filled in locally first, so the caller's structure stays untouched on failure. In
    // printer-data mode there is no file handle and the time query fails.
    IFileStatus s{};
    if (!GetFileTime(file_, &s.creationTime, &s.lastAccessTime, &s.lastWriteTime)) return FALSE;
    s.length = GetFileSize(file_, nullptr);
    s.attributes = GetFileAttributesW(path_.c_str());
    *status = s;
    return TRUE;
}

BOOL CZVFile::Rename(const WCHAR* oldPath, const WCHAR* newPath) {
    return MoveFileExW(oldPath, newPath, MOVEFILE_REPLACE_EXISTING);
}

BOOL CZVFile::Remove() {
    if (mode_ == Mode::RealFile) {
        if (file_ == INVALID_HANDLE_VALUE) return FALSE;
        // The handle must be closed before deleting, because an open handle without delete sharing
        // would make DeleteFileW fail. path_ outlives Close and still names the file.
        Close();
        return DeleteFileW(path_.c_str());
    }
    // Printer data is overwritten with a single zero byte, not deleted. SetValue mirrors that byte
    // to the store as well, and the length afterwards is 1.
    const BYTE zero = 0;
    return SetValue(&zero, 1) ? TRUE : FALSE;
}

// ---- CAUDFFile --------------------------------------------------------------------------------

namespace {

// A store handle on the favourites key, closed when it goes out of scope.
class FavoritesKey {
public:
    explicit FavoritesKey(const std::u16string& path) {
        if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    FavoritesKey(const FavoritesKey&) = delete;
    FavoritesKey& operator=(const FavoritesKey&) = delete;
    ~FavoritesKey() { Close(); }
    // Can be called before the destructor when the result matters, as Write and Remove do.
    // Clearing key_ keeps the destructor from closing it again. With no key held it reports
    // success.
    bool Close() {
        bool ok = true;
        if (key_ != nullptr) ok = ZVAUDFCloseKey(key_) == ERROR_SUCCESS;
        key_ = nullptr;
        return ok;
    }
    HKEY get() const { return key_; }
    // The list's size; false when it is missing.
    bool Size(DWORD* size) const {
        DWORD type = 0;
        *size = 0;
        // Covers a key that failed to open too, so Read and GetLength need no check of their own.
        return key_ != nullptr &&
               ZVAUDFQueryValueEx(key_, kFavoriteListName, nullptr, &type, nullptr, size) == ERROR_SUCCESS;
    }
    // Does not test the key, so callers check get() first.
    bool Set(const void* data, DWORD size) const {
        return ZVAUDFSetValueEx(key_, kFavoriteListName, 0, REG_BINARY, static_cast<const BYTE*>(data), size) ==
               ERROR_SUCCESS;
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace

CAUDFFile::CAUDFFile(const WCHAR* printerName, const WCHAR* modelName) {
    std::u16string user;
    GetCurrentUserName(&user);
    // The path is fixed here for the object's lifetime and combines model, Windows user and
    // printer. Each later call opens the key afresh from it.
    keyPath_ = UIProc::GetFavoriteDataKey(Str(modelName), user, Str(printerName));
}

BOOL CAUDFFile::Open(const WCHAR* /*path*/, DWORD flags) {
    FavoritesKey key(keyPath_);
    if (key.get() == nullptr) {
        // A missing key is created only on request, and only the key: the list value itself
        // appears with the first Write.
        if ((flags & kFileOpenCreateNew) == 0) return FALSE;
        DDI::CIFAUDF settings;
        HKEY made = nullptr;
        if (!settings.CreateStoreKey(keyPath_.c_str(), &made)) return FALSE;
        return ZVAUDFCloseKey(made) == ERROR_SUCCESS ? TRUE : FALSE;
    }
    if (flags & kFileOpenExisting) {
        DWORD size = 0;
        return key.Size(&size) && size > 0 ? TRUE : FALSE;
    }
    return TRUE;
}

DWORD CAUDFFile::Read(void* buffer, DWORD count) {
    if (buffer == nullptr) return 0;
    FavoritesKey key(keyPath_);
    DWORD size = 0;
    // The list is read whole or not at all, so the buffer may be larger than the list but not
    // smaller. The return value is the list's real length, not count.
    if (!key.Size(&size) || size > count) return 0;
    DWORD type = 0, got = size;
    if (ZVAUDFQueryValueEx(key.get(), kFavoriteListName, nullptr, &type, static_cast<BYTE*>(buffer), &got) !=
        ERROR_SUCCESS) {
        return 0;
    }
    return got;
}

DWORD CAUDFFile::Write(const void* buffer, DWORD count) {
    if (buffer == nullptr && count != 0) return 0;
    FavoritesKey key(keyPath_);
    if (key.get() == nullptr || !key.Set(buffer, count)) return 0;
    // The close result is part of success here, so the key is closed explicitly instead of being
    // left to the destructor, which would drop the result.
    return key.Close() ? count : 0;
}

DWORD CAUDFFile::GetLength() {
    FavoritesKey key(keyPath_);
    DWORD size = 0;
    return key.Size(&size) ? size : 0;
}

BOOL CAUDFFile::Remove() {
    FavoritesKey key(keyPath_);
    const BYTE zero = 0;
    if (key.get() == nullptr || !key.Set(&zero, 1)) return FALSE;
    return key.Close() ? TRUE : FALSE;
}

}  // namespace ZVFILE

// ---- CRegistryReal ---------------------------------------------------------------------------

namespace ZVREG {

CRegistryReal::CRegistryReal(HKEY root, const WCHAR* subKey, BOOL create, REGSAM access) {
    if (create) {
        RegKeyCreate(root, subKey, access);
        return;
    }
    // The access is remembered because RegDeleteKeyTree opens the sub-keys with the same rights.
    access_ = access != 0 ? access : KEY_READ;
    opened_ = RegOpenKeyExW(root, subKey, 0, access_, &key_) == ERROR_SUCCESS;
    if (!opened_) key_ = nullptr;
}

CRegistryReal::~CRegistryReal() { RegKeyClose(); }

// May be called repeatedly: opened_ guards the close, and the fields are reset so that the
// destructor or a following RegKeyCreate finds nothing to close.
void CRegistryReal::RegKeyClose() {
    if (opened_) RegCloseKey(key_);
    opened_ = false;
    key_ = nullptr;
}

BOOL CRegistryReal::RegKeyCreate(HKEY root, const WCHAR* subKey, REGSAM access) {
    RegKeyClose();
    access_ = access != 0 ? access : KEY_ALL_ACCESS;
    DWORD disposition = 0;
    opened_ = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &key_,
                              &disposition) == ERROR_SUCCESS;
    if (!opened_) {
        key_ = nullptr;
        return FALSE;
    }
    // FALSE also comes back when an existing key was opened successfully; IsOpen() tells that case
    // from a failure.
    return disposition == REG_CREATED_NEW_KEY ? TRUE : FALSE;
}

namespace {

std::u16string FirstSubKey(HKEY key) {
    WCHAR name[256] = {};
    WCHAR cls[256] = {};
    DWORD nameLength = 256, classLength = 256;
    // Any enumeration error gives an empty name, the same answer as having no sub-keys.
    if (RegEnumKeyExW(key, 0, name, &nameLength, nullptr, cls, &classLength, nullptr) != ERROR_SUCCESS) return {};
    return name;
}

// Works depth first, because RegDeleteKeyW refuses a key that still has sub-keys. A failure stops
// the walk, and whatever was deleted by then stays deleted.
bool DeleteTree(HKEY parent, const std::u16string& subKey, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, subKey.c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
    for (;;) {
        // Index 0 is asked for each time because deleting a child moves the next one into its
        // place; a rising index would skip every second child.
        std::u16string child = FirstSubKey(key);
        if (child.empty()) break;
        if (!DeleteTree(key, child, access)) {
            RegCloseKey(key);
            return false;
        }
    }
    RegCloseKey(key);
    return RegDeleteKeyW(parent, subKey.c_str()) == ERROR_SUCCESS;
}

}  // namespace

std::u16string CRegistryReal::GetFirstSubKeyName() {
    if (!opened_) return {};
    return FirstSubKey(key_);
}

BOOL CRegistryReal::RegDeleteKeyTree(const WCHAR* subKey) {
    // An empty name must be refused: opening an empty sub-key yields the key itself, so the walk
    // would clear everything below the key held.
    if (!opened_ || subKey == nullptr || *subKey == 0) return FALSE;
    return DeleteTree(key_, subKey, access_) ? TRUE : FALSE;
}

BOOL CRegistryReal::RegKeySetValue(const WCHAR* valueName, const WCHAR* text) {
    if (!opened_) return FALSE;
    std::u16string t = Str(text);
    return RegSetValueExW(key_, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                          static_cast<DWORD>((t.size() + 1) * 2)) == ERROR_SUCCESS;
}

}  // namespace ZVREG

// ---- CPrinterHandleInfo -----------------------------------------------------------------------

namespace UserIF {

CPrinterHandleInfo::~CPrinterHandleInfo() {
    if (printer_ != nullptr) GlobalFree(printer_);
    if (driver_ != nullptr) GlobalFree(driver_);
}

BOOL CPrinterHandleInfo::Load(HANDLE printer) {
    // A null handle counts as success but loads nothing, so PrinterInfo() and DriverInfo() can
    // still be null after TRUE.
    if (printer == nullptr) return TRUE;
    // Each block is fetched only while it is absent. A retry after a failed driver query keeps the
    // printer block, and a later call with another printer's handle does not replace loaded data,
    // so one object serves one printer.
    if (printer_ == nullptr) {
        printer_ = AllocPrinterInfo2(printer);
        if (printer_ == nullptr) return FALSE;
    }
    if (driver_ == nullptr) {
        driver_ = AllocDriverInfo2(printer);
        if (driver_ == nullptr) return FALSE;
    }
    return TRUE;
}

}  // namespace UserIF
