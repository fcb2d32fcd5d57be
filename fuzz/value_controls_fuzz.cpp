// Fuzz target for the value controls on the headless window system: the
// first bytes make a dialog's control table (ids of the by-id classes and
// generic kinds 1-7, their windows with the styles the input picks), the
// control objects come from the settings factory as a dialog makes them,
// and the rest is a script of what a person does: typing any UTF-16 (a long
// text too), replacing the text, moving the selection, leaving an edit,
// moving track bars and up-down controls, choosing entries and clicking.
// Invariants: every create-flagged entry makes one control object, the
// caret stays inside every edit's text, the dialog and its controls go away
// whole (the sanitizer build sees every leak).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/factory.h"
#include "ui/ddi/iuiresource.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/psdlgobj.h"

namespace {

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const INT_PTR handled = UIProc::ModalDlgProc(hwnd, msg, wParam, lParam);
    return handled ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// By-id classes of the value controls (kind 0) and ids for the generic kinds.
constexpr WORD kByIdIds[] = {17002, 17005, 17407, 17410, 10106, 10109, 10103, 10104, 16749, 10112};

struct Made {
    WORD id;
    int kind;   // the generic kind, or 0 with a by-id class
    HWND window;
};

HWND MakeWindow(HWND parent, WORD id, int kind, uint8_t style) {
    const WCHAR* cls = u"Edit";
    DWORD s = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    switch (kind) {
    case 1: cls = u"ComboBox"; s |= CBS_DROPDOWNLIST; break;
    case 3: cls = u"msctls_trackbar32"; break;
    case 4: cls = u"Button"; s |= BS_AUTOCHECKBOX; break;
    case 6: cls = u"Button"; s |= BS_AUTORADIOBUTTON; break;
    case 7: cls = u"ListBox"; s |= LBS_NOTIFY | ((style & 1) ? LBS_MULTIPLESEL : 0); break;
    default: s |= (style & 1) ? ES_MULTILINE : ES_AUTOHSCROLL; break;
    }
    return CreateWindowExW(0, cls, u"", s, 4, 4 + 14 * (id % 8), 60, 12, parent, reinterpret_cast<HMENU>(uintptr_t(id)),
                           nullptr, nullptr);
}

int KindOfId(WORD id) {
    switch (id) {
    case 10106: return 1;
    case 10112: return 3;
    case 10109: return 4;
    case 10103:
    case 10104: return 6;
    case 16749: return 7;
    default: return 5;  // the job texts are edits
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"zvfuzzvaluedialog";
        RegisterClassW(&wc);
        UIProc::InstallControlFactory();
        return true;
    }();
    (void)setUp;
    fuzz_input::Reader in{data, size};

    HWND parent = CreateWindowExW(0, u"zvfuzzvaluedialog", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                  nullptr);
    if (parent == nullptr) return 0;
    // The control table.
    std::vector<ControlTableEntry> table;
    std::vector<Made> made;
    const int count = 1 + in.get<uint8_t>() % 8;
    for (int i = 0; i < count; ++i) {
        const uint8_t pick = in.get<uint8_t>();
        const uint8_t style = in.get<uint8_t>();
        const bool byId = pick & 0x80;
        const WORD id = byId ? kByIdIds[pick % std::size(kByIdIds)] : WORD(1000 + i);
        const int kind = byId ? 0 : 1 + pick % 7;
        if (GetDlgItem(parent, id) != nullptr) continue;
        HWND w = MakeWindow(parent, id, byId ? KindOfId(id) : kind, style);
        if (w == nullptr) continue;
        ControlTableEntry e{};
        e.controlId = id;
        e.create = (style & 0x80) ? 0 : 1;
        e.kind = DWORD(kind);
        table.push_back(e);
        made.push_back({id, byId ? KindOfId(id) : kind, w});
    }
    table.push_back(ControlTableEntry{});
    // An up-down beside the first window, as a spin edit's.
    HWND upDown = CreateWindowExW(0, u"msctls_updown32", u"", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, 70, 4, 8, 12,
                                  parent, reinterpret_cast<HMENU>(uintptr_t(2000)), nullptr, nullptr);
    if (upDown != nullptr && !made.empty()) SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(made[0].window), 0);

