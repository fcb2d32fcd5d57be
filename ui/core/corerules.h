// Rule evaluation of the XML UI core: hide and disable rules, relations,
// prohibit entries with the priority list, evaluated against the live
// snapshot of the current items.
#pragma once

#include <memory>
#include <vector>

#include "ui/core/coreelements.h"
#include "ui/core/errortrap.h"

namespace UICore {

class CCorePriority : public CErrorTrap {
public:
    int GetList(std::vector<DWORD>& out) const;
    void SetList(const std::vector<DWORD>& list) { list_ = list; }
    int MoveToFront(DWORD fid);
    const std::vector<DWORD>& List() const { return list_; }

private:
    std::vector<DWORD> list_;
};

class CCoreProhibit : public CErrorTrap {
public:
    ~CCoreProhibit() override;

    void SetSnapshot(CCoreDevmode* snapshot) { snapshot_ = snapshot; }
    CCoreDevmode* Snapshot() const { return snapshot_; }
    void SetPriority(CCorePriority* priority) { priority_ = priority; }
    CCorePriority* Priority() const { return priority_; }
    // Takes over the entries of the list (the entries themselves, not copies).
    int SetEntries(const std::vector<CCoreProhibitInfo*>& entries);
    const std::vector<CCoreProhibitInfo*>& Entries() const { return entries_; }

private:
    CCoreDevmode* snapshot_ = nullptr;
    CCorePriority* priority_ = nullptr;
    std::vector<CCoreProhibitInfo*> entries_;
};

// The value (0 or 1) of a rule element on the evaluator's snapshot; a clause
// whose condition names a function without a recorded item gives
// missingValue.  No rule element gives 0.
int EvaluateCoreRule(const CCoreProhibit* evaluator, const CCoreBaseInfo* rule, int missingValue);

// 1 when selecting candidate in function fid is refused; the replacement
// (the "M" of the refusing entry, or null) is written when asked for.
int CheckProhibitedSelection(const CCoreProhibit* evaluator, DWORD fid, const CCoreBaseInfo* candidate,
                             CCoreBaseInfo** replacement);

// Records the item as the function's entry in the evaluator's snapshot when
// the snapshot has an entry for it and refers to (does not own) its items.
void UpdateSnapshotEntry(CCoreProhibit* evaluator, DWORD fid, CCoreBaseInfo* item);

}  // namespace UICore
