// UIProc::CCombo: a drop-down list over a choice function (its visible
// items, each entry mapped to its item id) or over a number function (every
// integer of the current item's range, at most kMaxNumberEntries of them).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/measure.h"

#include "ui/controls/ctrlbase.h"

namespace UIProc {

// A number range with more values than this lists nothing (and so stores
// nothing): a range of millions would fill the list for minutes.
inline constexpr long long kMaxNumberEntries = 10000;

class CCombo : public CComCtrl, public ICombo {
public:
    CCombo(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    ~CCombo() override { indexMap_.clear(); }
    int GetCtrlType() override { return kCtrlCombo; }
    int Initialize() override { return Refresh(1); }
    int ApplyDefault() override;
    int ShowValue() override;
    DWORD GetCtrlValue() override;
    int IsChanged() override;
    int StoreValue(int propagate) override;

    // The item's display text when the UI core shows the item: 0 for a
    // hidden item.
    virtual int GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out);  // 15

    // ICombo.
    int OnSelChange() override { return OnValueChanged(1); }
    int OnNotify(WORD) override { return 0; }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }

    int AddString(const std::u16string& text);
    int GetCurSel();
    std::u16string GetLBText(int index);
    // The same into `text`, whose storage is kept.
    void GetLBText(int index, std::u16string* text);
    // Widens the drop-down list to its widest entry (with the combo box's
    // font), the average character width, the edges and the scroll bar.
    int FitDroppedWidth();

    const std::map<int, DWORD>& IndexMap() const { return indexMap_; }

protected:
    // The entries' texts of the bound items (mapping each entry's index to
    // its item id) or of the number range, written into the first `*count`
    // of the kept entries; each returns the entry to select.
    int FillItems(size_t* count);
    int FillNumbers(size_t* count);

    std::map<int, DWORD> indexMap_;

private:
    // Whether the list holds exactly these entries, as ShowValue last filled it.
    bool HoldsEntries(const std::vector<std::u16string>& texts);

    // What ShowValue last put in the list and measured its drop-down with.
    std::vector<std::u16string> shown_;
    // The entries being worked out (their strings kept between refreshes),
    // and the one at `index`, emptied.
    std::vector<std::u16string> entries_;
    std::u16string& Entry(size_t index);
    bool fitted_ = false;
    HGDIOBJ fittedFont_ = nullptr;
    zv::TextMetricsKind fittedMetrics_ = zv::TextMetricsKind::Fixed;
};

}  // namespace UIProc
