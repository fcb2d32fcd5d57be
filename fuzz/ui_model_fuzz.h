// Shared part of the fuzz targets that load a model into the UI core: a
// file-path service that answers one configuration file, the check that
// stops a run with the target's name and what went wrong, and a core of the
// model built once per process and put back into its loaded state for each
// input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "ui/core/corefunction.h"
#include "ui/core/ifilepath.h"
#include "ui/core/uicore.h"

namespace ui_model_fuzz {

// Answers the model file as the configuration and nothing else.
class ModelPath : public UICore::IFilePath {
public:
    explicit ModelPath(const char16_t* path) : path_(path) {}
    int SetIniFile(const WCHAR*) override { return 1; }
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int, int) override {
        if (kind != UICore::kFileKindConfiguration || buffer == nullptr) return 0;
        std::u16string p(path_);
        if (p.size() + 1 > static_cast<size_t>(capacity)) return 0;
        std::copy(p.begin(), p.end(), buffer);
        buffer[p.size()] = 0;
        return 1;
    }
    int GetFolder(int, WCHAR*, int) override { return 0; }

private:
    const char16_t* path_;
};

using fuzz_check::Require;

// A UI core of one model, as a freshly initialised one is, for every input.
// Building a core (the model's functions, then every function's items at the
// first selection) cost about half of each run, so the core is built once and
// every item of every function kept as a deep copy. Before each input the
// core is compared with the copies: an item whose attributes, text or
// children an input changed gets them back from its copy, and the loaded
// current items are made current again (which also makes the core's live
// snapshot anew, as the first selection of a fresh core does). A core whose
// functions, item lists or function attributes an input changed, or that
// took a change mark, is built anew.
class LoadedCore {
public:
    explicit LoadedCore(const char16_t* model) : path_(model) {}

    // The core in its loaded state; null when the model does not load.
    UICore::CUICore* Get() {
        if (!(core_ && PutBack() && core_->RestoreSnapshot(kLoaded))) Build();
        return core_.get();
    }

private:
    static constexpr LONG kLoaded = 0x4C4F4144;  // the snapshot of the loaded current items

    struct Kept {
        UICore::CCoreFunction* function = nullptr;
        std::vector<UICore::CCoreBaseInfo::Attribute> attributes;  // the function's own
        std::vector<UICore::CCoreItemInfo*> items;
        std::vector<std::unique_ptr<UICore::CCoreItemInfo>> copies;
    };

    static std::vector<UICore::CCoreBaseInfo::Attribute> Attributes(const UICore::CCoreBaseInfo& a) {
        std::vector<UICore::CCoreBaseInfo::Attribute> out;
        for (int i = 0; i < a.AttributeCount(); ++i) out.push_back(*a.AttributeAt(i));
        return out;
    }

    static bool SameAttributes(const UICore::CCoreBaseInfo& a, const std::vector<UICore::CCoreBaseInfo::Attribute>& b) {
        if (size_t(a.AttributeCount()) != b.size()) return false;
        for (size_t i = 0; i < b.size(); ++i)
            if (*a.AttributeAt(int(i)) != b[i]) return false;
        return true;
    }

    static bool Same(const UICore::CCoreBaseInfo& a, const UICore::CCoreBaseInfo& b) {
        if (a.AttributeCount() != b.AttributeCount() || a.Text() != b.Text() || a.Tag() != b.Tag()) return false;
        for (int i = 0; i < a.AttributeCount(); ++i)
            if (*a.AttributeAt(i) != *b.AttributeAt(i)) return false;
        if (a.Children().size() != b.Children().size()) return false;
        for (size_t i = 0; i < a.Children().size(); ++i)
            if (!Same(*a.Children()[i], *b.Children()[i])) return false;
        return true;
    }

    void Build() {
        kept_.clear();
        core_ = std::make_unique<UICore::CUICore>();
        if (!core_->Initialize(&path_, nullptr, nullptr, nullptr)) {
            core_.reset();
            return;
        }
        for (const auto& [fid, fn] : core_->Functions()) {
            (void)fid;
            Kept k;
            k.function = fn.get();
            k.attributes = Attributes(*fn);
            fn->GetItems(k.items);  // loads them, the default current
            for (UICore::CCoreItemInfo* item : k.items) {
                auto copy = std::make_unique<UICore::CCoreItemInfo>();
                Require(copy->CopyFrom(item) != 0, "an item cannot be copied");
                k.copies.push_back(std::move(copy));
            }
            kept_.push_back(std::move(k));
        }
        Require(core_->SaveSnapshot(kLoaded) != 0, "no snapshot of the loaded core");
        functions_ = core_->Functions().size();
    }

    bool PutBack() {
        if (core_->Functions().size() != functions_ || core_->GetChangeMark() != 0 || core_->LocalePaperFlag() != 0)
            return false;
        std::vector<DWORD> changed;
        core_->CopyChangedIds(changed);
        if (!changed.empty()) return false;
        for (const Kept& k : kept_) {
            if (!SameAttributes(*k.function, k.attributes)) return false;
            if (k.function->ItemList() != k.items) return false;
            for (size_t i = 0; i < k.items.size(); ++i)
                if (!Same(*k.items[i], *k.copies[i]) && !k.items[i]->CopyFrom(k.copies[i].get())) return false;
        }
        return true;
    }

    ModelPath path_;
    std::unique_ptr<UICore::CUICore> core_;
    std::vector<Kept> kept_;
    size_t functions_ = 0;
};

}  // namespace ui_model_fuzz
