// The tooltips of a dialog: tools for its children (not the statics), the
// 64-byte retry, the mouse messages relayed by the thread's hook, and the
// hook's life across dialogs, managers and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/sync.h"
#include "platform/window/controls.h"
#include "ui/framework/tooltip.h"
#include "ui/framework/uimgr.h"

namespace {

using UIProc::CToolTip;

// The manager's face: its own count of attachments (atomic: the threads case
// shares each manager between two threads).
class HookCount : public UIProc::IHookMgr {
public:
    int AddHookRef() override { return ++count; }
    int ReleaseHookRef() override { return --count; }
    std::atomic<int> count{0};
};

constexpr int kButton = 10, kEdit = 11, kStatic = 12, kUpperStatic = 13;

// The dialog answers TTN_GETDISPINFOW with "tip <id>".
LRESULT DialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY) {
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        if (di->hdr.code == TTN_GETDISPINFOW) {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(di->hdr.idFrom));
            const std::u16string text = u"tip " + std::u16string(1, char16_t(u'0' + id % 10));
            text.copy(di->szText, text.size());
            di->szText[text.size()] = 0;
            return 0;
        }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Every TTM_RELAYEVENT a tooltip control gets: (tooltip, message, window).
struct Relay {
    HWND tooltip;
    UINT message;
    HWND window;
};
std::mutex gRelaysMu;
std::vector<Relay> gRelays;
std::map<HWND, WNDPROC> gTooltipProcs;

LRESULT RecordingTooltip(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC next;
    {
        std::lock_guard g(gRelaysMu);
        if (msg == TTM_RELAYEVENT) {
            const auto* m = reinterpret_cast<const MSG*>(lParam);
            gRelays.push_back(Relay{h, m->message, m->hwnd});
        }
        next = gTooltipProcs[h];
    }
    return CallWindowProcW(next, h, msg, wParam, lParam);
}

std::vector<Relay> TakeRelays() {
    std::lock_guard g(gRelaysMu);
    std::vector<Relay> out;
    out.swap(gRelays);
    return out;
}

// A dialog with a button, an edit and two statics.
HWND MakeDialog() {
    static const ATOM kClass = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DialogProc;
        wc.lpszClassName = u"zvtooltiptestdialog";
        return RegisterClassW(&wc);
    }();
    if (!kClass) return nullptr;
    HWND dialog = CreateWindowExW(0, u"zvtooltiptestdialog", u"dialog", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    struct Child {
        const char16_t* cls;
        int id;
    } children[] = {{u"Button", kButton}, {u"Edit", kEdit}, {u"Static", kStatic}, {u"STATIC", kUpperStatic}};
    int y = 0;
    for (const Child& c : children) {
        CreateWindowExW(0, c.cls, u"x", WS_CHILD | WS_VISIBLE, 10, y += 30, 80, 20, dialog,
                        reinterpret_cast<HMENU>(intptr_t(c.id)), nullptr, nullptr);
    }
    return dialog;
}

// Puts the recording procedure in front of the tooltip control's own.
void Record(HWND tooltip) {
    std::lock_guard g(gRelaysMu);
    gTooltipProcs[tooltip] =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingTooltip)));
}

