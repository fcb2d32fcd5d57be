/*
 * Keeps the last text that passed the rules in text_, and stores and compares that rather than the
 * window's content. A change arrives in OnChange; ValidateText either takes the window's text into
 * text_ or puts text_ back, and only an accepted text goes on to OnValueChanged. ShowValue runs
 * the other way, from the item to the window. Since writing to the window raises a change of its
 * own, busy_ guards the path.
 */
#include "ui/controls/text.h"

#include <algorithm>
#include <new>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/framework/uicoreaccess.h"

namespace UIProc {

CText::CText(CPsDlgObj* owner, int controlId, int keepSelection)
    : CComCtrl(owner, controlId), keepSelection_(keepSelection) {}

CText::~CText() = default;

LONG CText::ItemAttribute(const WCHAR* name) {
    UICore::CCoreItemInfo* item = binding_ != nullptr ? TextItem() : nullptr;
    LONG v = 0;
    return item != nullptr && item->GetAttributeInt(nullptr, name, &v) ? v : 0;
}

int CText::GetMaxLength() { return int(ItemAttribute(u"r")); }

int CText::GetMaxLines() { return int(ItemAttribute(u"bb")); }

int CText::Initialize() {
    // Only a positive value replaces a limit, so one set beforehand survives an item without "r"
    // or "bb".
    const int length = GetMaxLength();
    if (length > 0) maxLength_ = length;
    const int lines = GetMaxLines();
    if (lines > 0) maxLines_ = lines;
    return Refresh(1);
}

int CText::ShowValue() {
    UICore::CCoreItemInfo* item = TextItem();
    if (item == nullptr) return 0;
    const UICore::CCoreBaseInfo* y = item->FindChild(u"y");
    const std::u16string text = y != nullptr ? y->Text() : std::u16string();
    // The change notification makes the shown text the valid one.
    SetDlgItemTextW(OwnerHwnd(), controlId_, text.c_str());
    return 1;
}

int CText::OnChange() {
    // The undo in ValidateText writes to the window and so raises a change inside this one; the
    // nested call returns here. Each way out below must clear busy_, or later edits would go
    // unchecked.
    if (busy_) return 1;
    busy_ = 1;
    int valid = 0;
    if (!ValidateText(&valid)) {
        busy_ = 0;
        return 0;
    }
    if (valid) {
        DWORD start = 0, end = 0;
        // Read before OnValueChanged, because the dialog refresh it starts can rewrite this edit
        // box and lose the selection.
        if (keepSelection_) SendMessageW(GetCtrlHwnd(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        OnValueChanged(keepSelection_, nullptr);
        if (keepSelection_) SetSel(int(start), int(end), 0);
    }
    busy_ = 0;
    return 1;
}

int CText::ValidateText(int* valid) {
    HWND edit = GetCtrlHwnd();
    const int length = GetWindowTextLengthW(edit);
    // An empty text is valid without passing the rules, so an override of IsValidText is not asked
    // about one here.
    if (length <= 0) {
        text_.clear();
        if (valid != nullptr) *valid = 1;
        return 1;
    }
    std::u16string text;
    try {
        text.resize(size_t(length) + 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The extra character allocated above holds the terminator; the count GetWindowTextW returns
    // leaves it out, so this resize drops it.
    text.resize(size_t(std::max(GetWindowTextW(edit, text.data(), int(text.size())), 0)));
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    const bool ok = CheckCharRanges(text) && CheckExcludedChars(text) && CheckLength(text) && IsValidText(text) &&
                    (maxLines_ == 0 || CountLines(text) <= maxLines_);
    if (ok) {
        text_ = text;
        if (valid != nullptr) *valid = 1;
        return 1;
    }
    // Undo: the last valid text, the caret where the user typed it.
    SetWindowTextW(edit, text_.c_str());
    // The caret keeps its distance from the end. With "ABC" valid and X typed after A, the window
    // holds "AXBC" with the caret at 2; shift is 3 - 4 = -1, and the caret goes back to 1.
    const long shift = long(text_.size()) - long(text.size());
    SetSel(int(long(start) + shift), int(long(end) + shift), 1);
    if (valid != nullptr) *valid = 0;
    return 1;
}

int CText::SetSel(int start, int end, int keepCaret) {
    HWND edit = GetCtrlHwnd();
    // The caret stays inside the text.
    const int n = GetWindowTextLengthW(edit);
    // EM_SETSEL gives -1 a meaning of its own, so a shifted caret that fell below 0 must become 0
    // here.
    start = std::clamp(start, 0, std::max(n, 0));
    end = std::clamp(end, 0, std::max(n, 0));
    SendMessageW(edit, EM_SETSEL, WPARAM(start), LPARAM(end));
    if (keepCaret == 0) SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    return 1;
}

int CText::CountLines(const std::u16string& text) {
    int lines = 1;
    for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2)) ++lines;
    return lines;
}

void CText::AddCharRange(char16_t low, char16_t high) {
    if (ranges_ == nullptr) ranges_ = std::make_unique<std::vector<std::pair<char16_t, char16_t>>>();
    ranges_->emplace_back(low, high);
}

void CText::AddExcludedChar(char16_t c) {
    if (excluded_ == nullptr) excluded_ = std::make_unique<std::vector<char16_t>>();
    excluded_->push_back(c);
}

int CText::CheckCharRanges(const std::u16string& text) const {
    if (ranges_ == nullptr || ranges_->empty()) return 1;
    for (char16_t c : text) {
        const bool inside = std::any_of(ranges_->begin(), ranges_->end(),
                                        [c](const auto& r) { return c >= r.first && c <= r.second; });
        // In mode 1 the ranges are the allowed characters, in any other mode the refused ones.
        // With the range 0 to 9, "12a" fails at the a in mode 1 and at the 1 otherwise.
        if (rangeMode_ == 1 ? !inside : inside) return 0;
    }
    return 1;
}

int CText::CheckExcludedChars(const std::u16string& text) const {
    if (excluded_ == nullptr) return 1;
    for (char16_t c : text)
        if (std::find(excluded_->begin(), excluded_->end(), c) != excluded_->end()) return 0;
    return 1;
}

int CText::CheckLength(const std::u16string& text) {
    if (binding_ != nullptr && ItemAttribute(u"an") != 0) {
        // Characters beyond Latin-1 count twice; with no maximum only the
        // empty text passes.
        long count = 0;
        // With a limit of 4, "ab" plus one CJK character just fits: 1 + 1 + 2. A character stored
        // as a surrogate pair counts 4.
        for (char16_t c : text) count += c > 0xFF ? 2 : 1;
        return count <= long(maxLength_) ? 1 : 0;
    }
    return maxLength_ == 0 || long(text.size()) <= long(maxLength_) ? 1 : 0;
}

int CText::IsChanged() {
    if (binding_ == nullptr || binding_->FunctionId() == 0) return 1;
    UICore::CCoreItemInfo* item = TextItem();
    if (item == nullptr) return 1;
    const UICore::CCoreBaseInfo* y = item->FindChild(u"y");
    return text_ != (y != nullptr ? y->Text() : std::u16string()) ? 1 : 0;
}

int CText::StoreValue(int propagate) {
    UICore::CCoreItemInfo* item = TextItem();
    if (item == nullptr) return 0;
    item->SetText(u"y", text_.c_str());
    return binding_->SelectItem(item, propagate);
}

int CText::ApplyDefault() {
    if (binding_ == nullptr) return 0;
    // Only the item gets the default; text_ and the window keep the old text until the value is
    // shown again.
    CInstallDefaultValue defaults;
    std::u16string text;
    if (!defaults.GetDefaultText(binding_->Core(), binding_->FunctionId(), &text)) return 0;
    UICore::CCoreItemInfo* item = TextItem();
    if (item == nullptr) return 0;
    item->SetText(u"y", text.c_str());
    return binding_->SelectItem(item, 1);
}

}  // namespace UIProc
