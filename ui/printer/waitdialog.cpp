/*
 * Shows a modeless message window while the caller is busy with the printer. ShowWaitWindow
 * allocates a record and passes it through dialog creation to WaitDialogProc, which stores it in
 * DWLP_USER and from then on owns it. The adopted flag tells ShowWaitWindow whether that handover
 * took place, so that exactly one side frees the record.
 */
#include "ui/printer/waitdialog.h"

#include <algorithm>
#include <string>

#include "platform/window/dialog.h"
#include "ui/framework/uiprocmgr.h"

namespace DDI {

namespace {

void SetText(HWND window, const WaitDialogRecord& record, int id) {
    std::u16string text;
    if (window == nullptr || record.manager == nullptr || !record.manager->Resources().GetString(DWORD(id), &text))
        return;
    SetWindowTextW(window, text.c_str());
}

// Takes the record out of the dialog and frees it (none when already freed).
void FreeRecord(HWND dialog) {
    // The slot is cleared before the delete, so a second call, such as WM_DESTROY after the OK
    // button, reads null and deletes nothing.
    auto* record = reinterpret_cast<WaitDialogRecord*>(GetWindowLongPtrW(dialog, DWLP_USER));
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    delete record;
}

}  // namespace

INT_PTR WaitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* record = reinterpret_cast<WaitDialogRecord*>(lParam);
            if (record == nullptr) return 1;
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
            if (record->adopted != nullptr) *record->adopted = true;
            // The flag is a local of ShowWaitWindow and is gone once that returns, while the
            // record lives on; the pointer must not outlast this message.
            record->adopted = nullptr;
            SetText(dialog, *record, kTextWaitDialogTitle);
            CenterWindowOnParent(dialog);
            SetText(GetDlgItem(dialog, kWaitMessageControl), *record, record->messageId);
            if (record->hideOk == 1) ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
            // Paints at once, because the caller may not pump messages while it waits.
            UpdateWindow(dialog);
            return 1;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) != IDOK) return 0;
            FreeRecord(dialog);
            EndDialog(dialog, 0);
            return 1;
        case WM_DESTROY:
            // DestroyWindow sends WM_DESTROY once; the nested call made here
            // when a caller sends the message itself finds the window already
            // going and returns.
            FreeRecord(dialog);
            DestroyWindow(dialog);
            return 1;
        default:
            return 0;
    }
}

void CenterWindowOnParent(HWND window) {
    RECT self{};
    if (!GetWindowRect(window, &self)) return;
    // The screen rectangle stands in when there is no parent.
    RECT reference{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND parent = GetParent(window);
    if (parent != nullptr) GetWindowRect(parent, &reference);
    const int width = self.right - self.left, height = self.bottom - self.top;
    // A 600-wide window on a parent spanning 50 to 450 gives 50 + (400 - 600) / 2 = -50, which is
    // raised to 0 so the left edge stays on the screen.
    const int left = std::max(0, int(reference.left + (reference.right - reference.left - width) / 2));
    const int top = std::max(0, int(reference.top + (reference.bottom - reference.top - height) / 2));
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

HWND ShowWaitWindow(UIProc::CUIProcMgr* manager, int messageId) {
    if (manager == nullptr) return nullptr;
    const BYTE* bytes = nullptr;
    size_t size = 0;
    if (!manager->Templates().GetDlgTemplate(&manager->Resources(), kWaitDialogTemplate, &bytes, &size) ||
        bytes == nullptr)
        return nullptr;
    bool adopted = false;
    auto* record = new WaitDialogRecord{manager, messageId, 1, &adopted};
    // Has to come right before the creation call, as it names the id for the next dialog made.
    zv::SetNextDialogId(kWaitDialogTemplate);
    HWND dialog = zv::CreateDialogFromBytes(nullptr, bytes, size, nullptr, WaitDialogProc, reinterpret_cast<LPARAM>(record));
    // A dialog that never took the record leaves it to us; one that took it
    // frees it when it goes.
    if (!adopted) delete record;
    return dialog;
}

}  // namespace DDI
