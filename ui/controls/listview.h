// UIProc::CListView: the report list view of the settings dialogs: columns
// and rows of text.  Its users add what they show.
#pragma once

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CListView : public CComCtrl {
public:
    CListView(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    int GetCtrlType() override { return kCtrlListView; }
    int Initialize() override { return Refresh(1); }
    // A left-aligned column; a width of 0 or less keeps the default width.
    // The new column's index, -1 on failure.
    int InsertColumn(int index, const WCHAR* title, int width);
    // A row with its first cell; its index, -1 on failure.
    int InsertItem(int row, const WCHAR* text);
    int SetItemText(int row, int column, const WCHAR* text);
};

}  // namespace UIProc