// Posts a message to a control of the dialog and pumps this thread's queue.
void PostAndPump(HWND dialog, int id, UINT message) {
    PostMessageW(GetDlgItem(dialog, id), message, 0, MAKELPARAM(5, 5));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

int RelaysTo(const std::vector<Relay>& relays, HWND tooltip) {
    int n = 0;
    for (const Relay& r : relays) n += r.tooltip == tooltip;
    return n;
}

class ToolTips : public ::testing::Test {
protected:
    void SetUp() override { TakeRelays(); }
    void TearDown() override {
        for (HWND d : dialogs_)
            if (IsWindow(d)) DestroyWindow(d);
        zv::SetTooltipTakesFullToolInfo(true);
    }
    HWND Dialog() {
        HWND d = MakeDialog();
        dialogs_.push_back(d);
        return d;
    }
    std::vector<HWND> dialogs_;
};

TEST_F(ToolTips, EveryChildButTheStaticsIsATool) {
    for (bool fullSize : {true, false}) {
        SCOPED_TRACE(fullSize ? "72-byte tools" : "a tooltip control that takes 64 bytes only");
        zv::SetTooltipTakesFullToolInfo(fullSize);
        HookCount manager;
        HWND dialog = Dialog();
        CToolTip tips(&manager);
        ASSERT_TRUE(tips.Attach(dialog));
        ASSERT_NE(nullptr, tips.Tooltip());
        EXPECT_EQ(u"tooltips_class32", zv::WindowClass(tips.Tooltip()));
        EXPECT_EQ(2, SendMessageW(tips.Tooltip(), TTM_GETTOOLCOUNT, 0, 0));
        EXPECT_NE(nullptr, GetPropW(GetDlgItem(dialog, kButton), CToolTip::kPropName));
        EXPECT_NE(nullptr, GetPropW(GetDlgItem(dialog, kEdit), CToolTip::kPropName));
        EXPECT_EQ(nullptr, GetPropW(GetDlgItem(dialog, kStatic), CToolTip::kPropName));
        EXPECT_EQ(nullptr, GetPropW(GetDlgItem(dialog, kUpperStatic), CToolTip::kPropName));
        EXPECT_EQ(1, manager.count);

        // The text comes from the dialog when the pointer rests on a tool.
        PostAndPump(dialog, kEdit, WM_MOUSEMOVE);
        EXPECT_EQ(u"tip 1", zv::TooltipShownText(tips.Tooltip()));

        HWND tooltip = tips.Tooltip();
        tips.Detach();
        EXPECT_FALSE(IsWindow(tooltip));
        EXPECT_EQ(nullptr, tips.Tooltip());
        EXPECT_EQ(nullptr, tips.Dialog());
        EXPECT_EQ(nullptr, GetPropW(GetDlgItem(dialog, kButton), CToolTip::kPropName));
        EXPECT_EQ(0, manager.count);
        EXPECT_FALSE(UIProc::ToolTipHookInstalled(GetCurrentThreadId()));
    }
}

TEST_F(ToolTips, OnlyTheFiveMouseMessagesOfToolsAreRelayed) {
    HookCount manager;
    HWND dialog = Dialog();
    CToolTip tips(&manager);
    ASSERT_TRUE(tips.Attach(dialog));
    Record(tips.Tooltip());
    struct Case {
        UINT message;
        int id;
        bool relayed;
    } cases[] = {
        {WM_MOUSEMOVE, kButton, true},   {WM_LBUTTONDOWN, kButton, true}, {WM_LBUTTONUP, kEdit, true},
        {WM_RBUTTONDOWN, kEdit, true},   {WM_RBUTTONUP, kButton, true},   {WM_LBUTTONDBLCLK, kButton, false},
        {WM_MBUTTONDOWN, kButton, false}, {WM_KEYDOWN, kEdit, false},     {WM_MOUSEMOVE, kStatic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message << " to " << std::dec << c.id);
        PostAndPump(dialog, c.id, c.message);
        auto relays = TakeRelays();
        ASSERT_EQ(c.relayed ? 1u : 0u, relays.size());
        if (c.relayed) {
            EXPECT_EQ(c.message, relays[0].message);
            EXPECT_EQ(GetDlgItem(dialog, c.id), relays[0].window);
        }
    }
    // A window outside the dialog that carries the property is not relayed.
    HWND other = Dialog();
    SetPropW(GetDlgItem(other, kButton), CToolTip::kPropName, GetPropW(GetDlgItem(dialog, kButton), CToolTip::kPropName));
    PostAndPump(other, kButton, WM_MOUSEMOVE);
    RemovePropW(GetDlgItem(other, kButton), CToolTip::kPropName);
    EXPECT_TRUE(TakeRelays().empty());
}

TEST_F(ToolTips, OneHookPerThreadUntilTheLastDialogGoes) {
    // Two dialogs of one manager, then dialogs of two managers: one hook for
    // the thread (one relay per message), removed at the last detach; each
    // manager counts its own attachments.
    HookCount first, second;
    struct Case {
        const char* name;
        HookCount* a;
        HookCount* b;
    } cases[] = {{"one manager", &first, &first}, {"two managers", &first, &second}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD thread = GetCurrentThreadId();
        HWND da = Dialog(), db = Dialog();
        CToolTip ta(c.a), tb(c.b);
        ASSERT_TRUE(ta.Attach(da));
        EXPECT_TRUE(UIProc::ToolTipHookInstalled(thread));
        ASSERT_TRUE(tb.Attach(db));
        EXPECT_EQ(2, UIProc::ToolTipAttachments(thread));
        EXPECT_EQ(c.a == c.b ? 2 : 1, c.a->count);
        EXPECT_EQ(c.a == c.b ? 2 : 1, c.b->count);
        Record(ta.Tooltip());
        Record(tb.Tooltip());
        PostAndPump(da, kButton, WM_MOUSEMOVE);
        PostAndPump(db, kButton, WM_MOUSEMOVE);
        auto relays = TakeRelays();
        EXPECT_EQ(1, RelaysTo(relays, ta.Tooltip())) << "one hook relays once";
        EXPECT_EQ(1, RelaysTo(relays, tb.Tooltip()));

        // The first dialog goes (and with it, in the second case, its
        // manager's last attachment): the other dialog keeps its tooltips.
        ta.Detach();
        EXPECT_EQ(c.a == c.b ? 1 : 0, c.a->count);
        EXPECT_TRUE(UIProc::ToolTipHookInstalled(thread));
        PostAndPump(db, kButton, WM_MOUSEMOVE);
        EXPECT_EQ(1, RelaysTo(TakeRelays(), tb.Tooltip()));

        HWND tooltip = tb.Tooltip();
        tb.Detach();
        EXPECT_EQ(0, c.a->count);
        EXPECT_EQ(0, c.b->count);
        EXPECT_FALSE(UIProc::ToolTipHookInstalled(thread));
        EXPECT_EQ(0, UIProc::ToolTipAttachments(thread));
        EXPECT_FALSE(IsWindow(tooltip));
        PostAndPump(db, kButton, WM_MOUSEMOVE);
        EXPECT_TRUE(TakeRelays().empty());
    }
}

TEST_F(ToolTips, DialogsOnTwoThreadsRelayTheirOwnThreadsMessagesOnly) {
    HookCount manager, otherManager;
    HWND mine = Dialog();
    HWND attachedElsewhere = Dialog();  // made here, attached by the other thread
    CToolTip tips(&manager);
    ASSERT_TRUE(tips.Attach(mine));
    Record(tips.Tooltip());

    std::promise<HWND> made;
    std::promise<void> posted, checked;
    std::vector<Relay> seenThere;
    HWND theirs = nullptr, theirTooltip = nullptr, foreignTooltip = nullptr;
    DWORD otherId = 0;
    std::thread other([&] {
        otherId = GetCurrentThreadId();
        HWND dialog = MakeDialog();
        CToolTip t(&otherManager), foreign(&otherManager);
        t.Attach(dialog);
        foreign.Attach(attachedElsewhere);
        Record(t.Tooltip());
        Record(foreign.Tooltip());
        theirTooltip = t.Tooltip();
        foreignTooltip = foreign.Tooltip();
        made.set_value(dialog);
        posted.get_future().wait();
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        checked.get_future().wait();
        t.Detach();
        foreign.Detach();
        DestroyWindow(dialog);
    });
    theirs = made.get_future().get();
    EXPECT_NE(nullptr, theirTooltip);
    EXPECT_TRUE(UIProc::ToolTipHookInstalled(GetCurrentThreadId()));
    EXPECT_EQ(2, UIProc::ToolTipAttachments(otherId));
    EXPECT_EQ(1, UIProc::ToolTipAttachments(GetCurrentThreadId()));
    // Messages to each dialog; each thread takes those of its own windows.
    PostMessageW(GetDlgItem(theirs, kButton), WM_MOUSEMOVE, 0, 0);
    PostAndPump(mine, kButton, WM_MOUSEMOVE);
    // A window of this thread carrying the other thread's record.
    PostAndPump(attachedElsewhere, kButton, WM_MOUSEMOVE);
    posted.set_value();
    checked.set_value();
    other.join();
    auto relays = TakeRelays();
    EXPECT_EQ(1, RelaysTo(relays, tips.Tooltip()));
    EXPECT_EQ(1, RelaysTo(relays, theirTooltip));
    EXPECT_EQ(0, RelaysTo(relays, foreignTooltip)) << "this thread's hook skips the other thread's records";
    EXPECT_EQ(0, otherManager.count);
    tips.Detach();
    EXPECT_EQ(0, manager.count);
}

TEST_F(ToolTips, AttachFailuresLeaveNothingCounted) {
    HWND dialog = Dialog();
    {
        CToolTip tips(nullptr);
        EXPECT_FALSE(tips.Attach(dialog));
        EXPECT_EQ(nullptr, tips.Tooltip());
    }
    HookCount manager;
    {
        // The tooltip control cannot be made for a window that is gone.
        HWND gone = Dialog();
        DestroyWindow(gone);
        CToolTip tips(&manager);
        EXPECT_FALSE(tips.Attach(gone));
        tips.Detach();
        EXPECT_EQ(0, manager.count) << "a detach after a failed attach gives nothing back";
    }
    {
        // Attached twice: one attachment, one tooltip control.
        CToolTip tips(&manager);
        ASSERT_TRUE(tips.Attach(dialog));
        HWND first = tips.Tooltip();
        ASSERT_TRUE(tips.Attach(dialog));
        EXPECT_FALSE(IsWindow(first));
        EXPECT_EQ(1, manager.count);
        EXPECT_EQ(1, UIProc::ToolTipAttachments(GetCurrentThreadId()));
        EXPECT_EQ(2, SendMessageW(tips.Tooltip(), TTM_GETTOOLCOUNT, 0, 0));
        // Deleted while attached: detached by its destructor.
    }
    EXPECT_EQ(0, manager.count);
    EXPECT_FALSE(UIProc::ToolTipHookInstalled(GetCurrentThreadId()));
    EXPECT_EQ(nullptr, GetPropW(GetDlgItem(dialog, kButton), CToolTip::kPropName));
}

TEST_F(ToolTips, SheetsOnManyThreadsShareTheHookMap) {
    // Each thread attaches and detaches dialogs over and over while the
    // others do the same; every thread ends without a hook.
    HookCount managers[4];
    std::vector<std::thread> threads;
    std::vector<DWORD> ids(4);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            ids[size_t(i)] = GetCurrentThreadId();
            HWND a = MakeDialog(), b = MakeDialog();
            for (int n = 0; n < 25; ++n) {
                CToolTip ta(&managers[i]), tb(&managers[(i + 1) % 4]);
                ta.Attach(a);
                tb.Attach(b);
                ta.Detach();
            }
            DestroyWindow(a);
            DestroyWindow(b);
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(UIProc::ToolTipHookInstalled(ids[size_t(i)]));
        EXPECT_EQ(0, managers[i].count);
    }
}

}  // namespace
