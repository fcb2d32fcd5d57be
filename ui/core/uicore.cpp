/*
 * Keeps a set of numbered functions, each holding a list of items of which one is current, and
 * decides which item may be current. Initialize and Load fill the functions from a base, a user
 * and a replacement document; SelectItem then tests a wish against the prohibit rules, which read
 * the current items through the live snapshot, and may carry the choice on to related functions.
 * The live snapshot points at the functions' own items, so anything that changes or destroys a
 * current item has to bring it up to date. Snapshots saved under a key hold copies instead, and
 * their never loaded lists are completed later by OnItemsLoaded.
 */
#include "ui/core/uicore.h"

#include <algorithm>
#include <new>

#include "ui/core/coreservices.h"

namespace UICore {

namespace {

// Counts UTF-16 units without a terminator. Propagate cuts both its text sources to it, and
// ExpandLineEnds applies it after the text has grown.
constexpr size_t kTextLimit = 255;

// Puts a carriage return before every line feed that does not follow one,
// bounded to the element text limit without splitting a CR LF pair.
std::u16string ExpandLineEnds(const std::u16string& in) {
    std::u16string out;
    out.reserve(in.size() + 8);
    for (size_t i = 0; i < in.size(); ++i) {
        // The test looks back into the input, not the output, so an existing CR LF passes
        // unchanged while "\n\n" becomes "\r\n\r\n".
        if (in[i] == u'\n' && (i == 0 || in[i - 1] != u'\r')) out.push_back(u'\r');
        out.push_back(in[i]);
    }
    if (out.size() > kTextLimit) {
        // 254 letters and a line feed grow to 256 units. The cut to 255 would leave the carriage
        // return without its line feed, so it is dropped as well and 254 units remain.
        out.resize(kTextLimit);
        if (out.back() == u'\r') out.pop_back();
    }
    return out;
}

}  // namespace

CUICore::CUICore()
    : prohibit_(new CCoreProhibit()), priority_(new CCorePriority()) {
    // prohibit_ holds only a bare pointer to priority_, so priority_ has to live longer; the
    // destructor resets them in that order.
    prohibit_->SetPriority(priority_.get());
}

CUICore::~CUICore() {
    // The order follows who points at whom. The rules let go of the live snapshot before it is
    // freed, the live snapshot goes before the functions whose items it points at, and modelInfo_
    // goes last because the functions hold a bare pointer to it. With live_ already empty, an
    // OnItemDestroyed call made while functions_ is cleared returns at once.
    if (prohibit_) prohibit_->SetSnapshot(nullptr);
    live_.reset();
    snapshots_.clear();
    unloaded_.clear();
    spare_.reset();
    functions_.clear();
    rootInfo_.reset();
    prohibit_.reset();
    priority_.reset();
    modelInfo_.reset();
}

// ---------------------------------------------------------------------------
// Primary operations

CModelInfo* CUICore::CreateModelInfo() { return new (std::nothrow) CModelInfo(); }

// For these ids CollectCurrentItems skips the visibility and enabled checks; its mode 2 still
// drops them when they stand at their default. The range 204 to 212 includes both ends.
int CUICore::IsAlwaysCollected(DWORD fid) {
    if (fid >= 204 && fid <= 212) return 1;
    switch (fid) {
        case 223: case 227: case 508: case 603: case 607: case 614: case 620: case 813: case 814:
            return 1;
        default:
            return 0;
    }
}

// How the default is judged depends on the kind: kind 0 compares item ids, kind 2 compares X
// values, and the other kinds count as being at their default.
int CUICore::IsDefaultValue(DWORD fid) {
    CCoreFunction* fn = FindFunction(fid);
    const LONG kind = fn != nullptr ? fn->Kind() : 0;
    if (kind == 0) {
        // Both ids start at 0 because the getters leave them alone on failure. An unknown function
        // therefore compares 0 with 0 and is reported as default. GetSelectedItemId goes through
        // GetSelectedItem, so the locale's paper can be the default here.
        DWORD current = 0, selected = 0;
        GetCurrentItemId(fid, &current);
        GetSelectedItemId(fid, &selected);
        return current == selected ? 1 : 0;
    }
    if (kind == 2) {
        LONG current = 0, model = 0;
        if (CCoreItemInfo* cur = fn->GetCurrentItem()) cur->GetXValue(&current);
        CModelInfoHandler* base = modelInfo_ ? modelInfo_->BaseHandler() : nullptr;
        if (base != nullptr) {
            // The comparison value comes from the base document's item with id 0, not from the
            // function's own list, whose X value may have been changed since. A value that can't
            // be read stays 0 on either side.
            if (std::shared_ptr<const CCoreItemInfo> def = base->ModelItem(fid, 0)) def->GetXValue(&model);
        }
        return current == model ? 1 : 0;
    }
    return 1;
}

int CUICore::Load(IFile* userSource, IFile* replacementSource, const std::vector<DWORD>* filter) {
    // Lists the live snapshot still waits for are settled first, while the documents they belong
    // to are still the ones open.
    TakeLivePending();
    if (!modelInfo_ || !modelInfo_->Open(filePath_, userSource, replacementSource)) return 0;
    CModelInfoHandler* base = modelInfo_->BaseHandler();
    // The base document has to load. The user and replacement documents are optional: they are
    // added to the same functions_ afterwards, and their results are not looked at.
    if (!base->LoadFunctions(functions_, filter)) return 0;
    if (CModelInfoHandler* user = modelInfo_->UserHandler(); user && user->HasDocument())
        user->LoadFunctions(functions_, filter);
    if (CModelInfoHandler* repl = modelInfo_->ReplacementHandler(); repl && repl->HasDocument())
        repl->LoadFunctions(functions_, filter);
    // This runs after all three documents, so that functions brought in by the later ones also get
    // the model information and this object as their observer.
    for (auto& [fid, fn] : functions_) {
        (void)fid;
        fn->SetModelInfo(modelInfo_.get());
        fn->SetObserver(this);
    }
    // The rules and the priority order come from the base document alone and are taken once; a
    // later Load on the same object skips this block.
    if (!rulesLoaded_) {
        std::vector<DWORD> ids;
        base->GetIdList(ids);
        if (filter != nullptr) {
            // A null filter keeps every id. With ids 1, 2, 3 and a filter of 2 only 2 is left,
            // which matches the filter handed to LoadFunctions above.
            ids.erase(std::remove_if(ids.begin(), ids.end(),
                                     [&](DWORD id) {
                                         return std::find(filter->begin(), filter->end(), id) == filter->end();
                                     }),
                      ids.end());
        }
        // Being listed here does not forbid a function: it makes SelectItem pass a wish of 1 for
        // it. A function missing from the base document's id list gets 0.
        for (DWORD id : ids) prohibited_[id] = 1;
        priority_->SetList(ids);
        std::vector<CCoreProhibitInfo*> entries;
        base->LoadProhibitInfos(entries);
        prohibit_->SetEntries(entries);
        prohibit_->SetPriority(priority_.get());
        rulesLoaded_ = 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Direct operations

int CUICore::Initialize(IFilePath* filePath, IFile* userSource, IFile* replacementSource,
                        const std::vector<DWORD>* filter) {
    // A null path is refused before anything is touched, so the state of an earlier Initialize
    // stays usable.
    if (filePath == nullptr) return 0;
    TakeLivePending();
    // Saved snapshots may still wait for lists that were never loaded. Those have to be loaded
    // now, since the model information they load from is destroyed by the next statement.
    LoadFunctionsOfSnapshots();
    modelInfo_.reset(CreateModelInfo());
    // No function may keep pointing at the model information just destroyed.
    for (auto& [fid, fn] : functions_) {
        (void)fid;
        fn->SetModelInfo(modelInfo_.get());
    }
    // Set before Load, which hands filePath_ to Open. It is already replaced even when the
    // creation of the model information or the load then fails.
    filePath_ = filePath;
    if (!modelInfo_) return 0;
    return Load(userSource, replacementSource, filter);
}

CCoreFunction* CUICore::FindFunction(DWORD fid) const {
    auto it = functions_.find(fid);
    return it == functions_.end() ? nullptr : it->second.get();
}

CCoreItemInfo* CUICore::GetCurrentItem(DWORD fid) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? fn->GetCurrentItem() : nullptr;
}

int CUICore::GetItems(DWORD fid, std::vector<CCoreItemInfo*>& out) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? fn->GetItems(out) : 0;
}

CCoreItemInfo* CUICore::FindItem(DWORD fid, DWORD iid) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? fn->FindItem(static_cast<LONG>(iid)) : nullptr;
}

