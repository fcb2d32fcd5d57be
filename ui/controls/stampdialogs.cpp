/*
 * Builds the stamp and tint dialogs and the dialog that inserts a security field into a text. The
 * stamp and tint base class keeps its mode in the extra state and flags to the security add button
 * that the text has lost focus. The field dialog reads a function's string, puts the field on a
 * line of its own, checks the limits, and stores the result or closes without storing. The
 * registered factories rebuild each dialog's arguments from the extra values.
 */
#include "ui/controls/stampdialogs.h"

#include <algorithm>

#include "platform/window/dialog.h"
#include "ui/core/uicore.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr char16_t kFieldBreak[] = u"\r\n";
constexpr DWORD kFieldTintText = 614;   // the tint text
constexpr DWORD kFieldStampLine = 620;      // the stamp's single-line text
constexpr DWORD kFieldStampLines = 603;     // its multi-line mirror
constexpr DWORD kFieldTintPlacement = 227;   // 2: the tint text keeps three lines
constexpr size_t kFieldLongest = 63;

}  // namespace

CStampTintDlg::CStampTintDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot, DWORD mode)
    : CNormalDlg(manager, templateId, snapshotSlot), mode_(mode) {
    Extra extra;
    extra.present = true;
    extra.values[0] = mode;
    SetExtraState(extra);
}

int CStampTintDlg::InitDialog() {
    if (!CNormalDlg::InitDialog()) return 0;
    std::u16string title;
    if (manager_ != nullptr) manager_->Resources().GetString(TitleStringId(), &title);
    SetWindowTextW(GetHwnd(), title.c_str());
    return 1;
}

int CStampTintDlg::OnCommand(WPARAM wParam) {
    const int result = CNormalDlg::OnCommand(wParam);
    IComCtrl* button = FindControl(SecurityAddButtonId());
    auto* flag = dynamic_cast<ITextFocusFlag*>(button);
    if (flag == nullptr) return result;
    // A command the base class handled clears the flag; only an unhandled loss of focus by the
    // security text sets it.
    if (result != 0) {
        flag->SetTextFocusFlag(0);
        return result;
    }
    if (LOWORD(wParam) == WORD(SecurityTextId()) && HIWORD(wParam) == kNotifyKillFocus) {
        flag->SetTextFocusFlag(1);
        return 1;
    }
    return result;
}

void KeepThreeLines(std::u16string* text) {
    if (text == nullptr) return;
    size_t at = 0;
    // The text is cut at its third break, so "a\r\nb\r\nc\r\nd" is resized to 7 characters; with
    // fewer breaks it stays whole.
    for (int n = 0; n < 3; ++n) {
        at = text->find(kFieldBreak, at);
        if (at == std::u16string::npos) return;
        if (n < 2) at += 2;
    }
    text->resize(at);
}

size_t CountedLength(const std::u16string& text, bool wide) {
    size_t n = 0;
    // In wide counting a UTF-16 unit above 0xFF takes two places, so a surrogate pair takes four.
    for (char16_t c : text) n += wide && c > 0xFF ? 2 : 1;
    return n;
}

// The point, when given, ends up just behind the inserted field. Breaks at the end of the text are
// dropped first, so appending leaves no blank line.
std::u16string InsertFieldLine(std::u16string text, const std::u16string& field, LONG* point) {
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, kFieldBreak) == 0) text.resize(text.size() - 2);
    const LONG p = point != nullptr ? *point : -1;
    if (p == 0) {
        std::u16string out = field;
        if (!text.empty()) out += kFieldBreak + text;
        if (point != nullptr) *point = LONG(field.size());
        return out;
    }
    // A point beyond the text (the text was cut since the caret was read)
    // appends, as a negative one does: nothing outside the text is read.
    if (p > 0 && size_t(p) <= text.size()) {
        // At the start of a line the field goes in before that line, otherwise after the line
        // holding the point: in "ab\r\ncd", points 1 and 4 both find the break at 2, so "X" gives
        // "ab\r\nX\r\ncd" and a new point of 5. Point 5 finds no break and appends.
        size_t at = std::u16string::npos;
        if (p >= 2 && text.compare(size_t(p) - 2, 2, kFieldBreak) == 0)
            at = size_t(p) - 2;
        else
            at = text.find(kFieldBreak, size_t(p));
        if (at != std::u16string::npos) {
            text.insert(at, kFieldBreak + field);
            if (point != nullptr) *point = LONG(at + field.size() + 2);
            return text;
        }
    }
    if (!text.empty()) text += kFieldBreak;
    text += field;
    if (point != nullptr) *point = LONG(text.size());
    return text;
}

