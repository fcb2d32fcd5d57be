// Fuzz target for the buttons that end the settings dialogs and for the
// notice the user can hide, on the sample printer of the fuzz root: the
// input gives the notice's text (any UTF-16, any number of lines) and style,
// the key states, and what a person does in two nested sub-dialogs of the
// sample's layout page (1236 opened by 10155, 1246 opened from it by 10165):
// toggling their check boxes, opening the inner dialog, OK, Cancel,
// Default, Esc and the close box, in any order; then the stamp and tint
// dialogs (1218, 1219) opened by the layout page's add and set buttons, with
// marks of the input's ids and names (any length) in the lists, texts and
// attribute values from the input, typing, the field dialog (1242) and the
// dialogs' buttons.
// Invariants: the notice's window is never empty or larger than the screen;
// a sub-dialog left by Cancel, Esc or the close box leaves the UI core's
// current items as they were when it opened, at every nesting level; no
// snapshot of the sub-dialogs is left behind, also by the stamp dialogs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/gdi/measure.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/factory.h"
#include "ui/controls/nexthidemsg.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uiprocmgr.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

constexpr WORD kPage = 1001, kOuter = 1236, kInner = 1246;

using fuzz_check::Require;

UICore::CUICore* Xml(UIProc::CUIProcMgr* m) { return dynamic_cast<UICore::CUICore*>(m->Core()); }

// A function's current item: its id and text.
struct Setting {
    DWORD function = 0;
    LONG id = 0;
    std::u16string text;
    bool operator==(const Setting&) const = default;
};

// Every function's current item (functions 1 to 1100), hidden and disabled
// functions' too: a Cancel restores them all.
std::vector<Setting> Settings(UIProc::CUIProcMgr* m) {
    static const std::vector<DWORD> functions = [m] {
        std::vector<DWORD> ids, out;
        Xml(m)->GetFunctionIds(ids);
        for (DWORD f : ids)
            if (f >= 1 && f <= 1100) out.push_back(f);
        return out;
    }();
    // Each entry made in place (a move of every entry into the vector, at
    // -O0, was a third of this check).
    UICore::CUICore* core = Xml(m);
    std::vector<Setting> out;
    out.reserve(functions.size());
    for (DWORD f : functions) {
        const UICore::CCoreItemInfo* item = core->GetCurrentItem(f);
        if (item == nullptr) continue;
        Setting& s = out.emplace_back();
        s.function = f;
        item->GetId(&s.id);
        if (const UICore::CCoreBaseInfo* y = item->FindChild(u"y")) s.text = y->Text();
    }
    return out;
}

// A sub-dialog that checks, as its window goes, that Cancel left the
// settings as they were when it was made.
class CheckedDialog : public UIProc::CNormalDlg {
public:
    CheckedDialog(UIProc::CUIProcMgr* m, WORD t, LONG slot) : CNormalDlg(m, t, slot), before_(Settings(m)) { ++made; }
    static inline int made = 0;
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_DESTROY) {
            INT_PTR result = 0;
            if (zv::DialogEnded(hwnd, &result) && result == IDCANCEL)
                Require(Settings(Manager()) == before_, "Cancel left changed settings");
        }
        return CNormalDlg::WindowProc(hwnd, msg, wParam, lParam);
    }
private:
    std::vector<Setting> before_;
};

zv::InputStep Step(zv::InputStep::Op op, int control, int value = 0) {
    zv::InputStep s;
    s.op = op;
    s.control = control;
    s.value = value;
    return s;
}

// One sub-dialog's steps from the input; every script ends with Esc, so the
// dialog is always left through its Cancel button.
std::vector<zv::InputStep> Steps(fuzz_input::Reader& in, WORD dialog) {
    std::vector<zv::InputStep> steps;
    const int count = in.get<uint8_t>() % 6;
    for (int i = 0; i < count; ++i) {
        switch (in.get<uint8_t>() % 7) {
        case 0: steps.push_back(Step(zv::InputStep::Click, dialog == kOuter ? 12110 : 12111)); break;
        case 1: steps.push_back(Step(zv::InputStep::Click, dialog == kOuter ? 10165 : 12111)); break;
        case 2: steps.push_back(Step(zv::InputStep::Click, IDOK)); break;
        case 3: steps.push_back(Step(zv::InputStep::Click, IDCANCEL)); break;
        case 4: steps.push_back(Step(zv::InputStep::Click, UIProc::kDefaultButtonId)); break;
        case 5: steps.push_back(Step(zv::InputStep::Key, 0, VK_ESCAPE)); break;
        default: steps.push_back(Step(zv::InputStep::Hover, IDOK)); break;  // the close box
        }
    }
    steps.push_back(Step(zv::InputStep::Key, 0, VK_ESCAPE));
    return steps;
}

// A UTF-16 text of the input: up to `longest` characters, byte pairs "\r\n"
// where the input has a 0.
std::u16string Text(fuzz_input::Reader& in, size_t longest) {
    std::u16string text;
    const size_t length = in.get<uint8_t>() % (longest + 1);
    for (size_t i = 0; i < length && in.n >= 2; ++i) {
        const char16_t c = in.get<char16_t>();
        if (c == 0)
            text += u"\r\n";
        else
            text.push_back(c);
    }
    return text;
}

