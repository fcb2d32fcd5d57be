/*
 * Copies a font-metrics resource out of the loaded module by finding, sizing, loading and locking
 * it in that order; a failed step returns an empty vector, and the bytes handed out do not depend
 * on the module staying loaded.
 */
#include "ui/ddi/resourcedll.h"

#include <cstring>

#include "platform/module/resource.h"

namespace UIProc {

std::vector<BYTE> CResourceDll::LoadResourceCopy(WORD id) const {
    std::vector<BYTE> copy;
    if (module_ == nullptr || id == 0) return copy;
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kFontMetricsResourceType));
    if (found == nullptr) return copy;
    const DWORD size = SizeofResource(module_, found);
    HGLOBAL loaded = size != 0 ? LoadResource(module_, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return copy;
    copy.resize(size);
    std::memcpy(copy.data(), bytes, size);
    return copy;
}

}  // namespace UIProc
