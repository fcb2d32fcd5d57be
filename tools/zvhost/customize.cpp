// zvhost customize: plays another program of the settings customisation
// export.  It opens one handle on the printer (from its defaults, its
// current DEVMODE or a DEVMODE file), runs the steps in order and closes
// the handle.  Every output is fetched as a caller does: a size query first,
// then a buffer of that size.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "ui/module/toolexports.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// Drives a configuration module's DRVUICustomizeFunc from the command line. RunCustomize settles
// the source of the settings, loads the module and opens a handle; each step then goes through
// that one handle, so a "set" acts on the same session that later "get", "list" and "devmode"
// steps ask. The exported function takes an operation number as its second argument: 0 opens, 2 to
// 6 serve the steps and 8 closes. Any result but 0 ends the run with exit code 3, so later steps
// can rely on the earlier ones.
const char* kCustomizeUsage =
    "  customize PRINTER [--from defaults|printer|FILE] STEP...\n"
    "                      another program's session on the printer's settings by\n"
    "                      setting number (DRVUICustomizeFunc), from the printer's\n"
    "                      defaults (the default), its current DEVMODE or a DEVMODE\n"
    "                      file; steps: list S (the values available now), all S (every\n"
    "                      value), get S, set S V, devmode FILE (writes the DEVMODE)\n";

const char* CustomizeResultName(int r) {
    switch (r) {
    case 0: return "success";
    case 1: return "failed";
    case 2: return "buffer size";
    case 3: return "not supported";
    case 4: return "not available now";
    default: return "unknown result";
    }
}

// Base 0 lets strtol read "16", "0x10" and "020" as the same number. The empty text has to be
// refused by itself, because there *end is already the terminator and the value would pass as 0.
long CustomizeNumber(const std::string& text) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != 0) Fail(1, "customize: not a number: " + text);
    return v;
}

int RunCustomize(const std::vector<std::string>& args) {
    if (args.size() < 2) Fail(1, std::string("usage:\n") + kCustomizeUsage);
    const std::string printer = args[0];
    size_t i = 1;
    DWORD mode = 0;
    std::vector<uint8_t> devmode;
    if (args[i] == "--from") {
        if (i + 1 >= args.size()) Fail(1, "customize: --from needs defaults, printer or a file");
        const std::string from = args[i + 1];
        // The two words are compared before a file is tried, so a file that is itself named
        // "printer" has to be given as "./printer".
        if (from == "defaults") mode = 0;
        else if (from == "printer") mode = 1;
        else {
            mode = 2;
            devmode = ReadDevmodeFile(from);
        }
        i += 2;
    }
    HMODULE module = ConfigModule(printer);
    // Declared before Close below, and locals are destroyed in reverse order: the handle is closed
    // while the library that holds fn is still loaded.
    struct Unload {
        HMODULE m;
        ~Unload() { FreeLibrary(m); }
    } unload{module};
    auto fn = reinterpret_cast<zv::toolabi::UICustomizeFn>(GetProcAddress(module, "DRVUICustomizeFunc"));
    if (fn == nullptr) Fail(3, "customize: the configuration module has no DRVUICustomizeFunc");

    const std::u16string name = ToU16(printer);
    void* handle = nullptr;
    DWORD size = sizeof handle;
    // The name's length goes in bytes without the terminator, so a printer name of 5 UTF-16 units
    // gives 10. The DEVMODE pointer is null unless mode 2 filled the vector.
    const int opened = fn(nullptr, 0, mode, INT_PTR(name.data()), int(name.size() * 2), &handle, &size,
                          devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
    std::printf("open: %d (%s)\n", opened, CustomizeResultName(opened));
    if (opened != 0) Fail(3, "customize: the handle was not opened");
    struct Close {
        zv::toolabi::UICustomizeFn fn;
        void* h;
        ~Close() { fn(h, 8, 0, 0, 0, nullptr, nullptr, nullptr); }
    } close{fn, handle};

    // Runs one fetching operation in two calls. Result 2 (buffer size) is the expected answer to
    // the query with a null buffer; any other result, success included, is handed back as it is
    // and leaves out untouched.
    auto sized = [&](int op, DWORD number, std::vector<uint8_t>* out) {
        DWORD need = 0;
        int r = fn(handle, op, number, 0, 0, nullptr, &need, nullptr);
        if (r != 2) return r;
        out->assign(need, 0);
        DWORD have = need;
        // With a needed size of 0 the vector has no storage to point at, so the address of have
        // stands in as a non-null buffer; a null one would make this a second size query.
        r = fn(handle, op, number, 0, 0, out->empty() ? static_cast<void*>(&have) : static_cast<void*>(out->data()), &have, nullptr);
        out->resize(have);
        return r;
    };
    while (i < args.size()) {
        const std::string step = args[i++];
        // Takes the argument after the step and moves i past it. A step with two values therefore
        // calls it in two separate statements, which fixes the order in which they are read.
        auto value = [&]() {
            if (i >= args.size()) Fail(1, "customize: " + step + " needs a value");
            return args[i++];
        };
        int r = 0;
        std::string shown;
        if (step == "list" || step == "all" || step == "get") {
            const DWORD setting = DWORD(CustomizeNumber(value()));
            std::vector<uint8_t> out;
            r = sized(step == "list" ? 3 : step == "all" ? 4 : 5, setting, &out);
            shown = step + " " + std::to_string(setting);
            if (r == 0) {
                shown += ":";
                // Values are 32-bit little-endian and shown signed: the bytes FF FF FF FF print as
                // -1. The bound leaves out an incomplete tail, so 10 bytes give two values.
                for (size_t at = 0; at + 4 <= out.size(); at += 4)
                    shown += " " + std::to_string(int32_t(uint32_t(out[at]) | uint32_t(out[at + 1]) << 8 |
                                                          uint32_t(out[at + 2]) << 16 | uint32_t(out[at + 3]) << 24));
            }
        } else if (step == "set") {
            const DWORD setting = DWORD(CustomizeNumber(value()));
            const long v = CustomizeNumber(value());
            r = fn(handle, 6, setting, INT_PTR(v), 0, nullptr, nullptr, nullptr);
            shown = "set " + std::to_string(setting) + " " + std::to_string(v);
        } else if (step == "devmode") {
            const std::string file = value();
            std::vector<uint8_t> out;
            r = sized(2, 0, &out);
            if (r == 0 && !WriteOutputFile(file, std::span<const uint8_t>(out.data(), out.size())))
                Fail(3, "customize: cannot write " + file);
            shown = "devmode " + file;
        } else {
            Fail(1, "customize: unknown step " + step + "\nusage:\n" + kCustomizeUsage);
        }
        // Printed before the result is tested, so a failing step still shows its number and name.
        std::printf("%s (%d %s)\n", shown.c_str(), r, CustomizeResultName(r));
        if (r != 0) Fail(3, "customize: " + step + " failed");
    }
    return 0;
}

CommandRegistrar customizeCmd{{"customize", kCustomizeUsage, 47, true, RunCustomize}};

}  // namespace
}  // namespace zvhost