CCoreItemInfo* CUICore::GetSelectedItem(DWORD fid) {
    CCoreFunction* fn = FindFunction(fid);
    if (fn == nullptr) return nullptr;
    CCoreItemInfo* selected = fn->FindSelectedItem();
    if (selected == nullptr) return nullptr;
    LONG id = 0;
    // Only functions 200 and 203 with a default of 9 are adapted to the locale. If the locale
    // answers 1 and the list has an item 1, that item becomes the default; if the list lacks it,
    // item 9 stays.
    if (localePaperFlag_ && (fid == 200 || fid == 203) && selected->GetId(&id) && id == 9) {
        DWORD paper = QueryLocaleDefaultPaper();
        if (paper != 9) {
            if (CCoreItemInfo* local = fn->FindItem(static_cast<LONG>(paper))) return local;
        }
    }
    return selected;
}

// Builds the live snapshot on first need and keeps it from then on. prohibit_ is pointed at it on
// each call, so a rule evaluated after a return of 1 has the current items to read; 0 means the
// snapshot could not be allocated.
int CUICore::EnsureLiveSnapshot() {
    if (!live_) live_.reset(TakeLiveSnapshot());
    if (!live_) return 0;
    prohibit_->SetSnapshot(live_.get());
    return 1;
}

// The one path that checks, records, propagates and notifies. Only a result of 1 from
// SetCurrentItem counts as a selection; other results are passed back without further effect here.
int CUICore::SelectItem(DWORD fid, CCoreBaseInfo* item, CCoreBaseInfo** replacement, int propagate, int reorder,
                        int checkProhibit, int record) {
    CCoreFunction* fn = FindFunction(fid);
    if (item == nullptr || fn == nullptr) return 0;
    std::vector<DWORD> saved;
    // The function is put at the front of the priority order for this call only. Each return after
    // this point has to put the saved order back, or the change would last beyond the selection.
    if (reorder == 1) {
        priority_->GetList(saved);
        priority_->MoveToFront(fid);
    }
    if (!EnsureLiveSnapshot()) {
        if (reorder == 1) priority_->SetList(saved);
        return 0;
    }
    const int wish = prohibited_.count(fid) ? 1 : 0;
    // Without checkProhibit the function gets no rule object at all, so the item is set without
    // asking the rules.
    int result = fn->SetCurrentItem(item, checkProhibit ? prohibit_.get() : nullptr, replacement, wish);
    // The live snapshot follows every selection: also one made without the
    // prohibit check, and one of a function that had no current item when the
    // snapshot was taken (or lost it through a list edit).
    if (result == 1 && live_ && live_->Find(fid) != fn->CurrentItemNoLoad()) {
        // Replace only works on an entry that exists; for a function without one the item is
        // inserted.
        if (!live_->Replace(fid, fn->CurrentItemNoLoad())) live_->Insert(fid, fn->CurrentItemNoLoad());
    }
    if (result == 1 && record == 1) changed_.insert(fid);
    // This comes before the priority order is restored, so the related selections are still
    // resolved with this function in front.
    if (result == 1 && propagate == 1) Propagate(fn->CurrentItemNoLoad(), record);
    if (reorder == 1) priority_->SetList(saved);
    // The listeners are told last, when propagation is done and the order restored, so they see
    // the final state. They are told of this function only, not of those changed by propagation.
    if (result == 1 && listener_ != nullptr) listener_->OnFunctionChanged(fid, fn->CurrentItemNoLoad());
    if (result == 1 && stampPage_ != nullptr) stampPage_->OnFunctionChanged(fid, fn->CurrentItemNoLoad());
    return result;
}

int CUICore::SelectItemById(DWORD fid, DWORD iid, CCoreBaseInfo** replacement, int propagate, int reorder,
                            int checkProhibit, int record) {
    CCoreItemInfo* item = FindItem(fid, iid);
    if (item == nullptr) return 0;
    return SelectItem(fid, item, replacement, propagate, reorder, checkProhibit, record);
}

// Puts the function back to its default, with the locale's paper taken into account. The rules are
// checked, nothing is propagated, and a function without a default yields 0 because SelectItem
// refuses a null item.
int CUICore::ReapplySelectedItem(DWORD fid) {
    return SelectItem(fid, GetSelectedItem(fid), nullptr, 0, 0, 1);
}

// Answers 1 when the element is allowed. checkKind 1 looks at the attribute only, 2 at the rule
// only, and other values at both.
int CUICore::CheckStatic(const CCoreBaseInfo* element, const WCHAR* staticAttr, const CCoreBaseInfo* rule,
                         int missingValue, int checkKind) {
    if (element == nullptr) return 0;
    // The value kNo is the one that refuses, whatever the attribute's name suggests: an item whose
    // kAttrHidden is kNo counts as not visible.
    if (checkKind != 2 && element->AttributeEquals(staticAttr, kNo)) return 0;
    if (checkKind == 1) return 1;
    if (rule == nullptr) return 1;
    if (!EnsureLiveSnapshot()) return 0;
    // The sense is turned round here: a rule that holds (not 0) refuses the element, while one
    // that evaluates to 0 allows it.
    return EvaluateCoreRule(prohibit_.get(), rule, missingValue) == 0 ? 1 : 0;
}

