/*
 * Keeps a signed number typed into an edit inside a range and passes it on once the edit loses
 * focus. OnChange only validates during typing; OnNotify reads the number back, clamps it and
 * hands it to the linked track bar, or to the edit's own OnValueChanged when there is none.
 * AttachSlider must come after the track bar has its range, because the bounds are read from it at
 * that moment.
 */
#include "ui/controls/numerictext.h"

#include <algorithm>
#include <string>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/slider.h"
#include "ui/controls/uidata.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

int CNumericText::Initialize() {
    if (owner_ != nullptr) {
        AddCharRange(u'0', u'9');
        AddCharRange(u'-', u'-');
        SetRangeMode(1);
    }
    return CText::Initialize();
}

int CNumericText::DecimalLength(int value) {
    // The 64-bit copy lets the power of ten pass the largest int without overflow. A negative
    // value starts at 2 for sign and digit: -10 meets p = -10 once and gives 3, while -9 gives 2.
    long long v = value;
    if (v >= 0) {
        int n = 1;
        for (long long p = 10; p <= v; p *= 10) ++n;
        return n;
    }
    int n = 2;
    for (long long p = -10; p >= v; p *= 10) ++n;
    return n;
}

int CNumericText::SetRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = maximum;
    maxLength_ = std::max(DecimalLength(minimum), DecimalLength(maximum));
    return maxLength_;
}

void CNumericText::AttachSlider(CSlider* slider) {
    partner_ = slider;
    if (slider == nullptr) return;
    slider->SetBuddy(this);
    HWND bar = slider->GetCtrlHwnd();
    const int maximum = int(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0));
    const int minimum = int(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0));
    SetRange(minimum, maximum);
}

int CNumericText::ShowValue() {
    if (partner_ == nullptr || partner_->Binding() == nullptr || owner_ == nullptr) return 0;
    const LONG value = GetNumericValue(owner_->Manager(), partner_->Binding()->FunctionId());
    SetDlgItemInt(OwnerHwnd(), controlId_, UINT(value), TRUE);
    return 1;
}

int CNumericText::OnChange() {
    // If validation rewrites the text, the change notification comes again; busy_ ends that nested
    // call at once.
    if (busy_) return 1;
    busy_ = 1;
    int valid = 0;
    const int ok = ValidateText(&valid);
    busy_ = 0;
    return ok;
}

int CNumericText::OnNotify(WORD code) {
    if (code != EN_KILLFOCUS) return 0;
    HWND dialog = OwnerHwnd();
    BOOL translated = FALSE;
    const int d = int(GetDlgItemInt(dialog, controlId_, &translated, TRUE));
    const std::string normal = std::to_string(d);
    WCHAR buffer[257] = {};
    GetDlgItemTextW(dialog, controlId_, buffer, 257);
    int value = d;
    if (GetMin() > value) value = GetMin();
    if (GetMax() < value) value = GetMax();
    // Text such as 007 reads as 7 and is rewritten even though the value is in range.
    if (value != d || std::u16string(buffer) != std::u16string(normal.begin(), normal.end()))
        SetDlgItemInt(dialog, controlId_, UINT(value), TRUE);
    if (partner_ != nullptr) {
        SendMessageW(partner_->GetCtrlHwnd(), TBM_SETPOS, TRUE, value);
        partner_->OnValueChanged(0, nullptr);
        partner_->Refresh(1);
    } else {
        OnValueChanged(1, nullptr);
    }
    return 1;
}

}  // namespace UIProc
