/*
 * Fills a combo box from the bound function and stores the user's choice back. ShowValue works the
 * entries out with FillItems or FillNumbers, compares them with what the list holds, and refills
 * and measures the list when something differs. For a choice function indexMap_ leads from the
 * selected entry to the item id that StoreValue selects; for a number function the entry's text is
 * parsed and written into the current item. entries_ and shown_ trade places after a refill, so
 * their strings are reused.
 */
#include "ui/controls/combo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/uicoreaccess.h"

namespace UIProc {

namespace {
constexpr int kNumberFunction = 2;
}  // namespace

int CCombo::AddString(const std::u16string& text) {
    return int(SendMessageW(GetCtrlHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CCombo::GetCurSel() { return int(SendMessageW(GetCtrlHwnd(), CB_GETCURSEL, 0, 0)); }

std::u16string CCombo::GetLBText(int index) {
    std::u16string text;
    GetLBText(index, &text);
    return text;
}

void CCombo::GetLBText(int index, std::u16string* text) {
    HWND combo = GetCtrlHwnd();
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    text->clear();
    if (n < 0) return;
    // One character more than the length, because CB_GETLBTEXT also writes the terminating null.
    text->resize(size_t(n) + 1, u'\0');
    const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text->data()));
    // A failed read returns CB_ERR (-1), which the clamp turns into an empty text.
    text->resize(size_t(std::clamp<LRESULT>(got, 0, n)));
}

int CCombo::GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) {
    if (binding_ == nullptr || !IsVisibleItem(item)) return 0;
    return binding_->GetItemText(item, out);
}

DWORD CCombo::GetCtrlValue() {
    const int index = GetCurSel();
    auto it = indexMap_.find(index);
    // An unmapped index gets an entry with value 0. With nothing selected the index is -1, so a
    // negative key can appear here; ShowValue removes it.
    if (it == indexMap_.end()) it = indexMap_.emplace(index, 0).first;
    return it->second;
}

std::u16string& CCombo::Entry(size_t index) {
    if (index >= entries_.size()) entries_.resize(index + 1);
    entries_[index].clear();
    return entries_[index];
}

int CCombo::FillItems(size_t* count) {
    const DWORD current = CurrentItemId();
    int index = 0, selected = -1;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        // A hidden item does not advance the index, so the next visible item reuses its slot and
        // the list has no gaps.
        if (!GetVisibleItemText(item, &Entry(size_t(index)))) continue;
        LONG id = 0;
        item->GetId(&id);
        indexMap_[index] = DWORD(id);
        if (selected < 0 && DWORD(id) == current) selected = index;
        ++index;
    }
    *count = size_t(index);
    // When the current item is hidden or absent, the first entry is selected in the window; the
    // core's item is not changed.
    return selected < 0 ? 0 : selected;
}

int CCombo::FillNumbers(size_t* count) {
    UICore::CCoreBaseInfo* item = binding_->GetCurrentItem();
    LONG value = 0, low = 0, high = 0;
    if (item == nullptr || !item->GetXValue(&value) || !item->GetAttributeInt(u"x", u"s", &low) ||
        !item->GetAttributeInt(u"x", u"ak", &high))
        return 0;
    // Computed in 64 bits, so that the widest LONG range cannot overflow. A low of -5 and a high
    // of 5 give 11 entries.
    const long long n = (long long)high - (long long)low + 1;
    if (n <= 0 || n > kMaxNumberEntries) return 0;
    for (long long v = low; v <= high; ++v) {
        const std::string s = std::to_string(v);
        Entry(*count).assign(s.begin(), s.end());
        ++*count;
    }
    // Entries start at the low bound, so the offset is the index: value 2 in a range from -5
    // selects entry 7. A value outside the range selects entry 0.
    return value >= low && value <= high ? int(value - low) : 0;
}

bool CCombo::HoldsEntries(const std::vector<std::u16string>& texts) {
    HWND combo = GetCtrlHwnd();
    // The remembered texts are compared first; the window is asked for its entries when they
    // match, since other code can change the list through messages.
    if (combo == nullptr || texts != shown_) return false;
    const LONG_PTR style = GetWindowLongPtrW(combo, GWL_STYLE);
    // An owner-drawn box without CBS_HASSTRINGS returns item data instead of text, so its entries
    // cannot be compared and it is filled again.
    if ((style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0 && (style & CBS_HASSTRINGS) == 0) return false;
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) != LRESULT(texts.size())) return false;
    std::u16string got;
    for (size_t i = 0; i < texts.size(); ++i) {
        const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
        // The lengths must agree before the text is read, and the buffer is sized from that
        // length.
        if (n != LRESULT(texts[i].size())) return false;
        got.assign(size_t(n) + 1, u'\0');
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(got.data()));
        if (std::u16string_view(got.data(), size_t(n)) != texts[i]) return false;
    }
    return true;
}

