// UIProc::CSlider: a track bar over the visible items of a choice function
// (one position per item) or over the range of a number function's item 0.
// The step element's "X" sets the page and line size and the grid the
// thumb snaps to (counted from the range's minimum); its "v" the tick
// frequency.  A numeric edit may be linked as its buddy: it takes the range
// and follows every stored number.
#pragma once

#include <map>

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CNumericText;

class CSlider : public CComCtrl, public ISlider {
public:
    CSlider(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    ~CSlider() override { positionMap_.clear(); }
    int GetCtrlType() override { return kCtrlSlider; }
    int Initialize() override { return Refresh(1); }
    int ApplyDefault() override;
    int ShowValue() override;
    DWORD GetCtrlValue() override;
    int StoreValue(int propagate) override;

    // ISlider.
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
    int OnScroll() override;

    void SetBuddy(CNumericText* buddy) { buddy_ = buddy; }
    CNumericText* Buddy() const { return buddy_; }
    const std::map<int, DWORD>& PositionMap() const { return positionMap_; }

    // The position a thumb at pos snaps to on a grid of step from minimum.
    static long long Snap(long long pos, long long minimum, long long step);

protected:
    // The element whose "X" and "v" give the steps: item 0 of a number
    // function, the last item of a choice function.
    UICore::CCoreItemInfo* StepElement();
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(GetCtrlHwnd(), msg, wParam, lParam); }

    CNumericText* buddy_ = nullptr;
    std::map<int, DWORD> positionMap_;
    int busy_ = 0;
};

}  // namespace UIProc
