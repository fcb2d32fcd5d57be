// UIProc::CDllModule: a module handle owned by its binding.
#include "ui/ddi/dllmodule.h"

#include "platform/module/module.h"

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

}  // namespace UIProc