CAddSecurityStringDlg::CAddSecurityStringDlg(CUIProcMgr* manager, LONG snapshotSlot,
                                             const SecurityStringRequest& request)
    : CNormalDlg(manager, kSecurityStringDialog, snapshotSlot),
      function_(request.functionId),
      point_(request.insertionPoint) {
    Extra extra;
    extra.present = true;
    extra.values[0] = request.functionId;
    // The point may be negative; the LONG cast in the factory undoes this one, so -1 survives.
    extra.values[1] = DWORD(request.insertionPoint);
    SetExtraState(extra);
}

int CAddSecurityStringDlg::InsertField(const std::u16string& field) {
    auto* core = manager_ != nullptr ? dynamic_cast<UICore::CUICore*>(manager_->Core()) : nullptr;
    std::u16string text;
    if (core == nullptr || core->GetCurrentItem(function_) == nullptr) return 0;
    GetFunctionString(manager_, function_, &text);
    const bool threeLines = function_ == kFieldTintText && GetFunctionValue(core, kFieldTintPlacement) == 2;
    // Cut before the insertion, so the field may still make a fourth line, which the line limit
    // then judges.
    if (threeLines) KeepThreeLines(&text);
    LONG point = point_;
    const std::u16string updated = InsertFieldLine(text, field, &point);

    // The limits of the function's item 0.
    LONG longest = 0, wide = 0, lines = 0;
    core->GetItemAttributeInt(function_, 0, u"r", &longest);
    core->GetItemAttributeInt(function_, 0, u"an", &wide);
    const WCHAR* lineAttr = function_ != kFieldTintText ? u"bb" : threeLines ? u"ba" : u"az";
    core->GetItemAttributeInt(function_, 0, lineAttr, &lines);
    // A length attribute of 100 still gives 63; 0 or less leaves the length unchecked.
    const size_t limit = longest > 0 ? std::min(size_t(longest), kFieldLongest) : 0;
    const bool tooLong = limit != 0 && CountedLength(updated, wide != 0) > limit;
    const bool tooMany = lines > 0 && LONG(std::count(updated.begin(), updated.end(), u'\n')) + 1 > lines;
    if (tooLong || tooMany) {
        // Refused: the dialog closes with 2 instead of IDOK, and neither the string nor the point
        // is changed.
        EndDialog(GetHwnd(), 2);
        return 1;
    }
    SetFunctionString(manager_, function_, updated.c_str());
    // The single-line text has to reach its mirror here too, as this write does not go through the
    // edit's StoreValue.
    if (function_ == kFieldStampLine) SetFunctionString(manager_, kFieldStampLines, updated.c_str());
    point_ = point;
    EndDialog(GetHwnd(), IDOK);
    return 1;
}

void InstallStampDialogs() {
    RegisterModalDialogClass(kStampDialog, [](CUIProcMgr* manager, WORD, LONG slot, LPARAM parameter) -> CPsDlgObj* {
        return new CStampDlg(manager, slot, ModalDialogExtra(kStampDialog, parameter).values[0]);
    });
    RegisterModalDialogClass(kTintDialog, [](CUIProcMgr* manager, WORD, LONG slot, LPARAM parameter) -> CPsDlgObj* {
        return new CTintDlg(manager, slot, ModalDialogExtra(kTintDialog, parameter).values[0]);
    });
    RegisterModalDialogClass(kSecurityStringDialog,
                             [](CUIProcMgr* manager, WORD, LONG slot, LPARAM parameter) -> CPsDlgObj* {
                                 const CNormalDlg::Extra e = ModalDialogExtra(kSecurityStringDialog, parameter);
                                 SecurityStringRequest request;
                                 // Without a parameter the request keeps its default values.
                                 if (parameter != 0) {
                                     request.functionId = e.values[0];
                                     request.insertionPoint = LONG(e.values[1]);
                                 }
                                 return new CAddSecurityStringDlg(manager, slot, request);
                             });
}

}  // namespace UIProc
