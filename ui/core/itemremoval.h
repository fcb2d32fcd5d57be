// UICore::IItemRemoval: removal of the items that were added to a UI core
// while it is in use (printer forms, resident forms, saved setting sets).
// Both UI cores offer it beside UICore::IUICore; the items of the model
// itself are never removed.
#pragma once

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

namespace UICore {

class IItemRemoval {
public:
    virtual ~IItemRemoval() = default;
    // 1 when the item was removed; 0 when the function has no such item or
    // the item is one of the model's own.  When the removed item was the
    // function's current item, the function's default item becomes current.
    virtual int RemoveAddedItem(DWORD fid, DWORD iid) = 0;
};

// The removal operations of a UI core, or null when it has none.
inline IItemRemoval* ItemRemovalOf(IUICore* core) { return dynamic_cast<IItemRemoval*>(core); }

}  // namespace UICore
