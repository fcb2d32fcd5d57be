// The wait-message dialog: a small modeless dialog with one line of text that
// the UI shows while it waits for the printer.  It is made from the UI
// resources' dialog template 1240 (title text 1240, the message in static
// control 17900, the OK button 1 hidden), centred on its parent or the
// desktop, painted once; the caller blocks in the printer call and closes the
// window afterwards (WM_DESTROY or DestroyWindow).
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

namespace UIProc {
class CUIProcMgr;
}

namespace DDI {

constexpr WORD kWaitDialogTemplate = 1240;
constexpr int kTextWaitDialogTitle = 1240;
constexpr int kWaitMessageControl = 17900;

// The dialog's creation record, owned by the dialog once it holds it (its
// DWLP_USER) and freed when it closes.
struct WaitDialogRecord {
    UIProc::CUIProcMgr* manager = nullptr;  // whose UI resources give the texts
    int messageId = 0;                      // UI text of the message
    int hideOk = 1;                         // 1: the OK button is hidden
    bool* adopted = nullptr;                // set when the dialog takes the record
};

// The dialog for the message text id, or null when the manager has no
// template 1240 or the dialog cannot be made (the caller goes on without it).
HWND ShowWaitWindow(UIProc::CUIProcMgr* manager, int messageId);
INT_PTR WaitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Moves the window, its size kept, so that its centre lies on its parent's
// (the desktop's when it has none), neither edge left of or above 0, and
// shows it.
void CenterWindowOnParent(HWND window);

}  // namespace DDI
