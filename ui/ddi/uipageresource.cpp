#include "ui/ddi/uipageresource.h"

#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace UIProc {

CUIPageResource::~CUIPageResource() {
    if (module_ != nullptr) FreeLibrary(module_);
}

int CUIPageResource::Load(const WCHAR* modulePath, int dataFile) {
    if (module_ != nullptr) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
    if (modulePath == nullptr || *modulePath == 0) return 0;
    module_ = dataFile ? LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE) : LoadLibraryW(modulePath);
    return module_ != nullptr ? 1 : 0;
}

int CUIPageResource::GetString(DWORD id, std::u16string* out) {
    if (out == nullptr || module_ == nullptr) return 0;
    WCHAR buffer[kUIStringMax + 1] = {};
    int n = LoadStringW(module_, static_cast<UINT>(id), buffer, kUIStringMax + 1);
    if (n <= 0) return 0;
    out->assign(buffer, static_cast<size_t>(n));
    return 1;
}

}  // namespace UIProc
