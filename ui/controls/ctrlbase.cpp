/*
 * Runs the common life of a dialog control: BindItem ties it to a UI function, Refresh shows the
 * core's value and state, and OnValueChanged takes a user's change back to the core. A change
 * passes a trial store, the message check and the real store before followers and the dialog are
 * refreshed; a refusal shows the core's value again. Window states come from page data first, then
 * from the core or, for controls with bound leaders, from the leaders through RefreshFollowers.
 * Derived classes steer this through MapState, ShowValue and StoreValue.
 */
#include "ui/controls/ctrlbase.h"

#include "platform/window/propsheet.h"
#include "platform/window/window.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"
#include "ui/core/uicore.h"
#include "ui/ddi/dependdata.h"
#include "ui/ddi/pagedata.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

CUIProcMgr* OwnerManager(CPsDlgObj* owner) { return owner != nullptr ? owner->Manager() : nullptr; }

CComCtrl::CComCtrl(CPsDlgObj* owner, int controlId) : owner_(owner), controlId_(controlId) {}

CComCtrl::~CComCtrl() = default;

std::unique_ptr<CUIData> CComCtrl::MakeBinding() { return std::make_unique<CUIData>(); }

int CComCtrl::BindItem() {
    // The old binding is destroyed here, so pointers to it held elsewhere, such as a linked
    // partner, must be renewed.
    binding_.reset();
    binding_ = MakeBinding();
    return binding_->Initialize(DWORD(controlId_), owner_);
}

HWND CComCtrl::OwnerHwnd() const { return owner_ != nullptr ? owner_->GetHwnd() : nullptr; }

DWORD CComCtrl::UIMode() const {
    return owner_ != nullptr && owner_->Manager() != nullptr ? owner_->Manager()->UIMode() : 0;
}

UICore::CCoreItemInfo* CComCtrl::BoundItem(DWORD itemId) const {
    UICore::CUICore* xml = binding_ != nullptr ? binding_->XmlCore() : nullptr;
    return xml != nullptr && binding_->FunctionId() != 0 ? xml->FindItem(binding_->FunctionId(), itemId) : nullptr;
}

int CComCtrl::FunctionKind() const {
    // -1 marks a control without a usable function, because 0 is itself a kind, the one CCombo
    // fills with items.
    if (binding_ == nullptr || binding_->Core() == nullptr || binding_->FunctionId() == 0) return -1;
    return binding_->Core()->GetFunctionKind(binding_->FunctionId());
}

DWORD CComCtrl::CurrentItemId() const {
    DWORD v = 0;
    if (binding_ == nullptr || binding_->Core() == nullptr || binding_->FunctionId() == 0) return 0;
    // 0 stands for no current item, whether the binding, the core, the function or the item is
    // lacking.
    return binding_->Core()->GetCurrentItemId(binding_->FunctionId(), &v) ? v : 0;
}

std::vector<UICore::CCoreItemInfo*> CComCtrl::BoundItems() const {
    std::vector<UICore::CCoreItemInfo*> items;
    UICore::CUICore* xml = binding_ != nullptr ? binding_->XmlCore() : nullptr;
    if (xml != nullptr && binding_->FunctionId() != 0) xml->GetItems(binding_->FunctionId(), items);
    return items;
}

bool CComCtrl::IsVisibleItem(UICore::CCoreItemInfo* item) const {
    LONG id = 0;
    if (item == nullptr || binding_ == nullptr || binding_->Core() == nullptr || !item->GetId(&id))
        return false;
    return binding_->Core()->IsItemVisible(binding_->FunctionId(), DWORD(id), 1, 0) != 0;
}

HWND CComCtrl::GetCtrlHwnd() { return GetDlgItem(OwnerHwnd(), controlId_); }

int CComCtrl::ShowAndEnable(int showCommand, BOOL enable) {
    HWND window = GetCtrlHwnd();
    ShowWindow(window, showCommand);
    EnableWindow(window, enable);
    return 1;
}

DWORD CComCtrl::GetCtrlValue() {
    if (binding_ == nullptr || binding_->PageData() == nullptr) return 0;
    return binding_->PageData()->GetControlData(DWORD(controlId_)).itemValue;
}

