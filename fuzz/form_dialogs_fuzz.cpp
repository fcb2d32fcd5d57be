// Fuzz target for the resident-form dialogs of the sample, on the sample
// printer of the fuzz root.  The input picks one of the form dialogs
// (selection, presets, new form, edit, registration, deletion, printer
// forms, view with either preview or any other opener, login, folder),
// gives it either the sample's control table or one of its own (ids of the
// resident-form factory's table, any id, id 0, any generic kind, the create
// flag), puts form files into the forms data folder (names, attribute
// bytes, listing bits and page images from the input, or raw bytes), sets
// the texts and items of the form functions, and plays what a person does
// in the dialog and in the sub-dialogs it opens: clicks, choices and
// selections in the lists, typing, message-box and file-dialog answers,
// redraws, Esc.
// Invariants: nothing crashes or leaks (the sanitizer build); every control
// object the factories make is bound as it is made and never again while
// the dialog runs; the dialog holds each of its controls once, and holds
// exactly the ones made for it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/window/commdlg.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/ctrlbase.h"
#include "ui/controls/factory.h"
#include "ui/formdlg/formcontrols.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/weblogin.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/forms/tests/formwriter.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uiprocmgr.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

constexpr WORD kDialogs[] = {1250, 1251, 1252, 1253, 1255, 1256, 1257, 1258, 1259, 1260};

// The form functions the dialogs read and write: texts, then choices.
constexpr DWORD kTexts[] = {619, 621, 622, 623, 624, 626, 628, 632, 633, 635, 697, 698, 699};
constexpr DWORD kChoices[] = {247, 550, 585, 634, 827, 828, 829, 833, 837};

// What the factory made while the dialog ran: each control with the
// binding it was made with.
struct Made {
    UIProc::CPsDlgObj* owner;
    const UIProc::CUIData* binding;
};
std::map<UIProc::IComCtrl*, Made>& MadeControls() {
    static std::map<UIProc::IComCtrl*, Made> made;
    return made;
}
UIProc::CPsDlgObj* g_dialog = nullptr;

// The dialog's controls are the ones made for it, each once, each with the
// binding it was made with.
void CheckControls() {
    if (g_dialog == nullptr) return;
    std::set<UIProc::IComCtrl*> seen;
    for (UIProc::IComCtrl* c : g_dialog->Controls()) {
        Require(seen.insert(c).second, "a control is held twice");
        const auto m = MadeControls().find(c);
        Require(m != MadeControls().end() && m->second.owner == g_dialog, "a control the factory did not make");
        const auto* base = dynamic_cast<UIProc::CComCtrl*>(c);
        if (base == nullptr) continue;
        Require(base->Binding() != nullptr, "a control was never bound");
        Require(base->Binding() == m->second.binding, "a control was bound again");
    }
}

zv::InputStep Step(zv::InputStep::Op op, int control = 0, int value = 0) {
    zv::InputStep s;
    s.op = op;
    s.control = control;
    s.value = value;
    return s;
}

std::u16string Text(fuzz_input::Reader& in, size_t longest) {
    std::u16string text;
    const size_t length = in.get<uint8_t>() % (longest + 1);
    for (size_t i = 0; i < length && in.n >= 1; ++i) {
        const uint8_t b = in.get<uint8_t>();
        // Mostly the form-name alphabet, sometimes anything.
        text.push_back(b & 0x80 ? char16_t(b << 4 | in.get<uint8_t>()) : char16_t(b < 0x20 ? u'A' + b % 26 : b));
    }
    return text;
}

// The form files of the forms data folder.
void FormFiles(fuzz_input::Reader& in, const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    const int count = in.get<uint8_t>() % 4;
    for (int i = 0; i < count; ++i) {
        const std::string file = "F" + std::to_string(i) + ".zfp";
        const uint8_t kind = in.get<uint8_t>();
        if (kind & 0x80) {
            std::string bytes;
            const size_t n = in.get<uint16_t>() % 1400;
            for (size_t k = 0; k < n && in.n > 0; ++k) bytes.push_back(char(in.get<uint8_t>()));
            zv::ReplaceFileAtomic(folder / file, std::string_view(bytes));
            continue;
        }
        formtest::FormFileSpec f;
        f.name = zv::ToUtf8(Text(in, 30));
        f.number = in.get<uint16_t>();
        f.listed = kind & 1;
        f.value = in.get<uint16_t>();
        f.extended = kind & 2;
        f.attrFlag = in.get<uint8_t>();
        f.paperSizeId = in.get<uint16_t>();
        f.orientation = in.get<uint8_t>();
        f.resolution = in.get<uint16_t>();
        f.colour = in.get<uint8_t>();
        f.colourMode = in.get<uint8_t>();
        f.pagesPerSheet = in.get<uint8_t>();
        f.outputSizeId = in.get<uint16_t>();
        f.paperWidth = in.get<uint16_t>();
        f.paperLength = in.get<uint16_t>();
        if (kind & 4) f.pageImage = formtest::BmpImage(1 + in.get<uint8_t>() % 24, 1 + in.get<uint8_t>() % 24, 0x406080);
        formtest::WriteFormFile(folder, file, f);
    }
}

