// Fuzz target for the document properties as applications call them: the
// input gives fMode, the size the caller declares for its output buffer
// (cbOut, the buffer allocated exactly that large) and a DEVMODE of a
// declared size for the sample printer of the fuzz root.  The harness runs
// the driver's answer without a sheet and, when the input asks, the sheet's
// reasons through the common property-sheet UI with a scripted OK.
// Invariants: nothing crashes or hangs, nothing is written past the caller's
// buffer (the sanitizers see it), output appears only when cbOut holds
// 7,000 bytes and is then a DEVMODE of the driver (bits 0x180 clear after
// the sheet), and the printer's stored DEVMODE is never changed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/audf.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_devmode.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/base/endian.h"
#include "platform/gdi/measure.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "platform/window/compstui.h"
#include "platform/window/input.h"
#include "ui/framework/installservices.h"
#include "ui/module/pageddi.h"
#include "ui/settings/driver_devmode.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

constexpr size_t kDm = 7000;
constexpr BYTE kFill = 0xA5;

using fuzz_check::Require;

LONG DocumentSheetUI(PROPSHEETUI_INFO* info, LPARAM lParam) {
    DDI::CZVPageDDI entry;
    return entry.DocumentPropertySheets(info, lParam);
}

// The sample printer with its model's key in the settings store, as the
// printer's install event leaves an installed printer: the store file is
// there, so the store reads every data manager makes keep their outcome for
// the process instead of opening a store that does not exist.
HANDLE Install() {
    HANDLE h = InstallSamplePrinter();
    HKEY key = nullptr;
    if (DDI::OpenModelKey(kDriver, &key)) ZVAUDFCloseKey(key);
    const fs::path folder = zv::spool::DriverFolder(kDriver);
    const fs::path samples = ZV_SAMPLE_DIR;
    for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"}) Copy(samples / "model" / f, folder / f);
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    return h;
}

// A written output: all of the fill untouched when nothing was written.
bool Untouched(const BYTE* out, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (out[i] != kFill) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HANDLE printer = Install();
    fuzz_input::Reader in{data, size};
    const uint8_t flags = in.get<uint8_t>();
    const DWORD fMode = in.get<uint8_t>() & 0x1F;
    const DWORD cbOut = in.get<uint16_t>();
    const WORD dmSize = in.get<uint16_t>();
    const WORD dmExtra = in.get<uint16_t>();
    std::unique_ptr<BYTE[]> devmode = fuzz_input::ReadDevmode(in, (flags & 1) != 0, dmSize, dmExtra);
    const bool withBuffer = (flags & 2) != 0;
    const bool sheet = (flags & 4) != 0;

    const std::vector<BYTE> storedBefore = StoredDevmode(printer);
    // The caller's buffer is as large as it says.
    std::unique_ptr<BYTE[]> out(withBuffer ? new BYTE[cbOut ? cbOut : 1] : nullptr);
    if (out) std::memset(out.get(), kFill, cbOut ? cbOut : 1);

    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    std::u16string name = kPrinter;
    header.pszPrinterName = name.data();
    header.pdmIn = reinterpret_cast<DEVMODEW*>(devmode.get());
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.get());
    header.cbOut = cbOut;
    header.fMode = fMode;
    const bool wantsOutput = (fMode & (DM_OUT_BUFFER | DM_OUT_DEFAULT)) != 0 && out != nullptr;

    if (!sheet) {
        DDI::CZVPageDDI entry;
        const LONG r = entry.DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
        Require(r == 7000 || r == 1 || r == -1, "an answer of the simple path outside 7000, 1, -1");
        Require(header.cbOut == 7000, "cbOut is not the DEVMODE's size");
        if (out && (!wantsOutput || cbOut < kDm || r != 1))
            Require(Untouched(out.get(), cbOut ? cbOut : 1), "output written without room or request");
        if (out && r == 1 && wantsOutput)
            Require(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.get())), "the output is not the driver's");
    } else {
        header.fMode |= DM_IN_PROMPT;
        zv::ClearInput();
        zv::InputScript ok;
        zv::InputStep click;
        click.op = zv::InputStep::Click;
        click.control = 1;
        ok.steps.push_back(click);
        zv::SetDialogInput(ok);
        DWORD result = 0;
        const LONG r = CommonPropertySheetUIW(nullptr, DocumentSheetUI, reinterpret_cast<LPARAM>(&header), &result);
        Require(r == CPSUI_OK || r == CPSUI_CANCEL || r == ERR_CPSUI_GETLASTERROR, "an unknown sheet answer");
        zv::ClearInput();
        if (out) {
            const bool written = !Untouched(out.get(), cbOut ? cbOut : 1);
            if (written) {
                Require(wantsOutput && cbOut >= kDm, "output written without room or request");
                Require(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.get())), "the output is not the driver's");
                Require((zv::le::get32(out.get(), DriverDevmode::kJobFlags) & 0x180u) == 0, "bits 0x180 left set");
            }
        }
    }
    Require(StoredDevmode(printer) == storedBefore, "the printer's stored DEVMODE changed");
    return 0;
}
