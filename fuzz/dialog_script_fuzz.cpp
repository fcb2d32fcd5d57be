// Fuzz target for the dialog scripts of the host tool and the tests, played
// on dialogs of settings controls. The first byte chooses the dialog:
//   0xF0-0xFF  a page or sub-dialog of the sample printer's model (the next
//              byte picks its template among those of the model's
//              dialog-template XML), with its own control table and page-data
//              bindings, up to three entries of the table changed by the input
//              (kind and create flag), made as the sheet makes a page;
//   0xE8-0xEF  a main page of the sample (1000 or 1001, its settings
//              preview, quality pictures, paper, tray, job-arranger, zoom and
//              stamp controls): the next bytes are the model values (current
//              items of the functions they read, the numbers of copies, zoom
//              and correction strength), the rest the script, whose "dialog"
//              sections play the sub-dialogs the page opens;
//   otherwise  a dialog of settings controls built from the input
//              (fuzz/control_dialog_fuzz.h).
// The rest is read as a script file's text and, when it reads, played step
// by step on the dialog: clicks, typing, texts, choices and multi-selections,
// track bars and up-down arrows, focus changes, keys with and without held
// keys, answers to message boxes, menus and file dialogs, render and end
// steps.
// Invariants: a script that does not read names a line of the text; every
// step read names a line of the text; no key is left down after a step; the
// caret stays inside every edit's text; the dialog and its controls go away
// whole (the sanitizer build sees every leak). On the sample's dialogs also:
// every control object the factory made is in the dialog, bound to its own
// control once (its binding names the control and is the one it got when it
// was made, never replaced, never shared), the dialog holds no control once
// its window is gone, and the UI core's current item of every function is
// an item of that function.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/control_dialog_fuzz.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/gdi/measure.h"
#include "platform/window/commdlg.h"
#include "platform/window/input.h"
#include "ui/controls/ctrlbase.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/uiprocmgr.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

using namespace control_dialog_fuzz;

