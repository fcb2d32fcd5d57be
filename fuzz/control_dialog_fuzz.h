// The dialog of the settings-control fuzz targets: the first bytes of the
// input make a dialog's control table (ids of the by-id classes and generic
// kinds 1-7, their windows with the styles the input picks) and an up-down
// beside the first window, as a spin edit's; the control objects come from
// the settings factory as a dialog makes them.  Every create-flagged entry
// makes one control object (each of these ids and kinds has its class).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"
#include "platform/window/dialog.h"
#include "platform/window/tmplwriter.h"
#include "ui/controls/factory.h"
#include "ui/ddi/iuiresource.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/psdlgobj.h"

namespace control_dialog_fuzz {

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
    void U16(uint16_t v) { zv::dlg::Put16(bytes_, v); }
    void U32(uint32_t v) { zv::dlg::Put32(bytes_, v); }
    void Text(const char16_t* t) { zv::dlg::PutText(bytes_, t); }
    void Align() { zv::dlg::Align4(bytes_); }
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


// The dialog made from the input, destroyed whole.
struct FuzzDialog {
    std::vector<ControlTableEntry> table;
    std::vector<Made> made;
    UIProc::CNormalDlg* dialog = nullptr;
    HWND parent = nullptr, upDown = nullptr;
    FuzzDialog(const FuzzDialog&) = delete;
    FuzzDialog& operator=(const FuzzDialog&) = delete;
    explicit FuzzDialog(fuzz_input::Reader& in) {
        // The control table and the dialog's windows.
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

        dialog = new UIProc::CNormalDlg(nullptr, 1, -1);
        dialog->SetControlTable(table.data());
        parent = zv::CreateDialogFromBytes(nullptr, block.data(), block.size(), nullptr, UIProc::ModalDlgProc,
                                                UIProc::DialogParam(dialog));
        if (parent == nullptr) std::abort();
        for (Made& m : made) m.window = GetDlgItem(parent, m.id);
        upDown = GetDlgItem(parent, kUpDownId);
        SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(made[0].window), 0);
        // Every create-flagged entry made one control object (each of these ids
        // and kinds has its class).
        const size_t flagged =
            size_t(std::count_if(table.begin(), table.end(), [](const ControlTableEntry& e) { return e.create != 0; }));
        if (dialog->Controls().size() != flagged) std::abort();
    }
    ~FuzzDialog() {
        if (parent != nullptr) DestroyWindow(parent);
        delete dialog;
    }
};

}  // namespace control_dialog_fuzz