int CUICore::CheckItemVisible(const CCoreBaseInfo* item, int missingValue, int checkKind) {
    return CheckStatic(item, kAttrHidden, item ? item->FindChildH() : nullptr, missingValue, checkKind);
}

int CUICore::CheckItemEnabled(const CCoreBaseInfo* item, int missingValue, int checkKind) {
    return CheckStatic(item, kAttrDisabled, item ? item->FindChildD() : nullptr, missingValue, checkKind);
}

// Gives the plain result of the rule, so 1 means that it holds; this is the opposite sense of
// CheckStatic. When no live snapshot can be made the answer is 0, as for a rule that does not
// hold.
int CUICore::CheckItemRules(const CCoreBaseInfo* rule) {
    if (!EnsureLiveSnapshot()) return 0;
    return EvaluateCoreRule(prohibit_.get(), rule, 1);
}

// The caller owns the result. With deep set the entries are copies handed over to the snapshot;
// otherwise they are the functions' own items and are valid only as long as those. One failed copy
// gives up the whole snapshot.
CCoreDevmode* CUICore::TakeSnapshot(int deep) {
    auto snap = std::unique_ptr<CCoreDevmode>(new (std::nothrow) CCoreDevmode(deep));
    if (!snap) return nullptr;
    for (auto& [fid, fn] : functions_) {
        CCoreItemInfo* current = fn->GetCurrentItem();
        if (current == nullptr) continue;
        if (deep) {
            auto copy = std::unique_ptr<CCoreItemInfo>(new (std::nothrow) CCoreItemInfo());
            if (!copy || !copy->CopyFrom(current)) return nullptr;
            snap->Insert(fid, copy.release());
        } else {
            snap->Insert(fid, current);
        }
    }
    return snap.release();
}

// Makes a shallow snapshot, so a rule sees changed values of a current item without a new one
// being taken. In contrast to TakeSnapshot, it does not load lists just to fill itself.
CCoreDevmode* CUICore::TakeLiveSnapshot() {
    auto snap = std::unique_ptr<CCoreDevmode>(new (std::nothrow) CCoreDevmode(0));
    if (!snap) return nullptr;
    std::vector<DWORD> pending;
    for (auto& [fid, fn] : functions_) {
        // A list never loaded: its current item is the one its load makes
        // current, whenever that load comes (nothing selects in a list
        // without loading it), so the entry waits for the first question.
        if (fn->ItemList().empty() && fn->CurrentItemNoLoad() == nullptr && fn->ModelInfo() != nullptr) {
            pending.push_back(fid);
            continue;
        }
        if (CCoreItemInfo* current = fn->GetCurrentItem()) snap->Insert(fid, current);
    }
    // The snapshot gets this object along with the pending ids, so that it can ask for an entry
    // when a rule first needs it.
    snap->SetPending(std::move(pending), this);
    return snap.release();
}

// Uses the loading GetCurrentItem on purpose: an entry is pending because its list was never
// loaded, and CurrentItemNoLoad would find nothing.
CCoreBaseInfo* CUICore::SnapshotEntry(DWORD fid) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? fn->GetCurrentItem() : nullptr;
}

void CUICore::TakeLivePending() {
    if (live_) live_->TakePending();
}

int CUICore::PropagateSelection(CCoreBaseInfo* selected) { return Propagate(selected, 0); }

// Works in two passes. First the relations that apply are chosen, then their entries are carried
// out, so that a selection made for one relation cannot change whether another one applies.
int CUICore::Propagate(CCoreBaseInfo* selected, int record) {
    if (selected == nullptr) return 0;
    std::vector<CCoreBaseInfo*> relations;
    selected->GetRelations(relations);
    std::map<DWORD, CCoreBaseInfo*> claimed;
    for (CCoreBaseInfo* relation : relations) {
        if (CheckItemRules(relation) != 1) continue;
        std::map<DWORD, CCoreBaseInfo*> mine;
        for (CCoreBaseInfo* entry : relation->Children()) {
            if (entry->Tag() != kTagItem) continue;
            LONG b = 0;
            // An entry without the attribute leaves b at 0 and is filed under function 0.
            entry->GetAttributeInt(nullptr, kAttrFunction, &b);
            mine.emplace(static_cast<DWORD>(b), entry);  // a function named twice keeps its first entry
        }
        // A relation is taken whole or not at all, and earlier ones win. If the first covers
        // functions 10 and 20 and the second 20 and 30, the clash on 20 drops the second, and 30
        // is not touched either.
        bool clash = std::any_of(mine.begin(), mine.end(), [&](const auto& e) { return claimed.count(e.first); });
        if (!clash) claimed.insert(mine.begin(), mine.end());
    }
    for (auto& [b, entry] : claimed) {
        CCoreFunction* fn = FindFunction(b);
        if (fn == nullptr) continue;
        LONG a = 0;
        entry->GetAttributeInt(nullptr, kAttrId, &a);
        if (CCoreItemInfo* target = fn->FindItem(a)) {
            // Calls the function directly instead of SelectItem, so the target's own relations are
            // not followed, which also rules out endless circles between functions, and no
            // listener is called. The rules are still checked, with a wish of 0.
            if (EnsureLiveSnapshot()) fn->SetCurrentItem(target, prohibit_.get(), nullptr, 0);
        }
        // Recorded whatever SetCurrentItem answered, since the value below may change even when
        // the item does not.
        if (record == 1) changed_.insert(b);
        // Asked again after the selection: the values are written into the item that is current
        // now, which need not be the one the entry names.
        CCoreItemInfo* current = fn->GetCurrentItem();
        if (current == nullptr) continue;
        switch (fn->Kind()) {
            case 2: {
                LONG v;
                if (entry->GetXValue(&v)) current->SetXValue(v);
                break;
            }
            case 3: {
                double v;
                if (entry->GetXValueReal(&v)) current->SetXValueReal(v);
                break;
            }
            case 4: {
                const CCoreBaseInfo* y = entry->FindChild(kTagY);
                if (y == nullptr) break;
                LONG j = 0;
                std::u16string text;
                // A string from the string source comes first; the text written in the entry is
                // used when there is no string id, no source, or no string for that id.
                if (y->GetAttributeInt(nullptr, kAttrString, &j) && stringSource_ != nullptr &&
                    stringSource_->GetString(static_cast<DWORD>(j), &text)) {
                    text.resize(std::min(text.size(), kTextLimit));
                } else {
                    // The cut before the expansion bounds the work; ExpandLineEnds cuts again
                    // because the added carriage returns can take the text over the limit.
                    text = ExpandLineEnds(y->Text().substr(0, kTextLimit));
                }
                current->SetText(kTagY, text.c_str());
                break;
            }
            default:
                break;
        }
    }
    // A return of 1 only says that there was an item to start from; it is also given when no
    // relation applied.
    return 1;
}