// The steps in a stamp or tint dialog; each script ends with Esc.
std::vector<zv::InputStep> StampSteps(fuzz_input::Reader& in, WORD dialog) {
    const bool stamp = dialog == 1218;
    std::vector<zv::InputStep> steps;
    const int count = in.get<uint8_t>() % 8;
    for (int i = 0; i < count; ++i) {
        const uint8_t op = in.get<uint8_t>();
        zv::InputStep s;
        switch (op % 10) {
        case 0:
        case 1: {
            static const int kStampEdits[] = {16706, 16710, 16711, 16752, 16760};
            static const int kTintEdits[] = {16783, 16787, 16811};
            s = Step(op % 10 == 0 ? zv::InputStep::SetText : zv::InputStep::Type,
                     stamp ? kStampEdits[(op >> 4) % 5] : kTintEdits[(op >> 4) % 3]);
            s.text = Text(in, 80);
            break;
        }
        case 2: s = Step(zv::InputStep::Click, stamp ? 16713 : 16788); break;  // the field dialog
        case 3: s = Step(zv::InputStep::Click, stamp ? 16708 : 16785); break;  // delete (asked)
        case 4: s = Step(zv::InputStep::Click, stamp ? (op & 0x10 ? 16716 : 16715) : 16799 + (op >> 4) % 2); break;
        case 5: s = Step(zv::InputStep::Track, stamp ? 16756 : 16815, in.get<int16_t>()); break;
        case 6: s = Step(zv::InputStep::Choose, stamp ? 16705 : 16782, in.get<uint8_t>() % 12); break;
        case 7: s = Step(zv::InputStep::Click, (op & 0x10) ? UIProc::kDefaultButtonId : IDOK); break;
        case 8: s = Step(zv::InputStep::AnswerBox, 0, (op & 0x10) ? IDYES : IDNO); break;
        default: s = Step(zv::InputStep::Focus, stamp ? 16711 : 16787); break;
        }
        steps.push_back(s);
    }
    zv::InputStep cancelFile = Step(zv::InputStep::AnswerFile, 0, 1);
    steps.insert(steps.begin(), cancelFile);
    steps.push_back(Step(zv::InputStep::Key, 0, VK_ESCAPE));
    return steps;
}

// A mark of the input in a list (a user item, so it can go again).
void AddMark(UICore::CUICore* core, DWORD function, LONG id, const std::u16string& name) {
    auto* item = new UICore::CCoreItemInfo();
    item->SetTagName(u"E");
    item->SetAttributeInt(nullptr, u"a", id);
    item->SetText(u"z", name.c_str());
    if (!core->AddItem(function, item, 1, 0)) delete item;
}