int CComCtrl::ComputeState() {
    // A control without a function or a core has nothing to restrict it and is shown.
    if (binding_ == nullptr || binding_->FunctionId() == 0 || binding_->Core() == nullptr) return kStateShown;
    UICore::IUICore* core = binding_->Core();
    const DWORD f = binding_->FunctionId();
    // A radio button stands for one item, so that item's visibility and enabling decide; other
    // types ask about the function as a whole.
    if (GetCtrlType() == kCtrlRadio) {
        const DWORD v = GetCtrlValue();
        if (!core->IsItemVisible(f, v, 1, 0)) return kStateHidden;
        return core->IsItemEnabled(f, v, 1, 0) ? kStateShown : kStateDisabled;
    }
    if (!core->IsFunctionVisible(f, 0)) return kStateHidden;
    return core->IsFunctionEnabled(f, 0) ? kStateShown : kStateDisabled;
}

int CComCtrl::Refresh(int flag) {
    if (binding_ == nullptr) return 0;
    CUIDependData* depend = binding_->DependData();
    if (depend != nullptr && owner_ != nullptr) {
        auto leaders = depend->leadersOf.find(DWORD(controlId_));
        if (leaders != depend->leadersOf.end()) {
            for (DWORD leader : leaders->second) {
                IComCtrl* control = owner_->FindControl(leader);
                auto* base = dynamic_cast<CComCtrl*>(control);
                // One leader bound to a function is enough to leave early: the value is not shown
                // here, and the state is set when the leader refreshes its followers.
                if (base != nullptr && base->Binding() != nullptr && base->Binding()->FunctionId() != 0) return 1;
            }
        }
    }
    ShowValue();
    const DWORD dialog = binding_->DialogId();
    CUIPageData* page = binding_->PageData();
    bool done = false;
    // Page data outranks the core: a control it hides or disables does not reach ComputeState or
    // MapState. Inspect mode skips page data.
    if (UIMode() != kUIModeInspect && page != nullptr) {
        if (!page->IsVisible(dialog, DWORD(controlId_))) {
            ShowAndEnable(SW_HIDE, FALSE);
            done = true;
        } else if (!page->IsEnabled(dialog, DWORD(controlId_))) {
            ShowAndEnable(SW_SHOW, FALSE);
            done = true;
        }
    }
    if (!done) {
        int state = MapState(ComputeState());
        const int type = GetCtrlType();
        // Inspect mode greys edit fields that would otherwise accept typing. This comes after
        // MapState, so an override cannot undo it.
        if (UIMode() == kUIModeInspect && state == kStateShown && (type == kCtrlText || type == kCtrlSpinText))
            state = kStateDisabled;
        ShowAndEnable(state == kStateHidden ? SW_HIDE : SW_SHOW, state != kStateHidden && state != kStateDisabled);
    }
    // Followers come last, when this control's own value and state are in place.
    if (flag != 0) RefreshControlFollowers();
    return 1;
}

int CComCtrl::ApplyDefault() {
    UICore::CUICore* xml = binding_ != nullptr ? binding_->XmlCore() : nullptr;
    if (xml == nullptr) return 0;
    return binding_->SelectItem(xml->GetSelectedItem(binding_->FunctionId()), 1);
}

int CComCtrl::TrialStore(int propagate) {
    UICore::CUICore* xml = binding_ != nullptr ? binding_->XmlCore() : nullptr;
    if (xml == nullptr) return 1;
    UICore::CCoreFunction* function = xml->FindFunction(binding_->FunctionId());
    LONG bg = 0;
    // 1 means nothing stands against the change, which includes the cases where no trial is made:
    // no XML core, no function, or the bit not set.
    if (function == nullptr || !function->GetAttributeInt(nullptr, u"bg", &bg) || (bg & kTrialStoreBit) == 0) return 1;
    CBackupUICore backup(xml);
    // Without a snapshot the core could not be put back, so the trial is skipped and the change
    // goes on to the real store.
    if (!backup.Backup(kTrialSnapshotSlot)) return 1;
    // This calls the real StoreValue, so an override can run twice for one change, including any
    // messages it shows.
    if (!StoreValue(propagate)) {
        // Put the core back before the refusal is shown.
        xml->RestoreSnapshot(kTrialSnapshotSlot);
        RevertValue();
        return 0;
    }
    // A successful trial is undone as well, because the user may still decline in the message
    // check that follows.
    xml->RestoreSnapshot(kTrialSnapshotSlot);
    return 1;
}

int CComCtrl::RevertValue(const std::set<DWORD>* skip) {
    // Passes 0 where OnValueChanged passes 1, and no propagate pointer, since there is no choice
    // left to take.
    if (binding_ != nullptr) binding_->CheckMessages(OwnerHwnd(), 0, GetCtrlValue(), nullptr);
    if (GetCtrlType() == kCtrlRadio) {
        // Resetting one radio button cannot restore which button of the group was set, so the
        // whole dialog is shown again.
        if (owner_ != nullptr) owner_->RefreshAll(0, skip);
    } else {
        ShowValue();
    }
    return 1;
}

