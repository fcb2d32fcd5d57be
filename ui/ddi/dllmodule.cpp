// UIProc::CDllModule: a module handle owned by its binding.
#include "ui/ddi/dllmodule.h"

#include "platform/module/module.h"
#include "ui/core/inireader.h"

namespace UIProc {

CDllModule::~CDllModule() { FreeModule(); }

void CDllModule::FreeModule() {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
}

int CDllModule::Load(const WCHAR* path, int asData) {
    FreeModule();
    if (path == nullptr || *path == 0) return 0;
    module_ = asData ? LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE) : LoadLibraryW(path);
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
