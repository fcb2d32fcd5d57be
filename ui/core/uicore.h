// UICore::CUICore: the XML UI core.  It holds every function of one printer
// model with its items, answers which functions and items the model's rules
// hide or disable, selects items through the prohibit check and carries a
// selection over to related functions.  Users reach it through
// UICore::IUICore and through the direct operations below.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/core/corefunction.h"
#include "ui/core/corerules.h"
#include "ui/core/itemremoval.h"
#include "ui/core/iuicore.h"
#include "ui/core/modelinfo.h"
#include "ui/core/errortrap.h"

namespace UICore {

// Told after every successful selection made through CUICore::SelectItem
// (the stamp page of the stamp dialogs registers itself as one).
class IFunctionChangeSink {
public:
    virtual ~IFunctionChangeSink() = default;
    virtual int OnFunctionChanged(DWORD fid, CCoreBaseInfo* item) = 0;
};

class CUICore : public CErrorTrap,
                public IUICore,
                public IItemRemoval,
                private IItemListObserver,
                private ISnapshotSource {
public:
    CUICore();
    ~CUICore() override;
    CUICore(const CUICore&) = delete;
    CUICore& operator=(const CUICore&) = delete;

    // Primary operations (replaceable by derived cores).
    virtual CModelInfo* CreateModelInfo();
    virtual int IsAlwaysCollected(DWORD fid);
    virtual int IsDefaultValue(DWORD fid);
    virtual int Load(IFile* userSource, IFile* replacementSource, const std::vector<DWORD>* filter);

    // IUICore.
    int VisitRootInfo(IGetModelInfo* visitor) override;
    int GetFunctionIds(std::vector<DWORD>& out) override;
    int GetPriorityFunctionIds(std::vector<DWORD>& out) override;
    int GetFunctionKind(DWORD fid) override;
    int GetCurrentItemId(DWORD fid, DWORD* iid) override;
    int GetSelectedItemId(DWORD fid, DWORD* iid) override;
    int SelectItemById(DWORD fid, DWORD iid, int propagate, int reorder, int record = 0) override;
    int GetItemRelations(DWORD fid, DWORD iid) override;
    int GetItemIds(DWORD fid, std::vector<DWORD>& out) override;
    int IsItemEnabled(DWORD fid, DWORD iid, int missingValue, int checkKind) override;
    int IsItemVisible(DWORD fid, DWORD iid, int missingValue, int checkKind) override;
    int IsFunctionEnabled(DWORD fid, int checkKind) override;
    int IsFunctionEnabledByRules(DWORD fid) override;
    int IsFunctionVisible(DWORD fid, int checkKind) override;
    int AddNewItem(DWORD fid, DWORD newIid, const std::u16string& name, int userFlag, int storeFlag) override;
    int AddItemCopy(DWORD fid, DWORD newIid, DWORD sourceIid, const std::u16string& name, int userFlag,
                    int storeFlag) override;
    int InsertNewItemAt(DWORD fid, DWORD newIid, const std::u16string& name, DWORD beforeIid, int userFlag,
                        int storeFlag) override;
    int GetCurrentItemAttributeInt(DWORD fid, const WCHAR* name, LONG* out, int fromDefault) override;
    int GetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG* out) override;
    int GetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, WCHAR* buffer, int size) override;
    int GetCurrentItemAttribute(DWORD fid, const WCHAR* name, WCHAR* buffer, int size) override;
    int SetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG value) override;
    int SetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, const WCHAR* value) override;
    int SetCurrentItemXValue(DWORD fid, LONG value) override;
    int GetCurrentItemXValue(DWORD fid, LONG* out, int fromModel) override;
    int SetCurrentItemText(DWORD fid, const WCHAR* text) override;
    int GetCurrentItemYString(DWORD fid, std::u16string* out, int fromModel) override;
    int GetItemJValue(DWORD fid, DWORD iid, LONG* out) override;
    int SetItemJValue(DWORD fid, DWORD iid, LONG value) override;
    int GetItemZText(DWORD fid, DWORD iid, std::u16string* out) override;
    int SetItemText(DWORD fid, DWORD iid, const WCHAR* text) override;
    int CopyItemAttributes(DWORD fid, DWORD iid, DWORD sourceFid, DWORD sourceIid) override;
    int GetItemAttributeCount(DWORD fid, DWORD iid) override;
    int GetItemStrings(DWORD fid, DWORD iid, int index, std::u16string* name, std::u16string* value) override;
    int SetStringSource(IStringSource* source) override;
    int GetStringById(DWORD id, std::u16string* out, LANGID language) override;
    int GetLanguageIds(std::vector<DWORD>& out) override;
    int GetFunctionAttrInt(DWORD fid) override;
    int GetChangeMark() override;
    int Reserved(INT_PTR a, INT_PTR b, INT_PTR c) override;

    // IItemRemoval: an item added with the user flag.
    int RemoveAddedItem(DWORD fid, DWORD iid) override;

    // Direct operations.
    int Initialize(IFilePath* filePath, IFile* userSource, IFile* replacementSource,
                   const std::vector<DWORD>* filter);
    CCoreFunction* FindFunction(DWORD fid) const;
    CCoreItemInfo* GetCurrentItem(DWORD fid);
    int GetItems(DWORD fid, std::vector<CCoreItemInfo*>& out);
    CCoreItemInfo* FindItem(DWORD fid, DWORD iid);
    CCoreItemInfo* GetSelectedItem(DWORD fid);
    // record 1 enters the selected function, and every function the
    // propagation changed, in the list of changed functions.
    int SelectItem(DWORD fid, CCoreBaseInfo* item, CCoreBaseInfo** replacement, int propagate, int reorder,
                   int checkProhibit, int record = 0);
    int SelectItemById(DWORD fid, DWORD iid, CCoreBaseInfo** replacement, int propagate, int reorder,
                       int checkProhibit, int record = 0);
    int ReapplySelectedItem(DWORD fid);
    int CheckItemVisible(const CCoreBaseInfo* item, int missingValue, int checkKind);
    int CheckItemEnabled(const CCoreBaseInfo* item, int missingValue, int checkKind);
    int CheckItemRules(const CCoreBaseInfo* rule);

    // Rule support.
    CCoreDevmode* TakeSnapshot(int deep);
    int PropagateSelection(CCoreBaseInfo* selected);

    // Item list edits.
    int AddItem(DWORD fid, CCoreItemInfo* item, int userFlag, int storeFlag);
    int InsertItemAt(DWORD fid, DWORD beforeIid, CCoreItemInfo* item, int userFlag, int storeFlag);
    // An item to insert before the item `before` of function `fid`.
    struct ItemInsert {
        DWORD fid = 0;
        DWORD before = 0;
        std::unique_ptr<CCoreItemInfo> item;
    };
    // The items inserted as InsertItemAt (without the store write) inserts
    // them in their order, stopping at the first it refuses (0; the items
    // it took belong to the core, the others are left in the list); each
    // function's items at once where no item then takes another's place.
    int InsertItemsAt(std::vector<ItemInsert>& items, int userFlag);
    int RemoveItem(DWORD fid, CCoreBaseInfo* item, int storeFlag);
    int RemoveItemById(DWORD fid, DWORD iid, int storeFlag);
    int MoveItem(DWORD fid, CCoreBaseInfo* item, int offset);
    int CopyItems(DWORD sourceFid, DWORD destinationFid);
    int StoreItemsToModel(LONG fid);
    int SaveUserItems(DWORD fid);
    // Records the current items of the listed functions as a relation of the
    // target item; mode 1 also adds the target to function fid and stores it
    // (the core then owns the target).
    int ApplyItemList(DWORD fid, const std::vector<DWORD>& functions, CCoreBaseInfo* target, int mode);
    int CollectUserFunctions(DWORD iid, std::vector<CCoreBaseInfo*>& out);
    int CollectCurrentItems(const std::vector<DWORD>& functions, int mode, std::map<DWORD, CCoreBaseInfo*>& out);

    // Saved snapshots of the current items.
    int SaveSnapshot(LONG key);
    int RestoreSnapshot(LONG key);
    int DeleteSnapshot(LONG key);

    // State the owner and the settings controls set.
    void SetChangeMark(int mark) { changeMark_ = mark; }
    void SetLocalePaperFlag(int flag) { localePaperFlag_ = flag; }
    int LocalePaperFlag() const { return localePaperFlag_; }
    void SetStampPage(IFunctionChangeSink* page) { stampPage_ = page; }
    IFunctionChangeSink* StampPage() const { return stampPage_; }
    // The UI resources' listener: told like the stamp page (first), after
    // every successful selection; null for none.
    void SetListener(IFunctionChangeSink* listener) { listener_ = listener; }
    IFunctionChangeSink* Listener() const { return listener_; }

    // The functions changed by recording selections since the last clear,
    // ascending.
    int CopyChangedIds(std::vector<DWORD>& out) const;
    void ClearChangedIds() { changed_.clear(); }

    CModelInfo* ModelInformation() const { return modelInfo_.get(); }
    CCoreDevmode* LiveSnapshot() const { return live_.get(); }
    CCoreProhibit* ProhibitEvaluator() const { return prohibit_.get(); }
    const FunctionMap& Functions() const { return functions_; }

