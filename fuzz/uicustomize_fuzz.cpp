// Fuzz target for the settings customisation export as another program
// calls it on the sample printer: a sequence of operations whose numbers,
// settings, values, lengths, output sizes and DEVMODE bytes come from the
// input.  Handles come only from the harness's own operation 0.
// Invariants: nothing crashes or hangs, no operation writes past the output
// size it was given and no DEVMODE is read past the size it declares (the
// sanitizers see it), every answer is one of the
// export's results, and the printer's stored DEVMODE never changes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/audf.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_devmode.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "ui/framework/installservices.h"
#include "ui/module/uicustomize.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

using fuzz_check::Require;

constexpr DWORD kSettings[] = {0, 1, 2, 3, 4, 5, 6, 7, 100, 10000, 8, 99};

// The sample printer with its model's key in the settings store, as the
// printer's install event leaves an installed printer: the store file is
// there, so the store reads every data manager makes (the user's language,
// the configuration flags) keep their outcome for the process instead of
// opening a store that does not exist, as on an installed machine.
HANDLE Install() {
    HANDLE h = InstallSamplePrinter();
    HKEY key = nullptr;
    if (DDI::OpenModelKey(kDriver, &key)) ZVAUDFCloseKey(key);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HANDLE printer = Install();
    static const std::vector<BYTE> stored = StoredDevmode(printer);
    fuzz_input::Reader in{data, size};

    // The caller's DEVMODE as an application hands one over: as long as its
    // size fields declare.
    const uint8_t present = in.get<uint8_t>();
    const WORD dmSize = in.get<uint16_t>();
    const WORD dmExtra = in.get<uint16_t>() % 7200;
    std::unique_ptr<BYTE[]> devmode = fuzz_input::ReadDevmode(in, (present & 1) != 0, dmSize, dmExtra);

    void* handle = nullptr;
    {
        const uint8_t mode = in.get<uint8_t>() % 4;
        const int8_t trim = in.get<int8_t>();
        const std::u16string name = kPrinter;
        int length = int(name.size() * 2) - (trim % 3);
        DWORD outSize = (in.get<uint8_t>() & 1) ? 4 : 8;
        std::vector<BYTE> nameBytes(name.size() * 2 + 8, 0);
        std::memcpy(nameBytes.data(), name.data(), name.size() * 2);
        if (length < 0 || size_t(length) > nameBytes.size()) length = int(name.size() * 2);
        const int r = DDI::UICustomize(nullptr, 0, mode, INT_PTR(nameBytes.data()), length, &handle, &outSize,
                                       reinterpret_cast<const DEVMODEW*>(devmode.get()));
        Require(r == 0 || r == 1, "operation 0 answered outside 0 and 1");
        Require((r == 0) == (handle != nullptr), "a handle without success, or none with it");
    }
    if (handle == nullptr) return 0;

    for (int steps = 0; steps < 12 && in.n > 0; ++steps) {
        const uint8_t op = in.get<uint8_t>() % 10;
        if (op == 0 || op == 8) continue;  // handles only from the harness's own open
        const DWORD setting = kSettings[in.get<uint8_t>() % (sizeof kSettings / sizeof kSettings[0])];
        const int32_t value = in.get<int32_t>();
        const uint16_t outSize = in.get<uint16_t>() % 7100;
        const uint8_t shape = in.get<uint8_t>();
        std::unique_ptr<BYTE[]> out((shape & 1) ? new BYTE[outSize ? outSize : 1] : nullptr);
        DWORD declared = outSize;
        INT_PTR pointer = op == 1 ? ((shape & 2) ? INT_PTR(devmode.get()) : 0) : INT_PTR(value);
        const int r = DDI::UICustomize(handle, op, setting, pointer, 0, out.get(), (shape & 4) ? nullptr : &declared,
                                       nullptr);
        Require(r >= 0 && r <= 4, "an answer outside the export's results");
    }
    Require(DDI::UICustomize(handle, 8, 0, 0, 0, nullptr, nullptr, nullptr) == 0, "closing failed");
    Require(StoredDevmode(printer) == stored, "the printer's stored DEVMODE changed");
    return 0;
}
