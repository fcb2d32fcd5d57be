/*
 * Keeps a multi-selection list of stackable units consistent after a click. ShowValue fills the
 * list and derives, from the level and group of the items, a record per entry that also remembers
 * whether it was selected. OnSelChange compares those records with the live list box to find the
 * entry the user changed, adjusts the other entries and then lets the base class handle the
 * result; a click it undoes does not get that far. A selection change made here must therefore
 * update both the list box and the record, or the next click is misread.
 */
#include "ui/controls/optsource.h"

#include "platform/window/controls.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"

namespace UIProc {

const OptSourceEntry* COptSourceTextArea::Entry(int index) const {
    auto it = records_.find(index);
    return it == records_.end() ? nullptr : &it->second;
}

int COptSourceTextArea::Terminate() {
    records_.clear();
    return 1;
}

int COptSourceTextArea::ResetList() {
    records_.clear();
    return CTextArea::ResetList();
}

int COptSourceTextArea::ShowValue() {
    if (binding_ == nullptr) return 0;
    CTextArea::ShowValue();
    UICore::CUICore* xml = binding_->XmlCore();
    const int count = GetCount();
    // The level and group of each entry's item (none: no relations).
    struct Unit {
        bool item = false;
        LONG level = 0, group = 0;
    };
    std::vector<Unit> units(size_t(count > 0 ? count : 0));
    for (int j = 0; j < count; ++j) {
        OptSourceEntry& record = records_[j];
        record = OptSourceEntry{};
        record.selected = Selected(j) ? 1 : 0;
        auto it = indexMap_.find(j);
        UICore::CCoreItemInfo* item =
            xml != nullptr && it != indexMap_.end() ? xml->FindItem(binding_->FunctionId(), it->second) : nullptr;
        if (item == nullptr) continue;
        units[size_t(j)].item = true;
        item->GetAttributeInt(nullptr, u"Z", &units[size_t(j)].level);
        item->GetAttributeInt(nullptr, u"ae", &units[size_t(j)].group);
    }
    // Relations need a second pass because an entry may refer to one further down. With "none" at
    // index 0, level 1 units of groups 1 and 2 at 1 and 2, and a level 2 unit at 3, entry 3
    // requires {1, 2}, and entry 1 gets alternative {2} and dependant {3}.
    for (int j = 0; j < count; ++j) {
        const Unit& u = units[size_t(j)];
        if (!u.item) continue;
        OptSourceEntry& record = records_[j];
        if (u.level == 0) {
            record.exclusive = 1;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const Unit& other = units[size_t(i)];
            if (i == j || !other.item || other.level == 0) continue;
            // Widened so that subtracting 1 cannot overflow at the lowest LONG.
            if ((long long)other.level == (long long)u.level - 1) record.requirements.push_back(i);
            if (other.level == u.level && other.group != u.group) record.alternatives.push_back(i);
            if (other.level > u.level) record.dependants.push_back(i);
        }
    }
    return 1;
}

bool COptSourceTextArea::Deselect(const std::vector<int>& entries) {
    for (int i : entries) {
        auto it = records_.find(i);
        // Entries handled before the missing record stay deselected.
        if (it == records_.end()) return false;
        SetSel(i, FALSE);
        it->second.selected = 0;
    }
    return true;
}

int COptSourceTextArea::FirstExclusive() const {
    for (const auto& [index, record] : records_)
        if (record.exclusive) return index;
    return -1;
}

int COptSourceTextArea::OnSelChange() {
    const int count = GetCount();
    for (int j = 0; j < count; ++j) {
        auto it = records_.find(j);
        if (it == records_.end()) return 0;
        const DWORD now = Selected(j) ? 1 : 0;
        if (now == it->second.selected) continue;
        OptSourceEntry& clicked = it->second;
        clicked.selected = now;
        if (now == 0 && clicked.exclusive) {
            // "None" stays selected; nothing is stored.
            SetSel(j, TRUE);
            clicked.selected = 1;
            return 1;
        }
        if (now == 0) {
            if (!Deselect(clicked.dependants)) return 0;
            // Removing a unit takes the higher levels with it, so the list may now have no
            // selection; the exclusive entry then takes over.
            if (Send(LB_GETSELCOUNT, 0, 0) == 0) {
                const int none = FirstExclusive();
                if (none >= 0) {
                    SetSel(none, TRUE);
                    records_[none].selected = 1;
                }
            }
        } else if (clicked.exclusive) {
            for (auto& [index, record] : records_) {
                if (index == j) continue;
                SetSel(index, FALSE);
                record.selected = 0;
            }
        } else {
            bool supported = clicked.requirements.empty();
            // One selected unit a level below is enough. Level 0 entries are not listed as
            // requirements, so a level 1 unit needs no support.
            for (int i : clicked.requirements) supported = supported || Selected(i);
            if (!supported) {
                // A unit without one below it is undone; nothing is stored.
                SetSel(j, FALSE);
                clicked.selected = 0;
                return 1;
            }
            const std::vector<int> alternatives = clicked.alternatives;
            if (!Deselect(alternatives)) return 0;
            const int none = FirstExclusive();
            if (none >= 0) Deselect({none});
        }
        // Only the first changed entry is treated as the click.
        break;
    }
    return CTextArea::OnSelChange();
}

}  // namespace UIProc
