// Fuzz target for the dialog scripts of the host tool and the tests: the
// first bytes make a dialog of settings controls (fuzz/control_dialog_fuzz.h),
// the rest is read as a script file's text and, when it reads, played step by
// step on the dialog: clicks, typing, texts, choices and multi-selections,
// track bars and up-down arrows, focus changes, keys with and without held
// keys, answers to message boxes and menus, render and end steps.
// Invariants: a script that does not read names a line of the text; every
// step read names a line of the text; no key is left down after a step; the
// caret stays inside every edit's text; the dialog and its controls go away
// whole (the sanitizer build sees every leak).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/control_dialog_fuzz.h"
#include "platform/window/input.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = (UIProc::InstallControlFactory(), true);
    (void)setUp;
    fuzz_input::Reader in{data, size};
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