void CUICore::OnItemsLoaded(DWORD fid, CCoreItemInfo* current) {
    // A list loaded by another question than the live snapshot's: the
    // snapshot's pending entry is the item the load made current.
    if (live_ && live_->DropPending(fid) && current != nullptr) live_->Insert(fid, current);
    // A saved snapshot that skipped this function gets its entry now. The copy is taken at load
    // time, before a later selection can change what the snapshot should hold.
    for (auto it = unloaded_.begin(); it != unloaded_.end();) {
        std::vector<DWORD>& fids = it->second;
        // The binary search needs each list in ascending order. SaveSnapshot fills it in the order
        // of functions_, and erasing one id keeps that order.
        auto f = std::lower_bound(fids.begin(), fids.end(), fid);
        if (f != fids.end() && *f == fid) {
            fids.erase(f);
            auto snap = snapshots_.find(it->first);
            if (current != nullptr && snap != snapshots_.end()) {
                auto copy = std::unique_ptr<CCoreItemInfo>(new (std::nothrow) CCoreItemInfo());
                if (copy && copy->CopyFrom(current)) snap->second->Insert(fid, copy.release());
            }
        }
        // A key whose last waiting function has been dealt with is dropped, so unloaded_ holds no
        // empty lists.
        it = fids.empty() ? unloaded_.erase(it) : std::next(it);
    }
}

void CUICore::LoadFunctionsOfSnapshots() {
    // The ids are copied out first because loading a list can come back through OnItemsLoaded,
    // which erases from unloaded_ and would upset a loop over it. An id waiting under two keys
    // appears twice; the second time its list is normally filled and is skipped.
    std::vector<DWORD> fids;
    for (const auto& [key, list] : unloaded_) {
        (void)key;
        fids.insert(fids.end(), list.begin(), list.end());
    }
    for (DWORD fid : fids)
        if (CCoreFunction* fn = FindFunction(fid); fn != nullptr && fn->ItemList().empty()) fn->LoadItems();
    unloaded_.clear();  // a list that did not load is left out, as a save that loaded it left it
}

void CUICore::OnItemDestroyed(DWORD fid, CCoreBaseInfo* item) {
    // Only an entry that is this very item matters: the live snapshot does not own its items and
    // would be left pointing at freed memory.
    if (!live_ || live_->Find(fid) != item) return;
    CCoreFunction* fn = FindFunction(fid);
    CCoreItemInfo* current = fn != nullptr ? fn->CurrentItemNoLoad() : nullptr;
    // The function may still name the dying item as current, so that one must not be put back. The
    // entry then goes away altogether.
    if (current != nullptr && current != item)
        live_->Replace(fid, current);
    else
        live_->Erase(fid);
}

// On success the function has taken over the item; on 0 the caller still owns it. The result tells
// of the list only: a store that fails afterwards does not change it.
int CUICore::AddItem(DWORD fid, CCoreItemInfo* item, int userFlag, int storeFlag) {
    CCoreFunction* fn = FindFunction(fid);
    if (fn == nullptr || item == nullptr) return 0;
    int result = fn->AddItem(item, userFlag);
    if (result == 1 && storeFlag == 1) StoreItemsToModel(static_cast<LONG>(fid));
    return result;
}

int CUICore::InsertItemAt(DWORD fid, DWORD beforeIid, CCoreItemInfo* item, int userFlag, int storeFlag) {
    CCoreFunction* fn = FindFunction(fid);
    if (fn == nullptr || item == nullptr) return 0;
    int result = fn->InsertItemAt(item, static_cast<LONG>(beforeIid), userFlag);
    if (result == 1 && storeFlag == 1) StoreItemsToModel(static_cast<LONG>(fid));
    return result;
}

// Inserts the items without storing them to the user document. An item that was taken over is
// released from its entry in items, while the others stay owned there.
int CUICore::InsertItemsAt(std::vector<ItemInsert>& items, int userFlag) {
    // Each function's items at once when every one of them goes before one
    // listed item: the functions' lists are apart, so the order between
    // them does not matter once no insertion is refused.
    struct Group {
        DWORD fid;
        CCoreFunction* fn;
        DWORD before;
        std::vector<CCoreItemInfo*> items;
    };
    std::vector<Group> groups;
    bool atOnce = true;
    for (const ItemInsert& i : items) {
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& e) { return e.fid == i.fid; });
        if (g == groups.end()) g = groups.insert(groups.end(), Group{i.fid, FindFunction(i.fid), i.before, {}});
        // The quick way needs one insertion point for each function. A null item, an unknown
        // function or a second insertion point sends the whole batch to the one-by-one way below.
        if (i.item == nullptr || g->fn == nullptr || g->before != i.before) {
            atOnce = false;
            break;
        }
        g->items.push_back(i.item.get());
    }
    // Every group is asked before the first insertion, so the quick way inserts either all or
    // nothing. Testing atOnce first also keeps a group with a null function from being used.
    for (const Group& g : groups)
        if (atOnce && !g.fn->InsertsNewItemsAt(g.items, static_cast<LONG>(g.before))) atOnce = false;
    if (atOnce) {
        for (const Group& g : groups) g.fn->InsertNewItemsAt(g.items, static_cast<LONG>(g.before), userFlag);
        for (ItemInsert& i : items) i.item.release();
        return 1;
    }
    // This way is not undone on a refusal: the items before the refused one stay in their lists,
    // and the refused one and those after it still belong to the caller.
    for (ItemInsert& i : items) {
        if (!InsertItemAt(i.fid, i.before, i.item.get(), userFlag, 0)) return 0;
        i.item.release();
    }
    return 1;
}

