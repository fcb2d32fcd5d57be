// Fuzz target for the XML UI core: the input is loaded as a printer model's
// configuration document and as its user-items document, and the core is
// walked the way the dialogs and conversions walk it: every function and item
// is selected with propagation, the rules are asked, items are added,
// removed and copied around a saved snapshot, and the user items are stored
// and saved.
//
// The core keeps the image of every model document it builds (a few, by
// content): each input's own model stayed kept after it, so libFuzzer saw
// more allocations than frees and ran a leak check after every new input.
// Each input ends with the kept images forgotten, so every input also
// starts with none, as the first did.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "ui/core/modelimage.h"
#include "ui/core/uicore.h"

namespace {

// IFile over a byte vector: what is written replaces the content.
class MemoryFile : public IFile {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    IFile* Clone() override { return nullptr; }
    void Destroy(IFile*) override {}
    BOOL Open(const WCHAR*, DWORD flags) override {
        if ((flags & kFileOpenExisting) && !(flags & (kFileOpenCreateNew | kFileOpenCreateAlways)) && removed_)
            return 0;
        if (flags & (kFileOpenCreateNew | kFileOpenCreateAlways)) {
            bytes_.clear();
            removed_ = false;
        }
        pos_ = 0;
        open_ = true;
        return 1;
    }
    DWORD Read(void* buffer, DWORD count) override {
        if (!open_) return 0;
        DWORD n = static_cast<DWORD>(std::min<size_t>(count, bytes_.size() - pos_));
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    DWORD Write(const void* buffer, DWORD count) override {
        if (!open_) return 0;
        const auto* b = static_cast<const uint8_t*>(buffer);
        bytes_.insert(bytes_.end(), b, b + count);
        return count;
    }
    BOOL Close() override {
        bool was = open_;
        open_ = false;
        return was;
    }
    BOOL Flush() override { return 1; }
    DWORD GetLength() override { return removed_ ? 0 : static_cast<DWORD>(bytes_.size()); }
    DWORD Seek(LONG, DWORD) override { return 0; }
    DWORD SeekToBegin() override { return 0; }
    DWORD SeekToEnd() override { return 0; }
    DWORD GetPosition() override { return static_cast<DWORD>(pos_); }
    const WCHAR* GetFilePath() override { return nullptr; }
    BOOL GetStatus(IFileStatus*) override { return 0; }
    BOOL Rename(const WCHAR*, const WCHAR*) override { return 0; }
    BOOL Remove() override {
        bytes_.clear();
        removed_ = true;
        open_ = false;
        return 1;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool open_ = false;
    bool removed_ = false;
};

class Paths : public UICore::IFilePath {
public:
    explicit Paths(std::u16string model) : model_(std::move(model)) {}
    int SetIniFile(const WCHAR*) override { return 1; }
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int, int) override {
        const std::u16string p = kind == UICore::kFileKindConfiguration ? model_ : u"/nonexistent/user.xml";
        return zv::StrCopy(buffer, static_cast<size_t>(capacity), p) ? 1 : 0;
    }
    int GetFolder(int, WCHAR*, int) override { return 0; }

private:
    std::u16string model_;
};

std::filesystem::path ModelPath() {
    const char* root = std::getenv("ZV_ROOT");
    std::filesystem::path dir = root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    return dir / ("ui_core_model_fuzz." + std::to_string(getpid()) + ".xml");
}

int OneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path modelPath = ModelPath();
    if (FILE* f = std::fopen(modelPath.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Paths paths(zv::ToU16(modelPath.string()));
    MemoryFile user(std::vector<uint8_t>(data, data + size));
    UICore::CUICore core;
    if (!core.Initialize(&paths, &user, nullptr, nullptr)) return 0;

    struct Visitor : UICore::IGetModelInfo {
        int FromRecord(const UICore::ModelInfoRecord*) override { return 0; }
        int FromElement(UICore::CCoreBaseInfo* e) override { return e != nullptr; }
    } visitor;
    core.VisitRootInfo(&visitor);

    std::vector<DWORD> fids;
    core.GetFunctionIds(fids);
    if (fids.size() > 64) fids.resize(64);
    for (DWORD fid : fids) {
        std::vector<DWORD> iids;
        core.GetItemIds(fid, iids);
        if (iids.size() > 16) iids.resize(16);
        for (DWORD iid : iids) {
            UICore::CCoreBaseInfo* repl = nullptr;
            core.SelectItemById(fid, iid, &repl, 1, static_cast<int>(iid & 1), 1, 1);
            core.IsItemVisible(fid, iid, 1, 0);
            core.IsItemEnabled(fid, iid, 0, 0);
            LONG v;
            core.GetItemAttributeInt(fid, iid, u"ak", &v);
        }
        core.IsFunctionVisible(fid, 0);
        core.IsFunctionEnabled(fid, 0);
        core.IsDefaultValue(fid);
        LONG x;
        core.GetCurrentItemXValue(fid, &x, 1);
        std::u16string y;
        core.GetCurrentItemYString(fid, &y, 1);
        core.AddNewItem(fid, 0x7FFF0000u, u"fuzz item", 1, 0);
    }
    core.SaveSnapshot(1);
    std::map<DWORD, UICore::CCoreBaseInfo*> collected;
    core.CollectCurrentItems({}, 2, collected);
    for (DWORD fid : fids) core.RemoveItemById(fid, 0x7FFF0000u, 0);
    if (fids.size() >= 2) core.CopyItems(fids[0], fids[1]);
    core.RestoreSnapshot(1);
    for (DWORD fid : fids) core.IsFunctionVisible(fid, 0);
    core.StoreItemsToModel(-1);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int r = OneInput(data, size);
    UICore::ClearModelImages();
    return r;
}
