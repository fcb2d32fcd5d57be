// Fuzz target for the dialog scripts of the host tool and the tests: the
// first bytes make a dialog of settings controls (fuzz/control_dialog_fuzz.h),
// the rest is read as a script file's text and, when it reads, played step by
// step on the dialog: clicks, typing, texts, choices and multi-selections,
// track bars and up-down arrows, focus changes, keys with and without held
// keys, answers to message boxes and menus, render and end steps.
// An input whose first byte is 0xF0 or more drives a main page of the sample
// printer instead (1000 or 1001, its settings preview, quality pictures,
// paper, tray, job-arranger, zoom and stamp controls): the next bytes are
// the model values (current items of the functions they read, the numbers
// of copies, zoom and correction strength), the rest the script, whose
// "dialog" sections play the sub-dialogs the page opens.
// Invariants: a script that does not read names a line of the text; every
// step read names a line of the text; no key is left down after a step; the
// caret stays inside every edit's text; the UI core's current items stay
// items of their functions; the dialog and its controls go away whole (the
// sanitizer build sees every leak).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "fuzz/control_dialog_fuzz.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/gdi/measure.h"
#include "platform/window/input.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/uiprocmgr.h"

using namespace control_dialog_fuzz;

namespace {

constexpr size_t kMostSteps = 64;

// The number of the line an error names ("line N: ..."); 0 when none.
int ErrorLine(const std::string& error) {
    if (error.rfind("line ", 0) != 0) return 0;
    int n = 0;
    size_t k = 5;
    for (; k < error.size() && error[k] >= '0' && error[k] <= '9' && n < 1000000; ++k) n = n * 10 + (error[k] - '0');
    return k < error.size() && error[k] == ':' ? n : 0;
}

// The functions whose current items the main pages' controls read.
constexpr DWORD kPageFunctions[] = {200, 201, 203, 210, 211, 217, 218, 226, 246, 500, 501, 502, 503, 504,
                                    505, 507, 508, 513, 515, 516, 517, 551, 586, 591, 800, 801, 802, 806,
                                    807, 820, 824, 830, 834, 839, 1000};

UIProc::CUIProcMgr* SampleManager() {
    static UIProc::CUIProcMgr* manager = [] {
        HANDLE printer = InstallSamplePrinter();
        const fs::path folder = zv::spool::DriverFolder(kDriver);
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"}) Copy(fs::path(ZV_SAMPLE_DIR) / "model" / f, folder / f);
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        auto* m = new UIProc::CUIProcMgr(kPrinter, printer, 0, 0);
        Require(m->Initialize(nullptr, 1) == 1, "the sample's manager cannot be opened");
        return m;
    }();
    return manager;
}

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
    UIProc::CUIProcMgr* manager = SampleManager();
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
    static const bool setUp = (UIProc::InstallControlFactory(), true);
    (void)setUp;
    fuzz_input::Reader in{data, size};
    if (size > 0 && data[0] >= 0xF0) {
        in.get<uint8_t>();
        return MainPage(in);
    }
    FuzzDialog d(in);

    const std::string_view text(reinterpret_cast<const char*>(in.p), in.n);
    int lines = 1;
    for (char c : text) lines += c == '\n';
    std::vector<zv::InputScript> scripts;
    std::string error;
    if (!zv::ParseInputScripts(text, &scripts, &error)) {
        const int line = ErrorLine(error);
        if (line < 1 || line > lines) std::abort();
        return 0;
    }
    size_t played = 0;
    for (const zv::InputScript& script : scripts) {
        for (const zv::InputStep& step : script.steps) {
            if (step.line < 1 || step.line > lines) std::abort();
            if (++played > kMostSteps) break;
            zv::PerformInputStep(d.parent, step);
            for (int vk = 1; vk < 256; ++vk)
                if (GetKeyState(vk) < 0) std::abort();
            for (const Made& e : d.made) {
                if (e.kind != 2 && e.kind != 5) continue;
                DWORD a = 0, b = 0;
                SendMessageW(e.window, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
                const DWORD n = DWORD(GetWindowTextLengthW(e.window));
                if (a > n || b > n) std::abort();
            }
        }
    }
    // Answers the script queued and never used go with it.
    zv::ClearInput();
    return 0;
}