// Writes one function's items into the user document, or with -1 those of each function that has a
// user item, then saves the file. The result is that of the save; without a user document or a
// file path it is 0.
int CUICore::StoreItemsToModel(LONG fid) {
    CModelInfoHandler* user = modelInfo_ ? modelInfo_->UserHandler() : nullptr;
    auto storeOne = [&](CCoreFunction* fn) {
        // Stays -1 when the function carries no insert point attribute.
        LONG insertPoint = -1;
        fn->GetAttributeInt(nullptr, kAttrInsertPoint, &insertPoint);
        std::vector<CCoreItemInfo*> items;
        fn->GetItems(items);
        if (user != nullptr) user->StoreFunctionItems(fn->Id(), items, insertPoint, 1);
    };
    if (fid == -1) {
        TakeLivePending();  // the lists the snapshot loaded, as it loaded them at once
        for (auto& [id, fn] : functions_) {
            (void)id;
            const auto& items = fn->ItemList();
            if (std::any_of(items.begin(), items.end(), [](CCoreItemInfo* i) { return i->IsUserItem(); }))
                storeOne(fn.get());
        }
    } else {
        CCoreFunction* fn = FindFunction(static_cast<DWORD>(fid));
        if (fn == nullptr) return 0;
        // A single function is stored even when none of its items is a user item, unlike in the
        // loop above.
        storeOne(fn);
    }
    if (user == nullptr || filePath_ == nullptr) return 0;
    WCHAR path[MAX_PATH] = {};
    if (!filePath_->GetFilePath(kFileKindUserItems, path, MAX_PATH, 1, 1)) return 0;
    return user->Save(path);
}

int CUICore::RemoveItem(DWORD fid, CCoreBaseInfo* item, int storeFlag) {
    CCoreFunction* fn = FindFunction(fid);
    if (item == nullptr || fn == nullptr) return 0;
    // Both ids are read before the removal, because the item may no longer exist after it. They
    // are compared later in place of the pointers.
    LONG currentId = 0, itemId = 0;
    if (CCoreItemInfo* current = fn->GetCurrentItem()) current->GetId(&currentId);
    item->GetId(&itemId);
    const int result = fn->RemoveItem(item);
    if (result == 0) return 0;
    if (currentId == itemId) {
        // The removed item was the current one, so the function falls back to its own default,
        // without the locale's paper. Without a default the call ends with 0 here, before the
        // store, although the item has left the list.
        CCoreItemInfo* def = fn->FindSelectedItem();
        if (def == nullptr) return 0;
        SelectItem(fid, def, nullptr, 0, 0, 1);
    }
    if (storeFlag == 1) StoreItemsToModel(static_cast<LONG>(fid));
    return result;
}

int CUICore::RemoveItemById(DWORD fid, DWORD iid, int storeFlag) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? RemoveItem(fid, item, storeFlag) : 0;
}

// Every item added at run time carries the user-flag attribute ("k", yes or
// no); the model's own items have none, and the item list refuses them.
int CUICore::RemoveAddedItem(DWORD fid, DWORD iid) { return RemoveItemById(fid, iid, 0); }

int CUICore::MoveItem(DWORD fid, CCoreBaseInfo* item, int offset) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? fn->MoveItem(item, offset) : 0;
}

// Fills the destination with copies of the source's items and keeps its current id where possible.
// If the source has no list to give, the destination is left alone and the answer is 1.
int CUICore::CopyItems(DWORD sourceFid, DWORD destinationFid) {
    CCoreFunction* dst = FindFunction(destinationFid);
    if (dst == nullptr) return 0;
    std::vector<CCoreItemInfo*> source;
    if (!GetItems(sourceFid, source)) return 1;
    std::vector<CCoreItemInfo*> copies;
    copies.reserve(source.size());
    // All copies are made before the destination is touched, so a failed one leaves its list
    // whole. It also lets a function be copied onto itself.
    for (const CCoreItemInfo* s : source) {
        auto* c = new (std::nothrow) CCoreItemInfo();
        if (c == nullptr || !c->CopyFrom(s)) {
            delete c;
            for (CCoreItemInfo* made : copies) delete made;
            return 0;
        }
        copies.push_back(c);
    }
    // The id that should be current in the new list: that of the current item, else of the
    // default, else 0. The current item is cleared first because the replacement takes the old
    // items away.
    LONG keep = 0;
    if (CCoreItemInfo* current = dst->GetCurrentItem()) {
        current->GetId(&keep);
        dst->ClearCurrentItem();
    } else if (CCoreItemInfo* def = dst->FindSelectedItem()) {
        def->GetId(&keep);
    }
    dst->ReplaceItems(std::move(copies), keep, 1);
    return 1;
}

// Stores through the replacement document's handler, while StoreItemsToModel uses the user
// document's; both ask for the same kind of file path.
int CUICore::SaveUserItems(DWORD fid) {
    CModelInfoHandler* repl = modelInfo_ ? modelInfo_->ReplacementHandler() : nullptr;
    std::vector<CCoreItemInfo*> items;
    if (!GetItems(fid, items) || repl == nullptr || filePath_ == nullptr) return 0;
    if (!repl->StoreFunctionItems(fid, items, -1, 0)) return 0;
    WCHAR path[MAX_PATH] = {};
    if (!filePath_->GetFilePath(kFileKindUserItems, path, MAX_PATH, 1, 1)) return 0;
    return repl->Save(path);
}

// Bundles the current items of the given functions into a relation and hangs it on target. The
// entries have the shape Propagate reads: an item tag, the function's id and the item's id.
int CUICore::ApplyItemList(DWORD fid, const std::vector<DWORD>& functions, CCoreBaseInfo* target, int mode) {
    if (target == nullptr) return 0;
    auto relation = std::unique_ptr<CCoreBaseInfo>(new (std::nothrow) CCoreBaseInfo());
    if (!relation) return 0;
    relation->SetTagName(kTagRelation);
    relation->SetAttributeInt(nullptr, kAttrId, 1);
    for (DWORD f : functions) {
        CCoreFunction* fn = FindFunction(f);
        if (fn == nullptr) continue;
        CCoreItemInfo* current = fn->GetCurrentItem();
        if (current == nullptr) break;
        auto entry = std::unique_ptr<CCoreBaseInfo>(new (std::nothrow) CCoreBaseInfo());
        if (!entry || !entry->CopyFrom(current)) return 0;
        LONG id = 0;
        current->GetId(&id);
        // Tag and ids are set after the copy so that they win over what came from the current
        // item.
        entry->SetTagName(kTagItem);
        entry->SetAttributeInt(nullptr, kAttrFunction, static_cast<LONG>(f));
        entry->SetAttributeInt(nullptr, kAttrId, id);
        // The state is frozen at this moment: a function or item that is hidden now is marked kNo,
        // and CollectUserFunctions later leaves such entries out.
        if (!IsFunctionVisible(f, 0) || !CheckItemVisible(current, 1, 0)) entry->SetAttribute(nullptr, kAttrHidden, kNo);
        if (!IsFunctionEnabled(f, 0) || !CheckItemEnabled(current, 1, 0))
            entry->SetAttribute(nullptr, kAttrDisabled, kNo);
        relation->AppendChild(entry.release());
    }
    // Target owns the relation from here on; rel is kept only to mark it below.
    CCoreBaseInfo* rel = relation.release();
    target->AppendChild(rel);
    if (mode == 1) {
        CCoreFunction* fn = FindFunction(fid);
        auto* item = dynamic_cast<CCoreItemInfo*>(target);
        if (fn == nullptr || item == nullptr || !fn->AddItem(item, 1)) return 0;
        return StoreItemsToModel(static_cast<LONG>(fid));
    }
    rel->SetAttribute(nullptr, kAttrUser, kYes);
    return 0;
}