namespace {

constexpr size_t kMostSteps = 64;
constexpr uint8_t kMainPages = 0xE8, kSampleDialogs = 0xF0;
// The model's pages have template ids below this, its sub-dialogs from it.
constexpr WORD kFirstSubDialog = 1200;

// The number of the line an error names ("line N: ..."); 0 when none.
int ErrorLine(const std::string& error) {
    if (error.rfind("line ", 0) != 0) return 0;
    int n = 0;
    size_t k = 5;
    for (; k < error.size() && error[k] >= '0' && error[k] <= '9' && n < 1000000; ++k) n = n * 10 + (error[k] - '0');
    return k < error.size() && error[k] == ':' ? n : 0;
}

// Reads the rest of the input as a script and plays it on the dialog;
// `windows` are the dialog's controls whose caret is checked.
void PlayScript(const fuzz_input::Reader& in, HWND dialog, const std::vector<HWND>& windows) {
    const std::string_view text(reinterpret_cast<const char*>(in.p), in.n);
    int lines = 1;
    for (char c : text) lines += c == '\n';
    std::vector<zv::InputScript> scripts;
    std::string error;
    if (!zv::ParseInputScripts(text, &scripts, &error)) {
        const int line = ErrorLine(error);
        if (line < 1 || line > lines) std::abort();
        return;
    }
    size_t played = 0;
    for (const zv::InputScript& script : scripts) {
        for (const zv::InputStep& step : script.steps) {
            if (step.line < 1 || step.line > lines) std::abort();
            if (++played > kMostSteps) break;
            zv::PerformInputStep(dialog, step);
            for (int vk = 1; vk < 256; ++vk)
                if (GetKeyState(vk) < 0) std::abort();
            for (HWND w : windows) {
                DWORD a = 0, b = 0;
                SendMessageW(w, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
                const DWORD n = DWORD(GetWindowTextLengthW(w));
                if (a > n || b > n) std::abort();
            }
        }
    }
    // Answers the script queued and never used go with it.
    zv::ClearInput();
    zv::ClearFileAnswers();
}

// ---- The sample's dialogs ----------------------------------------------------------------

// Every control object the factory made for the current input: the table
// entry's control id it was made for and the binding it had when made.  The
// binding names the entry's control or the window the object answers to (a
// spin text's object answers to its edit, a dialog button's class to the
// button whose companion it is).
struct Binding {
    WORD entry = 0;
    const UIProc::CUIData* data = nullptr;
    bool operator==(const Binding&) const = default;
};
struct Made {
    std::map<UIProc::IComCtrl*, Binding> bindings;
};
Made& Making() {
    static Made m;
    return m;
}

const UIProc::CUIData* BindingOf(UIProc::IComCtrl* control) {
    auto* base = dynamic_cast<UIProc::CComCtrl*>(control);
    return base != nullptr ? base->Binding() : nullptr;
}

struct Sample {
    UIProc::CUIProcMgr* manager = nullptr;
    std::vector<WORD> templates;  // every page and dialog of the model's template XML
};

// The template ids of the model's dialog-template XML ("F" elements with an
// "a"), in file order.
std::vector<WORD> TemplateIds(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::vector<WORD> out;
    for (size_t at = text.find("<F a=\""); at != std::string::npos; at = text.find("<F a=\"", at + 1)) {
        const unsigned long id = std::strtoul(text.c_str() + at + 6, nullptr, 10);
        if (id > 0 && id < 0x10000) out.push_back(WORD(id));
    }
    return out;
}

const Sample& TheSample() {
    static const Sample sample = [] {
        Sample s;
        HANDLE printer = InstallSamplePrinter();
        const fs::path folder = zv::spool::DriverFolder(kDriver);
        const fs::path samples = ZV_SAMPLE_DIR;
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"}) Copy(samples / "model" / f, folder / f);
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        s.manager = new UIProc::CUIProcMgr(kPrinter, printer, 0, 0);
        if (s.manager->Initialize(nullptr, 1) != 1) std::abort();
        s.templates = TemplateIds(samples / "model" / "ZVP4500D.XML");
        if (s.templates.empty()) std::abort();
        return s;
    }();
    return sample;
}

// The UI core's current item of every function is one of its items.
void CurrentItemsAreItems(UICore::CUICore* core) {
    if (core == nullptr) return;
    for (DWORD fid = 1; fid <= 1100; ++fid) {
        UICore::CCoreFunction* fn = core->FindFunction(fid);
        if (fn == nullptr || fn->CurrentItemNoLoad() == nullptr) continue;
        const auto& items = fn->ItemList();
        if (std::find(items.begin(), items.end(), fn->CurrentItemNoLoad()) == items.end()) std::abort();
    }
}

void SampleDialog(fuzz_input::Reader& in) {
    const Sample& sample = TheSample();
    UIProc::CUIProcMgr* manager = sample.manager;
    const WORD id = sample.templates[in.get<uint8_t>() % sample.templates.size()];
    const BYTE* bytes = nullptr;
    size_t size = 0;
    if (!manager->Templates().GetDlgTemplate(&manager->Resources(), id, &bytes, &size)) return;
    auto dialog = std::make_unique<UIProc::CNormalDlg>(manager, id, -1);
    UIProc::CNormalDlg* object = dialog.get();
    // The dialog's own table, with entries changed by the input.
    std::vector<ControlTableEntry> table;
    if (const ControlTableEntry* own = UIProc::FindDialogResource(id, manager))
        for (const ControlTableEntry* e = own; e->controlId != 0; ++e) table.push_back(*e);
    const int edits = in.get<uint8_t>() % 4;
    for (int i = 0; i < edits && !table.empty(); ++i) {
        ControlTableEntry& e = table[in.get<uint8_t>() % table.size()];
        const uint8_t b = in.get<uint8_t>();
        e.kind = b % 12;
        e.create = b >> 7;
    }
    table.push_back(ControlTableEntry{});
    object->SetControlTable(table.data());

    Making().bindings.clear();
    // A page is a child window of a frame, as the sheet makes it, and its
    // object goes with its window; a sub-dialog's object is its opener's.
    const bool page = id < kFirstSubDialog;
    HWND frame = CreateWindowExW(0, u"Static", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.lParam = UIProc::DialogParam(object);
    HWND window = page ? zv::CreateDialogFromBytes(nullptr, bytes, size, frame, UIProc::PageDlgProc,
                                                   reinterpret_cast<LPARAM>(&psp))
                       : zv::CreateDialogFromBytes(nullptr, bytes, size, frame, UIProc::ModalDlgProc,
                                                   UIProc::DialogParam(object));
    if (window != nullptr) {
        if (page) (void)dialog.release();  // the window's now
        // Every control made is the dialog's, bound to itself, no binding shared.
        const std::map<UIProc::IComCtrl*, Binding> made = Making().bindings;
        std::set<UIProc::IComCtrl*> held;
        for (UIProc::IComCtrl* c : object->Controls()) held.insert(c);
        if (held.size() != made.size()) std::abort();
        std::set<const UIProc::CUIData*> seen;
        for (const auto& [control, binding] : made) {
            if (held.count(control) == 0) std::abort();
            if (binding.data == nullptr) continue;
            const DWORD bound = binding.data->ControlId();
            if ((bound != binding.entry && bound != control->GetCtrlId()) || !seen.insert(binding.data).second)
                std::abort();
        }
        std::vector<HWND> windows;
        for (const ControlTableEntry& e : table)
            if (e.controlId != 0)
                if (HWND w = GetDlgItem(window, int(e.controlId))) windows.push_back(w);
        PlayScript(in, window, windows);
        // No control was bound again while the script ran.
        if (IsWindow(window)) {
            for (UIProc::IComCtrl* c : object->Controls()) {
                auto it = made.find(c);
                if (it == made.end() || BindingOf(c) != it->second.data) std::abort();
            }
        }
        CurrentItemsAreItems(dynamic_cast<UICore::CUICore*>(manager->Core()));
        // The page's object and its controls go with the window, a
        // sub-dialog's with its object (the sanitizers see what stays).
        if (IsWindow(window)) DestroyWindow(window);
    }
    DestroyWindow(frame);
    dialog.reset();
    if (auto* core = dynamic_cast<UICore::CUICore*>(manager->Core()))
        for (LONG slot : {0, 1, 999}) core->DeleteSnapshot(slot);
    zv::ClearInput();
}

// The functions whose current items the main pages' controls read.
constexpr DWORD kPageFunctions[] = {200, 201, 203, 210, 211, 217, 218, 226, 246, 500, 501, 502, 503, 504,
                                    505, 507, 508, 513, 515, 516, 517, 551, 586, 591, 800, 801, 802, 806,
                                    807, 820, 824, 830, 834, 839, 1000};

// Every function's current item is one of its items.
void RequireItemsOfTheirFunctions(UICore::CUICore* core) {
    for (DWORD f : kPageFunctions) {
        UICore::CCoreItemInfo* current = core->GetCurrentItem(f);
        if (current == nullptr) continue;
        LONG id = 0;
        Require(current->GetAttributeInt(nullptr, u"a", &id) != 0, "a current item without an id");
        Require(core->FindItem(f, DWORD(id)) == current, "a current item that is not an item of its function");
    }
}

// A main page of the sample with model values of the input, driven by the
// script of the rest.
int MainPage(fuzz_input::Reader& in) {
    UIProc::CUIProcMgr* manager = TheSample().manager;
    auto* core = dynamic_cast<UICore::CUICore*>(manager->Core());
    Require(core != nullptr, "the sample's manager has no UI core");
    const WORD page = (in.get<uint8_t>() & 1) ? 1001 : 1000;
    constexpr LONG kSlot = 7;
    Require(core->SaveSnapshot(kSlot) != 0, "no snapshot of the settings");
    for (DWORD f : kPageFunctions) core->SelectItemById(f, in.get<uint8_t>() % 16 + (f == 226 ? 300 : 0), 0, 0);
    std::vector<std::pair<UICore::CCoreItemInfo*, LONG>> numbers;
    for (DWORD f : {300u, 306u, 408u}) {
        UICore::CCoreItemInfo* item = core->FindItem(f, 0);
        LONG before = 0;
        if (item == nullptr || !item->GetXValue(&before)) continue;
        numbers.emplace_back(item, before);
        item->SetXValue(in.get<int16_t>());
    }

    const std::string_view text(reinterpret_cast<const char*>(in.p), in.n);
    std::vector<zv::InputScript> scripts;
    std::string error;
    zv::ClearInput();
    if (zv::ParseInputScripts(text, &scripts, &error)) {
        const BYTE* bytes = nullptr;
        size_t templateSize = 0;
        Require(manager->Templates().GetDlgTemplate(&manager->Resources(), page, &bytes, &templateSize),
                "the sample has no main page");
        auto dialog = std::make_unique<UIProc::CNormalDlg>(manager, page, -1);
        HWND frame = CreateWindowExW(0, u"Static", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr,
                                     nullptr);
        HWND window = zv::CreateDialogFromBytes(nullptr, bytes, templateSize, frame, UIProc::ModalDlgProc,
                                                UIProc::DialogParam(dialog.get()));
        Require(window != nullptr, "the main page cannot be made");
        for (const zv::InputScript& script : scripts)
            if (script.templateId != 0 || !script.caption.empty()) zv::SetDialogInput(script);
        size_t played = 0;
        for (const zv::InputScript& script : scripts) {
            if (script.templateId != 0 || !script.caption.empty()) continue;
            for (const zv::InputStep& step : script.steps) {
                if (++played > kMostSteps) break;
                zv::PerformInputStep(window, step);
                RequireItemsOfTheirFunctions(core);
            }
        }
        dialog->RefreshAll(1);
        DestroyWindow(window);
        DestroyWindow(frame);
    }
    zv::ClearInput();
    for (int vk = 1; vk < 256; ++vk) zv::SetKeyDown(vk, false);
    // The next input starts from the same settings.
    for (const auto& [item, before] : numbers) item->SetXValue(before);
    core->RestoreSnapshot(kSlot);
    for (LONG slot : {0, 1}) Require(core->RestoreSnapshot(slot) == 0, "a snapshot was left behind");
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The settings factory, each control it makes noted with its binding.
    static const bool setUp = (UIProc::SetControlFactory([](DWORD code, UIProc::CPsDlgObj* owner) {
                                   UIProc::IComCtrl* made = UIProc::CreateSettingsControl(code, owner);
                                   if (made != nullptr) Making().bindings[made] = {WORD(code), BindingOf(made)};
                                   return made;
                               }),
                               true);
    (void)setUp;
    Making().bindings.clear();
    fuzz_input::Reader in{data, size};
    if (size > 0 && data[0] >= kMainPages && data[0] < kSampleDialogs) {
        in.get<uint8_t>();
        return MainPage(in);
    }
    if (size > 0 && data[0] >= kSampleDialogs) {
        in.get<uint8_t>();
        SampleDialog(in);
        return 0;
    }
    FuzzDialog d(in);
    std::vector<HWND> edits;
    for (const control_dialog_fuzz::Made& e : d.made)
        if (e.kind == 2 || e.kind == 5) edits.push_back(e.window);
    PlayScript(in, d.parent, edits);
    return 0;
}
