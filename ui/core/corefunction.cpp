/*
 * Keeps one function's items and its current one, the list being the owner of its items. The list
 * is filled from the model information when a question such as GetCurrentItem finds it empty, and
 * that load also picks the current item. Edits keep the list, current_ and two id indexes in step:
 * ListChanged marks the indexes stale, an id change in a listed item shows through idChanges_, and
 * Lookup rebuilds at the next search. An item is destroyed only once the list and current_ have
 * let go of it.
 */
#include "ui/core/corefunction.h"

#include <algorithm>

#include "ui/core/corerules.h"
#include "ui/core/modelinfo.h"

namespace UICore {

CCoreFunction::CCoreFunction() = default;

CCoreFunction::~CCoreFunction() {
    current_ = nullptr;
    for (CCoreItemInfo* i : items_) delete i;
}

// Items match by the id's whole value, and an item without an id matches nothing, not even another
// without one.
int CCoreFunction::SameId(const CCoreBaseInfo* a, const CCoreBaseInfo* b) {
    LONG ia = 0, ib = 0;
    if (!a->GetIdValue(&ia) || !b->GetIdValue(&ib)) return 0;
    return ia == ib ? 1 : 0;
}

int CCoreFunction::LoadItems() {
    // An empty list is the only sign of "not loaded", so a list emptied by edits is loaded again
    // at the next question.
    if (!items_.empty()) return 1;
    if (modelInfo_ == nullptr) return 0;
    LONG insertPoint = -1;
    // The insert point is the one InsertItemAt and InsertNewItemsAt leave on the function's own
    // element.
    GetAttributeInt(nullptr, kAttrInsertPoint, &insertPoint);
    std::vector<CCoreItemInfo*> loaded;
    if (!modelInfo_->LoadItems(id_, loaded, insertPoint)) return 0;
    items_ = std::move(loaded);
    ListChanged();
    if (current_ == nullptr) {
        // The default item, or the last item when none is marked.
        for (CCoreItemInfo* i : items_) {
            current_ = i;
            if (i->IsSelected()) break;
        }
    }
    if (observer_ != nullptr) observer_->OnItemsLoaded(id_, current_);
    return current_ != nullptr ? 1 : 0;
}

CCoreItemInfo* CCoreFunction::GetCurrentItem() {
    if (items_.empty() && !LoadItems()) return nullptr;
    return current_;
}

void CCoreFunction::ListChanged() {
    for (CCoreItemInfo* i : items_) i->WatchId(&idChanges_);
    byId_.built = false;
    byIdValue_.built = false;
}

CCoreItemInfo* CCoreFunction::FindItem(LONG iid) {
    if (items_.empty() && !LoadItems()) return nullptr;
    return Lookup(byId_, &CCoreBaseInfo::GetId, iid);
}

CCoreItemInfo* CCoreFunction::Lookup(IdIndex& index, IdReader read, LONG id) {
    // A list edit clears built, while an id written in a listed item only raises the counter: an
    // index built at 7 is stale once idChanges_ is 8.
    if (!index.built || index.at != idChanges_) {
        // The first item of each id, as a search of the list finds it.
        index.items.clear();
        index.items.reserve(items_.size());
        for (CCoreItemInfo* i : items_) {
            LONG v;
            // emplace keeps the entry already there, so of two items with id 5 the earlier one is
            // found. Items without an id are left out.
            if ((i->*read)(&v)) index.items.emplace(v, i);
        }
        index.built = true;
        index.at = idChanges_;
    }
    auto it = index.items.find(id);
    return it == index.items.end() ? nullptr : it->second;
}

// A stale index stays stale. If the id is already known, list order decides which item comes
// first, so the index is left for Lookup to rebuild; an item without an id leaves it valid.
void CCoreFunction::Listed(IdIndex& index, IdReader read, CCoreItemInfo* item) {
    LONG id;
    if (!index.built || index.at != idChanges_)
        index.built = false;
    else if ((item->*read)(&id) && !index.items.emplace(id, item).second)
        index.built = false;
}

CCoreItemInfo* CCoreFunction::FindSelectedItem() {
    if (items_.empty() && !LoadItems()) return nullptr;
    for (CCoreItemInfo* i : items_)
        if (i->IsSelected()) return i;
    return nullptr;
}

int CCoreFunction::GetItems(std::vector<CCoreItemInfo*>& out) {
    if (items_.empty() && !LoadItems()) return 0;
    if (items_.empty()) return 0;
    out = items_;
    return 1;
}

int CCoreFunction::SetCurrentItem(CCoreBaseInfo* item, CCoreProhibit* evaluator, CCoreBaseInfo** replacement,
                                  int checkWish) {
    if (items_.empty() && !LoadItems()) return 0;
    if (item == nullptr) return 0;
    // The rule check comes before any change, so a refused item leaves current_ and the snapshot
    // as they were.
    if (evaluator != nullptr && checkWish && CheckProhibitedSelection(evaluator, id_, item, replacement)) return 0;
    // Items are compared by pointer, so a copy with the same id is not accepted.
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return 0;
    current_ = *it;
    if (evaluator != nullptr) UpdateSnapshotEntry(evaluator, id_, current_);
    return 1;
}

int CCoreFunction::ForceCurrentItem(CCoreItemInfo* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return 0;
    current_ = item;
    return 1;
}

// Callers settle the list and current_ first. The observer is told while the item still exists, so
// it can compare or read it.
void CCoreFunction::DestroyItem(CCoreItemInfo* item) {
    item->WatchId(nullptr);
    if (observer_ != nullptr) observer_->OnItemDestroyed(id_, item);
    delete item;
}

void CCoreFunction::ReplaceInPlace(size_t index, CCoreItemInfo* item) {
    CCoreItemInfo* old = items_[index];
    if (old == item) return;  // the item is already in its place
    items_[index] = item;
    ListChanged();
    if (current_ == old) current_ = item;
    DestroyItem(old);
}

int CCoreFunction::AddItem(CCoreItemInfo* item, int userFlag) {
    if (item == nullptr) return 0;
    // The flag is written before the load, so an item refused with 0 carries it too.
    item->SetAttribute(nullptr, kAttrUser, userFlag == 1 ? kYes : kNo);
    if (items_.empty() && !LoadItems()) return 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (SameId(items_[i], item)) {
            ReplaceInPlace(i, item);
            return 1;
        }
    }
    items_.push_back(item);
    ListChanged();
    return 1;
}

