/*
 * Lists the forms folder once into a vector, filtered by colour and resolution, and hands the
 * entries over as one GlobalAlloc block of the exact size. The result is 0 for missing arguments
 * or a failed allocation, and 1 with a null list when nothing passes.
 */
#include "ui/forms/residentlist.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/base/memory.h"
#include "ui/core/corequestions.h"
#include "ui/forms/formfolder.h"

namespace Forms {

int ColourFilterOfSelector(LONG selector) {
    if (selector == 1) return 2;
    if (selector == 2) return 1;
    return 0;
}

int BuildResidentFormList(LPWSTR folder, FormFileEntry** entries, DWORD* count, UICore::IUICore* core,
                          LONG selector, bool nameRequired) {
    if (entries) *entries = nullptr;
    if (count) *count = 0;
    if (!folder || !entries || !count) return 0;
    // Written into the caller's buffer, so the caller also learns which folder was read.
    if (folder[0] == 0) GetFormDataFolder(folder);
    int limit = 0;
    if (core) {
        WORD h = 0, v = 0;
        if (GetLargestItemExtent(core, &h, &v)) limit = h;
        if (selector == 0 && !nameRequired) {
            DWORD current = 0;
            if (core->GetCurrentItemId(801, &current)) selector = LONG(current);
        }
    }
    const int colour = ColourFilterOfSelector(selector);
    // The folder is read once: its forms as one listing found them.
    std::vector<FormFileEntry> listed;
    try {
        ListFormFiles(folder, &listed, colour, limit, nameRequired);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (listed.empty()) return 1;
    auto* block = static_cast<FormFileEntry*>(GlobalAlloc(GPTR, listed.size() * sizeof(FormFileEntry)));
    if (!block) return 0;
    // The entries are copied as raw bytes and later freed without destructors, so FormFileEntry
    // must be trivially copyable.
    std::memcpy(block, listed.data(), listed.size() * sizeof(FormFileEntry));
    *entries = block;
    *count = DWORD(listed.size());
    return 1;
}

}  // namespace Forms
