// Shared part of the fuzz targets that load a model into the UI core: a
// file-path service that answers one configuration file, and the check that
// stops a run with the target's name and what went wrong.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/core/ifilepath.h"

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

inline void Require(bool ok, const char* target, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

}  // namespace ui_model_fuzz
