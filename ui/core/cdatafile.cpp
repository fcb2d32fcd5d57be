// CDataFile: the cache files of UI core 2 in the model's CFGXBIN folder, or
// REG_BINARY values of the settings store in store mode.
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "common/audf.h"
#include "platform/base/file_identity.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/core/cfxinfo.h"

namespace UICore {

namespace {

constexpr size_t kMaxCacheFile = 64u << 20;

// One folder level or file name: no separators, not "." or "..".
bool OneLevel(const WCHAR* name) {
    if (!name || !*name) return false;
    std::u16string_view n(name);
    if (n == u"." || n == u"..") return false;
    for (WCHAR c : n)
        if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
    return true;
}

bool CommonAppData(std::u16string* out) {
    WCHAR base[260] = {};
    if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_COMMON_APPDATA, FALSE)) return false;
    *out = base;
    return true;
}

std::u16string StoreKey(const WCHAR* model) { return std::u16string(u"SOFTWARE\\ZAVRO\\PRINTER\\") + model; }

// ---- Cache files kept for the process -------------------------------------
//
// Every opening of a printer's UI core reads its model's cache files whole
// (five to nine of them), and a query opens the core six to nine times. The
// bytes of a file read are kept while the file is the one they were read
// from: the same device, inode, size, modification and change times (a file
// this tree writes is replaced whole, which gives it a new inode; a file
// rewritten in place has a new change time). Bytes are kept only when the
// file's identity was the same before and after the read, so a write that
// fell between is never kept under the older identity.
struct KeptFile {
    std::filesystem::path host;
    zv::FileIdentity identity;
    std::vector<BYTE> bytes;
};
struct KeptFiles {
    std::mutex lock;
    std::vector<KeptFile> files;  // the oldest first
};
KeptFiles& Kept() {
    static KeptFiles kept;
    return kept;
}
constexpr size_t kMostKeptFiles = 24;

void Forget(const std::filesystem::path& host) {
    KeptFiles& kept = Kept();
    std::lock_guard<std::mutex> g(kept.lock);
    std::erase_if(kept.files, [&](const KeptFile& f) { return f.host == host; });
}

}  // namespace

bool CDataFile::GetData(const WCHAR* model, const WCHAR* file, const WCHAR* subFolder,
                        std::vector<BYTE>* out) const {
    if (!out) return false;
    out->clear();
    if (!OneLevel(model) || !OneLevel(file)) return false;
    if (storeMode_ != 0) {
        HKEY key = nullptr;
        std::u16string keyPath = StoreKey(model);
        if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ, &key, nullptr) != ERROR_SUCCESS) {
            Core2DebugMessage(u"ZVAUDFOpenKeyEx Failed", keyPath);
            return false;
        }
        DWORD type = 0, size = 0;
        bool ok = false;
        if (ZVAUDFQueryValueEx(key, file, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) {
            Core2DebugMessage(u"ZVAUDFQueryValueEx GetFileSize Failed", file);
        } else {
            out->resize(size);
            if (ZVAUDFQueryValueEx(key, file, nullptr, &type, out->data(), &size) == ERROR_SUCCESS) {
                out->resize(size);
                ok = true;
            } else {
                Core2DebugMessage(u"ZVAUDFQueryValueEx Failed", file);
                out->clear();
            }
        }
        ZVAUDFCloseKey(key);
        return ok;
    }
    std::u16string path;
    if (!CommonAppData(&path)) {
        Core2DebugMessage(u"Get CSIDL_COMMON_APPDATA Path Faild", u"CDataFile::GetData");
        return false;
    }
    path += u"\\ZAVRO\\";
    path += model;
    path += u"\\CFGXBIN\\";
    if (subFolder && *subFolder) {
        if (!OneLevel(subFolder)) return false;
        path += subFolder;
        path += u"\\";
    }
    path += file;
    // The file's identity before the read is the status the mapping saw of
    // it, where it looked at the file itself (a second look at once after it
    // told nothing new); the look after the read stays.
    zv::MappedStatus seen;
    std::filesystem::path host = zv::MapPath(path, &seen);
    if (host.empty()) return false;
    struct stat st {};
    // A missing file (or one that is not a regular file) is no message.
    if (!zv::StatMapped(host, seen, &st) || !S_ISREG(st.st_mode)) return false;
    const zv::FileIdentity before = zv::FileIdentity::Of(st);
    KeptFiles& kept = Kept();
    {
        std::lock_guard<std::mutex> g(kept.lock);
        for (const KeptFile& f : kept.files)
            if (f.host == host && f.identity == before) {
                *out = f.bytes;
                return true;
            }
    }
    auto bytes = zv::ReadWholeFile(host, kMaxCacheFile);
    if (!bytes) {
        Core2DebugMessage(u"Read File Faild", path);
        return false;
    }
    if (bytes->empty()) return false;
    out->assign(bytes->begin(), bytes->end());
    zv::FileIdentity after;
    if (zv::FileIdentityOf(host.c_str(), &after) && after == before) {
        std::lock_guard<std::mutex> g(kept.lock);
        std::erase_if(kept.files, [&](const KeptFile& f) { return f.host == host; });
        if (kept.files.size() >= kMostKeptFiles) kept.files.erase(kept.files.begin());
        kept.files.push_back(KeptFile{host, before, *out});
    }
    return true;
}