// The stamp part: marks, texts and values from the input, one of the layout
// page's stamp buttons pressed, the dialog it opens played.
void StampDialogs(fuzz_input::Reader& in, UIProc::CUIProcMgr* manager, HWND page) {
    UICore::CUICore* core = Xml(manager);
    const int marks = in.get<uint8_t>() % 4;
    for (int i = 0; i < marks; ++i) {
        const LONG id = 760 + in.get<uint8_t>() % 24;
        const std::u16string name = Text(in, 60);
        for (DWORD f : (i & 1) ? std::vector<DWORD>{239, 211, 250} : std::vector<DWORD>{238, 210, 249})
            AddMark(core, f, id, name);
    }
    core->SetCurrentItemText(620, Text(in, 90).c_str());
    core->SetCurrentItemText(614, Text(in, 90).c_str());
    for (DWORD f : {210u, 211u, 212u, 213u, 227u, 229u, 516u, 515u, 586u, 594u, 801u, 813u})
        core->SelectItemById(f, in.get<uint16_t>() % 800, 0, 0);
    static const int kButtons[] = {15824, 15825, 10601, 15822};
    const int button = kButtons[in.get<uint8_t>() % 4];
    const WORD dialog = button == 15824 || button == 10601 ? 1218 : 1219;
    zv::ClearInput();
    zv::InputScript s;
    s.templateId = dialog;
    s.steps = StampSteps(in, dialog);
    zv::SetDialogInput(s);
    zv::InputScript field;
    field.templateId = 1242;
    field.steps = {Step(zv::InputStep::Click, 16841 + in.get<uint8_t>() % 8), Step(zv::InputStep::Key, 0, VK_ESCAPE)};
    zv::SetDialogInput(field);
    zv::PerformInputStep(page, Step(zv::InputStep::Click, button));
    // The marks of this run go again.
    for (DWORD f : {238u, 210u, 249u, 239u, 211u, 250u}) {
        std::vector<UICore::CCoreItemInfo*> items;
        core->GetItems(f, items);
        for (UICore::CCoreItemInfo* item : items) {
            LONG id = 0;
            if (item->GetAttributeInt(nullptr, u"a", &id) && id >= 760 && item->IsUserItem())
                core->RemoveItemById(f, DWORD(id), 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HANDLE printer = [] {
        HANDLE h = InstallSamplePrinter();
        const fs::path folder = zv::spool::DriverFolder(kDriver);
        const fs::path samples = ZV_SAMPLE_DIR;
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"}) Copy(samples / "model" / f, folder / f);
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        UIProc::InstallControlFactory();
        for (WORD t : {kOuter, kInner})
            UIProc::RegisterModalDialogClass(t, [](UIProc::CUIProcMgr* m, WORD id, LONG slot, LPARAM) {
                return new CheckedDialog(m, id, slot);
            });
        // The close box: WM_CLOSE, as the desktop sends it.
        zv::SetInputObserver([](HWND dlg, const zv::InputStep& s) {
            if (s.op == zv::InputStep::Hover && s.control == IDOK) SendMessageW(dlg, WM_CLOSE, 0, 0);
        });
        return h;
    }();
    static auto* manager = [] {
        auto* m = new UIProc::CUIProcMgr(kPrinter, printer, 0, 0);
        Require(m->Initialize(nullptr, 1) == 1, "the sample's manager cannot be opened");
        return m;
    }();
    fuzz_input::Reader in{data, size};

    // Key states while the dialogs run.
    const uint8_t keys = in.get<uint8_t>();
    zv::SetKeyDown(VK_CONTROL, keys & 1);
    zv::SetKeyDown(VK_SHIFT, keys & 2);

    // The notice: its style and text.
    const UINT style = in.get<uint8_t>();
    std::u16string text;
    const size_t length = in.get<uint16_t>() % 600;
    for (size_t i = 0; i < length && in.n >= 2; ++i) {
        char16_t c = in.get<char16_t>();
        if (c == 0) c = u'\n';
        text.push_back(c);
    }
    zv::ClearInput();
    zv::InputScript notice;
    notice.templateId = UIProc::kNextHideMessageDialog;
    notice.steps = {Step(zv::InputStep::Hover, UIProc::kMessageLabelId), Step(zv::InputStep::Click, IDOK)};
    zv::SetDialogInput(notice);
    {
        UIProc::CNextHideMsgDlg dialog(manager, 5031, 2002, style, text);
        RECT r{};
        zv::SetInputObserver([&r](HWND dlg, const zv::InputStep& s) {
            if (s.op == zv::InputStep::Hover && s.control == IDOK) SendMessageW(dlg, WM_CLOSE, 0, 0);
            if (r.right == 0) GetWindowRect(dlg, &r);
        });
        Require(dialog.DoModal(nullptr) == IDOK, "the notice did not end with OK");
        Require(r.right > r.left && r.bottom > r.top, "an empty notice window");
        Require(r.right - r.left <= GetSystemMetrics(SM_CXSCREEN) && r.bottom - r.top <= GetSystemMetrics(SM_CYSCREEN),
              "a notice larger than the screen");
        zv::SetInputObserver([](HWND dlg, const zv::InputStep& s) {
            if (s.op == zv::InputStep::Hover && s.control == IDOK) SendMessageW(dlg, WM_CLOSE, 0, 0);
        });
    }

    // The nested sub-dialogs from a page.
    zv::ClearInput();
    for (WORD t : {kOuter, kInner}) {
        zv::InputScript s;
        s.templateId = t;
        s.steps = Steps(in, t);
        zv::SetDialogInput(s);
    }
    const BYTE* bytes = nullptr;
    size_t templateSize = 0;
    Require(manager->Templates().GetDlgTemplate(&manager->Resources(), kPage, &bytes, &templateSize),
          "the sample has no layout page");
    auto page = std::make_unique<UIProc::CNormalDlg>(manager, kPage, -1);
    // The page is a child window: it gets a frame, as a sheet gives it one.
    HWND frame = CreateWindowExW(0, u"Static", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    HWND window = zv::CreateDialogFromBytes(nullptr, bytes, templateSize, frame, UIProc::ModalDlgProc,
                                            UIProc::DialogParam(page.get()));
    Require(window != nullptr, "the layout page cannot be made");
    zv::InputStep open = Step(zv::InputStep::Click, 10155);
    CheckedDialog::made = 0;
    zv::PerformInputStep(window, open);
    Require(CheckedDialog::made >= 1, "the sub-dialog did not open");
    if (in.n > 0) StampDialogs(in, manager, window);
    DestroyWindow(window);
    DestroyWindow(frame);
    page.reset();
    for (LONG slot : {0, 1}) Require(Xml(manager)->RestoreSnapshot(slot) == 0, "a snapshot was left behind");
    // Every list's id index made again for the lists as they are now (the
    // marks gone): an index made while the marks were there would be made
    // again in the next input, so that its allocations and frees would
    // differ with the number of marks and libFuzzer would look for a leak.
    static const std::vector<DWORD> functions = [] {
        std::vector<DWORD> ids;
        Xml(manager)->GetFunctionIds(ids);
        return ids;
    }();
    UICore::CUICore* core = Xml(manager);
    for (DWORD f : functions) core->FindItem(f, 0);
    zv::SetKeyDown(VK_CONTROL, false);
    zv::SetKeyDown(VK_SHIFT, false);
    return 0;
}