// The form functions' texts and items.
void FormFunctions(fuzz_input::Reader& in, UICore::IUICore* core, const std::u16string& dataFolder) {
    for (DWORD f : kTexts) {
        switch (in.get<uint8_t>() % 4) {
        case 0: break;
        case 1: core->SetCurrentItemText(f, u""); break;
        case 2: core->SetCurrentItemText(f, dataFolder.c_str()); break;
        default: core->SetCurrentItemText(f, Text(in, 300).c_str()); break;
        }
    }
    for (DWORD f : kChoices) core->SelectItemById(f, in.get<uint8_t>() % 6, 0, 0);
}

// A control table of the input: form-factory ids, any id, the dialog's
// standard buttons; any kind; the create flag.
std::vector<ControlTableEntry> Table(fuzz_input::Reader& in) {
    const std::vector<WORD>& ids = UIProc::EmbedFormControlIds();
    std::vector<ControlTableEntry> table;
    const int count = 1 + in.get<uint8_t>() % 12;
    for (int i = 0; i < count; ++i) {
        const uint8_t pick = in.get<uint8_t>();
        ControlTableEntry e{};
        switch (pick % 4) {
        case 0:
        case 1: e.controlId = ids[in.get<uint8_t>() % ids.size()]; break;
        case 2: e.controlId = in.get<uint16_t>(); break;
        default: e.controlId = 1 + (pick >> 2) % 2; break;
        }
        if (e.controlId == 0) break;  // the table's end
        e.kind = (pick & 0x40) ? in.get<uint8_t>() % 16 : 0;
        e.create = (pick & 0x80) ? 0 : 1;
        table.push_back(e);
    }
    table.push_back(ControlTableEntry{});
    return table;
}

// Steps over the controls of a dialog (its template's ids and the table's),
// ending with Esc.
std::vector<zv::InputStep> Steps(fuzz_input::Reader& in, const std::vector<int>& controls, int most) {
    std::vector<zv::InputStep> steps;
    const int count = in.get<uint8_t>() % (most + 1);
    for (int i = 0; i < count && !controls.empty(); ++i) {
        const uint8_t op = in.get<uint8_t>();
        const int control = controls[in.get<uint8_t>() % controls.size()];
        zv::InputStep s;
        switch (op % 10) {
        case 0:
        case 1: s = Step(zv::InputStep::Click, control); break;
        case 2: s = Step(zv::InputStep::Choose, control, in.get<uint8_t>() % 6); break;
        case 3:
            s = Step(zv::InputStep::Select, control);
            for (int k = in.get<uint8_t>() % 3; k > 0; --k) s.indices.push_back(in.get<uint8_t>() % 6);
            break;
        case 4:
            s = Step((op & 0x10) ? zv::InputStep::Type : zv::InputStep::SetText, control);
            s.text = Text(in, 40);
            break;
        case 5: s = Step(zv::InputStep::AnswerBox, 0, (op & 0x10) ? IDYES : (op & 0x20) ? IDNO : IDOK); break;
        case 6:
            s = Step(zv::InputStep::AnswerFile, 0, (op & 0x10) ? 1 : 0);
            s.text = (op & 0x20) ? u"C:\\Users\\Public\\Documents\\ZAVRO\\ZAVRO Pane!5 Data\\F0.zfp" : Text(in, 60);
            break;
        case 7: s = Step(zv::InputStep::Render); break;  // a redraw of the dialog
        case 8: s = Step(zv::InputStep::Key, control, (op & 0x10) ? VK_RETURN : VK_SPACE); break;
        default: s = Step(zv::InputStep::Command, 0, control); break;
        }
        steps.push_back(s);
    }
    steps.push_back(Step(zv::InputStep::Key, 0, VK_ESCAPE));
    return steps;
}