// Looks up an item of function 1000 and lists the entries of its relation, leaving out those
// marked hidden or disabled. The pointers belong to that item and become invalid with it; out is
// added to, not cleared.
int CUICore::CollectUserFunctions(DWORD iid, std::vector<CCoreBaseInfo*>& out) {
    CCoreItemInfo* item = FindItem(1000, iid);
    if (item == nullptr) return 0;
    CCoreBaseInfo* relation = item->FindChild(kTagRelation);
    if (relation == nullptr) return 0;
    CCoreBaseInfo::TagIndex index;
    relation->IndexChildrenByTag(index);
    for (auto& [tag, child] : index) {
        (void)tag;
        if (!child->AttributeEquals(kAttrHidden, kNo) && !child->AttributeEquals(kAttrDisabled, kNo))
            out.push_back(child);
    }
    return 1;
}

// An empty list of functions stands for all of them. Mode 0 takes every current item, other modes
// ask for function and item to be visible and enabled, and mode 2 also leaves out what stands at
// its default.
int CUICore::CollectCurrentItems(const std::vector<DWORD>& functions, int mode,
                                 std::map<DWORD, CCoreBaseInfo*>& out) {
    for (auto& [fid, fn] : functions_) {
        if (!functions.empty() && std::find(functions.begin(), functions.end(), fid) == functions.end()) continue;
        CCoreItemInfo* current = fn->GetCurrentItem();
        if (current == nullptr) continue;
        const bool qualifies = IsAlwaysCollected(fid) || mode == 0 ||
                               (IsFunctionVisible(fid, 0) && IsFunctionEnabled(fid, 0) &&
                                CheckItemVisible(current, 1, 0) && CheckItemEnabled(current, 1, 0));
        if (!qualifies) continue;
        if (mode == 2 && IsDefaultValue(fid) != 0) continue;
        // An id already in the caller's map keeps its earlier entry.
        out.emplace(fid, current);
    }
    return 1;
}

int CUICore::SaveSnapshot(LONG key) {
    // The key's earlier snapshot, or else the one deleted last, is written
    // over in its own storage: a saved item alike to the current one is left
    // as it is, one of the same shape is overwritten in place.
    std::unique_ptr<CCoreDevmode> snap;
    if (auto it = snapshots_.find(key); it != snapshots_.end()) {
        // The old snapshot is taken out of the map while it is written over. If a copy fails on
        // the way it is lost, and the key then has no snapshot rather than a half-written one.
        snap = std::move(it->second);
        snapshots_.erase(it);
    } else {
        snap = std::move(spare_);
    }
    unloaded_.erase(key);
    if (!snap) snap.reset(new (std::nothrow) CCoreDevmode(1));
    if (!snap) return 0;
    std::vector<DWORD> saved;  // ascending, as the functions are
    saved.reserve(functions_.size());
    std::vector<DWORD> unloaded;
    for (auto& [fid, fn] : functions_) {
        // A function whose items were never loaded is not loaded for the
        // save: its current item then is the one its list's load makes
        // current, taken into the snapshot when that load comes
        // (OnItemsLoaded). A restore before it finds no item and leaves
        // the function as it is, never loaded.
        if (fn->ItemList().empty() && fn->CurrentItemNoLoad() == nullptr && fn->ModelInfo() != nullptr) {
            unloaded.push_back(fid);
            continue;
        }
        CCoreItemInfo* current = fn->GetCurrentItem();
        if (current == nullptr) continue;
        if (CCoreBaseInfo* kept = snap->Find(fid)) {
            if (!kept->AssignFrom(current)) return 0;
        } else {
            auto copy = std::unique_ptr<CCoreItemInfo>(new (std::nothrow) CCoreItemInfo());
            if (!copy || !copy->CopyFrom(current)) return 0;
            snap->Insert(fid, copy.release());
        }
        saved.push_back(fid);
    }
    // Each saved id has an entry by now, so equal sizes mean that nothing else is left over. A
    // reused snapshot may hold more; those ids are gathered first, because erasing inside the loop
    // over the entries would upset it.
    if (snap->Entries().size() != saved.size()) {
        std::vector<DWORD> stale;
        for (const auto& entry : snap->Entries())
            if (!std::binary_search(saved.begin(), saved.end(), entry.first)) stale.push_back(entry.first);
        for (DWORD fid : stale) snap->Erase(fid);
    }
    snapshots_[key] = std::move(snap);
    if (unloaded.empty())
        unloaded_.erase(key);
    else
        unloaded_[key] = std::move(unloaded);
    return 1;
}

// Sets the functions straight to the saved items, without rules, propagation, listeners or a
// record of changes. The snapshot is only read, so it can be restored again.
int CUICore::RestoreSnapshot(LONG key) {
    auto it = snapshots_.find(key);
    if (it == snapshots_.end()) return 0;
    const CCoreDevmode& saved = *it->second;
    for (auto& [fid, fn] : functions_) {
        const CCoreBaseInfo* item = saved.Find(fid);
        if (item == nullptr) {
            fn->ClearCurrentItem();
            continue;
        }
        LONG id = 0;
        if (!item->GetId(&id)) continue;
        // The saved entry is a copy, so the list's own item with the same id is looked up and
        // given the saved values before it becomes current. If that id is gone, the function keeps
        // what it has.
        CCoreItemInfo* target = fn->FindItem(id);
        if (target == nullptr) continue;
        target->AssignFrom(item);
        fn->ForceCurrentItem(target);
    }
    // Every current item may have changed, so the live snapshot is built anew. The rules are
    // detached first because the reset frees the old one; if the new one can't be made they stay
    // detached until EnsureLiveSnapshot succeeds.
    prohibit_->SetSnapshot(nullptr);
    live_.reset(TakeLiveSnapshot());
    prohibit_->SetSnapshot(live_.get());
    return 1;
}

int CUICore::DeleteSnapshot(LONG key) {
    auto it = snapshots_.find(key);
    if (it == snapshots_.end()) return 0;
    // One deleted snapshot is kept for reuse; an earlier spare is freed here.
    spare_ = std::move(it->second);  // the next save writes over it
    snapshots_.erase(it);
    unloaded_.erase(key);
    return 1;
}

// Replaces what out held. The record itself is not cleared, so ids gather from one call to the
// next.
int CUICore::CopyChangedIds(std::vector<DWORD>& out) const {
    out.assign(changed_.begin(), changed_.end());
    return 1;
}

