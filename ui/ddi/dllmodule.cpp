// UIProc::CDllModule: a module handle owned by its binding, data files shared
// by the bindings that load the same unchanged file.
#include "ui/ddi/dllmodule.h"

#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/file_identity.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "ui/ddi/filestamp.h"
#include "ui/core/inireader.h"

namespace UIProc {

struct SharedDataModule {
    explicit SharedDataModule(HMODULE h) : handle(h) {}
    ~SharedDataModule() {
        if (handle != nullptr) FreeLibrary(handle);
    }
    SharedDataModule(const SharedDataModule&) = delete;
    SharedDataModule& operator=(const SharedDataModule&) = delete;
    HMODULE handle;
};

namespace {

namespace fs = std::filesystem;

// The folder a path names its module in (mapped to the host), and the
// folder's identity: which of the names a module may have is there changes
// only with an entry of the folder made, removed or renamed, which changes
// the folder's modification and change times.
struct ModuleFolder {
    fs::path host;
    zv::FileIdentity identity;
    bool operator==(const ModuleFolder&) const = default;
};

// The folder of a path that names one (none for a bare name, which the loader
// looks for in several folders).
std::optional<ModuleFolder> FolderOf(const std::u16string& asked) {
    const size_t cut = asked.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return std::nullopt;
    ModuleFolder folder;
    folder.host = zv::MapPath(std::u16string_view(asked).substr(0, cut + 1));
    if (folder.host.empty() || !zv::FileIdentityOf(folder.host.c_str(), &folder.identity)) return std::nullopt;
    return folder;
}

struct KeptDataModule {
    std::u16string asked;
    fs::path file;
    FileStamp stamp;
    std::shared_ptr<SharedDataModule> module;
    // The folder as it was when the path was resolved to file.
    std::optional<ModuleFolder> folder;
};

class DataModuleList {
public:
    std::shared_ptr<SharedDataModule> Acquire(const WCHAR* path) {
        const std::u16string asked(path);
        // The folder before the path is resolved: a change of it meanwhile
        // makes the next load resolve the path again.
        const std::optional<ModuleFolder> folder = FolderOf(asked);
        // The file the loader will read, and its state before it is read: a
        // change while it is read makes the next load read it again. The
        // path resolves to the file it resolved to before while its folder
        // is unchanged (resolving it lists the folder for each name that is
        // not there as given).
        fs::path file;
        if (folder) {
            std::lock_guard<std::mutex> g(lock_);
            for (const KeptDataModule& k : kept_)
                if (k.asked == asked) {
                    if (k.folder == folder) file = k.file;
                    break;
                }
        }
        if (file.empty()) {
            file = zv::ResolveModulePath(zv::ToUtf8(asked), {});
            if (!file.empty()) {
                std::error_code ec;
                fs::path abs = fs::absolute(file, ec);
                if (!ec) file = abs.lexically_normal();
            }
        }
        std::optional<FileStamp> before;
        if (!file.empty()) before = StampOf(file);
        std::vector<std::shared_ptr<SharedDataModule>> released;  // let go of outside the lock
        if (before) {
            std::lock_guard<std::mutex> g(lock_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->asked != asked) continue;
                if (it->file == file && it->stamp == *before) {
                    kept_.splice(kept_.begin(), kept_, it);
                    return kept_.front().module;
                }
                released.push_back(std::move(it->module));
                kept_.erase(it);
                break;
            }
        }
        released.clear();
        HMODULE h = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (h == nullptr) return nullptr;
        auto module = std::make_shared<SharedDataModule>(h);
        // Kept only when the loader read the file stamped, and it did not
        // change meanwhile.
        if (before && zv::ModulePath(h) == file && StampOf(file) == before) {
            std::lock_guard<std::mutex> g(lock_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->asked == asked) {
                    released.push_back(std::move(it->module));
                    kept_.erase(it);
                    break;
                }
            kept_.push_front(KeptDataModule{asked, file, *before, module, folder});
            if (kept_.size() > kMostKept) {
                released.push_back(std::move(kept_.back().module));
                kept_.pop_back();
            }
        }
        return module;
    }

private:
    static constexpr size_t kMostKept = 8;
    std::mutex lock_;
    std::list<KeptDataModule> kept_;  // the most recently used first
};

// The process's list: destroyed, and its handles let go of, when the module
// holding this code is unloaded.
DataModuleList& KeptDataModules() {
    static DataModuleList list;
    return list;
}

}  // namespace

CDllModule::~CDllModule() { FreeModule(); }

void CDllModule::FreeModule() {
    if (shared_ != nullptr)
        shared_.reset();
    else if (module_ != nullptr)
        FreeLibrary(module_);
    module_ = nullptr;
}

int CDllModule::Load(const WCHAR* path, int asData) {
    FreeModule();
    if (path == nullptr || *path == 0) return 0;
    if (asData) {
        shared_ = KeptDataModules().Acquire(path);
        module_ = shared_ != nullptr ? shared_->handle : nullptr;
    } else {
        module_ = LoadLibraryW(path);
    }
    return module_ != nullptr ? 1 : 0;
}

int ModulePathFromIni(CFilePagePath& paths, int kind, std::u16string& path) {
    WCHAR file[MAX_PATH] = {};
    if (!paths.GetFilePath(kind, file, MAX_PATH, 0, 0) || file[0] == 0) return 0;
    for (const WCHAR* p = file; *p != 0; ++p)
        if (*p == u'\\' || *p == u'/' || *p == u':') return 0;
    if (file[0] == u'.' && (file[1] == 0 || (file[1] == u'.' && file[2] == 0))) return 0;
    WCHAR full[2 * MAX_PATH] = {};
    if (!paths.GetFilePath(kind, full, 2 * MAX_PATH, 1, 0)) return 0;
    path = full;
    return 1;
}

}  // namespace UIProc
