// UIProc::CTextArea: a list box over the visible items of a function.  For
// a choice function one entry is selected; for a multi-select function
// (kind 1) each entry stands for an on/off function linked through the
// item's "g", and the selected entries are those whose function is on.  A
// selection change refreshes every other control, never the list itself.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CTextArea : public CComCtrl, public ITextArea {
public:
    CTextArea(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    ~CTextArea() override { indexMap_.clear(); }
    int GetCtrlType() override { return kCtrlTextArea; }
    int Initialize() override { return Refresh(1); }
    int ApplyDefault() override;
    int ShowValue() override;
    DWORD GetCtrlValue() override;
    int IsChanged() override;
    int StoreValue(int propagate) override;

    virtual int ClearList();      // 15
    virtual int ResetList();      // 16
    virtual int FillList();       // 17
    virtual int SelectCurrent();  // 18

    // ITextArea.
    int OnSelChange() override;
    int Draw(DRAWITEMSTRUCT*) override { return 1; }

    int AddString(const std::u16string& text);
    int GetCount();
    int GetCurSel();
    LPARAM GetItemData(int index);
    int SetItemData(int index, LPARAM data);
    std::u16string GetText(int index);
    int SetCurSel(int index);
    int SetSel(int index, BOOL select);
    // The selected indices; their number, -1 when memory runs out.
    int GetSelItems(std::vector<int>* out);

    const std::map<int, DWORD>& IndexMap() const { return indexMap_; }

protected:
    // The item ids ("e") of the selected entries of a multi-select function.
    std::vector<DWORD> SelectedEntryIds();
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(GetCtrlHwnd(), msg, wParam, lParam); }

    std::map<int, DWORD> indexMap_;
};

}  // namespace UIProc