int CCoreFunction::InsertItemAt(CCoreItemInfo* item, LONG beforeIid, int userFlag) {
    if (item == nullptr) return 0;
    item->SetAttribute(nullptr, kAttrUser, userFlag == 1 ? kYes : kNo);
    if (items_.empty() && !LoadItems()) return 0;
    // A listed item with the same id (the first of them) is replaced.
    LONG value = 0;
    if (item->GetIdValue(&value)) {
        if (CCoreItemInfo* same = FindItemByIdValue(value)) {
            ReplaceInPlace(IndexOf(same), item);
            return 1;
        }
    }
    // Recorded before beforeIid is looked up, so it stays set when that item is not listed and the
    // result is 0. A replacement above leaves it alone.
    SetAttributeInt(nullptr, kAttrInsertPoint, beforeIid);
    CCoreItemInfo* before = FindItem(beforeIid);
    if (before == nullptr) return 0;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(IndexOf(before)), item);
    // No listed item had the new item's id (it would have been replaced
    // above): both indexes take it as it stands, unless they were out of date
    // already or know the id.
    item->WatchId(&idChanges_);
    Listed(byId_, &CCoreBaseInfo::GetId, item);
    Listed(byIdValue_, &CCoreBaseInfo::GetIdValue, item);
    return 1;
}

int CCoreFunction::InsertsNewItemsAt(const std::vector<CCoreItemInfo*>& items, LONG beforeIid) {
    // The list is not loaded here: a load the calls one by one would not
    // make (they stop at a refused item) is left to them.
    if (items.empty()) return 1;
    if (items_.empty() || FindItem(beforeIid) == nullptr) return 0;
    std::vector<LONG> values;
    values.reserve(items.size());
    for (CCoreItemInfo* item : items) {
        LONG value = 0;
        if (item->GetId(&value) && value == beforeIid) return 0;  // the next ones would go before it
        if (!item->GetIdValue(&value)) continue;
        if (FindItemByIdValue(value) != nullptr) return 0;  // it would replace a listed item
        values.push_back(value);
    }
    // Sorting brings equal ids together: 7, 3, 7 becomes 3, 7, 7, and the result is 0.
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) == values.end() ? 1 : 0;  // or one another
}

