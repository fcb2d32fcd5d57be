/*
 * Fills a report list view through window messages, each given a private writable copy of the
 * text. Insert the columns first, then a row with InsertItem, then its further cells with
 * SetItemText.
 */
#include "ui/controls/listview.h"

#include <new>
#include <string>

#include "platform/window/controls.h"
#include "platform/window/window.h"

namespace UIProc {

namespace {
// A writable copy of a text, as the list view's structures take one.
bool Copy(const WCHAR* text, std::u16string* out) {
    // Running out of memory becomes a false result, so the callers return their failure value
    // without sending a message. A null text becomes an empty one.
    try {
        *out = text != nullptr ? std::u16string(text) : std::u16string();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
}  // namespace

int CListView::InsertColumn(int index, const WCHAR* title, int width) {
    std::u16string buffer;
    if (!Copy(title, &buffer)) return -1;
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.fmt = 0;  // left-aligned
    column.pszText = buffer.data();
    if (width > 0) {
        // The control reads cx only when this flag is set.
        column.mask |= LVCF_WIDTH;
        column.cx = width;
    }
    return int(SendMessageW(GetCtrlHwnd(), LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column)));
}

int CListView::InsertItem(int row, const WCHAR* text) {
    std::u16string buffer;
    if (!Copy(text, &buffer)) return -1;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // A row past the end is appended: row 5 in a list of two rows returns 2, so use the returned
    // index for SetItemText.
    item.iItem = row;
    item.iSubItem = 0;
    item.pszText = buffer.data();
    return int(SendMessageW(GetCtrlHwnd(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// LVM_SETITEMW changes an existing row and cannot create one; column 0 is the text InsertItem
// gave.
int CListView::SetItemText(int row, int column, const WCHAR* text) {
    std::u16string buffer;
    if (!Copy(text, &buffer)) return 0;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = buffer.data();
    return int(SendMessageW(GetCtrlHwnd(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

}  // namespace UIProc