private:
    void OnItemDestroyed(DWORD fid, CCoreBaseInfo* item) override;
    // A list loaded after a save that left the function out: the snapshot
    // takes the item then current, as the save would have.
    void OnItemsLoaded(DWORD fid, CCoreItemInfo* current) override;
    // Loads the functions the saved snapshots left out (before the model
    // information they would be loaded from is replaced).
    void LoadFunctionsOfSnapshots();
    int EnsureLiveSnapshot();
    // The live snapshot: the current item of every function whose list is
    // loaded, the others pending until a question about them loads their
    // list (most functions of a model are never asked about in one open).
    CCoreDevmode* TakeLiveSnapshot();
    CCoreBaseInfo* SnapshotEntry(DWORD fid) override;
    // Takes the live snapshot's pending entries (before the model
    // information their lists would load from is opened again or replaced,
    // or before every function's list is looked at).
    void TakeLivePending();
    int ReadItemNumber(CCoreFunction* fn, const CCoreBaseInfo* item, const WCHAR* name, LONG* out) const;
    int CheckStatic(const CCoreBaseInfo* element, const WCHAR* staticAttr, const CCoreBaseInfo* rule,
                    int missingValue, int checkKind);
    int Propagate(CCoreBaseInfo* selected, int record);
    int MakeNewItem(DWORD newIid, const std::u16string& name, const CCoreBaseInfo* source,
                    std::unique_ptr<CCoreItemInfo>* out);

    IFilePath* filePath_ = nullptr;
    std::unique_ptr<CModelInfo> modelInfo_;
    FunctionMap functions_;
    std::unique_ptr<CCoreProhibit> prohibit_;
    std::unique_ptr<CCorePriority> priority_;
    std::unique_ptr<CCoreBaseInfo> rootInfo_;
    std::map<LONG, std::unique_ptr<CCoreDevmode>> snapshots_;
    // Of each saved snapshot, the functions (ascending) whose items were
    // never loaded when it was taken and are not loaded since: a save does
    // not load them; their current item enters the snapshot when they are.
    std::map<LONG, std::vector<DWORD>> unloaded_;
    // The snapshot deleted last, kept for the next save to write over.
    std::unique_ptr<CCoreDevmode> spare_;
    IStringSource* stringSource_ = nullptr;
    std::unique_ptr<CCoreDevmode> live_;
    std::map<DWORD, LONG> prohibited_;
    int changeMark_ = 0;
    int localePaperFlag_ = 0;
    int rulesLoaded_ = 0;
    IFunctionChangeSink* stampPage_ = nullptr;
    IFunctionChangeSink* listener_ = nullptr;
    std::set<DWORD> changed_;
};

}  // namespace UICore