int CUICore::ReadItemNumber(CCoreFunction* fn, const CCoreBaseInfo* item, const WCHAR* name, LONG* out) const {
    if (fn == nullptr || item == nullptr || name == nullptr || out == nullptr) return 0;
    const std::u16string n(name);
    const LONG kind = fn->Kind();
    // Where a number lives depends on the kind: the limits of kinds 2 and 3 sit on the X child and
    // the extra string number of kind 4 on the Y child. All other names are read from the item
    // itself.
    if ((kind == 2 || kind == 3) && (n == kAttrMin || n == kAttrMax)) return item->GetAttributeInt(kTagX, name, out);
    if (kind == 4 && n == kAttrStringExtra) return item->GetAttributeInt(kTagY, name, out);
    return item->GetAttributeInt(nullptr, name, out);
}

int CUICore::MakeNewItem(DWORD newIid, const std::u16string& name, const CCoreBaseInfo* source,
                         std::unique_ptr<CCoreItemInfo>* out) {
    auto item = std::unique_ptr<CCoreItemInfo>(new (std::nothrow) CCoreItemInfo());
    if (!item) return 0;
    // The copy comes first, so the new id, string number and name below replace those of the
    // source. out is written only when everything has worked.
    if (source != nullptr && !item->CopyFrom(source)) return 0;
    item->SetTagName(kTagItem);
    item->SetAttributeInt(nullptr, kAttrId, static_cast<LONG>(newIid));
    item->SetAttributeInt(nullptr, kAttrString, 0);
    item->SetText(kTagZ, name.c_str());
    *out = std::move(item);
    return 1;
}

// ---------------------------------------------------------------------------
// IUICore

int CUICore::VisitRootInfo(IGetModelInfo* visitor) {
    if (visitor == nullptr) return 0;
    // Fetched on the first visit and kept in rootInfo_ for later ones; without model information
    // the call answers 0.
    if (!rootInfo_ && modelInfo_ && modelInfo_->BaseHandler())
        rootInfo_.reset(modelInfo_->BaseHandler()->GetRootInfo());
    if (!rootInfo_) return 0;
    return visitor->FromElement(rootInfo_.get());
}

int CUICore::GetFunctionIds(std::vector<DWORD>& out) {
    out.clear();
    for (auto& [fid, fn] : functions_) {
        (void)fn;
        out.push_back(fid);
    }
    return 1;
}

int CUICore::GetPriorityFunctionIds(std::vector<DWORD>& out) { return priority_->GetList(out); }

int CUICore::GetFunctionKind(DWORD fid) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? fn->Kind() : 0;
}

// Leaves iid as it was on failure; IsDefaultValue relies on that for its starting zeros.
int CUICore::GetCurrentItemId(DWORD fid, DWORD* iid) {
    CCoreItemInfo* item = GetCurrentItem(fid);
    LONG id = 0;
    if (item == nullptr || iid == nullptr || !item->GetId(&id)) return 0;
    *iid = static_cast<DWORD>(id);
    return 1;
}

int CUICore::GetSelectedItemId(DWORD fid, DWORD* iid) {
    CCoreItemInfo* item = GetSelectedItem(fid);
    LONG id = 0;
    if (item == nullptr || iid == nullptr || !item->GetId(&id)) return 0;
    *iid = static_cast<DWORD>(id);
    return 1;
}

// The form offered to outside callers: the rules are always checked, and no replacement is
// reported back.
int CUICore::SelectItemById(DWORD fid, DWORD iid, int propagate, int reorder, int record) {
    return SelectItemById(fid, iid, nullptr, propagate, reorder, 1, record);
}

int CUICore::GetItemRelations(DWORD fid, DWORD iid) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr && item->FindChild(kTagRelation) != nullptr ? 1 : 0;
}

// Adds to out without clearing it, unlike GetFunctionIds, and passes over items that have no id.
int CUICore::GetItemIds(DWORD fid, std::vector<DWORD>& out) {
    std::vector<CCoreItemInfo*> items;
    if (!GetItems(fid, items)) return 0;
    for (CCoreItemInfo* i : items) {
        LONG id;
        if (i->GetId(&id)) out.push_back(static_cast<DWORD>(id));
    }
    return 1;
}

int CUICore::IsItemEnabled(DWORD fid, DWORD iid, int missingValue, int checkKind) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? CheckItemEnabled(item, missingValue, checkKind) : 0;
}

int CUICore::IsItemVisible(DWORD fid, DWORD iid, int missingValue, int checkKind) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? CheckItemVisible(item, missingValue, checkKind) : 0;
}

int CUICore::IsFunctionEnabled(DWORD fid, int checkKind) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? CheckStatic(fn, kAttrDisabled, fn->FindChildD(), 1, checkKind) : 0;
}

// Goes by the rule alone and ignores the attribute that IsFunctionEnabled also reads; a function
// without a rule counts as enabled.
int CUICore::IsFunctionEnabledByRules(DWORD fid) {
    CCoreFunction* fn = FindFunction(fid);
    if (fn == nullptr) return 0;
    const CCoreBaseInfo* rule = fn->FindChildD();
    return rule == nullptr || CheckItemRules(rule) == 0 ? 1 : 0;
}

int CUICore::IsFunctionVisible(DWORD fid, int checkKind) {
    CCoreFunction* fn = FindFunction(fid);
    return fn != nullptr ? CheckStatic(fn, kAttrHidden, fn->FindChildH(), 1, checkKind) : 0;
}

int CUICore::AddNewItem(DWORD fid, DWORD newIid, const std::u16string& name, int userFlag, int storeFlag) {
    std::unique_ptr<CCoreItemInfo> item;
    if (!MakeNewItem(newIid, name, nullptr, &item)) return 0;
    if (!AddItem(fid, item.get(), userFlag, storeFlag)) return 0;
    // The list has accepted the item and owns it now. Until then the unique_ptr frees it on each
    // failing return; AddItemCopy and InsertNewItemAt work the same way.
    item.release();
    return 1;
}

int CUICore::AddItemCopy(DWORD fid, DWORD newIid, DWORD sourceIid, const std::u16string& name, int userFlag,
                         int storeFlag) {
    // The source has to be in the same function; its attributes and children are copied before the
    // new id and name are set.
    CCoreItemInfo* source = FindItem(fid, sourceIid);
    if (source == nullptr) return 0;
    std::unique_ptr<CCoreItemInfo> item;
    if (!MakeNewItem(newIid, name, source, &item)) return 0;
    if (!AddItem(fid, item.get(), userFlag, storeFlag)) return 0;
    item.release();
    return 1;
}