// Relies on InsertsNewItemsAt having given 1 for the same items and beforeIid, with no edit since;
// neither duplicates nor beforeIid are checked again.
void CCoreFunction::InsertNewItemsAt(const std::vector<CCoreItemInfo*>& items, LONG beforeIid, int userFlag) {
    if (items.empty()) return;
    // Each item goes before the same listed item, after those inserted
    // before it; the insert point is set as each call sets it.
    for (CCoreItemInfo* item : items) item->SetAttribute(nullptr, kAttrUser, userFlag == 1 ? kYes : kNo);
    SetAttributeInt(nullptr, kAttrInsertPoint, beforeIid);
    CCoreItemInfo* before = FindItem(beforeIid);
    // With ids 1, 2, 9 listed, putting 4 and 5 before 9 gives 1, 2, 4, 5, 9, the order single
    // insertions would give.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(IndexOf(before)), items.begin(), items.end());
    for (CCoreItemInfo* item : items) {
        item->WatchId(&idChanges_);
        Listed(byId_, &CCoreBaseInfo::GetId, item);
        Listed(byIdValue_, &CCoreBaseInfo::GetIdValue, item);
    }
}

// Does not load the list; callers make sure it is filled first.
CCoreItemInfo* CCoreFunction::FindItemByIdValue(LONG value) {
    return Lookup(byIdValue_, &CCoreBaseInfo::GetIdValue, value);
}

size_t CCoreFunction::IndexOf(const CCoreItemInfo* item) const {
    return static_cast<size_t>(std::find(items_.begin(), items_.end(), item) - items_.begin());
}

int CCoreFunction::RemoveItem(CCoreBaseInfo* item) {
    // Only the presence of the user attribute counts, so an item marked kNo passes as well.
    if (item == nullptr || item->FindAttribute(kAttrUser) == nullptr) return 0;
    if (items_.empty() && !LoadItems()) return 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The argument may be a copy, since the listed item with its id is the one destroyed. If
        // it is the listed item itself, the caller's pointer is dead afterwards.
        if (SameId(items_[i], item)) {
            CCoreItemInfo* old = items_[i];
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            ListChanged();
            if (current_ == old) current_ = nullptr;
            DestroyItem(old);
            return 1;
        }
    }
    return 0;
}

int CCoreFunction::MoveItem(CCoreBaseInfo* item, int offset) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (item == nullptr || it == items_.end()) return 0;
    const long index = it - items_.begin();
    const long target = index + offset;
    // Counted in the list without the item.
    if (target < 0 || target > static_cast<long>(items_.size()) - 1) return 0;
    CCoreItemInfo* moving = *it;
    items_.erase(it);
    // Moving B in A, B, C, D by 2 gives target 3, the highest allowed; without B the list is A, C,
    // D, and inserting at 3 gives A, C, D, B.
    items_.insert(items_.begin() + target, moving);
    // A new order can change which of two items with equal ids comes first, so the indexes must be
    // rebuilt.
    ListChanged();
    return 1;
}

void CCoreFunction::ReplaceItems(std::vector<CCoreItemInfo*>&& items, LONG keepIid, int haveKeep) {
    std::vector<CCoreItemInfo*> old = std::move(items_);
    items_ = std::move(items);
    ListChanged();
    current_ = nullptr;
    if (haveKeep) {
        for (CCoreItemInfo* i : items_) {
            LONG id;
            if (i->GetId(&id) && id == keepIid) {
                current_ = i;
                break;
            }
        }
    }
    // Every old item is destroyed, so none may also be in the new list. This comes last so the
    // observer finds the new list and current item in place.
    for (CCoreItemInfo* i : old) DestroyItem(i);
}

}  // namespace UICore
