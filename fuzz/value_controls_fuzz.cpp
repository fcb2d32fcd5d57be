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
#include "platform/window/window.h"
#include "platform/window/dialog.h"
#include "ui/controls/factory.h"
#include "ui/ddi/iuiresource.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/psdlgobj.h"

namespace {

// By-id classes of the value controls (kind 0) and ids for the generic kinds.
constexpr WORD kByIdIds[] = {17002, 17005, 17407, 17410, 10106, 10109, 10103, 10104, 16749, 10112};
constexpr WORD kUpDownId = 2000;

struct Made {
    WORD id;
    int kind;  // the window's generic kind (a by-id class counts as its kind)
    HWND window = nullptr;
};

// A plain dialog template with a font and one item per control.
class TemplateBytes {
public:
    TemplateBytes() {
        U32(0x40 | WS_POPUP);  // DS_SETFONT
        U32(0);
        U16(0);  // the count, set by Finish
        U16(0), U16(0), U16(200), U16(150);
        U16(0), U16(0), U16(0);  // no menu, class or caption
        U16(8);
        Text(u"MS Shell Dlg");
    }
    void Item(DWORD style, WORD id, WORD atom, const char16_t* className, int row) {
        Align();
        U32(style | WS_CHILD | WS_VISIBLE);
        U32(0);
        U16(4), U16(uint16_t(4 + 14 * row)), U16(60), U16(12);
        U16(id);
        if (className == nullptr) {
            U16(0xFFFF);
            U16(atom);
        } else {
            Text(className);
        }
        U16(0);  // no text
        U16(0);  // no creation data
        ++count_;
    }
    const std::vector<uint8_t>& Finish() {
        Align();
        bytes_[8] = uint8_t(count_);
        bytes_[9] = uint8_t(count_ >> 8);
        return bytes_;
    }

private:
    void U16(uint16_t v) {
        bytes_.push_back(uint8_t(v));
        bytes_.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void Text(const char16_t* t) {
        for (; *t; ++t) U16(uint16_t(*t));
        U16(0);
    }
    void Align() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    std::vector<uint8_t> bytes_;
    uint16_t count_ = 0;
};

void AddWindow(TemplateBytes& t, WORD id, int kind, uint8_t style, int row) {
    switch (kind) {
    case 1: t.Item(CBS_DROPDOWNLIST, id, ATOM_COMBOBOX, nullptr, row); break;
    case 3: t.Item(0, id, 0, u"msctls_trackbar32", row); break;
    case 4: t.Item(BS_AUTOCHECKBOX, id, ATOM_BUTTON, nullptr, row); break;
    case 6: t.Item(BS_AUTORADIOBUTTON, id, ATOM_BUTTON, nullptr, row); break;
    case 7: t.Item(LBS_NOTIFY | ((style & 1) ? LBS_MULTIPLESEL : 0), id, ATOM_LISTBOX, nullptr, row); break;
    default: t.Item(WS_TABSTOP | ((style & 1) ? ES_MULTILINE : ES_AUTOHSCROLL), id, ATOM_EDIT, nullptr, row); break;
    }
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
    static const bool setUp = (UIProc::InstallControlFactory(), true);
    (void)setUp;
    fuzz_input::Reader in{data, size};

    // The control table and the dialog's windows.
    std::vector<ControlTableEntry> table;
    std::vector<Made> made;
    TemplateBytes bytes;
    const int count = 1 + in.get<uint8_t>() % 8;
    for (int i = 0; i < count; ++i) {
        const uint8_t pick = in.get<uint8_t>();
        const uint8_t style = in.get<uint8_t>();
        const bool byId = pick & 0x80;
        const WORD id = byId ? kByIdIds[pick % std::size(kByIdIds)] : WORD(1000 + i);
        if (std::any_of(made.begin(), made.end(), [id](const Made& m) { return m.id == id; })) continue;
        const int kind = byId ? 0 : 1 + pick % 7;
        const int windowKind = byId ? KindOfId(id) : kind;
        AddWindow(bytes, id, windowKind, style, int(made.size()));
        ControlTableEntry e{};
        e.controlId = id;
        e.create = (style & 0x80) ? 0 : 1;
        e.kind = DWORD(kind);
        table.push_back(e);
        made.push_back({id, windowKind});
    }
    table.push_back(ControlTableEntry{});
    // An up-down beside the first window, as a spin edit's.
    bytes.Item(UDS_SETBUDDYINT, kUpDownId, 0, u"msctls_updown32", 9);
    const std::vector<uint8_t>& block = bytes.Finish();

    auto* dialog = new UIProc::CNormalDlg(nullptr, 1, -1);
    dialog->SetControlTable(table.data());
    HWND parent = zv::CreateDialogFromBytes(nullptr, block.data(), block.size(), nullptr, UIProc::ModalDlgProc,
                                            UIProc::DialogParam(dialog));
    if (parent == nullptr) std::abort();
    for (Made& m : made) m.window = GetDlgItem(parent, m.id);
    HWND upDown = GetDlgItem(parent, kUpDownId);
    SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(made[0].window), 0);
    // Every create-flagged entry made one control object (each of these ids
    // and kinds has its class).
    const size_t flagged =
        size_t(std::count_if(table.begin(), table.end(), [](const ControlTableEntry& e) { return e.create != 0; }));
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
    DestroyWindow(parent);
    delete dialog;
    return 0;
}
