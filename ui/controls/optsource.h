// UIProc::COptSourceTextArea: the multi-selection list of the optional
// paper-source units on the equipment page.  The units stack: a unit needs a
// selected unit one level below it ("Z" one less), units of one level in
// different groups ("ae") exclude each other, and the entry of level 0
// ("none") excludes every other.  A click is made consistent with these
// rules before the list's usual handling stores the selection.
#pragma once

#include <map>
#include <vector>

#include "platform/window/controls.h"
#include "ui/controls/textarea.h"

namespace UIProc {

struct OptSourceEntry {
    DWORD exclusive = 0;
    DWORD selected = 0;
    std::vector<int> requirements;  // entries one level below
    std::vector<int> alternatives;  // entries of the level in another group
    std::vector<int> dependants;    // entries of a higher level
};

class COptSourceTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
    int Terminate() override;
    int ShowValue() override;
    int ResetList() override;
    int OnSelChange() override;

    // The record of an entry, or null.
    const OptSourceEntry* Entry(int index) const;

private:
    bool Selected(int index) { return Send(LB_GETSEL, WPARAM(index), 0) > 0; }
    // Deselects the entries (their records too); false when one has none.
    bool Deselect(const std::vector<int>& entries);
    int FirstExclusive() const;

    std::map<int, OptSourceEntry> records_;
};

}  // namespace UIProc
