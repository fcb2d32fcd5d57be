/*
 * Evaluates rule clauses and prohibit entries against a snapshot of current items, and keeps the
 * priority order of function ids that decides some refusals. EvaluateCoreRule joins clauses by
 * "or", while the conditions inside one clause are joined by "and". CheckProhibitedSelection tries
 * a candidate in place of the item recorded for its function, without changing the snapshot.
 * UpdateSnapshotEntry is what records a new item, and later evaluations then work with it.
 * CCoreProhibit deletes its entries, but only points to the snapshot and the priority list.
 */
#include "ui/core/corerules.h"

#include <algorithm>

namespace UICore {

int CCorePriority::GetList(std::vector<DWORD>& out) const {
    out = list_;
    return 1;
}

// The found id moves to the front and those before it shift back by one, keeping their order: 9 in
// {5, 7, 9} gives {9, 5, 7}. An unknown id gives 0 and changes nothing.
int CCorePriority::MoveToFront(DWORD fid) {
    auto it = std::find(list_.begin(), list_.end(), fid);
    if (it == list_.end()) return 0;
    std::rotate(list_.begin(), it, it + 1);
    return 1;
}

CCoreProhibit::~CCoreProhibit() {
    for (CCoreProhibitInfo* e : entries_) delete e;
}

int CCoreProhibit::SetEntries(const std::vector<CCoreProhibitInfo*>& entries) {
    // Old entries that are also in the new list must survive, so only the dropped ones are
    // deleted, before the list is overwritten. The new list must not hold a pointer twice, because
    // each element is deleted by the destructor.
    for (CCoreProhibitInfo* e : entries_)
        if (std::find(entries.begin(), entries.end(), e) == entries.end()) delete e;
    entries_ = entries;
    return 1;
}

namespace {

// Evaluates one "C" clause.
int EvaluateClause(const CCoreDevmode* snapshot, const CCoreBaseInfo* clause, int missingValue) {
    // Every item condition must hold, and the first that fails ends the clause with 0. A clause
    // without item conditions gives 1.
    for (const CCoreBaseInfo* cond : clause->Children()) {
        if (cond->Tag() != kTagItem) continue;
        LONG b = 0, a = 0;
        cond->GetAttributeInt(nullptr, kAttrFunction, &b);
        cond->GetAttributeInt(nullptr, kAttrId, &a);
        const CCoreBaseInfo* item = snapshot ? snapshot->Find(static_cast<DWORD>(b)) : nullptr;
        // The first missing item settles the whole clause, and later conditions are not looked at.
        // A condition that failed earlier has already returned 0.
        if (item == nullptr) return missingValue ? 1 : 0;
        const bool negate = cond->AttributeEquals(kAttrNegate, kYes) != 0;

        LONG ix = 0, ex = 0;
        if (item->GetXValue(&ix) && cond->GetXValue(&ex)) {
            // Both carry a number: the numbers decide, the item ids are not looked at.
            if ((ix == ex) == negate) return 0;
        } else {
            LONG iid = 0;
            item->GetId(&iid);
            // Equality must differ from the negate flag for the condition to hold. With ids 3 and
            // 3, a plain condition goes on and a negated one returns 0.
            if ((iid == a) == negate) return 0;
        }
        std::u16string iy, ey;
        // Strings are compared only when both sides have one, and the negate flag does not apply
        // to them.
        if (item->GetYString(&iy) && cond->GetYString(&ey) && iy != ey) return 0;
    }
    return 1;
}

}  // namespace

int EvaluateCoreRule(const CCoreProhibit* evaluator, const CCoreBaseInfo* rule, int missingValue) {
    if (rule == nullptr) return 0;
    const CCoreDevmode* snapshot = evaluator ? evaluator->Snapshot() : nullptr;
    if (rule->Tag() == kTagClause) return EvaluateClause(snapshot, rule, missingValue);
    // Starting at 1 makes a rule without clauses count as true. Otherwise the first clause that
    // gives 1 ends the search, and if none does the result is 0.
    int value = 1;
    for (const CCoreBaseInfo* c : rule->Children()) {
        if (c->Tag() != kTagClause) continue;
        value = EvaluateClause(snapshot, c, missingValue);
        if (value == 1) break;
    }
    return value;
}

int CheckProhibitedSelection(const CCoreProhibit* evaluator, DWORD fid, const CCoreBaseInfo* candidate,
                             CCoreBaseInfo** replacement) {
    if (candidate == nullptr) return 1;
    if (evaluator == nullptr) return 0;
    const CCoreDevmode* snapshot = evaluator->Snapshot();
    const std::vector<DWORD> empty;
    const std::vector<DWORD>& priority = evaluator->Priority() ? evaluator->Priority()->List() : empty;
    // Set to 1 by a failed range check and kept over the remaining entries, so such a value is
    // refused even if no entry matches in full.
    int result = 0;

    for (const CCoreProhibitInfo* entry : evaluator->Entries()) {
        const auto& conditions = entry->Conditions();
        size_t counted = 0;
        for (const auto& [key, cond] : conditions) {
            const DWORD b = key.first;
            const CCoreBaseInfo* item = b == fid ? candidate : (snapshot ? snapshot->Find(b) : nullptr);
            if (item == nullptr) break;
            LONG iid = 0;
            item->GetId(&iid);
            const bool negate = cond->AttributeEquals(kAttrNegate, kYes) != 0;
            // Leaving the loop early keeps counted below the number of conditions, which marks the
            // entry as not matched.
            if ((iid == key.second) == negate) break;

            LONG v = 0;
            if (item->GetXValue(&v)) {
                LONG w = 0;
                if (cond->GetXValue(&w)) {
                    const CCoreBaseInfo* cx = cond->FindChild(kTagX);
                    const bool xNegate = cx && cx->AttributeEquals(kAttrNegate, kYes);
                    if ((v == w) == xNegate) break;
                }
                // The item's own range: a value outside it is refused.
                LONG lo = v, hi = v;
                item->GetAttributeInt(kTagX, kAttrMin, &lo);
                item->GetAttributeInt(kTagX, kAttrMax, &hi);
                if (v > hi || v < lo) {
                    result = 1;
                    if (replacement) *replacement = entry->Replacement();
                }
            }
            std::u16string iy, cy;
            if (item->GetYString(&iy) && cond->GetYString(&cy) && iy != cy) break;
            ++counted;
        }
        // A full match alone does not refuse. Another function of the entry must also stand before
        // fid in the priority list.
        if (counted == conditions.size()) {
            for (const auto& [key, cond] : conditions) {
                (void)cond;
                const DWORD b = key.first;
                if (b == fid) continue;
                // With priority {210, 300} and an entry on both, selecting in 300 meets 210 first
                // and is refused. Selecting in 210 stops at once and is not refused on this
                // ground.
                for (DWORD p : priority) {
                    if (p == fid) break;
                    if (p == b) {
                        if (replacement) *replacement = entry->Replacement();
                        return 1;
                    }
                }
            }
            if (result == 1) return 1;
        }
    }
    return result;
}

void UpdateSnapshotEntry(CCoreProhibit* evaluator, DWORD fid, CCoreBaseInfo* item) {
    if (evaluator == nullptr || item == nullptr) return;
    CCoreDevmode* snapshot = evaluator->Snapshot();
    if (snapshot == nullptr || snapshot->OwnsItems()) return;
    snapshot->Replace(fid, item);
}

}  // namespace UICore
