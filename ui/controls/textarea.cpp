/*
 * Keeps a list box in step with a function of the core, with indexMap_ tying a row number to the
 * item id behind it. ShowValue rebuilds in a fixed order: empty the list and the map, add the
 * visible items, then mark the current ones. IsChanged and StoreValue read the marks back. For a
 * multi-select function they walk the items again and count the visible ones, so their skipping
 * has to match FillList's row for row.
 */
#include "ui/controls/textarea.h"

#include <algorithm>
#include <new>
#include <set>

#include "platform/window/controls.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/iuicore.h"
#include "ui/core/uicore.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {
constexpr int kMultiSelect = 1;

// 0 stands for a missing element or attribute as well; StoreValue and ApplyDefault treat a link of
// 0 as none.
DWORD EntryItemId(const UICore::CCoreBaseInfo* item, const WCHAR* name = u"a") {
    LONG v = 0;
    return item != nullptr && item->GetAttributeInt(nullptr, name, &v) ? DWORD(v) : 0;
}
}  // namespace

int CTextArea::AddString(const std::u16string& text) {
    return int(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}
int CTextArea::GetCount() { return int(Send(LB_GETCOUNT, 0, 0)); }
int CTextArea::GetCurSel() { return int(Send(LB_GETCURSEL, 0, 0)); }
LPARAM CTextArea::GetItemData(int index) { return Send(LB_GETITEMDATA, WPARAM(index), 0); }
int CTextArea::SetItemData(int index, LPARAM data) { return int(Send(LB_SETITEMDATA, WPARAM(index), data)); }
int CTextArea::SetCurSel(int index) { return int(Send(LB_SETCURSEL, WPARAM(index), 0)); }
// LB_SETSEL takes the state in wParam and the row in lParam, unlike the other row messages here,
// which take the row in wParam.
int CTextArea::SetSel(int index, BOOL select) { return int(Send(LB_SETSEL, WPARAM(select), LPARAM(index))); }

std::u16string CTextArea::GetText(int index) {
    const LRESULT n = Send(LB_GETTEXTLEN, WPARAM(index), 0);
    if (n < 0) return {};
    std::u16string text(size_t(n) + 1, u'\0');
    const LRESULT got = Send(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(std::clamp<LRESULT>(got, 0, n)));
    return text;
}

int CTextArea::GetSelItems(std::vector<int>* out) {
    const LRESULT n = Send(LB_GETSELCOUNT, 0, 0);
    // A single-selection list box answers LB_GETSELCOUNT with LB_ERR, which becomes 0 here. With a
    // null out the number alone is returned.
    if (n <= 0 || out == nullptr) {
        if (out != nullptr) out->clear();
        return n < 0 ? 0 : int(n);
    }
    try {
        out->assign(size_t(n), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const LRESULT got = Send(LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(out->data()));
    out->resize(size_t(std::clamp<LRESULT>(got, 0, n)));
    return int(out->size());
}

int CTextArea::ClearList() {
    Send(LB_RESETCONTENT, 0, 0);
    return 1;
}

int CTextArea::ResetList() {
    ClearList();
    indexMap_.clear();
    return 1;
}

int CTextArea::FillList() {
    if (binding_ == nullptr) return 0;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        if (!IsVisibleItem(item)) continue;
        std::u16string text;
        binding_->GetItemText(item, &text);
        const int index = AddString(text);
        if (index >= 0) indexMap_[index] = EntryItemId(item);
    }
    return 1;
}

std::vector<DWORD> CTextArea::SelectedEntryIds() {
    // For a multi-select function the walk yields current items of the linked functions, not items
    // of this list; their "e" leads back to the list's own item id. The size test is a second stop
    // besides the null: with 3 rows mapped, at most 68 ids are gathered.
    std::vector<DWORD> ids;
    if (binding_ == nullptr) return ids;
    // Each linked function is visited once, so the walk ends.
    for (UICore::CCoreBaseInfo* e = binding_->GetCurrentItem(); e != nullptr && ids.size() <= indexMap_.size() + 64;
         e = binding_->FindSelectedEntry(e))
        ids.push_back(EntryItemId(e, u"e"));
    return ids;
}

int CTextArea::SelectCurrent() {
    if (binding_ == nullptr) return 0;
    // Searches the map by value; as the map is ordered by row, the topmost row wins when an id
    // occurs twice.
    auto first = [this](DWORD id) {
        for (const auto& [index, item] : indexMap_)
            if (item == id) return index;
        return -1;
    };
    if (FunctionKind() != kMultiSelect) {
        const int index = first(CurrentItemId());
        if (index >= 0) SetCurSel(index);
        return 1;
    }
    // Rows are only switched on here, so the list must have been emptied first, as ShowValue does.
    for (DWORD id : SelectedEntryIds()) {
        const int index = first(id);
        if (index >= 0) SetSel(index, TRUE);
    }
    return 1;
}

int CTextArea::ShowValue() {
    if (binding_ == nullptr) return 0;
    ResetList();
    FillList();
    SelectCurrent();
    return 1;
}

DWORD CTextArea::GetCtrlValue() {
    const int index = GetCurSel();
    auto it = indexMap_.find(index);
    // With no row selected the index is -1. An index the map does not hold is entered with id 0,
    // so no selection reads as value 0.
    if (it == indexMap_.end()) it = indexMap_.emplace(index, 0).first;
    return it->second;
}

int CTextArea::IsChanged() {
    if (binding_ == nullptr || binding_->FunctionId() == 0) return 1;
    if (FunctionKind() != kMultiSelect) return GetCtrlValue() != CurrentItemId() ? 1 : 0;
    const std::vector<DWORD> selected = SelectedEntryIds();
    const std::set<DWORD> on(selected.begin(), selected.end());
    int position = 0;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        if (!IsVisibleItem(item)) continue;
        // position counts visible items only. If the second of three items is hidden, rows 0 and 1
        // stand for the first and the third.
        const bool chosen = Send(LB_GETSEL, WPARAM(position), 0) >= 1;
        if (chosen != (on.count(EntryItemId(item)) != 0)) return 1;
        ++position;
    }
    return 0;
}

int CTextArea::StoreValue(int propagate) {
    if (binding_ == nullptr) return 0;
    if (FunctionKind() != kMultiSelect) return binding_->SelectItemById(GetCtrlValue(), propagate);
    UICore::IUICore* core = binding_->Core();
    const auto* entries = binding_->Entries();
    int position = 0;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        if (!IsVisibleItem(item)) continue;
        const bool chosen = Send(LB_GETSEL, WPARAM(position), 0) >= 1;
        // Advanced before the tests below, so an item that stores nothing still uses up its row.
        ++position;
        if (entries == nullptr || core == nullptr) continue;
        const DWORD id = EntryItemId(item);
        auto entry = std::find_if(entries->begin(), entries->end(), [id](const CUIData::Entry& e) { return e.itemId == id; });
        // A link to the function itself (or to none) stores nothing.
        if (entry == entries->end() || entry->linkedFunction == 0 || entry->linkedFunction == binding_->FunctionId())
            continue;
        // Item 1 of a linked function means on and item 2 off; FindSelectedEntry tests for the
        // same 1.
        core->SelectItemById(entry->linkedFunction, chosen ? 1 : 2, propagate == 1 ? 1 : 0, 0);
    }
    return 1;
}

int CTextArea::ApplyDefault() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    if (core == nullptr || binding_ == nullptr) return 0;
    if (FunctionKind() != kMultiSelect) return CComCtrl::ApplyDefault();
    UICore::CUICore* xml = dynamic_cast<UICore::CUICore*>(core);
    // Hidden items are included, unlike in StoreValue, so linked functions without a row go back
    // to their default too.
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        const DWORD linked = EntryItemId(item, u"g");
        if (linked == 0 || linked == binding_->FunctionId() || xml == nullptr) continue;
        // The linked function's own default item, with its rules.
        if (UICore::CCoreItemInfo* initial = xml->GetSelectedItem(linked)) {
            UICore::CCoreBaseInfo* message = nullptr;
            xml->SelectItem(linked, initial, &message, 1, 0, 1);
        }
    }
    return 1;
}

int CTextArea::OnSelChange() {
    // A refresh of this list would empty and refill it while the user is working in it, so its own
    // id is left out.
    const std::set<DWORD> skip = {DWORD(controlId_)};
    return OnValueChanged(1, &skip);
}

}  // namespace UIProc