int CComCtrl::NotifyPageChanged(HWND parent, HWND page) {
    UICore::CUICore* xml = binding_ != nullptr ? binding_->XmlCore() : nullptr;
    if (xml != nullptr) xml->SetChangeMark(1);
    // PSM_CHANGED tells the property sheet that this page has unsaved changes, which enables its
    // Apply button.
    SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    return 1;
}

int CComCtrl::OnValueChanged(int refreshAll, const std::set<DWORD>* skip) {
    int propagate = 1;
    // The trial comes before the messages, so the user is not questioned about a change the core
    // would refuse.
    if (binding_ == nullptr || !IsChanged() || !TrialStore(1)) return 0;
    // The check may alter propagate, and the real store below uses the altered value.
    const int declined = binding_->CheckMessages(OwnerHwnd(), 1, GetCtrlValue(), &propagate);
    if (declined) {
        if (GetCtrlType() == kCtrlRadio) {
            if (owner_ != nullptr) owner_->RefreshAll(0, skip);
        } else {
            ShowValue();
        }
        return 0;
    }
    if (!StoreValue(propagate)) {
        RevertValue(skip);
        return 0;
    }
    RefreshDialogFollowers();
    // Skipped while the dialog is initializing. The 0 differs from a button click, which passes 1.
    if (refreshAll && owner_ != nullptr && !owner_->IsInitializing()) owner_->RefreshAll(0, skip);
    // A control without a function does not mark the page as changed.
    if (binding_->FunctionId() == 0) return 1;
    if (owner_ != nullptr && owner_->IsPage()) NotifyPageChanged(GetParent(OwnerHwnd()), OwnerHwnd());
    return 1;
}

int CComCtrl::RefreshControlFollowers() {
    if (binding_ == nullptr || binding_->DependData() == nullptr) return 0;
    auto& map = binding_->DependData()->followersOf;
    // Looks followers up by control id; RefreshDialogFollowers uses the dialog id and a separate
    // map.
    auto it = map.find(binding_->ControlId());
    return it == map.end() ? 0 : RefreshFollowers(it->second);
}

int CComCtrl::RefreshDialogFollowers() {
    if (binding_ == nullptr || binding_->DependData() == nullptr) return 0;
    auto& map = binding_->DependData()->followersByDialog;
    auto it = map.find(binding_->DialogId());
    return it == map.end() ? 0 : RefreshFollowers(it->second);
}

int CComCtrl::RefreshFollowers(const std::vector<DWORD>& list) {
    if (binding_ == nullptr || binding_->DependData() == nullptr) return 0;
    CUIPageData* page = binding_->PageData();
    CUIDependData* depend = binding_->DependData();
    const DWORD dialog = binding_->DialogId();
    HWND window = OwnerHwnd();
    int result = 0;
    // A copy: a follower's refresh cannot change the lists, but a ring of
    // followers must not be walked again from here.
    const std::vector<DWORD> followers = list;
    for (DWORD d : followers) {
        HWND dw = GetDlgItem(window, int(d));
        if (UIMode() != kUIModeInspect && page != nullptr) {
            const bool visible = page->IsVisible(dialog, d) != 0;
            const bool enabled = page->IsEnabled(dialog, d) != 0;
            if (!visible || !enabled) {
                // Page data sets the window here just for a follower without a function; a visible
                // but disabled one is shown greyed. In either case the leaders are not evaluated.
                if (page->GetControlData(d).functionId == 0) {
                    ShowWindow(dw, visible ? SW_SHOW : SW_HIDE);
                    EnableWindow(dw, FALSE);
                }
                continue;
            }
        }
        IComCtrl* control = owner_ != nullptr ? owner_->FindControl(d) : nullptr;
        int state = 0;
        auto leaders = depend->leadersOf.find(d);
        if (leaders != depend->leadersOf.end()) {
            // An entry with an empty leader list means the follower depends on nothing and is
            // shown enabled.
            if (leaders->second.empty()) {
                ShowWindow(dw, SW_SHOW);
                EnableWindow(dw, TRUE);
            } else {
                for (DWORD leader : leaders->second) {
                    const ControlBinding record = page != nullptr ? page->GetControlData(leader) : ControlBinding{};
                    // Leaders are asked in order until one returns 0. If the first gives state 2
                    // and the second permits the follower with 0, the loop ends and the follower
                    // is enabled. If none stops the loop, the last state written stands.
                    if (!EvaluateDependency(control, d, record, &state)) break;
                }
                // Set by window handle first, since a follower may have no control object to do
                // it.
                ShowWindow(dw, state == kStateHidden ? SW_HIDE : SW_SHOW);
                EnableWindow(dw, state == 0);
                if (state != 0) result = 1;
            }
        }
        if (control != nullptr) {
            // State 3 is handed on as the ordinary disabled state. The control's own MapState then
            // has the last word, so an administrator-bound field can stay disabled although its
            // leaders permit it.
            const int m = control->MapState(state == 3 ? kStateDisabled : state);
            control->ShowAndEnable(m == kStateHidden ? SW_HIDE : SW_SHOW, m != kStateHidden && m != kStateDisabled);
        }
    }
    return result;
}