    auto* dialog = new UIProc::CNormalDlg(nullptr, 1, -1);
    dialog->SetControlTable(table.data());
    UIProc::ModalDlgProc(parent, WM_INITDIALOG, 0, UIProc::DialogParam(dialog));
    // Every create-flagged entry made one control object (each of these ids
    // and kinds has its class).
    const size_t flagged = size_t(std::count_if(table.begin(), table.end(), [](const ControlTableEntry& e) { return e.create != 0; }));
    if (dialog->Controls().size() != flagged) std::abort();

    const int steps = in.get<uint8_t>() % 48;
    for (int s = 0; s < steps && in.n > 0 && !made.empty(); ++s) {
        const uint8_t op = in.get<uint8_t>();
        const Made& m = made[in.get<uint8_t>() % made.size()];
        const int32_t value = in.get<int32_t>();
        switch (op % 9) {
        case 0: {  // type a few characters, any code units
            SetFocus(m.window);
            const int n = in.get<uint8_t>() % 12;
            for (int k = 0; k < n; ++k) SendMessageW(m.window, WM_CHAR, WPARAM(in.get<uint16_t>()), 1);
            break;
        }
        case 1: {  // replace the text: short, or long
            const size_t n = (value & 1) ? 10000 : size_t(in.get<uint8_t>() % 40);
            std::u16string text(n, u'7');
            for (size_t k = 0; k < n && k < 64; ++k) text[k] = char16_t(in.get<uint16_t>());
            std::replace(text.begin(), text.end(), u'\0', u'1');
            SetWindowTextW(m.window, text.c_str());
            break;
        }
        case 2: SendMessageW(m.window, EM_SETSEL, WPARAM(intptr_t(int16_t(value))), LPARAM(int16_t(value >> 16))); break;
        case 3:  // leave the edit
            SetFocus(m.window);
            SetFocus(made[size_t(value & 0xFF) % made.size()].window);
            break;
        case 4:  // move a track bar
            SendMessageW(m.window, TBM_SETPOS, TRUE, value);
            SendMessageW(parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(m.window));
            break;
        case 5:  // spin the up-down
            if (upDown != nullptr) {
                SendMessageW(upDown, UDM_SETRANGE32, WPARAM(int16_t(value)), LPARAM(int16_t(value >> 16)));
                SendMessageW(upDown, UDM_SETPOS32, 0, in.get<int32_t>());
                SendMessageW(parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(upDown));
            }
            break;
        case 6:  // choose an entry
            if (m.kind == 1) {
                SendMessageW(m.window, CB_SETCURSEL, WPARAM(value % 16), 0);
                SendMessageW(parent, WM_COMMAND, MAKEWPARAM(m.id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(m.window));
            } else if (m.kind == 7) {
                SendMessageW(m.window, LB_SETSEL, value & 0x100, LPARAM(value % 16));
                SendMessageW(m.window, LB_SETCURSEL, WPARAM(value % 16), 0);
                SendMessageW(parent, WM_COMMAND, MAKEWPARAM(m.id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(m.window));
            }
            break;
        case 7: SendMessageW(m.window, BM_CLICK, 0, 0); break;
        default: dialog->RefreshAll(value & 1); break;
        }
        // The caret stays inside every edit's text.
        for (const Made& e : made) {
            if (e.kind != 2 && e.kind != 5) continue;
            DWORD a = 0, b = 0;
            SendMessageW(e.window, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
            const DWORD n = DWORD(GetWindowTextLengthW(e.window));
            if (a > n || b > n) std::abort();
        }
    }
    DestroyWindow(parent);
    delete dialog;
    return 0;
}
