// The window list.
#include "ui/framework/winmgr.h"

#include <algorithm>
#include <new>

namespace UIProc {

// Keeps the list of open dialogs, made at the first registration, and deletes the objects of a
// list from front to back.
int CWinMgr::Register(IPsDlgObj* dialog) {
    try {
        if (!list_) list_ = std::make_unique<std::vector<IPsDlgObj*>>();
        list_->push_back(dialog);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void CWinMgr::Unregister(IPsDlgObj* dialog) {
    if (!list_ || dialog == nullptr) return;
    auto at = std::find(list_->begin(), list_->end(), dialog);
    // Removes one entry only, so a dialog registered twice stays listed once.
    if (at != list_->end()) list_->erase(at);
}

void DeleteObjectList(std::vector<IPsDlgObj*>* list) {
    if (list == nullptr) return;
    while (!list->empty()) {
        IPsDlgObj* first = list->front();
        list->erase(list->begin());
        delete first;
    }
}

}  // namespace UIProc