// The window ids of a dialog template's control table.
std::vector<int> TemplateControls(UIProc::CUIProcMgr* manager, WORD id) {
    std::vector<int> ids;
    if (const ControlTableEntry* e = UIProc::FindDialogResource(id, manager))
        for (; e->controlId != 0; ++e) ids.push_back(int(e->controlId & 0xFFFF));
    ids.push_back(IDOK);
    ids.push_back(IDCANCEL);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HANDLE printer = [] {
        HANDLE h = InstallSamplePrinter();
        const fs::path folder = zv::spool::DriverFolder(kDriver);
        const fs::path samples = ZV_SAMPLE_DIR;
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"}) Copy(samples / "model" / f, folder / f);
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        UIProc::RegisterFormDialogClasses();
        UIProc::RegisterFormControls();
        // The settings factory, each control it makes recorded with its binding.
        UIProc::SetControlFactory([](DWORD code, UIProc::CPsDlgObj* owner) -> UIProc::IComCtrl* {
            UIProc::IComCtrl* c = UIProc::CreateSettingsControl(code, owner);
            if (c != nullptr) {
                const auto* base = dynamic_cast<UIProc::CComCtrl*>(c);
                MadeControls()[c] = {owner, base != nullptr ? base->Binding() : nullptr};
            }
            return c;
        });
        // After each step: the controls checked; a render step redraws.
        zv::SetInputObserver([](HWND dlg, const zv::InputStep& s) {
            if (s.op == zv::InputStep::Render) {
                InvalidateRect(dlg, nullptr, TRUE);
                UpdateWindow(dlg);
            }
            CheckControls();
        });
        return h;
    }();
    static auto* manager = [] {
        auto* m = new UIProc::CUIProcMgr(kPrinter, printer, 0, 0);
        Require(m->Initialize(nullptr, 1) == 1, "the sample's manager cannot be opened");
        return m;
    }();
    static const std::u16string dataFolder = [] {
        WCHAR f[Forms::kMaxPath] = {};
        Require(Forms::GetFormDataFolder(f) == 1, "no forms data folder");
        return std::u16string(f);
    }();
    fuzz_input::Reader in{data, size};
    const WORD id = kDialogs[in.get<uint8_t>() % std::size(kDialogs)];
    const uint8_t flags = in.get<uint8_t>();
    FormFiles(in, zv::MapPath(dataFolder));
    FormFunctions(in, manager->Core(), dataFolder);
    // The opener's parameter: the view dialog's side (or any number), the
    // login's password buffer for the password dialog.
    UIProc::LoginPassword password;
    LPARAM parameter = (flags & 2) ? LPARAM(in.get<uint16_t>()) : (flags & 4) ? 19026 : 19021;
    if (id == UIProc::kPasswordDialog) parameter = reinterpret_cast<LPARAM>(&password);
    std::vector<ControlTableEntry> table;
    if (flags & 1) table = Table(in);

    // The scripts: the dialog's, then one for each sub-dialog it may open.
    zv::ClearInput();
    zv::ClearAnswers();
    std::vector<int> controls = TemplateControls(manager, id);
    for (const ControlTableEntry& e : table)
        if (e.controlId != 0) controls.push_back(int(e.controlId & 0xFFFF));
    zv::InputScript script;
    script.templateId = id;
    script.steps = Steps(in, controls, 10);
    script.steps.insert(script.steps.begin(), Step(zv::InputStep::Render));  // checks the controls first
    for (WORD sub : kDialogs) {
        if (sub == id) continue;
        zv::InputScript s;
        s.templateId = sub;
        s.steps = Steps(in, TemplateControls(manager, sub), 3);
        zv::SetDialogInput(s);
    }
    zv::SetDialogInput(script);

    MadeControls().clear();
    UIProc::CPsDlgObj* dialog = UIProc::CreateModalDialog(manager, id, -1, parameter);
    Require(dialog != nullptr, "no dialog object for a form dialog");
    if (flags & 1) dialog->SetControlTable(table.data());
    g_dialog = dialog;
    dialog->DoModal(nullptr);
    g_dialog = nullptr;
    delete dialog;
    zv::ClearInput();
    zv::ClearAnswers();
    zv::TakeWindowEvents();
    MadeControls().clear();
    return 0;
}
