// Control variants that differ from their control class in one decision:
// when they are shown or enabled (MapState) or whether a default reaches
// them (ApplyDefault).  Each is a class template over the control class.
// Unless a rule says otherwise, a state the UI core's rules already made
// hidden or disabled stays as it is.
//
//   CAdsecCtrlTmpl             administrator settings: shown only with the
//                              manager's permission flag; without it hidden
//                              (hide flag set) or disabled
//   CDecorFormCtrlTmpl         form decoration: disabled without the
//                              overlay-form library
//   CFormCreateCtrlTmpl        form creation: hidden without the library,
//                              otherwise as the library's service answers
//   CRegWriteCtrlTmpl          registry writes: disabled unless the user may
//                              administer the printer (594 = 1)
//   CUtilityOstrelCtrlTmpl     the status utility: hidden on the USB-memory
//                              port, disabled without the utility
//   CAdLockNotSetDefaultCtrlTmpl  no default while the lock function is 1
#pragma once

#include <type_traits>
#include <utility>

#include "ui/controls/dlgbuttons.h"
#include "ui/ddi/formdll.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

// The manager flags the templates read.
inline constexpr DWORD kFlagStatusUtility = 0x02;
inline constexpr DWORD kFlagUsbMemoryPort = 0x08;
// The function whose item 1 says the user may administer the printer.
inline constexpr DWORD kAdminFunction = 594;

// The overlay-form library of the owner's manager when it is loaded.
inline CFormDll* LoadedFormLibrary(CPsDlgObj* owner) {
    CUIProcMgr* manager = owner != nullptr ? owner->Manager() : nullptr;
    CFormDll* library = manager != nullptr ? manager->FormLibrary() : nullptr;
    return library != nullptr && library->Loaded() ? library : nullptr;
}

template <class Base>
class CAdsecCtrlTmpl : public Base {
public:
    // Over a show-dialog button the button opens its dialog nested.
    template <class B = Base, std::enable_if_t<std::is_base_of_v<CShowDialogButton, B>, int> = 0>
    CAdsecCtrlTmpl(CPsDlgObj* owner, int controlId, int hideFlag) : Base(owner, controlId, 1), hide_(hideFlag) {}
    template <class B = Base, std::enable_if_t<!std::is_base_of_v<CShowDialogButton, B>, int> = 0>
    CAdsecCtrlTmpl(CPsDlgObj* owner, int controlId, int hideFlag = 0) : Base(owner, controlId), hide_(hideFlag) {}
    int MapState(int state) override {
        if (state != kStateShown) return state;
        CUIProcMgr* manager = this->owner_ != nullptr ? this->owner_->Manager() : nullptr;
        if (manager != nullptr && manager->Permission() != 0) return kStateShown;
        return hide_ ? kStateHidden : kStateDisabled;
    }
    int HideFlag() const { return hide_; }

private:
    int hide_;
};

template <class Base>
class CDecorFormCtrlTmpl : public Base {
public:
    using Base::Base;
    int MapState(int state) override {
        if (state != kStateShown) return state;
        return LoadedFormLibrary(this->owner_) != nullptr ? kStateShown : kStateDisabled;
    }
};

template <class Base>
class CFormCreateCtrlTmpl : public Base {
public:
    using Base::Base;
    int MapState(int state) override {
        CFormDll* library = LoadedFormLibrary(this->owner_);
        if (library == nullptr || library->driverFormService == nullptr) return kStateHidden;
        return library->driverFormService(static_cast<void*>(this->owner_->Manager()), state) != 0 ? state
                                                                                                  : kStateHidden;
    }
};

template <class Base>
class CRegWriteCtrlTmpl : public Base {
public:
    using Base::Base;
    int MapState(int state) override {
        if (state != kStateShown) return state;
        return CurrentItemOf(this->owner_, kAdminFunction) == 1 ? kStateShown : kStateDisabled;
    }
};

template <class Base>
class CUtilityOstrelCtrlTmpl : public Base {
public:
    using Base::Base;
    int MapState(int) override {
        CUIProcMgr* manager = this->owner_ != nullptr ? this->owner_->Manager() : nullptr;
        const DWORD flags = manager != nullptr ? manager->Flags() : 0;
        if (flags & kFlagUsbMemoryPort) return kStateHidden;
        return (flags & kFlagStatusUtility) ? kStateShown : kStateDisabled;
    }
};

template <class Base>
class CAdLockNotSetDefaultCtrlTmpl : public Base {
public:
    CAdLockNotSetDefaultCtrlTmpl(CPsDlgObj* owner, int controlId, DWORD lockFunction)
        : Base(owner, controlId), lock_(lockFunction) {}
    int ApplyDefault() override {
        if (CurrentItemOf(this->owner_, lock_) == 1) return 1;
        return Base::ApplyDefault();
    }
    DWORD LockFunction() const { return lock_; }

private:
    DWORD lock_;
};

}  // namespace UIProc
