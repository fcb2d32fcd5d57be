// UIProc::CToolTip: the tooltips of one dialog object.  At WM_INITDIALOG the
// dialog attaches: a tooltip control is made for the dialog and every child
// window but the static texts becomes a tool whose text the dialog gives on
// TTN_GETDISPINFOW.  The mouse messages of the tools reach the tooltip
// control through a WH_GETMESSAGE hook of the dialog's thread, which relays
// WM_MOUSEMOVE and the left and right button downs and ups (never a double
// click) with TTM_RELAYEVENT.  At WM_DESTROY the dialog detaches.
//
// Each child window carries the window property "ZAVRO_Page_Driver_Tooltip"
// (the thread that attached it and the attachment), so the hook of one
// thread never relays another thread's dialogs.
//
// Threads: one hook per thread for all the dialogs on it, whatever UI
// process manager they belong to.  The hook is installed at the thread's
// first attachment and removed at its last; the process-wide map of hooks is
// locked, since property sheets may run on several threads at once.  Each
// attachment also counts on its manager (IHookMgr::AddHookRef and
// ReleaseHookRef).  When the tooltip control cannot be made or the hook
// cannot be installed, the dialog works without tooltips.
#pragma once

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace UIProc {

class IHookMgr;

class CToolTip : public CErrorTrap {
public:
    // The name of the children's window property.
    static constexpr const WCHAR* kPropName = u"ZAVRO_Page_Driver_Tooltip";

    explicit CToolTip(IHookMgr* owner) : owner_(owner) {}
    CToolTip(const CToolTip&) = delete;
    CToolTip& operator=(const CToolTip&) = delete;
    // Detaches when still attached.
    ~CToolTip() override;

    // 1 when attached (tools added and the hook counted); 0 without an owner,
    // when the tooltip control cannot be made, the children cannot be
    // enumerated or the thread's hook cannot be installed.  An attachment
    // held already is given back first.
    BOOL Attach(HWND dialog);
    // Removes the children's properties, destroys the tooltip control and
    // gives the attachment back (the thread's last one removes its hook).
    void Detach();

    HWND Dialog() const { return dialog_; }
    HWND Tooltip() const { return tooltip_; }

private:
    HWND dialog_ = nullptr;
    HWND tooltip_ = nullptr;
    IHookMgr* owner_;
    bool counted_ = false;  // an attachment of this thread and of the owner is held
    DWORD thread_ = 0;      // the thread that attached
};

// Whether the thread has its message hook installed, and how many
// attachments hold it (0 when none).
bool ToolTipHookInstalled(DWORD threadId);
int ToolTipAttachments(DWORD threadId);

}  // namespace UIProc