// Returns 0 to end the caller's loop and 1 to go on to the next leader. A leader without a
// function returns 1 and leaves the state as it was.
int CComCtrl::EvaluateDependency(IComCtrl*, DWORD followerId, const ControlBinding& leader, int* state) {
    if (binding_ == nullptr || binding_->Core() == nullptr) return 0;
    UICore::IUICore* core = binding_->Core();
    const DWORD b = leader.functionId;
    const DWORD d = leader.itemValue;
    if (b == 0) return 1;
    DWORD k = 0;
    if (binding_->DependData() != nullptr) {
        auto it = binding_->DependData()->kinds.find(followerId);
        if (it != binding_->DependData()->kinds.end()) k = it->second;
    }
    DWORD current = 0;
    const bool hasCurrent = core->GetCurrentItemId(b, &current) != 0;
    // For functions 800 to 899 the leader's own item counts, not the function as a whole.
    if (b >= 800 && b <= 899) {
        if (!core->IsItemVisible(b, d, 1, 0)) {
            *state = 1;
            return 1;
        }
        // Kinds 1 and 6 require the leader's item to be the current one. If the leader has item 2
        // and the core holds item 1, kind 1 gives state 3 and kind 6 gives state 1.
        if (k == 1 || k == 6) {
            if (!hasCurrent || current != d) {
                *state = k == 1 ? 3 : 1;
                return 1;
            }
            *state = 0;
            return 0;
        }
        if (core->IsItemEnabled(b, d, 1, 0)) {
            *state = 0;
            return 0;
        }
        *state = 2;
        return 1;
    }
    // A leader function that is not visible skips this block and ends in state 2 for kind 4, else
    // in state 1.
    if (core->IsFunctionVisible(b, 0)) {
        const bool onOff = b >= 500 && b <= 599;
        // Kind 5 can just restrict: it sets 2 when the leader is disabled or off, otherwise keeps
        // the earlier leaders' state, and it does not end the loop.
        if (onOff && k == 5) {
            if (!core->IsFunctionEnabled(b, 0) || (hasCurrent && current == 2)) *state = 2;
            return 1;
        }
        // Here the on/off value decides without asking whether the function is enabled: function
        // 503 with current item 2 gives state 3, with item 1 state 0. Kind 3 skips this and goes
        // by enabling alone.
        if (onOff && k != 3) {
            if (hasCurrent && current == 2) {
                *state = 3;
                return 1;
            }
            *state = 0;
            return 0;
        }
        if (core->IsFunctionEnabled(b, 0)) {
            *state = 0;
            return 0;
        }
        *state = 2;
        return 1;
    }
    *state = k == 4 ? 2 : 1;
    return 1;
}

int CComCtrl::RunSubDialog(int nested, INT_PTR* resultOut, LPARAM param, int variant, CPsDlgObj** dialogOut) {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    if (manager == nullptr) return 0;
    const WORD templateId = GetSubDialogID(manager, DWORD(controlId_), variant);
    // A nested dialog uses the snapshot slot after its owner's, so slot 2 leads to 3 and the
    // owner's snapshot is not overwritten; -1 is passed otherwise.
    const LONG slot = nested ? owner_->SnapshotSlot() + 1 : -1;
    CPsDlgObj* dialog = CreateModalDialog(manager, templateId, slot, param);
    if (dialog == nullptr) return 0;
    const INT_PTR result = dialog->DoModal(OwnerHwnd());
    if (resultOut != nullptr) *resultOut = result;
    // A caller that passes dialogOut takes over the dialog and must delete it, which lets it read
    // the dialog after it closes. When 0 is returned, neither output has been written.
    if (dialogOut != nullptr)
        *dialogOut = dialog;
    else
        delete dialog;
    return 1;
}

}  // namespace UIProc
