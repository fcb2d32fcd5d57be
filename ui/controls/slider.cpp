/*
 * Translates between a track bar and the function bound to it, in two modes told apart by
 * FunctionKind. At zero the function is a choice and the thumb position is an index into
 * positionMap_; otherwise it is a number and the position is the value itself. ShowValue builds
 * the map that GetCtrlValue reads, so a choice must be shown before its value can be fetched.
 * OnScroll snaps the thumb before it stores, while ApplyDefault works on the core and leaves the
 * thumb alone.
 */
#include "ui/controls/slider.h"

#include "platform/window/controls.h"
#include "ui/controls/numerictext.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/uicoreaccess.h"

namespace UIProc {

namespace {
// A null element and a missing attribute both give the fallback, so callers can pass a lookup's
// result unchecked.
LONG Attribute(const UICore::CCoreBaseInfo* element, const WCHAR* tag, const WCHAR* name, LONG otherwise) {
    LONG v = otherwise;
    return element != nullptr && element->GetAttributeInt(tag, name, &v) ? v : otherwise;
}
}  // namespace

// For a number function the answer 0 is the id of the item that holds the number, which is how the
// other methods fetch it through BoundItem.
DWORD CSlider::GetCtrlValue() {
    if (binding_ == nullptr || FunctionKind() != 0) return 0;
    auto it = positionMap_.find(int(Send(TBM_GETPOS, 0, 0)));
    return it == positionMap_.end() ? 0 : it->second;
}

UICore::CCoreItemInfo* CSlider::StepElement() {
    if (FunctionKind() != 0) return BoundItem(GetCtrlValue());
    const auto items = BoundItems();
    return items.empty() ? nullptr : items.back();
}

int CSlider::ShowValue() {
    if (binding_ == nullptr) return 0;
    LONG minimum = 0, maximum = 0, position = 0;
    if (FunctionKind() != 0) {
        UICore::CCoreItemInfo* item = BoundItem(GetCtrlValue());
        if (item == nullptr) return 0;
        // A missing bound leaves the track bar's own.
        minimum = Attribute(item, u"x", u"s", LONG(Send(TBM_GETRANGEMIN, 0, 0)));
        maximum = Attribute(item, u"x", u"ak", LONG(Send(TBM_GETRANGEMAX, 0, 0)));
        if (!item->GetXValue(&position)) position = LONG(Send(TBM_GETPOS, 0, 0));
    } else {
        // Hidden items take no position. With items 5 (hidden), 7 and 9 and 9 current, the map is
        // 0 to 7 and 1 to 9, the range 0 to 1 and the thumb at 1. A current item that is hidden
        // puts the thumb at 0.
        positionMap_.clear();
        const DWORD current = CurrentItemId();
        int next = 0, found = -1;
        for (UICore::CCoreItemInfo* item : BoundItems()) {
            if (!IsVisibleItem(item)) continue;
            const DWORD id = DWORD(Attribute(item, nullptr, u"a", 0));
            if (found < 0 && id == current) found = next;
            positionMap_[next++] = id;
        }
        maximum = next - 1;
        position = found < 0 ? 0 : found;
    }
    // The 32-bit range messages: a range beyond 16 bits keeps its bounds.
    Send(TBM_SETRANGEMIN, FALSE, minimum);
    Send(TBM_SETRANGEMAX, TRUE, maximum);
    if (buddy_ != nullptr) buddy_->SetRange(minimum, maximum);
    UICore::CCoreItemInfo* step = StepElement();
    const LONG x = Attribute(step, nullptr, u"X", 0);
    Send(TBM_SETPAGESIZE, 0, x > 1 ? x : 1);
    Send(TBM_SETLINESIZE, 0, x > 1 ? x : 1);
    const LONG v = Attribute(step, nullptr, u"v", 0);
    if (v > 1) Send(TBM_SETTICFREQ, WPARAM(v), 0);
    // Sent after the range, because the track bar clamps a position to the range it has at that
    // moment.
    Send(TBM_SETPOS, TRUE, position);
    return 1;
}

// Rounds to the nearest grid point, a tie going down. From minimum 5 with step 5, 17 leaves
// remainder 2 and gives 15, while 18 leaves 3 and gives 20.
long long CSlider::Snap(long long pos, long long minimum, long long step) {
    if (step <= 1) return pos;
    // The grid starts at the minimum; the position is never below it.
    long long r = (pos - minimum) % step;
    if (r < 0) r += step;
    return step - r < r ? pos + (step - r) : pos - r;
}

int CSlider::OnScroll() {
    if (binding_ == nullptr || busy_) return 0;
    // Turns away a nested scroll until this one is stored. A return added between here and the
    // reset would block the slider for good.
    busy_ = 1;
    const bool number = FunctionKind() != 0;
    const LONG x = Attribute(StepElement(), nullptr, u"X", 0);
    if (x > 1) {
        const long long minimum = LONG(Send(TBM_GETRANGEMIN, 0, 0));
        const long long pos = LONG(Send(TBM_GETPOS, 0, 0));
        Send(TBM_SETPOS, TRUE, LPARAM(Snap(pos, minimum, x)));
    }
    const int stored = OnValueChanged(number ? 0 : 1, nullptr);
    if (number && stored && buddy_ != nullptr) buddy_->Refresh(1);
    busy_ = 0;
    return stored;
}

// A number is written into its item without a new selection, so propagate matters only for a
// choice.
int CSlider::StoreValue(int propagate) {
    if (binding_ == nullptr) return 0;
    if (FunctionKind() == 0) return binding_->SelectItemById(GetCtrlValue(), propagate);
    UICore::CCoreItemInfo* item = BoundItem(GetCtrlValue());
    if (item == nullptr) return 0;
    item->SetXValue(LONG(Send(TBM_GETPOS, 0, 0)));
    return 1;
}

int CSlider::ApplyDefault() {
    if (binding_ == nullptr) return 0;
    UICore::CUICore* xml = binding_->XmlCore();
    if (FunctionKind() == 0) return xml != nullptr ? xml->ReapplySelectedItem(binding_->FunctionId()) : 0;
    CInstallDefaultValue defaults;
    LONG value = 0;
    if (!defaults.Load(binding_->Core(), binding_->FunctionId()) || defaults.Item() == nullptr ||
        !defaults.Item()->GetXValue(&value))
        return 0;
    // The installation default is copied into the current item, which is then selected again so
    // that the core takes up the new number.
    UICore::CCoreBaseInfo* current = binding_->GetCurrentItem();
    if (current == nullptr) return 0;
    current->SetXValue(value);
    return binding_->SelectItem(current, 1);
}

}  // namespace UIProc