int CCombo::ShowValue() {
    if (binding_ == nullptr) return 0;
    // The entries are worked out into the strings and index map of the last
    // refresh, written over in place: a refresh that finds the same entries
    // allocates nothing for them.
    const int kind = FunctionKind();
    int selected = 0;
    size_t count = 0;
    if (kind == 0)
        selected = FillItems(&count);
    else if (kind == kNumberFunction)
        selected = FillNumbers(&count);
    // Cuts off slots left from a longer list or from a hidden last item. A function of another
    // kind leaves count at 0 and so empties the list.
    entries_.resize(count);
    // These two erasures leave the keys of the present list: with three choice entries, 0 to 2
    // remain. A number function keeps none, since its values come from the text.
    indexMap_.erase(indexMap_.begin(), indexMap_.lower_bound(0));
    indexMap_.erase(indexMap_.lower_bound(kind == 0 ? int(count) : 0), indexMap_.end());
    HWND combo = GetCtrlHwnd();
    // A list that already holds these entries is left as it is: filled again
    // it would hold the same, and its drop-down width would be measured alike.
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0));
    const bool same = HoldsEntries(entries_) && fitted_ && font == fittedFont_ && zv::TextMetricsInUse() == fittedMetrics_;
    if (!same) {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (const std::u16string& text : entries_) AddString(text);
    }
    // Sent even when the list was kept, because the current item may have changed while the
    // entries did not.
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
    if (!same) {
        // What the list now holds; the strings of the list before serve the
        // next refresh's entries.
        shown_.swap(entries_);
        // A failed measurement leaves fitted_ false, which makes the next ShowValue fill and
        // measure again.
        fitted_ = FitDroppedWidth() > 0;
        fittedFont_ = font;
        fittedMetrics_ = zv::TextMetricsInUse();
    }
    return 1;
}

int CCombo::IsChanged() {
    if (binding_ == nullptr) return 0;
    // A number function, or a binding without a function, counts as changed every time; a choice
    // function is changed when the selected id differs from the core's.
    if (binding_->FunctionId() == 0 || FunctionKind() != 0) return 1;
    return GetCtrlValue() != CurrentItemId() ? 1 : 0;
}

int CCombo::StoreValue(int propagate) {
    if (binding_ == nullptr) return 0;
    const int kind = FunctionKind();
    if (kind == 0) return binding_->SelectItemById(GetCtrlValue(), propagate);
    if (kind != kNumberFunction) return 0;
    const int index = GetCurSel();
    UICore::CCoreBaseInfo* item = binding_->GetCurrentItem();
    auto* current = dynamic_cast<UICore::CCoreItemInfo*>(item);
    // Without a selected entry there is no text to parse, and the value goes into the existing
    // current item, so both are required.
    if (index < 0 || current == nullptr) return 0;
    const std::u16string text = GetLBText(index);
    UINT value = 0;
    if (!zv::ParseDialogInt(text, true, &value)) return 0;
    current->SetXValue(LONG(value));
    return 1;
}

int CCombo::ApplyDefault() {
    if (binding_ == nullptr) return 0;
    const int kind = FunctionKind();
    if (kind == 0) return CComCtrl::ApplyDefault();
    if (kind != kNumberFunction) return 0;
    CInstallDefaultValue defaults;
    LONG value = 0;
    // The default supplies the number alone; it is written into the core's current item, which is
    // then selected with propagation.
    if (!defaults.Load(binding_->Core(), binding_->FunctionId()) || defaults.Item() == nullptr ||
        !defaults.Item()->GetXValue(&value))
        return 0;
    auto* current = dynamic_cast<UICore::CCoreItemInfo*>(binding_->GetCurrentItem());
    if (current == nullptr) return 0;
    current->SetXValue(value);
    return binding_->SelectItem(current, 1);
}

int CCombo::FitDroppedWidth() {
    HWND combo = GetCtrlHwnd();
    if (combo == nullptr) return 0;
    // Measured on a screen device context with the combo box's font: the
    // same extents as on the box's own, which would make the box's drawing
    // surface first (a box is not drawn before it is shown).
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) return 0;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0));
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    LONG widest = 0;
    const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    std::u16string text;  // one buffer for every entry
    for (int i = 0; i < count; ++i) {
        GetLBText(i, &text);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        widest = std::max(widest, LONG(size.cx + metrics.tmAveCharWidth));
    }
    // The box's font must leave the screen DC before the DC is released.
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // With a widest entry of 106 including the average character, edges of 2 and a scroll bar of
    // 17, the width is 127. An empty list still gives a positive width and so counts as fitted.
    const int width = int(widest) + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(combo, CB_SETDROPPEDWIDTH, WPARAM(width), 0);
    return width;
}

}  // namespace UIProc