int CUICore::InsertNewItemAt(DWORD fid, DWORD newIid, const std::u16string& name, DWORD beforeIid, int userFlag,
                             int storeFlag) {
    std::unique_ptr<CCoreItemInfo> item;
    if (!MakeNewItem(newIid, name, nullptr, &item)) return 0;
    if (!InsertItemAt(fid, beforeIid, item.get(), userFlag, storeFlag)) return 0;
    item.release();
    return 1;
}

int CUICore::GetCurrentItemAttributeInt(DWORD fid, const WCHAR* name, LONG* out, int fromDefault) {
    CCoreFunction* fn = FindFunction(fid);
    if (fn == nullptr) return 0;
    // The default is taken as the function gives it, without the locale's paper that
    // GetSelectedItem would put in its place.
    CCoreItemInfo* item = fromDefault ? fn->FindSelectedItem() : fn->GetCurrentItem();
    return ReadItemNumber(fn, item, name, out);
}

int CUICore::GetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG* out) {
    return ReadItemNumber(FindFunction(fid), FindItem(fid, iid), name, out);
}

int CUICore::GetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, WCHAR* buffer, int size) {
    CCoreItemInfo* item = FindItem(fid, iid);
    // Reads the item element itself, so the limits that ReadItemNumber finds on the X child are
    // not looked for there.
    return item != nullptr ? item->GetAttribute(nullptr, name, buffer, size) : 0;
}

int CUICore::GetCurrentItemAttribute(DWORD fid, const WCHAR* name, WCHAR* buffer, int size) {
    CCoreItemInfo* item = GetCurrentItem(fid);
    return item != nullptr ? item->GetAttribute(nullptr, name, buffer, size) : 0;
}

int CUICore::SetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG value) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? item->SetAttributeInt(nullptr, name, value) : 0;
}

int CUICore::SetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, const WCHAR* value) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? item->SetAttribute(nullptr, name, value) : 0;
}

// Changes the value in place: no rule is checked, no listener is told and the function is not
// recorded as changed.
int CUICore::SetCurrentItemXValue(DWORD fid, LONG value) {
    CCoreItemInfo* item = GetCurrentItem(fid);
    return item != nullptr ? item->SetXValue(value) : 0;
}

int CUICore::GetCurrentItemXValue(DWORD fid, LONG* out, int fromModel) {
    CCoreItemInfo* item = GetCurrentItem(fid);
    if (item == nullptr) return 0;
    if (!fromModel) return item->GetXValue(out);
    LONG id = 0;
    CModelInfoHandler* base = modelInfo_ ? modelInfo_->BaseHandler() : nullptr;
    if (base == nullptr || !item->GetId(&id)) return 0;
    // The value is taken from the base document's item with the same id, which shows the original
    // value after the current one was edited. An id the base document does not have yields 0.
    const std::shared_ptr<const CCoreItemInfo> model = base->ModelItem(fid, id);
    return model ? model->GetXValue(out) : 0;
}

int CUICore::SetCurrentItemText(DWORD fid, const WCHAR* text) {
    CCoreItemInfo* item = GetCurrentItem(fid);
    // Writes the Y text, the one Propagate fills for kind 4; SetItemText writes the Z text, which
    // MakeNewItem uses for the name.
    return item != nullptr ? item->SetText(kTagY, text) : 0;
}

int CUICore::GetCurrentItemYString(DWORD fid, std::u16string* out, int fromModel) {
    CCoreItemInfo* item = GetCurrentItem(fid);
    if (item == nullptr) return 0;
    if (!fromModel) return item->GetYString(out);
    LONG id = 0;
    CModelInfoHandler* base = modelInfo_ ? modelInfo_->BaseHandler() : nullptr;
    if (base == nullptr || !item->GetId(&id)) return 0;
    const std::shared_ptr<const CCoreItemInfo> model = base->ModelItem(fid, id);
    return model ? model->GetYString(out) : 0;
}

int CUICore::GetItemJValue(DWORD fid, DWORD iid, LONG* out) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? item->GetJValue(out) : 0;
}

int CUICore::SetItemJValue(DWORD fid, DWORD iid, LONG value) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? item->SetAttributeInt(nullptr, kAttrString, value) : 0;
}

int CUICore::GetItemZText(DWORD fid, DWORD iid, std::u16string* out) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr && out != nullptr ? item->GetZText(out) : 0;
}

int CUICore::SetItemText(DWORD fid, DWORD iid, const WCHAR* text) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? item->SetText(kTagZ, text) : 0;
}

int CUICore::CopyItemAttributes(DWORD fid, DWORD iid, DWORD sourceFid, DWORD sourceIid) {
    CCoreItemInfo* item = FindItem(fid, iid);
    CCoreItemInfo* source = FindItem(sourceFid, sourceIid);
    if (item == nullptr || source == nullptr) return 0;
    // Copying an item onto itself would write to the attributes while they are being read, so it
    // is answered at once.
    if (item == source) return 1;
    for (int i = 0; i < source->AttributeCount(); ++i) {
        const auto* a = source->AttributeAt(i);
        // The id is left out, or two items could end up with the same one. Attributes that only
        // the destination has are kept.
        if (a->first != kAttrId) item->SetAttribute(nullptr, a->first.c_str(), a->second.c_str());
    }
    return 1;
}

int CUICore::GetItemAttributeCount(DWORD fid, DWORD iid) {
    CCoreItemInfo* item = FindItem(fid, iid);
    return item != nullptr ? item->AttributeCount() : 0;
}

int CUICore::GetItemStrings(DWORD fid, DWORD iid, int index, std::u16string* name, std::u16string* value) {
    CCoreItemInfo* item = FindItem(fid, iid);
    if (item == nullptr || name == nullptr || value == nullptr) return 0;
    const auto* a = item->AttributeAt(index);
    if (a == nullptr) return 0;
    *name = a->first;
    *value = a->second;
    return 1;
}

int CUICore::SetStringSource(IStringSource* source) {
    // Null is refused, so a source once set can be exchanged but not taken away.
    if (source == nullptr) return 0;
    stringSource_ = source;
    return 1;
}

int CUICore::GetStringById(DWORD, std::u16string*, LANGID) { return 0; }
int CUICore::GetLanguageIds(std::vector<DWORD>&) { return 0; }

int CUICore::GetFunctionAttrInt(DWORD fid) {
    CCoreFunction* fn = FindFunction(fid);
    LONG j = 0;
    // A return of 0 can mean an unknown function, a missing value or a value of 0; callers can't
    // tell these apart.
    if (fn == nullptr || !fn->GetJValue(&j)) return 0;
    return j;
}

int CUICore::GetChangeMark() { return changeMark_; }
int CUICore::Reserved(INT_PTR, INT_PTR, INT_PTR) { return 0; }

}  // namespace UICore