int CDataFile::OutputData(const BYTE* image, const WCHAR* model, const WCHAR* file, DWORD size,
                          const WCHAR* subFolder) const {
    if (!image || !OneLevel(model) || !OneLevel(file) || (subFolder && *subFolder && !OneLevel(subFolder))) {
        Core2DebugMessage(u"Parameter Invalid", u"CDataFile::OutputData");
        return 0;
    }
    if (size == 0) std::memcpy(&size, image, sizeof(size));  // the image's own first u32
    return OutputBytes(image, size, model, file, subFolder);
}

int CDataFile::OutputBytes(const BYTE* image, size_t size, const WCHAR* model, const WCHAR* file,
                           const WCHAR* subFolder) const {
    if ((!image && size) || size > 0xFFFFFFFFu || !OneLevel(model) || !OneLevel(file) ||
        (subFolder && *subFolder && !OneLevel(subFolder))) {
        Core2DebugMessage(u"Parameter Invalid", u"CDataFile::OutputData");
        return 0;
    }
    static const BYTE kNone = 0;
    if (!image) image = &kNone;
    if (storeMode_ != 0) {
        HKEY key = nullptr;
        std::u16string keyPath = StoreKey(model);
        if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) {
            Core2DebugMessage(u"ZVAUDFCreateKeyEx Failed", keyPath);
            return 0;
        }
        DWORD rc = ZVAUDFSetValueEx(key, file, 0, REG_BINARY, image, static_cast<DWORD>(size));
        ZVAUDFCloseKey(key);
        if (rc != ERROR_SUCCESS) {
            Core2DebugMessage(u"ZVAUDFSetValueEx Failed", file);
            return 0;
        }
        return 1;
    }
    std::u16string path;
    if (!CommonAppData(&path)) {
        Core2DebugMessage(u"Get CSIDL_COMMON_APPDATA Path Faild", u"CDataFile::OutputData");
        return 0;
    }
    path += u"\\ZAVRO";
    std::vector<std::u16string> levels = {model, u"CFGXBIN"};
    if (subFolder && *subFolder) levels.push_back(subFolder);
    for (const std::u16string& level : levels) {
        path += u"\\";
        path += level;
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            Core2DebugMessage(u"CreateDirectory Failed", path);
            return 0;
        }
    }
    path += u"\\";
    path += file;
    std::filesystem::path host = zv::MapPath(path);
    if (host.empty()) {
        Core2DebugMessage(u"File Open Faild", path);
        return 0;
    }
    Forget(host);
    if (!zv::ReplaceFileAtomic(host, std::span<const uint8_t>(image, size))) {
        Core2DebugMessage(u"File Write Faild", path);
        return 0;
    }
    return 1;
}

int CDataFile::RemoveData(const WCHAR* model, const WCHAR* file, const WCHAR* subFolder) const {
    if (!OneLevel(model) || !OneLevel(file)) return 0;
    if (storeMode_ != 0) {
        HKEY key = nullptr;
        std::u16string keyPath = StoreKey(model);
        if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS)
            return 1;
        ZVAUDFDeleteValue(key, file);
        ZVAUDFCloseKey(key);
        return 1;
    }
    std::u16string path;
    if (!CommonAppData(&path)) return 0;
    path += u"\\ZAVRO\\";
    path += model;
    path += u"\\CFGXBIN\\";
    if (subFolder && *subFolder) {
        if (!OneLevel(subFolder)) return 0;
        path += subFolder;
        path += u"\\";
    }
    path += file;
    std::filesystem::path host = zv::MapPath(path);
    if (host.empty()) return 0;
    Forget(host);
    std::error_code ec;
    std::filesystem::remove(host, ec);
    return ec ? 0 : 1;
}

}  // namespace UICore
