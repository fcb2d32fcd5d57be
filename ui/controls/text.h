// UIProc::CText: an edit box bound to a string function.  It shows the
// string ("y") of the function's item 0, checks every edit against the
// item's length ("r", "an"), line ("bb") and character rules, puts the last
// valid text back (caret kept relative to the end) when an edit breaks one,
// and stores the valid text as the item's string.  The job texts, the
// numeric and the spin edits derive from it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls/ctrlbase.h"

namespace UIProc {

class CText : public CComCtrl, public IText {
public:
    // keepSelection nonzero: every valid edit also refreshes the whole dialog
    // and the selection is put back afterwards.
    CText(CPsDlgObj* owner, int controlId, int keepSelection);
    ~CText() override;

    int GetCtrlType() override { return kCtrlText; }
    int Initialize() override;
    int ApplyDefault() override;
    int ShowValue() override;
    DWORD GetCtrlValue() override { return 0; }
    int IsChanged() override;
    int StoreValue(int propagate) override;

    virtual int GetMaxLength();                              // 15
    virtual int GetMaxLines();                               // 16
    virtual int IsValidText(const std::u16string&) { return 1; }  // 17

    // IText.
    int OnChange() override;
    int OnNotify(WORD) override { return 0; }

    void AddCharRange(char16_t low, char16_t high);
    void AddExcludedChar(char16_t c);
    void SetRangeMode(int mode) { rangeMode_ = mode; }
    // The rule check of the edit's text; 0 only when the text cannot be
    // read for lack of memory.
    int ValidateText(int* valid);
    int SetSel(int start, int end, int keepCaret);
    // One more than the number of "\r\n".
    static int CountLines(const std::u16string& text);

    const std::u16string& ValidText() const { return text_; }
    int MaxLength() const { return maxLength_; }
    int MaxLines() const { return maxLines_; }

protected:
    int CheckCharRanges(const std::u16string& text) const;
    int CheckExcludedChars(const std::u16string& text) const;
    int CheckLength(const std::u16string& text);
    // The item the text lives in (item GetCtrlValue of the bound function).
    UICore::CCoreItemInfo* TextItem() { return BoundItem(GetCtrlValue()); }
    LONG ItemAttribute(const WCHAR* name);

    int busy_ = 0;
    int maxLines_ = 0;
    int maxLength_ = 0;
    int rangeMode_ = 1;
    std::unique_ptr<std::vector<std::pair<char16_t, char16_t>>> ranges_;
    std::unique_ptr<std::vector<char16_t>> excluded_;
    std::u16string text_;
    int keepSelection_;
};

}  // namespace UIProc
