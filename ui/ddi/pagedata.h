// CUIPageData: whether a page, dialog or control is shown and enabled, and
// which UI function and item value a control stands for.
//
// The shown and enabled states are a small element tree in the UI core's
// model document, under its root information element: "o" (the page data),
// "f" below it, one "F" per dialog ("a" the dialog id, "h" = "m" hidden) and
// under it one "E" per control ("a" the control id, "h" = "m" hidden, "i" =
// "m" disabled).  A missing element or attribute reads as shown and enabled;
// only the value "m" hides or disables.  The root is the UI core's (handed
// over by VisitRootInfo): the page data must not outlive the UI core.
//
// The control bindings come from the dialog-template XML (the first binding
// of a control id stays).
#pragma once

#include <map>

#include "platform/base/types.h"
#include "ui/core/coreelements.h"
#include "ui/core/errortrap.h"
#include "ui/core/iuicore.h"

// The states SetState takes.  (A control's display state, as the controls
// keep it, is 0 shown, 1 hidden, 2 disabled: PageStateOf maps it.)
enum PageState : int { kPageShown = 0, kPageDisabled = 1, kPageHidden = 2 };
inline int PageStateOf(int displayState) {
    return displayState == 1 ? kPageHidden : displayState == 2 ? kPageDisabled : kPageShown;
}

// A control's binding: 0, the control id, the UI function id and the item
// value (all four 0 when the control has none).
struct ControlBinding {
    DWORD reserved;
    DWORD controlId;
    DWORD functionId;
    DWORD itemValue;
};

class CUIPageData : public CErrorTrap, public UICore::IGetModelInfo {
public:
    CUIPageData() = default;
    ~CUIPageData() override = default;
    CUIPageData(const CUIPageData&) = delete;
    CUIPageData& operator=(const CUIPageData&) = delete;

    int FromRecord(const UICore::ModelInfoRecord* record) override;  // not used: 0
    // Keeps the UI core's root information element; 1.
    int FromElement(UICore::CCoreBaseInfo* rootInfo) override;
    UICore::CCoreBaseInfo* Root() const { return root_; }

    // With controlId 0 whether the dialog is shown, else the control; 1 unless
    // the element's "h" is "m".
    int IsVisible(DWORD dialogId, DWORD controlId) const;
    // 0 only when the control's "i" is "m".
    int IsEnabled(DWORD dialogId, DWORD controlId) const;
    // The first child of parent (the root when null) with the tag, and with
    // "a" = id when id is nonzero; null when none.
    UICore::CCoreBaseInfo* FindChild(UICore::CCoreBaseInfo* parent, const WCHAR* name, DWORD id) const;

    ControlBinding GetControlData(DWORD controlId);
    const ControlBinding& LastControlData() const { return last_; }
    // Records a binding unless the control has one; 1 when recorded.
    int AddControlData(DWORD controlId, DWORD dialogId, DWORD functionId, DWORD itemValue);

    // Creates what is missing of o/f/F (and E for a control) and sets the
    // state (PageState); 1, or 0 without a root.
    int SetState(DWORD dialogId, DWORD controlId, int state);
    // A new element with the tag (and "a" = id when nonzero), appended to
    // parent when given; null on failure.
    UICore::CCoreBaseInfo* CreateChild(UICore::CCoreBaseInfo* parent, const WCHAR* name, DWORD id);
    UICore::CCoreBaseInfo* GetPageDataElement() const;
    // Replaces "o" with a copy of element; 1, or 0 without a root or element.
    int ReplacePageData(const UICore::CCoreBaseInfo* element);

private:
    struct Binding {
        DWORD dialogId;
        DWORD functionId;
        DWORD itemValue;
    };
    UICore::CCoreBaseInfo* DialogElement(DWORD dialogId) const;

    UICore::CCoreBaseInfo* root_ = nullptr;
    std::map<DWORD, Binding> bindings_;
    ControlBinding last_{};
};
