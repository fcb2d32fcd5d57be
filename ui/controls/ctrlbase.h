// UIProc::CComCtrl: the base of every settings control.  It owns the
// control's UI-core binding (CUIData) and implements the protocol every
// control shares: refresh from the rules and the page data, the change
// protocol (trial store, warnings, store, revert, followers, the sheet's
// Apply button), the follower evaluation of the dependency data, and the
// opening of a control's sub-dialog.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"
#include "ui/framework/comctrl.h"

struct ControlBinding;
namespace UICore {
class CCoreItemInfo;
}  // namespace UICore

namespace UIProc {

class CPsDlgObj;
class CUIData;
class CUIProcMgr;

// The manager of a control's dialog; null without a dialog.
CUIProcMgr* OwnerManager(CPsDlgObj* owner);

class IHelp {
public:
    virtual ~IHelp() = default;      // 0
    virtual int HelpProperty1() = 0; // 1
    virtual int HelpProperty2() = 0; // 2
    virtual int HelpProperty3() = 0; // 3
};
class IControl {
public:
    virtual ~IControl() = default;   // 0
    virtual HWND GetCtrlHwnd() = 0;  // 1
    virtual CPsDlgObj* GetOwner() = 0; // 2
};

// The snapshot slot of the trial store.
inline constexpr LONG kTrialSnapshotSlot = 999;
// The "bg" bit of a function whose store is tried first.
inline constexpr LONG kTrialStoreBit = 0x4;

class CComCtrl : public IComCtrl, public IMeasureItem, public IHelp, public IControl, public CErrorTrap {
public:
    CComCtrl(CPsDlgObj* owner, int controlId);
    ~CComCtrl() override;
    CComCtrl(const CComCtrl&) = delete;
    CComCtrl& operator=(const CComCtrl&) = delete;

    // IComCtrl.
    int IsCtrlId(DWORD id) override { return WORD(id) == WORD(controlId_) ? 1 : 0; }
    WORD GetCtrlId() override { return WORD(controlId_); }
    int BindItem() override;
    int Initialize() override { return 1; }
    int Terminate() override { return 1; }
    int Refresh(int flag) override;
    int ApplyDefault() override;
    int ShowValue() override { return 1; }
    int MapState(int state) override { return state; }
    DWORD GetCtrlValue() override;
    int IsChanged() override { return 1; }
    int StoreValue(int) override { return 1; }
    int ShowAndEnable(int showCommand, BOOL enable) override;

    // IMeasureItem.
    int GetMeasureFlag() override { return measureFlag_; }
    int MeasureItem(WPARAM, LPARAM) override { return 1; }
    // IHelp.
    int HelpProperty1() override { return help_[0]; }
    int HelpProperty2() override { return help_[1]; }
    int HelpProperty3() override { return help_[2]; }
    // IControl.
    HWND GetCtrlHwnd() override;
    CPsDlgObj* GetOwner() override { return owner_; }

    // The change protocol: 1 when the new value was stored.
    int OnValueChanged(int refreshAll, const std::set<DWORD>* skip = nullptr);
    // Opens the control's sub-dialog; 0 when it cannot be made.
    int RunSubDialog(int nested, INT_PTR* resultOut, LPARAM param, int variant, CPsDlgObj** dialogOut);
    int RefreshControlFollowers();
    int RefreshDialogFollowers();
    int ComputeState();
    int RevertValue(const std::set<DWORD>* skip = nullptr);
    int TrialStore(int propagate);
    int NotifyPageChanged(HWND parent, HWND page);
    int RefreshFollowers(const std::vector<DWORD>& list);
    int EvaluateDependency(IComCtrl* follower, DWORD followerId, const ControlBinding& leader, int* state);

    CUIData* Binding() const { return binding_.get(); }
    int ControlIdValue() const { return controlId_; }

protected:
    // The binding BindItem makes (the printer-setting controls make theirs).
    virtual std::unique_ptr<CUIData> MakeBinding();
    HWND OwnerHwnd() const;
    DWORD UIMode() const;
    // The bound function's item with the id (null without a binding, an
    // XML UI core or the item), its kind (-1 when unknown) and its current
    // item id (0 when it has none).
    UICore::CCoreItemInfo* BoundItem(DWORD itemId) const;
    int FunctionKind() const;
    DWORD CurrentItemId() const;
    // The bound function's items in model order (none without an XML core).
    std::vector<UICore::CCoreItemInfo*> BoundItems() const;
    // Whether the UI core shows the item of the bound function.
    bool IsVisibleItem(UICore::CCoreItemInfo* item) const;

    int measureFlag_ = 0;
    int help_[3] = {1, 1, 1};
    CPsDlgObj* owner_;
    std::unique_ptr<CUIData> binding_;
    int controlId_;
};

}  // namespace UIProc
