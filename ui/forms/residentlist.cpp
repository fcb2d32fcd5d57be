#include "ui/forms/residentlist.h"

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
    const int n = EnumFormFiles(folder, nullptr, colour, limit, nameRequired);
    if (n <= 0) return 1;
    auto* block = static_cast<FormFileEntry*>(GlobalAlloc(GPTR, SIZE_T(n) * sizeof(FormFileEntry)));
    if (!block) return 0;
    // A folder that lost forms between the passes gives the shorter list.
    const int listed = EnumFormFiles(folder, block, colour, limit, nameRequired);
    if (listed <= 0 || listed > n) {
        GlobalFree(block);
        return 1;
    }
    *entries = block;
    *count = DWORD(listed);
    return 1;
}

}  // namespace Forms
