// UIProc::CNumericText: an edit for a signed number.  Typing allows digits
// and '-' within the length of its range; leaving the edit clamps the
// number into the range, writes it back in its normal form and commits it,
// through the partner track bar when one is linked (the edit then shows the
// track bar's number).  The angle edits and the edit beside the extended
// settings' track bars derive from it; so does the spin edit.
#pragma once

#include <climits>

#include "ui/controls/text.h"

namespace UIProc {

class CSlider;

class CNumericText : public CText {
public:
    CNumericText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int Initialize() override;
    int ShowValue() override;

    // Stores the bounds and the length the longer of them takes; returns
    // that length.
    virtual int SetRange(int minimum, int maximum);  // 18
    virtual int GetMin() { return min_; }            // 19
    virtual int GetMax() { return max_; }            // 20

    // Links the track bar both ways and takes its range.
    void AttachSlider(CSlider* slider);
    CSlider* Partner() const { return partner_; }

    // IText: typing only checks the text; leaving the edit commits.
    int OnChange() override;
    int OnNotify(WORD code) override;

    // The characters a bound takes in decimal, its sign included.
    static int DecimalLength(int value);

protected:
    int min_ = 0;
    int max_ = INT_MAX;
    CSlider* partner_ = nullptr;
};

}  // namespace UIProc
