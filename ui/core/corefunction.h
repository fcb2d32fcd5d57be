// UICore::CCoreFunction: one function (setting) of the UI core: its element as
// the model document gives it (without its items), its item list, loaded from
// the model information on first need, and its current item.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/core/coreelements.h"

namespace UICore {

class CModelInfo;
class CCoreProhibit;

// Told before an item of a function's list is destroyed, after the function's
// current item has been settled, so that references to it can be dropped.
class IItemListObserver {
public:
    virtual ~IItemListObserver() = default;
    virtual void OnItemDestroyed(DWORD fid, CCoreBaseInfo* item) = 0;
    // Told after the function's list was loaded from the model information
    // (current: the item then current, or null).
    virtual void OnItemsLoaded(DWORD fid, CCoreItemInfo* current) { (void)fid, (void)current; }
};

class CCoreFunction : public CCoreBaseInfo {
public:
    CCoreFunction();
    ~CCoreFunction() override;

    DWORD Id() const { return id_; }
    void SetId(DWORD id) { id_ = id; }
    LONG Kind() const { return kind_; }
    void SetKind(LONG kind) { kind_ = kind; }
    CModelInfo* ModelInfo() const { return modelInfo_; }
    void SetModelInfo(CModelInfo* info) { modelInfo_ = info; }
    void SetObserver(IItemListObserver* observer) { observer_ = observer; }

    // Loads the item list when it is empty; 1 when the function then has a
    // current item.
    int LoadItems();

    CCoreItemInfo* GetCurrentItem();
    CCoreItemInfo* FindItem(LONG iid);
    CCoreItemInfo* FindSelectedItem();
    int GetItems(std::vector<CCoreItemInfo*>& out);
    int SetCurrentItem(CCoreBaseInfo* item, CCoreProhibit* evaluator, CCoreBaseInfo** replacement, int checkWish);

    // Item list edits.
    int AddItem(CCoreItemInfo* item, int userFlag);
    int InsertItemAt(CCoreItemInfo* item, LONG beforeIid, int userFlag);
    // 1 when InsertItemAt, taking the items (none of them null) one after
    // another, would insert each before the listed item beforeIid: the list
    // is loaded, that item is listed, no item's id value is listed or
    // another item's, and no item's id is beforeIid.
    int InsertsNewItemsAt(const std::vector<CCoreItemInfo*>& items, LONG beforeIid);
    // Those insertions at once, where InsertsNewItemsAt said so; the list
    // takes the items.
    void InsertNewItemsAt(const std::vector<CCoreItemInfo*>& items, LONG beforeIid, int userFlag);
    int RemoveItem(CCoreBaseInfo* item);
    int MoveItem(CCoreBaseInfo* item, int offset);
    // Replaces the whole list (taking the items) and makes current the first
    // new item whose id is keepIid; the old items are destroyed.
    void ReplaceItems(std::vector<CCoreItemInfo*>&& items, LONG keepIid, int haveKeep);
    // Makes the list item current without any rule (used when restoring).
    int ForceCurrentItem(CCoreItemInfo* item);
    void ClearCurrentItem() { current_ = nullptr; }

    // The list and current item as they are, without loading.
    const std::vector<CCoreItemInfo*>& ItemList() const { return items_; }
    CCoreItemInfo* CurrentItemNoLoad() const { return current_; }

private:
    void DestroyItem(CCoreItemInfo* item);
    // The list changed: every listed item watched, the index built anew at
    // the next lookup.
    void ListChanged();
    void ReplaceInPlace(size_t index, CCoreItemInfo* item);
    static int SameId(const CCoreBaseInfo* a, const CCoreBaseInfo* b);
    // The first listed item whose id attribute's whole value is the value
    // (the item SameId finds first).
    CCoreItemInfo* FindItemByIdValue(LONG value);
    // The position of the listed item (the list's size when it is not there).
    size_t IndexOf(const CCoreItemInfo* item) const;

    DWORD id_ = 0;
    CCoreItemInfo* current_ = nullptr;
    std::vector<CCoreItemInfo*> items_;
    LONG kind_ = 2;
    CModelInfo* modelInfo_ = nullptr;
    IItemListObserver* observer_ = nullptr;
    // The indexes of the listed items by id (FindItem, GetId) and by the
    // id's whole value (an insertion's match, GetIdValue): the first listed
    // item of each, valid while the list is unchanged and no listed item's
    // id changed since it was built.
    using IdReader = int (CCoreBaseInfo::*)(LONG*) const;
    struct IdIndex {
        std::unordered_map<LONG, CCoreItemInfo*> items;
        bool built = false;
        uint64_t at = 0;
    };
    CCoreItemInfo* Lookup(IdIndex& index, IdReader read, LONG id);
    // An item inserted whose id no listed item has: the index takes it when
    // it is up to date.
    void Listed(IdIndex& index, IdReader read, CCoreItemInfo* item);
    IdIndex byId_;
    IdIndex byIdValue_;
    uint64_t idChanges_ = 0;
};

using FunctionMap = std::map<DWORD, std::unique_ptr<CCoreFunction>>;

}  // namespace UICore
