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
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/control_dialog_fuzz.h"

using namespace control_dialog_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = (UIProc::InstallControlFactory(), true);
    (void)setUp;
    fuzz_input::Reader in{data, size};
    FuzzDialog d(in);
    const std::vector<Made>& made = d.made;
    UIProc::CNormalDlg* dialog = d.dialog;
    HWND parent = d.parent;
    HWND upDown = d.upDown;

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
            {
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
    return 0;
}
