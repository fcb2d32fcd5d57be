// The tooltips of a dialog: tools for the children, the per-thread message
// hook that relays the mouse messages, and the locked map of hooks.
#include "ui/framework/tooltip.h"

#include <map>
#include <mutex>

#include "platform/sync/sync.h"
#include "platform/window/controls.h"
#include "ui/framework/uimgr.h"

namespace UIProc {

namespace {

// What a child window carries in its property.
struct ToolRecord {
    DWORD thread;
    CToolTip* attachment;
};

struct ThreadHook {
    HHOOK hook = nullptr;
    int attachments = 0;
};

// The hooks by thread.  Sheets on several threads attach and detach at the
// same time, so every access holds the lock; no window call is made while
// it is held except installing and removing the thread's own hook.
struct HookMap {
    std::mutex mu;
    std::map<DWORD, ThreadHook> threads;
};

HookMap& Hooks() {
    static HookMap map;
    return map;
}

// Class names compare without case ("STATIC" is the static class).
bool IsStatic(HWND child) { return zv::WindowClass(child) == u"static"; }

bool IsRelayed(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The hook of every thread with tooltips.
LRESULT ToolTipHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const DWORD thread = GetCurrentThreadId();
    HHOOK hook = nullptr;
    {
        std::lock_guard g(Hooks().mu);
        auto it = Hooks().threads.find(thread);
        if (it == Hooks().threads.end() || it->second.hook == nullptr) return 0;
        hook = it->second.hook;
    }
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code >= 0 && msg != nullptr && IsRelayed(msg->message)) {
        const auto* record = static_cast<const ToolRecord*>(GetPropW(msg->hwnd, CToolTip::kPropName));
        if (record != nullptr && record->thread == thread && record->attachment != nullptr) {
            const HWND dialog = record->attachment->Dialog();
            const HWND tooltip = record->attachment->Tooltip();
            if (dialog != nullptr && tooltip != nullptr && IsChild(dialog, msg->hwnd)) {
                MSG copy{};
                copy.hwnd = msg->hwnd;
                copy.message = msg->message;
                copy.wParam = msg->wParam;
                copy.lParam = msg->lParam;
                SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
            }
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

namespace {

struct AddContext {
    CToolTip* self;
    HWND dialog;
    HWND tooltip;
    DWORD thread;
};

BOOL AddTool(HWND child, LPARAM lParam) {
    auto* c = reinterpret_cast<AddContext*>(lParam);
    if (IsStatic(child)) return TRUE;
    if (GetPropW(child, CToolTip::kPropName) == nullptr) {
        auto* record = new ToolRecord{c->thread, c->self};
        if (!SetPropW(child, CToolTip::kPropName, record)) delete record;
    }
    TOOLINFOW ti{};
    ti.cbSize = sizeof(TOOLINFOW);
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = c->dialog;
    ti.uId = reinterpret_cast<UINT_PTR>(child);
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    if (!SendMessageW(c->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) {
        // Common controls of an older version take the structure without
        // its last member.
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        SendMessageW(c->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    return TRUE;
}

BOOL RemoveRecord(HWND child, LPARAM lParam) {
    auto* self = reinterpret_cast<CToolTip*>(lParam);
    if (IsStatic(child)) return TRUE;
    auto* record = static_cast<ToolRecord*>(GetPropW(child, CToolTip::kPropName));
    // Only this attachment's own records.
    if (record != nullptr && record->attachment == self) {
        RemovePropW(child, CToolTip::kPropName);
        delete record;
    }
    return TRUE;
}

}  // namespace

CToolTip::~CToolTip() {
    if (dialog_ != nullptr || tooltip_ != nullptr || counted_) Detach();
}

BOOL CToolTip::Attach(HWND dialog) {
    if (owner_ == nullptr) return FALSE;
    // Attached again: the earlier attachment is given back first, so no
    // count or tooltip control is left behind.
    if (dialog_ != nullptr || tooltip_ != nullptr || counted_) Detach();
    dialog_ = dialog;
    tooltip_ = CreateWindowExW(0, u"tooltips_class32", nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, dialog, nullptr, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)),
                               nullptr);
    if (tooltip_ == nullptr) return FALSE;
    AddContext context{this, dialog, tooltip_, GetCurrentThreadId()};
    if (!EnumChildWindows(dialog, AddTool, reinterpret_cast<LPARAM>(&context))) return FALSE;

    // One attachment on the manager, counted as its interface says; the
    // thread's hook follows the attachments of the thread, whatever their
    // managers.
    owner_->AddHookRef();
    const DWORD thread = GetCurrentThreadId();
    {
        std::lock_guard g(Hooks().mu);
        ThreadHook& entry = Hooks().threads[thread];
        if (entry.attachments == 0) {
            entry.hook = SetWindowsHookExW(WH_GETMESSAGE, ToolTipHookProc, nullptr, thread);
            if (entry.hook == nullptr) {
                Hooks().threads.erase(thread);
                owner_->ReleaseHookRef();
                return FALSE;
            }
        }
        ++entry.attachments;
    }
    counted_ = true;
    thread_ = thread;
    return TRUE;
}

void CToolTip::Detach() {
    if (dialog_ != nullptr) EnumChildWindows(dialog_, RemoveRecord, reinterpret_cast<LPARAM>(this));
    if (tooltip_ != nullptr && IsWindow(tooltip_)) DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    if (counted_) {
        counted_ = false;
        owner_->ReleaseHookRef();
        std::lock_guard g(Hooks().mu);
        auto it = Hooks().threads.find(thread_);
        if (it != Hooks().threads.end() && --it->second.attachments <= 0) {
            UnhookWindowsHookEx(it->second.hook);
            Hooks().threads.erase(it);
        }
    }
    dialog_ = nullptr;
}

bool ToolTipHookInstalled(DWORD threadId) {
    std::lock_guard g(Hooks().mu);
    auto it = Hooks().threads.find(threadId);
    return it != Hooks().threads.end() && it->second.hook != nullptr;
}

int ToolTipAttachments(DWORD threadId) {
    std::lock_guard g(Hooks().mu);
    auto it = Hooks().threads.find(threadId);
    return it == Hooks().threads.end() ? 0 : it->second.attachments;
}

}  // namespace UIProc
